/*
 * Builds a fake Linux /proc folder inside a temporary directory and rewrites parts of it on
 * demand. The constructor creates proc/sys/fs, setCpuTotal writes the aggregate cpu line of
 * proc/stat, put writes or replaces one process's stat, status, statm, comm, cmdline and fd
 * entries, and remove deletes a process folder. Every file goes through write, which truncates the
 * old content, so calling put twice leaves only the second state. The folder and everything in it
 * is deleted when the object is destroyed.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

// A /proc tree in a temporary folder that a test rewrites between two samples.
class TFakeProcTree
{
public:
    // One process as put lays it out: its counters go into the stat line, its memory figures into
    // status and statm, and fds sets how many fd entries exist.
    struct Proc
    {
        qint64 pid = 0;
        QString name;
        quint64 start = 0;
        quint64 utime = 0;
        quint64 stime = 0;
        quint64 minflt = 0;
        quint64 majflt = 0;
        int threads = 1;
        quint64 rssKb = 0; // 0: no memory lines (kernel thread)
        quint64 anonKb = 0;
        quint64 swapKb = 0;
        int fds = 0;
    };

    TFakeProcTree() { QDir(root()).mkpath(QStringLiteral("proc/sys/fs")); }
    QString root() const { return m_dir.path(); }

    void setCpuTotal(quint64 ticks)
    {
        // Spread the total over the fields that count; guest fields are inside user.
        const quint64 user = ticks / 4, system = ticks / 4, idle = ticks - user - system;
        // For 10 ticks this gives user 2, system 2 and idle 6, so the three always add up to
        // exactly ticks; in the standard cpu line layout, 77 lands in the guest field.
        write(QStringLiteral("proc/stat"),
              QStringLiteral("cpu  %1 0 %2 %3 0 0 0 0 77 0\n").arg(user).arg(system).arg(idle).toUtf8());
    }

    void put(const Proc &p)
    {
        const QString d = QStringLiteral("proc/%1").arg(p.pid);
        QDir(root()).mkpath(d + QStringLiteral("/fd"));
        // The fields follow the standard /proc/<pid>/stat order, so minflt, majflt, utime, stime,
        // the thread count and the start time each sit where a real reader looks for them.
        write(d + QStringLiteral("/stat"),
              QStringLiteral("%1 (%2) S 1 %1 %1 0 -1 4194304 %3 0 %4 0 %5 %6 0 0 20 0 %7 0 %8 1000 10 0\n")
                  .arg(p.pid).arg(p.name).arg(p.minflt).arg(p.majflt).arg(p.utime).arg(p.stime).arg(p.threads)
                  .arg(p.start).toUtf8());
        QString status = QStringLiteral("Name:\t%1\n").arg(p.name);
        // With rssKb at 0, status holds only the Name line, so a reader finds no memory lines at
        // all for that process.
        if (p.rssKb)
            status += QStringLiteral("VmRSS:\t%1 kB\nRssAnon:\t%2 kB\nVmSwap:\t%3 kB\n").arg(p.rssKb).arg(p.anonKb).arg(p.swapKb);
        write(d + QStringLiteral("/status"), status.toUtf8());
        // statm counts pages of this machine, as the reader expects of a tree without its own.
        const quint64 page = quint64(::sysconf(_SC_PAGESIZE));
        // This converts kB to pages of the running machine and drops any partial page: with
        // 4096-byte pages, rssKb 10 gives 10240 / 4096 = 2 pages.
        const quint64 resident = p.rssKb * 1024 / page, anon = p.anonKb * 1024 / page;
        // The statm fields are size (twice the resident count), resident, shared (resident minus
        // anon), text, lib, data (anon) and dt; a process with no memory gets all zeros.
        write(d + QStringLiteral("/statm"), p.rssKb ? QStringLiteral("%1 %2 %3 10 0 %4 0\n")
                                                          .arg(resident * 2).arg(resident).arg(resident - anon).arg(anon)
                                                          .toUtf8()
                                                    : QByteArray("0 0 0 0 0 0 0\n"));
        write(d + QStringLiteral("/comm"), p.name.toUtf8() + '\n');
        // The command line ends in a NUL byte, as in the real /proc layout, and holds only the
        // name.
        write(d + QStringLiteral("/cmdline"), p.name.toUtf8() + '\0');
        QDir fd(root() + QLatin1Char('/') + d + QStringLiteral("/fd"));
        // Clearing old entries first lets a second put lower the fd count between two samples;
        // without it, entries left over from the previous call would still be counted.
        for (const QString &e : fd.entryList(QDir::Files | QDir::System))
            fd.remove(e);
        for (int i = 0; i < p.fds; ++i)
            write(d + QStringLiteral("/fd/%1").arg(i), "");
    }

    // Deletes the whole process folder, so a later sample sees the process as gone.
    void remove(qint64 pid) { QDir(root() + QStringLiteral("/proc/%1").arg(pid)).removeRecursively(); }

private:
    // If the file cannot be opened, for example because its folder was never created, nothing is
    // written and nothing is reported; put creates the folders it needs before writing.
    void write(const QString &rel, const QByteArray &data)
    {
        QFile f(root() + QLatin1Char('/') + rel);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(data);
    }
    // The root of the tree; its files and folders are removed when the fixture is destroyed.
    QTemporaryDir m_dir;
};
