// Cell store: kinds chosen for numbers (and that numbers come back exact),
// strings, booleans, errors, formulas, styles and the row/cell walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "core/ULog.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/Xc12DataSST5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {

// Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The members are built in this order because SST takes a pointer to Styles and Store takes
// pointers to both; they are destroyed in reverse.
struct StoreFixture : ::testing::Test {
    void SetUp() override {
        SetFormatSettings(TFormatSettings::EnUS());
        for (int i = 0; i < 9; ++i) Styles.GetXFs()->Add();
    }
    // The low five bits of CellType hold the storage kind and the higher bits are flags, so the
    // mask makes kinds comparable whatever the style. An empty position gives -1.
    int Kind(int col, int row) {
        TXLSCellLocator l;
        Store.LocateCell(col, row, l);
        return l.Item ? (l.CellType & 0x1F) : -1;
    }
    TXc12DataStyleSheet Styles;
    TXc12DataSST SST{&Styles};
    TXLSCellMMU Store{&Styles, &SST};
};

// Each value must land in the expected storage kind and still come back bit for bit. Kinds 2, 3
// and 4 take whole numbers of growing size, and kind 5 holds hundredths: 21474836.47 scales to
// 2147483647, the largest 32-bit integer, while 21474836.48 scales one past it and falls back to
// kind 8. At the low end -2147483646 is still an integer kind, but -2147483647 is not.
TEST_F(StoreFixture, NumberKindsAndExactReadBack) {
    struct Case {
        const char* Name;
        double Value;
        int Kind;
    } cases[] = {
        {"zero", 0.0, 8},          {"minus zero", -0.0, 8},     {"minus half", -0.5, 8},
        {"1e-9", 1e-9, 8},         {"127", 127, 2},             {"128", 128, 3},
        {"-128", -128, 2},         {"32768", 32768, 4},         {"-2147483647", -2147483647.0, 8},
        {"-2147483646", -2147483646.0, 4}, {"2147483647", 2147483647.0, 4}, {"1e10", 1e10, 8},
        {"2.5", 2.5, 5},           {"1.5", 1.5, 5},             {"2.0001", 2.0001, 6},
        {"0.125", 0.125, 6},       {"3.14159", 3.14159, 8},     {"0.1+0.2", 0.1 + 0.2, 8},
        {"e/10", 0.2718281828459045, 8}, {"pi", 3.141592653589793, 8}, {"1.23456789e-7", 1.23456789e-7, 8},
        {"denormal", 5e-324, 8},   {"2^53", 9007199254740992.0, 8}, {"-12.34", -12.34, 5},
        {"inf", std::numeric_limits<double>::infinity(), 8},
        // x 100 ends in a half: ties round to even and then fail the check back
        {"1.125", 1.125, 6},       {"0.005", 0.005, 6},         {"2.675", 2.675, 6},
        {"largest cents", 21474836.47, 5}, {"past the cents", 21474836.48, 8},
        {"lowest cents", -21474836.46, 5},
    };
    int col = 0;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        Store.WriteFloatCell(col, 3, tc.Value, 0);
        TXLSCellLocator l;
        Store.LocateCell(col, 3, l);
        ASSERT_NE(l.Item, nullptr);
        EXPECT_EQ(l.CellType & 0x1F, tc.Kind);
        // Whatever kind was picked, callers see the same public type, xctFloat.
        EXPECT_EQ(Store.CellType(l), xctFloat);
        EXPECT_TRUE(SameBits(Store.GetNumber(l), tc.Value)) << Store.GetNumber(l);
        ++col;
    }
    TXLSCellLocator l;
    // NaN is tested apart because it compares unequal even to itself; the test asks for some NaN,
    // not for the same bits.
    Store.WriteFloatCell(0, 4, std::nan(""), 0);
    Store.LocateCell(0, 4, l);
    EXPECT_TRUE(std::isnan(Store.GetNumber(l)));
}

