// Packed row vectors: run layout, gaps, repacking inside a row, block
// offsets, and a randomized differential check against a plain map.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "sheet/model/XLSMMU5.h"

namespace {

// Checks how a block manager packs the cells of a row into one byte vector and finds them again.
// Items go in through AddFixedItem or AddVariableItem, which return the place to write the value,
// and come back through LocateItem, FindNextItem and NextRow. The manager works on whichever block
// was set last, so a test sets the block before it touches a row. Some tests look at the bytes,
// others compare with a reference, and one measures time.
constexpr int H = 6;
constexpr int First = 6 + H; // first run offset

struct MMUFixture : ::testing::Test {
    // The item sizes and the row header template are set through free functions and not on the
    // manager, so they are shared beyond one fixture. They must be in place before the first item
    // is added, since the size decides how many bytes an item takes.
    void SetUp() override {
        SetItemSize(2, 1);
        SetItemSize(3, 2);
        SetItemSize(8, 8);
        const uint8_t header[H] = {0, 0, 0, 0, 0x2C, 0x01};
        SetRowHeaderTemplate(H, header);
        Manager.SetCurrentBlock(&Block);
    }
    // Returns a copy of the whole vector, so a snapshot taken before a write still shows the old
    // bytes afterwards and has to be fetched again.
    std::vector<uint8_t> Bytes(int slot) {
        uint8_t* v = Manager.GetVector(slot);
        return std::vector<uint8_t>(v, v + VectorSize(v));
    }
    TXLSMMUBlock Block;
    TXLSMMUBlockManager Manager;
};

TEST_F(MMUFixture, ConsecutiveItemsShareRunsOfAtMost127) {
    for (int c = 0; c < 3; ++c) *Manager.AddFixedItem(0, c, 2) = static_cast<uint8_t>(c);
    auto v = Bytes(0);
    // A run starts with its item count, then the item type, then the items themselves, here one
    // byte each.
    EXPECT_EQ(v[First], 3);
    EXPECT_EQ(v[First + 1], 2);
    EXPECT_EQ(VectorSlotCount(v.data()), 3);
    for (int c = 3; c < 128; ++c) *Manager.AddFixedItem(0, c, 2) = static_cast<uint8_t>(c);
    v = Bytes(0);
    EXPECT_EQ(v[First], 127);
    EXPECT_EQ(v[First + 2 + 127], 1); // the 128th item starts a new run
    // The size adds up as 12 bytes before the first run, 2 + 127 for the full run and 2 + 1 for
    // the run with the 128th item, 144 in all.
    EXPECT_EQ(v.size(), static_cast<size_t>(First + 2 + 127 + 2 + 1));
    uint8_t t;
    const uint8_t* p = Manager.LocateItem(0, 127, t);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 127);
    // A different type ends the run.
    Manager.AddFixedItem(0, 128, 3);
    EXPECT_EQ(Bytes(0)[First + 2 + 127 + 3], 1);
}

TEST_F(MMUFixture, GapsAreSkipBytesOnAppendAndAfterRepack) {
    Manager.AddFixedItem(0, 300, 2);
    auto v = Bytes(0);
    // A skip byte is 0x80 plus up to 127 empty columns. The 300 columns before the item are 127 +
    // 127 + 46, which gives 0xFF, 0xFF and 0x80 + 46 = 0xAE.
    EXPECT_EQ(v[First], 0xFF);
    EXPECT_EQ(v[First + 1], 0xFF);
    EXPECT_EQ(v[First + 2], 0xAE);
    EXPECT_EQ(v[First + 3], 1);

    // These gaps sit at the edges of the 127 limit: 127 fills one byte, 254 fills two exactly with
    // no empty third one, and 128 needs a second byte for a single column, 0x81.
    struct Case { int Gap; std::vector<uint8_t> Skip; } cases[] = {{127, {0xFF}}, {254, {0xFF, 0xFF}}, {128, {0xFF, 0x81}}};
    for (int slot = 1; slot <= 3; ++slot) {
        const Case& tc = cases[slot - 1];
        SCOPED_TRACE(tc.Gap);
        Manager.AddFixedItem(slot, 0, 2);
        Manager.AddFixedItem(slot, tc.Gap + 1, 2);
        // The first run takes 3 bytes (count, type, item), so the skip bytes begin at First + 3
        // and the second 3-byte run ends the vector.
        auto check = [&] {
            auto b = Bytes(slot);
            ASSERT_EQ(b[First], 1);
            for (size_t i = 0; i < tc.Skip.size(); ++i) EXPECT_EQ(b[First + 3 + i], tc.Skip[i]);
            EXPECT_EQ(b[First + 3 + tc.Skip.size()], 1);
            EXPECT_EQ(b.size(), First + 3 + tc.Skip.size() + 3);
        };
        check();
        Manager.AddFixedItem(slot, 0, 2); // inside the row: repacks
        check();
    }
}

