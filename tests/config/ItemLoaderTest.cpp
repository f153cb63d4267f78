/*
 * Checks LoadItems, which reads the [items] section of a TInfoFile into the global ConfigItems
 * list. Directive lines (fonts, colours, pages, SET, onload blocks) shape the items after them and
 * update the TOptions passed in. TConfigSandbox scopes the global configuration for each test, and
 * ResetPageTitles clears the titles before a load. A TLoadEngine supplies user variables and the
 * load-time runs, and the fixture tests pass a recording engine to watch both.
 */
#include "config/ConfigTestSupport.h"
#include "config/InfoFile.h"
#include "config/ItemLoader.h"
#include "config/ItemOptions.h"
#include "core/Catalogue.h"
#include "core/ChartHistory.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"

#include <QObject>

#include <gtest/gtest.h>

#include <map>

namespace {

// Does nothing; it is registered so that IF and HOST lines resolve to a provider.
void NoOpProvider(PConfigItem) {}

// Loads the lines as the [items] section of a configuration with the given options.
TOptions LoadLines(const QByteArray &items, TOptions options = TOptions{}, TLoadEngine &engine = PlainEngine())
{
    // Titles are cleared first so titles from an earlier load do not carry over.
    ResetPageTitles();
    // The path is only the name shown in the error items when nothing loads.
    LoadItems(TInfoFile::fromBytes("[items]\r\n" + items), options, QStringLiteral("/cfg/orvane.ini"), engine);
    // options was taken by value, so the copy that LoadItems changed is returned for the checks.
    return options;
}

QStringList Uids()
{
    QStringList out;
    for (const TConfigItem &i : ConfigItems())
        out << i.uid;
    return out;
}

TEST(ItemLoader, DirectivesShapeTheItemsBelowThem)
{
    TConfigSandbox sandbox;
    TOptions opts;
    opts.fontSize = 10;
    opts.fontFace = QStringLiteral("Arial");
    opts.align = 1;
    opts.textAlign = 2;
    // Worked numbers: on base 10, 150% gives 15. FONT-SIZE=12 then sets a new base, so 50% gives
    // 6. '#ff0000' is stored as 0x0000ff, and a bad colour or WIDE value leaves the previous
    // setting. The lines after the last HOST change only the form options.
    const TOptions after = LoadLines("HOST\r\n"
                                     "FONT-SIZE=150%\r\nCOLOR=#ff0000\r\nWIDE=true\r\nFONT=Mono\r\nALIGN=2\r\nHOST\r\n"
                                     "FONT-SIZE=12\r\nTEXT-COLOR=00ff00\r\nWIDE=maybe\r\nHOST\r\n"
                                     "FONT-SIZE=50%\r\nCOLOR=bogus\r\nHOST\r\n"
                                     "FORMCOLOR=#0000ff\r\nWIDTH=320\r\nLEFT=7\r\nTRANSPARENCY=50\r\n",
                                     opts);
    ASSERT_EQ(ConfigItems().size(), 4);
    struct Expect { qint32 font; qint32 colour; qint32 textColour; bool wide; const char *face; qint32 align; };
    const Expect expected[] = {
        {10, 0xF0F0F0, 0xF0F0F0, false, "Arial", 1},
        {15, 0x0000ff, 0x0000ff, true, "Mono", 2},
        {12, 0x0000ff, 0x00ff00, true, "Mono", 2},
        {6, 0x0000ff, 0x00ff00, true, "Mono", 2}, // percentages of the new base 12
    };
    for (int i = 0; i < 4; ++i) {
        const TConfigItem &item = ConfigItems().at(i);
        EXPECT_EQ(item.FontSize, expected[i].font) << i;
        EXPECT_EQ(item.OriginalFontSize, expected[i].font) << i;
        EXPECT_EQ(item.ColourRight, expected[i].colour) << i;
        EXPECT_EQ(item.ColourLeft, expected[i].textColour) << i;
        EXPECT_EQ(item.Wide, expected[i].wide) << i;
        EXPECT_EQ(item.FontFace, QString::fromUtf8(expected[i].face)) << i;
        EXPECT_EQ(item.AlignRight, expected[i].align) << i;
        // AlignLeft comes from options.textAlign, and ALIGN changes only AlignRight.
        EXPECT_EQ(item.AlignLeft, 2) << i;
        EXPECT_EQ(item.TextWidth, -1) << i;
    }
    EXPECT_EQ(after.formColor, 0xff0000);
    EXPECT_EQ(after.width, 320);
    EXPECT_EQ(after.left, 7);
    EXPECT_EQ(after.transparency, 50);
}

TEST(ItemLoader, PagesAndTitles)
{
    TConfigSandbox sandbox;
    LoadLines("HOST\r\nPAGE=3\r\nPAGE-TITLE=Third\r\nUSER\r\nPAGE=0\r\nPAGE=x\r\nCPU\r\nPAGE=2\r\nUPTIME\r\n");
    // PAGE=3 fills the missing titles with empty strings, and page 1 is 'Home Page'. PAGE=0 and
    // PAGE=x are ignored, so USER and CPU stay on page 3.
    EXPECT_EQ(PageTitles(), QStringList({QStringLiteral("Home Page"), QString(), QStringLiteral("Third")}));
    QList<qint32> pages;
    for (const TConfigItem &i : ConfigItems())
        pages << i.Page;
    EXPECT_EQ(pages, QList<qint32>({1, 3, 3, 2}));
}

TEST(ItemLoader, PagesAreCappedWithAWarning)
{
    TConfigSandbox sandbox;
    TLogCapture log;
    // The smaller one first: without a cap it fails before the huge one is tried.
    for (const char *page : {"5000", "2147483647"}) {
        LoadLines("HOST\r\nPAGE=" + QByteArray(page) + "\r\nPAGE-TITLE=Far\r\nUSER\r\n");
        // A page above MaxPages is clamped to MaxPages, the item stays active, and the warning
        // quotes the value as given.
        ASSERT_EQ(PageTitles().size(), MaxPages) << page;
        EXPECT_EQ(PageTitles().last(), QStringLiteral("Far"));
        ASSERT_EQ(ConfigItems().size(), 2);
        EXPECT_EQ(ConfigItems().last().Page, MaxPages);
        EXPECT_TRUE(ConfigItems().last().Active);
        EXPECT_TRUE(log.text().contains(QStringLiteral("PAGE=%1 is more than the 1000 pages").arg(QString::fromLatin1(page))))
            << log.text().toStdString();
    }
}

TEST(ItemLoader, AutomaticUidsAndIdOption)
{
    TConfigSandbox sandbox;
    LoadLines("CPU\r\nCPU=interval:3\r\ncpu\r\nCPU=id:cpu\r\nHOST=id:MyHost\r\nUNKNOWNTHING=text:Hi\r\n");
    // A uid is the lower-case ID, with a count added from the second item of that ID on. An id
    // option replaces the uid as written, even when that repeats 'cpu'. FindItemByUid returns the
    // first match and keeps case, so 'myhost' finds nothing. An unknown ID gets no uid and no Proc
    // but keeps its text.
    EXPECT_EQ(Uids(), QStringList({QStringLiteral("cpu"), QStringLiteral("cpu2"), QStringLiteral("cpu3"), QStringLiteral("cpu"),
                                   QStringLiteral("MyHost"), QString()}));
    EXPECT_EQ(FindItemByUid(QStringLiteral("cpu")), &ConfigItems()[0]);
    EXPECT_EQ(FindItemByUid(QStringLiteral("myhost")), nullptr);
    const TConfigItem &unknown = ConfigItems().last();
    EXPECT_TRUE(unknown.ID.isEmpty());
    EXPECT_EQ(unknown.Proc, nullptr);
    EXPECT_EQ(unknown.Desc, QStringLiteral("Hi"));
}

TEST(ItemLoader, CommonOptions)
{
    TConfigSandbox sandbox;
    TOptions opts;
    opts.fontSize = 10;
    // Worked values: '#102030' becomes 0x302010 while '405060' stays as written. 80% of 10 is 8,
    // and 12.9 is cut to 12. BiW sets bold, italic and separator. A non-numeric interval leaves
    // the catalogue value, and %TEMP% in log-file is expanded.
    LoadLines("CPU=interval:3,display:Tot: %1\\, Krnl: %2,text:Load,color:#102030,text-color:405060,"
              "style:BiW,font-size:80%,hidden:1,hide-no-result:true,no-result:none,width:120,align:C\r\n"
              "HOST=thread:1,font-size:12.9,align:2,text-align:1,interval:abc,log-file:%TEMP%\\h.log,log-text:x\r\n"
              "USER=no-wait:1,thread-timeout:5,wide:0\r\n"
              "COMMENT=Up to 100\\, really\r\n",
              opts);
    ASSERT_EQ(ConfigItems().size(), 4);
    const TConfigItem &cpu = ConfigItems()[0];
    EXPECT_EQ(cpu.Interval, 3);
    EXPECT_EQ(cpu.Display, QStringLiteral("Tot: %1, Krnl: %2"));
    EXPECT_EQ(cpu.Desc, QStringLiteral("Load"));
    EXPECT_EQ(cpu.ColourRight, 0x302010);
    EXPECT_EQ(cpu.ColourLeft, 0x405060);
    EXPECT_EQ(cpu.Style, StyleBold | StyleItalic | StyleSeparator);
    EXPECT_EQ(cpu.FontSize, 8);
    EXPECT_EQ(cpu.Hidden, 1);
    EXPECT_TRUE(cpu.HideNoResult);
    EXPECT_EQ(cpu.NoResultDisplay, QStringLiteral("none"));
    EXPECT_EQ(cpu.TextWidth, 120);
    EXPECT_EQ(cpu.Align, QLatin1Char('C'));
    EXPECT_EQ(cpu.Threaded, 0);

    const TConfigItem &host = ConfigItems()[1];
    EXPECT_EQ(host.FontSize, 12);
    EXPECT_EQ(host.AlignRight, 2);
    EXPECT_EQ(host.AlignLeft, 1);
    EXPECT_EQ(host.Interval, GetItemTemplate(QStringLiteral("HOST")).Interval); // not convertible: unchanged
    EXPECT_EQ(host.Threaded, 1);
    // thread:1 without thread-timeout gives a timeout of 20000, while no-wait on USER also turns
    // threading on, with the timeout it names.
    EXPECT_EQ(host.ThreadTimeout, 20000u);
    EXPECT_TRUE(host.LogFile.endsWith(QStringLiteral("/h.log"))) << host.LogFile.toStdString();
    EXPECT_FALSE(host.LogFile.contains(QLatin1Char('%')));

    EXPECT_EQ(ConfigItems()[2].Threaded, 1);
    EXPECT_EQ(ConfigItems()[2].ThreadTimeout, 5u);
    EXPECT_EQ(ConfigItems()[3].Desc, QStringLiteral("Up to 100\\, really"));
    EXPECT_TRUE(ConfigItems()[3].Wide); // COMMENT is wide in the catalogue
}

TEST(ItemLoader, ActiveZeroDeactivatesOnlyItsItem)
{
    TConfigSandbox sandbox;
    // active:0 and active:false turn off only the item on their own line, and FONT-SIZE still
    // reaches the items after them.
    LoadLines("HOST=active:0\r\nUSER\r\nFONT-SIZE=20\r\nCPU=active:false\r\nUPTIME\r\n");
    ASSERT_EQ(ConfigItems().size(), 4);
    EXPECT_FALSE(ConfigItems()[0].Active);
    EXPECT_TRUE(ConfigItems()[1].Active);
    EXPECT_FALSE(ConfigItems()[2].Active);
    EXPECT_TRUE(ConfigItems()[3].Active);
    EXPECT_EQ(ConfigItems()[3].FontSize, 20);
}

// An engine that keeps user variables in a map and records the load-time runs.
struct TRecordingEngine : TLoadEngine
{
    // Stores each variable in the ordered map, replacing any earlier value.
    void SetUserVariable(const QString &k, const QString &v) override { vars[k] = v; }
    // Replaces each %name% with its value, going through the map in key order; unknown names stay
    // as written.
    QString ReplaceUserVariables(const QString &text) override
    {
        QString t = text;
        for (const auto &[k, v] : vars)
            t.replace(QLatin1Char('%') + k + QLatin1Char('%'), v);
        return t;
    }
    // Records 'ID:text' for each run and gives the item one raw value taken from its result
    // option, or '1' when that option is absent, so a line can set the outcome an IF sees.
    bool RunOnce(TConfigItem &item) override
    {
        ran << item.ID + QLatin1Char(':') + OptionText(item, QStringLiteral("text"));
        item.RawData.RawValues = TDataArray{TVarArray{Variant(OptionText(item, QStringLiteral("result"), QStringLiteral("1")))}};
        return true;
    }

