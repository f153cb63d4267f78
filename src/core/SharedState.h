#pragma once

// The process-wide shared state: the item list, the page state, the fixed texts and the menu
// entries. ConfigItems, CurrentPage, PageTitles and MenuEntries belong to the main thread: their
// accessors assert that (in builds with assertions); another thread hands its work over with
// RunOnMainThread. The fixed texts are published as an immutable snapshot that any thread may
// read.

#include "core/ItemModel.h"
#include "core/Snapshot.h"

#include <QtGlobal>

#include <array>
#include <thread>

struct TTextStrings
{
    QString noresults = QStringLiteral("<n/a>");
    QString error = QStringLiteral("[error]");
    QString nullResult = QStringLiteral("<null>");
    QString unknown = QStringLiteral("Unknown");
    QString executing = QStringLiteral("<executing>");
    QString navPrevious = QStringLiteral("Previous Page");
    QString navHome = QStringLiteral("Home Page");
    QString navNext = QStringLiteral("Next Page");
};

constexpr int MenuEntryCount = 9;
using TMenuEntries = std::array<TMenuEntry, MenuEntryCount>;

namespace shared_state {
struct TMainThreadState
{
    TConfigArray configItems;
    qint32 currentPage = -1;
    TStringArray pageTitles;
    TMenuEntries menuEntries;
};
extern TMainThreadState state;
// The thread that started the program (static initialisation runs on it).
extern const std::thread::id mainThread;

inline TMainThreadState &Checked()
{
    Q_ASSERT_X(std::this_thread::get_id() == mainThread, "shared state", "touched outside the main thread");
    return state;
}
} // namespace shared_state

// The items of the loaded configuration, in configuration order (global items copied onto
// every page).
inline TConfigArray &ConfigItems() { return shared_state::Checked().configItems; }
// The page shown, from 1; -1 before the first load has chosen one.
inline qint32 &CurrentPage() { return shared_state::Checked().currentPage; }
// The page titles, one per page.
inline TStringArray &PageTitles() { return shared_state::Checked().pageTitles; }
inline TMenuEntries &MenuEntries() { return shared_state::Checked().menuEntries; }

// The fixed texts in force; take one snapshot per use.
std::shared_ptr<const TTextStrings> TextStrings();
void PublishTextStrings(const TTextStrings &strings);

// The nine fixed menu entries with their default captions, all disabled.
TMenuEntries DefaultMenuEntries();
// Restores PageTitles to the single entry "Home Page".
void ResetPageTitles();
// The most pages a configuration may have; a higher PAGE directive is taken as this page.
constexpr qint32 MaxPages = 1000;
// Makes `page` the displayed page; a page that does not exist gives the nearest one that does
// (logged).
void ShowInitialPage(qint32 page);

// The first item whose uid equals `uid` exactly; nullptr when `uid` is empty or unknown.
PConfigItem FindItemByUid(const QString &uid);
