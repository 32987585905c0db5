// The BIFF record reader: reads one .xls workbook (BIFF2 to BIFF8, plain or RC4
// encrypted) record by record into the workbook model and the BIFF container.
//
// The whole workbook stream is in memory (TXLSStream); records are parsed where they
// lie, and after a FILEPASS the rest of the buffer is decrypted in place once. The
// globals substream comes first; each later BOF starts the substream of the next
// BOUNDSHEET entry. Records the reader does not consume go to the current substream's
// raw record storage in file order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/UEncoding.h"
#include "sheet/model/Xc12Utils5.h"
#include "sheet/model/ULoadWarnings.h"
#include "sheet/xls/BIFF_CellAreas5.h"
#include "sheet/xls/XLSDrawingHooks.h"
#include "sheet/xls/XLSStream5.h"

class TBIFF5;
class TSheet;
class TXc12Manager;
class TXc12DataWorksheet;
class TXc12NumberFormat;
class TXc12Fill;
class TXc12XF;
class TXc12Font;
class TBaseRecordStorage;
class TRecordStorage;

class TXLSReadII {
public:
    explicit TXLSReadII(TBIFF5& workbook);
    ~TXLSReadII();
    TXLSReadII(const TXLSReadII&) = delete;
    TXLSReadII& operator=(const TXLSReadII&) = delete;

    // Reads the workbook from the bytes (nullptr: the container's file name). Raises
    // with the record number, id and offset of the record that failed.
    void Read(std::string* source);
    void Reset();
    bool RawMode = false;

    // Direct read: the cell event instead of the cell store.
    void FireFloatCell(int32_t col, int32_t row, double value);
    void FireStringCell(int32_t col, int32_t row, const std::string& value);
    void FireBooleanCell(int32_t col, int32_t row, bool value);
    // error: the model's error value (TXc12CellError), not the file's BIFF code.
    void FireErrorCell(int32_t col, int32_t row, uint8_t error);

    struct TRecord {
        uint16_t Id = 0;
        uint16_t Length = 0;
        const uint8_t* Data = nullptr;
        size_t Offset = 0; // of the header
    };
    // A formula range (SHRFMLA or ARRAY) kept by its anchor cell.
    struct TFormulaRange {
        int32_t Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0;
        std::vector<uint8_t> Tokens;
        std::vector<uint8_t> Extra;
        uint16_t Options = 0;
    };

private:
    struct TSheetEntry {
        std::string Name;
        uint8_t Visibility = 0;
        uint8_t Type = 0;
        size_t Offset = SIZE_MAX; // of the sheet's BOF, as the sheet list gives it
        bool Read = false;        // its substream has been met
    };

    // Record access.
    bool NextRecord(TRecord& r);
    bool PeekId(uint16_t& id);
    // Reads the next record when it is a CONTINUE: its data and length; false
    // (nothing read) when the next record is another or none.
    bool NextContinue(const uint8_t*& data, size_t& length);
    [[noreturn]] void Truncated(const char* where) const;

