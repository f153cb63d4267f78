/*
 * Reads the options part of a configuration file into TLoadedSettings. _LoadOptions picks the
 * option section, then reads its keys, the [text] section with the menu captions, the logging keys
 * and the [functions] section, in that order. Each read uses the value already in the record as
 * its default, so a missing key changes nothing. An exception stops the remaining steps; it is
 * logged and printed to standard error, and the settings keep what was read before it.
 */
#include "config/OptionsLoader.h"

#include "config/ConfigHome.h"
#include "config/ConfigNumbers.h"
#include "core/CommandLine.h"
#include "core/EnvVars.h"
#include "core/Logging.h"
#include "core/UserFunctions.h"

#include <cstdio>
#include <stdexcept>

namespace {

void ReadColor(const TInfoFile &ini, const QString &section, const QString &key, qint32 &target)
{
    qint32 v = target;
    // A colour that cannot be parsed leaves the target as it was.
    if (ParseConfigColor(ini.ReadString(section, key, QString()), &v))
        target = v;
}

void ReadOptionKeys(const TInfoFile &ini, const QString &s, TOptions &o, bool positionFixed)
{
    o.monitorMode = ini.ReadInteger(s, QStringLiteral("monitor-mode"), o.monitorMode);
    o.monitorNum = ini.ReadInteger(s, QStringLiteral("monitor-num"), o.monitorNum);
    // With a fixed position the window edges already in the record are kept, whatever the file
    // says.
    if (!positionFixed) {
        o.left = ini.ReadInteger(s, QStringLiteral("left"), o.left);
        o.right = ini.ReadInteger(s, QStringLiteral("right"), o.right);
        o.top = ini.ReadInteger(s, QStringLiteral("top"), o.top);
        o.bottom = ini.ReadInteger(s, QStringLiteral("bottom"), o.bottom);
    }
    o.width = ini.ReadInteger(s, QStringLiteral("width"), o.width);
    // A width of -1, read or kept, becomes 400.
    if (o.width == -1)
        o.width = 400;
    o.height = ini.ReadInteger(s, QStringLiteral("height"), o.height);
    o.centerV = ini.ReadBool(s, QStringLiteral("centerv"), o.centerV);
    o.centerH = ini.ReadBool(s, QStringLiteral("centerh"), o.centerH);
    o.column1Width = ini.ReadInteger(s, QStringLiteral("column1width"), o.column1Width);
    ReadColor(ini, s, QStringLiteral("formcolor"), o.formColor);
    o.displayOffsetX = ini.ReadInteger(s, QStringLiteral("display-offsetx"), o.displayOffsetX);
    o.displayOffsetY = ini.ReadInteger(s, QStringLiteral("display-offsety"), o.displayOffsetY);
    o.fontFace = ini.ReadString(s, QStringLiteral("font-face"), o.fontFace);
    o.fontCharset = ini.ReadInteger(s, QStringLiteral("font-charset"), o.fontCharset);
    o.fontSize = ini.ReadInteger(s, QStringLiteral("font-size"), o.fontSize);
    // Sizes below 6 are raised to 6, so 4 gives 6, and the base of percentage sizes takes the
    // raised value.
    if (o.fontSize < 6)
        o.fontSize = 6;
    o.baseFontSize = o.fontSize;
    o.fontRtl = ini.ReadBool(s, QStringLiteral("font-rtl"), o.fontRtl);
    o.fontQuality = ini.ReadInteger(s, QStringLiteral("font-quality"), o.fontQuality);
    o.align = ini.ReadInteger(s, QStringLiteral("align"), o.align);
    // text-align defaults to the align value just read, not to the earlier textAlign, so a file
    // with only align sets both.
    o.textAlign = ini.ReadInteger(s, QStringLiteral("text-align"), o.align);
    o.lineSpacing = ini.ReadInteger(s, QStringLiteral("line-spacing"), o.lineSpacing);
    o.smtpHost = ini.ReadString(s, QStringLiteral("smtp-host"), o.smtpHost);
    o.smtpPort = ini.ReadString(s, QStringLiteral("smtp-port"), o.smtpPort);
    o.smtpSubject = ini.ReadString(s, QStringLiteral("smtp-subject"), o.smtpSubject);
    o.smtpTo = ini.ReadString(s, QStringLiteral("smtp-to"), o.smtpTo);
    o.smtpFrom = ini.ReadString(s, QStringLiteral("smtp-from"), o.smtpFrom);
    o.smtpPassword = ini.ReadString(s, QStringLiteral("smtp-password"), o.smtpPassword);
    o.smtpText = ini.ReadString(s, QStringLiteral("smtp-text"), o.smtpText);
    o.toolbar = ini.ReadBool(s, QStringLiteral("toolbar"), o.toolbar);
    // The same width and height keys are read again for the window size with their own defaults:
    // without a width key, width becomes 400 and wWidth keeps 550.
    o.wWidth = ini.ReadInteger(s, QStringLiteral("width"), o.wWidth);
    o.wHeight = ini.ReadInteger(s, QStringLiteral("height"), o.wHeight);
    o.transparency = ini.ReadInteger(s, QStringLiteral("transparency"), o.transparency);
    o.autoScale = ini.ReadBool(s, QStringLiteral("auto-scale"), o.autoScale);
    o.displayChange = ini.ReadBool(s, QStringLiteral("display-change"), o.displayChange);
    o.topmost = ini.ReadBool(s, QStringLiteral("topmost"), o.topmost);
    o.contextMenu = ini.ReadBool(s, QStringLiteral("contextmenu"), o.contextMenu);
    o.allowDrag = ini.ReadBool(s, QStringLiteral("allowdrag"), o.allowDrag);
    o.iniMonitorTime = ini.ReadInteger(s, QStringLiteral("inimonitortime"), o.iniMonitorTime);
    o.textEditor = ini.ReadString(s, QStringLiteral("text-editor"), o.textEditor);
    o.initialPage = ini.ReadInteger(s, QStringLiteral("initial-page"), o.initialPage);
    const qint32 autoHome = ini.ReadInteger(s, QStringLiteral("auto-home"), o.autoHome);
    // A negative auto-home throws, and _LoadOptions catches it, so the keys after it, the texts,
    // logging and functions are not read.
    if (autoHome < 0)
        throw std::range_error("auto-home must not be negative: " + std::to_string(autoHome));
    o.autoHome = autoHome;
    o.server = ini.ReadBool(s, QStringLiteral("server"), o.server);
    o.serverIp = ini.ReadString(s, QStringLiteral("server-ip"), o.serverIp);
    o.serverPort = ini.ReadInteger(s, QStringLiteral("server-port"), o.serverPort);
    o.serverSslPort = ini.ReadInteger(s, QStringLiteral("server-ssl-port"), o.serverSslPort);
    o.serverSslCertificate = ini.ReadString(s, QStringLiteral("server-ssl-certificate"), o.serverSslCertificate);
    // A server address or a positive port turns the server on even when the server key says false.
    if (!o.serverIp.isEmpty() || o.serverPort > 0)
        o.server = true;
    o.metrics = ini.ReadBool(s, QStringLiteral("metrics"), o.metrics);
    o.shareData = ini.ReadBool(s, QStringLiteral("share-data"), o.shareData);
}

void ReadTexts(const TInfoFile &ini, TTextStrings &t, TMenuEntries &menu)
{
    const QString s = QStringLiteral("text");
    t.noresults = ini.ReadString(s, QStringLiteral("noresults"), t.noresults);
    t.error = ini.ReadString(s, QStringLiteral("error"), t.error) + QLatin1Char(' ');
    t.nullResult = ini.ReadString(s, QStringLiteral("null-result"), t.nullResult);
    t.unknown = ini.ReadString(s, QStringLiteral("unknown"), t.unknown);
    t.executing = ini.ReadString(s, QStringLiteral("executing"), t.executing);
    for (TMenuEntry &e : menu) {
        // A menu entry is enabled only when [text] has its id as a key; otherwise it is disabled
        // and its caption stays as it was.
        e.Enabled = ini.StringExists(s, e.id);
        if (e.Enabled)
            e.Caption = ini.ReadString(s, e.id, e.Caption);
    }
    t.navPrevious = ini.ReadString(s, QStringLiteral("nav-previous"), t.navPrevious);
    t.navHome = ini.ReadString(s, QStringLiteral("nav-home"), t.navHome);
    t.navNext = ini.ReadString(s, QStringLiteral("nav-next"), t.navNext);
}

void ReadLogging(const TInfoFile &ini, const QString &s, TOptions &o)
{
    // With the debug switch the log file, the log levels and the banner are skipped, and o.log and
    // o.logLevel are not read; event log levels are set either way.
    if (!SwitchPresent(QStringLiteral("debug"))) {
        o.log = ConfigFilePath(ini.ReadString(s, QStringLiteral("log"), QString()));
        o.logLevel = ini.ReadString(s, QStringLiteral("log-level"), QString());
        SetLogFileName(o.log);
        SetLogLevels(o.logLevel);
        WriteLogBanner();
    }
    o.eventLogLevel = ini.ReadString(s, QStringLiteral("eventlog-level"), QString());
    SetEventLogLevels(o.eventLogLevel);
}

void ReadFunctions(const TInfoFile &ini)
{
    // Without a [functions] section the published functions are left as they were.
    if (!ini.SectionExists(QStringLiteral("functions")))
        return;
    TUserFunctions functions;
    try {
        for (const QString &entry : ini.ReadSectionValues(QStringLiteral("functions"))) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            // An entry without '=' becomes a function of the whole entry and an empty text.
            functions.append(eq < 0 ? TUserFunction{entry, QString()} : TUserFunction{entry.left(eq), entry.mid(eq + 1)});
        }
    } catch (...) {
        // No function of an oversized section is loaded.
        PublishUserFunctions(TUserFunctions{});
        throw;
    }
    PublishUserFunctions(functions);
}

} // namespace

