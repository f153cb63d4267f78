#include "engine/ProcThread.h"

#include "core/Logging.h"
#include "core/WorkStop.h"
#include "engine/Processing.h"

#include <thread>

TProcThread::TProcThread(const TConfigItem &item) : m_item(item)
{
    // The worker's copy must not keep its own worker alive.
    m_item.ProcThread.reset();
}

std::shared_ptr<TProcThread> TProcThread::Start(const TConfigItem &item)
{
    std::shared_ptr<TProcThread> worker(new TProcThread(item));
    try {
        std::thread([worker] { worker->Execute(); }).detach();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TProcThread"), item.uid, e, logError);
        worker->m_finished = true;
    }
    return worker;
}

void TProcThread::Execute()
{
    // A provider that waits (a command) gives up once the collector abandons this run.
    const TWorkStopScope stop([this] { return Abandoned(); });
    DoProc(m_item);
    m_finished = true;
}

TConfigItem TProcThread::TakeItem()
{
    return m_item;
}
