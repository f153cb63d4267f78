/*
 * Samples every process under a /proc tree, or a single pid. Each sample includes the stat fields
 * and, when asked, the name, memory and open descriptor count. Snapshot lists pid folders in
 * ascending order and prepares a TWalk once (swap use and whether the tree is a real procfs). It
 * then calls ReadAt per pid through an O_PATH handle on that pid's folder. The parsers take raw
 * stat and statm text. Because the result is ordered by pid, FindPid can binary-search it.
 */
#include "platform/ProcessList.h"

#include "core/Logging.h"
#include "platform/ProcessInfo.h"
#include "platform/linux/PseudoFile.h"
#include "platform/linux/TextLines.h"
#include "platform/linux/ProcessDir.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace {

// Parses an unsigned decimal at p; advances p past it. False when no digit is there.
bool ParseU64(const char *&p, const char *end, quint64 &v)
{
    // Leading spaces are skipped, so consecutive calls walk space-separated fields in order.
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
    // p stops on the space after the field, or at end.
    while (p < end && *p != ' ')
        ++p;
}

// The value in kB of a "Name:   123 kB" line of /proc/PID/status, as bytes.
bool StatusKb(QByteArrayView status, QByteArrayView name, quint64 &bytes)
{
    // Only the first line with the key counts. A value that is not a number gives false rather
    // than trying later lines.
    for (const QByteArrayView line : TTextLines(status)) {
        QByteArrayView key, value;
        quint64 kb = 0;
        if (!SplitKeyValue(line, ':', key, value) || key != name)
            continue;
        if (!LeadingNumber(value, kb))
            return false;
        // The status file gives kB: "VmSwap:   12 kB" yields 12288 bytes.
        bytes = kb * 1024;
        return true;
    }
    return false;
}

// The open descriptors of an open process folder; -1 when its "fd" folder may not be read
// (another user's process). Since Linux 6.2 /proc gives their number as the size of that
// folder, checked by the same rule as reading it; elsewhere its entries are counted.
qint64 CountDescriptors(int pidDirFd, bool procFs)
{
    if (procFs) {
        // Runs before the stat below, because the folder's size is visible even when its entries
        // may not be read.
        if (::faccessat(pidDirFd, "fd", R_OK, 0) != 0)
            return -1;
        struct stat st;
        // A size of 0 falls through to counting the entries.
        if (::fstatat(pidDirFd, "fd", &st, 0) == 0 && st.st_size > 0)
            return qint64(st.st_size);
    }
    const int fd = ::openat(pidDirFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return -1;
    }
    qint64 n = 0;
    while (const dirent *e = ::readdir(d)) {
        // Skips "." and ".." only.
        if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0')))
            continue;
        ++n;
    }
    ::closedir(d);
    return n;
}

// The pid folders of an open /proc, ascending.
QList<qint64> PidsOf(DIR *d)
{
    QList<qint64> pids;
    while (const dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        // A leading 1 to 9 rejects "self", "thread-self" and other non-pid names, and also any
        // name starting with 0.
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
            // Parsing stops on a value beyond the 31-bit range, and the name is dropped.
            if (pid > 0x7FFFFFFF) {
                digits = false;
                break;
            }
        }
        if (digits)
            pids.append(pid);
    }
    // readdir gives no order. Sorting is what lets TProcessSnapshot::FindPid use lower_bound.
    std::sort(pids.begin(), pids.end());
    return pids;
}

} // namespace

