/*
 * Checks the engine's value comparison, how numbers written in text are read under a locale, and
 * the SET and IF item providers. Each parameterised test runs once under the C locale and once
 * under German through EngineLocaleTest, which empties the variable store, user functions and
 * fixed texts before and after every test. Num swaps "." and "," for the German run so one table
 * serves both locales. The provider tests register the engine providers, take an item template by
 * name, fill its options, call its Proc, and read the result from RawData and the user variable
 * store.
 */
#include "EngineTestSupport.h"

#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "engine/CompareValues.h"
#include "engine/EngineProviders.h"
#include "engine/FormatDisplayValue.h"
#include "engine/ValueText.h"

namespace {

class CompareAndProvidersTest : public EngineLocaleTest
{
protected:
    // Builds an item without a template by applying each pair through SetOption in list order; its
    // Proc is left unset, so callers invoke the provider function directly.
    static TConfigItem Item(std::initializer_list<std::pair<const char *, QString>> options)
    {
        TConfigItem item;
        for (const auto &o : options)
            SetOption(item, QString::fromUtf8(o.first), o.second);
        return item;
    }
};

} // namespace

TEST_P(CompareAndProvidersTest, CompareValuesOperatorTable)
{
    // Each row states that "a comp b" evaluates to holds; both operands go through Num, so "10.0"
    // becomes "10,0" in the German run.
    struct Case
    {
        const char *a;
        const char *comp;
        const char *b;
        bool holds;
    };
    // The table pins the case rules: eq and ne respect case while ceq and cne ignore it, and every
    // c ordering row holds only if case is ignored, yet contains and notcontains ignore case while
    // ccontains and cnotcontains respect it.
    const Case cases[] = {
        {"10", "eq", "10.0", true}, // numbers compare as numbers
        {"abc", "eq", "ABC", false},
        {"abc", "ceq", "ABC", true},
        {"abc", "ne", "ABC", true},
        {"abc", "cne", "ABC", false},
        {"9", "lt", "10", true}, // numeric, not text order
        {"9", "clt", "10", true},
        {"80", "ge", "80", true},
        {"79.5", "ge", "80", false},
        {"-1", "le", "0", true},
        {"b", "gt", "a", true},
        {"B", "cgt", "a", true},
        {"a", "clt", "B", true},
        {"Z", "cge", "z", true},
        {"abc", "cle", "ABD", true},
        {"Hello World", "contains", "WORLD", true},
        {"Hello World", "ccontains", "WORLD", false},
        {"Hello World", "ccontains", "World", true},
        {"Hello World", "notcontains", "world", false},
        {"Hello World", "cnotcontains", "world", true},
        {"1", "EQ", "1", false}, // operators are exact lower-case words
        {"1", "is", "1", false},
        {"", "eq", "", true},
    };
    // The streamed row text names the failing case, since the loop would otherwise report only the
    // line.
    for (const Case &c : cases)
        EXPECT_EQ(CompareValues(Num(c.a), Num(c.b), QString::fromUtf8(c.comp)), c.holds)
            << c.a << " " << c.comp << " " << c.b;
}

// Under de_DE.UTF-8 and en_US.UTF-8: a number in text is read with the locale's decimal
// separator only; text with a group separator or the other notation compares and formats as
// text.
TEST(NumbersInText, CompareAndFormatUnderGermanAndAmericanLocales)
{
    struct Case
    {
        const char *locale;
        const char *a;
        const char *comp;
        const char *b;
        bool holds;
    };
    // Under de_DE, "1.50" is no number, so it is compared as text: the third characters "5" and
    // "4" decide and make it the greater one, so lt fails where the numbers 150 and 1499 would
    // pass.
    const Case compares[] = {
        {"de_DE", "1.50", "lt", "1.499", false}, // text order, not 150 < 1499
        {"de_DE", "1,50", "gt", "1,499", true},
        {"de_DE", "1.500", "gt", "2", false},    // text order, not 1500 > 2
        {"de_DE", "1,5", "eq", "1,50", true},
        {"en_US", "1.50", "lt", "1.499", false},
        {"en_US", "1.5", "eq", "1.50", true},
        {"en_US", "1,500", "gt", "2", false},    // text order, not 1500 > 2
        {"en_US", "10", "gt", "9", true},
    };
    // The shown text proves the reading: "1,5" under de_DE becomes "1,50" because it parses, while
    // "1.5" stays untouched as text.
    const struct
    {
        const char *locale;
        const char *spec;
        const char *text;
        const char *shown;
    } formats[] = {
        {"de_DE", "1.2f", "1.500", "1.500"}, // stays text, not 1500,00
        {"de_DE", "1.2f", "1,5", "1,50"},
        {"de_DE", "1.2f", "1.5", "1.5"},
        {"de_DE", "1.0d", "1.500", "1.500"},
        {"de_DE", "1.2n", "1234,5", "1.234,50"},
        {"en_US", "1.2f", "1,500", "1,500"}, // stays text, not 1500.00
        {"en_US", "1.2f", "1.5", "1.50"},
        {"en_US", "1.2f", "1,5", "1,5"},
        {"en_US", "1.2n", "1234.5", "1,234.50"},
    };
    for (const Case &c : compares) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(CompareValues(QString::fromUtf8(c.a), QString::fromUtf8(c.b), QString::fromUtf8(c.comp)), c.holds)
            << c.locale << ": " << c.a << " " << c.comp << " " << c.b;
    }
    for (const auto &f : formats) {
        QLocale::setDefault(QLocale(QString::fromLatin1(f.locale)));
        EXPECT_EQ(ValueToText(FormatDisplayValue(QString::fromLatin1(f.spec), QString::fromUtf8(f.text))),
                  QString::fromUtf8(f.shown))
            << f.locale << ": " << f.text << "[" << f.spec << "]";
    }
    // This test is not part of the fixture, so nothing else puts the default locale back for the
    // tests that follow.
    QLocale::setDefault(QLocale::c());
}

