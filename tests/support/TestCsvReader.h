// A small CSV-backed row source for engine tests: a file reader over a CSV
// file (quoted fields, "" escapes, CR LF or LF), or over rows given in code.
// Failures can be scripted to exercise the run loop's error paths.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/UFileReader.h"

class TTestCsvReader : public TFileReader {
    SL2_CLASS(TTestCsvReader)
    TTestCsvReader() = default;
    // Reads the file at Open; the first record holds the names when header is true.
    explicit TTestCsvReader(const std::string& csvFile, bool header = true);
    // Rows given in code; the file name only feeds the bad-rows file name.
    TTestCsvReader(std::vector<std::string> names, std::vector<std::vector<std::string>> rows,
                   const std::string& sourceName, bool header = true);

    void Open() override;
    void Close() override { FOpen = false; }
    void GotoIndex(int64_t row) override { RowNo = row; }
    bool HasRow() override;
    void Next() override;
    std::string_view GetColumnText(int column) override;
    int64_t GetRowCount() override;

    // Scripted failures.
    std::string FailOpen;                   // non-empty: Open raises this text
    int64_t FailNextAtRow = 0;              // Next raises while standing on this row
    std::set<std::pair<int64_t, int>> FailReadCells; // (row, column) whose FilteredValue raises
    int64_t ReportedRowCount = -2;          // -2: the real count; otherwise reported as is
    std::vector<TSourceWarning> LoadWarnings; // what GetLoadWarnings reports
    std::vector<TSourceWarning> GetLoadWarnings() override { return LoadWarnings; }
    std::string_view FilteredValue(int column) override;

    int OpenCount = 0;
    int CloseCount = 0;
    bool IsOpen() const { return FOpen; }

    static std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

private:
    std::string FCsvFile;
    bool FFromFile = false;
    bool FOpen = false;
    std::vector<std::string> FNames;
    std::vector<std::vector<std::string>> FRows;
};
