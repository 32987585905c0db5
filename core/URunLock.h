// One run at a time of a session file, and one run at a time writing each
// output: two runs of one session at once (a scheduled run overlapping the
// last one, a window run beside it, a run by another account), or two
// sessions writing one log, SQL file or bad-rows file, would import rows
// twice or mix two runs in one file.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A file a run writes, with the words that name it in a message ("the SQL
// file out.sql").
struct TLockedFile {
    std::string Path;
    std::string Words;
};

// Raised when another run holds a lock: `Path` is the file it holds (the
// session file, or the output both runs write).
class TRunLockBusy : public std::runtime_error {
public:
    TRunLockBusy(const std::string& text, std::string path) : std::runtime_error(text), Path(std::move(path)) {}
    std::string Path;
};

class TRunLock {
public:
    // Takes, without waiting, the lock of each session file of `sessions`
    // and of each output of `outputs`, or raises naming the process that
    // holds one (TRunLockBusy), or why a lock cannot be taken. The locks
    // are byte locks of one file every account on the machine opens
    // (LockFile()), one byte per file locked, chosen by what the file is: its
    // folder's device and inode and its name, and its own device and inode
    // when it exists, so that any path, link, HOME or account reaches the
    // same lock. The kernel drops them when the process ends, however it
    // ends. A file this process has locked already is locked once more
    // without a conflict (a workspace, then each of its sessions).
    TRunLock(const std::vector<std::string>& sessions, const std::vector<TLockedFile>& outputs);
    explicit TRunLock(const std::string& session) : TRunLock(std::vector<std::string>{session}, {}) {}
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // The file whose bytes are the locks: "sheetlane2.lock" in /run/lock
    // when that folder is open to every account (sticky and writable by
    // all) and not mounted read-only, else in /tmp.
    static std::string LockFile();
    // The texts that name the locks of `file`: by its identity when it
    // exists, by its folder's identity and its name when the folder exists,
    // and by its path always. A file or folder named by its number alone
    // (a file system that keeps no birth) is kept open while it is locked,
    // so that its number goes to no other file meanwhile.
    static std::vector<std::string> LockKeys(const std::string& file);
    // The run made `file`, one of the outputs a lock of this process holds
    // (a log, an SQL file or a bad-rows file not there when it was locked):
    // locked now by its identity too, so that a hard link made to it later
    // reaches the lock. Raises TRunLockBusy when another run holds that
    // identity; nothing for a file no lock of this process holds.
    static void LockMade(const std::string& file);

private:
    std::vector<uint64_t> FHeld;
    // The words of each output by the bytes of its name keys.
    std::map<uint64_t, std::string> FOutputs;
};

// The name a session file's state files take: the MD5 (hex) of its canonical
// path, so that every path or symbolic link to one session file gives one name.
std::string SessionStateName(const std::string& file);
