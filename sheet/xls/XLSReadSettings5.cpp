// Workbook and sheet settings records of the BIFF record reader: calculation and
// workbook properties, the workbook view, protection, the sheet's format, outline
// and page-setup properties, print options, margins, page breaks, views, panes,
// selections, tab colour, enhanced protection and hyperlinks, into the model.
//
// The record loop (XLSReadII5.cpp) decides what stays raw and where placeholders
// go; these handlers only fill the model. Every count or length a record states is
// checked against the record before it is used: a record that claims more than it
// holds ends with a warning and stays raw.
#include "sheet/xls/XLSReadII5.h"

#include "sheet/model/Xc12DataWorkbook5.h"
#include "sheet/model/Xc12DataWorksheet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_Utils5.h"

#include <cstring>
#include <stdexcept>

namespace {

// Puts the low byte first whatever the host's byte order: 0x34 0x12 gives 0x1234. It checks no
// length, so the caller must know that two bytes are there.
uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before the shift; a top byte of 0x80 or more shifted by 24 as a plain
    // int would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

double F64(const uint8_t* p)
{
    double d;
    // Copied because a double inside a record need not be aligned; reading through a cast pointer
    // would be undefined.
    std::memcpy(&d, p, 8);
    return d;
}

// WINDOW2, PANE and SELECTION all fill this one view. Whichever arrives first creates it, and the
// later ones find it here.
TXc12SheetView& FirstView(TXc12DataWorksheet& ws)
{
    if (ws.SheetViews.Count() == 0)
        ws.SheetViews.Add();
    return *ws.SheetViews.GetItems(0);
}

// A bounded reader over one record's data: every read checks what is left and
// raises a short text naming the field, which the caller turns into a warning.
class TFieldReader {
public:
    TFieldReader(const uint8_t* data, size_t length, size_t pos = 0) : FData(data), FLength(length), FPos(pos) {}
    size_t Pos() const { return FPos; }
    // The constructor accepts a start position beyond the data; without this test the unsigned
    // subtraction would wrap and Need would let reads through.
    size_t Left() const { return FPos <= FLength ? FLength - FPos : 0; }
    void Need(size_t n, const char* what) const
    {
        // Compares with what is left and does not add n to the position, since a huge length from
        // the record could overflow that sum.
        if (n > Left())
            throw std::runtime_error(std::string(what) + " runs past the record");
    }
    const uint8_t* Take(size_t n, const char* what)
    {
        // Checked before the position moves, so a failed read leaves the reader where it was. The
        // pointer returned leads into the record's own data and lasts no longer than that.
        Need(n, what);
        const uint8_t* p = FData + FPos;
        FPos += n;
        return p;
    }
    uint16_t Word(const char* what) { return U16(Take(2, what)); }
    uint32_t DWord(const char* what) { return U32(Take(4, what)); }
    // UTF-16 text of byteCount bytes (the count includes the closing NUL); the
    // characters before the first NUL.
    std::string Utf16Bytes(uint32_t byteCount, const char* what)
    {
        const uint8_t* p = Take(byteCount, what);
        return WideTextFromBytes(p, byteCount, int32_t(byteCount));
    }
    // A character count, then that many UTF-16 characters.
    std::string CountedUtf16(const char* what)
    {
        const uint32_t chars = DWord(what);
        // Halves what is left instead of doubling the count: 0x80000001 characters times 2 wraps
        // to 2 in 32 bits and would pass a check on bytes.
        if (chars > Left() / 2)
            throw std::runtime_error(std::string(what) + " runs past the record");
        return Utf16Bytes(chars * 2, what);
    }

private:
    const uint8_t* FData;
    size_t FLength;
    size_t FPos;
};

// Class ids of the hyperlink monikers (MS-OSHARED), as stored.
const uint8_t kURLMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

} // namespace

// ---------------------------------------------------------------- globals and sheet settings