    std::map<QString, QString> vars;
    QStringList ran;
};

// Registers providers for IF and HOST so that those lines become runnable items, and clears the
// loaded items on teardown. vars and ran refer to the engine's own records.
class ItemLoaderWithEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterItemProvider(QStringLiteral("IF"), &NoOpProvider, QStringLiteral("NoOpProvider"));
        RegisterItemProvider(QStringLiteral("HOST"), &NoOpProvider, QStringLiteral("NoOpProvider"));
    }
    void TearDown() override { ClearConfig(ConfigItems()); }
    void Load(const QByteArray &items) { LoadLines(items, TOptions{}, engine); }

    TConfigSandbox sandbox;
    TRecordingEngine engine;
    std::map<QString, QString> &vars = engine.vars;
    QStringList &ran = engine.ran;
};

TEST_F(ItemLoaderWithEngine, SetLinesAssignVariablesWhileLoading)
{
    // '%name%0' expands to '50' because each SET is applied as soon as its line is read, and
    // FONT=%name%px gives '5px' in the same way.
    Load("SET name = 5\r\nSET=key:other,value:%name%0\r\nSET greeting = Hello, world\r\nFONT=%name%px\r\nHOST\r\n");
    EXPECT_EQ(vars["name"], QStringLiteral("5"));
    EXPECT_EQ(vars["other"], QStringLiteral("50"));
    EXPECT_EQ(vars["greeting"], QStringLiteral("Hello, world"));
    EXPECT_EQ(ConfigItems().last().FontFace, QStringLiteral("5px"));
    // SET items stay in the list (they run again on every pass) and are global.
    EXPECT_EQ(ConfigItems().first().ID, QStringLiteral("SET"));
    EXPECT_TRUE(ConfigItems().first().Global);
    EXPECT_EQ(ConfigItems().first().uid, QStringLiteral("set"));
}

