// The worksheet periphery, chart sheets and dialog sheets as the xlsx reader
// loads them into the container: parity with openpyxl on generated fixtures
// and on the corpus, prefix independence, alternate content, the unknown-name
// audit and hostile worksheets.
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgStream.h"

#include "PeripheryDump.h"
#include "XlsxDump.h"
#include "XlsxFixtures.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// SL2_TEST_DATA_DIR has to expand to a string literal. Wrapping it in std::string first makes both
// plus signs string concatenation instead of pointer arithmetic.
std::string Fixture(const char* name) { return std::string(SL2_TEST_DATA_DIR) + "/xlsx/" + name; }

// Runs the Python script on the file and returns what it prints, in the same text form as Dump, so
// the two strings can be compared directly. The path goes in single quotes, which keeps blanks in
// corpus names intact, so it must hold no single quote itself. For a file openpyxl can't read, the
// output starts with "error" and a tab; the corpus tests look for that before they compare.
std::string Oracle(const std::string& file)
{
    return xlsxtest::RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/xlsx/periphery_oracle.py dump '" +
                                file + "'");
}

// Expects a book that is already loaded. Tests that also look at single sheets or warnings keep
// their own TLoaded and call this one, the others go through DumpFile.
std::string Dump(xlsxtest::TLoaded& l) { return xlsxtest::TPeripheryDump(l.Book).Run(); }

// Each call loads into a fresh container, so nothing carries over from one file to the next. An
// exception from the load passes to the caller; CorpusEqualsOpenpyxl relies on that to record a
// failed load.
std::string DumpFile(const std::string& file)
{
    xlsxtest::TLoaded l;
    l.LoadFile(file);
    return Dump(l);
}

// The first differing line of two dumps, for a readable failure.
std::string FirstDifference(const std::string& want, const std::string& got)
{
    auto a = xlsxtest::SplitLines(want), b = xlsxtest::SplitLines(got);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
        if (x != y)
            return "line " + std::to_string(i + 1) + "\n  openpyxl: " + x + "\n  model:    " + y;
    }
    // An empty result means that no line differs.
    return "";
}

TEST(XlsxPeriphery, FixturesEqualOpenpyxl)
{
    // periphery.xlsx: every periphery element (frozen and split panes with
    // several selections among them); chartsheet.xlsx: chart sheets with tab
    // colour, views and protection; lo_panes.xlsx: LibreOffice's save.
    for (const char* name : {"periphery.xlsx", "chartsheet.xlsx", "lo_panes.xlsx"}) {
        SCOPED_TRACE(name);
        // There is no way out for an "error" answer here, unlike in the corpus tests: openpyxl has
        // to read these fixtures, and if it can't, the comparison below fails.
        const std::string want = Oracle(Fixture(name));
        const std::string got = DumpFile(Fixture(name));
        // The streamed message is evaluated only when the check fails, so FirstDifference costs
        // nothing on a match.
        EXPECT_EQ(want, got) << FirstDifference(want, got);
    }
}

TEST(XlsxPeriphery, FixtureHoldsWhatItWasMadeWith)
{
    // Guards the fixture itself: the parity above means little if openpyxl
    // and the model agree on an empty sheet.
    const std::string d = DumpFile(Fixture("periphery.xlsx"));
    // The fragments are pieces of dump lines, with tabs between the fields, so a change of the
    // dump's layout has to be carried over here. EXPECT rather than ASSERT lets one run list every
    // fragment that is absent.
    for (const char* want : {"merge\tD4:F4", "target=https://example.com/a?b=1&c=2", "location='Other'!B3",
                             "state=frozen", "state=split", "sqref=D6:E7 E8 G10:H12", "top10\ttop=0", "custom\tand=1",
                             "type=whole", "type=list", "type=date", "type=textLength", "type=cellIs",
                             "type=expression", "colorScale", "dataBar", "iconSet=5Arrows", "orientation=landscape",
                             "fitToPage=1", "oddHeader=&CReport & Co", "rowbrk\tid=20", "password=DAA7",
                             "tab\trgb:FF00B050", "afsort\tref=A11:E29", "tooltip=goA there"})
        EXPECT_NE(d.find(want), std::string::npos) << want;
    const std::string c = DumpFile(Fixture("chartsheet.xlsx"));
    EXPECT_NE(c.find("csview\ttabSelected=1\tzoomScale=80\tworkbookViewId=0\tzoomToFit=1"), std::string::npos) << c;
    // LibreOffice writes its own view (a headless save keeps no split) and
    // its own page setup and margins.
    const std::string lo = DumpFile(Fixture("lo_panes.xlsx"));
    EXPECT_NE(lo.find("view\ttabSelected=1"), std::string::npos) << lo;
    EXPECT_NE(lo.find("header=0.511811023622047"), std::string::npos) << lo;
}

TEST(XlsxPeriphery, PrefixesDoNotMatter)
{
    // The worksheets rewritten with the main namespace under x: and the
    // relationship namespace under rel: dump as the plain file does.
    EXPECT_EQ(DumpFile(Fixture("periphery.xlsx")), DumpFile(Fixture("periphery_x.xlsx")));
}

