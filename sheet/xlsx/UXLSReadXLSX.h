// The xlsx reading driver: opens the package, reads the style sheet, the
// shared strings, the workbook part and every sheet, and fills the workbook
// model's container: its style sheet and shared strings, its workbook part
// (defined names, calculation and date settings, views, protection and the
// other workbook elements), one worksheet per sheet (cells, columns, rows,
// dimension, sheet format and the sheet's periphery: merged cells,
// hyperlinks, views, filters, conditional formats, validations, print and
// protection settings; the settings of chart sheets) and its file data (the
// parts no step read).
#pragma once

#include "sheet/model/ULoadWarnings.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xlsx/UOPCContainer.h"
#include "sheet/xlsx/UXpgReadXML.h"
#include "sheet/xlsx/XLSSharedFormulas.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TXpgStream;
class TXpgReadXML;
class TExcelMask;
class TXc12NumberFormat;
class TCT_Rst;
class TCT_RPrElt;
class TCT_Font;
class TCT_Color;
class TCT_Cell;
class TCT_CellFormula;
class TXLSFormulaService;
class TCT_Row;
class TCT_SheetData;
class TCT_Col;
class TCT_Stylesheet;
class TCT_Workbook;
class TCT_DefinedName;
class TCT_Fill;
class TCT_Border;
class TCT_BorderPr;
class TCT_CellAlignment;
class TCT_MergeCell;
class TXPGDocXLSX;
class TCT_Worksheet;
class TCT_PivotCache;
class TCT_Comment;
class TXpgPErrors;
class TXpgSimpleDOM;
class TXc12Comment;
class TCT_Hyperlink;
class TCT_SheetViews;
class TCT_Pane;
class TCT_Selection;
class TCT_AutoFilter;
class TCT_SortState;
class TCT_Cfvo;
class TCT_ConditionalFormatting;
class TCT_DataValidations;
class TCT_PrintOptions;
class TCT_PageMargins;
class TCT_PageSetup;
class TCT_HeaderFooter;
class TCT_PageBreak;
class TCT_SheetProtection;
class TCT_CustomSheetViews;
class TCT_WebPublishItems;
class TXc12DXF;

class TXPGBase;
class TXPGReader;

class TXLSReadXLSX {
public:
    // The container is kept, not owned.
    explicit TXLSReadXLSX(TXc12Manager& manager);
    ~TXLSReadXLSX();
    // Reads the whole package into the container: Clear, SetVersion and
    // BeginLoad before, EndLoad after. On any error the container is cleared
    // again, so that no half-read workbook remains, and the error passes on.
    // With the container's DirectRead set, cells go to its OnReadCell event
    // instead of the cell stores.
    void LoadFromStream(TXpgStream& stream);
    void LoadFromFile(const std::string& fileName);

    // What the last load met and worked around (bad references, unknown
    // values, unknown error texts, dialog sheets, ...), each with the part and
    // cell; beyond 1000 the rest are counted in a last line.
    std::vector<std::string> Warnings;

    // Rows of plain cells are read straight from the bytes (ScanRows); off,
    // every row goes through the element tree. The results are the same.
    bool DirectRows = true;
    size_t DirectRowsRead = 0; // rows the last load read that way

    // The hand-off of a sheet's drawing to the drawing reader: called with the
    // drawing part's stream while that part is the package's current drawing
    // part and its images are in the graphic manager. Without it drawings
    // stay unread and are kept with the unread parts.
    std::function<void(TXc12DataWorksheet& sheet, TXpgStream& drawing, TOPC_XLSX& package)> OnLoadDrawing;