    void RecordLoop();
    void ReadBiff4Sheet();
    void Dispatch(const TRecord& r);
    void DispatchBiff2to4(const TRecord& r);
    bool DispatchCell(const TRecord& r);
    void HandleBOF(const TRecord& r);
    void HandleEOF(const TRecord& r);
    // Keeps a substream raw, from its BOF to its EOF. A nested one (a chart inside
    // a worksheet) that lacks its EOF ends before the worksheet's, with a warning.
    void SkipSubstream(const TRecord& bof, TBaseRecordStorage& into, bool nested = false);
    // True when the EOF record ending just before offset ends a worksheet rather
    // than a substream nested in it: a BOF or the end of the records (the
    // stream's end, or the zeros that pad it) follows it.
    bool EndsOuterSubstream(size_t offset);
    // Where the substream of a sheet without cells (a chart sheet, a macro sheet)
    // whose BOF ends at `from` ends: past its own EOF, or, when it has none
    // (`own` false), where the next sheet starts or the records end. SIZE_MAX
    // when a record runs past the stream, which the readers report.
    size_t SheetSubstreamEnd(size_t from, bool& own);
    // Where the records end: the stream's size, or the start of the zeros that
    // pad it to whole sectors.
    size_t RecordsEnd();
    // True when FPos is where the records end (RecordsEnd, or too few bytes
    // left for a header).
    bool AtRecordsEnd();
    // True when the BOF at `at`, of substream type `type`, met inside a sheet
    // starts the next listed sheet rather than a chart nested in this one: any
    // BOF but a chart's, and a chart's where the sheet list starts a sheet.
    bool StartsNextSheet(size_t at, uint16_t type);
    // Ends the worksheet being read, which has no EOF record, at `at` (where the
    // next sheet starts, or the records end when `atEnd`), with one warning.
    void EndSheetWithoutEOF(size_t at, bool atEnd);
    // Notes that the worksheet being read runs past where the sheet list starts
    // the next sheet (FNextListed).
    void NoteCrossing();
    // The sheet list's offsets, sorted.
    const std::vector<size_t>& ListedStarts();
    // True when the record at `at` is a BOF but for its id: a length a BOF
    // has, the version of the workbook's own BOF and a sheet's substream type.
    bool LooksLikeBOF(size_t at);
    // True when a sheet starts at `at`: the sheet list places one there, and a
    // BOF, or a record that is one but for its id, stands there.
    bool SheetStartsAt(size_t at);
    // The unread sheet-list entry placed at `offset`; -1 when none.
    int32_t ListedEntryAt(size_t offset);
    // The record r stands where the sheet list starts sheet `entry` (`listed`),
    // or is a BOF but for its id where `entry` is the next sheet in order, but
    // is no BOF: it is taken as the sheet's damaged BOF and the sheet read
    // from there.
    void TakeDamagedBOF(const TRecord& r, int32_t entry, bool listed);
    // True when the record is an OBJ record of a chart.
    bool IsChartObject(uint16_t id, const uint8_t* data, size_t length) const;
    // Notes where the OBJ record r ends when it is a chart's: the chart's BOF
    // follows it.
    void NoteChartObject(uint16_t id, const uint8_t* data, size_t length, size_t offset);
    // True when the record at `at` is an embedded chart's BOF but for its id:
    // it follows a chart's OBJ record and is a chart's BOF in all else.
    bool DamagedChartBOFAt(size_t at);
    void WarnDamagedChartBOF(uint16_t id, size_t at);
    // True when the substream whose BOF ends at `from` holds a CHART record of
    // its own (not one of a chart nested in it) before it ends.
    bool HoldsChartRecord(size_t from);
    // Keeps the records from FPos up to `end` raw, counted, and goes on at `end`.
    void KeepRecordsTo(size_t end, TBaseRecordStorage& into);
    // The sheet-list entry whose substream starts with the BOF at offset; -1 when
    // none is left for it.
    int32_t SheetEntryAt(size_t offset);
    // The first unread entry whose offset points at no sheet's start (behind
    // `offset`, past the end, or at another record): the next sheet in order
    // for a substream at `offset` the list places no sheet at; -1 when none.
    int32_t EntryInOrder(size_t offset);
    void EndSubstream();
    void HandleBoundSheet(const TRecord& r);
    void HandleDimensions(const TRecord& r);
    void HandleSST(const TRecord& r);
    void HandleFormula(const TRecord& r);
    void HandleWriteAccess(const TRecord& r);
    void HandleCodepage(const TRecord& r);
    // Style records: fonts, number formats, cell formats, palette.
    void HandleFont(const TRecord& r);
    void HandleFormat(const TRecord& r);
    // count 8-bit characters of a number format from chars (avail bytes) and the
    // CONTINUE records after it; cut, with a warning naming what, when they end first.
    std::string FormatText8(const uint8_t* chars, size_t avail, size_t count, const std::string& what);
    void HandleXF(const TRecord& r);
    void HandlePalette(const TRecord& r);
    void HandleName(const TRecord& r);
    void HandleRow(const TRecord& r);
    void FlushRows();
    void ApplyRow(const uint8_t* rowRecord);
    void HandleColInfo(const TRecord& r);
    void HandleMergeCells(const TRecord& r);
    void LoadExternal(const TRecord& r);
    void HandleXCT(const TRecord& r);
    // Sheet periphery (XLSReadPeriphery5.cpp): data validations, conditional formats,
    // autofilters, each with the records that belong to it, and the VBA project. A
    // failure costs a warning; the records are then kept as they stand.
    void HandleDataValidations(const TRecord& r);
    void HandleCondFmt(const TRecord& r);
    void HandleAutoFilter(const TRecord& r);
    void ReadVBAProject();
    void TakeFollowing(uint16_t id, std::vector<TRecord>& into);
    void KeepPeripheryRaw(const std::vector<TRecord>& records, const std::string& what, const std::string& why);
    // Workbook and sheet settings into the model (XLSReadSettings5.cpp).
    void ReadSettings(const TRecord& r);
    void ReadPageSetup(const TRecord& r);
    void ReadPageBreaks(const TRecord& r);
    void ReadWindow2(const TRecord& r);
    void ReadSelection(const TRecord& r);
    void HandleHyperlink(const TRecord& r);
    void DefineBiff4Formats();
    TXc12Font* XFFont(uint32_t biffIndex);
    TXc12NumberFormat* XFNumFmt(uint32_t id);
    TXc12Fill* NewFill(uint32_t pattern, uint32_t fg, uint32_t bg);
    // The style of a BIFF2 cell (its record data): the XF its attribute bytes
    // name, with the number format they name.
    int32_t Biff2Style(const uint8_t* cell);
    // BIFF2-4 number format fmt (position among the FORMAT records); General, with
    // a warning naming who, when the file defines no such format.
    TXc12NumberFormat* Biff2to4NumFmt(uint32_t fmt, const std::string& who);
    // Appends a cell format read from an XF record (fmt: the BIFF2-4 format it names).
    TXc12XF* AddXF(std::unique_ptr<TXc12XF> xf, uint8_t fmt);
    void RegisterRange(const TRecord& r, bool shared);
    bool ReadStringRecord(std::string& text, const std::string& cell);
    void StoreDefault(const TRecord& r);
    void StoreDefault(uint16_t id, uint16_t length, const uint8_t* data);
    void Placeholder(uint16_t pseudoId);
    void Warn(const std::string& text);
    std::string Text8(const uint8_t* bytes, size_t count) const;
    bool NeedSheet(const TRecord& r);
    void Progress();
    // Drawing records handed to the drawing library (XLSReadDrawing5.cpp).
    void HandleDrawingGroup(const TRecord& r);
    void HandleMsoDrawing(const TRecord& r);
    void HandleNote(const TRecord& r);
    // Hands the run of BIFF8 NOTE records starting at r to the drawing
    // library, which reads it; the ones it does not attach are warned about
    // and kept raw, in place.
    void ReadNotes(const TRecord& r);
    bool HandleChartSheet(const TRecord& bof, const std::string& name);
    void SkipDrawingFamily(size_t from, TBaseRecordStorage* into);
    void CountRecordsTo(size_t from, size_t to);

