// Data validations, conditional formats and autofilters of hand-built BIFF8
// sheets: what each record gives, and malformed records (a DV without its DVAL,
// CONDFMT counts of 0 and 4, a CF with a number-format block, 5,000 ranges,
// records cut short), each of which costs a warning and its records kept raw,
// never the sheet's cells.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/formula/XLSBiffFormula.h"

namespace {

// Low byte first, as the records store their words: 0x0809 becomes 09 08. U32 builds on this and
// puts the low word first.
std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }
// Copies the double as the host holds it in memory, so the streams come out right only on a
// little-endian host with IEEE 754 doubles.
std::string F64(double v)
{
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}

// The length word is cut to 16 bits and nothing is split into continuation records, so the data
// must stay below 65,536 bytes to be framed correctly.
std::string Rec(uint16_t id, const std::string& data = "")
{
    return U16(id) + U16(uint16_t(data.size())) + data;
}

// Type 0x0005 opens the workbook globals and 0x0010 a worksheet; the version word 0x0600 marks the
// stream as BIFF8.
std::string Bof(uint16_t type)
{
    return Rec(0x0809, U16(0x0600) + U16(type) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(6));
}

// Row comes before column here, while TLoad::Num takes the column first.
std::string Number(uint16_t row, uint16_t col, double v)
{
    return Rec(0x0203, U16(row) + U16(col) + U16(0) + F64(v));
}

// One worksheet "S1" whose body is framed by two numbers (A1 = 1, A100 = 2).
std::string Book(const std::string& body)
{
    // The sheet list gives the substream's offset, as writers do.
    const size_t at = Bof(0x0005).size() + Rec(0x0085, std::string(10, '\0')).size() + Rec(0x000A).size();
    // The sheet entry's data is 4 + 2 + 2 + 2 = 10 bytes, the length of the zero-filled
    // placeholder measured above, so the offset works out as 20 + 14 + 4 = 38. A longer sheet name
    // would need a longer placeholder. The NULs are appended as single chars because a plain
    // literal would end at the first one.
    std::string s = Bof(0x0005) + Rec(0x0085, U32(uint32_t(at)) + '\0' + '\0' + char(2) + '\0' + "S1") + Rec(0x000A);
    // The second number lies behind the body, so finding it shows that the reader got past
    // whatever the body held and went on with the sheet.
    return s + Bof(0x0010) + Number(0, 0, 1) + body + Number(99, 0, 2) + Rec(0x000A);
}

// Both rows come first, then both columns, zero-based and inclusive: Ref8(1, 9, 5, 5) is F2:F10.
std::string Ref8(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2)
{
    return U16(r1) + U16(r2) + U16(c1) + U16(c2);
}

// A DV string: count, flag, 8-bit characters.
std::string DVText(const std::string& s)
{
    // An empty text is written as one NUL character with count 1, so the reader has to turn a lone
    // NUL back into an empty string.
    return s.empty() ? U16(1) + '\0' + '\0' : U16(uint16_t(s.size())) + '\0' + s;
}

// The size counts the tokens only, not the zero word between it and them. A rule without a second
// formula passes "" and gets size 0.
std::string Formula(const std::string& ptgs)
{
    return U16(uint16_t(ptgs.size())) + U16(0) + ptgs;
}

std::string PtgInt(uint16_t v) { return std::string(1, '\x1E') + U16(v); }

// The range count is passed apart from the ranges, so that a test can claim more ranges than the
// record holds. The texts stand in the order prompt title, error title, prompt, error message.
std::string DV(uint32_t flags, const std::string& f1, const std::string& f2, const std::string& ranges,
               uint16_t rangeCount, const std::string& title = "T")
{
    return Rec(0x01BE, U32(flags) + DVText(title) + DVText("") + DVText("In") + DVText("Err") + Formula(f1) +
                           Formula(f2) + U16(rangeCount) + ranges);
}

// The long word before the count is the drop-down object's id; 0xFFFFFFFF is read back as -1. The
// count announces the DV records to follow, and callers may make it wrong on purpose.
std::string DVAL(uint32_t count)
{
    return Rec(0x01B2, U16(0) + U32(0) + U32(0) + U32(0xFFFFFFFF) + U32(count));
}

// The count announces CF records and may be wrong on purpose. The range count comes from the
// vector and so fits it, which is why the case with ranges running past the record builds its own
// CONDFMT.
std::string CondFmt(uint16_t count, const std::vector<std::string>& ranges)
{
    std::string r;
    for (const auto& x : ranges)
        r += x;
    return Rec(0x01B0, U16(count) + U16(0) + Ref8(0, 0, 0, 0) + U16(uint16_t(ranges.size())) + r);
}

