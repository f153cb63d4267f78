/*
 * Checks how the engine turns a collected item into what it shows. AddDisplayLines and ProcessData
 * turn rows into value lines and labels. DoProc prepares a collection and turns provider
 * exceptions into item errors. Alarm conditions are parsed, matched per display line and written
 * into a bounded history, and program statistics sort collector passes into buckets. Collected and
 * Row build items as if a provider had already run, so most tests call ProcessData straight away.
 * User variables, registered providers, the alarm row limit and statistics are process-wide, and
 * several tests set them back at the end so later tests start from the defaults.
 */
#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"
#include "engine/Alarms.h"
#include "engine/CollectedItem.h"
#include "engine/EngineTestSupport.h"
#include "engine/Processing.h"
#include "engine/ProgramStats.h"
#include "engine/UserVariables.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// An item whose provider already ran: value names and rows are set directly.
TConfigItem Collected(const QString &display, const TDataArray &rows, const QStringList &titles = {QStringLiteral("a"), QStringLiteral("b")})
{
    // Desc is what the label column falls back to: the ProcessData cases expect it on the first
    // line of an item, or wherever an expanded row text comes out empty.
    TConfigItem item;
    item.ID = QStringLiteral("TEXT");
    item.uid = QStringLiteral("t");
    item.Desc = QStringLiteral("Desc");
    item.Display = display;
    item.RawData.Titles = titles;
    item.RawData.RawValues = rows;
    return item;
}

TVarArray Row(const QString &a, const QString &b = QString())
{
    // Two values, one for each of the two default titles that Collected gives.
    return TVarArray{Variant(a), Variant(b)};
}

TEST(AddDisplayLines, BarsAndJoining)
{
    struct Case
    {
        const char *text;
        bool multirow;
        QStringList before;
        QStringList after;
    };
    // In multirow mode the text is split at "|" and appended after the lines already there. A
    // trailing bar adds no line, so "a|" gives one line while "|" gives one empty line and "|||"
    // three. In single-line mode the text joins the last line with a comma. When that last line is
    // empty, the text replaces it with its bars kept.
    const Case cases[] = {
        {"", true, {}, {}},
        {"a|b", true, {}, {QStringLiteral("a"), QStringLiteral("b")}},
        {"a|", true, {}, {QStringLiteral("a")}},
        {"|", true, {}, {QString()}},
        {"|||", true, {}, {QString(), QString(), QString()}},
        {"x", true, {QStringLiteral("old")}, {QStringLiteral("old"), QStringLiteral("x")}},
        {"x", false, {}, {QStringLiteral("x")}},
        {"y", false, {QStringLiteral("x")}, {QStringLiteral("x,y")}},
        {"a|b", false, {QString()}, {QStringLiteral("a|b")}},
    };
    for (const Case &c : cases) {
        TStringArray lines = c.before;
        AddDisplayLines(QString::fromLatin1(c.text), lines, c.multirow);
        EXPECT_EQ(lines, c.after) << c.text;
    }
}

TEST(ProcessData, RowsBecomeLines)
{
    struct Case
    {
        const char *name;
        QString display;
        TDataArray rows;
        QString multirow;
        QString rowText;
        QStringList results;
        QStringList text;
    };
    // When "multirow" is not set, each row and each bar-separated part of the display gives its
    // own Results entry. "false" joins all rows into one comma-separated line. Text runs parallel
    // to Results: the description on the first line and empty entries after it. If row-text is
    // set, Text gets that template once per row, expanded with the row's values. With no rows at
    // all Results holds "<n/a>".
    const Case cases[] = {
        {"three rows", QStringLiteral("%1"), {Row("1"), Row("2"), Row("3")}, QString(), QString(),
         {"1", "2", "3"}, {"Desc", "", ""}},
        {"single line", QStringLiteral("%1"), {Row("1"), Row("2"), Row("3")}, QStringLiteral("false"), QString(),
         {"1,2,3"}, {"Desc"}},
        {"two lines per row", QStringLiteral("%1|%2"), {Row("x", "y")}, QString(), QString(), {"x", "y"}, {"Desc", ""}},
        {"row text", QStringLiteral("%2"), {Row("cpu0", "5"), Row("cpu1", "7")}, QString(), QStringLiteral("Core %1"),
         {"5", "7"}, {"Core cpu0", "Core cpu1"}},
        {"empty label shows desc", QStringLiteral("%1"), {Row("v", "")}, QString(), QStringLiteral("%2"), {"v"}, {"Desc"}},
        {"no rows", QStringLiteral("%1"), {}, QString(), QString(), {"<n/a>"}, {"Desc"}},
    };
    for (const Case &c : cases) {
        TConfigItem item = Collected(c.display, c.rows);
        // An empty string in a case means the option is left unset, so the item's default applies.
        if (!c.multirow.isEmpty())
            SetOption(item, QStringLiteral("multirow"), Variant(c.multirow));
        if (!c.rowText.isEmpty())
            SetOption(item, QStringLiteral("row-text"), Variant(c.rowText));
        ASSERT_TRUE(ProcessData(item)) << c.name;
        EXPECT_EQ(item.RawData.Results, c.results) << c.name;
        EXPECT_EQ(item.RawData.Text, c.text) << c.name;
    }
}