    // Cells off the sheet grid of the file's version are dropped: OffGrid counts
    // them, ReportOffGrid warns once per sheet.
    bool OffGrid(int32_t col, int32_t row);
    void ReportOffGrid();
    // Cell writes (direct read aware).
    void PutBlank(int32_t col, int32_t row, int32_t style);
    void PutNumber(int32_t col, int32_t row, double v, int32_t style);
    void PutText(int32_t col, int32_t row, const std::string& v, int32_t style);
    void PutBool(int32_t col, int32_t row, bool v, int32_t style);
    void PutError(int32_t col, int32_t row, uint8_t code, int32_t style);
    int32_t Style(uint16_t xf) const
    {
        return xf < FXFCount ? (FXFModel.empty() ? xf + 1 : FXFModel[xf]) : 0;
    }

    TBIFF5& FWorkbook;
    TXc12Manager& FManager;
    TXLSStream FStream;
    TExcelVersion FVersion = xvNone;
    const uint8_t* FData = nullptr;
    size_t FSize = 0;
    size_t FPos = 0;
    size_t FReady = SIZE_MAX; // bytes of FData known final (the rest may still be decrypting)
    // Waits until the bytes before end are final.
    void NeedBytes(size_t end) {
        if (end > FReady) FReady = FStream.WaitReady(end);
    }
    TRecord FCur;
    int64_t FRecordNumber = 0;
    int32_t FLastPercent = -1;
    bool FKeepRaw = false;
    bool FDone = false;
    bool FInSheet = false;
    bool FDecrypted = false;
    int32_t FBoundIndex = -1;
    int32_t FCurSheetIndex = -1;
    std::vector<TSheetEntry> FSheetNames;
    std::vector<size_t> FListedStarts; // the sheet list's offsets, sorted, once a sheet's end is sought
    size_t FRecordsEnd = SIZE_MAX;     // RecordsEnd() once found
    size_t FNextListed = SIZE_MAX;     // where the list starts the sheet after the worksheet being read
    int32_t FCrossedSheet = -1;        // the first worksheet read on past FNextListed, its entry
    int32_t FCrossedEntry = -1;        // and the entry that should have started there
    size_t FCrossedAt = 0;
    int32_t FNoEOFSheet = -1;          // the last sheet ended without its EOF
    size_t FSheetsRead = 0; // entries whose substream has been met
    bool FGlobalsEnded = false;
    uint16_t FBofVersion = 0;          // the version word of the workbook's own BOF
    size_t FGlobalsEndAt = 0;          // where the globals' EOF ends
    size_t FChartObjEnd = SIZE_MAX;    // where the last OBJ record of a chart ends: its chart's BOF stands there
    bool FSheetStartsSet = false;      // FStream.SheetStarts filled
    std::vector<uint8_t> FBofCopy;     // the BOF made for a sheet whose own is damaged
    TRecordStorage* FStorage = nullptr;
    TSheet* FSheet = nullptr;
    TXc12DataWorksheet* FWs = nullptr;
    // The sheet's shared formulas in the order read; a cell's expression token
    // names an anchor, and the first of them whose range holds it is the
    // cell's. FSharedFirst keeps the answer per anchor once found.
    std::vector<TFormulaRange> FShared;
    std::unordered_map<uint32_t, size_t> FSharedFirst;
    std::unordered_map<uint32_t, TFormulaRange> FArrays;
    // The first shared formula whose range holds the anchor, or when that one
    // does not hold the cell, the first that holds both; nullptr when none.
    const TFormulaRange* SharedHolding(int32_t row, int32_t col, int32_t cellRow, int32_t cellCol);
    int32_t FXFCount = 0;
    std::vector<int32_t> FXFModel;  // model index of each XF, once BIFF2 cells added formats between them
    std::vector<uint8_t> FXFFormats; // BIFF2-4: the number format each XF names
    std::unordered_map<uint32_t, int32_t> FBiff2Styles; // (XF style, format) of BIFF2 cells -> their style
    int32_t FFontCount = 0;                // FONT records read (the model's list has the gap at BIFF index 4)
    std::vector<std::string> FBiff4Formats; // FORMAT texts of BIFF2-4, numbered by position
    int32_t FBiff4FormatBase = -1;          // model id of the first one, once defined
    std::unordered_set<uint64_t> FMergedSeen; // areas of the current sheet, against duplicates
    TMergedAreaIndex FMergedIndex;            // cells merged so far in the current sheet
    uint16_t FIxfe = 0;                     // BIFF2 IXFE: the XF of the next cell naming 63
    TCodepageDecoder FCodepage;
    size_t FWarnings = 0;
    int32_t FFileStrings = 0; // strings of the file's SST: LABEL texts are added after them
    // Strings of the SST that hold lone UTF-16 surrogate halves (read as
    // U+FFFD), by index: the cells that show one are named as they are read
    // (their values changed); the strings no cell shows are told once at the
    // end, as changing no value.
    struct TLostString {
        size_t Lone = 0;
        std::string Text;
        bool Shown = false;
    };
    std::map<uint32_t, TLostString> FLostStrings;
    void NoteLostStringCell(uint32_t index, int32_t col, int32_t row);
    // Cell formats whose number format is defined nowhere, by model style:
    // the BIFF XF and the number format id it names. The cells of a sheet
    // that show a number through one are told once at the sheet's end.
    struct TLostFormat {
        int32_t Xf = 0;
        int64_t Id = 0;
    };
    std::map<int32_t, TLostFormat> FLostFormats;
    int64_t FPendingLostFormat = -1; // set by XFNumFmt for the XF being added
    TWarnedCells FLostFormatCells; // keyed by model style
    void NoteLostFormatStyle(int32_t style);
    void NoteLostFormatCell(int32_t style, int32_t col, int32_t row);
    void ReportLostFormatCells();
    void ReportUnshownLostStrings();
    int64_t FOffGrid = 0; // cells of the current sheet left out by OffGrid
    int32_t FFirstOffGridCol = 0, FFirstOffGridRow = 0;
    std::vector<uint8_t> FConverted;
    std::vector<uint8_t> FPendingRows; // ROW records (16 bytes each) not applied yet
    std::u16string FScratch16;
    std::unordered_set<int32_t> FDrawingSheets; // sheets whose drawing was read (or dropped)
    std::unordered_set<int32_t> FDroppedDrawings; // sheets whose drawing failed (warned once)
    std::vector<TXLSNoteFailure> FNoteFailures; // of the last run of NOTE records
    std::string FScratch8;
};
