#include "engine/UMoveJournal.h"

#include "core/URunLock.h"
#include "core/USystemUtil.h"
#include "platform/UShellFolders.h"
#include "platform/UAtomicFile.h"
#include "platform/UOutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path on one line: "%" and line breaks escaped; with `tabs`, tabs too
// (a moved entry's two paths are parted by a tab).
std::string Escape(const std::string& path, bool tabs = false) {
    std::string out;
    for (char c : path) {
        if (c == '%') out += "%25";
        else if (c == '\n') out += "%0A";
        else if (c == '\r') out += "%0D";
        else if (c == '\t' && tabs) out += "%09";
        else out += c;
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string code = text.substr(i + 1, 2);
            if (code == "25" || code == "0A" || code == "0D" || code == "09") {
                out += code == "25" ? '%' : code == "0A" ? '\n' : code == "0D" ? '\r' : '\t';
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

// A line "moved " begins holds a workbook moved; an earlier version, which
// reads the identity first, skips it as a line it cannot read.
const char* const kMovedTag = "moved ";

void ParseEntries(const std::string& text, std::vector<TMoveJournal::TEntry>& entries) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // "<dev> <ino> <size> <mtime ns> <path>", or for a workbook moved
        // "moved <dev> <ino> <size> <mtime ns> <path><TAB><path moved to>"
        TMoveJournal::TEntry e;
        e.Moved = line.rfind(kMovedTag, 0) == 0;
        std::istringstream fields(e.Moved ? line.substr(std::strlen(kMovedTag)) : line);
        if (!(fields >> e.File.Dev >> e.File.Ino >> e.File.Size >> e.File.MtimeNs)) continue;
        e.File.Exists = e.File.Regular = true;
        std::string rest;
        std::getline(fields, rest);
        if (rest.size() < 2 || rest[0] != ' ') continue;
        rest.erase(0, 1);
        if (e.Moved) {
            const size_t tab = rest.find('\t');
            if (tab == std::string::npos || tab == 0 || tab + 1 == rest.size()) continue;
            e.MovedTo = Unescape(rest.substr(tab + 1));
            rest.resize(tab);
        }
        e.Path = Unescape(rest);
        // One entry waiting per name; one moved entry per file.
        bool known = false;
        for (const TMoveJournal::TEntry& old : entries)
            known = known || (old.Moved == e.Moved && (e.Moved ? old.File == e.File : old.Path == e.Path));
        if (!known) entries.push_back(std::move(e));
    }
}

// A path below `folder` as the folder source names its workbooks: the
// folder, then names without "..". Whoever can write the journal can write
// the folder, and may not steer a run (perhaps root's) to move a file from
// anywhere else.
bool IsInFolder(const std::string& path, const std::string& folder) {
    const std::string prefix = folder == "/" ? folder : folder + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
    std::istringstream names(path.substr(prefix.size()));
    for (std::string name; std::getline(names, name, '/');)
        if (name == "..") return false;
    return path.back() != '/';
}

// The journal's text, read without following a link at its name; false
// when there is no file of that name.
bool ReadJournalFile(const std::string& file, std::string& text) {
    // Non-blocking: a FIFO planted at the name must not hang the run.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        // Not the journal: never followed, replaced when the journal is next written.
        struct stat st;
        if (errno == ELOOP && ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
        throw std::runtime_error("The move journal " + file + " cannot be read: " + std::strerror(errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("The move journal " + file + " is not a file: remove it (the program writes that "
                                 "file itself).");
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            throw std::runtime_error("The move journal " + file + " cannot be read: " + why);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    text.swap(out);
    return true;
}

} // namespace

TMoveJournal::TMoveJournal(const std::string& sessionFile, const std::string& dataFolder) {
    if (sessionFile.empty() || dataFolder.empty()) return;
    FFolder = dataFolder;
    while (FFolder.size() > 1 && FFolder.back() == '/') FFolder.pop_back();
    const std::string name = SessionStateName(sessionFile);
    FFile = (FFolder == "/" ? FFolder : FFolder + "/") + ".sheetlane2-moves-" + name + ".txt";
    FTemp = FFile + ".tmp";
    // Only named: looking for an old journal makes no folder.
    if (const std::string config = GetXdgConfigPath(); !config.empty())
        FOldFile = config + "/Sheetlane2/moves/" + name + ".txt";
}

std::vector<TMoveJournal::TEntry> TMoveJournal::Read() const {
    std::vector<TEntry> entries;
    std::string text;
    if (FFile.empty()) return entries;
    if (ReadJournalFile(FFile, text)) ParseEntries(text, entries);
    // The old place is in the settings folder, which an account (a service
    // run in another's folder) may not enter: unreadable, it counts as none,
    // as an unreadable setting does.
    try {
        if (!FOldFile.empty() && ReadJournalFile(FOldFile, text)) ParseEntries(text, entries);
    } catch (const std::exception&) {
    }
    std::erase_if(entries, [&](const TEntry& e) { return !IsInFolder(e.Path, FFolder); });
    return entries;
}

bool TMoveJournal::IsLink() const {
    struct stat st;
    return !FFile.empty() && ::lstat(FFile.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void TMoveJournal::CheckWritable() const {
    if (FFile.empty() || ::faccessat(AT_FDCWD, FFolder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return;
    throw std::runtime_error("The move journal " + FFile + " cannot be written in the data folder " + FFolder + ": " +
                             std::strerror(errno) + ". A workbook imported now could be neither moved nor held "
                             "back, and the next run would import it again: nothing was imported.");
}

void TMoveJournal::Write(const std::vector<TEntry>& entries) {
    if (!FOldFile.empty() && ::unlink(FOldFile.c_str()) == 0) SyncFolderOf(FOldFile);
    if (entries.empty()) {
        // unlink takes the name away, whatever it is: a link is not followed.
        if (::unlink(FFile.c_str()) == 0) SyncFolderOf(FFile);
        return;
    }
    std::string text;
    for (const TEntry& e : entries)
        text += (e.Moved ? kMovedTag : "") + std::to_string(e.File.Dev) + " " + std::to_string(e.File.Ino) + " " +
                std::to_string(e.File.Size) + " " + std::to_string(e.File.MtimeNs) + " " +
                (e.Moved ? Escape(e.Path, true) + "\t" + Escape(e.MovedTo, true) : Escape(e.Path)) + "\n";
    // A new file, never an existing one nor the target of a link: what a
    // killed write left at the temporary name (or anything put there) is
    // removed first. One run of the session at a time writes it (the
    // session's run lock). The mode is the process's (0666 less its umask).
    int fd = -1;
    std::string refused;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = OpenOutputFile(FTemp, O_WRONLY | O_CREAT | O_EXCL, 0666, refused);
        if (fd < 0 && errno == EEXIST && attempt == 0) (void)::unlink(FTemp.c_str());
        else if (fd < 0) break;
    }
    if (fd < 0) throw std::runtime_error("The move journal " + FFile + " cannot be written: " + refused);
    if (!WriteFully(fd, text) || ::fsync(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        ::unlink(FTemp.c_str());
        throw std::runtime_error("The move journal " + FFile + " cannot be written: " + why);
    }
    if (::close(fd) != 0 || ::rename(FTemp.c_str(), FFile.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(FTemp.c_str());
        throw std::runtime_error("The move journal " + FFile + " cannot be written: " + why);
    }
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
            if (!old.Moved && old.Path == path) {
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
            if (!e.Moved && p == e.Path) return true;
        return false;
    });
    if (entries.size() != before || entries.empty()) Write(entries);
}

void TMoveJournal::NoteMoved(const std::vector<TEntry>& moved) {
    if (FFile.empty() || moved.empty()) return;
    std::vector<TEntry> entries = Read();
    for (const TEntry& m : moved) {
        std::erase_if(entries, [&](const TEntry& e) {
            return e.Moved ? e.File == m.File : e.Path == m.Path;
        });
        TEntry e = m;
        e.Moved = true;
        entries.push_back(std::move(e));
    }
    Write(entries);
}

bool TMoveJournal::IsSameFile(const TEntry& entry, const std::string& path) {
    TEntry now;
    return Identify(path, now) && now.File == entry.File;
}