TEST_P(CompareAndProvidersTest, SetItemStoresItsVariable)
{
    RegisterEngineProviders();
    TConfigItem item = GetItemTemplate(QStringLiteral("SET"));
    ASSERT_EQ(item.Proc, &GetSet);
    SetOption(item, QStringLiteral("key"), QString("limit"));
    // The value option is expanded before it is stored, so "{{40+40}}" lands in the variable as
    // the text "80", not the formula.
    SetOption(item, QStringLiteral("value"), QString("{{40+40}}"));
    item.Proc(&item);
    EXPECT_EQ(UserVariableValue(QStringLiteral("limit")), Variant(QStringLiteral("80")));
    // The item reports one row of two columns, the variable's name and its stored value.
    EXPECT_EQ(item.RawData.Titles, (TStringArray{"key", "value"}));
    ASSERT_EQ(item.RawData.RawValues.size(), 1);
    EXPECT_EQ(item.RawData.RawValues[0], (TVarArray{QString("limit"), QString("80")}));
    EXPECT_EQ(ReplaceUserVariables(QStringLiteral("max %limit%")), QStringLiteral("max 80"));

    // Variables, escapes and expressions in that order, recomputed at every run.
    TConfigItem twice = Item({{"key", "double"}, {"value", "{{%limit%*2}}\\s!"}});
    // Tracing the value: %limit% becomes 80, the escape \s becomes a blank, then {{80*2}} becomes
    // 160, giving "160 !".
    GetSet(&twice);
    EXPECT_EQ(UserVariableValue(QStringLiteral("double")), Variant(QStringLiteral("160 !")));
    // Changing limit and running the same item again yields 10, showing the value is rebuilt from
    // the option text on each run.
    SetUserVariable(QStringLiteral("limit"), QString("5"));
    GetSet(&twice);
    EXPECT_EQ(UserVariableValue(QStringLiteral("double")), Variant(QStringLiteral("10 !")));
}

TEST_P(CompareAndProvidersTest, IfItemResult)
{
    RegisterEngineProviders();
    SetUserVariable(QStringLiteral("os"), QString("10"));
    // Expected is a bool when no true or false texts are given, otherwise the chosen text or its
    // boolean reading.
    struct Case
    {
        const char *value1;
        const char *comp;      // given as "comp"
        const char *comparator; // given as "comparator"
        const char *value2;
        const char *t;
        const char *f;
        Variant expected;
    };
    // Rows cover a padded " eq ", an empty comp that falls back to comparator, an expression in
    // value2 ({{5*2}} is 10, so ge holds), true and false texts read as booleans ("0" gives false,
    // "TRUE" gives true) and an unknown operator, which yields false.
    const Case cases[] = {
        {"%os%", "eq", nullptr, "10", nullptr, nullptr, true},
        {"%os%", " eq ", nullptr, "11", nullptr, nullptr, false},
        {"%os%", nullptr, "ge", "{{5*2}}", nullptr, nullptr, true},
        {"%os%", "", "lt", "9", nullptr, nullptr, false},
        {"%os%", "eq", nullptr, "10", "yes", "no", QString("yes")},
        {"%os%", "eq", nullptr, "10", "0", "1", false}, // numbers read as booleans
        {"%os%", "eq", nullptr, "11", "0", "TRUE", true},
        {"%os%", "bogus", nullptr, "10", nullptr, nullptr, false},
    };
    for (const Case &c : cases) {
        TConfigItem item = GetItemTemplate(QStringLiteral("IF"));
        ASSERT_EQ(item.Proc, &GetIf);
        SetOption(item, QStringLiteral("value1"), QString::fromUtf8(c.value1));
        SetOption(item, QStringLiteral("value2"), QString::fromUtf8(c.value2));
        if (c.comp)
            SetOption(item, QStringLiteral("comp"), QString::fromUtf8(c.comp));
        if (c.comparator)
            SetOption(item, QStringLiteral("comparator"), QString::fromUtf8(c.comparator));
        if (c.t)
            SetOption(item, QStringLiteral("true"), QString::fromUtf8(c.t));
        if (c.f)
            SetOption(item, QStringLiteral("false"), QString::fromUtf8(c.f));
        item.Proc(&item);
        ASSERT_EQ(item.RawData.RawValues.size(), 1) << c.value2;
        EXPECT_EQ(item.RawData.RawValues[0], TVarArray{c.expected}) << c.comp << " " << c.value2;
        ASSERT_EQ(item.RawData.Titles.size(), 1);
        // QString::fromUtf8 of a null pointer gives an empty string, so an absent comp and an
        // empty one both expect the comparator as the title.
        const QString comp = QString::fromUtf8(c.comp).trimmed();
        EXPECT_EQ(item.RawData.Titles[0], comp.isEmpty() ? QString::fromUtf8(c.comparator) : comp);
    }
}

// Instantiates every test of the suite once for the C locale and once for de_DE.
ENGINE_LOCALES(CompareAndProvidersTest);
