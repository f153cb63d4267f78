#include "providers/UnreadMail.h"

#include "core/Logging.h"
#include "core/OptionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString kMethod = QStringLiteral("GetUnreadMail");

bool IsMaildir(const QString &folder)
{
    return QFileInfo(folder + QStringLiteral("/cur")).isDir() || QFileInfo(folder + QStringLiteral("/new")).isDir();
}

// The seen flag is an S among the flags after ":2," (or "!2," where ":" is not allowed).
bool Seen(const QString &name)
{
    qsizetype at = name.lastIndexOf(QLatin1String(":2,"));
    if (at < 0)
        at = name.lastIndexOf(QLatin1String("!2,"));
    return at >= 0 && name.indexOf(QLatin1Char('S'), at + 3) >= 0;
}

QString UserName()
{
    const QString env = qEnvironmentVariable("USER");
    if (!env.isEmpty())
        return env;
    if (const passwd *pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

} // namespace

TMailLocations UserMailLocations()
{
    TMailLocations where;
    where.Maildir = qEnvironmentVariable("MAILDIR");
    if (where.Maildir.isEmpty())
        where.Maildir = QDir::homePath() + QStringLiteral("/Maildir");
    where.Spool = qEnvironmentVariable("MAIL");
    if (where.Spool.isEmpty()) {
        const QString user = UserName();
        if (!user.isEmpty())
            where.Spool = QStringLiteral("/var/mail/") + user;
    }
    return where;
}

std::optional<quint64> CountMaildirUnread(const QString &folder, QString *error)
{
    quint64 count = 0;
    for (const char *sub : {"new", "cur"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(sub);
        if (!QFileInfo::exists(path))
            continue;
        QDir dir(path);
        if (!dir.isReadable()) {
            if (error)
                *error = path + QStringLiteral(": cannot be read");
            return std::nullopt;
        }
        const QStringList names = dir.entryList(QDir::Files | QDir::System);
        if (qstrcmp(sub, "new") == 0) {
            count += quint64(names.size());
        } else {
            for (const QString &n : names)
                if (!Seen(n))
                    ++count;
        }
    }
    return count;
}

quint64 CountMboxUnread(const QByteArray &mbox)
{
    // A message starts at a "From " line at the start of the text or after an empty line; its
    // header ends at the next empty line.
    quint64 unread = 0;
    bool inHeader = false;
    bool seen = false;
    bool blankBefore = true;
    qsizetype pos = 0;
    while (pos < mbox.size()) {
        qsizetype end = mbox.indexOf('\n', pos);
        if (end < 0)
            end = mbox.size();
        QByteArrayView line(mbox.constData() + pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        if (blankBefore && line.startsWith("From ")) {
            if (inHeader && !seen)
                ++unread;
            inHeader = true;
            seen = false;
        } else if (inHeader) {
            if (line.isEmpty()) {
                if (!seen)
                    ++unread;
                inHeader = false;
            } else if (line.size() >= 7 && QByteArray(line.data(), 7).toLower() == "status:") {
                seen = line.sliced(7).contains('R');
            }
        }
        blankBefore = line.isEmpty();
        pos = end + 1;
    }
    if (inHeader && !seen)
        ++unread;
    return unread;
}

void CollectUnreadMail(TConfigItem &item, const TMailLocations &where)
{
    WriteLog(kMethod, QString(), logDebug);
    item.RawData.RawValues.clear();
    SetStringArray(item.RawData.Titles, {QStringLiteral("unread_email")});

    QStringList accounts;
    if (!where.Maildir.isEmpty() && IsMaildir(where.Maildir))
        accounts << where.Maildir;
    if (!where.Maildir.isEmpty() && QFileInfo(where.Maildir).isDir()) {
        const QStringList subs = QDir(where.Maildir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &s : subs) {
            const QString folder = where.Maildir + QLatin1Char('/') + s;
            if (s.startsWith(QLatin1Char('.')) && IsMaildir(folder))
                accounts << folder;
        }
    }
    const bool spool = !where.Spool.isEmpty() && QFileInfo::exists(where.Spool);
    if (accounts.isEmpty() && !spool)
        return;

    quint64 total = 0;
    int counted = 0;
    QString lastError;
    for (const QString &folder : std::as_const(accounts)) {
        QString error;
        if (const std::optional<quint64> n = CountMaildirUnread(folder, &error)) {
            total += *n;
            ++counted;
        } else {
            lastError = error;
            WriteLog(kMethod, error, logError);
        }
    }
    if (spool) {
        // Only a plain file is read: a pipe put in its place would never end.
        QFile f(where.Spool);
        if (!QFileInfo(where.Spool).isFile()) {
            lastError = where.Spool + QStringLiteral(": not a mail file");
            WriteLog(kMethod, lastError, logError);
        } else if (f.open(QIODevice::ReadOnly)) {
            total += CountMboxUnread(f.readAll());
            ++counted;
        } else {
            lastError = where.Spool + QStringLiteral(": ") + f.errorString();
            WriteLog(kMethod, lastError, logError);
        }
    }
    // An account that cannot be read is left out; with none readable there is no count.
    if (counted == 0) {
        item.RawData.LastError = lastError;
        return;
    }
    SetDataArray(item.RawData.RawValues, {Variant(static_cast<unsigned long long>(total))}, false);
}

void GetUnreadMail(PConfigItem pItem)
{
    if (!pItem)
        return;
    CollectUnreadMail(*pItem, UserMailLocations());
}
