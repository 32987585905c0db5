#include "sheet/xlsx/UOPCContainer.h"

#include "XlsxTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(uint8_t(c)));
    return s;
}

// The relationships reachable from the root and the content types, in the
// reference script's form.
std::string Describe(TOPCContainer& opc)
{
    std::vector<std::string> lines;
    std::set<std::string> seen;
    std::vector<TOPCItem*> todo{opc.Root()};
    while (!todo.empty()) {
        TOPCItem* it = todo.back();
        todo.pop_back();
        std::string rp = it->GetRelsPath();
        if (!seen.insert(Lower(rp)).second)
            continue;
        for (int i = 0; i < it->GetCount(); ++i) {
            TOPCItem* c = it->GetItems(i);
            lines.push_back("R " + rp + " " + c->GetId() + " " + c->RelType + " " + std::to_string(c->TargetMode) + " " +
                            (c->TargetMode == 1 ? c->GetFullPath() : c->GetTarget()));
            todo.push_back(c);
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    for (int i = 0; i < opc.ContentTypes.GetCount(); ++i) {
        const auto& e = opc.ContentTypes.GetItems(i);
        out += std::string(e.IsDefault ? "D " : "O ") + e.Key + " " + e.ContentType + "\n";
    }
    return out;
}

std::string DescribeFile(const std::string& file)
{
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
    std::string quoted;
    for (const auto& rel : files)
        quoted += " '" + sl2test::CorpusDir() + "/" + rel + "'";
    const std::string all = xlsxtest::Oracle("opc" + quoted);
    // Every package once more with prefixed package XML and absolute targets.
    xlsxtest::Oracle("opcprefixed " + tmp.Path + quoted);
    for (const auto& rel : files) {
        std::string file = sl2test::CorpusDir() + "/" + rel;
        SCOPED_TRACE(rel);
        size_t at = all.find("#### " + file + "\n");
        ASSERT_NE(at, std::string::npos);
        at += 6 + file.size();
        size_t next = all.find("#### ", at);
        std::string expected = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
        ASSERT_EQ(DescribeFile(file), expected);
        std::string variant = tmp.Path + "/" + std::filesystem::path(file).filename().string() + ".prefixed.xlsx";
        EXPECT_EQ(DescribeFile(variant), expected) << "prefixed, absolute targets";
    }
}

// --- small packages built by hand ---

std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(uint16_t(v & 0xFFFF)) + Le16(uint16_t(v >> 16)); }

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out, cd;
    for (const auto& [name, data] : entries) {
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        std::string common = Le16(0) + Le16(0) + Le32(0) + Le32(crc) + Le32(uint32_t(data.size())) +
                             Le32(uint32_t(data.size())) + Le16(uint16_t(name.size())) + Le16(0);
        uint32_t off = uint32_t(out.size());
        out += Le32(0x04034B50) + Le16(20) + common + name + data;
        cd += Le32(0x02014B50) + Le16(20) + Le16(20) + common + Le16(0) + Le16(0) + Le16(0) + Le32(32) + Le32(off) + name;
    }
    uint32_t cdOff = uint32_t(out.size());
    out += cd + Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(uint16_t(entries.size())) + Le16(uint16_t(entries.size())) +
           Le32(uint32_t(cd.size())) + Le32(cdOff) + Le16(0);
    return out;
}

const char* kRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* kDoc = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string Rels(const std::vector<std::string>& rels)
{
    std::string s = std::string("<Relationships xmlns=\"") + kRelNs + "\">";
    for (const auto& r : rels)
        s += r;
    return s + "</Relationships>";
}

std::string Rel(const std::string& id, const std::string& type, const std::string& target, const std::string& extra = "")
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + kDoc + type + "\" Target=\"" + target + "\"" + extra + "/>";
}

TEST(OPCContainer, WorkbookPackageRules)
{
    const std::string ct = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Entries;
        const char* Error; // nullptr: opens
    };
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
        EXPECT_EQ(opc.Warnings.size(), 2u);
        EXPECT_THROW(opc.OpenWorksheet("rId2"), std::runtime_error); // a styles part is no sheet
        try {
            opc.CloseItem(styles);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Close on not open OPC Item.");
        }
    }
}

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
    EXPECT_TRUE(OPCRelTypeIs("http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet", "worksheet"));
    EXPECT_FALSE(OPCRelTypeIs("http://example.com/worksheet", "worksheet"));
    EXPECT_FALSE(OPCRelTypeIs(std::string(kDoc) + "xworksheet", "worksheet"));
}

} // namespace
