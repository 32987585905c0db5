/*
 * Holds the BIFF side of an .xls workbook and drives a load from record bytes into this container
 * and the workbook model. LoadXlsWorkbook resets the model, builds a TBIFF5 around it, runs
 * LoadFromStream and then copies the drawing objects over. LoadFromStream empties the container,
 * lets TXLSReadII fill it, and afterwards derives what needs the complete records, such as the
 * used area of the sheets. Several sheet settings live only in the raw WSBOOL and WINDOW2 records,
 * where getters and setters pick out single bits. The sheets' autofilters use the container's
 * names and drawings, so sheets are cleared before those two.
 */
#include "sheet/xls/BIFF5.h"

#include "core/UStringUtil.h"
#include "sheet/model/XLSDrawing5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/XLSReadII5.h"
#include "sheet/xls/XLSVBA5.h"

#include <cstring>
#include <stdexcept>

namespace {

// The middle byte stays and the outer two change places: Rgb(0x0066CC) gives 0xCC6600.
constexpr uint32_t Rgb(uint32_t rrggbb)
{
    // To COLORREF order 0x00BBGGRR.
    return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

} // namespace

// Element i is palette entry 8 + i, so entry 10 is element 2, Rgb(0xFF0000), stored as 0x0000FF.
const uint32_t kBiffDefaultPalette[56] = {
    Rgb(0x000000), Rgb(0xFFFFFF), Rgb(0xFF0000), Rgb(0x00FF00), Rgb(0x0000FF), Rgb(0xFFFF00), Rgb(0xFF00FF),
    Rgb(0x00FFFF), Rgb(0x800000), Rgb(0x008000), Rgb(0x000080), Rgb(0x808000), Rgb(0x800080), Rgb(0x008080),
    Rgb(0xC0C0C0), Rgb(0x808080), Rgb(0x9999FF), Rgb(0x993366), Rgb(0xFFFFCC), Rgb(0xCCFFFF), Rgb(0x660066),
    Rgb(0xFF8080), Rgb(0x0066CC), Rgb(0xCCCCFF), Rgb(0x000080), Rgb(0xFF00FF), Rgb(0xFFFF00), Rgb(0x00FFFF),
    Rgb(0x800080), Rgb(0x800000), Rgb(0x008080), Rgb(0x0000FF), Rgb(0x00CCFF), Rgb(0xCCFFFF), Rgb(0xCCFFCC),
    Rgb(0xFFFF99), Rgb(0x99CCFF), Rgb(0xFF99CC), Rgb(0xCC99FF), Rgb(0xFFCC99), Rgb(0x3366FF), Rgb(0x33CCCC),
    Rgb(0x99CC00), Rgb(0xFFCC00), Rgb(0xFF9900), Rgb(0xFF6600), Rgb(0x666699), Rgb(0x969696), Rgb(0x003366),
    Rgb(0x339966), Rgb(0x003300), Rgb(0x333300), Rgb(0x993300), Rgb(0x993366), Rgb(0x333399), Rgb(0x333333),
};

void InitBiffDefaultPalette()
{
    // Entries 0 to 7 get the same colours that entries 8 to 15 get from the first eight defaults.
    const uint32_t fixed[8] = {Rgb(0x000000), Rgb(0xFFFFFF), Rgb(0xFF0000), Rgb(0x00FF00),
                               Rgb(0x0000FF), Rgb(0xFFFF00), Rgb(0xFF00FF), Rgb(0x00FFFF)};
    for (int i = 0; i < 8; ++i)
        Xc12IndexColorPalette[size_t(i)] = fixed[i];
    for (int i = 0; i < 56; ++i)
        Xc12IndexColorPalette[size_t(8 + i)] = kBiffDefaultPalette[i];
    Xc12IndexColorPalette[64] = Rgb(0x000000); // system window text
    Xc12IndexColorPalette[65] = Rgb(0xFFFFFF); // system window background
}

// ---------------------------------------------------------------- sheet objects

void TPane::Clear()
{
    PaneType = SplitHorz = SplitVert = LeftCol = TopRow = 0;
    // Same value as the member's initialiser, so a cleared pane equals a new one.
    ActivePane = 3;
    Selections.Clear();
}

// Ids count from 0 and names from 1: id 0 gives Sheet1. The name is not compared with other sheets
// here; SetName does that.
TBasicSheet::TBasicSheet(TSheets* owner, int32_t id) : FOwner(owner), FName("Sheet" + std::to_string(id + 1)) {}

// Names are compared without regard to case, so Data and DATA clash. A name that differs from the
// current one only in case returns early and leaves FName as it is. The check comes before the
// assignment, so a refusal keeps the old name.
void TBasicSheet::SetName(const std::string& name)
{
    if (UpperCase(name) == UpperCase(FName))
        return;
    for (int32_t i = 0; i < FOwner->Count(); ++i) {
        const TSheet* s = FOwner->GetSheet(i);
        if (s != this && UpperCase(s->GetName()) == UpperCase(name))
            throw std::runtime_error("Sheet name \"" + name + "\" allready exists");
    }
    FName = name;
}

int32_t TBasicSheet::GetIndex() const
{
    return FOwner->IndexOf(this);
}

TSheet::TSheet(TSheets* owner, int32_t id, bool flag) : TBasicSheet(owner, id), Flag(flag) {}

// The name, Visibility, SheetType and Flag keep their values. Clearing the autofilters also calls
// out to the shared name list and drawings, so both must still exist at this point.
void TSheet::Clear()
{
    FRecords.SetDefaultData();
    FRecords2.Clear();
    FPane.Clear();
    FSelectedAreas.Clear();
    FCellAreas.Clear();
    FMergedCells.Clear();
    FDataValidations.Clear();
    FConditionalFormats.Clear();
    FAutoFilters.Clear();
    FirstRow = LastRow = FirstCol = LastCol = 0;
    TabColor = 64;
    ColorIndex = 0x7FFF;
    IsRead = false;
}

// Copies settings and merged cells. The name, pane, selection, validations, conditional formats
// and filters of the target stay as they are.
void TSheet::Assign(const TBasicSheet& source)
{
    const auto* s = dynamic_cast<const TSheet*>(&source);
    if (!s)
        throw std::runtime_error("Object is not TSheet");
    SetDefaultColWidth(s->GetDefaultColWidth());
    SetOptions(s->GetOptions());
    SetWorkspaceOptions(s->GetWorkspaceOptions());
    ColorIndex = s->ColorIndex;
    // The data pointers stand just past the four-byte record header, hence the - 4 to reach the
    // length. The zoom words occupy bytes 10 to 13, so both records need 14 bytes; a shorter one
    // on either side leaves the target's zoom unchanged.
    if (uint8_t* w = FRecords.WINDOW2Data(); w && s->Records().WINDOW2Data() &&
                                             RecordItemLength(w - 4) >= 14 && RecordItemLength(s->Records().WINDOW2Data() - 4) >= 14) {
        std::memcpy(w + 10, s->Records().WINDOW2Data() + 10, 4); // both zoom values
    }
    Flag = s->Flag;
    Visibility = s->Visibility;
    TBaseCellAreas97::Assign(FMergedCells, s->FMergedCells);
}

// DIMENSIONS stores ends as one past the last row or column: an end of 10 gives last index 9, and
// an end of 0 would give -1 and is held at 0. A missing or short record leaves all four fields
// unchanged.
void TSheet::ReadUsedArea()
{
    const uint8_t* d = FRecords.DIMENSIONSData();
    if (!d || RecordItemLength(d - 4) < 12)
        return;
    // The value is widened to 64 bits, so subtracting 1 from a zero end gives -1 instead of
    // wrapping round.
    auto u32 = [](const uint8_t* p) { return int64_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); };
    auto u16 = [](const uint8_t* p) { return int32_t(p[0] | (p[1] << 8)); };
    FirstCol = u16(d + 8);
    FirstRow = int32_t(u32(d));
    const int32_t lastCol = u16(d + 10) - 1;
    const int64_t lastRow = u32(d + 4) - 1;
    LastCol = lastCol > 0 ? lastCol : 0;
    LastRow = lastRow > 0 ? int32_t(lastRow) : 0;
}

