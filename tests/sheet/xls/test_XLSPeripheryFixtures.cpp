// Validations, conditional formats and autofilters of real workbooks: a
// LibreOffice BIFF8 fixture against openpyxl's reading of LibreOffice's xlsx
// conversion of it (lo_periphery.expected.tsv, written by make_periphery.py), and
// every corpus workbook holding such records read without a warning of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sheet/model/Xc12Manager5.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/XLSRecordWalk.h"
#include "sheet/xls/XlsTestUtil.h"
#include "sheet/xls/formula/XLSFormulaTypes.h"

using namespace xlstest;

namespace {

// Loads one workbook in its constructor and keeps the outcome for the tests. The members must stay
// in this order: Book takes the address of Errors and Xls that of Book, and members are built from
// top to bottom and destroyed in reverse.
struct TLoad {
    TXLSErrorManager Errors;
    TXc12Manager Book{&Errors};
    TBIFF5 Xls{&Book};
    std::string Error;

    TLoad(const std::string& file, const std::string& password = "")
    {
        // Password and file name have to be set before the load, which is given no stream of its
        // own. An exception becomes text in Error, so a test can name the failure, and the
        // warnings gathered so far stay readable.
        Book.Password = password;
        Xls.SetFilename(file);
        try {
            Xls.LoadFromStream(nullptr);
        } catch (const std::exception& e) {
            Error = e.what();
        }
    }
};

// Splits a line at its tabs and keeps empty fields: "a\t\tb" gives three, and an empty line gives
// one empty field. The result therefore has at least one element, which the callers' f[0] and
// f.back() rely on.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        const size_t t = line.find('\t', start);
        f.push_back(line.substr(start, t == std::string::npos ? std::string::npos : t - start));
        if (t == std::string::npos)
            return f;
        start = t + 1;
    }
}

// Writes the areas as text sorted by string, so the order in which they are stored does not
// matter. The order is textual, "B10" before "B2", and an area of one cell is written without a
// colon.
std::string Ranges(const TBaseCellAreas97& areas)
{
    std::vector<std::string> r;
    for (int32_t i = 0; i < areas.Count(); ++i) {
        const TCellArea97& a = *areas[i];
        std::string s = XLSCellText(a.Col1, a.Row1, false, false);
        if (a.Col1 != a.Col2 || a.Row1 != a.Row2)
            s += ":" + XLSCellText(a.Col2, a.Row2, false, false);
        r.push_back(s);
    }
    std::sort(r.begin(), r.end());
    std::string out;
    for (const auto& s : r)
        out += (out.empty() ? "" : " ") + s;
    return out;
}

// Indexed from 0 by validation operators. Conditional formats count the same list from 1, so their
// operator is lowered by one before the lookup: 5 becomes index 4, "greaterThan".
const char* const kOperators[8] = {"between",  "notBetween", "equal",  "notEqual", "greaterThan",
                                   "lessThan", "greaterThanOrEqual", "lessThanOrEqual"};

std::string DVType(TValidationType t)
{
    static const char* const names[8] = {"", "whole", "decimal", "list", "date", "time", "textLength", "custom"};
    return names[t & 7];
}

// Autofilter codes have an order of their own and can't share kOperators: 1 is "lessThan" here but
// "notBetween" there.
std::string FilterOp(uint8_t c)
{
    static const char* const names[7] = {"", "lessThan", "equal", "lessThanOrEqual", "greaterThan", "notEqual",
                                         "greaterThanOrEqual"};
    return c < 7 ? names[c] : "?";
}

// Any kind other than text is printed from Number. Fifteen digits give the short form of a decimal
// value, 0.1 as "0.1" and 10.0 as "10", where seventeen would show binary rounding.
std::string Value(const TAutoFilterCondition& c)
{
    if (c.Kind == afkText)
        return c.Text;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", c.Number);
    return buf;
}

} // namespace

