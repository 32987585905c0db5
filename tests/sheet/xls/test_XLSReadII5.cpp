// The record reader over hand-built BIFF streams: shared strings across CONTINUE
// records, the record error and its place, custom views, long records, the formula
// cases that keep a cell's cached result, substream order, truncation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sheet/model/ULoadWarnings.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_Utils5.h"
#include "sheet/xls/XlsTestUtil.h"

using namespace xlstest;

namespace {

std::string Rec(uint16_t id, const std::string& data = "")
{
    std::string r;
    r += char(id & 0xFF);
    r += char(id >> 8);
    r += char(data.size() & 0xFF);
    r += char(data.size() >> 8);
    return r + data;
}

std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }
std::string Hex4(uint16_t v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%.4X", unsigned(v));
    return b;
}
std::string Hex8(size_t v)
{
    char b[24];
    std::snprintf(b, sizeof b, "%.8llX", static_cast<unsigned long long>(v));
    return b;
}
std::string F64(double v)
{
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}

std::string Bof(uint16_t type, uint16_t version = 0x0600)
{
    return Rec(0x0809, U16(version) + U16(type) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(6));
}

std::string BoundSheet(const std::string& name, uint8_t vis = 0, uint8_t type = 0, uint32_t offset = 0)
{
    return Rec(0x0085, U32(offset) + char(vis) + char(type) + char(name.size()) + '\0' + name);
}

std::string Number(uint16_t row, uint16_t col, double v, uint16_t xf = 0)
{
    return Rec(0x0203, U16(row) + U16(col) + U16(xf) + F64(v));
}

// A BIFF8 stream: globals (BOF, the given records, a BOUNDSHEET per sheet, EOF), then
// one worksheet substream per sheet body.
std::string Book(const std::string& globals, const std::vector<std::string>& sheets)
{
    // The sheet list gives each substream's offset, as writers do.
    size_t at = Bof(0x0005).size() + globals.size() + Rec(0x000A).size();
    for (size_t i = 0; i < sheets.size(); ++i)
        at += BoundSheet("S" + std::to_string(i + 1)).size();
    std::string s = Bof(0x0005) + globals;
    for (size_t i = 0; i < sheets.size(); ++i) {
        s += BoundSheet("S" + std::to_string(i + 1), 0, 0, uint32_t(at));
        at += Bof(0x0010).size() + sheets[i].size() + Rec(0x000A).size();
    }
    s += Rec(0x000A);
    for (const auto& body : sheets)
        s += Bof(0x0010) + body + Rec(0x000A);
    return s;
}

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
    TXLSCellMMU& Cells(int sheet = 0) { return *Book.GetWorksheets()->GetItems(sheet)->GetCells(); }
    std::string Text(int col, int row, int sheet = 0)
    {
        TXLSCellLocator l;
        if (!Cells(sheet).FindCell(col, row, l))
            return "<none>";
        switch (Cells(sheet).CellType(l)) {
        case xctString: return Cells(sheet).GetSSTText(l);
        case xctStringFormula: return Cells(sheet).GetFormulaString(l);
        default: return "<kind " + std::to_string(Cells(sheet).CellType(l)) + ">";
        }
    }
    TXLSCellType Kind(int col, int row, int sheet = 0)
    {
        TXLSCellLocator l;
        return Cells(sheet).FindCell(col, row, l) ? Cells(sheet).CellType(l) : xctNone;
    }
    double Num(int col, int row, int sheet = 0)
    {
        TXLSCellLocator l;
        if (!Cells(sheet).FindCell(col, row, l))
            return -12345;
        return Cells(sheet).CellType(l) == xctFloatFormula ? Cells(sheet).GetFormulaNumber(l) : Cells(sheet).GetNumber(l);
    }
    bool Warned(const std::string& part) const
    {
        for (const auto& w : Xls.Warnings)
            if (w.find(part) != std::string::npos)
                return true;
        return false;
    }
};

std::string Sst(const std::string& entries, uint32_t count)
{
    return Rec(0x00FC, U32(count) + U32(count) + entries);
}

std::string LabelSst(uint16_t row, uint16_t col, uint32_t index)
{
    return Rec(0x00FD, U16(row) + U16(col) + U16(0) + U32(index));
}

// ---------------------------------------------------------------- shared strings

TEST(XLSReadII, SharedStringsAcrossContinueRecords)
{
    struct TCase {
        const char* Name;
        std::string Records; // SST and its CONTINUE records
        uint32_t Count;
        std::vector<std::string> Expected;
    };
    const std::string utf16ab = std::string("a\0b\0", 4);
    const std::vector<TCase> cases = {
        {"8-bit piece then a UTF-16 piece widens the first",
         Rec(0x00FC, U32(1) + U32(1) + U16(5) + '\0' + "xyz") + Rec(0x003C, std::string("\x01", 1) + utf16ab),
         1, {"xyzab"}},
        {"8-bit split over an 8-bit CONTINUE equals the unsplit string",
         Rec(0x00FC, U32(2) + U32(2) + U16(6) + '\0' + "hel") + Rec(0x003C, std::string("\0", 1) + "lo!" + U16(2) + '\0' + "ok"),
         2, {"hello!", "ok"}},
        {"runs begin in one record and end in the next, without an option byte",
         Rec(0x00FC, U32(2) + U32(2) + U16(3) + '\x08' + U16(2) + "abc" + U16(0) + U16(0) + U16(1)) +
             Rec(0x003C, U16(0) + U16(0) + '\0'),
         2, {"abc", ""}},
        {"entry header at the start of a CONTINUE",
         Rec(0x00FC, U32(2) + U32(2) + U16(2) + '\0' + "p1") + Rec(0x003C, U16(2) + '\x01' + std::string("\x2d\x4e\x16\x04", 4)),
         2, {"p1", "\xe4\xb8\xad\xd0\x96"}},
        {"phonetic data skipped across records",
         Rec(0x00FC, U32(1) + U32(1) + U16(1) + '\x04' + U32(6) + "Z" + "ph") + Rec(0x003C, std::string("onet")),
         1, {"Z"}},
    };
    for (const auto& c : cases) {
        std::string cells;
        for (uint32_t i = 0; i < c.Count; ++i)
            cells += LabelSst(uint16_t(i), 0, i);
        TLoad l(Book(c.Records, {cells}));
        ASSERT_EQ(l.Error, "") << c.Name;
        for (uint32_t i = 0; i < c.Count; ++i)
            EXPECT_EQ(l.Text(0, int(i)), c.Expected[i]) << c.Name;
    }
}

TEST(XLSReadII, SharedStringErrors)
{
    struct TCase {
        const char* Name;
        std::string Globals;
        std::string Sheet;
        const char* Message;
    };
    const std::vector<TCase> cases = {
        {"option byte 0x02", Sst(U16(1) + '\x02' + "a", 1), "", "STT: Unhandled string type in Read (02)"},
        {"missing CONTINUE", Sst(U16(4) + '\0' + "ab", 1), "", "CONTINUE record is missing in SST"},
    };
    for (const auto& c : cases) {
        TLoad l(Book(c.Globals, {c.Sheet}));
        EXPECT_NE(l.Error.find(c.Message), std::string::npos) << c.Name << ": " << l.Error;
        EXPECT_EQ(l.Error.rfind("Error on reading record # ", 0), 0u) << c.Name;
    }
}

// A cell naming a string past the table (a short SST, as some writers leave it,
// or a bad index) is left empty with a warning; the rest of the workbook reads.
TEST(XLSReadII, SharedStringIndexPastTheTableLeavesTheCellEmpty)
{
    const std::string sheet = LabelSst(0, 0, 0) + LabelSst(2, 1, 7) + LabelSst(1, 2, 0);
    for (const uint32_t claimed : {1u, 9u}) { // an honest count, and one larger than the strings held
        SCOPED_TRACE(claimed);
        TLoad l(Book(Sst(U16(1) + '\0' + "a", claimed), {sheet}));
        ASSERT_EQ(l.Error, "");
        EXPECT_EQ(l.Text(0, 0), "a");
        EXPECT_EQ(l.Text(2, 1), "a"); // C2, after the lost cell
        EXPECT_TRUE(l.Kind(1, 2) == xctBlank || l.Kind(1, 2) == xctNone); // B3
        EXPECT_TRUE(l.Warned("Cell B3: shared string 7 is not in the table of 1 strings; the cell is left empty"));
    }
    // A LABEL cell's text joins the model's table after the file's strings: an
    // index past the file's table must not take it, on this sheet or the next.
    const std::string label = Rec(0x0204, U16(0) + U16(0) + U16(0) + U16(6) + '\0' + "secret");
    TLoad l(Book(Sst(U16(1) + '\0' + "a", 1), {label + LabelSst(1, 0, 1), LabelSst(0, 0, 1)}));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Text(0, 0), "secret");
    EXPECT_TRUE(l.Kind(0, 1, 0) == xctBlank || l.Kind(0, 1, 0) == xctNone) << l.Text(0, 1, 0);
    EXPECT_TRUE(l.Kind(0, 0, 1) == xctBlank || l.Kind(0, 0, 1) == xctNone) << l.Text(0, 0, 1);
    EXPECT_TRUE(l.Warned("Cell A2: shared string 1 is not in the table of 1 strings; the cell is left empty"));
    EXPECT_TRUE(l.Warned("Cell A1: shared string 1 is not in the table of 1 strings; the cell is left empty"));
}

// ---------------------------------------------------------------- record loop

// The line of xlsdump --records for the first record with the id.
std::string RecordsLine(const std::string& bytes, uint16_t id, int64_t& number, int64_t& offset)
{
    TTempDir dir;
    const std::string file = dir.Path + "/book.xls";
    WriteFile(file, bytes);
    for (const auto& line : SplitLines(Sh(Xlsdump() + " --records " + Quote(file) + " 2>/dev/null").Out)) {
        if (line.find("\"id\": " + std::to_string(id) + ",") == std::string::npos)
            continue;
        std::sscanf(line.c_str(), "{\"substream\": %*d, \"number\": %lld, \"offset\": %lld", (long long*)&number,
                    (long long*)&offset);
        return line;
    }
    return "";
}

std::string Place(int64_t number, uint16_t id, int64_t offset)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "Error on reading record # %lld, %.4X Offs: %.8llX\n", (long long)number, id,
                  (unsigned long long)offset);
    return buf;
}

TEST(XLSReadII, BadRecordNamesNumberAndOffsetAsTheRecordList)
{
    const std::string bytes = Book("", {Number(0, 0, 1) + Rec(0x9000, "xx") + Number(1, 0, 2)});
    int64_t number = -1, offset = -1;
    ASSERT_NE(RecordsLine(bytes, 0x9000, number, offset), "");
    TLoad l(bytes);
    EXPECT_EQ(l.Error, Place(number, 0x9000, offset) + "Bad record in file");
}

TEST(XLSReadII, CustomViewsAreNeitherKeptNorCounted)
{
    const std::string view = Rec(0x01AA, std::string(10, 'v')) + Rec(0x0203, "junk") + Rec(0x01AB, "");
    const std::string bytes = Book("", {view + Rec(0x9000, "")});
    int64_t number = -1, offset = -1;
    ASSERT_NE(RecordsLine(bytes, 0x9000, number, offset), "");
    TLoad l(bytes);
    EXPECT_EQ(l.Error, Place(number - 3, 0x9000, offset) + "Bad record in file");

    TLoad ok(Book("", {view + Number(0, 0, 5)}));
    ASSERT_EQ(ok.Error, "");
    EXPECT_EQ(ok.Xls.GetSheet(0)->Records().Find(0x01AA), -1);
    EXPECT_EQ(ok.Xls.GetSheet(0)->Records().Find(0x0203), -1);
    EXPECT_EQ(ok.Num(0, 0), 5);
}

TEST(XLSReadII, LongRecordIsReadWholeAndTheNextInStep)
{
    const std::string big(9000, 'q');
    TLoad l(Book("", {Rec(0x0999, big) + Number(3, 2, 7.25)}));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Num(2, 3), 7.25);
    TRecordStorageSheet& st = l.Xls.GetSheet(0)->Records();
    const int32_t i = st.Find(0x0999);
    ASSERT_GE(i, 0);
    EXPECT_EQ(RecordItemLength(st.GetItems(i)), 9000);
    EXPECT_EQ(std::memcmp(RecordItemData(st.GetItems(i)), big.data(), big.size()), 0);
}

