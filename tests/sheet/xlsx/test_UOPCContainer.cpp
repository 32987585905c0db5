/*
 * Tests the package layer of xlsx files, the content types and the tree of relationships, for both
 * reading and writing. Corpus files and written packages are opened, flattened into sorted text
 * and compared with the output of an external reference script. Rules that real files seldom reach
 * are tried on tiny ZIP archives assembled byte by byte in memory. The write tests build a
 * relationship tree, add the parts to the archive and close the container, which completes the
 * package; the result is then read back by the package layer, the ZIP reader and outside tools.
 * Ids, indexes and cell values in the sample parts depend on one another and on the expected
 * strings.
 */
#include "sheet/xlsx/UOPCContainer.h"

#include "XlsxDump.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace {

// Folds case so that paths differing only in letter case share one key in Describe.
std::string Lower(std::string s)
{
    // The cast to uint8_t comes first because tolower is undefined for negative values other than
    // EOF, which a plain char can hold for bytes above 127.
    for (char& c : s)
        c = char(std::tolower(uint8_t(c)));
    return s;
}

// The relationships reachable from the root and the content types, in the
// reference script's form.
std::string Describe(TOPCContainer& opc)
{
    // The walk uses an explicit stack, so the lines come out in an order that depends on pushing
    // and popping. They are collected here and sorted before joining, which makes the text
    // comparable with that of the script.
    std::vector<std::string> lines;
    std::set<std::string> seen;
    std::vector<TOPCItem*> todo{opc.Root()};
    while (!todo.empty()) {
        TOPCItem* it = todo.back();
        todo.pop_back();
        std::string rp = it->GetRelsPath();
        // Children are listed once for each relationships part, whatever number of items lead to
        // it. A part named by two sources therefore gives no repeated lines, and a loop between
        // parts cannot keep the walk going.
        if (!seen.insert(Lower(rp)).second)
            continue;
        for (int i = 0; i < it->GetCount(); ++i) {
            TOPCItem* c = it->GetItems(i);
            // An internal target (mode 1) is printed as its resolved path and an external one as
            // the raw target. Hence "../a.xml" and "/xl/a.xml" can give the same line, which the
            // comparison with absolute-target variants relies on.
            lines.push_back("R " + rp + " " + c->GetId() + " " + c->RelType + " " + std::to_string(c->TargetMode) + " " +
                            (c->TargetMode == 1 ? c->GetFullPath() : c->GetTarget()));
            todo.push_back(c);
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    // Content types follow the sorted relationships in the container's own order, so a change in
    // that order shows up as a difference. D marks a default, keyed by extension, and O an
    // override, keyed by part path.
    for (int i = 0; i < opc.ContentTypes.GetCount(); ++i) {
        const auto& e = opc.ContentTypes.GetItems(i);
        out += std::string(e.IsDefault ? "D " : "O ") + e.Key + " " + e.ContentType + "\n";
    }
    return out;
}

std::string DescribeFile(const std::string& file)
{
    // The stream is declared before the container, so it is destroyed after it and outlives any
    // use the container makes of it.
    TXpgFileStream fs(file);
    TOPCContainer opc;
    opc.Open(fs);
    return Describe(opc);
}

TEST(OPCContainer, CorpusParityWithElementTree)
{
    SL2_REQUIRE_CORPUS();
    xlsxtest::TTempDir tmp;
    auto files = xlsxtest::CorpusXlsxFiles();
    // Each path is quoted and preceded by a space, so the list can be appended directly to a
    // subcommand name and a path with spaces stays one argument.
    std::string quoted;
    for (const auto& rel : files)
        quoted += " '" + sl2test::CorpusDir() + "/" + rel + "'";
    // One call covers the whole corpus. Its output is a single text in which a heading line "####
    // path" opens the section of each file, and the loop below cuts the sections out.
    const std::string all = xlsxtest::Oracle("opc" + quoted);
    // Every package once more with prefixed package XML and absolute targets.
    xlsxtest::Oracle("opcprefixed " + tmp.Path + quoted);
    for (const auto& rel : files) {
        std::string file = sl2test::CorpusDir() + "/" + rel;
        SCOPED_TRACE(rel);
        size_t at = all.find("#### " + file + "\n");
        ASSERT_NE(at, std::string::npos);
        // Skips the heading: five characters of "#### ", the path, and one newline, hence 6 plus
        // the path length.
        at += 6 + file.size();
        size_t next = all.find("#### ", at);
        // The section ends where the next heading starts. For the last file there is none, and
        // npos as the length takes the rest of the text.
        std::string expected = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
        ASSERT_EQ(DescribeFile(file), expected);
        // The variant keeps the full file name and adds a suffix, so "book.xlsx" is looked for as
        // "book.xlsx.prefixed.xlsx". It must give the very text expected of the original, since
        // neither a namespace prefix nor an absolute target changes the meaning.
        std::string variant = tmp.Path + "/" + std::filesystem::path(file).filename().string() + ".prefixed.xlsx";
        EXPECT_EQ(DescribeFile(variant), expected) << "prefixed, absolute targets";
    }
}

// --- small packages built by hand ---

std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
// Low half first, so 0x04034B50 becomes the bytes 50 4B 03 04. Le16 builds its string from a list
// of two chars, which keeps zero bytes that a C string would end at.
std::string Le32(uint32_t v) { return Le16(uint16_t(v & 0xFFFF)) + Le16(uint16_t(v >> 16)); }

// Builds an uncompressed ZIP in memory. Local headers with their data go straight to the result
// while the matching central directory records gather in a second string, which is appended at the
// end with the closing record.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out, cd;
    for (const auto& [name, data] : entries) {
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        // These fields have the same order in the local header and the central record, so one
        // string serves both: flags, method 0 (stored), time and date, CRC, packed size, full
        // size, name length, extra length. The two sizes are equal because nothing is compressed.
        std::string common = Le16(0) + Le16(0) + Le32(0) + Le32(crc) + Le32(uint32_t(data.size())) +
                             Le32(uint32_t(data.size())) + Le16(uint16_t(name.size())) + Le16(0);
        // Must be taken before the local header is appended, since the central record has to point
        // at the start of that header.
        uint32_t off = uint32_t(out.size());
        out += Le32(0x04034B50) + Le16(20) + common + name + data;
        cd += Le32(0x02014B50) + Le16(20) + Le16(20) + common + Le16(0) + Le16(0) + Le16(0) + Le32(32) + Le32(off) + name;
    }
    // Likewise the directory's offset is the length of the result before the directory is added;
    // the end record needs it together with the directory's size.
    uint32_t cdOff = uint32_t(out.size());
    out += cd + Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(uint16_t(entries.size())) + Le16(uint16_t(entries.size())) +
           Le32(uint32_t(cd.size())) + Le32(cdOff) + Le16(0);
    return out;
}

const char* kRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Prefix for relationship types. The trailing slash matters, as callers append a bare word such as
// "worksheet".
const char* kDoc = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The strings are joined as raw XML with no escaping, so the caller is responsible for well-formed
// elements.
std::string Rels(const std::vector<std::string>& rels)
{
    std::string s = std::string("<Relationships xmlns=\"") + kRelNs + "\">";
    for (const auto& r : rels)
        s += r;
    return s + "</Relationships>";
}

// The extra text is placed directly behind the closing quote of Target, so it has to begin with a
// space. None of the arguments is escaped.
std::string Rel(const std::string& id, const std::string& type, const std::string& target, const std::string& extra = "")
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + kDoc + type + "\" Target=\"" + target + "\"" + extra + "/>";
}

