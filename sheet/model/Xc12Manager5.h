// The root of the in-memory workbook: style sheet, shared strings, workbook
// part, worksheets with their cell stores, external links, package data and
// the picture manager, plus the settings the readers and formulas consult.
// Cleared before every file so that nothing of one workbook reaches the next.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12DataSST5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/model/Xc12DataWorkbook5.h"
#include "sheet/model/Xc12DataWorksheet5.h"
#include "sheet/model/Xc12DataXLinks5.h"
#include "sheet/model/Xc12FileData5.h"
#include "sheet/model/Xc12Interfaces5.h"
#include "sheet/model/Xc12Utils5.h"

// The record a reader fills for the per-cell read event.
class TXLSEventCell {
public:
    TXLSEventCell() { Reset(); }
    void Reset();
    void SetCol(int32_t col) { Col = col; }
    void SetRow(int32_t row) { Row = row; }
    // A1 text; false (unchanged) when it is no reference.
    bool SetRef(const std::string& ref) { return ParseCellRefIgnoreAbs(ref, Col, Row); }
    void SetFormula(const std::string& text) {
        Formula = text;
        IsFormula = true;
    }
    void SetAsFloat(double v);
    void SetAsString(const std::string& v);
    void SetAsBoolean(bool v);
    void SetAsError(uint8_t code);
    void ClearValue();

    int32_t Index1 = -1, Index2 = -1;
    int32_t Col = -1, Row = 0;
    int32_t FirstRow = 0, LastRow = 65535, FirstCol = 0, LastCol = 255;
    TXLSCellType CellType = xctNone;
    bool IsFormula = false;
    bool Boolean = false;
    uint8_t Error = 0;
    double Number = 0;
    std::string Text;
    std::string Formula;
    int32_t SheetIndex = -1;
    std::string SheetName;

private:
    void SetKind(TXLSCellType plain, TXLSCellType formula) { CellType = IsFormula ? formula : plain; }
};

class TXc12Manager {
public:
    // errors: kept, not owned. factory (not owned): makes the objects the
    // model's lists hold (the access layer's classes); none: the model's own.
    explicit TXc12Manager(TXLSErrorManager* errors, TXLSClassFactory* factory = nullptr);
    ~TXc12Manager();
    TXc12Manager(const TXc12Manager&) = delete;
    TXc12Manager& operator=(const TXc12Manager&) = delete;

    // Empties every part (links, worksheets, workbook incl. date1904 and
    // showObjects, strings, styles, package data, pictures); version xvNone.
    void Clear();
    void BeginLoad() { FLoading = true; }
    // Refreshes indexed colours, rebuilds the string hash, gives back unused
    // cell-store memory and calls the after-load event.
    void EndLoad();
    void SetVersion(TExcelVersion version);
    TExcelVersion GetVersion() const { return FVersion; }
    bool IsLoading() const { return FLoading; }
    // Index of the table with that name (case-insensitive) in some sheet,
    // with that sheet's table list and index; -1 (outputs unchanged) when none.
    int32_t FindTable(const std::string& name, TXc12Tables*& tables, int32_t& sheetIndex);
    void FireCellEvent();

    TXLSErrorManager* Errors() const { return FErrors; }
    TXLSClassFactory* GetClassFactory() const { return FFactory; }
    TXc12FileData* GetFileData() { return &FFileData; }
    TXc12DataStyleSheet* GetStyleSheet() { return &FStyleSheet; }
    TXc12DataSST* GetSST() { return &FSST; }
    TXc12DataWorkbook* GetWorkbook() { return &FWorkbook; }
    TXc12DataWorksheets* GetWorksheets() { return &FWorksheets; }
    TXc12DataXLinks* GetXLinks() { return &FXLinks; }
    TXLSEventCell* GetEventCell() { return &FEventCell; }
    // The picture manager, owned; the xlsx layer supplies it.
    void SetGraphicManager(std::unique_ptr<TXc12GraphicManagerIntf> graphics) { FGraphics = std::move(graphics); }
    TXc12GraphicManagerIntf* GetGraphicManager() const { return FGraphics.get(); }

    std::string Filename;
    char ArrayColSeparator = ',';
    uint8_t DefaultPaperSize = 0;
    bool DirectRead = false;
    bool DirectWrite = false;
    std::string DefaultSeriesName = "Series";
    std::string Password;
    std::function<void(const std::string& sender, std::string& password)> OnPassword;
    std::function<void(TXLSEventCell& cell)> OnReadCell;
    std::function<void(TXLSEventCell& cell)> OnWriteCell;
    // Progress of a read or write, in percent.
    std::function<void(int32_t percent)> OnProgress;
    std::function<void()> OnAfterLoad;
    // References the BIFF formula layer sets after an xls read (not owned).
    void* InternalNames = nullptr;
    void* ExternalNames = nullptr;

private:
    TXLSErrorManager* FErrors;
    TXLSClassFactory* FFactory;
    TExcelVersion FVersion = xvNone;
    bool FLoading = false;
    TXc12FileData FFileData;
    TXc12DataStyleSheet FStyleSheet;
    TXc12DataSST FSST{&FStyleSheet};
    TXc12DataWorkbook FWorkbook;
    TXc12DataWorksheets FWorksheets{&FStyleSheet, &FSST};
    TXc12DataXLinks FXLinks;
    std::unique_ptr<TXc12GraphicManagerIntf> FGraphics;
    TXLSEventCell FEventCell;
};

// Calls visit(sheetIndex, cells, locator) for every stored cell of every worksheet,
// sheet by sheet, row by row: the walk the dump tools, tests and benchmarks share.
template <class TVisit>
void ForEachStoredCell(TXc12Manager& book, TVisit&& visit)
{
    TXc12DataWorksheets& ws = *book.GetWorksheets();
    for (int32_t i = 0; i < ws.Count(); ++i) {
        TXLSCellMMU& cells = *ws[i]->GetCells();
        if (!cells.BeginRows(0))
            continue;
        do {
            while (cells.NextCell())
                visit(i, cells, cells.CurrentCell());
        } while (cells.NextRow());
    }
}
