// Loading memory ahead of its use, for loops over thousands of items that lie
// far apart on the heap: each item's cache misses then overlap the work on the
// ones before it instead of following it.
#pragma once

#include <cstddef>

// Starts loading the cache lines of the first `size` bytes at p (at most 1 KB
// of them). Never faults, whatever p is.
inline void PrefetchBytes(const void* p, size_t size)
{
    const char* b = static_cast<const char*>(p);
    for (size_t at = 0; at < size && at < 1024; at += 64)
        __builtin_prefetch(b + at);
}

// Calls each(i) for i = 0 .. n-1 in order. Before each(i), item(i + 2 * ahead)
// and parts(i + ahead) are called for the indexes below n: item loads an item
// itself, parts what the item points to, a stage later, once the item has had
// time to arrive.
template <typename Item, typename Parts, typename Each>
void VisitLoadingAhead(size_t n, size_t ahead, Item&& item, Parts&& parts, Each&& each)
{
    for (size_t i = 0; i < n; ++i) {
        if (i + 2 * ahead < n)
            item(i + 2 * ahead);
        if (i + ahead < n)
            parts(i + ahead);
        each(i);
    }
}