// Runs a table of packages through the workbook container: exactly one workbook must be found from
// the root, damaged relationships are reported, and loops between parts do not stop the package
// from opening.
TEST(OPCContainer, WorkbookPackageRules)
{
    // A content-types part with no entries is enough here: the cycle case opens with it.
    const std::string ct = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Entries;
        const char* Error; // nullptr: opens
    };
    // In the cycle case "/xl/workbook.xml" points the workbook at itself, and "../xl/workbook.xml"
    // leads from xl/styles.xml back to it. The archive holds only the relationships parts and not
    // the workbook or styles, which shows that opening a package does not require the target parts
    // to exist.
    const TCase cases[] = {
        {"no_root_rels", {{"[Content_Types].xml", ct}}, "Can not find workbook in OPC"},
        {"two_workbooks",
         {{"[Content_Types].xml", ct},
          {"_rels/.rels", Rels({Rel("rId1", "officeDocument", "xl/a.xml"), Rel("rId2", "officeDocument", "xl/b.xml")})}},
         "More than one workbook in OPC"},
        {"cycle_is_cut",
         {{"[Content_Types].xml", ct},
          {"_rels/.rels", Rels({Rel("rId1", "officeDocument", "xl/workbook.xml")})},
          {"xl/_rels/workbook.xml.rels", Rels({Rel("rId1", "worksheet", "/xl/workbook.xml"), Rel("rId2", "styles", "./styles.xml")})},
          {"xl/_rels/styles.xml.rels", Rels({Rel("rId1", "styles", "../xl/workbook.xml")})}},
         nullptr},
        {"damaged_rels",
         {{"[Content_Types].xml", ct}, {"_rels/.rels", "<Relationships><Relationship Id=\"x"}},
         "Can not read the relationships part \"_rels/.rels\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string zip = StoredZip(c.Entries);
        TXpgMemoryStream s = TXpgMemoryStream::View(zip);
        TOPC_XLSX opc;
        if (c.Error) {
            try {
                opc.Open(s);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test. Any detail that follows the expected text in the message is left
                // out of the comparison but printed on failure.
                EXPECT_EQ(std::string(e.what()).rfind(c.Error, 0), 0u) << e.what();
            }
            // The failed open leaves the container closed: the next one works.
            EXPECT_EQ(opc.State(), 0);
            continue;
        }
        ASSERT_NO_THROW(opc.Open(s));
        ASSERT_NE(opc.WorkbookPart(), nullptr);
        EXPECT_EQ(opc.WorkbookPart()->GetFullPath(), "xl/workbook.xml");
        TOPCItem* styles = opc.WorkbookPart()->FindChildById("RID2"); // ids ignore case
        ASSERT_NE(styles, nullptr);
        EXPECT_EQ(styles->GetFullPath(), "xl/styles.xml");
        EXPECT_EQ(styles->GetRelsPath(), "xl/_rels/styles.xml.rels");
        // Both the self-reference and the way back from styles are kept, not walked.
        EXPECT_EQ(opc.WorkbookPart()->GetItems(0)->GetCount(), 0);
        EXPECT_EQ(styles->GetItems(0)->GetCount(), 0);
        // The two references that were cut are the self-reference and the way back; the missing
        // parts themselves add no warning.
        EXPECT_EQ(opc.Warnings.size(), 2u);
        EXPECT_THROW(opc.OpenWorksheet("rId2"), std::runtime_error); // a styles part is no sheet
        try {
            // Reading an item's relationships does not count as opening the part, so closing it
            // here has to fail.
            opc.CloseItem(styles);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Close on not open OPC Item.");
        }
    }
}

