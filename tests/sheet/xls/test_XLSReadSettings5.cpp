// Workbook and sheet settings records into the model, over hand-built BIFF streams:
// calculation, workbook properties, view and protection; sheet format, outline and
// page setup, margins, breaks, views with frozen and split panes, selections, tab
// colour, enhanced protection and hyperlinks; records that claim more than they
// hold end with a warning and stay raw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/XLSRecordStorage5.h"

namespace {

// The length is kept in 16 bits, so the data must stay below 65,536 bytes.
std::string Rec(uint16_t id, const std::string& data = "")
{
    return std::string{char(id & 0xFF), char(id >> 8), char(data.size() & 0xFF), char(data.size() >> 8)} + data;
}
std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }
// Takes the bytes in host order, so it relies on a little-endian host.
std::string F64(double v)
{
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}
// UTF-16LE of an ASCII text, with the closing NUL when asked.
std::string W(const std::string& ascii, bool nul = true)
{
    // A zero high byte is added to each character, which is right for ASCII only.
    std::string s;
    for (char c : ascii)
        s += std::string{c, '\0'};
    return nul ? s + std::string(2, '\0') : s;
}

std::string Bof(uint16_t type, uint16_t version)
{
    return Rec(0x0809, U16(version) + U16(type) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(6));
}

// A stream of the given BIFF version (0x0600 BIFF8, 0x0500 BIFF5): globals, then one
// worksheet per body.
std::string Book(const std::string& globals, const std::vector<std::string>& sheets, uint16_t version = 0x0600)
{
    // BIFF8 has a flag byte between the name's length and its characters, BIFF5 has none. An entry
    // is equally long whatever offset it carries, so entry(i, 0) serves to measure it.
    auto entry = [&](size_t i, size_t at) {
        const std::string name = "S" + std::to_string(i + 1);
        return Rec(0x0085, U32(uint32_t(at)) + char(0) + char(0) + char(name.size()) +
                               (version >= 0x0600 ? std::string(1, '\0') : "") + name);
    };
    // The sheet list gives each substream's offset, as writers do.
    size_t at = Bof(0x0005, version).size() + globals.size() + Rec(0x000A).size();
    // The sum so far covers the globals with their end record; the entries bring it to the start
    // of the first sheet. Two empty BIFF8 sheets and no globals give 20 + 4 + 14 + 14 = 52.
    for (size_t i = 0; i < sheets.size(); ++i)
        at += entry(i, 0).size();
    std::string s = Bof(0x0005, version) + globals;
    for (size_t i = 0; i < sheets.size(); ++i) {
        s += entry(i, at);
        // Steps over one substream, so the second sheet of that example starts at 52 + 20 + 4 =
        // 76. The parts added here must match what the last loop writes.
        at += Bof(0x0010, version).size() + sheets[i].size() + Rec(0x000A).size();
    }
    s += Rec(0x000A);
    for (const auto& body : sheets)
        s += Bof(0x0010, version) + body + Rec(0x000A);
    return s;
}

// Errors, Book and Xls must stay in this order, since each of the latter two is given the address
// of the one before it.
struct TLoad {
    TXLSErrorManager Errors;
    TXc12Manager Book{&Errors};
    TBIFF5 Xls{&Book};
    std::string Error;