TEST(XlsxPeriphery, ChartSheetsAreFlagged)
{
    xlsxtest::TLoaded l;
    l.LoadFile(Fixture("chartsheet.xlsx"));
    // Fatal, because the lines below index sheets 1 and 2.
    ASSERT_EQ(l.SheetCount(), 3);
    // The ordinary worksheet must stay unflagged; without this check a reader that flags every
    // sheet would pass.
    EXPECT_EQ(l.GetSheet(0).IsChartSheet, 0);
    EXPECT_EQ(l.GetSheet(1).IsChartSheet, 1);
    EXPECT_EQ(l.GetSheet(2).IsChartSheet, 1);
    EXPECT_EQ(l.GetSheet(1).SheetPr.CodeName, "ChartOne");
    EXPECT_EQ(l.GetSheet(1).SheetProtection.Objects, 1);
    // The corpus files with chart sheets: each is flagged and dumps as
    // openpyxl's wb.chartsheets gives it (tab colour, views, protection).
    if (!xlsxtest::HaveCorpus())
        GTEST_SKIP() << "corpus not found";
    // The fixture checks above have run by now, with or without the corpus; the skip covers only
    // these files.
    for (const char* f : {"fidelity/poi_chart_sheet.xlsx", "misc/calamine_any_sheets.xlsx", "fidelity/poi_47813.xlsx",
                          "fidelity/poi_SimpleScatterChart.xlsx", "misc/poi_56557.xlsx"}) {
        SCOPED_TRACE(f);
        const std::string path = std::string(SL2_CORPUS_DIR) + "/" + f;
        xlsxtest::TLoaded c;
        c.LoadFile(path);
        int charts = 0;
        // IsChartSheet is a 0 or 1 number, so the sum is the count of chart sheets.
        for (int32_t i = 0; i < c.SheetCount(); ++i)
            charts += c.GetSheet(i).IsChartSheet;
        EXPECT_GT(charts, 0);
        const std::string got = Dump(c), want = Oracle(path);
        // Finds the first chart sheet line in both dumps. The leading newline ties the match to
        // the start of a line, so the word inside a value doesn't count. Everything from there to
        // the end is compared; differences in the text before it are left to CorpusEqualsOpenpyxl.
        const size_t g = got.find("\nchartsheet\t"), w = want.find("\nchartsheet\t");
        ASSERT_NE(g, std::string::npos);
        // rfind with position 0 tests whether the text starts with the fragment. An error answer
        // has no chart sheet line, so w would be npos and substr would throw; for such a file only
        // the load and the flags are checked.
        if (want.rfind("error\t", 0) != 0) {
            EXPECT_EQ(want.substr(w), got.substr(g));
        }
    }
}

TEST(XlsxPeriphery, DialogSheetLoadsEmptyBesideIntactSheets)
{
    // The same workbook without and with the dialog sheet; the first serves as the reference for
    // the sheets that both hold.
    xlsxtest::TLoaded plain, with;
    plain.LoadFile(Fixture("periphery.xlsx"));
    with.LoadFile(Fixture("dialogsheet.xlsx"));
    ASSERT_EQ(with.SheetCount(), 3);
    EXPECT_EQ(with.GetSheet(2).Name, "Dialog1");
    // The dialog sheet keeps its place and name in the book but has no cells, and a Col1 of -1 is
    // what an area without cells shows.
    EXPECT_EQ(with.GetSheet(2).GetDimension().Col1, -1);
    EXPECT_EQ(with.GetSheet(2).MergedCells.Count(), 0);
    bool warned = false;
    std::string all;
    for (const auto& w : with.Warnings) {
        all += w + "\n";
        // The text is matched letter for letter, spelling included, so changing it here changes
        // what is checked. No warning of this load may contain it.
        EXPECT_EQ(w.find("excpected"), std::string::npos) << w;
        // One matching warning is enough; the others are gathered in the string above only for the
        // failure message.
        warned |= w.find("\"Dialog1\" is a dialogsheet part") != std::string::npos;
    }
    EXPECT_TRUE(warned) << all;
    // The other sheets are those of the file without the dialog sheet.
    const std::string a = Dump(plain), b = Dump(with);
    // The dialog sheet is the last of the three, so the longer dump has to begin with the whole of
    // the shorter one. What follows that prefix is not compared.
    EXPECT_EQ(b.substr(0, a.size()), a);
}

TEST(XlsxPeriphery, AlternateContentGivesOneObjectWithItsOwnId)
{
    xlsxtest::TLoaded l;
    l.LoadFile(Fixture("olealt.xlsx"));
    TXc12DataWorksheet& s = l.GetSheet(0);
    // Alternate content offers the same object more than once, as a choice and as a fallback.
    // Reading both branches would give a count of 2, and the index below needs at least one.
    ASSERT_EQ(s.OleObjects.Count(), 1);
    EXPECT_EQ(s.OleObjects[0]->RId, "rId3");
    EXPECT_EQ(s.OleObjects[0]->ProgId, "Package");
    EXPECT_EQ(s.OleObjects[0]->ShapeId, 1025);
    ASSERT_EQ(s.Controls.Count(), 1);
    EXPECT_EQ(s.Controls[0]->RId, "rId5");
    EXPECT_EQ(s.Controls[0]->Name, "Check Box 1");
}

// ---------------------------------------------------------------------------
// Corpus parity and the unknown-name audit

