// One run at a time of a session file: two runs of one session at once (a
// scheduled run overlapping the last one, a window run beside it) would
// import every row twice.
#pragma once

#include <string>

class TRunLock {
public:
    // Takes the lock of `file` (by its canonical path) without waiting, or
    // raises naming the process that holds it. The lock is an flock() on a
    // file in the per-user folder "Sheetlane2/running": the kernel drops it
    // when the process ends, however it ends, so a killed run leaves no lock.
    explicit TRunLock(const std::string& file);
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // The lock file that stands for `file`.
    static std::string LockFileName(const std::string& file);

private:
    int FFd = -1;
};
