/*
 * Polls every 200 ms until each active item that has a provider shows a collection time, or 30 s
 * have passed since the start. It then exports all items once through the resolved template. The
 * written path goes to stdout and the event loop ends with 0; if no path comes back, a message
 * goes to stderr and the loop ends with 1.
 */
#include "app/HeadlessExport.h"

#include "core/Logging.h"
#include "core/SharedState.h"
#include "core/Ticks.h"
#include "exchange/Export.h"
#include "exchange/SampleTemplates.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int PollMs = 200;
constexpr quint64 WaitLimitMs = 30000;

// With no items loaded yet this is false, so the export waits instead of writing an empty set.
bool AllCollected()
{
    if (ConfigItems().isEmpty())
        return false;
    for (const TConfigItem &item : ConfigItems())
        if (item.Active && item.Proc && !(item.RawData.CollectedTime > 0))
            return false;
    return true;
}
} // namespace

void StartHeadlessExport(const QString &templateName)
{
    const quint64 start = TickCount64();
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(PollMs);
    QObject::connect(timer, &QTimer::timeout, [timer, templateName, start] {
        if (!AllCollected() && TickCount64() - start < WaitLimitMs)
            return;
        // The timer is stopped before exporting, so no later tick runs the export a second time.
        timer->stop();
        const QString path = ExportToFile(ResolveTemplatePath(templateName), ConfigItems());
        if (path.isEmpty()) {
            std::fprintf(stderr, "Orvane: nothing exported with %s (see the log)\n", templateName.toLocal8Bit().constData());
        } else {
            std::fprintf(stdout, "%s\n", path.toLocal8Bit().constData());
        }
        std::fflush(stdout);
        QCoreApplication::exit(path.isEmpty() ? 1 : 0);
    });
    timer->start();
}