// A CF record: type, operator, DXF flags, the blocks as given, formulas.
std::string CF(uint8_t type, uint8_t op, uint32_t flags, uint16_t flags2, const std::string& blocks,
               const std::string& f1, const std::string& f2 = "")
{
    // The fixed part is 1 + 1 + 2 + 2 + 4 + 2 = 12 bytes, so the first block starts at offset 12.
    // The formulas stand behind the last block, and a reader can find them only by adding up the
    // sizes of the blocks announced in the flags.
    return Rec(0x01B1, std::string{char(type), char(op)} + U16(uint16_t(f1.size())) + U16(uint16_t(f2.size())) +
                           U32(flags) + U16(flags2) + blocks + f1 + f2);
}

// A DOPER: type, comparison, 8 value bytes.
std::string Doper(uint8_t type, uint8_t cmp, const std::string& value = std::string(8, '\0'))
{
    // The value must be 8 bytes long to make a condition of 10; callers pad it themselves.
    return std::string{char(type), char(cmp)} + value;
}

// The members build on one another: Book takes the address of Errors, and Xls that of Book. Their
// order of declaration must stay, for construction as well as for destruction in reverse.
struct TLoad {
    TXLSErrorManager Errors;
    TXc12Manager Book{&Errors};
    TBIFF5 Xls{&Book};
    std::string Error;

    explicit TLoad(std::string bytes)
    {
        // An exception is kept as text instead of leaving the constructor, so a test can tell a
        // load that failed from one that only gave warnings, and print the reason.
        try {
            Xls.LoadFromStream(&bytes);
        } catch (const std::exception& e) {
            Error = e.what();
        }
    }
    // Gives -1 for a cell that does not exist, a value no test here stores. Num(0, 99) is A100.
    double Num(int col, int row)
    {
        TXLSCellLocator l;
        TXLSCellMMU& c = *Book.GetWorksheets()->GetItems(0)->GetCells();
        return c.FindCell(col, row, l) ? c.GetNumber(l) : -1;
    }
    TSheet& Sheet() { return *Xls.GetSheet(0); }
    // A newline follows each text, so the result is empty only when there were no warnings at all.
    std::string Warnings() const
    {
        std::string s;
        for (const auto& w : Xls.Warnings)
            s += w + "\n";
        return s;
    }
    // A raw record still begins with its header, so its id is read from the first two bytes, low
    // byte first.
    int32_t RawCount(uint16_t id)
    {
        int32_t n = 0;
        const TBaseRecordStorage& st = Sheet().Records();
        for (int32_t i = 0; i < st.Count(); ++i)
            if ((st.GetItems(i)[0] | (st.GetItems(i)[1] << 8)) == id)
                ++n;
        return n;
    }
};

// The length is a single byte, which limits the text to 255 characters. A text with NULs inside
// must come as a std::string built with an explicit length.
std::string Str(const std::string& s) // ptgStr, 8-bit
{
    return std::string(1, '\x17') + char(s.size()) + '\0' + s;
}

} // namespace

TEST(XLSReadPeriphery, DataValidationsRead)
{
    // Whole number between 1 and 10, warning style, on two ranges; list without DVAL.
    const uint32_t whole = 1 | (1 << 4) | (0u << 20);
    // The option word holds the type in its lowest bits, the style from bit 4 and the operator
    // from bit 20. Here 3, 2 and 7 give 0x00700023, read back as vtList, vsInfo and vopLessEqual;
    // the first rule's 1, 1 and 0 give 0x11.
    const uint32_t list = 3 | (2 << 4) | (7u << 20);
    // The length 5 given with the list text keeps its two NULs, which separate the items and are
    // read back as commas.
    TLoad l(Book(DVAL(2) + DV(whole, PtgInt(1), PtgInt(10), Ref8(1, 9, 5, 5) + Ref8(0, 0, 7, 8), 2) +
                 DV(list, Str(std::string("a\0b\0c", 5)), "", Ref8(2, 3, 1, 1), 1, "")));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Warnings(), "");
    const TDataValidations& dvs = l.Sheet().DataValidations();
    ASSERT_EQ(dvs.Count(), 2);
    const TDataValidation& a = *dvs[0];
    EXPECT_EQ(a.GetValidationType(), vtInteger);
    EXPECT_EQ(a.GetValidationStyle(), vsWarning);
    EXPECT_EQ(a.GetValidationOperator(), vopBetween);
    EXPECT_EQ(a.GetExpression1(), "1");
    EXPECT_EQ(a.GetExpression2(), "10");
    EXPECT_EQ(a.InputTitle, "T");
    EXPECT_EQ(a.ErrorTitle, ""); // a lone NUL character reads as empty
    EXPECT_EQ(a.InputMsg, "In");
    EXPECT_EQ(a.ErrorMsg, "Err");
    ASSERT_EQ(a.Areas().Count(), 2);
    EXPECT_EQ(a.Areas()[0]->Col1, 5);
    EXPECT_EQ(a.Areas()[0]->Row2, 9);
    EXPECT_EQ(a.Areas()[1]->Col2, 8);
    // Reading leaves the options at their defaults.
    EXPECT_EQ(a.GetOptions(), (1 << voAllowEmptyCells) | (1 << voShowPromptBox) | (1 << voShowErrorBox));
    const TDataValidation& b = *dvs[1];
    EXPECT_EQ(b.GetValidationType(), vtList);
    EXPECT_EQ(b.GetValidationStyle(), vsInfo);
    EXPECT_EQ(b.GetValidationOperator(), vopLessEqual);
    EXPECT_EQ(b.GetExpression1(), "\"a,b,c\""); // list items separated as the user typed them
    EXPECT_EQ(b.GetExpression2(), "");
    EXPECT_EQ(dvs.DropDownObjectId(), -1);
    EXPECT_EQ(l.Num(0, 0), 1);
    EXPECT_EQ(l.Num(0, 99), 2);
}

