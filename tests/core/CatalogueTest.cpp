/*
 * Checks the catalogue of item types, the option store held in each TConfigItem, and parts of the
 * shared state. GetItemTemplate looks a keyword up in the catalogue and returns a copy of its
 * record. That record carries the type's default description, interval, display text and flags,
 * plus a provider taken from the registry that RegisterItemProvider fills. SetOption, GetOption
 * and the Option* readers work on a fixed number of option slots inside one item. ConfigItems is a
 * global list, so the uid test clears it before and after use.
 */
#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Does nothing; only its address matters, compared against the Proc of a template.
void DummyProvider(PConfigItem) {}

TEST(Catalogue, HoldsEveryTypeOnce)
{
    const QStringList kws = CatalogueKeywords();
    // The keywords come in catalogue order. The set built from them must be as large as the list,
    // so no keyword appears twice.
    EXPECT_EQ(kws.size(), 78);
    EXPECT_EQ(kws.first(), QStringLiteral("COMMENT"));
    EXPECT_EQ(kws.last(), QStringLiteral("GROUP"));
    EXPECT_EQ(QSet<QString>(kws.begin(), kws.end()).size(), kws.size());
}

TEST(Catalogue, RecordsCarryTheirDefaults)
{
    struct Case
    {
        const char *keyword;
        const char *desc;
        int interval;
        const char *display;
        bool wide, global, noProcess;
        int background, hidden;
    };
    // Each row gives keyword, description, interval and display text, then the Wide, Global and
    // NoProcess flags, the background interval and Hidden. Among these rows only COMMENT is wide,
    // and only GROUP sets NoProcess and a background interval.
    const Case cases[] = {
        {"COMMENT", "", 0, "%1", true, false, false, 0, 0},
        {"DATETIME", "Date/Time", 1, "%9 %10", false, false, false, 0, 0},
        {"CPU", "Cpu", 2, "%1", false, false, false, 0, 0},
        {"CPUUSAGE", "Cpu Usage", 2, "%1 %2", false, false, false, 0, 0},
        {"ENVVAR", "%1", 0, "%2", false, false, false, 0, 0},
        {"WMI", "Wmi Query", 0, "%rowcount%", false, false, false, 0, 0},
        {"ORV", "Remote ORV Data", 30, "", false, false, false, 0, 0},
        {"IMAGE", "", 0, " ", false, false, false, 0, 0},
        {"SET", "%1", 1, "%2", false, true, false, 0, 1},
        {"IF", "Compare Values", 1, "%1", false, true, false, 0, 1},
        {"BUTTON", "", 0, "Set Display", false, false, false, 0, 0},
        {"SNAPSHOT", "Snapshot", 60, "%1", false, false, false, 0, 1},
        {"GROUP", "", 1, "", false, true, true, 1, 1},
    };
    for (const Case &c : cases) {
        const TConfigItem t = GetItemTemplate(QString::fromLatin1(c.keyword));
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(t.ID, QString::fromLatin1(c.keyword));
        EXPECT_EQ(t.Desc, QString::fromLatin1(c.desc));
        EXPECT_EQ(t.Interval, c.interval);
        EXPECT_EQ(t.Display, QString::fromLatin1(c.display));
        EXPECT_EQ(t.Wide, c.wide);
        EXPECT_EQ(t.Global, c.global);
        EXPECT_EQ(t.NoProcess, c.noProcess);
        EXPECT_EQ(t.BackgroundInterval, c.background);
        EXPECT_EQ(t.Hidden, c.hidden);
        // None of the listed records has a no-result text or a thread timeout of its own.
        EXPECT_TRUE(t.NoResultDisplay.isEmpty());
        EXPECT_EQ(t.ThreadTimeout, 0u);
    }
}

TEST(Catalogue, LookupIgnoresCaseAndUnknownKeywordsGiveAnEmptyRecord)
{
    EXPECT_EQ(GetItemTemplate(QStringLiteral("cpu")).ID, QStringLiteral("CPU"));
    EXPECT_EQ(GetItemTemplate(QStringLiteral("TopProcessCpu")).Desc, QStringLiteral("Top Process Cpu"));
    // An unknown keyword gives an empty record with no provider rather than an error.
    const TConfigItem none = GetItemTemplate(QStringLiteral("NOSUCHITEM"));
    EXPECT_TRUE(none.ID.isEmpty());
    EXPECT_TRUE(none.Display.isEmpty());
    EXPECT_EQ(none.Proc, nullptr);
}

TEST(Catalogue, ProvidersComeFromTheRegistryExceptForControlsWithoutOne)
{
    // Both keywords are registered, yet the BOX template keeps a null Proc, and
    // CatalogueHasNoProvider reports button as a type without one.
    RegisterItemProvider(QStringLiteral("TEXT"), DummyProvider, QStringLiteral("DummyProvider"));
    RegisterItemProvider(QStringLiteral("BOX"), DummyProvider, QStringLiteral("DummyProvider"));
    EXPECT_EQ(GetItemTemplate(QStringLiteral("text")).Proc, &DummyProvider);
    EXPECT_EQ(GetItemTemplate(QStringLiteral("BOX")).Proc, nullptr);
    EXPECT_TRUE(CatalogueHasNoProvider(QStringLiteral("button")));
}