QString OptionSection(const TInfoFile &ini)
{
    // Later rules win: options-w replaces options when present, screen-saver replaces both under
    // the s or p switch when that section exists, and the o switch's value names the section
    // outright, whether or not it exists.
    QString section = QStringLiteral("options");
    if (ini.SectionExists(QStringLiteral("options-w")))
        section = QStringLiteral("options-w");
    if ((SwitchPresent(QStringLiteral("s")) || SwitchPresent(QStringLiteral("p")))
        && ini.SectionExists(QStringLiteral("screen-saver")))
        section = QStringLiteral("screen-saver");
    if (SwitchPresent(QStringLiteral("o")))
        section = SwitchValue(QStringLiteral("o"));
    return section;
}

void _LoadOptions(const TInfoFile &ini, TLoadedSettings &settings)
{
    WriteLog(QStringLiteral("_LoadOptions"), ini.fileName(), logDebug);
    try {
        const QString section = OptionSection(ini);
        ReadOptionKeys(ini, section, settings.options, settings.positionFixed);
        ReadTexts(ini, settings.texts, settings.menu);
        ReadLogging(ini, section, settings.options);
        ReadFunctions(ini);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("_LoadOptions"), QString(), e, logError);
        std::fprintf(stderr, "Orvane: [_LoadOptions] %s\n", e.what());
    }
}