TEST(XLSReadPeriphery, ConditionalFormatsRead)
{
    // Condition 1: cell value > 5 with a font (bold, colour 10) and a border; condition
    // 2: a formula with a pattern; the CONDFMT holds two ranges.
    std::string font(118, '\0');
    // Writes in host byte order, as F64 does. Offsets count from the start of the 118-byte font
    // block.
    auto put32 = [&](size_t o, uint32_t v) { std::memcpy(font.data() + o, &v, 4); };
    // A height with all bits set means that none is given; GetHeight20 reports it as 0.
    put32(64, 0xFFFFFFFF);
    // The weight 700 is 0x02BC, stored as BC 02, and is what makes the style read as bold.
    font[72] = char(700 & 0xFF);
    font[73] = char(700 >> 8);
    put32(80, 10);
    put32(88, 0x98);
    font[116] = 1;
    // A style takes 4 bits of the first word, so 0x0021 is 1 on the left and 2 on the right. A
    // colour takes 7 bits of the long word: 12 lies in bits 0 to 6 and 13 in bits 7 to 13.
    const std::string border = U16(0x0021) + U32(12u | (13u << 7)) + U16(0); // left thin, right medium
    // The fill pattern starts at bit 10 of the first word. The second packs two 7-bit colours: 5 +
    // 6 * 128 = 0x0305 reads as back colour 5 and fore colour 6.
    const std::string pattern = U16(1 << 10) + U16(uint16_t(5 | (6 << 7)));
    // The first token is a cell reference with row word 1 and column word 0xC002, whose two top
    // bits make both parts relative, hence C2 without dollar signs. The explicit length is needed
    // because the bytes include a NUL. The integer 0 and the equals token follow, operands before
    // operator.
    const std::string formula = std::string("\x44\x01\x00\x02\xC0", 5) + PtgInt(0) + "\x0B"; // C2=0
    // Flags announce the blocks: 0x04000000 the font, 0x10000000 the border, 0x20000000 the
    // pattern. Bits 12 and 13 mark the top and bottom edges as left alone; a set bit means "not
    // changed", so left and right, whose bits are clear, count as set.
    TLoad l(Book(CondFmt(2, {Ref8(1, 20, 1, 1), Ref8(11, 13, 4, 4)}) +
                 CF(1, 5, 0x04000000 | 0x10000000 | (1u << 12) | (1u << 13), 0, font + border, PtgInt(5)) +
                 CF(2, 0, 0x20000000, 0, pattern, formula)));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Warnings(), "");
    const TConditionalFormats& cfs = l.Sheet().ConditionalFormats();
    ASSERT_EQ(cfs.Count(), 1);
    const TConditionalFormat& f = *cfs[0];
    EXPECT_EQ(f.ConditionCount, 2);
    ASSERT_EQ(f.Areas().Count(), 2);
    EXPECT_EQ(f.Areas()[1]->Col1, 4);
    const TCondFmtData& c1 = f.Condition(1);
    EXPECT_TRUE(c1.GetCompareCell());
    EXPECT_EQ(c1.GetCompOperator(), coGreater);
    EXPECT_EQ(c1.GetFormula1(), "5");
    EXPECT_EQ(c1.GetFormula2(), "");
    EXPECT_TRUE(c1.FmtFont().Assigned());
    EXPECT_EQ(c1.FmtFont().GetHeight20(), 0);
    EXPECT_EQ(c1.FmtFont().GetColor(), 10);
    EXPECT_EQ(c1.FmtFont().GetFontStyle(), FontStyleBit(xfsBold));
    EXPECT_EQ(c1.FmtBorder().GetLeftStyle(), 1);
    EXPECT_EQ(c1.FmtBorder().GetRightStyle(), 2);
    EXPECT_EQ(c1.FmtBorder().GetColor(0), 12);
    EXPECT_EQ(c1.FmtBorder().GetColor(1), 13);
    EXPECT_TRUE(c1.FmtBorder().LeftSet && c1.FmtBorder().RightSet);
    EXPECT_FALSE(c1.FmtBorder().TopSet || c1.FmtBorder().BottomSet);
    const TCondFmtData& c2 = f.Condition(2);
    EXPECT_FALSE(c2.GetCompareCell());
    EXPECT_EQ(c2.GetFormula1(), "C2=0");
    EXPECT_EQ(c2.FmtPattern().GetFillPattern(), 1);
    EXPECT_EQ(c2.FmtPattern().GetBackColor(), 5);
    EXPECT_EQ(c2.FmtPattern().GetForeColor(), 6);
    EXPECT_FALSE(c2.FmtFont().Assigned());
    // Condition 3 keeps its defaults.
    EXPECT_EQ(f.Condition(3).GetCompOperator(), coEqual);
    // Bits 0 to 21 are set and no block is announced. Conditions are numbered from 1, and the
    // third can be asked for although the file gave only two.
    EXPECT_EQ(f.Condition(3).DxfFlags(), 0x3FFFFFu);
}

