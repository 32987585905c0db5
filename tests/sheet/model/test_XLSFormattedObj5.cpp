// Cell and row formatting objects: the edited XF becomes the cell's style or
// the row's format, and the use counts follow.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSFormattedObj5.h"
#include "sheet/model/XLSRow5.h"
#include "sheet/model/Xc12DataSST5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {

// Applies XFs through TXLSCell and TXLSRow to a live cell store, then reads the outcome on two
// sides: the style index held in the store and the use count held by the XF. SetUp registers A and
// B in the style sheet, so a test starts with both unused. Styles is declared before SST and Store
// because both are built from its address.
struct FormatFixture : ::testing::Test {
    void SetUp() override {
        A = Styles.GetXFs()->Add();
        B = Styles.GetXFs()->Add();
    }
    int Style(int col, int row) {
        TXLSCellLocator l;
        return Store.FindCell(col, row, l) ? Store.GetStyle(l) : -1;
    }
    int RowStyle(int row) {
        uint8_t* h = Store.FindRowHeader(row);
        if (!h) return -1;
        // The header is raw bytes, so the 16-bit style is copied out; reading through a cast
        // pointer could be misaligned.
        uint16_t s;
        std::memcpy(&s, h + XLS_ROWHDR_STYLE, sizeof s);
        return s;
    }
    TXc12DataStyleSheet Styles;
    TXc12DataSST SST{&Styles};
    TXLSCellMMU Store{&Styles, &SST};
    TXc12XF* A = nullptr;
    TXc12XF* B = nullptr;
};

TEST_F(FormatFixture, CellTakesTheFormatAndKeepsItsValue) {
    Store.WriteFloatCell(1, 1, 2.5, 0);
    TXLSCell cell(&Styles, &Store);
    cell.SetXF(A);
    cell.ApplyXF(); // no reference yet: nothing
    EXPECT_EQ(A->UseCount, 0);

    cell.SetCell(1, 1);
    cell.ApplyXF();
    EXPECT_EQ(Style(1, 1), A->Index);
    EXPECT_EQ(A->UseCount, 1);
    cell.SetXF(B);
    cell.ApplyXF();
    EXPECT_EQ(Style(1, 1), B->Index);
    EXPECT_EQ(A->UseCount, 0);
    EXPECT_EQ(B->UseCount, 1);
    TXLSCellLocator l;
    ASSERT_TRUE(Store.FindCell(1, 1, l));
    EXPECT_EQ(Store.GetNumber(l), 2.5);

    cell.SetCell(3, 7); // an empty cell becomes a formatted blank
    cell.ApplyXF();
    EXPECT_EQ(Style(3, 7), B->Index);
    ASSERT_TRUE(Store.FindCell(3, 7, l));
    EXPECT_EQ(Store.CellType(l), xctBlank);

    // One column past the last is ignored without a throw: B keeps its two uses, from cells (1, 1)
    // and (3, 7).
    cell.SetCell(XLS_MAXCOL + 1, 0);
    cell.ApplyXF();
    EXPECT_EQ(B->UseCount, 2);
}

TEST_F(FormatFixture, RowTakesTheFormatAndReleasesTheOldOne) {
    TXLSRows rows(&Styles, &Store);
    TXc12XF* xf0 = Styles.GetXFs()->GetDefaultXF();
    // Read before the row is touched, so that the later comparison shows the row's own use of XF 0
    // came and went.
    const int base = xf0->UseCount;
    TXLSRow* r = rows[5];
    EXPECT_EQ(r->GetXF(), xf0);
    r->SetXF(A);
    r->ApplyXF();
    EXPECT_EQ(RowStyle(5), A->Index);
    EXPECT_EQ(A->UseCount, 1);
    EXPECT_EQ(xf0->UseCount, base); // the new row's XF 0 was given back

    r->SetXF(B);
    r->ApplyXF();
    r->ApplyXF(); // same format again: no second use
    EXPECT_EQ(RowStyle(5), B->Index);
    EXPECT_EQ(A->UseCount, 0);
    EXPECT_EQ(B->UseCount, 1);
    EXPECT_EQ(RowStyle(6), -1);

    // An XF that was not added to the style sheet has no place in it, so applying it to a row
    // throws.
    TXc12XF foreign;
    r->SetXF(&foreign);
    EXPECT_THROW(r->ApplyXF(), std::runtime_error);
    r->SetXF(A);
    // SetXF alone takes no use, and a row past the limit throws, so A must still end at zero.
    EXPECT_THROW(rows[XLS_MAXROW + 1]->ApplyXF(), std::runtime_error);
    EXPECT_EQ(A->UseCount, 0);
}

} // namespace
