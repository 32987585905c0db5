// The XML writer: tags, attributes, escaping, the element stack; trees of
// the simple DOM written back read again into the same tree (our reader and
// expat); no length limit.
#include "sheet/xlsx/UXpgWriteXML.h"

#include "sheet/xlsx/GrivetZIP5.h"
#include "sheet/xlsx/UXLSZipArchive.h"
#include "sheet/xlsx/UXpgSimpleDOM.h"
#include "sheet/xlsx/UXpgStream.h"

#include "XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

namespace {

// Each row drives a writer through a lambda and compares the exact bytes, so spacing and line ends
// are part of what is checked. After the table, a second writer covers the XML declaration and the
// error for an end tag with nothing open.
TEST(XpgWriteXML, Cases)
{
    struct Case {
        const char* Name;
        std::function<void(TXpgWriteXML&)> Write;
        std::string Expected;
    };
    // Attributes are added before the tag that carries them. The expected strings fix the layout:
    // a carriage return follows each tag except the start tag of a text element, and a space
    // follows the last attribute, so one attribute gives <a v="..." /> while none gives <c/>.
    const Case cases[] = {
        {"attribute escaped, empty tag", [](TXpgWriteXML& w) { w.AddAttribute("Id", "a<b"); w.EmptyTag("Relationship"); },
         "<Relationship Id=\"a&lt;b\" />\r"},
        {"begin and end without attributes", [](TXpgWriteXML& w) { w.BeginTag("Types"); w.EndTag(); }, "<Types>\r</Types>\r"},
        {"UTF-8 value kept as bytes", [](TXpgWriteXML& w) { w.AddAttribute("v", "\xC3\xA9"); w.EmptyTag("a"); },
         "<a v=\"\xC3\xA9\" />\r"},
        {"pending text on an empty tag", [](TXpgWriteXML& w) { w.PendingText = "x&y"; w.EmptyTag("v"); }, "<v>x&amp;y</v>\r"},
        {"all five entities", [](TXpgWriteXML& w) { w.TextElement("t", "\"'&<>"); }, "<t>&quot;&apos;&amp;&lt;&gt;</t>\r"},
        {"attributes then text element",
         [](TXpgWriteXML& w) { w.AddAttribute("a", "1"); w.AddAttribute("b", "2"); w.TextElement("t", "x"); },
         "<t a=\"1\" b=\"2\" >x</t>\r"},
        {"pending text before the end tag", [](TXpgWriteXML& w) { w.BeginTag("p"); w.PendingText = "a<b"; w.EndTag(); },
         "<p>\ra&lt;b</p>\r"},
        {"nested ends need no names",
         [](TXpgWriteXML& w) { w.BeginTag("a"); w.BeginTag("b"); w.EmptyTag("c"); w.EndTag(); w.EndTag(); },
         "<a>\r<b>\r<c/>\r</b>\r</a>\r"},
        {"raw namespace declarations", [](TXpgWriteXML& w) { w.AppendRaw("xmlns=\"u\" ").BeginTag("r"); w.EndTag(); },
         "<r xmlns=\"u\" >\r</r>\r"},
    };
    // Stream and writer are created anew for each row, so open elements, attributes or pending
    // text left by one case cannot reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TXpgMemoryStream out;
        TXpgWriteXML w;
        w.BeginFragment(out);
        c.Write(w);
        EXPECT_EQ(std::string(out.Bytes()), c.Expected);
    }
    TXpgMemoryStream out;
    TXpgWriteXML w;
    // The declaration is expected right after this call, before any tag is written. BeginFragment
    // above adds none, which is why the table's strings start with the element itself.
    w.BeginDocument(out);
    EXPECT_EQ(std::string(out.Bytes()), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r");
    // No element has been opened on this writer, so the end tag must throw. An exception not
    // derived from std::runtime_error would pass this handler and fail the test.
    try {
        w.EndTag();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Empty stack");
    }
}

TEST(XpgWriteXML, LongValuesWrittenWhole)
{
    const std::string big(100000, 'x');
    TXpgMemoryStream out;
    TXpgWriteXML w;
    w.BeginFragment(out);
    // The ampersand sits after 100000 plain characters, so escaping has to work up to the very end
    // of a long value. The short second attribute shows that output continues properly after it.
    w.AddAttribute("a", big + "&");
    w.AddAttribute("b", "2");
    w.TextElement("t", big);
    EXPECT_EQ(std::string(out.Bytes()), "<t a=\"" + big + "&amp;\" b=\"2\" >" + big + "</t>\r");
    TXpgSimpleDOM dom;
    dom.LoadFromString(std::string(out.Bytes()));
    // The element t is item 0 of the root, so Root() is a node above the document element.
    EXPECT_EQ(dom.Root()->GetItems(0)->Attributes.GetValue("a"), big + "&");
}

// Names, attributes and texts of two trees, as one text per node.
void Flatten(const TXpgDOMNode& n, int depth, std::vector<std::string>& out)
{
    // An explicit stack replaces recursion, so deep nesting does not use up the call stack.
    std::vector<std::pair<const TXpgDOMNode*, int>> todo{{&n, depth}};
    while (!todo.empty()) {
        // The pair is copied, not referenced, because pop_back destroys the stack entry.
        auto [node, d] = todo.back();
        todo.pop_back();
        std::string line = std::to_string(d) + " " + node->Name;
        for (int i = 0; i < node->Attributes.GetCount(); ++i)
            line += " " + node->Attributes.GetItems(i).Name + "=" + node->Attributes.GetItems(i).Value;
        // An element v at depth 1 with a="1" and text x gives "1 v a=1 |x". The depth tells a
        // child from a sibling: "1 a", "2 b" against "1 a", "1 b".
        out.push_back(line + " |" + node->Text);
        // Children are pushed last to first, so the first is popped next and the lines come out in
        // document order.
        for (int i = node->GetCount(); i-- > 0;)
            todo.push_back({node->GetItems(i), d + 1});
    }
}

// Each corpus VML part, read into the DOM and written back, reads again into
// the same DOM, and expat reads the written text as it reads the part.
TEST(XpgWriteXML, CorpusVmlRoundTrip)
{
    if (!xlsxtest::HaveCorpus())
        GTEST_SKIP() << "corpus not found";
    xlsxtest::TTempDir tmp;
    std::vector<std::string> originals, written;
    size_t parts = 0;
    for (const auto& rel : xlsxtest::CorpusXlsxFiles()) {
        const std::string file = std::string(SL2_CORPUS_DIR) + "/" + rel;
        TXpgFileStream fs(file);
        TXLSZipArchiveIntfXLS zip;
        try {
            zip.OpenRead(fs);
        } catch (const std::exception&) {
            continue;
        }
        for (int i = 0; i < zip.GetFileCount(); ++i) {
            const std::string name = zip.Archive().GetItems(i).GetFileName();
            // The length test must come first: for a shorter name, size() - 4 would wrap round and
            // compare would throw. The match is case-sensitive.
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".vml") != 0)
                continue;
            SCOPED_TRACE(rel + " " + name);
            auto s = zip.OpenFile(name);
            std::string bytes(size_t(s->Size()), '\0');
            s->ReadExact(bytes.data(), bytes.size(), "vml");
            TXpgSimpleDOM first;
            try {
                first.LoadFromString(bytes);
            } catch (const std::exception&) {
                continue; // not XML our reader takes (an HTML-like VML part)
            }
            const std::string text = XpgDocumentToXml(*first.Root());
            TXpgSimpleDOM second;
            // This load is outside any try block, so written text that our reader rejects fails
            // the test instead of being skipped.
            second.LoadFromString(text);
            std::vector<std::string> a, b;
            Flatten(*first.Root(), 0, a);
            Flatten(*second.Root(), 0, b);
            EXPECT_EQ(a, b);
            // The counter grows only for parts that were read, so both files of a pair share a
            // number and the numbers have no gaps.
            const std::string base = tmp.Path + "/" + std::to_string(parts);
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the Python script reads it.
            std::ofstream(base + ".orig.xml", std::ios::binary) << bytes;
            std::ofstream(base + ".out.xml", std::ios::binary) << text;
            originals.push_back(base + ".orig.xml");
            written.push_back(base + ".out.xml");
            ++parts;
        }
    }
    // Unreadable archives and parts are skipped above; this minimum keeps the test from passing
    // with next to nothing compared.
    EXPECT_GE(parts, 10u);
    // expat: the same elements, attributes and trimmed texts.
    auto dump = [](const std::vector<std::string>& files) {
        std::string args = "dom";
        for (const auto& f : files)
            args += " " + f;
        std::string out = xlsxtest::RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/xlsx/parts_oracle.py " + args);
        // Removing the suffix turns both 0.orig.xml and 0.out.xml into 0, so file names in the
        // output do not count as differences.
        return std::regex_replace(out, std::regex("\\.(orig|out)\\.xml"), "");
    };
    std::vector<std::string> expatOriginal = xlsxtest::SplitLines(dump(originals));
    std::vector<std::string> expatWritten = xlsxtest::SplitLines(dump(written));
    // The loop indexes both lists by the size of the first, so unequal sizes must stop the test
    // here.
    ASSERT_EQ(expatOriginal.size(), expatWritten.size());
    for (size_t i = 0; i < expatOriginal.size(); ++i)
        ASSERT_EQ(expatOriginal[i], expatWritten[i]) << "line " << i;
    std::printf("%zu VML parts written back\n", parts);
}

} // namespace
