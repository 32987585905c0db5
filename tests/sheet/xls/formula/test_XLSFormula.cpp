// The own-form formula layer: tokenizer, encoder, decoder, walker, shared move.
#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "sheet/model/XLSNames5.h"
#include "sheet/model/Xc12DataTable5.h"
#include "sheet/xls/formula/XLSBiffFormula.h"
#include "sheet/xls/formula/XLSFormulaDecoder.h"
#include "sheet/xls/formula/XLSFormulaEncoder.h"
#include "sheet/xls/formula/XLSFormulaHandler.h"
#include "sheet/xls/formula/XLSFormulaTypes.h"
#include "sheet/xls/formula/XLSFuncNames.h"
#include "sheet/xls/formula/XLSTokenizer.h"

namespace {

// Stands in for a workbook: encoder and decoder reach names, sheets and the one external book only
// through these overrides. Indexes are zero-based and -1 means not found. Tests rely on the order
// of the lists, as Sheet2 must be index 1 for the expected token bytes.
class TTestContext : public TXLSFormulaContext {
public:
    std::vector<std::string> Sheets{"Sheet1", "Sheet2", "My Sheet", "O'Brien", "2019", "Данные"};
    std::vector<std::string> Names{"Total", "Größe", "Цена"};
    // The search ignores letter case through strcasecmp, which in the C locale folds ASCII letters
    // only. A name such as Größe therefore needs its non-ASCII letters spelled exactly as stored.
    // The second argument is ignored, so the result is the same whatever scope is asked for.
    int32_t FindName(const std::string& n, int32_t) override
    {
        for (size_t i = 0; i < Names.size(); ++i)
            if (strcasecmp(Names[i].c_str(), n.c_str()) == 0)
                return int32_t(i);
        return -1;
    }
    // The call to at() throws std::out_of_range for a bad index, so a token with a wrong name
    // index fails the test instead of reading past the list.
    std::string NameText(int32_t i) override { return Names.at(size_t(i)); }
    int32_t FindSheet(const std::string& n) override
    {
        for (size_t i = 0; i < Sheets.size(); ++i)
            if (strcasecmp(Sheets[i].c_str(), n.c_str()) == 0)
                return int32_t(i);
        return -1;
    }
    std::string SheetName(int32_t i) override { return Sheets.at(size_t(i)); }
    int32_t ExternBookCount() override { return 1; }
    // Knows the book by its exact file name only. The numbered form in "[1]Data!A1" gets -1 here,
    // so the encoder has to resolve the number without this lookup.
    int32_t FindExternBook(const std::string& n) override { return n == "Book2.xlsx" ? 0 : -1; }
    int32_t FindExternSheet(int32_t, const std::string& n) override { return n == "Data" ? 0 : -1; }
    std::string ExternBookName(int32_t) override { return "Book2.xlsx"; }
    std::string ExternSheetName(int32_t, int32_t) override { return "Data"; }
};

// Runs text through tokenizer and encoder. Blank text makes Tokenize return false and gives an
// empty vector, while malformed text throws from either step and the exception reaches the caller,
// which the EXPECT_THROW checks depend on.
std::vector<uint8_t> Compile(TXLSFormulaContext& ctx, const std::string& text)
{
    TXLSTokenizer tok;
    tok.SetFormula(text);
    TXLSTokenList list;
    std::vector<uint8_t> out;
    if (!tok.Tokenize(list))
        return out;
    TXLSFormulaEncoder enc(ctx);
    enc.Encode(list, out);
    return out;
}

std::string Decompile(TXLSFormulaContext& ctx, const std::vector<uint8_t>& t)
{
    TXLSFormulaDecoder dec(ctx);
    std::string s;
    dec.Decode(nullptr, -1, s, false, t.data(), t.size());
    return s;
}

// Taking int elements lets one brace list mix character literals with values above 127, such as
// 'F' and 0xFF, without narrowing errors. Each is cut to its low byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> b)
{
    std::vector<uint8_t> v;
    for (int x : b)
        v.push_back(uint8_t(x));
    return v;
}

} // namespace