TEST_F(StoreFixture, AMillionDoublesComeBackBitIdentical) {
    // The fixed seed repeats the same generator output on each run, so a failing index can be
    // looked up again.
    std::mt19937_64 rng(42);
    const double specials[] = {0.2718281828459045, 3.141592653589793, 1.23456789e-7, 0.1 + 0.2,
                               -0.0, 5e-324, 9007199254740992.0, -9007199254740992.0};
    std::vector<double> values;
    values.reserve(1000000);
    for (int i = 0; values.size() < 1000000; ++i) {
        double v;
        // The counter rotates through five sources, giving 200,000 values of each.
        switch (i % 5) {
        case 4: // the values that rounding to 12 decimals or a scaled kind would change
            v = specials[rng() % std::size(specials)];
            break;
        // Any 64-bit pattern can turn up here, including infinities, denormals and NaNs, which is
        // why the read loop has a branch for NaN.
        case 0: { // random bit patterns
            uint64_t bits = rng();
            std::memcpy(&v, &bits, 8);
            break;
        }
        // The leading characters of a large random number are joined to an exponent from -10 to 9.
        // With three digits, 12345678901234567 becomes "123", and exponent -2 then gives 1.23.
        case 1: { // decimals with 1..17 significant digits
            int digits = 1 + static_cast<int>(rng() % 17);
            double m = static_cast<double>(rng() % 100000000000000000ull);
            v = std::stod(std::to_string(m).substr(0, static_cast<size_t>(digits)) + "e" +
                          std::to_string(static_cast<int>(rng() % 20) - 10));
            break;
        }
        case 2: // money-like values
            // The cast to a signed type comes before the subtraction; in unsigned arithmetic a
            // draw below 1000000 would wrap to a huge value. The range is -10000.00 to 9999.99.
            v = static_cast<double>(static_cast<int64_t>(rng() % 2000000) - 1000000) / 100.0;
            break;
        default:
            // Tripling half of the four-decimal values yields doubles that sit just beside a short
            // decimal: 0.1 * 3 is 0.30000000000000004, not 0.3. Storing such a value as a scaled
            // integer would lose the last bits.
            v = static_cast<double>(static_cast<int64_t>(rng() % 200000) - 100000) / 10000.0 * ((rng() & 1) ? 1 : 3);
            break;
        }
        values.push_back(v);
    }
    // Value i goes to column i % 1000 and row i / 1000, so 123456 lands in column 456, row 123.
    // All writes finish before the first read, so a write that damaged an earlier cell would show
    // up.
    for (size_t i = 0; i < values.size(); ++i)
        Store.WriteFloatCell(static_cast<int32_t>(i % 1000), static_cast<int32_t>(i / 1000), values[i], 0);
    TXLSCellLocator l;
    for (size_t i = 0; i < values.size(); ++i) {
        Store.LocateCell(static_cast<int32_t>(i % 1000), static_cast<int32_t>(i / 1000), l);
        double got = Store.GetNumber(l);
        if (std::isnan(values[i])) {
            ASSERT_TRUE(std::isnan(got));
            continue;
        }
        // A fatal assertion stops at the first mismatch instead of reporting up to a million.
        ASSERT_TRUE(SameBits(got, values[i])) << "value " << i << " " << values[i];
    }
}

