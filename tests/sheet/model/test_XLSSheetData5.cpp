// The shown-text road of the sheet access layer over a workbook built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ULocale.h"
#include "engine/UDateFormatParser.h"
#include "sheet/model/Grivet5.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSReaderRegistry5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/model/XLSSheetData5.h"
#include "sheet/model/XLSFormulaService5.h"
#include "sheet/xls/formula/XLSFormulaHandler.h"
#include "sheet/model/Xc12DataSST5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {

// A workbook container with one sheet "Data"; XF n (1..) carries the number
// format given to AddXF.
struct TMemBook {
    TMemBook()
    {
        Book.GetWorksheets()->GetItems(0)->Name = "Data";
    }
    int32_t AddXF(int32_t numFmtId)
    {
        TXc12XF* xf = Styles.GetXFs()->Add();
        xf->SetNumFmt(Styles.GetNumFmts()->GetItems(numFmtId));
        return xf->Index;
    }

    TXLSErrorManager Errors;
    TXc12Manager Book{&Errors};
    TXc12DataStyleSheet& Styles = *Book.GetStyleSheet();
    TXc12DataSST& SSTable = *Book.GetSST();
    TXLSCellMMU& Cells = *Book.GetWorksheets()->Add(-1)->GetCells();
    bool& Is1904 = Book.GetWorkbook()->WorkbookPr.Date1904;
};

// The container of a book, kept alive by the book.
std::shared_ptr<TXc12Manager> Share(const std::shared_ptr<TMemBook>& m) { return {m, &m->Book}; }

class SheetData : public ::testing::Test {
protected:
    void SetUp() override { SetFormatSettings(TFormatSettings::EnUS()); }
    void TearDown() override { SetFormatSettings(TFormatSettings::EnUS()); }
};

} // namespace

TEST_F(SheetData, NumbersByFormatId)
{
    auto mem = std::make_shared<TMemBook>();
    const int32_t d14 = mem->AddXF(14), t20 = mem->AddXF(20), dt22 = mem->AddXF(22), f2 = mem->AddXF(2);
    // A file's own text for id 14 is ignored; one for a custom id is used.
    mem->Styles.GetNumFmts()->DefineFormat("yyyy-mm-dd", 14);
    mem->Styles.GetNumFmts()->DefineFormat("0.000", 164);
    const int32_t custom = mem->AddXF(164);
    struct TCase { const char* Name; double Value; int32_t Style; const char* Shown; };
    const TCase cases[] = {
        {"short date", 45000, d14, "3/15/2023"},
        {"long time", 0.5, t20, "12:00:00 PM"},
        {"date and time", 45000.5, dt22, "3/15/2023 12:00:00 PM"},
        {"whole day drops the time", 45000, dt22, "3/15/2023"},
        {"builtin 0.00", 1.5, f2, "1.50"},
        {"custom format", 2, custom, "2.000"},
        {"no style is General", 0.1, 0, "0.1"},
        {"style beyond the list reads as the first", 7, 999, "7"},
    };
    for (int r = 0; r < int(std::size(cases)); ++r)
        mem->Cells.WriteFloatCell(0, r, cases[r].Value, cases[r].Style == 999 ? 0 : cases[r].Style);
    TXLSWorkbook wb;
    wb.BuildSheets(Share(mem));
    for (int r = 0; r < int(std::size(cases)); ++r) {
        SCOPED_TRACE(cases[r].Name);
        EXPECT_EQ(wb.GetItems(0)->GetAsFmtString(0, r), cases[r].Shown);
    }
    // Formatting the locale's id-14 date under another profile follows it.
    SetFormatSettings(TFormatSettings::DeDE());
    EXPECT_EQ(wb.GetItems(0)->GetAsFmtString(0, 0), "15.03.2023");
}

TEST_F(SheetData, Date1904HonouredForLocaleIds)
{
    auto mem = std::make_shared<TMemBook>();
    mem->Is1904 = true;
    const int32_t d14 = mem->AddXF(14);
    mem->Styles.GetNumFmts()->DefineFormat("yyyy-mm-dd", 164);
    const int32_t iso = mem->AddXF(164);
    mem->Cells.WriteFloatCell(0, 0, 45000 - 1462, d14);
    mem->Cells.WriteFloatCell(0, 1, 45000 - 1462, iso);
    TXLSWorkbook wb;
    wb.BuildSheets(Share(mem));
    EXPECT_EQ(wb.GetItems(0)->GetAsFmtString(0, 0), "3/15/2023");
    EXPECT_EQ(wb.GetItems(0)->GetAsFmtString(0, 1), "2023-03-15");
}