TEST(ProcessData, NoResultTextAndHiding)
{
    TConfigItem item = Collected(QStringLiteral("%1"), {});
    // NoResultDisplay takes the place of the "<n/a>" line used for an empty collection.
    item.NoResultDisplay = QStringLiteral("nothing");
    ASSERT_TRUE(ProcessData(item));
    EXPECT_EQ(item.RawData.Results, TStringArray{QStringLiteral("nothing")});

    // With HideNoResult an empty collection sets Hidden to 2 and leaves Results empty, and the
    // next collection with rows puts it back to 0. The value 1, checked below, is left as it is.
    TConfigItem hide = Collected(QStringLiteral("%1"), {});
    hide.HideNoResult = true;
    ASSERT_TRUE(ProcessData(hide));
    EXPECT_EQ(hide.Hidden, 2);
    EXPECT_TRUE(hide.RawData.Results.isEmpty());
    hide.RawData.RawValues = {Row("back")};
    ASSERT_TRUE(ProcessData(hide));
    EXPECT_EQ(hide.Hidden, 0);

    TConfigItem hidden = Collected(QStringLiteral("%1"), {});
    hidden.HideNoResult = true;
    hidden.Hidden = 1; // hidden by option: never changed
    ASSERT_TRUE(ProcessData(hidden));
    EXPECT_EQ(hidden.Hidden, 1);
}

TEST(ProcessData, NoProcessKeepsLines)
{
    // A row is present, but with NoProcess the Results set before the call stay unchanged.
    TConfigItem item = Collected(QStringLiteral("%1"), {Row("new")});
    item.NoProcess = true;
    item.RawData.Results = TStringArray{QStringLiteral("kept")};
    item.RawData.Text = TStringArray{QStringLiteral("label")};
    ASSERT_TRUE(ProcessData(item));
    EXPECT_EQ(item.RawData.Results, TStringArray{QStringLiteral("kept")});
}

TEST(ProcessData, ColoursFollowVariables)
{
    // Colour options may hold variable tags, which are expanded again at each ProcessData.
    // Changing the variable therefore changes the colour without touching the option. "#FF0000"
    // ends as 0x0000FF, with the red of the "#" form in the low byte, while "00ff00" stays
    // 0x00FF00.
    SetUserVariable(QStringLiteral("state-colour"), Variant(QStringLiteral("#FF0000")));
    TConfigItem item = Collected(QStringLiteral("%1"), {Row("v")});
    SetOption(item, QStringLiteral("color"), Variant(QStringLiteral("%state-colour%")));
    SetOption(item, QStringLiteral("text-color"), Variant(QStringLiteral("00ff00")));
    ASSERT_TRUE(ProcessData(item));
    EXPECT_EQ(item.ColourRight, 0x0000FF);
    EXPECT_EQ(item.ColourLeft, 0x00FF00);
    SetUserVariable(QStringLiteral("state-colour"), Variant(QStringLiteral("#0000FF")));
    ASSERT_TRUE(ProcessData(item));
    EXPECT_EQ(item.ColourRight, 0xFF0000);
    // An unreadable colour keeps the value colour and copies it to the label.
    SetOption(item, QStringLiteral("color"), Variant(QStringLiteral("nonsense")));
    SetOption(item, QStringLiteral("text-color"), Variant(QString()));
    ASSERT_TRUE(ProcessData(item));
    EXPECT_EQ(item.ColourLeft, 0xFF0000);
}

