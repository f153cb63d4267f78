/*
 * Tests how LoadOptions picks, writes and reads the configuration file, and how ConfigHomeFor
 * picks the folder holding it. The load's results are all process-wide state: items, options, file
 * name, current page, menu entries and even the current folder. Each test therefore starts from a
 * TConfigSandbox and reads those results back through their accessors. The cases cover the
 * first-start copy of the built-in text and its fallback when the home cannot be written. They
 * also cover the order of preference among embedded text, a file chosen at run time, the -ini=
 * switch, a sole argument and the home file. Finally they cover the steps that need a canvas and
 * the limits placed on initial-page.
 */
#include "config/ConfigHome.h"
#include "config/ConfigLoad.h"
#include "config/ConfigTestSupport.h"
#include "config/Options.h"
#include "core/AppPaths.h"
#include "core/CommandLine.h"
#include "core/Logging.h"
#include "core/Resources.h"
#include "core/SharedState.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Item descriptions in load order; the file-choice tests use them to tell which file was read,
// since each file's one item has its own text.
QStringList ItemDescs()
{
    QStringList out;
    for (const TConfigItem &i : ConfigItems())
        out << i.Desc;
    return out;
}

TEST(BuiltInConfiguration, HasCrLfLineEndsOnly)
{
    // Every "\n" must be part of "\r\n" and every "\r" too, so the text has no bare line ends of
    // either kind. It also holds 12 items and the five sections checked below.
    const QByteArray text = ResourceBytes(QStringLiteral("DEFAULT_CONFIG"));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.endsWith("\r\n"));
    EXPECT_EQ(text.count('\n'), text.count("\r\n"));
    EXPECT_EQ(text.count('\r'), text.count("\r\n"));
    const TInfoFile ini = TInfoFile::fromBytes(text);
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("items")).size(), 12);
    for (const char *s : {"options", "screen-saver", "options-w", "text", "items"})
        EXPECT_TRUE(ini.SectionExists(QString::fromUtf8(s))) << s;
    // The USER_CONFIG resource holds only the marker text, and an unknown resource name gives a
    // null byte array.
    EXPECT_EQ(ResourceBytes(QStringLiteral("USER_CONFIG")), QByteArray(UserConfigMarker));
    EXPECT_TRUE(ResourceBytes(QStringLiteral("OTHER")).isNull());
}

TEST(ConfigLoad, FirstStartWritesTheBuiltInConfiguration)
{
    TConfigSandbox sandbox;
    LoadOptions(PlainEngine());
    const QString ini = sandbox.path(QStringLiteral("orvane.ini"));
    EXPECT_EQ(ConfigFileName(), ini);
    EXPECT_EQ(ReadFileBytes(ini), ResourceBytes(QStringLiteral("DEFAULT_CONFIG")));
    // The load also makes the configuration home the current folder.
    EXPECT_EQ(QDir::currentPath(), sandbox.home().path());
    // The built-in text has [options-w], so its options come from there.
    EXPECT_EQ(Options()->width, 850);
    EXPECT_EQ(Options()->formColor, 0x501020);
    EXPECT_EQ(ConfigItems().size(), 12);
    EXPECT_EQ(ConfigItems()[2].Desc, QStringLiteral("Top Cpu"));
    EXPECT_EQ(TextStrings()->error, QStringLiteral("[error] "));

    // An existing orvane.ini is read and never rewritten.
    const QByteArray mine = "[options]\nwidth=222\n[items]\nHOST=text:mine\n";
    WriteFileBytes(ini, mine);
    LoadOptions(PlainEngine());
    EXPECT_EQ(ReadFileBytes(ini), mine);
    EXPECT_EQ(ItemDescs(), QStringList({QStringLiteral("mine")}));
    EXPECT_EQ(Options()->width, 222);
}

TEST(ConfigLoad, UnwritableHomeStillUsesTheBuiltInText)
{
    TConfigSandbox sandbox;
    TLogCapture log;
    SetCommandLine({QStringLiteral("-debug")});
    // No file can be created in /proc, not even by root.
    SetConfigHomeOverride(QStringLiteral("/proc/self"));
    LoadOptions(PlainEngine());
    EXPECT_EQ(ConfigFileName(), QStringLiteral("/proc/self/orvane.ini"));
    EXPECT_EQ(ConfigItems().size(), 12);
    EXPECT_TRUE(log.text().contains(QStringLiteral("Cannot write the built-in configuration"))) << log.text().toStdString();
}

