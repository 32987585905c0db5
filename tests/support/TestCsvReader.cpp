/*
 * Serves rows from memory through the file reader interface, either parsed from a CSV file by Open
 * or handed over in the constructor. Open must come first: it publishes the field names and puts
 * the reader on row 1. HasRow, GetColumnText and Next then work on the 1-based RowNo. The scripted
 * failures are checked at the start of Open, Next and FilteredValue.
 */
#include "TestCsvReader.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

TTestCsvReader::TTestCsvReader(const std::string& csvFile, bool header) : FCsvFile(csvFile), FFromFile(true)
{
    SetHeader(header);
    SetFileName(csvFile);
}

// FFromFile stays false here, so Open keeps these rows and can be called again. The header flag
// removes no row, because the names come separately.
TTestCsvReader::TTestCsvReader(std::vector<std::string> names, std::vector<std::vector<std::string>> rows,
                               const std::string& sourceName, bool header)
    : FNames(std::move(names)), FRows(std::move(rows))
{
    SetHeader(header);
    FileName = sourceName;
}

std::vector<std::vector<std::string>> TTestCsvReader::ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // any records that the current record has begun, even if its text is empty. So "a,\n\nb" gives
    // {a, ""} and {b}: the blank line adds nothing, while a line holding just "" would add a
    // record with one empty field.
    bool quoted = false, any = false;
    size_t i = 0;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first name.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote, so the second is
            // skipped. This test must come before the one for the closing quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (any || !field.empty()) {
                record.push_back(field);
                records.push_back(record);
            }
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Keeps a last record that has no line break after it.
    if (any || !field.empty()) {
        record.push_back(field);
        records.push_back(record);
    }
    return records;
}

void TTestCsvReader::Open()
{
    // Counted before anything can fail, so failed attempts are included.
    ++OpenCount;
    if (!FailOpen.empty())
        throw std::runtime_error(FailOpen);
    if (FFromFile) {
        std::ifstream in(FCsvFile, std::ios::binary);
        if (!in)
            throw std::runtime_error("Can not open " + FCsvFile);
        std::stringstream ss;
        ss << in.rdbuf();
        auto records = ParseCsv(ss.str());
        FNames.clear();
        FRows.clear();
        size_t start = 0;
        if (Header && !records.empty()) {
            FNames = records[0];
            start = 1;
        } else if (!records.empty()) {
            // Without a header the names are Column1, Column2 and so on, as many as the first
            // record has fields, and that record remains a data row.
            for (size_t c = 0; c < records[0].size(); ++c)
                FNames.push_back("Column" + std::to_string(c + 1));
        }
        for (size_t r = start; r < records.size(); ++r)
            FRows.push_back(records[r]);
    }
    FieldNames = FNames;
    RowNo = 1;
    FOpen = true;
}

bool TTestCsvReader::HasRow() { return FOpen && RowNo >= 1 && RowNo <= static_cast<int64_t>(FRows.size()); }

void TTestCsvReader::Next()
{
    // Rows count from 1, so 0 can mean no failure. The error comes before the increment, which
    // leaves the reader on the same row.
    if (FailNextAtRow != 0 && RowNo == FailNextAtRow)
        throw std::runtime_error("Read failure after row " + std::to_string(RowNo));
    ++RowNo;
}

std::string_view TTestCsvReader::GetColumnText(int column)
{
    if (!HasRow())
        throw std::runtime_error("No current row");
    const auto& row = FRows[static_cast<size_t>(RowNo - 1)];
    // A row shorter than the names reads as empty text in its missing columns. Otherwise the view
    // points into FRows, and opening a file again invalidates it.
    if (column < 0 || static_cast<size_t>(column) >= row.size())
        return std::string_view();
    return row[static_cast<size_t>(column)];
}

std::string_view TTestCsvReader::FilteredValue(int column)
{
    if (FailReadCells.count({RowNo, column}))
        throw std::runtime_error("Cell can not be read");
    return GetFieldValue(column);
}

int64_t TTestCsvReader::GetRowCount()
{
    return ReportedRowCount != -2 ? ReportedRowCount : static_cast<int64_t>(FRows.size());
}
