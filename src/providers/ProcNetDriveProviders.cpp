#include "providers/ProcNetDriveProviders.h"

#include "core/Catalogue.h"
#include "providers/ProcessCount.h"
#include "providers/ProcessMonitor.h"
#include "providers/TopProcessCpu.h"
#include "providers/TopProcessMem.h"
#include "providers/TopProcessPf.h"

void RegisterProcNetDriveProviders()
{
    RegisterItemProvider(QStringLiteral("PROCESSCOUNT"), GetProcessCount);
    RegisterItemProvider(QStringLiteral("TOPPROCESSCPU"), GetTopProcessCpu);
    RegisterItemProvider(QStringLiteral("TOPPROCESSMEM"), GetTopProcessMem);
    RegisterItemProvider(QStringLiteral("TOPPROCESSPF"), GetTopProcessPf);
    RegisterItemProvider(QStringLiteral("PROCESSMEM"), GetProcessMemory);
}