TEST_F(StoreFixture, OtherCellKinds) {
    Store.WriteBlankCell(0, 0, 0);
    Store.WriteBooleanCell(1, 0, true, 2);
    Store.WriteErrorCell(2, 0, errDiv0, 0);
    Store.WriteStringCell(3, 0, "h\xC3\xA9llo", 3);
    // This call takes an index that is already in the string table, whereas WriteStringCell takes
    // the text itself.
    Store.WriteSSTIndexCell(4, 0, SST.AddString("x"), 0);
    TXLSCellLocator l;
    Store.LocateCell(0, 0, l);
    // The whole byte is compared here, not just the kind: 0x41 is kind 1 plus a flag bit above the
    // mask.
    EXPECT_EQ(l.CellType, 0x41);
    EXPECT_EQ(Store.CellType(l), xctBlank);
    EXPECT_EQ(Store.GetStyle(l), 0);
    Store.LocateCell(1, 0, l);
    EXPECT_EQ(Store.CellType(l), xctBoolean);
    EXPECT_TRUE(Store.GetBoolean(l));
    EXPECT_EQ(Store.GetStyle(l), 2);
    Store.LocateCell(2, 0, l);
    EXPECT_EQ(Store.CellType(l), xctError);
    EXPECT_EQ(Store.GetErrorCode(l), errDiv0);
    Store.LocateCell(3, 0, l);
    EXPECT_EQ(Store.CellType(l), xctString);
    EXPECT_EQ(Store.GetSSTText(l), "h\xC3\xA9llo");
    EXPECT_EQ(Store.GetStyle(l), 3);
    // Writing the text once leaves the table entry with one reference, held by this cell.
    EXPECT_EQ(SST.GetRefCount(Store.GetSSTIndex(l)), 1);
    // A position that was not written reads as xctNone and gives an empty text instead of
    // throwing.
    Store.LocateCell(9, 0, l);
    EXPECT_EQ(Store.CellType(l), xctNone);
    EXPECT_EQ(Store.GetSSTText(l), "");
}

TEST_F(StoreFixture, SharedStringIndexWidthAndBadIndex) {
    // The table gets indexes 0 to 65536, each string spelling its own index. 65535 is the largest
    // index that fits 16 bits and takes kind 9; 65536 needs the wider kind 10.
    for (int i = 0; i < 65537; ++i) SST.AddString(std::to_string(i));
    Store.WriteSSTIndexCell(0, 0, 65535, 0);
    Store.WriteSSTIndexCell(1, 0, 65536, 0);
    EXPECT_EQ(Kind(0, 0), 9);
    EXPECT_EQ(Kind(1, 0), 10);
    TXLSCellLocator l;
    Store.LocateCell(1, 0, l);
    EXPECT_EQ(Store.GetSSTText(l), "65536");
    // The index is checked against the table before the cell is touched, so both the index past
    // the end and the negative one leave the position empty.
    EXPECT_THROW(Store.WriteSSTIndexCell(2, 0, 70000, 0), std::runtime_error);
    EXPECT_THROW(Store.WriteSSTIndexCell(2, 0, -1, 0), std::runtime_error);
    EXPECT_EQ(Kind(2, 0), -1); // nothing written
}

TEST_F(StoreFixture, OutOfSheetCellsAndUnknownStylesAreHandled) {
    // Valid columns are 0 to 16383 and valid rows 0 to 1048575, so these are the first values
    // outside, plus a negative column.
    EXPECT_THROW(Store.WriteFloatCell(16384, 0, 1, 0), std::runtime_error);
    EXPECT_THROW(Store.WriteFloatCell(0, 1048576, 1, 0), std::runtime_error);
    EXPECT_THROW(Store.WriteBlankCell(-1, 0, 0), std::runtime_error);
    TMemoryLogAppender log;
    log.Level = LOG_WARN;
    TLog::GetGlobalLogger()->AddAppender(&log);
    Store.WriteFloatCell(0, 0, 5, 500); // beyond the 10 cell formats: style 0
    Store.WriteStringCell(1, 0, "x", 70000);
    Store.WriteBlankCell(2, 0, -3);
    // The appender is a local object known to the global logger by address, so it is removed
    // before the first ASSERT, which could leave the function and let the logger keep a dangling
    // pointer.
    TLog::GetGlobalLogger()->RemoveAppender(&log);
    ASSERT_EQ(log.Lines.size(), 1u); // one line per sheet, not per cell
    EXPECT_NE(log.Lines[0].find("Cell style 500 does not exist"), std::string::npos) << log.Lines[0];
    TXLSCellLocator l;
    for (int col = 0; col < 3; ++col) {
        Store.LocateCell(col, 0, l);
        ASSERT_NE(l.Item, nullptr) << col;
        EXPECT_EQ(Store.GetStyle(l), 0) << col;
    }
    Store.LocateCell(0, 0, l);
    EXPECT_EQ(Store.GetNumber(l), 5);
    // Unlike a write, a lookup outside the sheet does not throw; it yields a null Item, as does an
    // unused row inside the sheet.
    Store.LocateCell(0, -1, l);
    EXPECT_EQ(l.Item, nullptr);
    Store.LocateCell(0, 900000, l);
    EXPECT_EQ(l.Item, nullptr);
    EXPECT_EQ(Store.BlockCount(), 1); // reads create nothing
}

