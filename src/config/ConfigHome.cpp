/*
 * Chooses the configuration folder. The executable's folder is used when it holds orvane.ini or
 * can be written to; otherwise orvane under XDG_CONFIG_HOME is used, or under ~/.config when that
 * variable is unset or relative. A non-empty override, kept under a mutex, replaces this rule for
 * ConfigHome. ConfigFilePath resolves names written in a configuration against the result.
 */
#include "config/ConfigHome.h"

#include "core/AppPaths.h"
#include "core/EnvVars.h"
#include "core/Logging.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct THomeOverride
{
    std::mutex mutex;
    QString dir;
};

THomeOverride &Override()
{
    static THomeOverride o;
    return o;
}

QString StripSlash(QString dir)
{
    // A lone "/" is kept as it is; "/opt/x//" becomes "/opt/x".
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}
} // namespace

QString ConfigHomeFor(const QString &exeDir)
{
    try {
        const QString dir = StripSlash(exeDir);
        if (!dir.isEmpty()) {
            if (QFileInfo::exists(dir + QStringLiteral("/orvane.ini")))
                return dir;
            if (::access(QFile::encodeName(dir).constData(), W_OK) == 0)
                return dir;
        }
        QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            base = QDir::homePath() + QStringLiteral("/.config");
        const QString home = base + QStringLiteral("/orvane");
        if (!QFileInfo::exists(home)) {
            // mkpath creates only the parent. The final folder is made by mkdir so that it gets
            // mode 0700, and a folder that already exists is not an error.
            QDir().mkpath(base);
            if (::mkdir(QFile::encodeName(home).constData(), 0700) != 0 && errno != EEXIST)
                WriteLog(QStringLiteral("ConfigHome"), QStringLiteral("Cannot create ") + home, logError);
        }
        return home;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("ConfigHome"), exeDir, e, logError);
        // On an exception, the executable's folder is used with its trailing slashes removed.
        return StripSlash(exeDir);
    }
}

QString ConfigHome()
{
    {
        THomeOverride &o = Override();
        std::lock_guard<std::mutex> lock(o.mutex);
        if (!o.dir.isEmpty())
            return o.dir;
    }
    return ConfigHomeFor(ExecutableDir());
}

void SetConfigHomeOverride(const QString &dir)
{
    THomeOverride &o = Override();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.dir = StripSlash(dir);
}

QString ConfigFilePath(const QString &written)
{
    QString name = ExpandEnvVars(written);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Empty and absolute names are returned as they are. cleanPath folds "." and "..", so
    // "../x.ini" names a file beside the home folder.
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return QDir::cleanPath(ConfigHome() + QLatin1Char('/') + name);
}
