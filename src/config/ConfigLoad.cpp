/*
 * Chooses which configuration to read and drives the load. GetIniFile tries an embedded user
 * configuration, then a named file, then orvane.ini in the home, then the built-in configuration.
 * It records the file in force in a file-local record that ConfigFileName reports. LoadOptions
 * resets options, page titles and user variables, reads the chosen configuration, publishes the
 * settings and rebuilds the items. When the front end has a canvas, it then runs the front end's
 * steps. Exceptions are logged and end the current step rather than propagate.
 */
#include "config/ConfigLoad.h"

#include "config/ConfigHome.h"
#include "config/ItemLoader.h"
#include "config/OptionsLoader.h"
#include "core/AppPaths.h"
#include "core/CommandLine.h"
#include "core/ConfigurationFiles.h"
#include "core/Logging.h"
#include "core/Resources.h"
#include "core/Scale.h"
#include "core/SharedState.h"

#include <QDir>
#include <QFileInfo>

namespace {

// configFileName is the file in force after the last GetIniFile; chosenFile is the pick made at
// run time, which stays across loads until it is replaced.
struct TLocation
{
    QString configFileName;
    QString chosenFile;
};

TLocation &Location()
{
    static TLocation l;
    return l;
}

bool FileExists(const QString &name)
{
    // Only a regular file counts; a folder of that name does not.
    return !name.isEmpty() && QFileInfo(name).isFile();
}

// The sole command-line argument when it names an existing file.
QString SoleFileArgument()
{
    const QStringList &args = CommandLineArguments();
    // Only a single argument that is not a switch qualifies; with two or more arguments none is
    // taken.
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')))
        return QString();
    const QString name = AbsoluteFromStartup(args.first());
    return FileExists(name) ? name : QString();
}

} // namespace

QString ConfigFileName()
{
    return Location().configFileName;
}

void SetChosenConfigFile(const QString &fileName)
{
    Location().chosenFile = fileName;
}

QString NamedConfigFile()
{
    // A chosen file takes precedence over the switch; one that no longer exists is passed over but
    // not cleared.
    if (FileExists(Location().chosenFile))
        return Location().chosenFile;
    // The ini switch is taken even when its file is missing; GetIniFile then logs it as not found
    // and returns no reader.
    if (const QString iniSwitch = SwitchValue(QStringLiteral("ini")); !iniSwitch.isEmpty())
        return AbsoluteFromStartup(iniSwitch);
    return SoleFileArgument();
}

QString ExpectedConfigFile()
{
    const QString named = NamedConfigFile();
    return named.isEmpty() ? ConfigHome() + QStringLiteral("/orvane.ini") : named;
}

std::unique_ptr<TInfoFile> LoadIniResource(const QString &name)
{
    try {
        const QByteArray bytes = ResourceBytes(name);
        // A null byte array is taken to mean there is no resource of that name.
        if (bytes.isNull()) {
            WriteLog(QStringLiteral("LoadIniResource"), name + QStringLiteral(": no such resource"), logError);
            return nullptr;
        }
        return std::make_unique<TInfoFile>(TInfoFile::fromBytes(bytes));
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("LoadIniResource"), name, e, logError);
        return nullptr;
    }
}

