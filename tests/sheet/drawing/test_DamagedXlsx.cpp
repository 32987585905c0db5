// Damaged xlsx workbooks: XML that is not well-formed fails the load with the
// reader's message (the part, the line, what was met), never a sheet read in
// part; a damaged part the cells do not need (a drawing, a chart, notes, a
// sheet's or drawing's relationships) costs only that part, with a warning.
// The workbooks come from tests/data/xlsx/make_damaged.py and, for the table
// of every part, from the chart tests' small workbook changed here.
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXLSZipArchive.h"
#include "sheet/xlsx/UXpgStream.h"

#include "sheet/xlsx/XlsxDump.h"
#include "sheet/xlsx/XlsxFixtures.h"
#include "sheet/xlsx/XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using xlsxtest::TLoaded;

class DamagedXlsx : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSheetDrawing(); }
};

std::string Damaged(const std::string& name) { return std::string(SL2_TEST_DATA_DIR) + "/xlsx/damaged/" + name; }

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The three worksheets whose tags do not nest, each with what the reader met.
const struct {
    const char* File;
    const char* Error;
    const char* Part = "xl/worksheets/sheet1.xml";
} kMalformedSheets[] = {
    {"ws_c_end_missing.xlsx", "`</row>` where `</c>` was expected (line 2, offset "},
    // Row 3 opens inside row 2, which is still open at the end of the rows.
    {"ws_row_end_missing.xlsx", "`</sheetData>` where `</row>` was expected (line 2, offset "},
    {"ws_c_end_extra.xlsx", "`</c>` where `</row>` was expected (line 2, offset "},
    // Start tags and references that are not well-formed, once read as if
    // the attribute or the text were right.
    {"ws_c_attr_dash.xlsx", "`\"` in the name of the attribute `t-` of `<c>`, where `=` was expected (line 2, offset 555)"},
    {"ws_c_attr_bare.xlsx", "The attribute `t` of `<c>` has no `=` and quoted value (line 2, offset 553)"},
    {"ws_c_quote_lost.xlsx",
     "A `<` in the value of the attribute `t` of `<c>` (is its closing quote lost?) (line 2, offset 558)"},
    {"sst_undefined_ref.xlsx", "The reference `&nbsp;` names an entity that is not declared (line 2, offset 221)",
     "xl/sharedStrings.xml"},
    {"ws_inline_undefined_ref.xlsx", "The reference `&nbsp;` names an entity that is not declared (line 2, offset 546)"},
};

// A worksheet that does not parse fails the load, naming the part: no sheet
// is kept with the rows read before the damage.
TEST_F(DamagedXlsx, MalformedWorksheetFailsTheLoad)
{
    for (const auto& c : kMalformedSheets) {
        SCOPED_TRACE(c.File);
        TLoaded wb;
        try {
            wb.LoadFile(Damaged(c.File));
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // The load names the file, the reader the part, the XML reader
            // the line and what it met.
            EXPECT_EQ(what.rfind("Can not read the workbook \"" + Damaged(c.File) + "\"\n", 0), 0u) << what;
            EXPECT_NE(what.find("\nError reading the xlsx package in part \"" + std::string(c.Part) + "\"\n"),
                      std::string::npos)
                << what;
            EXPECT_NE(what.find(c.Error), std::string::npos) << what;
        }
        EXPECT_EQ(wb.SheetCount(), 0);
    }
}

