/*
 * Finds the running executable through the /proc/self/exe link and remembers one start-up folder,
 * so that relative command-line names resolve against it even after the current folder changes.
 * CaptureStartupDir is meant to run before any change of folder; StartupDir captures lazily
 * otherwise.
 */
#include "core/AppPaths.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace {
QString &StartupDirRef()
{
    static QString dir;
    return dir;
}
} // namespace

QString ExecutablePath()
{
    char buf[PATH_MAX + 1];
    // readlink writes no terminating zero, so only the first n bytes are turned into the path.
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return QString();
    return QFile::decodeName(QByteArray(buf, int(n)));
}

QString ExecutableDir()
{
    const QString p = ExecutablePath();
    if (p.isEmpty())
        return QString();
    QString dir = QFileInfo(p).absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

void CaptureStartupDir()
{
    StartupDirRef() = QDir::currentPath();
}

QString StartupDir()
{
    // When nothing was captured yet, the current folder at this first call becomes the start-up
    // folder.
    if (StartupDirRef().isEmpty())
        CaptureStartupDir();
    return StartupDirRef();
}

QString AbsoluteFromStartup(const QString &fileName)
{
    // Empty names and absolute paths come back unchanged; "a/../b.ini" started from /home/u
    // becomes /home/u/b.ini after cleanPath.
    if (fileName.isEmpty() || QFileInfo(fileName).isAbsolute())
        return fileName;
    return QDir::cleanPath(QDir(StartupDir()).absoluteFilePath(fileName));
}
