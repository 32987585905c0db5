#include "sheet/xls/XLSReadII5.h"

#include "core/UStringUtil.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSFormulaService5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/model/Xc12DataWorksheet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_Utils5.h"
#include "sheet/xls/XLSDecrypt5.h"
#include "sheet/xls/XLSRecordStorage5.h"
#include "sheet/xls/formula/BIFFFormulaDecode5.h"
#include "sheet/xls/formula/XLSBiffFormula.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr size_t kMaxWarnings = 1000;

uint16_t Rd16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Rd32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

double RdDouble(const uint8_t* p)
{
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

std::string Hex4(uint16_t v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.4X", static_cast<unsigned>(v));
    return buf;
}

std::string RecordPlace(int64_t number, uint16_t id, size_t offset)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "Error on reading record # %lld, %.4X Offs: %.8llX", static_cast<long long>(number),
                  static_cast<unsigned>(id), static_cast<unsigned long long>(offset));
    return buf;
}

uint32_t AnchorKey(uint32_t row, uint32_t col)
{
    return (row << 8) | (col & 0xFF);
}

// A record too short for the fields its handler reads.
void NeedLength(const TXLSReadII::TRecord& r, size_t length, const char* what)
{
    if (r.Length < length)
        throw std::runtime_error(std::string(what) + " record of " + std::to_string(r.Length) + " bytes is too short (" +
                                 std::to_string(length) + " needed)");
}

// Reads across an SST (or STRING) record and its CONTINUE records.
class TContinueCursor {
public:
    TContinueCursor(const uint8_t* data, size_t length, std::function<bool(const uint8_t*&, size_t&)> next)
        : FP(data), FLeft(length), FNext(std::move(next))
    {
    }
    size_t Left() const { return FLeft; }
    const uint8_t* Ptr() const { return FP; }
    void Advance(size_t n)
    {
        FP += n;
        FLeft -= n;
    }
    // Moves to the next CONTINUE record; false, leaving the cursor as it is, when
    // the next record is none.
    bool TryNextRecord() { return FNext(FP, FLeft); }
    void NextRecord()
    {
        if (!TryNextRecord())
            throw std::runtime_error("CONTINUE record is missing in SST");
    }
    // n bytes, crossing records without option bytes (runs, phonetic data, headers).
    void Read(void* dst, size_t n)
    {
        auto* out = static_cast<uint8_t*>(dst);
        while (n > 0) {
            if (FLeft == 0)
                NextRecord();
            size_t k = std::min(n, FLeft);
            if (out) {
                std::memcpy(out, FP, k);
                out += k;
            }
            Advance(k);
            n -= k;
        }
    }
    void Skip(size_t n) { Read(nullptr, n); }

    // count characters of the given width; each record after the first piece starts
    // with its own option byte. Returns true when the text is UTF-16 (units in u16),
    // else 8-bit (bytes in u8). With cutAtEnd a text whose next piece has no
    // CONTINUE record ends where its record ends (Cut() tells) instead of raising.
    bool ReadChars(int32_t count, bool wide, std::u16string& u16, std::string& u8, bool cutAtEnd = false)
    {
        FCut = false;
        u16.clear();
        u8.clear();
        bool anyWide = wide;
        bool first = true;
        size_t remaining = static_cast<size_t>(count);
        while (remaining > 0) {
            if (!first) {
                // The characters go on in the next record, behind its own option byte.
                if (cutAtEnd && !TryNextRecord()) {
                    FCut = true;
                    break;
                }
                if (!cutAtEnd)
                    NextRecord();
                if (FLeft < 1)
                    continue;
                wide = (FP[0] & 1) != 0;
                Advance(1);
            }
            first = false;
            const size_t avail = wide ? FLeft / 2 : FLeft;
            const size_t take = std::min(remaining, avail);
            if (wide && !anyWide) {
                // Widen what was read 8-bit so far.
                anyWide = true;
                for (unsigned char c : u8)
                    u16 += static_cast<char16_t>(c);
                u8.clear();
            }
            if (wide) {
                for (size_t i = 0; i < take; ++i)
                    u16 += static_cast<char16_t>(Rd16(FP + 2 * i));
                Advance(2 * take);
            } else if (anyWide) {
                for (size_t i = 0; i < take; ++i)
                    u16 += static_cast<char16_t>(FP[i]);
                Advance(take);
            } else {
                u8.append(reinterpret_cast<const char*>(FP), take);
                Advance(take);
            }
            remaining -= take;
            if (remaining > 0 && FLeft > 0)
                Advance(FLeft); // an odd byte at the end of a UTF-16 piece
        }
        return anyWide;
    }
    // The last ReadChars stopped at the end of the records, its text cut short.
    bool Cut() const { return FCut; }

private:
    const uint8_t* FP;
    size_t FLeft;
    bool FCut = false;
    std::function<bool(const uint8_t*&, size_t&)> FNext;
};

} // namespace

TXLSReadII::TXLSReadII(TBIFF5& workbook) : FWorkbook(workbook), FManager(*workbook.Manager()) {}

TXLSReadII::~TXLSReadII() = default;

void TXLSReadII::Reset()
{
    FCurSheetIndex = -1;
    FSheetNames.clear();
    FListedStarts.clear();
    FRecordsEnd = SIZE_MAX;
    FNextListed = SIZE_MAX;
    FCrossedSheet = FCrossedEntry = FNoEOFSheet = -1;
    FCrossedAt = 0;
    FSheetsRead = 0;
    FGlobalsEnded = false;
    FBofVersion = 0;
    FGlobalsEndAt = 0;
    FChartObjEnd = SIZE_MAX;
    FSheetStartsSet = false;
    FStream.SheetStarts.clear();
    FBoundIndex = -1;
    FLostStrings.clear();
    FLostFormats.clear();
    FLostFormatCells = {};
    FPendingLostFormat = -1;
}

void TXLSReadII::Warn(const std::string& text)
{
    ++FWarnings;
    if (FWarnings > kMaxWarnings)
        return;
    // A warning met inside a worksheet names its sheet, so that the run's log
    // can say where a cell was lost even when the text names only the cell.
    if (FInSheet && FSheet && text.find("Sheet \"") == std::string::npos &&
        text.find("sheet \"") == std::string::npos)
        FWorkbook.Warnings.push_back("Sheet \"" + FSheet->GetName() + "\": " + text);
    else
        FWorkbook.Warnings.push_back(text);
}

bool TXLSReadII::PeekId(uint16_t& id)
{
    if (FSize - FPos < 4)
        return false;
    // The peeked record and the header after it: callers look into both.
    NeedBytes(FPos + 4);
    NeedBytes(FPos + 8 + Rd16(FData + FPos + 2));
    id = Rd16(FData + FPos);
    return true;
}

void TXLSReadII::Truncated(const char* where) const
{
    throw std::runtime_error(std::string("The workbook stream ends before the end of ") + where +
                             ": the file is truncated");
}

bool TXLSReadII::NextContinue(const uint8_t*& data, size_t& length)
{
    uint16_t id;
    TRecord c;
    if (!PeekId(id) || id != BIFFRECID_CONTINUE)
        return false;
    ++FRecordNumber;
    NextRecord(c);
    data = c.Data;
    length = c.Length;
    return true;
}

bool TXLSReadII::NextRecord(TRecord& r)
{
    // Fewer than 4 bytes cannot hold a header: writers pad the stream with zeros.
    if (FSize - FPos < 4)
        return false;
    NeedBytes(FPos + 4);
    // Records are mostly a few dozen bytes: the bytes a little ahead are asked
    // for now, so that a long run of small records (the notes after a large
    // drawing, long out of the caches) does not wait for each line in turn.
    if (FSize - FPos > 1024)
        __builtin_prefetch(FData + FPos + 1024);
    const uint16_t id = Rd16(FData + FPos);
    const uint16_t length = Rd16(FData + FPos + 2);
    if (length > FSize - FPos - 4)
        throw std::runtime_error("The record's length " + std::to_string(length) + " runs past the end of the stream (" +
                                 std::to_string(FSize - FPos - 4) + " bytes left): the file is truncated");
    NeedBytes(FPos + 4 + length);
    // Field by field, in both copies: a whole-record copy right after the
    // narrow header stores would wait for them.
    r.Offset = FCur.Offset = FPos;
    r.Id = FCur.Id = id;
    r.Length = FCur.Length = length;
    r.Data = FCur.Data = FData + FPos + 4;
    FPos += 4 + size_t(length);
    return true;
}

void TXLSReadII::Progress()
{
    if (!FWorkbook.OnProgress || FSize == 0)
        return;
    const auto percent = static_cast<int32_t>(std::nearbyint(double(FPos) / double(FSize) * 100.0));
    if (percent > FLastPercent) {
        FLastPercent = percent;
        FWorkbook.OnProgress(percent);
    }
}

