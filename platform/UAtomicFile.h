// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// The file's bytes; raises with the file name and the system's reason when it cannot be read.
std::string ReadWholeFile(const std::string& fileName);
// Like ReadWholeFile, but false (and nothing read) when the file does not exist.
bool TryReadWholeFile(const std::string& fileName, std::string& data);
// Writes the bytes to a temporary file beside the target and renames it over the target,
// so readers see the old or the new file, never a half-written one. Raises on failure
// and leaves the old file untouched. The new file keeps the old one's permissions
// when that is a regular file of this account's (a new one, or one replacing a link
// or another account's file, gets 0666 less the umask); a `privateFile` (one that
// holds stored passwords) is 0600 whatever the umask and the old file's mode.
void WriteFileAtomic(const std::string& fileName, const std::string& data, bool syncToDisk = false,
                     bool privateFile = false);
// As WriteFileAtomic, the new file with exactly `mode` (a script's 0755, a copy
// of a private file) whatever the umask and the old file, from the moment it is
// made: nothing is ever changed by its name after the rename, where a link put
// there would lead a chmod to another file.
void WriteFileAtomicWithMode(const std::string& fileName, const std::string& data, mode_t mode,
                             bool syncToDisk = false);

// Writes every byte to the descriptor, resuming after short writes and interrupted calls.
// False on failure, with errno telling why.
bool WriteFully(int fd, std::string_view data);

// An exclusive or shared advisory lock on a lock file, held for the object's life.
// Its holders keep it for milliseconds; one that keeps it longer than `wait` (a
// process stopped while it held it) makes the constructor raise, saying so,
// rather than leave every other run of the account waiting without a word. A
// lock file found held so is waited on for at most kStuckRetryMs by every later
// lock of this process until it is had again, so that one stopped holder costs a
// run one wait, not one per setting it saves; those later ones say how long it
// has been held in all.
class TFileLock {
public:
    static constexpr int kDefaultWaitMs = 20000;
    static constexpr int kStuckRetryMs = 200;
    TFileLock(const std::string& lockFileName, bool exclusive, int waitMs = kDefaultWaitMs);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    int FFd = -1;
};
