#include "core/UserFunctions.h"

namespace {
// One function-local TSnapshot holds the list: publishing replaces it, and readers get the current
// list.
TSnapshot<TUserFunctions> &Store()
{
    static TSnapshot<TUserFunctions> s;
    return s;
}
} // namespace

std::shared_ptr<const TUserFunctions> UserFunctions()
{
    return Store().get();
}

void PublishUserFunctions(const TUserFunctions &functions)
{
    Store().publish(functions);
}