std::string TXLSReadII::Text8(const uint8_t* bytes, size_t count) const
{
    if (FVersion >= xvExcel97)
        return WidenBytes(bytes, count, static_cast<int32_t>(count));
    return FCodepage.ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

// ---------------------------------------------------------------- driver

void TXLSReadII::Read(std::string* source)
{
    Reset();
    FWorkbook.Blank = false;
    FStream.ExtraObjects = &FWorkbook.ExtraObjects();
    FStream.SaveVBA = FWorkbook.SaveVBA;
    if (source)
        FStream.SetSourceStream(std::move(*source));
    FVersion = FStream.OpenFile(FWorkbook.GetFilename());
    for (const std::string& w : FStream.OpenWarnings())
        Warn(w);
    FWorkbook.SetVersion(FVersion);
    ReadVBAProject();
    FManager.SetVersion(FVersion);
    // The BIFF5 default palette differs from BIFF8's in one entry.
    if (FVersion == xvExcel50)
        Xc12IndexColorPalette[47] = 0xE3E3E3;
    FData = FStream.Data();
    FSize = static_cast<size_t>(FStream.Size());
    FPos = 0;
    FReady = SIZE_MAX;
    FStorage = &FWorkbook.Globals();
    FCodepage.SetCodepage(1252);
    if (FWorkbook.OnProgress) {
        FWorkbook.OnProgress(0);
        FLastPercent = 0;
    }
    try {
        if (FVersion <= xvExcel40)
            ReadBiff4Sheet();
        else
            RecordLoop();
    } catch (const std::exception& e) {
        FStream.Close();
        throw std::runtime_error(RecordPlace(FRecordNumber, FCur.Id, FCur.Offset) + "\n" + e.what());
    }
    FStream.Close();
    ReportUnshownLostStrings();
    if (FWorkbook.OnProgress && FLastPercent < 100)
        FWorkbook.OnProgress(100);
    if (FWarnings > kMaxWarnings)
        FWorkbook.Warnings.push_back(std::to_string(FWarnings - kMaxWarnings) + " more warnings were not listed");
}

void TXLSReadII::RecordLoop()
{
    TRecord r;
    while (!FDone) {
        // A worksheet without its EOF that the records' end closes: the stream
        // ends, or only the zeros that pad it are left.
        if (FInSheet && AtRecordsEnd()) {
            EndSheetWithoutEOF(FPos, true);
            break;
        }
        if (!NextRecord(r))
            break;
        // Where the sheet list starts a sheet not read yet, a record that is no
        // BOF is that sheet's damaged BOF: between substreams whatever it is,
        // inside a sheet or the globals (which then lack their EOF) when it is
        // a BOF but for its id.
        const bool between = !FInSheet && (FGlobalsEnded || FBoundIndex >= 0);
        if (!IsBOFRecordId(r.Id) && (between || (FInSheet ? r.Offset >= FNextListed : !FSheetNames.empty()))) {
            int32_t entry = ListedEntryAt(r.Offset);
            // Between substreams, or in the globals (which then lack their
            // EOF), a BOF but for its id where the list places no sheet starts
            // the next sheet in order whose place the list gives wrong, as an
            // intact BOF there would.
            const bool listed = entry >= 0;
            if (!listed && !FInSheet && LooksLikeBOF(r.Offset))
                entry = EntryInOrder(r.Offset);
            if (entry >= 0 && (between || LooksLikeBOF(r.Offset))) {
                TakeDamagedBOF(r, entry, listed);
                ++FRecordNumber;
                continue;
            }
        }
        // Inside a sheet, right after a chart's OBJ record, a record that is a
        // chart's BOF but for its id is the embedded chart's damaged BOF: its
        // records stay with the chart, none is read as one of the sheet's.
        if (FInSheet && !IsBOFRecordId(r.Id) && DamagedChartBOFAt(r.Offset)) {
            WarnDamagedChartBOF(r.Id, r.Offset);
            r.Id = 0x0809;
        }
        if (r.Id >= 0x8000)
            throw std::runtime_error("Bad record in file");
        if (r.Offset >= FNextListed && FInSheet && !IsBOFRecordId(r.Id))
            NoteCrossing();
        Progress();
        if (r.Id == 0x01AA) {
            // Custom views: neither kept nor counted, up to and including their end.
            // One without its end in its substream (which ends where the next
            // sheet starts or the records end) is only its first record: the
            // records after it are read as they stand.
            TRecord v;
            const size_t after = FPos;
            for (;;) {
                if (SheetStartsAt(FPos) || AtRecordsEnd()) {
                    Warn("The custom view at offset " + std::to_string(r.Offset) +
                         " has no end record before the next sheet; the records after it are read as they stand");
                    FPos = after;
                    break;
                }
                if (!NextRecord(v))
                    Truncated("a custom view");
                if (v.Id == 0x01AB)
                    break;
            }
            continue;
        }
        NoteChartObject(r.Id, r.Data, r.Length, r.Offset);
        FKeepRaw = true;
        Dispatch(r);
        if (FKeepRaw)
            FStorage->Add(MakeRecordHeader(r.Id, r.Length), r.Data);
        ++FRecordNumber;
    }
    if (!FDone) {
        // A sheet that ran on past where the list starts the next one: it has no
        // EOF, and the next sheet no BOF the reader could know.
        if (FCrossedSheet >= 0 && !FSheetNames[size_t(FCrossedEntry)].Read)
            throw std::runtime_error("Sheet \"" + FSheetNames[size_t(FCrossedSheet)].Name + "\" runs past offset " +
                                     std::to_string(FCrossedAt) + ", where the sheet list starts sheet \"" +
                                     FSheetNames[size_t(FCrossedEntry)].Name +
                                     "\", and no sheet starts there: the workbook cannot be read");
        // A sheet of the list that no substream started: the stream ends
        // before the place the list gives it, or something else stands there.
        if (!FInSheet && (FBoundIndex >= 0 || FGlobalsEnded))
            for (const TSheetEntry& e : FSheetNames) {
                if (e.Read)
                    continue;
                const std::string noEof = FNoEOFSheet >= 0 ? "The workbook stream ends in sheet \"" +
                                                                 FSheetNames[size_t(FNoEOFSheet)].Name +
                                                                 "\", which has no EOF record, before"
                                                           : "The workbook stream ends before";
                // An offset in the globals (writers that leave it 0) or past the
                // records says nothing of where the sheet would have been.
                if (e.Offset < FGlobalsEndAt || e.Offset >= RecordsEnd() || FSize - e.Offset < 4)
                    throw std::runtime_error(noEof + " sheet \"" + e.Name + "\" starts: the file is truncated");
                NeedBytes(e.Offset + 4);
                throw std::runtime_error("No substream starts sheet \"" + e.Name + "\": the sheet list places it at offset " +
                                         std::to_string(e.Offset) + ", where " +
                                         (IsBOFRecordId(Rd16(FData + e.Offset)) ? "a BOF stands inside another substream"
                                                                                : "no BOF stands") +
                                         ", and no other substream is left for it: the workbook cannot be read");
            }
        std::string where = "the workbook globals";
        if (FInSheet && FBoundIndex >= 0 && FBoundIndex < int32_t(FSheetNames.size()))
            where = "sheet \"" + FSheetNames[size_t(FBoundIndex)].Name + "\"";
        Truncated(where.c_str());
    }
}

void TXLSReadII::StoreDefault(uint16_t id, uint16_t length, const uint8_t* data)
{
    try {
        FStorage->SetDefaultRecord(MakeRecordHeader(id, length), data);
    } catch (const std::exception& e) {
        // A required record met twice with another length: keep it raw instead of
        // giving up the workbook for a record no cell depends on.
        Warn(std::string(e.what()) + "; the record is kept as it stands");
        FStorage->Add(MakeRecordHeader(id, length), data);
    }
    FKeepRaw = false;
}

void TXLSReadII::StoreDefault(const TRecord& r)
{
    StoreDefault(r.Id, r.Length, r.Data);
}

void TXLSReadII::Placeholder(uint16_t pseudoId)
{
    FStorage->PlaceInternal(pseudoId);
    FKeepRaw = false;
}

bool TXLSReadII::NeedSheet(const TRecord& r)
{
    if (FWs)
        return true;
    Warn("Record " + Hex4(r.Id) + " at offset " + std::to_string(r.Offset) +
         " stands outside any worksheet; it is kept as it stands");
    return false;
}

void TXLSReadII::Dispatch(const TRecord& r)
{
    const bool v5 = FVersion >= xvExcel50;
    const bool v8 = FVersion >= xvExcel97;
    const bool inGlobals = FBoundIndex < 0;
    if (IsBOFRecordId(r.Id)) {
        HandleBOF(r);
        return;
    }
    if (DispatchCell(r))
        return;
    switch (r.Id) {
    case 0x0000: // DIMENSIONS only in BIFF2
        NeedSheet(r);
        break;
    case 0x000A:
        HandleEOF(r);
        break;
    case 0x000C: case 0x000D: case 0x000E: case 0x000F: case 0x0010: case 0x0011: case 0x0019: case 0x002A:
    case 0x002B: case 0x0040: case 0x005F: case 0x0080: case 0x0082: case 0x0083: case 0x0084: case 0x008D:
    case 0x00A1:
        if (v5)
            StoreDefault(r);
        break;
    case 0x0022: // DATEMODE
        if (r.Length >= 2)
            FManager.GetWorkbook()->WorkbookPr.Date1904 = Rd16(r.Data) == 1;
        if (v5)
            StoreDefault(r);
        break;
    case 0x0042:
        HandleCodepage(r);
        if (v5)
            StoreDefault(r);
        break;
    case 0x0012: case 0x009C: case 0x0161: case 0x01AF: case 0x01B7: case 0x01C1:
        StoreDefault(r);
        break;
    case 0x013D: // TABID: a required record, placed where it stands (never twice)
        if (inGlobals && v8)
            StoreDefault(r);
        break;
    case 0x0013: // PASSWORD
        if (inGlobals)
            StoreDefault(r);
        break;
    case 0x0014: case 0x0015: // HEADER, FOOTER
        FKeepRaw = false;
        if (v5)
            Placeholder(0x8102);
        break;
    case 0x0017: case 0x0023: case 0x0223: case 0x01AE: // external references
        if (v8) {
            Placeholder(0x8003);
            LoadExternal(r);
        }
        break;
    case 0x0018: case 0x0218: // NAME
        FKeepRaw = false;
        if (v8 && r.Id == 0x0018) {
            HandleName(r);
            FWorkbook.Formulas().LoadName(r.Data, r.Length);
        }
        break;
    case 0x001A: case 0x001B:
        Placeholder(0x8101);
        break;
    case 0x001D: case 0x0041:
        // SELECTION, PANE: decoded into the model
        if (r.Id != 0x001D || v5)
            FKeepRaw = false;
        break;
    case 0x0208: // ROW
        HandleRow(r);
        FKeepRaw = false;
        break;
    case 0x007D: // COLINFO
        HandleColInfo(r);
        FKeepRaw = false;
        break;
    case 0x0031: case 0x0231: // FONT
        HandleFont(r);
        FKeepRaw = false;
        break;
    case 0x041E: // FORMAT
        HandleFormat(r);
        FKeepRaw = false;
        break;
    case 0x0092: // PALETTE
        HandlePalette(r);
        FKeepRaw = false;
        break;
    case 0x0026: case 0x0027: case 0x0028: case 0x0029:
        if (v5)
            Placeholder(0x8103);
        break;
    case 0x002F: { // FILEPASS
        FKeepRaw = false;
        FStream.Seek(static_cast<int64_t>(FPos), 0);
        FWorkbook.PasswordInUse = CheckFilePass(FStream, FManager, r.Data, r.Length);
        if (FWorkbook.PasswordInUse != kXLSDefaultPassword)
            FWorkbook.PasswordInUse.clear();
        // Decrypted by workers while the loop goes on; NextRecord waits where it must.
        FStream.DecryptRestInBackground();
        FData = FStream.Data(); // the decrypted copy
        FReady = FStream.WaitReady(0);
        FDecrypted = true;
        break;
    }
    case 0x003D: // WINDOW1
        if (inGlobals && v8)
            StoreDefault(r);
        break;
    case 0x0055: case 0x0225: // DEFCOLWIDTH, DEFAULTROWHEIGHT
        if (v5 && !inGlobals)
            StoreDefault(r);
        break;
    case 0x0059: { // XCT and its CRN records
        if (!v8)
            break;
        FKeepRaw = false;
        HandleXCT(r);
        break;
    }
    case 0x005B:
        FWorkbook.KeepFileSharing(r.Data, r.Length);
        FKeepRaw = false;
        break;
    case 0x005C:
        HandleWriteAccess(r);
        break;
    case 0x0081: // WSBOOL
        if (v5 && !inGlobals)
            StoreDefault(r);
        break;
    case 0x0085:
        HandleBoundSheet(r);
        break;
    case 0x008C: // COUNTRY
        if (v8)
            StoreDefault(r);
        else
            FKeepRaw = false;
        break;
    case 0x009B: case 0x009D: // FILTERMODE, AUTOFILTERINFO with their AUTOFILTER records
        if (v8 && FInSheet)
            HandleAutoFilter(r);
        else if (v8)
            FKeepRaw = false;
        break;
    case 0x00D7: case 0x00FF: case 0x01A9: case 0x020B: // DBCELL, EXTSST, USERBVIEW, INDEX
        if (r.Id == 0x00D7)
            FlushRows();
        FKeepRaw = false;
        break;
    case 0x0863: case 0x087C: case 0x087D: case 0x088C: case 0x088E: case 0x0892: case 0x0896: case 0x089A:
    case 0x089B: case 0x08A3:
        FKeepRaw = false;
        break;
    case 0x00DA: // BOOKBOOL
        StoreDefault(r);
        Placeholder(0x8001);
        break;
    case 0x00E0: case 0x0243: case 0x0443: // XF: the cell format list keeps the BIFF numbering
        HandleXF(r);
        FKeepRaw = false;
        break;
    case 0x00E5: // MERGECELLS
        HandleMergeCells(r);
        Placeholder(0x8106);
        break;
    case 0x00FC:
        HandleSST(r);
        break;
    case 0x01B0: // CONDFMT with its CF records
        if (FInSheet)
            HandleCondFmt(r);
        break;
    case 0x01B2: case 0x01BE: // DVAL, DV: data validations (dropped in raw mode)
        if (RawMode)
            FKeepRaw = false;
        else if (v8 && FInSheet)
            HandleDataValidations(r);
        break;
    case 0x01B8: // HLINK and its tooltip
        if (v8)
            HandleHyperlink(r);
        break;
    case 0x0200:
        HandleDimensions(r);
        break;
    case 0x023E: // WINDOW2
        if (v5 && !inGlobals)
            StoreDefault(r);
        break;
    case 0x0293: // STYLE
        FWorkbook.Styles().Add(r.Data, r.Length);
        FKeepRaw = false;
        break;
    case 0x04BC: case 0x00BC: // SHRFMLA and ARRAY away from their first formula
        RegisterRange(r, true);
        break;
    case 0x0221:
        RegisterRange(r, false);
        break;
    case 0x0867: // FEATHDR
        if (!inGlobals)
            FKeepRaw = false;
        break;
    // The drawing handlers walk ahead in the bytes: all of them final first.
    case 0x00EB: // MSODRAWINGGROUP
        NeedBytes(FSize);
        HandleDrawingGroup(r);
        break;
    case 0x00EC: // MSODRAWING
        NeedBytes(FSize);
        HandleMsoDrawing(r);
        break;
    case 0x001C: // NOTE
        NeedBytes(FSize);
        HandleNote(r);
        break;
    default:
        break; // kept raw: drawings, OBJ, TXO, NOTE, CONTINUE and everything not decoded
    }
    ReadSettings(r);
}

// ---------------------------------------------------------------- substreams

void TXLSReadII::HandleBOF(const TRecord& r)
{
    FMergedSeen.clear();
    FMergedIndex.Clear();
    FKeepRaw = false;
    NeedLength(r, 4, "BOF");
    uint16_t type = Rd16(r.Data + 2);
    if (FInSheet) {
        if (!StartsNextSheet(r.Offset, type)) {
            // An embedded chart stays with the sheet, raw, to its own EOF.
            SkipSubstream(r, *FStorage, true);
            return;
        }
        // The next sheet's BOF: the worksheet has no EOF of its own and ends here.
        EndSheetWithoutEOF(r.Offset, false);
    }
    // The shared and array formulas of one sheet are no other sheet's.
    FShared.clear();
    FSharedFirst.clear();
    FArrays.clear();
    // Once the globals are read, a BOF of the globals' type (or a BIFF4
    // workbook's) where a sheet is left to read starts that sheet, its type
    // damaged.
    const bool sheetsLeft = !FSheetNames.empty() && FSheetsRead < FSheetNames.size();
    const bool globalsType = type == 0x0005 || type == 0x0100;
    switch (globalsType && (FGlobalsEnded || FBoundIndex >= 0) && sheetsLeft ? 0xFFFF : type) {
    case 0x0005: {
        if (r.Length > 256)
            throw std::runtime_error("Invalid BOF size");
        if (FBofVersion == 0)
            FBofVersion = Rd16(r.Data);
        uint8_t copy[256];
        std::memcpy(copy, r.Data, r.Length);
        if (r.Length >= 6) {
            copy[4] = 0xAF;
            copy[5] = 0x18;
        }
        FStorage = &FWorkbook.Globals();
        StoreDefault(r.Id, r.Length, copy);
        return;
    }
    case 0x0100:
        throw std::runtime_error("BIFF4 Workbook unhandled");
    default:
        if (!sheetsLeft)
            return;
        [[fallthrough]];
    case 0x0006:
    case 0x0010:
    case 0x0020:
    case 0x0040: {
        int32_t entry = SheetEntryAt(r.Offset);
        if (entry < 0) {
            if (FSheetNames.empty() && type == 0x0010) {
                // A worksheet stream without a workbook globals part.
                FSheetNames.push_back({"Sheet1", 0, bstWorksheet});
                TSheet* s = FWorkbook.Sheets().Add();
                s->SetName("Sheet1");
                TXc12DataWorksheet* ws = FManager.GetWorksheets()->Add(-1);
                ws->Name = "Sheet1";
                entry = 0;
            } else {
                Warn("Substream " + std::to_string(FSheetsRead) + " of type " + Hex4(type) +
                     " has no entry in the sheet list; it is kept as it stands");
                SkipSubstream(r, *FStorage);
                return;
            }
        }
        FSheetNames[size_t(entry)].Read = true;
        ++FSheetsRead;
        FBoundIndex = entry;
        FCurSheetIndex = FBoundIndex;
        FSheet = FWorkbook.GetSheet(FBoundIndex);
        FSheet->IsRead = true;
        const TSheetEntry& e = FSheetNames[size_t(FBoundIndex)];
        if (type != 0x0010 && e.Type == bstWorksheet && !HoldsChartRecord(FPos)) {
            // The BOF and the sheet list disagree, and the substream is no
            // chart's (it has no CHART record): the list decides, so that no
            // cell is lost with it; a BOF that says VB module or macro sheet
            // too (the list gives those types of their own), which would
            // leave its cells unread.
            Warn("Sheet \"" + e.Name + "\": its BOF at offset " + std::to_string(r.Offset) +
                 " gives the substream type " + Hex4(type) +
                 ", the sheet list a worksheet; it holds no chart and is read as a worksheet");
            type = 0x0010;
        }
        std::vector<uint8_t> chartBof; // the BOF handed to the chart reader, when it says another type
        if (type != 0x0020 && e.Type == bstChart) {
            // The sheet list calls it a chart sheet, its BOF something else: a
            // substream that holds a chart (its CHART record) is read as the
            // chart it is, so that the chart is not dropped among a
            // worksheet's records; one without is read as its BOF says.
            const bool chart = HoldsChartRecord(FPos);
            Warn((chart ? "Chart sheet \"" : "Sheet \"") + e.Name + "\": its BOF at offset " + std::to_string(r.Offset) +
                 " gives the substream type " + Hex4(type) + ", the sheet list a chart sheet; it " +
                 (chart ? "holds a chart and is read as a chart sheet" : "holds no chart and is read as its BOF says"));
            if (chart) {
                type = 0x0020;
                chartBof.assign(r.Data, r.Data + r.Length);
                chartBof[2] = 0x20;
                chartBof[3] = 0x00;
            }
        }
        if (type == 0x0010) {
            // Where the sheet list starts the next sheet after this one: a sheet
            // read on past it has lost its EOF, and the next sheet its BOF.
            FNextListed = SIZE_MAX;
            for (const TSheetEntry& n : FSheetNames)
                if (!n.Read && n.Offset > r.Offset && n.Offset < FNextListed)
                    FNextListed = n.Offset;
            FWs = FManager.GetWorksheets()->GetItems(FBoundIndex);
            FPendingRows.clear();
            FStorage = &FSheet->Records();
            StoreDefault(r);
            FInSheet = true;
            return;
        }
        if (type == 0x0006 || type == 0x0040)
            Warn(std::string("Sheet \"") + e.Name + "\" is a " + (type == 0x0006 ? "VB module" : "macro sheet") +
                 ", which is not read; its records are kept as they stand");
        else if (type != 0x0020)
            Warn("Sheet \"" + e.Name + "\" starts a substream of type " + Hex4(type) +
                 ", which is not read; its records are kept as they stand");
        // Without an EOF of its own the substream would take the next sheets'
        // records: it ends before them, and its own are kept unread.
        bool own = true;
        const size_t end = SheetSubstreamEnd(FPos, own);
        if (!own) {
            Warn((type == 0x0020 ? "Chart sheet \"" + e.Name + "\": the chart" : "Sheet \"" + e.Name + "\"") +
                 " has no EOF record of its own; its records up to offset " + std::to_string(end) + " (" +
                 (end >= RecordsEnd() ? "the end of the workbook stream" : "where the next sheet starts") +
                 ") are kept as they stand and not read");
            KeepRecordsTo(end, FSheet->Records2());
            EndSubstream();
            return;
        }
        // The drawing layer walks ahead in the bytes: all of them final first.
        TRecord bof = r;
        if (!chartBof.empty()) {
            bof.Data = chartBof.data();
            bof.Length = uint16_t(chartBof.size());
        }
        if (type == 0x0020 && (NeedBytes(FSize), HandleChartSheet(bof, e.Name))) {
            EndSubstream();
            return;
        }
        // Chart sheets without the drawing library, macro sheets and VB modules: raw to their EOF.
        SkipSubstream(r, FSheet->Records2());
        EndSubstream();
        return;
    }
    }
}

int32_t TXLSReadII::SheetEntryAt(size_t offset)
{
    // The sheet list records where each sheet's substream starts: the entry
    // pointing at this BOF owns it, whatever the order of the list.
    for (size_t i = 0; i < FSheetNames.size(); ++i)
        if (!FSheetNames[i].Read && FSheetNames[i].Offset == offset)
            return int32_t(i);
    const int32_t i = EntryInOrder(offset);
    if (i >= 0) {
        const TSheetEntry& e = FSheetNames[size_t(i)];
        Warn("Sheet \"" + e.Name + "\": the sheet list places it at offset " + std::to_string(e.Offset) +
             ", where no sheet of its own starts; it is read from the substream at offset " + std::to_string(offset) +
             ", the next in order");
    }
    return i;
}

int32_t TXLSReadII::EntryInOrder(size_t offset)
{
    // The order decides, among the entries whose offset points at no sheet's
    // start: behind this one, past the end, or at another record.
    for (size_t i = 0; i < FSheetNames.size(); ++i) {
        const TSheetEntry& e = FSheetNames[i];
        if (e.Read)
            continue;
        bool startsSheet = false;
        if (e.Offset > offset && e.Offset <= FSize - 4) {
            NeedBytes(e.Offset + 4);
            startsSheet = IsBOFRecordId(Rd16(FData + e.Offset)) || LooksLikeBOF(e.Offset);
        }
        if (!startsSheet)
            return int32_t(i); // otherwise its own substream comes later
    }
    return -1;
}

const std::vector<size_t>& TXLSReadII::ListedStarts()
{
    if (FListedStarts.size() != FSheetNames.size()) {
        FListedStarts.clear();
        for (const TSheetEntry& e : FSheetNames)
            FListedStarts.push_back(e.Offset);
        std::sort(FListedStarts.begin(), FListedStarts.end());
    }
    return FListedStarts;
}

bool TXLSReadII::LooksLikeBOF(size_t at)
{
    if (at > FSize || FSize - at < 8)
        return false;
    NeedBytes(at + 8);
    const size_t length = Rd16(FData + at + 2);
    const uint16_t type = Rd16(FData + at + 6);
    return length >= 8 && length <= 256 && length <= FSize - at - 4 && FBofVersion != 0 &&
           Rd16(FData + at + 4) == FBofVersion &&
           (type == 0x0006 || type == 0x0010 || type == 0x0020 || type == 0x0040);
}

bool TXLSReadII::SheetStartsAt(size_t at)
{
    const std::vector<size_t>& starts = ListedStarts();
    if (at > FSize || FSize - at < 4 || !std::binary_search(starts.begin(), starts.end(), at))
        return false;
    NeedBytes(at + 4);
    return IsBOFRecordId(Rd16(FData + at)) || LooksLikeBOF(at);
}

int32_t TXLSReadII::ListedEntryAt(size_t offset)
{
    const std::vector<size_t>& starts = ListedStarts();
    if (!std::binary_search(starts.begin(), starts.end(), offset))
        return -1;
    for (size_t i = 0; i < FSheetNames.size(); ++i)
        if (!FSheetNames[i].Read && FSheetNames[i].Offset == offset)
            return int32_t(i);
    return -1;
}

void TXLSReadII::TakeDamagedBOF(const TRecord& r, int32_t entry, bool listed)
{
    const TSheetEntry& e = FSheetNames[size_t(entry)];
    const uint16_t type = e.Type == bstChart ? 0x0020 : e.Type == bstMacroSheet ? 0x0040 : e.Type == bstVBModule ? 0x0006
                                                                                                              : 0x0010;
    // A BOF but for its id keeps its own fields; anything else gives way to
    // one of the workbook's version and the type the sheet list gives.
    const bool asBof = LooksLikeBOF(r.Offset);
    if (asBof)
        FBofCopy.assign(r.Data, r.Data + r.Length);
    else
        FBofCopy.assign(FVersion >= xvExcel97 ? 16 : 8, 0);
    if (!asBof) {
        FBofCopy[0] = uint8_t(FBofVersion);
        FBofCopy[1] = uint8_t(FBofVersion >> 8);
        FBofCopy[2] = uint8_t(type);
        FBofCopy[3] = uint8_t(type >> 8);
    }
    if (listed)
        Warn("Sheet \"" + e.Name + "\": the record at offset " + std::to_string(r.Offset) +
             ", where the sheet list starts it, is no BOF (its id is " + Hex4(r.Id) + "); the sheet is read from there" +
             (asBof ? "" : " as the sheet list gives its type"));
    else
        Warn("Sheet \"" + e.Name + "\": the sheet list places it at offset " + std::to_string(e.Offset) +
             ", where no sheet of its own starts; it is read from the record at offset " + std::to_string(r.Offset) +
             ", the next in order, a BOF but for its id (" + Hex4(r.Id) + ")");
    TRecord b = r;
    b.Id = 0x0809;
    b.Data = FBofCopy.data();
    b.Length = uint16_t(FBofCopy.size());
    HandleBOF(b);
}

bool TXLSReadII::IsChartObject(uint16_t id, const uint8_t* data, size_t length) const
{
    // The object type stands at the same place in both layouts: behind the
    // object count (BIFF5), behind the common data's header (BIFF8).
    return id == 0x005D && length >= 6 && Rd16(data + 4) == 0x0005 &&
           (FVersion < xvExcel97 || (Rd16(data) == 0x0015 && Rd16(data + 2) >= 2));
}

void TXLSReadII::NoteChartObject(uint16_t id, const uint8_t* data, size_t length, size_t offset)
{
    if (IsChartObject(id, data, length))
        FChartObjEnd = offset + 4 + length;
}

void TXLSReadII::WarnDamagedChartBOF(uint16_t id, size_t at)
{
    Warn("Sheet \"" + (FSheet ? FSheet->GetName() : std::string()) + "\": the record at offset " + std::to_string(at) +
         ", after the OBJ record of a chart, is no BOF (its id is " + Hex4(id) +
         "); it is taken as the chart's BOF and the chart is kept as it stands");
}

bool TXLSReadII::DamagedChartBOFAt(size_t at)
{
    return at == FChartObjEnd && LooksLikeBOF(at) && Rd16(FData + at + 6) == 0x0020;
}

bool TXLSReadII::HoldsChartRecord(size_t from)
{
    NeedBytes(FSize);
    size_t at = from;
    int depth = 1;
    size_t chartObjEnd = SIZE_MAX;
    while (FSize - at >= 4 && !SheetStartsAt(at)) {
        const uint16_t id = Rd16(FData + at);
        const size_t length = Rd16(FData + at + 2);
        if (length > FSize - at - 4)
            break;
        if (id == 0x1002 && depth == 1)
            return true;
        // An embedded chart's BOF damaged in its id still opens the chart: its
        // CHART record is the chart's, not the substream's.
        if (IsBOFRecordId(id) || (at == chartObjEnd && LooksLikeBOF(at) && Rd16(FData + at + 6) == 0x0020))
            ++depth;
        else if (id == 0x000A && --depth == 0)
            break;
        if (depth == 1 && IsChartObject(id, FData + at + 4, length))
            chartObjEnd = at + 4 + length;
        at += 4 + length;
    }
    return false;
}

bool TXLSReadII::EndsOuterSubstream(size_t offset)
{
    NeedBytes(FSize);
    return FSize - offset < 4 || IsBOFRecordId(Rd16(FData + offset)) || OnlyPaddingFrom(FData, FSize, offset);
}

size_t TXLSReadII::SheetSubstreamEnd(size_t from, bool& own)
{
    own = true;
    NeedBytes(FSize);
    const size_t end = RecordsEnd();
    size_t at = from;
    int depth = 1;
    while (at < end && FSize - at >= 4) {
        if (SheetStartsAt(at))
            break;
        const uint16_t id = Rd16(FData + at);
        const size_t length = Rd16(FData + at + 2);
        if (length > FSize - at - 4)
            return SIZE_MAX;
        if (IsBOFRecordId(id)) {
            if (length < 4 || StartsNextSheet(at, Rd16(FData + at + 6)))
                break;
            ++depth;
        } else if (id == 0x000A && --depth == 0) {
            return at + 4 + length;
        }
        at += 4 + length;
    }
    own = false;
    return at;
}

bool TXLSReadII::StartsNextSheet(size_t at, uint16_t type)
{
    // Only a chart nests in a sheet: any other BOF, or one where the sheet list
    // starts a sheet, is the next sheet's.
    if (type != 0x0020)
        return true;
    const std::vector<size_t>& starts = ListedStarts();
    return std::binary_search(starts.begin(), starts.end(), at);
}

bool TXLSReadII::AtRecordsEnd()
{
    if (FSize - FPos < 4)
        return true;
    // Only a header of zeros can start the padding; no sheet record has id 0
    // and no length past BIFF2, so the rest is looked at only then.
    NeedBytes(FPos + 4);
    return Rd16(FData + FPos) == 0 && Rd16(FData + FPos + 2) == 0 && FPos >= RecordsEnd();
}

void TXLSReadII::EndSheetWithoutEOF(size_t at, bool atEnd)
{
    FNoEOFSheet = FBoundIndex;
    Warn("Sheet \"" + FSheetNames[size_t(FBoundIndex)].Name + "\" has no EOF record of its own; it ends at offset " +
         std::to_string(at) + " (" + (atEnd ? "the end of the workbook stream" : "where the next sheet starts") +
         ") and its cells are read");
    EndSubstream();
}

void TXLSReadII::NoteCrossing()
{
    // The first crossing counts, unless the sheet it missed was found after all.
    if (FCrossedSheet < 0 || FSheetNames[size_t(FCrossedEntry)].Read)
        for (size_t i = 0; i < FSheetNames.size(); ++i)
            if (!FSheetNames[i].Read && FSheetNames[i].Offset == FNextListed) {
                FCrossedSheet = FBoundIndex;
                FCrossedEntry = int32_t(i);
                FCrossedAt = FNextListed;
                break;
            }
    FNextListed = SIZE_MAX;
}

size_t TXLSReadII::RecordsEnd()
{
    if (FRecordsEnd == SIZE_MAX) {
        NeedBytes(FSize);
        // The zeros that end the last record (an EOF's length) are its own: a
        // record boundary at or past the last byte that is not zero has only
        // zeros behind it.
        FRecordsEnd = FSize;
        while (FRecordsEnd > 0 && FData[FRecordsEnd - 1] == 0)
            --FRecordsEnd;
    }
    return FRecordsEnd;
}

void TXLSReadII::KeepRecordsTo(size_t end, TBaseRecordStorage& into)
{
    TRecord r;
    while (FPos < end && NextRecord(r)) {
        ++FRecordNumber;
        into.Add(MakeRecordHeader(r.Id, r.Length), r.Data);
    }
}

void TXLSReadII::SkipSubstream(const TRecord& bof, TBaseRecordStorage& into, bool nested)
{
    into.Add(MakeRecordHeader(bof.Id, bof.Length), bof.Data);
    int depth = 1;
    TRecord r;
    while (depth > 0) {
        ++FRecordNumber;
        if (!NextRecord(r))
            Truncated("a substream");
        // No substream runs into the next sheet: one that gets there has no EOF.
        if (SheetStartsAt(r.Offset)) {
            FPos = r.Offset;
            --FRecordNumber;
            const bool chart = bof.Length >= 4 && Rd16(bof.Data + 2) == 0x0020;
            Warn(std::string(chart ? "the chart" : "the substream") + (nested ? " embedded" : "") + " at offset " +
                 std::to_string(bof.Offset) + " has no EOF record of its own; it is kept as it stands up to offset " +
                 std::to_string(r.Offset) + ", where the next sheet starts");
            return;
        }
        if (IsBOFRecordId(r.Id)) {
            ++depth;
        } else if (r.Id == 0x000A) {
            // A chart never ends right before the next sheet: an EOF there is the
            // worksheet's, which stays the worksheet's.
            if (nested && depth == 1 && EndsOuterSubstream(FPos)) {
                FPos = r.Offset;
                --FRecordNumber;
                const bool chart = bof.Length >= 4 && Rd16(bof.Data + 2) == 0x0020;
                Warn(std::string(chart ? "the chart" : "the substream") + " embedded at offset " +
                     std::to_string(bof.Offset) + " has no EOF record of its own; it is kept as it stands up to the "
                     "sheet's end");
                return;
            }
            --depth;
        }
        into.Add(MakeRecordHeader(r.Id, r.Length), r.Data);
    }
}

void TXLSReadII::EndSubstream()
{
    ReportOffGrid();
    ReportLostFormatCells();
    FlushRows();
    FShared.clear();
    FSharedFirst.clear();
    FArrays.clear();
    FInSheet = false;
    FWs = nullptr;
    if (FSheetsRead >= FSheetNames.size()) {
        FDone = true;
        Progress();
    }
}

void TXLSReadII::HandleEOF(const TRecord& r)
{
    if (!FInSheet && FBoundIndex < 0 && !FGlobalsEnded) {
        FGlobalsEnded = true;
        FGlobalsEndAt = r.Offset + 4 + r.Length;
    }
    StoreDefault(r);
    EndSubstream();
}

void TXLSReadII::HandleBoundSheet(const TRecord& r)
{
    Placeholder(0x8002);
    NeedLength(r, 7, "BOUNDSHEET");
    TSheetEntry e;
    e.Offset = Rd32(r.Data);
    e.Visibility = r.Data[4] & 3;
    e.Type = r.Data[5];
    const int32_t count = r.Data[6];
    if (FVersion >= xvExcel97) {
        e.Name = BiffBufferToString(r.Data + 7, r.Length - 7u, count);
        // A name is no cell's value: told, but no loss.
        if (r.Length > 8u && (r.Data[7] & 1) && count > 0)
            if (const size_t lone = CountLoneSurrogates16LE(r.Data + 8, std::min<size_t>(size_t(count), (r.Length - 8u) / 2)))
                Warn(LoneSurrogateWarning("The name of sheet " + std::to_string(FSheetNames.size() + 1) + " of the sheet list",
                                          lone, e.Name) +
                     ", in a text that no cell shows");
    } else
        e.Name = Text8(r.Data + 7, std::min<size_t>(size_t(count), r.Length - 7u));
    FSheetNames.push_back(e);
    FWorkbook.Formulas().Sheets.push_back(e.Name);
    // Every sheet of the list, in file order: chart sheets and VB modules as sheets
    // without cells, so that sheet numbers agree with the application's.
    TSheet* s = FWorkbook.Sheets().Add();
    try {
        s->SetName(e.Name);
    } catch (const std::exception&) {
        // Names the list holds twice, or twins that differ only in letter case
        // (each given once): the warning says which, so it is true of both.
        std::string twin;
        for (size_t i = 0; i + 1 < FSheetNames.size() && twin.empty(); ++i)
            if (UpperCase(FSheetNames[i].Name) == UpperCase(e.Name))
                twin = FSheetNames[i].Name;
        if (twin == e.Name || twin.empty())
            Warn("Sheet name \"" + e.Name + "\" is given twice in the sheet list");
        else
            Warn("Sheet names \"" + twin + "\" and \"" + e.Name + "\" in the sheet list differ only in letter case");
    }
    s->SheetIndex = int32_t(FSheetNames.size()) - 1;
    s->Visibility = e.Visibility;
    s->SheetType = e.Type;
    TXc12DataWorksheet* ws = FManager.GetWorksheets()->Add(-1);
    ws->Name = e.Name;
    ws->State = e.Visibility;
    ws->IsChartSheet = e.Type == bstChart ? 1 : 0;
}

void TXLSReadII::HandleDimensions(const TRecord& r)
{
    if (!NeedSheet(r))
        return;
    uint32_t r1, r2;
    uint16_t c1, c2;
    if (FVersion >= xvExcel97 && r.Length >= 12) {
        r1 = Rd32(r.Data);
        r2 = Rd32(r.Data + 4);
        c1 = Rd16(r.Data + 8);
        c2 = Rd16(r.Data + 10);
    } else if (r.Length >= 8) {
        r1 = Rd16(r.Data);
        r2 = Rd16(r.Data + 2);
        c1 = Rd16(r.Data + 4);
        c2 = Rd16(r.Data + 6);
    } else {
        Warn("DIMENSIONS record of " + std::to_string(r.Length) + " bytes is too short; it is kept as it stands");
        return;
    }
    if (r2 > r1 && c2 > c1)
        FWs->SetDimension(MakeAreaRec(c1, int32_t(r1), c2 - 1, int32_t(r2 - 1)));
    FKeepRaw = false;
    if (FVersion < xvExcel50)
        return;
    uint8_t d[14] = {};
    std::memcpy(d, &r1, 4); // little-endian host
    std::memcpy(d + 4, &r2, 4);
    d[8] = uint8_t(c1);
    d[9] = uint8_t(c1 >> 8);
    d[10] = uint8_t(c2);
    d[11] = uint8_t(c2 >> 8);
    StoreDefault(0x0200, 14, d);
}

void TXLSReadII::HandleCodepage(const TRecord& r)
{
    if (r.Length < 2)
        return;
    int cp = Rd16(r.Data);
    // 1200 (UTF-16) names no 8-bit page; 367 is ASCII; 32768 and 32769 are the Mac
    // and Windows pages of old versions.
    if (cp == 1200 || cp == 367 || cp == 32769)
        cp = 1252;
    else if (cp == 32768)
        cp = 10000;
    try {
        FCodepage.SetCodepage(cp);
    } catch (const std::exception&) {
        Warn("Code page " + std::to_string(cp) + " is not known; 8-bit texts are read as code page 1252");
        FCodepage.SetCodepage(1252);
    }
}

void TXLSReadII::HandleWriteAccess(const TRecord& r)
{
    uint8_t d[512];
    size_t n = r.Length;
    if (FVersion < xvExcel97) {
        // To the BIFF8 form: the count word and an option byte before the characters.
        d[0] = n > 0 ? r.Data[0] : 0;
        d[1] = 0;
        d[2] = 0;
        size_t k = std::min<size_t>(n > 0 ? n - 1 : 0, sizeof d - 3);
        std::memcpy(d + 3, r.Data + (n > 0 ? 1 : 0), k);
        n = k + 3;
        if (n > 0) {
            const size_t chars = std::min<size_t>(d[0], n - 3);
            FManager.GetWorkbook()->UserName = Text8(d + 3, chars);
        }
    } else {
        n = std::min(n, sizeof d);
        std::memcpy(d, r.Data, n);
        if (n >= 3)
            FManager.GetWorkbook()->UserName = BiffBufferToString(d + 2, n - 2, Rd16(d));
    }
    if (n < 112) {
        std::memset(d + n, 0x20, 112 - n);
        n = 112;
    }
    StoreDefault(0x005C, uint16_t(n), d);
}

// ---------------------------------------------------------------- cells

bool TXLSReadII::OffGrid(int32_t col, int32_t row)
{
    // 256 columns in every version; 65536 rows in BIFF8, 16384 before.
    const uint32_t lastRow = FVersion >= xvExcel97 ? 0xFFFF : 0x3FFF;
    if (static_cast<uint32_t>(col) <= 0xFF && static_cast<uint32_t>(row) <= lastRow)
        return false;
    if (FOffGrid++ == 0) {
        FFirstOffGridCol = col;
        FFirstOffGridRow = row;
    }
    return true;
}

void TXLSReadII::NoteLostStringCell(uint32_t index, int32_t col, int32_t row)
{
    const auto it = FLostStrings.find(index);
    if (it == FLostStrings.end())
        return;
    it->second.Shown = true;
    Warn(LoneSurrogateWarning("Cell " + FormatCellRef(col, row) + ": shared string " + std::to_string(index) +
                                  ", which the cell shows,",
                              it->second.Lone, it->second.Text));
}

void TXLSReadII::ReportUnshownLostStrings()
{
    // What no cell shows changes no value: told, but no loss.
    size_t count = 0;
    const TLostString* first = nullptr;
    uint32_t firstIndex = 0;
    for (const auto& [index, lost] : FLostStrings)
        if (!lost.Shown && count++ == 0)
            first = &lost, firstIndex = index;
    if (count)
        Warn(LoneSurrogateWarning("The shared strings: " + std::to_string(count) +
                                      (count == 1 ? " string that no cell shows" : " strings that no cell shows") +
                                      "; the first, string " + std::to_string(firstIndex) + ",",
                                  first->Lone, first->Text));
    FLostStrings.clear();
}

void TXLSReadII::ReportOffGrid()
{
    if (FOffGrid == 0)
        return;
    const std::string rows = FVersion >= xvExcel97 ? "65536" : "16384";
    Warn("Sheet \"" + (FSheet ? FSheet->GetName() : std::string()) + "\": " + std::to_string(FOffGrid) +
         (FOffGrid == 1 ? " cell lies" : " cells lie") + " beyond the sheet's 256 columns and " + rows +
         " rows and " + (FOffGrid == 1 ? "is" : "are") + " left out, the first at column " +
         std::to_string(FFirstOffGridCol + 1) + ", row " + std::to_string(FFirstOffGridRow + 1));
    FOffGrid = 0;
}

void TXLSReadII::PutBlank(int32_t col, int32_t row, int32_t style)
{
    if (OffGrid(col, row))
        return;
    FWs->GetCells()->WriteBlankCell(col, row, style);
}

void TXLSReadII::NoteLostFormatStyle(int32_t style)
{
    if (FPendingLostFormat < 0)
        return;
    FLostFormats[style] = {FXFCount, FPendingLostFormat};
    FPendingLostFormat = -1;
}

void TXLSReadII::NoteLostFormatCell(int32_t style, int32_t col, int32_t row)
{
    if (FLostFormats.find(style) == FLostFormats.end())
        return;
    FLostFormatCells.Note(style, col, row, 5);
}

void TXLSReadII::ReportLostFormatCells()
{
    if (FLostFormatCells.Count == 0)
        return;
    const TLostFormat& lost = FLostFormats[int32_t(FLostFormatCells.FirstKey)];
    Warn("Cell " + FLostFormatCells.First.front() + ": its cell format " + std::to_string(lost.Xf) +
         " names number format " + std::to_string(lost.Id) + ", which is not defined; the General format is used" +
         FLostFormatCells.MoreText("a number through such a format"));
    FLostFormatCells = {};
}

void TXLSReadII::PutNumber(int32_t col, int32_t row, double v, int32_t style)
{
    if (OffGrid(col, row))
        return;
    if (!FLostFormats.empty())
        NoteLostFormatCell(style, col, row);
    if (FManager.DirectRead)
        FireFloatCell(col, row, v);
    else
        FWs->GetCells()->WriteFloatCell(col, row, v, style);
}

void TXLSReadII::PutText(int32_t col, int32_t row, const std::string& v, int32_t style)
{
    if (OffGrid(col, row))
        return;
    if (FManager.DirectRead)
        FireStringCell(col, row, v);
    else
        FWs->GetCells()->WriteStringCell(col, row, v, style);
}

void TXLSReadII::PutBool(int32_t col, int32_t row, bool v, int32_t style)
{
    if (OffGrid(col, row))
        return;
    if (FManager.DirectRead)
        FireBooleanCell(col, row, v);
    else
        FWs->GetCells()->WriteBooleanCell(col, row, v, style);
}

// code: the BIFF error code of the file; the cell, stored or delivered to the
// read event, holds the model's error value, as an xlsx cell does.
void TXLSReadII::PutError(int32_t col, int32_t row, uint8_t code, int32_t style)
{
    if (OffGrid(col, row))
        return;
    const int32_t e = ErrorCodeToIndex(code);
    if (e == 0)
        Warn("Cell " + FormatCellRef(col, row) + " holds the unknown error code " + std::to_string(code));
    if (FManager.DirectRead)
        FireErrorCell(col, row, uint8_t(e));
    else
        FWs->GetCells()->WriteErrorCell(col, row, uint8_t(e), style);
}

bool TXLSReadII::DispatchCell(const TRecord& r)
{
    switch (r.Id) {
    case 0x0206: case 0x0406: // FORMULA under its BIFF3/4 ids, as some writers leave it
    case 0x0006: case 0x0201: case 0x0203: case 0x0204: case 0x0205: case 0x027E: case 0x007E: case 0x00BD:
    case 0x00BE: case 0x00FD: case 0x00D6:
        break;
    default:
        return false;
    }
    if (!NeedSheet(r))
        return true;
    FKeepRaw = false;
    const uint8_t* d = r.Data;
    NeedLength(r, 6, "Cell");
    const int32_t row = Rd16(d), col = Rd16(d + 2);
    const uint16_t xf = Rd16(d + 4);
    switch (r.Id) {
    case 0x0006:
    case 0x0206:
    case 0x0406:
        HandleFormula(r);
        break;
    case 0x0201:
        PutBlank(col, row, Style(xf));
        break;
    case 0x0203:
        NeedLength(r, 14, "NUMBER");
        PutNumber(col, row, RdDouble(d + 6), Style(xf));
        break;
    case 0x027E:
    case 0x007E:
        NeedLength(r, 10, "RK");
        PutNumber(col, row, DecodeRK(Rd32(d + 6)), Style(xf));
        break;
    case 0x00BD: { // MULRK
        const int32_t n = (r.Length - 6) / 6;
        for (int32_t i = 0; i < n; ++i)
            PutNumber(col + i, row, DecodeRK(Rd32(d + 6 + 6 * i)), Style(Rd16(d + 4 + 6 * i)));
        break;
    }
    case 0x00BE: { // MULBLANK
        const int32_t n = (r.Length - 6) / 2;
        for (int32_t i = 0; i < n; ++i)
            PutBlank(col + i, row, Style(Rd16(d + 4 + 2 * i)));
        break;
    }
    case 0x0204:
    case 0x00D6: { // LABEL, RSTRING
        NeedLength(r, 8, "LABEL");
        const int32_t count = Rd16(d + 6);
        if (FVersion >= xvExcel97) {
            std::string text = BiffBufferToString(d + 8, r.Length - 8u, count);
            if (r.Length > 9u && (d[8] & 1) && count > 0) {
                const size_t lone =
                    CountLoneSurrogates16LE(d + 9, std::min<size_t>(size_t(count), (r.Length - 9u) / 2));
                if (lone > 0)
                    Warn(LoneSurrogateWarning("Cell " + FormatCellRef(col, row), lone, text));
            }
            PutText(col, row, text, Style(xf));
        }
        else
            PutText(col, row, Text8(d + 8, std::min<size_t>(size_t(count), r.Length - 8u)), Style(xf));
        break;
    }
    case 0x00FD: {
        NeedLength(r, 10, "LABELSST");
        if (OffGrid(col, row))
            break;
        const uint32_t index = Rd32(d + 6);
        TXc12DataSST* sst = FManager.GetSST();
        // Only the file's own table counts: the texts of LABEL cells join the
        // model's table after it, and an index past the file's strings must
        // not reach another cell's text.
        if (index >= uint32_t(FFileStrings)) {
            // One cell naming a string the table lacks (a short SST, or a bad index)
            // loses that cell only, as in an xlsx package: the rest of the workbook
            // still reads, and the warning makes the run say the cell was lost.
            Warn("Cell " + FormatCellRef(col, row) + ": shared string " + std::to_string(index) +
                 " is not in the table of " + std::to_string(FFileStrings) + " strings; the cell is left empty");
            PutBlank(col, row, Style(xf));
            break;
        }
        if (!FLostStrings.empty())
            NoteLostStringCell(index, col, row);
        if (FManager.DirectRead)
            FireStringCell(col, row, sst->GetItemText(int32_t(index)));
        else
            FWs->GetCells()->WriteSSTIndexCell(col, row, int32_t(index), Style(xf));
        break;
    }
    case 0x0205:
        NeedLength(r, 8, "BOOLERR");
        if (d[7] == 0)
            PutBool(col, row, d[6] != 0, Style(xf));
        else
            PutError(col, row, d[6], Style(xf));
        break;
    }
    return true;
}

void TXLSReadII::RegisterRange(const TRecord& r, bool shared)
{
    FKeepRaw = false;
    const size_t head = shared ? 10 : 14;
    if (r.Length < head) {
        Warn(std::string(shared ? "SHRFMLA" : "ARRAY") + " record of " + std::to_string(r.Length) +
             " bytes is too short; its cells keep their results");
        return;
    }
    TFormulaRange f;
    f.Row1 = Rd16(r.Data);
    f.Row2 = Rd16(r.Data + 2);
    f.Col1 = r.Data[4];
    f.Col2 = r.Data[5];
    f.Options = Rd16(r.Data + 6);
    const size_t len = Rd16(r.Data + head - 2);
    if (len > r.Length - head) {
        Warn(std::string(shared ? "SHRFMLA" : "ARRAY") + " at " + FormatCellRef(f.Col1, f.Row1) +
             ": its tokens run past the record; its cells keep their results");
        return;
    }
    if (FVersion >= xvExcel97 && !BiffExtraDataFits(r.Data + head, len, r.Data + head + len, r.Length - head - len)) {
        Warn(std::string(shared ? "SHRFMLA" : "ARRAY") + " at " + FormatCellRef(f.Col1, f.Row1) +
             ": its array constants run past the record; its cells keep their results");
        return;
    }
    f.Tokens.assign(r.Data + head, r.Data + head + len);
    f.Extra.assign(r.Data + head + len, r.Data + r.Length);
    if (shared)
        FShared.push_back(std::move(f));
    else
        FArrays[AnchorKey(uint32_t(f.Row1), uint32_t(f.Col1))] = std::move(f);
}

const TXLSReadII::TFormulaRange* TXLSReadII::SharedHolding(int32_t row, int32_t col, int32_t cellRow, int32_t cellCol)
{
    auto holds = [](const TFormulaRange& f, int32_t r, int32_t c) {
        return f.Row1 <= r && r <= f.Row2 && f.Col1 <= c && c <= f.Col2;
    };
    const uint32_t key = AnchorKey(uint32_t(row), uint32_t(col));
    const TFormulaRange* first = nullptr;
    auto known = FSharedFirst.find(key);
    if (known != FSharedFirst.end()) {
        first = &FShared[known->second];
    } else {
        // Only a found one is kept: a range read later may still hold an anchor
        // that none holds yet, but never comes before one that does.
        for (size_t i = 0; i < FShared.size() && !first; ++i)
            if (holds(FShared[i], row, col)) {
                FSharedFirst.emplace(key, i);
                first = &FShared[i];
            }
    }
    if (!first || holds(*first, cellRow, cellCol))
        return first;
    // Ranges that overlap: the cell's is a later one that holds it too.
    for (const TFormulaRange& f : FShared)
        if (holds(f, row, col) && holds(f, cellRow, cellCol))
            return &f;
    return first;
}

bool TXLSReadII::ReadStringRecord(std::string& text, const std::string& cell)
{
    uint16_t id;
    if (!PeekId(id) || !(id == 0x0207 || (id == 0x0007 && FVersion == xvExcel21)))
        return false;
    TRecord s;
    ++FRecordNumber;
    NextRecord(s);
    if (id == 0x0007) {
        const size_t n = s.Length >= 1 ? std::min<size_t>(s.Data[0], s.Length - 1u) : 0;
        text = Text8(s.Data + 1, n);
        return true;
    }
    if (s.Length < 2) {
        text.clear();
        return true;
    }
    const int32_t count = Rd16(s.Data);
    if (FVersion < xvExcel97) {
        text = Text8(s.Data + 2, std::min<size_t>(size_t(count), s.Length - 2u));
        return true;
    }
    if (s.Length < 3) {
        text.clear();
        return true;
    }
    TContinueCursor cur(s.Data + 3, s.Length - 3u,
                        [this](const uint8_t*& p, size_t& left) { return NextContinue(p, left); });
    const bool wide = cur.ReadChars(count, (s.Data[2] & 1) != 0, FScratch16, FScratch8);
    text = wide ? Xc12Utf16ToUtf8(FScratch16.data(), FScratch16.size()) : Xc12Latin1ToUtf8(FScratch8.data(), FScratch8.size());
    if (wide)
        if (const size_t lone = CountLoneSurrogates(FScratch16.data(), FScratch16.size()))
            Warn(LoneSurrogateWarning("Formula at " + cell + ": its text result", lone, text));
    return true;
}

void TXLSReadII::HandleFormula(const TRecord& r)
{
    // Layouts: BIFF5/8 row, col, XF, result 8, options u16, chain u32, length u16 at 20,
    // tokens at 22; BIFF3/4 (0x0206, 0x0406) length at 16, tokens at 18; BIFF2 row,
    // col, 3 attribute bytes, result at 7, options byte, length byte at 16, tokens at 17.
    const uint8_t* d = r.Data;
    size_t resAt, tokAt, len;
    uint16_t options;
    int32_t style;
    if (FVersion == xvExcel21 && r.Id == 0x0006) {
        NeedLength(r, 17, "FORMULA");
        resAt = 7;
        options = d[15];
        len = d[16];
        tokAt = 17;
        style = Biff2Style(d);
    } else if ((r.Id == 0x0206 || r.Id == 0x0406) && FVersion < xvExcel50) {
        NeedLength(r, 18, "FORMULA");
        resAt = 6;
        options = Rd16(d + 14);
        len = Rd16(d + 16);
        tokAt = 18;
        style = Style(Rd16(d + 4));
    } else {
        NeedLength(r, 22, "FORMULA");
        resAt = 6;
        options = Rd16(d + 14);
        len = Rd16(d + 20);
        tokAt = 22;
        style = Style(Rd16(d + 4));
    }
    // Read only once the layout's length is checked: a record shorter than its cell
    // address must not be read past.
    const int32_t row = Rd16(d), col = Rd16(d + 2);
    const uint8_t* res = d + resAt;
    const uint8_t* tokens = d + tokAt;
    // The cell's A1 text, made only for a warning (no allocation per formula).
    struct {
        int32_t Col, Row;
        operator std::string() const { return FormatCellRef(Col, Row); }
    } const cellRef{col, row};
    auto cell = [&cellRef] { return std::string(cellRef); };
    if (len > r.Length - tokAt) {
        Warn("Formula at " + cell() + ": its tokens run past the record; the cell keeps its result");
        len = 0;
    }
    size_t extra = r.Length - tokAt - len;
    // A SHRFMLA or ARRAY right after the first formula of its range.
    uint16_t next;
    if (PeekId(next) && (next == 0x04BC || next == 0x00BC || next == 0x0221)) {
        TRecord f;
        ++FRecordNumber;
        NextRecord(f);
        RegisterRange(f, next != 0x0221);
    }
    const bool biff8 = FVersion >= xvExcel97;
    const TFormulaRange* array = nullptr;
    bool arrayAnchor = false;
    // The tokens kept and their extra data (array constants), each from the
    // record that holds them: a FORMULA's own, an ARRAY's or a SHRFMLA's.
    const uint8_t* useTokens = biff8 && len > 0 ? tokens : nullptr;
    size_t useLen = len, useExtra = extra;
    const uint8_t* useExtraData = tokens + len;
    if (len > 0 && tokens[0] == 0x01) {
        if (len < 5) {
            Warn("Formula at " + cell() + ": its expression token is cut short; the cell keeps its result");
            useTokens = nullptr;
        } else {
            const int32_t anchorRow = Rd16(tokens + 1), anchorCol = Rd16(tokens + 3);
            const TFormulaRange* sh = SharedHolding(anchorRow, anchorCol, row, col);
            auto ar = FArrays.find(AnchorKey(uint32_t(anchorRow), uint32_t(anchorCol)));
            // A range counts only for the cells it covers: an anchor of this
            // sheet's that a cell outside its range points at covers nothing.
            auto covers = [row, col](const TFormulaRange& f) {
                return f.Row1 <= row && row <= f.Row2 && f.Col1 <= col && col <= f.Col2;
            };
            if ((options & 0x0008) == 0 && ar != FArrays.end() && covers(ar->second)) {
                array = &ar->second;
                arrayAnchor = array->Row1 == row && array->Col1 == col;
                useTokens = arrayAnchor && biff8 && !array->Tokens.empty() ? array->Tokens.data() : nullptr;
                useLen = array->Tokens.size();
                useExtra = array->Extra.size();
                useExtraData = array->Extra.data();
            } else if (sh && covers(*sh)) {
                useTokens = nullptr;
                if (biff8) {
                    FConverted.assign(sh->Tokens.begin(), sh->Tokens.end());
                    try {
                        // The anchor's own formula tells how its offsets read.
                        const int32_t off = ConvertSharedFormula(true, FConverted.data(), int32_t(FConverted.size()),
                                                                 row, col, anchorRow, anchorCol);
                        if (off > 0)
                            Warn(OffSheetSharedFormulaText(col, row, anchorCol, anchorRow, off));
                        useTokens = FConverted.data();
                        useLen = FConverted.size();
                        useExtra = sh->Extra.size();
                        useExtraData = sh->Extra.data();
                    } catch (const std::exception& e) {
                        Warn("Shared formula of " + cell() + ": " + e.what() + "; the cell keeps its result");
                    }
                }
            } else {
                Warn("Formula at " + cell() + " refers to " + FormatCellRef(Rd16(tokens + 3), Rd16(tokens + 1)) +
                     ", which no shared or array formula covers; the cell keeps its result");
                useTokens = nullptr;
            }
        }
    }
    if (useTokens && useLen == 0)
        useTokens = nullptr;
    if (useTokens && !BiffExtraDataFits(useTokens, useLen, useExtraData, useExtra)) {
        Warn("Formula at " + cell() + ": its array constants run past the " + std::to_string(useExtra) +
             " bytes of data behind its tokens; the cell keeps its result");
        useTokens = nullptr;
        array = nullptr;
    }

    // The cached result.
    enum { rNumber, rText, rBool, rError } kind = rNumber;
    double number = 0;
    std::string text;
    uint8_t byte = 0;
    if (res[6] == 0xFF && res[7] == 0xFF && res[0] < 4) {
        switch (res[0]) {
        case 0:
            kind = rText;
            if (!ReadStringRecord(text, cell()))
                Warn("Formula at " + cell() + " has a text result but no STRING record; its result is empty");
            break;
        case 1:
            kind = rBool;
            byte = res[2];
            break;
        case 2:
            kind = rError;
            byte = res[2];
            break;
        default:
            kind = rText;
            break;
        }
    } else {
        number = RdDouble(res);
    }
    // Only now: the SHRFMLA, ARRAY or STRING after the formula are read with it.
    if (OffGrid(col, row))
        return;
    if (FManager.DirectRead) {
        switch (kind) {
        case rNumber: FireFloatCell(col, row, number); break;
        case rText: FireStringCell(col, row, text); break;
        case rBool: FireBooleanCell(col, row, byte != 0); break;
        case rError: PutError(col, row, byte, style); break;
        }
        return;
    }
    if (kind == rError && ErrorCodeToIndex(byte) == 0) {
        Warn("Formula at " + cell() + " holds the unknown error code " + std::to_string(byte));
        useTokens = nullptr;
        array = nullptr;
    }
    const bool child = biff8 && array && !arrayAnchor;
    if (!useTokens && !child) {
        // BIFF2-5 formulas and formulas that cannot be kept: the cached result as a value.
        switch (kind) {
        case rNumber: PutNumber(col, row, number, style); break;
        case rText: PutText(col, row, text, style); break;
        case rBool: PutBool(col, row, byte != 0, style); break;
        case rError: PutError(col, row, byte, style); break;
        }
        return;
    }
    if (kind == rNumber && !FLostFormats.empty())
        NoteLostFormatCell(style, col, row);
    TXLSCellMMU* cells = FWs->GetCells();
    TXLSFormulaHelper& f = *cells->GetFormula();
    f.Clear();
    f.Col = col;
    f.Row = row;
    f.Style = style;
    f.FormulaType = xcftNormal;
    if (child) {
        f.FormulaType = xcftArrayChild97;
        f.HostCol = array->Col1;
        f.HostRow = array->Row1;
    } else {
        if (useExtra > 0)
            f.SetPtgsWithExtraData(useTokens, int32_t(useLen), useExtraData, int32_t(useExtra));
        else
            f.SetPtgs(useTokens, int32_t(useLen));
        if (array) {
            f.FormulaType = xcftArray;
            f.SetTargetArea(array->Col1, array->Row1, array->Col2, array->Row2);
            if (array->Options & 1)
                f.OptionFlags |= 1;
        }
    }
    if (options & 1)
        f.OptionFlags |= 1;
    switch (kind) {
    case rNumber: f.SetNumberResult(number); break;
    case rText: f.SetStringResult(text); break;
    case rBool: f.SetBooleanResult(byte != 0); break;
    case rError: f.SetErrorResult(uint8_t(ErrorCodeToIndex(byte))); break;
    }
    cells->WriteFormulaCell();
}

// ---------------------------------------------------------------- SST

void TXLSReadII::HandleSST(const TRecord& r)
{
    FKeepRaw = false;
    NeedLength(r, 8, "SST");
    const uint32_t unique = Rd32(r.Data + 4);
    TXc12DataSST* sst = FManager.GetSST();
    TContinueCursor cur(r.Data + 8, r.Length - 8u,
                        [this](const uint8_t*& p, size_t& left) { return NextContinue(p, left); });
    TXc12Fonts* fonts = FManager.GetStyleSheet()->GetFonts();
    TXc12DynFontRunArray runs;
    for (uint32_t i = 0; i < unique; ++i) {
        if (cur.Left() == 0 && !cur.TryNextRecord()) {
            // The records end between two strings: a count larger than the strings
            // written, as some programs leave it. The strings present are the table.
            Warn("The shared-string table (SST) claims " + std::to_string(unique) + " unique strings but holds " +
                 std::to_string(i) + "; the " + std::to_string(i) + " strings present are read");
            break;
        }
        uint8_t head[3];
        cur.Read(head, 3);
        const int32_t count = Rd16(head);
        const uint8_t option = head[2];
        if (option & 0xF2) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "STT: Unhandled string type in Read (%.2X)", static_cast<unsigned>(option));
            throw std::runtime_error(buf);
        }
        uint16_t runCount = 0;
        uint32_t phonetic = 0;
        if (option & 0x08) {
            uint8_t b[2];
            cur.Read(b, 2);
            runCount = Rd16(b);
        }
        if (option & 0x04) {
            uint8_t b[4];
            cur.Read(b, 4);
            phonetic = Rd32(b);
        }
        const bool wide = option & 1;
        const size_t bytes = size_t(count) * (wide ? 2 : 1);
        std::string utf8;
        bool direct = false;
        if (cur.Left() >= bytes && runCount == 0) {
            // The whole text in this record: straight into the table.
            if (!wide) {
                sst->AddString8(count, cur.Ptr());
            } else {
                FScratch16.resize(size_t(count));
                std::memcpy(FScratch16.data(), cur.Ptr(), bytes);
                sst->AddString16(count, FScratch16.data());
                if (const size_t lone = CountLoneSurrogates(FScratch16.data(), FScratch16.size()))
                    FLostStrings[uint32_t(i)] = {lone, Xc12Utf16ToUtf8(FScratch16.data(), FScratch16.size())};
            }
            cur.Advance(bytes);
            direct = true;
        } else {
            const bool anyWide = cur.ReadChars(count, wide, FScratch16, FScratch8);
            utf8 = anyWide ? Xc12Utf16ToUtf8(FScratch16.data(), FScratch16.size())
                           : Xc12Latin1ToUtf8(FScratch8.data(), FScratch8.size());
            if (anyWide)
                if (const size_t lone = CountLoneSurrogates(FScratch16.data(), FScratch16.size()))
                    FLostStrings[uint32_t(i)] = {lone, utf8};
        }
        runs.clear();
        for (uint16_t k = 0; k < runCount; ++k) {
            uint8_t b[4];
            cur.Read(b, 4);
            const int32_t font = Rd16(b + 2) + 1;
            TXc12FontRun run;
            run.FirstChar = Rd16(b);
            run.Font = font < fonts->Count() ? fonts->GetItems(font) : fonts->GetItems(0);
            runs.push_back(run);
        }
        if (phonetic > 0)
            cur.Skip(phonetic);
        if (!direct) {
            if (runCount > 0)
                sst->AddFormattedString(utf8, runs);
            else
                sst->AddString(utf8);
        }
    }
    FFileStrings = sst->Count();
}