TEST(XLSReadPeriphery, CFBlocksBeforeTheBorderAreSkippedBySize)
{
    // Number format (a user format: its size word first), alignment and protection
    // announced: the border, pattern and formula still come from their own offsets.
    const std::string numUser = U16(9) + U16(2) + '\0' + "0%"; // cb = 9: cb, cch, flag, 2 chars... padded
    // The text so far is 2 + 2 + 1 + 2 = 7 bytes; two zeros bring it to the 9 its size word
    // announces, a size that counts itself.
    const std::string numPadded = numUser + std::string(9 - numUser.size(), '\0');
    // The filler is not zero, so a border read from here by mistake would show wrong styles and
    // colours.
    const std::string align(8, '\x7F');
    const std::string border = U16(0x0500) + U32(64u << 16) + U16(0); // top style 5, top colour 64
    const std::string pattern = U16(3 << 10) + U16(7);
    const std::string prot = U16(0);
    const uint32_t flags = 0x02000000 | 0x08000000 | 0x10000000 | 0x20000000 | 0x40000000;
    // With a second flag word of 1 the number block gives its own size. Behind the 12 fixed bytes
    // come 9 of number format, 8 of alignment, 8 of border, 4 of pattern and 2 of protection,
    // which puts the border at 29, the pattern at 37 and the formula at 43.
    TLoad user(Book(CondFmt(1, {Ref8(0, 0, 0, 0)}) +
                    CF(1, 3, flags, 1, numPadded + align + border + pattern + prot, PtgInt(42))));
    // With a second flag word of 0 the number block is just 2 bytes, so what follows moves up by
    // 7: border at 22, pattern at 30, formula at 36.
    TLoad builtIn(Book(CondFmt(1, {Ref8(0, 0, 0, 0)}) +
                       CF(1, 3, flags, 0, U16(0x0A00) + align + border + pattern + prot, PtgInt(42))));
    for (TLoad* l : {&user, &builtIn}) {
        ASSERT_EQ(l->Error, "");
        EXPECT_EQ(l->Warnings(), "");
        ASSERT_EQ(l->Sheet().ConditionalFormats().Count(), 1);
        const TCondFmtData& c = l->Sheet().ConditionalFormats()[0]->Condition(1);
        EXPECT_EQ(c.FmtBorder().GetTopStyle(), 5);
        EXPECT_EQ(c.FmtPattern().GetFillPattern(), 3);
        EXPECT_EQ(c.FmtPattern().GetBackColor(), 7);
        EXPECT_EQ(c.GetFormula1(), "42");
    }
}