TEST(XLSReadII, TruncatedStreamsFailClearly)
{
    const std::string full = Book("", {Number(0, 0, 1) + Number(1, 0, 2)});
    const std::string two = Book("", {Number(0, 0, 1), Number(0, 0, 2)});
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Message;
    };
    const std::vector<TCase> cases = {
        {"ends in a sheet without its EOF, the next sheet missing",
         two.substr(0, two.size() - Bof(0x0010).size() - Number(0, 0, 2).size() - 8),
         "The workbook stream ends in sheet \"S1\", which has no EOF record, before sheet \"S2\" starts: the file is "
         "truncated"},
        {"record cut", full.substr(0, full.size() - 10), "runs past the end of the stream"},
        {"no globals EOF", Bof(0x0005) + BoundSheet("A"), "ends before the end of the workbook globals"},
        {"a second sheet missing", Bof(0x0005) + BoundSheet("A") + BoundSheet("B") + Rec(0x000A) + Bof(0x0010) +
                                       Rec(0x000A),
         "The workbook stream ends before sheet \"B\" starts: the file is truncated"},
        {"a second sheet placed past the end",
         Bof(0x0005) + BoundSheet("A", 0, 0, 50) + BoundSheet("B", 0, 0, 200) + Rec(0x000A) + Bof(0x0010) + Rec(0x000A),
         "The workbook stream ends before sheet \"B\" starts: the file is truncated"},
        // The list places B on A's cell, and no substream is left for B.
        {"a second sheet placed on another's record",
         Bof(0x0005) + BoundSheet("A", 0, 0, 50) + BoundSheet("B", 0, 0, 70) + Rec(0x000A) + Bof(0x0010) +
             Number(0, 0, 1) + Rec(0x000A),
         "Sheet \"A\" runs past offset 70, where the sheet list starts sheet \"B\", and no sheet starts there: the "
         "workbook cannot be read"},
        // The list places B on a record of chart sheet A, and no substream is left for B.
        {"a second sheet placed on a chart sheet's record",
         Bof(0x0005) + BoundSheet("A", 0, 2, 50) + BoundSheet("B", 0, 0, 70) + Rec(0x000A) + Bof(0x0020) +
             Rec(0x1002, std::string(16, '\0')) + Rec(0x000A),
         "No substream starts sheet \"B\": the sheet list places it at offset 70, where no BOF stands, and no other "
         "substream is left for it: the workbook cannot be read"},
    };
    for (const auto& c : cases) {
        TLoad l(c.Bytes);
        EXPECT_NE(l.Error.find(c.Message), std::string::npos) << c.Name << ": " << l.Error;
        EXPECT_EQ(l.Xls.Sheets().Count() >= 1, true) << c.Name;
    }
}

// Each sheet is read from the substream its sheet-list entry points at; an
// entry pointing at no sheet's start takes the next substream in order, with
// a warning naming it.
TEST(XLSReadII, SheetsAreReadFromTheSubstreamTheirListPointsAt)
{
    const std::string first = Bof(0x0010) + Number(0, 0, 1) + Rec(0x000A);
    const std::string second = Bof(0x0010) + Number(0, 0, 2) + Number(1, 0, 2) + Rec(0x000A);
    const size_t globals = Bof(0x0005).size() + 2 * BoundSheet("A").size() + Rec(0x000A).size();
    const uint32_t at1 = uint32_t(globals), at2 = uint32_t(globals + first.size());
    struct TCase {
        const char* Name;
        uint32_t A, B;        // the offsets the list gives
        double ValueA, ValueB; // the cell A1 each sheet shows
        const char* Warned;    // the sheet warned about; "" none
    };
    const std::vector<TCase> cases = {
        {"in order", at1, at2, 1, 2, ""},
        {"A points at the second", at2, at1, 2, 1, ""},
        {"no offsets", 0, 0, 1, 2, "AB"},
        {"A inside a record", at1 + 6, at1, 2, 1, "A"},
        {"B past the end", at1, 1u << 30, 1, 2, "B"},
        {"both at the first", at1, at1, 1, 2, "B"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoad l(Bof(0x0005) + BoundSheet("A", 0, 0, c.A) + BoundSheet("B", 0, 0, c.B) + Rec(0x000A) + first + second);
        ASSERT_EQ(l.Error, "");
        EXPECT_EQ(l.Book.GetWorksheets()->GetItems(0)->Name, "A");
        EXPECT_EQ(l.Num(0, 0, 0), c.ValueA);
        EXPECT_EQ(l.Num(0, 0, 1), c.ValueB);
        // The sheet with two cells keeps both, whichever entry it went to.
        EXPECT_EQ(l.Num(0, 1, c.ValueA == 2 ? 0 : 1), 2);
        for (const char* sheet : {"A", "B"}) {
            const bool expected = std::string(c.Warned).find(sheet) != std::string::npos;
            EXPECT_EQ(l.Warned(std::string("Sheet \"") + sheet + "\": the sheet list places it at offset"), expected)
                << sheet;
        }
        if (!*c.Warned)
            EXPECT_EQ(l.Xls.Warnings, std::vector<std::string>{});
    }
}

TEST(XLSReadII, SheetListKeepsEveryBoundSheetInOrder)
{
    // Worksheet, hidden chart sheet, very hidden worksheet, macro sheet, VB module.
    std::string g = Bof(0x0005) + BoundSheet("W1") + BoundSheet("Chart", 1, 2) + BoundSheet("W2", 2, 0) +
                    BoundSheet("Macro", 0, 1) + BoundSheet("Module", 0, 6) + Rec(0x000A);
    std::string bytes = g + Bof(0x0010) + Number(0, 0, 1) +
                        // an embedded chart inside the worksheet: kept with it, index untouched
                        Rec(0x005D, "obj") + Bof(0x0020) + Rec(0x1001, "cc") + Rec(0x000A) + Number(1, 0, 11) +
                        Rec(0x000A) + Bof(0x0020) + Rec(0x1002, "ch") + Rec(0x000A) + Bof(0x0010) + Number(0, 0, 2) +
                        Rec(0x000A) + Bof(0x0040) + Rec(0x0006, std::string(30, '\0')) + Rec(0x000A) + Bof(0x0006) +
                        Rec(0x01BA, "code") + Rec(0x000A);
    TLoad l(bytes);
    ASSERT_EQ(l.Error, "");
    TXc12DataWorksheets& ws = *l.Book.GetWorksheets();
    ASSERT_EQ(ws.Count(), 5);
    const char* names[5] = {"W1", "Chart", "W2", "Macro", "Module"};
    const uint8_t states[5] = {0, 1, 2, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ws[i]->Name, names[i]);
        EXPECT_EQ(ws[i]->State, states[i]);
        EXPECT_EQ(ws[i]->IsChartSheet, i == 1 ? 1 : 0);
    }
    EXPECT_EQ(l.Num(0, 0, 0), 1);
    EXPECT_EQ(l.Num(0, 1, 0), 11);
    EXPECT_EQ(l.Num(0, 0, 2), 2);
    EXPECT_EQ(l.Kind(0, 0, 3), xctNone); // the macro sheet's formula is not read
    EXPECT_TRUE(l.Warned("\"Macro\" is a macro sheet"));
    EXPECT_TRUE(l.Warned("\"Module\" is a VB module"));
    EXPECT_GE(l.Xls.GetSheet(0)->Records().Find(0x1001), 0);
    EXPECT_GE(l.Xls.GetSheet(1)->Records2().Find(0x1002), 0);
}

// A chart inside a worksheet that lacks its EOF ends where its sheet ends: the
// sheet's EOF stays the sheet's, and the sheets after it are read.
TEST(XLSReadII, AnEmbeddedChartWithoutItsEOFEndsWithItsSheet)
{
    const std::string first = Number(0, 0, 1) + Rec(0x005D, "obj") + Bof(0x0020) + Rec(0x1001, "cc") + Number(1, 0, 11);
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "the last sheet" : "a sheet before another");
        TLoad l(Book("", last ? std::vector<std::string>{first} : std::vector<std::string>{first, Number(0, 0, 2)}));
        ASSERT_EQ(l.Error, "");
        EXPECT_EQ(l.Num(0, 0, 0), 1);
        if (!last)
            EXPECT_EQ(l.Num(0, 0, 1), 2);
        EXPECT_TRUE(l.Warned("Sheet \"S1\": the chart embedded at offset ")) << testing::PrintToString(l.Xls.Warnings);
        EXPECT_TRUE(l.Warned(" has no EOF record of its own; it is kept as it stands up to the sheet's end"));
        EXPECT_GE(l.Xls.GetSheet(0)->Records().Find(0x1001), 0);
    }
}

// Worksheets "Data0" to "Data2" of a BIFF8 or BIFF5 workbook, each with its
// own cells (Data0 only cells; Data1 an embedded chart and the records around
// the cells), the sheet list pointing at each BOF; the sheet `noEof` (-1 none)
// without its EOF; `chartAfter` puts a chart sheet "Chart" after Data0.
std::string NoEofBook(uint16_t version, int noEof, bool chartAfter = false)
{
    const bool v8 = version >= 0x0600;
    auto bound = [&](const std::string& name, uint8_t type, uint32_t at) {
        return Rec(0x0085, U32(at) + '\0' + char(type) + char(name.size()) + (v8 ? std::string(1, '\0') : "") + name);
    };
    std::vector<std::pair<std::string, std::string>> sheets; // name, substream
    for (int i = 0; i < 3; ++i) {
        const uint16_t row = uint16_t(10 * i);
        std::string body = Number(row, 0, 100 * i + 1) + Number(row + 1, 1, 100 * i + 2);
        if (i == 1)
            body = Rec(0x0200, U32(10) + U32(12) + U16(0) + U16(2) + U16(0)) + Number(row, 0, 101) +
                   Rec(0x005D, "obj") + Bof(0x0020, version) + Rec(0x1001, "cc") + Rec(0x000A) +
                   Number(row + 1, 1, 102) + Rec(0x023E, std::string(18, '\0'));
        else if (i == 2)
            body = Rec(0x0200, U32(20) + U32(22) + U16(0) + U16(2) + U16(0)) + body + Rec(0x023E, std::string(18, '\0'));
        sheets.push_back({"Data" + std::to_string(i), Bof(0x0010, version) + body + (i == noEof ? "" : Rec(0x000A))});
        if (i == 0 && chartAfter)
            sheets.push_back({"Chart", Bof(0x0020, version) + Rec(0x1002, "ch") + Rec(0x000A)});
    }
    size_t at = Bof(0x0005, version).size() + Rec(0x000A).size();
    for (const auto& s : sheets)
        at += bound(s.first, 0, 0).size();
    std::string globals, body;
    for (const auto& s : sheets) {
        globals += bound(s.first, s.first == "Chart" ? 2 : 0, uint32_t(at));
        at += s.second.size();
        body += s.second;
    }
    return Bof(0x0005, version) + globals + Rec(0x000A) + body;
}

// The cells of every worksheet of a NoEofBook load: sheet, column, row, value.
std::string NoEofCells(TLoad& l)
{
    std::string out;
    for (int sheet = 0; sheet < l.Book.GetWorksheets()->Count(); ++sheet)
        for (int row = 0; row < 30; ++row)
            for (int col = 0; col < 3; ++col)
                if (l.Kind(col, row, sheet) != xctNone)
                    out += std::to_string(sheet) + ":" + std::to_string(col) + "," + std::to_string(row) + "=" +
                           std::to_string(l.Num(col, row, sheet)) + " ";
    return out;
}

