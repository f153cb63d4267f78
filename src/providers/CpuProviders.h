#pragma once

#include "core/ItemModel.h"
#include "platform/CpuStat.h"

// CPU: total and kernel load since the previous sample, with the system counters.
void GetCpuTimes(PConfigItem pItem);
// CPUUSAGE: load per logical processor ("filter", "maxrows").
void GetCpuUsage(PConfigItem pItem);
// CPUCOUNT: online logical processors and the sampler's counters.
void GetCpuCount(PConfigItem pItem);
// CORETEMP: the highest core temperature, from the published block or the hardware monitors.
void GetCoreTemp(PConfigItem pItem);

// The system-times baseline of the CPU item. Sample returns the busy and kernel percentages
// since the previous sample: 0 and 0 on the first sample and when no time elapsed; when a
// counter stepped backwards the result is 0 and 0, the step is logged and the baseline kept.
class TCpuLoadBaseline
{
public:
    // Busy and kernel percentages since the previous sample. A window shorter than
    // `minWindow` ticks (another CPU item moments ago) repeats the last figures and keeps the
    // baseline.
    void Sample(const TCpuTimes &times, quint64 minWindow, double &cpu, double &kernel);
    void Reset() { m_have = false; }

private:
    bool m_have = false;
    TCpuTimes m_last;
    double m_cpu = 0;
    double m_kernel = 0;
};

// Forgets the CPU baseline, the system counters' baseline and stops the sampler.
void StopCpuProviders();
