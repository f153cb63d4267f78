#include "platform/PagingCounters.h"

#include "platform/linux/PseudoFile.h"

#include <QFile>

#include <cstring>

bool ParseVmstat(const char *data, qsizetype size, TPagingCounters &out)
{
    out = TPagingCounters();
    quint64 fault = 0, major = 0, swapOut = 0;
    bool haveFault = false, haveMajor = false;
    const char *p = data;
    const char *const end = data + size;
    while (p < end) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol)
            eol = end;
        const char *space = static_cast<const char *>(std::memchr(p, ' ', size_t(eol - p)));
        if (space) {
            const size_t len = size_t(space - p);
            quint64 v = 0;
            bool digits = false;
            for (const char *q = space + 1; q < eol && *q >= '0' && *q <= '9'; ++q) {
                v = v * 10 + quint64(*q - '0');
                digits = true;
            }
            auto is = [&](const char *key) { return std::strlen(key) == len && std::memcmp(p, key, len) == 0; };
            if (digits && is("pgfault")) {
                fault = v;
                haveFault = true;
            } else if (digits && is("pgmajfault")) {
                major = v;
                haveMajor = true;
            } else if (digits && is("pswpout")) {
                swapOut = v;
            }
        }
        p = eol + 1;
    }
    if (!haveFault || !haveMajor)
        return false;
    out.PageFaults = quint32(fault);
    out.PagesInput = quint32(major);
    out.PagesOutput = quint32(swapOut);
    out.Pages = quint32(major + swapOut);
    return true;
}

TPagingReader::TPagingReader(const QString &root) : m_path(QFile::encodeName(RootedPath(root, "/proc/vmstat"))) {}

bool TPagingReader::Read(TPagingCounters &out, QString *error) const
{
    QByteArray data;
    QString why;
    if (!ReadPseudoFile(m_path.constData(), data, &why, 1 << 18)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(QFile::decodeName(m_path), why);
        return false;
    }
    if (!ParseVmstat(data.constData(), data.size(), out)) {
        if (error)
            *error = QStringLiteral("%1 lacks pgfault or pgmajfault").arg(QFile::decodeName(m_path));
        return false;
    }
    return true;
}
