#pragma once

#include <QString>

#include <atomic>

// One memory status snapshot, all in bytes: the physical pair, the commit pair that plays
// the page file, and the program's own user address space.
struct TMemoryStatus
{
    quint64 TotalPhys = 0;
    quint64 AvailPhys = 0;
    quint64 TotalPageFile = 0; // MemTotal + SwapTotal: what can be committed
    quint64 AvailPageFile = 0; // the commit total less Committed_AS, never below 0
    quint64 TotalVirtual = 0;  // size of the user address space
    quint64 AvailVirtual = 0;  // TotalVirtual less the process's VmSize
    quint64 Committed = 0;     // Committed_AS: what all processes have committed
    quint64 Cache = 0;         // Cached: the page cache
};

// The fields of /proc/meminfo the snapshot uses, in bytes.
struct TMemInfo
{
    quint64 MemTotal = 0;
    quint64 MemAvailable = 0;
    quint64 SwapTotal = 0;
    quint64 CommittedAs = 0;
    quint64 Cached = 0;
    bool HasMemTotal = false;
};

// Parses the text of /proc/meminfo. Kernels before 3.14 lack MemAvailable; then free,
// buffers and page cache stand in for it.
TMemInfo ParseMemInfo(const char *data, qsizetype size);

class TMemoryReader
{
public:
    explicit TMemoryReader(const QString &root = QStringLiteral("/"));
    // False, with the reason in *error, when /proc/meminfo cannot be read or has no
    // MemTotal. The virtual pair stays 0 when the process's own figures cannot be read.
    bool Read(TMemoryStatus &out, QString *error = nullptr) const;

private:
    QByteArray m_meminfoPath;
    QByteArray m_statmPath;
    QString m_mapsPath;
    mutable std::atomic<quint64> m_addressSpace{0}; // looked up on the first Read
};

// The size of the user address space: the end of the process's stack mapping rounded up to
// a power of two (the kernel puts the stack just below the top of user space), capped by a
// finite RLIMIT_AS when `limit` is given. 0 when /proc/self/maps shows no stack.
quint64 UserAddressSpaceSize(const QString &mapsPath, quint64 limit = 0);
