#include "platform/ProcessList.h"

#include "core/Logging.h"
#include "platform/ProcessInfo.h"
#include "platform/linux/ProcFiles.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <dirent.h>

namespace {

// Parses an unsigned decimal at p; advances p past it. False when no digit is there.
bool ParseU64(const char *&p, const char *end, quint64 &v)
{
    while (p < end && *p == ' ')
        ++p;
    if (p >= end || *p < '0' || *p > '9')
        return false;
    quint64 r = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        r = r * 10 + quint64(*p - '0');
        ++p;
    }
    v = r;
    return true;
}

void SkipField(const char *&p, const char *end)
{
    while (p < end && *p == ' ')
        ++p;
    while (p < end && *p != ' ')
        ++p;
}

// The value in kB of a "Name:   123 kB" line of /proc/PID/status, as bytes.
bool StatusKb(const QByteArray &status, const char *name, quint64 &bytes)
{
    const qsizetype at = status.indexOf(name);
    if (at < 0 || (at > 0 && status.at(at - 1) != '\n'))
        return false;
    const char *p = status.constData() + at + std::strlen(name);
    const char *end = status.constData() + status.size();
    quint64 kb = 0;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (!ParseU64(p, end, kb))
        return false;
    bytes = kb * 1024;
    return true;
}

qint64 CountDirEntries(const QByteArray &path)
{
    DIR *d = ::opendir(path.constData());
    if (!d)
        return -1;
    qint64 n = 0;
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0')))
            continue;
        ++n;
    }
    ::closedir(d);
    return n;
}

} // namespace

bool ParseProcStat(const char *text, qsizetype len, TProcessSample &out)
{
    const char *begin = text;
    const char *end = text + len;
    const char *close = nullptr;
    for (const char *p = end; p > begin; --p) {
        if (p[-1] == ')') {
            close = p - 1;
            break;
        }
    }
    if (!close)
        return false;
    quint64 pid = 0;
    const char *p = begin;
    if (!ParseU64(p, close, pid))
        return false;
    const char *open = static_cast<const char *>(std::memchr(p, '(', size_t(close - p)));
    if (!open)
        return false;

    // Fields after the name, counted from 3 (state).
    p = close + 1;
    quint64 flags = 0, minflt = 0, majflt = 0, utime = 0, stime = 0, threads = 0, start = 0;
    char state = 0;
    for (int field = 3; field <= 22; ++field) {
        switch (field) {
        case 3:
            while (p < end && *p == ' ')
                ++p;
            state = p < end ? *p : 0;
            SkipField(p, end);
            break;
        case 9:
            if (!ParseU64(p, end, flags))
                return false;
            break;
        case 10:
            if (!ParseU64(p, end, minflt))
                return false;
            break;
        case 12:
            if (!ParseU64(p, end, majflt))
                return false;
            break;
        case 14:
            if (!ParseU64(p, end, utime))
                return false;
            break;
        case 15:
            if (!ParseU64(p, end, stime))
                return false;
            break;
        case 20:
            if (!ParseU64(p, end, threads))
                return false;
            break;
        case 22:
            if (!ParseU64(p, end, start))
                return false;
            break;
        default:
            SkipField(p, end);
            if (p > end)
                return false;
            break;
        }
    }
    constexpr quint64 PfKthread = 0x00200000; // PF_KTHREAD of the task flags
    out.Key = TProcessKey{qint64(pid), start};
    out.Comm = QString::fromUtf8(open + 1, int(close - open - 1));
    out.State = state;
    out.KernelThread = flags & PfKthread;
    out.UserTicks = utime;
    out.KernelTicks = stime;
    out.PageFaults = minflt + majflt;
    out.Threads = quint32(std::min<quint64>(threads, 0xFFFFFFFFu));
    return true;
}

TProcessReader::TProcessReader(const QString &root)
    : m_root(root.isEmpty() ? QStringLiteral("/") : root)
{
    m_proc = QFile::encodeName(procRoot());
}