// ---------------------------------------------------------------- BIFF2 to BIFF4

void TXLSReadII::ReadBiff4Sheet()
{
    TRecord r;
    if (!NextRecord(r) || !IsBOFRecordId(r.Id))
        throw std::runtime_error("The file is not an Excel workbook");
    const uint16_t type = r.Length >= 4 ? Rd16(r.Data + 2) : 0x0010;
    if (type == 0x0100)
        throw std::runtime_error("BIFF4 Workbook unhandled");
    ++FRecordNumber;
    FSheetNames.push_back({"Sheet1", 0, type == 0x0020 ? bstChart : bstWorksheet});
    TSheet* s = FWorkbook.Sheets().Add();
    s->SetName("Sheet1");
    s->IsRead = true;
    FSheet = s;
    FBoundIndex = FCurSheetIndex = 0;
    FWs = FManager.GetWorksheets()->Add(-1);
    FWs->Name = "Sheet1";
    FWs->IsChartSheet = type == 0x0020 ? 1 : 0;
    while (!AtRecordsEnd() && NextRecord(r)) {
        if (r.Id == 0x000A) {
            FDone = true;
            break;
        }
        DispatchBiff2to4(r);
        ++FRecordNumber;
    }
    // The records ended without an EOF: the sheet is all there is.
    if (!FDone)
        Warn("Sheet \"Sheet1\" has no EOF record of its own; it ends at offset " + std::to_string(FPos) +
             " (the end of the workbook stream) and its cells are read");
    ReportOffGrid();
    ReportLostFormatCells();
    FlushRows();
    FWs = nullptr;
}