// Turns the model into lines of the expected file's tab-separated layout and compares the two as
// multisets: the order of rules is free, but a rule that is missing or doubled shows.
TEST(XLSPeripheryFixtures, LibreOfficeWorkbookEqualsOpenpyxlReading)
{
    TLoad l(Fixture("periphery/lo_periphery.xls"));
    ASSERT_EQ(l.Error, "");
    for (const auto& w : l.Xls.Warnings)
        ADD_FAILURE() << "warning: " << w;
    TSheet& sheet = *l.Xls.GetSheet(0);
    std::multiset<std::string> ours, theirs;
    for (int32_t i = 0; i < sheet.DataValidations().Count(); ++i) {
        const TDataValidation& v = *sheet.DataValidations()[i];
        static const char* const styles[3] = {"stop", "warning", "information"};
        const std::string f2 = v.GetExpression2(); // LibreOffice writes "0" where a rule needs none
        // The order of the fields must match the DV lines of the expected file, as whole lines are
        // compared.
        ours.insert("DV\t" + Ranges(v.Areas()) + "\t" + DVType(v.GetValidationType()) + "\t" +
                    kOperators[v.GetValidationOperator() & 7] + "\t" + v.GetExpression1() + "\t" + f2 + "\t" +
                    v.InputTitle + "\t" + v.InputMsg + "\t" + v.ErrorTitle + "\t" + v.ErrorMsg + "\t" +
                    styles[v.GetValidationStyle() % 3] + "\t" + ((v.RawFlags() & 0x100) ? "1" : "0"));
    }
    for (int32_t i = 0; i < sheet.ConditionalFormats().Count(); ++i) {
        const TConditionalFormat& f = *sheet.ConditionalFormats()[i];
        // Conditions are numbered from 1. Each gives a line of its own that repeats the ranges of
        // its format.
        for (int c = 1; c <= f.ConditionCount; ++c) {
            const TCondFmtData& d = f.Condition(c);
            std::string formulas = d.GetFormula1();
            if (!d.GetFormula2().empty())
                formulas += "|" + d.GetFormula2();
            // The font style is read only when the condition assigns a font; without one, bold and
            // italic count as "0".
            const bool bold = d.FmtFont().Assigned() && (d.FmtFont().GetFontStyle() & FontStyleBit(xfsBold));
            const bool italic = d.FmtFont().Assigned() && (d.FmtFont().GetFontStyle() & FontStyleBit(xfsItalic));
            static const char* const borders[8] = {"", "thin", "medium", "dashed", "dotted", "thick", "double", "hair"};
            // Only the left edge stands for the border. An edge that is not set becomes 0, which
            // has the empty name.
            const uint8_t left = d.FmtBorder().LeftSet ? d.FmtBorder().GetLeftStyle() : 0;
            // The closing tab makes an empty last field, the counterpart of the fill field that is
            // blanked in the expected CF lines.
            ours.insert("CF\t" + Ranges(f.Areas()) + "\t" + (d.GetCompareCell() ? "cellIs" : "expression") + "\t" +
                        (d.GetCompareCell() ? kOperators[(d.GetCompOperator() - 1) & 7] : "") + "\t" + formulas +
                        "\t" + (bold ? "1" : "0") + "\t" + (italic ? "1" : "0") + "\t" +
                        (left < 8 ? borders[left] : "?") + "\t");
        }
    }
    const TAutoFilters& af = sheet.AutoFilters();
    for (int32_t i = 0; i < af.Count(); ++i) {
        const TAutoFilter* f = af.GetItems(i);
        if (!f)
            continue;
        std::string line = "AFC\t" + std::to_string(f->ColumnEntry) + "\t" + ((f->Options & 3) == 1 ? "or" : "and");
        // An unused condition adds no field, so a line has three fields plus one for each
        // condition in use. The "or" or "and" is written even when there is just one.
        for (const TAutoFilterCondition* c : {&f->Condition1, &f->Condition2})
            if (c->Kind != afkNone)
                line += "\t" + FilterOp(c->Comparison) + " " + Value(*c);
        ours.insert(line);
    }
    int32_t arrowsExpected = -1;
    for (const std::string& line : SplitLines(ReadFile(Fixture("periphery/lo_periphery.expected.tsv")))) {
        std::vector<std::string> f = Fields(line);
        if (f[0] == "AF") {
            // The filtered range's width is the number of drop-down arrows.
            const size_t colon = f[1].find(':');
            // The subtraction of letters holds for columns of one letter: "A1:C9" gives 'C' - 'A'
            // + 1 = 3. The line only sets this number and does not join the compared set.
            arrowsExpected = f[1][colon + 1] - f[1][0] + 1;
            continue;
        }
        if (f[0] == "CF")
            f.back() = ""; // fill kinds are not compared: the xlsx conversion names none
        std::string joined;
        for (size_t i = 0; i < f.size(); ++i)
            joined += (i ? "\t" : "") + f[i];
        theirs.insert(joined);
    }
    EXPECT_EQ(af.Arrows(), arrowsExpected);
    // Both sets are joined into one text each, already sorted by the multiset, so a failure prints
    // as a difference of lines.
    std::string a, b;
    for (const auto& s : ours)
        a += s + "\n";
    for (const auto& s : theirs)
        b += s + "\n";
    EXPECT_EQ(a, b);
}

