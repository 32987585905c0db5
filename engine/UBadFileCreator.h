// The bad-rows file of one item: rejected rows' source texts, written as
// quoted CSV (UTF-8 with byte-order mark, CR LF) next to the source.
#pragma once

#include "core/URunLock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TDataReader;
class TTxtWriter;
struct TRunOutput;

class TBadFileCreator {
public:
    TBadFileCreator();
    ~TBadFileCreator();

    // Takes the bad-rows file name, header flag and column names from an open reader.
    void Prepare(TDataReader* reader);
    // Before the first row of an item.
    void StartCreate();
    // Copies the reader's current row (its GetFieldValue texts); never raises.
    void WriteRow();
    // Writes a row of source texts kept earlier (rows of a unit of work that
    // failed at its commit); never raises.
    void WriteValues(const std::vector<std::string>& values);
    // A refused row waits here until the run's log names a row to resume at
    // after it: written at once, it would also be refused again by a run
    // resumed from the log after a kill, and sit in two bad-rows files.
    // HoldRow copies the reader's current row, the reader's row rowNo.
    void HoldRow(int64_t rowNo);
    void HoldValues(int64_t rowNo, const std::vector<std::string>& values);
    // Writes the held rows that come before the reader's row rowNo, in the
    // order they were refused; the number of rows it took.
    int64_t WriteHeldBefore(int64_t rowNo);
    // The lowest row number held, INT64_MAX when none is. Once a write of
    // the file failed, the rows from the one it refused on stay held: in no file.
    int64_t FirstHeldRowNo() const;
    // True while refused rows wait for the bad-rows file (held).
    bool HasHeldRows() const { return HeldCount > 0; }
    // Forgets the rows still held (a run that resumes at or before them
    // meets them again); their number.
    int64_t DropHeld();
    // Before the database is asked to commit a unit: the rows held are
    // written to the commit file beside the bad-rows file (BOOK_bad_commit.csv),
    // with their row numbers in the source (the held numbers plus
    // `rowOffset`, the rows a row window skips) and the bad-rows file's size.
    // A run killed while the database commits leaves them there; the next run
    // of the source settles them (SettleCommitFile). Nothing is written when
    // no row is held. False when rows are held that the file could not
    // record (a full disk): CommitFailureText() says why.
    bool WriteCommitFile(const std::string& sourceDesc, int64_t rowOffset);
    const std::string& CommitFailureText() const { return CommitFailure; }
    // The item's source text and row offset, for a commit file written
    // before refused rows reach the bad-rows file (WriteHeldBefore).
    void SetCommitSource(const std::string& sourceDesc, int64_t rowOffset);
    // The commit file records the bad-rows file's size before every row
    // this item wrote there since the last resume line, and those rows:
    // written before the rows reach the bad-rows file, removed only once the
    // line that resumes after them is in the log. A run that resumes
    // before them (from the line before) cuts the file back first. With
    // `keep` (a folder session that empties the table first: a run ended
    // before its end is run again whole), it stays to the run's end,
    // recording every row the item refused.
    void SetKeepCommitFile(bool keep) { KeepCommitFile = keep; }
    // After a resume line is in the log: the commit file goes when no row
    // is held and none is kept.
    void LineWritten();
    // At the item's end: the commit file is removed, or, kept, left for
    // DropKeptCommitFiles.
    void DropCommitFile();
    // The commit files kept by the items of a whole run: removed once the
    // run went through (`drop`), else left for the next run, which reads
    // their workbooks again and cuts their rows back out first.
    static void DropKeptCommitFiles(bool drop);
    // At the start of a run of the source, before any row: a commit file
    // left by a killed run is settled. Its rows before `firstRowNo` (the
    // first row this run reads, counted in the source) were refused in a unit that the database
    // committed: they join the bad-rows file they were meant for (those that
    // reached it before the kill are not written again). Its rows from
    // `firstRowNo` on are met again by this run. The log says which.
    // A commit file left under the workbook's earlier name (it was renamed)
    // is found by the workbook's identity. What does not check out (a file
    // edited by hand, a bad-rows file changed since) is left as it is: the
    // warnings returned say so. One named after this workbook that another
    // file of the folder owns (this one took its name) is that file's. One
    // beside it written for a file of its name elsewhere (the folder copied
    // here) is left as it is, and raises: the workbook is not imported.
    std::vector<std::string> SettleCommitFile(int64_t firstRowNo, const std::string& sourceDesc);
    // True when the source's commit file (one that checks out) lists a row
    // at or after `firstRowNo`: a run that reads from there meets a unit an
    // earlier run was committing, which the table may hold. `path` and
    // `rowNo` name the file and the first such row. A workbook renamed
    // since is known by its identity, as SettleCommitFile knows it.
    bool UnsettledCommitRow(int64_t firstRowNo, const std::string& sourceDesc, std::string& path, int64_t& rowNo);
    // At the start of a folder run: commit files in these folders whose
    // workbook this run would read (`wouldRead`, by its name) but is gone
    // (moved away, or renamed: then it is none of `items`, the files this
    // run reads, by identity) are settled, all their rows into the bad-rows
    // file beside them: no run reads that workbook there again. The log says
    // where the rows went. Warnings as above.
    static std::vector<std::string> SettleLeftCommitFiles(const std::vector<std::string>& folders, bool recursive,
                                                          const std::function<bool(const std::string&)>& wouldRead,
                                                          const std::vector<std::string>& items);
    // The workbook the rows come from (its path), named in the commit file.
    void SetSourcePath(const std::string& path);
    // The commit file of a bad-rows file.
    static std::string CommitFileName(const std::string& badFileName);
    // The name a commit file is written under before it replaces the last one.
    static std::string CommitTempName(const std::string& badFileName);
    // The files the items of the source files will write: each one's
    // bad-rows file (TFileReader::BadFileNameOf) and its commit file, beside
    // the source when its folder takes them (CanWriteBeside), in the
    // fallback folder when it does not or when a commit file of the
    // workbook is left there (LeftInFallback), appended to `outputs`. (An
    // earlier file is kept under a dated name that no file has yet.)
    static void AddRunOutputs(const std::vector<std::string>& sourceFiles, std::vector<TRunOutput>& outputs);
    // True when the bad-rows file can be written where it is named, as
    // Open's test finds it, without making it.
    static bool CanWriteBeside(const std::string& badFileName);
    // True when the fallback folder holds a commit file (or its next copy)
    // under the name of `fallbackBadFile` that a run of `source` settles:
    // one that names no other workbook.
    static bool LeftInFallback(const std::string& fallbackBadFile, const std::string& source);
    // Rejected rows of this item that could not be written to the file (it
    // could be made neither beside the source nor in the fallback folder, or
    // a write failed); the failure is logged at error level once per item.
    // Once a write failed, the rows still held are in no file either.
    // Rows held when a write failed that the commit file lists stay there
    // (GetKeptRows) for the run resumed after them: they are not lost.
    int64_t GetLostRows() const;
    int64_t GetKeptRows() const;
    const std::string& GetFailure() const { return Failure; }
    // The failure as the run's end reports it: the rows lost, and where the
    // rows kept for the resumed run are.
    std::string FailureText() const;
    // Close, then DeleteIfEmpty. Called by the run loop's clean-up.
    void EndCreate();
    void Close();
    // Without rejected rows in this item: removes a file this item created;
    // a file of an earlier run is left as it is.
    void DeleteIfEmpty();
    // The name under which this item kept an earlier run's file (empty when
    // there was none): the file's name with the time it was last written.
    const std::string& GetKeptFileName() const { return KeptFileName; }

