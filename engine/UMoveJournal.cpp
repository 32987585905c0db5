#include "engine/UMoveJournal.h"

#include "core/URunLock.h"
#include "core/USystemUtil.h"
#include "platform/UAtomicFile.h"

#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path on one line: "%" and line breaks escaped.
std::string Escape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '%') out += "%25";
        else if (c == '\n') out += "%0A";
        else if (c == '\r') out += "%0D";
        else out += c;
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string code = text.substr(i + 1, 2);
            if (code == "25" || code == "0A" || code == "0D") {
                out += code == "25" ? '%' : code == "0A" ? '\n' : '\r';
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool Identify(const std::string& path, TMoveJournal::TEntry& entry) {
    entry.Path = path;
    entry.File = FileIdOf(path);
    return entry.File.Exists && entry.File.Regular;
}

// The journal's folder is synced too, so that the renamed journal outlives a power loss.
void SyncFolderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return;
    const int fd = ::open(file.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

namespace {

// One file per session, in a folder every account on the machine sees and
// that outlives a restart: a run by another account or HOME finds what the
// last one left.
const char* const kFolder = "/var/tmp/sheetlane2-moves";

// Where an earlier version kept the journal of `file` (per user, under the
// same name): read until the journal is next written.
std::string OldFileOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    const std::string config = GetAppDataFolder();
    if (config.empty() || file.empty()) return {};
    return config + "/Sheetlane2/moves/" + file.substr(slash + 1);
}

void ParseEntries(const std::string& text, std::vector<TMoveJournal::TEntry>& entries) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // "<dev> <ino> <size> <mtime ns> <path>"
        std::istringstream fields(line);
        TMoveJournal::TEntry e;
        if (!(fields >> e.File.Dev >> e.File.Ino >> e.File.Size >> e.File.MtimeNs)) continue;
        e.File.Exists = e.File.Regular = true;
        std::string rest;
        std::getline(fields, rest);
        if (rest.size() < 2 || rest[0] != ' ') continue;
        e.Path = Unescape(rest.substr(1));
        bool known = false;
        for (const TMoveJournal::TEntry& old : entries) known = known || old.Path == e.Path;
        if (!known) entries.push_back(std::move(e));
    }
}

} // namespace

TMoveJournal::TMoveJournal(const std::string& sessionFile) {
    if (!sessionFile.empty()) FFile = SharedSessionStateFile(sessionFile, kFolder, ".txt");
}

std::vector<TMoveJournal::TEntry> TMoveJournal::Read() const {
    std::vector<TEntry> entries;
    std::string text;
    if (FFile.empty()) return entries;
    if (TryReadWholeFile(FFile, text)) ParseEntries(text, entries);
    if (const std::string old = OldFileOf(FFile); !old.empty() && TryReadWholeFile(old, text))
        ParseEntries(text, entries);
    return entries;
}

void TMoveJournal::Write(const std::vector<TEntry>& entries) {
    if (const std::string old = OldFileOf(FFile); !old.empty() && ::unlink(old.c_str()) == 0) SyncFolderOf(old);
    if (entries.empty()) {
        if (::unlink(FFile.c_str()) == 0) SyncFolderOf(FFile);
        return;
    }
    std::string text;
    for (const TEntry& e : entries)
        text += std::to_string(e.File.Dev) + " " + std::to_string(e.File.Ino) + " " + std::to_string(e.File.Size) +
                " " + std::to_string(e.File.MtimeNs) + " " + Escape(e.Path) + "\n";
    const bool made = ::access(FFile.c_str(), F_OK) != 0;
    WriteFileAtomic(FFile, text, true);
    // Read and written by every account that runs the session, whatever the umask.
    if (made) (void)::chmod(FFile.c_str(), 0666);
    SyncFolderOf(FFile);
}

void TMoveJournal::Add(const std::vector<std::string>& paths) {
    if (FFile.empty()) return;
    std::vector<TEntry> entries = Read();
    for (const std::string& path : paths) {
        TEntry e;
        if (!Identify(path, e)) continue;
        bool known = false;
        for (TEntry& old : entries)
            if (old.Path == path) {
                old = e;
                known = true;
            }
        if (!known) entries.push_back(std::move(e));
    }
    Write(entries);
}

void TMoveJournal::Remove(const std::vector<std::string>& paths) {
    if (FFile.empty()) return;
    std::vector<TEntry> entries = Read();
    const size_t before = entries.size();
    std::erase_if(entries, [&](const TEntry& e) {
        for (const std::string& p : paths)
            if (p == e.Path) return true;
        return false;
    });
    if (entries.size() != before || entries.empty()) Write(entries);
}

bool TMoveJournal::IsSameFile(const TEntry& entry, const std::string& path) {
    TEntry now;
    return Identify(path, now) && now.File == entry.File;
}
