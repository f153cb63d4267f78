/*
 * Gathers operating-system facts: the os-release pairs, the Debian point release, the kernel
 * release and machine from uname, a 32/64-bit label, and the root's birth time as the install
 * date. TOsReleaseReader reads files under an optional root and falls back from /etc/os-release to
 * /usr/lib/os-release. ParseOsRelease handles the format's shell-like quoting and skips any line
 * it cannot read.
 */
#include "platform/OsRelease.h"

#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>

// Falls back from PRETTY_NAME to NAME plus VERSION, then to "Linux". For example, NAME=Debian with
// no VERSION gives "Debian" after trimming.
QString TOsRelease::PrettyName() const
{
    QString name = Value("PRETTY_NAME");
    if (name.isEmpty())
        name = (Value("NAME") + QLatin1Char(' ') + Value("VERSION")).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Linux");
    return name;
}

TOsRelease ParseOsRelease(const QByteArray &text)
{
    TOsRelease r;
    // Keys must look like shell variable names; lines with any other key are skipped.
    static const QRegularExpression keyPattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (const QByteArrayView raw : TTextLines(text)) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A position of 0 would mean an empty key, and -1 means no '=' at all.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        if (!keyPattern.match(key).hasMatch())
            continue;
        const QString rest = line.mid(eq + 1);
        QString value;
        // Double quotes allow backslash escapes of ", \, $ and `, and other backslashes stay
        // literal, so "a\"b" yields a"b. Text after the closing quote is ignored, and an
        // unterminated quote drops the line.
        if (rest.startsWith(QLatin1Char('"'))) {
            bool closed = false;
            for (qsizetype i = 1; i < rest.size(); ++i) {
                const QChar c = rest[i];
                if (c == QLatin1Char('\\') && i + 1 < rest.size()) {
                    const QChar n = rest[i + 1];
                    if (n == QLatin1Char('"') || n == QLatin1Char('\\') || n == QLatin1Char('$') || n == QLatin1Char('`')) {
                        value += n;
                        ++i;
                        continue;
                    }
                    value += c;
                } else if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed)
                continue;
        } else if (rest.startsWith(QLatin1Char('\''))) {
            // Single quotes take the text verbatim up to the next quote.
            const qsizetype close = rest.indexOf(QLatin1Char('\''), 1);
            if (close < 0)
                continue;
            value = rest.mid(1, close - 1);
        } else {
            // Unquoted values are kept as they are, after the whole line was trimmed.
            value = rest;
        }
        r.Fields.insert(key, value);
    }
    return r;
}

// Accepts only dotted digit strings with at least one dot and returns the last part: "12.5" gives
// 5, while "12" or non-numeric text give 0.
quint32 LastPointNumber(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+(\\.\\d+)+$"));
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch())
        return 0;
    bool ok = false;
    const quint32 v = t.mid(t.lastIndexOf(QLatin1Char('.')) + 1).toUInt(&ok);
    return ok ? v : 0;
}

void ParseKernelRelease(const QString &release, TKernelVersion &out)
{
    out.Release = release;
    out.Major = out.Minor = 0;
    out.Build = 0;
    // Missing minor or build parts read as 0. For example, "6.1.0-13-generic" gives 6, 1, 0 and
    // "5.15" gives 5, 15, 0.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = pattern.match(release);
    if (!m.hasMatch())
        return;
    out.Major = m.captured(1).toInt();
    out.Minor = m.captured(2).toInt();
    out.Build = m.captured(3).toUInt();
}

TKernelVersion RunningKernel()
{
    TKernelVersion k;
    struct utsname u;
    if (::uname(&u) != 0)
        return k;
    ParseKernelRelease(QString::fromUtf8(u.release), k);
    k.Machine = QString::fromUtf8(u.machine);
    return k;
}

QString ArchitectureText(const QString &machine)
{
    // Known machine names map to a bit width; any other name is returned unchanged.
    static const QRegularExpression bits64(QStringLiteral("^(x86_64|amd64|aarch64|arm64|ppc64.*|s390x|riscv64|loongarch64|mips64.*|sparc64|alpha|ia64)$"));
    static const QRegularExpression bits32(QStringLiteral("^(i[3-6]86|x86|arm.*|ppc|powerpc|s390|riscv32|mips|mipsel|sparc|m68k|sh.*)$"));
    if (bits64.match(machine).hasMatch())
        return QStringLiteral("64-bit");
    if (bits32.match(machine).hasMatch())
        return QStringLiteral("32-bit");
    return machine;
}

TOsReleaseReader::TOsReleaseReader(const QString &root) : m_root(root) {}

bool TOsReleaseReader::ReadOsRelease(TOsRelease &out, QString *error) const
{
    QByteArray text;
    QString why;
    // The second path is tried only when the first fails, and why then describes the second
    // failure.
    if (!ReadPseudoFile(RootedPath(m_root, "/etc/os-release"), text, &why, 65536)
        && !ReadPseudoFile(RootedPath(m_root, "/usr/lib/os-release"), text, &why, 65536)) {
        out = TOsRelease();
        if (error)
            *error = QStringLiteral("Cannot read os-release: %1").arg(why);
        return false;
    }
    out = ParseOsRelease(text);
    return true;
}

quint32 TOsReleaseReader::PointRelease() const
{
    return LastPointNumber(ReadFirstLine(RootedPath(m_root, "/etc/debian_version")).value_or(QString()));
}

std::optional<QDateTime> TOsReleaseReader::InstallDate() const
{
    struct statx sx;
    // An empty root means "/". With AT_SYMLINK_NOFOLLOW a symlink itself is examined, not its
    // target.
    const QByteArray path = QFile::encodeName(m_root.isEmpty() ? QStringLiteral("/") : m_root);
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0)
        return std::nullopt;
    // File systems without birth times leave STATX_BTIME out of the mask; a zero or negative time
    // is also treated as unknown.
    if (!(sx.stx_mask & STATX_BTIME) || sx.stx_btime.tv_sec <= 0)
        return std::nullopt;
    // For example, tv_sec 1000 and tv_nsec 500000000 give 1000500 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000, Qt::UTC);
}