    explicit TLoad(std::string bytes)
    {
        try {
            Xls.LoadFromStream(&bytes);
        } catch (const std::exception& e) {
            Error = e.what();
        }
    }
    TXc12DataWorksheet& Ws(int i = 0) { return *Book.GetWorksheets()->GetItems(i); }
    TXc12DataWorkbook& Wb() { return *Book.GetWorkbook(); }
    bool Warned(const std::string& part) const
    {
        for (const auto& w : Xls.Warnings)
            if (w.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Raw records of a sheet's storage with this id.
    int RawCount(int sheet, uint16_t id)
    {
        // The header is kept with the raw record, so the id is its first two bytes, low byte
        // first.
        int n = 0;
        TBaseRecordStorage& s = Xls.GetSheet(sheet)->Records();
        for (int32_t i = 0; i < s.Count(); ++i) {
            const uint8_t* b = s.GetItems(i);
            if (uint16_t(b[0] | (b[1] << 8)) == id)
                ++n;
        }
        return n;
    }
};

TEST(XLSSettings, WorkbookCalculationViewAndProtection)
{
    const std::string globals =
        Rec(0x000C, U16(250)) + Rec(0x000D, U16(0xFFFF)) + Rec(0x000E, U16(0)) + Rec(0x000F, U16(0)) +
        Rec(0x0010, F64(0.25)) + Rec(0x0011, U16(1)) + Rec(0x005F, U16(0)) + Rec(0x0040, U16(1)) +
        Rec(0x00DA, U16(0x0041)) + Rec(0x01B7, U16(1)) + Rec(0x0019, U16(1)) + Rec(0x0013, U16(0xCE4B)) +
        // WINDOW1: x 120, y 45, 16000 x 9000, hidden + vertical scroll + tabs, tab 2, first 1, ratio 450.
        Rec(0x003D, U16(120) + U16(45) + U16(16000) + U16(9000) + U16(0x0031) + U16(2) + U16(1) + U16(1) + U16(450)) +
        // FILESHARING: read-only recommended, password hash, user "Ann".
        Rec(0x005B, U16(1) + U16(0x1234) + U16(3) + '\0' + "Ann");
    TLoad l(Book(globals, {""}));
    ASSERT_EQ(l.Error, "");
    const TXc12CalcPr& c = l.Wb().CalcPr;
    EXPECT_EQ(c.IterateCount, 250);
    EXPECT_EQ(c.CalcMode, 2); // -1: automatic except tables
    EXPECT_FALSE(c.FullPrecision);
    // The record holds 0 for R1C1, while the model uses 1 for it.
    EXPECT_EQ(c.RefMode, 1); // R1C1
    EXPECT_DOUBLE_EQ(c.IterateDelta, 0.25);
    EXPECT_TRUE(c.Iterate);
    EXPECT_FALSE(c.CalcOnSave);
    const TXc12WorkbookPr& p = l.Wb().WorkbookPr;
    EXPECT_TRUE(p.BackupFile);
    EXPECT_FALSE(p.SaveExternalLinkValues); // BOOKBOOL bit 0: external values not saved
    // BOOKBOOL is 0x0041: besides bit 0, bit 6 is set, and bits 5 and 6 read as one number give 2.
    EXPECT_EQ(p.UpdateLinks, 2);
    EXPECT_TRUE(p.RefreshAllConnections);
    EXPECT_TRUE(l.Wb().WorkbookProtection.LockWindows);
    EXPECT_EQ(l.Wb().WorkbookProtection.WorkbookPassword, 0xCE4B);
    ASSERT_EQ(l.Wb().BookViews.Count(), 1);
    const TXc12BookView& v = *l.Wb().BookViews[0];
    EXPECT_EQ(v.XWindow, 120);
    EXPECT_EQ(v.YWindow, 45);
    EXPECT_EQ(v.WindowWidth, 16000);
    EXPECT_EQ(v.WindowHeight, 9000);
    // The option word 0x0031 has bits 0, 4 and 5 set. Bit 1, minimized, and bit 3, the horizontal
    // scroll bar, are clear, which the next checks rely on.
    EXPECT_EQ(v.Visibility, 1);
    EXPECT_FALSE(v.Minimized);
    EXPECT_FALSE(v.ShowHorizontalScroll);
    EXPECT_TRUE(v.ShowVerticalScroll);
    EXPECT_TRUE(v.ShowSheetTabs);
    EXPECT_EQ(v.ActiveTab, 2);
    EXPECT_EQ(v.FirstSheet, 1);
    EXPECT_EQ(v.TabRatio, 450);
    EXPECT_TRUE(l.Wb().FileSharing.ReadOnlyRecommended);
    EXPECT_EQ(l.Wb().FileSharing.ReservationPassword, 0x1234);
    EXPECT_EQ(l.Wb().FileSharing.UserName, "Ann");
}

TEST(XLSSettings, SheetFormatPageSetupAndPrintOptions)
{
    // The option word adds up to 0x0A29: bit 0 page order, bit 3 black and white, bit 5 comments
    // printed, bit 9 comments at the end, and the value 2 in bits 10 and 11 for errors. Bit 1 is
    // left clear for landscape, and bit 2 so that the printer settings count as valid.
    const std::string setup = U16(8) + U16(85) + U16(3) + U16(2) + U16(4) +
                              U16(0x0001 | 0x0008 | 0x0020 | 0x0200 | (2 << 10)) + U16(300) + U16(150) + F64(0.4) +
                              F64(0.6) + U16(2);
    // The word 0x01C1 of record 0x0081 has bit 0 set for automatic page breaks, bits 6 and 7 for
    // the summary below and to the right, and bit 8 for fit to page. Bit 5 is clear, so outline
    // styles are not applied.
    const std::string sheet1 =
        Rec(0x0055, U16(12)) + Rec(0x0225, U16(1) + U16(330)) + Rec(0x0081, U16(0x01C1)) +
        Rec(0x0014, U16(5) + '\0' + "&CTop") + Rec(0x0015, U16(4) + '\0' + "&P/N") + Rec(0x0026, F64(1.5)) +
        Rec(0x0027, F64(1.25)) + Rec(0x0028, F64(0.5)) + Rec(0x0029, F64(0.75)) + Rec(0x00A1, setup) +
        Rec(0x002A, U16(1)) + Rec(0x002B, U16(1)) + Rec(0x0082, U16(0)) + Rec(0x0083, U16(1)) + Rec(0x0084, U16(1)) +
        // Two row breaks; then a column-break record that claims 5 and holds 1.
        Rec(0x001B, U16(2) + U16(10) + U16(0) + U16(255) + U16(20) + U16(1) + U16(100)) +
        Rec(0x001A, U16(5) + U16(3) + U16(0) + U16(65535));
    // Sheet 2: printer settings not valid, the defaults stand in.
    const std::string sheet2 = Rec(0x00A1, U16(5) + U16(50) + U16(1) + U16(1) + U16(1) + U16(0x0004) + U16(72) +
                                               U16(72) + F64(0.3) + F64(0.3) + U16(7));
    TLoad l(Book("", {sheet1, sheet2}));
    ASSERT_EQ(l.Error, "");
    TXc12DataWorksheet& ws = l.Ws(0);
    EXPECT_EQ(ws.SheetFormatPr.DefaultColWidth, 12);
    EXPECT_EQ(ws.SheetFormatPr.DefaultRowHeight, 330);
    EXPECT_TRUE(ws.SheetPr.PageSetupPr.AutoPageBreaks);
    EXPECT_TRUE(ws.SheetPr.PageSetupPr.FitToPage);
    EXPECT_FALSE(ws.SheetPr.OutlinePr.ApplyStyles);
    EXPECT_TRUE(ws.SheetPr.OutlinePr.SummaryBelow);
    EXPECT_TRUE(ws.SheetPr.OutlinePr.SummaryRight);
    EXPECT_EQ(ws.HeaderFooter.FirstHeader, "&CTop");
    EXPECT_EQ(ws.HeaderFooter.FirstFooter, "&P/N");
    // The BIFF8 header text goes into FirstHeader alone.
    EXPECT_EQ(ws.HeaderFooter.OddHeader, "");
    EXPECT_DOUBLE_EQ(ws.PageMargins.Left, 1.5);
    EXPECT_DOUBLE_EQ(ws.PageMargins.Right, 1.25);
    EXPECT_DOUBLE_EQ(ws.PageMargins.Top, 0.5);
    EXPECT_DOUBLE_EQ(ws.PageMargins.Bottom, 0.75);
    EXPECT_DOUBLE_EQ(ws.PageMargins.Header, 0.4);
    EXPECT_DOUBLE_EQ(ws.PageMargins.Footer, 0.6);
    const TXc12PageSetup& s = ws.PageSetup;
    EXPECT_EQ(s.PaperSize, 8);
    EXPECT_EQ(s.Scale, 85);
    EXPECT_EQ(s.FirstPageNumber, 3);
    EXPECT_EQ(s.FitToWidth, 2);
    EXPECT_EQ(s.FitToHeight, 4);
    EXPECT_EQ(s.PageOrder, 1);
    EXPECT_EQ(s.Orientation, 2); // landscape: bit 1 clear
    EXPECT_EQ(s.BlackAndWhite, 1);
    EXPECT_EQ(s.Draft, 0);
    EXPECT_EQ(s.CellComments, 2); // at end
    EXPECT_EQ(s.Errors, 2);
    EXPECT_EQ(s.HorizontalDpi, 300);
    EXPECT_EQ(s.VerticalDpi, 150);
    EXPECT_EQ(s.Copies, 2);
    EXPECT_EQ(ws.PrintOptions.Headings, 1);
    EXPECT_EQ(ws.PrintOptions.GridLines, 1);
    EXPECT_EQ(ws.PrintOptions.GridLinesSet, 0);
    EXPECT_EQ(ws.PrintOptions.HorizontalCentered, 1);
    EXPECT_EQ(ws.PrintOptions.VerticalCentered, 1);
    ASSERT_EQ(ws.RowBreaks.Count(), 2);
    // Breaks are stored one higher than the model counts them: 20 becomes 19, and the range 1 to
    // 100 becomes 0 to 99. The column break 3 becomes 2 in the same way.
    EXPECT_EQ(ws.RowBreaks[1]->Id, 19);
    EXPECT_EQ(ws.RowBreaks[1]->Min, 0);
    EXPECT_EQ(ws.RowBreaks[1]->Max, 99);
    // The count claims 5 breaks; the one that is there is kept and the shortfall costs only a
    // warning.
    ASSERT_EQ(ws.ColBreaks.Count(), 1);
    EXPECT_EQ(ws.ColBreaks[0]->Id, 2);
    EXPECT_TRUE(l.Warned("lists 5 breaks but holds 1"));
    // Bit 2 of this sheet's option word marks the printer settings as not valid, so paper 5, scale
    // 50, resolution 72 and 7 copies are passed over. Orientation is 1 although the clear bit 1
    // alone would read as landscape.
    const TXc12PageSetup& s2 = l.Ws(1).PageSetup;
    EXPECT_EQ(s2.PaperSize, 9);
    EXPECT_EQ(s2.Scale, 100);
    EXPECT_EQ(s2.HorizontalDpi, 600);
    EXPECT_EQ(s2.VerticalDpi, 600);
    EXPECT_EQ(s2.Copies, 1);
    EXPECT_EQ(s2.Orientation, 1);
}

TEST(XLSSettings, Biff5HeaderAndPageBreaks)
{
    // A BIFF5 header has a one-byte length and no flag byte, and its characters are in the code
    // page set by record 0x0042: E9 in page 1252 becomes the UTF-8 pair C3 A9. Its break list
    // holds bare row numbers.
    const std::string sheet = Rec(0x0014, std::string(1, char(4)) + "\xE9t\xE9!") +
                              Rec(0x001B, U16(3) + U16(5) + U16(10) + U16(15));
    TLoad l(Book(Rec(0x0042, U16(1252)), {sheet}, 0x0500));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Ws().HeaderFooter.FirstHeader, "\xC3\xA9t\xC3\xA9!");
    ASSERT_EQ(l.Ws().RowBreaks.Count(), 3);
    EXPECT_EQ(l.Ws().RowBreaks[2]->Id, 14);
    // BIFF5 gives no range with a break, so the reader fills in the full span.
    EXPECT_EQ(l.Ws().RowBreaks[2]->Min, 0);
    EXPECT_EQ(l.Ws().RowBreaks[2]->Max, 0xFFFF);
}

// Behind the position come the grid colour 8, the zoom of the page-break preview, 60, and the
// normal zoom, 120. The preview's zoom stands first in the record.
std::string Window2(uint16_t options, uint16_t top, uint16_t left)
{
    return Rec(0x023E, U16(options) + U16(top) + U16(left) + U32(8) + U16(60) + U16(120) + U32(0));
}
// The unit of x and y depends on the frozen bit of the WINDOW2 before it: columns and rows when
// frozen, twips when split.
std::string Pane(uint16_t x, uint16_t y, uint16_t topRow, uint16_t leftCol, uint8_t active)
{
    return Rec(0x0041, U16(x) + U16(y) + U16(topRow) + U16(leftCol) + char(active) + '\0');
}

TEST(XLSSettings, ViewsPanesAndSelections)
{
    // An area takes 6 bytes: two row words, then two single-byte columns. This one is rows 1 to 3
    // and columns 0 to 2.
    const std::string area1 = U16(1) + U16(3) + char(0) + char(2);
    const std::string area2 = U16(7) + U16(7) + char(4) + char(5);
    // Sheet 1: frozen after 2 columns and 3 rows; page-break preview; two selected areas.
    const std::string sheet1 = Window2(0x06BE | 0x0008 | 0x0800, 4, 1) + Pane(2, 3, 3, 2, 0) +
                               Rec(0x001D, char(0) + U16(7) + U16(4) + U16(1) + U16(2) + area1 + area2);
    // Sheet 2: split at 1440 and 600 twips; a selection claiming 4 areas with 1: kept raw.
    const std::string sheet2 =
        Window2(0x06B6, 0, 0) + Pane(1440, 600, 10, 5, 3) + Rec(0x001D, char(3) + U16(0) + U16(0) + U16(0) + U16(4) + area1);
    TLoad l(Book("", {sheet1, sheet2}));
    ASSERT_EQ(l.Error, "");
    ASSERT_EQ(l.Ws(0).SheetViews.Count(), 1);
    const TXc12SheetView& v = *l.Ws(0).SheetViews[0];
    EXPECT_EQ(v.TopLeftCell.Col1, 1);
    EXPECT_EQ(v.TopLeftCell.Row1, 4);
    EXPECT_EQ(v.ColorId, 8);
    EXPECT_EQ(v.ZoomScaleNormal, 120);
    EXPECT_EQ(v.ZoomScaleSheetLayoutView, 60);
    EXPECT_EQ(v.ShowFormulas, 0);
    EXPECT_EQ(v.ShowGridLines, 1);
    EXPECT_EQ(v.ShowZeros, 1);
    EXPECT_EQ(v.TabSelected, 1);
    // Bit 3 of the WINDOW2 options makes the pane frozen. It is set here and clear in the second
    // sheet's 0x06B6, whose state is 0.
    EXPECT_EQ(v.Pane.State, 1);
    EXPECT_DOUBLE_EQ(v.Pane.XSplit, 2);
    EXPECT_DOUBLE_EQ(v.Pane.YSplit, 3);
    EXPECT_EQ(v.Pane.TopLeftCell.Col1, 2);
    EXPECT_EQ(v.Pane.TopLeftCell.Row1, 3);
    EXPECT_EQ(v.Pane.ActivePane, 0);
    EXPECT_EQ(l.Ws(0).CustomSheetViews.Count(), 1);
    ASSERT_EQ(v.Selections.Count(), 1);
    const TXc12Selection& s = *v.Selections[0];
    EXPECT_EQ(s.Pane, 0);
    EXPECT_EQ(s.ActiveCell.Row1, 7);
    EXPECT_EQ(s.ActiveCell.Col1, 4);
    // This is an index into Refs: area 1 is row 7, columns 4 to 5, and holds the active cell.
    EXPECT_EQ(s.ActiveCellId, 1);
    ASSERT_EQ(s.Refs.Count(), 2);
    EXPECT_EQ(s.Refs[0]->AsRec().Row2, 3);
    EXPECT_EQ(s.Refs[0]->AsRec().Col2, 2);
    EXPECT_EQ(s.Refs[1]->AsRec().Col1, 4);
    EXPECT_EQ(s.Refs[1]->AsRec().Col2, 5);

    const TXc12SheetView& v2 = *l.Ws(1).SheetViews[0];
    EXPECT_EQ(v2.Pane.State, 0);
    // Split positions are turned from twips into points, 20 to the point: 1440 gives 72 and 600
    // gives 30. The frozen counts above are taken as they are.
    EXPECT_DOUBLE_EQ(v2.Pane.XSplit, 72);
    EXPECT_DOUBLE_EQ(v2.Pane.YSplit, 30);
    EXPECT_EQ(v2.Pane.ActivePane, 3);
    EXPECT_EQ(v2.Selections.Count(), 0);
    EXPECT_TRUE(l.Warned("lists 4 areas, more than it holds"));
    // Four areas would need 24 bytes and there are 6. Unlike a short break list, the selection is
    // then left out as a whole and its record kept raw.
    EXPECT_EQ(l.RawCount(1, 0x001D), 1);
    EXPECT_EQ(l.RawCount(0, 0x001D), 0);
}

TEST(XLSSettings, TabColourProtectionAndSheetPassword)
{
    // The data repeats the record's id and pads it to a 12-byte header; the size, the colour index
    // 10 and a closing long word follow.
    const std::string sheetExt = U16(0x0862) + std::string(10, '\0') + U32(40) + U32(0x0000000A) + U32(0);
    // FEATHDR of the protection feature: formatting cells, inserting rows and sorting allowed.
    const std::string featHdr =
        U16(0x0867) + std::string(10, '\0') + U16(2) + char(1) + U32(0xFFFFFFFF) + U32((1u << 2) | (1u << 6) | (1u << 11));
    const std::string sheet = Rec(0x0862, sheetExt) + Rec(0x0867, featHdr) + Rec(0x0013, U16(0xABCD));
    TLoad l(Book("", {sheet}));
    ASSERT_EQ(l.Error, "");
    TXc12DataWorksheet& ws = l.Ws();
    EXPECT_EQ(ws.SheetPr.TabColor.Index, 10);
    EXPECT_EQ(l.Xls.GetSheet(0)->TabColor, 10);
    const TXc12SheetProtection& p = ws.SheetProtection;
    EXPECT_EQ(p.Password, 0xABCD);
    // The model's sense is the reverse of the record's: a set bit allows the action and gives 0, a
    // clear bit gives 1. Bits 2, 6 and 11 are set, so just these three are 0 among the actions
    // checked.
    EXPECT_EQ(p.FormatCells, 0);
    EXPECT_EQ(p.InsertRows, 0);
    EXPECT_EQ(p.Sort, 0);
    EXPECT_EQ(p.Objects, 1);
    EXPECT_EQ(p.FormatColumns, 1);
    EXPECT_EQ(p.SelectLockedCells, 1);
    EXPECT_EQ(p.SelectUnlockedCells, 1);
    EXPECT_EQ(l.RawCount(0, 0x0013), 1); // the sheet's password stays raw too
}

// The length 16 must be given with each of these three constants, since they hold NUL bytes and a
// plain literal would stop at the first one.
const std::string kUrlMoniker("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
const std::string kFileMoniker("\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
const std::string kStdLink("\xD0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);

// The flags tell which parts follow in rest, and their order is fixed: display name, then the
// target, then the location.
std::string Hlink(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2, uint32_t flags, const std::string& rest)
{
    return Rec(0x01B8, U16(r1) + U16(r2) + U16(c1) + U16(c2) + kStdLink + U32(2) + U32(flags) + rest);
}
// The count is in characters and includes the closing NUL: "Jump" gives 5, then 10 bytes. The
// URL's count is in bytes instead.
std::string Counted(const std::string& ascii) { return U32(uint32_t(ascii.size() + 1)) + W(ascii); }

TEST(XLSSettings, HyperlinksOfEveryKind)
{
    // URL with a display name and a tooltip.
    const std::string url = Hlink(0, 0, 0, 1, 0x17,
                                  Counted("Example") + kUrlMoniker + U32(uint32_t(W("http://example.com/").size())) +
                                      W("http://example.com/")) +
                            Rec(0x0800, U16(0x0800) + U16(0) + U16(0) + U16(0) + U16(0) + W("Go there"));
    // Relative file, two levels up, 8-bit path only.
    const std::string file = Hlink(1, 1, 0, 0, 0x01,
                                   kFileMoniker + U16(2) + U32(6) + std::string("a.xls\0", 6) + U16(0xFFFF) +
                                       U16(0xDEAD) + std::string(20, '\0') + U32(0));
    // Absolute file with the Unicode path, then a location.
    const std::string wpath = W("C:\\d\\b.xls", false);
    // Flags 0x0B announce a target and a location. The long word before the Unicode path's own
    // length covers what follows it: 4 bytes of length, 2 of key and the path, hence 6 +
    // wpath.size(). This path has no closing NUL.
    const std::string file2 = Hlink(2, 2, 0, 0, 0x0B,
                                    kFileMoniker + U16(0) + U32(8) + std::string("C:\\b.xls") + U16(0xFFFF) +
                                        U16(0xDEAD) + std::string(20, '\0') + U32(uint32_t(6 + wpath.size())) +
                                        U32(uint32_t(wpath.size())) + U16(3) + wpath + Counted("Sheet2!A1"));
    // In the document only.
    const std::string inDoc = Hlink(3, 4, 2, 2, 0x1C, Counted("Jump") + Counted("'S 2'!B7"));
    // A URL whose byte count runs past the record: left out, kept raw.
    const std::string bad = Hlink(5, 5, 0, 0, 0x03, kUrlMoniker + U32(400) + W("http://x/"));
    TLoad l(Book("", {url + file + file2 + inDoc + bad}));
    ASSERT_EQ(l.Error, "");
    TXc12Hyperlinks& h = l.Ws().Hyperlinks;
    // Five links were written; the one with a URL count of 400 bytes is left out, and the other
    // four keep their order.
    ASSERT_EQ(h.Count(), 4);
    EXPECT_EQ(h[0]->Address, "http://example.com/");
    EXPECT_EQ(h[0]->Display, "Example");
    EXPECT_EQ(h[0]->Tooltip, "Go there");
    EXPECT_EQ(h[0]->Ref.Col2, 1);
    EXPECT_EQ(h[0]->HyperlinkType, 1);
    // The count of 2 levels in the record is turned into two leading "..\" parts.
    EXPECT_EQ(h[1]->Address, "..\\..\\a.xls");
    EXPECT_EQ(h[1]->HyperlinkType, 2);
    EXPECT_EQ(h[1]->Ref.Row1, 1);
    // The 8-bit path was C:\b.xls, so this shows that the Unicode path wins when both are given.
    EXPECT_EQ(h[2]->Address, "C:\\d\\b.xls");
    EXPECT_EQ(h[2]->Location, "Sheet2!A1");
    EXPECT_EQ(h[3]->HyperlinkType, 4);
    EXPECT_EQ(h[3]->Display, "Jump");
    EXPECT_EQ(h[3]->Location, "'S 2'!B7");
    // A link without a target has only its location, which then serves as the address too.
    EXPECT_EQ(h[3]->Address, "'S 2'!B7");
    EXPECT_EQ(h[3]->Ref.Row2, 4);
    EXPECT_TRUE(l.Warned("The hyperlink's URL runs past the record"));
    EXPECT_EQ(l.RawCount(0, 0x01B8), 1);
}

TEST(XLSSettings, Biff8FilePathUsesTheCodePage)
{
    // Code page 1200 names no 8-bit page: the 8-bit path reads as 1252.
    const std::string file = Hlink(0, 0, 0, 0, 0x01,
                                   kFileMoniker + U16(0) + U32(6) + std::string("\xE9t\xE9.x\0", 6) + U16(0xFFFF) +
                                       U16(0xDEAD) + std::string(20, '\0') + U32(0));
    // The length 6 counts the path's closing NUL, which must not show up in the address. The file
    // is BIFF8, yet this path is still 8-bit and needs a code page to become UTF-8.
    TLoad l(Book(Rec(0x0042, U16(1200)), {file}));
    ASSERT_EQ(l.Error, "");
    ASSERT_EQ(l.Ws().Hyperlinks.Count(), 1);
    EXPECT_EQ(l.Ws().Hyperlinks[0]->Address, "\xC3\xA9t\xC3\xA9.x");
}

} // namespace
