#pragma once

#include <QtGlobal>

#include <array>

// Figures the program keeps about its own work, for the data server's metrics page. Any thread.

// Upper bounds, in seconds, of the buckets that passes of the collector are counted in; a last
// bucket without bound follows.
constexpr std::array<double, 12> CollectorPassBounds{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};

struct TPassHistogram
{
    // Passes that took at most the bound of each bucket (cumulative), then all passes.
    std::array<quint64, CollectorPassBounds.size() + 1> Cumulative{};
    quint64 Count = 0;
    double SumSeconds = 0;
};

// One complete pass of the collector over the items took `seconds`.
void RecordCollectorPass(double seconds);
TPassHistogram CollectorPasses();

// A configuration load has begun; the first load of the process is no reload.
void CountConfigLoad();
quint64 ConfigReloads();

// Forgets every figure (tests).
void ResetProgramStats();
