#include "engine/UFolderScanner.h"

#include "core/ULog.h"
#include "core/URunLock.h"
#include "core/UTimeText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Deep enough for any real folder tree; a bound all the same.
constexpr int kMaxDepth = 64;

std::string ExtOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool Digits(const std::string& s, size_t at, size_t n) {
    if (at + n > s.size()) return false;
    for (size_t i = at; i < at + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The bad-rows files this program writes beside a workbook: "BOOK_bad.csv"
// ("_bad.txt" beside other sources) and the earlier ones kept as
// "BOOK_bad_YYYYMMDD-HHMMSS.csv", maybe with "-2", "-3", ... after the time,
// and "BOOK_bad_commit.csv", the rows refused in a unit being committed.
bool IsBadRowsFileName(const std::string& name) {
    if (!EndsWith(name, ".csv") && !EndsWith(name, ".txt")) return false;
    const std::string stem = name.substr(0, name.size() - 4);
    if (EndsWith(stem, "_bad") || EndsWith(stem, "_bad_commit")) return true;
    for (size_t at = stem.find("_bad_"); at != std::string::npos; at = stem.find("_bad_", at + 1)) {
        const size_t t = at + 5;
        if (Digits(stem, t, 8) && t + 8 < stem.size() && stem[t + 8] == '-' && Digits(stem, t + 9, 6)) return true;
    }
    return false;
}

// The next copy "BOOK_bad_commit.csv.new" of a commit file (left by a run
// killed between writing and renaming it): a text file like the bad-rows files.
bool IsCommitCopyName(const std::string& name) {
    return EndsWith(name, ".new") && IsBadRowsFileName(name.substr(0, name.size() - 4));
}

// The files this program writes into a data folder while it moves workbooks,
// whichever session or run wrote them: a session's move journal
// ".sheetlane2-moves-<MD5>.txt" and its temporary "....txt.tmp", and the
// temporary ".NAME.moving" of a workbook being moved (a half copy of it).
bool IsMoveFileName(const std::string& name) {
    if (name.rfind(".sheetlane2-moves-", 0) == 0 && (EndsWith(name, ".txt") || EndsWith(name, ".txt.tmp")))
        return true;
    return name.size() > 8 && name[0] == '.' && EndsWith(name, ".moving");
}

// A file the workbook reader takes for a workbook: a zip package, a compound
// file, or a BIFF stream starting with its BOF record.
bool LooksLikeWorkbook(const std::string& path) {
    unsigned char head[4] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got < 4) return false;
    if (std::memcmp(head, "PK\x03\x04", 4) == 0 || std::memcmp(head, "\xD0\xCF\x11\xE0", 4) == 0) return true;
    return head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04 || head[1] == 0x08);
}

// A text this program wrote, told by its first bytes (read once: a folder of
// thousands of workbooks is scanned more than once a run). A run log,
// whichever run wrote it (another session's log in the data folder), starts
// "[YYYY-MM-DD HH". An SQL file, whichever session's (SaveToSqlFile naming a
// data folder), starts with a unit line "-- Sheetlane2: ", or, written by a
// Replace session, with its "delete from" statement and the unit line after
// it; in any of the encodings it writes (UTF-8 with its mark or without,
// Windows-1252, UTF-16 either way with its mark). No workbook starts either way.
bool LooksLikeToolText(const std::string& path) {
    // Enough for the delete statement of a table whose schema and name are
    // the longest the database allows, in UTF-16.
    char head[1280] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    std::string text(head, got);
    if (text.size() >= 14 && text[0] == '[' && Digits(text, 1, 4) && text[5] == '-' && Digits(text, 6, 2) &&
        text[8] == '-' && Digits(text, 9, 2) && text[11] == ' ' && Digits(text, 12, 2))
        return true;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    } else if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
        // UTF-16: ASCII characters as they are, any other as '?' (a table
        // name may hold them; the marks looked for are ASCII).
        const bool little = text[0] == '\xFF';
        std::string narrow;
        for (size_t i = 2; i + 1 < text.size(); i += 2) {
            const unsigned char lo = static_cast<unsigned char>(little ? text[i] : text[i + 1]);
            const unsigned char hi = static_cast<unsigned char>(little ? text[i + 1] : text[i]);
            narrow += hi == 0 && lo < 0x80 ? static_cast<char>(lo) : '?';
        }
        text = narrow;
    }
    static const std::string kSqlMark = "-- Sheetlane2: ";
    if (text.compare(0, kSqlMark.size(), kSqlMark) == 0) return true;
    static const std::string kDelete = "delete from ";
    if (text.compare(0, kDelete.size(), kDelete) != 0) return false;
    const size_t end = text.find("\r\n");
    return end != std::string::npos && text.compare(end + 2, kSqlMark.size(), kSqlMark) == 0;
}

