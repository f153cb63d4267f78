/*
 * Parses /proc/stat text into total and per-CPU time counters plus a few system-wide counters,
 * scanning the raw bytes line by line. TCpuStatReader keeps the encoded path; each Read loads the
 * file and hands it to ParseCpuStat, which succeeds only when the aggregate cpu line is present.
 */
#include "platform/CpuStat.h"

#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"

#include <QFile>

#include <cstring>

namespace {

// Reads one unsigned decimal number at p (skipping blanks); stops at the line end.
const char *ReadNumber(const char *p, const char *end, quint64 &value, bool &ok)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    ok = false;
    quint64 v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = v * 10 + quint64(*p - '0');
        ++p;
        // ok is true only once a digit is read; with none, value is 0.
        ok = true;
    }
    value = v;
    return p;
}

// Fields are read in column order; at the first missing one, it is zeroed and the later fields are
// left as they were.
void ParseTimes(const char *p, const char *end, TCpuTimes &t)
{
    quint64 *fields[] = {&t.User, &t.Nice, &t.System, &t.Idle, &t.IoWait, &t.Irq,
                         &t.SoftIrq, &t.Steal, &t.Guest, &t.GuestNice};
    for (quint64 *f : fields) {
        bool ok = false;
        p = ReadNumber(p, end, *f, ok);
        if (!ok) {
            *f = 0;
            break;
        }
    }
}

bool StartsWith(const char *p, const char *end, const char *word, size_t len)
{
    // A bounded compare, so the line needs no NUL at its end.
    return size_t(end - p) >= len && std::memcmp(p, word, len) == 0;
}

} // namespace

bool ParseCpuStat(const char *data, qsizetype size, TCpuStat &out)
{
    out = TCpuStat();
    bool haveTotal = false;
    for (const QByteArrayView line : TTextLines(QByteArrayView(data, size))) {
        const char *const p = line.data();
        const char *const eol = p + line.size();
        bool ok = false;
        quint64 v = 0;
        // "cpu" and a blank is the total line; "cpu" and a digit is a per-CPU line, e.g. "cpu3 10
        // 0 5" gives Cpu 3 with User 10, Nice 0, System 5.
        if (StartsWith(p, eol, "cpu", 3)) {
            if (p + 3 < eol && (p[3] == ' ' || p[3] == '\t')) {
                ParseTimes(p + 3, eol, out.Total);
                haveTotal = true;
            } else if (p + 3 < eol && p[3] >= '0' && p[3] <= '9') {
                const char *q = ReadNumber(p + 3, eol, v, ok);
                // CPU numbers of 2^20 or more are skipped.
                if (ok && v < 1u << 20) {
                    TCpuLine line;
                    line.Cpu = int(v);
                    ParseTimes(q, eol, line.Times);
                    out.Cpus.append(line);
                }
            }
        } else if (StartsWith(p, eol, "ctxt ", 5)) {
            ReadNumber(p + 5, eol, out.ContextSwitches, ok);
            out.HasContextSwitches = ok;
        } else if (StartsWith(p, eol, "procs_running ", 14)) {
            ReadNumber(p + 14, eol, out.ProcsRunning, ok);
            out.HasProcsRunning = ok;
        } else if (StartsWith(p, eol, "procs_blocked ", 14)) {
            // procs_blocked and btime have no presence flag; when absent they keep their reset
            // values.
            ReadNumber(p + 14, eol, out.ProcsBlocked, ok);
        } else if (StartsWith(p, eol, "btime ", 6)) {
            ReadNumber(p + 6, eol, out.BootTime, ok);
        }
    }
    // Only the total line decides success; every other line is optional.
    return haveTotal;
}

TCpuStatReader::TCpuStatReader(const QString &root)
    : m_path(QFile::encodeName(RootedPath(root, "/proc/stat")))
{
}

// When the file cannot be read, out is untouched; when it lacks the total line, out holds whatever
// else was parsed.
bool TCpuStatReader::Read(TCpuStat &out, QString *error) const
{
    QByteArray data;
    QString why;
    if (!ReadPseudoFile(m_path.constData(), data, &why)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(QFile::decodeName(m_path), why);
        return false;
    }
    if (!ParseCpuStat(data.constData(), data.size(), out)) {
        if (error)
            *error = QStringLiteral("%1 has no cpu line").arg(QFile::decodeName(m_path));
        return false;
    }
    return true;
}
