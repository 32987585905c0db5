// One worksheet of the workbook model: its cell store and the sheet-level
// parts the readers load (columns, notes, hyperlinks, merged cells, views,
// page setup, conditional formats, validations, tables, pivot tables), and
// the workbook's list of worksheets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sheet/model/XLSCellAreas5.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/Xc12DataAutofilter5.h"
#include "sheet/model/Xc12DataComments5.h"
#include "sheet/model/Xc12DataTable5.h"
#include "sheet/model/Xc12DataWorkbook5.h"
#include "sheet/model/Xc12Interfaces5.h"
#include "sheet/model/Xc12FileData5.h"

class TXc12DataStyleSheet;
class TXc12DataSST;
class TXc12XF;
class TXc12DXF;

struct TXc12Column {
    int32_t Col1 = 0, Col2 = 0;
    double Width = 0;
    TXc12XF* Style = nullptr; // not owned
    int32_t OutlineLevel = 0;
    uint8_t Options = 0; // 1 hidden, 2 best fit, 4 custom width, 8 phonetic, 0x10 collapsed
    void Assign(const TXc12Column& o) { *this = o; }
};

class TXc12Columns : public TXc12RecordList<TXc12Column> {
public:
    TXc12Column* Add(TXc12XF* style) {
        TXc12Column* c = TXc12RecordList::Add();
        c->Style = style;
        return c;
    }
};

class TXc12Hyperlink : public TXLSClassObject {
public:
    void SetAddress(const std::string& address) {
        Address = address;
        AddressChanged();
    }
    // Classifies the address; the access layer overrides it.
    virtual void AddressChanged() {}
    uint8_t HyperlinkType = 0; // the access layer's kind: 1 web or mail, 2 file, 3 network path, 4 location
    std::string Display, Address, Location;
    TXc12AreaRec Ref;
    std::string Tooltip;
    uint8_t HyperlinkEnc = 0; // the kind again, set with it
};

// The hyperlinks of a worksheet; each is made by the class factory (kind 5)
// with this list as its owner, so that its address is classified when set.
class TXc12Hyperlinks : public TXc12RecordList<TXc12Hyperlink>, public TXLSClassObject {
public:
    TXc12Hyperlink* Add() {
        FItems.push_back(CreateByFactory<TXc12Hyperlink>(Factory, xckHyperlink, this));
        return FItems.back().get();
    }
    TXLSClassFactory* Factory = nullptr; // not owned; none: the model's own hyperlinks
};

struct TXc12Pane {
    double XSplit = 0, YSplit = 0;
    TXc12AreaRec TopLeftCell;
    uint8_t ActivePane = 3, State = 0, Excel97 = 0;
};

struct TXc12Selection {
    TXc12Selection() { Refs.AddCell(0, 0); }
    uint8_t Pane = 3;
    TXc12AreaRec ActiveCell = MakeCellAreaRec(0, 0);
    int32_t ActiveCellId = 0;
    TCellAreas Refs;
};
using TXc12Selections = TXc12RecordList<TXc12Selection>;

struct TXc12PivotAreaReference {
    int32_t Field = 0;
    uint8_t Selected = 1, ByPosition = 0, Relative = 0;
    uint8_t DefaultSubtotal = 0, SumSubtotal = 0, CountASubtotal = 0, AvgSubtotal = 0, MaxSubtotal = 0,
            MinSubtotal = 0, ProductSubtotal = 0, CountSubtotal = 0, StdDevSubtotal = 0, StdDevPSubtotal = 0,
            VarSubtotal = 0, VarPSubtotal = 0;
    std::vector<int32_t> Items;
};

struct TXc12PivotArea {
    int32_t Field = 0;
    uint8_t Type = 1, DataOnly = 1, LabelOnly = 0, GrandRow = 0, GrandCol = 0, CacheIndex = 0, Outline = 1;
    TXc12AreaRec Offset;
    uint8_t CollapsedLevelsAreSubtotals = 0, Axis = 4;
    int32_t FieldPosition = 0;
    TXc12RecordList<TXc12PivotAreaReference> References;
};

struct TXc12PivotSelection {
    uint8_t Pane = 3, ShowHeader = 0, Label = 0, Data = 0, Extendable = 0, Axis = 4;
    int32_t Count = 0, Dimension = 0, Start = 0, Min = 0, Max = 0, ActiveRow = 0, ActiveCol = 0,
            PreviousRow = 0, PreviousCol = 0;
    std::string RId;
    TXc12PivotArea PivotArea;
};

