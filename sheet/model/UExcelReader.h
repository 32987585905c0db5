// The row reader over a workbook summary: one sheet, or every sheet in turn
// when the sheet name is "ALL", each column of each row as the cell's shown text.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/UFileReader.h"
#include "sheet/model/UExcelObject.h"

class TExcelReader : public TFileReader {
    SL2_CLASS(TExcelReader)
    ~TExcelReader() override;

    std::string GetPositionText() override;
    void Open() override;
    void Close() override;
    // Raises "Index out range. Index: <row>, Total: <count>" beyond the rows.
    void GotoIndex(int64_t row) override;
    bool HasRow() override;
    void Next() override;
    int64_t GetRowNo() override { return Row; }
    int64_t GetRowCount() override { return RowCount; }
    // "From File: <file> Sheet <sheet>": the sheet as asked before Open, the
    // sheet read after it ("ALL" as asked).
    std::string GetSourceDesc() override;
    bool LogsPreview() override { return false; }
    bool CountsLines() override { return false; }
    std::string_view GetColumnText(int column) override;
    bool GetColumnDate(int column, TCellDate& date) override;
    // The workbook reader's warnings, each with the sheet and cell it names; a
    // lossy one counts as such only when it names no sheet or a sheet this
    // reader reads.
    std::vector<TSourceWarning> GetLoadWarnings() override;
    virtual void LoadFile(const std::string& fileName);

    // Raises "No sheet in <file>" / "No Sheet \"<name>\" in <file>".
    void SelectSheetByName(const std::string& name);
    void SetSheetName(const std::string& name)
    {
        SheetName = name;
        FSheetPlace = -1;
    }
    const std::string& GetSheetName() const { return SheetName; }
    // Loads the file; true when the summary lists the name (ignoring case).
    bool HasSheet(const std::string& name);
    // Loads the file; the sheet name becomes the first sheet's, and Open reads
    // that sheet by its place (another sheet may have the same name).
    void SelectFirstSheet();
    bool GuessHeader() const { return Summary && Summary->GuessHeaderRow(); }
    const std::vector<std::string>& GetSheetNames() const;
    TExcelObject* GetSummary() const { return Summary; }
    bool IsAllSheets() const { return AllSheets; }
    // The columns of the first sheet the session reads (0-based); empty: all.
    // With "ALL" and a header row, a later sheet that lacks one of them is
    // warned of; a missing column the session does not read is not.
    void SetReadColumns(std::vector<int32_t> columns) { FReadColumns = std::move(columns); }
    // Every cell of the current row empty, across the whole sheet's width
    // (a later sheet's columns the first one lacks too).
    bool SourceRowEmpty() override;
    int64_t LastRowWithValues() override;

protected:
    void SelectSheetAt(int32_t index);
    std::string BookName() const;
    int64_t HeaderOffset() const;
    int64_t AbsoluteRow() const { return HeaderOffset() + Row; }
    int64_t SheetRow() const;
    int64_t HeaderRowCount() const;
    void AdvanceSheetIfNeeded();
    void TakeFieldNames();

    TExcelObject* Summary = nullptr; // observed; the owner is the subclass or OwnedSummary
    std::unique_ptr<TExcelObject> OwnedSummary;
    std::string SheetName;
    // The place in the summary's list of the sheet SheetName was taken from
    // (Open, SelectFirstSheet), -1 for a name set from outside: a sheet is
    // opened again by its place, since its name may be another sheet's too.
    int32_t FSheetPlace = -1;
    int32_t SheetIndex = 0;
    bool AllSheets = false;
    std::string FAllName; // "ALL" as the name asked it, in any letter case
    int32_t FieldCount = 0;
    int64_t Row = 1;
    int64_t RowCount = 0;
    int64_t TotalRows = 0;
    int64_t SheetStartRow = 1;
    std::string FCell; // reused cell buffer
    // The current row's shown texts by column: a written row's texts are read
    // again for its account, and formatting a number costs more than a copy.
    void ForgetRowTexts() { FRowKey = TRowKey(); }
    struct TRowKey {
        const TExcelObject* Summary = nullptr;
        int32_t Sheet = -1;
        int64_t Row = -1;
        bool operator==(const TRowKey&) const = default;
    };
    TRowKey FRowKey;
    std::vector<std::string> FRowTexts;
    std::vector<uint8_t> FRowHave;
    std::set<std::string> FWarnedSheets; // file + LF + sheet place of the narrow-sheet warnings given
    // "ALL": the later sheets wider than the first, with their column counts.
    std::vector<std::pair<std::string, int32_t>> FWiderSheets;
    // "ALL" with a header row: a later sheet's columns are found by name, as
    // a folder's workbooks are. FSheetColumns[s][c] is the column of sheet s
    // (0-based) that holds the first sheet's column c, -1 where it has none;
    // empty for the first sheet and without a header.
    std::vector<std::vector<int32_t>> FSheetColumns;
    std::vector<std::string> FColumnWarnings; // the later sheets' columns that differ from the first's
    std::vector<int32_t> FReadColumns;
    // The current sheet's column for the first sheet's column c; c itself
    // where the sheets are read by position.
    int32_t SheetColumn(int32_t column) const;
    void MapSheetColumns();
};