// A worksheet without its EOF, first, in the middle or last, in BIFF8 and
// BIFF5, at the stream's end or before the zeros that pad it, before a chart
// sheet: it ends where the next listed sheet's BOF begins (or where the records
// end), its cells are read, one warning names it, and every sheet holds the
// cells of its intact twin.
TEST(XLSReadII, AWorksheetWithoutItsEOFEndsWhereTheNextSheetStarts)
{
    struct TCase {
        const char* Name;
        int NoEof;
        bool Padded;
        bool ChartAfter;
        const char* Ends; // the end the warning names
    };
    const TCase cases[] = {
        {"first, only cells", 0, false, false, "where the next sheet starts"},
        {"middle, with an embedded chart", 1, false, false, "where the next sheet starts"},
        {"last", 2, false, false, "the end of the workbook stream"},
        {"last, padded with zeros", 2, true, false, "the end of the workbook stream"},
        {"first, before a chart sheet", 0, false, true, "where the next sheet starts"},
    };
    for (const uint16_t version : {uint16_t(0x0600), uint16_t(0x0500)})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (version == 0x0600 ? ", BIFF8" : ", BIFF5"));
            const std::string pad = c.Padded ? std::string(700, '\0') : "";
            TLoad intact(NoEofBook(version, -1, c.ChartAfter) + pad);
            ASSERT_EQ(intact.Error, "");
            ASSERT_EQ(intact.Xls.Warnings, std::vector<std::string>{});
            TLoad l(NoEofBook(version, c.NoEof, c.ChartAfter) + pad);
            ASSERT_EQ(l.Error, "");
            EXPECT_EQ(NoEofCells(l), NoEofCells(intact));
            EXPECT_EQ(l.Num(0, 10 * c.NoEof, c.ChartAfter && c.NoEof > 0 ? c.NoEof + 1 : c.NoEof), 100 * c.NoEof + 1);
            ASSERT_EQ(l.Xls.Warnings.size(), 1u) << testing::PrintToString(l.Xls.Warnings);
            const std::string& w = l.Xls.Warnings[0];
            EXPECT_EQ(w.find("Sheet \"Data" + std::to_string(c.NoEof) + "\" has no EOF record of its own; it ends at offset "),
                      0u)
                << w;
            EXPECT_NE(w.find(std::string("(") + c.Ends + ") and its cells are read"), std::string::npos) << w;
            if (c.ChartAfter)
                EXPECT_GE(l.Xls.GetSheet(1)->Records2().Find(0x1002), 0);
        }
}

// A worksheet without its EOF whose next sheet's BOF is damaged (its id, its
// substream type): each damage alone reads whole, and so do both together;
// the next sheet is read from where the sheet list places it. A record there
// that is no BOF in any way leaves the workbook unread, the error naming the
// sheet that lacks its EOF.
TEST(XLSReadII, AWorksheetWithoutItsEOFBeforeADamagedBOF)
{
    const std::string good = NoEofBook(0x0600, 0);
    const size_t bof1 = good.find(Bof(0x0010), good.find(Bof(0x0010)) + 1); // Data1's BOF
    ASSERT_NE(bof1, std::string::npos);
    TLoad intact(NoEofBook(0x0600, -1));
    ASSERT_EQ(intact.Error, "");
    struct TCase {
        const char* Name;
        size_t At;          // the byte changed, from Data1's BOF
        std::string Bytes;  // what it becomes
        const char* Warned; // "" when the workbook is refused
    };
    const std::string crossed = "Sheet \"Data0\" runs past offset " + std::to_string(bof1) +
                                ", where the sheet list starts sheet \"Data1\", and no sheet starts there: the "
                                "workbook cannot be read";
    const std::vector<TCase> cases = {
        {"id not a BOF's", 0, U16(0x0808), "is no BOF (its id is 0808); the sheet is read from there"},
        {"id of a record the reader knows", 0, U16(0x0203), "is no BOF (its id is 0203); the sheet is read from there"},
        {"substream type unknown", 6, U16(0x0099), "gives the substream type 0099, the sheet list a worksheet"},
        {"substream type a globals'", 6, U16(0x0005), "gives the substream type 0005, the sheet list a worksheet"},
        {"substream type a chart's", 6, U16(0x0020), "gives the substream type 0020, the sheet list a worksheet"},
        {"id and version", 0, U16(0x0808) + U16(16) + U16(0x0123), ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes = good;
        bytes.replace(bof1 + c.At, c.Bytes.size(), c.Bytes);
        TLoad l(bytes);
        if (!*c.Warned) {
            EXPECT_NE(l.Error.find(crossed), std::string::npos) << l.Error;
            continue;
        }
        ASSERT_EQ(l.Error, "");
        EXPECT_TRUE(l.Warned("Sheet \"Data0\" has no EOF record of its own")) << testing::PrintToString(l.Xls.Warnings);
        EXPECT_TRUE(l.Warned("Sheet \"Data1\": ")) << testing::PrintToString(l.Xls.Warnings);
        EXPECT_TRUE(l.Warned(c.Warned)) << testing::PrintToString(l.Xls.Warnings);
        EXPECT_EQ(NoEofCells(l), NoEofCells(intact));
    }
    // A length that runs the BOF past the stream: the stream's error, not a crash.
    std::string cut = good;
    cut.replace(bof1 + 2, 2, U16(0xFFF0));
    EXPECT_NE(TLoad(cut).Error.find("runs past the end of the stream"), std::string::npos);
}

// The id of every sheet's BOF and EOF, in BIFF8 and BIFF5, replaced by an
// unknown id, a cell record's, a custom view's start, the other end's, or one
// no record has: every sheet holds the cells of its intact twin, with a
// warning naming the sheet whose BOF or EOF is damaged, or the workbook is
// refused with the record and the place.
TEST(XLSReadII, EverySheetsBOFAndEOFDamaged)
{
    for (const uint16_t version : {uint16_t(0x0600), uint16_t(0x0500)}) {
        const std::string good = NoEofBook(version, -1, true);
        TLoad intact(good);
        ASSERT_EQ(intact.Error, "");
        const std::string cells = NoEofCells(intact);
        // The top-level BOF and EOF records of the sheets, by walking the records.
        std::vector<std::pair<size_t, bool>> ends; // offset, is a BOF
        int depth = 0;
        for (size_t at = 0; at + 4 <= good.size(); at += 4 + uint8_t(good[at + 2]) + 256 * uint8_t(good[at + 3])) {
            const uint16_t id = uint16_t(uint8_t(good[at]) | (uint8_t(good[at + 1]) << 8));
            if (id == 0x0809 && depth++ == 0 && at > 0)
                ends.push_back({at, true});
            else if (id == 0x000A && --depth == 0 && ends.size() > 0)
                ends.push_back({at, false});
        }
        ASSERT_EQ(ends.size(), 8u); // Data0, Chart, Data1, Data2
        for (const auto& [at, bof] : ends)
            for (const uint16_t id : {uint16_t(0x0808), uint16_t(0x0203), uint16_t(0x01AA), uint16_t(0xFFFF),
                                      uint16_t(bof ? 0x000A : 0x0809)}) {
                SCOPED_TRACE(std::string(bof ? "BOF" : "EOF") + " at " + std::to_string(at) + " made " + Hex4(id) +
                             (version == 0x0600 ? ", BIFF8" : ", BIFF5"));
                std::string bytes = good;
                bytes.replace(at, 2, U16(id));
                TLoad l(bytes);
                if (!bof && !l.Error.empty()) {
                    // An EOF made a record no record is, or one too short to be
                    // what its id says (a BOF, a cell): refused where it stands.
                    EXPECT_NE(l.Error.find(Hex4(id) + " Offs: " + Hex8(at)), std::string::npos) << l.Error;
                    continue;
                }
                ASSERT_EQ(l.Error, "");
                EXPECT_EQ(NoEofCells(l), cells);
                EXPECT_FALSE(l.Xls.Warnings.empty());
            }
    }
}

// The workbooks of drawing/damaged (drawing/make_mutants.py): a sheet's BOF
// with another id or giving another substream type, its embedded chart's BOF
// with a cell's id (alone, and with the sheet's BOF id or type damaged too), a sheet's
// BOF id damaged where the sheet list places the sheet 2 bytes off (the
// globals without their EOF too), and two damages that each
// read whole alone (a sheet and its embedded chart without their EOF; a sheet
// without its EOF whose last drawing is damaged). Read with and without the
// drawing library, every sheet's cells are those of the intact twin, exit 0,
// with a warning naming the damaged sheet.
TEST(XLSReadII, DamagedSheetStartsAndEndsReadAsTheirIntactTwins)
{
    const struct {
        const char* File;
        const char* Warning;
    } cases[] = {
        {"bof_id_first", "Sheet \"Data\": the record at offset 1640, where the sheet list starts it, is no BOF (its id is "
                         "0808); the sheet is read from there"},
        {"bof_id_last", "Sheet \"Second\": the record at offset 4899, where the sheet list starts it, is no BOF"},
        {"bof_chart_first", "Sheet \"Data\": its BOF at offset 1640 gives the substream type 0020, the sheet list a "
                            "worksheet; it holds no chart and is read as a worksheet"},
        {"bof_globals_last", "Sheet \"Second\": its BOF at offset 4899 gives the substream type 0005"},
        // A worksheet of the list whose BOF says VB module or macro sheet
        // (whose cells would go unread): the list decides too.
        {"bof_vbmodule_first", "Sheet \"Data\": its BOF at offset 1640 gives the substream type 0006, the sheet list a "
                               "worksheet; it holds no chart and is read as a worksheet"},
        {"bof_macro_last", "Sheet \"Second\": its BOF at offset 4899 gives the substream type 0040"},
        {"bof_biff4book_last", "Sheet \"Second\": its BOF at offset 4899 gives the substream type 0100"},
        {"no_eof_chart_and_sheet", "Sheet \"Data\" has no EOF record of its own"},
        {"no_eof_sheet_drawing", "Sheet \"Data\" has no EOF record of its own"},
        // The embedded chart's BOF made a cell record: its fields are no
        // cell's, its records stay with the chart.
        {"bof_id_chart", "Sheet \"Data\": the record at offset 3656, after the OBJ record of a chart, is no BOF (its id "
                         "is 0203); it is taken as the chart's BOF and the chart is kept as it stands"},
        {"bof_id_chart_and_sheet", "Sheet \"Data\": the record at offset 3656, after the OBJ record of a chart, is no "
                                   "BOF"},
        // The sheet's BOF says chart and its embedded chart's BOF is a cell's:
        // the chart's CHART record does not make the sheet a chart sheet.
        {"bof_chart_first_chart_bof_id", "Sheet \"Data\": its BOF at offset 1640 gives the substream type 0020, the "
                                         "sheet list a worksheet; it holds no chart and is read as a worksheet"},
        // The sheet's BOF damaged and the sheet list placing it 2 bytes off:
        // the BOF but for its id is the next sheet's in order.
        {"bof_id_first_list_off", "Sheet \"Data\": the sheet list places it at offset 1642, where no sheet of its own "
                                  "starts; it is read from the record at offset 1640, the next in order, a BOF but for "
                                  "its id (0808)"},
        {"bof_id_last_list_off", "Sheet \"Second\": the sheet list places it at offset 4901, where no sheet of its own "
                                 "starts; it is read from the record at offset 4899"},
        // The same with the globals' EOF id damaged: the globals end there too.
        {"bof_id_first_list_off_globals_eof",
         "Sheet \"Data\": the sheet list places it at offset 1642, where no sheet of its own starts; it is read from "
         "the record at offset 1640, the next in order, a BOF but for its id (0808)"},
    };
    for (const char* mode : {"--cells", "--with-drawings --cells"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.File) + " " + mode);
            const std::string file = Fixture(std::string("drawing/damaged/") + c.File + ".xls");
            const std::string intact = Fixture(std::string("drawing/damaged/") + c.File + "_intact.xls");
            const TRun cells = Sh(Quote(Xlsdump()) + " " + mode + " " + Quote(file) + " 2>/dev/null");
            EXPECT_EQ(cells.Code, 0);
            const TRun whole = Sh(Quote(Xlsdump()) + " " + mode + " " + Quote(intact) + " 2>/dev/null");
            ASSERT_EQ(whole.Code, 0);
            EXPECT_EQ(cells.Out, whole.Out);
            EXPECT_GT(SplitLines(whole.Out).size(), 5u);
            const std::string warnings = Sh(Quote(Xlsdump()) + " " + mode + " " + Quote(file) + " 2>&1 >/dev/null").Out;
            EXPECT_NE(warnings.find(std::string("warning: ") + c.Warning), std::string::npos) << warnings;
        }
}