TEST_F(MMUFixture, WritingInsideARowReplacesTheCell) {
    for (int c : {0, 1, 2, 5}) *Manager.AddFixedItem(0, c, 2) = static_cast<uint8_t>(10 + c);
    // Column 1 lies inside the run of columns 0 to 2, so its new type and size split that run, and
    // the neighbours must keep their values 10 and 12.
    uint8_t* d = Manager.AddFixedItem(0, 1, 8);
    double x = 1.25;
    std::memcpy(d, &x, 8);
    *Manager.AddFixedItem(0, 3, 2) = 99; // a new cell in the gap
    // The slot count is the last used column plus one, not the number of cells: column 4 is empty,
    // yet the count is 6.
    EXPECT_EQ(VectorSlotCount(Manager.GetVector(0)), 6);
    uint8_t t;
    const uint8_t* p = Manager.LocateItem(0, 1, t);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(t, 8);
    double y;
    std::memcpy(&y, p, 8);
    EXPECT_EQ(y, 1.25);
    struct Case { int Col; int Value; } cases[] = {{0, 10}, {2, 12}, {3, 99}, {5, 15}};
    for (const auto& tc : cases) {
        p = Manager.LocateItem(0, tc.Col, t);
        ASSERT_NE(p, nullptr) << tc.Col;
        EXPECT_EQ(t, 2);
        EXPECT_EQ(*p, tc.Value) << tc.Col;
    }
    EXPECT_EQ(Manager.LocateItem(0, 4, t), nullptr);
    EXPECT_EQ(Manager.LocateItem(0, 6, t), nullptr);
}

TEST_F(MMUFixture, VariableItemInsideARowBehindAGap) {
    Manager.AddFixedItem(0, 0, 2);
    Manager.AddFixedItem(0, 200, 2);
    // Column 128 leaves 127 empty columns after column 0, a full skip byte, and the old gap up to
    // column 200 has to be cut anew.
    uint8_t* lf = Manager.AddVariableItem(0, 128, 5, 20);
    EXPECT_EQ(VarItemLength(lf), 5u);
    std::memcpy(VarItemData(lf), "hello", 5);
    // 70000 does not fit in 16 bits, so this checks that the stored length and the row's own size
    // can go beyond that.
    uint8_t* big = Manager.AddVariableItem(0, 150, 70000, 21);
    EXPECT_EQ(VarItemLength(big), 70000u);
    std::memset(VarItemData(big), 'q', 70000);
    uint8_t t;
    const uint8_t* p = Manager.LocateItem(0, 128, t);
    ASSERT_NE(p, nullptr);
    // For a variable item the type comes back with bit 0x80 set, which is how a reader knows to go
    // through VarItemLength and VarItemData.
    EXPECT_EQ(t, 20 | 0x80);
    EXPECT_EQ(std::memcmp(VarItemData(p), "hello", 5), 0);
    p = Manager.LocateItem(0, 150, t);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(VarItemData(p)[69999], 'q');
    EXPECT_NE(Manager.LocateItem(0, 200, t), nullptr);
}

TEST_F(MMUFixture, GrowingARowMovesOnlyTheRowsBehindIt) {
    for (int slot = 0; slot < 4; ++slot) Manager.AddFixedItem(slot, 0, 2);
    auto before = Block.Offsets;
    // The type differs from the item in column 0, so it needs its own run: 2 bytes of count and
    // type plus 8 bytes of data. Offsets mark where rows start, so rows 0 and 1 stay and rows 2
    // and 3 move by 10. An offset of -1 marks a slot without a row.
    Manager.AddFixedItem(1, 1, 8); // a new run: 10 bytes
    EXPECT_EQ(Block.Offsets[0], before[0]);
    EXPECT_EQ(Block.Offsets[1], before[1]);
    EXPECT_EQ(Block.Offsets[2], before[2] + 10);
    EXPECT_EQ(Block.Offsets[3], before[3] + 10);
    EXPECT_EQ(Block.Offsets[4], -1);
}

