/*
 * Renders the window to a PNG file without showing it. RenderToPicture starts the window front end
 * and runs a local event loop. On each tick after the first load, it checks CurrentPageCollected,
 * which is true once every active item with a provider on the current page has been collected
 * once. The loop stops then, or when the timeout passes. The cycle is shut down and the form's
 * rendered picture is written out.
 */
#include "display/RenderPicture.h"

#include "core/Logging.h"
#include "core/SharedState.h"
#include "display/MainForm.h"
#include "display/WindowFrontEnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageWriter>

#include <cstdio>

bool CurrentPageCollected()
{
    for (const TConfigItem &item : ConfigItems()) {
        if (!item.Active || item.Page != CurrentPage() || !item.Proc)
            continue;
        // A ProcLastUpdate of 0 means the item was never collected, and a single such item keeps
        // the page incomplete.
        if (item.ProcLastUpdate == 0)
            return false;
    }
    return true;
}

int RenderToPicture(const QString &fileName, TCycleServices services, int timeoutMs)
{
    WriteLog(QStringLiteral("RenderToPicture"), fileName, logUI);
    if (fileName.isEmpty() || fileName.endsWith(QLatin1Char('/'))) {
        std::fprintf(stderr, "Orvane: -render needs a file name: -render=FILE.png\n");
        return 1;
    }
    TWindowFrontEnd frontEnd(false, services);
    TOrvaneMainForm &form = frontEnd.Form();
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    QObject::connect(&form, &TOrvaneMainForm::ticked, &loop, [&] {
        // The frame just painted holds every value merged so far: merges run on this thread.
        if (frontEnd.Cycle().TickOfLastLoad == 0)
            return;
        if (CurrentPageCollected()) {
            loop.quit();
        } else if (clock.elapsed() > timeoutMs) {
            timedOut = true;
            loop.quit();
        }
    });
    frontEnd.Start();
    loop.exec();
    // Disconnecting before Shutdown stops further ticks from reaching the lambda, which refers to
    // variables local to this function.
    QObject::disconnect(&form, &TOrvaneMainForm::ticked, &loop, nullptr);
    frontEnd.Cycle().Shutdown();
    if (timedOut)
        std::fprintf(stderr, "Orvane: not every item was collected within %d s; rendering what there is.\n",
                     timeoutMs / 1000);
    const QImage picture = form.RenderPicture();
    QImageWriter writer(fileName, "png");
    // A null picture and a failed write both return 1, with the reason printed to stderr and
    // written to the log.
    if (picture.isNull() || !writer.write(picture)) {
        const QString why = picture.isNull() ? QStringLiteral("nothing was painted") : writer.errorString();
        std::fprintf(stderr, "Orvane: cannot write %s: %s\n", fileName.toLocal8Bit().constData(),
                     why.toLocal8Bit().constData());
        WriteLog(QStringLiteral("RenderToPicture"), fileName + QStringLiteral(": ") + why, logError);
        return 1;
    }
    return 0;
}