// A chart sheet whose BOF says worksheet (drawing/damaged, first in the
// sheet list and between two worksheets) holds its CHART record: it is read
// as the chart sheet the list calls it, as its intact twin is, with a warning
// naming it, and no sheet's cells change.
TEST(XLSReadII, AChartSheetWhoseBOFSaysWorksheetIsReadAsItsChart)
{
    const struct {
        const char* File;
        const char* Warning;
    } cases[] = {
        {"bof_sheet_chartsheet_first", "Chart sheet \"Chart\": its BOF at offset 1657 gives the substream type 0010, the "
                                       "sheet list a chart sheet; it holds a chart and is read as a chart sheet"},
        {"bof_sheet_chartsheet_middle", "Chart sheet \"Chart\": its BOF at offset 4916 gives the substream type 0010, the "
                                        "sheet list a chart sheet; it holds a chart and is read as a chart sheet"},
    };
    for (const auto& c : cases)
        for (const char* mode : {"--cells", "--with-drawings --cells", "--with-drawings --drawings", "--sheets"}) {
            SCOPED_TRACE(std::string(c.File) + " " + mode);
            const std::string file = Fixture(std::string("drawing/damaged/") + c.File + ".xls");
            const std::string intact = Fixture(std::string("drawing/damaged/") + c.File + "_intact.xls");
            const TRun read = Sh(Quote(Xlsdump()) + " " + mode + " " + Quote(file) + " 2>/dev/null");
            EXPECT_EQ(read.Code, 0);
            const TRun whole = Sh(Quote(Xlsdump()) + " " + mode + " " + Quote(intact) + " 2>/dev/null");
            ASSERT_EQ(whole.Code, 0);
            EXPECT_EQ(read.Out, whole.Out);
            if (std::string(mode).find("--drawings") != std::string::npos)
                EXPECT_NE(whole.Out.find("\"kind\": \"chartsheet\""), std::string::npos) << whole.Out;
            const std::string warnings = Sh(Quote(Xlsdump()) + " " + mode + " " + Quote(file) + " 2>&1 >/dev/null").Out;
            EXPECT_EQ(SplitLines(warnings).size(), 1u) << warnings;
            EXPECT_NE(warnings.find(std::string("warning: ") + c.Warning), std::string::npos) << warnings;
        }
}

// The neighbour: a sheet the list calls a chart sheet whose BOF says
// worksheet and that holds no chart is read as its BOF says, its cells kept,
// with a warning naming it.
TEST(XLSReadII, AChartSheetOfTheListWithoutAChartIsReadAsItsBOFSays)
{
    const std::string body = Number(0, 0, 42);
    const size_t at = Bof(0x0005).size() + BoundSheet("Cells").size() + Rec(0x000A).size();
    const std::string stream = Bof(0x0005) + BoundSheet("Cells", 0, 2, uint32_t(at)) + Rec(0x000A) + Bof(0x0010) + body +
                               Rec(0x000A);
    TLoad l(stream);
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Num(0, 0), 42);
    EXPECT_TRUE(l.Warned("Sheet \"Cells\": its BOF at offset " + std::to_string(at) +
                         " gives the substream type 0010, the sheet list a chart sheet; it holds no chart and is read as "
                         "its BOF says"));
}

// The workbooks of drawing/no_eof (drawing/make_mutants.py) whose worksheet
// lacks its EOF: "Data" (with its drawing and chart) first, between two
// sheets, "Second" last, last before zero padding, the cell-only "Plain"
// first. Every sheet's cells as in the intact twin, exit 0, one warning
// naming the sheet.
TEST(XLSReadII, WorksheetsWithoutTheirEOFReadAsTheirIntactTwins)
{
    const struct {
        const char* File;
        const char* Sheet;
    } cases[] = {
        {"sheet_first", "Data"}, {"sheet_middle", "Data"}, {"sheet_last", "Second"},
        {"sheet_last_padded", "Second"}, {"cellsheet_first", "Plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = Fixture(std::string("drawing/no_eof/") + c.File + ".xls");
        const std::string intact = Fixture(std::string("drawing/no_eof/") + c.File + "_intact.xls");
        const TRun cells = Sh(Quote(Xlsdump()) + " --cells " + Quote(file) + " 2>/dev/null");
        EXPECT_EQ(cells.Code, 0);
        const TRun whole = Sh(Quote(Xlsdump()) + " --cells " + Quote(intact) + " 2>/dev/null");
        ASSERT_EQ(whole.Code, 0);
        EXPECT_EQ(cells.Out, whole.Out);
        const std::string warnings = Sh(Quote(Xlsdump()) + " --cells " + Quote(file) + " 2>&1 >/dev/null").Out;
        EXPECT_EQ(SplitLines(warnings).size(), 1u) << warnings;
        EXPECT_NE(warnings.find(std::string("warning: Sheet \"") + c.Sheet + "\" has no EOF record of its own"),
                  std::string::npos)
            << warnings;
    }
}

// A BIFF2 to BIFF4 sheet without its EOF ends with the stream: its cells are
// read, with one warning.
TEST(XLSReadII, AnOlderSheetWithoutItsEOFEndsWithTheStream)
{
    for (const uint16_t id : {uint16_t(0x0009), uint16_t(0x0209), uint16_t(0x0409)}) {
        SCOPED_TRACE(id);
        auto number = [id](uint16_t row, double v) {
            return id == 0x0009 ? Rec(0x0003, U16(row) + U16(0) + std::string(3, '\0') + F64(v))
                                : Rec(0x0203, U16(row) + U16(0) + U16(0) + F64(v));
        };
        const std::string bytes = Rec(id, U16(0) + U16(0x0010)) + number(0, 7) + number(1, 8);
        TLoad l(bytes);
        ASSERT_EQ(l.Error, "");
        EXPECT_EQ(l.Num(0, 0), 7);
        EXPECT_EQ(l.Num(0, 1), 8);
        EXPECT_EQ(l.Xls.Warnings, std::vector<std::string>{"Sheet \"Sheet1\" has no EOF record of its own; it ends at "
                                                           "offset " + std::to_string(bytes.size()) +
                                                           " (the end of the workbook stream) and its cells are read"});
        // Cut inside a record it stays an error.
        EXPECT_NE(TLoad(bytes.substr(0, bytes.size() - 3)).Error.find("runs past the end of the stream"),
                  std::string::npos);
    }
}

TEST(XLSReadII, RecordsOutsideAWorksheetAreKeptWithAWarning)
{
    // A cell record in the globals, and id 0 (DIMENSIONS only in BIFF2) in a BIFF8 file.
    TLoad l(Book(Number(0, 0, 9) + Rec(0x0000, std::string(10, '\0')), {Number(0, 0, 1)}));
    ASSERT_EQ(l.Error, "");
    EXPECT_TRUE(l.Warned("Record 0203"));
    EXPECT_TRUE(l.Warned("Record 0000"));
    EXPECT_GE(l.Xls.Globals().Find(0x0203), 0);
    EXPECT_EQ(l.Num(0, 0), 1);
}

TEST(XLSReadII, BiffVersionsBeforeFiveReadOneSheet)
{
    auto bof = [](uint16_t id, uint16_t type) { return Rec(id, U16(id == 0x0009 ? 2 : 0) + U16(type)); };
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Error;
    };
    const std::string biff2 = bof(0x0009, 0x0010) + Rec(0x0022, U16(1)) + Rec(0x0042, U16(1251)) +
                              Rec(0x0002, U16(0) + U16(0) + std::string(3, '\0') + U16(42)) +
                              Rec(0x0004, U16(1) + U16(0) + std::string(3, '\0') + char(3) + "\xc6\xe8\xe2") +
                              Rec(0x0006, U16(2) + U16(0) + std::string(3, '\0') +
                                              std::string("\0\0\0\0\0\0\xff\xff", 8) + char(0) + char(0)) +
                              Rec(0x0007, std::string(1, char(2)) + "hi") + Rec(0x000A);
    TLoad two(biff2);
    ASSERT_EQ(two.Error, "");
    EXPECT_EQ(two.Book.GetWorksheets()->GetItems(0)->Name, "Sheet1");
    EXPECT_TRUE(two.Book.GetWorkbook()->WorkbookPr.Date1904);
    EXPECT_EQ(two.Num(0, 0), 42);
    EXPECT_EQ(two.Text(0, 1), "\xd0\x96\xd0\xb8\xd0\xb2"); // code page 1251
    EXPECT_EQ(two.Text(0, 2), "hi");

    const std::string biff4 = bof(0x0409, 0x0010) + Rec(0x0443, std::string(12, '\0')) +
                              Rec(0x0406, U16(0) + U16(1) + U16(0) + F64(2.5) + U16(0) + U16(3) + "\x1e\x01\x00") +
                              Rec(0x0204, U16(1) + U16(1) + U16(0) + U16(2) + "ok") + Rec(0x000A);
    TLoad four(biff4);
    ASSERT_EQ(four.Error, "");
    EXPECT_EQ(four.Num(1, 0), 2.5);
    EXPECT_EQ(four.Kind(1, 0), xctFloat); // BIFF2-5 tokens never go behind the BIFF8 markers
    EXPECT_EQ(four.Text(1, 1), "ok");

    TLoad workspace(bof(0x0409, 0x0100) + Rec(0x000A));
    EXPECT_NE(workspace.Error.find("BIFF4 Workbook unhandled"), std::string::npos);
}

// ---------------------------------------------------------------- formulas

std::string Formula(uint16_t row, uint16_t col, const std::string& result, uint16_t options, const std::string& tokens,
                    int claimLength = -1)
{
    return Rec(0x0006, U16(row) + U16(col) + U16(0) + result + U16(options) + U32(0) +
                           U16(uint16_t(claimLength < 0 ? tokens.size() : size_t(claimLength))) + tokens);
}

std::string Special(uint8_t kind, uint8_t value)
{
    return std::string{char(kind), 0, char(value), 0, 0, 0, char(0xFF), char(0xFF)};
}

std::string Exp(uint16_t row, uint16_t col) { return "\x01" + U16(row) + U16(col); }

TEST(XLSReadII, FormulaCellsKeepTheirCachedResults)
{
    const std::string ref = "\x24" + U16(0) + U16(0xC000); // ptgRef A1
    const std::string array = Rec(0x0221, U16(0) + U16(2) + char(3) + char(3) + U16(0) + U32(0) + U16(ref.size()) + ref);
    std::string sheet =
        Formula(0, 0, F64(1.5), 0, ref) +                                    // A1: number with tokens
        Formula(1, 0, F64(2.5), 0, ref, 40) +                                // A2: tokens past the record
        Formula(2, 0, F64(3.5), 0, "\x01\x02\x00") +                         // A3: ptgExp cut short
        Formula(3, 0, F64(4.5), 0, "") +                                     // A4: no tokens
        Formula(4, 0, Special(0, 0), 0, ref) + Rec(0x0207, U16(3) + '\0' + "abc") + // A5: text
        Formula(5, 0, Special(1, 1), 0, ref) +                               // A6: boolean
        Formula(6, 0, Special(2, 0x07), 0, ref) +                            // A7: #DIV/0!
        Formula(7, 0, Special(3, 0), 0, ref) +                               // A8: empty text
        Formula(0, 3, Special(1, 1), 0, Exp(0, 3)) + array +                 // D1: array anchor, boolean
        Formula(1, 3, Special(2, 0x2A), 0, Exp(0, 3)) +                      // D2: array member, #N/A
        Formula(2, 3, Special(3, 0), 0, Exp(0, 3)) +                         // D3: array member, ""
        Formula(9, 0, F64(8), 8, Exp(9, 5)) +                                // A10: anchor nobody covers
        Formula(10, 0, Special(0, 0), 0, ref) +                              // A11: text with a lone D800
        Rec(0x0207, U16(2) + '\x01' + std::string("\x00\xD8" "A\x00", 4));
    TLoad l(Book("", {sheet}));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Kind(0, 0), xctFloatFormula);
    EXPECT_EQ(l.Num(0, 0), 1.5);
    EXPECT_EQ(l.Kind(0, 1), xctFloat);
    EXPECT_EQ(l.Num(0, 1), 2.5);
    // Warnings met in a sheet name it: the run's log says where the cell is.
    EXPECT_TRUE(l.Warned("Sheet \"S1\": Formula at A2: its tokens run past the record"));
    EXPECT_EQ(l.Num(0, 2), 3.5);
    EXPECT_TRUE(l.Warned("Formula at A3: its expression token is cut short"));
    EXPECT_EQ(l.Num(0, 3), 4.5);
    EXPECT_EQ(l.Text(0, 4), "abc");
    EXPECT_EQ(l.Kind(0, 5), xctBooleanFormula);
    EXPECT_EQ(l.Kind(0, 6), xctErrorFormula);
    EXPECT_EQ(l.Text(0, 7), "");
    EXPECT_EQ(l.Kind(3, 0), xctBooleanFormula);
    EXPECT_EQ(l.Kind(3, 1), xctErrorFormula);
    EXPECT_EQ(l.Kind(3, 2), xctStringFormula);
    EXPECT_EQ(l.Num(0, 9), 8);
    EXPECT_TRUE(l.Warned("Sheet \"S1\": Formula at A10 refers to F10, which no shared or array formula covers"));
    // A changed text result names its cell.
    EXPECT_EQ(l.Text(0, 10), "\xEF\xBF\xBD" "A");
    EXPECT_TRUE(l.Warned("Sheet \"S1\": Formula at A11: its text result holds a lone UTF-16 surrogate half (U+D800 to "
                         "U+DFFF without its pair), which no text can hold: read as U+FFFD in \"\xEF\xBF\xBD" "A\""));
    TXLSCellLocator c;
    ASSERT_TRUE(l.Cells().FindCell(3, 0, c));
    int32_t n = 0;
    const uint8_t* t = l.Cells().GetFormulaPtgs(c, n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t), size_t(n)).find(ref), 1u); // behind the marker
}

