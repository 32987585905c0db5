// The .xls side of a workbook: what the BIFF reader produces beside the workbook
// model. The container holds the BIFF-side sheets (one per BOUNDSHEET, in file
// order, each with its raw record storage), the globals' raw records, the raw STYLE
// records and the FILESHARING bytes, and runs the record reader over a file or bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/XLSReaderRegistry5.h"
#include "sheet/model/Xc12Utils5.h"
#include "sheet/xls/BIFF_AutoFilter5.h"
#include "sheet/xls/BIFF_CellAreas5.h"
#include "sheet/xls/BIFF_CondFmt5.h"
#include "sheet/xls/BIFF_DataValidations5.h"
#include "sheet/xls/XLSDrawingHooks.h"
#include "sheet/xls/XLSRecordStorage5.h"
#include "sheet/xls/XLSStream5.h"
#include "sheet/xls/BIFF_FormulaHandler5.h"

class TXc12Manager;
class TBIFF5;
class TSheets;
class TXLSVBA;

// BOUNDSHEET sheet types.
enum : uint8_t { bstWorksheet = 0, bstMacroSheet = 1, bstChart = 2, bstVBModule = 6 };

class TPane {
public:
    void Clear();
    uint32_t PaneType = 0, SplitHorz = 0, SplitVert = 0, LeftCol = 0, TopRow = 0;
    uint8_t ActivePane = 3;
    TBaseRecordStorage Selections;
};

class TBasicSheet {
public:
    TBasicSheet(TSheets* owner, int32_t id);
    virtual ~TBasicSheet() = default;
    const std::string& GetName() const { return FName; }
    // Raises "Sheet name "X" allready exists" when another sheet has the name.
    void SetName(const std::string& name);
    int32_t GetIndex() const;
    int32_t SheetIndex = 0; // the BOUNDSHEET index of its substream

protected:
    TSheets* FOwner;
    std::string FName;
};

class TSheet : public TBasicSheet {
public:
    TSheet(TSheets* owner, int32_t id, bool flag);
    void Clear();
    // Raises "Object is not TSheet" when source is no TSheet.
    void Assign(const TBasicSheet& source);
    std::string GetDisplayName() const { return FName; }
    // The used area from the DIMENSIONS record kept in the sheet storage.
    void ReadUsedArea();

    // Properties kept in the default records of the sheet storage.
    uint16_t GetDefaultColWidth() const { return FRecords.GetDEFCOLWIDTH(); }
    void SetDefaultColWidth(uint16_t v) { FRecords.SetDEFCOLWIDTH(v); }
    uint8_t GetWorkspaceOptions() const;
    void SetWorkspaceOptions(uint8_t v);
    uint8_t GetOptions() const;
    void SetOptions(uint8_t v);
    uint16_t GetZoom() const;
    uint16_t GetZoomPreview() const;

    TRecordStorageSheet& Records() { return FRecords; }
    const TRecordStorageSheet& Records() const { return FRecords; }
    // Substreams kept whole (chart sheets, macro sheets, VB modules), in file order.
    TBaseRecordStorage& Records2() { return FRecords2; }
    TPane& Pane() { return FPane; }
    TSelectedAreas& SelectedAreas() { return FSelectedAreas; }
    TCellAreas97& CellAreas() { return FCellAreas; }
    TMergedCells& MergedCells() { return FMergedCells; }
    TDataValidations& DataValidations() { return FDataValidations; }
    TConditionalFormats& ConditionalFormats() { return FConditionalFormats; }
    TAutoFilters& AutoFilters() { return FAutoFilters; }

    uint8_t Visibility = 0; // 0 visible, 1 hidden, 2 very hidden
    uint8_t SheetType = bstWorksheet;
    bool IsRead = false;
    uint8_t TabColor = 64;
    uint16_t ColorIndex = 0x7FFF;
    bool Flag = false;
    int32_t FirstRow = 0, LastRow = 0, FirstCol = 0, LastCol = 0;

private:
    TRecordStorageSheet FRecords;
    TBaseRecordStorage FRecords2;
    TPane FPane;
    TSelectedAreas FSelectedAreas;
    TCellAreas97 FCellAreas;
    TMergedCells FMergedCells;
    TDataValidations FDataValidations{this, nullptr};
    TConditionalFormats FConditionalFormats{this, nullptr};
    TAutoFilters FAutoFilters{this};
};

