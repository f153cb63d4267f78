/*
 * Checks the user-variable store and the template expansion built on it. The store is
 * case-insensitive and keeps insertion order. Expansion replaces "%name%" tags, with format specs,
 * over repeated passes that are bounded in number and text length. The tests also cover window
 * variables, user functions, "{{…}}" expressions, the "set" option that stores values from an
 * item's first row, and the order in which ExpandTemplate applies these steps. ExpandBySearching
 * is a plain reference expansion that ReplaceUserVariables must match on fixed and random inputs.
 * A last test runs a writer thread and a reader on the store at the same time.
 */
#include "EngineTestSupport.h"

#include "core/OptionStore.h"
#include "engine/Expressions.h"
#include "engine/SetVariables.h"
#include "engine/TemplateChain.h"
#include "engine/UserFunctionCall.h"
#include "engine/UserVariables.h"

#include "engine/Placeholders.h"

#include <atomic>
#include <random>
#include <thread>

namespace {

class VariablesTest : public EngineLocaleTest
{
};

} // namespace

TEST_P(VariablesTest, StoreKeepsOrderAndIgnoresCase)
{
    SetUserVariable(QStringLiteral("Alpha"), QString("1"));
    SetUserVariable(QStringLiteral("beta"), QString("2"));
    SetUserVariable(QStringLiteral("ALPHA"), QString("3")); // key and value replaced in place
    // The second "Alpha" added no entry; it took over the first slot, which stays ahead of beta.
    const QList<TUserVariable> vars = UserVariables();
    ASSERT_EQ(vars.size(), 2);
    EXPECT_EQ(vars[0].Key, QStringLiteral("ALPHA"));
    EXPECT_EQ(vars[0].Value, Variant(QStringLiteral("3")));
    EXPECT_EQ(UserVariableValue(QStringLiteral("Beta")), Variant(QStringLiteral("2")));
    ClearUserVariables();
    EXPECT_TRUE(UserVariables().isEmpty());
}

TEST_P(VariablesTest, ReplaceUserVariables)
{
    SetUserVariable(QStringLiteral("cpu"), QString(Num("42.7")));
    SetUserVariable(QStringLiteral("host"), QString("box"));
    SetUserVariable(QStringLiteral("greeting"), QString("hi %HOST%"));
    SetUserVariable(QStringLiteral("none"), Variant::null());
    SetUserVariable(QStringLiteral("empty"), QString());
    SetUserVariable(QStringLiteral("width"), QString("800"));
    struct Case
    {
        const char *in;
        const char *out;
    };
    // A spec right after a tag formats the value, so 42.7 with [1.0f] gives 43 and "800" with
    // [6.s] is right-aligned to six characters. A null value shows "<null>" and an empty value
    // removes its tag. Unknown tags and a lone "%" stay as written.
    const Case cases[] = {
        {"Load: %cpu%[1.0f]%", "Load: 43%"},
        {"%CPU% on %Host%", "42.7 on box"},
        {"%greeting%!", "hi box!"},      // a value holding another tag is expanded by a later pass
        {"[%none%]", "[<null>]"},
        {"[%empty%]", "[]"},
        {"%unknown% 100%", "%unknown% 100%"},
        {"%width%[6.s]", "   800"},
        {"no tags", "no tags"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplaceUserVariables(QString::fromUtf8(c.in)), Num(c.out)) << c.in;
}

TEST_P(VariablesTest, SelfReferenceTerminates)
{
    TLogCapture log;
    SetUserVariable(QStringLiteral("a"), QString("x%a%"));
    // Each pass adds one "x" and leaves the tag in place, so expansion stops after
    // MaxVariablePasses passes. With three passes the result would be "xxx%a%".
    EXPECT_EQ(ReplaceUserVariables(QStringLiteral("%a%")), QString(MaxVariablePasses, QLatin1Char('x')) + "%a%");
    SetUserVariable(QStringLiteral("p"), QString("%q%"));
    SetUserVariable(QStringLiteral("q"), QString("%p%"));
    // p and q swap at every pass, so which tag is left depends on whether the pass count is odd or
    // even.
    const QString cycle = ReplaceUserVariables(QStringLiteral("%p%"));
    EXPECT_TRUE(cycle == QLatin1String("%p%") || cycle == QLatin1String("%q%")) << cycle.toStdString();
    // A value that doubles at every pass stops at the length bound.
    SetUserVariable(QStringLiteral("d"), QString("%d%%d%%d%%d%"));
    EXPECT_LE(ReplaceUserVariables(QStringLiteral("%d%")).size(), MaxExpandedLength + 64);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("does a variable refer to itself?")));
}