TEST_F(ItemLoaderWithEngine, OnloadBlockRunsItemsWithoutKeepingThem)
{
    // Items inside the block run once and are not kept. The false IF with eval:2 acts on the next
    // two lines, skipping FONT-SIZE and keeping USER inactive, while END-ONLOAD is not counted.
    // onload:1 runs an item at load time that is also kept.
    Load("BEGIN-ONLOAD\r\n"
              "HOST=text:early\r\n"
              "IF=result:false,eval:2\r\n"
              "FONT-SIZE=30\r\n"  // skipped (1)
              "END-ONLOAD\r\n"    // not counted
              "USER=text:off\r\n" // inactive (2)
              "CPU=text:on\r\n"
              "HOST=onload:1,text:kept\r\n");
    EXPECT_EQ(ran, QStringList({QStringLiteral("HOST:early"), QStringLiteral("IF:"), QStringLiteral("HOST:kept")}));
    ASSERT_EQ(ConfigItems().size(), 3);
    EXPECT_EQ(ConfigItems()[0].Desc, QStringLiteral("off"));
    EXPECT_FALSE(ConfigItems()[0].Active);
    EXPECT_NE(ConfigItems()[0].FontSize, 30);
    EXPECT_TRUE(ConfigItems()[1].Active);
    EXPECT_EQ(ConfigItems()[2].Desc, QStringLiteral("kept"));
}

