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

#include <typeinfo>

#include "engine/URttiUtil.h"
#include "engine/UDateFormatParser.h"
#include "sheet/model/XLSCellAreas5.h"
#include "sheet/model/XLSClipboard5.h"
#include "sheet/model/XLSCmdFormat5.h"
#include "sheet/model/XLSColumn5.h"
#include "sheet/model/XLSComment5.h"
#include "sheet/model/XLSFormattedObj5.h"
#include "sheet/model/XLSMask5.h"
#include "sheet/model/XLSRange5.h"
#include "sheet/model/XLSRow5.h"
#include "sheet/model/Xc12DataWorksheet5.h"
#include "sheet/model/Xc12Utils5.h"

class TXLSCellMMU;
struct TXLSCellLocator;
struct TFormatSettings;
class TXc12Manager;
class TXLSErrorManager;
class TXLSWorkbook;

// Print settings of a worksheet over its model worksheet: header and footer,
// page breaks, page setup and margins. A page setup without a paper size (0)
// takes the model's default paper size when the settings are made.
class TXLSPrintSettings {
public:
    // worksheet: not owned.
    TXLSPrintSettings(TXc12DataWorksheet* worksheet, uint8_t defaultPaperSize);
    TXc12HeaderFooter& GetHeaderFooter() const { return FWorksheet->HeaderFooter; }
    // Breaks between rows.
    TXc12PageBreaks& GetHorizPagebreaks() const { return FWorksheet->RowBreaks; }
    // Breaks between columns.
    TXc12PageBreaks& GetVertPagebreaks() const { return FWorksheet->ColBreaks; }
    TXc12PageSetup& GetPageSetup() const { return FWorksheet->PageSetup; }
    TXc12PageMargins& GetMargins() const { return FWorksheet->PageMargins; }
    TXc12PrintOptions& GetPrintOptions() const { return FWorksheet->PrintOptions; }
    int32_t GetPaperSize() const { return FWorksheet->PageSetup.PaperSize; }
    void SetPaperSize(int32_t v) { FWorksheet->PageSetup.PaperSize = v; }
    // 1 portrait, 2 landscape, 0 not given.
    uint8_t GetOrientation() const { return FWorksheet->PageSetup.Orientation; }
    int32_t GetScale() const { return FWorksheet->PageSetup.Scale; }
    bool GetFitToPage() const { return FWorksheet->SheetPr.PageSetupPr.FitToPage; }

private:
    TXc12DataWorksheet* FWorksheet;
};

// The pane of a sheet view: frozen or split rows and columns.
class TXLSPane {
public:
    // pane: the view's, not owned.
    explicit TXLSPane(TXc12Pane* pane) : FPane(pane) {}
    // Columns (frozen) or 1/20 points (split) left of the split.
    double GetSplitColX() const { return FPane->XSplit; }
    double GetSplitRowY() const { return FPane->YSplit; }
    void SetSplitColX(double v) { FPane->XSplit = v; }
    void SetSplitRowY(double v) { FPane->YSplit = v; }
    int32_t GetLeftCol() const { return FPane->TopLeftCell.Col1; }
    int32_t GetTopRow() const { return FPane->TopLeftCell.Row1; }
    // 0 bottom right, 1 top right, 2 bottom left, 3 top left.
    uint8_t GetActivePane() const { return FPane->ActivePane; }
    // 0 split, 1 frozen, 2 frozen and split.
    uint8_t GetState() const { return FPane->State; }
    bool IsFrozen() const { return FPane->State == 1 || FPane->State == 2; }
    // No split at all.
    bool IsEmpty() const { return FPane->XSplit == 0 && FPane->YSplit == 0; }
    TXc12Pane* GetPane() const { return FPane; }

private:
    TXc12Pane* FPane;
};