// Files whose dump differs from openpyxl's for a reason in the right column
// of periphery_known.tsv (file, reason); any other difference fails.
std::map<std::string, std::string> KnownDifferences()
{
    std::map<std::string, std::string> m;
    // If the table can't be opened, getline fails at once and the map stays empty, so every
    // difference then fails the corpus test.
    std::ifstream in(SL2_SOURCE_DIR "/tests/sheet/xlsx/periphery_known.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // A line without a tab is a file name with no reason: substr up to npos keeps the whole
        // line as the key. If a file is listed twice, the later reason replaces the earlier one.
        size_t tab = line.find('\t');
        m[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
    }
    return m;
}

TEST(XlsxPeriphery, CorpusEqualsOpenpyxl)
{
    if (!xlsxtest::HaveCorpus())
        GTEST_SKIP() << "corpus not found";
    // The keys must be spelled as CorpusXlsxFiles gives them, relative to the corpus directory.
    // Only the key is looked up; the reason is for the people who read the table.
    const auto known = KnownDifferences();
    int compared = 0, skipped = 0, differing = 0;
    for (const std::string& f : xlsxtest::CorpusXlsxFiles()) {
        const std::string path = std::string(SL2_CORPUS_DIR) + "/" + f;
        const std::string want = Oracle(path);
        // Decided before the model loads the file, so a file openpyxl refuses is neither loaded
        // nor counted as compared.
        if (want.rfind("error\t", 0) == 0) {
            ++skipped; // openpyxl cannot read it
            continue;
        }
        std::string got;
        try {
            got = DumpFile(path);
        } catch (const std::exception& e) {
            // A failed load becomes a text that doesn't match the dump, so it counts as a
            // difference instead of ending the run over the corpus. A listed file is therefore
            // accepted in this case too.
            got = std::string("load failed: ") + e.what();
        }
        ++compared;
        if (want == got)
            continue;
        // Counts listed and unlisted files alike, and both are part of the compared total. With
        // ten files, two of them unreadable for openpyxl and one differing, the line printed at
        // the end says 8 compared, 1 differing and 2 that openpyxl cannot read.
        ++differing;
        auto k = known.find(f);
        if (k == known.end())
            ADD_FAILURE() << f << ": " << FirstDifference(want, got);
    }
    std::cout << "periphery parity: " << compared << " compared, " << differing << " differing (all listed), "
              << skipped << " openpyxl cannot read\n";
}

TEST(XlsxPeriphery, UnknownNamesAreOnTheAllowList)
{
    if (!xlsxtest::HaveCorpus())
        GTEST_SKIP() << "corpus not found";
    // Names that must match exactly. Attribute names carry a leading @ in this list, element names
    // stand as they are.
    std::set<std::string> allowed;
    // Entries that end in a star, kept without it; each admits every name that begins with it.
    std::vector<std::string> prefixes;
    {
        std::ifstream in(SL2_SOURCE_DIR "/tests/sheet/xlsx/unknown_names_allowed.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            // Cuts off whatever follows the first tab. An entry such as "abc*" goes to the
            // prefixes as "abc" and then admits "abcd" as well as "abc" itself, while "abc" alone
            // admits nothing else.
            line = line.substr(0, line.find('\t'));
            if (!line.empty() && line.back() == '*')
                prefixes.push_back(line.substr(0, line.size() - 1));
            else
                allowed.insert(line);
        }
    }
    std::map<std::string, std::string> misses; // name -> first file
    for (const std::string& f : xlsxtest::CorpusXlsxFiles()) {
        xlsxtest::TLoaded l;
        // Both switches have to be set before the load. Read errors must not be ignored and must
        // be kept in the list, since the loop below finds the unknown names in Messages().
        l.Errors.IgnoreXMLReadErrors = false;
        l.Errors.SaveToList = true;
        try {
            l.LoadFile(std::string(SL2_CORPUS_DIR) + "/" + f);
        } catch (const std::exception&) {
            // The messages gathered before the exception are dropped with the container.
            continue; // failing files are the robustness tests' business
        }
        for (const auto& [text, code] : l.Errors.Messages()) {
            if (code != XLSERR_XML_READ)
                continue;
            // "... Unknown Element "name"" or "... Unknown Attribute "name"".
            size_t u = text.find("Unknown ");
            size_t q = u == std::string::npos ? u : text.find('"', u);
            size_t e = q == std::string::npos ? q : text.find('"', q + 1);
            std::string name = e == std::string::npos ? text : text.substr(q + 1, e - q - 1);
            // The mark keeps the two kinds apart: an element and an attribute of the same name
            // need an entry each.
            std::string kind = text.find("Attribute") != std::string::npos ? "@" : "";
            std::string key = kind + name;
            if (allowed.count(key))
                continue;
            bool ok = false;
            for (const auto& p : prefixes)
                ok |= key.rfind(p, 0) == 0;
            // emplace does nothing when the key is there already, so each name is reported once,
            // with the first file that had it.
            if (!ok)
                misses.emplace(key, f);
        }
    }
    // Reported only after the whole corpus has been read, in the order of the names, so one run
    // gives the full list of missing entries.
    for (const auto& [name, file] : misses)
        ADD_FAILURE() << "unknown name " << name << " (first in " << file << ") is not on the allow-list";
}

// ---------------------------------------------------------------------------
// Hostile worksheets

std::string SheetPackage(const std::string& tail, const std::string& sheetRels = "", const std::string& head = "",
                         const std::string& extraParts = "")
{
    // Builds a package with one sheet, S, whose cell A1 holds 7. The head goes before sheetData
    // and the tail after it, because the schema fixes the order of a worksheet's children:
    // dimension and sheetViews come before the cells, while filters, merges, hyperlinks and page
    // setup follow them.
    const std::string ns = xlsxtest::SmlNamespaces();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto rels = [&](const std::string& items) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
               "</Relationships>";
    };
    // The parts are linked by relationships: the package names the workbook, and the workbook
    // names the sheet and the styles. The styles hold a single differential format, so 0 is the
    // only dxfId that exists; the cases with dxfId 7 and 1000000 depend on this.
    std::vector<std::pair<std::string, std::string>> parts{
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>")},
        {"xl/_rels/workbook.xml.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"s.xml\"/>"
                                            "<Relationship Id=\"rId2\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/>")},
        {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/styles.xml", "<styleSheet " + ns + "><dxfs count=\"1\"><dxf/></dxfs></styleSheet>"},
        {"xl/s.xml", "<worksheet " + ns + ">" + head + "<sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>" +
                         tail + "</worksheet>"},
    };
    // Without relationships given, the sheet has no relationship part at all, which is the state
    // the hyperlink case with rId9 runs in.
    if (!sheetRels.empty())
        parts.push_back({"xl/_rels/s.xml.rels", rels(sheetRels)});
    // Despite the plural, this is the content of one part. Targets are resolved from the folder of
    // the sheet, so "printer.bin" leads here, while "../missing.bin" leads to the root of the
    // package, where nothing is stored. The content may include zero bytes, so a caller has to
    // build it with an explicit length.
    if (!extraParts.empty())
        parts.push_back({"xl/printer.bin", extraParts});
    return xlsxtest::StoredPackage(parts);
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    // The product is formed in size_t so that it can't overflow an int. The count must not be
    // negative, since the cast would turn it into a huge size; zero gives an empty string.
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(XlsxPeriphery, HostileWorksheetsLoadWithWarnings)
{
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string bigSqref;
    // Gives "A1 A2 A3" and so on up to A100000, with a blank before each piece but the first. The
    // case that uses it adds two invalid references at the end and expects exactly the 100,000
    // valid ones to remain.
    for (int i = 1; i <= 100000; ++i)
        bigSqref += (i > 1 ? " A" : "A") + std::to_string(i);
    // The cases fill the members by position, so the empty strings in them are placeholders that
    // have to stay. The four package strings stand in the order in which SheetPackage takes them:
    // tail, relationships, head, extra part.
    struct TCase {
        const char* Name;
        std::string Tail, Rels, Head, Extra;
        std::string WantWarning; // a fragment of one warning; "" for none
        // Looks at the loaded sheet. A failed ASSERT inside it returns from this function only, so
        // the loop goes on with the next case.
        std::function<void(TXc12DataWorksheet&)> Check;
    };
    const std::vector<TCase> cases = {
        {"dxfId beyond the formats", "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" dxfId=\"1000000\" "
                                     "priority=\"1\"><formula>1</formula></cfRule></conditionalFormatting>", "", "", "",
         "differential format 1000000",
         [](TXc12DataWorksheet& s) {
             // The rule itself survives an index with no format behind it: only the link to the
             // format is null, and the formula is still there.
             ASSERT_EQ(s.ConditionalFormatting.Count(), 1);
             EXPECT_EQ(s.ConditionalFormatting[0]->CfRules[0]->Dxf, nullptr);
             EXPECT_EQ(s.ConditionalFormatting[0]->CfRules[0]->Formulas[0], "1");
         }},
        {"colour filter dxfId beyond the formats",
         "<autoFilter ref=\"A1:B5\"><filterColumn colId=\"0\"><colorFilter dxfId=\"7\"/></filterColumn></autoFilter>", "",
         "", "", "differential format 7",
         [](TXc12DataWorksheet& s) { EXPECT_EQ(s.AutoFilter.FilterColumns[0]->ColorFilter.Dxf, nullptr); }},
        {"sqref of 100,000 pieces", "<dataValidations><dataValidation type=\"whole\" sqref=\"" + bigSqref +
                                        " XFE1 A0\"><formula1>1</formula1></dataValidation></dataValidations>",
         "", "", "", "2 reference(s) of the list are not valid (first \"XFE1\")",
         [](TXc12DataWorksheet& s) { EXPECT_EQ(s.DataValidations[0]->Sqref.Count(), 100000); }},
        {"merge refs A0, XFE1, A1:", "<mergeCells><mergeCell ref=\"A0:B1\"/><mergeCell ref=\"XFE1:XFE2\"/>"
                                     "<mergeCell ref=\"A1:\"/><mergeCell ref=\"C3:D4\"/></mergeCells>", "", "", "",
         "Merged range \"A1:\" is not a valid reference",
         [](TXc12DataWorksheet& s) { EXPECT_EQ(s.MergedCells.Count(), 1); }},
        {"hyperlink refs A0, XFE1, A1:", "<hyperlinks><hyperlink ref=\"A0\" location=\"x\"/><hyperlink ref=\"XFE1\" "
                                         "location=\"x\"/><hyperlink ref=\"A1:\" location=\"x\"/><hyperlink location=\"y\"/>"
                                         "<hyperlink ref=\"B2\" location=\"S!A1\"/></hyperlinks>", "", "", "",
         "hyperlink \"XFE1\" has no valid reference",
         [](TXc12DataWorksheet& s) {
             // Rows start at 1 and XFD is the last column, so A0 and XFE1 lie outside the grid.
             // "A1:" lacks its second half and the fourth link has no ref, which leaves only the
             // link at B2 out of five.
             ASSERT_EQ(s.Hyperlinks.Count(), 1);
             EXPECT_EQ(s.Hyperlinks[0]->Address, "S!A1");
         }},
        {"hyperlink r:id naming nothing", "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId9\" location=\"S!B2\"/></hyperlinks>",
         "", "", "", "names the relationship \"rId9\", which the sheet does not have",
         [](TXc12DataWorksheet& s) {
             // A link whose relationship can't be found is kept, and its address then comes from
             // the location.
             ASSERT_EQ(s.Hyperlinks.Count(), 1);
             EXPECT_EQ(s.Hyperlinks[0]->Location, "S!B2");
             EXPECT_EQ(s.Hyperlinks[0]->Address, "S!B2");
         }},
        {"pageSetup r:id naming a missing part", "<pageSetup orientation=\"landscape\" r:id=\"rId1\"/>",
         "<Relationship Id=\"rId1\" Type=\"" + rel + "printerSettings\" Target=\"../missing.bin\"/>", "", "",
         "printer settings \"rId1\", which the package does not have",
         [](TXc12DataWorksheet& s) {
             // The rest of the element counts even though its printer settings are gone. The value
             // is the place of landscape in the schema's list, counted from zero: default,
             // portrait, landscape.
             EXPECT_EQ(s.PageSetup.Orientation, 2);
             EXPECT_TRUE(s.PageSetup.PrinterSettings.empty());
         }},
        {"pageSetup r:id naming an existing part", "<pageSetup r:id=\"rId1\"/>",
         "<Relationship Id=\"rId1\" Type=\"" + rel + "printerSettings\" Target=\"printer.bin\"/>", "",
         std::string("\x01\x02\0\x03", 4), "",
         [](TXc12DataWorksheet& s) { EXPECT_EQ(s.PageSetup.PrinterSettings, std::string("\x01\x02\0\x03", 4)); }},
        {"1,000 selections", "", "",
         "<sheetViews><sheetView workbookViewId=\"0\">" + Repeat("<selection activeCell=\"B2\" sqref=\"B2 C3:D4\"/>", 1000) +
             "</sheetView></sheetViews>",
         "", "",
         [](TXc12DataWorksheet& s) {
             ASSERT_EQ(s.SheetViews.Count(), 1);
             EXPECT_EQ(s.SheetViews[0]->Selections.Count(), 1000);
             // Looks at the last of the thousand, where both pieces of the sqref, B2 and C3:D4,
             // must have arrived.
             EXPECT_EQ(s.SheetViews[0]->Selections[999]->Refs.Count(), 2);
         }},
        {"pane and view cells outside the grid", "", "",
         "<sheetViews><sheetView topLeftCell=\"XFE1\" workbookViewId=\"0\"><pane xSplit=\"-5\" topLeftCell=\"A0\" "
         "activePane=\"sideways\"/><selection activeCell=\"A1048577\" sqref=\"\"/></sheetView></sheetViews>",
         "", "view top-left cell \"XFE1\" is not a valid reference",
         [](TXc12DataWorksheet& s) {
             // XFE1 is one column past the grid, so the cell stays unset, which shows as -1.
             // A1048577 in the selection is likewise one row past the last.
             EXPECT_EQ(s.SheetViews[0]->TopLeftCell.Col1, -1);
             // An unknown pane name leaves the schema's default, topLeft, which is 3 in the list
             // bottomRight, topRight, bottomLeft, topLeft.
             EXPECT_EQ(s.SheetViews[0]->Pane.ActivePane, 3);
         }},
        {"cfRule with four formulas and escapes",
         "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"1\" text=\"a_x0042_c\"><formula>1</formula>"
         "<formula>2</formula><formula>3</formula><formula>4</formula></cfRule></conditionalFormatting>"
         "<headerFooter><oddHeader>&amp;Cx_x0041_y</oddHeader></headerFooter>",
         "", "", "", "",
         [](TXc12DataWorksheet& s) {
             // The schema allows three formulas in a rule, and this one has four; the first three
             // must be kept in order, and the load must give no warning. The escapes are character
             // codes in hex: 0042 is B, so a_x0042_c reads as aBc, and 0041 is A in the header.
             const TXc12CfRule& r = *s.ConditionalFormatting[0]->CfRules[0];
             EXPECT_EQ(r.Formulas[2], "3");
             EXPECT_EQ(r.Text, "aBc");
             EXPECT_EQ(s.HeaderFooter.OddHeader, "&CxAy");
         }},
        {"objectPr and controlPr keep their own ids",
         "<oleObjects><oleObject progId=\"P\" shapeId=\"5\" r:id=\"rId3\"><objectPr r:id=\"rId4\" defaultSize=\"0\">"
         "<anchor><from/></anchor></objectPr></oleObject></oleObjects>"
         "<controls><control shapeId=\"6\" r:id=\"rId5\" name=\"B\"><controlPr r:id=\"rId6\"/></control></controls>",
         "", "", "", "",
         [](TXc12DataWorksheet& s) {
             // The nested objectPr and controlPr have relationship ids of their own, rId4 and
             // rId6. They must not replace the ids of the elements around them.
             EXPECT_EQ(s.OleObjects[0]->RId, "rId3");
             EXPECT_EQ(s.Controls[0]->RId, "rId5");
         }},
        {"one-attribute elements find their attribute anywhere",
         "<autoFilter xmlns:foo=\"urn:foo\" foo:x=\"1\" ref=\"A1:C3\"/><cellWatches><cellWatch foo:y=\"2\" "
         "xmlns:foo=\"urn:foo\" r=\"B7\"/></cellWatches>",
         "", "<dimension xmlns:foo=\"urn:foo\" foo:z=\"3\" ref=\"A1:B2\"/>", "", "",
         [](TXc12DataWorksheet& s) {
             // The attribute from a foreign namespace stands before ref and r, so taking the first
             // attribute unseen would give the wrong value. Columns and rows count from zero here:
             // C is 2, and row 7 is 6.
             EXPECT_EQ(s.AutoFilter.Ref.Col2, 2);
             ASSERT_EQ(s.CellWatches.Count(), 1);
             EXPECT_EQ(s.CellWatches.GetItems(0)->Row, 6);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        xlsxtest::TLoaded l;
        // Held in a named local, so the bytes outlive the stream and the load whether or not the
        // stream copies them.
        const std::string pkg = SheetPackage(c.Tail, c.Rels, c.Head, c.Extra);
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        const auto t0 = std::chrono::steady_clock::now();
        // Fatal for the whole test: if one case throws, the cases after it are not run.
        ASSERT_NO_THROW(l.LoadStream(s));
        // A wide limit, meant to catch work that grows out of proportion with inputs such as the
        // long sqref, not to measure speed. The steady clock is not moved by changes of the system
        // time.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
        ASSERT_EQ(l.SheetCount(), 1);
        // Starts out true when no warning is wanted, so the check further down can only fail for a
        // case that names one.
        bool found = c.WantWarning.empty();
        for (const auto& w : l.Warnings)
            found |= w.find(c.WantWarning) != std::string::npos;
        std::string all;
        for (const auto& w : l.Warnings)
            all += w + "\n";
        EXPECT_TRUE(found) << "want a warning with: " << c.WantWarning << "\nhave:\n" << all;
        // Cases without a wanted text are strict and accept no warning at all. The other cases may
        // give more warnings than the one they name, as the pane case has several bad cells.
        if (c.WantWarning.empty()) {
            EXPECT_TRUE(l.Warnings.empty()) << all;
        }
        // The cells stay intact whatever the periphery held.
        TXLSCellLocator at;
        // Row and column count from zero, so this is A1, the cell that SheetPackage writes into
        // every case.
        EXPECT_TRUE(l.Cells(0).FindCell(0, 0, at));
        c.Check(l.GetSheet(0));
    }
}

} // namespace

namespace {

TEST(XlsxPeriphery, WorkbookElementsOnceSkippedAreRead)
{
    const std::string ns = xlsxtest::SmlNamespaces();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The package is written out here because SheetPackage has a fixed workbook part, and the
    // elements under test all belong to the workbook.
    const std::string pkg = xlsxtest::StoredPackage({
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/_rels/workbook.xml.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"s.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
         "<functionGroups builtInGroupCount=\"18\"><functionGroup name=\"Mine_x0021_\"/></functionGroups>"
         "<oleSize ref=\"A1:D20\"/><customWorkbookViews><customWorkbookView name=\"V\" guid=\"{1}\" windowWidth=\"800\" "
         "windowHeight=\"600\" activeSheetId=\"1\" showComments=\"commNone\" showObjects=\"none\"/></customWorkbookViews>"
         "<smartTagPr embed=\"1\" show=\"noIndicator\"/><smartTagTypes><smartTagType namespaceUri=\"urn:x\" name=\"n\" "
         "url=\"http://u\"/></smartTagTypes><webPublishing vml=\"1\" targetScreenSize=\"1024x768\" dpi=\"120\"/>"
         "<webPublishObjects count=\"1\"><webPublishObject id=\"3\" divId=\"d\" destinationFile=\"f.htm\" "
         "autoRepublish=\"1\"/></webPublishObjects></workbook>"},
        {"xl/s.xml", "<worksheet " + ns + "><sheetData/></worksheet>"},
    });
    xlsxtest::TLoaded l;
    TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
    l.LoadStream(s);
    const TXc12DataWorkbook& wb = *l.Book.GetWorkbook();
    EXPECT_EQ(wb.FunctionGroups.BuiltInGroupCount, 18);
    ASSERT_EQ(wb.FunctionGroups.Names.size(), 1u);
    // The escape stands for character 0021 in hex, the exclamation mark, so the name is expected
    // in its decoded form.
    EXPECT_EQ(wb.FunctionGroups.Names[0], "Mine!");
    // Zero-based again: in A1:D20 the last column D is 3 and the last row is 19.
    EXPECT_EQ(wb.OleSize.Col2, 3);
    EXPECT_EQ(wb.OleSize.Row2, 19);
    ASSERT_EQ(wb.CustomWorkbookViews.Count(), 1);
    EXPECT_EQ(wb.CustomWorkbookViews[0]->WindowWidth, 800);
    // Enumerated values are stored as their place in the schema's list. commNone is the first of
    // its list, hence 0; "none" for the objects comes after all and placeholders, hence 2.
    EXPECT_EQ(wb.CustomWorkbookViews[0]->ShowComments, 0);
    EXPECT_EQ(wb.CustomWorkbookViews[0]->ShowObjects, 2);
    EXPECT_TRUE(wb.SmartTagPr.Embed);
    // The list is all, none, noIndicator, so the last is 2.
    EXPECT_EQ(wb.SmartTagPr.Show, 2);
    ASSERT_EQ(wb.SmartTagTypes.Count(), 1);
    EXPECT_EQ(wb.SmartTagTypes[0]->Url, "http://u");
    EXPECT_TRUE(wb.WebPublishing.Vml);
    // 1024x768 is the fifth screen size of the schema's list, after 544x376, 640x480, 720x512 and
    // 800x600, so its index is 4.
    EXPECT_EQ(wb.WebPublishing.TargetScreenSize, 4);
    EXPECT_EQ(wb.WebPublishing.Dpi, 120);
    ASSERT_EQ(wb.WebPublishObjects.Count(), 1);
    EXPECT_EQ(wb.WebPublishObjects[0]->DestinationFile, "f.htm");
    EXPECT_TRUE(wb.WebPublishObjects[0]->AutoRepublish);
    // Each element must be read without complaint; a value that arrives together with a warning
    // would still fail here.
    EXPECT_TRUE(l.Warnings.empty());
}

} // namespace

