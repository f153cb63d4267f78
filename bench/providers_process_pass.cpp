// Cost of one collector pass of the process items over 1,000 live processes started here,
// beside the floor: one bare read of every /proc/PID/stat, measured in the same run.
//
//   BM_Floor_ReadEveryStat       list /proc and read every /proc/PID/stat once
//   BM_Pass_TopProcessCpu        a pass of TOPPROCESSCPU alone
//   BM_Pass_FourItems            a pass of TOPPROCESSCPU, TOPPROCESSMEM, TOPPROCESSPF and PROCESSMEM
//   BM_Pass_ProcessCount         a pass of PROCESSCOUNT alone (the walk of every descriptor table)
//   BM_Pass_FiveItems            the four items and PROCESSCOUNT
//
// Each pass benchmark also reads the floor once per pass and reports the ratio of their
// processor times ("x_floor"); the floor's own figure is in "floor_ms".
//
// The passes run on a table of their own whose clock moves one second per pass, as the
// collector's passes do, so each pass walks /proc once and the items keep their baselines
// from one pass to the next.

#include "core/Catalogue.h"
#include "core/OptionStore.h"
#include "providers/ProcNetDriveProviders.h"
#include "providers/ProcessCount.h"
#include "providers/ProcessMonitor.h"
#include "providers/ProcessTable.h"
#include "providers/TopProcessCpu.h"
#include "providers/TopProcessMem.h"
#include "providers/TopProcessPf.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ChildCount = 1000;
// Children that stay copies of this program, so that PROCESSMEM (keyed on this program's
// name) follows a few processes, as it does on a desktop; the others run sleep.
constexpr int SameProgramChildren = 8;

// The live processes, started once and killed at exit (or with this process).
class TChildren
{
public:
    TChildren()
    {
        const pid_t parent = ::getpid();
        for (int i = 0; i < ChildCount; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(0);
                if (i >= SameProgramChildren)
                    ::execl("/bin/sleep", "sleep", "3600", static_cast<char *>(nullptr));
                for (;;)
                    ::pause();
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
        ::usleep(500 * 1000); // the execs settle
    }
    ~TChildren()
    {
        for (pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    size_t Count() const { return m_pids.size(); }

private:
    std::vector<pid_t> m_pids;
};

TChildren &Children()
{
    static TChildren children;
    return children;
}

QString OwnName()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), -1);
}

TConfigItem Item(const char *keyword, std::initializer_list<std::pair<const char *, const char *>> options)
{
    static const bool registered = [] {
        RegisterProcNetDriveProviders();
        return true;
    }();
    Q_UNUSED(registered);
    TConfigItem item = GetItemTemplate(QString::fromLatin1(keyword));
    for (const auto &o : options)
        SetOption(item, QString::fromLatin1(o.first), Variant(QString::fromLatin1(o.second)));
    return item;
}

// The items of one configuration and their table; Run is one collector pass.
class TPass
{
public:
    enum : unsigned { Cpu = 1, Mem = 2, Pf = 4, Info = 8, Count = 16 };

    explicit TPass(unsigned items) : m_items(items)
    {
        m_info = Item("PROCESSMEM", {});
        SetOption(m_info, QStringLiteral("key"), Variant(OwnName()));
        // The first passes learn what the items ask for; a running program is past them.
        for (int i = 0; i < 3; ++i)
            Run();
    }

    void Run()
    {
        m_now += 1000;
        if (m_items & Cpu)
            m_cpuList.Collect(m_cpu, m_table);
        if (m_items & Mem)
            CollectTopProcessMem(m_mem, m_table);
        if (m_items & Pf)
            m_pfList.Collect(m_pf, m_table);
        if (m_items & Info)
            m_monitors.Collect(m_info, m_table);
        if (m_items & Count)
            CollectProcessCount(m_count, m_table);
    }