// Packs scattered WSBOOL bits into six: bit 0 stays, bits 5 to 8 become 1 to 4, and bit 10 becomes
// 5. A word of 0x04C1 gives 1 + 12 + 32, which is 0x2D.
uint8_t TSheet::GetWorkspaceOptions() const
{
    const uint16_t w = FRecords.GetWSBOOL();
    return uint8_t((w & 1) | (((w >> 5) & 0x0F) << 1) | (((w >> 10) & 1) << 5));
}

void TSheet::SetWorkspaceOptions(uint8_t v)
{
    // Clears just the six mapped bits, so the rest of WSBOOL passes through unchanged.
    uint16_t w = FRecords.GetWSBOOL() & ~uint16_t(0x0001 | 0x01E0 | 0x0400);
    w |= uint16_t((v & 1) | (((v >> 1) & 0x0F) << 5) | (((v >> 5) & 1) << 10));
    FRecords.SetWSBOOL(w);
}

// Flag bits 1 and 2 of WINDOW2 become option bits 0 and 1; flag bits 0, 3 and 4 become option bits
// 5, 6 and 7. Option bits 2 to 4 are always 0.
uint8_t TSheet::GetOptions() const
{
    const uint8_t* d = FRecords.WINDOW2Data();
    if (!d)
        return 0;
    const uint16_t w = uint16_t(d[0] | (d[1] << 8));
    return uint8_t(((w >> 1) & 1) | (((w >> 2) & 1) << 1) | ((w & 1) << 5) | (((w >> 3) & 1) << 6) |
                   (((w >> 4) & 1) << 7));
}

