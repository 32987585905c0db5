// The shared-formula conversion and the token-size walk it shares.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sheet/xls/formula/BIFFFormulaDecode5.h"

namespace {

// Feeds hand-built token bytes to the conversion that turns the relative offsets of a shared
// formula into the references of one particular cell. The conversion rewrites the buffer in place
// without changing its length, so each case compares the whole buffer and thereby also the tokens
// that are merely stepped over. A second table gives the base cell as well and checks references
// that leave the sheet. The last test checks the token sizes that such a walk depends on.
std::vector<uint8_t> B(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int x : v)
        out.push_back(uint8_t(x));
    return out;
}

TEST(BIFFFormulaDecode, ConvertSharedFormula)
{
    struct TCase {
        const char* Name;
        bool Biff8;
        // A BIFF8 cell reference is an id byte, the row with its low byte first, the column and a
        // flag byte, where 0x80 marks a relative row and 0x40 a relative column. BIFF5 keeps both
        // flags in the top bits of the row word and has a single column byte.
        std::vector<uint8_t> In;
        int Row, Col;
        std::vector<uint8_t> Out; // empty: the error text below
        const char* Error;
    };
    // In the first case the row offset FFFF is -1, so row 10 gives 9, and column offset 1 at
    // column 3 gives 4; the id 2C becomes 24 and the flags stay. For B:B at column 2 the rows 0
    // and FFFF stay and the columns become 3. With B$1 as the first corner only the last row is
    // relative, so it does move: -1 at row 7 gives 6.
    const std::vector<TCase> cases = {
        {"ptgRefN col +1 row -1 at row 10 col 3", true, B({0x2C, 0xFF, 0xFF, 0x01, 0xC0}), 10, 3,
         B({0x24, 0x09, 0x00, 0x04, 0xC0}), ""},
        {"value class, absolute column kept", true, B({0x4C, 0x02, 0x00, 0x07, 0x80}), 5, 9,
         B({0x44, 0x07, 0x00, 0x07, 0x80}), ""},
        {"ptgAreaN both corners", true, B({0x2D, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xC0, 0x00, 0xC0}), 4, 2,
         B({0x25, 0x04, 0x00, 0x05, 0x00, 0x01, 0xC0, 0x02, 0xC0}), ""},
        {"strings, attributes, functions stepped over", true,
         B({0x17, 0x02, 0x01, 'a', 0, 'b', 0, 0x19, 0x04, 0x01, 0x00, 0x02, 0x00, 0x05, 0x00, 0x2C, 0x00, 0x00, 0x00,
            0xC0}),
         1, 1, B({0x17, 0x02, 0x01, 'a', 0, 'b', 0, 0x19, 0x04, 0x01, 0x00, 0x02, 0x00, 0x05, 0x00, 0x24, 0x01, 0x00,
                  0x01, 0xC0}),
         ""},
        // Memory tokens as published: ptgMemFunc a length only, ptgMemArea four
        // bytes of its own first; the subexpression after them is walked.
        {"ptgMemFunc header, its subexpression walked", true,
         B({0x29, 0x05, 0x00, 0x2C, 0x01, 0x00, 0x00, 0xC0}), 0, 0,
         B({0x29, 0x05, 0x00, 0x24, 0x01, 0x00, 0x00, 0xC0}), ""},
        {"ptgMemArea header, its subexpression walked", true,
         B({0x26, 0, 0, 0, 0, 0x05, 0x00, 0x2C, 0x01, 0x00, 0x00, 0xC0}), 0, 0,
         B({0x26, 0, 0, 0, 0, 0x05, 0x00, 0x24, 0x01, 0x00, 0x00, 0xC0}), ""},
        {"ptgExtended of 15 bytes", true, B({0x18, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}), 0, 0,
         B({0x18, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}), ""},
        // Whole columns (rows 0 and 65535: offsets 0 and -1 when relative)
        // keep their rows, whole rows (columns 0 and 255) their columns.
        {"whole column B:B, relative rows, at row 7 col 2", true,
         B({0x2D, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0xC0, 0x01, 0xC0}), 7, 2,
         B({0x25, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0xC0, 0x03, 0xC0}), ""},
        {"whole column $B:$B, absolute rows", true, B({0x2D, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00}), 7, 2,
         B({0x25, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00}), ""},
        {"whole row 1:1, relative columns, at row 7 col 2", true,
         B({0x2D, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0xC0}), 7, 2,
         B({0x25, 0x07, 0x00, 0x07, 0x00, 0x00, 0xC0, 0xFF, 0xC0}), ""},
        {"B$1:B(row-1) is no whole column: its last row moves", true,
         B({0x2D, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x40, 0x01, 0xC0}), 7, 2,
         B({0x25, 0x00, 0x00, 0x06, 0x00, 0x03, 0x40, 0x03, 0xC0}), ""},
        {"$A(row):(col-1)(row) is no whole row: its last column moves", true,
         B({0x2D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xC0}), 7, 2,
         B({0x25, 0x07, 0x00, 0x07, 0x00, 0x00, 0x80, 0x01, 0xC0}), ""},
        {"BIFF5 ptgRefN", false, B({0x2C, 0x01, 0xC0, 0x02}), 3, 4, B({0x24, 0x04, 0xC0, 0x06}), ""},
        {"unknown id", true, B({0x1E, 0x01, 0x00, 0x1A}), 0, 0, {}, "Unknown ptg[1A] in Shared Formula"},
        {"token cut short", true, B({0x2C, 0x01}), 0, 0, {}, "Token ptg[2C] runs past the end of the shared formula"},
    };
    for (const auto& c : cases) {
        // Works on a copy, because the conversion overwrites its input.
        std::vector<uint8_t> t = c.In;
        std::string error;
        try {
            ConvertSharedFormula(c.Biff8, t.data(), int32_t(t.size()), c.Row, c.Col);
        } catch (const std::runtime_error& e) {
            // The text is kept so that an unexpected error shows in the failure message of a case
            // that should have converted.
            error = e.what();
        }
        if (c.Out.empty())
            EXPECT_EQ(error, c.Error) << c.Name;
        else
            EXPECT_EQ(t, c.Out) << c.Name << " " << error;
    }
}

