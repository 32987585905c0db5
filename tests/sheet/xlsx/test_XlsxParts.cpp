// The parts that hang off a sheet or the workbook: notes with their VML
// shapes, tables, external links, pivot tables, pictures and the drawing
// hand-off, checked against openpyxl, ElementTree and `file` on the corpus
// and on generated fixtures; damaged parts as one table of cases.
#include "sheet/xlsx/UOPCContainer.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXc12GraphicManager.h"
#include "sheet/xlsx/UXpgSimpleDOM.h"
#include "sheet/xlsx/UXpgStream.h"
#include "sheet/xlsx/UXpgWriteXML.h"

#include "XlsxDump.h"
#include "XlsxFixtures.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

using xlsxtest::SplitLines;
using xlsxtest::StoredPackage;
using xlsxtest::TLoaded;

std::string PartsOracle(const std::string& args)
{
    return xlsxtest::RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/xlsx/parts_oracle.py " + args);
}

std::string Fixture(const std::string& name) { return std::string(SL2_TEST_DATA_DIR) + "/xlsx/parts/" + name; }
std::string Corpus(const std::string& name) { return std::string(SL2_CORPUS_DIR) + "/" + name; }

std::string Esc(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Num(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

const char* const kTotals[] = {"none", "sum", "min", "max", "average", "count", "countNums", "stdDev", "var", "custom"};
const char* const kErrors[] = {"_ERROR_ERROR_", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA"};

// The loaded workbook in the reference script's "parts" lines (images apart).
std::vector<std::string> DumpParts(TLoaded& wb, std::vector<std::string>* images = nullptr)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < wb.SheetCount(); ++i) {
        TXc12DataWorksheet& sh = wb.GetSheet(i);
        if (sh.IsChartSheet)
            continue;
        const std::string name = Esc(sh.Name);
        for (int32_t k = 0; k < sh.Comments.Count(); ++k) {
            TXc12Comment* c = sh.Comments.GetItems(k);
            const std::string cell = FormatCellRef(c->GetCol(), c->GetRow());
            out.push_back("note\t" + name + "\t" + cell + "\t" + Esc(c->GetAuthor() ? c->GetAuthor()->GetName() : "") +
                          "\t" + Esc(c->Text));
            if (!c->Shape.empty()) {
                char fill[16];
                std::snprintf(fill, sizeof fill, "%06X", c->FillColor);
                std::string a;
                for (int n = 0; n < 8; ++n)
                    a += (n ? "," : "") + std::to_string(c->BoxAnchor[n]);
                out.push_back("shape\t" + name + "\t" + cell + "\t" + fill + "\t" + a);
            }
        }
        for (int32_t k = 0; k < sh.Tables.Count(); ++k) {
            const TXc12Table& t = *sh.Tables[k];
            const std::string ref = FormatCellRef(t.Ref.Col1, t.Ref.Row1) + ":" + FormatCellRef(t.Ref.Col2, t.Ref.Row2);
            out.push_back("table\t" + name + "\t" + Esc(t.Name) + "\t" + ref + "\t" + std::to_string(t.HeaderRowCount) + "\t" +
                          std::to_string(t.TotalsRowCount) + "\t" + std::to_string(int(t.TotalsRowShown)) + "\t" +
                          Esc(t.StyleInfo.Name) + "\t" + std::to_string(int(t.StyleInfo.ShowFirstColumn)) + "\t" +
                          std::to_string(int(t.StyleInfo.ShowLastColumn)) + "\t" +
                          std::to_string(int(t.StyleInfo.ShowRowStripes)) + "\t" +
                          std::to_string(int(t.StyleInfo.ShowColumnStripes)));
            for (int32_t n = 0; n < t.Columns.Count(); ++n) {
                const TXc12TableColumn& c = *t.Columns[n];
                out.push_back("tcol\t" + Esc(t.Name) + "\t" + std::to_string(c.Id) + "\t" + Esc(c.Name) + "\t" +
                              kTotals[c.TotalsRowFunction < 10 ? c.TotalsRowFunction : 0] + "\t" + Esc(c.TotalsRowLabel) +
                              "\t" + Esc(c.CalculatedColumnFormula.Formula) + "\t" + Esc(c.TotalsRowFormula.Formula));
            }
        }
        for (int32_t k = 0; k < sh.PivotTables.Count(); ++k) {
            const TXLSPivotTable* p = sh.PivotTables.GetItems(k);
            out.push_back("pivot\t" + name + "\t" + (p->Cache ? std::to_string(p->Cache->CacheId) : std::string("unlinked")));
        }
    }
    TXc12DataXLinks& links = *wb.Book.GetXLinks();
    for (int32_t k = 0; k < links.Count(); ++k) {
        const TXc12XExternalBook& b = links[k]->ExternalBook;
        if (b.Filename.empty() && b.SheetNames.empty())
            continue;
        std::string names;
        for (size_t n = 0; n < b.SheetNames.size(); ++n)
            names += (n ? "|" : "") + b.SheetNames[n];
        out.push_back("xbook\t" + std::to_string(k) + "\t" + Esc(b.Filename) + "\t" + Esc(names));
        for (int32_t n = 0; n < b.DefinedNames.Count(); ++n) {
            const TXc12XDefinedName& d = *b.DefinedNames[n];
            out.push_back("xname\t" + std::to_string(k) + "\t" + Esc(d.Name) + "\t" + Esc(d.RefersTo) + "\t" +
                          (d.SheetId < 0 ? std::string() : std::to_string(d.SheetId)));
        }
        for (int32_t s = 0; s < b.SheetDataSet.Count(); ++s) {
            const TXc12XSheetData& sd = *b.SheetDataSet[s];
            for (int32_t r = 0; r < sd.Rows.Count(); ++r)
                for (int32_t c = 0; c < sd.Rows[r]->Cells.Count(); ++c) {
                    const TXc12XCell& x = *sd.Rows[r]->Cells[c];
                    std::string kind = "-", val;
                    switch (x.Kind) {
                    case 1: kind = "b", val = x.Byte ? "1" : "0"; break;
                    case 2: kind = "e", val = kErrors[x.Byte < 9 ? x.Byte : 0]; break;
                    case 3: kind = "n", val = Num(x.Number); break;
                    case 4: kind = "s", val = x.Text; break;
                    case 5: kind = "d", val = Num(x.Number); break;
                    default: break;
                    }
                    out.push_back("xcell\t" + std::to_string(k) + "\t" + std::to_string(sd.SheetId) + "\t" +
                                  FormatCellRef(x.Col, x.Row) + "\t" + kind + "\t" + Esc(val));
                }
        }
    }
    if (images)
        if (auto* g = dynamic_cast<TXc12GraphicManager*>(wb.Book.GetGraphicManager()))
            for (int32_t k = 0; k < g->Images().Count(); ++k) {
                const TXc12GraphicImage& img = *g->Images().GetItems(k);
                images->push_back("image\t" + img.PartName.substr(img.PartName.rfind('/') + 1) + "\t" +
                                  std::to_string(img.Width) + "\t" + std::to_string(img.Height));
            }
    return out;
}

// The oracle's lines per file, without the "file" headers.
std::map<std::string, std::vector<std::string>> OracleParts(const std::vector<std::string>& files)
{
    std::string args = "parts";
    for (const auto& f : files)
        args += " '" + f + "'";
    std::map<std::string, std::vector<std::string>> out;
    std::string current;
    for (const auto& line : SplitLines(PartsOracle(args))) {
        if (line.compare(0, 5, "file\t") == 0)
            current = line.substr(5);
        else if (!line.empty())
            out[current].push_back(line);
    }
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::string> OfKind(const std::vector<std::string>& lines, const std::string& kind)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.compare(0, kind.size() + 1, kind + "\t") == 0)
            out.push_back(l);
    return Sorted(out);
}