// A date cell carries the instant its text shows beside the one it holds,
// whatever format shows it (the locale's, a code of its own, the locale's
// long time), in either date system: 16:17:36.960 shows 16:17:37.
TEST_F(SheetData, ACellDateCarriesTheInstantItsTextShows)
{
    for (const bool date1904 : {false, true}) {
        SCOPED_TRACE(date1904 ? "1904" : "1900");
        auto mem = std::make_shared<TMemBook>();
        mem->Is1904 = date1904;
        const double shift = date1904 ? 1462 : 0;
        mem->Styles.GetNumFmts()->DefineFormat("hh:mm:ss.000", 164);
        mem->Styles.GetNumFmts()->DefineFormat("yyyy-mm-dd hh:mm:ss", 165);
        mem->Styles.GetNumFmts()->DefineFormat("[$-F400]h:mm:ss AM/PM", 166);
        struct TCase { double Value; int32_t Style; const char* Text; const char* Held; const char* Shown; };
        const TCase cases[] = {
            {12345.6789 - shift, mem->AddXF(22), "10/18/1933 4:17:37 PM", "1933-10-18 16:17:36.960",
             "1933-10-18 16:17:37.000"},
            {45000.9999953 - shift, mem->AddXF(165), "2023-03-16 00:00:00", "2023-03-15 23:59:59.594",
             "2023-03-16 00:00:00.000"},
            {45355.5000115625 - shift, mem->AddXF(164), "12:00:00.999", "2024-03-04 12:00:00.999",
             "2024-03-04 12:00:00.999"},
            {45355.500005787035 - shift, mem->AddXF(20), "12:00:01 PM", "2024-03-04 12:00:00.500",
             "2024-03-04 12:00:01.000"},
            // The locale's long time rounds a half down.
            {45355.500005787035 - shift, mem->AddXF(166), "12:00:00 PM", "2024-03-04 12:00:00.500",
             "2024-03-04 12:00:00.000"},
        };
        for (int r = 0; r < int(std::size(cases)); ++r)
            mem->Cells.WriteFloatCell(0, r, cases[r].Value, cases[r].Style);
        TXLSWorkbook wb;
        wb.BuildSheets(Share(mem));
        for (int r = 0; r < int(std::size(cases)); ++r) {
            SCOPED_TRACE(cases[r].Text);
            EXPECT_EQ(wb.GetItems(0)->GetAsFmtString(0, r), cases[r].Text);
            TCellDate date;
            ASSERT_TRUE(wb.GetItems(0)->GetAsCellDate(0, r, date));
            EXPECT_EQ(date.Value.ToString(), cases[r].Held);
            ASSERT_TRUE(date.HasShown);
            EXPECT_EQ(date.Shown.ToString(), cases[r].Shown);
        }
    }
}

TEST_F(SheetData, OtherCellKinds)
{
    auto mem = std::make_shared<TMemBook>();
    const int32_t f2 = mem->AddXF(2);
    mem->Cells.WriteSSTIndexCell(0, 0, mem->SSTable.AddOrFindString("00123"), f2);
    mem->Cells.WriteBooleanCell(1, 0, true, 0);
    mem->Cells.WriteErrorCell(2, 0, errDiv0, 0);
    mem->Cells.WriteBlankCell(3, 0, f2);
    TXLSFormulaHelper* f = mem->Cells.GetFormula();
    f->Clear();
    f->Col = 4;
    f->Row = 0;
    f->Formula = "A1&\"x\"";
    f->SetStringResult("cached");
    mem->Cells.WriteFormulaCell();
    f->Clear();
    f->Col = 5;
    f->Row = 0;
    f->Formula = "1/0";
    f->SetErrorResult(errDiv0);
    mem->Cells.WriteFormulaCell();
    TXLSWorkbook wb;
    wb.BuildSheets(Share(mem));
    TXLSWorksheet* s = wb.GetItems(0);
    // A text that looks like a number stays as it is, whatever the format.
    EXPECT_EQ(s->GetAsFmtString(0, 0), "00123");
    EXPECT_EQ(s->GetAsFmtString(1, 0), "TRUE");
    EXPECT_EQ(s->GetAsFmtString(2, 0), "#DIV/0!");
    EXPECT_EQ(s->GetAsFmtString(3, 0), "");
    EXPECT_EQ(s->GetAsFmtString(4, 0), "cached");
    EXPECT_EQ(s->GetAsFmtString(5, 0), "#DIV/0!");
    EXPECT_EQ(s->GetAsFmtString(9, 9), "");
    EXPECT_EQ(s->GetAsFormula(5, 0), "1/0");
    EXPECT_THROW(s->GetAsFormula(0, 0), std::runtime_error);
    EXPECT_EQ(std::get<int32_t>(s->GetAsVariant(9, 9)), 0);
    EXPECT_EQ(std::get<bool>(s->GetAsVariant(1, 0)), true);
}