void TXLSReadII::ReadSettings(const TRecord& r)
{
    const uint8_t* d = r.Data;
    const size_t n = r.Length;
    // A negative FBoundIndex means the workbook globals are being read. Several record ids occur
    // in both places, and this decides whether the workbook or the sheet receives the value.
    const bool inGlobals = FBoundIndex < 0;
    TXc12DataWorkbook& wb = *FManager.GetWorkbook();
    TXc12CalcPr& calc = wb.CalcPr;
    // Sets the flag only for a stored value of exactly 1, and other values clear it. A record
    // shorter than two bytes leaves the model's value alone.
    auto word = [&](bool& flag) {
        if (n >= 2)
            flag = U16(d) == 1;
    };
    switch (r.Id) {
    // Calculation properties.
    case 0x000C: // CALCCOUNT
        if (n >= 2)
            calc.IterateCount = U16(d);
        return;
    case 0x000D: // CALCMODE
        if (n >= 2) {
            const int16_t mode = int16_t(U16(d));
            // The mode is signed: 0xFFFF reads as -1 and becomes 2 in the model, while 0 and 1
            // pass through. Other values leave the mode as it was.
            if (mode == -1)
                calc.CalcMode = 2;
            else if (mode == 0 || mode == 1)
                calc.CalcMode = uint8_t(mode);
        }
        return;
    case 0x000E: // PRECISION
        word(calc.FullPrecision);
        return;
    case 0x000F: // REFMODE: 1 A1, 0 R1C1
        // The model counts the other way round: 0 stands for A1 and 1 for R1C1.
        if (n >= 2)
            calc.RefMode = U16(d) == 0 ? 1 : 0;
        return;
    case 0x0010: // DELTA
        if (n >= 8)
            calc.IterateDelta = F64(d);
        return;
    case 0x0011: // ITERATION
        word(calc.Iterate);
        return;
    case 0x005F: // SAVERECALC
        word(calc.CalcOnSave);
        return;
    // Workbook properties and protection.
    case 0x0040: // BACKUP
        word(wb.WorkbookPr.BackupFile);
        return;
    case 0x00DA: // BOOKBOOL: bit 0 says external values are NOT saved
        if (n >= 2) {
            const uint16_t v = U16(d);
            wb.WorkbookPr.SaveExternalLinkValues = (v & 1) == 0;
            // The link update mode lies in bits 5 and 6. For v = 0x0041 bit 0 turns saving of
            // external values off, and (0x41 >> 5) & 3 gives mode 2.
            wb.WorkbookPr.UpdateLinks = uint8_t((v >> 5) & 3);
        }
        return;
    case 0x01B7: // REFRESHALL
        word(wb.WorkbookPr.RefreshAllConnections);
        return;
    case 0x0019: // WINDOWPROTECT
        if (inGlobals)
            word(wb.WorkbookProtection.LockWindows);
        return;
    case 0x0012: // PROTECT: a sheet's protection flag (the record itself stays raw)
        // Unlike the flags read through word, a nonzero value of whatever size counts as protected
        // here.
        if (!inGlobals && FWs && n >= 2)
            FWs->SheetProtection.Sheet = U16(d) != 0 ? 1 : 0;
        return;
    case 0x0013: // PASSWORD: the workbook's in the globals, else the sheet's
        if (n < 2)
            return;
        if (inGlobals)
            wb.WorkbookProtection.WorkbookPassword = U16(d);
        else if (FWs)
            FWs->SheetProtection.Password = U16(d);
        return;
    case 0x003D: { // WINDOW1
        // The last field read, the tab ratio, ends at byte 18, so this one length check covers the
        // fixed offsets below.
        if (!inGlobals || FVersion < xvExcel97 || n < 18)
            return;
        // The first book view is reused if it exists, so a second WINDOW1 overwrites the values
        // and adds no view.
        if (wb.BookViews.Count() == 0)
            wb.BookViews.Add();
        TXc12BookView& v = *wb.BookViews.GetItems(0);
        v.XWindow = U16(d);
        v.YWindow = U16(d + 2);
        v.WindowWidth = U16(d + 4);
        v.WindowHeight = U16(d + 6);
        const uint16_t options = U16(d + 8);
        v.ActiveTab = U16(d + 10);
        v.FirstSheet = U16(d + 12);
        v.TabRatio = U16(d + 16);
        v.Visibility = options & 1;
        v.Minimized = (options & 2) != 0;
        v.ShowHorizontalScroll = (options & 8) != 0;
        v.ShowVerticalScroll = (options & 16) != 0;
        v.ShowSheetTabs = (options & 32) != 0;
        v.AutoFilterDateGrouping = true;
        return;
    }
    case 0x005B: { // FILESHARING: read-only recommended, reservation password, user
        if (n < 6)
            return;
        TXc12FileSharing& fs = wb.FileSharing;
        fs.ReadOnlyRecommended = U16(d) == 1;
        fs.ReservationPassword = U16(d + 2);
        const int32_t chars = U16(d + 4);
        // The stored count is in characters. From Excel 97 on it goes to the decoder along with
        // the bytes available; before that a character takes one byte, so the count is simply cut
        // to what the record holds.
        if (FVersion >= xvExcel97)
            fs.UserName = BiffBufferToString(d + 6, n - 6, chars);
        else
            fs.UserName = Text8(d + 6, std::min<size_t>(size_t(chars), n - 6));
        return;
    }
    default:
        break;
    }
    // The records below belong to a worksheet and write through FWs, also in the helper methods,
    // which do not test it again. This return is what guarantees them a sheet.
    if (inGlobals || !FWs || FVersion < xvExcel50)
        return;
    TXc12DataWorksheet& ws = *FWs;
    switch (r.Id) {
    case 0x0055: // DEFCOLWIDTH
        if (n >= 2)
            ws.SheetFormatPr.DefaultColWidth = U16(d);
        return;
    case 0x0225: // DEFAULTROWHEIGHT (twips, as stored)
        if (n >= 4)
            ws.SheetFormatPr.DefaultRowHeight = U16(d + 2);
        return;
    case 0x0081: { // WSBOOL
        if (n < 2)
            return;
        const uint16_t v = U16(d);
        // For v = 0x04C1 automatic page breaks, summary below and summary right come out true,
        // while fit to page (0x0100) and apply styles (0x0020) come out false.
        ws.SheetPr.PageSetupPr.AutoPageBreaks = (v & 0x0001) != 0;
        ws.SheetPr.PageSetupPr.FitToPage = (v & 0x0100) != 0;
        ws.SheetPr.OutlinePr.ApplyStyles = (v & 0x0020) != 0;
        ws.SheetPr.OutlinePr.SummaryBelow = (v & 0x0040) != 0;
        ws.SheetPr.OutlinePr.SummaryRight = (v & 0x0080) != 0;
        return;
    }
    case 0x0014: // HEADER
    case 0x0015: { // FOOTER
        if (n == 0)
            return;
        std::string text;
        if (FVersion >= xvExcel97) {
            // The character count takes two bytes, and the string after it needs at least its
            // option byte.
            if (n < 3)
                return;
            text = BiffBufferToString(d + 2, n - 2, U16(d));
        } else {
            // The older form has a one-byte length, cut here to the bytes that follow it.
            text = Text8(d + 1, std::min<size_t>(d[0], n - 1));
        }
        // The fifth and sixth texts, the ones the xlsx reader fills from
        // firstHeader and firstFooter.
        (r.Id == 0x0014 ? ws.HeaderFooter.FirstHeader : ws.HeaderFooter.FirstFooter) = std::move(text);
        return;
    }
    case 0x0026: case 0x0027: case 0x0028: case 0x0029: { // LEFT/RIGHT/TOP/BOTTOMMARGIN
        if (n < 8)
            return;
        // The four ids are consecutive, so the id minus 0x0026 is the index, and the array must
        // keep this order: 0x0028 gives 2, the top margin.
        double* margins[4] = {&ws.PageMargins.Left, &ws.PageMargins.Right, &ws.PageMargins.Top,
                              &ws.PageMargins.Bottom};
        *margins[r.Id - 0x0026] = F64(d);
        return;
    }
    case 0x00A1: // SETUP
        ReadPageSetup(r);
        return;
    case 0x002A: // PRINTHEADERS
        if (n >= 2)
            ws.PrintOptions.Headings = U16(d) == 1;
        return;
    case 0x002B: // PRINTGRIDLINES
        if (n >= 2)
            ws.PrintOptions.GridLines = U16(d) == 1;
        return;
    case 0x0082: // GRIDSET
        if (n >= 2)
            ws.PrintOptions.GridLinesSet = U16(d) == 1;
        return;
    case 0x0083: // HCENTER
        if (n >= 2)
            ws.PrintOptions.HorizontalCentered = U16(d) == 1;
        return;
    case 0x0084: // VCENTER
        if (n >= 2)
            ws.PrintOptions.VerticalCentered = U16(d) == 1;
        return;
    case 0x001A: // VERTICALPAGEBREAKS
    case 0x001B: // HORIZONTALPAGEBREAKS
        ReadPageBreaks(r);
        return;
    case 0x023E: // WINDOW2
        ReadWindow2(r);
        return;
    case 0x0041: { // PANE
        if (n < 9) {
            Warn("Sheet \"" + ws.Name + "\": a PANE record of " + std::to_string(n) + " bytes is too short; it is kept as it stands");
            FKeepRaw = true;
            return;
        }
        TXc12Pane& p = FirstView(ws).Pane;
        p.ActivePane = d[8] <= 3 ? d[8] : 3;
        // A frozen pane counts columns and rows; a split one measures twips.
        const bool frozen = p.State != 0;
        p.XSplit = frozen ? U16(d) : U16(d) / 20.0;
        p.YSplit = frozen ? U16(d + 2) : U16(d + 2) / 20.0;
        // The record holds the row before the column, while the cell helper takes the column
        // first, so the offsets appear swapped.
        p.TopLeftCell = MakeCellAreaRec(U16(d + 6), U16(d + 4));
        p.Excel97 = 1;
        return;
    }
    case 0x001D: // SELECTION
        ReadSelection(r);
        return;
    case 0x0862: // SHEETEXT
        if (n < 20)
            return;
        if (FSheet)
            FSheet->TabColor = d[16];
        ws.SheetPr.TabColor = IndexedColor(int(U32(d + 16) & 0x7F));
        return;
    case 0x0867: { // FEATHDR of the sheet's enhanced protection
        // The word at offset 12 names the feature the header describes; headers with a value other
        // than 2 leave the protection flags untouched.
        if (n < 23 || U16(d + 12) != 2)
            return;
        // The record's bits allow an action; the model's flags protect against it.
        const uint16_t allow = U16(d + 19);
        // The position in this array is the bit number in the record, so the order must not
        // change.
        uint8_t* flags[15] = {&ws.SheetProtection.Objects,          &ws.SheetProtection.Scenarios,
                              &ws.SheetProtection.FormatCells,      &ws.SheetProtection.FormatColumns,
                              &ws.SheetProtection.FormatRows,       &ws.SheetProtection.InsertColumns,
                              &ws.SheetProtection.InsertRows,       &ws.SheetProtection.InsertHyperlinks,
                              &ws.SheetProtection.DeleteColumns,    &ws.SheetProtection.DeleteRows,
                              &ws.SheetProtection.SelectLockedCells, &ws.SheetProtection.Sort,
                              &ws.SheetProtection.AutoFilter,       &ws.SheetProtection.PivotTables,
                              &ws.SheetProtection.SelectUnlockedCells};
        // With allow = 0x0004 only bit 2 is set: FormatCells becomes 0, not protected, and the
        // other fourteen flags become 1.
        for (int i = 0; i < 15; ++i)
            *flags[i] = ((allow >> i) & 1) ? 0 : 1;
        return;
    }
    default:
        return;
    }
}

