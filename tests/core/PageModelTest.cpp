#include "core/PageModel.h"
#include "core/SharedState.h"

#include <gtest/gtest.h>

namespace {

TEST(PageModel, StepsWrapAroundAndStartFromNoPage)
{
    struct Case
    {
        int current;
        int direction;
        int count;
        int expected;
    };
    const Case cases[] = {
        {2, psNext, 3, 0},     // next after the last page is the first
        {0, psPrevious, 3, 2}, // previous before the first is the last
        {1, psNext, 3, 2},
        {1, psPrevious, 3, 0},
        {2, psHome, 3, 0},
        {0, psPrevious, 1, 0}, // one page: every step stays on it
        {0, psNext, 1, 0},
        {0, psHome, 1, 0},
        {-1, psPrevious, 3, 2}, // no page shown yet
        {-1, psNext, 3, 0},
        {1, 7, 3, 1},           // unknown direction keeps the page
        {5, psNext, 3, 0},      // a page beyond the count counts as none shown
        {5, psPrevious, 3, 2},
        {0, psNext, 0, -1},     // no pages at all
    };
    for (const Case &c : cases)
        EXPECT_EQ(SteppedPageIndex(c.current, c.direction, c.count), c.expected)
            << c.current << " dir " << c.direction << " of " << c.count;
}

TEST(PageModel, ButtonArgumentsChooseAPageOrNothing)
{
    struct Case
    {
        const char *argument;
        int current;
        int count;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"NEXT", 2, 3, 0},
        {"next", 0, 3, 1},
        {"Previous", 0, 3, 2},
        {"home", 2, 3, 0},
        {"2", 0, 3, 1},
        {"3", 0, 3, 2},
        {"0", 1, 3, std::nullopt},
        {"4", 1, 3, std::nullopt},
        {"-1", 1, 3, std::nullopt},
        {"two", 1, 3, std::nullopt},
        {"", 1, 3, std::nullopt},
        {"home", -1, 0, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PageIndexForArgument(QString::fromUtf8(c.argument), c.current, c.count), c.expected) << c.argument;
}

TEST(PageModel, TitlesOutsideThePagesAreEmpty)
{
    const TStringArray saved = PageTitles();
    const qint32 savedPage = CurrentPage();
    PageTitles() = TStringArray{QStringLiteral("Home Page"), QStringLiteral("Disks")};
    EXPECT_EQ(PageTitle(1), QStringLiteral("Home Page"));
    EXPECT_EQ(PageTitle(2), QStringLiteral("Disks"));
    for (int page : {0, -1, 3, 1000})
        EXPECT_TRUE(PageTitle(page).isEmpty()) << page;

    CurrentPage() = -1; // before the first load
    EXPECT_EQ(ShownPageIndex(), -1);
    CurrentPage() = 5;
    EXPECT_EQ(ShownPageIndex(), -1);
    CurrentPage() = 2;
    EXPECT_EQ(ShownPageIndex(), 1);
    PageTitles() = saved;
    CurrentPage() = savedPage;
}

} // namespace
