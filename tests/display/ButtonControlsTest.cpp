/*
 * Tests button items: how ReadButtonOptions turns an item's options into caption, colours, sizes
 * and target text, how the alignment helpers place buttons and navigation, and what a click does
 * for each kind of target. Clicks go through TItemControls with a recording launcher installed in
 * place of the real one, so URLs and programs are captured, not opened. The fixture sets the
 * shared configuration list, page titles and current page, and TearDown puts them back, because
 * these are globals that outlive each test.
 */
#include "display/ButtonOptions.h"
#include "display/ColorButton.h"
#include "display/ItemControls.h"

#include "core/OptionStore.h"
#include "core/PageModel.h"
#include "core/SharedState.h"
#include "engine/UserVariables.h"
#include "providers/OpenTarget.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds an active BUTTON item on page 1 with caption "Go", a green value colour and a fixed font.
// It then sets each option pair as text, so each test states only what differs from these
// defaults.
TConfigItem Button(std::initializer_list<std::pair<const char *, const char *>> options)
{
    TConfigItem item;
    item.ID = QStringLiteral("BUTTON");
    item.Display = QStringLiteral("Go");
    item.ColourRight = 0x00ff00;
    item.FontFace = QStringLiteral("DejaVu Sans");
    item.FontSize = 9;
    item.Active = true;
    item.Page = 1;
    for (const auto &o : options)
        SetOption(item, QLatin1String(o.first), Variant(QString::fromUtf8(o.second)));
    return item;
}

