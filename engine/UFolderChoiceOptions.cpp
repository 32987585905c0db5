#include "engine/UFolderChoiceOptions.h"

#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "core/UStringUtil.h"
#include "engine/UConvertSession.h"
#include "engine/UFileSourceOptions.h"
#include "engine/URunFiles.h"
#include "platform/UAtomicFile.h"
#include "platform/UFileId.h"
#include "platform/UOutputFile.h"

#include <algorithm>
#include <filesystem>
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

// A regular file at the name itself, not reached through a symbolic link: a
// link in the move folder that leads back to the workbook is no copy of it.
bool IsPlainFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Renames `from` to `to` unless `to` exists; errno set on failure.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EPERM) return false;
    // A file system without the no-replace rename: a hard link fails on an
    // existing name as well, so nothing is replaced either way.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// Copies to a temporary name beside the target, syncs it, renames it into
// place without replacing anything, then removes the source: a kill at any
// moment leaves the source whole, and no partial file of the final name.
std::string CopyAndDelete(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::string("can not open the file: ") + std::strerror(errno);
    struct stat st;
    fstat(in, &st);
    if (::access(target.c_str(), F_OK) == 0) {
        ::close(in);
        return "a file of that name is already there";
    }
    // A copy killed earlier may have left this temporary file: it is no one's.
    const std::string temp = MoveTemporaryOf(target);
    ::unlink(temp.c_str());
    std::string why;
    const int out = OpenOutputFile(temp, O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 0777, why);
    if (out < 0) {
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
    if (failure.empty() && !RenameNoReplace(temp, target))
        failure = errno == EEXIST ? "a file of that name is already there" : std::strerror(errno);
    if (!failure.empty()) {
        ::unlink(temp.c_str()); // our own partial copy; the source stays
        return failure;
    }
    SyncFolder(FolderOf(target));
    if (::unlink(source.c_str()) != 0) return std::string("copied, but the source stays: ") + std::strerror(errno);
    return {};
}

// True when both files hold the same bytes.
bool SameContent(const std::string& a, const std::string& b) {
    std::string x, y;
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || sa.st_size != sb.st_size) return false;
    try {
        return TryReadWholeFile(a, x) && TryReadWholeFile(b, y) && x == y;
    } catch (const std::exception&) {
        return false;
    }
}

// The path from the root, for a message.
std::string WholePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(path, ec);
    return ec ? path : whole.lexically_normal().string();
}

} // namespace

void RegisterFolderChoiceOptions() { TRttiUtil::RegisterRttiClass<TFolderChoiceOptions>(); }

std::string MoveTemporaryOf(const std::string& target) {
    return FolderOf(target) + "/." + FileNameOf(target) + ".moving";
}