// Row readers walk the cells a column lookup finds, and several of them on
// several threads show the texts the lookups show, once the formats are
// prepared; the used area read from the rows' ends is the brute-force one.
TEST_F(SheetData, RowReadersOnSeveralThreadsShowWhatLookupsShow)
{
    auto mem = std::make_shared<TMemBook>();
    const int32_t styles[] = {0, mem->AddXF(2), mem->AddXF(14), mem->AddXF(22), mem->AddXF(10), mem->AddXF(49)};
    const int32_t rows = 700, cols = 160; // rows past two blocks of 256, columns past a 127-column run
    for (int32_t r = 0; r < rows; ++r) {
        if (r % 97 == 5 || (r >= 300 && r < 320))
            continue; // absent rows, one stretch of them
        for (int32_t c = 0; c < cols; ++c) {
            const int32_t k = (r * 31 + c * 7) % 13, style = styles[(r + c) % 6];
            if (c % 41 == 3 || k == 12 || (r % 50 == 0 && c > 2 && c < 150))
                continue; // gaps and a long empty stretch
            if (k < 6)
                mem->Cells.WriteFloatCell(c, r, (r * 1000 + c) / (k + 1.0) - 250, style);
            else if (k < 8)
                mem->Cells.WriteSSTIndexCell(c, r, mem->SSTable.AddOrFindString("s" + std::to_string(r % 40) + ",\""), style);
            else if (k == 8)
                mem->Cells.WriteBooleanCell(c, r, (r + c) % 2 == 0, style);
            else if (k == 9)
                mem->Cells.WriteErrorCell(c, r, errDiv0, style);
            else if (k == 10)
                mem->Cells.WriteBlankCell(c, r, style);
            else {
                TXLSFormulaHelper* f = mem->Cells.GetFormula();
                f->Clear();
                f->Col = c;
                f->Row = r;
                f->Formula = "A1*2";
                if (r % 2)
                    f->SetStringResult("text " + std::to_string(c));
                else
                    f->SetNumberResult(r + c / 8.0);
                mem->Cells.WriteFormulaCell();
            }
        }
    }
    // Rows ending in blanks, far to the right: they widen no used area.
    mem->Cells.WriteFloatCell(5, rows, 1, 0);
    mem->Cells.WriteBlankCell(300, rows, styles[1]);
    mem->Cells.WriteBlankCell(0, rows + 1, styles[1]);
    mem->Cells.WriteBlankCell(310, rows + 1, styles[1]);
    TXLSWorkbook wb;
    wb.BuildSheets(Share(mem));
    const TXLSWorksheet& sheet = *wb.GetItems(0);
    // What the lookups show, cell by cell, with "-" for no cell, and the used area
    // of the non-blank cells.
    std::vector<std::string> shown, plain;
    int32_t r1 = INT32_MAX, r2 = -1, c1 = INT32_MAX, c2 = -1;
    for (int32_t r = 0; r < rows + 2; ++r)
        for (int32_t c = 0; c < cols + 2; ++c) {
            TXLSCellLocator l;
            const bool found = mem->Cells.FindCell(c, r, l);
            shown.push_back(found ? sheet.GetAsFmtString(c, r) : "-");
            plain.push_back(found ? sheet.GetAsString(c, r) : "-");
            if (found && mem->Cells.CellType(l) != xctBlank) {
                r1 = std::min(r1, r), r2 = std::max(r2, r), c1 = std::min(c1, c), c2 = std::max(c2, c);
            }
        }
    wb.GetItems(0)->CalcDimensions();
    EXPECT_EQ(mem->Cells.Dimension.Row1, r1);
    EXPECT_EQ(mem->Cells.Dimension.Row2, r2);
    EXPECT_EQ(mem->Cells.Dimension.Col1, c1);
    EXPECT_EQ(mem->Cells.Dimension.Col2, c2);
    EXPECT_EQ(r2, rows);
    wb.PrepareConcurrentReads();
    constexpr int kThreads = 4;
    std::vector<std::vector<std::string>> gotShown(kThreads), gotPlain(kThreads);
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            std::vector<std::string>& ws = gotShown[size_t(t)];
            std::vector<std::string>& wp = gotPlain[size_t(t)];
            TXLSCellRowReader reader(mem->Cells);
            std::string text;
            for (int32_t r = 0; r < rows + 2; ++r) {
                const size_t rowStart = ws.size();
                ws.resize(rowStart + size_t(cols + 2), "-");
                wp.resize(rowStart + size_t(cols + 2), "-");
                if (!reader.SelectRow(r))
                    continue;
                TXLSCellLocator l;
                for (int32_t c = 0; reader.NextCell(c, l) && c < cols + 2; ++c) {
                    sheet.CellFmtText(l, c, r, text);
                    ws[rowStart + size_t(c)] = text;
                    sheet.CellPlainText(l, c, r, text);
                    wp[rowStart + size_t(c)] = text;
                }
            }
        });
    for (auto& th : pool)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(gotShown[size_t(t)] == shown);
        EXPECT_TRUE(gotPlain[size_t(t)] == plain);
    }
    // Every kind took part.
    for (const char* part : {"/", "TRUE", "FALSE", "#DIV/0!", "text ", ".00", "s1,"}) {
        SCOPED_TRACE(part);
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& v) { return v.find(part) != std::string::npos; }));
    }
}

