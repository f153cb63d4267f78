/*
 * Checks how _LoadOptions turns configuration text into TLoadedSettings: option defaults, the keys
 * of the chosen section with their clamps, colour and log-level parsing, the [text] and
 * [functions] sections, and the log keys. Most cases build the file from bytes through Load, which
 * sets the command line for that one call only, so switches such as -s or -o reach the section
 * choice. The last test writes orvane.ini into the sandbox home and loads it twice through
 * LoadOptions to show which values survive a reload. Several results are global state read after
 * loading, not fields of the returned settings.
 */
#include "config/ConfigLoad.h"
#include "config/ConfigTestSupport.h"
#include "config/OptionsLoader.h"
#include "core/CommandLine.h"
#include "core/Logging.h"
#include "core/Scale.h"
#include "core/SharedState.h"
#include "core/UserFunctions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The command line is cleared again after the load so that switches given to one case never reach
// the next load or test.
TLoadedSettings Load(const QByteArray &text, const QStringList &args = {})
{
    SetCommandLine(args);
    TLoadedSettings s;
    _LoadOptions(TInfoFile::fromBytes(text), s);
    SetCommandLine({});
    return s;
}

TEST(Options, DefaultsWhenNothingIsConfigured)
{
    TConfigSandbox sandbox;
    // The width key sits in another section, so nothing is read from [options] and every value
    // here is a default.
    const TOptions o = Load("[other]\r\nwidth=1\r\n").options;
    EXPECT_EQ(o.width, 400); // -1 read becomes 400
    EXPECT_EQ(o.height, -1);
    EXPECT_EQ(o.wWidth, 550);
    EXPECT_EQ(o.wHeight, 600);
    EXPECT_EQ(o.fontFace, QStringLiteral("Arial"));
    EXPECT_EQ(o.fontSize, 8);
    EXPECT_EQ(o.fontQuality, 4);
    EXPECT_EQ(o.lineSpacing, 1);
    EXPECT_EQ(o.column1Width, -1);
    EXPECT_EQ(o.smtpSubject, QStringLiteral("Orvane Notification"));
    EXPECT_EQ(o.smtpText, QStringLiteral("%1"));
    EXPECT_EQ(o.transparency, 100);
    EXPECT_TRUE(o.contextMenu);
    EXPECT_TRUE(o.allowDrag);
    EXPECT_EQ(o.initialPage, 1);
    EXPECT_EQ(o.iniMonitorTime, 5);
    EXPECT_FALSE(o.server);
    EXPECT_TRUE(o.metrics);
    EXPECT_EQ(o.left, -1);
}