// The protection record of a worksheet.
class TXLSSheetProtection {
public:
    // protection: the model worksheet's, not owned.
    explicit TXLSSheetProtection(TXc12SheetProtection* protection) : FProtection(protection) {}
    bool GetProtected() const { return FProtection->Sheet != 0; }
    void SetProtected(bool v) { FProtection->Sheet = v ? 1 : 0; }
    // The stored 16-bit hash of the password (0: none).
    uint16_t GetPasswordHash() const { return FProtection->Password; }
    bool GetObjects() const { return FProtection->Objects != 0; }
    bool GetScenarios() const { return FProtection->Scenarios != 0; }
    // What stays allowed on a protected sheet ("1": allowed, as the record says).
    bool GetFormatCells() const { return FProtection->FormatCells == 0; }
    bool GetFormatColumns() const { return FProtection->FormatColumns == 0; }
    bool GetFormatRows() const { return FProtection->FormatRows == 0; }
    bool GetInsertRows() const { return FProtection->InsertRows == 0; }
    bool GetDeleteRows() const { return FProtection->DeleteRows == 0; }
    bool GetSelectLockedCells() const { return FProtection->SelectLockedCells == 0; }
    bool GetSelectUnlockedCells() const { return FProtection->SelectUnlockedCells == 0; }
    TXc12SheetProtection* GetRecord() const { return FProtection; }

private:
    TXc12SheetProtection* FProtection;
};

// The selected areas of a sheet with the active cell: one area, cell A1,
// when made.
class TXLSSelectedAreas : public TCellAreas {
public:
    TXLSSelectedAreas() { AddCell(0, 0); }
    int32_t ActiveCol = 0, ActiveRow = 0;
};

// The settings of the workbook's options dialog over the model's calculation
// and workbook properties, with three flags of its own (false after a clear).
class TXLSOptionsDialog {
public:
    // calcPr and workbookPr: the model's, not owned.
    TXLSOptionsDialog(TXc12CalcPr* calcPr, TXc12WorkbookPr* workbookPr) : FCalcPr(calcPr), FWorkbookPr(workbookPr) {}
    void ClearFlags() { Uncalced = RecalcBeforeSave = SaveExtLinkVal = false; }
    // 0 manual, 1 automatic, 2 automatic except tables.
    uint8_t GetCalcMode() const { return FCalcPr->CalcMode; }
    bool GetIteration() const { return FCalcPr->Iterate; }
    int32_t GetMaxIterations() const { return FCalcPr->IterateCount; }
    double GetMaxChange() const { return FCalcPr->IterateDelta; }
    bool GetPrecisionAsDisplayed() const { return !FCalcPr->FullPrecision; }
    bool GetR1C1Mode() const { return FCalcPr->RefMode != 0; }
    bool GetDate1904() const { return FWorkbookPr->Date1904; }
    bool GetSaveExternalLinkValues() const { return FWorkbookPr->SaveExternalLinkValues; }
    bool Uncalced = false, RecalcBeforeSave = false, SaveExtLinkVal = false;

private:
    TXc12CalcPr* FCalcPr;
    TXc12WorkbookPr* FWorkbookPr;
};

// The workbook's window settings over the model's book views (the first one).
class TXLSWorkbookData {
public:
    // views: the model's, not owned.
    explicit TXLSWorkbookData(TXc12BookViews* views) : FViews(views) {}
    // The first view; nullptr when the workbook has none.
    TXc12BookView* GetView() const { return FViews->Count() > 0 ? FViews->GetItems(0) : nullptr; }
    int32_t GetActiveSheet() const { return GetView() ? GetView()->ActiveTab : 0; }
    int32_t GetFirstTab() const { return GetView() ? GetView()->FirstSheet : 0; }
    // Width of the tab area in 1/1000 of the window.
    int32_t GetTabRatio() const { return GetView() ? GetView()->TabRatio : 600; }
    TXc12BookViews* GetViews() const { return FViews; }

private:
    TXc12BookViews* FViews;
};

// Integer 0 for an empty cell; booleans, numbers and texts (strings and error texts).
using TXLSVariant = std::variant<int32_t, bool, double, std::string>;

class TXLSWorksheet {
public:
    // worksheet and model: not owned; the sheet's members are made over them.
    TXLSWorksheet(TXLSWorkbook* workbook, int32_t index, TXc12DataWorksheet* worksheet, TXc12Manager* model);
    ~TXLSWorksheet();
    TXLSWorksheet(const TXLSWorksheet&) = delete;
    TXLSWorksheet& operator=(const TXLSWorksheet&) = delete;

