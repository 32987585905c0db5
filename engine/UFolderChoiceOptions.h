// The folder source of a folder-to-table session: every matching workbook of
// a folder is one item; converted files may be moved away afterwards.
#pragma once

#include "engine/UFolderScanner.h"
#include "engine/USourceSetChoiceOptions.h"

#include <cstdint>
#include <string>
#include <vector>

class TFolderChoiceOptions : public TSourceSetChoiceOptions {
    SL2_CLASS(TFolderChoiceOptions)
    // "DataFolder", "Recursive", "Filter", "MoveFiles", "MoveToFolder".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // The five keys; an empty "Filter" comes from the older key "Ext" ("csv"
    // gives "*.csv"; "all" or nothing gives "*.*"). Then AfterLoad.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // Same DataFolder, Filter and Recursive.
    bool Equals(const TDataConvertModel& other) const override;
    // Rescans and names the items.
    void AfterLoad() override;
    std::string GetDescription() const override;
    bool MovesFiles() const override { return MoveFiles; }
    // The session's own output files (as TFolderScanner::OwnOutputs and
    // OwnFiles), never taken for items; rescans when they change.
    void SetOwnOutputs(const std::vector<std::string>& named, const std::vector<std::string>& files = {});

    // The path relative to DataFolder ("sub/d.xls").
    std::string ItemNameOf(const std::string& path) const override;
    // An item name as a full path under DataFolder.
    std::string PathOf(const std::string& itemName) const override;
    std::string GetFirstItem() override { return Scanner.FirstFile; }
    // The files found; raises, naming the folder, when the session names no
    // folder or a folder that is not there (a run must not pass for one that
    // found nothing to do), and when MoveFiles would move the workbooks into
    // the data folder itself.
    int GetItemCount() override;
    // Points the file source at the i-th scanned file; raises for an index outside the scan.
    void ConfigItem(TSourceOptions& source, int i) override;
    int IndexOfItem(const std::string& name) override;
    const std::vector<std::string>& GetItemNames() override { return ItemNames; }
    std::string GetSourceText() const override { return DataFolder; }
    // The item name without leading "/" and without its extension.
    std::string MapDestName(const std::string& itemName) const override;
    // With MoveFiles, moves each converted file into MoveToFolder. A file of
    // the same name there is never replaced; a failed move is logged as a
    // warning, its text returned (naming the file, the target and the
    // reason), and the others go on.
    std::vector<std::string> AfterConvertAll(const std::vector<std::string>& names) override;
    // With MoveFiles and a session file: the move journal of the session
    // (TMoveJournal, in the data folder; the scan never takes it for an
    // item). AfterConvertAll drops the entries of the files it tried, and
    // notes as moved those that may be met again under another name.
    void NoteCommitted(const std::vector<std::string>& files) override;
    void ForgetCommitted(const std::vector<std::string>& files) override;
    // Moves each journaled workbook that is still the file journaled (a new
    // file of that name is imported), then rescans. The workbook is found by
    // its identity (device, inode, size, time) among the files the scan
    // takes, under whatever name it has now (renamed, moved into a subfolder
    // of a recursive folder, a second hard link), and is moved or held back
    // under that name; its journal entry follows it. Moved under one name,
    // its other names stay and are held back, as are those of a workbook an
    // earlier run imported and moved (its moved entry), each with a line;
    // a moved entry goes once no name of it is left here (for a symbolic
    // link moved, once the link moved no longer leads to it). A move the kill cut
    // short after the copy landed (the same bytes in the folder to move to)
    // is finished by removing the workbook. A workbook that cannot be moved
    // stays journaled and is left out of the scan: its rows are committed.
    // Raises before anything is imported when the journal cannot be read
    // or written; a symbolic link at its name is a warning (not followed).
    // `loadType` is the session's: a session that replaces the table
    // ("Replace") imports a workbook it cannot move again with the others,
    // for the table it empties would lose its rows.
    TMoveNotes MoveNotedEarlier(const std::string& loadType = {}) override;
    // With MoveFiles: the session's move journal and its temporary file;
    // for each item, the file it is moved to and the temporary file a copy
    // across file systems takes there (none when the folder to move to is
    // the data folder itself, which the run refuses on its own).
    void AddRunOutputs(std::vector<TRunOutput>& outputs) const override;
    // Where the workbook `path` is moved to: its name in MoveToFolder.
    std::string MoveTargetOf(const std::string& path) const;

    // Scans DataFolder; an existing folder without a matching file is logged
    // ("no workbook matches"). With MoveFiles, the folder to move to is not
    // entered (said once in the log). A keys-only load (TKeysOnlyLoad) logs
    // nothing.
    void Rescan();
    // What the last scan left out that the run's log names: each other name
    // of a workbook taken once ("is another name of"), and each file named
    // as this program's own that reads as a workbook. Said by the run (in
    // the window and the command line's log alike), once per run.
    std::vector<std::string> ScanNotes() const override;

    std::string DataFolder;
    std::string Filter = "*.*";
    bool Recursive = false;
    bool FileNameAsColumn = false;
    bool WithoutExt = false;
    bool MoveFiles = false;
    std::string MoveToFolder;
    std::vector<std::string> ItemNames;
    TFolderScanner Scanner;

private:
    // Takes the held-back workbooks out of the last scan.
    void HoldBack();
    // True when the workbook `path` may be met again under another name once
    // it is moved: a symbolic link (its file stays), a file of several hard
    // links, or one the scan found other names of.
    bool HasOtherNames(const std::string& path) const;
    // The session's move journal, in the data folder (inactive without a session file).
    TMoveJournal Journal() const;

    std::string FSessionFile; // the session file loaded, whose move journal this is
    std::vector<std::string> FOwnFiles; // SetOwnOutputs' files; the scan adds the journal
    std::vector<std::string> FHeldBack; // journaled workbooks that could not be moved
    std::string FLoadType; // the session's, as MoveNotedEarlier was told it
    std::string FEmptyScanLogged; // the folder and filter last reported as matching nothing
    std::string FSkipLogged;      // the folder to move to, last reported as skipped by the scan
    uint64_t FScannedLogsVersion = 0; // RunLogFilesVersion at the last scan
};

// Makes "UFolderChoiceOptions.TFolderChoiceOptions" creatable by name; called
// once at start-up with the other session-part registrations.
void RegisterFolderChoiceOptions();

// Moves a file into a folder without ever replacing a file there: an atomic
// no-replace rename, or across file systems a copy to a temporary name in
// the target's folder (".NAME.moving", synced, then renamed into place)
// before the source is deleted, so that a move cut short never leaves a
// partial file of the final name; a temporary file a killed copy left is
// replaced by the next copy. Returns the empty text on success, else the reason.
std::string MoveFileNoReplace(const std::string& source, const std::string& target);
// The temporary file a copy to `target` is written to: ".NAME.moving" in the target's folder.
std::string MoveTemporaryOf(const std::string& target);
