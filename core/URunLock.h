// One run at a time of a session file: two runs of one session at once (a
// scheduled run overlapping the last one, a window run beside it) would
// import every row twice.
#pragma once

#include <string>

class TRunLock {
public:
    // Takes the lock of `file` without waiting, or raises naming the process
    // that holds it. The lock is an flock() on files in the per-user folder
    // "Sheetlane2/running": one named by the file itself (its device and
    // inode, so a hard link or any other path to it meets the same lock) and
    // one named by its canonical path (a session saved anew while it runs is
    // a new file at the same path). The kernel drops them when the process
    // ends, however it ends, so a killed run leaves no lock.
    explicit TRunLock(const std::string& file);
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // The lock file that stands for the file itself (by its path's canonical
    // form when the file cannot be looked at).
    static std::string LockFileName(const std::string& file);

private:
    int FFd = -1;
    int FPathFd = -1;
};

// A file of the per-user folder "Sheetlane2/<subfolder>" that belongs to the
// session file `file`: named by the MD5 of its canonical path followed by
// `suffix`; the subfolder is created when missing (raises when it cannot be).
std::string SessionStateFile(const std::string& file, const std::string& subfolder, const std::string& suffix);