TEST_F(MMUFixture, LocateInSkipRunAndFindNext) {
    Manager.AddFixedItem(0, 2, 2);
    Manager.AddFixedItem(0, 50, 2);
    uint8_t t;
    EXPECT_EQ(Manager.LocateItem(0, 20, t), nullptr);
    // FindNextItem takes the column to start from and writes back the column it found: from 20 it
    // passes the rest of the gap and reports 50.
    int32_t col = 20;
    EXPECT_NE(Manager.FindNextItem(0, col, t), nullptr);
    EXPECT_EQ(col, 50);
    col = 51;
    EXPECT_EQ(Manager.FindNextItem(0, col, t), nullptr);
    // NextRow includes the slot it is given. With no row from there on it returns null and sets
    // the slot to -1.
    int32_t slot = 1;
    EXPECT_EQ(Manager.NextRow(slot), nullptr);
    EXPECT_EQ(slot, -1);
    slot = 0;
    EXPECT_NE(Manager.NextRow(slot), nullptr);
    EXPECT_EQ(slot, 0);
    EXPECT_NE(Manager.FindRowHeader(0), nullptr);
    // Looking up a header does not create the row, while GetOrCreateRowHeader does, with the
    // template's bytes and no cells.
    EXPECT_EQ(Manager.FindRowHeader(9), nullptr);
    uint8_t* h = Manager.GetOrCreateRowHeader(9);
    EXPECT_EQ(h[4], 0x2C); // the default header
    EXPECT_EQ(VectorSlotCount(Manager.GetVector(9)), 0);
}

TEST_F(MMUFixture, RandomWritesAgreeWithAMap) {
    struct Cell { uint8_t Type; uint32_t Len; uint32_t Seed; };
    std::map<std::pair<int, int>, Cell> oracle;
    std::vector<TXLSMMUBlock> blocks(16);
    // The fixed seed makes each run write the same sequence, so a failure can be repeated.
    std::mt19937 rng(20261212);
    // The bytes follow from the seed and the position, so a cell can be checked in full without
    // keeping its data, and a shift by one byte shows up.
    auto fill = [](uint8_t* p, uint32_t n, uint32_t seed) { for (uint32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 7); };
    auto verify = [&](const std::pair<int, int>& key, const Cell& c) {
        // The upper bits of the row pick the block and the low 8 bits the slot: row 1000 is slot
        // 232 of block 3. With 4096 rows that makes 16 blocks.
        Manager.SetCurrentBlock(&blocks[static_cast<size_t>(key.first >> 8)]);
        uint8_t t;
        const uint8_t* p = Manager.LocateItem(key.first & 0xFF, key.second, t);
        ASSERT_NE(p, nullptr) << key.first << "," << key.second;
        if (c.Type >= 20) {
            ASSERT_EQ(t, c.Type | 0x80);
            ASSERT_EQ(VarItemLength(p), c.Len);
            p = VarItemData(p);
        } else {
            ASSERT_EQ(t, c.Type);
        }
        for (uint32_t i = 0; i < c.Len; ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(c.Seed + i * 7));
    };
    for (int n = 0; n < 200000; ++n) {
        int row = static_cast<int>(rng() % 4096), col = static_cast<int>(rng() % 260);
        if (rng() % 5000 == 0) col = static_cast<int>(rng() % 16384); // a few rows reach far right
        Manager.SetCurrentBlock(&blocks[static_cast<size_t>(row >> 8)]);
        Cell c{};
        c.Seed = rng();
        // Half the writes are one-byte items, three in ten are 8-byte items and the rest are
        // variable ones of 0 to 39 bytes, now and then 66000. A zero length is a valid item.
        uint32_t pick = rng() % 10;
        if (pick < 5) {
            c.Type = 2; c.Len = 1;
            fill(Manager.AddFixedItem(row & 0xFF, col, 2), 1, c.Seed);
        } else if (pick < 8) {
            c.Type = 8; c.Len = 8;
            fill(Manager.AddFixedItem(row & 0xFF, col, 8), 8, c.Seed);
        } else {
            c.Type = static_cast<uint8_t>(20 + rng() % 4);
            c.Len = rng() % 40;
            if (rng() % 20000 == 0) c.Len = 66000;
            fill(VarItemData(Manager.AddVariableItem(row & 0xFF, col, c.Len, c.Type)), c.Len, c.Seed);
        }
        // A later write to the same cell replaces the entry, as it must in the row.
        oracle[{row, col}] = c;
        // Reading now and then between the writes makes the manager answer from a state that later
        // writes go on changing.
        if (n % 20000 == 0) verify({row, col}, c);
    }
    for (const auto& [key, c] : oracle) verify(key, c);

    // The walk visits exactly the oracle's cells, in order.
    auto it = oracle.begin();
    // The map sorts by row and then column, the order in which NextRow and FindNextItem walk, so
    // one iterator can follow along. An extra, missing or misplaced cell breaks the match.
    for (size_t b = 0; b < blocks.size(); ++b) {
        Manager.SetCurrentBlock(&blocks[b]);
        int32_t slot = 0;
        while (Manager.NextRow(slot)) {
            int32_t col = 0;
            uint8_t t;
            while (Manager.FindNextItem(slot, col, t)) {
                ASSERT_NE(it, oracle.end());
                ASSERT_EQ(it->first.first, static_cast<int>(b * 256) + slot);
                ASSERT_EQ(it->first.second, col);
                ++it;
                ++col;
            }
            ++slot;
        }
    }
    EXPECT_EQ(it, oracle.end());
}