// TargetMode names External and Internal in any letter case; any other word
// makes an external target (with a warning), and an external target is never
// looked for inside the package. A Relationship inside an element the
// relationships part does not know is still taken.
TEST(OPCContainer, TargetModesAndWrappedRelationships)
{
    const std::string ct = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    // Starts with the space that Rel needs and leaves the attribute value open; each use supplies
    // the value and its closing quote.
    const std::string mode = " TargetMode=\"";
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
        Rel("rId1", "worksheet", "a.xml", mode + "internal\"") + Rel("rId2", "externalLink", "b.xml", mode + "external\"") +
        Rel("rId3", "externalLink", "b.xml", mode + "EXTERNAL\"") + Rel("rId4", "externalLink", "b.xml", mode + "Foo\"") +
        "<Wrap>" + Rel("rId5", "worksheet", "c.xml", mode + "INTERNAL\"") + "</Wrap>" + Rel("rId6", "styles", "s.xml") +
        "</Relationships>";
    // The same relationships are stored for a.xml and b.xml. Only the mode differs, so one child
    // under rId1 and none under rId2 to rId4 proves that the external targets were not looked up,
    // although xl/_rels/b.xml.rels is there to be found.
    const std::string inner = Rels({Rel("rId1", "image", "x.png")});
    std::string zip = StoredZip({{"[Content_Types].xml", ct},
                                 {"_rels/.rels", Rels({Rel("rId1", "officeDocument", "xl/workbook.xml")})},
                                 {"xl/_rels/workbook.xml.rels", rels},
                                 {"xl/_rels/a.xml.rels", inner},
                                 {"xl/_rels/b.xml.rels", inner},
                                 {"xl/b.xml", "<x/>"}});
    TXpgMemoryStream s = TXpgMemoryStream::View(zip);
    TOPC_XLSX opc;
    ASSERT_NO_THROW(opc.Open(s));
    TOPCItem* wb = opc.WorkbookPart();
    ASSERT_NE(wb, nullptr);
    const struct {
        const char* Id;
        int Mode;     // 1 internal, 0 external
        int Children; // relationships read for the target
    } want[] = {{"rId1", 1, 1}, {"rId2", 0, 0}, {"rId3", 0, 0}, {"rId4", 0, 0}, {"rId5", 1, 0}, {"rId6", 1, 0}};
    // Six items: the relationship inside Wrap counts, the Wrap element itself does not. The last
    // one has no TargetMode and is expected to be internal.
    ASSERT_EQ(wb->GetCount(), 6);
    for (const auto& w : want) {
        SCOPED_TRACE(w.Id);
        TOPCItem* it = wb->FindChildById(w.Id);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->TargetMode, w.Mode);
        EXPECT_EQ(it->GetCount(), w.Children);
    }
    // An external target is not a part of the package: never opened nor kept.
    EXPECT_THROW(opc.OpenExternalLink("rId2"), std::runtime_error);
    EXPECT_EQ(wb->FindChildById("rId4")->GetTarget(), "b.xml");
    // Only the unknown word warns. The known words in odd letter case, the unknown element and the
    // internal targets without relationships parts stay silent.
    ASSERT_EQ(opc.Warnings.size(), 1u);
    EXPECT_NE(opc.Warnings[0].find("\"Foo\""), std::string::npos) << opc.Warnings[0];
}

