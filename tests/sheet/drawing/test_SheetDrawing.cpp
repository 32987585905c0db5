// The sheet drawing documents: every corpus drawing part against the
// ElementTree walk of tests/sheet/drawing/drawing_oracle.py, the hand-off at
// the xlsx reader (parts read, not listed unread), and contained failures.
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/xlsx/UOPCContainer.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXc12GraphicManager.h"
#include "sheet/xlsx/UXpgStream.h"

#include "DrawingDump.h"
#include "sheet/xlsx/XlsxDump.h"
#include "sheet/xlsx/XlsxFixtures.h"
#include "sheet/xlsx/XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace {

using xlsxtest::TLoaded;

std::string Corpus(const std::string& rel) { return sl2test::CorpusDir() + "/" + rel; }

// Three modes of the script are used: "files" gives one path per line, "dump" gives the drawing
// parts of one file with their element counts, and "images" gives sheet and picture lines or the
// single word "unreadable". The arguments go into the command line as they stand, so quoting a
// path is up to the caller.
std::string Oracle(const std::string& args)
{
    return xlsxtest::RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/drawing/drawing_oracle.py " + args);
}

// Element names the binding does not keep as elements: their content is read
// into the parent (transforms as name=value texts) or skipped whole (effect
// DAGs, underline fills, 2010 extensions outside a:ext).
const std::set<std::string> kAllowed = {};

// What the walk says of one drawing part: the text to be matched by drawingtest::Dump, and how
// often each element name occurs.
struct TPart {
    std::string Dump;
    std::map<std::string, int> Counts;
};

// Splits the script's output into parts keyed by the path after "== ". For example "==
// xl/drawings/drawing1.xml", "pic id=1", "count pic 2" gives one entry whose Dump is "pic id=1\n"
// and whose Counts maps "pic" to 2. A heading with nothing under it still makes an entry, with an
// empty dump and no counts.
std::map<std::string, TPart> ParseOracle(const std::string& text)
{
    std::map<std::string, TPart> parts;
    // Points into the map while more parts are added; std::map does not move its elements on
    // insertion, so the pointer stays good until the next heading replaces it.
    TPart* cur = nullptr;
    for (const std::string& line : xlsxtest::SplitLines(text)) {
        if (line.rfind("== ", 0) == 0) {
            cur = &parts[line.substr(3)];
            continue;
        }
        // Text before the first heading belongs to no part and is dropped.
        if (!cur)
            continue;
        // The prefix is six characters long, and extraction stops at white space, so an element
        // name must be a single word followed by its number.
        if (line.rfind("count ", 0) == 0) {
            std::istringstream in(line.substr(6));
            std::string name;
            int n = 0;
            in >> name >> n;
            cur->Counts[name] = n;
        } else {
            // The newline is put back because the dumps are compared as whole strings, where a
            // missing line end would count as a difference.
            cur->Dump += line + "\n";
        }
    }
    return parts;
}

class SheetDrawing : public ::testing::Test {
protected:
    // gtest runs this once, before the first test of the suite, so the registration is in place
    // before any workbook is loaded.
    static void SetUpTestSuite() { RegisterSheetDrawing(); }
};

