// The workbooks of a folder session whose rows are all committed and that
// wait for their move. An entry is written right after a workbook's last
// commit and cleared once the move was tried, so a run killed in between
// leaves the next run to move the workbook instead of importing it again.
// A workbook moved stays known by its identity while it may still be met
// under another name (a hard link left in the data folder, the file a moved
// symbolic link led to): no later run imports it again under that name.
#pragma once

#include "platform/UFileId.h"

#include <string>
#include <vector>

class TMoveJournal {
public:
    struct TEntry {
        std::string Path;
        // The file as it was journaled: a new file of the same name is another workbook.
        TFileId File;
        // Imported and moved to MovedTo: Path was the name it was imported
        // under. Such an entry is no workbook waiting for its move.
        bool Moved = false;
        std::string MovedTo;
    };

    // The journal of the session file `sessionFile` whose workbooks lie in
    // `dataFolder`: the hidden file ".sheetlane2-moves-<MD5 of the session
    // file's canonical path>.txt" of the data folder. Every account that can
    // move the session's workbooks can write there (a move takes them out of
    // that folder), no folder open to all is needed, and two sessions that
    // share a folder have two journals. Empty session or folder: no journal.
    TMoveJournal(const std::string& sessionFile, const std::string& dataFolder);

    bool Active() const { return !FFile.empty(); }
    const std::string& FileName() const { return FFile; }
    // The temporary file a write goes through before it is renamed over FileName().
    const std::string& TemporaryName() const { return FTemp; }
    // The entries on disk, and those an earlier version left in the user's
    // settings folder ("Sheetlane2/moves/<MD5>.txt") until the journal is
    // next written (none when that place cannot be read); none when there
    // is no journal. An unreadable line is
    // skipped, and so is an entry for a file outside the data folder. A
    // symbolic link at the journal's name is never followed: it holds no
    // entries, and the next write replaces it. Raises when the name is
    // anything else but a file, or the file cannot be read.
    std::vector<TEntry> Read() const;
    // True when a symbolic link stands at the journal's name.
    bool IsLink() const;
    // Raises, naming the journal, when this process cannot create files in
    // the data folder: a workbook imported then could be neither moved nor
    // held back, and the next run would import it again.
    void CheckWritable() const;
    // Adds the files as they are now (a file that cannot be looked at is
    // left out) and writes the journal to disk before it returns: a new
    // file (O_EXCL, never through a link, the process's own permissions)
    // renamed over the journal's name, which replaces whatever is there.
    // Raises when the journal cannot be written.
    void Add(const std::vector<std::string>& paths);
    // Drops the entries of these paths; the journal file goes when it is empty.
    void Remove(const std::vector<std::string>& paths);
    // The workbooks of these entries were moved: each becomes a moved entry
    // (Moved, MovedTo set), and an entry waiting for the move under the same
    // name goes. One write.
    void NoteMoved(const std::vector<TEntry>& moved);
    // Writes exactly these entries (a workbook renamed since it was noted
    // keeps its identity under its new name); none removes the file.
    void Rewrite(const std::vector<TEntry>& entries) { Write(entries); }
    // True when `path` is the very file of the entry: same device, inode, size and time.
    static bool IsSameFile(const TEntry& entry, const std::string& path);

private:
    void Write(const std::vector<TEntry>& entries);
    std::string FFolder; // the data folder, without a trailing "/"
    std::string FFile;
    std::string FTemp;
    std::string FOldFile; // where an earlier version kept it
};

// What a run did with the workbooks an earlier run of its session left
// journaled: lines for the run's log, the warnings apart.
struct TMoveNotes {
    std::vector<std::string> Notes;
    std::vector<std::string> Warnings;
};