namespace {

std::string Slurp(const std::string& path)
{
    // Binary mode keeps line ends as they are, so that the comparison below is byte for byte. A
    // file that can't be opened gives an empty string and no error, which is why the caller checks
    // for that.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(XlsxPeriphery, GeneratedBindingsAreCommittedAndSplitByTable)
{
    // The periphery table has a unit of its own: its classes land in their
    // own header and source, included by the main binding header, and the
    // committed outputs are what the generator makes today.
    xlsxtest::TTempDir tmp;
    // The output goes to the temporary directory, so the committed files are only read. The star
    // is left for the shell to expand, which is why the table path is not quoted.
    xlsxtest::RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tools/bindgen/bindgen.py --out " + tmp.Path + " " +
                         SL2_SOURCE_DIR "/tools/bindgen/tables/*.json");
    for (const char* f : {"UXPGDocXLSX.h", "UXPGDocXLSX.cpp", "UXPGDocXLSXSheet.h", "UXPGDocXLSXSheet.cpp"}) {
        SCOPED_TRACE(f);
        const std::string produced = Slurp(tmp.Path + "/" + f);
        // Has to come before the comparison: if the generator wrote nothing and the committed file
        // were absent as well, two empty strings would compare equal.
        ASSERT_FALSE(produced.empty());
        EXPECT_EQ(produced, Slurp(std::string(SL2_SOURCE_DIR) + "/sheet/xlsx/gen/" + f));
    }
    const std::string main = Slurp(tmp.Path + "/UXPGDocXLSX.h"), part = Slurp(tmp.Path + "/UXPGDocXLSXSheet.h");
    EXPECT_NE(main.find("#include \"sheet/xlsx/gen/UXPGDocXLSXSheet.h\""), std::string::npos);
    // The blank after the name is part of the search. It keeps out longer class names with the
    // same beginning and a forward declaration that ends in a semicolon.
    EXPECT_EQ(main.find("class TCT_CfRule "), std::string::npos);
    EXPECT_NE(part.find("class TCT_CfRule "), std::string::npos);
    EXPECT_NE(part.find("tables/sml_sheet_periphery.json"), std::string::npos);
}

} // namespace