    // Decodes ST_Xstring escapes: _xHHHH_ is that UTF-16 unit, _x005F_ an underscore.
    // A lone surrogate half (_xD800_ without its pair) cannot be written as
    // UTF-8 and becomes U+FFFD; `replaced` counts them.
    static std::string DecodeXString(std::string_view s, size_t* replaced = nullptr);
    // An ISO 8601 date text as a serial of the workbook's date system. A date
    // before the system's first day (1900-01-01, or 1904-01-01) has no serial.
    enum class TIsoDate { Serial, NotDate, BeforeFirstDay, AfterLastDay };
    static TIsoDate IsoDateToSerial(std::string_view text, bool date1904, double& serial);

private:
    // What the XML reader mended or cut in the texts and values it handed on
    // (bytes that are no UTF-8 read as U+FFFD; a text cut behind a child
    // element), since the caller last took it: a cell's or a string's, or
    // what is left of a part's once it is read.
    struct TTextLoss {
        size_t Bad = 0, Cut = 0;
        explicit operator bool() const { return Bad || Cut; }
    };
    void ReadStyles();
    void ReadSharedStrings();
    void ReadWorkbook();
    void ReadSheets();
    void ReadWorksheet(TXc12DataWorksheet& sheet);

    void OnSharedString(TCT_Rst& rst, const TTextLoss& loss);
    void ReadRichText(TCT_Rst& rst, std::string& text, TXc12DynFontRunArray& runs);
    void OnDefinedName(TCT_DefinedName& name);
    void OnRow(TCT_Row& row);
    void OnCol(TCT_Col& col);
    void OnCell(TCT_Cell& cell);
    void OnCellEvent(TCT_Cell& cell);
    // The cell's position from its r (or after the previous cell); false, with
    // a warning, for a cell that is left out.
    bool CellPosition(TCT_Cell& cell, int32_t& col, int32_t& row);
    // The value the store would receive, into the event cell; false for a
    // cell that has none (a blank).
    bool SetEventValue(TCT_Cell& cell, TXLSEventCell& ev, int32_t col, int32_t row);
    void BeginRowCells();
    // The worksheet's rows read straight from the part's bytes while they
    // hold nothing but plain cells (r, s, t and a value): each row goes to the
    // same row and cell handlers the element tree would call. Returns the
    // bytes of the whole rows read; anything else is left to the tree.
    // The reader says which prefixes are bound: an attribute with another is
    // left to the tree, whose reader refuses it.
    size_t ScanRows(const TXpgReadXML& reader, const char* p, const char* end, bool& more);
    void OnBadValue(std::string_view element, std::string_view attribute, std::string_view value);
    void FlushBadValues(const std::string& where);
    void SetHandlers(TXPGDocXLSX& doc);
    void OnMergeCell(TCT_MergeCell& mc);
    void WritePlainValue(TCT_Cell& cell, int32_t col, int32_t row, int32_t style);
    bool SetCachedResult(TCT_Cell& cell, TXLSFormulaHelper& f);
    // The cell's style when the styles part defines it; else 0 (General),
    // told once per sheet with the first such cell.
    int32_t CellStyle(int32_t style, int32_t col, int32_t row);
    // The style a date cell (t="d") is stored with: its own when that shows
    // the serial as a date or a time of day, else a copy of it showing the
    // date as the cell wrote it (ISO: yyyy-mm-dd, with hh:mm:ss when it has a
    // time of day; hh:mm:ss alone for a time).
    int32_t DateCellStyle(int32_t style, std::string_view iso, double serial);