TEST(ProcessData, ItemLogFileGetsOneLinePerRow)
{
    // QTemporaryDir deletes the folder when it goes out of scope.
    QTemporaryDir dir;
    TConfigItem item = Collected(QStringLiteral("%1"), {Row("a", "1"), Row("b", "2")});
    // The "sub" folder does not exist yet, so ProcessData has to create it before writing.
    item.LogFile = dir.filePath(QStringLiteral("sub/item.log"));
    item.LogText = QStringLiteral("%1=%2");
    ASSERT_TRUE(ProcessData(item));
    // The second run appends to the file rather than replacing it: one LogText line per row, each
    // ended by CRLF, gives four lines after two runs.
    ASSERT_TRUE(ProcessData(item));
    EXPECT_EQ(ReadFileBytes(item.LogFile), QByteArray("a=1\r\nb=2\r\na=1\r\nb=2\r\n"));

    item.LogFile = QStringLiteral("/proc/cannot/write.log");
    EXPECT_FALSE(ProcessData(item)); // the failure is reported, not swallowed
}

TEST(ProcessData, NullValuesShowTheNullText)
{
    // The null in the first column is shown with the default null text, as ReplaceValues does.
    TConfigItem item = Collected(QStringLiteral("[%1]"), {TVarArray{Variant::null(), Variant(QStringLiteral("x"))}});
    ASSERT_TRUE(ProcessData(item));
    EXPECT_EQ(item.RawData.Results, TStringArray{QStringLiteral("[<null>]")});
}

TEST(DoProc, PreparesTheRecordAndCatchesProviderErrors)
{
    // DoProc moves the old rows to LastRawValues before running Proc. It also clears Results and
    // LastError and sets CollectedTime. The checks below show each of these.
    TConfigItem item = Collected(QStringLiteral("%1"), {Row("previous")});
    item.RawData.Results = {QStringLiteral("old")};
    item.RawData.LastError = QStringLiteral("old error");
    // The provider stores a single row holding "fresh".
    item.Proc = [](PConfigItem p) { SetDataArray(p->RawData.RawValues, {Variant(QStringLiteral("fresh"))}, false); };
    ASSERT_TRUE(DoProc(item));
    EXPECT_EQ(item.RawData.LastRawValues[0][0].toString(), QStringLiteral("previous"));
    EXPECT_EQ(item.RawData.RawValues[0][0].toString(), QStringLiteral("fresh"));
    EXPECT_TRUE(item.RawData.Results.isEmpty());
    EXPECT_TRUE(item.RawData.LastError.isEmpty());
    EXPECT_GT(item.RawData.CollectedTime, 40000.0);

    // The provider here was set by hand on a TEXT item, so its exception makes DoProc return
    // false.
    item.Proc = [](PConfigItem) { throw std::runtime_error("broken"); };
    EXPECT_FALSE(DoProc(item));
}

// Stores a row before throwing, so the test can see that work done before a failure is kept.
void FailingProvider(PConfigItem item)
{
    SetDataArray(item->RawData.RawValues, {Variant(QStringLiteral("partial"))}, false);
    throw std::runtime_error("disk on fire");
}

// Throws a runtime_error with an out_of_range nested inside. The item's error becomes the outer
// message, and the log line names the inner exception's type and text.
void StagedFailingProvider(PConfigItem)
{
    try {
        throw std::out_of_range("index 7");
    } catch (const std::exception &e) {
        std::throw_with_nested(std::runtime_error(std::string("reading rows ") + e.what()));
    }
}