TEST(Options, KeysAreReadIntoTheirOptions)
{
    TConfigSandbox sandbox;
    const TOptions o = Load("[options]\r\n"
                            "monitor-mode=1\r\nmonitor-num=2\r\nleft=10\r\ntop=20\r\n"
                            "width=340\r\nheight=200\r\ncenterv=1\r\ncenterh=0\r\ncolumn1width=90\r\n"
                            "display-offsetx=3\r\ndisplay-offsety=-4\r\nfont-face=DejaVu Sans\r\nfont-size=4\r\n"
                            "font-rtl=1\r\nalign=2\r\nsmtp-host=mail.example\r\nsmtp-port=587\r\n"
                            "toolbar=1\r\ntransparency=80\r\nauto-scale=1\r\ntopmost=1\r\ncontextmenu=0\r\n"
                            "allowdrag=0\r\ninimonitortime=-1\r\ntext-editor=vi\r\ninitial-page=2\r\nauto-home=30\r\n"
                            "server-port=8080\r\nshare-data=1\r\nmetrics=0\r\n")
                          .options;
    EXPECT_EQ(o.monitorMode, 1);
    EXPECT_EQ(o.monitorNum, 2);
    EXPECT_EQ(o.left, 10);
    EXPECT_EQ(o.top, 20);
    // right is not among the keys given and keeps its default of -1.
    EXPECT_EQ(o.right, -1);
    // The same keys give the display size and the window size.
    EXPECT_EQ(o.width, 340);
    EXPECT_EQ(o.wWidth, 340);
    EXPECT_EQ(o.height, 200);
    EXPECT_EQ(o.wHeight, 200);
    EXPECT_TRUE(o.centerV);
    EXPECT_FALSE(o.centerH);
    EXPECT_EQ(o.column1Width, 90);
    EXPECT_EQ(o.displayOffsetY, -4);
    EXPECT_EQ(o.fontFace, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(o.fontSize, 6); // below 6 becomes 6
    EXPECT_EQ(o.baseFontSize, 6);
    EXPECT_TRUE(o.fontRtl);
    EXPECT_EQ(o.align, 2);
    EXPECT_EQ(o.textAlign, 2); // follows align when absent
    EXPECT_EQ(o.smtpPort, QStringLiteral("587"));
    EXPECT_TRUE(o.toolbar);
    EXPECT_TRUE(o.autoScale);
    EXPECT_FALSE(o.contextMenu);
    EXPECT_FALSE(o.allowDrag);
    EXPECT_EQ(o.iniMonitorTime, -1);
    EXPECT_EQ(o.initialPage, 2);
    EXPECT_EQ(o.autoHome, 30);
    EXPECT_TRUE(o.server); // a port switches the server on
    EXPECT_TRUE(o.shareData);
    EXPECT_FALSE(o.metrics);

    // A font size that is no number falls back to the default of 8, not to the lower bound of 6.
    EXPECT_EQ(Load("[options]\r\nfont-size=abc\r\n").options.fontSize, 8);
    // An address alone, without a port, also switches the server on.
    EXPECT_TRUE(Load("[options]\r\nserver-ip=127.0.0.1\r\n").options.server);
}

TEST(Options, ColourConversion)
{
    TConfigSandbox sandbox;
    struct Case { const char *value; qint32 expected; };
    // With a leading # the first and last byte pairs swap, so #ff0000 gives 0x0000ff and #201050
    // gives 0x501020. Without # the digits are the stored value as written. Text that is no
    // colour, and an empty value, give 0.
    const Case cases[] = {
        {"#ff0000", 0x0000ff}, {"0000ff", 0x0000ff}, {"501020", 0x501020}, {"#201050", 0x501020},
        {"nonsense", 0}, {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Load("[options]\r\nformcolor=" + QByteArray(c.value) + "\r\n").options.formColor, c.expected) << c.value;
}

TEST(Options, SectionChoice)
{
    TConfigSandbox sandbox;
    // text holds all four sections and plain lacks options-w and compact, so each case shows which
    // section wins for the sections present and the switches given.
    const QByteArray text = "[options]\r\nwidth=1\r\n[options-w]\r\nwidth=2\r\n[screen-saver]\r\nwidth=3\r\n[compact]\r\nwidth=4\r\n";
    const QByteArray plain = "[options]\r\nwidth=1\r\n[screen-saver]\r\nwidth=3\r\n";
    struct Case { const char *name; QByteArray text; QStringList args; qint32 width; };
    // -s, -p or a longer dashed word beginning with s such as --screensaver ask for
    // [screen-saver], falling back to [options] when it is missing. -o=name overrides that choice.
    // A name that is not there, or no name at all, reads no section, leaving width at the default
    // 400. A bare path ending in s is no switch.
    const Case cases[] = {
        {"options-w wins over options", text, {}, 2},
        {"options alone", plain, {}, 1},
        {"screen-saver for -s", text, {QStringLiteral("-s")}, 3},
        {"screen-saver for -p", plain, {QStringLiteral("-p")}, 3},
        {"screen-saver for a longer s word", plain, {QStringLiteral("--screensaver")}, 3},
        {"-s without the section", "[options]\r\nwidth=1\r\n", {QStringLiteral("-s")}, 1},
        {"-o names the section", text, {QStringLiteral("-s"), QStringLiteral("-o=compact")}, 4},
        {"-o with a missing section gives defaults", text, {QStringLiteral("-o=nothere")}, 400},
        {"-o without value gives defaults", text, {QStringLiteral("-o")}, 400},
        {"a path is no switch", plain, {QStringLiteral("/srv/s")}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Load(c.text, c.args).options.width, c.width) << c.name;
}

TEST(Options, TextStringsAndMenuEntries)
{
    TConfigSandbox sandbox;
    // The menu- keys in [text] enable their menu entry and, where a value is given, set its
    // caption.
    const TLoadedSettings s = Load("[options]\r\n[text]\r\nerror=Failed:\r\nnoresults=-\r\nmenu-quit=Exit\r\n"
                                   "menu-reload=Reload\r\nnav-home=Start\r\n");
    // error gains a trailing space, while noresults keeps its value exactly as written.
    EXPECT_EQ(s.texts.error, QStringLiteral("Failed: "));
    EXPECT_EQ(s.texts.noresults, QStringLiteral("-"));
    // nullResult and navNext are absent from [text] and keep their defaults.
    EXPECT_EQ(s.texts.nullResult, QStringLiteral("<null>"));
    EXPECT_EQ(s.texts.navHome, QStringLiteral("Start"));
    EXPECT_EQ(s.texts.navNext, QStringLiteral("Next Page"));
    for (const TMenuEntry &e : s.menu) {
        if (e.id == QLatin1String("menu-quit")) {
            EXPECT_TRUE(e.Enabled);
            EXPECT_EQ(e.Caption, QStringLiteral("Exit"));
        } else if (e.id == QLatin1String("menu-reload")) {
            EXPECT_TRUE(e.Enabled);
        } else {
            // Every menu entry not named in [text] stays disabled.
            EXPECT_FALSE(e.Enabled) << e.id.toStdString();
        }
    }
    // Without a [text] section, error keeps a default that already ends in a space.
    EXPECT_EQ(Load("[options]\r\n").texts.error, QStringLiteral("[error] "));
}

TEST(Options, EventLogLevels)
{
    TConfigSandbox sandbox;
    struct Case { const char *value; quint16 bits; };
    // Level words match regardless of case and surrounding spaces, and several words combine into
    // one bit mask. A word that is no level name, such as errors, adds no bit, and an empty value
    // gives 0.
    const Case cases[] = {
        {"Error Warn", (1u << logError) | (1u << logWarn)},
        {"errors", 0},
        {" user ", 1u << logUser},
        {"", 0},
    };
    for (const Case &c : cases) {
        Load("[options]\r\neventlog-level=" + QByteArray(c.value) + "\r\n");
        // EventLogLevels is global state set as a side effect of loading, which is why the
        // settings returned by Load go unused here.
        EXPECT_EQ(EventLogLevels(), c.bits) << c.value;
    }
}

TEST(Options, NegativeAutoHomeStopsTheReading)
{
    TConfigSandbox sandbox;
    TLogCapture log;
    SetCommandLine({QStringLiteral("-debug")}); // keep the capture's logging on
    TLoadedSettings s;
    testing::internal::CaptureStderr();
    // A negative auto-home ends the reading where it stands. width, read before it, keeps 300,
    // while the later server-port, eventlog-level and [text] keys are never applied.
    _LoadOptions(TInfoFile::fromBytes("[options]\r\nwidth=300\r\nauto-home=-5\r\nserver-port=80\r\n"
                                      "eventlog-level=error\r\n[text]\r\nerror=E\r\n"),
                 s);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.options.width, 300);
    // The negative value is stored as 0, and the server stays off because its port was never read.
    EXPECT_EQ(s.options.autoHome, 0);
    EXPECT_EQ(s.options.serverPort, 0);
    EXPECT_FALSE(s.options.server);
    // error keeps "[error]" without the trailing space that a complete load without [text] gives
    // in TextStringsAndMenuEntries.
    EXPECT_EQ(s.texts.error, QStringLiteral("[error]"));
    // The abort is reported both on stderr and in the captured log, each naming _LoadOptions.
    EXPECT_NE(err.find("_LoadOptions"), std::string::npos);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[_LoadOptions]"))) << log.text().toStdString();
}

TEST(Options, Functions)
{
    TConfigSandbox sandbox;
    // The # line is skipped as a comment. A trailing backslash joins the next line to the body
    // without the line break, so the body of sum becomes %1+%2.
    Load("[options]\r\n[functions]\r\npct=%1*100/%2\r\n# note\r\nsum=%1+\\\r\n%2\r\n");
    ASSERT_EQ(UserFunctions()->size(), 2);
    EXPECT_EQ(UserFunctions()->at(0).Name, QStringLiteral("pct"));
    EXPECT_EQ(UserFunctions()->at(0).Body, QStringLiteral("%1*100/%2"));
    EXPECT_EQ(UserFunctions()->at(1).Body, QStringLiteral("%1+%2"));

    Load("[options]\r\n"); // no section: the earlier list stays
    EXPECT_EQ(UserFunctions()->size(), 2);

    // One entry more than MaxSectionEntries makes the section too big; the loader then empties the
    // function list instead of keeping the two entries from before.
    QByteArray big = "[functions]\r\n";
    for (int i = 0; i <= TInfoFile::MaxSectionEntries; ++i)
        big += "f" + QByteArray::number(i) + "=1\r\n";
    // stderr is captured only to keep the overflow warning out of the test output.
    testing::internal::CaptureStderr();
    Load(big);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(UserFunctions()->isEmpty());
}

TEST(Options, LogFileAndLevels)
{
    TConfigSandbox sandbox;
    // %appdata% in the log path expands to XDG_CONFIG_HOME, and backslashes become slashes.
    qputenv("XDG_CONFIG_HOME", sandbox.path(QStringLiteral("xdg")).toUtf8());
    const TOptions o = Load("[options]\r\nlog=%appdata%\\Orvane\\orvane.log\r\nlog-level=info warn\r\n").options;
    EXPECT_EQ(LogFileName(), sandbox.path(QStringLiteral("xdg/Orvane/orvane.log")));
    EXPECT_EQ(o.log, LogFileName());
    // The two words of log-level combine into one mask, and a log file with levels makes logging
    // active.
    EXPECT_EQ(LogLevels(), 4 | 64);
    EXPECT_TRUE(LogActive());

    Load("[options]\r\nlog=logs\\my.log\r\n");
    EXPECT_EQ(LogFileName(), sandbox.path(QStringLiteral("logs/my.log"))); // against the configuration home

    // With the debug switch the configuration's logging keys are not read.
    SetLogFileName(QStringLiteral("/tmp/from-switch.log"));
    // -debug=path sets the log file from the command line, so the log= and log-level keys in the
    // file leave it unchanged.
    Load("[options]\r\nlog=other.log\r\nlog-level=error\r\n", {QStringLiteral("-debug=/tmp/from-switch.log")});
    EXPECT_EQ(LogFileName(), QStringLiteral("/tmp/from-switch.log"));
    // The variable is unset so that the sandbox path does not reach later tests.
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(Options, ReloadResetsAllButTheKeptKeys)
{
    TConfigSandbox sandbox;
    WriteTextFile(sandbox.home(), QStringLiteral("orvane.ini"),
                  "[options]\r\nleft=5\r\nformcolor=123456\r\nfont-charset=2\r\ninimonitortime=60\r\n"
                  "font-size=12\r\ntopmost=1\r\nauto-scale=1\r\n[items]\r\nHOST\r\n");
    // LoadOptions reads orvane.ini from the sandbox home instead of taking text directly.
    LoadOptions(PlainEngine());
    EXPECT_EQ(Options()->fontSize, 12);
    EXPECT_TRUE(AutoScale());
    WriteTextFile(sandbox.home(), QStringLiteral("orvane.ini"), "[options]\r\n[items]\r\nHOST\r\n");
    // The second file sets nothing, so fontSize, topmost and auto-scale return to their defaults.
    // left, formcolor, font-charset and inimonitortime keep the values from the first load.
    LoadOptions(PlainEngine());
    const auto o = Options();
    EXPECT_EQ(o->fontSize, 8);
    EXPECT_FALSE(o->topmost);
    EXPECT_FALSE(AutoScale());
    EXPECT_EQ(o->left, 5);
    EXPECT_EQ(o->formColor, 0x123456);
    EXPECT_EQ(o->fontCharset, 2);
    EXPECT_EQ(o->iniMonitorTime, 60);
}

} // namespace