    bool GetHasRows() const { return HasRows; }
    const std::string& GetFileName() const { return FileName; }
    // The folder used when the source folder is not writable.
    static std::string FallbackFolder();

private:
    void Open();
    // Locks `target`, the bad-rows file's name in the fallback folder (made
    // when missing), with its commit files, and makes it FileName. False,
    // with the failure noted and OpenError set when empty, when another run
    // holds it or no lock can be taken.
    bool TakeFallback(const std::string& target);
    // Where Open writes: FileName, or its name in the fallback folder when the
    // run may not write FileName (and does not write on at its end).
    std::string OpenTarget() const;
    // The workbook this file is of, as the fallback files this process took are told apart.
    std::string SourceKey() const;
    // The commit files of this workbook the fallback folder may hold: that of
    // its own name, and those of the "-N" names a run took there for it.
    std::vector<std::string> FallbackCommitCandidates() const;
    template <class Fill> void Write(Fill fill);
    // `rows` rejected rows did not reach the file.
    void NoteFailure(const std::string& text, int64_t rows = 1);
    // Before the first rejected row: an earlier run's file at FileName is
    // renamed to a name that says when it was written, and the log names it.
    void KeepEarlierFile();

    std::string FileName;
    std::string SourceFileName; // the name beside the source, before any fallback
    std::string KeptFileName;
    bool HasRows = false;
    bool Opened = false;
    bool CreatedThisRun = false;
    TDataReader* Reader = nullptr; // not owned
    std::unique_ptr<TTxtWriter> Writer;
    int ColumnCount = 0;
    int64_t LostRows = 0;
    std::string Failure;
    std::string OpenError; // why the last Open could not make the file
    struct THeldRow {
        int64_t RowNo = 0;
        std::vector<std::string> Values;
        bool InCommitFile = false;
    };
    // The first HeldCount entries are held; the others keep their buffers.
    std::vector<THeldRow> Held;
    size_t HeldCount = 0;
    THeldRow& NextHeld(int64_t rowNo);
    // A held row the bad-rows file could not take that the commit file lists.
    bool KeptForResume(const THeldRow& row) const;
    bool CommitFileKeptForResume = false;
    std::string CommitFailure; // why the last WriteCommitFile failed
    std::unique_ptr<TTxtWriter> CommitWriter;
    // The fallback folder's files while this item writes there.
    std::unique_ptr<TRunLock> FallbackLock;
    std::string CommitFile; // written by this run and not yet removed
    // The bad-rows file's size before the rows CommitFile records (-1: no
    // record), whether the file held no row then, and the rows written since.
    int64_t RecordSize = -1;
    bool RecordCreated = false;
    std::vector<THeldRow> Recorded;
    bool HeldUnrecorded = false; // a row was held since CommitFile was written
    bool KeepCommitFile = false;
    std::string CommitDesc;
    int64_t CommitRowOffset = 0;
    static std::vector<std::string> KeptCommitFiles;
    void EndRecord();
    std::string SourcePath;      // absolute
    std::string SourcePathGiven; // as the source part names it
    // The commit files of the folders searched for a renamed workbook's.
    std::map<std::string, std::vector<std::string>> CommitFilesSeen;
    const std::vector<std::string>& CommitFilesOf(const std::string& folder);
    // The bad-rows file a settled commit file completed: this run writes
    // on at its end rather than keeping it as an earlier run's.
    std::string ContinueFile;
    struct TCommitFile;
    // Whose rows a commit file named after this workbook lists: this
    // workbook's (also saved anew under its name), another sheet's, the
    // workbook's under its earlier name (renamed), another file of the
    // folder that had this name (it was renamed and this file took its
    // name), or another file elsewhere (the folder copied, or the run's
    // files moved here).
    enum class TOwner { This, OtherSheet, Renamed, OtherWorkbook, Elsewhere };
    TOwner Owner(const TCommitFile& cf, const std::string& sourceDesc) const;
    // `why`, when not empty, is said in the log's line.
    // True when rows joined the bad-rows file. `headerOfReader`: the header
    // line for a commit file that does not hold its own.
    static bool Settle(const TCommitFile& cf, int64_t firstRowNo, std::vector<std::string>& warnings,
                       const std::string& why, const std::string& headerOfReader);
};