// Shared from a base cell, an offset reads as the base cell's own reference
// puts it on the sheet; a cell the move takes off the sheet gets the error
// form of the token (its class and sheet part kept), never a reference
// wrapped round to the other edge. The count says how many.
TEST(BIFFFormulaDecode, ConvertSharedFormulaOffTheSheet)
{
    struct TCase {
        const char* Name;
        bool Biff8;
        std::vector<uint8_t> In;
        int Row, Col, BaseRow, BaseCol;
        std::vector<uint8_t> Out;
        int Off;
    };
    // The base cell settles what an offset means. FFFF from base row 1 points at row 0, so moving
    // up to row 0 takes it off the sheet; from base row 0 it points at row 65535 and stays valid.
    // Likewise FC from base column 4 is column 0, and one column to the left it is off. The id
    // then changes to the error form, as in 2C to 2A, 2D to 2B or 3A to 3C, while the coordinate
    // bytes hold the wrapped value.
    const std::vector<TCase> cases = {
        {"row +1 at the last row", true, B({0x2C, 0x01, 0x00, 0x00, 0xC0}), 65535, 0, 65534, 0,
         B({0x2A, 0x00, 0x00, 0x00, 0xC0}), 1},
        {"row +1 on the sheet", true, B({0x2C, 0x01, 0x00, 0x00, 0xC0}), 65534, 0, 65534, 0,
         B({0x24, 0xFF, 0xFF, 0x00, 0xC0}), 0},
        {"row -1 (0xFFFF) at row 0, from row 1", true, B({0x4C, 0xFF, 0xFF, 0x00, 0xC0}), 0, 0, 1, 0,
         B({0x4A, 0xFF, 0xFF, 0x00, 0xC0}), 1},
        {"row +65535 (0xFFFF) from row 0 is the last row", true, B({0x2C, 0xFF, 0xFF, 0x00, 0xC0}), 0, 0, 0, 0,
         B({0x24, 0xFF, 0xFF, 0x00, 0xC0}), 0},
        {"row +60000 from row 0, at row 1", true, B({0x2C, 0x60, 0xEA, 0x00, 0xC0}), 1, 0, 0, 0,
         B({0x24, 0x61, 0xEA, 0x00, 0xC0}), 0},
        {"column +1 at the last column", true, B({0x2C, 0x00, 0x00, 0x01, 0xC0}), 0, 255, 0, 254,
         B({0x2A, 0x00, 0x00, 0x00, 0xC0}), 1},
        {"column -4 (0xFC) at column 3, from column 4", true, B({0x2C, 0x00, 0x00, 0xFC, 0xC0}), 0, 3, 0, 4,
         B({0x2A, 0x00, 0x00, 0xFF, 0xC0}), 1},
        {"ptgAreaN, second corner off", true, B({0x2D, 0x00, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x00, 0xC0}), 65535, 0,
         65534, 0, B({0x2B, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xC0, 0x00, 0xC0}), 1},
        {"ptgRef3d keeps its sheet", true, B({0x3A, 0x02, 0x00, 0x01, 0x00, 0x00, 0xC0}), 65535, 0, 65534, 0,
         B({0x3C, 0x02, 0x00, 0x00, 0x00, 0x00, 0xC0}), 1},
        {"ptgArea3d value class", true, B({0x5B, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0xC0, 0x01, 0xC0}), 0, 255,
         0, 254, B({0x5D, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x00, 0xC0}), 1},
        {"absolute parts never leave", true, B({0x2C, 0xFF, 0xFF, 0xFF, 0x00}), 65535, 255, 0, 0,
         B({0x24, 0xFF, 0xFF, 0xFF, 0x00}), 0},
        {"two off in one formula", true,
         B({0x2C, 0x01, 0x00, 0x00, 0xC0, 0x3A, 0x00, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x03}), 65535, 0, 65534, 0,
         B({0x2A, 0x00, 0x00, 0x00, 0xC0, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x03}), 2},
        {"BIFF5 row +1 at its last row", false, B({0x2C, 0x01, 0xC0, 0x00}), 16383, 0, 16382, 0,
         B({0x2A, 0x00, 0xC0, 0x00}), 1},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> t = c.In;
        // The result counts tokens, not corners: an area with both corners off the right edge
        // still counts as one.
        const int32_t off = ConvertSharedFormula(c.Biff8, t.data(), int32_t(t.size()), c.Row, c.Col, c.BaseRow,
                                                 c.BaseCol);
        EXPECT_EQ(t, c.Out) << c.Name;
        EXPECT_EQ(off, c.Off) << c.Name;
    }
}

TEST(BIFFFormulaDecode, TokenSizes)
{
    // Some sizes depend on the token's own content. A string takes three bytes plus its
    // characters, so a length of 3 gives 6. The same string with only one character present gives
    // 0, which tells the caller that the token does not fit. For 0x18 the second byte decides:
    // 0x01 takes 6 bytes here, while 0x0A took 15 in the conversion test.
    const std::vector<std::pair<std::vector<uint8_t>, int>> cases = {
        {B({0x01, 0, 0, 0, 0}), 5}, {B({0x03}), 1}, {B({0x1F, 0, 0, 0, 0, 0, 0, 0, 0}), 9},
        {B({0x22, 2, 4, 0}), 4},    {B({0x39, 0, 0, 0, 0, 0, 0}), 7}, {B({0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 11},
        {B({0x17, 3, 0, 'a', 'b', 'c'}), 6}, {B({0x17, 3, 0, 'a'}), 0}, {B({0x18, 0x01, 0, 0, 0, 0}), 6},
    };
    for (const auto& [tokens, size] : cases)
        EXPECT_EQ(BiffTokenSize(true, tokens.data(), 0, int32_t(tokens.size())), size) << int(tokens[0]);
}

} // namespace