TEST_F(ItemLoaderWithEngine, UnclosedOnloadBlockDoesNotLeakIntoTheNextLoad)
{
    // The unclosed block swallows HOST, so the list is empty; the next Load must start outside any
    // block.
    Load("BEGIN-ONLOAD\r\nHOST=text:a\r\n");
    EXPECT_TRUE(ConfigItems().isEmpty());
    Load("HOST=text:b\r\n");
    ASSERT_EQ(ConfigItems().size(), 1);
    EXPECT_EQ(ConfigItems()[0].Desc, QStringLiteral("b"));
}

TEST_F(ItemLoaderWithEngine, SetSectionStoresTheSectionText)
{
    ResetPageTitles();
    TOptions opts;
    // set-section stores the text of the named section, without its blank and comment lines, under
    // the given key, and 'Menu' finds [Menu]. A missing section sets no variable.
    LoadItems(TInfoFile::fromBytes("[items]\r\nset-section=key:menu,value:Menu\r\nset-section=key:none,value:Missing\r\nHOST\r\n"
                                   "[Menu]\r\nfirst\r\n\r\n  # comment\r\nsecond\r\n"),
              opts, QString(), engine);
    EXPECT_EQ(vars["menu"], QStringLiteral("first\r\nsecond\r\n"));
    EXPECT_EQ(vars.count(QStringLiteral("none")), 0u);
    // The line naming a missing section stays and becomes an item without provider.
    ASSERT_EQ(ConfigItems().size(), 2);
    EXPECT_TRUE(ConfigItems()[0].ID.isEmpty());
}

