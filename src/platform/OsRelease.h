#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// The operating system's own description: os-release, the kernel's uname and the install
// date.
struct TOsRelease
{
    QHash<QString, QString> Fields; // os-release keys (NAME, PRETTY_NAME, VERSION_ID, ...)
    QString Value(const char *key) const { return Fields.value(QString::fromLatin1(key)); }
    // PRETTY_NAME, else NAME and VERSION, else "Linux".
    QString PrettyName() const;
};

struct TKernelVersion
{
    QString Release; // uname release, e.g. "6.1.0-18-amd64"
    QString Machine; // uname machine, e.g. "x86_64"
    int Major = 0;
    int Minor = 0;
    quint32 Build = 0; // the third number of the release (the patch level)
};

class TOsReleaseReader
{
public:
    explicit TOsReleaseReader(const QString &root = QStringLiteral("/"));
    // `root`/etc/os-release, else `root`/usr/lib/os-release; false when neither reads.
    bool ReadOsRelease(TOsRelease &out, QString *error = nullptr) const;
    // The last number of a point release such as "12.5" in `root`/etc/debian_version; 0 when
    // there is none.
    quint32 PointRelease() const;
    // When the root file system was created (its birth time), in UTC; nothing when the file
    // system does not record it.
    std::optional<QDateTime> InstallDate() const;

private:
    QString m_root;
};

// Parses os-release text: KEY=value lines, values optionally in single or double quotes with
// backslash escapes inside double quotes; comments and malformed lines are skipped.
TOsRelease ParseOsRelease(const QByteArray &text);
// The number after the last full stop of a text of dot-separated numbers ("12.5" gives 5);
// 0 for anything else.
quint32 LastPointNumber(const QString &text);
// Splits a kernel release such as "6.1.76-1-amd64" into its leading numbers.
void ParseKernelRelease(const QString &release, TKernelVersion &out);
// uname of the running kernel.
TKernelVersion RunningKernel();
// The architecture in the words of the operating-system class ("64-bit", "32-bit"), from a
// uname machine name; the machine name itself when it is not known.
QString ArchitectureText(const QString &machine);