// SETUP (0x00A1): paper, scale, fit, options, resolutions, header and footer margins.
void TXLSReadII::ReadPageSetup(const TRecord& r)
{
    const uint8_t* d = r.Data;
    // The copies field ends at byte 34, so a shorter record is refused as a whole before a field
    // is set.
    if (r.Length < 34) {
        Warn("Sheet \"" + FWs->Name + "\": a SETUP record of " + std::to_string(r.Length) +
             " bytes is too short; its page setup is left at the defaults");
        return;
    }
    TXc12PageSetup& s = FWs->PageSetup;
    const uint16_t options = U16(d + 10);
    s.PaperSize = U16(d);
    s.Scale = U16(d + 2);
    // Signed, so a stored 0xFFFF becomes page -1, not 65535.
    s.FirstPageNumber = int16_t(U16(d + 4));
    s.FitToWidth = U16(d + 6);
    s.FitToHeight = U16(d + 8);
    s.HorizontalDpi = U16(d + 12);
    s.VerticalDpi = U16(d + 14);
    FWs->PageMargins.Header = F64(d + 16);
    FWs->PageMargins.Footer = F64(d + 24);
    s.Copies = U16(d + 32);
    s.PageOrder = options & 1;
    s.Orientation = (options & 2) ? 1 : 2;
    s.BlackAndWhite = (options >> 3) & 1;
    s.Draft = (options >> 4) & 1;
    // Bit 0x20 turns comment printing on, and bit 0x200 then chooses between 2 and 1. Without bit
    // 0x20 the result is 0, whatever bit 0x200 says.
    s.CellComments = (options & 0x20) == 0 ? 0 : (options & 0x200) ? 2 : 1;
    s.Errors = uint8_t((options >> 10) & 3);
    // Comes after the assignments above because it has to overwrite them. The page number, the fit
    // counts, the margins and the other option bits keep the record's values.
    if (options & 4) {
        // The printer-dependent fields are not valid: the defaults stand in.
        s.PaperSize = 9;
        s.Scale = 100;
        s.HorizontalDpi = s.VerticalDpi = 600;
        s.Copies = 1;
        s.Orientation = 1;
    }
}