TEST_F(StoreFixture, FormulaRoundTrips) {
    // The store hands out one helper that is filled field by field and then written with
    // WriteFormulaCell. Clear comes first so that nothing from the previous formula carries over.
    TXLSFormulaHelper* f = Store.GetFormula();
    const uint8_t ptgs[] = {0x1E, 0x01, 0x00};
    f->Clear();
    f->Col = 1;
    f->Row = 2;
    f->Style = 5;
    f->SetPtgs(ptgs, 3);
    f->SetStringResult("abc");
    Store.WriteFormulaCell();

    std::string text;
    // Every third character takes one byte and the others three, so the text is 93,332 bytes in
    // UTF-8, more than a 16-bit byte count can hold. It is used both inside the formula and as its
    // result, which tests both lengths.
    for (int i = 0; i < 40000; ++i) text += (i % 3) ? "\xE2\x82\xAC" : "a"; // 40,000 characters, most above 255
    f->Clear();
    f->Col = 2;
    f->Row = 2;
    f->Style = 0;
    f->Formula = "=CONCAT(\"" + text + "\")";
    f->SetStringResult(text);
    ASSERT_TRUE(f->SetTargetAreaText("C3:D4"));
    Store.WriteFormulaCell();

    TXLSCellLocator l;
    Store.LocateCell(1, 2, l);
    EXPECT_EQ(Store.CellType(l), xctStringFormula);
    EXPECT_EQ(Store.GetStyle(l), 5);
    EXPECT_EQ(Store.GetFormulaString(l), "abc");
    ASSERT_TRUE(Store.IsFormulaCompiled(l));
    int32_t n = 0;
    const uint8_t* p = Store.GetFormulaPtgs(l, n);
    // The stored tokens are one byte longer than what was passed in: the pointer starts at a
    // leading 0xFF, and the caller's three bytes follow it.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(std::memcmp(p + 1, ptgs, 3), 0);
    // A formula is kept either as tokens or as text, and asking for the other form throws. Callers
    // must check IsFormulaCompiled first.
    EXPECT_THROW(Store.GetFormulaText(l), std::runtime_error);

    Store.LocateCell(2, 2, l);
    EXPECT_FALSE(Store.IsFormulaCompiled(l));
    EXPECT_EQ(Store.GetFormulaText(l), "=CONCAT(\"" + text + "\")");
    EXPECT_EQ(Store.GetFormulaString(l), text);
    EXPECT_THROW(Store.GetFormulaPtgs(l, n), std::runtime_error);
    Store.ReadFormulaCell(l);
    EXPECT_TRUE(f->HasTargetArea);
    // C3:D4 becomes columns 2 to 3 and rows 2 to 3, zero-based like the cell positions.
    EXPECT_EQ(f->TargetCol1, 2);
    EXPECT_EQ(f->TargetRow2, 3);
    EXPECT_EQ(f->GetStringResult(), text);
    EXPECT_EQ(f->ResultType, xctStringFormula);

    // Number, boolean and error results, a child formula and a data table.
    struct Case { int Col; int FormulaType; int Result; } cases[] = {
        {3, xcftNormal, xctFloatFormula}, {4, xcftArrayChild, xctBooleanFormula},
        {5, xcftDataTable, xctErrorFormula}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Col);
        f->Clear();
        f->Col = tc.Col;
        f->Row = 7;
        f->Style = 0;
        f->FormulaType = static_cast<uint8_t>(tc.FormulaType);
        f->HostCol = 1;
        f->HostRow = 6;
        f->Formula = "=1/3";
        // The setter that is called decides the result type, and CellType later reports it;
        // WriteFormulaCell itself takes no argument for it.
        if (tc.Result == xctFloatFormula) f->SetNumberResult(1.0 / 3);
        if (tc.Result == xctBooleanFormula) f->SetBooleanResult(true);
        if (tc.Result == xctErrorFormula) {
            f->SetErrorResult(errNA);
            f->SetDataTableR1("A1");
            f->SetDataTableR2("B2");
        }
        Store.WriteFormulaCell();
        Store.LocateCell(tc.Col, 7, l);
        ASSERT_EQ(Store.CellType(l), tc.Result);
        Store.ReadFormulaCell(l);
        EXPECT_EQ(f->FormulaType, tc.FormulaType);
        if (tc.Result == xctFloatFormula) {
            EXPECT_TRUE(SameBits(Store.GetFormulaNumber(l), 1.0 / 3));
        }
        if (tc.Result == xctBooleanFormula) {
            EXPECT_TRUE(Store.GetFormulaBoolean(l));
            EXPECT_EQ(f->HostRow, 6);
        }
        if (tc.Result == xctErrorFormula) {
            EXPECT_EQ(Store.GetFormulaError(l), errNA);
            EXPECT_TRUE(f->HasDataTable);
            // The second data table reference, B2, is split into column 1 and row 1.
            EXPECT_EQ(f->DTCol2, 1);
            EXPECT_EQ(f->DTRow2, 1);
        }
    }
}