// sheetdump: a workbook that cannot be read exits 1 with the reason and
// writes no CSV; the others are dumped whole, with the reader's warnings.
TEST_F(DamagedXlsx, SheetdumpAsShown)
{
    const struct {
        const char* File;
        int Status;
        const char* Csv;   // Cells.csv, nullptr: none written
        const char* Err;   // in stderr
    } cases[] = {
        {"ws_c_end_missing.xlsx", 1, nullptr, kMalformedSheets[0].Error},
        {"ws_row_end_missing.xlsx", 1, nullptr, kMalformedSheets[1].Error},
        {"ws_c_end_extra.xlsx", 1, nullptr, kMalformedSheets[2].Error},
        {"ws_c_attr_dash.xlsx", 1, nullptr, kMalformedSheets[3].Error},
        {"ws_c_attr_bare.xlsx", 1, nullptr, kMalformedSheets[4].Error},
        {"ws_c_quote_lost.xlsx", 1, nullptr, kMalformedSheets[5].Error},
        {"sst_undefined_ref.xlsx", 1, nullptr, kMalformedSheets[6].Error},
        {"ws_inline_undefined_ref.xlsx", 1, nullptr, kMalformedSheets[7].Error},
        {"chart_rels_cut.xlsx", 0, "Name,Value\r\nn0,0\r\nn1,1.5\r\nn2,3\r\nn3,4.5\r\n",
         "sheetdump: warning: Sheet \"Cells\": the drawing \"xl/drawings/drawing1.xml\": the chart "
         "\"xl/charts/chart1.xml\" is left out: its relationships part \"xl/charts/_rels/chart1.xml.rels\" can not be read"},
        {"drawing_rels_cut.xlsx", 0, "Name,Value\r\nn0,0\r\nn1,1.5\r\nn2,3\r\nn3,4.5\r\n",
         "sheetdump: warning: Sheet \"Cells\": the drawing \"rId1\" can not be read and is left out: "
         "xl/drawings/drawing1.xml: its relationships part \"xl/drawings/_rels/drawing1.xml.rels\" can not be read"},
        {"inline_is_empty.xlsx", 0, "Name,Value,,\r\nn0,0,kept,kept too\r\nn1,1.5,,\r\nn2,3,,\r\nn3,4.5,,\r\n",
         "sheetdump: warning: Sheet \"Cells\", cell C2: the inline string's text element (is) holds no text, only the "
         "value \"kept\"; it is kept as text"},
        {"date_9999.xlsx", 0,
         "Name,Value,,\r\nn0,0,9999-12-31T23:59:59.6,9999-12-31 23:59:59\r\nn1,1.5,,\r\nn2,3,,\r\nn3,4.5,,\r\n",
         "sheetdump: warning: Sheet \"Cells\", cell C2: the date \"9999-12-31T23:59:59.6\" lies after the last moment a "
         "date shows (9999-12-31 23:59:59); it is kept as text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        xlsxtest::TTempDir dir;
        const std::string out = dir.Path + "/out";
        std::filesystem::create_directories(out);
        const std::string err = xlsxtest::RunCommand(SL2_BIN_DIR "/sheetdump --as-shown " + Damaged(c.File) + " " + out +
                                                     " 2>&1 >/dev/null; echo \"exit=$?\"");
        EXPECT_NE(err.find("exit=" + std::to_string(c.Status) + "\n"), std::string::npos) << err;
        EXPECT_NE(err.find(c.Err), std::string::npos) << err;
        if (!c.Csv) {
            EXPECT_TRUE(std::filesystem::is_empty(out)) << "a CSV of a workbook that cannot be read";
            continue;
        }
        EXPECT_EQ(ReadFile(out + "/" + c.File + ".0.csv"), c.Csv);
    }
}

// --- malformed XML in every part the reader reads ---------------------------------

// The first end tag of the part changed as `how` says; false when the part
// has no end tag.
bool Unbalance(std::string& xml, const std::string& how)
{
    const size_t at = xml.find("</");
    const size_t gt = at == std::string::npos ? at : xml.find('>', at);
    if (gt == std::string::npos)
        return false;
    const std::string tag = xml.substr(at, gt + 1 - at);
    if (how == "end tag left out")
        xml.erase(at, tag.size());
    else if (how == "end tag twice")
        xml.insert(gt + 1, tag);
    else if (how == "end tag of another element")
        xml.replace(at, tag.size(), "</zz>");
    return true;
}

// The first attribute of the part (behind the XML declaration) changed as
// `how` says, or a reference put into its value or into the root's text;
// false when the part has no attribute.
bool DamageStartTag(std::string& xml, const std::string& how)
{
    const size_t decl = xml.compare(0, 5, "<?xml") == 0 ? xml.find("?>") + 2 : 0;
    size_t root = decl;
    while ((root = xml.find('<', root)) != std::string::npos && (xml[root + 1] == '?' || xml[root + 1] == '!'))
        ++root;
    const size_t eq = xml.find("=\"", decl);
    if (eq == std::string::npos || root == std::string::npos)
        return false;
    size_t nameStart = eq;
    while (nameStart > 0 && xml[nameStart - 1] != ' ' && xml[nameStart - 1] != '\n' && xml[nameStart - 1] != '\t')
        --nameStart;
    const std::string name = xml.substr(nameStart, eq - nameStart);
    const size_t vs = eq + 2;
    const size_t ve = xml.find('"', vs); // the closing quote
    const std::string value = xml.substr(vs, ve - vs);
    const auto put = [&](const std::string& attribute) { xml.replace(nameStart, ve + 1 - nameStart, attribute); };
    if (how == "`=` missing")
        put(name + " \"" + value + "\"");
    else if (how == "`=` changed to `-`")
        put(name + "-\"" + value + "\"");
    else if (how == "attribute name alone")
        put(name);
    else if (how == "`=` doubled")
        put(name + "==\"" + value + "\"");
    else if (how == "value unquoted")
        put(name + "=" + value);
    else if (how == "opening quote lost")
        put(name + "=" + value + "\"");
    else if (how == "closing quote lost")
        put(name + "=\"" + value);
    else if (how == "bad byte in the attribute name")
        put(name.substr(0, 1) + "!" + name.substr(1) + "=\"" + value + "\"");
    else if (how == "attribute twice")
        put(name + "=\"" + value + "\" " + name + "=\"" + value + "\"");
    else if (how == "stray byte after the attribute")
        put(name + "=\"" + value + "\" !");
    else if (how == "no white space before the next attribute")
        put(name + "=\"" + value + "\"zz=\"1\"");
    else if (how == "`<` in the value")
        put(name + "=\"<" + value + "\"");
    else if (how.rfind("value with ", 0) == 0)
        put(name + "=\"" + how.substr(11) + value + "\"");
    else if (how.rfind("root text with ", 0) == 0)
        xml.insert(xml.find('>', root) + 1, how.substr(15));
    else if (how == "text before the root")
        xml.insert(root, "zz");
    else
        return false;
    return true;
}

const std::vector<std::string> kDamages = {
    "end tag left out", "end tag twice", "end tag of another element", "cut in half", "second root",
    "text after the root",
    // Start tags and attributes.
    "`=` missing", "`=` changed to `-`", "attribute name alone", "`=` doubled", "value unquoted",
    "opening quote lost", "closing quote lost", "bad byte in the attribute name", "attribute twice",
    "stray byte after the attribute", "no white space before the next attribute", "`<` in the value",
    // References, in an attribute value and in text.
    "value with &nbsp;", "value with &", "value with &amp", "value with &#xZZ;", "value with &#;",
    "value with &#1;", "value with &#xD800;", "value with &#x110000;", "root text with &nbsp;",
    "root text with &", "root text with &#xFFFE;", "root text with &#12a;",
    // Before the root.
    "text before the root"};

// The chart tests' small workbook with notes on A1 and a style part for the
// chart, so that every kind of part the reader reads is there.
std::vector<std::pair<std::string, std::string>> BaseParts()
{
    TXpgFileStream fs(std::string(SL2_TEST_DATA_DIR) + "/chart/hostile_base.xlsx");
    TXLSZipArchive zip;
    zip.OpenRead(fs);
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 0; i < zip.GetCount(); ++i)
        parts.emplace_back(zip.GetItems(i).GetFileName(), zip.GetItems(i).Extract());
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    for (auto& [name, data] : parts) {
        if (name == "xl/worksheets/_rels/sheet1.xml.rels")
            data.insert(data.find("</Relationships>"),
                        "<Relationship Id=\"rId2\" Type=\"" + rel + "comments\" Target=\"../comments1.xml\"/>");
    }
    parts.emplace_back("xl/comments1.xml",
                       "<comments " + std::string(xlsxtest::SmlNamespaces()) + "><authors><author>a</author></authors>"
                       "<commentList><comment ref=\"A1\" authorId=\"0\"><text><t>note</t></text></comment></commentList>"
                       "</comments>");
    parts.emplace_back("xl/charts/_rels/chart1.xml.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.microsoft.com/office/2011/relationships/chartStyle\" "
                       "Target=\"style1.xml\"/></Relationships>");
    parts.emplace_back("xl/charts/style1.xml",
                       "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" id=\"201\">"
                       "<cs:axisTitle><cs:lnRef idx=\"0\"/></cs:axisTitle></cs:chartStyle>");
    return parts;
}