TEST(XLSReadII, SharedFormulaTokensMoveToEachCell)
{
    // B1 = A1 * 2 shared over B1:B2: ptgRefN row +0, column -1 (relative both), ptgInt 2, ptgMul.
    const std::string refN = "\x2C" + U16(0) + U16(0xC0FF);
    const std::string tokens = refN + "\x1e" + U16(2) + "\x05";
    const std::string shr = Rec(0x04BC, U16(0) + U16(1) + char(1) + char(1) + char(0) + char(2) + U16(tokens.size()) + tokens);
    std::string sheet = Formula(0, 1, F64(2), 8, Exp(0, 1)) + shr + Formula(1, 1, F64(4), 8, Exp(0, 1));
    TLoad l(Book("", {sheet}));
    ASSERT_EQ(l.Error, "");
    for (int row = 0; row < 2; ++row) {
        TXLSCellLocator c;
        ASSERT_TRUE(l.Cells().FindCell(1, row, c));
        ASSERT_EQ(l.Cells().CellType(c), xctFloatFormula);
        int32_t n = 0;
        const uint8_t* t = l.Cells().GetFormulaPtgs(c, n);
        ASSERT_NE(t, nullptr);
        const std::string expect = "\x24" + U16(uint16_t(row)) + U16(0xC000) + "\x1e" + U16(2) + "\x05";
        EXPECT_NE(std::string(reinterpret_cast<const char*>(t), size_t(n)).find(expect), std::string::npos) << row;
    }
}

// ptgArray (array class) and the constant {1,2} it stands for in the data behind the tokens.
const std::string ArrayToken = "\x60" + std::string(7, '\0');
const std::string OneTwo = '\x01' + U16(0) + '\x01' + F64(1) + '\x01' + F64(2);

// The formula text a cell's stored tokens decode to.
std::string FormulaOf(TLoad& l, int col, int row, int sheet = 0)
{
    TXLSCellLocator c;
    if (!l.Cells(sheet).FindCell(col, row, c))
        return "<none>";
    int32_t n = 0;
    const uint8_t* t = l.Cells(sheet).GetFormulaPtgs(c, n);
    if (!t || n <= 0)
        return "<no tokens>";
    std::string text;
    l.Xls.Formulas().DecodeFormula(t, size_t(n), text);
    return text;
}

// The constants of an array formula, of a shared formula and of a plain one
// come from the bytes of the record that holds the formula.
TEST(XLSReadII, ArrayConstantsTravelWithTheirOwnFormula)
{
    // A1: {={1,2}} over A1:A1; B1:B3 = A1*{1,2} shared; C1 = {"a""b";TRUE} in its own record.
    const std::string array =
        Rec(0x0221, U16(0) + U16(0) + char(0) + char(0) + U16(0) + U32(0) + U16(ArrayToken.size()) + ArrayToken + OneTwo);
    const std::string refN = "\x2C" + U16(0) + U16(0xC0FF);
    const std::string shared = refN + ArrayToken + "\x05";
    const std::string shr =
        Rec(0x04BC, U16(0) + U16(2) + char(1) + char(1) + char(0) + char(3) + U16(shared.size()) + shared + OneTwo);
    const std::string own = ArrayToken + '\x00' + U16(1) + '\x02' + U16(3) + '\x00' + "a\"b" + '\x04' + '\x01' +
                            std::string(7, '\0');
    const std::string sheet = Formula(0, 0, F64(1), 0, Exp(0, 0)) + array + Formula(0, 1, F64(1), 8, Exp(0, 1)) + shr +
                              Formula(1, 1, F64(2), 8, Exp(0, 1)) + Formula(2, 1, F64(3), 8, Exp(0, 1)) +
                              Formula(0, 2, F64(0), 0, own, int(ArrayToken.size()));
    TLoad l(Book("", {sheet}));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Xls.Warnings, std::vector<std::string>{});
    EXPECT_EQ(FormulaOf(l, 0, 0), "{1,2}");
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(FormulaOf(l, 1, row), "A" + std::to_string(row + 1) + "*{1,2}") << row;
    EXPECT_EQ(FormulaOf(l, 2, 0), "{\"a\"\"b\";TRUE}");
}

// An anchor counts for the cells its range covers on its own sheet: a cell of
// a later sheet or outside the range keeps its result, with the warning.
TEST(XLSReadII, ArrayAndSharedFormulasCoverTheirOwnSheetAndRange)
{
    const std::string ref = "\x24" + U16(0) + U16(0xC000);
    const std::string array = Rec(0x0221, U16(0) + U16(1) + char(3) + char(3) + U16(0) + U32(0) + U16(ref.size()) + ref);
    const std::string shr = Rec(0x04BC, U16(0) + U16(1) + char(1) + char(1) + char(0) + char(2) + U16(ref.size()) + ref);
    const std::string first = Formula(0, 3, F64(1), 0, Exp(0, 3)) + array + Formula(1, 3, F64(2), 0, Exp(0, 3)) +
                              Formula(0, 1, F64(3), 8, Exp(0, 1)) + shr + Formula(1, 1, F64(4), 8, Exp(0, 1)) +
                              Formula(4, 3, F64(5), 0, Exp(0, 3)) + Formula(4, 1, F64(6), 8, Exp(0, 1));
    const std::string second = Formula(1, 3, F64(7), 0, Exp(0, 3)) + Formula(1, 1, F64(8), 8, Exp(0, 1));
    TLoad l(Book("", {first, second}));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Kind(3, 1), xctFloatFormula); // D2 is a member of D1:D2
    EXPECT_EQ(l.Kind(1, 1), xctFloatFormula); // B2 shares B1's
    struct TCase {
        int Sheet, Col, Row;
        double Value;
        const char* Warning;
    };
    const TCase cases[] = {
        {0, 3, 4, 5, "Sheet \"S1\": Formula at D5 refers to D1, which no shared or array formula covers"},
        {0, 1, 4, 6, "Sheet \"S1\": Formula at B5 refers to B1, which no shared or array formula covers"},
        {1, 3, 1, 7, "Sheet \"S2\": Formula at D2 refers to D1, which no shared or array formula covers"},
        {1, 1, 1, 8, "Sheet \"S2\": Formula at B2 refers to B1, which no shared or array formula covers"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Warning);
        EXPECT_EQ(l.Kind(c.Col, c.Row, c.Sheet), xctFloat);
        EXPECT_EQ(l.Num(c.Col, c.Row, c.Sheet), c.Value);
        EXPECT_TRUE(l.Warned(c.Warning));
    }
    EXPECT_EQ(l.Xls.Warnings.size(), 4u);
}

// Array constants whose values run past the data their record holds are never
// read beyond it: the cell keeps its result and the warning names it.
TEST(XLSReadII, ArrayConstantsPastTheirRecordKeepTheCellsResult)
{
    const std::string three = '\x02' + U16(0) + '\x01' + F64(1) + '\x01' + F64(2); // 3 columns, 2 values
    const std::string longText = '\x00' + U16(0) + '\x02' + U16(50) + '\x00' + "ab";
    const std::string array =
        Rec(0x0221, U16(0) + U16(0) + char(1) + char(1) + U16(0) + U32(0) + U16(ArrayToken.size()) + ArrayToken + three);
    const std::string shr = Rec(0x04BC, U16(0) + U16(0) + char(2) + char(2) + char(0) + char(1) +
                                          U16(ArrayToken.size()) + ArrayToken + longText);
    const std::string sheet = Formula(0, 0, F64(1), 0, ArrayToken) + Formula(0, 1, F64(2), 0, Exp(0, 1)) + array +
                              Formula(0, 2, F64(3), 8, Exp(0, 2)) + shr +
                              Formula(0, 3, F64(4), 0, ArrayToken + OneTwo.substr(0, 12), int(ArrayToken.size()));
    TLoad l(Book("", {sheet}));
    ASSERT_EQ(l.Error, "");
    for (int col = 0; col < 4; ++col) {
        EXPECT_EQ(l.Kind(col, 0), xctFloat) << col;
        EXPECT_EQ(l.Num(col, 0), col + 1) << col;
    }
    EXPECT_TRUE(l.Warned("Formula at A1: its array constants run past the 0 bytes of data behind its tokens"));
    EXPECT_TRUE(l.Warned("ARRAY at B1: its array constants run past the record"));
    EXPECT_TRUE(l.Warned("SHRFMLA at C1: its array constants run past the record"));
    EXPECT_TRUE(l.Warned("Formula at D1: its array constants run past the 12 bytes of data behind its tokens"));
}