TEST(XLSReadPeriphery, MalformedRecordsWarnAndKeepCells)
{
    const std::string ranges5000 = Ref8(0, 0, 0, 0);
    // Warning is searched for inside the collected warnings letter for letter, so a change to a
    // message's wording has to be made here too. Validations and Formats are the counts expected
    // in the model after the load.
    struct TCase {
        const char* Name;
        std::string Body;
        const char* Warning; // "" for none
        int32_t Validations, Formats;
        uint16_t RawId;      // a record id the sheet keeps raw afterwards (0: none)
        int32_t RawCount;
    };
    // A group stands or falls as a whole: DVAL(3) with one DV gives no validation, and that DV
    // stays raw. A surplus CF is different: the format announced with one condition is kept and
    // only the second CF stays raw. Among the short records, the font block has 50 of its 118
    // bytes and the formula 2 of the 30 it claims; a number block size of 1 is refused because the
    // size includes its own two bytes.
    const std::vector<TCase> cases = {
        {"DV without DVAL is one validation", DV(3, Str("x"), "", Ref8(0, 0, 1, 1), 1), "", 1, 0, 0, 0},
        {"DVAL counting 0", DVAL(0), "", 0, 0, 0, 0},
        {"DVAL counting more DVs than follow", DVAL(3) + DV(3, "", "", Ref8(0, 0, 1, 1), 1),
         "Excpected record missing: DV", 0, 0, 0x01BE, 1},
        {"DV listing 5,000 ranges", DVAL(1) + DV(3, "", "", ranges5000, 5000), "more than the 4095", 1, 0, 0, 0},
        {"DV whose ranges run past it", DVAL(1) + DV(3, "", "", Ref8(0, 0, 1, 1), 2), "runs past the end", 0, 0,
         0x01B2, 1},
        {"DV whose formula runs past it", Rec(0x01BE, U32(3) + DVText("a") + DVText("") + DVText("") + DVText("") +
                                                        U16(200) + U16(0) + "xx"),
         "runs past the end", 0, 0, 0x01BE, 1},
        {"DV cut inside its option word", Rec(0x01BE, "\x03"), "runs past the end", 0, 0, 0x01BE, 1},
        {"DV string flag 2", Rec(0x01BE, U32(3) + U16(1) + '\x02' + "a"), "Unhandled string in DV", 0, 0, 0x01BE,
         1},
        {"DVAL cut short", Rec(0x01B2, U16(0)), "too short", 0, 0, 0x01B2, 1},
        {"CONDFMT count 0", CondFmt(0, {Ref8(0, 0, 0, 0)}), "Bad number of CF records.", 0, 0, 0x01B0, 1},
        {"CONDFMT count 4", CondFmt(4, {Ref8(0, 0, 0, 0)}) + CF(1, 3, 0, 0, "", PtgInt(1)),
         "Bad number of CF records.", 0, 0, 0x01B1, 1},
        {"CONDFMT counting 2 with 1 CF", CondFmt(2, {Ref8(0, 0, 0, 0)}) + CF(1, 3, 0, 0, "", PtgInt(1)),
         "Excpected record missing: CF", 0, 0, 0x01B0, 1},
        {"CONDFMT ranges run past it", Rec(0x01B0, U16(1) + U16(0) + Ref8(0, 0, 0, 0) + U16(9) + Ref8(0, 0, 0, 0)) +
                                           CF(1, 3, 0, 0, "", PtgInt(1)),
         "runs past the end", 0, 0, 0x01B1, 1},
        {"CF font block cut short", CondFmt(1, {Ref8(0, 0, 0, 0)}) + CF(1, 3, 0x04000000, 0, std::string(50, 'x'), ""),
         "The font block runs past the end", 0, 0, 0x01B1, 1},
        {"CF formula cut short",
         CondFmt(1, {Ref8(0, 0, 0, 0)}) + Rec(0x01B1, std::string{1, 3} + U16(30) + U16(0) + U32(0) + U16(0) + "ab"),
         "Formula 1 runs past the end", 0, 0, 0x01B1, 1},
        {"CF number block size below 2", CondFmt(1, {Ref8(0, 0, 0, 0)}) + CF(1, 3, 0x02000000, 1, U16(1), ""),
         "gives its size as 1", 0, 0, 0x01B0, 1},
        {"CF beyond the CONDFMT's count", CondFmt(1, {Ref8(0, 0, 0, 0)}) + CF(1, 3, 0, 0, "", PtgInt(1)) +
                                              CF(1, 3, 0, 0, "", PtgInt(2)),
         "beyond the count", 0, 1, 0x01B1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoad l(Book(c.Body));
        // A fatal assertion ends the whole test, so the cases after one that throws are not run.
        ASSERT_EQ(l.Error, "");
        // Searching for an empty string succeeds in any text, so a case without a warning has to
        // be compared for equality instead.
        if (*c.Warning)
            EXPECT_NE(l.Warnings().find(c.Warning), std::string::npos) << l.Warnings();
        else
            EXPECT_EQ(l.Warnings(), "");
        EXPECT_EQ(l.Sheet().DataValidations().Count(), c.Validations);
        EXPECT_EQ(l.Sheet().ConditionalFormats().Count(), c.Formats);
        if (c.RawId)
            EXPECT_EQ(l.RawCount(c.RawId), c.RawCount);
        EXPECT_EQ(l.Num(0, 0), 1);
        EXPECT_EQ(l.Num(0, 99), 2);
    }
}

TEST(XLSReadPeriphery, AutoFiltersRead)
{
    // The value is four filler bytes, the character count 3 and three more bytes of padding. The
    // characters themselves are not in the condition but behind both conditions of the record.
    const std::string text = Doper(6, 2, std::string(4, '\0') + '\x03' + std::string(3, '\0'));
    const std::string text2 = Doper(6, 5, std::string(4, '\0') + '\x02' + std::string(3, '\0'));
    // The texts of both conditions follow one another, each led by a flag byte: 0 for 8-bit
    // characters, 1 for UTF-16. "Eas" takes 1 + 3 = 4 bytes and "We" 1 + 2 * 2 = 5.
    auto autoFilter = [](uint16_t entry, const std::string& d1, const std::string& d2, const std::string& texts) {
        return Rec(0x009E, U16(entry) + U16(0) + d1 + d2 + texts);
    };
    // In this packed number bit 1 marks an integer held in the upper 30 bits, so 1000 is stored as
    // 4002. It fills 4 of the 8 value bytes.
    const std::string rk = Doper(2, 4, U32((1000u << 2) | 2) + U32(0));
    const std::string ieee = Doper(4, 3, F64(8000.5));
    // Entries 2 then 0: the list holds empty, empty, entry 2, entry 0.
    TLoad l(Book(Rec(0x009B) + Rec(0x009D, U16(3)) +
                 autoFilter(2, text, text2, std::string("\0Eas", 4) + std::string("\x01W\0e\0", 5)) +
                 autoFilter(0, rk, ieee, "") + autoFilter(1, Doper(0x0C, 2), Doper(8, 2, U16(0x0100) + U32(0) + U16(0)), "")));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Warnings(), "");
    const TAutoFilters& af = l.Sheet().AutoFilters();
    EXPECT_EQ(af.Arrows(), 3);
    // Entry 2 arrives first, so two null items are put before it to bring it to index 2. Entries 0
    // and 1 come later and are appended at 3 and 4. An index is therefore not a column entry, and
    // items may be null.
    ASSERT_EQ(af.Count(), 5);
    EXPECT_EQ(af.GetItems(0), nullptr);
    EXPECT_EQ(af.GetItems(1), nullptr);
    const TAutoFilter* t = af.GetItems(2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ColumnEntry, 2);
    EXPECT_EQ(t->Condition1.Kind, afkText);
    EXPECT_EQ(t->Condition1.Text, "Eas");
    EXPECT_EQ(t->Condition1.Comparison, 2);
    EXPECT_EQ(t->Condition2.Text, "We"); // after the first text's flag byte and characters
    EXPECT_EQ(t->Condition2.Comparison, 5);
    const TAutoFilter* n = af.GetItems(3);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Condition1.Kind, afkNumber);
    EXPECT_EQ(n->Condition1.Number, 1000);
    EXPECT_EQ(n->Condition2.Number, 8000.5);
    const TAutoFilter* b = af.GetItems(4);
    EXPECT_EQ(b->Condition1.Kind, afkNone);
    EXPECT_EQ(b->Condition1.Comparison, 2); // kept for every type
    EXPECT_EQ(b->Condition2.Kind, afkBoolean);
    EXPECT_EQ(b->Condition2.BoolErr, 1);
    EXPECT_EQ(l.RawCount(0x009E), 0);

    // FILTERMODE without AUTOFILTERINFO: 0 arrows; a text cut short: a warning, the
    // records kept raw, the cells loaded.
    TLoad bare(Book(Rec(0x009B) + autoFilter(0, rk, Doper(0, 0), "")));
    EXPECT_EQ(bare.Warnings(), "");
    EXPECT_EQ(bare.Sheet().AutoFilters().Arrows(), 0);
    EXPECT_EQ(bare.Sheet().AutoFilters().Count(), 1);
    // The condition counts 3 characters, but only the flag byte and "E" follow.
    TLoad cut(Book(Rec(0x009D, U16(2)) + autoFilter(0, text, Doper(0, 0), std::string("\0E", 2))));
    EXPECT_NE(cut.Warnings().find("A condition's text runs past the end"), std::string::npos) << cut.Warnings();
    EXPECT_EQ(cut.Sheet().AutoFilters().Count(), 0);
    EXPECT_EQ(cut.RawCount(0x009D), 1);
    EXPECT_EQ(cut.RawCount(0x009E), 1);
    EXPECT_EQ(cut.Num(0, 99), 2);
    // The record ends after its entry word, before the flags and the conditions.
    TLoad shortRec(Book(Rec(0x009D, U16(1)) + Rec(0x009E, U16(0))));
    EXPECT_NE(shortRec.Warnings().find("runs past the end"), std::string::npos);
    EXPECT_EQ(shortRec.Num(0, 0), 1);
}