TEST(XLSFuncNames, TablesFromOneDataTable)
{
    const auto& f = TXLSExcelFuncNames::Instance();
    EXPECT_EQ(f.RecordCount(), 328);
    EXPECT_EQ(f.Find("sum"), 4);
    EXPECT_EQ(f.Find("Sum"), 4);
    // Unlike Find, this lookup respects letter case and knows upper-case names only, so a caller
    // must fold the text first.
    EXPECT_EQ(BiffFunctionByName("SUM"), 4);
    EXPECT_EQ(BiffFunctionByName("sum"), -1);
    // Slot 53 is a gap in the numbering: its name is empty, and asking for its argument count
    // throws instead of returning a default.
    EXPECT_EQ(f.SlotName(53), "");
    EXPECT_EQ(f.SlotName(800), "T.DIST.2T");
    EXPECT_THROW(f.IsFixedArgCount(53), std::runtime_error);
    // The two tables disagree on purpose for MID: the model's list treats the count as fixed, the
    // BIFF table as open. This decides whether a call is written with a count byte, so neither
    // table can replace the other.
    EXPECT_TRUE(f.IsFixedArgCount(31)); // MID: fixed in the model's list
    EXPECT_NE(TExcelFunctions()[31].Min, TExcelFunctions()[31].Max);
    EXPECT_EQ(f.Record(29)->Min, 2);
    EXPECT_EQ(f.Record(29)->Max, 4);
    // The second parameter is a zero-based argument index. 0x20 is the reference class and 0x40
    // the value class. Function 102 takes a reference as its second argument but a value as its
    // fourth, so the class must be looked up per argument.
    EXPECT_EQ(BiffArgClass(4, 0), 0x20);
    EXPECT_EQ(BiffArgClass(102, 1), 0x20);
    EXPECT_EQ(BiffArgClass(102, 3), 0x40);
    EXPECT_EQ(BiffArgClass(15, 0), 0x40);
}

