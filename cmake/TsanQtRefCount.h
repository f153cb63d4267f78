#pragma once

// Included first in every source of a ThreadSanitizer build (ORVANE_TSAN), never otherwise.
//
// Qt's implicitly shared types (QString, QList, QHash, ...) decide whether they may change
// their data in place from a relaxed load of its reference count: a count of one means no other
// owner is left, and the other owners' last accesses are ordered before it by the release of
// their reference. Qt relies on that load for the ordering; the sanitizer, which knows only
// acquire and release, then reports the owner that changes the data in place as racing with a
// thread that had dropped its copy before. Those loads are made acquire loads here, so the
// sanitizer sees the order Qt relies on. Nothing in Orvane uses Qt's atomics itself.

#include <QtCore/qbasicatomic.h>

template <>
inline int QBasicAtomicInteger<int>::loadRelaxed() const noexcept
{
    return Ops::loadAcquire(_q_value);
}