// A registered provider's exception is logged under the provider's log name and becomes the
// item's error; the collection still counts, so the row shows the failure instead of going
// stale. The same function set by hand on an item of another keyword gets no such guard.
TEST(DoProc, RegisteredProvidersFailIntoTheItem)
{
    TLogCapture log;
    SetLogLevels(QStringLiteral("debugonerror")); // error lines come with the exception
    struct Case
    {
        const char *keyword;
        TItemFunction proc;
        const char *logName;
        QString lastError;
        QString logged; // the exception as the log line names it
    } cases[] = {
        {"UNREADMAIL", FailingProvider, "GetFailing", QStringLiteral("disk on fire"),
         QStringLiteral("[GetFailing]  [e:std::runtime_error disk on fire]")},
        {"BTDEVICES", StagedFailingProvider, "Staged.GetRows", QStringLiteral("reading rows index 7"),
         QStringLiteral("[Staged.GetRows]  [e:std::out_of_range index 7]")},
    };
    for (const Case &c : cases) {
        // Registration binds the keyword to the function and a log name. GetItemTemplate then
        // hands out items whose Proc is that function, and the assert checks this.
        RegisterItemProvider(QString::fromLatin1(c.keyword), c.proc, QString::fromLatin1(c.logName));
        TConfigItem item = GetItemTemplate(QString::fromLatin1(c.keyword));
        item.uid = QStringLiteral("u");
        ASSERT_EQ(item.Proc, c.proc);
        // For a registered provider DoProc returns true despite the throw, and LastError gets the
        // message. The following ProcessData logs it as "uid : error".
        EXPECT_TRUE(DoProc(item)) << c.keyword;
        EXPECT_EQ(item.RawData.LastError, c.lastError);
        EXPECT_TRUE(log.Text().contains(c.logged)) << log.Text().toStdString();
        ASSERT_TRUE(ProcessData(item));
        EXPECT_TRUE(log.Text().contains(QStringLiteral("u : ") + c.lastError));
    }
    // What the provider stored before failing stays, as it did when providers caught on their own.
    TConfigItem partial = GetItemTemplate(QStringLiteral("UNREADMAIL"));
    // The template's Proc is FailingProvider again, and the row it stored before throwing is still
    // there.
    ASSERT_TRUE(DoProc(partial));
    ASSERT_EQ(partial.RawData.RawValues.size(), 1);

    TConfigItem other = Collected(QStringLiteral("%1"), {});
    other.ID = QStringLiteral("FILEEXIST");
    other.Proc = FailingProvider;
    EXPECT_FALSE(DoProc(other));
    EXPECT_TRUE(other.RawData.LastError.isEmpty());
    // A null function with an empty log name takes the two keywords back out, so later tests see
    // the catalogue without them.
    RegisterItemProvider(QStringLiteral("UNREADMAIL"), nullptr, QString());
    RegisterItemProvider(QStringLiteral("BTDEVICES"), nullptr, QString());
}

TEST(Alarms, ParsingKeepsConditionsWithTwoSpaces)
{
    TConfigItem item;
    // Only text inside parentheses counts, and a condition needs at least value, comparison and
    // second value. Any words after the third form the colour, so "(%1 contains a b c)" gives "a"
    // and "b c". "(bad one)" and "(nospace)" are dropped, which leaves three conditions.
    ParseAlarms(item, QStringLiteral("junk(%1 ge 80 0000ff)x(%2 ge 40)(bad one)(%1 contains a b c)(nospace)"));
    ASSERT_EQ(item.Alarms.size(), 3);
    EXPECT_EQ(item.Alarms[0].value1.toString(), QStringLiteral("%1"));
    EXPECT_EQ(item.Alarms[0].comp, QStringLiteral("ge"));
    EXPECT_EQ(item.Alarms[0].value2.toString(), QStringLiteral("80"));
    EXPECT_EQ(item.Alarms[0].color, QStringLiteral("0000ff"));
    EXPECT_EQ(item.Alarms[1].color, QString());
    EXPECT_EQ(item.Alarms[2].value2.toString(), QStringLiteral("a"));
    EXPECT_EQ(item.Alarms[2].color, QStringLiteral("b c"));
}

TEST(Alarms, ColourTheMatchingLineAndRecordHistory)
{
    // Limits the alarm history to three entries.
    SetMaxAlarmRows(3);
    // The first condition matches "85" in row 0 and the second matches "45" in row 1. "10" and
    // "50" match neither, so two display lines are coloured.
    TConfigItem item = Collected(QStringLiteral("%1|%2"), {Row("85", "10"), Row("50", "45")});
    ParseAlarms(item, QStringLiteral("(%1 ge 80 0000ff)(%2 ge 40 #00FF00)"));
    ASSERT_TRUE(ProcessData(item));
    ASSERT_EQ(item.AlarmsDisplay.size(), 2);
    EXPECT_EQ(item.AlarmsDisplay[0].DisplayLine, 0); // row 0, first line
    EXPECT_EQ(item.AlarmsDisplay[0].Colour, 0x0000FF);
    EXPECT_EQ(item.AlarmsDisplay[1].DisplayLine, 3); // row 1, second line: 1 * 2 + 1
    EXPECT_EQ(item.AlarmsDisplay[1].Colour, 0x00FF00);
    // Each alarm adds a history entry with the item's description and the matched value, newest at
    // index 0.
    const QList<TAlarmsRec> history = AlarmHistory();
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].dis, QStringLiteral("45")); // newest first
    EXPECT_EQ(history[1].txt, QStringLiteral("Desc"));
    EXPECT_EQ(history[1].dis, QStringLiteral("85"));

    // Numeric when both sides are numbers: 9 is not >= 10.
    TConfigItem numeric = Collected(QStringLiteral("%1"), {Row("9")});
    ParseAlarms(numeric, QStringLiteral("(%1 ge 10 0000ff)"));
    ASSERT_TRUE(ProcessData(numeric));
    EXPECT_TRUE(numeric.AlarmsDisplay.isEmpty());
    // Lowering the limit trims the stored history at once, and a limit of 0 still keeps one entry.
    SetMaxAlarmRows(0);
    EXPECT_EQ(AlarmHistory().size(), 1);
    ResetMaxAlarmRows();
}