// One file through the hand-off into documents that count: each drawing
// part's dump and element counts against the ElementTree walk. Returns the dumps.
std::string CompareWithWalk(const std::string& file, size_t& parts, size_t& anchors)
{
    const auto expected = ParseOracle(Oracle("dump '" + file + "'"));
    // Both maps are keyed by the full path of the part, which has to be spelled as in the script's
    // headings for the lookups below to meet.
    std::map<std::string, std::unique_ptr<TXc12SheetDrawingDoc>> docs;
    std::map<std::string, std::map<std::string, int>> counts;
    TLoaded wb;
    TXLSReadXLSX reader(wb.Book);
    // The handler takes the place of the ordinary loading: it reads the stream into a document
    // made here, which can be given a counter map before any element is read.
    reader.OnLoadDrawing = [&](TXc12DataWorksheet&, TXpgStream& s, TOPC_XLSX& opc) {
        const std::string name = opc.CurrentDrawing()->GetFullPath();
        auto doc = std::make_unique<TXc12SheetDrawingDoc>(dynamic_cast<TXc12GraphicManager*>(wb.Book.GetGraphicManager()));
        // Must be set before LoadFromStream, since the reader counts while it reads. The address
        // stays valid when later parts add their own entries to the map.
        doc->Document().Reader.Counts = &counts[name];
        doc->LoadFromStream(s, opc.CurrentSheet()->GetId());
        docs[name] = std::move(doc);
    };
    reader.LoadFromFile(file);
    std::string all;
    for (const auto& [name, part] : expected) {
        SCOPED_TRACE(name);
        // Checked with count() first, because docs[name] on an absent part would insert a null
        // pointer and the lines below would dereference it. The failure is recorded and the other
        // parts are still compared.
        if (!docs.count(name)) {
            ADD_FAILURE() << "not loaded";
            continue;
        }
        // Both totals add to what the caller passes in, so one pair of variables can run over
        // several files.
        ++parts;
        anchors += size_t(docs[name]->GetObjectCount());
        const std::string dump = drawingtest::Dump(docs[name]->Document());
        EXPECT_EQ(dump, part.Dump);
        all += dump;
        // Names in kAllowed are left out on both sides; while that set is empty every name counts.
        // The maps are equal only if they hold the same names with the same numbers, so an element
        // seen by just one side fails as well as a wrong count.
        std::map<std::string, int> want, got = counts[name];
        for (const auto& [k, n] : part.Counts)
            if (!kAllowed.count(k))
                want[k] = n;
        for (const auto& k : kAllowed)
            got.erase(k);
        EXPECT_EQ(got, want);
    }
    // The dumps are joined in the map's order of part paths, which is text order: drawing10.xml
    // comes before drawing2.xml. Two files can be compared through this text only if their parts
    // sort alike.
    return all;
}

// A one-sheet package whose sheet has the given drawing part.
std::string WithDrawing(const std::string& drawing)
{
    // The parts form a chain of relationships: package to workbook, workbook to sheet, sheet to
    // drawing. Each .rels part has its own ids, so "rId1" can serve in all three. The drawing text
    // goes in unchecked, which lets a test pass broken XML, and cell A1 holds 7 so that a test can
    // tell whether the cells survived.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Targets are relative to the folder of the part that owns the relationships:
    // "../drawings/drawing1.xml" seen from xl/worksheets leads to xl/drawings/drawing1.xml.
    auto rels = [&](const std::string& id, const std::string& type, const std::string& target) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"" +
               id + "\" Type=\"" + rel + type + "\" Target=\"" + target + "\"/></Relationships>";
    };
    const std::string ns = xlsxtest::SmlNamespaces();
    return xlsxtest::StoredPackage({
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", rels("rId1", "officeDocument", "xl/workbook.xml")},
        {"xl/_rels/workbook.xml.rels", rels("rId1", "worksheet", "worksheets/sheet1.xml")},
        {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>"
                                     "<drawing r:id=\"rId1\"/></worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels("rId1", "drawing", "../drawings/drawing1.xml")},
        {"xl/drawings/drawing1.xml", drawing},
    });
}

