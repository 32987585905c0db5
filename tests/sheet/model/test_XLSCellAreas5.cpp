// Area lists: reference texts and the block algebra of sheet edits.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sheet/model/XLSCellAreas5.h"

namespace {

std::string Text(const TBaseCellAreas& a) { return a.GetAreasText(); }

// Reference texts count from 1 while the fields count from 0, so E5 reads back as column 4 and row
// 4.
TEST(CellAreas, ReferenceTexts) {
    TCellAreas a;
    EXPECT_TRUE(a.SetAreasText("A1:C3 E5"));
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.GetLast()->GetCol1(), 4);
    EXPECT_EQ(a.GetLast()->GetRow2(), 4);
    EXPECT_TRUE(a.SetAreasText(""));
    EXPECT_EQ(a.Count(), 0);
    // An unreadable piece turns the result false but does not stop the parse: A1 before it and B2
    // after it both stay in the list.
    EXPECT_FALSE(a.SetAreasText("A1 bogus B2"));
    EXPECT_EQ(Text(a), "A1 B2");
    EXPECT_EQ(a.AddAreaText("B2:"), nullptr);
    EXPECT_EQ(a.Count(), 2);
    // Whole columns carry no row numbers, so the area runs down to XLS_MAXROW. The reference added
    // after it shows that a sheet prefix and dollar signs are accepted and that D still becomes
    // column 3.
    EXPECT_NE(a.AddAreaText("A:B"), nullptr);
    EXPECT_EQ(a.GetLast()->GetRow2(), XLS_MAXROW);
    ASSERT_NE(a.AddAreaText("Sheet1!$D$4"), nullptr);
    EXPECT_EQ(a.GetLast()->GetCol2(), 3);
    // The list is now A1, B2, A:B, D4. Cell B2 lies in both B2 and A:B, and the lower index wins.
    // Row 70000 of column B is reached through A:B, hence index 2.
    EXPECT_EQ(a.IndexOfCell(1, 1), 1);
    EXPECT_EQ(a.IndexOfCell(1, 70000), 2);
    EXPECT_EQ(a.IndexOfCell(5, 5), -1);
    EXPECT_EQ(a.IndexOfCell(2, 0), -1);
    EXPECT_EQ(a.IndexOfArea(1, 1, 1, 1), 1);
    EXPECT_TRUE(a.Intersects(0, 70000, 3, 70001));
    TCellRefs refs;
    ASSERT_NE(refs.Add("$C$7"), nullptr);
    EXPECT_EQ(refs.GetItems(0)->Col, 2);
    EXPECT_EQ(refs.Add("7C"), nullptr);
}

// C1, R1, C2, R2 give the block, zero-based with both ends included. DC and DR are the column and
// row offsets for C, M and S; D and X ignore them, and S ignores the block.
struct BlockCase {
    const char* Name;
    const char* Start;
    char Op; // D delete, C copy, M move, X clip, S shift (Move)
    int C1, R1, C2, R2, DC, DR;
    const char* Expected;
};

