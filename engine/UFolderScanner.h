// Lists the workbooks of a folder that match a file mask.
#pragma once

#include "engine/URttiUtil.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct stat;

// The file name `name` as a file mask (an fnmatch pattern) that takes that
// name alone: a folder session's Filter for one of its workbooks.
std::string ExactFilter(const std::string& name);

class TFolderScanner : public TObject {
    SL2_CLASS(TFolderScanner)
    void SetFolder(const std::string& folder) { Folder = folder; }
    void SetPattern(const std::string& pattern) { Pattern = pattern; }
    void SetRecursive(bool recursive) { Recursive = recursive; }
    // Count := 0, FirstFile and Files emptied.
    void Reset();
    // Adds the matching files of Folder (names in byte order; the mask ignores
    // case, then the extension must equal the mask's exactly, so "*.xls" takes
    // neither "b.xlsx" nor "c.XLS"; "*.*" takes every file; names holding
    // "DS_Store" are skipped, and so are the program's own outputs: bad-rows
    // files "*_bad.csv" and "*_bad_YYYYMMDD-HHMMSS*.csv" (".txt" alike),
    // commit files "*_bad_commit.csv" and their next copies "*.csv.new", the
    // move journal of any session ".sheetlane2-moves-*.txt" (and ".txt.tmp"),
    // a move's temporary ".NAME.moving", the run logs of this process
    // (IsRunLogFile) and any run's log or SQL file, told by its first line; a bad-rows,
    // commit or copy name holding a workbook stays an item, a journal or
    // ".moving" one never is: SkippedLookalikes names it). With Recursive, subfolders follow depth first
    // after the folder's own files; folders whose name starts with "." and
    // symbolic links to folders are not entered. FirstFile is the first
    // matching file that is not empty. An unreadable folder adds nothing.
    // A subfolder that is SkipFolder (the same folder, by whatever path) is
    // not entered, and SkippedFolder names it. The files of OwnOutputs are
    // skipped too, with the copies kept of them: "NAME.bak", and for a name
    // with date placeholders every name they have filled in or will; so are
    // the files of OwnFiles, and any other name of one of those files (a
    // hard or symbolic link). A workbook (a zip, compound or BIFF file) of
    // such a name stays an item: the run refuses to write into it. A mask
    // without wildcards (ExactFilter's) takes the file of exactly that name
    // alone where the folder holds one, not the names differing in case only.
    void Scan();
    // True when a file of this name (no folder) is one the mask takes.
    bool MatchesPattern(const std::string& name) const;

    std::string Folder; // ends with "/"
    std::string Pattern;
    bool Recursive = false;
    bool AllowEmptyFirst = false;
    int32_t Count = 0;
    std::string FirstFile;
    std::vector<std::string> Files; // full paths
    std::string SkipFolder;    // a folder never entered; empty for none
    std::string SkippedFolder; // set by Scan when it met SkipFolder
    // Files the mask takes that are named as a move journal or a move's
    // ".NAME.moving" but read as a workbook: skipped all the same, for the
    // run's log to name.
    std::vector<std::string> SkippedLookalikes;
    // Files the mask takes that are another name (a hard or symbolic link)
    // of a file taken before in the scan: skipped, so that a workbook is
    // imported once, for the run's log to name. Each: the skipped name, and
    // the name taken.
    std::vector<std::pair<std::string, std::string>> SkippedAliases;
    // The session's own output files (its SQL file), as named in the session:
    // date placeholders allowed, relative to the working directory.
    std::vector<std::string> OwnOutputs;
    // The session's own files named as they are (its run logs, the session
    // file and the copies a save makes of it).
    std::vector<std::string> OwnFiles;

private:
    // An own output of the folder `realFolder`: a file name pattern there.
    struct TOwnOutput {
        std::string Folder;
        std::string Pattern;
        bool Kept = false; // its ".bak" is the session's too
    };
    // `st` is what the file's name reaches.
    bool IsOwnOutput(const std::string& realFolder, const std::string& name, const struct stat& st) const;
    // The files taken by the current scan, by device and inode.
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, std::string>> FTaken;
    void ScanFolder(const std::string& folder, int depth);

    // SkipFolder's identity (device and inode) during a scan.
    bool FSkipSet = false;
    uint64_t FSkipDev = 0;
    uint64_t FSkipIno = 0;
    std::vector<TOwnOutput> FOwn;
    std::vector<std::pair<uint64_t, uint64_t>> FOwnIds; // device and inode of those that exist
};