TEST(XLSReadPeriphery, CondFmtBlockProperties)
{
    TCondFmtFont font;
    EXPECT_EQ(font.GetHeight20(), 0);
    EXPECT_EQ(font.GetColor(), 64);
    EXPECT_FALSE(font.Assigned());
    font.SetFontStyle(FontStyleBit(xfsBold) | FontStyleBit(xfsItalic));
    // One style call writes several places of the block: the weight at 72, the italic bit at 68
    // and the word at 88.
    EXPECT_EQ(font.Data()[72] | (font.Data()[73] << 8), 700);
    EXPECT_EQ(font.Data()[68], 0x02);
    EXPECT_EQ(font.Data()[88], 0x98);
    EXPECT_TRUE(font.Assigned());
    font.SetColor(64);
    EXPECT_EQ(font.GetColor(), 64);
    font.SetColor(200);
    // Colours are cut to 7 bits: 200 comes back as 72.
    EXPECT_EQ(font.GetColor(), 200 & 0x7F);
    // A height of 0 takes back the assigned state, although the style and colour set above were
    // not reset.
    font.SetHeight20(0);
    EXPECT_FALSE(font.Assigned());
    font.SetUnderline(xulDoubleAccount);
    EXPECT_EQ(font.Data()[76], 0x22);
    EXPECT_EQ(font.Data()[96], 0);

    TCondFmtBorder border;
    // All four sides are filled first, so a top style written over a neighbour would show in the
    // checks that follow.
    for (int side = 0; side < 4; ++side)
        border.SetStyle(side, 5);
    border.SetTopStyle(2);
    EXPECT_EQ(border.GetTopStyle(), 2);
    EXPECT_EQ(border.GetLeftStyle(), 5);
    EXPECT_EQ(border.GetRightStyle(), 5);
    EXPECT_EQ(border.GetBottomStyle(), 5);
    const auto colours = [&] {
        uint32_t c;
        std::memcpy(&c, border.Data().data() + 2, 4);
        return c;
    };
    const uint32_t before = colours();
    border.SetTopColor(10);
    EXPECT_EQ(border.GetTopColor(), 10);
    // The top colour lies in bits 16 to 22. Masking them out of both values shows that the other
    // colours were not touched.
    EXPECT_EQ(colours() & ~(0x7Fu << 16), before & ~(0x7Fu << 16));
    border.SetStyle(0, 0);
    EXPECT_FALSE(border.LeftSet);

    TCondFmtPattern pattern;
    EXPECT_EQ(pattern.GetBackColor(), 64);
    pattern.SetBackColor(12);
    EXPECT_TRUE(pattern.BackColorSet);
    // Setting 64 means unsetting: the flag is cleared and the stored bits become 0, not 64.
    pattern.SetBackColor(64);
    EXPECT_FALSE(pattern.BackColorSet);
    EXPECT_EQ(pattern.Data()[2] & 0x7F, 0);
    pattern.SetFillPattern(1);
    EXPECT_TRUE(pattern.PatternSet);

    TCondFmtData d(nullptr);
    d.SetFormulaTokens(1, nullptr, 0);
    EXPECT_EQ(d.GetFormula1(), "");
    TConditionalFormat f(nullptr), g(nullptr);
    f.Areas().AddArea(1, 2, 3, 4);
    f.Condition(2).SetCompOperator(coLess);
    g.Assign(f);
    EXPECT_EQ(g.Condition(2).GetCompOperator(), coLess);
    EXPECT_EQ(g.Areas().Count(), 1);
}