TEST(ConfigLoad, ChoiceOfTheConfigurationFile)
{
    TConfigSandbox sandbox;
    QTemporaryDir start;
    WriteTextFile(sandbox.home(), QStringLiteral("orvane.ini"), "[items]\r\nHOST=text:home\r\n");
    WriteTextFile(start, QStringLiteral("arg.ini"), "[items]\r\nHOST=text:arg\r\n");
    WriteTextFile(start, QStringLiteral("switch.ini"), "[items]\r\nHOST=text:switch\r\n");
    const QString chosen = WriteTextFile(start, QStringLiteral("chosen.ini"), "[items]\r\nHOST=text:chosen\r\n");
    const QString oldStart = StartupDir();
    QDir::setCurrent(start.path());
    // The temporary folder becomes the start folder, so relative arguments such as "arg.ini"
    // resolve against it.
    CaptureStartupDir();

    struct Case { const char *name; QStringList args; QString chosen; const char *expected; };
    // Read in order, these rows give the precedence. A file chosen at run time beats the -ini=
    // switch. When the chosen file is gone, the sole argument is used. An argument that is no
    // file, or one with a second argument beside it, falls back to the home file.
    const Case cases[] = {
        {"home", {}, QString(), "home"},
        {"sole argument, relative to the start folder", {QStringLiteral("arg.ini")}, QString(), "arg"},
        {"sole argument that is no file", {QStringLiteral("nothere.ini")}, QString(), "home"},
        {"two arguments are no configuration", {QStringLiteral("arg.ini"), QStringLiteral("-s")}, QString(), "home"},
        {"ini switch", {QStringLiteral("-ini=switch.ini")}, QString(), "switch"},
        {"chosen at run time", {QStringLiteral("-ini=switch.ini")}, chosen, "chosen"},
        {"chosen file gone", {QStringLiteral("arg.ini")}, start.filePath(QStringLiteral("gone.ini")), "arg"},
    };
    for (const Case &c : cases) {
        SetCommandLine(c.args);
        SetChosenConfigFile(c.chosen);
        LoadOptions(PlainEngine());
        EXPECT_EQ(ItemDescs(), QStringList({QString::fromUtf8(c.expected)})) << c.name;
        EXPECT_TRUE(QFileInfo(ConfigFileName()).isAbsolute()) << c.name;
        // Each load moves the current folder to the home (see the first-start test), so the start
        // folder is set back before the next row.
        QDir::setCurrent(start.path()); // the next start folder
    }

    // An ini switch naming a missing file loads nothing; the earlier items do not stay.
    SetChosenConfigFile(QString());
    SetCommandLine({QStringLiteral("-ini=missing.ini")});
    LoadOptions(PlainEngine());
    EXPECT_TRUE(ConfigItems().isEmpty());
    EXPECT_TRUE(ConfigFileName().isEmpty());
    // Options are reset before the file is looked for, so a missing file leaves width at -1
    // instead of the 222 or 850 of earlier loads.
    EXPECT_EQ(Options()->width, -1); // reset, not read

    // The start folder is process-wide, so it is put back for later tests.
    QDir::setCurrent(oldStart);
    CaptureStartupDir();
}

TEST(ConfigLoad, EmbeddedConfigurationComesFirst)
{
    TConfigSandbox sandbox;
    WriteTextFile(sandbox.home(), QStringLiteral("orvane.ini"), "[items]\r\nHOST=text:home\r\n");
    // Embedded text is read without any file, so ConfigFileName stays empty even though a home
    // file exists.
    SetEmbeddedUserConfig("[items]\r\nHOST=text:embedded\r\n");
    LoadOptions(PlainEngine());
    EXPECT_EQ(ItemDescs(), QStringList({QStringLiteral("embedded")}));
    EXPECT_TRUE(ConfigFileName().isEmpty());

    // Text behind the marker line is ignored.
    SetEmbeddedUserConfig(QByteArray(UserConfigMarker) + "\r\n[items]\r\nHOST=text:embedded\r\n");
    LoadOptions(PlainEngine());
    EXPECT_EQ(ItemDescs(), QStringList({QStringLiteral("home")}));
    // Cleared because embedded text would otherwise win every later load in the process.
    SetEmbeddedUserConfig(QByteArray());
}