struct TXc12SheetView {
    uint8_t WindowProtection = 0, ShowFormulas = 0, ShowGridLines = 1, ShowRowColHeaders = 1, ShowZeros = 1;
    uint8_t RightToLeft = 0, TabSelected = 0, ShowRuler = 1, ShowOutlineSymbols = 1, DefaultGridColor = 1;
    uint8_t ShowWhiteSpace = 1, View = 0;
    TXc12AreaRec TopLeftCell;
    // Only zoomScale defaults to 100; the other zoom attributes default to 0
    // (meaning "not set") in the sheet view element.
    int32_t ColorId = 64, ZoomScale = 100, ZoomScaleNormal = 0, ZoomScaleSheetLayoutView = 0,
            ZoomScalePageLayoutView = 0, WorkbookViewId = 0;
    uint8_t ZoomToFit = 0; // chart-sheet views only
    TXc12Pane Pane;
    TXc12Selections Selections;
    TXc12RecordList<TXc12PivotSelection> PivotSelections;
};
using TXc12SheetViews = TXc12RecordList<TXc12SheetView>;

struct TXc12OutlinePr {
    bool ApplyStyles = false, SummaryBelow = true, SummaryRight = true, ShowOutlineSymbols = true;
};
struct TXc12PageSetupPr {
    bool AutoPageBreaks = true, FitToPage = false;
};
struct TXc12SheetPr {
    uint8_t SyncHorizontal = 0, SyncVertical = 0;
    TXc12AreaRec SyncRef;
    uint8_t TransitionEvaluation = 0, TransitionEntry = 0, Published = 1;
    std::string CodeName;
    uint8_t FilterMode = 0, EnableFormatConditionsCalculation = 1;
    TXc12Color TabColor = [] { TXc12Color c; c.ColorType = 4; return c; }(); // kind 4: not set
    TXc12OutlinePr OutlinePr;
    TXc12PageSetupPr PageSetupPr;
};

struct TXc12SheetFormatPr {
    int32_t BaseColWidth = 8;
    double DefaultColWidth = 0, DefaultRowHeight = 0;
    uint8_t CustomHeight = 0, ZeroHeight = 0, ThickTop = 0, ThickBottom = 0;
    int32_t OutlineLevelRow = 0, OutlineLevelCol = 0;
};

struct TXc12SheetProtection {
    uint16_t Password = 0;
    uint8_t Sheet = 0, Objects = 0, Scenarios = 0;
    uint8_t FormatCells = 1, FormatColumns = 1, FormatRows = 1, InsertColumns = 1, InsertRows = 1,
            InsertHyperlinks = 1, DeleteColumns = 1, DeleteRows = 1;
    uint8_t SelectLockedCells = 0, Sort = 1, AutoFilter = 1, PivotTables = 1, SelectUnlockedCells = 0;
};

struct TXc12ProtectedRange {
    int32_t Password = 0;
    TCellAreas Refs;
    std::string Name, SecurityDescriptor;
};

struct TXc12PhoneticPr {
    int32_t FontId = 0;
    uint8_t Type = 1, Alignment = 1;
};

// A value object of a colour scale, data bar or icon set.
struct TXc12Cfvo {
    uint8_t Type = 255; // 255: not given
    std::string Val;
    bool Gte = true;
};

struct TXc12CfColorScale {
    bool Present = false;
    std::vector<TXc12Cfvo> Cfvos;
    std::vector<TXc12Color> Colors;
};

struct TXc12CfDataBar {
    bool Present = false;
    int32_t MinLength = 10, MaxLength = 90;
    bool ShowValue = true;
    TXc12Cfvo Min, Max;
    bool HasColor = false;
    TXc12Color Color;
};

struct TXc12CfIconSet {
    bool Present = false;
    uint8_t IconSet = 3; // 3TrafficLights1
    bool ShowValue = true, Percent = true, Reverse = false;
    std::vector<TXc12Cfvo> Cfvos;
};