TEST_F(StoreFixture, FormulaErrors) {
    TXLSFormulaHelper* f = Store.GetFormula();
    f->Clear();
    f->Col = 0;
    f->Row = 0;
    // Clear leaves no result type and no setter has run, so the write is refused and the cell
    // stays empty.
    EXPECT_THROW(Store.WriteFormulaCell(), std::runtime_error); // no result type
    EXPECT_EQ(Kind(0, 0), -1);
    EXPECT_THROW(f->SetErrorResult(0), std::runtime_error);
    // A valid result is set first so that the next throw can be put down to column 20000, beyond
    // the last column 16383.
    f->SetNumberResult(1);
    f->Col = 20000;
    EXPECT_THROW(Store.WriteFormulaCell(), std::runtime_error);
    Store.WriteFloatCell(0, 0, 1, 0);
    TXLSCellLocator l;
    Store.LocateCell(0, 0, l);
    // On a plain number cell, reading a formula throws, but asking whether it is compiled simply
    // answers false.
    EXPECT_THROW(Store.ReadFormulaCell(l), std::runtime_error);
    EXPECT_FALSE(Store.IsFormulaCompiled(l));
}

TEST_F(StoreFixture, StyleChanges) {
    Store.WriteFloatCell(0, 0, 2.5, 0);
    TXLSCellLocator l;
    Store.LocateCell(0, 0, l);
    // The count is taken as a baseline, since the format may already have uses of its own; the
    // checks below look at the change.
    int32_t uses = Styles.GetXFs()->GetItems(4)->UseCount;
    Store.SetCellStyle(0, 0, 4, l);
    Store.LocateCell(0, 0, l);
    // Style 0 is stored as the absence of a style field. Going from 0 to 4 therefore adds the
    // field and its flag bit, and the cell is located again afterwards because its layout has
    // changed.
    EXPECT_EQ(l.CellType, XLS_KIND_CENT | XLS_STYLE_BIT);
    EXPECT_EQ(Store.GetStyle(l), 4);
    EXPECT_EQ(Styles.GetXFs()->GetItems(4)->UseCount, uses + 1);
    Store.SetCellStyle(0, 0, 4, l); // same style: nothing
    EXPECT_EQ(Styles.GetXFs()->GetItems(4)->UseCount, uses + 1);
    Store.SetCellStyle(0, 0, 6, l); // in place
    Store.LocateCell(0, 0, l);
    EXPECT_EQ(Store.GetStyle(l), 6);
    // Replacing style 4 with 6 must release the old format as well as take the new one, or use
    // counts would drift upwards.
    EXPECT_EQ(Styles.GetXFs()->GetItems(4)->UseCount, uses);
    Store.SetCellStyle(0, 0, 0, l); // removed: rewritten without the style field
    Store.LocateCell(0, 0, l);
    EXPECT_EQ(l.CellType, XLS_KIND_CENT);
    EXPECT_EQ(Store.GetNumber(l), 2.5);

    TXLSFormulaHelper* f = Store.GetFormula();
    f->Clear();
    f->Col = 1;
    f->Row = 0;
    f->Style = 0;
    f->Formula = "=A1";
    f->SetNumberResult(2.5);
    Store.WriteFormulaCell();
    Store.LocateCell(1, 0, l);
    // Adding a style field to a formula cell must carry its text along, which the last check
    // confirms.
    Store.SetCellStyle(1, 0, 3, l);
    Store.LocateCell(1, 0, l);
    EXPECT_EQ(Store.GetStyle(l), 3);
    EXPECT_EQ(Store.GetFormulaText(l), "=A1");
}