namespace {

TEST(XlsxPeriphery, UnreadableChartSheetCostsOnlyItsSettings)
{
    const std::string ns = xlsxtest::SmlNamespaces();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The cases differ only in the parts they add. The workbook always lists sheet C and its
    // relationship always names c.xml, so an empty list means that the target is absent.
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Extra;
    };
    const std::vector<TCase> cases = {
        {"part missing", {}},
        {"malformed part", {{"xl/c.xml", "<chartsheet " + ns + "><sheetPr><tabColor rgb=\"FF0000FF\"/></sheetP"}}},
        {"dialog sheet under a chart-sheet relationship", {{"xl/c.xml", "<dialogsheet " + ns + "><sheetFormatPr/></dialogsheet>"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::pair<std::string, std::string>> parts{
            {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"_rels/.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
            {"xl/_rels/workbook.xml.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"s.xml\"/>"
                                                  "<Relationship Id=\"rId2\" Type=\"" + rel + "chartsheet\" Target=\"c.xml\"/></Relationships>"},
            {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "<sheet name=\"C\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
            {"xl/s.xml", "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row></sheetData></worksheet>"},
        };
        parts.insert(parts.end(), c.Extra.begin(), c.Extra.end());
        const std::string pkg = xlsxtest::StoredPackage(parts);
        xlsxtest::TLoaded l;
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        ASSERT_NO_THROW(l.LoadStream(s));
        ASSERT_EQ(l.SheetCount(), 2);
        // In the case without the part, nothing but the type of the relationship says that C is a
        // chart sheet, so the flag must not depend on reading the part.
        EXPECT_EQ(l.GetSheet(1).IsChartSheet, 1);
        TXLSCellLocator at;
        // The worksheet listed before the chart sheet keeps its cell A1.
        EXPECT_TRUE(l.Cells(0).FindCell(0, 0, at));
        // The dialog sheet case starts out satisfied, so no particular warning is asked of it. The
        // other two cases need one of the two texts below: the part can't be read, or the package
        // doesn't hold it.
        bool warned = c.Extra.size() && std::string(c.Name).find("dialog") != std::string::npos;
        for (const auto& w : l.Warnings)
            warned |= w.find("Chart sheet \"C\" can not be read") != std::string::npos ||
                      w.find("Chart sheet \"C\" names the part \"xl/c.xml\", which the package does not hold; it is "
                             "left out") != std::string::npos;
        EXPECT_TRUE(warned);
    }
}

} // namespace

namespace {

TEST(XlsxPeriphery, TablePartBindingReadsItsTree)
{
    // The table part binding, for the reader of a sheet's tables.
    const std::string xml =
        std::string("<table ") + xlsxtest::SmlNamespaces() +
        " id=\"3\" name=\"T1\" displayName=\"Sales_x0020_2024\" ref=\"A1:C5\" totalsRowCount=\"1\" headerRowDxfId=\"2\">"
        "<autoFilter ref=\"A1:C4\"><filterColumn colId=\"1\"><filters><filter val=\"x\"/></filters></filterColumn>"
        "</autoFilter><sortState ref=\"A2:C4\"><sortCondition descending=\"1\" ref=\"B2:B4\"/></sortState>"
        "<tableColumns count=\"3\"><tableColumn id=\"1\" name=\"A\" totalsRowLabel=\"Total\"/>"
        "<tableColumn id=\"2\" name=\"B\" totalsRowFunction=\"sum\"><calculatedColumnFormula array=\"1\">A2*2"
        "</calculatedColumnFormula><totalsRowFormula>SUBTOTAL(109,[B])</totalsRowFormula></tableColumn>"
        "<tableColumn id=\"3\" name=\"C\"><xmlColumnPr mapId=\"1\" xpath=\"/r/c\" xmlDataType=\"string\"/></tableColumn>"
        "</tableColumns><tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\"/></table>";
    TXPGDocXLSX doc;
    std::vector<std::string> reports;
    // Set before the load, so that whatever the binding reports while it reads is collected; the
    // last check of the test needs the list to stay empty.
    doc.Errors.SetErrorHandler([&](TXpgPErrors& e) { reports.push_back(e.LastMessage()); });
    TXpgMemoryStream s = TXpgMemoryStream::View(xml);
    doc.LoadFromStream(s);
    const TCT_Table& t = doc.GetTable();
    EXPECT_EQ(t.Id, 3);
    // The binding hands the attribute over as written, with the escape for the blank still in it.
    // The sheet reader's strings in the cases above are decoded, so code that uses this binding
    // has to decode the name itself.
    EXPECT_EQ(t.DisplayName, "Sales_x0020_2024");
    EXPECT_EQ(t.Ref, "A1:C5");
    // The attribute is not in the text, so this is the schema's default: a table has one header
    // row unless it says otherwise.
    EXPECT_EQ(t.HeaderRowCount, 1);
    EXPECT_EQ(t.TotalsRowCount, 1);
    EXPECT_EQ(t.HeaderRowDxfId, 2);
    // Also absent from the text. Since 0 is a valid format index, -1 stands for none.
    EXPECT_EQ(t.DataDxfId, -1);
    EXPECT_EQ(t.AutoFilter.FilterColumn.GetCount(), 1);
    EXPECT_EQ(t.SortState.SortCondition.GetCount(), 1);
    ASSERT_EQ(t.TableColumns.TableColumn.GetCount(), 3);
    const TCT_TableColumn& b = *t.TableColumns.TableColumn.GetItems(1);
    // The item at index 1 is the second column, B. Its function is stored as the place in the
    // schema's list, where none is 0 and sum is 1.
    EXPECT_EQ(b.TotalsRowFunction, 1);
    EXPECT_TRUE(b.CalculatedColumnFormula.Array);
    EXPECT_EQ(b.CalculatedColumnFormula.Content, "A2*2");
    EXPECT_EQ(b.TotalsRowFormula.Content, "SUBTOTAL(109,[B])");
    EXPECT_EQ(t.TableColumns.TableColumn.GetItems(2)->XmlColumnPr.Xpath, "/r/c");
    EXPECT_EQ(t.TableStyleInfo.Name, "TableStyleMedium2");
    EXPECT_TRUE(t.TableStyleInfo.ShowRowStripes);
    EXPECT_TRUE(reports.empty());
}

} // namespace