// HORIZONTALPAGEBREAKS (0x001B) and VERTICALPAGEBREAKS (0x001A).
void TXLSReadII::ReadPageBreaks(const TRecord& r)
{
    const uint8_t* d = r.Data;
    if (r.Length < 2)
        return;
    const bool v8 = FVersion >= xvExcel97;
    // From Excel 97 on an entry is three words, the break and its two limits; before that it is
    // the break alone.
    const size_t each = v8 ? 6 : 2;
    size_t count = U16(d);
    // A 20-byte Excel 97 record that claims 5 breaks would need 2 + 6 * 5 = 32 bytes, so the count
    // drops to (20 - 2) / 6 = 3 and those three are still read.
    if (2 + each * count > r.Length) {
        Warn("Sheet \"" + FWs->Name + "\": a page-break record lists " + std::to_string(count) + " breaks but holds " +
             std::to_string((r.Length - 2) / each) + "; the rest are left out");
        count = (r.Length - 2) / each;
    }
    TXc12PageBreaks& list = r.Id == 0x001B ? FWs->RowBreaks : FWs->ColBreaks;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = d + 2 + each * i;
        TXc12Break* b = list.Add();
        // The model's number is one less than the stored one: 10 becomes 9.
        b->Id = int32_t(U16(p)) - 1;
        if (v8) {
            b->Min = int32_t(U16(p + 2)) - 1;
            b->Max = int32_t(U16(p + 4)) - 1;
        } else {
            // The older record states no limits, so the break spans the full range.
            b->Min = 0;
            b->Max = 0xFFFF;
        }
    }
}

