#include "config/Crc32.h"
#include "config/ItemLoader.h"
#include "config/ItemOptions.h"
#include "core/Logging.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"

#include <QRandomGenerator>

#include <list>
#include <unordered_map>
#include <vector>

namespace {

QString RandomText()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < 10; ++i)
        s += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return s;
}

// A copy of a global item for one page, with its own chain.
TConfigItem CopyGlobal(const TConfigItem &g, qint32 page)
{
    TConfigItem copy = g;
    copy.Page = page;
    // Each copy keeps histories of its own, made on its first feed.
    copy.ChartData.Charts.reset();
    copy.Crc32 = Crc32(RandomText());
    for (TConfigItem *to = &copy; to; to = to->Next.get()) {
        to->Control = nullptr;
        to->Image = nullptr;
    }
    return copy;
}

} // namespace

void SetGlobalItems()
{
    WriteLog(QStringLiteral("SetGlobalItems"), QString(), logDebug);
    TConfigArray moved;
    for (qsizetype i = 0; i < ConfigItems().size();) {
        const TConfigItem &item = ConfigItems().at(i);
        if (item.Active && OptionExists(item, QStringLiteral("global"))) {
            moved.append(item);
            ConfigItems().removeAt(i);
        } else {
            ++i;
        }
    }
    // The array is rebuilt in a list, so that an insertion costs the same wherever it lands,
    // and for each page the items that count for "the n-th item of the page" (Active, on that
    // page, template not Global) are kept in array order: a copy goes right before the n-th of
    // them. Inserting into the array itself cost a walk and a move of everything behind the
    // place, for every page and every global item.
    std::list<TConfigItem> list;
    const qsizetype pages = PageTitles().size();
    std::unordered_map<qint32, std::vector<std::list<TConfigItem>::iterator>> counted;
    const auto counts = [pages](const TConfigItem &item) {
        return item.Active && !item.Global && item.Page >= 1 && item.Page <= pages;
    };
    for (TConfigItem &item : ConfigItems()) {
        list.push_back(std::move(item));
        if (counts(list.back()))
            counted[list.back().Page].push_back(std::prev(list.end()));
    }
    ConfigItems().clear();
    try {
        for (const TConfigItem &g : moved) {
            const qint32 n = ItemOptionInt(g, QStringLiteral("global"), -2);
            if (n < -1)
                continue;
            for (qint32 page = 1; page <= pages; ++page) {
                if (n == -1) {
                    list.push_back(CopyGlobal(g, page));
                    if (counts(list.back()))
                        counted[page].push_back(std::prev(list.end()));
                } else if (n == 0) {
                    list.push_front(CopyGlobal(g, page));
                    if (counts(list.front())) {
                        auto &onPage = counted[page];
                        onPage.insert(onPage.begin(), list.begin());
                    }
                } else {
                    const auto found = counted.find(page);
                    if (found == counted.end() || found->second.size() < size_t(n))
                        continue;
                    auto &onPage = found->second;
                    const auto copy = list.insert(onPage[size_t(n) - 1], CopyGlobal(g, page));
                    if (counts(*copy))
                        onPage.insert(onPage.begin() + (n - 1), copy);
                }
            }
        }
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("SetGlobalItems"), QString(), e, logError);
    }
    ConfigItems().reserve(qsizetype(list.size()));
    for (TConfigItem &item : list)
        ConfigItems().append(std::move(item));
    // The originals are replaced by their copies.
    ClearConfig(moved);
}