    std::string GetAsString(int32_t col, int32_t row) const;
    TXLSVariant GetAsVariant(int32_t col, int32_t row) const;
    std::string GetAsFmtString(int32_t col, int32_t row) const;
    // The hot-path form: writes into a reused buffer.
    void GetAsFmtString(int32_t col, int32_t row, std::string& text) const;
    // The date, time or duration a number cell holds under its date or time
    // format; false for any other cell.
    bool GetAsCellDate(int32_t col, int32_t row, TCellDate& date) const;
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
    const std::string& GetName() const { return FWorksheet->Name; }
    int32_t GetIndex() const { return FIndex; }
    bool IsEmpty() const;
    TXLSCellMMU* GetCells() const { return FCells; }
    // The sheet's drawing, walked once the workbook is read.
    TXLSDrawing* GetDrawing() const { return FDrawing.get(); }
    // The drawing's after-load step.
    void AfterLoad();

    // The sheet's members (Part of the access layer), each made with the sheet.
    TXc12DataWorksheet* GetWorksheet() const { return FWorksheet; }
    TXc12Manager* GetModel() const { return FModel; }
    TXLSRows* GetRows() const { return FRows.get(); }
    TXLSColumns* GetColumns() const { return FColumns.get(); }
    TXLSComments* GetComments() const { return FComments.get(); }
    TXLSPrintSettings* GetPrintSettings() const { return FPrintSettings.get(); }
    TXc12SheetView* GetSheetView() const { return FView; }
    TXLSPane* GetPane() const { return FPane.get(); }
    TXLSSheetProtection* GetProtection() const { return FProtection.get(); }
    TXLSSelectedAreas* GetSelectedAreas() const { return FSelectedAreas.get(); }
    TCellAreas* GetCellAreas() const { return FCellAreas.get(); }
    TXLSCell* GetCell() const { return FCell.get(); }
    TXLSFormattedCell* GetFormattedCell() const { return FFormattedCell.get(); }
    TXLSRange* GetRange() const { return FRange.get(); }
    // The model's lists of the sheet (held by the model, made by its class factory).
    TXc12MergedCells& GetMergedCells() const { return FWorksheet->MergedCells; }
    TXc12DataValidations& GetValidations() const { return FWorksheet->DataValidations; }
    TXc12Hyperlinks& GetHyperlinks() const { return FWorksheet->Hyperlinks; }
    TXc12ConditionalFormattings& GetConditionalFormats() const { return FWorksheet->ConditionalFormatting; }
    TXc12AutoFilter& GetAutofilter() const { return FWorksheet->AutoFilter; }

    // The member of that class: the model worksheet for TXc12DataWorksheet,
    // the selected areas for TCellAreas, the columns for TXLSColumns, the
    // rows for TXLSRows; nullptr for any other class.
    void* GetMemberOfClass(const std::type_info& type) const;
    template <class T>
    T* MemberOf() const { return static_cast<T*>(GetMemberOfClass(typeid(T))); }

private:
    friend class TXLSWorkbook;
    TXLSWorkbook* FWorkbook;
    int32_t FIndex;
    TXc12DataWorksheet* FWorksheet;
    TXc12Manager* FModel;
    TXLSCellMMU* FCells;
    std::unique_ptr<TXLSRows> FRows;
    std::unique_ptr<TXLSColumns> FColumns;
    std::unique_ptr<TXLSComments> FComments;
    std::unique_ptr<TXLSDrawing> FDrawing;
    std::unique_ptr<TXLSPrintSettings> FPrintSettings;
    std::unique_ptr<TXc12SheetView> FOwnedView; // when the model worksheet has no view
    TXc12SheetView* FView;
    std::unique_ptr<TXLSPane> FPane;
    std::unique_ptr<TXLSSheetProtection> FProtection;
    std::unique_ptr<TXLSSelectedAreas> FSelectedAreas;
    std::unique_ptr<TCellAreas> FCellAreas;
    std::unique_ptr<TXLSCell> FCell;
    std::unique_ptr<TXLSFormattedCell> FFormattedCell;
    std::unique_ptr<TXLSRange> FRange;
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
    // Appends an empty worksheet to the model under a unique name, and its sheet.
    TXLSWorksheet* AddSheet();