// WINDOW2 (0x023E): the first sheet view.
void TXLSReadII::ReadWindow2(const TRecord& r)
{
    if (r.Length < 10) {
        Warn("Sheet \"" + FWs->Name + "\": a WINDOW2 record of " + std::to_string(r.Length) +
             " bytes is too short; its view is left at the defaults");
        return;
    }
    // The BIFF5 record ends after the header colour; the rest reads as 0.
    uint8_t d[18] = {};
    // The copy is capped at the buffer's size and the buffer starts zeroed, so the fixed offsets
    // below can be read for records of ten bytes as well as for longer ones; an absent zoom comes
    // out as 0.
    std::memcpy(d, r.Data, std::min<size_t>(r.Length, sizeof d));
    if (FVersion < xvExcel97)
        std::memset(d + 10, 0, sizeof d - 10);
    TXc12SheetView& v = FirstView(*FWs);
    const uint16_t options = U16(d);
    v.TopLeftCell = MakeCellAreaRec(U16(d + 4), U16(d + 2));
    // BIFF5 stores an RGB header colour there, not a palette index.
    if (FVersion >= xvExcel97)
        v.ColorId = int32_t(U32(d + 6));
    v.ZoomScaleNormal = U16(d + 12);
    // The zoom of the page-break preview.
    v.ZoomScaleSheetLayoutView = U16(d + 10);
    v.ShowFormulas = options & 1;
    v.ShowGridLines = (options >> 1) & 1;
    v.ShowRowColHeaders = (options >> 2) & 1;
    v.ShowZeros = (options >> 4) & 1;
    v.DefaultGridColor = (options >> 5) & 1;
    v.RightToLeft = (options >> 6) & 1;
    v.ShowOutlineSymbols = (options >> 7) & 1;
    v.TabSelected = (options >> 9) & 1;
    // ReadSettings consults this state when the PANE record arrives, to tell counts of columns and
    // rows from twips.
    if (options & 0x0008)
        v.Pane.State = 1; // frozen
    if (options & 0x0800)
        FWs->CustomSheetViews.Add()->View = 1;
}