class TXc12CfRule {
public:
    // Sets formula 0, 1 or 2 and drops its compiled form; "Index out of range" otherwise.
    void SerFormulas(int32_t index, const std::string& text);
    std::string Formulas[3];
    std::vector<uint8_t> Compiled[3];
    uint8_t Type = 255;
    TXc12DXF* Dxf = nullptr; // not owned
    int32_t Priority = 0;
    uint8_t StopIfTrue = 0, AboveAverage = 1, Percent = 0, Bottom = 0, Operator = 255;
    std::string Text;
    uint8_t TimePeriod = 255;
    int32_t Rank = 0, StdDev = 0;
    uint8_t EqualAverage = 0;
    TXc12CfColorScale ColorScale;
    TXc12CfDataBar DataBar;
    TXc12CfIconSet IconSet;
};

struct TXc12ConditionalFormatting : public TXLSClassObject { // the access layer derives from it
    bool Pivot = false;
    TCellAreas Refs;
    TXc12RecordList<TXc12CfRule> CfRules;
};

// Each format is made by the class factory (kind 8) with this list as its owner.
class TXc12ConditionalFormattings : public TXc12RecordList<TXc12ConditionalFormatting>, public TXLSClassObject {
public:
    TXc12ConditionalFormatting* Add() {
        FItems.push_back(CreateByFactory<TXc12ConditionalFormatting>(Factory, xckConditionalFormat, this));
        return FItems.back().get();
    }
    TXLSClassFactory* Factory = nullptr; // not owned; none: the model's own formats
};

struct TXc12DataValidation : public TXLSClassObject { // the access layer derives from it
    uint8_t Type = 0, ErrorStyle = 0, ImeMode = 0, Operator = 0, AllowBlank = 0, ShowDropDown = 0,
            ShowInputMessage = 0, ShowErrorMessage = 0;
    std::string ErrorTitle, Error, PromptTitle, Prompt;
    TCellAreas Sqref;
    std::string Formula1, Formula2;
};

// Each validation is made by the class factory (kind 7) with this list as its owner.
class TXc12DataValidations : public TXc12RecordList<TXc12DataValidation>, public TXLSClassObject {
public:
    TXc12DataValidation* Add() {
        FItems.push_back(CreateByFactory<TXc12DataValidation>(Factory, xckDataValidation, this));
        return FItems.back().get();
    }
    TXLSClassFactory* Factory = nullptr; // not owned; none: the model's own validations
    void Clear() {
        TXc12RecordList::Clear();
        DisablePrompts = 0;
        XWindow = YWindow = 0;
    }
    uint8_t DisablePrompts = 0;
    int32_t XWindow = 0, YWindow = 0;
};

struct TXc12PrintOptions {
    uint8_t HorizontalCentered = 0, VerticalCentered = 0, Headings = 0, GridLines = 0, GridLinesSet = 1;
};

struct TXc12PageMargins {
    double Left = 0.7, Right = 0.7, Top = 0.75, Bottom = 0.75, Header = 0.3, Footer = 0.3;
};

class TXc12PageSetup {
public:
    // Takes a copy of the printer-settings bytes.
    void SetPrinterSettings(const std::string& bytes) { PrinterSettings = bytes; }
    int32_t PaperSize = 0, Scale = 100, FirstPageNumber = 1, FitToWidth = 1, FitToHeight = 1;
    uint8_t PageOrder = 0, Orientation = 0, UsePrinterDefaults = 1, BlackAndWhite = 0, Draft = 0,
            CellComments = 0, UseFirstPageNumber = 0, Errors = 0;
    int32_t HorizontalDpi = 600, VerticalDpi = 600, Copies = 1;
    std::string PrinterSettings;
};

struct TXc12HeaderFooter {
    uint8_t DifferentOddEven = 0, DifferentFirst = 0, ScaleWithDoc = 1, AlignWithMargins = 1;
    std::string OddHeader, OddFooter, EvenHeader, EvenFooter, FirstHeader, FirstFooter;
};

struct TXc12Break {
    int32_t Id = 0, Min = 0, Max = 0;
    uint8_t Man = 0, Pt = 0;
};
using TXc12PageBreaks = TXc12RecordList<TXc12Break>;

struct TXc12IgnoredError {
    TCellAreas Refs;
    uint8_t EvalError = 0, TwoDigitTextYear = 0, NumberStoredAsText = 0, Formula = 0, FormulaRange = 0,
            UnlockedFormula = 0, EmptyCellReference = 0, ListDataValidation = 0, CalculatedColumn = 0;
};
using TXc12IgnoredErrors = TXc12RecordList<TXc12IgnoredError>;

