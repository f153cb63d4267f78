#include "config/ConfigHooks.h"
#include "config/Crc32.h"
#include "config/ItemLoader.h"
#include "config/ItemOptions.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"

#include <QRandomGenerator>

namespace {

QString RandomText()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < 10; ++i)
        s += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return s;
}

// A copy of a global item for one page, with its own chain and controls.
TConfigItem CopyGlobal(const TConfigItem &g, qint32 page)
{
    const auto &copyControl = ConfigHooks().CopyControl;
    TConfigItem copy = g;
    copy.Page = page;
    copy.ChartData.Charts.clear();
    copy.Crc32 = Crc32(RandomText());
    const TConfigItem *from = &g;
    for (TConfigItem *to = &copy; to; to = to->Next.get(), from = from->Next.get()) {
        to->Control = nullptr;
        to->Image = nullptr;
        if (copyControl && from->Control)
            copyControl(*from, *to);
    }
    return copy;
}

} // namespace

void SetGlobalItems()
{
    WriteLog(QStringLiteral("SetGlobalItems"), QString(), logDebug);
    TConfigArray moved;
    try {
        for (qsizetype i = 0; i < ConfigItems.size();) {
            const TConfigItem &item = ConfigItems.at(i);
            if (item.Active && OptionExists(item, QStringLiteral("global"))) {
                moved.append(item);
                ConfigItems.removeAt(i);
            } else {
                ++i;
            }
        }
        for (const TConfigItem &g : moved) {
            const qint32 n = ItemOptionInt(g, QStringLiteral("global"), -2);
            for (qint32 page = 1; page <= PageTitles.size(); ++page) {
                if (n == -1) {
                    ConfigItems.append(CopyGlobal(g, page));
                } else if (n >= 0) {
                    qsizetype at = n == 0 ? 0 : -1;
                    qint32 count = 0;
                    for (qsizetype i = 0; at < 0 && i < ConfigItems.size(); ++i) {
                        const TConfigItem &item = ConfigItems.at(i);
                        if (item.Page == page && item.Active && !item.Global && ++count == n)
                            at = i;
                    }
                    if (at >= 0)
                        ConfigItems.insert(at, CopyGlobal(g, page));
                }
            }
        }
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("SetGlobalItems"), QString(), e, logError);
    }
    // The originals are replaced by their copies.
    const auto &freeCharts = ConfigHooks().FreeCharts;
    for (TConfigItem &g : moved) {
        if (!g.ChartData.Charts.isEmpty() && freeCharts)
            freeCharts(g);
    }
    ClearConfig(moved);
}