TEST(ConfigLoad, CanvasStepsSetThePageAndTheLogEntry)
{
    TConfigSandbox sandbox;
    WriteTextFile(sandbox.home(), QStringLiteral("orvane.ini"),
                  "[options]\r\ninitial-page=2\r\n[text]\r\nmenu-log=Log\r\nmenu-quit=Quit\r\n[items]\r\nHOST\r\nPAGE=2\r\n");
    TCountingFrontEnd frontEnd;
    LoadOptions(PlainEngine(), &frontEnd); // no canvas: only the configuration
    EXPECT_EQ(CurrentPage(), -1);
    EXPECT_EQ(frontEnd.afterLoad, 0);
    // Any non-null pointer will do; the front end only hands it back. Only with it does the load
    // set the page and call AfterLoad.
    frontEnd.canvas = reinterpret_cast<QPaintDevice *>(&frontEnd);
    LoadOptions(PlainEngine(), &frontEnd);
    EXPECT_EQ(CurrentPage(), 2);
    EXPECT_EQ(frontEnd.afterLoad, 1);
    for (const TMenuEntry &e : MenuEntries()) {
        if (e.id == QLatin1String("menu-log")) {
            EXPECT_FALSE(e.Enabled); // no log file configured
        } else if (e.id == QLatin1String("menu-quit")) {
            EXPECT_TRUE(e.Enabled);
        }
    }
}

TEST(ConfigLoad, InitialPageOutOfRangeShowsTheNearestPage)
{
    TConfigSandbox sandbox({QStringLiteral("-debug")}); // the load keeps logging
    TLogCapture log;
    struct Case { const char *initial; qint32 shown; };
    // The items make three pages (HOST, then PAGE=3 and USER). Values above the last page show
    // page 3, values below 1 show page 1.
    const Case cases[] = {{"2", 2}, {"3", 3}, {"4", 3}, {"2147483647", 3}, {"0", 1}, {"-4", 1}};
    TCountingFrontEnd frontEnd;
    frontEnd.canvas = reinterpret_cast<QPaintDevice *>(&sandbox);
    for (const Case &c : cases) {
        WriteTextFile(sandbox.home(), QStringLiteral("orvane.ini"),
                      "[options]\r\ninitial-page=" + QByteArray(c.initial) + "\r\n[items]\r\nHOST\r\nPAGE=3\r\nUSER\r\n");
        // Reset before each load so that every row's result comes from that load alone.
        CurrentPage() = -1;
        LoadOptions(PlainEngine(), &frontEnd);
        EXPECT_EQ(CurrentPage(), c.shown) << c.initial;
    }
    EXPECT_TRUE(log.text().contains(QStringLiteral("initial-page 2147483647 does not exist; page 3 shown"))) << log.text().toStdString();
}

// A writable executable folder is used as the home, even when given with a trailing slash. An
// empty path gives $XDG_CONFIG_HOME/orvane, created without group or other access. A read-only
// executable folder also gives that folder, unless it already holds orvane.ini.
TEST(ConfigHomeRule, ExecutableFolderOrUserConfigFolder)
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg")).toUtf8());
    const QString exe = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(exe);
    EXPECT_EQ(ConfigHomeFor(exe + QLatin1Char('/')), exe); // writable
    EXPECT_EQ(ConfigHomeFor(QString()), dir.filePath(QStringLiteral("xdg/orvane")));
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("xdg/orvane"))).permissions()
                  & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              0);
    // Root ignores mode 0500, so the read-only cases could not be shown when running as root.
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(exe).constData(), 0500);
        const QString home = ConfigHomeFor(exe);
        EXPECT_EQ(home, dir.filePath(QStringLiteral("xdg/orvane")));
        EXPECT_EQ(QFileInfo(home).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
        ::chmod(QFile::encodeName(exe).constData(), 0700);
        // Write access is briefly given back, because orvane.ini cannot be written into a 0500
        // folder.
        WriteTextFile(dir, QStringLiteral("bin/orvane.ini"), "[items]\r\n");
        ::chmod(QFile::encodeName(exe).constData(), 0500);
        EXPECT_EQ(ConfigHomeFor(exe), exe); // holds orvane.ini
        ::chmod(QFile::encodeName(exe).constData(), 0700);
    }
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