namespace {

// A NAME record: options, name (8-bit), sheet (0 workbook-wide, else number + 1), tokens.
std::string Name(uint16_t options, const std::string& name, uint16_t itab, const std::string& ptgs)
{
    // The name's length takes one byte and, like the size of the tokens, stands well ahead of what
    // it measures.
    return Rec(0x0018, U16(options) + '\0' + char(name.size()) + U16(uint16_t(ptgs.size())) + U16(0) + U16(itab) +
                           std::string(4, '\0') + '\0' + name + ptgs);
}

std::string Ref3d(uint16_t ixti, uint16_t row, uint16_t col) { return '\x3A' + U16(ixti) + U16(row) + U16(col); }

// Sheets "S1" (with the body) and "Data"; EXTERNSHEET entry 0 is "Data"; names
// "Rate" (Data!$A$1) and S1's _FilterDatabase.
std::string TwoSheetBook(const std::string& body)
{
    // The record's length does not depend on the offset in it, so it can be measured with 0 before
    // the real offset is known.
    auto sheet = [](const std::string& name, size_t at) {
        return Rec(0x0085, U32(uint32_t(at)) + '\0' + '\0' + char(name.size()) + '\0' + name);
    };
    // The EXTERNSHEET entry names book 0 and sheets 1 to 1, counted from zero, which is "Data". In
    // the second NAME the sheet number 1 counts from one and so means S1.
    const std::string rest = Rec(0x01AE, U16(2) + U16(0x0401)) + Rec(0x0017, U16(1) + U16(0) + U16(1) + U16(1)) +
                             Name(0, "Rate", 0, Ref3d(0, 0, 0)) + Name(0x0021, std::string(1, '\x0D'), 1, Ref3d(0, 0, 0)) +
                             Rec(0x000A);
    const std::string first = Bof(0x0010) + Number(0, 0, 1) + body + Number(99, 0, 2) + Rec(0x000A);
    // The sheet list gives each substream's offset, as writers do.
    const size_t at = Bof(0x0005).size() + sheet("S1", 0).size() + sheet("Data", 0).size() + rest.size();
    return Bof(0x0005) + sheet("S1", at) + sheet("Data", at + first.size()) + rest + first + Bof(0x0010) + Rec(0x000A);
}

} // namespace