TEST_P(VariablesTest, WindowVariables)
{
    // Width and height are given in 96-dpi units. At 144 dpi, 450 becomes 450 * 96 / 144 = 300 and
    // 300 becomes 200. The centre is half the size rounded down: 301 gives 150 and 201 gives 100.
    SetWindowVariables(301, 201, 96);
    EXPECT_EQ(ReplaceUserVariables(QStringLiteral("%width%x%height% %center-h%,%center-v% %orvmode%")),
              QStringLiteral("301x201 150,100 WINDOW"));
    SetWindowVariables(450, 300, 144); // 1.5 pixels per 96-dpi pixel
    EXPECT_EQ(ReplaceUserVariables(QStringLiteral("%width%x%height% %center-h%")), QStringLiteral("300x200 150"));
}

TEST_P(VariablesTest, UserFunctions)
{
    TLogCapture log;
    // Function names are looked up without regard to case, and the earlier "pct" wins over "PCT":
    // the "shadowed" body never appears.
    PublishUserFunctions({{QStringLiteral("pct"), QStringLiteral("%1*100/%2")},
                          {QStringLiteral("PCT"), QStringLiteral("shadowed")},
                          {QStringLiteral("many"), QStringLiteral("%10-%1+%2")},
                          {QStringLiteral("twice"), QStringLiteral("%1+%1")},
                          {QStringLiteral("blank"), QString()}});
    struct Case
    {
        const char *in;
        const char *out;
    };
    // Arguments follow the name after colons. Each argument fills only the first "%n" with its
    // number, and "%10" must be filled before "%1" can cut it short. Missing arguments leave their
    // tag, while empty ones still count. An unknown name is logged, and it, like a blank body or a
    // call with no name, leaves the text unchanged.
    const Case cases[] = {
        {"pct:3:4", "3*100/4"},
        {"Pct:3:4:", "3*100/4"},                // a trailing colon adds no argument
        {"pct:3", "3*100/%2"},
        {"many:1:2:3:4:5:6:7:8:9:10", "10-1+2"}, // "%10" is replaced before "%1"
        {"twice:7", "7+%1"},                    // only the first occurrence
        {"pct::4", "*100/4"},                   // empty arguments count
        {"plain", "plain"},
        {":x", ":x"},
        {"nosuch:1", "nosuch:1"},
        {"blank:1", "blank:1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplaceUserFunction(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_TRUE(log.Text().contains(QStringLiteral("[ReplaceUserFunction] Function not found: nosuch")));
}

TEST_P(VariablesTest, EvaluateExpressions)
{
    PublishUserFunctions({{QStringLiteral("pct"), QStringLiteral("%1*100/%2")}});
    SetUserVariable(QStringLiteral("x"), QString("7"));
    struct Case
    {
        const char *in;
        const char *out;
    };
    // Results without a spec are formatted like doubles, so 1/3 shows fifteen significant digits.
    // Bad input, division by zero and failed calls give "<null>". In "{{{…}}}" text, the inner
    // expressions are expanded and the whole becomes empty if any of them fails. "x" fails
    // although a variable x exists, because only a "%x%" tag would reach it. Unbalanced braces and
    // a leading space are not taken as expressions to evaluate.
    const Case cases[] = {
        {"{{10/4}}", "2.5"},
        {"{{10/4}}[1.0f]", "3"},
        {"{{1/3}}", "0.333333333333333"},
        {"{{pct:3:4}}%", "75%"},
        {"a {{1+1}} b {{2*3}} c", "a 2 b 6 c"},
        {"{{abc}}", "<null>"},
        {"{{1/0}}", "<null>"},
        {"{{nosuch:1}}", "<null>"}, // the call stays as written and fails to evaluate
        {"{{{Free: {{4*2}} MB}}}", "Free: 8 MB"},
        {"{{{Free: {{x}} MB}}}", ""},
        {"[{{{a}}}{{{b}}}]", "[ab]"},
        {"{{1+1", "{{1+1"},
        {"}}1{{", "}}1{{"},
        {"{{ 1}}", "<null>"},
        {"{{(}}", "<null>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EvaluateExpressions(QString::fromUtf8(c.in)), Num(c.out)) << c.in;
}

TEST_P(VariablesTest, InsertedExpressionTextIsNotExpandedAgain)
{
    // The "b:" spec can write braces; they are not taken for a new expression.
    EXPECT_EQ(EvaluateExpressions(QStringLiteral("{{1}}[b:{{1}}:no]")), QStringLiteral("{{1}}"));
    // The failed "{{x}}" is replaced by the configured null text, which is itself "{{x}}". That
    // inserted text is not evaluated a second time.
    TTextStrings texts;
    texts.nullResult = QStringLiteral("{{x}}");
    PublishTextStrings(texts);
    EXPECT_EQ(EvaluateExpressions(QStringLiteral("{{x}} end")), QStringLiteral("{{x}} end"));
}

TEST_P(VariablesTest, IntegerSpecsOnNaNOrHugeValuesFailInsteadOfShowingAFigure)
{
    TLogCapture log;
    // "nan" and 9.25e18, which is beyond the 64-bit integer maximum of about 9.22e18, cannot feed
    // integer specs such as x, d or a date pattern. Variables then expand to empty text.
    SetUserVariable(QStringLiteral("x"), QString("nan"));
    SetUserVariable(QStringLiteral("big"), QString(Num("9.25e18")));
    for (const char *text : {"%x%[4.0x]", "%x%[yyyy]", "%x%[1.0d]", "%big%[1.0d]", "%big%[4.0x]"})
        EXPECT_EQ(ReplaceUserVariables(QString::fromUtf8(text)), QString()) << text;
    // An expression whose result cannot be formatted stays as written.
    EXPECT_EQ(EvaluateExpressions(QStringLiteral("{{9250000000000000000}}[1.0d]")),
              QStringLiteral("{{9250000000000000000}}[1.0d]"));
    EXPECT_EQ(EvaluateExpressions(QStringLiteral("{{-9250000000000000000}}[yyyy]")),
              QStringLiteral("{{-9250000000000000000}}[yyyy]"));
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("[ReplaceUserVariables]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[EvaluateExpressions]"))) << text.toStdString();
    // The log must not show a clamped or wrapped figure: neither the 64-bit minimum nor its hex
    // form.
    EXPECT_FALSE(text.contains(QStringLiteral("8000000000000000"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("-9223372036854775808"))) << text.toStdString();
}

TEST_P(VariablesTest, EvalInt)
{
    SetUserVariable(QStringLiteral("w"), QString("300"));
    // EvalInt expands variables and expressions and trims spaces. It returns the default when the
    // result is no integer, as 10/4 = 2.5 is not.
    EXPECT_EQ(EvalInt(QStringLiteral("{{%w%/2}}"), -1), 150);
    EXPECT_EQ(EvalInt(QStringLiteral(" 42 "), -1), 42);
    EXPECT_EQ(EvalInt(QStringLiteral("{{10/4}}"), -1), -1);
    EXPECT_EQ(EvalInt(QStringLiteral("abc"), 7), 7);
    EXPECT_EQ(EvalInt(QString(), 5), 5);
}

TEST_P(VariablesTest, SetOptionStoresValuesOfTheFirstRow)
{
    TConfigItem item;
    item.RawData.Titles = TStringArray{"total", "kernel"};
    item.RawData.RawValues = TDataArray{TVarArray{12.5, Variant::null()}, TVarArray{1, 2}};
    // The first word names the variable that receives the text given to SetUserVariables. Each
    // later "name=template" word is expanded against the first row, using titles, numbers and
    // expressions. So c is 12.5 * 2 = 25, and "=%2", which has no name, is skipped.
    SetOption(item, QStringLiteral("set"), QString("cpu a=%1[1.0f] b=%kernel% c={{%1*2}}  =%2 both=%1/%2"));
    SetUserVariables(item, QStringLiteral("Tot: 12.5"));
    EXPECT_EQ(UserVariableValue(QStringLiteral("cpu")), Variant(QStringLiteral("Tot: 12.5")));
    EXPECT_EQ(UserVariableValue(QStringLiteral("a")), Variant(QStringLiteral("13")));
    EXPECT_EQ(UserVariableValue(QStringLiteral("b")), Variant(QStringLiteral("<null>")));
    EXPECT_EQ(UserVariableValue(QStringLiteral("c")), Variant(QStringLiteral("25")));
    EXPECT_EQ(UserVariableValue(QStringLiteral("both")), Variant(Num("12.5") + QStringLiteral("/<null>")));
    EXPECT_EQ(UserVariables().size(), 5); // the word "=%2" has no name
    // The null in the first row is stored back into the row as the null text.
    EXPECT_EQ(item.RawData.RawValues[0][1], Variant(QStringLiteral("<null>")));

    // Another item then shows the stored value.
    TVarArray row;
    // With no titles and an empty row, ExpandTemplate still replaces the stored variables.
    EXPECT_EQ(ExpandTemplate(QStringLiteral("Load: %cpu%|%a%"), {}, row, {}, {}), QStringLiteral("Load: Tot: 12.5|13"));

    // Without rows the template is only expanded for variables and expressions.
    TConfigItem empty;
    SetOption(empty, QStringLiteral("set"), QString("n={{2+2}}"));
    SetUserVariables(empty, QString());
    EXPECT_EQ(UserVariableValue(QStringLiteral("n")), Variant(QStringLiteral("4")));
}

TEST_P(VariablesTest, ExpansionChainOrder)
{
    SetUserVariable(QStringLiteral("limit"), QString("80"));
    // The C++ literal holds a backslash and a "t", which the escape step turns into a tab inside
    // the inserted value. "%one%" and %1 give 40, %2 gives 60 and %limit% gives 80. (40 + 60) *
    // 100 / 80 = 125, and [1.0f] shows it as "125".
    TVarArray row{40.0, 60.0, QString("a\\tb")};
    // Placeholders, then variables, then escapes (which also reach the inserted values), then
    // expressions.
    EXPECT_EQ(ExpandTemplate(QStringLiteral("%one%|{{(%1+%2)*100/%limit%}}[1.0f]%\\s%3"), TStringArray{"one"}, row, {}, {}),
              QStringLiteral("40|125% a\tb"));
}

namespace {

// The expansion as the variables reference describes it, searching the text for every
// variable's tag in every pass. ReplaceUserVariables finds the tags through an index instead;
// the results must be the same.
QString ExpandBySearching(const QString &text)
{
    // The variables are read once, so all passes use the same values in store order.
    const QList<TUserVariable> vars = UserVariables();
    QString s = text;
    for (int pass = 0; pass < MaxVariablePasses; ++pass) {
        bool replaced = false;
        for (const TUserVariable &v : vars) {
            // An empty key would make the tag "%%", so it is skipped.
            if (v.Key.isEmpty())
                continue;
            const QString tag = QLatin1Char('%') + v.Key + QLatin1Char('%');
            qsizetype from = 0;
            for (qsizetype pos; (pos = s.indexOf(tag, from, Qt::CaseInsensitive)) >= 0;) {
                // ReplacePlaceholder returns the position after the inserted text, so a value
                // holding its own tag is not replaced again in the same search.
                from = ReplacePlaceholder(s, pos, tag.size(), v.Value, QString(), QString());
                replaced = true;
                if (s.size() > MaxExpandedLength)
                    return s;
            }
        }
        // Stops after a pass that replaced nothing or that leaves no "%" for a tag to start with.
        if (!replaced || !s.contains(QLatin1Char('%')))
            break;
    }
    return s;
}

} // namespace

TEST_P(VariablesTest, IndexedExpansionMatchesSearchingEveryTag)
{
    // Keys that overlap in texts ("%a%b%"), differ in case, hold "%" or letters beyond ASCII;
    // values that hold tags of earlier and later variables, specs, or nothing.
    const QStringList keys = {"a", "b", "AB", "x%y", "y", "\u00c4rger", "long-name", "n1", ""};
    const QStringList pieces = {"%",     "a",    "A",     "b",  "%a%", "%B%", "%ab%", "x", "y",  "%x%y%", "%y%",
                                "[2.1f]", "[3.s]", "%\u00e4RGER%", "%long-name%", "%n1%", " ", "%%", "12.5", "]"};
    // Tags that only form once a value is in place: across either end of the inserted text,
    // where an empty value joins its neighbours, and with a key that holds "%".
    SetUserVariable(QStringLiteral("v"), QString("%a"));
    SetUserVariable(QStringLiteral("w"), QString("b%"));
    SetUserVariable(QStringLiteral("e"), QString());
    SetUserVariable(QStringLiteral("p"), QString("%x%"));
    SetUserVariable(QStringLiteral("ab"), QString("AB!"));
    SetUserVariable(QStringLiteral("x%y"), QString("XY"));
    struct Case { const char *in; const char *out; };
    const Case formed[] = {
        {"%v%b%", "AB!"}, {"%a%w%", "AB!"}, {"%a%e%b%", "AB!"}, {"%x%y%", "XY"}, {"%p%y%", "XY"}, {"%V%B%", "AB!"},
    };
    for (const Case &c : formed) {
        EXPECT_EQ(ReplaceUserVariables(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(ExpandBySearching(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }

    // The fixed seed makes every run produce the same inputs, so a failure can be reproduced.
    std::mt19937 random(12);
    const auto pick = [&](const QStringList &from) { return from.at(int(random() % from.size())); };
    const auto text = [&](int most) {
        QString t;
        // n runs from 0 to most − 1 and the loop runs n + 1 times, so a text has between 1 and
        // most pieces.
        for (int n = int(random() % most); n >= 0; --n)
            t += pick(pieces);
        return t;
    };
    for (int round = 0; round < 60; ++round) {
        ClearUserVariables();
        // Each round stores 1 to 12 variables. About one in eight is null, and a third of the rest
        // use the upper-cased key, which replaces an entry of the same name.
        for (int n = int(random() % 12); n >= 0; --n) {
            const QString key = pick(keys);
            if (random() % 8 == 0)
                SetUserVariable(key, Variant::null());
            else
                SetUserVariable(random() % 3 == 0 ? key.toUpper() : key, text(4));
        }
        for (int i = 0; i < 40; ++i) {
            const QString in = text(10);
            ASSERT_EQ(ReplaceUserVariables(in), ExpandBySearching(in)) << in.toStdString();
        }
    }
}

TEST(VariableStore, ConcurrentWritersAndReaders)
{
    ClearUserVariables();
    std::atomic<bool> stop{false};
    std::atomic<bool> reading{false};
    // Sets 20 keys 2000 times in all and clears the store at every 500th write, while the reader
    // keeps expanding.
    std::thread writer([&] {
        // Start writing only once the reader runs, so the two really overlap on a busy machine.
        while (!reading)
            std::this_thread::yield();
        for (int i = 0; i < 2000; ++i) {
            SetUserVariable(QStringLiteral("v%1").arg(i % 20), QString::number(i));
            if (i % 500 == 0)
                ClearUserVariables();
        }
        stop = true;
    });
    reading = true;
    do {
        const QString s = ReplaceUserVariables(QStringLiteral("%v1% %v2% %v19%"));
        // The input has literal spaces and tags that stay when unset, so an empty result can only
        // come from a broken read.
        EXPECT_FALSE(s.isEmpty());
    } while (!stop);
    writer.join();
    // Leaves an empty store for later tests.
    ClearUserVariables();
}

ENGINE_LOCALES(VariablesTest);
