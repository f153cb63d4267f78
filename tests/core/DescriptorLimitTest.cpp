/*
 * Lowers the soft limit on open files to 64, then checks that RaiseDescriptorLimit lifts it to the
 * hard limit and returns the new value; the saved limits are restored at the end.
 */
#include "core/DescriptorLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

TEST(DescriptorLimit, SoftLimitIsRaisedToTheHardOne)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Skipped when the hard limit leaves no room above 64 for the raise to show.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max <= 64)
        GTEST_SKIP() << "hard limit too low to lower the soft one";
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_EQ(DescriptorLimit(), 64u);
    const std::size_t raised = RaiseDescriptorLimit();
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, saved.rlim_max);
    EXPECT_EQ(raised, DescriptorLimit());
    EXPECT_GT(raised, 64u);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

} // namespace
