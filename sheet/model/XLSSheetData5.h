// The access layer over a loaded workbook: sheets by position and name, and
// each sheet's cells by column and row (0-based) as plain text, formatted
// text (what a spreadsheet application shows), variant or formula text.
// The formatted road is the one every imported value travels, so it keeps
// one parsed number format per cell format and writes into a caller buffer.
#pragma once

#include "sheet/model/XLSDrawing5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/URttiUtil.h"
#include "sheet/model/XLSMask5.h"
#include "sheet/model/Xc12Utils5.h"

class TXLSCellMMU;
struct TXLSCellLocator;
struct TFormatSettings;
class TXc12Manager;
class TXLSWorkbook;

// Integer 0 for an empty cell; booleans, numbers and texts (strings and error texts).
using TXLSVariant = std::variant<int32_t, bool, double, std::string>;

class TXLSWorksheet {
public:
    TXLSWorksheet(TXLSWorkbook* workbook, int32_t index, std::string name, TXLSCellMMU* cells);

    std::string GetAsString(int32_t col, int32_t row) const;
    TXLSVariant GetAsVariant(int32_t col, int32_t row) const;
    std::string GetAsFmtString(int32_t col, int32_t row) const;
    // The hot-path form: writes into a reused buffer.
    void GetAsFmtString(int32_t col, int32_t row, std::string& text) const;
    // Raises "Cell is missing/is of wrong type" for an absent or non-formula cell.
    std::string GetAsFormula(int32_t col, int32_t row) const;
    // The shown and the plain text of a cell found by a row reader at (col, row).
    // Once the workbook's PrepareConcurrentReads has run, several threads may
    // call these at once on a workbook nobody changes, unless ShowFormulas is set.
    void CellFmtText(const TXLSCellLocator& l, int32_t col, int32_t row, std::string& text) const;
    void CellPlainText(const TXLSCellLocator& l, int32_t col, int32_t row, std::string& text) const;

    // Used area over every non-blank cell, stored as the cell store's dimension.
    void CalcDimensions();
    // The same, worked out once per loaded sheet and then reused: for readers
    // of a loaded workbook, which never change its cells.
    void CalcDimensionsOnce();
    int32_t GetLastRow() const;
    int32_t GetLastCol() const;
    const std::string& GetName() const { return FName; }
    int32_t GetIndex() const { return FIndex; }
    bool IsEmpty() const;
    TXLSCellMMU* GetCells() const { return FCells; }
    // The sheet's drawing, walked once the workbook is read (null for sheets
    // without a data worksheet).
    TXLSDrawing* GetDrawing() const { return FDrawing.get(); }
    void SetDrawing(std::unique_ptr<TXLSDrawing> drawing) { FDrawing = std::move(drawing); }

private:
    std::unique_ptr<TXLSDrawing> FDrawing;
    TXLSWorkbook* FWorkbook;
    int32_t FIndex;
    std::string FName;
    TXLSCellMMU* FCells; // nullptr: a sheet without cells
};

class TXLSWorkbook : public TComponent {
    SL2_CLASS(TXLSWorkbook)
    explicit TXLSWorkbook(TComponent* owner = nullptr);
    ~TXLSWorkbook() override;

    int32_t GetCount() const { return int32_t(FSheets.size()); }
    // Raises "List index out of bounds (n)" outside the list.
    TXLSWorksheet* GetItems(int32_t index) const;
    // ASCII case-insensitive; nullptr when absent.
    TXLSWorksheet* SheetByName(const std::string& name) const;
    // "Sheet" + (i + sheet count) for the first i in 0..1000 not taken.
    std::string MakeUniqueSheetName() const;
    // Appends an empty sheet (no cells) under a unique name.
    TXLSWorksheet* AddSheet();

    // Builds the sheet list over a loaded workbook container (one sheet per
    // worksheet); the workbook keeps the container alive.
    void BuildSheets(std::shared_ptr<TXc12Manager> book);
    void ClearSheets();
    // The loaded container; nullptr before a load.
    TXc12Manager* GetBook() const { return FBook.get(); }

    bool ShowFormulas = false;

    // Formats a number of a cell whose style index is `style`.
    void FormatNumber(double value, int32_t style, std::string& text) const;
    // Resolves every cell format's number format and the locale's date and time
    // masks up front, so that FormatNumber and the cell texts only read from
    // then on, until the workbook or the locale changes.
    void PrepareConcurrentReads() const;
    std::string SSTText(int32_t index) const { return std::string(SSTView(index)); }
    // The same without a copy; valid while the table is unchanged.
    std::string_view SSTView(int32_t index) const;

private:
    struct TFmt {
        uint8_t Kind = 0;                 // 0 unresolved, 1 general, 2 date (14), 3 time (20), 4 date-time (22), 5 mask
        const TExcelMask* Mask = nullptr;
    };
    const TFmt& ResolveStyle(int32_t style) const;
    void RefreshLocaleMasks() const;

    std::shared_ptr<TXc12Manager> FBook;
    std::vector<std::unique_ptr<TXLSWorksheet>> FSheets;
    mutable std::vector<TFmt> FFmts;       // by cell-format index
    mutable std::unordered_map<std::string, std::unique_ptr<TExcelMask>> FMasks; // by format code, never evicted: FFmts points into it
    mutable std::string FLocaleKey;        // the patterns the locale masks were built from
    mutable const TFormatSettings* FLocaleSettings = nullptr; // the settings object they were last checked against
    mutable std::unique_ptr<TExcelMask> FDateMask, FTimeMask, FDateTimeMask;
    bool FDate1904 = false;
};
