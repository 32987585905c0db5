// Base of readers over one source file: file checks, the optional extra
// "FileName" column and the bad-rows file name next to the source.
#pragma once

#include <string>
#include <vector>

#include "engine/UDataReader.h"

class TFileReader : public TDataReader {
    SL2_CLASS(TFileReader)
    std::string GetFieldName(int column) override;
    std::string_view GetFieldValue(int column) override;
    int GetFieldCount() override;
    // The file's own columns only: the extra file-name column always holds a value.
    bool SourceRowEmpty() override;
    std::string GetSourceDesc() override { return "From File: " + FileName; }
    // <source without extension>_bad.csv for .txt/.xls/.xlsx sources, else _bad.txt.
    std::string GetBadFileName() override { return BadFileNameOf(FileName); }
    // The bad-rows file of a source file, as GetBadFileName names it.
    static std::string BadFileNameOf(const std::string& fileName);
    virtual bool LogsPreview() { return false; }
    virtual bool CountsLines() { return false; }
    // The file's own text of a column in the current row.
    virtual std::string_view GetColumnText(int column) = 0;
    bool GetFieldDate(int column, TCellDate& date) override;
    // The date a column's cell in the current row holds; none by default.
    virtual bool GetColumnDate(int column, TCellDate& date);

    // Raises "Can not find file: " / "The file is empty: " + path.
    void SetFileName(const std::string& path);
    const std::string& GetFileName() const { return FileName; }
    // Logs path, size, line count and preview once per process and path.
    void LogFileInfo();

    bool FileNameColumn = false;
    bool FileNameWithoutExt = false;
    int64_t LineCount = 0;

protected:
    std::string FileName;
    std::vector<std::string> FieldNames; // the file's own column names
    std::string FFileNameValue;          // the extra column's value, built once per file
};

// Process-wide line counts keyed by path, refreshed when the file's
// last-write time changes.
class TFileLineCountCache {
public:
    static int64_t GetLineCount(const std::string& path);
    static void Clear();
};
