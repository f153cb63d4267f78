/*
 * Defines the main-thread state with its starting values and records the thread that runs static
 * initialisation. The fixed texts are kept in a snapshot. The helpers that reset page titles,
 * choose the start page and find items go through the main-thread accessors.
 */
#include "core/SharedState.h"

#include "core/Logging.h"

#include <algorithm>

namespace shared_state {
// Starts with no items, page -1, the single title "Home Page" and the default menu, which is the
// state ResetPageTitles and ShowInitialPage expect before a load.
TMainThreadState state{TConfigArray(), -1, TStringArray{QStringLiteral("Home Page")}, DefaultMenuEntries()};
// Taken during static initialisation, which is why the thread that started the program counts as
// the main thread.
const std::thread::id mainThread = std::this_thread::get_id();
} // namespace shared_state

namespace {
TSnapshot<TTextStrings> &TextSnapshot()
{
    // Created on first use, so readers get a default TTextStrings until the first publish.
    static TSnapshot<TTextStrings> s;
    return s;
}
} // namespace

std::shared_ptr<const TTextStrings> TextStrings()
{
    return TextSnapshot().get();
}

void PublishTextStrings(const TTextStrings &strings)
{
    TextSnapshot().publish(strings);
}

TMenuEntries DefaultMenuEntries()
{
    return TMenuEntries{{
        {false, 0, QStringLiteral("menu-export"), QStringLiteral("Export")},
        {false, 0, QStringLiteral("menu-ini"), QStringLiteral("Select Config")},
        {false, 102, QStringLiteral("menu-configuration"), QStringLiteral("Edit Configuration")},
        {false, 101, QStringLiteral("menu-reload"), QStringLiteral("Reload")},
        {false, 107, QStringLiteral("menu-log"), QStringLiteral("Open Log File")},
        {false, 104, QStringLiteral("menu-manual"), QStringLiteral("Read Manual")},
        {false, 108, QStringLiteral("menu-wmode"), QStringLiteral("Start W Mode")},
        {false, 105, QStringLiteral("menu-about"), QStringLiteral("About Orvane")},
        {false, 106, QStringLiteral("menu-quit"), QStringLiteral("Quit")},
    }};
}

void ResetPageTitles()
{
    PageTitles() = TStringArray{QStringLiteral("Home Page")};
}

void ShowInitialPage(qint32 page)
{
    // With no titles the range is still 1 to 1. For example, with three titles page 7 gives 3 and
    // a warning, and page 0 gives 1.
    const qint32 last = qint32(std::max<qsizetype>(PageTitles().size(), 1));
    CurrentPage() = std::clamp(page, 1, last);
    if (CurrentPage() != page)
        WriteLog(QStringLiteral("ShowInitialPage"),
                 QStringLiteral("initial-page %1 does not exist; page %2 shown").arg(page).arg(CurrentPage()), logWarn);
}

PConfigItem FindItemByUid(const QString &uid)
{
    if (uid.isEmpty())
        return nullptr;
    for (TConfigItem &item : ConfigItems()) {
        // The comparison is exact and case-sensitive, and the result points at the element inside
        // ConfigItems.
        if (item.uid == uid)
            return &item;
    }
    return nullptr;
}