// Corpus files outside robustness/ with notes, tables, external links, pivot
// tables or pictures, and the generated fixtures.
std::vector<std::string> PartFiles()
{
    std::vector<std::string> files;
    if (xlsxtest::HaveCorpus())
        for (const char* f : {
                 // notes
                 "misc/poi_comments.xlsx", "misc/poi_right-to-left.xlsx", "misc/sheetjs_threaded_comments_none.xlsx",
                 "misc/poi_integration_stress002.xlsx", "dates/sheetjs_xlsx-stream-d-date-cell.xlsx",
                 "fidelity/poi_57828.xlsx", "fidelity/poi_48923.xlsx", "fidelity/poi_45544.xlsx", "fidelity/poi_55745.xlsx",
                 "fidelity/poi_SimpleWithComments.xlsx", "fidelity/poi_51850.xlsx", "fidelity/poi_56644.xlsx",
                 "fidelity/poi_FormulaEvalTestData_Copy.xlsx", "fidelity/poi_59687.xlsx",
                 // tables
                 "fidelity/poi_59026.xlsx", "fidelity/poi_56730.xlsx",
                 "fidelity/poi_evaluate_formula_with_structured_table_references.xlsx", "fidelity/poi_55924.xlsx",
                 "fidelity/poi_DataTableCities.xlsx", "fidelity/poi_CustomXMLMappings.xlsx", "fidelity/poi_WithTable.xlsx",
                 "fidelity/poi_StructuredReferences.xlsx", "fidelity/poi_50867_with_table.xlsx",
                 // external links and pivot tables
                 "fidelity/poi_54399.xlsx", "fidelity/poi_56502.xlsx", "fidelity/poi_ref-56737.xlsx",
                 "fidelity/sheetjs_formula_stress_test.xlsx",
                 // pictures
                 "fidelity/poi_picture.xlsx", "fidelity/poi_49156.xlsx", "fidelity/poi_47668.xlsx",
                 "misc/calamine_picture.xlsx", "misc/calamine_pictures_in_cell_and_over_cell.xlsx",
                 "dates/poi_openxml4j_50154.xlsx"})
            if (std::filesystem::exists(Corpus(f)))
                files.push_back(Corpus(f));
    for (const char* f : {"xw_notes.xlsx", "lo_notes.xlsx", "xw_table.xlsx", "xw_pictures.xlsx", "lo_xlink.xlsx"})
        files.push_back(Fixture(f));
    return files;
}

