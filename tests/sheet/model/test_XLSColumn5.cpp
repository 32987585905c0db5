// Column formats of the access layer: a column gets a record of its own when
// formatted (a wider record split at its start, middle or end), every column
// counts one use of its record's XF, and the changed hook sees the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "sheet/model/XLSColumn5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/model/Xc12DataWorksheet5.h"

namespace {

// (first column, last column, XF position, width)
using Rec = std::tuple<int, int, int, double>;

struct ColumnFixture : ::testing::Test {
    void SetUp() override {
        A = Styles.GetXFs()->Add();
        B = Styles.GetXFs()->Add();
        Cols.OnColumnChanged = [this](TXc12DataWorksheet* ws, TXLSColumns* c, int32_t c1, int32_t c2) {
            EXPECT_EQ(ws, nullptr);
            EXPECT_EQ(c, &Cols);
            Hooks.push_back({c1, c2});
        };
    }
    // A record over col1..col2 holding XF a, counted once per column.
    void AddRecord(int c1, int c2, TXc12XF* xf, double width = 20) {
        TXc12Column* r = Records.Add(xf);
        r->Col1 = c1;
        r->Col2 = c2;
        r->Width = width;
        for (int c = c1; c <= c2; ++c) Styles.GetXFEditor()->UseXF(xf);
    }
    std::vector<Rec> Sorted() const {
        std::vector<Rec> out;
        for (int i = 0; i < Records.Count(); ++i) {
            TXc12Column* r = Records[i];
            out.emplace_back(r->Col1, r->Col2, r->Style ? r->Style->Index : -1, r->Width);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    void Apply(int col, TXc12XF* xf) {
        TXLSColumn* c = Cols[col];
        c->SetXF(xf);
        c->ApplyXF();
    }
    TXc12DataStyleSheet Styles;
    TXc12Columns Records;
    TXLSColumns Cols{&Records, &Styles};
    TXc12XF* A = nullptr;
    TXc12XF* B = nullptr;
    std::vector<std::pair<int, int>> Hooks;
};

TEST_F(ColumnFixture, FormattingOneColumnOfAWiderRecordSplitsIt) {
    struct Case {
        int col;
        std::vector<Rec> expected;
    };
    const int a = 1, b = 2;
    const std::vector<Case> cases = {
        {2, {{2, 2, b, 20}, {3, 6, a, 20}}},                  // at the start
        {4, {{2, 3, a, 20}, {4, 4, b, 20}, {5, 6, a, 20}}},   // in the middle
        {6, {{2, 5, a, 20}, {6, 6, b, 20}}},                  // at the end
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.col);
        Records.Clear();
        Hooks.clear();
        A->UseCount = B->UseCount = 0;
        AddRecord(2, 6, A);
        Apply(k.col, B);
        EXPECT_EQ(Sorted(), k.expected);
        EXPECT_EQ(A->UseCount, 4); // the four columns still on A
        EXPECT_EQ(B->UseCount, 1);
        ASSERT_EQ(Hooks.size(), 1u);
        EXPECT_EQ(Hooks[0], std::make_pair(k.col, k.col));
        EXPECT_EQ(Cols[k.col]->GetRecord()->Style, B);
        EXPECT_EQ(Cols[k.col == 2 ? 3 : 2]->GetRecord()->Style, A);
    }
}

TEST_F(ColumnFixture, SingleColumnRecordChangesInPlaceAndMissingRecordIsMade) {
    AddRecord(4, 4, A, 12.5);
    Apply(4, B);
    EXPECT_EQ(Sorted(), (std::vector<Rec>{{4, 4, 2, 12.5}}));
    EXPECT_EQ(A->UseCount, 0);
    EXPECT_EQ(B->UseCount, 1);

    Apply(9, A); // no record yet: one of the default width
    EXPECT_EQ(Sorted(), (std::vector<Rec>{{4, 4, 2, 12.5}, {9, 9, 1, XLS_DEFAULT_COLUMN_WIDTH}}));
    EXPECT_EQ(A->UseCount, 1);
    EXPECT_EQ(Hooks, (std::vector<std::pair<int, int>>{{4, 4}, {9, 9}}));
}

TEST_F(ColumnFixture, NothingHappensWhenTheFormatIsAlreadyThere) {
    TXc12XF* xf0 = Styles.GetXFs()->GetDefaultXF();
    EXPECT_EQ(Cols[0]->GetXF(), xf0); // the column object starts with XF 0
    const int before = xf0->UseCount;
    Apply(3, xf0); // no record and XF 0
    AddRecord(5, 8, A);
    Apply(6, A); // the record has this XF
    EXPECT_EQ(Sorted(), (std::vector<Rec>{{5, 8, 1, 20}}));
    EXPECT_EQ(xf0->UseCount, before);
    EXPECT_EQ(A->UseCount, 4);
    EXPECT_TRUE(Hooks.empty());
}

TEST_F(ColumnFixture, BadColumnOrForeignFormatIsRefusedWithoutChange) {
    AddRecord(1, 3, A);
    TXc12XF foreign;
    EXPECT_THROW(Apply(2, &foreign), std::runtime_error);
    EXPECT_THROW(Apply(-1, B), std::runtime_error);
    EXPECT_THROW(Apply(XLS_MAXCOL + 1, B), std::runtime_error);
    EXPECT_EQ(Sorted(), (std::vector<Rec>{{1, 3, 1, 20}}));
    EXPECT_EQ(A->UseCount, 3);
    EXPECT_TRUE(Hooks.empty());
}

} // namespace
