// The binding framework and its generator, through a toy table that uses
// every kind of field and child. Its generated code is committed under
// tests/data/xlsx/bindgen; the generator must reproduce it byte for byte.
#include "tests/data/xlsx/bindgen/UXPGDocToy.cpp"

#include "sheet/xlsx/UXpgStream.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// The hand-written hook of the toy book: counts children the table does not list.
static int gOther = 0;
TXPGBase* TToy_Book::HandleOther(TXPGReader&)
{
    ++gOther;
    return XpgConsumed();
}

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(XpgBindgen, ToyOutputMatchesCommittedExpectation)
{
    xlsxtest::TTempDir tmp;
    xlsxtest::RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tools/bindgen/bindgen.py --out " + tmp.Path +
                         " --include-dir tests/data/xlsx/bindgen " SL2_SOURCE_DIR "/tools/bindgen/toy/toy.json");
    for (const char* f : {"UXPGDocToy.h", "UXPGDocToy.cpp"}) {
        SCOPED_TRACE(f);
        std::string produced = Slurp(tmp.Path + "/" + f);
        ASSERT_FALSE(produced.empty());
        EXPECT_EQ(produced, Slurp(std::string(SL2_TEST_DATA_DIR) + "/xlsx/bindgen/" + f));
    }
}

const char* kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                  "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                  "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"";

struct TLoad {
    TXPGDocToy Doc;
    std::vector<std::string> Reports;
    std::vector<std::string> BadValues; // "element attribute=value"
    std::vector<std::string> Rows; // one text per streamed row with its items
    void Run(const std::string& xml)
    {
        Doc.Errors.SetErrorHandler([this](TXpgPErrors& e) { Reports.push_back(e.LastMessage()); });
        Doc.Errors.SetBadValueHandler([this](std::string_view e, std::string_view a, std::string_view v) {
            BadValues.push_back(std::string(e) + " " + std::string(a) + "=" + std::string(v));
        });
        auto& row = Doc.GetBook().Row;
        row.OnItem = [this](TToy_Item& it) {
            Rows.push_back("item n=" + std::to_string(it.N) + " kind=" + std::to_string(it.Kind) + " flag=" +
                           std::to_string(it.Flag.Val) + "/" + std::to_string(it.Flag.IsAssigned()) + " t=" + it.T);
        };
        Doc.GetBook().OnRow = [this](TToy_Row& r) {
            Rows.push_back("row r=" + std::to_string(r.R) + " f=" + r.F.Content + "|" + r.F.Ref);
        };
        TXpgMemoryStream s(xml);
        Doc.LoadFromStream(s);
    }
};

TEST(XpgBinding, StreamingDispatchAndConversions)
{
    gOther = 0;
    TLoad l;
    l.Run(std::string("<book ") + kNs +
          ">"
          "<row r=\"3\"><item n=\"1\" kind=\"beta\"><flag/><t>a &amp; b</t></item>"
          "<item n=\"x\" kind=\"BETA\"><flag val=\"0\"/></item><f ref=\"A1:B2\">SUM(1)</f></row>"
          "<row r=\"4\" bogus=\"2\"><item n=\"2147483648\" kind=\"beta \"/><item n=\"-2147483648\" kind=\"\"/></row>"
          "<items u=\"4294967295\" rgb=\"FF00FF00\" w=\"2.5\" on=\"0\" name=\" sp \" r:id=\"rId7\" "
          "bogus=\"1\" x14:ext=\"ignored\"><note>n1</note><note>n2</note></items>"
          "<other><item n=\"9\"/></other>"
          "<ext uri=\"{X}\"><deep><item n=\"99\"/></deep></ext>"
          "</book>");
    // Values outside their type (no integer, beyond 32 bits, not in the list
    // in any letter case) keep the default (kind absent: 255) and are reported
    // each time; they never become another value of the list. BETA is beta.
    const std::vector<std::string> rows = {
        "item n=1 kind=1 flag=1/1 t=a & b", "item n=0 kind=1 flag=0/1 t=", "row r=3 f=SUM(1)|A1:B2",
        "item n=0 kind=255 flag=0/0 t=", "item n=-2147483648 kind=255 flag=0/0 t=", "row r=4 f=|",
    };
    EXPECT_EQ(l.Rows, rows);
    EXPECT_EQ(l.BadValues, (std::vector<std::string>{"item n=x", "item n=2147483648", "item kind=beta ", "item kind="}));
    const TToy_Book& b = l.Doc.GetBook();
    ASSERT_EQ(b.Items.GetCount(), 1);
    const TToy_Item& it = *b.Items.GetItems(0);
    EXPECT_EQ(it.U, 4294967295u);
    EXPECT_EQ(uint32_t(it.Rgb), 0xFF00FF00u);
    EXPECT_EQ(it.W, 2.5);
    EXPECT_FALSE(it.On);
    EXPECT_EQ(it.Name, " sp ");
    EXPECT_EQ(it.Rid, "rId7");
    ASSERT_EQ(it.Notes.GetCount(), 2);
    EXPECT_EQ(it.Notes.GetItems(1), "n2");
    EXPECT_EQ(gOther, 1); // the hook took <other> and its subtree
    EXPECT_EQ(b.Ext.Uri, "{X}");
    // The unknown attribute is reported once although it occurs on two elements.
    EXPECT_EQ(l.Reports, std::vector<std::string>{"Row 0: Unknown Attribute \"bogus\""});
}

TEST(XpgBinding, UnknownElementsSkippedWithSubtree)
{
    TLoad l;
    l.Run(std::string("<book ") + kNs +
          "><row r=\"1\"><junk n=\"5\"><item n=\"7\"/></junk><item n=\"8\"/><junk/></row></book>");
    // The item inside the unknown element does not reach the row; junk is reported once.
    EXPECT_EQ(l.Rows, (std::vector<std::string>{"item n=8 kind=255 flag=0/0 t=", "row r=1 f=|"}));
    EXPECT_EQ(l.Reports, std::vector<std::string>{"Row 0: Unknown Element \"junk\""});
}

TEST(XpgBinding, NamespacesAndAlternateContent)
{
    const struct {
        const char* Name;
        std::string Xml;
        std::vector<std::string> Rows;
    } cases[] = {
        {"prefixed_document",
         "<x:book xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:row r=\"2\"/></x:book>",
         {"row r=2 f=|"}},
        {"strict_namespace", "<book xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><row r=\"5\"/></book>",
         {"row r=5 f=|"}},
        {"no_namespace", "<book><row r=\"6\"/></book>", {"row r=6 f=|"}},
        {"foreign_namespace", "<book xmlns=\"urn:other\"><row r=\"6\"/></book>", {}},
        {"choice_not_understood_takes_fallback",
         std::string("<book ") + kNs +
             "><mc:AlternateContent><mc:Choice Requires=\"x14\"><row r=\"1\"/></mc:Choice>"
             "<mc:Fallback><row r=\"2\"/></mc:Fallback></mc:AlternateContent></book>",
         {"row r=2 f=|"}},
        {"first_understood_choice",
         std::string("<book ") + kNs +
             "><mc:AlternateContent><mc:Choice Requires=\"r\"><row r=\"1\"/></mc:Choice>"
             "<mc:Choice Requires=\"r\"><row r=\"3\"/></mc:Choice><mc:Fallback><row r=\"2\"/></mc:Fallback>"
             "</mc:AlternateContent><row r=\"4\"/></book>",
         {"row r=1 f=|", "row r=4 f=|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoad l;
        l.Run(c.Xml);
        EXPECT_EQ(l.Rows, c.Rows);
    }
}

} // namespace