    // Builds the sheet list over a loaded workbook container (one sheet per
    // worksheet), then each sheet's after-load step; the workbook keeps the
    // container alive.
    void BuildSheets(std::shared_ptr<TXc12Manager> book);
    // Empties the sheet list, clears the options dialog's flags, resets the
    // format command and lets the container go.
    void ClearSheets();
    // The container; nullptr before a load or a sheet was added.
    TXc12Manager* GetBook() const { return FBook.get(); }
    // (Re)makes the workbook's members over the current container.
    void InitMembers();

    TXLSCmdFormat* GetCmdFormat() const { return FCmdFormat.get(); }
    TXLSOptionsDialog* GetOptionsDialog() const { return FOptionsDialog.get(); }
    TXLSWorkbookData* GetWorkbookData() const { return FWorkbookData.get(); }
    TXLSClipboard* GetClipboard() const { return FClipboard.get(); }
    TXLSErrorManager* GetErrorManager() const { return FErrorManager; }
    void SetErrorManager(TXLSErrorManager* errors) { FErrorManager = errors; }
    // Adds a picture to the sheet's BIFF drawing; false in this class, which
    // holds no xls workbook object (the workbook component implements it).
    virtual bool InsertBIFFPicture(const TXLSPictureAnchor& anchor, int32_t sheetIndex, double col2Offset,
                                   double row2Offset);

    bool ShowFormulas = false;

    // Formats a number of a cell whose style index is `style`.
    void FormatNumber(double value, int32_t style, std::string& text) const;
    // What the format of style `style` shows the number as: 0 a number,
    // 1 a date, 2 a duration, 3 a time of day alone (TExcelMask::DateKindOf).
    // With shownMs, the instant the format shows the value at
    // (TExcelMask::ShownMilliseconds), where it is a date or time of day.
    uint8_t NumberDateKind(double value, int32_t style, long long* shownMs = nullptr) const;
    bool GetDate1904() const { return FDate1904; }
    // Resolves every cell format's number format and the locale's date and time
    // masks up front, so that FormatNumber and the cell texts only read from
    // then on, until the workbook or the locale changes.
    void PrepareConcurrentReads() const;
    std::string SSTText(int32_t index) const { return std::string(SSTView(index)); }
    // The same without a copy; valid while the table is unchanged.
    std::string_view SSTView(int32_t index) const;

protected:
    // An empty container for a workbook that has none yet (its own error
    // manager and class factory).
    static std::shared_ptr<TXc12Manager> NewBook();
    // Called before the workbook changes its container's sheets.
    virtual void BookChanging() {}

private:
    struct TFmt {
        uint8_t Kind = 0;                 // 0 unresolved, 1 general, 2 date (14), 3 time (20), 4 date-time (22), 5 mask
        const TExcelMask* Mask = nullptr;
    };
    const TFmt& ResolveStyle(int32_t style) const;
    void RefreshLocaleMasks() const;

    std::shared_ptr<TXc12Manager> FBook;
    std::vector<std::unique_ptr<TXLSWorksheet>> FSheets;
    std::unique_ptr<TXLSCmdFormat> FCmdFormat;
    std::unique_ptr<TXLSOptionsDialog> FOptionsDialog;
    std::unique_ptr<TXLSWorkbookData> FWorkbookData;
    std::unique_ptr<TXLSClipboard> FClipboard;
    TXLSErrorManager* FErrorManager = nullptr;
    mutable std::vector<TFmt> FFmts;       // by cell-format index
    mutable std::unordered_map<std::string, std::unique_ptr<TExcelMask>> FMasks; // by format code, never evicted: FFmts points into it
    mutable std::string FLocaleKey;        // the patterns the locale masks were built from
    mutable const TFormatSettings* FLocaleSettings = nullptr; // the settings object they were last checked against
    mutable std::unique_ptr<TExcelMask> FDateMask, FTimeMask, FDateTimeMask;
    bool FDate1904 = false;
};