TEST(CellAreas, BlockOperations) {
    // Expected texts depend on the order of the pieces. A delete leaves the full-width strip above
    // the hole, the one below, then the left and right remains of the middle rows: A1:C1, A3:C3,
    // A2, C2. A copy first clears its target, so C2:D2 shrinks to D2 before C1:C3 is appended, and
    // a copy that continues its source joins it: A1:A3 plus A2:A4 gives A1:A4.
    const BlockCase cases[] = {
        {"delete B2 from A1:C3", "A1:C3", 'D', 1, 1, 1, 1, 0, 0, "A1:C1 A3:C3 A2 C2"},
        {"delete beyond row 65536", "A65530:C65540", 'D', 1, 65535, 1, 65536, 0, 0,
         "A65530:C65535 A65538:C65540 A65536:A65537 C65536:C65537"},
        {"copy extends", "A1:A3", 'C', 0, 0, 0, 2, 0, 1, "A1:A4"},
        {"copy elsewhere", "A1:A3", 'C', 0, 0, 0, 2, 3, 0, "A1:A3 D1:D3"},
        {"copy replaces overlap", "A1:A3 C2:D2", 'C', 0, 0, 0, 2, 2, 0, "A1:A3 D2 C1:C3"},
        {"move only area", "B2:C3", 'M', 1, 1, 2, 2, 2, 2, "D4:E5"},
        {"clip meets none", "A1:B2", 'X', 5, 5, 6, 6, 0, 0, ""},
        {"clip reduces", "A1:C3 E5", 'X', 1, 1, 4, 4, 0, 0, "B2:C3 E5"},
        {"shift clipped at the edge", "XFC1:XFD2", 'S', 0, 0, 0, 0, 1, 0, "XFD1:XFD2"},
        {"shift outside removed", "XFD1", 'S', 0, 0, 0, 0, 1, 0, ""},
        {"shift rows clipped", "A1048575:B1048576", 'S', 0, 0, 0, 0, 0, 1, "A1048576:B1048576"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TCellAreas a;
        ASSERT_TRUE(a.SetAreasText(tc.Start));
        switch (tc.Op) {
        case 'D': a.DeleteCells(tc.C1, tc.R1, tc.C2, tc.R2); break;
        case 'C': a.CopyCells(tc.C1, tc.R1, tc.C2, tc.R2, tc.DC, tc.DR); break;
        case 'M': a.MoveCells(tc.C1, tc.R1, tc.C2, tc.R2, tc.DC, tc.DR); break;
        case 'X': {
            // The returned area is null exactly when clipping leaves the list empty, so it is
            // checked against the expected text.
            TCellArea* last = a.ClipCells(tc.C1, tc.R1, tc.C2, tc.R2);
            EXPECT_EQ(last == nullptr, std::string(tc.Expected).empty());
            break;
        }
        default: a.Move(tc.DC, tc.DR); break;
        }
        EXPECT_EQ(Text(a), tc.Expected);
    }
}

TEST(MergedCells, MergeDeleteCopyMove) {
    TXc12MergedCells m;
    m.AddArea(1, 1, 4, 4); // B2:E5
    // Here ClipCells joins instead of cutting: the block A1:C3 meets B2:E5, and both are replaced
    // by their bounding box A1:E5, which is returned.
    TCellArea* merged = m.ClipCells(0, 0, 2, 2); // merge A1:C3
    EXPECT_EQ(Text(m), "A1:E5");
    EXPECT_EQ(merged, m.GetItems(0));

    // A merged area must remain one rectangle. Removing B1 from A1:C1 would leave A1 and C1 apart,
    // so it throws; removing an end leaves one piece and is allowed. The text is compared after
    // the throw too, so a refused delete must leave the list as it was.
    struct Case { const char* Name; const char* Start; int C1, R1, C2, R2; const char* Expected; bool Throws; } cases[] = {
        {"middle column", "A1:C1", 1, 0, 1, 0, "A1:C1", true},
        {"first cell", "A1:C1", 0, 0, 0, 0, "B1:C1", false},
        {"whole area", "A1:C1 E5:F6", 0, 0, 2, 0, "E5:F6", false},
        {"partial cut leaves one piece", "A1:B1 D1:F1", 0, 0, 4, 0, "F1", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TXc12MergedCells mm;
        ASSERT_TRUE(mm.SetAreasText(tc.Start));
        if (tc.Throws) {
            try {
                mm.DeleteCells(tc.C1, tc.R1, tc.C2, tc.R2);
                FAIL();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Can not change part of a merged cell");
            }
        } else {
            mm.DeleteCells(tc.C1, tc.R1, tc.C2, tc.R2);
        }
        EXPECT_EQ(Text(mm), tc.Expected);
    }

    TXc12MergedCells c;
    c.AddArea(0, 0, 1, 1);
    c.CopyCells(0, 0, 3, 3, 1, 0); // would overlap itself
    EXPECT_TRUE(c.Failure);
    EXPECT_EQ(c.Count(), 1);
    // A copy that does not fit sets Failure instead of throwing, and the next successful copy
    // resets it. Shifting A1:B2 by five columns gives F1:G2, clear of the source.
    c.CopyCells(0, 0, 3, 3, 5, 0);
    EXPECT_FALSE(c.Failure);
    EXPECT_EQ(Text(c), "A1:B2 F1:G2");
    EXPECT_THROW(c.Move(1, 1), std::runtime_error);
    TXc12MergedCells mv;
    mv.SetAreasText("A1:C3 E1:E2");
    EXPECT_THROW(mv.MoveCells(1, 1, 5, 5, 0, 2), std::runtime_error); // B2 lies inside A1:C3
    EXPECT_EQ(Text(mv), "A1:C3 E1:E2");
    mv.MoveCells(4, 0, 4, 1, 0, 3); // the whole E1:E2 moves down
    EXPECT_EQ(Text(mv), "A1:C3 E4:E5");
}

} // namespace