    // The parts that hang off the package, the workbook and a sheet
    // (UXLSReadXLSXParts.cpp). Each optional part is read inside Contained:
    // a missing or damaged one is left out with a warning naming it.
    bool Contained(const std::string& what, const std::string& part, const std::function<void()>& read);
    void SetErrorHandlers(TXpgPErrors& errors);
    void ReadPackageParts();
    void ReleasePackage();
    void ReadWorkbookParts(TCT_Workbook& wb);
    void ReadPivotCache(TCT_PivotCache& pc);
    void ReadExternalLink(const std::string& rId);
    void ReadSheetParts(TXc12DataWorksheet& sheet, TCT_Worksheet& ws);
    void ReadTable(TXc12DataWorksheet& sheet, const std::string& rId);
    void ReadDrawing(TXc12DataWorksheet& sheet, const std::string& rId);
    void ReadDrawingImages(const std::string& sheetId, const std::string& sheetName);
    void ReadChartsheetDrawing(TXc12DataWorksheet& sheet);
    void ReadLegacyDrawing(TXc12DataWorksheet& sheet, const std::string& rId);
    void ReadPivotTables(TXc12DataWorksheet& sheet);
    void ReadComments(TXc12DataWorksheet& sheet);
    void OnComment(TCT_Comment& c);
    void PlaceNoteShapes(TXc12DataWorksheet& sheet);
    // The worksheet periphery, chart and dialog sheets (UXLSReadXLSXSheet.cpp).
    void OnHyperlink(TCT_Hyperlink& h);
    void ReadSheetPeriphery(TCT_Worksheet& ws, TXc12DataWorksheet& sheet);
    void ReadChartsheet(TXc12DataWorksheet& sheet);
    void ReadChartsheetPart(TXc12DataWorksheet& sheet);
    void ReadWorkbookPeriphery(TCT_Workbook& wb);
    void ReadDialogsheet(TXc12DataWorksheet& sheet);
    void ReadSheetViews(const TCT_SheetViews& src, TXc12SheetViews& dst);
    void ReadPane(const TCT_Pane& src, TXc12Pane& dst);
    void ReadSelection(const TCT_Selection& src, TXc12Selection& dst);
    void ReadCustomSheetViews(const TCT_CustomSheetViews& src, TXc12DataWorksheet& sheet);
    void ReadAutoFilter(const TCT_AutoFilter& src, TXc12AutoFilter& dst);
    void ReadSortState(const TCT_SortState& src, TXc12SortState& dst);
    void ReadConditionalFormatting(const TCT_ConditionalFormatting& src, TXc12ConditionalFormatting& dst);
    void ReadCfvo(const TCT_Cfvo& src, TXc12Cfvo& dst);
    void ReadDataValidations(const TCT_DataValidations& src, TXc12DataValidations& dst);
    void ReadPrintOptions(const TCT_PrintOptions& src, TXc12PrintOptions& dst);
    void ReadPageMargins(const TCT_PageMargins& src, TXc12PageMargins& dst);
    void ReadPageSetup(const TCT_PageSetup& src, TXc12PageSetup& dst);
    void ReadPrinterSettings(const std::string& relId, TXc12PageSetup& dst);
    void ReadHeaderFooter(const TCT_HeaderFooter& src, TXc12HeaderFooter& dst);
    void ReadPageBreaks(const TCT_PageBreak& src, TXc12PageBreaks& dst);
    void ReadSheetProtection(const TCT_SheetProtection& src, TXc12SheetProtection& dst);
    void ReadWebPublishItems(const TCT_WebPublishItems& src, TXc12DataWorksheet& sheet);
    TXc12AreaRec AreaOf(const std::string& text, const char* what);
    void ReadSqref(const std::string& text, TCellAreas& areas, const char* what);
    TXc12DXF* DxfAt(int32_t id, const char* what);
    std::string SheetWhere() const;