std::string Package(std::vector<std::pair<std::string, std::string>> parts, const std::string& part,
                    const std::string& how, bool& applicable)
{
    applicable = true;
    for (auto& [name, data] : parts) {
        if (name != part)
            continue;
        if (how == "cut in half")
            data.resize(data.size() / 2);
        else if (how == "second root")
            data += "<zz/>";
        else if (how == "text after the root")
            data += "zz";
        else if (how.rfind("end tag", 0) == 0)
            applicable = Unbalance(data, how);
        else
            applicable = DamageStartTag(data, how);
    }
    return xlsxtest::StoredPackage(parts);
}

// Every part with every damage: a part the cells depend on (the package's and
// the workbook's relationships, the workbook, the worksheet, its shared
// strings and styles) fails the load naming the part; any other costs only
// itself (or, for relationships, the parts they name) with warnings, and the
// cells are read whole. The outcome of each is recorded as a test property.
TEST_F(DamagedXlsx, MalformedXmlInEveryPart)
{
    const auto parts = BaseParts();
    TLoaded base;
    {
        bool applicable;
        const std::string pkg = Package(parts, "", "", applicable);
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        base.LoadStream(s);
    }
    ASSERT_EQ(base.Warnings, std::vector<std::string>());
    ASSERT_EQ(base.GetSheet(0).Comments.Count(), 1);
    const std::string cells = xlsxtest::DumpSheet(base.Book, base.GetSheet(0));
    const struct {
        const char* Part;
        bool Fatal;
        const char* Named; // in the error or in a warning
    } kParts[] = {
        {"_rels/.rels", true, "_rels/.rels"},
        {"xl/_rels/workbook.xml.rels", true, "xl/_rels/workbook.xml.rels"},
        {"xl/workbook.xml", true, "xl/workbook.xml"},
        {"xl/worksheets/sheet1.xml", true, "xl/worksheets/sheet1.xml"},
        {"xl/sharedStrings.xml", true, "xl/sharedStrings.xml"},
        {"xl/styles.xml", true, "xl/styles.xml"},
        {"xl/worksheets/_rels/sheet1.xml.rels", false, "xl/worksheets/_rels/sheet1.xml.rels"},
        {"xl/drawings/_rels/drawing1.xml.rels", false, "xl/drawings/_rels/drawing1.xml.rels"},
        {"xl/charts/_rels/chart1.xml.rels", false, "xl/charts/_rels/chart1.xml.rels"},
        {"xl/comments1.xml", false, "comments"},
        {"xl/drawings/drawing1.xml", false, "xl/drawings/drawing1.xml"},
        {"xl/charts/chart1.xml", false, "xl/charts/chart1.xml"},
        {"xl/charts/style1.xml", false, "xl/charts/style1.xml"},
        {"docProps/core.xml", false, "core properties"},
        {"[Content_Types].xml", true, "[Content_Types].xml"},
        // The extended properties are never read: their damage changes nothing.
        {"docProps/app.xml", false, nullptr},
    };
    for (const auto& p : kParts) {
        for (const std::string& how : kDamages) {
            SCOPED_TRACE(std::string(p.Part) + ": " + how);
            bool applicable;
            const std::string pkg = Package(parts, p.Part, how, applicable);
            if (!applicable)
                continue;
            TLoaded wb;
            TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
            std::string outcome;
            try {
                wb.LoadStream(s);
                outcome = "loaded";
                for (const std::string& w : wb.Warnings)
                    outcome += "; warning: " + w;
                EXPECT_FALSE(p.Fatal) << outcome;
                EXPECT_EQ(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(0)), cells);
                if (!p.Named) {
                    EXPECT_EQ(wb.Warnings, std::vector<std::string>());
                    continue;
                }
                ASSERT_FALSE(wb.Warnings.empty());
                bool named = false;
                for (const std::string& w : wb.Warnings)
                    named = named || w.find(p.Named) != std::string::npos;
                EXPECT_TRUE(named) << outcome;
            } catch (const std::exception& e) {
                outcome = std::string("error: ") + e.what();
                EXPECT_TRUE(p.Fatal) << outcome;
                EXPECT_NE(outcome.find(p.Named ? p.Named : "(never)"), std::string::npos) << outcome;
                EXPECT_NE(outcome.find("(line "), std::string::npos) << outcome;
                EXPECT_EQ(wb.SheetCount(), 0);
            }
            for (char& ch : outcome)
                if (ch == '\n')
                    ch = ' ';
            RecordProperty(std::string(p.Part) + " | " + how, outcome);
        }
    }
}

} // namespace