// A cell that stores tokens (an .xls formula, an array member of one) has
// its text from the formula layer.
TEST_F(SheetData, CompiledFormulasDecode)
{
    auto mem = std::make_shared<TMemBook>();
    TXLSFormulaHelper* f = mem->Cells.GetFormula();
    // BIFF8 tokens (the store puts the 255 marker before them): A1+2.
    const uint8_t biff[] = {0x44, 0, 0, 0, 0xC0, 0x1E, 2, 0, 0x03};
    f->Clear();
    f->Col = 1;
    f->Row = 0;
    f->SetPtgs(biff, int32_t(sizeof biff));
    f->SetNumberResult(3);
    mem->Cells.WriteFormulaCell();
    TXLSWorkbook wb;
    wb.BuildSheets(Share(mem));
    TXLSWorksheet* s = wb.GetItems(0);
    RegisterFormulaHandler();
    EXPECT_EQ(s->GetAsFormula(1, 0), "A1+2");
    RegisterFormulaService({});
    EXPECT_THROW(s->GetAsFormula(1, 0), std::runtime_error);
}

// Every cell of an array formula or a data table reads as the formula of the
// cell that holds it: the text an xlsx master keeps, the tokens an .xls
// anchor keeps. A member whose cell holds no formula, or is a member itself,
// raises instead of reading as another formula.
TEST_F(SheetData, MembersOfArrayFormulasAndDataTablesDecode)
{
    auto mem = std::make_shared<TMemBook>();
    TXLSFormulaHelper* f = mem->Cells.GetFormula();
    auto write = [&](int32_t col, int32_t row, uint8_t type, auto&& fill) {
        f->Clear();
        f->Col = col;
        f->Row = row;
        f->FormulaType = type;
        fill();
        f->SetNumberResult(1);
        mem->Cells.WriteFormulaCell();
    };
    auto member = [&](int32_t col, int32_t row, uint8_t type, int32_t hostCol, int32_t hostRow) {
        write(col, row, type, [&] { f->HostCol = hostCol, f->HostRow = hostRow; });
    };
    // A1:A2 = {B1:B2*2} as an xlsx master keeps it: its text.
    write(0, 0, xcftArray, [&] {
        f->Formula = "B1:B2*2";
        f->SetTargetArea(0, 0, 0, 1);
    });
    member(0, 1, xcftArrayChild, 0, 0);
    // C1:C2, a data table over the input cell B1.
    write(2, 0, xcftDataTable, [&] {
        f->SetTargetArea(2, 0, 2, 1);
        f->DataTableOptions = 0;
        f->DTCol1 = 1, f->DTRow1 = 0, f->DTCol2 = 1, f->DTRow2 = 0;
    });
    member(2, 1, xcftDataTableChild, 2, 0);
    // H1:H2, a two-input table over B1 and a deleted second input; I1:I2, a
    // row-input table over B1.
    write(7, 0, xcftDataTable, [&] {
        f->SetTargetArea(7, 0, 7, 1);
        f->DataTableOptions = 4 | 2;
        f->DTCol1 = 1, f->DTRow1 = 0, f->DTCol2 = 1, f->DTRow2 = 1;
    });
    member(7, 1, xcftDataTableChild, 7, 0);
    write(8, 0, xcftDataTable, [&] {
        f->SetTargetArea(8, 0, 8, 1);
        f->DataTableOptions = 8;
        f->DTCol1 = 1, f->DTRow1 = 0, f->DTCol2 = 1, f->DTRow2 = 0;
    });
    member(8, 1, xcftDataTableChild, 8, 0);
    // D1:D2 = {A1+2} as an .xls anchor keeps it: BIFF8 tokens.
    const uint8_t biff[] = {0x44, 0, 0, 0, 0xC0, 0x1E, 2, 0, 0x03};
    write(3, 0, xcftArray, [&] {
        f->SetPtgs(biff, int32_t(sizeof biff));
        f->SetTargetArea(3, 0, 3, 1);
    });
    member(3, 1, xcftArrayChild97, 3, 0);
    member(4, 1, xcftArrayChild, 4, 0); // E1 is empty
    mem->Cells.WriteFloatCell(6, 0, 5, 0);
    member(6, 1, xcftArrayChild, 6, 0); // G1 holds a number
    member(5, 0, xcftArrayChild, 0, 1); // F1 names the member A2
    TXLSWorkbook wb;
    wb.BuildSheets(Share(mem));
    TXLSWorksheet* s = wb.GetItems(0);
    RegisterFormulaHandler();
    const std::string member0 = "Decode formula: the cell ";
    const std::string named = ", named by an array or table member, ";
    struct Case {
        const char* cell;
        int32_t col, row;
        std::string text, error;
    } cases[] = {
        {"array master", 0, 0, "B1:B2*2", ""},
        {"array member", 0, 1, "B1:B2*2", ""},
        {"data table", 2, 0, "TABLE(,B1)", ""},
        {"data table member", 2, 1, "TABLE(,B1)", ""},
        {"two-input data table member", 7, 1, "TABLE(B1,#REF!)", ""},
        {"row-input data table member", 8, 1, "TABLE(B1,)", ""},
        {"xls array member", 3, 1, "A1+2", ""},
        {"member of an empty cell", 4, 1, "", member0 + "E1" + named + "holds no formula"},
        {"member of a number", 6, 1, "", member0 + "G1" + named + "holds no formula"},
        {"member of a member", 5, 0, "", member0 + "A2" + named + "is a member itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        if (c.error.empty()) {
            EXPECT_EQ(s->GetAsFormula(c.col, c.row), c.text);
            continue;
        }
        try {
            s->GetAsFormula(c.col, c.row);
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // Without a cell store a member cannot be resolved.
    const uint8_t tokens[] = {0xB8, 0, 0, 0, 0, 0, 0};
    std::string text;
    try {
        CreateFormulaService(mem->Book)->DecodeFormula(nullptr, 0, text, tokens, sizeof tokens);
        ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Decode formula with ACells = Nil");
    }
    RegisterFormulaService({});
}

TEST_F(SheetData, DimensionsSkipBlankCells)
{
    auto mem = std::make_shared<TMemBook>();
    const int32_t f2 = mem->AddXF(2);
    mem->Cells.WriteFloatCell(1, 2, 1, 0);
    mem->Cells.WriteFloatCell(2, 3, 1, 0);
    mem->Cells.WriteBlankCell(7, 9, f2); // a formatted empty cell does not widen the area
    TXLSWorkbook wb;
    wb.BuildSheets(Share(mem));
    TXLSWorksheet* s = wb.GetItems(0);
    s->CalcDimensions();
    EXPECT_EQ(mem->Cells.Dimension.Row1, 2);
    EXPECT_EQ(s->GetLastRow(), 3);
    EXPECT_EQ(mem->Cells.Dimension.Col1, 1);
    EXPECT_EQ(s->GetLastCol(), 2);

    auto blanks = std::make_shared<TMemBook>();
    blanks->Cells.WriteBlankCell(0, 0, blanks->AddXF(2));
    wb.BuildSheets(Share(blanks));
    wb.GetItems(0)->CalcDimensions();
    EXPECT_LT(wb.GetItems(0)->GetLastRow(), 0);
}

// Readers of a loaded book (the load cache hands one book to several) walk
// each sheet for its used area once; a new book is walked on its own.
TEST_F(SheetData, UsedAreaWorkedOutOncePerLoadedSheet)
{
    auto mem = std::make_shared<TMemBook>();
    mem->Cells.WriteFloatCell(1, 2, 1, 0);
    mem->Cells.WriteFloatCell(3, 4, 1, 0);
    TXLSWorkbook first;
    first.BuildSheets(Share(mem));
    first.GetItems(0)->CalcDimensionsOnce();
    EXPECT_EQ(first.GetItems(0)->GetLastRow(), 4);
    EXPECT_EQ(first.GetItems(0)->GetLastCol(), 3);

    // Marks whether a second reader walks the cells again: it must not.
    mem->Cells.Dimension.Row2 = 77;
    TXLSWorkbook second;
    second.BuildSheets(Share(mem));
    second.GetItems(0)->CalcDimensionsOnce();
    EXPECT_EQ(second.GetItems(0)->GetLastRow(), 77);
    second.GetItems(0)->CalcDimensions(); // the plain walk still counts anew
    EXPECT_EQ(second.GetItems(0)->GetLastRow(), 4);

    auto other = std::make_shared<TMemBook>();
    other->Cells.WriteFloatCell(0, 9, 1, 0);
    second.BuildSheets(Share(other));
    second.GetItems(0)->CalcDimensionsOnce();
    EXPECT_EQ(second.GetItems(0)->GetLastRow(), 9);
    EXPECT_EQ(second.GetItems(0)->GetLastCol(), 0);

    // A sheet added without cells has no area and no book sheet behind it.
    TXLSWorkbook empty;
    TXLSWorksheet* added = empty.AddSheet();
    added->CalcDimensionsOnce();
    EXPECT_LT(added->GetLastRow(), 0);
}

TEST_F(SheetData, SheetNamesAndComponent)
{
    TGrivet5 g;
    ASSERT_EQ(g.GetCount(), 1);
    EXPECT_EQ(g.GetItems(0)->GetName(), "Sheet1");
    EXPECT_EQ(g.GetVersion(), xvExcel2007);
    EXPECT_EQ(g.SheetByName("SHEET1"), g.GetItems(0));
    EXPECT_EQ(g.SheetByName("Sheet2"), nullptr);
    EXPECT_EQ(g.MakeUniqueSheetName(), "Sheet2");
    EXPECT_THROW(g.GetItems(1), std::runtime_error);
}

TEST(ReaderSeam, SniffByContent)
{
    struct TCase { const char* Name; std::vector<uint8_t> Bytes; TXLSFileKind Kind; };
    const TCase cases[] = {
        {"zip", {'P', 'K', 3, 4, 0}, TXLSFileKind::Package},
        {"compound", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, TXLSFileKind::Compound},
        {"biff8 bof", {0x09, 0x08, 0x10, 0x00}, TXLSFileKind::Biff},
        {"biff2 bof", {0x09, 0x00, 0x04, 0x00}, TXLSFileKind::Biff},
        {"text", {'a', ',', 'b', '\n'}, TXLSFileKind::Unknown},
        {"short", {'P', 'K'}, TXLSFileKind::Unknown},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SniffWorkbookBytes(c.Bytes.data(), c.Bytes.size()), c.Kind);
    }
}