TEST(OptionStore, TwentyOneSlotsFirstFreeOrSameName)
{
    TConfigItem item;
    // Fills all 21 slots, opt0 to opt20.
    for (int i = 0; i < 21; ++i)
        SetOption(item, QStringLiteral("opt%1").arg(i), Variant(qint32(i)));
    // A 22nd distinct name is dropped silently.
    SetOption(item, QStringLiteral("extra"), Variant(QStringLiteral("x")));
    EXPECT_FALSE(OptionExists(item, QStringLiteral("extra")));
    // The same name again (any case) replaces the value in place.
    SetOption(item, QStringLiteral("OPT5"), Variant(QStringLiteral("five")));
    EXPECT_EQ(GetOption(item, QStringLiteral("opt5"), Variant()).toString(), QStringLiteral("five"));
    // The slot keeps its index, but its key takes the spelling from the latest SetOption.
    EXPECT_EQ(item.Options[5].key, QStringLiteral("OPT5"));
    EXPECT_EQ(GetOption(item, QStringLiteral("opt20"), Variant()).toInt(), 20);
}

TEST(OptionStore, MissingOptionGivesTheDefaultWithItsKind)
{
    TConfigItem item;
    SetOption(item, QStringLiteral("Font-Size"), Variant(QStringLiteral("80%")));
    // A missing option returns the default exactly as passed, keeping its Int32 kind.
    const Variant d = GetOption(item, QStringLiteral("interval"), Variant(qint32(7)));
    EXPECT_EQ(d.type(), VarType::Int32);
    EXPECT_EQ(d.toInt(), 7);
    // Names match without regard to case in both OptionExists and GetOption.
    EXPECT_TRUE(OptionExists(item, QStringLiteral("font-size")));
    EXPECT_EQ(GetOption(item, QStringLiteral("FONT-SIZE"), Variant()).toString(), QStringLiteral("80%"));
}

TEST(OptionStore, IntegerOptionsThatAreNoWholeNumberGiveTheDefault)
{
    // "drive-size:nan" and sizes beyond 64 bits are no numbers, not the most negative one.
    for (const char *text : {"nan", "NaN", "inf", "-inf", "1e19", "-9.25e18", "abc", ""}) {
        // Each text must yield the defaults of both OptionInt64 and OptionInt. That covers nan and
        // the infinities, values beyond the 64-bit range, words that are no number, and the empty
        // string.
        TConfigItem item;
        SetOption(item, QStringLiteral("drive-size"), Variant(QString::fromUtf8(text)));
        EXPECT_EQ(OptionInt64(item, QStringLiteral("drive-size"), 1000), 1000) << text;
        EXPECT_EQ(OptionInt(item, QStringLiteral("drive-size"), 7), 7) << text;
    }
    TConfigItem item;
    // The largest 64-bit value itself is still read exactly.
    SetOption(item, QStringLiteral("drive-size"), Variant(QStringLiteral("9223372036854775807")));
    EXPECT_EQ(OptionInt64(item, QStringLiteral("drive-size"), 0), std::numeric_limits<qint64>::max());
}

TEST(OptionStore, SetDataArrayReplacesOrAppendsRows)
{
    TDataArray rows;
    // true appends a row, so two calls give two rows; false replaces every row with the one given.
    SetDataArray(rows, {Variant(qint32(1))}, true);
    SetDataArray(rows, {Variant(qint32(2))}, true);
    EXPECT_EQ(rows.size(), 2);
    SetDataArray(rows, {Variant(qint32(3)), Variant(QStringLiteral("x"))}, false);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].size(), 2);
}

TEST(SharedState, FindItemByUidIsCaseSensitive)
{
    // ConfigItems is shared by all tests, so it is emptied here and again at the end.
    ConfigItems().clear();
    TConfigItem a;
    a.uid = QStringLiteral("Cpu1");
    TConfigItem b;
    b.uid = QStringLiteral("cpu1");
    ConfigItems() << a << b;
    // FindItemByUid returns a pointer into ConfigItems and compares uids exactly; an empty uid
    // finds nothing.
    EXPECT_EQ(FindItemByUid(QStringLiteral("cpu1")), &ConfigItems()[1]);
    EXPECT_EQ(FindItemByUid(QStringLiteral("Cpu1")), &ConfigItems()[0]);
    EXPECT_EQ(FindItemByUid(QStringLiteral("CPU1")), nullptr);
    EXPECT_EQ(FindItemByUid(QString()), nullptr);
    ConfigItems().clear();
}

TEST(SharedState, RecordCopiesAreIndependent)
{
    TConfigItem a = GetItemTemplate(QStringLiteral("CPU"));
    a.RawData.Results << QStringLiteral("10%");
    // Changing the results and options of b must leave a untouched, so a copy shares no data with
    // its source.
    TConfigItem b = a;
    b.RawData.Results[0] = QStringLiteral("99%");
    SetOption(b, QStringLiteral("display"), Variant(QStringLiteral("x")));
    EXPECT_EQ(a.RawData.Results[0], QStringLiteral("10%"));
    EXPECT_FALSE(OptionExists(a, QStringLiteral("display")));
}

TEST(SharedState, MenuEntriesInOrderWithCommandNumbers)
{
    // Entries come in a fixed order with their command numbers. Each starts disabled until a menu-
    // key in [text] enables it.
    const TMenuEntries m = DefaultMenuEntries();
    EXPECT_EQ(m[0].id, QStringLiteral("menu-export"));
    EXPECT_EQ(m[3].wId, 101u);
    EXPECT_EQ(m[7].Caption, QStringLiteral("About Orvane"));
    EXPECT_EQ(m[8].wId, 106u);
    for (const TMenuEntry &e : m)
        EXPECT_FALSE(e.Enabled);
}

} // namespace