    TXc12Color ConvertColor(const TCT_Color& c) const;
    void ApplyFont(const TCT_Font& src, TXc12Font& dst);
    TXc12Font* FontFromRunProperties(const TCT_RPrElt& rpr);
    void ApplyFill(const TCT_Fill& src, TXc12Fill& dst);
    void ApplyBorder(const TCT_Border& src, TXc12Border& dst);
    void ApplyBorderPr(const TCT_BorderPr& src, TXc12BorderPr& dst);
    void ApplyAlignment(const TCT_CellAlignment& src, TXc12CellAlignment& dst);
    void Warn(const std::string& text);
    // A cell text's _xHHHH_ escapes decoded; lone surrogate halves counted in FReplaced.
    std::string DecodeCellText(std::string_view s) { return DecodeXString(s, &FReplaced); }
    // Names `what` (a cell, a shared string) in the warnings when the texts
    // decoded since FReplaced was last zero changed a lone surrogate half.
    void WarnReplaced(const std::string& what, std::string_view text);
    // What WarnReplaced says after `what` ("holds a lone ... read as U+FFFD in
    // ..."); empty when nothing was replaced. Starts FReplaced at zero again.
    std::string ReplacedText(std::string_view text);
    size_t FReplaced = 0;
    TTextLoss TakeTextLoss(const TXpgReadXML& reader)
    {
        const TTextLoss loss{reader.BadUtf8() - FBadSeen, reader.TextsCut() - FCutSeen};
        FBadSeen = reader.BadUtf8();
        FCutSeen = reader.TextsCut();
        return loss;
    }
    // A new read counts from zero.
    void StartTextLoss() { FBadSeen = FCutSeen = 0, FCellLoss = {}; }
    // What follows `what` in a warning about the loss ("holds ...").
    static std::string TextLossText(const TTextLoss& loss);
    // The loss left once the part is read, told with `where` (the part, and
    // the sheet it belongs to); a loss of a cell's value when `shown`.
    void ReportTextLoss(const TXpgReadXML& reader, const std::string& where, bool shown = false);
    size_t FBadSeen = 0, FCutSeen = 0;
    TTextLoss FCellLoss; // of the cell being handled, told with its position
    std::string Where() const;
    // A cell's number (t="n", the default) or boolean (t="b"); false, with a
    // warning naming the cell, when the text is none: the caller keeps the text.
    bool CellNumber(const std::string& v, int32_t col, int32_t row, double& d);
    bool CellBoolean(const std::string& v, int32_t col, int32_t row, bool& b);
    // A date cell's (t="d") serial; false, with a warning naming the cell,
    // when the text has none: the caller keeps the text.
    bool CellDate(const std::string& v, int32_t col, int32_t row, double& serial);
    // An inline string's text (FRich); a value (v) without the string
    // element (is) is taken as the text, with a warning naming the cell.
    const std::string& InlineText(TCT_Cell& cell, int32_t col, int32_t row);
    // Formula cells whose stored result is not what the sheet shows: none
    // stored, or a workbook that asks to be recalculated when it is opened.
    // Counted per worksheet and reported once for it, naming the first cells.
    struct TUncalculated {
        int64_t Count = 0;
        std::vector<std::string> First;
        void Note(int32_t col, int32_t row);
    };
    void NoteFormulaResult(const TCT_Cell& cell, int32_t col, int32_t row);
    void ReportUncalculated(const std::string& sheet);
    // Elements in the cell data of a worksheet, or in the shared strings,
    // that the bindings do not take (a cell in a namespace that is not
    // SpreadsheetML, an element of no known name): left out with their
    // content, counted per part and reported once with the first. A left-out
    // cell or row still takes its column or row, and a left-out string item
    // its index, so that what follows stays where the file puts it.
    struct TDropped {
        int64_t Count = 0;
        std::string First;
    };
    void OnUnknownSheetElement(TXPGReader& reader, const TXPGBase& parent, bool inRead, const TXPGBase& root,
                               const TXPGBase& worksheet);
    void OnUnknownSstElement(const TXPGReader& reader, const TXPGBase& parent, bool inRead, const TXPGBase& root,
                             const TXPGBase& sst, const TXPGBase& si);
    // `<name>` with its namespace when that is not SpreadsheetML.
    static std::string DroppedName(const TXPGReader& reader);
    void NoteDropped(const TXPGReader& reader, const std::string& at);
    void ReportDropped(const std::string& where, const char* what);
    TDropped FDropped;
    // Shared strings that lost an element left out inside them (or that were
    // left out whole and kept their index as an empty text): the text a cell
    // shows from one of them is not the file's, so the cells that show them
    // are named, per worksheet, and the strings no cell shows are told once
    // at the end. Kept by string index in rising order; each with what the
    // reader changed in it, as the warning says it after the string.
    struct TLostString {
        int32_t Index;
        std::string Why;
        bool Shown = false; // a cell of some sheet shows it
    };
    std::vector<TLostString> FLostStrings;
    // The cells of the current worksheet that show a lost string.
    TWarnedCells FLostCells; // keyed by the string the cell shows
    void NoteLostString(int32_t index, const std::string& why);
    // Called for every cell that shows shared string `index`; cheap while no
    // string was lost.
    void NoteSharedStringCell(int64_t index, int32_t col, int32_t row)
    {
        if (!FLostStrings.empty())
            NoteLostStringCell(index, col, row);
    }
    void NoteLostStringCell(int64_t index, int32_t col, int32_t row);
    void ReportLostStringCells(const std::string& sheet);
    // Cell formats (cellXfs) whose number format is defined nowhere: by
    // index, the number format id they name (kNoLostFormat for the others);
    // empty while there are none. The cells of a sheet that show a number
    // through one are counted (keyed by their cell format) and told once
    // for the sheet: their numbers show as General.
    static constexpr int32_t kNoLostFormat = INT32_MIN;
    std::vector<int32_t> FLostFormats;
    TWarnedCells FLostFormatCells;
    void NoteLostFormatCell(const TCT_Cell& cell, int32_t style, int32_t col, int32_t row);
    void ReportLostFormatCells(const std::string& sheet);
    void ReportUnshownLostStrings();

