// Cell-area algebra of the BIFF side: the documented edge cases in one table, a
// randomized comparison of every TCellAreas97 operation with a brute-force set of
// cells, and the merged-range lists' refusals that leave them unchanged.
#include "sheet/xls/BIFF_CellAreas5.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using TCells = std::set<std::pair<int32_t, int32_t>>; // (col, row)

std::string Dump(const TBaseCellAreas97& l)
{
    std::string s;
    for (int32_t i = 0; i < l.Count(); ++i) {
        const TCellArea97& a = *l[i];
        s += (i ? " " : "") + std::to_string(a.Col1) + "," + std::to_string(a.Row1) + "-" + std::to_string(a.Col2) +
             "," + std::to_string(a.Row2);
    }
    return s;
}

TCells CellsOf(const TBaseCellAreas97& l)
{
    TCells c;
    for (int32_t i = 0; i < l.Count(); ++i) {
        const TCellArea97& a = *l[i];
        for (int32_t col = a.Col1; col <= a.Col2; ++col)
            for (int32_t row = a.Row1; row <= a.Row2; ++row)
                c.insert({col, row});
    }
    return c;
}

struct TCase {
    const char* Name;
    std::vector<std::array<int32_t, 4>> Areas; // col1,row1,col2,row2
    std::function<void(TCellAreas97&)> Op;
    const char* Expected;
};

} // namespace

