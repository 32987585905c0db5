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
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace {

using xlsxtest::SplitLines;
using xlsxtest::StoredPackage;
using xlsxtest::TLoaded;

// Runs the reference script and returns what it prints. The arguments are pasted into the command
// line as they are, so quoting of paths is up to the caller, as OracleParts does with single
// quotes.
std::string PartsOracle(const std::string& args)
{
    return xlsxtest::RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/xlsx/parts_oracle.py " + args);
}

std::string Fixture(const std::string& name) { return std::string(SL2_TEST_DATA_DIR) + "/xlsx/parts/" + name; }
std::string Corpus(const std::string& name) { return std::string(SL2_CORPUS_DIR) + "/" + name; }

// Makes a value fit one field of a tab-separated line. Tab, line feed and carriage return become
// two-character escapes, and the backslash is escaped too: a real tab gives \t, while a backslash
// followed by the letter t gives \\t, so the two stay apart. The result has to match the escaping
// in the reference script's lines, because the lines are compared as text.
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

// Names indexed by TotalsRowFunction, so their order has to follow its codes. There are ten
// entries, the same bound that DumpParts tests before it indexes.
const char* const kTotals[] = {"none", "sum", "min", "max", "average", "count", "countNums", "stdDev", "var", "custom"};
// Texts indexed by the error code in a cached cell's Byte. There are nine entries, and DumpParts
// falls back to the first for a code of 9 or more, which then shows up as a mismatch with the
// reference.
const char* const kErrors[] = {"_ERROR_ERROR_", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA"};

// The loaded workbook in the reference script's "parts" lines (images apart).
std::vector<std::string> DumpParts(TLoaded& wb, std::vector<std::string>* images = nullptr)
{
    // Lines are collected sheet by sheet, then for the workbook's external links. Their first
    // field is the kind that OfKind later filters on, so a new kind of line also has to be named
    // in the comparison loop of the parity test.
    std::vector<std::string> out;
    for (int32_t i = 0; i < wb.SheetCount(); ++i) {
        TXc12DataWorksheet& sh = wb.GetSheet(i);
        // A chart sheet is passed over whole, so notes, tables or pivot tables wrongly attached to
        // one would not appear in these lines; NotesAndTheirShapes checks the notes of a chart
        // sheet directly.
        if (sh.IsChartSheet)
            continue;
        const std::string name = Esc(sh.Name);
        for (int32_t k = 0; k < sh.Comments.Count(); ++k) {
            TXc12Comment* c = sh.Comments.GetItems(k);
            // Column first, then row, both counted from zero: column 1 and row 1 print as B2.
            const std::string cell = FormatCellRef(c->GetCol(), c->GetRow());
            // A note may have no author object, as when its authorId names none; its author field
            // is then empty rather than the note being dropped.
            out.push_back("note\t" + name + "\t" + cell + "\t" + Esc(c->GetAuthor() ? c->GetAuthor()->GetName() : "") +
                          "\t" + Esc(c->Text));
            if (c->HasShape()) {
                char fill[16];
                // Always at least six hex digits, padded with zeros: a fill of 0xABC prints as
                // 000ABC.
                std::snprintf(fill, sizeof fill, "%06X", c->FillColor);
                std::string a;
                // The eight anchor numbers are joined by commas without blanks, so 1, 2, 3 and so
                // on print as 1,2,3 whatever spacing the VML text had.
                for (int n = 0; n < 8; ++n)
                    a += (n ? "," : "") + std::to_string(c->BoxAnchor[n]);
                out.push_back("shape\t" + name + "\t" + cell + "\t" + fill + "\t" + a);
            }
        }
        for (int32_t k = 0; k < sh.Tables.Count(); ++k) {
            const TXc12Table& t = *sh.Tables[k];
            // Both corners are printed even when they coincide, so a table of one cell gives
            // A1:A1.
            const std::string ref = FormatCellRef(t.Ref.Col1, t.Ref.Row1) + ":" + FormatCellRef(t.Ref.Col2, t.Ref.Row2);
            out.push_back("table\t" + name + "\t" + Esc(t.Name) + "\t" + ref + "\t" + std::to_string(t.HeaderRowCount) + "\t" +
                          std::to_string(t.TotalsRowCount) + "\t" + std::to_string(int(t.TotalsRowShown)) + "\t" +
                          Esc(t.StyleInfo.Name) + "\t" + std::to_string(int(t.StyleInfo.ShowFirstColumn)) + "\t" +
                          std::to_string(int(t.StyleInfo.ShowLastColumn)) + "\t" +
                          std::to_string(int(t.StyleInfo.ShowRowStripes)) + "\t" +
                          std::to_string(int(t.StyleInfo.ShowColumnStripes)));
            // Column lines carry the table's name and not the sheet's. After sorting, that name is
            // what ties a column to its table.
            for (int32_t n = 0; n < t.Columns.Count(); ++n) {
                const TXc12TableColumn& c = *t.Columns[n];
                // A function code outside the name table prints as "none" instead of reading past
                // its end.
                out.push_back("tcol\t" + Esc(t.Name) + "\t" + std::to_string(c.Id) + "\t" + Esc(c.Name) + "\t" +
                              kTotals[c.TotalsRowFunction < 10 ? c.TotalsRowFunction : 0] + "\t" + Esc(c.TotalsRowLabel) +
                              "\t" + Esc(c.CalculatedColumnFormula.Formula) + "\t" + Esc(c.TotalsRowFormula.Formula));
            }
        }
        for (int32_t k = 0; k < sh.PivotTables.Count(); ++k) {
            const TXLSPivotTable* p = sh.PivotTables.GetItems(k);
            // A pivot table whose cache id was not resolved has a null Cache. It prints
            // "unlinked", so it can not pass for one with a numeric cache id.
            out.push_back("pivot\t" + name + "\t" + (p->Cache ? std::to_string(p->Cache->CacheId) : std::string("unlinked")));
        }
    }
    // External links belong to the workbook, so they are listed once, after the sheets. The number
    // k in their lines is the link's position in the workbook's list.
    TXc12DataXLinks& links = *wb.Book.GetXLinks();
    for (int32_t k = 0; k < links.Count(); ++k) {
        const TXc12XExternalBook& b = links[k]->ExternalBook;
        // A link object has room for a book, a DDE link and an OLE link together, and the book
        // stays empty for the other two. Such a link prints nothing but still uses up its index:
        // with a DDE link at 0, the first book prints as 1.
        if (b.Filename.empty() && b.SheetNames.empty())
            continue;
        std::string names;
        // Sheet names are joined with a bar into one field; their order matters, since the SheetId
        // of names and cached data counts into this list.
        for (size_t n = 0; n < b.SheetNames.size(); ++n)
            names += (n ? "|" : "") + b.SheetNames[n];
        out.push_back("xbook\t" + std::to_string(k) + "\t" + Esc(b.Filename) + "\t" + Esc(names));
        for (int32_t n = 0; n < b.DefinedNames.Count(); ++n) {
            const TXc12XDefinedName& d = *b.DefinedNames[n];
            // A negative SheetId means the name belongs to no single sheet. It gives an empty last
            // field, which keeps it apart from sheet 0.
            out.push_back("xname\t" + std::to_string(k) + "\t" + Esc(d.Name) + "\t" + Esc(d.RefersTo) + "\t" +
                          (d.SheetId < 0 ? std::string() : std::to_string(d.SheetId)));
        }
        for (int32_t s = 0; s < b.SheetDataSet.Count(); ++s) {
            const TXc12XSheetData& sd = *b.SheetDataSet[s];
            for (int32_t r = 0; r < sd.Rows.Count(); ++r)
                for (int32_t c = 0; c < sd.Rows[r]->Cells.Count(); ++c) {
                    const TXc12XCell& x = *sd.Rows[r]->Cells[c];
                    std::string kind = "-", val;
                    // Kind decides which member holds the value: Byte for booleans (1) and errors
                    // (2), Number for numbers (3) and dates (5), Text for strings (4). Any other
                    // kind, such as 0 for a cell without a value, prints a dash and an empty
                    // value.
                    switch (x.Kind) {
                    case 1: kind = "b", val = x.Byte ? "1" : "0"; break;
                    case 2: kind = "e", val = kErrors[x.Byte < 9 ? x.Byte : 0]; break;
                    case 3: kind = "n", val = Num(x.Number); break;
                    case 4: kind = "s", val = x.Text; break;
                    // A date is compared as its serial number, not as the date text of the file.
                    case 5: kind = "d", val = Num(x.Number); break;
                    default: break;
                    }
                    out.push_back("xcell\t" + std::to_string(k) + "\t" + std::to_string(sd.SheetId) + "\t" +
                                  FormatCellRef(x.Col, x.Row) + "\t" + kind + "\t" + Esc(val));
                }
        }
    }
    // Pictures go to a list of their own because the parity test does not compare them for
    // equality. If the workbook has no graphic manager of this type, the list stays as it was.
    if (images)
        if (auto* g = dynamic_cast<TXc12GraphicManager*>(wb.Book.GetGraphicManager()))
            for (int32_t k = 0; k < g->Images().Count(); ++k) {
                const TXc12GraphicImage& img = *g->Images().GetItems(k);
                // Only the file name is printed. When the part name has no slash, rfind gives
                // npos, and npos + 1 wraps to 0, so the whole name is taken.
                images->push_back("image\t" + img.PartName.substr(img.PartName.rfind('/') + 1) + "\t" +
                                  std::to_string(img.Width) + "\t" + std::to_string(img.Height));
            }
    return out;
}

// The oracle's lines per file, without the "file" headers.
std::map<std::string, std::vector<std::string>> OracleParts(const std::vector<std::string>& files)
{
    // One run of the script covers the whole list, which spares starting Python for each file. The
    // single quotes keep paths with blanks together.
    std::string args = "parts";
    for (const auto& f : files)
        args += " '" + f + "'";
    std::map<std::string, std::vector<std::string>> out;
    // The file that the following lines belong to. It changes at each header line, so the script
    // has to print a header before the lines of a file.
    std::string current;
    for (const auto& line : SplitLines(PartsOracle(args))) {
        // The five characters of "file" and its tab are cut off and the rest becomes the map key.
        // It has to be the path exactly as it was passed in, since the parity test looks its
        // results up by that string.
        if (line.compare(0, 5, "file\t") == 0)
            current = line.substr(5);
        else if (!line.empty())
            out[current].push_back(line);
    }
    return out;
}

// Takes its own copy, so the caller's list keeps its order.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The tab is part of the comparison, so a kind that is the start of a longer kind does not match
// it. Sorting makes two lists comparable whatever order the parts were visited in; duplicates are
// kept, so a line given twice on one side still differs.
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
    // Without the corpus the list shrinks to the generated fixtures, and a corpus file that is not
    // on disk is passed over.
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
    // Fixtures are added with no look at the disk, so an absent one reaches the load instead of
    // dropping out of the test unnoticed.
    for (const char* f : {"xw_notes.xlsx", "lo_notes.xlsx", "xw_table.xlsx", "xw_pictures.xlsx", "lo_xlink.xlsx"})
        files.push_back(Fixture(f));
    return files;
}

// The reference script runs once over the whole list. Then each file is loaded, dumped with
// DumpParts and compared with its reference lines one kind at a time; the counts taken on the way
// guard against an agreement of two empty lists.
TEST(XlsxParts, ParityWithOpenpyxlElementTreeAndFile)
{
    const std::vector<std::string> files = PartFiles();
    auto expected = OracleParts(files);
    size_t notes = 0, shapes = 0, tables = 0, xcells = 0, pivots = 0, images = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        // A fresh workbook for each file, so nothing of the file before can show up in the dump.
        TLoaded wb;
        wb.LoadFile(f);
        std::vector<std::string> imgs;
        std::vector<std::string> got = DumpParts(wb, &imgs);
        // Indexing creates an empty list when the script said nothing about the file. Any line the
        // reader produced then counts as a difference.
        const auto& want = expected[f];
        // With no reference to compare against, the file is reported and skipped. This comes after
        // the load, so the reader itself still has to get through files that openpyxl refuses.
        if (!OfKind(want, "unreadable").empty()) {
            std::printf("openpyxl cannot read %s: %s\n", f.c_str(), want[0].c_str());
            continue;
        }
        // Kinds are compared separately so that a failure names the kind and prints just its
        // lines. Pictures are absent from this list because they are checked one way only.
        for (const char* kind : {"note", "shape", "table", "tcol", "xbook", "xname", "xcell", "pivot"})
            EXPECT_EQ(OfKind(got, kind), OfKind(want, kind)) << kind;
        // Every picture a drawing names measures as `file` prints it.
        const auto fileSays = OfKind(want, "image");
        // A one-way check: the reference may list pictures that no drawing names, so its extra
        // lines are no failure.
        for (const auto& img : imgs) {
            // The name starts after the six characters of "image" and its tab and runs to the next
            // tab. In "image", tab, "image1.png", tab, the second tab is at 16, so 16 - 6 = 10
            // characters are taken.
            const std::string name = img.substr(6, img.find('\t', 6) - 6);
            // The search for ".jp" covers both .jpg and .jpeg. Pictures in other formats are left
            // out of the comparison and of the count.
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
    // Lower bounds for the corpus as a whole. Without them a reader and a script that both found
    // nothing would agree on every file and pass. They hold just with the corpus at hand; the
    // fixtures alone do not have to reach them.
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

namespace {

// The common start of the relationship types; Rel puts it before the short type it is given, so
// callers write "table" or "drawing".
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Wraps finished Relationship elements into a whole relationships part. Several are passed by
// simply joining the strings that Rel returns.
std::string Rels(const std::string& items)
{
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items + "</Relationships>";
}
// The strings go into the XML unescaped, so a caller passes text that is valid in an attribute.
// With `external` set, the target is a location outside the package, such as other.xlsx, and is
// not a part name.
std::string Rel(const std::string& id, const std::string& type, const std::string& target, bool external = false)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + "\"" +
           (external ? " TargetMode=\"External\"" : "") + "/>";
}

// A one-sheet workbook (sheet "S", A1 = 7) with the given worksheet elements
// after sheetData, sheet relationships, workbook elements and relationships,
// and further parts.
struct TPkg {
    // Bare XML pieces without their enclosing element; All puts them in place. The workbook and
    // the root relationships already use rId1, so WorkbookRels and RootRels have to start at
    // another id. SheetRels is free to use rId1.
    std::string SheetTail, SheetRels, WorkbookHead, WorkbookTail, WorkbookRels, RootRels;
    // Name and content of further parts, appended in this order after the fixed ones. Names have
    // no leading slash.
    std::vector<std::pair<std::string, std::string>> Parts;
    std::string Build() const { return StoredPackage(All()); }
    // Returns the parts before they are packed, for a test that changes a ZIP entry on its own,
    // such as the one with a false declared size.
    std::vector<std::pair<std::string, std::string>> All() const
    {
        const std::string ns = xlsxtest::SmlNamespaces();
        // WorkbookHead goes before the sheets element and WorkbookTail after it, which is the
        // order SpreadsheetML lays down: workbookPr comes first, externalReferences and
        // pivotCaches come later.
        std::vector<std::pair<std::string, std::string>> p = {
            {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml") + RootRels)},
            {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") + WorkbookRels)},
            {"xl/workbook.xml", "<workbook " + ns + ">" + WorkbookHead + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" +
                                    WorkbookTail + "</workbook>"},
            {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>" +
                                             SheetTail + "</worksheet>"},
        };
        // With no sheet relationships the part is not written at all. The case of a drawing
        // without a relationship therefore runs on a sheet that has no relationships part.
        if (!SheetRels.empty())
            p.push_back({"xl/worksheets/_rels/sheet1.xml.rels", Rels(SheetRels)});
        p.insert(p.end(), Parts.begin(), Parts.end());
        return p;
    }
};

// Opens the root element and leaves it open. A caller appends its shapes and the closing tag, or
// leaves the tag off when the part is meant to be malformed.
const std::string kVmlHead = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                             "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">";

// Builds a whole comments part. A comment's authorId counts into the authors from zero, so with a
// single author just "0" is valid.
std::string Comments(const std::string& authors, const std::string& list)
{
    return "<comments " + std::string(xlsxtest::SmlNamespaces()) + "><authors>" + authors + "</authors><commentList>" + list +
           "</commentList></comments>";
}

// The start of a PNG up to the end of its header chunk, which is enough to measure it. That is 8
// bytes of signature, 4 of length, 4 of chunk name, 13 of data and 4 of checksum, 33 in all; the
// picture test further down counts on this number. The checksum is zero and there is no pixel
// data.
std::string Png(uint32_t w, uint32_t h)
{
    // Most significant byte first, as PNG stores its numbers: 1 becomes the bytes 00 00 00 01.
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The explicit lengths matter where the text holds NUL bytes: built from the bare literal, the
    // five bytes after the height would end at the first NUL.
    return std::string("\x89PNG\r\n\x1A\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string("\x08\x02\0\0\0", 5) + be32(0);
}

// A drawing part whose one image is the given bytes.
TPkg WithImage(const std::string& name, const std::string& bytes)
{
    TPkg p;
    p.SheetTail = "<drawing r:id=\"rId1\"/>";
    p.SheetRels = Rel("rId1", "drawing", "../drawings/drawing1.xml");
    // The picture has to stay the last entry: the case of a missing image removes it with pop_back
    // and keeps the relationship that points to it.
    p.Parts = {{"xl/drawings/drawing1.xml", "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\"/>"},
               {"xl/drawings/_rels/drawing1.xml.rels", Rels(Rel("rId1", "image", "../media/" + name))},
               {"xl/media/" + name, bytes}};
    return p;
}

// Damaged, missing and hostile parts: the cells load and each case warns.
// Loads the package, whose one sheet keeps its cell A1 = 7 whatever part is
// hostile, and expects `warning` among the load's warnings.
void LoadWithWarning(const TPkg& pkg, const std::string& warning, TLoaded& wb)
{
    // Declared before the stream, so the bytes outlive the stream that reads them.
    const std::string bytes = pkg.Build();
    TXpgMemoryStream s = TXpgMemoryStream::View(bytes);
    // A failing ASSERT leaves this helper only, not the test that called it. Callers therefore ask
    // HasFatalFailure before they go on to use the workbook.
    ASSERT_NO_THROW(wb.LoadStream(s));
    ASSERT_EQ(wb.SheetCount(), 1);
    // The dump line holds the cell, the kind n for a number and the value, so this proves that the
    // damaged part did not cost the sheet its data.
    EXPECT_NE(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(0)).find("A1\tn\t7"), std::string::npos);
    // The warnings are joined so that the expected piece may stand in any of them, and so that a
    // failure prints the whole list.
    std::string all;
    for (const auto& w : wb.Warnings)
        all += w + "\n";
    EXPECT_NE(all.find(warning), std::string::npos) << all;
}

// A table of small packages, each with one thing wrong. LoadWithWarning checks the cell and the
// warning; the loop then checks how many notes were kept, which tells a dropped note from one that
// lost just its shape or author.
TEST(XlsxParts, HostilePartsWarnAndCellsLoad)
{
    const std::string ns = xlsxtest::SmlNamespaces();
    const std::string note = "<comment ref=\"A1\" authorId=\"0\"><text><t>n</t></text></comment>";
    struct Case {
        const char* Name;
        TPkg Pkg;
        const char* Warning; // a piece of the expected warning
        int32_t Notes;       // notes left on the sheet
    };
    // An empty string leaves the part out while the relationship to it stays, which gives the
    // "missing" case; any other string is written as the part. The four builders that follow use
    // the same convention.
    auto commentsPkg = [&](const std::string& part) {
        TPkg p;
        p.SheetRels = Rel("rId5", "comments", "../comments1.xml");
        if (!part.empty())
            p.Parts = {{"xl/comments1.xml", part}};
        return p;
    };
    // Starts from a good comments part, so a failure in the VML part must leave the note itself in
    // place. That is why its cases expect one note.
    auto vmlPkg = [&](const std::string& part) {
        TPkg p = commentsPkg(Comments("<author>a</author>", note));
        p.SheetTail = "<legacyDrawing r:id=\"rId6\"/>";
        p.SheetRels += Rel("rId6", "vmlDrawing", "../drawings/vmlDrawing1.vml");
        if (!part.empty())
            p.Parts.push_back({"xl/drawings/vmlDrawing1.vml", part});
        return p;
    };
    auto tablePkg = [&](const std::string& part) {
        TPkg p;
        p.SheetTail = "<tableParts count=\"1\"><tablePart r:id=\"rId2\"/></tableParts>";
        p.SheetRels = Rel("rId2", "table", "../tables/table1.xml");
        if (!part.empty())
            p.Parts = {{"xl/tables/table1.xml", part}};
        return p;
    };
    // The worksheet gets no element for the pivot table, since a sheet refers to its pivot tables
    // by relationship alone.
    auto pivotPkg = [&](const std::string& part) {
        TPkg p;
        p.SheetRels = Rel("rId3", "pivotTable", "../pivotTables/pivotTable1.xml");
        if (!part.empty())
            p.Parts = {{"xl/pivotTables/pivotTable1.xml", part}};
        return p;
    };
    // External links hang off the workbook, so both the reference and the relationship are
    // workbook pieces and the sheet stays plain.
    auto xlinkPkg = [&](const std::string& part) {
        TPkg p;
        p.WorkbookTail = "<externalReferences><externalReference r:id=\"rId7\"/></externalReferences>";
        p.WorkbookRels = Rel("rId7", "externalLink", "externalLinks/externalLink1.xml");
        if (!part.empty())
            p.Parts = {{"xl/externalLinks/externalLink1.xml", part}};
        return p;
    };
    // The workbook names cache 3 by relationship, and no part of that name is added.
    TPkg cacheMissing;
    cacheMissing.WorkbookTail = "<pivotCaches><pivotCache cacheId=\"3\" r:id=\"rId8\"/></pivotCaches>";
    cacheMissing.WorkbookRels = Rel("rId8", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml");
    TPkg drawingMissing;
    drawingMissing.SheetTail = "<drawing r:id=\"rId1\"/>";
    drawingMissing.SheetRels = Rel("rId1", "drawing", "../drawings/drawing1.xml");
    // Here the id itself is unknown, unlike the case before it, where the relationship exists and
    // its part does not.
    TPkg drawingNoRel;
    drawingNoRel.SheetTail = "<drawing r:id=\"rId99\"/>";
    TPkg imageMissing = WithImage("image1.png", "");
    // Drops the picture, the last part that WithImage added, so its relationship points at
    // nothing.
    imageMissing.Parts.pop_back();
    // The segment claims 0x7FFF = 32767 bytes, and 20 filler bytes follow. A reader that skips
    // ahead by the claimed length would leave the buffer. The explicit length 6 fixes how many
    // bytes of the literal are used.
    const std::string jpegPastEnd = std::string("\xFF\xD8\xFF\xE0\x7F\xFF", 6) + std::string(20, 'j');
    // The text "yes" is not a boolean in XML, so the first cell has to bring a warning. The second
    // cell spells its value in capitals, as Excel writes booleans in formulas.
    const std::string xbook = "<externalLink " + ns + "><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"A\"/></sheetNames>"
                              "<sheetDataSet><sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\" t=\"b\"><v>yes</v></cell>"
                              "<cell r=\"B1\" t=\"b\"><v>TRUE</v></cell></row></sheetData></sheetDataSet></externalBook></externalLink>";
    // The cuts at 200 and 230 characters have to fall inside the comments text, because substr
    // returns the whole text when it is shorter. A wrong author id keeps the note (count 1), while
    // a wrong cell reference loses it (count 0), since there is then no cell to attach it to.
    const Case cases[] = {
        {"comments part missing", commentsPkg(""), "The comments part \"xl/comments1.xml\" is missing", 0},
        {"comments part malformed", commentsPkg(Comments("<author>a</author>", note).substr(0, 200) + "<"), "the comments can not be read", 0},
        {"comments part truncated", commentsPkg(Comments("<author>a</author>", note + note).substr(0, 230)), "the comments can not be read", 0},
        {"authorId 1000000", commentsPkg(Comments("<author>a</author>", "<comment ref=\"A1\" authorId=\"1000000\"><text><t>n</t></text></comment>")),
         "names author 1000000", 1},
        {"ref ZZZ0", commentsPkg(Comments("<author>a</author>", "<comment ref=\"ZZZ0\" authorId=\"0\"><text><t>n</t></text></comment>")),
         "\"ZZZ0\" names no cell", 0},
        {"VML part missing", vmlPkg(""), "the VML drawing \"rId6\" can not be read", 1},
        {"VML part malformed", vmlPkg(kVmlHead + "<v:shape><x:ClientData"), "the VML drawing \"rId6\" can not be read", 1},
        {"drawing part missing", drawingMissing, "the drawing \"rId1\" can not be read", 0},
        {"drawing relationship missing", drawingNoRel, "Can not find Drawing in OPC", 0},
        {"image part missing", imageMissing,
         "Sheet \"S\": the drawing \"xl/drawings/drawing1.xml\": the image \"rId1\" can not be read", 0},
        {"zero-byte image", WithImage("image1.png", ""), "has no readable size (it is empty)", 0},
        {"PNG of 2^31 pixels", WithImage("image1.png", Png(0x80000000u, 1)), "has no readable size", 0},
        {"JPEG segment past the end", WithImage("image1.jpeg", jpegPastEnd), "has no readable size", 0},
        {"table part missing", tablePkg(""), "the table \"rId2\" can not be read", 0},
        {"table part malformed", tablePkg("<table " + ns + " id=\"1\" ref=\"A1:B2\"><tableColumns"), "the table \"rId2\" can not be read", 0},
        {"table ref is no area", tablePkg("<table " + ns + " id=\"1\" name=\"T\" ref=\"nowhere\"/>"), "is no area", 0},
        {"pivot table part missing", pivotPkg(""), "the pivot table \"rId3\" can not be read", 0},
        {"pivot table part malformed", pivotPkg("<pivotTableDefinition cacheId=\"1\""), "the pivot table \"rId3\" can not be read", 0},
        {"pivot table names no cache", pivotPkg("<pivotTableDefinition " + ns + " cacheId=\"9\"/>"), "names the pivot cache 9", 0},
        {"pivot cache part missing", cacheMissing, "The pivot cache 3 (relationship \"rId8\") can not be read", 0},
        {"external link part missing", xlinkPkg(""), "The external link \"rId7\" can not be read", 0},
        {"external link malformed", xlinkPkg("<externalLink " + ns + "><externalBook"), "The external link \"rId7\" can not be read", 0},
        {"external boolean \"yes\"", xlinkPkg(xbook), "the cached value \"yes\" is no boolean", 0},
    };
    // A new workbook for each case, with the case's name in the trace, so neither warnings nor
    // notes carry over to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoaded wb;
        LoadWithWarning(c.Pkg, c.Warning, wb);
        // Stops the test when the load itself failed; the line after it would otherwise ask for a
        // sheet that may not exist.
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(wb.GetSheet(0).Comments.Count(), c.Notes);
    }
}

// A picture whose entry declares nearly 4 GiB and holds 70 bytes is left out
// with what was found (a size declared, not held), named as every warning
// about the drawing is: its sheet and its part.
TEST(XlsxParts, APictureDeclaringMoreThanItHoldsSaysSo)
{
    std::vector<ziptest::TEntry> entries;
    // The 33 bytes of Png and 37 filler bytes make 70. All returns a vector of its own, so the
    // loop does not depend on the temporary TPkg, which is gone once the range is set up.
    for (const auto& [name, data] : WithImage("image1.png", Png(1, 1) + std::string(70 - 33, 'p')).All()) {
        entries.push_back({name, data});
        // Changes the size the entry declares, not its data. 0xFFFFFFFE is 4294967294, the number
        // in the warning below. One more would be 0xFFFFFFFF, which in a ZIP entry refers to the
        // Zip64 field instead of giving a size.
        if (name == "xl/media/image1.png")
            entries.back().DeclaredSize = int64_t(0xFFFFFFFEu);
    }
    const std::string bytes = ziptest::BuildZip(entries);
    TLoaded wb;
    TXpgMemoryStream s = TXpgMemoryStream::View(bytes);
    ASSERT_NO_THROW(wb.LoadStream(s));
    std::string all;
    for (const auto& w : wb.Warnings)
        all += w + "\n";
    // Nearly the whole sentence is pinned, because it has to lead a user to the picture: sheet,
    // drawing part, relationship id, the cause with both sizes, and the picture's own part.
    EXPECT_NE(all.find("Sheet \"S\": the drawing \"xl/drawings/drawing1.xml\": the image \"rId1\" can not be read and is "
                       "left out: The picture's entry declares 4294967294 bytes, more than the 1 GiB a picture may have; "
                       "it is not read (part \"xl/media/image1.png\")"),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find("larger than"), std::string::npos) << all;
}

// A table's own filter and sort are kept with the table, apart from the sheet's.
TEST(XlsxParts, TableKeepsItsFilterAndSort)
{
    const std::string ns = xlsxtest::SmlNamespaces();
    TPkg p;
    p.SheetTail = "<tableParts count=\"1\"><tablePart r:id=\"rId2\"/></tableParts>";
    p.SheetRels = Rel("rId2", "table", "../tables/table1.xml");
    // The filter covers A1:B3 with its header row, the sort covers A2:B3 without it. The two
    // ranges differ so that a mix-up of one with the other shows in the checks below.
    p.Parts = {{"xl/tables/table1.xml",
                "<table " + ns + " id=\"1\" name=\"T\" displayName=\"T\" ref=\"A1:B3\">"
                "<autoFilter ref=\"A1:B3\"><filterColumn colId=\"1\"><filters><filter val=\"x\"/></filters></filterColumn></autoFilter>"
                "<sortState ref=\"A2:B3\"><sortCondition descending=\"1\" ref=\"B2:B3\"/></sortState>"
                "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"a\"/><tableColumn id=\"2\" name=\"b\"/></tableColumns>"
                "</table>"}};
    const std::string bytes = p.Build();
    TXpgMemoryStream s = TXpgMemoryStream::View(bytes);
    TLoaded wb;
    ASSERT_NO_THROW(wb.LoadStream(s));
    const TXc12DataWorksheet& sh = wb.GetSheet(0);
    ASSERT_EQ(sh.Tables.Count(), 1);
    const TXc12Table& t = *sh.Tables[0];
    // Ranges are stored from zero with both ends included: A1:B3 gives column 0 and last row 2,
    // the sort range A2:B3 gives first row 1, and its condition on B2:B3 gives column 1.
    EXPECT_EQ(t.AutoFilter.Ref.Col1, 0);
    EXPECT_EQ(t.AutoFilter.Ref.Row2, 2);
    ASSERT_EQ(t.AutoFilter.FilterColumns.Count(), 1);
    EXPECT_EQ(t.SortState.Ref.Row1, 1);
    ASSERT_EQ(t.SortState.SortConditions.Count(), 1);
    EXPECT_TRUE(t.SortState.SortConditions[0]->Descending);
    EXPECT_EQ(t.SortState.SortConditions[0]->Ref.Col1, 1);
    // The sheet itself has no filter: the table's is not taken for it.
    EXPECT_EQ(sh.AutoFilter.FilterColumns.Count(), 0);
}

// Parts kept only to be written back are bounded by what they are kept for:
// one of more than 64 MiB is left out with a warning naming it and the bound,
// before a byte of it is read; a tree part of a few megabytes that holds more
// than a million elements is left out when it passes them. The cells load.
TEST(XlsxParts, KeptPartsPastTheirBoundAreLeftOut)
{
    const std::string ns = xlsxtest::SmlNamespaces();
    TPkg core;
    core.RootRels = Rel("rId2", "metadata/core-properties", "docProps/core.xml");
    const std::string coreHead = "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                                 "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>";
    const std::string coreTail = "</dc:title></cp:coreProperties>";
    // Fills the part to one byte past the bound: 64 MiB is 67108864, and the title takes what head
    // and tail leave of 67108865, the size the warning names.
    std::string title((size_t(64) << 20) + 1 - coreHead.size() - coreTail.size(), 'A');
    core.Parts = {{"docProps/core.xml", coreHead + title + coreTail}};
    // Lets go of the title's text, which lives on inside core.Parts; it would otherwise take
    // another 64 MiB for the rest of the test.
    title = std::string();
    TPkg vml;
    vml.SheetRels = Rel("rId5", "comments", "../comments1.xml") + Rel("rId6", "vmlDrawing", "../drawings/vmlDrawing1.vml");
    vml.SheetTail = "<legacyDrawing r:id=\"rId6\"/>";
    // A million elements of four characters, about 4 MB of text. Together with the root element
    // around them they make 1000001, one past the bound, while the part's size stays far below 64
    // MiB, so it is the count that stops it.
    std::string shapes;
    for (int i = 0; i < 1000000; ++i)
        shapes += "<a/>";
    vml.Parts = {{"xl/comments1.xml", Comments("<author>a</author>",
                                               "<comment ref=\"A1\" authorId=\"0\"><text><t>n</t></text></comment>")},
                 {"xl/drawings/vmlDrawing1.vml", kVmlHead + shapes + "</xml>"}};
    TPkg pivot;
    pivot.SheetRels = Rel("rId3", "pivotTable", "../pivotTables/pivotTable1.xml");
    pivot.Parts = {{"xl/pivotTables/pivotTable1.xml", "<pivotTableDefinition " + ns + " cacheId=\"1\">" + shapes +
                                                          "</pivotTableDefinition>"}};
    shapes = std::string();
    // The package is held by reference, so the large texts are not copied into the table. The
    // three packages are locals of this test and outlive it.
    struct Case {
        const char* Name;
        const TPkg& Pkg;
        const char* Warning;
    } cases[] = {
        {"core properties of 64 MiB and a byte", core,
         "The core properties can not be read and is left out: the part \"docProps/core.xml\" holds 67108865 bytes, more "
         "than the 64 MiB kept of such a part"},
        {"VML drawing of a million elements and one", vml,
         "the VML drawing \"rId6\" can not be read and is left out: the part \"xl/drawings/vmlDrawing1.vml\" holds more "
         "than the 1000000 elements kept"},
        {"pivot table of a million elements and one", pivot,
         "the pivot table \"rId3\" can not be read and is left out: the part holds more than the 1000000 elements kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoaded wb;
        LoadWithWarning(c.Pkg, c.Warning, wb);
        if (::testing::Test::HasFatalFailure()) return;
        // No piece of the long title may have been kept. This says something for the first case;
        // the other two have no core properties, so it holds there anyway.
        EXPECT_EQ(wb.FileData.CoreProperties.find("AAAA"), std::string::npos);
    }
}

// Note shapes are found by namespace, whatever the prefixes; shapes without a
// note stay in the sheet's VML text; texts and authors decode escapes; a
// chart sheet reads no notes.
TEST(XlsxParts, NotesAndTheirShapes)
{
    // The first shape uses unusual prefixes and a short anchor with blanks, the second uses
    // default namespaces and has no ObjectType. The shape "lonely" points at row 5, column 5,
    // where no note is. The shape "foreign" has the usual prefix v bound to another namespace and
    // points at A1, so matching by prefix would take it for the note's shape.
    const std::string vml =
        "<xml xmlns:vv=\"urn:schemas-microsoft-com:vml\" xmlns:xx=\"urn:schemas-microsoft-com:office:excel\">"
        "<vv:shapetype id=\"t202\"/>"
        "<vv:shape id=\"s1\" fillcolor=\"#abc\"><xx:ClientData ObjectType=\"Note\"><xx:Anchor>1, 2 ,3</xx:Anchor>"
        "<xx:Row>0</xx:Row><xx:Column>0</xx:Column></xx:ClientData></vv:shape>"
        "<shape xmlns=\"urn:schemas-microsoft-com:vml\" id=\"s2\" fillcolor=\"infoBackground [80]\">"
        "<ClientData xmlns=\"urn:schemas-microsoft-com:office:excel\"><Row>1</Row><Column>1</Column>"
        "<Anchor>9,8,7,6,5,4,3,2</Anchor></ClientData></shape>"
        "<vv:shape id=\"lonely\"><xx:ClientData><xx:Row>5</xx:Row><xx:Column>5</xx:Column></xx:ClientData></vv:shape>"
        "<v:shape xmlns:v=\"urn:other\" id=\"foreign\"><xx:ClientData><xx:Row>0</xx:Row><xx:Column>0</xx:Column></xx:ClientData></v:shape>"
        "</xml>";
    // Serves as a holder for the pieces here and is not built, because TPkg can describe one sheet
    // only.
    TPkg p;
    p.SheetTail = "<legacyDrawing r:id=\"rId6\"/>";
    p.SheetRels = Rel("rId5", "comments", "../comments1.xml") + Rel("rId6", "vmlDrawing", "../drawings/vmlDrawing1.vml");
    p.WorkbookRels = Rel("rId2", "chartsheet", "chartsheets/sheet1.xml");
    // The escapes stand for one character by its hex code: 0x42 is B, so the author reads AB, and
    // 0x41 is A, so the text reads xAy. The second note gives its cell with dollar signs and has
    // its text split into two runs.
    p.Parts = {
        {"xl/comments1.xml", Comments("<author>A_x0042_</author><author>Z</author>",
                                      "<comment ref=\"A1\" authorId=\"0\"><text><t>x_x0041_y</t></text></comment>"
                                      "<comment ref=\"$B$2\" authorId=\"1\"><text><r><t>plain </t></r><r><rPr><b/></rPr><t>bold</t></r></text></comment>")},
        {"xl/drawings/vmlDrawing1.vml", vml},
        {"xl/chartsheets/sheet1.xml", "<chartsheet " + std::string(xlsxtest::SmlNamespaces()) + "/>"},
        {"xl/chartsheets/_rels/sheet1.xml.rels", Rels(Rel("rId1", "comments", "../comments1.xml"))},
    };
    // Both sheets, with the closing tag of the list included; the opening tag is added where the
    // workbook part is put together.
    const std::string two = "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"C\" sheetId=\"2\" r:id=\"rId2\"/></sheets>";
    // The worksheet and a chart sheet whose relationships name the same comments part.
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") + p.WorkbookRels)},
        {"xl/workbook.xml", "<workbook " + std::string(xlsxtest::SmlNamespaces()) + "><sheets>" + two + "</workbook>"},
        {"xl/worksheets/sheet1.xml", "<worksheet " + std::string(xlsxtest::SmlNamespaces()) +
                                         "><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>" + p.SheetTail + "</worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels", Rels(p.SheetRels)},
    };
    parts.insert(parts.end(), p.Parts.begin(), p.Parts.end());
    const std::string pkg = StoredPackage(parts);
    TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
    TLoaded wb;
    wb.LoadStream(s);
    ASSERT_EQ(wb.SheetCount(), 2);
    TXc12DataWorksheet& sh = wb.GetSheet(0);
    ASSERT_EQ(sh.Comments.Count(), 2);
    // Positions count from zero, so these are A1 and B2, the cells named by the Row and Column
    // elements of the two shapes.
    TXc12Comment* a1 = sh.Comments.Find(0, 0);
    TXc12Comment* b2 = sh.Comments.Find(1, 1);
    ASSERT_TRUE(a1 && b2);
    EXPECT_EQ(a1->Text, "xAy");
    ASSERT_NE(a1->GetAuthor(), nullptr);
    EXPECT_EQ(a1->GetAuthor()->GetName(), "AB");
    // The texts of the runs are joined in order, with the blank at the end of "plain " kept.
    EXPECT_EQ(b2->Text, "plain bold");
    EXPECT_EQ(b2->Runs.size(), 1u); // the unformatted start is no run
    EXPECT_EQ(b2->GetAuthor()->GetName(), "Z");
    // The digits of "#abc" are read as one hex number, 0xABC; they are not doubled to 0xAABBCC.
    // The system colour name with its bracketed index gives 0xFFFFE1.
    EXPECT_EQ(a1->FillColor, 0xABCu);
    EXPECT_EQ(b2->FillColor, 0xFFFFE1u);
    const int32_t anchorA1[8] = {1, 2, 3, 10, 3, 31, 3, 9}; // the missing five take their defaults
    const int32_t anchorB2[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(a1->BoxAnchor[k], anchorA1[k]) << k;
        EXPECT_EQ(b2->BoxAnchor[k], anchorB2[k]) << k;
    }
    // Each shape is text that reads alone, namespaces included.
    TXpgSimpleDOM shape;
    // The namespace declarations stand on the outer xml element of the part, so a shape cut out of
    // it has to carry them itself; without them this load would meet an undeclared prefix.
    shape.LoadFromString(a1->GetShape());
    EXPECT_EQ(shape.Root()->GetItems(0)->Name, "vv:shape");
    EXPECT_EQ(shape.Root()->GetItems(0)->Attributes.GetValue("xmlns:vv"), "urn:schemas-microsoft-com:vml");
    EXPECT_NE(b2->GetShape().find("id=\"s2\""), std::string::npos);
    // The rest stays in the sheet's VML text, in order.
    const std::string& rest = sh.LegacyDrawing;
    // Shapes that went to a note are taken out of the sheet's remaining text, so they do not exist
    // twice.
    EXPECT_EQ(rest.find("id=\"s1\""), std::string::npos);
    EXPECT_EQ(rest.find("id=\"s2\""), std::string::npos);
    size_t t = rest.find("id=\"t202\""), lonely = rest.find("id=\"lonely\""), foreign = rest.find("id=\"foreign\"");
    EXPECT_TRUE(t != std::string::npos && lonely != std::string::npos && foreign != std::string::npos) << rest;
    EXPECT_TRUE(t < lonely && lonely < foreign);
    // The chart sheet's comments relationship is not followed.
    EXPECT_EQ(wb.GetSheet(1).IsChartSheet, 1);
    EXPECT_EQ(wb.GetSheet(1).Comments.Count(), 0);
}

} // namespace

namespace {

// Lists the entries of the file with the unzip tool, a source independent of the reader under
// test. The expression has to match a whole line, so names under _rels do not count. The result is
// sorted, which the comparison with a std::set at the end of the chart walk relies on.
std::vector<std::string> ZipNames(const std::string& file, const std::regex& re)
{
    std::vector<std::string> out;
    for (const auto& line : SplitLines(xlsxtest::RunCommand("unzip -Z1 '" + file + "'")))
        if (std::regex_match(line, re))
            out.push_back(line);
    return Sorted(out);
}

// Drawing hand-off: without a drawing reader the drawing and chart parts stay
// listed with the unread parts; a stand-in at the hand-off receives each
// drawing's stream while its part is the package's current drawing; the chart
// lookups reach every chart of the corpus.
TEST(XlsxParts, DrawingHandOffAndChartLookups)
{
    if (!xlsxtest::HaveCorpus())
        GTEST_SKIP() << "corpus not found";
    // Just numbered parts count. Chart style and colour parts also lie in xl/charts but have other
    // names, so they do not add to the expected charts.
    const std::regex drawingRe("xl/drawings/drawing[0-9]+\\.xml"), chartRe("xl/charts/chart[0-9]+\\.xml");
    size_t handed = 0, charts = 0, files = 0;
    for (const auto& rel : xlsxtest::CorpusXlsxFiles()) {
        const std::string file = Corpus(rel);
        const std::vector<std::string> drawings = ZipNames(file, drawingRe), chartParts = ZipNames(file, chartRe);
        if (drawings.empty() && chartParts.empty())
            continue;
        SCOPED_TRACE(rel);
        ++files;
        // 1. No reader: listed as before.
        TLoaded wb;
        try {
            wb.LoadFile(file);
        } catch (const std::exception&) {
            continue; // files the reader refuses are another test's subject
        }
        // Part names from the saved lists, gathered from the package root, the workbook and each
        // sheet. They are compared with the ZIP entry names as they stand.
        std::set<std::string> listed;
        auto add = [&](const TXLSSavedFileDataList& l) {
            for (int32_t i = 0; i < l.Count(); ++i)
                listed.insert(l.GetItems(i).Target);
        };
        add(wb.FileData.RootParts());
        add(wb.FileData.WorkbookParts());
        // Saved parts are looked up by the sheet's relationship id, and a sheet may have none, in
        // which case the pointer is null.
        for (int32_t i = 0; i < wb.SheetCount(); ++i)
            if (const TXLSSavedFileDataSheet* sp = wb.FileData.SheetParts(wb.GetSheet(i).RId)) {
                add(sp->Other);
                add(sp->Tables);
            }
        for (const auto& d : drawings)
            EXPECT_TRUE(listed.count(d)) << d;
        for (const auto& c : chartParts)
            EXPECT_TRUE(listed.count(c)) << c;
        // 2. A stand-in receives each drawing.
        {
            // A second, separate load with its own manager, so that the hook can be set before any
            // part is read. The first load, without the hook, stays the reference for the listing.
            TXLSErrorManager errors;
            TXc12Manager book(&errors);
            TXLSReadXLSX reader(book);
            std::vector<std::string> seen;
            // An ASSERT in here leaves the lambda only, so the load carries on after a failure.
            // The sheet handed over has to be the one the package has open, which the comparison
            // of ids checks.
            reader.OnLoadDrawing = [&](TXc12DataWorksheet& sheet, TXpgStream& s, TOPC_XLSX& opc) {
                ASSERT_NE(opc.CurrentDrawing(), nullptr);
                ASSERT_NE(opc.CurrentSheet(), nullptr);
                EXPECT_EQ(opc.CurrentSheet()->GetId(), sheet.RId);
                EXPECT_GT(s.Size(), 0u);
                // The stream has to stand at the start of the part: XML begins with "<" or with
                // 0xEF, the first byte of a UTF-8 byte order mark.
                char head = 0;
                s.Read(&head, 1);
                EXPECT_TRUE(head == '<' || head == '\xEF');
                seen.push_back(opc.CurrentDrawing()->GetFullPath());
                auto* g = dynamic_cast<TXc12GraphicManager*>(book.GetGraphicManager());
                ASSERT_NE(g, nullptr);
                // While the load runs, the graphic manager points at the open package.
                // XlsxWriterPicturesAsRecorded checks that the pointer is null again afterwards.
                EXPECT_EQ(g->Package, &opc);
            };
            reader.LoadFromFile(file);
            // Checks that what was handed over are drawings of this file. It does not ask for each
            // drawing of the file; the total at the end sets a lower bound instead.
            for (const auto& d : seen)
                EXPECT_TRUE(std::find(drawings.begin(), drawings.end(), d) != drawings.end()) << d;
            handed += seen.size();
        }
        // 3. Every chart through the lookups, from worksheets and chart sheets.
        TXpgFileStream fs(file);
        // The package is opened without the workbook reader, to walk the relationships by hand.
        // The file stream is declared first and so outlives the package that reads from it.
        TOPC_XLSX opc;
        opc.Open(fs);
        std::set<std::string> found;
        TOPCItem* wbPart = opc.WorkbookPart();
        for (int i = 0; i < wbPart->GetCount(); ++i) {
            TOPCItem* sheet = wbPart->GetItems(i);
            if (!OPCRelTypeIs(sheet->RelType, "worksheet") && !OPCRelTypeIs(sheet->RelType, "chartsheet"))
                continue;
            // Used for chart sheets as well as worksheets. The lookups depend on what is open:
            // first the sheet, then one of its drawings, then the charts of that drawing. Closing
            // goes the other way round.
            opc.OpenWorksheet(sheet->GetId());
            for (int d = 0; d < sheet->GetCount(); ++d) {
                TOPCItem* drawing = sheet->GetItems(d);
                if (!OPCRelTypeIs(drawing->RelType, "drawing"))
                    continue;
                opc.OpenDrawingPart(drawing->GetId());
                for (int c = 0; c < drawing->GetCount(); ++c) {
                    TOPCItem* chart = drawing->GetItems(c);
                    if (!OPCRelTypeIs(chart->RelType, "chart"))
                        continue;
                    // The id is looked up among the relationships of the current drawing, so the
                    // same id can mean another chart under another drawing.
                    TOPCItem* part = opc.GetChartPart(chart->GetId());
                    EXPECT_EQ(part->OpenState, 1);
                    auto s = opc.OpenChart(chart->GetId());
                    EXPECT_GT(s->Size(), 0u);
                    found.insert(part->GetFullPath());
                    // Style and colour parts hang off the chart part, not off the drawing, so the
                    // chart part is passed along with the id.
                    for (int k = 0; k < part->GetCount(); ++k) {
                        TOPCItem* st = part->GetItems(k);
                        if (OPCRelTypeIs(st->RelType, "chartStyle"))
                            EXPECT_GT(opc.OpenChartStyle(part, st->GetId())->Size(), 0u);
                        if (OPCRelTypeIs(st->RelType, "chartColorStyle"))
                            EXPECT_GT(opc.OpenChartColorStyle(part, st->GetId())->Size(), 0u);
                    }
                    part->ResetOpenState();
                }
                // An unknown id raises an exception instead of giving null, which is why the lines
                // above use the returned part without a test.
                EXPECT_THROW(opc.GetChartPart("rIdNone"), std::runtime_error);
                opc.CloseDrawing();
            }
            opc.CloseWorksheet();
        }
        // The set iterates in sorted order and chartParts was sorted by ZipNames, so equality
        // means the same charts on both sides. A chart reached twice counts once; one that no
        // sheet leads to makes this fail.
        EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), chartParts);
        charts += found.size();
    }
    // Lower bounds again, so that a corpus walk which found no drawings or charts can not pass.
    EXPECT_GE(files, 15u);
    EXPECT_GE(charts, 12u);
    EXPECT_GE(handed, 20u);
    std::printf("%zu files with drawings or charts, %zu drawings handed off, %zu charts found\n", files, handed, charts);
}

// Pivot caches keep the definition as text and the records as one buffer;
// DDE and OLE links, dates and cached values of external books; content
// types, core properties and connections kept as text.
TEST(XlsxParts, WorkbookPartsKeptAsText)
{
    const std::string ns = xlsxtest::SmlNamespaces();
    // The records hold a NUL and a 0xFF byte, which no XML parser accepts, so they survive just as
    // raw bytes. The explicit length is what carries the string past the NUL.
    const std::string records = std::string("<pivotCacheRecords count=\"2\"><r><n v=\"1\"/></r>\0\xFF</pivotCacheRecords>", 60);
    const std::string def = "<pivotCacheDefinition " + ns + " r:id=\"rId1\" recordCount=\"2\"/>";
    TPkg p;
    // Sets the workbook to the 1904 date system, which the cached dates below depend on:
    // 1904-01-02 is serial 1 here and would be 1463 in the 1900 system.
    p.WorkbookHead = "<workbookPr date1904=\"1\"/>";
    // The order of these references fixes the order of the links checked below: rId3 is the DDE
    // link at 0, rId4 the OLE link at 1 and rId5 the book at 2.
    p.WorkbookTail = "<externalReferences><externalReference r:id=\"rId3\"/><externalReference r:id=\"rId4\"/>"
                     "<externalReference r:id=\"rId5\"/></externalReferences>"
                     "<pivotCaches><pivotCache cacheId=\"7\" r:id=\"rId2\"/></pivotCaches>";
    p.WorkbookRels = Rel("rId2", "pivotCacheDefinition", "pivotCache/def1.xml") + Rel("rId3", "externalLink", "ext/l1.xml") +
                     Rel("rId4", "externalLink", "ext/l2.xml") + Rel("rId5", "externalLink", "ext/l3.xml") +
                     Rel("rId9", "connections", "connections.xml");
    p.SheetRels = Rel("rId1", "pivotTable", "../pivotTables/p1.xml");
    const std::string conn = "<connections " + ns + "><connection id=\"1\" name=\"q\"/></connections>";
    // The definition leads to its records through its own relationships part. The cells A2 to I2
    // of the last link cover one case each: good date, unreadable date, boolean, error, number, a
    // string type, an empty cell, NaN, and a date before the system's first day.
    p.Parts = {
        {"xl/pivotCache/def1.xml", def},
        {"xl/pivotCache/_rels/def1.xml.rels", Rels(Rel("rId1", "pivotCacheRecords", "rec1.xml"))},
        {"xl/pivotCache/rec1.xml", records},
        {"xl/pivotTables/p1.xml", "<pivotTableDefinition " + ns + " name=\"P\" cacheId=\"7\"/>"},
        {"xl/connections.xml", conn},
        {"xl/ext/l1.xml", "<externalLink " + ns + "><ddeLink ddeService=\"Excel\" ddeTopic=\"[b.xls]S\"><ddeItems>"
                          "<ddeItem name=\"R1C1\" advise=\"1\"><values rows=\"1\" cols=\"3\"><value t=\"n\"><val>1.5</val></value>"
                          "<value t=\"str\"><val>x</val></value><value t=\"e\"><val>#N/A</val></value></values></ddeItem>"
                          "<ddeItem/></ddeItems></ddeLink></externalLink>"},
        {"xl/ext/l2.xml", "<externalLink " + ns + "><oleLink r:id=\"rId1\" progId=\"Word.Document.8\"><oleItems>"
                          "<oleItem name=\"'\" icon=\"1\" preferPic=\"true\"/></oleItems></oleLink></externalLink>"},
        {"xl/ext/_rels/l2.xml.rels", Rels(Rel("rId1", "oleObject", "file:///C:/doc.doc", true))},
        {"xl/ext/l3.xml", "<externalLink " + ns + "><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"S1\"/></sheetNames>"
                          "<sheetDataSet><sheetData sheetId=\"0\" refreshError=\"1\"><row r=\"2\">"
                          "<cell r=\"A2\" t=\"d\"><v>1904-01-02</v></cell><cell r=\"B2\" t=\"d\"><v>soon</v></cell>"
                          "<cell r=\"C2\" t=\"b\"><v>1</v></cell><cell r=\"D2\" t=\"e\"><v>#REF!</v></cell>"
                          "<cell r=\"E2\"><v>2.5</v></cell><cell r=\"F2\" t=\"s\"><v>0</v></cell><cell r=\"G2\"/>"
                          "<cell r=\"H2\"><v>NaN</v></cell><cell r=\"I2\" t=\"d\"><v>1903-12-31</v></cell>"
                          "</row></sheetData></sheetDataSet></externalBook></externalLink>"},
        {"xl/ext/_rels/l3.xml.rels", Rels(Rel("rId1", "externalLinkPath", "other.xlsx", true))},
    };
    const std::string bytes = p.Build();
    TXpgMemoryStream s = TXpgMemoryStream::View(bytes);
    TLoaded wb;
    wb.LoadStream(s);
    TXc12DataWorkbook& w = *wb.Book.GetWorkbook();
    ASSERT_EQ(w.PivotCaches.Count(), 1);
    // The id comes from the pivotCache element in the workbook; the definition part does not
    // contain it.
    EXPECT_EQ(w.PivotCaches.GetItems(0)->CacheId, 7);
    EXPECT_EQ(w.PivotCaches.GetItems(0)->Definition, def);
    EXPECT_EQ(w.PivotCaches.GetItems(0)->Records, records); // byte for byte, NUL and 0xFF included
    {   // copied, never interpreted: the records part stays listed among the unread parts
        bool listed = false;
        for (const TXLSSavedFileDataList* list : {&wb.FileData.WorkbookParts(), &wb.FileData.RootParts()})
            for (int32_t i = 0; i < list->Count(); ++i)
                listed = listed || list->GetItems(i).Target == "xl/pivotCache/rec1.xml";
        EXPECT_TRUE(listed);
    }
    ASSERT_EQ(wb.GetSheet(0).PivotTables.Count(), 1);
    // Compares pointers: the pivot table has to refer to the workbook's cache object itself, found
    // by the cache id 7 that both name.
    EXPECT_EQ(wb.GetSheet(0).PivotTables.GetItems(0)->Cache, w.PivotCaches.GetItems(0));
    EXPECT_EQ(w.Connections, conn);
    EXPECT_NE(wb.FileData.ContentTypes.find("content-types"), std::string::npos);

    TXc12DataXLinks& links = *wb.Book.GetXLinks();
    ASSERT_EQ(links.Count(), 3);
    const TXc12DdeLink& dde = links[0]->DdeLink;
    EXPECT_EQ(dde.DdeService, "Excel");
    EXPECT_EQ(dde.DdeTopic, "[b.xls]S");
    ASSERT_EQ(dde.Items.Count(), 2);
    EXPECT_EQ(dde.Items[0]->Name, "R1C1");
    EXPECT_TRUE(dde.Items[0]->Advise);
    EXPECT_EQ(dde.Items[0]->Cols, 3);
    ASSERT_EQ(dde.Items[0]->Values.Count(), 3);
    // Cached DDE values use the same kinds as the cells of external books: 3 is a number, and an
    // error keeps its code in Byte.
    EXPECT_EQ(dde.Items[0]->Values[0]->Kind, 3);
    EXPECT_EQ(dde.Items[0]->Values[0]->Number, 1.5);
    EXPECT_EQ(dde.Items[0]->Values[1]->Text, "x");
    EXPECT_EQ(dde.Items[0]->Values[2]->Byte, uint8_t(errNA));
    EXPECT_EQ(dde.Items[1]->Name, "0"); // the default name
    const TXc12OleLink& ole = links[1]->OleLink;
    // The file of an OLE link stands in the link part's relationships, not in its XML, and is
    // taken over unchanged because its target is external.
    EXPECT_EQ(ole.Filename, "file:///C:/doc.doc");
    EXPECT_EQ(ole.ProgId, "Word.Document.8");
    ASSERT_EQ(ole.Items.Count(), 1);
    // Both spellings of an XML boolean are read, "1" and "true", and an attribute that is not
    // given counts as false.
    EXPECT_TRUE(ole.Items[0]->Icon && ole.Items[0]->PreferPic && !ole.Items[0]->Advise);
    const TXc12XExternalBook& book = links[2]->ExternalBook;
    EXPECT_EQ(book.Filename, "other.xlsx");
    ASSERT_EQ(book.SheetDataSet.Count(), 1);
    EXPECT_TRUE(book.SheetDataSet[0]->RefreshError);
    const auto& cells = book.SheetDataSet[0]->Rows[0]->Cells;
    // Rows count from zero, so r="2" is row 1.
    EXPECT_EQ(book.SheetDataSet[0]->Rows[0]->Row, 1);
    // The cell without a value and the one with a refused value keep their places, so the
    // positions below match the columns A to I.
    ASSERT_EQ(cells.Count(), 9);
    EXPECT_EQ(cells[0]->Kind, 5); // a date serial of the 1904 system
    EXPECT_EQ(cells[0]->Number, 1.0);
    EXPECT_EQ(cells[1]->Kind, 4); // its text, with a warning
    EXPECT_EQ(cells[1]->Text, "soon");
    EXPECT_EQ(cells[2]->Kind, 1);
    EXPECT_EQ(cells[3]->Byte, uint8_t(errRef));
    EXPECT_EQ(cells[4]->Number, 2.5);
    EXPECT_EQ(cells[5]->Kind, 0); // s gives no value
    EXPECT_EQ(cells[6]->Kind, 0);
    EXPECT_EQ(cells[7]->Kind, 0); // NaN is no number: left out, with a warning
    EXPECT_EQ(cells[8]->Kind, 4); // a day before 1904-01-01: its text, with a warning
    EXPECT_EQ(cells[8]->Text, "1903-12-31");
    std::string all;
    for (const auto& x : wb.Warnings)
        all += x + "\n";
    EXPECT_NE(all.find("the cached date \"soon\" does not read as a date"), std::string::npos) << all;
    EXPECT_NE(all.find("cell \"H2\": the cached value \"NaN\" is no number; it is left out"), std::string::npos) << all;
    EXPECT_NE(all.find("cell \"I2\": the cached date \"1903-12-31\" lies before the first day of the workbook's date "
                       "system; its text is kept"),
              std::string::npos)
        << all;
}

} // namespace

namespace {

// XlsxWriter records a picture's size in its drawing (one pixel is 9525 EMU at
// the default scale): the measured sizes agree, and the logo on both sheets is
// one picture found from each sheet.
TEST(XlsxParts, XlsxWriterPicturesAsRecorded)
{
    TLoaded wb;
    // Switched on before the load, so that messages raised during it are in the list checked at
    // the end.
    wb.Errors.SaveToList = true;
    wb.LoadFile(Fixture("xw_pictures.xlsx"));
    auto* g = dynamic_cast<TXc12GraphicManager*>(wb.Book.GetGraphicManager());
    ASSERT_NE(g, nullptr);
    // The two sheets show the logo together with another picture between them. Counting the logo
    // once gives two; one entry per use would give three.
    ASSERT_EQ(g->Images().Count(), 2);
    EXPECT_EQ(g->Package, nullptr); // the package is released with the load
    // The drawings' extents as XlsxWriter wrote them.
    std::map<std::string, std::pair<long, long>> ext;
    // Collects the size recorded for each picture from the raw XML, without the reader under test.
    for (const char* d : {"xl/drawings/drawing1.xml", "xl/drawings/drawing2.xml"}) {
        const std::string xml = xlsxtest::RunCommand("unzip -p '" + Fixture("xw_pictures.xlsx") + "' " + d);
        // The first 12 characters, "xl/drawings/", are cut off, which leaves drawing1.xml and so
        // the name drawing1.xml.rels inside _rels.
        const std::string rels = xlsxtest::RunCommand("unzip -p '" + Fixture("xw_pictures.xlsx") + "' xl/drawings/_rels/" +
                                                      std::string(d).substr(12) + ".rels");
        std::smatch m;
        std::string rest = xml;
        // The lazy middle part stops at the nearest extent after the picture's id, so an id is not
        // paired with the size of a later picture. The class [\s\S] is used because a dot does not
        // match line breaks.
        const std::regex pic("r:embed=\"(rId[0-9]+)\"[\\s\\S]*?<a:ext cx=\"([0-9]+)\" cy=\"([0-9]+)\"");
        while (std::regex_search(rest, m, pic)) {
            std::smatch t;
            // The closing quote keeps rId1 from matching rId10, and [^>]* keeps the search inside
            // one element. It relies on Id standing before Target there.
            std::regex target("Id=\"" + m[1].str() + "\"[^>]*Target=\"([^\"]+)\"");
            ASSERT_TRUE(std::regex_search(rels, t, target));
            // Keyed by the target, so the logo named in both drawings fills one entry, and two
            // remain in the end.
            ext[t[1]] = {std::stol(m[2]), std::stol(m[3])};
            // Has to come last in the loop: the matches point into `rest`, and assigning to it
            // leaves them invalid.
            rest = m.suffix();
        }
    }
    ASSERT_EQ(ext.size(), 2u);
    for (const auto& [target, cx] : ext) {
        SCOPED_TRACE(target);
        TXc12GraphicImage* img = g->Images().FindByPartName(target);
        ASSERT_NE(img, nullptr);
        // An inch has 914400 EMU and 96 pixels, hence 9525 per pixel: a width of 100 pixels has to
        // be recorded as 952500.
        EXPECT_EQ(img->Width * 9525L, cx.first);
        EXPECT_EQ(img->Height * 9525L, cx.second);
    }
    TXc12GraphicImage* logo = g->Images().FindByPartName("../media/image1.png");
    ASSERT_NE(logo, nullptr);
    // One picture object with two uses, one from the drawing of each sheet.
    EXPECT_EQ(logo->UseCount, 2);
    // The id "rId1" has a meaning only within one drawing, so the sheet's own relationship id goes
    // with it. Both lookups have to end at the same object.
    EXPECT_EQ(g->Images().FindByRelation(wb.GetSheet(0).RId, "rId1"), logo);
    EXPECT_EQ(g->Images().FindByRelation(wb.GetSheet(1).RId, "rId1"), logo);
    EXPECT_TRUE(wb.Warnings.empty());
    EXPECT_TRUE(wb.Errors.Messages().empty());
}

} // namespace