TEST_F(ItemLoaderWithEngine, ButtonsAndTheirChains)
{
    // BUTTON2 and HYPERLINK2 join the chain of the last BUTTON even across a HOST line, and with
    // no BUTTON yet the orphan is dropped. HYPERLINK loads as BUTTON with hyperlink=1, and so does
    // HYPERLINK2. CONTROL sets hyperlink=1 for type 1 but not for type 7.
    Load("BUTTON2=text:orphan\r\n"
              "BUTTON=text:b1\r\n"
              "HOST\r\n"
              "BUTTON2=text:b2\r\n"
              "HYPERLINK2=text:l3\r\n"
              "HYPERLINK=text:l4\r\n"
              "CONTROL=type:1,text:c5\r\n"
              "CONTROL=type:7,text:c6\r\n");
    ASSERT_EQ(ConfigItems().size(), 5);
    const TConfigItem &b1 = ConfigItems()[0];
    EXPECT_EQ(b1.ID, QStringLiteral("BUTTON"));
    ASSERT_NE(b1.Next, nullptr);
    EXPECT_EQ(b1.Next->Desc, QStringLiteral("b2"));
    ASSERT_NE(b1.Next->Next, nullptr);
    EXPECT_EQ(b1.Next->Next->Desc, QStringLiteral("l3"));
    EXPECT_EQ(OptionText(*b1.Next->Next, QStringLiteral("hyperlink")), QStringLiteral("1"));
    EXPECT_EQ(ConfigItems()[2].ID, QStringLiteral("BUTTON"));
    EXPECT_EQ(OptionText(ConfigItems()[2], QStringLiteral("hyperlink")), QStringLiteral("1"));
    EXPECT_EQ(OptionText(ConfigItems()[3], QStringLiteral("hyperlink")), QStringLiteral("1"));
    EXPECT_EQ(OptionText(ConfigItems()[4], QStringLiteral("hyperlink")), QString());
}