// SELECTION (0x001D): one selection of the first sheet view with its areas.
void TXLSReadII::ReadSelection(const TRecord& r)
{
    const uint8_t* d = r.Data;
    // The count is read only once the record is known to reach it; a shorter one gives 0 and is
    // caught by the length test that follows.
    const size_t count = r.Length >= 9 ? U16(d + 7) : 0;
    // An area takes six bytes after the nine fixed ones, so two areas need 9 + 6 * 2 = 21 bytes.
    if (r.Length < 9 || 9 + 6 * count > r.Length) {
        Warn("Sheet \"" + FWs->Name + "\": a SELECTION record of " + std::to_string(r.Length) + " bytes " +
             (r.Length < 9 ? std::string("is too short") : "lists " + std::to_string(count) + " areas, more than it holds") +
             "; it is kept as it stands");
        // Asks the record loop to keep the record. The return comes before a selection is added,
        // so the model gets nothing from it.
        FKeepRaw = true;
        return;
    }
    TXc12Selection* s = FirstView(*FWs).Selections.Add();
    s->Pane = d[0] <= 3 ? d[0] : 3;
    s->ActiveCell = MakeCellAreaRec(U16(d + 3), U16(d + 1));
    s->ActiveCellId = U16(d + 5);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* a = d + 9 + 6 * i;
        // Rows are stored as words but columns as single bytes, which makes six bytes an area.
        const int32_t r1 = U16(a), r2 = U16(a + 2), c1 = a[4], c2 = a[5];
        // A new selection may already hold an area of its own; the first stored one replaces it,
        // so that it does not remain as an extra area in front.
        if (i == 0 && s->Refs.Count() > 0)
            s->Refs.GetItems(0)->SetArea(c1, r1, c2, r2);
        else
            s->Refs.AddArea(c1, r1, c2, r2);
    }
}

// ---------------------------------------------------------------- hyperlinks

