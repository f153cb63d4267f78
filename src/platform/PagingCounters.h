#pragma once

#include <QString>

// Cumulative paging counters of /proc/vmstat, cut to 32 bits the way the paging rates use
// them (differences are taken modulo 2^32, so a counter that wraps still gives its rate).
struct TPagingCounters
{
    quint32 PageFaults = 0;   // pgfault: all page faults
    quint32 Pages = 0;        // pgmajfault + pswpout: pages read or written for hard faults
    quint32 PagesInput = 0;   // pgmajfault: faults that had to read from disk
    quint32 PagesOutput = 0;  // pswpout: pages written out to swap
};

class TPagingReader
{
public:
    explicit TPagingReader(const QString &root = QStringLiteral("/"));
    // False, with the reason in *error, when /proc/vmstat cannot be read or lacks pgfault or
    // pgmajfault. A kernel without swap support has no pswpout; it counts as 0.
    bool Read(TPagingCounters &out, QString *error = nullptr) const;

private:
    QByteArray m_path;
};

// Parses the text of /proc/vmstat; false when pgfault or pgmajfault is missing.
bool ParseVmstat(const char *data, qsizetype size, TPagingCounters &out);