// A drawing part damaged after its first objects keeps those objects as a
// part ending there holds them; the load tells that the drawing can not be
// read, and the cells load.
TEST_F(SheetDrawing, DamagedPartKeepsTheObjectsReadBeforeTheDamage)
{
    // The root element is opened here and not closed, so each use decides how the part ends.
    const std::string head = "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                             "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
    // The number serves as start column, end column and shape id alike. anchor(3, "Box 2") is a
    // text box in column 3, from row 1 to row 4, with id 3.
    auto anchor = [](int col, const std::string& name) {
        const std::string c = std::to_string(col);
        return "<xdr:twoCellAnchor><xdr:from><xdr:col>" + c + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
               "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>" + c + "</xdr:col><xdr:colOff>0</xdr:colOff>"
               "<xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"" + c +
               "\" name=\"" + name + "\"/><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst=\"rect\"/>"
               "</xdr:spPr></xdr:sp><xdr:clientData/></xdr:twoCellAnchor>";
    };
    const std::string kept = anchor(1, "Box 1") + anchor(3, "Box 2");
    struct Case {
        const char* Name;
        std::string Damage; // what follows the two objects
    };
    // Opens 300 groups inside one another and closes none of them.
    std::string deep = "<xdr:twoCellAnchor><xdr:from><xdr:col>5</xdr:col></xdr:from>";
    for (int i = 0; i < 300; ++i)
        deep += "<xdr:grpSp>";
    const Case cases[] = {
        {"part cut inside the next object", "<xdr:twoCellAnchor><xdr:from><xdr:co"},
        {"next object nested too deep", deep},
    };
    // The bytes are kept in a named local so that they outlive the stream, which is only a view of
    // them, until the load has returned.
    auto load = [](const std::string& part, TLoaded& wb) {
        const std::string bytes = WithDrawing(part);
        TXpgMemoryStream s = TXpgMemoryStream::View(bytes);
        wb.LoadStream(s);
    };
    // The reference is the same two objects in a properly closed part. The checks on it are
    // ASSERTs because an empty or missing reference would make the prefix comparison below
    // meaningless.
    TLoaded whole;
    load(head + kept + "</xdr:wsDr>", whole);
    ASSERT_EQ(whole.SheetCount(), 1);
    auto* wholeDoc = dynamic_cast<TXc12SheetDrawingDoc*>(whole.GetSheet(0).Drawing.get());
    ASSERT_NE(wholeDoc, nullptr);
    ASSERT_EQ(wholeDoc->GetObjectCount(), 2);
    const std::string expected = drawingtest::Dump(wholeDoc->Document());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoaded wb;
        load(head + kept + c.Damage, wb);
        ASSERT_EQ(wb.SheetCount(), 1);
        // A dumped cell is its address, type and value with tabs between them.
        EXPECT_NE(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(0)).find("A1\tn\t7"), std::string::npos);
        auto* doc = dynamic_cast<TXc12SheetDrawingDoc*>(wb.GetSheet(0).Drawing.get());
        ASSERT_NE(doc, nullptr);
        // The anchor the damage cut stays after them, as far as it was read.
        const std::string got = drawingtest::Dump(doc->Document());
        // This is a test for "starts with": it compares the first expected.size() characters, and
        // a shorter text does not match either. The next check asks for more text after that,
        // which is the cut anchor.
        EXPECT_EQ(got.compare(0, expected.size(), expected), 0) << got;
        EXPECT_GT(got.size(), expected.size()) << got;
        std::string all;
        for (const auto& w : wb.Warnings)
            all += w + "\n";
        // The message is matched up to the colon after the path; the reason that follows differs
        // with the damage and is not pinned.
        EXPECT_NE(all.find("Sheet \"S\": the drawing \"rId1\" can not be read and is left out: xl/drawings/drawing1.xml: "),
                  std::string::npos)
            << all;
    }
}

// The committed fixtures (tests/data/drawing/make_fixtures.py): XlsxWriter
// pictures and text boxes, LibreOffice's groups, connectors and ovals, a
// scripted part with gradients, effects, paths and a 3-D scene, and
// openpyxl's default-namespace drawing, which reads like its prefixed twin.
TEST_F(SheetDrawing, FixturesDumpAsTheirPartsRead)
{
    const std::string dir = std::string(SL2_TEST_DATA_DIR) + "/drawing/";
    size_t parts = 0, anchors = 0;
    for (const char* f : {"xlsxwriter_pictures.xlsx", "libreoffice_poi_drawings.xlsx", "scripted_shapes.xlsx"}) {
        SCOPED_TRACE(f);
        const std::string dump = CompareWithWalk(dir + f, parts, anchors);
        // A file in which the walk found no parts would pass every comparison without testing
        // anything, so an empty result is a failure.
        EXPECT_FALSE(dump.empty());
    }
    const std::string plain = CompareWithWalk(dir + "openpyxl_default_ns.xlsx", parts, anchors);
    // Shows that the picture was really read; without it, two equally empty dumps would satisfy
    // the next check.
    EXPECT_NE(plain.find("pic id=1"), std::string::npos);
    EXPECT_EQ(plain, CompareWithWalk(dir + "prefixed_twin.xlsx", parts, anchors));
    // The total covers all five calls, the prefixed twin included.
    EXPECT_EQ(parts, 11u);
}