struct TXc12InputCell {
    int32_t Row = 0, Col = 0;
    uint8_t Deleted = 0, Undone = 0;
    std::string Val;
    int32_t NumFmtId = 0;
};

struct TXc12Scenario {
    std::string Name;
    uint8_t Locked = 0, Hidden = 0;
    std::string User, Comment;
    TXc12RecordList<TXc12InputCell> InputCells;
    // An input cell at an A1 reference; nullptr when it is no reference.
    TXc12InputCell* AddRef(const std::string& ref) {
        int32_t c, r;
        if (!ParseCellRefIgnoreAbs(ref, c, r)) return nullptr;
        TXc12InputCell* ic = InputCells.Add();
        ic->Col = c;
        ic->Row = r;
        return ic;
    }
};

class TXc12Scenarios : public TXc12RecordList<TXc12Scenario> {
public:
    void Clear() {
        TXc12RecordList::Clear();
        Current = Show = 0;
        Sqref.Clear();
    }
    int32_t Current = 0, Show = 0;
    TCellAreas Sqref;
};

struct TXc12DataRef {
    TXc12AreaRec Ref;
    std::string Name, Sheet, RId;
};

struct TXc12DataConsolidate {
    uint8_t Function = 8; // sum
    uint8_t StartLabels = 0, LeftLabels = 0, TopLabels = 0, Link = 0;
    TXc12RecordList<TXc12DataRef> DataRefs;
};

struct TXc12CellSmartTagPr {
    std::string Key, Val;
};
struct TXc12CellSmartTag {
    int32_t Type = 0;
    uint8_t Deleted = 0, XmlBased = 0;
    TXc12RecordList<TXc12CellSmartTagPr> Properties;
};
struct TXc12CellSmartTags {
    TCellRef Cell;
    TXc12RecordList<TXc12CellSmartTag> Tags;
};
using TXc12SmartTags = TXc12RecordList<TXc12CellSmartTags>;

struct TXc12OleObject {
    std::string ProgId;
    uint8_t DvAspect = 0;
    std::string Link;
    uint8_t OleUpdate = 0, AutoLoad = 0;
    int32_t ShapeId = 0;
    std::string RId;
};
struct TXc12Control {
    int32_t ShapeId = 0;
    std::string RId, Name;
};
struct TXc12WebPublishItem {
    int32_t Id = 0;
    std::string DivId;
    uint8_t SourceType = 0;
    TCellRef SourceRef;
    std::string SourceObject, DestinationFile, Title;
    uint8_t AutoRepublish = 0;
};
struct TXc12CustomProperty {
    std::string Name, RId;
};

struct TXc12CustomSheetView {
    std::string Guid;
    int32_t Scale = 100, ColorId = 64;
    uint8_t ShowPageBreaks = 0, ShowFormulas = 0, ShowGridLines = 1, ShowRowCol = 1, OutlineSymbols = 1,
            ZeroValues = 1, FitToPage = 0, PrintArea = 0, Filter = 0, ShowAutoFilter = 0, HiddenRows = 0,
            HiddenColumns = 0, State = 0, FilterUnique = 0, View = 0, ShowRuler = 1;
    TXc12AreaRec TopLeftCell;
    TXc12Pane Pane;
    TXc12Selection Selection;
    TXc12PageBreaks RowBreaks, ColBreaks;
    TXc12PageMargins PageMargins;
    TXc12PrintOptions PrintOptions;
    TXc12PageSetup PageSetup;
    TXc12HeaderFooter HeaderFooter;
    TXc12AutoFilter AutoFilter;
};

constexpr int32_t XC12_SHEET_VISIBLE = 0;
constexpr int32_t XC12_SHEET_HIDDEN = 1;
constexpr int32_t XC12_SHEET_VERYHIDDEN = 2;

class TXc12DataWorksheet {
public:
    // graphics: the workbook's picture manager, given to the sheet's drawing document.
    // factory (not owned): makes the items of the sheet's lists and its drawing
    // document; none: the model's own classes.
    TXc12DataWorksheet(TXc12DataStyleSheet* styleSheet, TXc12DataSST* sst, int32_t index,
                       TXc12GraphicManagerIntf* graphics = nullptr, TXLSClassFactory* factory = nullptr);
    TXc12DataWorksheet(const TXc12DataWorksheet&) = delete;
    TXc12DataWorksheet& operator=(const TXc12DataWorksheet&) = delete;

