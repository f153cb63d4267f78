/*
 * Resolves %NAME% references against the process environment. ExpandEnvVars scans the text for
 * pairs of percent signs and hands each name to LookupEnvVar. LookupEnvVar tries the exact name
 * first, then a case-insensitive walk of environ, then fallbacks built from XDG and POSIX sources:
 * config and data homes, TMPDIR, the home directory, and the user and host names.
 */
#include "core/EnvVars.h"

#include <QDir>
#include <QProcessEnvironment>

#include <pwd.h>
#include <unistd.h>

namespace {

QString EnvOrDefault(const char *name, const QString &fallback)
{
    const QByteArray v = qgetenv(name);
    // A variable that is set but empty counts as unset, so the fallback is used.
    return v.isEmpty() ? fallback : QString::fromLocal8Bit(v);
}

QString UserName()
{
    struct passwd pw;
    struct passwd *res = nullptr;
    char buf[4096];
    // getpwuid_r looks up the effective user; if the call fails or finds no entry, USER is used
    // instead.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) == 0 && res)
        return QString::fromLocal8Bit(res->pw_name);
    return EnvOrDefault("USER", QString());
}

QString HostName()
{
    char buf[256] = {0};
    // One byte is held back and the buffer starts zeroed, so a name cut short without a terminator
    // still ends in a NUL.
    if (gethostname(buf, sizeof buf - 1) == 0)
        return QString::fromLocal8Bit(buf);
    return QString();
}

QString Fallback(const QString &upper)
{
    const QString home = QDir::homePath();
    if (upper == QLatin1String("APPDATA"))
        return EnvOrDefault("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    if (upper == QLatin1String("LOCALAPPDATA"))
        return EnvOrDefault("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    if (upper == QLatin1String("TEMP") || upper == QLatin1String("TMP"))
        return EnvOrDefault("TMPDIR", QStringLiteral("/tmp"));
    if (upper == QLatin1String("USERPROFILE"))
        return home;
    if (upper == QLatin1String("USERNAME"))
        return UserName();
    if (upper == QLatin1String("COMPUTERNAME"))
        return HostName();
    return QString();
}

} // namespace

QString LookupEnvVar(const QString &name)
{
    if (name.isEmpty())
        return QString();
    // Exact name first, then any name that differs only in case.
    const QByteArray exact = qgetenv(name.toLocal8Bit().constData());
    // isNull rather than isEmpty: a variable set to an empty value ends the search here, before
    // the case-insensitive walk and the fallbacks.
    if (!exact.isNull())
        return QString::fromLocal8Bit(exact);
    for (char **e = environ; e && *e; ++e) {
        const char *eq = strchr(*e, '=');
        if (!eq)
            continue;
        const QString key = QString::fromLocal8Bit(*e, int(eq - *e));
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromLocal8Bit(eq + 1);
    }
    const QString fb = Fallback(name.toUpper());
    return fb.isEmpty() ? QString() : fb;
}

QString ExpandEnvVars(const QString &text, qsizetype limit)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            const qsizetype end = text.indexOf(QLatin1Char('%'), i + 1);
            // end > i + 1 requires a non-empty name, so in "%%" the first sign is copied as text.
            // Example: "%HOME%/x" with HOME=/h gives "/h/x".
            if (end > i + 1) {
                const QString name = text.mid(i + 1, end - i - 1);
                const QString value = LookupEnvVar(name);
                if (!value.isNull()) {
                    out += value;
                    i = end + 1;
                    continue;
                }
                // Unknown: keep the first percent sign and go on from the second, which may
                // open the next name.
                out += text.mid(i, end - i);
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    // Truncation happens after expansion, so a long value is cut as well.
    if (limit >= 0 && out.size() > limit)
        out.truncate(limit);
    return out;
}
