// The workbooks of a folder session whose rows are all committed and that
// wait for their move. An entry is written right after a workbook's last
// commit and cleared once the move was tried, so a run killed in between
// leaves the next run to move the workbook instead of importing it again.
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
    };

    // The journal of the session file `sessionFile` (in /var/tmp/sheetlane2-moves,
    // seen by every account, one file per session); empty name: no journal.
    explicit TMoveJournal(const std::string& sessionFile);

    bool Active() const { return !FFile.empty(); }
    const std::string& FileName() const { return FFile; }
    // The entries on disk; none when there is no journal. An unreadable
    // line is skipped.
    std::vector<TEntry> Read() const;
    // Adds the files as they are now (a file that cannot be looked at is
    // left out) and writes the journal to disk before it returns. Raises
    // when the journal cannot be written.
    void Add(const std::vector<std::string>& paths);
    // Drops the entries of these paths; the journal file goes when it is empty.
    void Remove(const std::vector<std::string>& paths);
    // True when `path` is the very file of the entry: same device, inode, size and time.
    static bool IsSameFile(const TEntry& entry, const std::string& path);

private:
    void Write(const std::vector<TEntry>& entries);
    std::string FFile;
};

// What a run did with the workbooks an earlier run of its session left
// journaled: lines for the run's log, the warnings apart.
struct TMoveNotes {
    std::vector<std::string> Notes;
    std::vector<std::string> Warnings;
};