// A relative target starts from the folder of its source: for "xl/worksheets/sheet1.xml" the ".."
// drops "worksheets" and leaves "xl". An empty source stands for the package root, surplus ".."
// steps stop at the root, "." steps vanish and a backslash separates like a slash.
TEST(OPCContainer, PathResolution)
{
    const struct {
        const char* Source;
        const char* Target;
        const char* Expected;
    } cases[] = {
        {"xl/worksheets/sheet1.xml", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
        {"xl/worksheets/sheet1.xml", "/xl/media/image1.png", "xl/media/image1.png"},
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "../../../x.xml", "x.xml"},
        {"xl/workbook.xml", "./a/./b\\c.xml", "xl/a/b/c.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OPCResolvePath(c.Source, c.Target), c.Expected) << c.Source << " + " << c.Target;
    // The namespace of strict documents is accepted beside the usual one, while an unknown base
    // address is refused even when the last word fits.
    EXPECT_TRUE(OPCRelTypeIs("http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet", "worksheet"));
    EXPECT_FALSE(OPCRelTypeIs("http://example.com/worksheet", "worksheet"));
    // The whole last segment has to match; comparing only the end of the string would wrongly
    // accept this type.
    EXPECT_FALSE(OPCRelTypeIs(std::string(kDoc) + "xworksheet", "worksheet"));
}

// --- the write side ---

const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Makes 300 rows of two cells, the 600 cells counted in the round-trip test. Column A holds r * 3
// with ".5" appended, giving 3.5 in row 1 and 900.5 in row 300. Column B holds the shared string
// index r % 3, so rows 1, 2 and 3 use strings 1, 2 and 0. The text runs well past 4096 bytes,
// which makes the writer take it in several pieces.
std::string Sheet1Xml()
{
    std::string x = std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" +
                    "http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>";
    for (int r = 1; r <= 300; ++r)
        x += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" s=\"1\"><v>" +
             std::to_string(r * 3) + ".5</v></c><c r=\"B" + std::to_string(r) + "\" t=\"s\"><v>" + std::to_string(r % 3) +
             "</v></c></row>";
    // The id rId2 must be the hyperlink that WriteWorkbookPackage adds under this sheet.
    return x + "</sheetData><hyperlinks><hyperlink ref=\"B1\" r:id=\"rId2\"/></hyperlinks></worksheet>";
}

// The parts of a small workbook package, in the order they are written:
// path, bytes. The sheet goes through a compression stream, the others are
// added from streams; the printer settings are empty (a stored entry).
std::vector<std::pair<std::string, std::string>> WorkbookParts()
{
    // The contents are tied to other code: the sheets' r:id values must match the children added
    // to the workbook, the order of the shared strings decides the text of column B, and the
    // second entry in cellXfs gives column A, with s="1", the format 0.000.
    return {
        {"docProps/core.xml",
         "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>round trip</dc:creator></cp:coreProperties>"},
        {"xl/workbook.xml",
         std::string("<workbook xmlns=\"") + kMainNs +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
             "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Second\" sheetId=\"2\" r:id=\"rId2\"/>"
             "</sheets></workbook>"},
        {"xl/worksheets/sheet1.xml", Sheet1Xml()},
        {"xl/worksheets/sheet2.xml", std::string("<worksheet xmlns=\"") + kMainNs +
                                         "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>second</t></is>"
                                         "</c></row></sheetData></worksheet>"},
        {"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kMainNs +
                                     "\" count=\"3\" uniqueCount=\"3\"><si><t>alpha</t></si><si><t>beta &amp; gamma</t></si>"
                                     "<si><t>\xce\xb4 delta</t></si></sst>"},
        {"xl/styles.xml",
         std::string("<styleSheet xmlns=\"") + kMainNs +
             "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts>"
             "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
             "</fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
             "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
             "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
             "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>"},
        {"xl/printerSettings/printerSettings1.bin", ""},
    };
}

// Contains & and < and >, which have to be escaped in the relationships part and come back
// unchanged on reading.
const char* kHyperlink = "https://example.com/a?b=1&c=<2>";

// Writes the workbook package with the package writer: the relationship
// tree, the content types and the parts.
std::string WriteWorkbookPackage()
{
    const std::string main = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    TXpgMemoryStream out;
    TOPC_XLSX opc;
    opc.OpenForWrite(out);
    // No override below covers printerSettings1.bin; the round-trip test expects a default entry
    // for the extension bin to do so.
    opc.ContentTypes.Reset();
    // Given without the leading slash on purpose of contrast with the next lines: the stored key
    // is expected to read "/xl/workbook.xml" either way.
    opc.ContentTypes.AddOverride("xl/workbook.xml", main + "sheet.main+xml");
    opc.ContentTypes.AddOverride("/xl/worksheets/sheet1.xml", main + "worksheet+xml");
    opc.ContentTypes.AddOverride("/xl/worksheets/sheet2.xml", main + "worksheet+xml");
    opc.ContentTypes.AddOverride("/xl/sharedStrings.xml", main + "sharedStrings+xml");
    opc.ContentTypes.AddOverride("/xl/styles.xml", main + "styles+xml");
    opc.ContentTypes.AddOverride("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    // Adds the officeDocument relationship under the root and returns its item, to which the
    // sheets and the other workbook parts are then attached.
    TOPCItem* wb = opc.AddWorkbook("rId1", "xl/workbook.xml");
    opc.Root()->AddChild("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                         "docProps/core.xml", 1, "");
    // Targets are written relative to the part that owns the relationship, so this one means
    // xl/worksheets/sheet1.xml. The mode 1 marks it as internal; the hyperlink below uses 0 for
    // external.
    TOPCItem* sheet1 = wb->AddChild("rId1", std::string(kDoc) + "worksheet", "worksheets/sheet1.xml", 1, "");
    wb->AddChild("rId2", std::string(kDoc) + "worksheet", "worksheets/sheet2.xml", 1, "");
    wb->AddChild("rId3", std::string(kDoc) + "sharedStrings", "sharedStrings.xml", 1, "");
    wb->AddChild("rId4", std::string(kDoc) + "styles", "styles.xml", 1, "");
    sheet1->AddChild("rId1", std::string(kDoc) + "printerSettings", "../printerSettings/printerSettings1.bin", 1, "");
    sheet1->AddChild("rId2", std::string(kDoc) + "hyperlink", kHyperlink, 0, "");
    for (const auto& [path, bytes] : WorkbookParts()) {
        if (path == "xl/worksheets/sheet1.xml") {
            TXpgStream& s = opc.Zip()->CreateFile(path);
            // Feeds the entry in blocks of 4096 bytes; the minimum shortens the last block to what
            // is left.
            for (size_t at = 0; at < bytes.size(); at += 4096)
                s.Write(bytes.data() + at, std::min<size_t>(4096, bytes.size() - at));
            opc.Zip()->CloseFile(s);
        } else {
            TXpgMemoryStream part(bytes);
            opc.Zip()->AddFile(path, part);
        }
    }
    // The relationships and content-types parts are not among the parts added above. Closing
    // completes the archive with them, so the bytes may be taken from the stream only afterwards.
    opc.Close();
    EXPECT_EQ(opc.State(), 0);
    // The item is read after Close, so closing must not destroy the tree.
    EXPECT_EQ(wb->OpenState, 0); // the workbook part is closed with the package
    return out.TakeData();
}

// A package written with our ZIP and package writers: unzip and Python's
// zipfile find it sound and read the same bytes as our own reader, the
// package layer and Python read the same relationships and content types
// back, and openpyxl and our xlsx reader open the workbook.
TEST(OPCContainer, WrittenPackageRoundTrip)
{
    xlsxtest::TTempDir tmp;
    const std::string file = tmp.Path + "/written.xlsx";
    const std::string bytes = WriteWorkbookPackage();
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before
        // other programs open it. Binary mode prevents newline translation from altering the
        // archive.
        std::ofstream f(file, std::ios::binary);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    const std::string quoted = " '" + file + "'";
    // The check is left out where unzip is not installed; the remaining comparisons do not depend
    // on it.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0)
        EXPECT_NE(xlsxtest::RunCommand("unzip -t" + quoted).find("No errors detected in compressed data"), std::string::npos);

    // Python's zipfile: testzip, then every entry's method, size, CRC-32 and
    // bytes, against our own reader's.
    const auto lines = xlsxtest::SplitLines(xlsxtest::Oracle("ziptest" + quoted));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "testzip\tok");
    TXpgMemoryStream in = TXpgMemoryStream::View(bytes);
    TXLSZipArchive zip;
    zip.OpenRead(in);
    // The script prints one result line and then one line per entry, in archive order. Stopping
    // here on a mismatch also keeps the index i + 1 below within range.
    ASSERT_EQ(size_t(zip.GetCount()) + 1, lines.size());
    std::map<std::string, std::string> read;
    for (int i = 0; i < zip.GetCount(); ++i) {
        const TXLSZipFile& e = zip.GetItems(i);
        const std::string data = e.Extract();
        read[e.GetFileName()] = data;
        static const char* const hex = "0123456789abcdef";
        std::string h;
        // Bytes are taken as unsigned so that the shift gives an index from 0 to 15; a negative
        // char would index outside the digit table.
        for (unsigned char c : data)
            h += std::string{hex[c >> 4], hex[c & 15]};
        // Eight hex digits and the terminating zero.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", unsigned(e.Info().Crc32));
        EXPECT_EQ(lines[size_t(i) + 1], e.GetFileName() + "\t" + std::to_string(e.Info().Method) + "\t" +
                                            std::to_string(data.size()) + "\t" + crc + "\t" + h);
    }
    for (const auto& [path, data] : WorkbookParts()) {
        SCOPED_TRACE(path);
        ASSERT_EQ(read.count(path), 1u);
        EXPECT_EQ(read[path], data);
        // An empty part is stored (method 0), while one with content is deflated (method 8).
        EXPECT_EQ(zip.GetItems(zip.IndexOf(path)).Info().Method, data.empty() ? 0 : 8);
    }
    for (const char* written : {"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                                "xl/worksheets/_rels/sheet1.xml.rels"})
        EXPECT_EQ(read.count(written), 1u) << written;
    // Seven parts and the four generated ones make eleven entries. Items without children, such as
    // the styles, must not get a relationships part of their own.
    EXPECT_EQ(read.size(), WorkbookParts().size() + 4);

    // The relationships and content types, as the package layer reads them
    // and as Python's ElementTree does.
    const std::string described = DescribeFile(file);
    const std::string python = xlsxtest::Oracle("opc" + quoted);
    // The script's output begins with the file's heading, which Describe does not write, so it is
    // added before comparing.
    EXPECT_EQ("#### " + file + "\n" + described, python);
    // Fixed lines are checked as well, because the comparison above would also pass if both sides
    // lost the same entry. The appended newline makes sure a line ends where expected and is not
    // just the start of a longer one.
    for (const std::string& line :
         {std::string("R _rels/.rels rId1 ") + kDoc + "officeDocument 1 xl/workbook.xml",
          std::string("R xl/_rels/workbook.xml.rels rId3 ") + kDoc + "sharedStrings 1 xl/sharedStrings.xml",
          std::string("R xl/worksheets/_rels/sheet1.xml.rels rId1 ") + kDoc +
              "printerSettings 1 xl/printerSettings/printerSettings1.bin",
          std::string("R xl/worksheets/_rels/sheet1.xml.rels rId2 ") + kDoc + "hyperlink 0 " + kHyperlink,
          std::string("D bin application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings"),
          std::string("O /xl/workbook.xml application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")})
        EXPECT_NE(described.find(line + "\n"), std::string::npos) << line << "\n" << described;

    // openpyxl opens the workbook and reads its cells.
    const std::string cells = xlsxtest::Oracle("cells" + quoted);
    EXPECT_EQ(cells.rfind("FAIL", 0), std::string::npos) << cells;
    // The values follow from Sheet1Xml: B1 has index 1 and shows "beta & gamma" unescaped, B2 has
    // index 2, B3 has index 0, and A300 is 900.5. In the B2 text the space after \xb4 also ends
    // the hex escape, which would otherwise swallow the "d" of "delta".
    for (const char* line : {"== Data\n", "A1\tn\t3.5\t0.000\n", "B1\ts\tbeta & gamma\tGeneral\n",
                             "B2\ts\t\xce\xb4 delta\tGeneral\n", "B3\ts\talpha\tGeneral\n", "A300\tn\t900.5\t0.000\n", "== Second\n",
                             "A1\ts\tsecond\tGeneral\n"})
        EXPECT_NE(cells.find(line), std::string::npos) << line << "\n" << cells.substr(0, 400);
    // The file's heading, the book's line, two sheets of a heading, a state
    // and their cells.
    EXPECT_EQ(std::count(cells.begin(), cells.end(), '\n'), 1 + 1 + 2 + 600 + 2 + 1);

    // Our own xlsx reader reads it too.
    xlsxtest::TLoaded wb;
    ASSERT_NO_THROW(wb.LoadFile(file));
    ASSERT_EQ(wb.SheetCount(), 2);
    EXPECT_EQ(wb.GetSheet(0).Name, "Data");
    EXPECT_EQ(wb.GetSheet(1).Name, "Second");
    // Warnings[0] is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(wb.Warnings.empty()) << wb.Warnings[0];
}

// The failures of the package writer; none of them loses the package.
TEST(OPCContainer, WriteFailures)
{
    // Turns a call into the text of its error so that each failure fits on one line. Exceptions of
    // other types are not caught and fail the test.
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // One container and one stream pass through all the steps below, so their order matters: each
    // step relies on the state that the previous failure left behind.
    TXpgMemoryStream out;
    TOPC_XLSX opc;
    opc.OpenForWrite(out);
    EXPECT_EQ(message([&] { opc.OpenForWrite(out); }), "OPC is allready open");
    TXpgMemoryStream part(std::string("<workbook/>"));
    opc.Zip()->AddFile("xl/workbook.xml", part);
    // Without its workbook part the package is not written, and stays open.
    EXPECT_EQ(message([&] { opc.Close(); }), "OPC Workbook is not open.");
    // State 2 means open for writing, as opposed to 0 for closed. Because the failed Close keeps
    // it, the workbook can still be added and the package finished.
    EXPECT_EQ(opc.State(), 2);
    opc.AddWorkbook("rId1", "xl/workbook.xml");
    // The refused second workbook must leave no trace, otherwise opening the package below would
    // find two.
    EXPECT_EQ(message([&] { opc.AddWorkbook("rId2", "xl/other.xml"); }), "More than one workbook in OPC");
    // The first AddFile has already read this stream, so it is rewound before being offered again.
    part.Seek(0);
    // Entry names are compared without regard to letter case, so this differs from the stored name
    // in spelling only and is refused.
    EXPECT_EQ(message([&] { opc.Zip()->AddFile("XL/Workbook.xml", part); }), "Duplicate file \"XL/Workbook.xml\" in Zip");
    opc.Close();
    TXpgMemoryStream in = TXpgMemoryStream::View(out.Bytes());
    TOPC_XLSX back;
    back.Open(in);
    ASSERT_NE(back.WorkbookPart(), nullptr);
    EXPECT_EQ(back.WorkbookPart()->GetFullPath(), "xl/workbook.xml");
    // A second package into a used stream, and the workbook of a package
    // that is not being written.
    TOPC_XLSX again;
    // The stream already holds the finished package. The refusal leaves the new container closed,
    // which is what the AddWorkbook check after it needs.
    EXPECT_EQ(message([&] { again.OpenForWrite(out); }).rfind("A ZIP archive is written into an empty stream", 0), 0u);
    EXPECT_EQ(again.State(), 0);
    EXPECT_EQ(message([&] { again.AddWorkbook("rId1", "xl/workbook.xml"); }), "The OPC package is not open for writing");
}

// A part that two sources name stands twice in the tree: its relationships
// part is written once, and the package reads back with the same tree.
TEST(OPCContainer, WritesEachRelationshipsPartOnce)
{
    TXpgMemoryStream out;
    {
        TOPCContainer opc;
        // The plain container is given the namespace for its relationships parts here, before
        // Close writes them; the tests with TOPC_XLSX do not set it.
        opc.RelsNamespace = kRelNs;
        opc.OpenForWrite(out);
        TOPCItem* book = opc.Root()->AddChild("rId1", std::string(kDoc) + "officeDocument", "book.xml", 1, "");
        // The second character of the name supplies the id, so "s1.xml" becomes rId1 and "s2.xml"
        // rId2. Both sheets then get their own item for drawings/shared.xml, each with the same
        // image below it.
        for (const char* sheet : {"s1.xml", "s2.xml"}) {
            TOPCItem* s = book->AddChild(std::string("rId") + sheet[1], std::string(kDoc) + "worksheet", sheet, 1, "");
            TOPCItem* d = s->AddChild("rId1", std::string(kDoc) + "drawing", "drawings/shared.xml", 1, "");
            d->AddChild("rId1", std::string(kDoc) + "image", "../media/a.png", 1, "");
        }
        opc.Close();
    }
    TXpgMemoryStream in = TXpgMemoryStream::View(out.Bytes());
    TXLSZipArchive zip;
    zip.OpenRead(in);
    std::vector<std::string> names;
    for (int i = 0; i < zip.GetCount(); ++i)
        names.push_back(zip.GetItems(i).GetFileName());
    // No parts were added, so only generated entries appear. The relationships parts follow the
    // tree depth first: the shared drawing comes after s1 and is not repeated after s2, and the
    // image has none because it has no children.
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "_rels/book.xml.rels",
                                               "_rels/s1.xml.rels", "drawings/_rels/shared.xml.rels", "_rels/s2.xml.rels"}));
    EXPECT_NE(zip.GetItems(4).Extract().find(std::string("xmlns=\"") + kRelNs + "\""), std::string::npos);
    // No content types at all still make a content-types part that reads.
    EXPECT_NE(zip.GetItems(0).Extract().find("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\" />"),
              std::string::npos);
    TOPCContainer back;
    back.Open(in);
    TOPCItem* book = back.Root()->GetItems(0);
    ASSERT_EQ(book->GetCount(), 2);
    // On reading, the drawing has its child under both sheets. Being reached twice by separate
    // branches is not a loop, so neither occurrence is cut.
    for (int i = 0; i < 2; ++i) {
        TOPCItem* drawing = book->GetItems(i)->FindChildById("rId1");
        ASSERT_NE(drawing, nullptr);
        EXPECT_EQ(drawing->GetFullPath(), "drawings/shared.xml");
        ASSERT_EQ(drawing->GetCount(), 1);
        EXPECT_EQ(drawing->GetItems(0)->GetFullPath(), "media/a.png");
    }
}

} // namespace