// A copy of a record owns a copy of its chain: changing or freeing one leaves the other whole.
TEST_F(ItemLoaderWithEngine, CopiedItemsOwnTheirChains)
{
    Load("BUTTON=text:b1\r\nBUTTON2=text:b2\r\nBUTTON2=text:b3\r\n");
    ASSERT_EQ(ConfigItems().size(), 1);
    TConfigItem copy = ConfigItems()[0];
    ASSERT_NE(copy.Next, nullptr);
    // The copy's chain is separate memory: editing it leaves the list unchanged, and after
    // ClearConfig the copy still holds b2, then b3, then the end.
    EXPECT_NE(copy.Next.get(), ConfigItems()[0].Next.get());
    copy.Next->Desc = QStringLiteral("changed");
    EXPECT_EQ(ConfigItems()[0].Next->Desc, QStringLiteral("b2"));
    ClearConfig(ConfigItems());
    ASSERT_NE(copy.Next->Next, nullptr);
    EXPECT_EQ(copy.Next->Next->Desc, QStringLiteral("b3"));
    EXPECT_EQ(copy.Next->Next->Next, nullptr);
}

// The longest chain a configuration can hold (a full [items] section of buttons) is loaded,
// copied and freed whole.
TEST_F(ItemLoaderWithEngine, AFullSectionOfChainedButtons)
{
    QByteArray lines = "BUTTON=text:first\r\n";
    // One BUTTON and then BUTTON2 lines fill the section to MaxSectionEntries, the most it holds
    // before TSectionTooLarge.
    for (int i = 1; i < TInfoFile::MaxSectionEntries; ++i)
        lines += "BUTTON2=text:b" + QByteArray::number(i) + "\r\n";
    Load(lines);
    ASSERT_EQ(ConfigItems().size(), 1);
    // Counts the head plus every item reached through Next.
    auto length = [](const TConfigItem &head) {
        int buttons = 0;
        for (const TConfigItem *p = &head; p; p = p->Next.get())
            ++buttons;
        return buttons;
    };
    EXPECT_EQ(length(ConfigItems()[0]), TInfoFile::MaxSectionEntries);
    // The copy keeps the full length after the list it came from is freed.
    const TConfigItem copy = ConfigItems()[0];
    ClearConfig(ConfigItems());
    EXPECT_EQ(length(copy), TInfoFile::MaxSectionEntries);
}

TEST_F(ItemLoaderWithEngine, GlobalItemsArePlacedOnEveryPage)
{
    // global:0 puts a copy of the item first on each page and -1 puts it last. global:2 lands
    // second on page 1, and page 2 has too few items for it. global:-3 leaves no item at all.
    Load("HOST=text:p1a\r\nUSER=text:p1b\r\n"
              "BUTTON=text:g2,global:2\r\n"
              "CPU=text:last,global:-1\r\n"
              "UPTIME=text:first,global:0\r\n"
              "DATETIME=text:gone,global:-3\r\n"
              "PAGE=2\r\nHOST=text:p2a\r\n");
    QStringList order;
    for (const TConfigItem &i : ConfigItems())
        order << QStringLiteral("%1@%2").arg(i.Desc).arg(i.Page);
    EXPECT_EQ(order, QStringList({QStringLiteral("first@2"), QStringLiteral("first@1"), QStringLiteral("p1a@1"),
                                  QStringLiteral("g2@1"), QStringLiteral("p1b@1"), QStringLiteral("p2a@2"),
                                  QStringLiteral("last@1"), QStringLiteral("last@2")}));
    EXPECT_EQ(ConfigItems()[3].ID, QStringLiteral("BUTTON"));
    // Copies of one global item on different pages get different Crc32 values.
    EXPECT_NE(ConfigItems()[6].Crc32, ConfigItems()[7].Crc32);
}

TEST_F(ItemLoaderWithEngine, GlobalItemsCountTheCopiesPlacedBeforeThem)
{
    // "The n-th item of the page" counts the copies of earlier global items; a copy for a
    // page with too few items is left out.
    Load("HOST=text:a\r\nUSER=text:b\r\n"
              "CPU=text:g1,global:1\r\n"
              "UPTIME=text:g2,global:1\r\n"
              "DATETIME=text:g3,global:2\r\n"
              "MEMORY=text:g4,global:5\r\n"
              "PAGE=2\r\nHOST=text:c\r\n"
              "PAGE=3\r\n");
    QStringList order;
    for (const TConfigItem &i : ConfigItems())
        order << QStringLiteral("%1@%2").arg(i.Desc).arg(i.Page);
    // Page 3 has no items of its own and receives no copies, and g4's fifth place is filled only
    // on page 1.
    EXPECT_EQ(order.join(u' '), QStringLiteral("g2@1 g3@1 g1@1 a@1 g4@1 b@1 g2@2 g3@2 g1@2 c@2"));
}