TEST(Alarms, ActiveStateOfEachConditionFollowsTheLastProcessing)
{
    // A condition without a colour holds as much as one with; a row is enough.
    TConfigItem item = Collected(QStringLiteral("%1|%2"), {Row("85", "10"), Row("50", "45")});
    // AlarmsActive holds one flag per condition, in parse order. A flag is true when any row
    // matched that condition in the last ProcessData, and it is computed again from scratch each
    // time.
    ParseAlarms(item, QStringLiteral("(%1 ge 80)(%2 ge 100 0000ff)(%2 ge 40 00ff00)"));
    ASSERT_TRUE(ProcessData(item));
    EXPECT_EQ(item.AlarmsActive, (QList<bool>{true, false, true}));
    item.RawData.RawValues = {Row("10", "10")};
    ASSERT_TRUE(ProcessData(item));
    EXPECT_EQ(item.AlarmsActive, (QList<bool>{false, false, false}));
    // The state travels back to the shared item with the collection.
    item.RawData.RawValues = {Row("90", "10")};
    ASSERT_TRUE(ProcessData(item));
    TConfigItem shared;
    // CollectedPart and MergeCollected carry the active flags over to the shared item.
    MergeCollected(shared, CollectedPart(item));
    EXPECT_EQ(shared.AlarmsActive, (QList<bool>{true, false, false}));
}

TEST(Alarms, ChangeDetectionAgainstThePreviousCollection)
{
    TConfigItem item = Collected(QStringLiteral("%1"), {Row("1")});
    // The results show that the right-hand %1 is taken from the previous collection. With no
    // previous rows nothing fires, equal values do not fire, and 1 against 2 fires once.
    // ProcessData runs without DoProc here, so the test sets LastRawValues itself.
    ParseAlarms(item, QStringLiteral("(%1 ne %1 0000ff)"));
    ASSERT_TRUE(ProcessData(item)); // first collection: nothing to compare with
    EXPECT_TRUE(item.AlarmsDisplay.isEmpty());
    item.RawData.LastRawValues = {Row("1")};
    ASSERT_TRUE(ProcessData(item));
    EXPECT_TRUE(item.AlarmsDisplay.isEmpty());
    item.RawData.LastRawValues = {Row("1")};
    item.RawData.RawValues = {Row("2")};
    ASSERT_TRUE(ProcessData(item));
    EXPECT_EQ(item.AlarmsDisplay.size(), 1);
}

TEST(Alarms, AlarmsItemListsTheHistory)
{
    // Adds an entry directly, without an alarming item.
    AddAlarmHistory(QStringLiteral("Cpu"), QStringLiteral("95%"));
    TConfigItem item;
    // GetAlarms fills the item with 14 columns per history entry. The first column is "dow",
    // columns 12 and 13 hold the item text and the alarm value, and column 3 holds the year.
    GetAlarms(&item);
    ASSERT_FALSE(item.RawData.RawValues.isEmpty());
    ASSERT_EQ(item.RawData.Titles.size(), 14);
    EXPECT_EQ(item.RawData.Titles[0], QStringLiteral("dow"));
    EXPECT_EQ(item.RawData.Titles[13], QStringLiteral("alarm_display"));
    const TVarArray &row = item.RawData.RawValues[0];
    EXPECT_EQ(row[12].toString(), QStringLiteral("Cpu"));
    EXPECT_EQ(row[13].toString(), QStringLiteral("95%"));
    const QDate today = QDate::currentDate();
    // Qt numbers Monday 1 to Sunday 7, so "% 7 + 1" expects Sunday as 1 and Monday as 2.
    EXPECT_EQ(row[0].toInt(), today.dayOfWeek() % 7 + 1);
    EXPECT_EQ(row[3].toInt(), today.year());
}

