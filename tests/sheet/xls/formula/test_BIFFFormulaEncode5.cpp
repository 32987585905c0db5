// The BIFF formula encoder: texts to BIFF8 tokens through the BIFF workbook's
// formula handler, its errors, and the way back through the decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xls/BIFF_Utils5.h"
#include "sheet/xls/formula/BIFFFormulaDecode5.h"
#include "sheet/xls/formula/BIFFFormulaEncode5.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A handler for a workbook of three sheets with two defined names.
struct THandler {
    TFormulaHandler H;
    THandler()
    {
        H.Sheets = {"Sheet1", "Sheet2", "O'Brien"};
        for (const char* name : {"Rate", "Total"}) {
            TInternalName* n = H.InternalNames().Add();
            n->Name = StringToBiffBuffer(name);
        }
    }
    Bytes Encode(const std::string& text, uint8_t cls = 0, int32_t capacity = 1024)
    {
        Bytes b(static_cast<size_t>(capacity), 0);
        const int32_t n = H.EncodeFormula(text, cls, capacity, b.data());
        b.resize(size_t(n));
        return b;
    }
};

Bytes Num(double v)
{
    Bytes b(9);
    b[0] = 0x1F;
    std::memcpy(b.data() + 1, &v, 8);
    return b;
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BIFFFormulaEncode, Tokens)
{
    struct TCase {
        const char* Text;
        uint8_t Class;
        Bytes Tokens;
    };
    const TCase cases[] = {
        // SUM takes a reference: the area carries reference class.
        {"SUM(A1:B2)", 0, {0x25, 0, 0, 1, 0, 0x00, 0xC0, 0x01, 0xC0, 0x42, 1, 4, 0}},
        {"5%", 0, {0x1E, 5, 0, 0x14}},
        {"5%*2", 0, {0x1E, 5, 0, 0x14, 0x1E, 2, 0, 0x05}},
        {"PI()*2", 0, {0x41, 19, 0, 0x1E, 2, 0, 0x05}},
        // Counts of functions with an open count are not checked: ROW() has none.
        {"ROW()", 0, {0x42, 0, 8, 0}},
        // MID has an open count in the BIFF table.
        {"MID(A1,1,2)", 0, {0x44, 0, 0, 0, 0xC0, 0x1E, 1, 0, 0x1E, 2, 0, 0x42, 3, 31, 0}},
        {"$A$1", 0, {0x44, 0, 0, 0, 0}},
        {"a$1", 0, {0x44, 0, 0, 0, 0x40}},
        {"$IV65536", 0, {0x44, 0xFF, 0xFF, 0xFF, 0x80}},
        // Data validations compile with reference class.
        {"A1", 0x20, {0x24, 0, 0, 0, 0xC0}},
        {"-2^2", 0, {0x1E, 2, 0, 0x13, 0x1E, 2, 0, 0x07}},
        {"--1", 0, {0x1E, 1, 0, 0x13, 0x13}},
        {"1+2*3", 0, {0x1E, 1, 0, 0x1E, 2, 0, 0x1E, 3, 0, 0x05, 0x03}},
        {"(1+2)*3", 0, {0x1E, 1, 0, 0x1E, 2, 0, 0x03, 0x15, 0x1E, 3, 0, 0x05}},
        {"1&2=3", 0, {0x1E, 1, 0, 0x1E, 2, 0, 0x08, 0x1E, 3, 0, 0x0B}},
        {"A1<>B1", 0, {0x44, 0, 0, 0, 0xC0, 0x44, 0, 0, 1, 0xC0, 0x0E}},
        {"1<=2", 0, {0x1E, 1, 0, 0x1E, 2, 0, 0x0A}},
        // A doubled quote in a string is one quote.
        {"\"a\"\"b\"&\"\"", 0, {0x17, 3, 1, 'a', 0, '"', 0, 'b', 0, 0x17, 0, 0, 0x08}},
        {"\"é\"", 0, {0x17, 1, 1, 0xE9, 0}},
        {"TRUE", 0, {0x1D, 1}},
        {"false", 0, {0x1D, 0}},
        {"#N/A", 0, {0x1C, 0x2A}},
        {"IF(A1,#DIV/0!,)", 0, {0x44, 0, 0, 0, 0xC0, 0x1C, 0x07, 0x16, 0x42, 3, 1, 0}},
        {"65535", 0, {0x1E, 0xFF, 0xFF}},
        {" A1", 0, {0x19, 0x40, 0, 1, 0x44, 0, 0, 0, 0xC0}},
        // Defined names: ptgName with the 1-based index.
        {"rate*2", 0, {0x43, 1, 0, 0, 0, 0x1E, 2, 0, 0x05}},
        // A name that is no built-in function but a defined name: a user function.
        {"Total(1)", 0, {0x23, 2, 0, 0, 0, 0x1E, 1, 0, 0x42, 2, 0xFF, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        THandler t;
        EXPECT_EQ(t.Encode(c.Text, c.Class), c.Tokens);
    }
    THandler t;
    EXPECT_EQ(t.Encode("1.5"), Num(1.5));
    EXPECT_EQ(t.Encode("70000"), Num(70000));
    EXPECT_EQ(t.Encode("1E+20"), Num(1e20));
    EXPECT_EQ(t.Encode("2.5E-3"), Num(2.5e-3));
}

TEST(BIFFFormulaEncode, SheetsAndExternalBooks)
{
    THandler t;
    // The first reference to a sheet adds the self SUPBOOK and an EXTERNSHEET entry.
    EXPECT_EQ(t.Encode("Sheet2!B3"), (Bytes{0x5A, 0, 0, 2, 0, 1, 0xC0}));
    ASSERT_EQ(t.H.ExternalNames().SupBooks().size(), 1u);
    EXPECT_EQ(t.H.ExternalNames().SupBooks()[0]->Marker, SUPBOOK_SELF);
    EXPECT_EQ(t.H.ExternalNames().SupBooks()[0]->TabCount, 3);
    EXPECT_EQ(t.H.Encoder().LastSheet(), 1);
    // Letter case of the sheet name does not matter; the entry is found again.
    EXPECT_EQ(t.Encode("sheet2!$B$3"), (Bytes{0x5A, 0, 0, 2, 0, 1, 0x00}));
    // A doubled apostrophe in a quoted sheet name is one apostrophe.
    EXPECT_EQ(t.Encode("'O''Brien'!A1:B2"), (Bytes{0x5B, 1, 0, 0, 0, 1, 0, 0, 0xC0, 1, 0xC0}));
    // Chart series compile with value class: the area is 0x5B.
    EXPECT_EQ(t.Encode("Sheet1!$A$1:$A$3", 0)[0], 0x5B);
    EXPECT_EQ(t.Encode("SUM(Sheet1!A1:A3)")[0], 0x3B);
    // Another workbook: a SUPBOOK with its path and sheet, then an entry.
    const Bytes ext = t.Encode("'C:\\data\\[Book.xls]Prices'!A1*2");
    ASSERT_GE(ext.size(), 7u);
    EXPECT_EQ(ext[0], 0x5A);
    const auto& books = t.H.ExternalNames().SupBooks();
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[1]->GetDisplayPath(), "C:\\data\\[Book.xls]");
    // The same reference finds that entry again.
    EXPECT_EQ(t.Encode("'C:\\data\\[Book.xls]Prices'!A1*2"), ext);
    EXPECT_EQ(t.H.ExternalNames().SupBooks().size(), 2u);
}

TEST(BIFFFormulaEncode, Errors)
{
    struct TCase {
        const char* Text;
        const char* Message; // the part after the formula text
    };
    const std::string s255(255, 'x'), s256(256, 'x');
    const std::string q256 = "\"" + s256 + "\"";
    const std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
    const TCase cases[] = {
        {"", "Empty formula"},
        {"   ", "Empty formula"},
        {"\"abc", "Missing quote characther in string \"abc"},
        {"1.5.2", "Illegal number"},
        {"12AB", "Illegal number"},
        {"SUM(1", "Closing paranthese missing in function"},
        {"(1+2", "Missmatching parantheses"},
        {"PI(1)", "Wrong number of arguments for function PI"},
        {"NoSuchName", "Unknown name NOSUCHNAME"},
        {"NoSheet!A1", "Unknown name NOSHEET"},
        {"NOFUNC(1)", "Invalid function name NOFUNC"},
        {"1+", "Invalid constant "},
        {"*2", "Invalid constant ttMul"},
        {"#BAD!", "Invalid constant #BAD!"},
        // Nothing may follow a whole expression.
        {"A1 B1", "Invalid symbol B1"},
        {"1,2", "Invalid symbol ttListSep"},
        {"'a*b'!A1", "Illegal character in string 'a*b'!A1"},
        {"[]Sheet1!A1", "Bad filename []Sheet1!A1"},
        {"(1)!A1", "Invalid 3D name "},
        {q256.c_str(), "Strings can have max 255 characthers"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        THandler t;
        try {
            t.Encode(c.Text);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Error in formula " + std::string(c.Text) + "\r" + c.Message);
        }
    }
    THandler t;
    EXPECT_EQ(t.Encode("\"" + s255 + "\"").size(), 3u + 2 * 255);
    const auto raises = [&](const std::string& text, const std::string& message, int32_t capacity = 1024) {
        SCOPED_TRACE(text);
        try {
            t.Encode(text, 0, capacity);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    };
    raises("{1,2}", "Error in formula");
    raises(".5", "Illegal use of decimal separator");
    raises("$X", "Invalid name");
    raises("A1+A2", "Formula buffer overflow.", 7);
    raises(deep, "nested too deeply");
    // With an error event the events receive the numbers and encoding goes on.
    std::vector<int32_t> numbers;
    t.H.Encoder().OnError = [&](TEncodeFormula&, int32_t n, const std::string&) { numbers.push_back(n); };
    Bytes b(64);
    t.H.EncodeFormula("Nope+PI(1)", 0, 64, b.data());
    EXPECT_EQ(numbers, (std::vector<int32_t>{7, 17}));
}

// What the decoder writes the encoder reads back to the same tokens.
TEST(BIFFFormulaEncode, DecodeEncodeRoundTrip)
{
    const char* const texts[] = {
        "SUM(A1:B2)",          "IF(A1>0,\"yes\",\"no\")", "Sheet2!$B$3*2",     "'O''Brien'!A1+1",
        "-2^2",                "A1&\"x\"\"y\"",           "ROUND(1.25,1)",     "#N/A",
        "Rate+1",              "(1+2)*3",                 "1E+20",             "VLOOKUP(A1,Sheet1!$A$1:$B$9,2,FALSE)",
        "SUM(Sheet1!A1:A3)/3", "MID(A1,1,2)",             "IF(A1,,1)",         "5%",
        "\"é€\"",             "Total(1,2)",              "NOT(ISERROR(A1))",  "'C:\\data\\[Book.xls]Prices'!A1*2",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        THandler t;
        const Bytes b = t.Encode(text);
        std::string back;
        t.H.DecodeFormula(b.data(), b.size(), back);
        EXPECT_EQ(back, text);
        const Bytes again = t.Encode(back);
        EXPECT_TRUE(BiffTokensEqual(b.data(), b.size(), again.data(), again.size()));
    }
}

TEST(BIFFFormulaEncode, TokenComparison)
{
    // Operand classes, attribute and memory tokens and 8-bit strings aside.
    const Bytes stored = {0xFF, 0x19, 0x40, 0, 1, 0x29, 5, 0, 0x24, 0, 0, 0, 0xC0, 0x17, 1, 0, 'a', 0x42, 0x82, 4, 0};
    const Bytes encoded = {0x44, 0, 0, 0, 0xC0, 0x17, 1, 1, 'a', 0, 0x42, 2, 4, 0};
    EXPECT_TRUE(BiffTokensEqual(stored.data(), stored.size(), encoded.data(), encoded.size()));
    const Bytes other = {0x44, 0, 0, 1, 0xC0, 0x17, 1, 1, 'a', 0, 0x42, 2, 4, 0};
    EXPECT_FALSE(BiffTokensEqual(stored.data(), stored.size(), other.data(), other.size()));
    const Bytes shorter = {0x44, 0, 0, 0, 0xC0};
    EXPECT_FALSE(BiffTokensEqual(stored.data(), stored.size(), shorter.data(), shorter.size()));
    // A one-argument SUM is stored as an attribute token and compiled as a call.
    const Bytes sumAttr = {0x25, 0, 0, 1, 0, 0, 0xC0, 1, 0xC0, 0x19, 0x10, 0, 0};
    const Bytes sumCall = {0x25, 0, 0, 1, 0, 0, 0xC0, 1, 0xC0, 0x42, 1, 4, 0};
    EXPECT_TRUE(BiffTokensEqual(sumAttr.data(), sumAttr.size(), sumCall.data(), sumCall.size()));
    EXPECT_FALSE(BiffTokensEqual(sumAttr.data(), sumAttr.size(), shorter.data(), shorter.size()));
}

TEST(BIFFFormulaEncode, TokenizerKinds)
{
    using namespace xlsbiff;
    struct TCase {
        const char* Text;
        std::vector<TXLSTokenType> Types;
    };
    const TCase cases[] = {
        {"SUM(A1:B2)", {ttFunc, ttArea, ttParenR}},
        {"Sheet1!A1", {ttSheetName, ttRef3d}},
        {"'My Sheet'!A1:B2", {ttSheetName, ttArea3d}},
        {"[Book.xls]Data!A1", {ttFile, ttSheetNameX, ttRefX}},
        {"'C:\\d\\[B.xls]S'!A1", {ttPath, ttFile, ttSheetNameX, ttRefX}},
        {"IW1", {ttName}},
        {"A1B", {ttName}},
        {"Für.Maß+Имя", {ttName, ttAdd, ttName}},
        {"1 <> 2", {ttNumber, ttSpace, ttNE, ttSpace, ttNumber}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        xlsbiff::TXLSTokenizer tk;
        tk.Tokenize(c.Text);
        std::vector<TXLSTokenType> types;
        for (const auto& t : tk.Tokens())
            types.push_back(t.Type);
        EXPECT_EQ(types, c.Types);
    }
    EXPECT_STREQ(TokenTypeName(ttError), "ttError");
}

} // namespace
