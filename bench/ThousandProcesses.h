/*
 * Builds a throwaway /proc-like tree under a temporary directory, so that readers can be pointed
 * at root() instead of the real /proc. The constructor writes the whole tree at once. It starts
 * with a system-wide stat file, then adds pids 1000 to 1999, each with a stat line, a
 * NUL-separated cmdline, a comm file and an exe symlink. Write failures are ignored. The tree
 * lasts as long as the object, because QTemporaryDir removes it when it is destroyed.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A /proc tree of 1000 processes with the files a real /proc offers for them (stat, cmdline,
// comm, exe; no statm or fd folders).
class TThousandProcesses
{
public:
    TThousandProcesses()
    {
        const QString proc = m_dir.path() + QStringLiteral("/proc");
        QDir().mkpath(proc);
        // A system-wide cpu line and a btime line, so readers that parse the top-level stat find
        // both.
        Write(proc + QStringLiteral("/stat"), "cpu  100000 0 50000 800000 0 0 0 0 0 0\nbtime 1700000000\n");
        for (int i = 0; i < 1000; ++i) {
            const qint64 pid = 1000 + i;
            const QString d = proc + QStringLiteral("/%1").arg(pid);
            QDir().mkpath(d);
            // Names cycle through 37 values, so many processes share a name; for example, i = 40
            // gives "worker3".
            const QByteArray name = "worker" + QByteArray::number(i % 37);
            // Follows the proc(5) field order: pid, comm, state, ppid 1, then pgrp and session
            // equal to the pid, minflt i*10, utime i*3, stime i and starttime 5000+i. For example,
            // i = 5 gives pid 1005, utime 15, stime 5 and starttime 5005.
            Write(d + QStringLiteral("/stat"),
                  QStringLiteral("%1 (%2) S 1 %1 %1 0 -1 4194304 %3 0 2 0 %4 %5 0 0 20 0 4 0 %6 100000000 2000 "
                                 "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n")
                      .arg(pid).arg(QString::fromLatin1(name)).arg(i * 10).arg(i * 3).arg(i).arg(5000 + i)
                      .toUtf8());
            // Arguments are separated and terminated by NUL, as in the real cmdline.
            Write(d + QStringLiteral("/cmdline"), "/usr/bin/" + name + '\0' + "--serve" + '\0');
            Write(d + QStringLiteral("/comm"), name + '\n');
            // The link target need not exist; a dangling symlink still answers readlink.
            QFile::link(QStringLiteral("/usr/bin/") + QString::fromLatin1(name), d + QStringLiteral("/exe"));
        }
    }
    // Returns the parent of "proc", so callers append "/proc" themselves.
    QString root() const { return m_dir.path(); }

private:
    static void Write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(data);
    }
    QTemporaryDir m_dir;
};