    struct TArea {
        int32_t Col1, Row1, Col2, Row2;
        int32_t MasterCol, MasterRow;
        bool IsArray; // else a data table
    };
    const TArea* FindArea(int32_t col, int32_t row);
    // A shared formula's tokens for the cell (the master compiled, a
    // dependent moved) in FSharedPtgs; false when the cell keeps its text or
    // its cached value alone.
    bool SharedFormula(const TCT_CellFormula& fe, int32_t col, int32_t row, bool master);

    TXc12Manager& FManager;
    TXc12DataStyleSheet& FStyles;
    TXc12DataSST& FSST;
    // Strings of the shared-strings part: a t="s" index must lie below it.
    // The texts of other cells are stored after them and no index reaches them.
    int32_t FFileStrings = 0;
    int32_t FFileCellFormats = 0;   // cell formats (cellXfs) of the styles part
    bool FHasStyles = false;        // the package has a styles part
    bool FStyleWarned = false;      // a missing style was told for this sheet
    // Per cell style met on a date cell: how its number format shows dates,
    // and the copies made of it for date cells it would show as numbers.
    struct TDateStyle {
        bool Known = false;
        bool Locale = false;                 // a built-in date or time shown the locale's way
        std::unique_ptr<TExcelMask> Mask;    // else its own format, when it has one
        int32_t Iso[3] = {-1, -1, -1};       // date, date and time, time of day
    };
    std::unordered_map<int32_t, TDateStyle> FDateStyles;
    TXc12NumberFormat* FIsoFormats[3] = {};
    TXc12DataWorkbook& FWorkbook;
    TOPC_XLSX FOpc;
    TXc12DataWorksheet* FSheet = nullptr;
    std::string FPart;              // the part being read, for messages
    std::string FSstPart;           // the shared strings' part, for messages about them
    std::vector<TArea> FAreas;      // array and data-table areas not yet passed
    TXLSSharedFormulaList FShared;  // shared-formula masters of the sheet, by si
    std::unique_ptr<TXLSFormulaService> FFormulas;
    std::vector<uint8_t> FSharedPtgs;
    std::vector<TArea> FDoneAreas;  // areas ending above the current row
    std::vector<int32_t> FActiveAreas; // areas covering FActiveRow
    int32_t FActiveRow = -1;
    int32_t FNextRow = 0;           // row of a row element without r
    int32_t FNextCol = 0;           // column of a c element without r
    int32_t FCurRow = -1;           // row of the row element being read
    bool FRowBad = false;           // the row's r lies outside the grid: cells without r are left out
    bool FInSheetData = false;      // a worksheet part is being read
    std::vector<std::string> FBadValues; // attribute="value" of the element being read
    size_t FBadValueCount = 0;
    TCT_Row* FRowObj = nullptr;     // the worksheet binding's reused row
    TCT_SheetData* FSheetDataObj = nullptr; // and its sheet data
    // A row read straight from the bytes, checked whole before its cells are
    // handed on: its attributes and its cells as views into the bytes.
    struct TDirectCell {
        std::string_view R, V;
        int32_t S = 0;
        uint8_t T = 1;
    };
    std::vector<TDirectCell> FDirectCells;
    std::string FRich;              // scratch texts reused per cell
    std::string FScratch;
    TXc12DynFontRunArray FRuns;
    size_t FWarnings = 0;
    TUncalculated FNoResult;    // formula cells of the sheet without a stored result
    TUncalculated FStaleResult; // all of them, when the workbook asks to be recalculated on open
    std::shared_ptr<TXpgSimpleDOM> FVml; // the sheet's VML drawing until its notes took their shapes
    std::vector<TXc12Comment*> FNewNotes; // notes of the comments part being read
    std::vector<std::string> FNoteRefs;   // their refs, for messages
};