class TSheets {
public:
    TSheets(TBIFF5* owner, TXc12Manager* manager) : FOwner(owner), FManager(manager) {}
    void Clear();
    void ClearKeepOne();
    TSheet* Add(bool flag = false);
    TSheet* GetSheet(int32_t index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    TSheet* operator[](int32_t index) const { return GetSheet(index); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Case-insensitive; -1 when none.
    int32_t FindByName(const std::string& name) const;
    int32_t IndexOf(const TBasicSheet* sheet) const;
    TBIFF5* Owner() const { return FOwner; }
    TXc12Manager* Manager() const { return FManager; }

private:
    TBIFF5* FOwner;
    TXc12Manager* FManager;
    std::vector<std::unique_ptr<TSheet>> FItems;
    int32_t FNextId = 0;
};

// Raw STYLE record copies.
class TStyles {
public:
    void Add(const uint8_t* data, size_t length) { FItems.emplace_back(data, data + length); }
    void Clear() { FItems.clear(); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    const std::vector<uint8_t>& GetItems(int32_t i) const { return FItems.at(static_cast<size_t>(i)); }

private:
    std::vector<std::vector<uint8_t>> FItems;
};

class TBIFF5 : public TXLSBiffWorkbook {
public:
    explicit TBIFF5(TXc12Manager* manager);
    ~TBIFF5() override;
    TBIFF5(const TBIFF5&) = delete;
    TBIFF5& operator=(const TBIFF5&) = delete;

    void Clear();
    void SetVersion(TExcelVersion version);
    TExcelVersion GetVersion() const { return FVersion; }
    int32_t RecordSize() const { return FRecordSize; }
    void SetFilename(const std::string& name) { FFileName = name; }
    const std::string& GetFilename() const { return FFileName; }
    void LoadFromFile();
    // Reads the workbook from the bytes (empty: from the file name). Raises on failure;
    // the container then keeps one empty sheet.
    void LoadFromStream(std::string* bytes);
    TSheet* GetSheet(int32_t index) const { return FSheets.GetSheet(index); }
    TSheets& Sheets() { return FSheets; }
    void KeepFileSharing(const uint8_t* data, size_t length) { FFileSharing.assign(data, data + length); }
    // On: the next load reads the VBA project into a holder (created here); off:
    // the holder and what it read are freed.
    void SetKeepVBA(bool keep);
    TXLSVBA* VBA() const { return FVBA.get(); }

    TXc12Manager* Manager() const { return FManager; }
    TRecordStorageGlobals& Globals() { return FGlobals; }
    TStyles& Styles() { return FStyles; }
    TExtraObjects& ExtraObjects() { return FExtraObjects; }
    // Names, external references and the BIFF8 formula encoder and decoder.
    TFormulaHandler& Formulas() { return FFormulas; }
    const std::vector<uint8_t>& FileSharing() const { return FFileSharing; }
    // The drawing objects, when a drawing library is registered; nullptr otherwise.
    TXLSDrawingReader* Drawings() const { return FDrawings.get(); }
    // Through the drawing library (InsertBIFFPicture); raises without one.
    void InsertPicture(const TXLSPictureAnchor& anchor, int32_t sheet, double col2Offset,
                       double row2Offset) override;

    TExcelVersion VersionRead = xvNone;
    bool Blank = true;
    bool SaveVBA = true;
    bool RawMode = false;
    std::string PasswordInUse;
    // Called with the percent (0 to 100) while reading.
    std::function<void(int32_t percent)> OnProgress;
    std::function<void(TBIFF5&)> OnAfterRead;
    // What the last load met and worked around.
    std::vector<std::string> Warnings;

private:
    TXc12Manager* FManager;
    std::string FFileName;
    TExcelVersion FVersion = xvExcel97;
    int32_t FRecordSize = kBiff8MaxRecordData;
    TSheets FSheets;
    TStyles FStyles;
    TRecordStorageGlobals FGlobals;
    TExtraObjects FExtraObjects;
    std::vector<uint8_t> FFileSharing;
    TFormulaHandler FFormulas;
    std::unique_ptr<TXLSVBA> FVBA;
    // Last: it refers to the members above and goes first.
    std::unique_ptr<TXLSDrawingReader> FDrawings;
};

// The published default colours of BIFF palette entries 8 to 63 (56 entries), which
// fill entries 9 to 65 of the process-wide palette.
extern const uint32_t kBiffDefaultPalette[56];
// The process-wide palette's 66 entries as a BIFF workbook starts: the 8 fixed
// colours, then the 56 defaults, then the system window text and background colours.
void InitBiffDefaultPalette();

// Reads an .xls workbook (file, or bytes when given) into the model through a
// container; the load function registered for BIFF files. The container is
// freed at the end unless `keep` is given, which then receives it.
void LoadXlsWorkbook(const std::string& fileName, std::string* bytes, TXc12Manager& book,
                     std::vector<std::string>& warnings, std::unique_ptr<TBIFF5>* keep = nullptr);
