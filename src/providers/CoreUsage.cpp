/*
 * Implements the per-processor load sampler. The process-wide TCoreUsage reads proc/stat under its
 * root and keeps each counter's last window-end times and last measured percentage. New samples
 * become busy percentages through BusyPercent. Each public call takes the mutex and starts the
 * sampler lazily through StartLocked, so Count at program start fixes the counters and the
 * baseline that Collect later measures against. Stop clears them so the next call starts again.
 */
#include "providers/CoreUsage.h"

#include "core/Logging.h"

double BusyPercent(const TCpuTimes &previous, const TCpuTimes &current)
{
    // The unsigned difference is reinterpreted as signed, so a counter that stepped back gives a
    // negative delta rather than a huge one. Example: 1000 elapsed ticks with 250 idle gives 75.
    const double total = double(qint64(current.Total() - previous.Total()));
    const double idle = double(qint64(current.IdleAll() - previous.IdleAll()));
    if (total <= 0)
        return 0;
    return qBound(0.0, (total - idle) * 100.0 / total, 100.0);
}

TCoreUsage &CoreUsage()
{
    // Function-local static: built on first use and shared by every caller.
    static TCoreUsage usage;
    return usage;
}

TCoreUsage::TCoreUsage(const QString &root) : m_root(root), m_stat(root) {}

bool TCoreUsage::StartLocked()
{
    if (m_started)
        return true;
    // Cleared before the read, so a failed start leaves no counters and m_started false, and the
    // next call tries again.
    m_cpus.clear();
    m_last.clear();
    m_values.clear();
    WriteLog(QStringLiteral("CoreUsage.Start"), m_root, logDebug);
    TCpuStat stat;
    QString error;
    if (!m_stat.Read(stat, &error)) {
        WriteLog(QStringLiteral("CoreUsage.Start"), error, logError);
        return false;
    }
    // The first sample is the baseline, so that the next collection yields a rate.
    for (const TCpuLine &line : stat.Cpus) {
        // A processor number seen twice keeps only its first line.
        if (m_cpus.contains(line.Cpu))
            continue;
        WriteLog(QStringLiteral("CoreUsage.Start"), QStringLiteral("cpu%1").arg(line.Cpu), logDebug);
        m_cpus.append(line.Cpu);
        m_last.append(line.Times);
        m_values.append(std::nullopt);
    }
    m_started = true;
    return true;
}

QList<double> TCoreUsage::Collect()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<double> values;
    if (!StartLocked() || m_cpus.isEmpty())
        return values;
    TCpuStat stat;
    QString error;
    if (!m_stat.Read(stat, &error)) {
        WriteLog(QStringLiteral("CoreUsage.Collect"), error, logError);
        return values;
    }
    values.resize(m_cpus.size(), 0.0);
    for (qsizetype k = 0; k < m_cpus.size(); ++k) {
        // The lines normally keep their order; look further only when a processor went away.
        const TCpuLine *line = nullptr;
        // Fast path: the same position still holds the same processor as at the start.
        if (k < stat.Cpus.size() && stat.Cpus[k].Cpu == m_cpus[k]) {
            line = &stat.Cpus[k];
        } else {
            for (const TCpuLine &l : stat.Cpus) {
                if (l.Cpu == m_cpus[k]) {
                    line = &l;
                    break;
                }
            }
        }
        if (!line)
            continue; // offline now: 0 until it returns
        const quint64 before = m_last[k].Total(), now = line->Times.Total();
        // The now >= before test guards the subtraction. A counter that stepped back falls through
        // and is measured, and BusyPercent clamps the result.
        if (now >= before && now - before < MinShareWindowTicks) {
            // Moments after the last window: its figure stands; before any window, there is
            // none and the collection gives no values.
            if (!m_values[k])
                return {};
            values[k] = *m_values[k];
            continue;
        }
        values[k] = BusyPercent(m_last[k], line->Times);
        // The window end moves only when a figure is measured, so short windows add up until the
        // next measurement.
        m_last[k] = line->Times;
        m_values[k] = values[k];
    }
    return values;
}

int TCoreUsage::Count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    StartLocked();
    // m_started stays false when StartLocked failed, which gives 0.
    return m_started ? int(m_cpus.size()) : 0;
}

void TCoreUsage::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    WriteLog(QStringLiteral("CoreUsage.Stop"), QString(), logDebug);
    m_started = false;
    m_cpus.clear();
    m_last.clear();
    m_values.clear();
}