// The file of the byte locks every run takes (a data folder of /tmp holds
// it): empty, or bytes no workbook starts with.
bool IsRunLockFileName(const std::string& name) {
    static const std::string lockName = std::filesystem::path(TRunLock::LockFile()).filename().string();
    return name == lockName;
}

// The folder as the file system resolves it (links followed); the path as
// given when it cannot be resolved.
std::string RealFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(folder, ec);
    if (ec) return folder;
    p = std::filesystem::weakly_canonical(p, ec);
    return ec ? folder : p.lexically_normal().string();
}

// The file name a mask without wildcards spells (its escapes undone), as
// ExactFilter writes one; false for a mask with a wildcard.
bool LiteralName(const std::string& mask, std::string& name) {
    name.clear();
    for (size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        if (c == '*' || c == '?' || c == '[') return false;
        if (c == '\\' && i + 1 < mask.size()) ++i;
        name += mask[i];
    }
    return !name.empty();
}

struct TDirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

} // namespace

std::string ExactFilter(const std::string& name) {
    std::string pattern;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

void TFolderScanner::Reset() {
    Count = 0;
    FirstFile.clear();
    Files.clear();
    SkippedFolder.clear();
    SkippedLookalikes.clear();
    SkippedAliases.clear();
}

void TFolderScanner::Scan() {
    std::string folder = Folder;
    if (folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    struct stat st;
    FSkipSet = !SkipFolder.empty() && stat(SkipFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (FSkipSet) {
        FSkipDev = static_cast<uint64_t>(st.st_dev);
        FSkipIno = static_cast<uint64_t>(st.st_ino);
    }
    FOwn.clear();
    FOwnIds.clear();
    FTaken.clear();
    SkippedAliases.clear();
    auto identify = [&](const std::string& file) {
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            FOwnIds.emplace_back(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
    };
    for (const std::string& own : OwnOutputs) {
        if (own.empty()) continue;
        // The folder is filled in for today; the name matches any date.
        const std::filesystem::path path(own);
        const std::string parent = path.parent_path().string();
        FOwn.push_back({RealFolder(ReplaceDatePlaceholders(parent.empty() ? "." : parent)),
                        DatePlaceholderPattern(path.filename().string()), true});
        identify(ReplaceDatePlaceholders(own));
    }
    for (const std::string& own : OwnFiles) {
        if (own.empty()) continue;
        const std::filesystem::path path(own);
        const std::string parent = path.parent_path().string();
        FOwn.push_back({RealFolder(parent.empty() ? "." : parent), ExactFilter(path.filename().string()), false});
        identify(own);
    }
    ScanFolder(folder, 0);
}

bool TFolderScanner::IsOwnOutput(const std::string& realFolder, const std::string& name,
                                 const struct stat& st) const {
    bool named = false;
    for (const TOwnOutput& own : FOwn)
        named = named || (own.Folder == realFolder &&
                          (fnmatch(own.Pattern.c_str(), name.c_str(), 0) == 0 ||
                           (own.Kept && fnmatch((own.Pattern + ".bak").c_str(), name.c_str(), 0) == 0)));
    const std::pair<uint64_t, uint64_t> id(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
    named = named || std::find(FOwnIds.begin(), FOwnIds.end(), id) != FOwnIds.end();
    // A workbook is never taken for an earlier run's log or SQL text: named
    // as one of them, it stays an item, and the run refuses to write into it.
    return named && !LooksLikeWorkbook(realFolder + "/" + name);
}

bool TFolderScanner::MatchesPattern(const std::string& name) const {
    // The mask "*.*" takes every file, also names without a dot.
    const std::string mask = Pattern == "*.*" || Pattern.empty() ? std::string("*") : Pattern;
    const std::string ext = ExtOf(Pattern);
    const bool anyExt = ext == ".*" || mask == "*" || Pattern.find('.') == std::string::npos;
    if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) return false;
    // The extension matches with its case, its own wildcards too ("*.xl?", "*.xls*").
    return anyExt || fnmatch(ext.c_str(), ExtOf(name).c_str(), 0) == 0;
}

void TFolderScanner::ScanFolder(const std::string& folder, int depth) {
    std::unique_ptr<DIR, TDirCloser> dir(opendir(folder.c_str()));
    if (!dir) return;
    std::vector<std::string> files, folders;
    const bool own = !FOwn.empty() || !FOwnIds.empty();
    const std::string realFolder = own ? RealFolder(folder) : std::string();
    while (dirent* e = readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (name[0] == '.') continue;
            if (FSkipSet && static_cast<uint64_t>(st.st_dev) == FSkipDev &&
                static_cast<uint64_t>(st.st_ino) == FSkipIno) {
                if (Recursive) SkippedFolder = path;
                continue;
            }
            folders.push_back(name);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            // A link to a file counts as that file; a link to a folder is not followed.
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        } else if (!S_ISREG(st.st_mode)) {
            continue;
        }
        if (name.find("DS_Store") != std::string::npos) continue;
        // The program's own outputs are no items, whatever the filter: a
        // folder run would otherwise take the last run's bad-rows file, its
        // own log or its SQL file for a workbook.
        if (IsMoveFileName(name)) {
            // Never an item, though a move's half copy reads as a workbook by
            // its first bytes: the run's log names such a file rather than
            // passing over it without a word.
            if (MatchesPattern(name) && LooksLikeWorkbook(path)) SkippedLookalikes.push_back(path);
            continue;
        }
        // This program writes its rejected rows as text: a workbook under
        // such a name is a user's, and stays an item (the run then refuses to
        // write into it) rather than being set aside as an earlier bad-rows file.
        if (((IsBadRowsFileName(name) || IsCommitCopyName(name) || IsRunLockFileName(name)) &&
             !LooksLikeWorkbook(path)) ||
            (IsRunLogFile(path) && !LooksLikeWorkbook(path)) || (own && IsOwnOutput(realFolder, name, st)))
            continue;
        if (!MatchesPattern(name) || LooksLikeToolText(path)) continue;
        files.push_back(name);
    }
    dir.reset();
    // A mask that names one file (the log's "Filter=NAME" that resumes a
    // workbook alone) takes that file alone where the folder holds it: a
    // name differing from it in case only is another workbook here.
    if (std::string literal; LiteralName(Pattern, literal) &&
                             std::find(files.begin(), files.end(), literal) != files.end())
        files.assign(1, literal);
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
        const std::string path = folder + name;
        // One workbook under two names (a hard or symbolic link in the
        // folder) is imported once, under the name met first.
        if (struct stat st; ::stat(path.c_str(), &st) == 0) {
            const std::pair<uint64_t, uint64_t> id(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
            const auto taken = std::find_if(FTaken.begin(), FTaken.end(), [&](const auto& t) { return t.first == id; });
            if (taken != FTaken.end()) {
                SkippedAliases.emplace_back(path, taken->second);
                continue;
            }
            FTaken.emplace_back(id, path);
        }
        ++Count;
        Files.push_back(path);
        if (FirstFile.empty()) {
            struct stat st;
            if (AllowEmptyFirst || (stat(path.c_str(), &st) == 0 && st.st_size > 0)) FirstFile = path;
        }
    }
    if (!Recursive || depth >= kMaxDepth) return;
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : folders) ScanFolder(folder + name + "/", depth + 1);
}