TEST_F(StoreFixture, WalkVisitsRowsAndCellsInOrder) {
    // The cells are written out of order, and each value encodes its position as column + row *
    // 1000, so column 300 of row 3 holds 3300. A walk that paired a cell with the wrong position
    // would fail the number check.
    const int cells[][2] = {{5, 0}, {0, 3}, {300, 3}, {2, 3}, {1, 256}, {0, 70000}};
    for (const auto& c : cells) Store.WriteFloatCell(c[0], c[1], c[0] + c[1] * 1000.0, 0);
    uint8_t* h = Store.GetOrCreateRowHeader(10); // a row with a header only
    h[XLS_ROWHDR_FLAGS] = 1;
    std::vector<std::pair<int, int>> seen;
    std::vector<int> rows;
    // BeginRows already stands on the first row, so the loop body runs before NextRow. NextCell,
    // by contrast, must be called before the first cell of a row can be read.
    ASSERT_TRUE(Store.BeginRows(0));
    do {
        rows.push_back(Store.CurrentRow());
        while (Store.NextCell()) {
            seen.emplace_back(Store.CurrentRow(), Store.CurrentCol());
            EXPECT_EQ(Store.GetNumber(Store.CurrentCell()), Store.CurrentCol() + Store.CurrentRow() * 1000.0);
        }
    } while (Store.NextRow());
    // Row 10 has a header but no cells, so it appears among the rows and adds nothing to the cells
    // seen.
    EXPECT_EQ(rows, (std::vector<int>{0, 3, 10, 256, 70000}));
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 5}, {3, 0}, {3, 2}, {3, 300}, {256, 1}, {70000, 0}}));
    EXPECT_EQ(Store.LastRowBound(), 70000);
    ASSERT_NE(Store.FindRowHeader(10), nullptr);
    EXPECT_EQ(Store.FindRowHeader(10)[XLS_ROWHDR_FLAGS], 1);
    EXPECT_EQ(Store.FindRowHeader(11), nullptr);
    // The last used row is 70000, so starting just past it finds nothing.
    EXPECT_FALSE(Store.BeginRows(70001));

    // The reset gives the header style 2 and a height of 300. The pointer is fetched anew, and the
    // style is copied out with memcpy because a byte pointer need not be aligned for a 16-bit
    // read.
    Store.ResetRowHeader(3, 2);
    h = Store.FindRowHeader(3);
    uint16_t style;
    std::memcpy(&style, h + XLS_ROWHDR_STYLE, 2);
    EXPECT_EQ(style, 2);
    // The height is stored low byte first: 300 is 44 + 1 * 256.
    EXPECT_EQ(h[XLS_ROWHDR_HEIGHT] | (h[XLS_ROWHDR_HEIGHT + 1] << 8), 300);

    Store.Clear();
    // An empty store reports -1 as its last row, since 0 would mean that the first row is in use.
    EXPECT_EQ(Store.LastRowBound(), -1);
    EXPECT_FALSE(Store.BeginRows(0));
}

} // namespace