TEST(XLSTokenizer, EdgeCases)
{
    // Several rows sit on a limit or an ambiguity. XFD is the last column and 1048576 the last
    // row, so XFE1 and A1048577 turn into names. LOG10 could be column LOG, row 10, but the
    // parenthesis makes it a function. Two blanks between references are one intersection
    // operator, while a blank after a list separator stays whitespace.
    struct Row {
        const char* text;
        std::vector<TXLSTokenKind> kinds;
    } rows[] = {
        {"SUM(A1, B1)", {xttFunction, xttColRel, xttRowRel, xttListSep, xttWhitespace, xttColRel, xttRowRel, xttParenClose}},
        {"A1  B1", {xttColRel, xttRowRel, xttOpIsect, xttColRel, xttRowRel}},
        {"XFD1", {xttColRel, xttRowRel}},
        {"XFE1", {xttName}},
        {"AAAA1", {xttName}},
        {"A1048577", {xttName}},
        {"'Sheet 1'!A1", {xttSheetName, xttSheetSep, xttColRel, xttRowRel}},
        {"'[Book1.xlsx]Sheet1'!A1", {xttWorkbookName, xttSheetName, xttSheetSep, xttColRel, xttRowRel}},
        {"[1]Sheet1!A1", {xttWorkbookName, xttSheetName, xttSheetSep, xttColRel, xttRowRel}},
        {"'O''Brien'!A1", {xttSheetName, xttSheetSep, xttColRel, xttRowRel}},
        {"{1,-2}", {xttArrayOpen, xttNumber, xttListSep, xttOpNeg, xttNumber, xttArrayClose}},
        {"TRUEVALUE", {xttName}},
        {"true", {xttName}},
        {"_xlfn.CONCAT(A1)", {xttFunction, xttColRel, xttRowRel, xttParenClose}},
        {"Größe*2", {xttName, xttOpMul, xttNumber}},
        {"A:C", {xttColRel, xttRangeSep, xttColRel}},
        {"$1:$3", {xttRowAbs, xttRangeSep, xttRowAbs}},
        {"LOG10(1)", {xttFunction, xttNumber, xttParenClose}},
        {"Sheet1:Sheet2!A1", {xttSheetName, xttRangeSep, xttSheetName, xttSheetSep, xttColRel, xttRowRel}},
        {"-1", {xttOpNeg, xttNumber}},
        {"Table1[[#This Row],[Col]]", {xttTableName, xttTableSpecial, xttListSep, xttTableColumn, xttTableClose}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TXLSTokenizer tok;
        tok.SetFormula(r.text);
        auto list = tok.Tokenize();
        ASSERT_TRUE(list);
        std::vector<TXLSTokenKind> got;
        for (const auto& t : *list)
            got.push_back(t.Kind);
        EXPECT_EQ(got, r.kinds);
    }
    TXLSTokenizer tok;
    tok.SetFormula("   ");
    EXPECT_FALSE(tok.Tokenize());
    tok.SetFormula("'O''Brien'!A1");
    // The token text is already unquoted, with the doubled apostrophe reduced to one, so later
    // steps can look the sheet up directly.
    EXPECT_EQ((*tok.Tokenize())[0].Text, "O'Brien");
    tok.SetFormula("XFD1");
    // Columns are zero-based: X, F, D give 24*676 + 6*26 + 4 = 16384, less one is 16383.
    EXPECT_EQ((*tok.Tokenize())[0].Int, 16383);
    // Error literals must be in upper case here: "#N/A" is accepted elsewhere in these tests, and
    // "#n/a" throws.
    tok.SetFormula("#n/a");
    EXPECT_THROW(tok.Tokenize(), std::runtime_error); // 4001
    tok.SetFormula("\"abc");
    EXPECT_THROW(tok.Tokenize(), std::runtime_error); // 4004
    tok.SetFormula("1E");
    EXPECT_THROW(tok.Tokenize(), std::runtime_error); // 4002
    tok.SetFormula(std::string(5000, '('));
    EXPECT_THROW(tok.Tokenize(), std::runtime_error);
}

// How deep the tokenizer recurses never follows the text: runs of signs and
// of list separators are read in a loop, any other nesting stops at a bound
// that the error names.
TEST(XLSTokenizer, NestingIsBounded)
{
    // Counts include whitespace tokens. In "1+ - + -2" there are two numbers, four signs and three
    // blanks, which makes 9. In the last row each ", " adds two tokens, so 50000 of them plus the
    // function, two numbers and the closing parenthesis make 100004.
    struct Row {
        std::string text;
        size_t count;                           // tokens
        std::vector<TXLSTokenKind> last;        // the last tokens' kinds
    } rows[] = {
        {std::string(100000, '-') + "1", 100001, {xttOpNeg, xttOpNeg, xttNumber}},
        {"1+ - + -2", 9, {xttOpPos, xttWhitespace, xttOpNeg, xttNumber}},
        {"SUM(" + std::string(100000, ',') + ")", 100002, {xttListSep, xttParenClose}},
        {"SUM(1" + [] { std::string s; for (int i = 0; i < 50000; ++i) s += ", "; return s; }() + "2)", 100004,
         {xttListSep, xttWhitespace, xttNumber, xttParenClose}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.substr(0, 20));
        TXLSTokenizer tok;
        tok.SetFormula(r.text);
        auto list = tok.Tokenize();
        ASSERT_TRUE(list);
        // This must be a fatal assertion: the loop below starts at the list size less the expected
        // tail, and that unsigned subtraction would wrap around on a list shorter than the tail.
        ASSERT_EQ(list->size(), r.count);
        std::vector<TXLSTokenKind> last;
        for (size_t i = list->size() - r.last.size(); i < list->size(); ++i)
            last.push_back((*list)[i].Kind);
        EXPECT_EQ(last, r.last);
    }
    TTestContext ctx;
    TXLSTokenizer tok;
    tok.SetFormula(std::string(100000, '-') + "1");
    TXLSTokenList list;
    ASSERT_TRUE(tok.Tokenize(list));
    std::vector<uint8_t> ptgs;
    TXLSFormulaEncoder(ctx).Encode(list, ptgs);
    // Output is postfix, so the operand comes first: one type byte and a four-byte integer, then a
    // single 0x13 for each sign.
    ASSERT_EQ(ptgs.size(), 5u + 100000u); // the number, then one negation per sign
    EXPECT_EQ(ptgs.back(), 0x13);

    // The first two texts are also malformed, yet the depth error is the one reported, since the
    // bound is reached before the missing operand is noticed. Operands and parentheses have
    // separate limits, 1000 and 200.
    const std::pair<std::string, std::string> refused[] = {
        {"1" + std::string(100000, '*') + "1", "E4034: Formula nests deeper than 1000 operands"},
        {"1" + std::string(100000, '^') + "1", "E4034: Formula nests deeper than 1000 operands"},
        {std::string(5000, '(') + "1", "E4034: Formula nests deeper than 200 parentheses"},
    };
    for (const auto& [text, message] : refused) {
        SCOPED_TRACE(text.substr(0, 20));
        // The same tokenizer is used again after it threw, so setting a new text must leave no
        // nesting depth behind from the failed run.
        tok.SetFormula(text);
        try {
            tok.Tokenize();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(XLSFormulaEncoder, TokenBytes)
{
    TTestContext ctx;
    // Integers are 0x89 and four little-endian bytes. In $A$1 the top bits of the row and column
    // fields mark them as absolute. 0x81 is a call without a count and 0x82 one with it, so T.DIST
    // takes 0x81 with two arguments and 0x82 with three. An omitted argument is 0xF1 and still
    // counts: SUM(1,,2) has 3. Powers group from the left, so 2^3^2 is (2^3)^2.
    struct Row {
        const char* text;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"1+2*3", Bytes({0x89, 1, 0, 0, 0, 0x89, 2, 0, 0, 0, 0x89, 3, 0, 0, 0, 0x05, 0x03})},
        {"(1+2)*3", Bytes({0x89, 1, 0, 0, 0, 0x89, 2, 0, 0, 0, 0x03, 0x15, 0x89, 3, 0, 0, 0, 0x05})},
        {"2^3^2", Bytes({0x89, 2, 0, 0, 0, 0x89, 3, 0, 0, 0, 0x07, 0x89, 2, 0, 0, 0, 0x07})},
        {"1=2<3", Bytes({0x89, 1, 0, 0, 0, 0x89, 2, 0, 0, 0, 0x89, 3, 0, 0, 0, 0x09, 0x0B})},
        {"-2147483647", Bytes({0x89, 0xFF, 0xFF, 0xFF, 0x7F, 0x13})},
        {"SUM()", Bytes({0x82, 0, 4, 0})},
        {"PI()", Bytes({0x81, 19, 0})},
        {"SUM(1,,2)", Bytes({0x89, 1, 0, 0, 0, 0xF1, 0x89, 2, 0, 0, 0, 0x82, 3, 4, 0})},
        {"$A$1", Bytes({0x84, 0, 0, 0, 0x80, 0, 0x80})},
        {"A:C", Bytes({0x86, 0, 0, 0, 0, 0xFF, 0xFF, 0x0F, 0, 0, 0, 2, 0})},
        {"Sheet2!A1", Bytes({0xA2, 0, 0, 0, 0, 0, 0, 1})},
        {"(A1,B1)", Bytes({0x84, 0, 0, 0, 0, 0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0x10, 0x15})},
        {"{1,2;3,4}", Bytes({0x89, 1, 0, 0, 0, 0x89, 2, 0, 0, 0, 0x89, 3, 0, 0, 0, 0x89, 4, 0, 0, 0, 0x80, 2, 0, 2, 0, 0, 0})},
        {"1+  2", Bytes({0x89, 1, 0, 0, 0, 0xA0, 2, 0x89, 2, 0, 0, 0, 0x03})},
        {"Nope+1", Bytes({0x1C, 5, 0x89, 1, 0, 0, 0, 0x03})},
        {"_xlfn.STDEV.S(1)", Bytes({0x89, 1, 0, 0, 0, 0x82, 1, 0x33, 0x03})},
        {"FOO(1)", Bytes({0x89, 1, 0, 0, 0, 0xF2, 1, 3, 0, 'F', 0, 'O', 0, 'O', 0})},
        // A fixed-count function called with another count keeps every argument.
        {"T.DIST(1,2,3)", Bytes({0x89, 1, 0, 0, 0, 0x89, 2, 0, 0, 0, 0x89, 3, 0, 0, 0, 0x82, 3, 0x22, 0x03})},
        {"T.DIST(1,2)", Bytes({0x89, 1, 0, 0, 0, 0x89, 2, 0, 0, 0, 0x81, 0x22, 0x03})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Compile(ctx, r.text), r.bytes);
    }
    // A comma in parentheses is a union and needs references on both sides: "(A1,B1)" compiles and
    // "(1,2)" does not.
    EXPECT_THROW(Compile(ctx, "(1,2)"), std::runtime_error);      // 4018
    // Array rows must have equal length; here the first has two values and the second has one.
    EXPECT_THROW(Compile(ctx, "{1,2;3}"), std::runtime_error);    // 4022
    // An unknown sheet stops the encoding, whereas an unknown plain name, as in "Nope+1", becomes
    // an error token and encoding goes on.
    EXPECT_THROW(Compile(ctx, "Nowhere!A1"), std::runtime_error); // 4016
    EXPECT_THROW(Compile(ctx, "1+\x01"), std::runtime_error);     // a stray character never compiles as "1"
}

TEST(XLSFormulaDecoder, RoundTrip)
{
    TTestContext ctx;
    const char* texts[] = {
        "1+2*3", "(1+2)*3", "SUM(A1:B2,$C$3)", "IF(A1>0,\"yes\",\"no \"\"q\"\"\")", "'O''Brien'!A1",
        "_xlfn.CONCAT(A1,\" \",B1)", "Größe*Цена", "{1,-2}", "{1,2;3,4}", "A:C", "$1:$3", "Sheet1:Sheet2!A1:B2",
        "'My Sheet'!$A$1", "'2019'!A1", "Данные!B2", "-A1%", "A1 B1", "#N/A", "Sheet1!#REF!", "TRUE",
        "1.5E+300", "0.1", "SUM(1,,2)", "[1]Data!A1", "MYFUNC(1,2)", "IFERROR(1/0,0)", "VLOOKUP(A1,Sheet2!A:B,2,FALSE)",
        "Total", "SUM( A1)", "\"\"",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const auto bytes = Compile(ctx, t);
        std::string back = Decompile(ctx, bytes);
        std::string want = t;
        // Tokens hold the book by index, so the decoder writes the file name, not the number that
        // was typed.
        if (want == "[1]Data!A1")
            want = "[Book2.xlsx]Data!A1";
        if (want == "_xlfn.CONCAT(A1,\" \",B1)")
            want = "_xlfn.CONCAT(A1,\" \",B1)"; // unknown: kept by its full name
        EXPECT_EQ(back, want);
    }
    // Known functions lose their prefix; letter case is normalised.
    EXPECT_EQ(Decompile(ctx, Compile(ctx, "_xlfn.STDEV.S(A1:A3)")), "STDEV.S(A1:A3)");
    EXPECT_EQ(Decompile(ctx, Compile(ctx, "sum(a1)")), "SUM(A1)");
    // Stack errors and the empty string.
    EXPECT_EQ(Decompile(ctx, {}), "???");
    // An operator without operands, an unknown token and a cut-off token each throw here, while
    // the BIFF decoder tested further down puts a placeholder into the text instead.
    EXPECT_THROW(Decompile(ctx, Bytes({0x03})), std::runtime_error);
    EXPECT_THROW(Decompile(ctx, Bytes({0x00})), std::runtime_error);
    EXPECT_THROW(Decompile(ctx, Bytes({0x84, 0})), std::runtime_error); // never reads past the tokens
}

// Two tables: Sales on sheet 0 (B2:D10, a header and a totals row; columns
// Region, Amount, "Q[1]#"), Costs on sheet 1 (A1:B5, header only).
class TTableContext : public TTestContext {
public:
    // The context owns both tables and Table() hands out pointers to them, so the context must
    // outlive the encoder and decoder that use it.
    TXc12Table Sales, Costs;
    TTableContext()
    {
        // The area is given as first row, last row, first column, last column, all zero-based: {1,
        // 9, 1, 3} is B2:D10.
        auto setup = [](TXc12Table& t, const char* name, TXc12AreaRec ref, int32_t totals,
                        std::vector<std::string> columns) {
            t.Name = t.DisplayName = name;
            t.Ref = ref;
            t.HeaderRowCount = 1;
            t.TotalsRowCount = totals;
            for (const auto& c : columns)
                t.Columns.Add()->Name = c;
        };
        setup(Sales, "Sales", {1, 9, 1, 3}, 1, {"Region", "Amount", "Q[1]#"});
        setup(Costs, "Costs", {0, 4, 0, 1}, 0, {"Item", "Cost"});
    }
    int32_t FindTable(const std::string& name, int32_t& sheet) override
    {
        if (strcasecmp(name.c_str(), "Sales") == 0)
            return sheet = 0, 0;
        if (strcasecmp(name.c_str(), "Costs") == 0)
            return sheet = 1, 0;
        return -1;
    }
    const TXc12Table* Table(int32_t sheet, int32_t index) override
    {
        return index != 0 ? nullptr : sheet == 0 ? &Sales : sheet == 1 ? &Costs : nullptr;
    }
};

TEST(XLSFormulaEncoder, StructuredReferences)
{
    TTableContext ctx;
    // Inside brackets an apostrophe escapes the next special character, so "Q'[1']'#" names the
    // column "Q[1]#". The decoder must put the escapes back for the text to return unchanged.
    const char* texts[] = {
        "SUM(Sales[Amount])", "Sales[[#Headers],[Amount]]", "SUM(Sales[[Region]:[Amount]])", "Sales[#All]",
        "Sales[[#This Row],[Amount]]*2", "Costs[Cost]+Sales[Amount]", "Sales[Q'[1']'#]", "COUNTA(Sales[])",
        "Sales[#Totals]",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(Decompile(ctx, Compile(ctx, t)), t);
    }
    // A column: its table, its index and the data rows of that column.
    const auto col = Compile(ctx, "Sales[Amount]");
    // Two tokens are written: 18 bytes with the resolved area, then 19 bytes that describe the
    // table reference.
    ASSERT_EQ(col.size(), 18u + 19u);
    EXPECT_EQ(col[0], 0xBD);
    EXPECT_EQ(GetU16(col.data() + 3), 1); // column index
    // The masks drop the flag bits above the coordinates. The table covers rows 1 to 9; one header
    // row makes the first data row 2 and one totals row makes the last 8. Column index 1 added to
    // the table's first column 1 gives 2.
    EXPECT_EQ(GetU32(col.data() + 6) & 0x7FFFFFFF, 2u); // first data row
    EXPECT_EQ(GetU32(col.data() + 10) & 0x7FFFFFFF, 8u); // last data row (a totals row below)
    EXPECT_EQ(GetU16(col.data() + 14) & 0x3FFF, 2); // column C
    EXPECT_EQ(col[18], 0xBC);
    EXPECT_EQ(col[18 + 5], 1); // one item
    // Letter case of names and items is not kept, the table's own is.
    EXPECT_EQ(Decompile(ctx, Compile(ctx, "sales[amount]")), "Sales[Amount]");
    // A table without headers has no #Headers rows: flagged, not an error.
    const auto h = Compile(ctx, "Costs[#Headers]");
    EXPECT_EQ(h[0], 0xBE);
    EXPECT_EQ(h[2], 0);
    // A separate context keeps the changed header count away from the checks that use ctx.
    TTableContext none;
    none.Costs.HeaderRowCount = 0;
    EXPECT_EQ(Compile(none, "Costs[#Headers]")[2], 4);
    const struct {
        const char* Text;
        const char* Code;
    } bad[] = {
        {"Nope[Amount]", "E4024"},    {"Sales[Nope]", "E4025"}, {"Sales[#Nope]", "E4026"},
        {"Sales[[Amount],[#All]]", "E4030"}, {"[Amount]", "E4024"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.Text);
        try {
            Compile(ctx, b.Text);
            ADD_FAILURE() << "compiled";
        } catch (const std::runtime_error& e) {
            // The first five characters are the code, such as E4024; the rest of the message is
            // free to change. A reference with no table name gives the same code as an unknown
            // table.
            EXPECT_EQ(std::string(e.what()).substr(0, 5), b.Code) << e.what();
        }
    }
}

TEST(XLSFormulaHandler, OffsetSharedFormula)
{
    TTestContext ctx;
    // Shifts the compiled tokens in place by dr rows and dc columns. Only a pointer and a size are
    // passed, so a reference that turns into #REF! has to fit in the bytes it already had.
    auto moved = [&](const char* text, int32_t dr, int32_t dc) {
        auto b = Compile(ctx, text);
        OffsetSharedPtgs(b.data(), b.size(), dr, dc);
        return Decompile(ctx, b);
    };
    EXPECT_EQ(moved("A1+$B$1", 1, 2), "C2+$B$1");
    EXPECT_EQ(moved("A1", -1, 0), "#REF!");
    // Each corner moves by its own flags: A becomes B, $B stays, and rows 1 and 2 become 4 and 5.
    EXPECT_EQ(moved("SUM(A1:$B2)", 3, 1), "SUM(B4:$B5)");
    // A reference with a sheet moves as one without; off the sheet it keeps the sheet.
    EXPECT_EQ(moved("Sheet2!A1", 5, 5), "Sheet2!F6");
    EXPECT_EQ(moved("Sheet2!$A1", 5, 5), "Sheet2!$A6");
    EXPECT_EQ(moved("Sheet2!A1", -1, 0), "Sheet2!#REF!");
    // BIFF8: first column relative, second absolute.
    std::vector<uint8_t> area = Bytes({0x25, 0, 0, 1, 0, 0, 0xC0, 1, 0x80});
    OffsetSharedPtgs(area.data(), area.size(), 1, 2);
    EXPECT_EQ(area, Bytes({0x25, 1, 0, 2, 0, 2, 0xC0, 1, 0x80}));
    std::vector<uint8_t> bad = Bytes({0x8A, 0xFF, 0xFF});
    EXPECT_THROW(OffsetSharedPtgs(bad.data(), bad.size(), 1, 1), std::runtime_error);
}

// A whole column keeps its rows and a whole row its columns wherever a shared
// formula moves; the other coordinates move as in any area.
TEST(XLSFormulaHandler, WholeColumnsAndRowsStayWhole)
{
    TTestContext ctx;
    struct TCase {
        const char* Text;
        int32_t Rows, Cols;
        const char* Moved;
    };
    // Whole means the full span of the sheet, not the way it was typed, so A1:XFD1048576 stays put
    // and is written back as rows. Leaving the sheet still counts in the free direction: column B
    // is index 1, and moving it by -2 gives -1, hence #REF!.
    const TCase cases[] = {
        {"SUM(B:B)+SUM(1:1)", 0, 1, "SUM(C:C)+SUM(1:1)"},
        {"SUM(B:B)+SUM(1:1)", 1, 0, "SUM(B:B)+SUM(2:2)"},
        {"SUM(B:B)+SUM(1:1)", 1, 1, "SUM(C:C)+SUM(2:2)"},
        {"$B:$B+$1:$1", 3, 3, "$B:$B+$1:$1"},
        {"B:$D+1:$3", 2, 2, "D:$D+3:$3"},
        {"A1:XFD1048576", 1, 1, "1:1048576"}, // the whole sheet
        {"B$1:B5", 2, 1, "C$1:C7"},   // rows 0 to 4 only: they move
        {"B:B", 0, -2, "#REF!"},       // the columns still leave the sheet
        {"1:1", -1, 0, "#REF!"},
    };
    for (const TCase& c : cases) {
        auto b = Compile(ctx, c.Text);
        OffsetSharedPtgs(b.data(), b.size(), c.Rows, c.Cols);
        EXPECT_EQ(Decompile(ctx, b), c.Moved) << c.Text << " by " << c.Rows << "," << c.Cols;
    }
    // BIFF8 areas: rows 0 to 65535 and columns 0 to 255, relative or not.
    std::vector<uint8_t> column = Bytes({0x25, 0, 0, 0xFF, 0xFF, 1, 0xC0, 1, 0xC0});
    OffsetSharedPtgs(column.data(), column.size(), 4, 1);
    EXPECT_EQ(column, Bytes({0x25, 0, 0, 0xFF, 0xFF, 2, 0xC0, 2, 0xC0}));
    // Columns 0 to 255 make this a whole row: the shift of 7 columns is ignored and row 2 becomes
    // 3.
    std::vector<uint8_t> row = Bytes({0x25, 2, 0, 2, 0, 0, 0xC0, 0xFF, 0xC0});
    OffsetSharedPtgs(row.data(), row.size(), 1, 7);
    EXPECT_EQ(row, Bytes({0x25, 3, 0, 3, 0, 0, 0xC0, 0xFF, 0xC0}));
}

TEST(XLSBiffFormula, DecodeAndShared)
{
    std::string s;
    DecodeFormulaText(Bytes({0x1E, 1, 0, 0x1E, 2, 0, 0x03}).data(), 7, -1, s);
    EXPECT_EQ(s, "1+2");
    // A missing operand becomes text in the result, with no exception. The output string is
    // replaced on each call, so it can be reused without clearing.
    DecodeFormulaText(Bytes({0x03}).data(), 1, -1, s);
    EXPECT_EQ(s, "<Val missing>");
    // A user function: the name is the deepest argument.
    auto uf = Bytes({0x17, 6, 0, 'M', 'Y', 'F', 'U', 'N', 'C', 0x1E, 7, 0, 0x42, 2, 0xFF, 0});
    DecodeFormulaText(uf.data(), uf.size(), -1, s);
    EXPECT_EQ(s, "\"MYFUNC\"(7)");
    // No workbook is passed, so names and sheets can't be resolved and come out as bracketed
    // placeholders, while the cell address itself is still decoded.
    auto names = Bytes({0x23, 1, 0, 0, 0, 0x39, 0, 0, 1, 0, 0, 0, 0x10, 0x3A, 0, 0, 0, 0, 0, 0xC0, 0x10});
    DecodeFormulaText(names.data(), names.size(), -1, s);
    EXPECT_EQ(s, "[EXTERNNAME],[EXTERNNAME X],[ExternSheet]A1");
    // A 0xFE string with a 2x2 array in the extra data.
    std::vector<uint8_t> arr = Bytes({0xFE, 0, 0, 0x60, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0});
    auto num = [&](double v) {
        arr.push_back(1);
        uint8_t b[8];
        std::memcpy(b, &v, 8);
        arr.insert(arr.end(), b, b + 8);
    };
    num(1), num(2), num(3), num(4);
    // The length can be filled in only once the values are appended: 50 bytes in all less the
    // first 11 leaves 39, which is 3 for the dimensions and 4*9 for the numbers.
    PutU16(arr.data() + 1, uint16_t(arr.size() - 11));
    DecodeFormulaText(arr.data(), arr.size(), -1, s);
    EXPECT_EQ(s, "{1,2;3,4}");
    // Memory tokens step 7 bytes and walk their subexpression.
    auto mem = Bytes({0x29, 5, 0, 0x24, 0, 0, 0, 0xC0, 0x1E, 3, 0, 0x03});
    DecodeFormulaText(mem.data(), mem.size(), -1, s);
    EXPECT_EQ(s, "A1+3");
    // Truncated tokens never read past the end.
    DecodeFormulaText(Bytes({0x17, 200, 1}).data(), 3, -1, s);
    EXPECT_EQ(s, "Unknown ptg[17]");
    // Shared formula: ptgRefN col +1, row -1 at row 10, column 3.
    auto sh = Bytes({0x2C, 0xFF, 0xFF, 0x01, 0xC0});
    ConvertSharedFormula(true, sh.data(), int32_t(sh.size()), 10, 3);
    EXPECT_EQ(sh, Bytes({0x24, 9, 0, 4, 0xC0}));
    // An unknown or cut-off token throws here, because the conversion must know each token's
    // length to find the next one.
    auto junk = Bytes({0x99});
    EXPECT_THROW(ConvertSharedFormula(true, junk.data(), int32_t(junk.size()), 0, 0), std::runtime_error);
    auto cut = Bytes({0x2D, 0, 0});
    EXPECT_THROW(ConvertSharedFormula(true, cut.data(), int32_t(cut.size()), 0, 0), std::runtime_error);
}

TEST(XLSFormulaEncoder, PtgsToArea3D)
{
    TTestContext ctx;
    TXLSArea3D a;
    auto b = Compile(ctx, "Sheet2!$A$1:$B$3");
    // The result classifies the tokens: 2 is an area, 1 a single cell and 0 anything else. Whether
    // the reference is absolute or relative makes no difference.
    EXPECT_EQ(PtgsToArea3D(b.data(), b.size(), a), 2);
    EXPECT_EQ(a.Sheet, 1);
    b = Compile(ctx, "Sheet2!A1");
    EXPECT_EQ(PtgsToArea3D(b.data(), b.size(), a), 1);
    b = Compile(ctx, "1+1");
    EXPECT_EQ(PtgsToArea3D(b.data(), b.size(), a), 0);
    // BIFF tokens follow a leading 0xFF and hold an index that the callback turns into a sheet
    // number. The callback decides the result: sheet 0 gives 2, sheet 300 gives 3, and -1 for an
    // unknown sheet gives 0.
    auto biff = Bytes({0xFF, 0x3B, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0});
    EXPECT_EQ(PtgsToArea3D(biff.data(), biff.size(), a, [](uint16_t i) { return i == 2 ? 0 : -1; }), 2);
    EXPECT_EQ(PtgsToArea3D(biff.data(), biff.size(), a, [](uint16_t) { return 300; }), 3);
    EXPECT_EQ(PtgsToArea3D(biff.data(), biff.size(), a, [](uint16_t) { return -1; }), 0);
}

#include "sheet/model/XLSFormulaService5.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Manager5.h"

TEST(XLSFormulaHandler, ModelNamesAndHyperlinkLocations)
{
    RegisterFormulaHandler();
    TXLSErrorManager errors;
    TXc12Manager m(&errors);
    m.GetWorksheets()->Add(-1)->Name = "Sheet1";
    m.GetWorksheets()->Add(-1)->Name = "Sheet2";
    TXLSHyperlinks links(MakeLocationProbe(m));
    TXLSHyperlink* h = links.Add();
    // The kind depends on the workbook, not just on the form of the text: Sheet2 exists, so this
    // is kind 4, while "Nowhere!A1" looks alike but names no sheet and gets kind 2 like a file.
    h->SetAddress("Sheet2!A1");
    EXPECT_EQ(h->GetKind(), 4);
    h->SetAddress("report.pdf");
    EXPECT_EQ(h->GetKind(), 2);
    h->SetAddress("Nowhere!A1");
    EXPECT_EQ(h->GetKind(), 2);
    EXPECT_FALSE(errors.Mute); // unmuted afterwards
    // Names compile, are classified and keep the text that does not compile.
    TXLSNames names;
    names.Items.push_back({"Area", "Sheet2!$A$1:$B$3", -1});
    names.Items.push_back({"Cell", "Sheet1!$C$4", -1});
    names.Items.push_back({"Calc", "SUM(Sheet1!A1:A3)*2", -1});
    names.Items.push_back({"Broken", "Sheet9!A1", -1});
    auto svc = CreateFormulaService(m);
    // A second error manager keeps the count apart from whatever the hyperlink probes reported;
    // the single warning then comes from "Broken" alone.
    TXLSErrorManager warnings;
    names.AfterLoad(warnings, svc.get(), nullptr);
    EXPECT_EQ(names.Items[0].Kind, 2);
    EXPECT_EQ(names.Items[0].Sheet, 1);
    // Kind 0 covers both a formula that is no plain reference and a text that failed to compile,
    // so Compiled has to be read to tell "Calc" from "Broken".
    EXPECT_EQ(names.Items[1].Kind, 1);
    EXPECT_EQ(names.Items[2].Kind, 0);
    EXPECT_TRUE(names.Items[2].Compiled);
    EXPECT_FALSE(names.Items[3].Compiled);
    EXPECT_EQ(warnings.WarningCount(), 1);
    // A compiled name decodes through the model's sheet names.
    std::vector<uint8_t> t;
    std::string text;
    svc->EncodeFormula("Sheet2!$A$1:$B$3", t, -1);
    svc->DecodeFormula(nullptr, -1, text, t.data(), t.size());
    EXPECT_EQ(text, "Sheet2!$A$1:$B$3");
}
