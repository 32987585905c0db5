// Small helpers for the few places that split work over threads.
#pragma once

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Cores this process may run on (its affinity), at least 1.
unsigned UsableCores();

// Starts f on a new thread kept in pool; false, with nothing started, when the
// system refuses another thread, so that the caller does the work itself.
template <class F>
bool TryStartThread(std::vector<std::thread>& pool, F&& f)
{
    try {
        pool.emplace_back(std::forward<F>(f));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