std::string MoveFileNoReplace(const std::string& source, const std::string& target) {
    if (RenameNoReplace(source, target)) return {};
    if (errno == EEXIST) return "a file of that name is already there";
    if (errno == EXDEV) return CopyAndDelete(source, target);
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
    // Which workbooks are read and whether they are moved: a value that is no
    // integer ("yes") refuses the session rather than reading as 0.
    Recursive = ini.ReadCheckedBool(section, "Recursive", false);
    Filter = ini.ReadString(section, "Filter", "");
    if (Filter.empty()) {
        const std::string ext = ini.ReadString(section, "Ext", "");
        Filter = !ext.empty() && ext != "all" ? "*." + ext : "*.*";
    }
    MoveFiles = ini.ReadCheckedBool(section, "MoveFiles", false);
    MoveToFolder = ini.ReadString(section, "MoveToFolder", "");
    FSessionFile = fileName;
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
    // The session's move journal lies in the data folder: never an item.
    Scanner.OwnFiles = FOwnFiles;
    if (const TMoveJournal journal = Journal(); MoveFiles && journal.Active()) {
        Scanner.OwnFiles.push_back(journal.FileName());
        Scanner.OwnFiles.push_back(journal.TemporaryName());
    }
    Scanner.Scan();
    if (!FHeldBack.empty()) HoldBack();
    // A load that only names the run's files (the command line's check
    // before the run) says nothing: the run's own load says it, once.
    if (TKeysOnlyLoad::Active()) return;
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

std::vector<std::string> TFolderChoiceOptions::ScanNotes() const {
    std::vector<std::string> notes;
    for (const std::string& file : Scanner.SkippedLookalikes)
        notes.push_back("File " + PathForMessage(file) +
                        " is named as a file this program writes while it moves workbooks (a move journal or a "
                        "workbook being moved): it is not imported, though it reads as a workbook.");
    for (const auto& [file, taken] : Scanner.SkippedAliases) {
        // The other names of a workbook held back are said with it.
        if (std::find(FHeldBack.begin(), FHeldBack.end(), taken) != FHeldBack.end()) continue;
        notes.push_back("File " + PathForMessage(file) + " is another name of " + PathForMessage(taken) +
                        " (a hard or symbolic link): the workbook is imported once, as " + PathForMessage(taken) +
                        ".");
    }
    return notes;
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

void TFolderChoiceOptions::SetOwnOutputs(const std::vector<std::string>& named, const std::vector<std::string>& files) {
    if (Scanner.OwnOutputs == named && FOwnFiles == files) return;
    Scanner.OwnOutputs = named;
    FOwnFiles = files;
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

namespace {
// Where the rows of a workbook the session imported are, as its load type
// left them (said of a workbook that stays in the folder, not imported again).
std::string RowsInTableText(const std::string& loadType) {
    if (loadType == "Update") return "its rows updated the table";
    return "its rows are in the table";
}
} // namespace

std::vector<std::string> TFolderChoiceOptions::AfterConvertAll(const std::vector<std::string>& names) {
    std::vector<std::string> notMoved, keep;
    std::vector<TMoveJournal::TEntry> moved;
    if (!MoveFiles) return notMoved;
    TLogger* log = TLog::GetLogger("Global");
    for (const std::string& name : names) {
        // An item's source text may carry " sheet: <name>" after the file path.
        std::string path = name;
        if (!IsRegularFile(path)) {
            const size_t at = name.rfind(" sheet: ");
            if (at != std::string::npos && IsRegularFile(name.substr(0, at))) path = name.substr(0, at);
        }
        const std::string target = MoveTargetOf(path);
        log->Debug("Move file " + path + " to " + target);
        // The workbook as it is before the move, and whether it may stay
        // behind under another name (a hard link, the file a symbolic link
        // leads to): the journal then keeps it, so that no later run takes
        // it again under that name.
        const TMoveJournal::TEntry before{path, FileIdOf(path), true, target};
        const bool otherNames = HasOtherNames(path);
        std::string failure;
        if (!IsRegularFile(path))
            failure = "it is not a file";
        else if (MoveToFolder.empty())
            failure = "no folder to move to is set (key \"MoveToFolder\")";
        else if (!DirectoryExists(MoveToFolder))
            failure = "the folder " + PathForMessage(MoveToFolder) + " does not exist";
        else
            failure = MoveFileNoReplace(path, target);
        if (failure.empty()) {
            if (otherNames && before.File.Exists) moved.push_back(before);
            continue;
        }
        // Its rows are in the table: with a journal the workbook stays noted
        // there, and every later run holds it back until it is moved (or
        // changed); without one (a session never saved) the next run takes
        // it again, and the run must say so, or its rows are imported twice
        // unawares.
        const bool held = !FSessionFile.empty() && IsRegularFile(path);
        // Held back, it is named by whole paths: a scheduled run's folder is not the user's.
        const std::string text =
            held ? "The workbook " + WholePath(path) + " is not moved to " + WholePath(target) + ": " + failure +
                       (FLoadType == "Replace"
                            ? "; it stays in the folder: its rows are in the table until the next run of this "
                              "session replaces them (LoadType=1), which imports it again and tries its move once "
                              "more; move it by hand"
                            : "; it stays in the folder and is not imported again (" + RowsInTableText(FLoadType) +
                                  "): move it by hand")
                 : "The workbook " + path + " is not moved to " + target + ": " + failure +
                       "; it stays in the folder, and the next run imports its rows again";
        log->Warn(text);
        notMoved.push_back(text);
        if (held) keep.push_back(name);
    }
    // Tried: moved, gone, or held back by the entry kept. A workbook moved
    // that has another name is kept as moved.
    std::vector<std::string> forget;
    for (const std::string& name : names)
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) forget.push_back(name);
    if (!moved.empty() && !FSessionFile.empty()) {
        try {
            Journal().NoteMoved(moved);
        } catch (const std::exception& e) {
            const std::string text = std::string("The move journal of the session cannot note the workbooks "
                                                 "moved, and a later run may import them again under their "
                                                 "other names: ") + e.what();
            log->Warn(text);
            notMoved.push_back(text);
        }
    }
    ForgetCommitted(forget);
    return notMoved;
}

bool TFolderChoiceOptions::HasOtherNames(const std::string& path) const {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    // A symbolic link moves itself: the file it leads to stays.
    if (S_ISLNK(st.st_mode)) return true;
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) return true;
    for (const auto& [alias, taken] : Scanner.SkippedAliases)
        if (taken == path) return true;
    return false;
}

std::string TFolderChoiceOptions::MoveTargetOf(const std::string& path) const {
    return MoveToFolder + "/" + FileNameOf(path);
}

void TFolderChoiceOptions::AddRunOutputs(std::vector<TRunOutput>& outputs) const {
    if (!MoveFiles) return;
    // Written whenever a workbook is not moved, a missing folder to move to included.
    if (const TMoveJournal journal = Journal(); journal.Active()) {
        const std::string& file = journal.FileName();
        const std::string& temp = journal.TemporaryName();
        outputs.push_back({"The move journal " + file + " of the session " + FSessionFile, file,
                           "the workbooks waiting for their move", "the move journal " + file + " of the session " +
                           FSessionFile, "journal", true, {}});
        outputs.push_back({"The temporary file " + temp + " of the move journal of the session " + FSessionFile, temp,
                           "the move journal being written", "the temporary file " + temp +
                           " of the move journal of the session " + FSessionFile, "journal", true, {}});
    }
    if (TrimCharsView(MoveToFolder, " \t").empty() || IsSameFolder(MoveToFolder, DataFolder)) return;
    for (const std::string& file : Scanner.Files) {
        const std::string path = PathOf(file);
        const std::string target = MoveTargetOf(path);
        const std::string temp = MoveTemporaryOf(target);
        const std::string of = " of the workbook " + path + " (MoveToFolder=" + MoveToFolder + ")";
        // Workbooks of one name in two subfolders are moved to one name: the
        // second move finds it taken and says so.
        outputs.push_back({"The file " + target + " to move to" + of, target, "the moved workbook",
                           "the file " + target + " to move to" + of, "moved", true, {}});
        outputs.push_back({"The temporary file " + temp + " of the move" + of, temp, "the copy of a moved workbook",
                           "the temporary file " + temp + " of the move" + of, "moving", true, {}});
    }
}

TMoveJournal TFolderChoiceOptions::Journal() const {
    return TMoveJournal(FSessionFile, DataFolder);
}

void TFolderChoiceOptions::HoldBack() {
    std::erase_if(Scanner.Files, [&](const std::string& path) {
        return std::find(FHeldBack.begin(), FHeldBack.end(), path) != FHeldBack.end();
    });
    Scanner.Count = static_cast<int32_t>(Scanner.Files.size());
    if (std::find(FHeldBack.begin(), FHeldBack.end(), Scanner.FirstFile) == FHeldBack.end()) return;
    Scanner.FirstFile.clear();
    struct stat st;
    for (const std::string& path : Scanner.Files)
        if (stat(path.c_str(), &st) == 0 && st.st_size > 0) {
            Scanner.FirstFile = path;
            break;
        }
}

void TFolderChoiceOptions::NoteCommitted(const std::vector<std::string>& files) {
    if (MoveFiles && !FSessionFile.empty()) Journal().Add(files);
}

void TFolderChoiceOptions::ForgetCommitted(const std::vector<std::string>& files) {
    if (!MoveFiles || FSessionFile.empty()) return;
    std::vector<std::string> paths;
    for (const std::string& name : files) {
        paths.push_back(name);
        // As AfterConvertAll reads an item's source text.
        const size_t at = name.rfind(" sheet: ");
        if (at != std::string::npos) paths.push_back(name.substr(0, at));
    }
    try {
        Journal().Remove(paths);
    } catch (const std::exception& e) {
        // The entry stays: the next run finds the file gone (moved) or takes
        // it for imported.
        TLog::GetLogger("Global")->Warn(std::string("The move journal of the session keeps its entries: ") +
                                        e.what());
    }
}

TMoveNotes TFolderChoiceOptions::MoveNotedEarlier(const std::string& loadType) {
    FLoadType = loadType;
    TMoveNotes notes;
    if (!MoveFiles || FSessionFile.empty()) return notes;
    TMoveJournal journal = Journal();
    // Before anything is imported: a workbook whose journal entry cannot be
    // written would be imported again by the next run.
    if (DirectoryExists(DataFolder)) journal.CheckWritable();
    if (journal.IsLink())
        notes.Warnings.push_back("The move journal " + journal.FileName() + " of this session is a symbolic link: "
                                 "the run does not follow it, and replaces it with the journal when it next notes "
                                 "a workbook.");
    const std::vector<TMoveJournal::TEntry> entries = journal.Read();
    if (entries.empty()) return notes;
    // The workbook is the file, not its name: one the user renamed (or gave
    // a second name, a hard link) is found among the files this run would
    // take by its device, inode, size and time, and is still the workbook
    // whose rows are in the table. A new file of the old name is another.
    FHeldBack.clear();
    Rescan();
    std::vector<std::pair<std::string, TFileId>> scanned;
    // Every name of the file counts, those the scan took once too (a link's).
    std::vector<std::string> every = Scanner.Files;
    for (const auto& alias : Scanner.SkippedAliases) every.push_back(alias.first);
    for (const std::string& file : every) {
        const std::string path = PathOf(file);
        if (const TFileId id = FileIdOf(path); id.Exists && id.Regular) scanned.emplace_back(path, id);
    }
    auto namesOf = [&](const TMoveJournal::TEntry& e) {
        std::vector<std::string> names;
        if (TMoveJournal::IsSameFile(e, e.Path)) names.push_back(e.Path);
        for (const auto& [path, id] : scanned)
            if (id == e.File && std::find(names.begin(), names.end(), path) == names.end()) names.push_back(path);
        return names;
    };
    std::vector<TMoveJournal::TEntry> kept;
    std::vector<std::string> held;
    // A name held back because the workbook, imported and moved under
    // another, still has it here.
    auto otherName = [&](const std::string& name, const std::string& imported, const std::string& target) {
        held.push_back(name);
        notes.Notes.push_back("The workbook " + WholePath(name) + " is another name of " + WholePath(imported) +
                              " (a hard or symbolic link), which an earlier run of this session imported and moved to " +
                              WholePath(target) + ": it is not imported again (" + RowsInTableText(loadType) +
                              "); remove it, or move it by hand.");
    };
    for (const TMoveJournal::TEntry& e : entries) {
        const std::vector<std::string> names = namesOf(e);
        if (e.Moved) {
            // Kept while the workbook may still be met under a name: here,
            // or, for a symbolic link that was moved, while the link moved
            // still leads to it (the file stays where it was, and a drop
            // folder's link is often made again). A file moved itself is
            // forgotten once no name of it is left here: the journal does
            // not grow with every workbook a hard-link backup also holds.
            struct stat st;
            const bool linkThere = ::lstat(e.MovedTo.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
                                   FileIdOf(e.MovedTo) == e.File;
            if (!names.empty() || linkThere) kept.push_back(e);
            for (const std::string& name : names) otherName(name, e.Path, e.MovedTo);
            continue;
        }
        // Gone (moved, or changed since), or a new file of the name: nothing of it was imported.
        if (names.empty()) continue;
        // Moved under one name, its first; the others stay, held back as the
        // other names of a moved workbook.
        const std::string& name = names.front();
        const std::string target = MoveTargetOf(name);
        const std::string was = name == e.Path ? std::string() : " (" + e.Path + " when that run imported it)";
        // Asked before the move, as the run that imported it would have.
        const bool otherNames = names.size() > 1 || HasOtherNames(name);
        std::string failure;
        if (MoveToFolder.empty() || !DirectoryExists(MoveToFolder)) {
            failure = "the folder " + PathForMessage(MoveToFolder) + " does not exist";
        } else if (IsPlainFile(target) && SameContent(name, target)) {
            // The earlier move had copied the workbook and was ended before
            // it removed the original.
            if (::unlink(name.c_str()) != 0) failure = std::string("it can not be removed: ") + std::strerror(errno);
        } else {
            failure = MoveFileNoReplace(name, target);
        }
        if (failure.empty()) {
            notes.Notes.push_back("The workbook " + name + was + " was imported by an earlier run of this session "
                                  "that ended before moving it: moved to " + target + ", not imported again.");
            if (otherNames) {
                TMoveJournal::TEntry moved = e;
                moved.Path = name;
                moved.Moved = true;
                moved.MovedTo = target;
                kept.push_back(moved);
                for (size_t i = 1; i < names.size(); ++i) otherName(names[i], name, target);
            }
            continue;
        }
        const std::string named = "The workbook " + WholePath(name) +
                                  (was.empty() ? std::string() : " (" + WholePath(e.Path) + " when that run imported it)") +
                                  ", imported by an earlier run of this session that did not move it, is not moved to " +
                                  WholePath(target) + ": " + failure;
        // A session that empties the table first: held back, its rows
        // would be gone from the table this run replaces. It is imported
        // with the others, and noted again (and moved) at the run's end.
        if (loadType == "Replace") {
            notes.Warnings.push_back(named + "; it stays in the folder, and since this session replaces the "
                                     "table's rows (LoadType=1) this run imports it again with the other "
                                     "workbooks and tries its move once more at its end");
            continue;
        }
        // Its rows are in the table: held back from this run and the next
        // ones until it is moved or changed, under every name it has.
        held.insert(held.end(), names.begin(), names.end());
        kept.push_back({name, e.File, false, {}});
        std::string others;
        for (size_t i = 1; i < names.size(); ++i) others += (others.empty() ? "" : ", ") + WholePath(names[i]);
        notes.Warnings.push_back(named + "; it stays in the folder and is not imported again (" +
                                 RowsInTableText(loadType) + ")" +
                                 (others.empty() ? std::string() : ", nor under its other names " + others) +
                                 ": move it by hand");
    }
    // Written only when an entry went or changed: a journal an earlier
    // version left in the settings folder is read until then.
    const bool same = std::equal(kept.begin(), kept.end(), entries.begin(), entries.end(),
                                 [](const TMoveJournal::TEntry& a, const TMoveJournal::TEntry& b) {
                                     return a.Path == b.Path && a.File == b.File && a.Moved == b.Moved &&
                                            a.MovedTo == b.MovedTo;
                                 });
    if (!same) journal.Rewrite(kept);
    FHeldBack = held;
    AfterLoad();
    return notes;
}
