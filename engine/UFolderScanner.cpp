#include "engine/UFolderScanner.h"

#include <algorithm>
#include <dirent.h>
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

struct TDirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

} // namespace

void TFolderScanner::Reset() {
    Count = 0;
    FirstFile.clear();
    Files.clear();
}

void TFolderScanner::Scan() {
    std::string folder = Folder;
    if (folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    ScanFolder(folder, ExtOf(Pattern), 0);
}

void TFolderScanner::ScanFolder(const std::string& folder, const std::string& ext, int depth) {
    std::unique_ptr<DIR, TDirCloser> dir(opendir(folder.c_str()));
    if (!dir) return;
    std::vector<std::string> files, folders;
    // The mask "*.*" takes every file, also names without a dot.
    const std::string mask = Pattern == "*.*" || Pattern.empty() ? std::string("*") : Pattern;
    const bool anyExt = ext == ".*" || mask == "*" || Pattern.find('.') == std::string::npos;
    while (dirent* e = readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (name[0] != '.') folders.push_back(name);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            // A link to a file counts as that file; a link to a folder is not followed.
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        } else if (!S_ISREG(st.st_mode)) {
            continue;
        }
        if (name.find("DS_Store") != std::string::npos) continue;
        if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        if (!anyExt && ExtOf(name) != ext) continue;
        files.push_back(name);
    }
    dir.reset();
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
        const std::string path = folder + name;
        ++Count;
        Files.push_back(path);
        if (FirstFile.empty()) {
            struct stat st;
            if (AllowEmptyFirst || (stat(path.c_str(), &st) == 0 && st.st_size > 0)) FirstFile = path;
        }
    }
    if (!Recursive || depth >= kMaxDepth) return;
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : folders) ScanFolder(folder + name + "/", ext, depth + 1);
}