TEST_F(MMUFixture, AppendedItemsOfEverySizeStartZeroedAndLeaveNeighboursAlone) {
    // Rows written in order grow at the block's end; a row written again after
    // later rows grows in the middle. Every size takes the same clearing path.
    for (int32_t size = 1; size <= 24; ++size) {
        SCOPED_TRACE(size);
        // The types run from 101 to 124 and so stay below 0x80, the bit that marks variable items.
        const auto type = static_cast<uint8_t>(100 + size);
        SetItemSize(type, size);
        TXLSMMUBlock block;
        Manager.SetCurrentBlock(&block);
        // Filling with 0xA5 leaves no zero bytes behind, so a clearing step that reaches too far
        // is seen in a neighbour, and one that falls short is seen in the new item.
        for (int32_t slot = 0; slot < 3; ++slot)
            for (int32_t col = 0; col < 3; ++col)
                std::memset(Manager.AddFixedItem(slot, col * 2, type), 0xA5, static_cast<size_t>(size));
        // Same type behind the last item: the run grows; a middle row then grows too.
        std::memset(Manager.AddFixedItem(2, 5, type), 0xA5, static_cast<size_t>(size));
        // Row 0 has two rows behind it, so this item makes a row in the middle of the block grow.
        const uint8_t* p = Manager.AddFixedItem(0, 7, type);
        for (int32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << i;
        p = Manager.AddFixedItem(2, 6, type);
        for (int32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << i;
        for (int32_t slot = 0; slot < 3; ++slot)
            for (int32_t col : {0, 2, 4}) {
                uint8_t t = 0;
                const uint8_t* q = Manager.LocateItem(slot, col, t);
                ASSERT_NE(q, nullptr);
                ASSERT_EQ(t, type);
                for (int32_t i = 0; i < size; ++i) ASSERT_EQ(q[i], 0xA5) << slot << "," << col << ":" << i;
            }
        uint8_t t = 0;
        int32_t col = 3;
        ASSERT_NE(Manager.FindNextItem(2, col, t), nullptr);
        EXPECT_EQ(col, 4);
        col = 1;
        ASSERT_NE(Manager.FindNextItem(0, col, t), nullptr);
        EXPECT_EQ(col, 2);
        col = 5;
        ASSERT_NE(Manager.FindNextItem(0, col, t), nullptr);
        EXPECT_EQ(col, 7);
        // The block is local to the loop body, so the manager has to let go of it before it is
        // destroyed.
        Manager.SetCurrentBlock(nullptr);
    }
}

// The same 256,000 cells written in four orders: left to right, right to
// left, and row after row in turn (column by column, either way). Each order
// reads back the same, and none takes more than a few times the first one
// (generous: the sanitizers and a busy machine make single runs uneven):
// writing a cell left of a row's last one, or into a row behind which others
// lie, must not move the row or the rest of the block each time.
TEST_F(MMUFixture, EveryWriteOrderTakesTimeInProportionToTheCells) {
    constexpr int Rows = 16, Cols = 16000;
    struct Order {
        const char* Name;
        bool ByColumn, RightToLeft;
    } orders[] = {{"left to right", false, false},
                  {"right to left", false, true},
                  {"column by column", true, false},
                  {"column by column, right to left", true, true}};
    // The value is cut to 16 bits and wraps: row 15, column 0 gives 118785, stored as 53249.
    // Neighbouring cells still differ, so a swapped cell is noticed.
    auto value = [](int r, int c) { return static_cast<uint16_t>(r * 7919 + c); };
    double first = 0;
    for (const Order& o : orders) {
        SCOPED_TRACE(o.Name);
        TXLSMMUBlock block;
        Manager.SetCurrentBlock(&block);
        auto write = [&](int r, int i) {
            const int c = o.RightToLeft ? Cols - 1 - i : i;
            const uint16_t v = value(r, c);
            std::memcpy(Manager.AddFixedItem(r, c, 3), &v, 2);
        };
        const auto start = std::chrono::steady_clock::now();
        if (o.ByColumn) {
            for (int i = 0; i < Cols; ++i)
                for (int r = 0; r < Rows; ++r) write(r, i);
        } else {
            for (int r = 0; r < Rows; ++r)
                for (int i = 0; i < Cols; ++i) write(r, i);
        }
        // The walk is inside the measured time, because work put off while writing is done at the
        // latest when the cells are read.
        int32_t slot = 0;
        int64_t seen = 0;
        while (Manager.NextRow(slot)) {
            int32_t col = 0;
            uint8_t t = 0;
            while (const uint8_t* p = Manager.FindNextItem(slot, col, t)) {
                uint16_t v;
                std::memcpy(&v, p, 2);
                ASSERT_EQ(t, 3);
                ASSERT_EQ(v, value(slot, col)) << slot << "," << col;
                ++col;
                ++seen;
            }
            ++slot;
        }
        EXPECT_EQ(seen, int64_t(Rows) * Cols);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The first order sets the measure for the others. With 0.1 s for it the limit is 2.8 s;
        // the added 2 s keep a very short first time from making the limit too tight.
        if (first == 0) first = seconds;
        else EXPECT_LT(seconds, 8 * first + 2) << "left to right took " << first << " s";
        Manager.SetCurrentBlock(nullptr);
    }
}

// Cells kept aside for a later merge: a later write of a cell replaces the
// earlier one and the vector's own, and a read sees them all.
TEST_F(MMUFixture, CellsWrittenOutOfOrderInALargeBlockReadBackAtOnce) {
    for (int c = 0; c < 3000; ++c) *Manager.AddFixedItem(0, c * 2 + 1, 2) = 1; // past the size kept as written
    *Manager.AddFixedItem(0, 10, 2) = 20;                                      // a gap: kept aside
    *Manager.AddFixedItem(0, 11, 2) = 21;                                      // over a written cell
    *Manager.AddFixedItem(0, 10, 2) = 22;                                      // over the kept one
    std::memset(VarItemData(Manager.AddVariableItem(0, 4, 5, 20)), 'v', 5);
    *Manager.AddFixedItem(1, 0, 2) = 30; // a new row behind
    *Manager.AddFixedItem(0, 7000, 2) = 40; // the first row grows while another lies behind it
    uint8_t t = 0;
    struct Case { int Row, Col, Type, Value; } cases[] = {
        {0, 1, 2, 1}, {0, 10, 2, 22}, {0, 11, 2, 21}, {0, 4, 20 | 0x80, 'v'}, {1, 0, 2, 30}, {0, 7000, 2, 40}, {0, 5999, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Col);
        // This first read has to bring together the kept cells and the packed vector. Column 10
        // must then show 22 from its last write, not 20, and column 11 must show 21 instead of the
        // 1 packed before.
        const uint8_t* p = Manager.LocateItem(c.Row, c.Col, t);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(t, c.Type);
        // For the variable item the last of its five bytes is compared, which also shows that its
        // data was not cut short.
        EXPECT_EQ(t & 0x80 ? VarItemData(p)[4] : *p, c.Value);
    }
    EXPECT_EQ(Manager.LocateItem(0, 12, t), nullptr);
    EXPECT_EQ(VectorSlotCount(Manager.GetVector(0)), 7001);
    // After the reads nothing is left aside: the kept cells are part of the vector.
    EXPECT_EQ(Block.Pending, nullptr);
}

TEST(MMU, ItemSizeTypeRange) {
    // The type is stored in one byte, so 256 is out of range and throws.
    EXPECT_THROW(SetItemSize(256, 1), std::runtime_error);
    EXPECT_EQ(SkipByteCount(127), 1);
    // The count is the gap divided by 127 and rounded up, so 128 takes two bytes and an empty gap
    // takes none.
    EXPECT_EQ(SkipByteCount(128), 2);
    EXPECT_EQ(SkipByteCount(0), 0);
}

} // namespace
