// What a name reaches on disk: the device and inode tell which file it is
// (whatever link or relative path led there); the size and modification time
// tell whether it changed since it was looked at.
#pragma once

#include <cstdint>
#include <string>

struct TFileId {
    bool Exists = false;
    bool Regular = false;
    uint64_t Dev = 0, Ino = 0, Size = 0;
    int64_t MtimeNs = 0;
    bool operator==(const TFileId&) const = default;
    // The same file, changed or not.
    bool SameFile(const TFileId& other) const {
        return Exists && other.Exists && Dev == other.Dev && Ino == other.Ino;
    }
};

// The file `path` names, links followed; Exists is false where there is none.
TFileId FileIdOf(const std::string& path);
