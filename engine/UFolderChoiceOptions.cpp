#include "engine/UFolderChoiceOptions.h"

#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "core/UStringUtil.h"
#include "engine/UFileSourceOptions.h"
#include "platform/UAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string StripLeadingSlashes(std::string s) {
    size_t n = 0;
    while (n < s.size() && s[n] == '/') ++n;
    return s.substr(n);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsSameFolder(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return !a.empty() && !b.empty() && stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
           S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Copies into a target that must not exist yet (O_EXCL), then removes the source.
std::string CopyAndDelete(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::string("can not open the file: ") + std::strerror(errno);
    struct stat st;
    fstat(in, &st);
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const std::string why = errno == EEXIST ? "a file of that name is already there" : std::strerror(errno);
        ::close(in);
        return why;
    }
    char buf[1 << 16];
    std::string failure;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = std::string("read error: ") + std::strerror(errno);
            break;
        }
        if (!WriteFully(out, std::string_view(buf, static_cast<size_t>(n)))) {
            failure = std::string("write error: ") + std::strerror(errno);
            break;
        }
    }
    if (failure.empty() && ::fsync(out) != 0) failure = std::string("write error: ") + std::strerror(errno);
    if (::close(out) != 0 && failure.empty()) failure = std::string("write error: ") + std::strerror(errno);
    ::close(in);
    if (!failure.empty()) {
        ::unlink(target.c_str()); // our own partial copy; the source stays
        return failure;
    }
    if (::unlink(source.c_str()) != 0) return std::string("copied, but the source stays: ") + std::strerror(errno);
    return {};
}

} // namespace

void RegisterFolderChoiceOptions() { TRttiUtil::RegisterRttiClass<TFolderChoiceOptions>(); }

std::string MoveFileNoReplace(const std::string& source, const std::string& target) {
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno == EEXIST) return "a file of that name is already there";
    if (errno == EXDEV) return CopyAndDelete(source, target);
    if (errno == EINVAL || errno == ENOSYS || errno == EPERM) {
        // A file system without the no-replace rename: a hard link fails on an
        // existing name as well, so nothing is replaced either way.
        if (::link(source.c_str(), target.c_str()) == 0) {
            ::unlink(source.c_str());
            return {};
        }
        if (errno == EEXIST) return "a file of that name is already there";
        return CopyAndDelete(source, target);
    }
    return std::strerror(errno);
}

void TFolderChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DataFolder", DataFolder);
    ini.WriteBool(section, "Recursive", Recursive);
    ini.WriteString(section, "Filter", Filter);
    ini.WriteBool(section, "MoveFiles", MoveFiles);
    ini.WriteString(section, "MoveToFolder", MoveToFolder);
}

void TFolderChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    DataFolder = ini.ReadString(section, "DataFolder", "");
    Recursive = ini.ReadBool(section, "Recursive", false);
    Filter = ini.ReadString(section, "Filter", "");
    if (Filter.empty()) {
        const std::string ext = ini.ReadString(section, "Ext", "");
        Filter = !ext.empty() && ext != "all" ? "*." + ext : "*.*";
    }
    MoveFiles = ini.ReadBool(section, "MoveFiles", false);
    MoveToFolder = ini.ReadString(section, "MoveToFolder", "");
    AfterLoad();
}

bool TFolderChoiceOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TFolderChoiceOptions*>(&other);
    return o && DataFolder == o->DataFolder && Filter == o->Filter && Recursive == o->Recursive;
}

std::string TFolderChoiceOptions::GetDescription() const {
    return TSourceSetChoiceOptions::GetDescription() + "\r\nFolder:" + DataFolder + " Filter:" + Filter;
}

void TFolderChoiceOptions::Rescan() {
    FScannedLogsVersion = RunLogFilesVersion();
    Scanner.Reset();
    std::string folder = DataFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    Scanner.SetFolder(folder);
    Scanner.SetPattern(Filter);
    Scanner.SetRecursive(Recursive);
    // The workbooks moved away are done: a folder to move them to that lies
    // below the data folder is no data.
    Scanner.SkipFolder = MoveFiles ? MoveToFolder : std::string();
    Scanner.Scan();
    if (!Scanner.SkippedFolder.empty() && FSkipLogged != Scanner.SkippedFolder) {
        FSkipLogged = Scanner.SkippedFolder;
        TLog::GetLogger("cmdline")->Info("Folder " + PathForMessage(Scanner.SkippedFolder) +
                                         " is the folder to move imported workbooks to (key \"MoveToFolder\"): "
                                         "its files are not imported.");
    }
    // Said once per folder and filter, however often the session rescans.
    const std::string scanned = DataFolder + "\n" + Filter + (Recursive ? "\n+" : "\n");
    if (Scanner.Count > 0 || DataFolder.empty() || !DirectoryExists(DataFolder) || FEmptyScanLogged == scanned)
        return;
    FEmptyScanLogged = scanned;
    TLog::GetLogger("cmdline")->Info("Folder " + PathForMessage(DataFolder) + ": no workbook matches the filter \"" +
                                     Filter + "\"" + (Recursive ? " (subfolders included)" : "") +
                                     "; nothing to import.");
}

