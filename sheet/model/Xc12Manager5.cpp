/*
 * Manages the life of the in-memory workbook and the record handed to the per-cell read event. The
 * constructor wires the worksheets to the class factory and the picture manager, and takes paper
 * size and array separator from the locale settings. A load runs between BeginLoad and EndLoad,
 * and Clear empties the parts for the next file. For the event, a reader fills the one shared
 * FEventCell and FireCellEvent passes it by reference to OnReadCell, if that is set.
 */
#include "sheet/model/Xc12Manager5.h"

#include "core/ULocale.h"

void TXLSEventCell::Reset() {
    // Stands one column before the first, so no cell is current yet.
    Col = FirstCol - 1;
    Row = FirstRow;
    Index1 = -1;
    Index2 = -1;
    ClearValue();
}

void TXLSEventCell::ClearValue() {
    CellType = xctNone;
    Formula.clear();
    IsFormula = false;
    Boolean = false;
    Error = 0;
    Number = 0;
    Text.clear();
}

void TXLSEventCell::SetAsFloat(double v) {
    Number = v;
    // The kind depends on IsFormula, so SetFormula must come before the SetAs call: 1.5 gives
    // xctFloatFormula after it, xctFloat without it.
    SetKind(xctFloat, xctFloatFormula);
}
void TXLSEventCell::SetAsString(const std::string& v) {
    Text = v;
    SetKind(xctString, xctStringFormula);
}
void TXLSEventCell::SetAsBoolean(bool v) {
    Boolean = v;
    SetKind(xctBoolean, xctBooleanFormula);
}
void TXLSEventCell::SetAsError(uint8_t code) {
    Error = code;
    SetKind(xctError, xctErrorFormula);
}

TXc12Manager::TXc12Manager(TXLSErrorManager* errors, TXLSClassFactory* factory) : FErrors(errors), FFactory(factory) {
    // A callback, because FGraphics is still empty here and SetGraphicManager can replace it
    // later.
    FWorksheets.SetGraphicSource([this] { return FGraphics.get(); });
    FWorksheets.SetClassFactory(factory);
    FWorkbook.DefinedNames.Factory = factory;
    const TFormatSettings& fs = FormatSettings();
    switch (fs.PaperSize) {
    case 1: DefaultPaperSize = 1; break;
    case 5: DefaultPaperSize = 5; break;
    case 8: DefaultPaperSize = 8; break;
    default: DefaultPaperSize = 9; break;
    }
    ArrayColSeparator = fs.DecimalSeparator == "," ? '\\' : ',';
}

TXc12Manager::~TXc12Manager() {
    // Cells and notes refer to styles and strings: drop them first.
    FXLinks.Clear();
    FWorksheets.Clear();
}

void TXc12Manager::Clear() {
    FXLinks.Clear();
    FWorksheets.Clear(); // also the shared strings and the style sheet
    FWorkbook.ClearAll();
    FSST.Clear();
    FStyleSheet.Reset();
    FFileData.Clear();
    if (FGraphics) FGraphics->Clear();
    InternalNames = nullptr;
    ExternalNames = nullptr;
    FVersion = xvNone;
    FLoading = false;
    Filename.clear();
    FEventCell.Reset();
}

void TXc12Manager::EndLoad() {
    // Lowered before OnAfterLoad runs, so its handler sees IsLoading as false.
    FLoading = false;
    FStyleSheet.UpdateIndexedColors();
    // The shared strings' index is built at their first look-up
    // (AddOrFindString): a workbook that is only read never needs it.
    for (int32_t i = 0; i < FWorksheets.Count(); ++i) FWorksheets.GetItems(i)->GetCells()->Compact();
    if (OnAfterLoad) OnAfterLoad();
}

void TXc12Manager::SetVersion(TExcelVersion version) {
    FVersion = version;
    FSST.SetEscapingOff(version < xvExcel2007);
}

int32_t TXc12Manager::FindTable(const std::string& name, TXc12Tables*& tables, int32_t& sheetIndex) {
    for (int32_t i = 0; i < FWorksheets.Count(); ++i) {
        TXc12Tables& t = FWorksheets.GetItems(i)->Tables;
        int32_t idx = t.Find(name);
        if (idx >= 0) {
            tables = &t;
            sheetIndex = i;
            return idx;
        }
    }
    return -1;
}

void TXc12Manager::FireCellEvent() {
    if (OnReadCell) OnReadCell(FEventCell);
}