TEST_F(ItemLoaderWithEngine, ChartHistoryFollowsAnUnchangedLine)
{
    // A reloaded line identical to an earlier one takes over that item's chart history and raw
    // values. A changed line, a history with no row and a second identical line take none.
    Load("CPU=chart:line\r\nHOST=chart:line\r\nUSER=chart:line\r\n");
    ASSERT_EQ(ConfigItems().size(), 3);
    auto cpuChart = std::make_shared<TChartHistory>();
    cpuChart->Append(QStringLiteral("cpu")).Add(0, 7);
    auto hostChart = std::make_shared<TChartHistory>();
    hostChart->Append(QStringLiteral("host"));
    const std::weak_ptr<TChartHistory> hostWatch = hostChart;
    ConfigItems()[0].ChartData.Charts = cpuChart;
    ConfigItems()[0].RawData.RawValues = TDataArray{TVarArray{Variant(42)}};
    ConfigItems()[1].ChartData.Charts = std::move(hostChart);
    // Histories that were made but hold no row yet are not carried.
    ConfigItems()[2].ChartData.Charts = std::make_shared<TChartHistory>();
    ConfigItems()[2].RawData.RawValues = TDataArray{TVarArray{Variant(5)}};

    Load("CPU=chart:line\r\nHOST=chart:line,interval:9\r\nUSER=chart:line\r\nCPU=chart:line\r\n");
    ASSERT_EQ(ConfigItems().size(), 4);
    EXPECT_EQ(ConfigItems()[0].ChartData.Charts, cpuChart);
    EXPECT_EQ(ConfigItems()[0].ChartData.Charts->at(0).Get(0, 99), 7);
    EXPECT_EQ(ConfigItems()[0].RawData.RawValues, TDataArray({TVarArray{Variant(42)}}));
    EXPECT_FALSE(ConfigItems()[1].ChartData.Charts) << "its line changed";
    // The weak pointer shows that a history no new item claims is released during the load.
    EXPECT_TRUE(hostWatch.expired()) << "a history no new item takes is freed";
    EXPECT_FALSE(ConfigItems()[2].ChartData.Charts);
    EXPECT_TRUE(ConfigItems()[2].RawData.RawValues.isEmpty());
    EXPECT_FALSE(ConfigItems()[3].ChartData.Charts) << "one history goes to one item only";
    // Drops the test's own reference, leaving the item as the only owner.
    cpuChart.reset();
}

TEST(ItemLoaderErrors, MissingOrOversizedItemsShowErrorLines)
{
    TConfigSandbox sandbox;
    // A failed load leaves exactly two error items: the message and the configuration path, comma
    // included.
    auto check = [](const char *name) {
        ASSERT_EQ(ConfigItems().size(), 2) << name;
        EXPECT_EQ(ConfigItems()[0].Desc, QStringLiteral("Error: No items or config file not found.")) << name;
        EXPECT_EQ(ConfigItems()[1].Desc, QStringLiteral("/cfg/a,b.ini")) << name;
    };
    TOptions opts;
    ResetPageTitles();
    LoadItems(TInfoFile::fromBytes("[options]\r\n"), opts, QStringLiteral("/cfg/a,b.ini"), PlainEngine());
    check("no section");

    QByteArray big = "[items]\r\n";
    // The loop runs to MaxSectionEntries inclusive, one line past the limit.
    for (int i = 0; i <= TInfoFile::MaxSectionEntries; ++i)
        big += "HOST\r\n";
    // A good load comes first, so the oversized one must replace those items with the error lines.
    LoadItems(TInfoFile::fromBytes("[items]\r\nUSER\r\n"), opts, QString(), PlainEngine());
    LoadItems(TInfoFile::fromBytes(big), opts, QStringLiteral("/cfg/a,b.ini"), PlainEngine());
    check("more than a thousand lines");
}

} // namespace