void TSheet::SetOptions(uint8_t v)
{
    uint8_t* d = FRecords.WINDOW2Data();
    if (!d)
        return;
    // The word is rebuilt from this base, not merged with the old one: bits 5, 7 and 10 are always
    // set and other unmapped bits end up 0. For v = 0x23 the result is 0x04A7, which GetOptions
    // turns back into 0x23.
    uint16_t w = 0x04A0;
    w |= uint16_t(((v & 1) << 1) | (((v >> 1) & 1) << 2) | ((v >> 5) & 1) | (((v >> 6) & 1) << 3) |
                  (((v >> 7) & 1) << 4));
    d[0] = uint8_t(w);
    d[1] = uint8_t(w >> 8);
}

uint16_t TSheet::GetZoom() const
{
    const uint8_t* d = FRecords.WINDOW2Data();
    // The word at byte 12 needs a record of 14 bytes; a shorter one, or none, reads as 0.
    return d && RecordItemLength(d - 4) >= 14 ? uint16_t(d[12] | (d[13] << 8)) : 0;
}

uint16_t TSheet::GetZoomPreview() const
{
    const uint8_t* d = FRecords.WINDOW2Data();
    return d && RecordItemLength(d - 4) >= 12 ? uint16_t(d[10] | (d[11] << 8)) : 0;
}

// Each sheet is cleared while the whole list still stands, since its autofilter may call back into
// the container; only then are the sheets freed.
void TSheets::Clear()
{
    for (auto& s : FItems)
        s->Clear();
    FItems.clear();
}

void TSheets::ClearKeepOne()
{
    Clear();
    Add();
}

TSheet* TSheets::Add(bool flag)
{
    // Taken before the push, so it is the zero-based place of the new sheet. It stays right for
    // the sheet's life because sheets are only appended or removed all together.
    const int32_t number = Count();
    FItems.push_back(std::make_unique<TSheet>(this, FNextId++, flag));
    TSheet* s = FItems.back().get();
    if (FOwner) {
        // The rules' formulas decode and encode through the workbook's names and
        // sheets; the autofilter finds its _FilterDatabase name there and, once
        // cleared, takes its drop-down controls out of the sheet's drawing.
        TBIFF5* book = FOwner;
        TFormulaHandler* handler = &book->Formulas();
        s->DataValidations().SetFormulaHandler(handler);
        s->ConditionalFormats().SetFormulaHandler(handler);
        s->AutoFilters().SetNames(&handler->InternalNames(), number);
        // Asks for the drawings at call time: the container adds its first sheet before its
        // drawing reader exists, so a pointer captured here could be null.
        s->AutoFilters().DeleteControlById = [book, number](int32_t key) {
            if (TXLSDrawingReader* drawings = book->Drawings())
                drawings->DeleteControlById(number, key);
        };
    }
    return s;
}

int32_t TSheets::FindByName(const std::string& name) const
{
    const std::string up = UpperCase(name);
    for (size_t i = 0; i < FItems.size(); ++i)
        if (UpperCase(FItems[i]->GetName()) == up)
            return int32_t(i);
    return -1;
}

int32_t TSheets::IndexOf(const TBasicSheet* sheet) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == sheet)
            return int32_t(i);
    return -1;
}

// ---------------------------------------------------------------- container

TBIFF5::TBIFF5(TXc12Manager* manager) : FManager(manager), FSheets(this, manager)
{
    // The palette is shared by the whole process, so building a container overwrites whatever
    // colours were in it.
    InitBiffDefaultPalette();
    FSheets.Add();
    FDrawings = CreateXLSDrawingReader(*this);
}

// Members are destroyed in reverse order of declaration, which would take FDrawings and FFormulas
// before FSheets.
TBIFF5::~TBIFF5()
{
    // The sheets' autofilters reach into the names and the drawings when they
    // clear: the sheets go while both are still there.
    FSheets.Clear();
}

void TBIFF5::SetVersion(TExcelVersion version)
{
    FVersion = version;
    FRecordSize = version < xvExcel97 ? 2080 : kBiff8MaxRecordData;
}

