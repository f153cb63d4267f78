#pragma once

// The pages of the loaded configuration and which one is shown. The page state itself lives in
// the shared state (CurrentPage, PageTitles); everything that asks about pages or changes the
// page goes through here, so that numbers out of range are handled in one place. Page numbers
// count from 1, page indexes (the menu's, the buttons') from 0. Main thread, except the pure
// rules, which take their inputs as arguments.

#include <QString>

#include <optional>

// Directions of a step (the navigation buttons' tags).
enum TPageStep { psPrevious = 0, psHome = 1, psNext = 2 };

// The number of pages (at least 1 once a configuration is loaded).
int PageCount();
// The title of page `page` (from 1); empty for a page that does not exist.
QString PageTitle(int page);
// The index of the page shown; -1 before a load has chosen one or when it lies outside the
// pages.
int ShownPageIndex();

// The index a step in `direction` leads to from index `current` among `count` pages, with
// wrap-around; `current` -1 (no page shown) steps to the last page backwards and to the first
// forwards. An unknown direction keeps `current`. -1 when there are no pages.
int SteppedPageIndex(int current, int direction, int count);
// The page index a button's page argument asks for: "previous", "home", "next" (any case) or a
// page number from 1 to `count`; nothing for another number or text.
std::optional<int> PageIndexForArgument(const QString &argument, int current, int count);