// HLINK (0x01B8) and the HLINKTOOLTIP (0x0800) right after it.
void TXLSReadII::HandleHyperlink(const TRecord& r)
{
    // From here on this method decides what is stored, through keepRaw, since the tooltip record
    // has to go the same way as its link.
    FKeepRaw = false;
    TRecord tip;
    bool hasTip = false;
    uint16_t next;
    if (PeekId(next) && next == 0x0800) {
        ++FRecordNumber;
        NextRecord(tip);
        hasTip = true;
    }
    // Stores the link before its tooltip, the order in which they were read, so the pair stays
    // adjacent.
    auto keepRaw = [&] {
        FStorage->Add(MakeRecordHeader(r.Id, r.Length), r.Data);
        if (hasTip)
            FStorage->Add(MakeRecordHeader(tip.Id, tip.Length), tip.Data);
    };
    if (!FWs) {
        keepRaw();
        return;
    }
    // Filled apart from the sheet: a read that throws halfway then leaves no partial hyperlink in
    // FWs->Hyperlinks.
    auto link = std::make_unique<TXc12Hyperlink>();
    try {
        TFieldReader in(r.Data, r.Length);
        // The 32 bytes begin with the cell range, rows before columns, and end with the flags at
        // offset 28; the bytes in between are not used.
        const uint8_t* head = in.Take(32, "The hyperlink's header");
        const uint16_t r1 = U16(head), r2 = U16(head + 2), c1 = U16(head + 4), c2 = U16(head + 6);
        link->Ref = MakeAreaRec(c1, r1, c2, r2);
        uint32_t flags = U32(head + 28);
        // Holds flags by reference, so the tests further down see the bits that are cleared after
        // the moniker check.
        auto bit = [&flags](int n) { return ((flags >> n) & 1) != 0; };
        const bool special = bit(5) || bit(6);
        // The order of the tests matters. Bits 0 and 1 give 1, bit 0 alone gives 2, bits 0, 1 and
        // 8 give 3, and bit 3 gives 4 when none of these fits. Flags 0x17 (bits 0, 1, 2 and 4)
        // make kind 1 with a display name; 0x08 makes kind 4. With no match the kind stays 0.
        int kind = 0;
        if (!special && !bit(8) && bit(0) && bit(1))
            kind = 1;
        else if (!special && !bit(8) && bit(0))
            kind = 2;
        else if (!special && bit(0) && bit(1) && bit(8))
            kind = 3;
        else if (bit(3))
            kind = 4;
        link->HyperlinkType = uint8_t(kind);
        // Starts as the kind and is replaced by what the class id says, because the flags and the
        // moniker can differ: a link of kind 1 may carry a file moniker. HyperlinkType keeps the
        // first, HyperlinkEnc the second.
        int moniker = kind;
        // A link of kind 0 has none of its texts read; it still reaches the sheet with its range
        // and tooltip.
        if (kind != 0) {
            // A moniker right at the start has no display or frame name before it.
            if (in.Left() >= 16 &&
                (std::memcmp(r.Data + 32, kURLMoniker, 16) == 0 || std::memcmp(r.Data + 32, kFileMoniker, 16) == 0))
                flags &= ~uint32_t(0x94);
            // The optional parts follow one another without offsets, so they must be read in
            // exactly this order: display name, frame name, moniker, location.
            if (bit(4))
                link->Display = in.CountedUtf16("The hyperlink's display name");
            // The model does not take the frame name, but it must be read to bring the position to
            // the moniker.
            if (bit(7))
                (void)in.CountedUtf16("The hyperlink's frame name");
            // Kinds 3 and 4 carry no class id: the first has its address as counted text, the
            // second just a location.
            if (kind == 1 || kind == 2) {
                const uint8_t* clsid = in.Take(16, "The hyperlink's moniker");
                if (std::memcmp(clsid, kURLMoniker, 16) == 0)
                    moniker = 1;
                else if (std::memcmp(clsid, kFileMoniker, 16) == 0)
                    moniker = 2;
                else
                    throw std::runtime_error("its moniker is of an unknown class");
            }
            if (moniker == 1 && kind != 3) {
                // This length is in bytes, unlike the character counts of the other texts, so it
                // goes to Utf16Bytes undoubled.
                const uint32_t bytes = in.DWord("The hyperlink's URL");
                link->SetAddress(in.Utf16Bytes(bytes, "The hyperlink's URL"));
            } else if (moniker == 2 && kind != 3) {
                const uint16_t up = in.Word("The hyperlink's file moniker");
                const uint32_t pathLength = in.DWord("The hyperlink's file path");
                const uint8_t* path = in.Take(pathLength, "The hyperlink's file path");
                in.Take(24, "The hyperlink's file moniker");
                const uint32_t unicodeSize = in.DWord("The hyperlink's file moniker");
                // Checked before the inner reader is built on that block. The position of in does
                // not move yet, so in.Pos() below is still the block's start.
                in.Need(unicodeSize, "The hyperlink's Unicode file path");
                std::string address;
                if (unicodeSize > 0) {
                    // Limited to the block, so a path length inside it that is too large raises an
                    // error and does not reach into the location that follows.
                    TFieldReader u(r.Data + in.Pos(), unicodeSize);
                    const uint32_t bytes = u.DWord("The hyperlink's Unicode file path");
                    u.Take(2, "The hyperlink's Unicode file path");
                    const uint8_t* p = u.Take(bytes, "The hyperlink's Unicode file path");
                    address = WideTextFromBytes(p, bytes, int32_t(bytes));
                } else {
                    // The 8-bit path ends with a zero byte; the file's code page decodes it.
                    size_t len = 0;
                    // The bound on pathLength also ends the search when the path has no zero byte.
                    while (len < pathLength && path[len] != 0)
                        ++len;
                    address = FCodepage.ToUtf8(std::string_view(reinterpret_cast<const char*>(path), len));
                }
                // Skips the whole block by its stated size, however much of it the inner reader
                // used, so the location is read from the right place.
                in.Take(unicodeSize, "The hyperlink's Unicode file path");
                std::string prefix;
                // Puts back the parent steps, which are stored as a number: up = 2 with the path
                // docs\a.xls gives ..\..\docs\a.xls.
                for (uint16_t i = 0; i < up; ++i)
                    prefix += "..\\";
                link->SetAddress(prefix + address);
            } else if (kind == 3) {
                link->SetAddress(in.CountedUtf16("The hyperlink's address"));
            }
            if (bit(3)) {
                link->Location = in.CountedUtf16("The hyperlink's location");
                // A link within the workbook has no other address, so the location serves as both.
                if (kind == 4)
                    link->SetAddress(link->Location);
            }
        }
        link->HyperlinkEnc = uint8_t(moniker);
    } catch (const std::exception& e) {
        Warn("Sheet \"" + FWs->Name + "\": a hyperlink at offset " + std::to_string(r.Offset) + " is left out: " +
             e.what() + "; it is kept as it stands");
        // Stores both records, the tooltip too, and returns before the sheet's list is touched, so
        // the link exists either raw or in the model, not in both.
        keepRaw();
        return;
    }
    // The text starts after ten bytes of fixed fields; a tooltip record with nothing beyond them
    // adds no text, and the link is still taken.
    if (hasTip && tip.Length > 10)
        link->Tooltip = WideTextFromBytes(tip.Data + 10, tip.Length - 10u, int32_t(tip.Length - 10u));
    // The list creates the item, so the finished values are handed over field by field, a step
    // reached only when the whole record was read.
    TXc12Hyperlink* added = FWs->Hyperlinks.Add();
    added->HyperlinkType = link->HyperlinkType;
    added->HyperlinkEnc = link->HyperlinkEnc;
    added->Display = std::move(link->Display);
    added->Location = std::move(link->Location);
    added->Ref = link->Ref;
    added->Tooltip = std::move(link->Tooltip);
    added->SetAddress(link->Address);
}