std::unique_ptr<TInfoFile> GetIniFile()
{
    WriteLog(QStringLiteral("GetIniFile"), QString(), logDebug);
    TLocation &loc = Location();
    try {
        const QString home = ConfigHome();
        // Makes the home the current folder; a failure is logged and the load goes on.
        if (!QDir::setCurrent(home))
            WriteLog(QStringLiteral("GetIniFile"), QStringLiteral("Cannot change to the folder ") + home, logError);

        std::unique_ptr<TInfoFile> user = LoadIniResource(QStringLiteral("USER_CONFIG"));
        std::unique_ptr<TInfoFile> builtIn = LoadIniResource(QStringLiteral("DEFAULT_CONFIG"));
        if (user) {
            const QStringList header = user->ReadHeader();
            // An embedded user configuration whose first header line equals UserConfigMarker is
            // treated as absent.
            if (!header.isEmpty() && header.first() == QLatin1String(UserConfigMarker))
                user.reset();
        }
        if (user) {
            // An embedded configuration has no file for the program cycle to watch.
            loc.configFileName.clear();
            WriteLog(QStringLiteral("GetIniFile"), QStringLiteral("embedded configuration"), logDebug);
            return user;
        }

        QString name = NamedConfigFile();
        // With no named file, an existing orvane.ini in the home is read. Otherwise the built-in
        // configuration is used, and it is written to that name only when no such file exists, so
        // an existing file is never overwritten; the built-in reader is returned even when writing
        // fails.
        if (name.isEmpty() && FileExists(home + QStringLiteral("/orvane.ini")))
            name = home + QStringLiteral("/orvane.ini");
        else if (name.isEmpty() && builtIn) {
            loc.configFileName = home + QStringLiteral("/orvane.ini");
            if (!QFileInfo::exists(loc.configFileName) && !builtIn->Save(loc.configFileName))
                WriteLog(QStringLiteral("GetIniFile"),
                         QStringLiteral("Cannot write the built-in configuration to ") + loc.configFileName, logError);
            WriteLog(QStringLiteral("GetIniFile"), loc.configFileName, logDebug);
            return builtIn;
        }

        std::unique_ptr<TInfoFile> reader;
        if (FileExists(name)) {
            loc.configFileName = name;
            SetConfigurationFiles({name}); // the reader may log
            reader = std::make_unique<TInfoFile>(name);
        } else {
            // A named file that does not exist is logged and no reader is returned, so LoadOptions
            // clears the items.
            if (!name.isEmpty())
                WriteLog(QStringLiteral("GetIniFile"), QStringLiteral("Configuration not found: ") + name, logError);
            loc.configFileName.clear();
        }
        WriteLog(QStringLiteral("GetIniFile"), loc.configFileName, logDebug);
        return reader;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("GetIniFile"), QString(), e, logError);
        return nullptr;
    }
}

void LoadOptions(TLoadEngine &engine, TLoadFrontEnd *frontEnd, bool positionFixed)
{
    WriteLog(QStringLiteral("LoadOptions"), QString(), logDebug);
    try {
        TLoadedSettings settings;
        settings.options = ResetOptions(*Options());
        settings.positionFixed = positionFixed;
        ResetPageTitles();
        engine.ClearUserVariables();
        if (frontEnd)
            frontEnd->PublishWindowVariables();
        // Unless the debug switch is given, StopLogging runs before the configuration is read.
        if (!SwitchPresent(QStringLiteral("debug")))
            StopLogging();

        std::unique_ptr<TInfoFile> ini = GetIniFile();
        // Before anything is logged or written: the configuration's own files are never a target.
        SetConfigurationFiles(ini && !ini->files().isEmpty() ? ini->files() : QStringList{ConfigFileName()});
        if (ini) {
            _LoadOptions(*ini, settings);
            SetAutoScale(settings.options.autoScale);
            MenuEntries() = settings.menu;
            PublishTextStrings(settings.texts);
            // The options are published before LoadItems so that item loading sees them; they are
            // published once more after either branch.
            PublishOptions(settings.options);
            LoadItems(*ini, settings.options, ConfigFileName(), engine);
        } else {
            // Nothing to load: no item of an earlier configuration may stay.
            ClearConfig(ConfigItems());
            SetAutoScale(settings.options.autoScale);
            MenuEntries() = settings.menu;
            PublishTextStrings(settings.texts);
        }
        PublishOptions(settings.options);

        if (frontEnd && frontEnd->Canvas()) {
            for (TMenuEntry &e : MenuEntries()) {
                // The log menu entry is disabled when no log file is in use.
                if (e.id == QLatin1String("menu-log") && LogFileName().isEmpty())
                    e.Enabled = false;
            }
            // The initial page is shown only when CurrentPage is -1; any other current page is
            // kept.
            if (CurrentPage() == -1)
                ShowInitialPage(settings.options.initialPage);
            frontEnd->AfterLoad();
        }
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("LoadOptions"), QString(), e, logError);
    }
}