QString TProcessReader::procRoot() const
{
    return m_root.endsWith(QLatin1Char('/')) ? m_root + QStringLiteral("proc") : m_root + QStringLiteral("/proc");
}

QList<qint64> TProcessReader::ListPids() const
{
    QList<qint64> pids;
    DIR *d = ::opendir(m_proc.constData());
    if (!d) {
        WriteLog(QStringLiteral("TProcessReader.ListPids"),
                 QStringLiteral("cannot open %1").arg(procRoot()), logError);
        return pids;
    }
    while (const dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        if (*n < '1' || *n > '9')
            continue;
        qint64 pid = 0;
        bool digits = true;
        for (; *n; ++n) {
            if (*n < '0' || *n > '9') {
                digits = false;
                break;
            }
            pid = pid * 10 + (*n - '0');
            if (pid > 0x7FFFFFFF) {
                digits = false;
                break;
            }
        }
        if (digits)
            pids.append(pid);
    }
    ::closedir(d);
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool TProcessReader::ReadProcess(qint64 pid, unsigned fields, TProcessSample &out, const TNameHint &hint) const
{
    out = TProcessSample{};
    const QByteArray dir = m_proc + '/' + QByteArray::number(pid);
    char buf[4096];
    const qsizetype n = ReadPseudoFileInto((dir + "/stat").constData(), buf, qsizetype(sizeof buf));
    if (n <= 0 || !ParseProcStat(buf, n, out))
        return false;
    // A fixture tree or a racing kernel must not make the key disagree with the folder.
    out.Key.Pid = pid;

    if (fields & pfName) {
        if (hint)
            out.Name = hint(out);
        if (out.Name.isEmpty())
            out.Name = out.KernelThread ? out.Comm : GetProcessName(pid, procRoot()).Name;
    }

    if (fields & pfMemory) {
        QByteArray status;
        if (ReadPseudoFile(dir + "/status", status, 64 * 1024)) {
            quint64 rss = 0, anon = 0, swap = 0;
            if (StatusKb(status, "VmRSS:", rss)) {
                out.HasMemory = true;
                out.WorkingSet = rss;
                StatusKb(status, "RssAnon:", anon);
                StatusKb(status, "VmSwap:", swap);
                out.PrivateUsage = anon + swap;
            }
        }
    }

    if (fields & pfHandles)
        out.Handles = CountDirEntries(dir + "/fd");
    return true;
}

QList<TProcessSample> TProcessReader::ReadAll(unsigned fields, const TNameHint &hint) const
{
    QList<TProcessSample> list;
    const QList<qint64> pids = ListPids();
    list.reserve(pids.size());
    TProcessSample s;
    for (qint64 pid : pids) {
        if (ReadProcess(pid, fields, s, hint))
            list.append(s);
    }
    return list;
}

std::optional<TMachineTicks> TProcessReader::ReadMachineTicks() const
{
    QByteArray text;
    TCpuStat stat;
    if (!ReadPseudoFile(m_proc + "/stat", text) || !ParseCpuStat(text.constData(), text.size(), stat)) {
        WriteLog(QStringLiteral("TProcessReader.ReadMachineTicks"),
                 QStringLiteral("no cpu line in %1/stat").arg(procRoot()), logError);
        return std::nullopt;
    }
    return TMachineTicks{stat.Total.Total(), qMax(int(stat.Cpus.size()), 1)};
}

std::optional<quint64> TProcessReader::ReadTotalCpuTicks() const
{
    const std::optional<TMachineTicks> ticks = ReadMachineTicks();
    return ticks ? std::optional<quint64>(ticks->Total) : std::nullopt;
}

int TProcessReader::ReadProcessorCount() const
{
    const std::optional<TMachineTicks> ticks = ReadMachineTicks();
    return ticks ? ticks->Processors : 1;
}