// A plain walk over the records tells which kinds a file holds, and the loaded model must then
// agree in both directions.
TEST(XLSPeripheryFixtures, CorpusWorkbooksReadTheirRecordsWithoutWarnings)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    int withDV = 0, withCF = 0, withAF = 0;
    for (const TCorpusFile& f : CorpusFiles("xls-BIFF8")) {
        bool dv = false, cf = false, af = false;
        try {
            TXLSRecordWalk walk;
            walk.Open(f.Path, f.Password.empty() ? nullptr : &f.Password);
            walk.Walk([&](const TXLSRecordWalk::TRecord& r) {
                dv = dv || r.Id == 0x01BE;
                cf = cf || r.Id == 0x01B1;
                af = af || r.Id == 0x009E;
            });
        } catch (const std::exception&) {
            // A file that the walk can't read is left out before it is counted.
            continue;
        }
        if (!dv && !cf && !af)
            continue;
        SCOPED_TRACE(f.Rel);
        // Adds 0 or 1, so these count workbooks and not records. It happens before the load, so
        // the workbook with the special case below is in the totals too.
        withDV += dv;
        withCF += cf;
        withAF += af;
        TLoad l(f.Path, f.Password);
        ASSERT_EQ(l.Error, "");
        // Written by a later Excel: its CONDFMT records count 5 rules, more than the
        // three conditions a BIFF8 conditional format holds; they are kept raw, warned.
        if (f.Rel == "fidelity/poi_56482.xls") {
            EXPECT_EQ(l.Xls.Warnings.size(), 5u);
            for (const auto& w : l.Xls.Warnings)
                EXPECT_NE(w.find("Bad number of CF records."), std::string::npos) << w;
            continue;
        }
        for (const auto& w : l.Xls.Warnings)
            EXPECT_TRUE(w.find("validation") == std::string::npos && w.find("conditional format") == std::string::npos &&
                        w.find("autofilter") == std::string::npos && w.find("CF record") == std::string::npos)
                << w;
        // Summed over all sheets because the walk does not tell sheets apart. Only presence is
        // compared: a record seen needs at least one object, and none seen needs zero.
        int32_t dvs = 0, cfs = 0, afs = 0;
        for (int32_t s = 0; s < l.Xls.Sheets().Count(); ++s) {
            dvs += l.Xls.GetSheet(s)->DataValidations().Count();
            cfs += l.Xls.GetSheet(s)->ConditionalFormats().Count();
            afs += l.Xls.GetSheet(s)->AutoFilters().Count();
        }
        EXPECT_EQ(dv, dvs > 0);
        EXPECT_EQ(cf, cfs > 0);
        EXPECT_EQ(af, afs > 0);
    }
    // The exact totals checked next also guard the skipping above: a workbook with such records
    // that could no longer be walked would lower a total instead of dropping out unnoticed.
    std::printf("corpus: %d workbooks with DV, %d with CF, %d with AUTOFILTER records\n", withDV, withCF, withAF);
    // robustness/poi_42464-ExpPtg-bad.xls holds DV records too, beside the 13 others.
    EXPECT_EQ(withDV, 14);
    EXPECT_EQ(withCF, 14);
    EXPECT_EQ(withAF, 2);
}

// Checks the same fixture through the command line tool. Its error output is dropped, so only
// standard output is compared, and the exit code is asserted before the text is looked at.
TEST(XLSPeripheryFixtures, XlsdumpShowsThem)
{
    const TRun dv = Sh(Xlsdump() + " --dv " + Quote(Fixture("periphery/lo_periphery.xls")) + " 2>/dev/null");
    ASSERT_EQ(dv.Code, 0);
    EXPECT_EQ(SplitLines(dv.Out).size(), 6u);
    EXPECT_NE(dv.Out.find("\"formula1\": \"Cap\""), std::string::npos) << dv.Out; // the defined name
    EXPECT_NE(dv.Out.find("\"formula1\": \"AND(H2>0,H2<100)\""), std::string::npos) << dv.Out;
    const TRun cf = Sh(Xlsdump() + " --cf " + Quote(Fixture("periphery/lo_periphery.xls")) + " 2>/dev/null");
    ASSERT_EQ(cf.Code, 0);
    EXPECT_NE(cf.Out.find("\"ranges\": [\"C2:C21\", \"E12:E14\"]"), std::string::npos) << cf.Out;
    const TRun af = Sh(Xlsdump() + " --filters " + Quote(Fixture("periphery/lo_periphery.xls")) + " 2>/dev/null");
    ASSERT_EQ(af.Code, 0);
    EXPECT_EQ(SplitLines(af.Out).front(), "{\"sheet\": 0, \"arrows\": 3}");
    const TRun vba = Sh(Xlsdump() + " --vba " + Quote(Fixture("periphery/vba_streamnames.xls")) + " 2>/dev/null");
    ASSERT_EQ(vba.Code, 0);
    const std::vector<std::string> lines = SplitLines(vba.Out);
    // One summary line and one for each of the two modules. This has to be an assertion that ends
    // the test, since the lines are indexed next.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "{\"present\": true, \"codepage\": 1251, \"modules\": 2, \"streams\": 5}");
    // Only the start of the line is compared, up to the opening quote of the digest, so the digest
    // itself is not fixed here.
    EXPECT_EQ(lines[1].rfind("{\"module\": \"Module1\", \"stream\": \"ModStream_A\", \"type\": 0, \"attributes\": "
                             "[\"VB_Name = \\\"Module1\\\"\"], \"lines\": 4, \"md5\": \"",
                             0),
              0u)
        << lines[1];
}