TEST_F(SheetDrawing, CorpusDrawingsDumpAsTheirPartsRead)
{
    if (!xlsxtest::HaveCorpus())
        GTEST_SKIP() << "corpus not found";
    // The script picks the files and gives their paths relative to the corpus folder, hence
    // Corpus(rel) wherever one is opened.
    const auto files = xlsxtest::SplitLines(Oracle("files " + sl2test::CorpusDir()));
    EXPECT_EQ(files.size(), 22u);
    size_t parts = 0, anchors = 0, compared = 0;
    for (const std::string& rel : files) {
        SCOPED_TRACE(rel);
        const auto expected = ParseOracle(Oracle("dump '" + Corpus(rel) + "'"));
        // 1. Through the hand-off, each part into a document of our own that counts.
        std::map<std::string, std::unique_ptr<TXc12SheetDrawingDoc>> docs;
        // Documents and counters are declared outside the inner block because step 2 still asks
        // the documents for their object counts after the workbook that loaded them is gone.
        std::map<std::string, std::map<std::string, int>> counts;
        {
            TLoaded wb;
            TXLSReadXLSX reader(wb.Book);
            reader.OnLoadDrawing = [&](TXc12DataWorksheet&, TXpgStream& s, TOPC_XLSX& opc) {
                const std::string name = opc.CurrentDrawing()->GetFullPath();
                auto doc = std::make_unique<TXc12SheetDrawingDoc>(
                    dynamic_cast<TXc12GraphicManager*>(wb.Book.GetGraphicManager()));
                doc->Document().Reader.Counts = &counts[name];
                doc->LoadFromStream(s, opc.CurrentSheet()->GetId());
                docs[name] = std::move(doc);
            };
            reader.LoadFromFile(Corpus(rel));
            for (const auto& [name, part] : expected) {
                SCOPED_TRACE(name);
                if (!docs.count(name))
                {
                    ADD_FAILURE() << "not loaded";
                    continue;
                }
                ++parts;
                anchors += size_t(docs[name]->GetObjectCount());
                EXPECT_EQ(drawingtest::Dump(docs[name]->Document()), part.Dump);
                std::map<std::string, int> want, got = counts[name];
                for (const auto& [k, n] : part.Counts)
                    if (!kAllowed.count(k))
                        want[k] = n;
                for (const auto& k : kAllowed)
                    got.erase(k);
                EXPECT_EQ(got, want);
            }
        }
        // 2. The ordinary load: every sheet's document filled, no drawing part unread.
        TLoaded wb;
        // No handler is set this time, so the drawings take the normal way into the sheets' own
        // documents.
        wb.LoadFile(Corpus(rel));
        int32_t objects = 0;
        for (int32_t i = 0; i < wb.SheetCount(); ++i)
            objects += wb.GetSheet(i).Drawing->GetObjectCount();
        // The objects on all sheets together must equal those of the documents from step 1. A part
        // that failed to load there is passed over, as it has been reported already.
        int32_t want = 0;
        for (const auto& [name, part] : expected)
            if (docs.count(name))
                want += docs[name]->GetObjectCount();
        EXPECT_EQ(objects, want);
        // 3. The pictures openpyxl reads (two- and one-cell anchors, where it reads the file).
        std::string theirs = Oracle("images '" + Corpus(rel) + "'"), ours;
        // The script answers with this one word when openpyxl can not open the file; such a file
        // is left out of the comparison and of the compared total.
        if (theirs != "unreadable\n") {
            for (int32_t i = 0; i < wb.SheetCount(); ++i) {
                const TXc12DataWorksheet& ws = wb.GetSheet(i);
                if (ws.IsChartSheet)
                    continue;
                // The heading is written for a sheet without pictures too, so the two texts stay
                // in step sheet by sheet. Chart sheets get none.
                ours += "sheet " + ws.Name + "\n";
                auto* doc = dynamic_cast<TXc12SheetDrawingDoc*>(ws.Drawing.get());
                ASSERT_NE(doc, nullptr);
                const auto& d = doc->Document().Root.WsDr;
                // openpyxl keeps the pictures its imaging library opens (no metafiles).
                std::vector<std::string> lines;
                // A generic lambda, since the two anchor lists hold different item types that
                // share the members used here.
                auto add = [&](const auto& item) {
                    const auto& a = *item; // const: reading makes no absent child
                    // The image is fetched before IsAssigned is asked, so this chain also runs
                    // over anchors that hold no picture. It depends on the const access to get
                    // through absent children.
                    const TXc12GraphicImage* img = a.ObjectChoices.Pic->BlipFill->Blip->Image;
                    if (a.ObjectChoices.Pic->IsAssigned() && img &&
                        (img->ImageType == xgitPNG || img->ImageType == xgitJPEG))
                        lines.push_back("image " + std::to_string(a.From->Col) + " " +
                                        std::to_string(a.From->Row) + "\n");
                };
                for (const auto& a : d.TwoCellAnchorList)
                    add(a);
                for (const auto& a : d.OneCellAnchorList)
                    add(a);
                // Sorted as text, not by number: "image 10 2" comes before "image 2 5". That does
                // no harm because the other side is sorted the same way.
                std::sort(lines.begin(), lines.end());
                for (const auto& l : lines)
                    ours += l;
            }
            // Per sheet, in one order: the anchor kinds interleave differently.
            std::string sorted;
            {
                std::vector<std::string> lines;
                // Lines are collected until the next sheet heading, then sorted and written out
                // before it, so pictures never move from one sheet to another.
                for (const std::string& l : xlsxtest::SplitLines(theirs)) {
                    if (l.rfind("sheet ", 0) == 0) {
                        std::sort(lines.begin(), lines.end());
                        for (const auto& x : lines)
                            sorted += x;
                        lines.clear();
                        sorted += l + "\n";
                    } else {
                        lines.push_back(l + "\n");
                    }
                }
                // The last sheet has no heading after it, so its lines are written out here.
                std::sort(lines.begin(), lines.end());
                for (const auto& x : lines)
                    sorted += x;
            }
            EXPECT_EQ(ours, sorted);
            ++compared;
        }
        // These lists hold the parts the reader set aside as unread; a drawing among them would
        // mean that it was not taken over by a document.
        auto unread = [&](const TXLSSavedFileDataList& l) {
            for (int32_t i = 0; i < l.Count(); ++i)
                EXPECT_EQ(l.GetItems(i).Target.find("drawings/drawing"), std::string::npos) << l.GetItems(i).Target;
        };
        unread(wb.FileData.RootParts());
        unread(wb.FileData.WorkbookParts());
        // The lookup by relationship id can give null, in which case there is nothing to check for
        // that sheet.
        for (int32_t i = 0; i < wb.SheetCount(); ++i)
            if (const TXLSSavedFileDataSheet* sp = wb.FileData.SheetParts(wb.GetSheet(i).RId))
                unread(sp->Other);
    }
    EXPECT_GE(parts, 22u);
    // Guards step 3 against passing idly: if openpyxl rejected nearly all files, no comparison
    // would fail, but this would.
    EXPECT_GT(compared, 10u);
    std::printf("drawing parts %zu, anchors %zu, files compared with openpyxl %zu\n", parts, anchors, compared);
    EXPECT_EQ(anchors, 49u); // the anchors outside mc:Choice (stress002 writes 46 of its 66 in Choices with empty Fallbacks)
}

} // namespace