    quint64 Walks() const { return m_table.Walks(); }
    // The rows PROCESSMEM found: the threads of the processes it follows.
    quint64 FollowedThreads() const
    {
        return m_info.RawData.RawValues.isEmpty() ? 0 : m_info.RawData.RawValues.at(0).at(6).toUInt64();
    }

private:
    const unsigned m_items;
    quint64 m_now = 1000000;
    TProcessTable m_table{TProcessReader(), [this] { return m_now; }};
    TTopProcessCpuList m_cpuList;
    TTopProcessPfList m_pfList;
    TProcessMonitors m_monitors;
    TConfigItem m_cpu = Item("TOPPROCESSCPU", {{"maxrows", "5"}});
    TConfigItem m_mem = Item("TOPPROCESSMEM", {{"maxrows", "5"}, {"counter", "pu"}});
    TConfigItem m_pf = Item("TOPPROCESSPF", {{"maxrows", "5"}});
    TConfigItem m_info;
    TConfigItem m_count = Item("PROCESSCOUNT", {});
};

int ProcessesNow()
{
    int n = 0;
    DIR *d = ::opendir("/proc");
    while (const dirent *e = d ? ::readdir(d) : nullptr)
        n += e->d_name[0] >= '1' && e->d_name[0] <= '9';
    if (d)
        ::closedir(d);
    return n;
}

double ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// This thread's processor time in user space so far.
double ThreadUserMs()
{
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec) / 1e3;
}

// One bare read of every /proc/PID/stat; the number of files read.
int ReadEveryStat()
{
    char path[300];
    char buf[4096];
    int files = 0;
    DIR *d = ::opendir("/proc");
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        benchmark::DoNotOptimize(::read(fd, buf, sizeof buf));
        ::close(fd);
        ++files;
    }
    ::closedir(d);
    return files;
}

void BM_Floor_ReadEveryStat(benchmark::State &state)
{
    Children();
    int files = 0;
    for (auto _ : state)
        files = ReadEveryStat();
    state.counters["processes"] = files;
}
BENCHMARK(BM_Floor_ReadEveryStat)->Unit(benchmark::kMillisecond);

// Passes of `items`; beside each pass (outside its timing) the floor is read once, so that
// "x_floor", the processor time of the passes over that of the floor, compares the two under
// the same load.
void RunPasses(benchmark::State &state, unsigned items)
{
    Children();
    TPass pass(items);
    const quint64 walksBefore = pass.Walks();
    double passMs = 0, floorMs = 0, userMs = 0;
    for (auto _ : state) {
        const double u0 = ThreadUserMs();
        const double t0 = ThreadCpuMs();
        pass.Run();
        const double t1 = ThreadCpuMs();
        userMs += ThreadUserMs() - u0;
        state.PauseTiming();
        const double t2 = ThreadCpuMs();
        ReadEveryStat();
        floorMs += ThreadCpuMs() - t2;
        passMs += t1 - t0;
        state.ResumeTiming();
    }
    state.counters["processes"] = ProcessesNow();
    state.counters["walks_per_pass"] = double(pass.Walks() - walksBefore) / double(state.iterations());
    state.counters["floor_ms"] = floorMs / double(state.iterations());
    state.counters["x_floor"] = floorMs > 0 ? passMs / floorMs : 0.0;
    // The part of a pass spent outside the kernel (parsing, names, ranking).
    state.counters["user_ms"] = userMs / double(state.iterations());
    if (items & TPass::Info)
        state.counters["processmem_threads"] = double(pass.FollowedThreads());
}

void BM_Pass_TopProcessCpu(benchmark::State &state)
{
    RunPasses(state, TPass::Cpu);
}
BENCHMARK(BM_Pass_TopProcessCpu)->Unit(benchmark::kMillisecond);

void BM_Pass_FourItems(benchmark::State &state)
{
    RunPasses(state, TPass::Cpu | TPass::Mem | TPass::Pf | TPass::Info);
}
BENCHMARK(BM_Pass_FourItems)->Unit(benchmark::kMillisecond);

void BM_Pass_ProcessCount(benchmark::State &state)
{
    RunPasses(state, TPass::Count);
}
BENCHMARK(BM_Pass_ProcessCount)->Unit(benchmark::kMillisecond);

void BM_Pass_FiveItems(benchmark::State &state)
{
    RunPasses(state, TPass::Cpu | TPass::Mem | TPass::Pf | TPass::Info | TPass::Count);
}
BENCHMARK(BM_Pass_FiveItems)->Unit(benchmark::kMillisecond);

} // namespace