    TXc12AreaRec GetDimension() const { return FCells.Dimension; }
    void SetDimension(const TXc12AreaRec& area) { FCells.Dimension = area; }
    // The name as a formula would write it: in single quotes (inner quotes
    // doubled) unless it is plain letters and digits that cannot be read as
    // a reference or a number.
    std::string QuotedName() const;

    TXLSCellMMU* GetCells() { return &FCells; }
    int32_t GetIndex() const { return FIndex; }

    TXc12Columns Columns;
    TXc12Comments Comments;
    TXc12Hyperlinks Hyperlinks;
    TXc12MergedCells MergedCells;
    TXc12AutoFilter AutoFilter;
    TXc12RecordList<TXc12CustomSheetView> CustomSheetViews;
    TXc12SheetViews SheetViews;
    TXLSPivotTables PivotTables;
    TXc12SheetPr SheetPr;
    TXc12SheetFormatPr SheetFormatPr;
    uint8_t SheetCalcPrFullCalcOnLoad = 0;
    TXc12SheetProtection SheetProtection;
    TXc12RecordList<TXc12ProtectedRange> ProtectedRanges;
    TXc12Scenarios Scenarios;
    TXc12SortState SortState;
    TXc12DataConsolidate DataConsolidate;
    TXc12PhoneticPr PhoneticPr;
    TXc12ConditionalFormattings ConditionalFormatting;
    TXc12DataValidations DataValidations;
    TXc12PrintOptions PrintOptions;
    TXc12PageMargins PageMargins;
    TXc12PageSetup PageSetup;
    TXc12HeaderFooter HeaderFooter;
    TXc12PageBreaks RowBreaks;
    TXc12PageBreaks ColBreaks;
    TCellRefs CellWatches;
    TXc12IgnoredErrors IgnoredErrors;
    TXc12RecordList<TXc12CustomProperty> CustomProperties;
    TXc12SmartTags SmartTags;
    TXc12RecordList<TXc12OleObject> OleObjects;
    TXc12RecordList<TXc12Control> Controls;
    TXc12RecordList<TXc12WebPublishItem> WebPublishItems;
    TXc12Tables Tables;
    std::string LegacyDrawing; // the sheet's VML drawing, XML text
    // The sheet's drawing document, made with the sheet (empty without a drawing part).
    std::unique_ptr<TXc12DrawingDocIntf> Drawing;

    std::string Name;
    int32_t SheetId = 0;
    uint8_t State = XC12_SHEET_VISIBLE;
    std::string RId;
    uint8_t IsChartSheet = 0;
    // The used area over the non-blank cells is worked out once per loaded
    // sheet: the readers that share a loaded book (the load cache) only read it.
    std::once_flag UsedAreaOnce;

private:
    friend class TXc12DataWorksheets;
    int32_t FIndex;
    TXLSCellMMU FCells;
};

class TXc12DataWorksheets {
public:
    TXc12DataWorksheets(TXc12DataStyleSheet* styleSheet, TXc12DataSST* sst)
        : FStyleSheet(styleSheet), FSST(sst) {}
    // Where new sheets find the workbook's picture manager (the manager sets it).
    void SetGraphicSource(std::function<TXc12GraphicManagerIntf*()> source) { FGraphics = std::move(source); }
    // The class factory new sheets make their list items with (not owned).
    void SetClassFactory(TXLSClassFactory* factory) { FFactory = factory; }
    // A new sheet at index Count(); sheet id Count() + 1 when sheetId < 0.
    TXc12DataWorksheet* Add(int32_t sheetId);
    // Case-insensitive (A-Z); -1 when none.
    int32_t Find(const std::string& name) const;
    TXc12DataWorksheet* GetItems(int32_t index) const;
    TXc12DataWorksheet* operator[](int32_t index) const { return GetItems(index); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Empties the list, then clears the shared strings and the style sheet.
    void Clear();

private:
    TXc12DataStyleSheet* FStyleSheet;
    TXc12DataSST* FSST;
    std::function<TXc12GraphicManagerIntf*()> FGraphics;
    TXLSClassFactory* FFactory = nullptr;
    std::vector<std::unique_ptr<TXc12DataWorksheet>> FItems;
};