// The sheets go before the formulas and drawings for the sake of their autofilters. The VBA holder
// is emptied but kept, so the choice made with SetKeepVBA survives, as do the file name, the
// callbacks and RawMode.
void TBIFF5::Clear()
{
    FGlobals.SetDefaultData();
    Blank = true;
    FSheets.ClearKeepOne();
    FStyles.Clear();
    FExtraObjects.Clear();
    FFileSharing.clear();
    FFormulas.Clear();
    if (FVBA)
        FVBA->Clear();
    VersionRead = xvNone;
    PasswordInUse.clear();
    if (FDrawings)
        FDrawings->Clear();
}

void TBIFF5::InsertPicture(const TXLSPictureAnchor& anchor, int32_t sheet, double col2Offset, double row2Offset)
{
    TBIFFPictureAnchor at;
    at.FileName = anchor.FileName;
    at.Col1 = anchor.Col1;
    at.Col1Offset = anchor.Col1Offset;
    at.Row1 = anchor.Row1;
    at.Row1Offset = anchor.Row1Offset;
    at.Col2 = anchor.Col2;
    at.Row2 = anchor.Row2;
    if (!InsertBIFFPicture(this, at, sheet, col2Offset, row2Offset))
        throw std::runtime_error("Can not insert a picture: no drawing library is registered");
}

// Switching on twice keeps the existing holder and its contents. Switching off frees it, after
// which a pointer obtained from VBA() is invalid.
void TBIFF5::SetKeepVBA(bool keep)
{
    if (keep && !FVBA)
        FVBA = std::make_unique<TXLSVBA>();
    else if (!keep)
        FVBA.reset();
}

void TBIFF5::LoadFromFile()
{
    LoadFromStream(nullptr);
    VersionRead = FVersion;
}

void TBIFF5::LoadFromStream(std::string* bytes)
{
    Clear();
    // Clear leaves one default sheet; it goes too, so that the sheets the reader adds start at
    // index 0.
    FSheets.Clear();
    Warnings.clear();
    // The names are taken as the file has them while it loads; a taken name is
    // refused once it is read.
    TInternalNames& names = FFormulas.InternalNames();
    names.BeginUpdate();
    // Ends the update on every way out, exceptions included.
    struct TEndUpdate {
        TInternalNames& Names;
        ~TEndUpdate() { Names.EndUpdate(); }
    } endUpdate{names};
    try {
        TXLSReadII reader(*this);
        reader.RawMode = RawMode;
        reader.Read(bytes);
        if (FManager)
            FFormulas.ResolveNames(FManager->GetWorkbook()->DefinedNames);
        if (FDrawings)
            FDrawings->AfterRead(Warnings);
        // Still inside the try, so an exception from the callback is handled like a failed read.
        if (OnAfterRead)
            OnAfterRead(*this);
    } catch (...) {
        // A failure before the first sheet was added would leave none; Clear puts one empty sheet
        // back before the error passes on.
        if (FSheets.Count() == 0)
            Clear();
        throw;
    }
    if (FSheets.Count() == 0)
        FSheets.Add();
    FGlobals.AfterRead();
    // Has to follow the read, which puts the DIMENSIONS records into the sheets' storage.
    for (int32_t i = 0; i < FSheets.Count(); ++i)
        FSheets.GetSheet(i)->ReadUsedArea();
    VersionRead = FVersion;
}

void LoadXlsWorkbook(const std::string& fileName, std::string* bytes, TXc12Manager& book,
                     std::vector<std::string>& warnings, std::unique_ptr<TBIFF5>* keep)
{
    // The password given for the file outlives the model's reset.
    const std::string password = book.Password;
    book.Clear();
    book.Password = password;
    book.BeginLoad();
    auto held = std::make_unique<TBIFF5>(&book);
    TBIFF5& xls = *held;
    xls.SetFilename(fileName);
    // An import reads values: the VBA project and the raw drawing records are
    // not needed, so neither is kept.
    xls.SaveVBA = false;
    xls.RawMode = false;
    try {
        xls.LoadFromStream(bytes);
    } catch (const std::exception& e) {
        // The container is freed when the exception leaves this function, so its warnings are
        // handed over first.
        warnings.insert(warnings.end(), xls.Warnings.begin(), xls.Warnings.end());
        book.Clear();
        throw std::runtime_error("Can not read the workbook \"" + fileName + "\"\n" + e.what());
    }
    warnings.insert(warnings.end(), xls.Warnings.begin(), xls.Warnings.end());
    if (TXLSDrawingReader* drawings = xls.Drawings()) {
        // Notes become comments, pictures enter the sheets' drawings; a
        // failure here costs the drawings, never the cells.
        try {
            drawings->CopyToModel(book, warnings);
        } catch (const std::exception& e) {
            warnings.push_back(std::string("The drawing objects are not copied into the workbook: ") + e.what());
        }
    }
    book.EndLoad();
    // Reached only after a successful load; on a failure the caller's pointer is left untouched.
    if (keep)
        *keep = std::move(held);
}