int TFolderChoiceOptions::GetItemCount() {
    if (TrimCharsView(DataFolder, " \t").empty())
        throw std::runtime_error("The session names no folder: its key \"DataFolder\" is empty.");
    // A run's log named after the session was loaded (a window's run) may lie
    // in the folder: the items are counted without it.
    if (FScannedLogsVersion != RunLogFilesVersion()) AfterLoad();
    if (Scanner.Count == 0 && !DirectoryExists(DataFolder))
        throw std::runtime_error("The folder " + PathForMessage(DataFolder) +
                                 " of the session's key \"DataFolder\" does not exist or is no folder.");
    // Moved "into" their own folder, the workbooks would stay, and every run
    // would import them again.
    if (MoveFiles && IsSameFolder(MoveToFolder, DataFolder))
        throw std::runtime_error("The folder " + PathForMessage(MoveToFolder) +
                                 " of the session's key \"MoveToFolder\" is the data folder itself (key "
                                 "\"DataFolder\"): the imported workbooks would stay there and be imported again.");
    return Scanner.Count;
}

void TFolderChoiceOptions::SetOwnOutputs(const std::vector<std::string>& files) {
    if (Scanner.OwnOutputs == files) return;
    Scanner.OwnOutputs = files;
    AfterLoad();
}

void TFolderChoiceOptions::AfterLoad() {
    Rescan();
    ItemNames.clear();
    for (const std::string& path : Scanner.Files) ItemNames.push_back(ItemNameOf(path));
}

std::string TFolderChoiceOptions::ItemNameOf(const std::string& path) const {
    if (DataFolder.empty()) return path;
    const size_t at = path.find(DataFolder);
    if (at == std::string::npos) return path;
    return StripLeadingSlashes(path.substr(at + DataFolder.size()));
}

std::string TFolderChoiceOptions::PathOf(const std::string& itemName) const {
    if (!DataFolder.empty() && itemName.find(DataFolder) != std::string::npos) return itemName;
    const std::string name = StripLeadingSlashes(itemName);
    if (!DataFolder.empty() && DataFolder.back() == '/') return DataFolder + name;
    return DataFolder + "/" + name;
}

void TFolderChoiceOptions::ConfigItem(TSourceOptions& source, int i) {
    if (i < 0 || static_cast<size_t>(i) >= Scanner.Files.size())
        throw std::runtime_error("Folder item " + std::to_string(i) + " is outside the " +
                                 std::to_string(Scanner.Files.size()) + " files found in " + DataFolder);
    auto* file = dynamic_cast<TFileSourceOptions*>(&source);
    if (!file)
        throw std::runtime_error(std::string("Cast Error: TSourceOptions to TFileSourceOptions, Real type: ") +
                                 source.ClassName());
    file->FileNameColumn = FileNameAsColumn;
    file->FileNameWithoutExt = WithoutExt;
    file->SetSourceName(PathOf(Scanner.Files[static_cast<size_t>(i)]));
}

int TFolderChoiceOptions::IndexOfItem(const std::string& name) {
    const std::string path = PathOf(name);
    for (size_t i = 0; i < Scanner.Files.size(); ++i)
        if (strcasecmp(Scanner.Files[i].c_str(), path.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

std::string TFolderChoiceOptions::MapDestName(const std::string& itemName) const {
    return RemoveFileExt(StripLeadingSlashes(ItemNameOf(itemName)));
}

std::vector<std::string> TFolderChoiceOptions::AfterConvertAll(const std::vector<std::string>& names) {
    std::vector<std::string> notMoved;
    if (!MoveFiles) return notMoved;
    TLogger* log = TLog::GetLogger("Global");
    for (const std::string& name : names) {
        // An item's source text may carry " sheet: <name>" after the file path.
        std::string path = name;
        if (!IsRegularFile(path)) {
            const size_t at = name.rfind(" sheet: ");
            if (at != std::string::npos && IsRegularFile(name.substr(0, at))) path = name.substr(0, at);
        }
        const std::string target = MoveToFolder + "/" + FileNameOf(path);
        log->Debug("Move file " + path + " to " + target);
        std::string failure;
        if (!IsRegularFile(path))
            failure = "it is not a file";
        else if (MoveToFolder.empty())
            failure = "no folder to move to is set (key \"MoveToFolder\")";
        else if (!DirectoryExists(MoveToFolder))
            failure = "the folder " + PathForMessage(MoveToFolder) + " does not exist";
        else
            failure = MoveFileNoReplace(path, target);
        if (failure.empty()) continue;
        // The workbook stays in the folder, and the next run takes it again:
        // the run must say so, or its rows are imported twice unawares.
        const std::string text = "The workbook " + path + " is not moved to " + target +
                                 ": " + failure + "; it stays in the folder, and the next run imports its rows again";
        log->Warn(text);
        notMoved.push_back(text);
    }
    return notMoved;
}
