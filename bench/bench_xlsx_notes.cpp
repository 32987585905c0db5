// Loading a sheet with many notes, each with its VML shape: the time per note
// must not grow with the number of notes (taking a shape out of the drawing
// shifts nothing, notes are found by cell through a map).
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgStream.h"

#include "tests/sheet/xlsx/XlsxFixtures.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds the whole package as one string in memory: a single loop writes each note twice, once in
// the comments part and once as a VML shape, and the remaining parts only link the two to an
// otherwise empty sheet.
std::string NotesPackage(int notes)
{
    const std::string ns = xlsxtest::SmlNamespaces();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto rels = [](const std::string& items) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items + "</Relationships>";
    };
    // Targets are relative to the folder of the part that owns the relationships, so
    // "../comments1.xml" listed for the sheet resolves to xl/comments1.xml.
    auto r = [&](const char* id, const char* type, const char* target) {
        return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + rel + type + "\" Target=\"" + target + "\"/>";
    };
    std::string comments = "<comments " + ns + "><authors><author>a</author></authors><commentList>";
    std::string vml = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">";
    for (int i = 0; i < notes; ++i) {
        // Ten notes to a row keeps the column a single letter, A to J, and gives each note its own
        // cell. Note 23 has row 2 and col 3, so its ref is D3.
        const int row = i / 10, col = i % 10;
        const std::string ref = std::string(1, char('A' + col)) + std::to_string(row + 1);
        comments += "<comment ref=\"" + ref + "\" authorId=\"0\"><text><t>note " + std::to_string(i) + "</t></text></comment>";
        // The shape's Row and Column are zero-based where the ref counts rows from 1: note 23
        // writes 2 and 3 here for D3. Both must name the same cell for shape and note to belong
        // together.
        vml += "<v:shape id=\"_x0000_s" + std::to_string(1025 + i) + "\" fillcolor=\"#ffffe1\"><x:ClientData ObjectType=\"Note\">"
               "<x:Anchor>1, 15, 0, 2, 3, 15, 3, 16</x:Anchor><x:Row>" + std::to_string(row) + "</x:Row><x:Column>" +
               std::to_string(col) + "</x:Column></x:ClientData></v:shape>";
    }
    comments += "</commentList></comments>";
    vml += "</xml>";
    // The sheet names its VML part through legacyDrawing, whose id must match rId2 below; no
    // element names the comments part, which is linked by its relationship alone.
    return xlsxtest::StoredPackage({
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", rels(r("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/_rels/workbook.xml.rels", rels(r("rId1", "worksheet", "worksheets/sheet1.xml"))},
        {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData/><legacyDrawing r:id=\"rId2\"/></worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         rels(r("rId1", "comments", "../comments1.xml") + r("rId2", "vmlDrawing", "../drawings/vmlDrawing1.vml"))},
        {"xl/comments1.xml", comments},
        {"xl/drawings/vmlDrawing1.vml", vml},
    });
}

void BM_LoadNotes(benchmark::State& state)
{
    // Built before the loop, so that assembling the strings is not timed.
    const std::string pkg = NotesPackage(int(state.range(0)));
    for (auto _ : state) {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        TXLSReadXLSX(book).LoadFromStream(s);
        // A load that dropped notes would look fast, so the count must match.
        if (book.GetWorksheets()->GetItems(0)->Comments.Count() != state.range(0))
            state.SkipWithError("notes lost");
    }
    // Reported as notes per second: linear loading gives about the same rate at both sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadNotes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