bool ParseProcStat(const char *text, qsizetype len, TProcessSample &out)
{
    const char *begin = text;
    const char *end = text + len;
    // The last ')' ends the name, since the name itself may hold spaces and parentheses. In "42
    // (a) b) S 1" the name is "a) b".
    const char *close = len > 0 ? static_cast<const char *>(::memrchr(begin, ')', size_t(len))) : nullptr;
    if (!close)
        return false;
    quint64 pid = 0;
    const char *p = begin;
    // The pid is the number before the '(', read only up to the name's end.
    if (!ParseU64(p, close, pid))
        return false;
    const char *open = static_cast<const char *>(std::memchr(p, '(', size_t(close - p)));
    if (!open)
        return false;

    // Fields after the name, counted from 3 (state).
    p = close + 1;
    quint64 ppid = 0, flags = 0, minflt = 0, majflt = 0, utime = 0, stime = 0, threads = 0, start = 0;
    char state = 0;
    // Field numbers follow the /proc/PID/stat layout: 4 is ppid, 9 flags, 10 and 12 minor and
    // major faults, 14 and 15 user and system ticks, 20 threads, 22 start time. Fields not listed
    // are skipped.
    for (int field = 3; field <= 22; ++field) {
        switch (field) {
        case 3:
            while (p < end && *p == ' ')
                ++p;
            // The state is a single letter, such as 'S' or 'R'.
            state = p < end ? *p : 0;
            SkipField(p, end);
            break;
        case 4:
            if (!ParseU64(p, end, ppid))
                return false;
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
    // The start time goes into the key so that a later process given the same pid gets a different
    // key.
    out.Key = TProcessKey{qint64(pid), start};
    out.Comm = QString::fromUtf8(open + 1, int(close - open - 1));
    out.State = state;
    // The parent pid is clamped into qint64, and the thread count into 32 bits.
    out.ParentPid = qint64(std::min<quint64>(ppid, quint64(std::numeric_limits<qint64>::max())));
    out.KernelThread = flags & PfKthread;
    out.UserTicks = utime;
    out.KernelTicks = stime;
    // PageFaults counts minor and major faults together.
    out.PageFaults = minflt + majflt;
    out.Threads = quint32(std::min<quint64>(threads, 0xFFFFFFFFu));
    return true;
}

bool ParseProcStatm(const char *text, qsizetype len, quint64 pageSize, TProcessSample &out)
{
    const char *p = text;
    const char *end = text + len;
    quint64 size = 0, resident = 0, shared = 0;
    // statm gives sizes in pages: total, resident, shared. Only the first three numbers are read.
    if (!ParseU64(p, end, size) || !ParseU64(p, end, resident) || !ParseU64(p, end, shared))
        return false;
    // A total of 0 pages is taken to mean the process has no memory figures.
    out.HasMemory = size > 0;
    out.WorkingSet = resident * pageSize;
    // The shared part is subtracted, floored at 0. Example: resident 1000, shared 300 and
    // 4096-byte pages give 700 * 4096 = 2,867,200 bytes.
    out.PrivateUsage = (resident > shared ? resident - shared : 0) * pageSize;
    return true;
}

const TProcessSample *TProcessSnapshot::FindPid(qint64 pid) const
{
    // Requires Processes sorted by pid, which Snapshot keeps by reading pids in ascending order.
    const auto it = std::lower_bound(Processes.cbegin(), Processes.cend(), pid,
                                     [](const TProcessSample &s, qint64 p) { return s.Key.Pid < p; });
    return it != Processes.cend() && it->Key.Pid == pid ? &*it : nullptr;
}

const TProcessSample *TProcessSnapshot::Find(const TProcessKey &key) const
{
    const TProcessSample *s = FindPid(key.Pid);
    // A matching pid with a different start time is a later process, so it gives null.
    return s && s->Key.StartTime == key.StartTime ? s : nullptr;
}

TProcessReader::TProcessReader(const QString &root, quint64 pageSize)
    : m_root(root.isEmpty() ? QStringLiteral("/") : root)
{
    m_proc = QFile::encodeName(procRoot());
    const long machinePage = ::sysconf(_SC_PAGESIZE);
    // A pageSize of 0 uses the machine's page size, and 4096 if sysconf fails.
    m_pageSize = pageSize ? pageSize : (machinePage > 0 ? quint64(machinePage) : 4096);
}

QString TProcessReader::procRoot() const
{
    return RootedPath(m_root, "/proc");
}

QList<qint64> TProcessReader::ListPids() const
{
    DIR *d = ::opendir(m_proc.constData());
    if (!d) {
        WriteLog(QStringLiteral("TProcessReader.ListPids"),
                 QStringLiteral("cannot open %1").arg(procRoot()), logError);
        return {};
    }
    const QList<qint64> pids = PidsOf(d);
    ::closedir(d);
    return pids;
}

bool TProcessReader::SwapMayBeInUse() const
{
    // "Filename Type Size Used Priority", one line per swap area after the title line.
    QByteArray swaps;
    // An unreadable swaps file counts as swap in use, so the VmSwap lookup is not skipped.
    if (!ReadPseudoFile(QByteArray(m_proc + "/swaps").constData(), swaps, nullptr, 256 * 1024))
        return true;
    bool title = true;
    for (const QByteArrayView line : TTextLines(swaps)) {
        // The first line is the title.
        if (std::exchange(title, false))
            continue;
        const QList<QByteArray> f = line.toByteArray().simplified().split(' ');
        if (f.size() == 1 && f.at(0).isEmpty())
            continue;
        // Fewer than four fields, or a Used column other than "0", means swap may hold process
        // pages. It gives false only when every listed area shows 0 used, or none are listed.
        if (f.size() < 4 || f.at(3) != "0")
            return true;
    }
    return false;
}

TProcessReader::TWalk TProcessReader::StartWalk(int procFd, unsigned fields) const
{
    TWalk walk;
    walk.ProcFd = procFd;
    // The swaps file is read only when memory is requested.
    walk.SwapInUse = (fields & pfMemory) && SwapMayBeInUse();
    struct statfs fs;
    // The folder size is used as a descriptor count only on a real procfs. A fixture tree has its
    // entries counted instead.
    walk.ProcFs = (fields & pfHandles) && ::fstatfs(procFd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
    return walk;
}

bool TProcessReader::ReadAt(const TWalk &walk, qint64 pid, unsigned fields, TProcessSample &out,
                            const TNameHint &hint) const
{
    // Reset first, so a false return leaves an empty sample.
    out = TProcessSample{};
    char name[24];
    *std::to_chars(name, name + sizeof name - 1, pid).ptr = '\0';
    // A handle that only names the folder (O_PATH): the files are opened through it.
    const int dir = ::openat(walk.ProcFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    char buf[8192];
    // The stat file is required. Its failure, typically a process that has just ended, drops the
    // pid.
    qsizetype n = ReadPseudoFileAt(dir, "stat", buf, qsizetype(sizeof buf));
    if (n <= 0 || !ParseProcStat(buf, n, out)) {
        ::close(dir);
        return false;
    }
    // A fixture tree or a racing kernel must not make the key disagree with the folder.
    out.Key.Pid = pid;

    if (fields & pfName) {
        // The hint may supply a name without any file reads. An empty answer falls back to the
        // lookups below.
        if (hint)
            out.Name = hint(out);
        if (out.Name.isEmpty())
            out.Name = out.KernelThread ? out.Comm : GetProcessNameAt(dir).Name;
    }

    if (fields & pfMemory) {
        n = ReadPseudoFileAt(dir, "statm", buf, qsizetype(sizeof buf));
        if (n <= 0 || !ParseProcStatm(buf, n, m_pageSize, out)) {
            // Unreadable statm leaves the memory figures zeroed rather than failing the whole
            // sample.
            out.HasMemory = false;
            out.WorkingSet = out.PrivateUsage = 0;
        } else if (out.HasMemory && walk.SwapInUse) {
            quint64 swap = 0;
            n = ReadPseudoFileAt(dir, "status", buf, qsizetype(sizeof buf));
            // Swapped-out pages are added to private usage when swap may be in use.
            if (n > 0 && StatusKb(QByteArrayView(buf, n), "VmSwap", swap))
                out.PrivateUsage += swap;
        }
    }

    if (fields & pfHandles)
        out.Handles = CountDescriptors(dir, walk.ProcFs);
    ::close(dir);
    return true;
}

bool TProcessReader::ReadProcess(qint64 pid, unsigned fields, TProcessSample &out, const TNameHint &hint) const
{
    out = TProcessSample{};
    // A one-off walk: the /proc handle exists only for this call.
    const int procFd = ::open(m_proc.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return false;
    const bool ok = ReadAt(StartWalk(procFd, fields), pid, fields, out, hint);
    ::close(procFd);
    return ok;
}

TProcessSnapshot TProcessReader::Snapshot(unsigned fields, const TNameHint &hint) const
{
    TProcessSnapshot snap;
    snap.Fields = fields;
    if (fields & pfMachineTicks)
        snap.Machine = ReadMachineTicks();
    DIR *d = ::opendir(m_proc.constData());
    if (!d) {
        WriteLog(QStringLiteral("TProcessReader.Snapshot"), QStringLiteral("cannot open %1").arg(procRoot()), logError);
        return snap;
    }
    const QList<qint64> pids = PidsOf(d);
    // Listed counts every pid folder found, including those whose read then fails.
    snap.Listed = pids.size();
    // The walk borrows the listing's descriptor, which closedir releases after the loop.
    const TWalk walk = StartWalk(::dirfd(d), fields);
    snap.Processes.reserve(pids.size());
    for (qint64 pid : pids) {
        snap.Processes.emplace_back();
        // Each sample is built in place and dropped on failure, which keeps the list in pid order.
        if (!ReadAt(walk, pid, fields, snap.Processes.last(), hint))
            snap.Processes.removeLast();
    }
    ::closedir(d);
    return snap;
}

QList<TProcessSample> TProcessReader::ReadAll(unsigned fields, const TNameHint &hint) const
{
    // pfMachineTicks is cleared, so the whole-machine line is never read here.
    return Snapshot(fields & ~unsigned(pfMachineTicks), hint).Processes;
}

std::optional<TMachineTicks> TProcessReader::ReadMachineTicks() const
{
    QByteArray text;
    TCpuStat stat;
    if (!ReadPseudoFile(QByteArray(m_proc + "/stat").constData(), text) || !ParseCpuStat(text.constData(), text.size(), stat)) {
        WriteLog(QStringLiteral("TProcessReader.ReadMachineTicks"),
                 QStringLiteral("no cpu line in %1/stat").arg(procRoot()), logError);
        return std::nullopt;
    }
    // The CPU count is at least 1, even when no per-CPU lines were parsed.
    return TMachineTicks{stat.Total.Total(), qMax(int(stat.Cpus.size()), 1)};
}