TEST(XlsxParts, ParityWithOpenpyxlElementTreeAndFile)
{
    const std::vector<std::string> files = PartFiles();
    auto expected = OracleParts(files);
    size_t notes = 0, shapes = 0, tables = 0, xcells = 0, pivots = 0, images = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        TLoaded wb;
        wb.LoadFile(f);
        std::vector<std::string> imgs;
        std::vector<std::string> got = DumpParts(wb, &imgs);
        const auto& want = expected[f];
        if (!OfKind(want, "unreadable").empty()) {
            std::printf("openpyxl cannot read %s: %s\n", f.c_str(), want[0].c_str());
            continue;
        }
        for (const char* kind : {"note", "shape", "table", "tcol", "xbook", "xname", "xcell", "pivot"})
            EXPECT_EQ(OfKind(got, kind), OfKind(want, kind)) << kind;
        // Every picture a drawing names measures as `file` prints it.
        const auto fileSays = OfKind(want, "image");
        for (const auto& img : imgs) {
            const std::string name = img.substr(6, img.find('\t', 6) - 6);
            if (name.find(".png") == std::string::npos && name.find(".jp") == std::string::npos)
                continue;
            EXPECT_NE(std::find(fileSays.begin(), fileSays.end(), img), fileSays.end()) << img;
            ++images;
        }
        notes += OfKind(got, "note").size();
        shapes += OfKind(got, "shape").size();
        tables += OfKind(got, "table").size();
        xcells += OfKind(got, "xcell").size();
        pivots += OfKind(got, "pivot").size();
    }
    if (xlsxtest::HaveCorpus()) {
        EXPECT_GT(notes, 100u);
        EXPECT_GE(shapes, 40u);
        EXPECT_GE(tables, 15u);
        EXPECT_GE(xcells, 5u);
        EXPECT_GE(pivots, 2u);
        EXPECT_GE(images, 8u);
    }
    std::printf("notes %zu, shapes %zu, tables %zu, external cells %zu, pivot tables %zu, pictures %zu\n", notes, shapes,
                tables, xcells, pivots, images);
}

} // namespace