// formula_texts.xls (make_formula_texts.py): a shared formula with a whole
// column and a whole row over A1:B2, one over D1:E2 whose anchor E1 is not its
// top-left corner, and a name holding an array constant.
TEST(XLSReadII, SharedFormulaTextsAndNamedConstantsReadWhole)
{
    std::ifstream in(Fixture("formula_texts.xls"), std::ios::binary);
    TLoad l(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Xls.Warnings, std::vector<std::string>{});
    const struct {
        int Col, Row;
        const char* Text;
    } cases[] = {
        {0, 0, "SUM(B1:B65536)+SUM(A1:IV1)"}, {1, 0, "SUM(C1:C65536)+SUM(A1:IV1)"},
        {0, 1, "SUM(B1:B65536)+SUM(A2:IV2)"}, {1, 1, "SUM(C1:C65536)+SUM(A2:IV2)"},
        {4, 0, "B1*2"}, {3, 1, "A2*2"}, {4, 1, "B2*2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormulaOf(l, c.Col, c.Row), c.Text) << c.Col << "," << c.Row;
    const TXc12DefinedNames& names = l.Book.GetWorkbook()->DefinedNames;
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names.GetItems(0)->Definition, "{1,2,3}");
}

// Shared formulas move the relative parts of references with a sheet name (one
// sheet or a range of sheets) as those without: Sheet2!B1*2+SUM(Sheet2!C:C)+B1
// over A1:B3, SUM(Sheet2:Sheet3!A1:B2)+SUM(Sheet2:Sheet3!1:1) over D1:E2;
// whole columns and whole rows stay whole.
TEST(XLSReadII, SharedFormulaReferencesWithSheetsMove)
{
    auto bound = [](const std::string& name, size_t at) {
        return Rec(0x0085, U32(uint32_t(at)) + '\0' + '\0' + char(name.size()) + '\0' + name);
    };
    auto ref3d = [](uint8_t id, uint16_t ixti, uint16_t row, uint16_t col) { return char(id) + U16(ixti) + U16(row) + U16(col); };
    auto area3d = [](uint8_t id, uint16_t ixti, uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2) {
        return char(id) + U16(ixti) + U16(r1) + U16(r2) + U16(c1) + U16(c2);
    };
    const std::string sum = "\x42\x01" + U16(4);
    // Relative parts as offsets from the cell (0xC000: row and column relative).
    const std::string one = ref3d(0x5A, 0, 0, 0xC001) + "\x1e" + U16(2) + "\x05" + area3d(0x3B, 0, 0, 0xFFFF, 0xC002, 0xC002) +
                            sum + "\x03" + "\x4C" + U16(0) + U16(0xC001) + "\x03";
    const std::string range = area3d(0x3B, 1, 0, 1, 0xC0FD, 0xC0FE) + sum + area3d(0x3B, 1, 0, 0, 0xC000, 0xC0FF) + sum + "\x03";
    auto shr = [](uint16_t r1, uint16_t r2, uint8_t c1, uint8_t c2, const std::string& t) {
        return Rec(0x04BC, U16(r1) + U16(r2) + char(c1) + char(c2) + char(0) + char(6) + U16(uint16_t(t.size())) + t);
    };
    std::string cells;
    for (uint16_t row = 0; row < 3; ++row)
        for (uint16_t col = 0; col < 2; ++col) {
            cells += Formula(row, col, F64(0), 8, Exp(0, 0));
            if (row == 0 && col == 0)
                cells += shr(0, 2, 0, 1, one);
        }
    for (uint16_t row = 0; row < 2; ++row)
        for (uint16_t col = 3; col < 5; ++col) {
            cells += Formula(row, col, F64(0), 8, Exp(0, 3));
            if (row == 0 && col == 3)
                cells += shr(0, 1, 3, 4, range);
        }
    const std::string rest = Rec(0x01AE, U16(3) + U16(0x0401)) +
                             Rec(0x0017, U16(2) + U16(0) + U16(1) + U16(1) + U16(0) + U16(1) + U16(2)) + Rec(0x000A);
    const std::string data = Bof(0x0010) + cells + Rec(0x000A);
    const std::string empty = Bof(0x0010) + Rec(0x000A);
    const size_t at = Bof(0x0005).size() + bound("Data", 0).size() + bound("Sheet2", 0).size() + bound("Sheet3", 0).size() +
                      rest.size();
    TLoad l(Bof(0x0005) + bound("Data", at) + bound("Sheet2", at + data.size()) +
            bound("Sheet3", at + data.size() + empty.size()) + rest + data + empty + empty);
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Xls.Warnings, std::vector<std::string>{});
    const struct {
        int Col, Row;
        const char* Text;
    } cases[] = {
        {0, 0, "Sheet2!B1*2+SUM(Sheet2!C1:C65536)+B1"},
        {1, 0, "Sheet2!C1*2+SUM(Sheet2!D1:D65536)+C1"},
        {0, 1, "Sheet2!B2*2+SUM(Sheet2!C1:C65536)+B2"},
        {1, 2, "Sheet2!C3*2+SUM(Sheet2!D1:D65536)+C3"},
        {3, 0, "SUM(Sheet2:Sheet3!A1:B2)+SUM(Sheet2:Sheet3!A1:IV1)"},
        {4, 0, "SUM(Sheet2:Sheet3!B1:C2)+SUM(Sheet2:Sheet3!A1:IV1)"},
        {3, 1, "SUM(Sheet2:Sheet3!A2:B3)+SUM(Sheet2:Sheet3!A2:IV2)"},
        {4, 1, "SUM(Sheet2:Sheet3!B2:C3)+SUM(Sheet2:Sheet3!A2:IV2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormulaOf(l, c.Col, c.Row), c.Text) << c.Col << "," << c.Row;
}

// shared_off_sheet.xls (make_shared_off_sheet.py): a shared formula whose
// range takes a reference off the sheet in a cell shows #REF! there, as the
// reference's error form does, its sheet or other workbook kept; never a
// reference wrapped round to the sheet's other edge. The anchor's own
// formula tells how an offset reads (one row up, or 60000 rows down). Each
// cell so changed is named in a warning.
TEST(XLSReadII, SharedFormulaReferencesMovedOffTheSheetReadRef)
{
    std::ifstream in(Fixture("shared_off_sheet.xls"), std::ios::binary);
    TLoad l(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_EQ(l.Error, "");
    const struct {
        int Col, Row;
        const char* Text;
    } cases[] = {
        {0, 65534, "B65536"},
        {0, 65535, "#REF!"},
        {2, 65534, "Sheet2!D65536"},
        {2, 65535, "Sheet2!#REF!"},
        {4, 65534, "'[other.xls]Prices'!A65536"},
        {4, 65535, "'[other.xls]Prices'!#REF!"},
        {254, 0, "SUM(Sheet2!IV1:IV2)"},
        {255, 0, "SUM(Sheet2!#REF!)"},
        {6, 1, "G1"},
        {6, 0, "#REF!"},
        {7, 0, "H60001"},
        {7, 1, "H60002"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormulaOf(l, c.Col, c.Row), c.Text) << c.Col << "," << c.Row;
    EXPECT_EQ(l.Xls.Warnings,
              (std::vector<std::string>{
                  "Sheet \"Data\": Shared formula of G1: a reference of the formula of G2 would lie off the sheet "
                  "here; the cell's formula shows #REF! in its place",
                  "Sheet \"Data\": Shared formula of IV1: a reference of the formula of IU1 would lie off the sheet "
                  "here; the cell's formula shows #REF! in its place",
                  "Sheet \"Data\": Shared formula of A65536: a reference of the formula of A65535 would lie off the "
                  "sheet here; the cell's formula shows #REF! in its place",
                  "Sheet \"Data\": Shared formula of C65536: a reference of the formula of C65535 would lie off the "
                  "sheet here; the cell's formula shows #REF! in its place",
                  "Sheet \"Data\": Shared formula of E65536: a reference of the formula of E65535 would lie off the "
                  "sheet here; the cell's formula shows #REF! in its place",
              }));
}

// A name's array constants follow its tokens, before the name's texts; ones
// that run past the record are left out with a warning naming the name.
TEST(XLSReadII, NamesKeepTheArrayConstantsBehindTheirTokens)
{
    auto name = [](const std::string& text, const std::string& tokens, const std::string& rest, uint8_t described) {
        return Rec(0x0018, U16(0) + '\0' + char(text.size()) + U16(uint16_t(tokens.size())) + U16(0) + U16(0) +
                               '\0' + char(described) + std::string(2, '\0') + '\0' + text + tokens + rest);
    };
    const std::string globals = name("Pair", ArrayToken, OneTwo + '\0' + "why", 3) +
                                name("Cut", ArrayToken, OneTwo.substr(0, 12), 0) +
                                name("Plain", "\x1E" + U16(5), "", 0);
    TLoad l(Book(globals, {Number(0, 0, 1)}));
    ASSERT_EQ(l.Error, "");
    const TXc12DefinedNames& names = l.Book.GetWorkbook()->DefinedNames;
    ASSERT_EQ(names.Count(), 3);
    EXPECT_EQ(names.GetItems(0)->Definition, "{1,2}");
    EXPECT_EQ(names.GetItems(0)->Description, "why");
    EXPECT_EQ(names.GetItems(0)->Compiled[0], 0xFE);
    EXPECT_EQ(names.GetItems(1)->Compiled, std::vector<uint8_t>({0xFF, 0x60, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(names.GetItems(2)->Definition, "5");
    EXPECT_EQ(names.GetItems(2)->Compiled[0], 0xFF);
    EXPECT_TRUE(l.Warned("Defined name \"Cut\": its array constants run past the record; its definition is kept "
                         "without them"));
    EXPECT_EQ(l.Xls.Warnings.size(), 1u);
}

// The first shared formula read whose range holds the anchor is the cell's,
// wherever in that range the anchor stands; a cell outside that range takes
// the first later one that holds both.
TEST(XLSReadII, SharedFormulaIsFoundByTheRangeHoldingItsAnchor)
{
    const std::string refN = "\x2C" + U16(0) + U16(0xC0FF); // the cell to the left
    const std::string twice = refN + "\x1E" + U16(2) + "\x05", thrice = refN + "\x1E" + U16(3) + "\x05";
    auto shr = [](int r1, int r2, int c1, int c2, const std::string& t) {
        return Rec(0x04BC, U16(uint16_t(r1)) + U16(uint16_t(r2)) + char(c1) + char(c2) + char(0) + char(2) +
                               U16(uint16_t(t.size())) + t);
    };
    // B1:C2 and C2:D3, both anchored at C2, read in that order; E5 refers to C2 too.
    const std::string sheet = Formula(1, 2, F64(1), 8, Exp(1, 2)) + shr(0, 1, 1, 2, twice) + shr(1, 2, 2, 3, thrice) +
                              Formula(0, 1, F64(2), 8, Exp(1, 2)) + Formula(2, 3, F64(3), 8, Exp(1, 2)) +
                              Formula(4, 4, F64(4), 8, Exp(1, 2));
    TLoad l(Book("", {sheet}));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(FormulaOf(l, 2, 1), "B2*2");
    EXPECT_EQ(FormulaOf(l, 1, 0), "A1*2");
    EXPECT_EQ(FormulaOf(l, 3, 2), "C3*3");
    EXPECT_EQ(l.Kind(4, 4), xctFloat);
    EXPECT_TRUE(l.Warned("Formula at E5 refers to C2, which no shared or array formula covers"))
        << testing::PrintToString(l.Xls.Warnings);
    EXPECT_EQ(l.Xls.Warnings.size(), 1u);
}

TEST(XLSReadII, CellsAndTheirStyles)
{
    // Two XF records: styles 1 and 2 in the model (BIFF XF + 1).
    const std::string xf = Rec(0x00E0, std::string(20, '\0'));
    std::string sheet = Rec(0x00BD, U16(0) + U16(1) + U16(1) + U32(0x3FF00000) + U16(0) + U32(0x00000007) + U16(3)) +
                        Rec(0x00BE, U16(1) + U16(0) + U16(1) + U16(0) + U16(1)) +
                        Rec(0x0205, U16(2) + U16(0) + U16(0) + char(1) + char(0)) +
                        Rec(0x0205, U16(2) + U16(1) + U16(0) + char(0x07) + char(1)) +
                        Rec(0x00D6, U16(3) + U16(0) + U16(0) + U16(2) + '\0' + "rs" + U16(0)) +
                        Rec(0x0204, U16(3) + U16(1) + U16(1) + U16(2) + '\x01' + std::string("\x16\x04\x2d\x4e", 4));
    TLoad l(Book(xf + xf, {sheet}));
    ASSERT_EQ(l.Error, "");
    TXLSCellLocator c;
    ASSERT_TRUE(l.Cells().FindCell(1, 0, c));
    EXPECT_EQ(l.Cells().GetNumber(c), 1.0);
    EXPECT_EQ(l.Cells().GetStyle(c), 2);
    ASSERT_TRUE(l.Cells().FindCell(2, 0, c));
    EXPECT_EQ(l.Cells().GetNumber(c), 0.01);
    EXPECT_EQ(l.Cells().GetStyle(c), 1);
    EXPECT_EQ(l.Kind(0, 1), xctBlank);
    EXPECT_EQ(l.Kind(1, 1), xctBlank);
    EXPECT_EQ(l.Kind(0, 2), xctBoolean);
    ASSERT_TRUE(l.Cells().FindCell(1, 2, c));
    EXPECT_EQ(ErrorIndexText(l.Cells().GetErrorCode(c)), "#DIV/0!");
    EXPECT_EQ(l.Text(0, 3), "rs");
    EXPECT_EQ(l.Text(1, 3), "\xd0\x96\xe4\xb8\xad");
}

TEST(XLSReadII, DateModeAndDimensions)
{
    TLoad l(Book(Rec(0x0022, U16(1)), {Rec(0x0200, U32(2) + U32(10) + U16(1) + U16(4) + U16(0)) + Number(2, 1, 1)}));
    ASSERT_EQ(l.Error, "");
    EXPECT_TRUE(l.Book.GetWorkbook()->WorkbookPr.Date1904);
    const TXc12AreaRec d = l.Book.GetWorksheets()->GetItems(0)->GetDimension();
    EXPECT_EQ(d.Row1, 2);
    EXPECT_EQ(d.Row2, 9);
    EXPECT_EQ(d.Col1, 1);
    EXPECT_EQ(d.Col2, 3);
    EXPECT_EQ(l.Xls.GetSheet(0)->LastRow, 9);
    EXPECT_EQ(l.Xls.GetSheet(0)->LastCol, 3);
}

TEST(XLSReadII, FailingRequiredRecordIsKeptWithAWarning)
{
    // A second WINDOW2 of another length: the storage refuses it, the load goes on.
    TLoad l(Book("", {Rec(0x023E, std::string(18, '\0')) + Rec(0x023E, std::string(10, '\0')) + Number(0, 0, 1)}));
    ASSERT_EQ(l.Error, "");
    EXPECT_TRUE(l.Warned("Size missmatch on default record 023E"));
    EXPECT_EQ(l.Num(0, 0), 1);
}

} // namespace

namespace {

TEST(XLSReadII, DefaultPaletteIsTheBiffOne)
{
    TLoad l(Book("", {Number(0, 0, 1)}));
    ASSERT_EQ(l.Error, "");
    // COLORREF order: entry 8 black, 10 red, 18 navy, 63 grey 80%, 64/65 window text and background.
    EXPECT_EQ(Xc12IndexColorPalette[8], 0x000000u);
    EXPECT_EQ(Xc12IndexColorPalette[10], 0x0000FFu);
    EXPECT_EQ(Xc12IndexColorPalette[18], 0x800000u);
    EXPECT_EQ(Xc12IndexColorPalette[63], 0x333333u);
    EXPECT_EQ(Xc12IndexColorPalette[65], 0xFFFFFFu);
}

} // namespace

namespace {

TEST(XLSReadII, DirectReadFiresTheCellEventAndProgressRisesTo100)
{
    std::string bytes = Book(Sst(U16(2) + '\0' + "hi", 1),
                             {Number(0, 0, 1.5) + LabelSst(1, 0, 0) + Rec(0x0201, U16(2) + U16(0) + U16(0)) +
                              Rec(0x0205, U16(3) + U16(0) + U16(0) + char(1) + char(0))});
    TXLSErrorManager errors;
    TXc12Manager book(&errors);
    book.DirectRead = true;
    std::vector<std::string> seen;
    book.OnReadCell = [&](TXLSEventCell& c) {
        seen.push_back(c.SheetName + "!" + std::to_string(c.Col) + "," + std::to_string(c.Row) + "=" +
                       (c.CellType == xctString ? c.Text : c.CellType == xctBoolean ? std::string("bool")
                                                                                     : std::to_string(c.Number)));
    };
    TBIFF5 xls(&book);
    std::vector<int32_t> percents;
    xls.OnProgress = [&](int32_t p) { percents.push_back(p); };
    xls.LoadFromStream(&bytes);
    EXPECT_EQ(seen, (std::vector<std::string>{"S1!0,0=1.500000", "S1!0,1=hi", "S1!0,3=bool"}));
    TXLSCellLocator l;
    TXLSCellMMU& cells = *book.GetWorksheets()->GetItems(0)->GetCells();
    EXPECT_FALSE(cells.FindCell(0, 0, l));
    EXPECT_TRUE(cells.FindCell(0, 2, l)); // blanks are stored in either case
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

// The read event gets the error a stored cell holds (the model's error value,
// as an xlsx cell gives it), not the file's BIFF code: 0x07 is #DIV/0!, which
// as a value would read #N/A.
TEST(XLSReadII, DirectReadDeliversTheStoredErrorValues)
{
    const std::string ref = "\x24" + U16(0) + U16(0xC000); // ptgRef A1
    const uint8_t codes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x10};
    std::string sheet;
    for (uint16_t i = 0; i < sizeof codes; ++i) {
        sheet += Rec(0x0205, U16(i) + U16(0) + U16(0) + char(codes[i]) + char(1));
        sheet += Formula(i, 1, Special(2, codes[i]), 0, ref);
    }
    const std::string bytes = Book("", {sheet});

    TLoad stored(bytes);
    ASSERT_EQ(stored.Error, "");
    std::vector<std::string> want;
    for (int32_t row = 0; row < int32_t(sizeof codes); ++row)
        for (int32_t col = 0; col < 2; ++col) {
            TXLSCellLocator l;
            ASSERT_TRUE(stored.Cells().FindCell(col, row, l));
            const bool formula = stored.Cells().CellType(l) == xctErrorFormula;
            const uint8_t e = formula ? stored.Cells().GetFormulaError(l) : stored.Cells().GetErrorCode(l);
            want.push_back(FormatCellRef(col, row) + "=" + Xc12CellErrorNames[e]);
        }
    // The last code is none of the seven: stored as the unknown error, with a warning.
    EXPECT_EQ(want.front(), "A1=#NULL!");
    EXPECT_EQ(want[2], "A2=#DIV/0!");
    EXPECT_EQ(want.back(), "B8=_ERROR_ERROR_");

    TXLSErrorManager errors;
    TXc12Manager book(&errors);
    book.DirectRead = true;
    std::vector<std::string> seen;
    book.OnReadCell = [&](TXLSEventCell& c) {
        ASSERT_EQ(c.CellType, xctError);
        ASSERT_LT(c.Error, 9);
        seen.push_back(FormatCellRef(c.Col, c.Row) + "=" + Xc12CellErrorNames[c.Error]);
    };
    TBIFF5 xls(&book);
    std::string copy = bytes;
    xls.LoadFromStream(&copy);
    EXPECT_EQ(seen, want);
    for (const char* cell : {"Cell A8 holds the unknown error code 16", "Cell B8 holds the unknown error code 16"})
        EXPECT_NE(std::find_if(xls.Warnings.begin(), xls.Warnings.end(),
                               [&](const std::string& w) { return w.find(cell) != std::string::npos; }),
                  xls.Warnings.end())
            << cell;
}

} // namespace

namespace {

std::string Font8(const std::string& name, uint16_t height = 200, uint16_t weight = 400, uint16_t options = 0,
                  uint8_t underline = 0)
{
    return Rec(0x0031, U16(height) + U16(options) + U16(0x7FFF) + U16(weight) + U16(0) + char(underline) +
                           std::string(3, '\0') + char(name.size()) + '\0' + name);
}

std::string Format8(uint16_t id, const std::string& text) { return Rec(0x041E, U16(id) + U16(uint16_t(text.size())) + '\0' + text); }

std::string Xf8(uint16_t font, uint16_t format, uint32_t lines = 0, uint32_t colours = 0, uint16_t fill = 0)
{
    return Rec(0x00E0, U16(font) + U16(format) + U16(1) + char(0x20) + std::string(3, '\0') + U32(lines) + U32(colours) + U16(fill));
}

TEST(XLSStyles, FontsFormatsAndCellFormatsOfBiff8)
{
    // Six fonts: BIFF index 4 is never used, so the sixth FONT is index 5 (model 6).
    std::string globals;
    for (const char* n : {"F0", "F1", "F2", "F3"})
        globals += Font8(n);
    globals += Font8("F4", 240, 700, 0x0002, 0x22);
    globals += Format8(164, "0.000") + Format8(14, "yyyy-mm-dd");
    globals += Xf8(0, 0) + Xf8(5, 164) + Xf8(3, 14, 0x00000001 | (10u << 16), 0, 0) + Xf8(0, 70) + Xf8(9, 0) +
               Xf8(0, 0, 0, 1u << 26, 0x0A | (0x41 << 7));
    TLoad l(Book(globals, {Number(0, 0, 1)}));
    ASSERT_EQ(l.Error, "");
    TXc12DataStyleSheet& ss = *l.Book.GetStyleSheet();
    TXc12Fonts& fonts = *ss.GetFonts();
    ASSERT_EQ(fonts.Count(), 7); // default, F0..F3, the gap, F4
    TXc12XFs& xfs = *ss.GetXFs();
    ASSERT_EQ(xfs.Count(), 7);
    const TXc12Font* f4 = xfs.GetItems(2)->GetFont();
    EXPECT_EQ(f4->GetName(), "F4");
    EXPECT_EQ(f4->GetSize(), 12.0);
    EXPECT_EQ(f4->GetStyle(), FontStyleBit(xfsBold) | FontStyleBit(xfsItalic));
    EXPECT_EQ(f4->GetUnderline(), xulDoubleAccount);
    EXPECT_EQ(f4->GetColor().Index, 0); // 0x7FFF: indexed colour 0
    EXPECT_EQ(xfs.GetItems(2)->GetNumFmt()->GetMask(), "0.000");
    EXPECT_EQ(xfs.GetItems(3)->GetFont()->GetName(), "F3");
    EXPECT_EQ(xfs.GetItems(3)->GetNumFmt()->GetMask(), "yyyy-mm-dd"); // built-in 14 redefined
    EXPECT_EQ(xfs.GetItems(3)->GetBorder()->Line(0).Style, cbsThin);
    EXPECT_EQ(xfs.GetItems(3)->GetBorder()->Line(0).Color.Index, 10);
    // An undefined format id (East-Asian 70) and a font beyond the list take the defaults with a warning.
    EXPECT_EQ(xfs.GetItems(4)->GetNumFmt(), ss.GetNumFmts()->GetDefaultNumFmt());
    EXPECT_TRUE(l.Warned("names number format 70"));
    EXPECT_EQ(xfs.GetItems(5)->GetFont(), fonts.GetItems(0));
    EXPECT_TRUE(l.Warned("names font 9"));
    EXPECT_EQ(xfs.GetItems(6)->GetFill()->GetPatternType(), efpSolid);
    EXPECT_EQ(xfs.GetItems(6)->GetFill()->GetFgColor().Index, 10);
    EXPECT_EQ(xfs.GetItems(6)->GetFill()->GetBgColor().Index, 64);
}

// One rule for what counts as a loss: a change that an imported cell shows.
// A shared string with a lone surrogate half is told at the cells that show
// it (their sheet's loss); one no cell shows is told as no loss. A number
// format defined nowhere is told at the cells that show a number through it;
// a cell format no number cell names loses nothing.
TEST(XLSStyles, ChangesCountWhereACellShowsThem)
{
    const std::string lone = U16(2) + '\x01' + std::string("\x00\xD8" "A\x00", 4); // U+D800 'A'
    const std::string sst = Sst(U16(2) + '\0' + "ok" + lone, 2);
    std::string fonts;
    for (const char* n : {"F0", "F1", "F2", "F3"})
        fonts += Font8(n);
    const std::string xfs = Xf8(0, 0) + Xf8(0, 170);
    const struct {
        const char* Name;
        std::vector<std::string> Sheets;
        std::string Told; // the warning that holds it
        bool Lossy;
        const char* Sheet;
        const char* Cell;
    } cases[] = {
        {"string shown on the second sheet", {LabelSst(0, 0, 0), LabelSst(0, 2, 1)},
         "Sheet \"S2\": Cell C1: shared string 1, which the cell shows, holds a lone UTF-16 surrogate half", true, "S2", "C1"},
        {"string no cell shows", {LabelSst(0, 0, 0)},
         "The shared strings: 1 string that no cell shows; the first, string 1, holds a lone UTF-16 surrogate half", false,
         "", ""},
        {"format 170 on numbers", {Number(0, 0, 1.5, 1) + Number(1, 0, 2.5, 1) + Number(2, 0, 3.5, 0)},
         "Sheet \"S1\": Cell A1: its cell format 1 names number format 170, which is not defined; the General format is "
         "used; 2 cells of the sheet show a number through such a format (first A1, A2)",
         true, "S1", "A1"},
        {"format 170 on no number", {Number(0, 0, 1.5, 0)},
         "Cell format 1 names number format 170, which is not defined; General stands in for it", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoad l(Book(fonts + xfs + sst, c.Sheets));
        ASSERT_EQ(l.Error, "");
        std::string all;
        int lossy = 0;
        for (const std::string& w : l.Xls.Warnings) {
            all += w + "\n";
            lossy += ClassifyLoadWarning(w).Lossy;
        }
        std::string found;
        for (const std::string& w : l.Xls.Warnings)
            if (w.find(c.Told) != std::string::npos)
                found = w;
        ASSERT_NE(found, "") << all;
        const TLoadWarning t = ClassifyLoadWarning(found);
        EXPECT_EQ(t.Lossy, c.Lossy) << found;
        EXPECT_EQ(t.Sheet, c.Sheet) << found;
        EXPECT_EQ(t.Cell, c.Cell) << found;
        EXPECT_EQ(lossy, c.Lossy ? 1 : 0) << all;
    }
}

// A sheet's name of a lone surrogate half reads as U+FFFD and is told; no
// cell shows it, so it is no loss.
TEST(XLSStyles, ASheetNameWithALoneSurrogateIsToldAsNoLoss)
{
    std::string bytes = Book("", {Number(0, 0, 1.5)});
    // "S1" (8-bit, 2 bytes) becomes U+D800 (UTF-16, 2 bytes): the offsets hold.
    const size_t at = bytes.find(std::string("\x02\0S1", 4));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 4, std::string("\x01\x01\x00\xD8", 4));
    TLoad l(bytes);
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Book.GetWorksheets()->GetItems(0)->Name, "\xEF\xBF\xBD");
    std::string found;
    for (const std::string& w : l.Xls.Warnings)
        if (w.find("The name of sheet 1 of the sheet list holds a lone UTF-16 surrogate half") != std::string::npos)
            found = w;
    ASSERT_NE(found, "");
    EXPECT_FALSE(ClassifyLoadWarning(found).Lossy) << found;
}

TEST(XLSStyles, Biff5CellFormatsKeepTheirFormats)
{
    // BIFF5: FONT name as 8-bit text by CODEPAGE, FORMAT with a byte length, XF of 16 bytes.
    const std::string globals = Rec(0x0042, U16(1252)) +
                                Rec(0x0031, U16(200) + U16(0) + U16(8) + U16(400) + U16(0) + std::string(4, '\0') + char(5) + "Ari\xe9l") +
                                Rec(0x041E, U16(165) + char(9) + "0.0%\xa0\"\x80\"x" ) +
                                Rec(0x00E0, U16(0) + U16(14) + U16(1) + char(0x01) + '\0' + U32(0) + U32(0)) +
                                Rec(0x00E0, U16(0) + U16(165) + U16(1) + '\0' + '\0' + U32(0) + U32(0));
    const std::string bytes = Bof(0x0005, 0x0500) + globals + Rec(0x0085, U32(0) + '\0' + '\0' + char(2) + "S1") +
                              Rec(0x000A) + Bof(0x0010, 0x0500) + Number(0, 0, 45000, 0) + Number(1, 0, 0.5, 1) +
                              Rec(0x000A);
    TLoad l(bytes);
    ASSERT_EQ(l.Error, "");
    TXc12DataStyleSheet& ss = *l.Book.GetStyleSheet();
    EXPECT_EQ(ss.GetFonts()->GetItems(1)->GetName(), "Ari\xc3\xa9l");
    EXPECT_EQ(ss.GetXFs()->GetItems(1)->GetNumFmt()->GetId(), 14);
    EXPECT_EQ(ss.GetXFs()->GetItems(1)->GetAlignment()->GetHorizAlignment(), 1);
    EXPECT_EQ(ss.GetXFs()->GetItems(2)->GetNumFmt()->GetMask(), "0.0%\xc2\xa0\"\xe2\x82\xac\"x");
    TXLSCellLocator c;
    ASSERT_TRUE(l.Cells().FindCell(0, 1, c));
    EXPECT_EQ(l.Cells().GetStyle(c), 2);
}

// A BIFF2 cell names its number format in its attribute bytes, with or without
// an XF of that format; a format the file does not define is a warning.
TEST(XLSStyles, Biff2CellsShowTheFormatTheirAttributesName)
{
    auto format = [](const std::string& text) { return Rec(0x001E, char(text.size()) + text); };
    auto number = [](uint16_t row, uint8_t xf, uint8_t fmt, double v) {
        return Rec(0x0003, U16(row) + U16(0) + char(xf) + char(fmt) + '\0' + F64(v));
    };
    const std::string bytes = Rec(0x0009, U16(2) + U16(0x0010)) + format("General") + format("0.00") +
                              format("yyyy-mm-dd") + Rec(0x0031, U16(200) + U16(0) + char(5) + "Arial") +
                              Rec(0x0043, std::string("\0\0\0\0", 4)) +
                              number(0, 0, 2, 45000) + number(1, 0, 1, 1.5) + number(2, 0, 0, 7) +
                              number(3, 0, 2, 45001) + number(4, 5, 2, 45002) + number(5, 0, 40, 9) +
                              Rec(0x0002, U16(6) + U16(0) + std::string("\0\x02\0", 3) + U16(45003)) + Rec(0x000A);
    TLoad l(bytes);
    ASSERT_EQ(l.Error, "");
    TXc12XFs& xfs = *l.Book.GetStyleSheet()->GetXFs();
    auto mask = [&](int row) {
        TXLSCellLocator c;
        if (!l.Cells().FindCell(0, row, c))
            return std::string("<none>");
        const TXc12NumberFormat* f = xfs.GetItems(l.Cells().GetStyle(c))->GetNumFmt();
        return f == l.Book.GetStyleSheet()->GetNumFmts()->GetDefaultNumFmt() ? std::string("General") : f->GetMask();
    };
    const char* const masks[] = {"yyyy-mm-dd", "0.00", "General", "yyyy-mm-dd", "yyyy-mm-dd", "General", "yyyy-mm-dd"};
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(mask(row), masks[row]) << "row " << row + 1;
    TXLSCellLocator a1, a4;
    ASSERT_TRUE(l.Cells().FindCell(0, 0, a1) && l.Cells().FindCell(0, 3, a4));
    EXPECT_EQ(l.Cells().GetStyle(a1), l.Cells().GetStyle(a4)); // one style for cells of one XF and format
    EXPECT_EQ(l.Num(0, 0), 45000);
    EXPECT_TRUE(l.Warned("Cell A6 names number format 40, which is not defined; the General format is used"));
    EXPECT_EQ(l.Xls.Warnings.size(), 1u);
}

TEST(XLSStyles, NamesKeepTheirTokensAndOwnBuiltInTexts)
{
    auto name = [](uint16_t options, const std::string& text, const std::string& tokens, uint16_t sheet) {
        return Rec(0x0018, U16(options) + '\0' + char(options & 0x20 ? 1 : text.size()) + U16(uint16_t(tokens.size())) +
                               U16(0) + U16(sheet) + std::string(4, '\0') + '\0' + text + tokens);
    };
    const std::string area = std::string("\x3B", 1) + U16(0) + U16(0) + U16(9) + U16(0) + U16(3);
    const std::string globals = name(0x0001, "Rates", area, 0) + name(0x0020, std::string(1, '\x06'), area, 2) +
                                name(0x0020, std::string(1, '\x01'), area, 0) +
                                // A name longer than its record: kept raw with a warning.
                                Rec(0x0018, U16(0) + '\0' + char(40) + U16(0) + U16(0) + U16(0) + std::string(4, '\0') + '\0' + "short");
    TLoad l(Book(globals, {Number(0, 0, 1), Number(0, 0, 1)}));
    ASSERT_EQ(l.Error, "");
    const TXc12DefinedNames& names = l.Book.GetWorkbook()->DefinedNames;
    ASSERT_EQ(names.Count(), 3);
    EXPECT_EQ(names.GetItems(0)->GetName(), "Rates");
    EXPECT_TRUE(names.GetItems(0)->Hidden);
    EXPECT_EQ(names.GetItems(0)->Compiled.size(), area.size() + 1);
    EXPECT_EQ(names.GetItems(0)->Compiled[0], 0xFF);
    EXPECT_EQ(names.GetItems(1)->BuiltIn, 4); // Print_Area
    EXPECT_EQ(names.GetItems(1)->LocalSheetId, 1);
    EXPECT_EQ(names.GetItems(1)->Compiled.size(), area.size() + 1);
    EXPECT_EQ(names.GetItems(2)->GetName(), "Auto_Open");
    EXPECT_EQ(names.GetItems(2)->FileBuiltIn, 1);
    EXPECT_TRUE(l.Warned("its name runs past the record"));
}

} // namespace

namespace {

TEST(XLSSheetRecords, RowsColumnsAndMergedAreas)
{
    const std::string xf = Xf8(0, 0);
    const std::string area = U16(1) + U16(2) + U16(0) + U16(3);
    const std::string sheet =
        // Row 4: height 400 twips (bit 15, "default", dropped), hidden, custom height, formatted with XF 1.
        Rec(0x0208, U16(4) + U16(0) + U16(1) + U16(0x8190) + U32(0) + U16(0x00E0) + U16(1)) +
        // Columns 2 to 5: width 2550 (10 characters at 255), hidden, outline level 1, XF 1.
        Rec(0x007D, U16(2) + U16(5) + U16(2550) + U16(1) + U16(0x0101) + U16(0)) +
        // The same area twice and a count beyond the record: one area, a warning.
        Rec(0x00E5, U16(2) + area + area) + Rec(0x00E5, U16(9) + area) + Number(0, 0, 1);
    TLoad l(Book(xf + xf, {sheet}));
    ASSERT_EQ(l.Error, "");
    TXc12DataWorksheet& ws = *l.Book.GetWorksheets()->GetItems(0);
    const uint8_t* h = ws.GetCells()->GetOrCreateRowHeader(4);
    EXPECT_EQ(h[XLS_ROWHDR_HEIGHT] | (h[XLS_ROWHDR_HEIGHT + 1] << 8), 0x0190);
    EXPECT_EQ(h[XLS_ROWHDR_FLAGS], 3); // hidden, custom height
    EXPECT_EQ(h[XLS_ROWHDR_STYLE], 2);
    ASSERT_EQ(ws.Columns.Count(), 1);
    EXPECT_EQ(ws.Columns[0]->Col1, 2);
    EXPECT_EQ(ws.Columns[0]->Col2, 5);
    EXPECT_DOUBLE_EQ(ws.Columns[0]->Width, 10.0);
    EXPECT_EQ(ws.Columns[0]->Options & 1, 1);
    EXPECT_EQ(ws.Columns[0]->OutlineLevel, 1);
    ASSERT_EQ(ws.MergedCells.Count(), 1);
    EXPECT_EQ(ws.MergedCells.GetItems(0)->GetRow2(), 2);
    EXPECT_EQ(ws.MergedCells.GetItems(0)->GetCol2(), 3);
    EXPECT_TRUE(l.Warned("lists 9 areas but holds 1"));
}

} // namespace

namespace {

// Record faults that other programs write and other readers open: read what is
// there, and say in a warning what was left out or altered.
TEST(XLSRecordFaults, SharedStringCountBeyondTheStrings)
{
    // Claims 5 strings, holds 2; the cells refer to the two present.
    TLoad l(Book(Sst(U16(1) + '\0' + "a" + U16(2) + '\0' + "bc", 5), {LabelSst(0, 0, 0) + LabelSst(1, 0, 1)}));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Text(0, 0), "a");
    EXPECT_EQ(l.Text(0, 1), "bc");
    EXPECT_TRUE(l.Warned("The shared-string table (SST) claims 5 unique strings but holds 2"));
}

TEST(XLSRecordFaults, CellsBeyondTheGridAreDropped)
{
    const std::string sheet = Number(0, 0, 1) + Number(0, 256, 2) + Number(1, 16383, 3) +
                              Rec(0x00BD, U16(2) + U16(255) + U16(0) + U32(0x3FF00000) + U16(0) + U32(0x3FF00000) + U16(256));
    TLoad l(Book("", {sheet}));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Num(0, 0), 1);
    EXPECT_EQ(l.Num(255, 2), 1);
    EXPECT_EQ(l.Kind(256, 0), xctNone);
    EXPECT_EQ(l.Kind(256, 2), xctNone);
    EXPECT_TRUE(l.Warned("Sheet \"S1\": 3 cells lie beyond the sheet's 256 columns and 65536 rows and are left out, "
                         "the first at column 257, row 1"));
}

TEST(XLSRecordFaults, FormatTextRunningPastItsRecord)
{
    const std::string xf = Xf8(0, 164);
    struct TCase {
        const char* Name;
        std::string Records;
        const char* Mask;
        const char* Warning; // "" none
    };
    const std::vector<TCase> cases = {
        {"continued 8-bit", Rec(0x041E, U16(164) + U16(6) + '\0' + "0.0") + Rec(0x003C, std::string("\0", 1) + "00%"),
         "0.000%", ""},
        {"cut", Rec(0x041E, U16(164) + U16(6) + '\0' + "0.0"), "0.0",
         "Number format 164: its text of 6 characters runs past its record; it is cut to 3"},
    };
    for (const auto& c : cases) {
        TLoad l(Book(c.Records + xf, {Number(0, 0, 1)}));
        ASSERT_EQ(l.Error, "") << c.Name;
        EXPECT_EQ(l.Book.GetStyleSheet()->GetXFs()->GetItems(1)->GetNumFmt()->GetMask(), c.Mask) << c.Name;
        if (*c.Warning)
            EXPECT_TRUE(l.Warned(c.Warning)) << c.Name;
        else
            EXPECT_FALSE(l.Warned("runs past")) << c.Name;
    }
}

TEST(XLSRecordFaults, OverlappingAndReversedMergedAreas)
{
    auto area = [](uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2) { return U16(r1) + U16(r2) + U16(c1) + U16(c2); };
    // A1:B2, then B2:C3 (overlaps), then D5:C4 given reversed, then E1:E9.
    const std::string merge = Rec(0x00E5, U16(4) + area(0, 1, 0, 1) + area(1, 2, 1, 2) + area(4, 3, 3, 2) + area(0, 8, 4, 4));
    TLoad l(Book("", {merge + Number(0, 0, 1)}));
    ASSERT_EQ(l.Error, "");
    const TXc12DataWorksheet& ws = *l.Book.GetWorksheets()->GetItems(0);
    ASSERT_EQ(ws.MergedCells.Count(), 3);
    EXPECT_EQ(ws.MergedCells.GetItems(1)->GetRow1(), 3);
    EXPECT_EQ(ws.MergedCells.GetItems(1)->GetRow2(), 4);
    EXPECT_EQ(ws.MergedCells.GetItems(1)->GetCol1(), 2);
    EXPECT_EQ(ws.MergedCells.GetItems(1)->GetCol2(), 3);
    EXPECT_TRUE(l.Warned("Sheet \"S1\": merged area B2:C3 overlaps an area merged before it; it is left out"));
    EXPECT_TRUE(l.Warned("Sheet \"S1\": merged area D5:C4 is given with its corners reversed; it is read as C4:D5"));
}

} // namespace
