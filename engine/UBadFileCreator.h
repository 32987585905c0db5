// The bad-rows file of one item: rejected rows' source texts, written as
// quoted CSV (UTF-8 with byte-order mark, CR LF) next to the source.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TDataReader;
class TTxtWriter;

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
    // Rejected rows of this item that could not be written to the file (it
    // could be made neither beside the source nor in the fallback folder, or
    // a write failed); the failure is logged at error level once per item.
    int64_t GetLostRows() const { return LostRows; }
    const std::string& GetFailure() const { return Failure; }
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
    template <class Fill> void Write(Fill fill);
    void NoteFailure(const std::string& text);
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
};
