#pragma once

// The process-wide shared state: the item list, the page state, the fixed texts and the menu
// entries. ConfigItems, CurrentPage, PageTitles and MenuEntries belong to the main thread; the
// fixed texts are published as an immutable snapshot that any thread may read.

#include "core/ItemModel.h"
#include "core/Snapshot.h"

#include <array>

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

extern TConfigArray ConfigItems;
extern qint32 CurrentPage;
extern TStringArray PageTitles;
extern TMenuEntries MenuEntries;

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
