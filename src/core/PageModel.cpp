/*
 * Maps the shared state's 1-based page numbers to 0-based indexes, and turns step directions or a
 * button's argument into a target index. The stepping and argument rules take current and count as
 * arguments, so they never touch the shared state.
 */
#include "core/PageModel.h"

#include "core/SharedState.h"

int PageCount()
{
    return int(PageTitles().size());
}

QString PageTitle(int page)
{
    if (page < 1 || page > PageCount())
        return QString();
    return PageTitles().at(page - 1);
}

int ShownPageIndex()
{
    const int page = CurrentPage();
    return page >= 1 && page <= PageCount() ? page - 1 : -1;
}

int SteppedPageIndex(int current, int direction, int count)
{
    if (count < 1)
        return -1;
    // An index at or past count is treated like -1. For example, current 5 with count 3 steps next
    // to 0 and previous to 2.
    if (current >= count)
        current = -1;
    switch (direction) {
    case psPrevious:
        return current - 1 < 0 ? count - 1 : current - 1;
    case psHome:
        return 0;
    case psNext:
        return current + 1 > count - 1 ? 0 : current + 1;
    default:
        return current;
    }
}

std::optional<int> PageIndexForArgument(const QString &argument, int current, int count)
{
    const QString a = argument.trimmed();
    if (a.compare(QLatin1String("previous"), Qt::CaseInsensitive) == 0)
        return SteppedPageIndex(current, psPrevious, count);
    if (a.compare(QLatin1String("home"), Qt::CaseInsensitive) == 0)
        return count >= 1 ? std::optional<int>(0) : std::nullopt;
    if (a.compare(QLatin1String("next"), Qt::CaseInsensitive) == 0)
        return SteppedPageIndex(current, psNext, count);
    bool ok = false;
    const int n = a.toInt(&ok);
    // For example, "3" with count 5 gives index 2, and "0" or "6" give nothing.
    if (!ok || n < 1 || n > count)
        return std::nullopt;
    return n - 1;
}