void TXLSReadII::DispatchBiff2to4(const TRecord& r)
{
    const uint8_t* d = r.Data;
    switch (r.Id) {
    case 0x0000: // DIMENSIONS (BIFF2)
    case 0x0200:
        HandleDimensions(r);
        return;
    case 0x0022:
        if (r.Length >= 2)
            FManager.GetWorkbook()->WorkbookPr.Date1904 = Rd16(d) == 1;
        return;
    case 0x0042:
        HandleCodepage(r);
        return;
    case 0x002F:
        throw std::runtime_error("The workbook is protected by a password, which is not supported before Excel 97");
    case 0x0043:
    case 0x0243:
    case 0x0443: // XF: the cell format list keeps the BIFF numbering
        HandleXF(r);
        return;
    case 0x0031:
    case 0x0231: // FONT
        HandleFont(r);
        return;
    case 0x001E:
    case 0x041E: // FORMAT
        HandleFormat(r);
        return;
    case 0x0092:
        HandlePalette(r);
        return;
    case 0x0044: // IXFE: the XF of the next BIFF2 cell
        if (r.Length >= 2)
            FIxfe = Rd16(d);
        return;
    case 0x0045: { // FONTCOLOR of the BIFF2 font before
        TXc12Fonts* fonts = FManager.GetStyleSheet()->GetFonts();
        if (r.Length >= 2 && FFontCount > 0)
            fonts->GetItems(fonts->Count() - 1)->SetColor(IndexedColor(Rd16(d) < 256 ? Rd16(d) : 0));
        return;
    }
    case 0x0001: // BIFF2 BLANK
        NeedLength(r, 7, "BLANK");
        PutBlank(Rd16(d + 2), Rd16(d), Biff2Style(d));
        return;
    case 0x0002: // BIFF2 INTEGER
        NeedLength(r, 9, "INTEGER");
        PutNumber(Rd16(d + 2), Rd16(d), Rd16(d + 7), Biff2Style(d));
        return;
    case 0x0003: // BIFF2 NUMBER
        NeedLength(r, 15, "NUMBER");
        PutNumber(Rd16(d + 2), Rd16(d), RdDouble(d + 7), Biff2Style(d));
        return;
    case 0x0004: { // BIFF2 LABEL
        NeedLength(r, 8, "LABEL");
        const size_t n = std::min<size_t>(d[7], r.Length - 8u);
        PutText(Rd16(d + 2), Rd16(d), Text8(d + 8, n), Biff2Style(d));
        return;
    }
    case 0x0005: // BIFF2 BOOLERR
        NeedLength(r, 9, "BOOLERR");
        if (d[8] == 0)
            PutBool(Rd16(d + 2), Rd16(d), d[7] != 0, Biff2Style(d));
        else
            PutError(Rd16(d + 2), Rd16(d), d[7], Biff2Style(d));
        return;
    case 0x0006:
    case 0x0206:
    case 0x0406:
        HandleFormula(r);
        return;
    case 0x001C: // NOTE
        NeedBytes(FSize);
        HandleNote(r);
        return;
    default:
        break;
    }
    // The BIFF3/4 forms share the later layouts (16-bit XF index).
    switch (r.Id) {
    case 0x0201: case 0x0203: case 0x0204: case 0x0205: case 0x027E: case 0x007E: case 0x00BD: case 0x00BE:
    case 0x00D6:
        DispatchCell(r);
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------- direct read

void TXLSReadII::FireFloatCell(int32_t col, int32_t row, double value)
{
    TXLSEventCell& c = *FManager.GetEventCell();
    c.Reset();
    c.SheetIndex = FCurSheetIndex;
    c.SheetName = FSheet ? FSheet->GetName() : std::string();
    c.SetCol(col);
    c.SetRow(row);
    c.SetAsFloat(value);
    FManager.FireCellEvent();
}

void TXLSReadII::FireStringCell(int32_t col, int32_t row, const std::string& value)
{
    TXLSEventCell& c = *FManager.GetEventCell();
    c.Reset();
    c.SheetIndex = FCurSheetIndex;
    c.SheetName = FSheet ? FSheet->GetName() : std::string();
    c.SetCol(col);
    c.SetRow(row);
    c.SetAsString(value);
    FManager.FireCellEvent();
}

void TXLSReadII::FireBooleanCell(int32_t col, int32_t row, bool value)
{
    TXLSEventCell& c = *FManager.GetEventCell();
    c.Reset();
    c.SheetIndex = FCurSheetIndex;
    c.SheetName = FSheet ? FSheet->GetName() : std::string();
    c.SetCol(col);
    c.SetRow(row);
    c.SetAsBoolean(value);
    FManager.FireCellEvent();
}

void TXLSReadII::FireErrorCell(int32_t col, int32_t row, uint8_t error)
{
    TXLSEventCell& c = *FManager.GetEventCell();
    c.Reset();
    c.SheetIndex = FCurSheetIndex;
    c.SheetName = FSheet ? FSheet->GetName() : std::string();
    c.SetCol(col);
    c.SetRow(row);
    c.SetAsError(error);
    FManager.FireCellEvent();
}

// ---------------------------------------------------------------- style records

namespace {

// The 34 number formats a BIFF4 worksheet without FORMAT records numbers from 0.
const char* const kBiff4BuiltInFormats[34] = {
    "General", "0", "0.00", "#,##0", "#,##0.00", "#,##0\\ _$;\\-#,##0\\ _$", "#,##0\\ _$;[Red]\\-#,##0\\ _$",
    "#,##0.00\\ _$;\\-#,##0.00\\ _$", "#,##0.00\\ _$;[Red]\\-#,##0.00\\ _$", "#,##0\\ \"kr\";\\-#,##0\\ \"kr\"",
    "#,##0\\ \"kr\";[Red]\\-#,##0\\ \"kr\"", "#,##0.00\\ \"kr\";\\-#,##0.00\\ \"kr\"",
    "#,##0.00\\ \"kr\";[Red]\\-#,##0.00\\ \"kr\"", "0%", "0.00%", "0.00E+00", "#\" \"?/?", "#\" \"??/??",
    "yyyy/mm/dd", "dd/mmm/yy", "dd/mmm", "mmm/yy", "h:mm\\ AM/PM", "h:mm:ss\\ AM/PM", "hh:mm", "hh:mm:ss",
    "yyyy/mm/dd\\ hh:mm", "##0.0E+0", "mm:ss", "@",
    "_-* #,##0\\ \"$\"_-;\\-* #,##0\\ \"$\"_-;_-* \"-\"\\ \"$\"_-;_-@_-",
    "_-* #,##0\\ _$_-;\\-* #,##0\\ _$_-;_-* \"-\"\\ _$_-;_-@_-",
    "_-* #,##0.00\\ \"kr\"_-;\\-* #,##0.00\\ \"kr\"_-;_-* \"-\"?\?\\ \"kr\"_-;_-@_-",
    "_-* #,##0.00\\ _$_-;\\-* #,##0.00\\ _$_-;_-* \"-\"?\?\\ _$_-;_-@_-"};

TXc12Color BiffColor(uint32_t index)
{
    TXc12Color c;
    MakeIndexedColor(index < 256 ? int(index) : 0, c);
    return c;
}

void SetSide(TXc12BorderPr& side, uint32_t style, uint32_t color)
{
    side.Style = style <= cbsSlantedDashDot ? TXc12CellBorderStyle(style) : cbsThin;
    side.Color = BiffColor(color);
}

} // namespace

TXc12Font* TXLSReadII::XFFont(uint32_t biffIndex)
{
    TXc12Fonts* fonts = FManager.GetStyleSheet()->GetFonts();
    const uint32_t model = biffIndex + 1;
    if (biffIndex == 4 || model >= uint32_t(fonts->Count())) {
        Warn("Cell format " + std::to_string(FXFCount) + " names font " + std::to_string(biffIndex) +
             ", which is not defined; the default font is used");
        return fonts->GetItems(0);
    }
    return fonts->GetItems(int32_t(model));
}

TXc12NumberFormat* TXLSReadII::XFNumFmt(uint32_t id)
{
    TXc12NumberFormats* numFmts = FManager.GetStyleSheet()->GetNumFmts();
    if (TXc12NumberFormat* nf = numFmts->Find(int32_t(id)))
        return nf;
    // The numbers of the cells that name this cell format show as General,
    // not as the sheet shows them: those cells are named as they are read.
    Warn("Cell format " + std::to_string(FXFCount) + " names number format " + std::to_string(id) +
         ", which is not defined; General stands in for it");
    FPendingLostFormat = int64_t(id);
    return numFmts->GetDefaultNumFmt();
}

TXc12Fill* TXLSReadII::NewFill(uint32_t pattern, uint32_t fg, uint32_t bg)
{
    TXc12Fills* fills = FManager.GetStyleSheet()->GetFills();
    if (pattern == 0)
        return fills->GetDefaultFill();
    TXc12Fill* f = fills->Add();
    f->SetPatternType(pattern <= efpGray0625 ? TXc12FillPattern(pattern) : efpSolid);
    f->SetFgColor(BiffColor(fg));
    f->SetBgColor(BiffColor(bg));
    return f;
}

void TXLSReadII::HandleFont(const TRecord& r)
{
    TXc12Fonts* fonts = FManager.GetStyleSheet()->GetFonts();
    const uint8_t* d = r.Data;
    // Model font i + 1 stands for BIFF font index i, which never takes the value 4.
    if (FFontCount == 4)
        fonts->Add();
    ++FFontCount;
    TXc12Font* f = fonts->Add();
    if (r.Length < 4) {
        Warn("A FONT record of " + std::to_string(r.Length) + " bytes is too short; the font is left empty");
        return;
    }
    const uint16_t options = Rd16(d + 2);
    f->SetSize(Rd16(d) / 20.0);
    TXc12Color color;
    MakeIndexedColor(0, color);
    if (r.Id == 0x0031 && FVersion >= xvExcel50) {
        if (r.Length < 15) {
            Warn("A FONT record of " + std::to_string(r.Length) + " bytes is too short; the font is left empty");
            return;
        }
        TXc12FontStyles st = 0;
        if (Rd16(d + 6) >= 700)
            st |= FontStyleBit(xfsBold);
        if (options & 0x0002)
            st |= FontStyleBit(xfsItalic);
        if (options & 0x0008)
            st |= FontStyleBit(xfsStrikeOut);
        f->SetStyle(st);
        const uint16_t esc = Rd16(d + 8);
        f->SetSubSuperscript(esc == 1 ? xssSuperscript : esc == 2 ? xssSubscript : xssNone);
        switch (d[10]) {
        case 0x01: f->SetUnderline(xulSingle); break;
        case 0x02: f->SetUnderline(xulDouble); break;
        case 0x21: f->SetUnderline(xulSingleAccount); break;
        case 0x22: f->SetUnderline(xulDoubleAccount); break;
        default: break;
        }
        f->SetFamily(d[11]);
        f->SetCharset(d[12]);
        f->SetColor(BiffColor(Rd16(d + 4)));
        const size_t avail = r.Length - 15u;
        if (FVersion >= xvExcel97)
            f->SetName(BiffBufferToString(d + 15, avail, d[14]));
        else
            f->SetName(Text8(d + 15, std::min<size_t>(d[14], avail)));
        return;
    }
    // BIFF2 (0x0031: no colour; FONTCOLOR follows) and BIFF3/4 (0x0231).
    const size_t nameAt = r.Id == 0x0231 ? 7 : 5;
    if (r.Length < nameAt) {
        Warn("A FONT record of " + std::to_string(r.Length) + " bytes is too short; the font is left empty");
        return;
    }
    TXc12FontStyles st = 0;
    static const TXc12FontStyle bits[8] = {xfsBold, xfsItalic, xfsBold, xfsStrikeOut,
                                           xfsOutline, xfsShadow, xfsCondense, xfsExtend};
    for (int b = 0; b < 8; ++b)
        if (b != 2 && (options & (1u << b)))
            st |= FontStyleBit(bits[b]);
    f->SetStyle(st);
    if (options & 0x0004)
        f->SetUnderline(xulSingle);
    if (r.Id == 0x0231)
        f->SetColor(BiffColor(Rd16(d + 4)));
    f->SetName(Text8(d + nameAt, std::min<size_t>(d[nameAt - 1], r.Length - nameAt)));
}

std::string TXLSReadII::FormatText8(const uint8_t* chars, size_t avail, size_t count, const std::string& what)
{
    // A text longer than its record goes on in the CONTINUE records after it.
    std::string raw(reinterpret_cast<const char*>(chars), std::min(count, avail));
    const uint8_t* p;
    size_t n;
    while (raw.size() < count && NextContinue(p, n))
        raw.append(reinterpret_cast<const char*>(p), std::min(n, count - raw.size()));
    if (raw.size() < count)
        Warn(what + ": its text of " + std::to_string(count) + " characters runs past its record; it is cut to " +
             std::to_string(raw.size()));
    return Text8(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

void TXLSReadII::HandleFormat(const TRecord& r)
{
    const uint8_t* d = r.Data;
    if (FVersion >= xvExcel50 && r.Id == 0x041E) {
        if (r.Length < 3) {
            Warn("A FORMAT record of " + std::to_string(r.Length) + " bytes is too short; it is left out");
            return;
        }
        const uint16_t id = Rd16(d);
        const std::string what = "Number format " + std::to_string(id);
        std::string text;
        if (FVersion >= xvExcel97) {
            if (r.Length < 5) {
                Warn("A FORMAT record of " + std::to_string(r.Length) + " bytes is too short; it is left out");
                return;
            }
            const int32_t count = Rd16(d + 2);
            // Pieces in CONTINUE records after the first have their own option byte.
            TContinueCursor cur(d + 5, r.Length - 5u,
                                [this](const uint8_t*& p, size_t& left) { return NextContinue(p, left); });
            const bool wide = cur.ReadChars(count, (d[4] & 1) != 0, FScratch16, FScratch8, true);
            const size_t got = wide ? FScratch16.size() : FScratch8.size();
            text = wide ? Xc12Utf16ToUtf8(FScratch16.data(), FScratch16.size())
                        : Xc12Latin1ToUtf8(FScratch8.data(), FScratch8.size());
            if (cur.Cut())
                Warn(what + ": its text of " + std::to_string(count) + " characters runs past its record; it is cut to " +
                     std::to_string(got));
        } else {
            text = FormatText8(d + 3, r.Length - 3u, d[2], what);
        }
        if (!FManager.GetStyleSheet()->GetNumFmts()->DefineFormat(text, id))
            Warn(what + " can not be stored; it is left out");
        return;
    }
    // BIFF2-4: formats are numbered by their position in the file.
    const size_t at = r.Id == 0x041E ? 3 : 1;
    if (r.Length < at) {
        Warn("A FORMAT record of " + std::to_string(r.Length) + " bytes is too short; it is left out");
        FBiff4Formats.emplace_back("General");
        return;
    }
    FBiff4Formats.push_back(FormatText8(d + at, r.Length - at, d[at - 1],
                                        "Number format " + std::to_string(FBiff4Formats.size()) + " (in file order)"));
}

void TXLSReadII::DefineBiff4Formats()
{
    if (FBiff4FormatBase >= 0)
        return;
    TXc12NumberFormats* numFmts = FManager.GetStyleSheet()->GetNumFmts();
    FBiff4FormatBase = numFmts->Count();
    // A BIFF4 sheet that lists no formats uses the built-in table; one that lists
    // them numbers its own from 0, as do BIFF2 and BIFF3 files.
    if (FBiff4Formats.empty() && FVersion == xvExcel40)
        FBiff4Formats.assign(std::begin(kBiff4BuiltInFormats), std::end(kBiff4BuiltInFormats));
    for (size_t i = 0; i < FBiff4Formats.size(); ++i)
        numFmts->DefineFormat(FBiff4Formats[i], FBiff4FormatBase + int64_t(i));
}

TXc12XF* TXLSReadII::AddXF(std::unique_ptr<TXc12XF> xf, uint8_t fmt)
{
    TXc12XFs* xfs = FManager.GetStyleSheet()->GetXFs();
    const int32_t index = xfs->AddXF(std::move(xf));
    NoteLostFormatStyle(index);
    if (!FXFModel.empty())
        FXFModel.push_back(index);
    if (FVersion < xvExcel50)
        FXFFormats.push_back(fmt);
    ++FXFCount;
    return xfs->GetItems(index);
}

void TXLSReadII::HandleXF(const TRecord& r)
{
    TXc12DataStyleSheet* ss = FManager.GetStyleSheet();
    const uint8_t* d = r.Data;
    auto xf = std::make_unique<TXc12XF>(ss->GetXFs());
    ss->SetDefaultXFParts(xf.get());
    TXc12CellAlignment* al = xf->GetAlignment();
    TXc12Borders* borders = ss->GetBorders();
    const size_t need = r.Id == 0x00E0 ? (FVersion >= xvExcel97 ? 20 : 16) : r.Id == 0x0043 ? 4 : 12;
    uint8_t xfFmt = 0; // BIFF2-4: the number format the record names, by position
    if (r.Length < need) {
        Warn("Cell format " + std::to_string(FXFCount) + " is " + std::to_string(r.Length) +
             " bytes long, too short; it takes the default format");
        AddXF(std::move(xf), xfFmt);
        return;
    }
    if (r.Id == 0x00E0 && FVersion >= xvExcel97) {
        const uint16_t attr = Rd16(d + 4);
        xf->FileAttributes = attr;
        xf->SetFont(XFFont(Rd16(d)));
        xf->SetNumFmt(XFNumFmt(Rd16(d + 2)));
        xf->SetProtection(uint8_t(attr & 3));
        al->SetHorizAlignment(d[6] & 7);
        al->SetVertAlignment((d[6] >> 4) & 7);
        al->SetRotation(d[7]);
        al->SetIndent(d[8] & 15);
        al->SetOptions(uint8_t(((d[6] >> 3) & 1) | ((d[8] >> 3) & 2)));
        const uint32_t lines = Rd32(d + 10), colors = Rd32(d + 14);
        const uint16_t fillColors = Rd16(d + 18);
        xf->SetFill(NewFill(colors >> 26, fillColors & 0x7F, std::min((fillColors >> 7) & 0x7F, 64)));
        if ((lines & 0xFFFF) == 0) {
            xf->SetBorder(borders->GetDefaultBorder());
        } else {
            TXc12Border* b = borders->Add();
            SetSide(b->Left(), lines & 15, (lines >> 16) & 0x7F);
            SetSide(b->Right(), (lines >> 4) & 15, (lines >> 23) & 0x7F);
            SetSide(b->Top(), (lines >> 8) & 15, colors & 0x7F);
            SetSide(b->Bottom(), (lines >> 12) & 15, (colors >> 7) & 0x7F);
            for (TXc12BorderPr* s : {&b->Left(), &b->Right(), &b->Top(), &b->Bottom()})
                if (s->Style == cbsNone)
                    s->Color = TXc12Color();
            const uint32_t diag = lines >> 30;
            b->SetOptions(uint8_t(diag));
            xf->SetBorder(b);
        }
    } else if (r.Id == 0x00E0) {
        // BIFF5/7: font at 0, format at 2, then alignment, fill and borders.
        const uint16_t attr = Rd16(d + 4);
        xf->FileAttributes = attr;
        xf->SetFont(XFFont(Rd16(d)));
        xf->SetNumFmt(XFNumFmt(Rd16(d + 2)));
        xf->SetProtection(uint8_t(attr & 3));
        al->SetHorizAlignment(d[6] & 7);
        al->SetVertAlignment((d[6] >> 4) & 7);
        al->SetOptions(uint8_t((d[6] >> 3) & 1));
        static const int32_t rotations[4] = {0, 255, 90, 180};
        al->SetRotation(rotations[d[7] & 3]);
        const uint32_t a = Rd32(d + 8), b4 = Rd32(d + 12);
        xf->SetFill(NewFill((a >> 16) & 0x3F, a & 0x7F, (a >> 7) & 0x7F));
        const uint32_t bottom = (a >> 22) & 7, top = b4 & 7, left = (b4 >> 3) & 7, right = (b4 >> 6) & 7;
        if ((bottom | top | left | right) == 0) {
            xf->SetBorder(borders->GetDefaultBorder());
        } else {
            TXc12Border* b = borders->Add();
            if (bottom)
                SetSide(b->Bottom(), bottom, a >> 25);
            if (top)
                SetSide(b->Top(), top, (b4 >> 9) & 0x7F);
            if (left)
                SetSide(b->Left(), left, (b4 >> 16) & 0x7F);
            if (right)
                SetSide(b->Right(), right, (b4 >> 23) & 0x7F);
            xf->SetBorder(b);
        }
    } else if (r.Id == 0x0043) {
        // BIFF2: font byte, format bits 0-5 of byte 2, alignment and outline of byte 3.
        xf->SetFont(XFFont(d[0]));
        const uint32_t fmt = d[2] & 0x3F;
        xf->SetNumFmt(Biff2to4NumFmt(fmt, "Cell format " + std::to_string(FXFCount)));
        xfFmt = uint8_t(fmt);
        xf->SetProtection(uint8_t((d[2] >> 6) & 3));
        al->SetHorizAlignment(d[3] & 7);
        if (d[3] & 0x78) {
            TXc12Border* b = borders->Add();
            if (d[3] & 0x08) SetSide(b->Left(), cbsThin, 0);
            if (d[3] & 0x10) SetSide(b->Right(), cbsThin, 0);
            if (d[3] & 0x20) SetSide(b->Top(), cbsThin, 0);
            if (d[3] & 0x40) SetSide(b->Bottom(), cbsThin, 0);
            xf->SetBorder(b);
        }
        if (d[3] & 0x80)
            xf->SetFill(NewFill(17, 0, 1));
    } else {
        // BIFF3 (0x0243) and BIFF4 (0x0443).
        xf->SetFont(XFFont(d[0]));
        const uint32_t fmt = d[1];
        xf->SetNumFmt(Biff2to4NumFmt(fmt, "Cell format " + std::to_string(FXFCount)));
        xfFmt = uint8_t(fmt);
        const uint8_t align = r.Id == 0x0443 ? d[4] : uint8_t(Rd16(d + 4) & 0x0F);
        al->SetHorizAlignment(align & 7);
        al->SetOptions(uint8_t((align >> 3) & 1));
        if (r.Id == 0x0443) {
            al->SetVertAlignment((align >> 4) & 3);
            const int rot = (align >> 6) & 3;
            al->SetRotation(rot == 2 ? 90 : rot == 3 ? 180 : 0);
        }
        const uint16_t fill = Rd16(d + 6);
        const uint32_t fg = (fill >> 6) & 0x1F, bg = (fill >> 11) & 0x1F;
        if (!(fg >= 24 && bg >= 24))
            xf->SetFill(NewFill(std::min<uint32_t>(fill & 0x3F, efpGray0625), fg < 24 ? fg : 64, bg < 24 ? bg : 65));
        if (d[8] | d[9] | d[10] | d[11]) {
            TXc12Border* b = borders->Add();
            TXc12BorderPr* sides[4] = {&b->Top(), &b->Left(), &b->Bottom(), &b->Right()};
            for (int i = 0; i < 4; ++i)
                if (d[8 + i])
                    SetSide(*sides[i], d[8 + i] & 7, d[8 + i] >> 3);
            xf->SetBorder(b);
        }
    }
    TXc12XF* added = AddXF(std::move(xf), xfFmt);
    if (r.Id == 0x00E0 && FVersion >= xvExcel97) {
        if (ss->GetXFs()->Count() <= 22)
            added->Fixed = true;
        ss->GetXFEditor()->UseXF(added);
    }
}

void TXLSReadII::HandlePalette(const TRecord& r)
{
    if (r.Length < 2)
        return;
    size_t count = std::min<size_t>(Rd16(r.Data), 58);
    if (2 + 4 * count > r.Length) {
        Warn("The PALETTE record lists " + std::to_string(count) + " colours but holds " +
             std::to_string((r.Length - 2) / 4) + "; the rest keep their defaults");
        count = (r.Length - 2) / 4;
    }
    TXc12IndexColorObjs* list = FManager.GetStyleSheet()->GetIndexedColors();
    for (size_t i = 0; i < count + 8; ++i) {
        TXc12IndexColorObj* c = list->Add();
        uint32_t rgb = Xc12IndexColorPalette[std::min<size_t>(i, 65)];
        if (i >= 8) {
            const uint8_t* p = r.Data + 2 + 4 * (i - 8);
            rgb = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; // 0x00BBGGRR
            if (i < Xc12IndexColorPalette.size())
                Xc12IndexColorPalette[i] = rgb;
        }
        c->SetRGB(rgb);
    }
}

int32_t TXLSReadII::Biff2Style(const uint8_t* cell)
{
    // Row, column, then three attribute bytes: the XF (63: the IXFE before) in the
    // first, the number format in the low six bits of the second.
    const uint8_t* a = cell + 4;
    const uint16_t xf = (a[0] & 0x3F) == 63 ? FIxfe : uint16_t(a[0] & 0x3F);
    const uint8_t fmt = a[1] & 0x3F;
    const int32_t base = Style(xf);
    const uint8_t xfFmt = xf < FXFFormats.size() ? FXFFormats[xf] : 0;
    if (fmt == xfFmt)
        return base;
    // The cell names another format than its XF (or has no XF): the first such
    // cell gets a copy of the XF with that format, and later ones share it.
    const uint32_t key = (uint32_t(base) << 8) | fmt;
    const auto known = FBiff2Styles.find(key);
    if (known != FBiff2Styles.end())
        return known->second;
    TXc12XFs* xfs = FManager.GetStyleSheet()->GetXFs();
    auto copy = std::make_unique<TXc12XF>(xfs);
    copy->Assign(*xfs->GetItems(base));
    copy->SetNumFmt(Biff2to4NumFmt(fmt, "Cell " + FormatCellRef(Rd16(cell + 2), Rd16(cell))));
    // From here on a BIFF XF index no longer equals its model index less one.
    if (FXFModel.empty())
        for (int32_t i = 0; i < FXFCount; ++i)
            FXFModel.push_back(i + 1);
    const int32_t index = xfs->AddXF(std::move(copy));
    NoteLostFormatStyle(index);
    FBiff2Styles.emplace(key, index);
    return index;
}

TXc12NumberFormat* TXLSReadII::Biff2to4NumFmt(uint32_t fmt, const std::string& who)
{
    // BIFF2 to BIFF4 number formats by their position among the FORMAT records.
    DefineBiff4Formats();
    if (fmt < FBiff4Formats.size())
        return XFNumFmt(uint32_t(FBiff4FormatBase) + fmt);
    TXc12NumberFormats* numFmts = FManager.GetStyleSheet()->GetNumFmts();
    if (fmt != 0)
        Warn(who + " names number format " + std::to_string(fmt) + ", which is not defined; the General format is used");
    return numFmts->GetDefaultNumFmt();
}

// ---------------------------------------------------------------- defined names

void TXLSReadII::HandleName(const TRecord& r)
{
    static const char* const kBuiltInTexts[14] = {
        "Consolidate_Area", "Auto_Open", "Auto_Close", "Extract", "Database", "Criteria", "Print_Area",
        "Print_Titles", "Recorder", "Data_Form", "Auto_Activate", "Auto_Deactivate", "Sheet_Title", "_FilterDatabase"};
    // Codes of the file's built-in names that the model has a code for.
    static const int8_t kModelCode[14] = {0, -1, -1, 1, 2, 3, 4, 5, -1, -1, -1, -1, 6, 7};
    const uint8_t* d = r.Data;
    auto keepRaw = [&](const std::string& why) {
        Warn("Defined name record " + std::to_string(FRecordNumber) + ": " + why + "; the record is kept as it stands");
        FKeepRaw = true;
    };
    if (r.Length < 15) {
        keepRaw("it is too short");
        return;
    }
    const uint16_t options = Rd16(d);
    const size_t chars = d[3];
    const size_t tokenLength = Rd16(d + 4);
    const int32_t local = int32_t(Rd16(d + 8)) - 1;
    const bool wide = (d[14] & 1) != 0;
    const size_t nameBytes = 1 + chars * (wide ? 2 : 1); // option byte and characters
    if (chars == 0 || 14 + nameBytes > r.Length) {
        keepRaw("its name runs past the record");
        return;
    }
    const size_t tokensAt = 14 + nameBytes;
    if (tokensAt + tokenLength > r.Length) {
        keepRaw("its definition runs past the record");
        return;
    }
    TXc12DefinedNames& names = FManager.GetWorkbook()->DefinedNames;
    TXc12DefinedName* n = nullptr;
    if (options & 0x0020) {
        const uint16_t code = wide ? Rd16(d + 15) : d[15];
        if (code < 14 && kModelCode[code] >= 0) {
            n = names.AddBuiltIn(uint8_t(kModelCode[code]), local);
        } else {
            // Auto_Open and the like have no model code: they keep their own text.
            n = names.Add(code < 14 ? std::string(kBuiltInTexts[code]) : BiffBufferToString(d + 14, nameBytes, int32_t(chars)),
                          local);
        }
        n->FileBuiltIn = uint8_t(code);
    } else {
        n = names.Add(BiffBufferToString(d + 14, nameBytes, int32_t(chars)), local);
    }
    n->Hidden = options & 1;
    n->Function = (options >> 1) & 1;
    n->VbProcedure = (options >> 2) & 1;
    n->FunctionGroupId = (options >> 6) & 0x3F;
    // A compiled definition: BIFF8 tokens behind the marker 255, or, when they
    // hold array constants, behind the marker 254 and the length of those
    // constants' data, which follows the tokens in the record and in the name.
    size_t extra = BiffExtraDataSize(d + tokensAt, tokenLength, d + tokensAt + tokenLength,
                                     r.Length - tokensAt - tokenLength);
    if (extra == SIZE_MAX || extra > 0xFFFF) {
        Warn("Defined name \"" + n->GetName() + "\": its array constants run past the record; its definition is "
             "kept without them");
        extra = 0;
    }
    std::vector<uint8_t> compiled;
    compiled.reserve(3 + tokenLength + extra);
    if (extra > 0) {
        compiled.push_back(254);
        compiled.push_back(uint8_t(extra & 0xFF));
        compiled.push_back(uint8_t(extra >> 8));
    } else {
        compiled.push_back(255);
    }
    compiled.insert(compiled.end(), d + tokensAt, d + tokensAt + tokenLength + extra);
    n->SetCompiled(compiled.data(), int32_t(compiled.size()));
    // The menu, description, help and status-bar texts follow, each when its length is above 0.
    size_t at = tokensAt + tokenLength + extra;
    std::string* texts[4] = {&n->CustomMenu, &n->Description, &n->Help, &n->StatusBar};
    for (int i = 0; i < 4; ++i) {
        const size_t count = d[10 + i];
        if (count == 0)
            continue;
        if (at >= r.Length) {
            Warn("Defined name \"" + n->GetName() + "\": its texts run past the record; the rest are left out");
            break;
        }
        const size_t bytes = 1 + count * ((d[at] & 1) ? 2 : 1);
        if (at + bytes > r.Length) {
            Warn("Defined name \"" + n->GetName() + "\": its texts run past the record; the rest are left out");
            break;
        }
        *texts[i] = BiffBufferToString(d + at, bytes, int32_t(count));
        at += bytes;
    }
}

// ---------------------------------------------------------------- rows, columns, merged cells

void TXLSReadII::HandleRow(const TRecord& r)
{
    if (!FWs || r.Length < 16)
        return;
    // A group's ROW records precede its cells. Applied at once, they would
    // place every row of the group in the cell store before the first cell
    // arrives, and each cell then moves the rows behind its own; applied
    // after the group's cells (at its DBCELL or the sheet's end), every cell
    // lands at the end of the store.
    FPendingRows.insert(FPendingRows.end(), r.Data, r.Data + 16);
}

void TXLSReadII::FlushRows()
{
    for (size_t at = 0; FWs && at + 16 <= FPendingRows.size(); at += 16)
        ApplyRow(FPendingRows.data() + at);
    FPendingRows.clear();
}

void TXLSReadII::ApplyRow(const uint8_t* d)
{
    const int32_t row = Rd16(d);
    const uint16_t options = Rd16(d + 12);
    const uint16_t xf = Rd16(d + 14) & 0x0FFF;
    TXc12DataStyleSheet* ss = FManager.GetStyleSheet();
    TXc12XFs* xfs = ss->GetXFs();
    TXLSCellMMU& cells = *FWs->GetCells();
    uint8_t* h = cells.GetOrCreateRowHeader(row);
    const uint16_t old = uint16_t(h[XLS_ROWHDR_STYLE] | (h[XLS_ROWHDR_STYLE + 1] << 8));
    if (old && old < xfs->Count())
        ss->GetXFEditor()->ReleaseXF(xfs->GetItems(old));
    const int32_t style = (options & 0x80) ? Style(xf) : 0;
    if (style)
        ss->GetXFEditor()->UseXFIndex(style);
    h = cells.GetOrCreateRowHeader(row);
    h[XLS_ROWHDR_FLAGS] = uint8_t(((options >> 5) & 1) | ((options >> 6) & 1) << 1 | ((options >> 4) & 1) << 2);
    h[XLS_ROWHDR_STYLE] = uint8_t(style & 0xFF);
    h[XLS_ROWHDR_STYLE + 1] = uint8_t(style >> 8);
    h[XLS_ROWHDR_OUTLINE] = uint8_t(options & 7);
    // Bit 15 of the height only says the height is the default one.
    const uint16_t height = Rd16(d + 6) & 0x7FFF;
    h[XLS_ROWHDR_HEIGHT] = uint8_t(height & 0xFF);
    h[XLS_ROWHDR_HEIGHT + 1] = uint8_t(height >> 8);
}

void TXLSReadII::HandleColInfo(const TRecord& r)
{
    if (!FWs || r.Length < 10)
        return;
    const uint8_t* d = r.Data;
    const uint16_t first = Rd16(d), last = Rd16(d + 2), options = Rd16(d + 8);
    if (first > last || first > 255) {
        Warn("Sheet \"" + FSheet->GetName() + "\": a column entry " + std::to_string(first) + " to " +
             std::to_string(last) + " is out of range; it is left out");
        return;
    }
    TXc12DataStyleSheet* ss = FManager.GetStyleSheet();
    const int32_t style = Style(Rd16(d + 6));
    TXc12Column* c = FWs->Columns.Add(ss->GetXFs()->GetItems(style));
    if (style)
        ss->GetXFEditor()->UseXFIndex(style);
    c->Col1 = first;
    c->Col2 = std::min<int32_t>(last, 255);
    c->Width = Rd16(d + 4) / 255.0;
    c->OutlineLevel = (options >> 8) & 7;
    c->Options = uint8_t((options & 1) | ((options >> 1) & 1) << 2 | ((options >> 12) & 1) << 4);
}

void TXLSReadII::HandleMergeCells(const TRecord& r)
{
    if (!FWs || r.Length < 2)
        return;
    const uint8_t* d = r.Data;
    size_t count = Rd16(d);
    if (2 + 8 * count > r.Length) {
        Warn("Sheet \"" + FSheet->GetName() + "\": a MERGECELLS record lists " + std::to_string(count) +
             " areas but holds " + std::to_string((r.Length - 2) / 8) + "; the rest are left out");
        count = (r.Length - 2) / 8;
    }
    auto name = [](int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
        return FormatCellRef(c1, r1) + ":" + FormatCellRef(c2, r2);
    };
    const std::string sheet = "Sheet \"" + FSheet->GetName() + "\": merged area ";
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* a = d + 2 + 8 * i;
        uint16_t r1 = Rd16(a), r2 = Rd16(a + 2), c1 = Rd16(a + 4), c2 = Rd16(a + 6);
        if (r1 > r2 || c1 > c2) {
            const std::string given = name(c1, r1, c2, r2);
            if (r1 > r2)
                std::swap(r1, r2);
            if (c1 > c2)
                std::swap(c1, c2);
            Warn(sheet + given + " is given with its corners reversed; it is read as " + name(c1, r1, c2, r2));
        }
        if (c2 > 0xFF) {
            Warn(sheet + name(c1, r1, c2, r2) + " reaches beyond the sheet's 256 columns; it is left out");
            continue;
        }
        // The same area again merges nothing new: dropped without a word.
        const uint64_t key = uint64_t(r1) << 48 | uint64_t(r2) << 32 | uint64_t(c1) << 16 | c2;
        if (!FMergedSeen.insert(key).second)
            continue;
        // A cell belongs to one merged area at most: the area read first keeps it.
        if (FMergedIndex.Meets(c1, r1, c2, r2)) {
            Warn(sheet + name(c1, r1, c2, r2) + " overlaps an area merged before it; it is left out");
            continue;
        }
        FMergedIndex.Add(c1, r1, c2, r2);
        FWs->MergedCells.AddAreaRec(MakeAreaRec(c1, r1, c2, r2));
    }
}

// ---------------------------------------------------------------- external references

// SUPBOOK, EXTERNNAME and EXTERNSHEET (BIFF8) into the formula handler's
// tables. A record that claims more than it holds is left out with a
// warning: its cells and values still load.
void TXLSReadII::LoadExternal(const TRecord& r)
{
    if (r.Id == 0x0223)
        return;
    try {
        FWorkbook.Formulas().LoadExternRecord(r.Id, r.Data, r.Length);
    } catch (const std::exception& e) {
        Warn("External reference record " + Hex4(r.Id) + " at offset " + std::to_string(r.Offset) + ": " + e.what() +
             "; it is left out");
    }
}

// XCT (0x0059, BIFF8): the cached values of one sheet of the last SUPBOOK, in
// the CRN records (0x005A) that follow it.
void TXLSReadII::HandleXCT(const TRecord& r)
{
    if (r.Length < 4) {
        Warn("XCT record at offset " + std::to_string(r.Offset) + " is too short; its CRN records are left out");
    }
    uint32_t count = r.Length >= 2 ? Rd16(r.Data) : 0;
    if (count >= 0x8000)
        count = 0x10000 - count;
    const int32_t sheet = r.Length >= 4 ? int32_t(Rd16(r.Data + 2)) : -1;
    uint16_t id;
    TRecord crn;
    bool warned = false;
    for (uint32_t k = 0; k < count && PeekId(id) && id == 0x005A; ++k) {
        ++FRecordNumber;
        NextRecord(crn);
        if (sheet < 0 || warned)
            continue;
        try {
            FWorkbook.Formulas().ExternalNames().LoadCRN(sheet, crn.Data, crn.Length);
        } catch (const std::exception& e) {
            Warn("CRN record at offset " + std::to_string(crn.Offset) + ": " + e.what() +
                 "; the cached values of that external sheet are left out");
            warned = true;
        }
    }
    // CRN records beyond the count the XCT gave are read past as well.
    while (PeekId(id) && id == 0x005A) {
        ++FRecordNumber;
        NextRecord(crn);
    }
}