TEST(Alarms, MaxrowsIsBoundedByTheHistorysCapacity)
{
    struct Case { const char *maxrows; int kept; };
    // The smaller bound comes first: without a bound it fails before the huge one is tried.
    const Case cases[] = {
        {"5000", AlarmHistoryCapacity}, {"2000000000", AlarmHistoryCapacity}, {"1000", 1000},
        {"999", 999}, {"0", 1},
    };
    // The warning about too many rows must appear once over all cases, even though GetAlarms runs
    // for each one.
    TLogCapture log;
    for (const Case &c : cases) {
        TConfigItem alarms;
        // maxrows above AlarmHistoryCapacity is clamped to it, values below pass unchanged, and
        // "0" becomes 1.
        SetOption(alarms, QStringLiteral("maxrows"), Variant(QString::fromLatin1(c.maxrows)));
        GetAlarms(&alarms);
        ASSERT_EQ(AlarmHistory().size(), c.kept) << c.maxrows;
        ASSERT_EQ(MaxAlarmRows(), c.kept) << c.maxrows;
    }
    // Warned once until the next load, not at every run of the item.
    EXPECT_EQ(log.Text().count(QStringLiteral("more than the alarm history holds")), 1) << log.Text().toStdString();

    // The alarming item is still shown, and its alarm is listed.
    TConfigItem alarms;
    SetOption(alarms, QStringLiteral("maxrows"), Variant(QStringLiteral("2000000000")));
    GetAlarms(&alarms);
    TConfigItem item = Collected(QStringLiteral("%1"), {Row("97")});
    ParseAlarms(item, QStringLiteral("(%1 ge 90 0000ff)"));
    ASSERT_TRUE(ProcessData(item));
    EXPECT_EQ(item.RawData.Results, TStringArray{QStringLiteral("97")});
    EXPECT_EQ(item.AlarmsDisplay.size(), 1);
    TConfigItem listed = alarms;
    // Clearing RawData makes the rows checked next come only from this GetAlarms call.
    listed.RawData = TItemData{};
    GetAlarms(&listed);
    ASSERT_FALSE(listed.RawData.RawValues.isEmpty());
    EXPECT_EQ(listed.RawData.RawValues.first().at(13).toString(), QStringLiteral("97"));
    // The history stays at capacity after the new alarm, so the oldest entry made room for it.
    EXPECT_EQ(AlarmHistory().size(), AlarmHistoryCapacity);

    // After ResetMaxAlarmRows, a limit above capacity warns again, which is why the count reaches
    // two.
    ResetMaxAlarmRows();
    SetMaxAlarmRows(AlarmHistoryCapacity + 1);
    EXPECT_EQ(log.Text().count(QStringLiteral("more than the alarm history holds")), 2);
    ResetMaxAlarmRows();
    // Leaves the default limit in place for later tests.
    SetMaxAlarmRows(DefaultMaxAlarmRows);
}

} // namespace

TEST(ProgramStats, CollectorPassesFallIntoTheirBuckets)
{
    // Clears both the pass histogram and the configuration load counter.
    ResetProgramStats();
    // A pass exactly on a bound belongs to that bucket; one beyond every bound only to the last.
    for (const double s : {0.001, 0.005, 0.0051, 0.7, 100.0})
        RecordCollectorPass(s);
    // Cumulative has one entry more than CollectorPassBounds. The last entry counts every pass,
    // including those beyond all bounds. SumSeconds is 0.001 + 0.005 + 0.0051 + 0.7 + 100 =
    // 100.7111.
    const TPassHistogram h = CollectorPasses();
    EXPECT_EQ(h.Cumulative[0], 2u);  // <= 0.005
    EXPECT_EQ(h.Cumulative[1], 3u);  // <= 0.01
    EXPECT_EQ(h.Cumulative[6], 3u);  // <= 0.5
    EXPECT_EQ(h.Cumulative[7], 4u);  // <= 1
    EXPECT_EQ(h.Cumulative[CollectorPassBounds.size() - 1], 4u);
    EXPECT_EQ(h.Cumulative.back(), 5u);
    EXPECT_EQ(h.Count, 5u);
    EXPECT_NEAR(h.SumSeconds, 100.7111, 1e-9);

    // The first load of the process is no reload.
    EXPECT_EQ(ConfigReloads(), 0u);
    // The first CountConfigLoad is not counted as a reload, and the next two make ConfigReloads 2.
    CountConfigLoad();
    EXPECT_EQ(ConfigReloads(), 0u);
    CountConfigLoad();
    CountConfigLoad();
    EXPECT_EQ(ConfigReloads(), 2u);
    ResetProgramStats();
}