TEST(XLSReadPeriphery, RuleFormulasResolveNamesAndSheets)
{
    const std::string name = std::string("\x23", 1) + U16(1) + U16(0); // ptgName, the first NAME
    const std::string b2 = Ref3d(0, 1, 1);                              // Data!$B$2
    TLoad l(TwoSheetBook(DVAL(1) + DV(0x00000001, name, b2, Ref8(1, 9, 3, 3), 1) +
                         CondFmt(1, {Ref8(1, 20, 4, 4)}) + CF(2, 0, 0x003FFFFF, 0, "", name + b2 + '\x03') +
                         Rec(0x009D, U16(1))));
    ASSERT_EQ(l.Error, "");
    EXPECT_EQ(l.Warnings(), "");
    ASSERT_EQ(l.Sheet().DataValidations().Count(), 1);
    TDataValidation& v = *l.Sheet().DataValidations()[0];
    EXPECT_EQ(v.GetExpression1(), "Rate");
    EXPECT_EQ(v.GetExpression2(), "Data!$B$2");
    ASSERT_EQ(l.Sheet().ConditionalFormats().Count(), 1);
    TCondFmtData& c = l.Sheet().ConditionalFormats()[0]->Condition1();
    EXPECT_EQ(c.GetFormula1(), "Rate+Data!$B$2");
    // The autofilter found S1's _FilterDatabase name; the other sheet has none.
    TAutoFilters& af = l.Sheet().AutoFilters();
    ASSERT_NE(af.FilterDatabase(), nullptr);
    // SheetIndex holds the record's number, counted from one, while FindBuiltIn is asked with an
    // index from zero: 1 below is "Data", and 0 at the end of the test is S1.
    EXPECT_EQ(af.FilterDatabase()->SheetIndex, 1);
    EXPECT_EQ(l.Xls.Formulas().InternalNames().FindBuiltIn(0x0D, 1), nullptr);

    // Text to tokens to text, through the same handler: validations compile their
    // references with reference class, conditional formats with value class.
    for (const char* text : {"Rate*2", "Data!$B$2+1", "SUM(Data!$A$1:$B$3)>Rate", "$C$2", "AND(1>0,\"x\"=\"x\")"}) {
        SCOPED_TRACE(text);
        v.SetExpression1(text);
        EXPECT_EQ(v.GetExpression1(), text);
        v.SetExpression2(text);
        EXPECT_EQ(v.GetExpression2(), text);
        c.SetFormula2(text);
        EXPECT_EQ(c.GetFormula2(), text);
        // Bytes 4 and 5 of the fixed part are the second formula's size, as CF() lays it out. The
        // setter has to keep them in step with the tokens, or a reader would cut the formula
        // wrongly.
        EXPECT_EQ(c.Fixed()[4] | (c.Fixed()[5] << 8), int(c.Formula2Tokens().size()));
    }
    v.SetExpression1("Data!$B$2");
    EXPECT_EQ(v.Formula1(), std::vector<uint8_t>({0x3A, 0, 0, 1, 0, 1, 0})); // reference class
    c.SetFormula1("Data!$B$2");
    EXPECT_EQ(c.Formula1Tokens(), std::vector<uint8_t>({0x5A, 0, 0, 1, 0, 1, 0})); // value class
    // A list typed into the rule keeps its items apart with NUL characters.
    v.SetValidationType(vtList);
    v.SetExpression1("\"a,b\"");
    // Flag 1 makes this a text of three UTF-16 characters, the middle one a NUL in place of the
    // comma.
    EXPECT_EQ(v.Formula1(), std::vector<uint8_t>({0x17, 3, 1, 'a', 0, 0, 0, 'b', 0}));
    EXPECT_EQ(v.GetExpression1(), "\"a,b\"");
    // An empty text removes the formula; one that does not compile raises and
    // leaves the formula as it was.
    v.SetExpression2("");
    EXPECT_TRUE(v.Formula2().empty());
    c.SetFormula2(" ");
    EXPECT_EQ(c.GetFormula2(), "");
    EXPECT_EQ(c.Fixed()[4] | (c.Fixed()[5] << 8), 0);
    EXPECT_THROW(v.SetExpression1("1+"), std::runtime_error);
    EXPECT_EQ(v.GetExpression1(), "\"a,b\"");
    EXPECT_THROW(c.SetFormula1("SUM(("), std::runtime_error);
    EXPECT_EQ(c.GetFormula1(), "Data!$B$2");
    // A rule made outside a workbook has no handler to compile with.
    TDataValidations loose(nullptr, nullptr);
    EXPECT_THROW(loose.Add()->SetExpression1("1"), std::runtime_error);
    TConditionalFormats looseCF(nullptr, nullptr);
    EXPECT_THROW(looseCF.Add()->Condition1().SetFormula1("1"), std::runtime_error);

    // Clearing the filters deletes the sheet's _FilterDatabase name.
    const int32_t names = l.Xls.Formulas().InternalNames().Count();
    af.Clear();
    EXPECT_EQ(af.FilterDatabase(), nullptr);
    // Exactly one name may go: "Rate" belongs to the whole workbook and has to stay.
    EXPECT_EQ(l.Xls.Formulas().InternalNames().Count(), names - 1);
    EXPECT_EQ(l.Xls.Formulas().InternalNames().FindBuiltIn(0x0D, 0), nullptr);
}