// The variables are set before reading. Hint gets them expanded, while Uri and Args keep the
// %name% form for the click to expand.
TEST(ButtonOptions, ReadWithTheirDefaultsAndVariables)
{
    SetUserVariable(QStringLiteral("site"), Variant(QStringLiteral("https://example.org")));
    SetUserVariable(QStringLiteral("col"), Variant(QStringLiteral("#102030")));

    TConfigItem plain = Button({});
    // A pipe in the display text becomes a line break in the caption.
    plain.Display = QStringLiteral("Two|Lines");
    const TButtonOptions d = ReadButtonOptions(plain);
    EXPECT_EQ(d.Caption, QStringLiteral("Two\nLines"));
    EXPECT_EQ(d.Color, 0x00ff00) << "the item's value colour";
    EXPECT_EQ(d.ButtonColor, 0xB57543);
    EXPECT_EQ(d.HoverColor, 0x00ff00) << "hover follows the caption colour";
    EXPECT_EQ(d.Bevel, 2);
    EXPECT_FALSE(d.Hyperlink);
    EXPECT_EQ(d.Width, -1);
    EXPECT_EQ(d.Height, -1);
    EXPECT_EQ(d.FontFace, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(d.FontSize, 9);

    // These options exercise the fallbacks. "zz" is not a hexadecimal number, so the button colour
    // stays 0xB57543. The colour variable "#102030" is an HTML colour and is stored as BGR, giving
    // 0x302010.
    const TButtonOptions o = ReadButtonOptions(Button({{"uri", "%site%/x"},
                                                       {"args", "%site%"},
                                                       {"color", "%col%"},
                                                       {"button-color", "zz"},
                                                       {"hover-color", "0000ff"},
                                                       {"hyperlink", "1"},
                                                       {"width", "80"},
                                                       {"height", "1"},
                                                       {"left", "7"},
                                                       {"font-size", "12"}}));
    EXPECT_EQ(o.Uri, QStringLiteral("%site%/x")) << "the click expands it";
    EXPECT_EQ(o.Args, QStringLiteral("%site%")) << "as written";
    EXPECT_EQ(o.Hint, QStringLiteral("https://example.org/x")) << "the uri with variables replaced";
    EXPECT_EQ(o.Color, 0x302010) << "an HTML colour read as BGR";
    EXPECT_EQ(o.ButtonColor, 0xB57543) << "no hexadecimal number: the default";
    EXPECT_EQ(o.HoverColor, 0x0000ff);
    EXPECT_TRUE(o.Hyperlink);
    EXPECT_EQ(o.Width, 80);
    EXPECT_EQ(o.Height, 1);
    EXPECT_EQ(o.Left, 7);
    EXPECT_EQ(o.FontSize, 12);
}

// A non-null letter overrides the numeric code for both helpers; for buttons, "R" acts like "r".
TEST(ButtonOptions, AlignmentCodesOfButtonsAndNavigationDiffer)
{
    // Buttons: 0 left (+ "left"), 1 right, 2 centre. Area 100..300, width 40.
    struct Case
    {
        char letter;
        int code;
        int expected;
    };
    // Centre is 100 + (300 - 100 - 40) / 2 = 180 and right is 300 - 40 = 260. Code 0 adds the last
    // argument, 5, giving 105. The unknown code 9 and the letter "l" give the area's start, 100,
    // without that offset.
    const Case buttons[] = {
        {0, 0, 105}, {0, 1, 260}, {0, 2, 180}, {0, 9, 100},
        {'l', 1, 100}, {'c', 0, 180}, {'r', 0, 260}, {'R', 0, 260},
    };
    for (const Case &c : buttons)
        EXPECT_EQ(FlowingButtonX(QChar(c.letter), c.code, 100, 300, 40, 5), c.expected) << c.letter << c.code;
    // Navigation: -1 left, 0 centre of base..right edge, 1 right (+ base), others 0. Base 10,
    // window 400, width 96.
    const Case nav[] = {
        {0, -1, 10}, {0, 0, 400 - 195 - 48}, {0, 1, 314}, {0, 2, 0},
        {'l', 1, 10}, {'c', -1, 157}, {'r', -1, 314},
    };
    // Centre is (10 + 400) / 2 - 96 / 2 = 157 and right is 400 - 96 + 10 = 314. Code 2 gives 0,
    // not the base.
    for (const Case &c : nav)
        EXPECT_EQ(NavigationX(QChar(c.letter), c.code, 10, 400, 96), c.expected) << c.letter << c.code;
    // Anchored (positioned items): the letter only.
    EXPECT_EQ(AnchoredX(QChar(), 50, 21), 50);
    // Centred is 50 - 21 / 2 = 40 with integer division; right-aligned is 50 - 21 = 29.
    EXPECT_EQ(AnchoredX(QLatin1Char('c'), 50, 21), 40);
    EXPECT_EQ(AnchoredX(QLatin1Char('r'), 50, 21), 29);
}

// Records each URL, and each program with its argument list, instead of opening anything. Both
// methods report success and ignore the error text.
class TRecordingLauncher : public TTargetLauncher
{
public:
    bool OpenUrl(const QUrl &url) override
    {
        urls.append(url);
        return true;
    }
    bool StartDetached(const QString &program, const QStringList &arguments, QString *) override
    {
        programs.append(program);
        argv.append(arguments);
        return true;
    }
    QList<QUrl> urls;
    QStringList programs;
    QList<QStringList> argv;
};

// Counts calls of the target item's provider, to show that a click does not run it.
int g_providerRuns = 0;
void CountingProvider(PConfigItem)
{
    ++g_providerRuns;
}

class ButtonClicks : public ::testing::Test
{
protected:
    // Sets up three pages with only the first named and makes page 2 current. SelectPage and
    // Restart are replaced by recorders, so page changes and restarts can be counted.
    void SetUp() override
    {
        SetTargetLauncher(&launcher);
        PageTitles() = TStringArray{QStringLiteral("Home Page"), QString(), QString()};
        CurrentPage() = 2;
        controls.SelectPage = [this](int index) { selected.append(index); };
        controls.Restart = [this] { ++restarts; };
    }
    void TearDown() override
    {
        // The launcher is a fixture member and is destroyed with the fixture, so the global
        // pointer to it is cleared first.
        SetTargetLauncher(nullptr);
        ConfigItems().clear();
        ResetPageTitles();
        CurrentPage() = -1;
    }
    // Clicks the button of a one-button configuration with these options.
    void Click(std::initializer_list<std::pair<const char *, const char *>> options)
    {
        ConfigItems().clear();
        ConfigItems().append(Button(options));
        TConfigItem target;
        target.ID = QStringLiteral("CMD");
        target.uid = QStringLiteral("cmd");
        target.Proc = CountingProvider;
        target.Page = 3;
        ConfigItems().append(target);
        controls.Rebuild();
        ASSERT_NE(ConfigItems().first().Control, nullptr);
        controls.UserControlClick(ConfigItems().first().Control);
    }

    QWidget window;
    TItemControls controls{&window};
    TRecordingLauncher launcher;
    QList<int> selected;
    int restarts = 0;
};

// SelectPage receives indexes: "3" gives 2, so page numbers count from 1. NEXT from the current
// page gives 2, and previous and Home give 0. Page 0, page 4 and the text "x" select nothing.
TEST_F(ButtonClicks, PageArgumentsSelectOrDoNothing)
{
    struct Case
    {
        const char *args;
        QList<int> expected;
    };
    const Case cases[] = {{"NEXT", {2}}, {"previous", {0}}, {"Home", {0}}, {"3", {2}}, {"0", {}}, {"4", {}}, {"x", {}}};
    for (const Case &c : cases) {
        selected.clear();
        Click({{"uri", "{page}"}, {"args", c.args}});
        // Compared as vectors: Qt's list comparison hands memcmp a null pointer for an empty list.
        EXPECT_EQ(std::vector<int>(selected.begin(), selected.end()), std::vector<int>(c.expected.begin(), c.expected.end()))
            << c.args;
    }
}

// The {ITEM} target, in either letter case, looks up args as an item uid and marks that item both
// active and due for collection. An unknown uid leaves CollectNow unset.
TEST_F(ButtonClicks, ItemActionMarksTheItemDueWithoutRunningIt)
{
    g_providerRuns = 0;
    Click({{"uri", "{ITEM}"}, {"args", "cmd"}});
    const TConfigItem &target = ConfigItems().at(1);
    EXPECT_TRUE(target.CollectNow);
    EXPECT_TRUE(target.Active);
    EXPECT_EQ(g_providerRuns, 0) << "the collector runs it, not the click";
    Click({{"uri", "{item}"}, {"args", "nothing-of-that-name"}});
    EXPECT_FALSE(ConfigItems().at(1).CollectNow);
}

// A config target restarts even when the file does not exist, and the current page goes back to
// -1.
TEST_F(ButtonClicks, ConfigActionRestartsAtTheInitialPage)
{
    Click({{"uri", "{config}"}, {"args", "/no/such/file.ini"}});
    EXPECT_EQ(restarts, 1) << "also without a file";
    EXPECT_EQ(CurrentPage(), -1);
}

// The uri names an existing executable script, so the click starts it directly. Args split at
// spaces, single quotes group "third word", and a %value% expansion that contains shell syntax
// arrives as one literal argument. An http URL goes to OpenUrl instead.
TEST_F(ButtonClicks, TargetsOpenWithoutAShell)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("s.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    SetUserVariable(QStringLiteral("value"), Variant(QStringLiteral("x; $(touch /tmp/pwned)")));
    Click({{"uri", script.toUtf8().constData()}, {"args", "first %value% 'third word'"}});
    ASSERT_EQ(launcher.programs, QStringList{script});
    EXPECT_EQ(launcher.argv.first(),
              (QStringList{QStringLiteral("first"), QStringLiteral("x; $(touch /tmp/pwned)"), QStringLiteral("third word")}));
    Click({{"uri", "https://example.org/?q=1"}});
    ASSERT_EQ(launcher.urls.size(), 1);
    EXPECT_EQ(launcher.urls.first().toString(), QStringLiteral("https://example.org/?q=1"));
}

} // namespace