TEST(BIFFCellAreas, EdgeCases)
{
    const std::vector<TCase> cases = {
        {"delete rows 5-6 of cols 0-3 rows 0-9", {{0, 0, 3, 9}},
         [](TCellAreas97& l) { l.DeleteCells(0, 5, 255, 6); }, "0,0-3,4 0,7-3,9"},
        {"delete middle cell of 3x3", {{0, 0, 2, 2}}, [](TCellAreas97& l) { l.DeleteCells(1, 1, 1, 1); },
         "0,0-2,0 0,2-2,2 0,1-0,1 2,1-2,1"},
        {"move -10 cols clips to 0", {{2, 0, 20, 0}}, [](TCellAreas97& l) { l.Move(-10, 0); }, "0,0-10,0"},
        {"move -10 cols drops an area left of the sheet", {{2, 0, 5, 0}}, [](TCellAreas97& l) { l.Move(-10, 0); },
         ""},
        {"move past the last row clips", {{0, 65530, 0, 65535}}, [](TCellAreas97& l) { l.Move(0, 3); },
         "0,65533-0,65535"},
        {"copy directly below extends the area", {{0, 0, 3, 4}},
         [](TCellAreas97& l) { l.CopyCells(0, 0, 3, 4, 0, 5); }, "0,0-3,9"},
        {"copy directly right extends the area", {{0, 0, 1, 4}},
         [](TCellAreas97& l) { l.CopyCells(0, 0, 1, 4, 2, 0); }, "0,0-3,4"},
        {"copy inside an area adds nothing", {{0, 0, 9, 9}}, [](TCellAreas97& l) { l.CopyCells(0, 0, 1, 1, 2, 2); },
         "0,0-9,9"},
        {"copy elsewhere adds the intersection", {{0, 0, 3, 3}},
         [](TCellAreas97& l) { l.CopyCells(2, 2, 5, 5, 10, 0); }, "0,0-3,3 12,2-13,3"},
        {"clip keeps intersections only", {{0, 0, 3, 3}, {10, 10, 12, 12}},
         [](TCellAreas97& l) { l.ClipCells(2, 2, 11, 11); }, "2,2-3,3 10,10-11,11"},
        {"move cells leaves the pieces and moves the part", {{0, 0, 3, 0}},
         [](TCellAreas97& l) { l.MoveCells(2, 0, 3, 0, 0, 5); }, "0,0-1,0 2,5-3,5"},
        {"delete of a block not met changes nothing", {{0, 0, 1, 1}},
         [](TCellAreas97& l) { l.DeleteCells(5, 5, 6, 6); }, "0,0-1,1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCellAreas97 l;
        for (const auto& a : c.Areas)
            l.AddArea(a[0], a[1], a[2], a[3]);
        c.Op(l);
        EXPECT_EQ(Dump(l), c.Expected);
    }
}

TEST(BIFFCellAreas, IdsKeepIncreasingAndRefsReadAsWords)
{
    TCellAreas97 a;
    const uint8_t ref[8] = {5, 0, 9, 0, 2, 0, 0xFF, 0}; // rows 5-9, cols 2-255
    TCellArea97* r = a.AddRef8(ref);
    EXPECT_EQ(Dump(a), "2,5-255,9");
    EXPECT_EQ(r->Id, 0);
    a.Add();
    TCellAreas97 b;
    b.Add();
    TBaseCellAreas97::Assign(b, a);
    ASSERT_EQ(b.Count(), 2);
    EXPECT_EQ(b[0]->Id, 1); // b had used id 0 already
    EXPECT_EQ(b[1]->Id, 2);
    EXPECT_TRUE(b.Intersects(255, 9, 300, 300));
    EXPECT_FALSE(b.Intersects(1, 1, 1, 4));
}

// Every operation against the set of cells it must leave: copies and moves add
// the shifted cells of the block (clipped to the sheet), deletes and moves take
// the block's cells away, clips keep only them.
TEST(BIFFCellAreas, RandomOperationsMatchBruteForceCells)
{
    std::mt19937 rng(20261212);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Two windows: near the origin and against the sheet's last column and row, so
    // clipping on both sides is met.
    for (int round = 0; round < 3000; ++round) {
        const bool high = round % 2 == 1;
        const int32_t c0 = high ? 240 : 0, r0 = high ? 65520 : 0;
        TCellAreas97 l;
        const int n = pick(1, 5);
        for (int i = 0; i < n; ++i) {
            const int32_t c1 = c0 + pick(0, 12), r1 = r0 + pick(0, 12);
            l.AddArea(c1, r1, std::min(c1 + pick(0, 5), 255), std::min(r1 + pick(0, 5), 65535));
        }
        const TCells before = CellsOf(l);
        const int32_t bc1 = c0 + pick(0, 12), br1 = r0 + pick(0, 12);
        const int32_t bc2 = std::min(bc1 + pick(0, 6), 255), br2 = std::min(br1 + pick(0, 6), 65535);
        const int32_t dc = pick(-20, 20), dr = pick(-20, 20);
        auto inBlock = [&](const std::pair<int32_t, int32_t>& c) {
            return c.first >= bc1 && c.first <= bc2 && c.second >= br1 && c.second <= br2;
        };
        auto shifted = [&](const TCells& from, bool onlyBlock) {
            TCells out;
            for (const auto& c : from) {
                if (onlyBlock && !inBlock(c))
                    continue;
                const int32_t col = c.first + dc, row = c.second + dr;
                if (col >= 0 && col <= 255 && row >= 0 && row <= 65535)
                    out.insert({col, row});
            }
            return out;
        };
        TCells expected;
        const int op = round % 5;
        std::string name;
        switch (op) {
        case 0:
            name = "DeleteCells";
            l.DeleteCells(bc1, br1, bc2, br2);
            for (const auto& c : before)
                if (!inBlock(c))
                    expected.insert(c);
            break;
        case 1:
            name = "CopyCells";
            l.CopyCells(bc1, br1, bc2, br2, dc, dr);
            expected = before;
            for (const auto& c : shifted(before, true))
                expected.insert(c);
            break;
        case 2:
            name = "ClipCells";
            l.ClipCells(bc1, br1, bc2, br2);
            for (const auto& c : before)
                if (inBlock(c))
                    expected.insert(c);
            break;
        case 3:
            name = "Move";
            l.Move(dc, dr);
            expected = shifted(before, false);
            break;
        default:
            name = "MoveCells";
            l.MoveCells(bc1, br1, bc2, br2, dc, dr);
            for (const auto& c : before)
                if (!inBlock(c))
                    expected.insert(c);
            for (const auto& c : shifted(before, true))
                expected.insert(c);
            break;
        }
        ASSERT_EQ(CellsOf(l), expected) << name << " round " << round << " block " << bc1 << "," << br1 << "-"
                                        << bc2 << "," << br2 << " by " << dc << "," << dr << " gives " << Dump(l);
        for (int32_t i = 0; i < l.Count(); ++i) {
            const TCellArea97& a = *l[i];
            ASSERT_TRUE(a.Col1 <= a.Col2 && a.Row1 <= a.Row2 && a.Col1 >= 0 && a.Col2 <= 255 && a.Row1 >= 0 &&
                        a.Row2 <= 65535)
                << name << " left an invalid area " << Dump(l);
        }
    }
}

TEST(BIFFCellAreas, SolidAreasRefuseCutsAndChangeNothing)
{
    TMergedCells m;
    m.AddArea(0, 0, 1, 1);   // cut to one piece by the delete below
    m.AddArea(4, 4, 6, 6);   // its middle cell: would leave four pieces
    m.AddArea(10, 10, 10, 10);
    const std::string before = Dump(m);
    EXPECT_THROW(
        {
            try {
                m.DeleteCells(0, 0, 5, 1);
                m.DeleteCells(5, 5, 5, 5);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Can not change part of a merged cell");
                throw;
            }
        },
        std::runtime_error);
    // The first delete took the top-left range whole: only that delete changed the list.
    EXPECT_EQ(Dump(m), "4,4-6,6 10,10-10,10");
    const std::string afterFirst = Dump(m);
    // A delete that cuts one range to a piece but another into four: nothing changes.
    m.AddArea(20, 0, 22, 0);
    const std::string beforeMixed = Dump(m);
    EXPECT_THROW(m.DeleteCells(5, 0, 20, 5), std::runtime_error);
    EXPECT_EQ(Dump(m), beforeMixed);
    // One piece left: the range becomes it.
    m.DeleteCells(20, 0, 20, 0);
    EXPECT_EQ(Dump(m), "4,4-6,6 10,10-10,10 21,0-22,0");
    // A block corner strictly inside a range refuses the move; nothing changes.
    const std::string beforeMove = Dump(m);
    EXPECT_THROW(m.MoveCells(5, 5, 8, 8, 1, 1), std::runtime_error);
    EXPECT_EQ(Dump(m), beforeMove);
    // Whole ranges in the block move edge by edge.
    m.MoveCells(0, 0, 30, 30, 2, 3);
    EXPECT_EQ(Dump(m), "6,7-8,9 12,13-12,13 23,3-24,3");
    EXPECT_THROW(m.Move(1, 1), std::runtime_error);
    (void)before;
    (void)afterFirst;
    // Copy adds whole shifted ranges; those falling off the sheet are left out.
    TMergedCells c;
    c.AddArea(0, 0, 1, 1);
    c.CopyCells(1, 1, 1, 1, 0, 5);
    c.CopyCells(0, 0, 0, 0, -5, 0);
    EXPECT_EQ(Dump(c), "0,0-1,1 0,5-1,6");
    // The selection keeps one area at the active cell.
    TSelectedAreas s;
    EXPECT_EQ(Dump(s), "0,0-0,0");
    s.AddArea(3, 3, 4, 4);
    s.SetActiveCell(7, 9);
    EXPECT_EQ(Dump(s), "7,9-7,9");
    EXPECT_EQ(s.ActiveCol, 7);
}
