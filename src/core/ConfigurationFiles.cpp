/*
 * Keeps a mutex-guarded record of the configuration files (the paths as given, their resolved
 * forms and device/inode ids) and answers whether a path or an open descriptor is one of them.
 * SetConfigurationFiles builds all three outside the lock and swaps them in.
 * RefuseConfigurationTarget combines the test with a warning logged once per resolved path.
 */
#include "core/ConfigurationFiles.h"

#include "core/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <mutex>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

struct TFileId
{
    dev_t dev;
    ino_t ino;
    QByteArray path; // where it was found
};

struct TConfigurationFiles
{
    std::mutex Mutex;
    QStringList Paths;     // as given
    QStringList Canonical; // links resolved, for existing files
    std::vector<TFileId> Ids;
    QSet<QString> Warned;
};

TConfigurationFiles &Files()
{
    static TConfigurationFiles f;
    return f;
}

QString Resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so its absolute path is used
    // instead, letting a name that is not yet created still match.
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// The same device and inode as a file of the configuration that is still there: once that
// file is removed or replaced, the system may give its inode to any new file.
bool SameId(const struct stat &st)
{
    std::vector<TFileId> ids;
    {
        TConfigurationFiles &f = Files();
        std::lock_guard<std::mutex> lock(f.Mutex);
        // The ids are copied under the lock so that the stat calls below run without holding it.
        ids = f.Ids;
    }
    for (const TFileId &id : ids) {
        if (id.dev != st.st_dev || id.ino != st.st_ino)
            continue;
        struct stat now;
        // The remembered path is checked again to confirm that the inode still belongs to it.
        if (::stat(id.path.constData(), &now) == 0 && now.st_dev == id.dev && now.st_ino == id.ino)
            return true;
    }
    return false;
}

} // namespace

void SetConfigurationFiles(const QStringList &paths)
{
    QStringList canonical;
    std::vector<TFileId> ids;
    for (const QString &p : paths) {
        if (p.isEmpty())
            continue;
        canonical << Resolved(p);
        struct stat st;
        // Only existing regular files get an id; the others are matched by resolved path alone.
        // The absolute path is kept so that a later change of folder does not change what it
        // names.
        if (::stat(QFile::encodeName(p).constData(), &st) == 0 && S_ISREG(st.st_mode))
            ids.push_back(TFileId{st.st_dev, st.st_ino, QFile::encodeName(QFileInfo(p).absoluteFilePath())});
    }
    TConfigurationFiles &f = Files();
    std::lock_guard<std::mutex> lock(f.Mutex);
    f.Paths = paths;
    f.Canonical = std::move(canonical);
    f.Ids = std::move(ids);
}

QStringList ConfigurationFiles()
{
    TConfigurationFiles &f = Files();
    std::lock_guard<std::mutex> lock(f.Mutex);
    return f.Paths;
}

bool IsConfigurationFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    // The inode test catches hard links; the resolved-path test then catches symbolic links and
    // names that do not exist yet.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && SameId(st))
        return true;
    const QString resolved = Resolved(path);
    TConfigurationFiles &f = Files();
    std::lock_guard<std::mutex> lock(f.Mutex);
    return f.Canonical.contains(resolved);
}

bool IsConfigurationFile(int fd)
{
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 && SameId(st);
}

bool RefuseConfigurationTarget(const QString &method, const QString &path)
{
    if (!IsConfigurationFile(path))
        return false;
    const QString resolved = Resolved(path);
    bool first = false;
    {
        TConfigurationFiles &f = Files();
        std::lock_guard<std::mutex> lock(f.Mutex);
        // The Warned set keeps the warning to one per resolved path; the log is written after the
        // lock is released.
        if (!f.Warned.contains(resolved)) {
            f.Warned.insert(resolved);
            first = true;
        }
    }
    if (first)
        WriteLog(method, path + QStringLiteral(" is a file of the configuration; nothing is written to it"), logWarn);
    return true;
}
