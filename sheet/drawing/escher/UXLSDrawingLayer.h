// The drawing objects of one .xls workbook as the record reader fills them:
// the drawing group, per worksheet its sheet drawing with the drawing objects
// and form controls sorted from its shapes, and the chart sheets. After the
// read it renumbers picture references and copies notes and pictures into
// the workbook model. Registered with the reader at start-up.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sheet/drawing/escher/UControlObjects.h"
#include "sheet/drawing/escher/UDrawingObjects.h"
#include "sheet/drawing/escher/UDrwCharts.h"
#include "sheet/drawing/escher/UEscherGroup.h"
#include "sheet/drawing/xlschart/USheetCharts.h"
#include "sheet/xls/XLSDrawingHooks.h"

class TXc12GraphicImage;

class TBIFF5;
class TXc12DataWorksheet;

// What a worksheet holds of drawings.
class TXLSSheetDrawing {
public:
    TXLSSheetDrawing(TEscherGroup* group, const std::vector<std::string>* names, TXc12Fonts* fonts,
                     std::vector<std::string>* warnings, const std::string& sheetName);
    ~TXLSSheetDrawing();
    // Sorts a shape read into the collections by its type and interface.
    void AddShape(TShape& shape);
    std::unique_ptr<TEscherDrawing> Drawing;
    std::unique_ptr<TDrawingObjects> Objects;
    std::unique_ptr<TControlObjects> Controls;
    std::unique_ptr<TDrwCharts> Charts; // embedded charts, in file order
};

class TXLSDrawingLayer : public TXLSDrawingReader {
public:
    explicit TXLSDrawingLayer(TBIFF5& book);
    ~TXLSDrawingLayer() override;

    void ReadDrawingGroup(TXLSStream& stream) override;
    void ClearGroup() override
    {
        FGroup.Clear();
        FGroupFailed = true;
    }
    void ReadSheetDrawing(int32_t sheet, const std::string& sheetName, TXLSStream& stream) override;
    void DropSheetDrawing(int32_t sheet) override;
    size_t ReadNotes(int32_t sheet, TXLSStream& stream, std::vector<TXLSNoteFailure>& failures) override;
    void ReadChartSheet(int32_t sheet, const std::string& name, TXLSStream& stream, const uint8_t* bof,
                        size_t bofLength) override;
    void DropChartSheet(int32_t sheet) override { FCharts.Delete(sheet); }
    void DeleteControlById(int32_t sheet, int32_t key) override;
    void AfterRead(std::vector<std::string>& warnings) override;
    void CopyToModel(TXc12Manager& book, std::vector<std::string>& warnings) override;
    void Clear() override;
    void InsertPicture(const TBIFFPictureAnchor& anchor, int32_t sheet, double col2Offset,
                       double row2Offset) override;
    // The picture item InsertPicture made last; nullptr before.
    TDrwPicture* LastInsertedPicture() const { return FLastInserted; }

    // A defined name was deleted (delta -1): the macros of every sheet's
    // top-level buttons and list boxes name their defined names by position.
    void NamesChanged(int32_t delta);

    TMSOPictures& Group() { return FGroup; }
    TSheetCharts& ChartSheets() { return FCharts; }
    // The drawing of a worksheet; nullptr when it has none.
    TXLSSheetDrawing* SheetDrawing(int32_t sheet) const;

private:
    TXc12Fonts* Fonts() const;
    void TakeNames();
    // A new sheet drawing for the sheet, wired to the workbook's names.
    std::unique_ptr<TXLSSheetDrawing> NewSheetDrawing(const std::string& sheetName);
    // Adds a macro procedure's defined name; its 1-based index.
    uint16_t AddMacroName(const std::string& name);
    // The sheet's pictures into the picture list and the worksheet's drawing.
    void CopyPictures(TXc12Manager& book, TXc12DataWorksheet& ws, TXLSSheetDrawing& sheet, int32_t sheetNumber,
                      std::vector<std::string>& warnings);
    TBIFF5& FBook;
    TMSOPictures FGroup;
    TSheetCharts FCharts;
    std::map<int32_t, std::unique_ptr<TXLSSheetDrawing>> FSheets;
    std::vector<std::string> FNames;
    bool FNamesTaken = false;
    bool FGroupFailed = false; // warned once: the references to its pictures go quietly
    TXLSNoteDecoder FNote; // the NOTE records' fields, the last author kept decoded
    TDrwPicture* FLastInserted = nullptr;
    // The image made for each entry of the picture store: a picture that many
    // shapes draw keeps its bytes once.
    std::map<const TMSOPicture*, TXc12GraphicImage*> FImageOfEntry;
};

// Registers the layer with the xls reader; called once at start-up.
void RegisterXLSDrawings();
