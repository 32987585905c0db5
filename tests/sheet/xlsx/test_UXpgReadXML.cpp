#include "sheet/xlsx/UXpgReadXML.h"

#include "sheet/xlsx/UXLSZipArchive.h"
#include "sheet/xlsx/UXpgSimpleDOM.h"
#include "sheet/xlsx/UXpgStream.h"
#include "sheet/xlsx/UXpgValueLists.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>

namespace {

std::string Esc(std::string_view s)
{
    std::string o;
    for (char c : s) {
        if (c == '\\') o += "\\\\";
        else if (c == '\n') o += "\\n";
        else if (c == '\r') o += "\\r";
        else if (c == '\t') o += "\\t";
        else o += c;
    }
    return o;
}

// Writes the events in the reference script's form.
// A hash of event lines, line by line, so pieces of whole lines hash alike
// however they are cut.
uint64_t HashLines(uint64_t h, std::string_view s)
{
    while (!s.empty()) {
        size_t nl = s.find('\n');
        size_t n = nl == std::string_view::npos ? s.size() : nl + 1;
        h = h * 0x100000001B3ull ^ std::hash<std::string_view>()(s.substr(0, n));
        s.remove_prefix(n);
    }
    return h;
}
constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;

class TDumpReader : public TXpgReadXML {
public:
    std::string Out;
    std::string Ns; // namespace id of each element, for the namespace tests
    bool HashOnly = false; // keep only the hash of the events (long runs)
    uint64_t Hash = kHashStart;

protected:
    void Flush()
    {
        if (HashOnly) {
            Hash = HashLines(Hash, Out);
            Out.clear();
        }
    }
    void BeginTag() override
    {
        Out += "S ";
        Out += QualifiedView();
        Out += '\n';
        auto& a = Attributes();
        for (int i = 0; i < a.GetCount(); ++i) {
            Out += "A ";
            Out += a.NameView(i);
            Out += '=';
            Out += Esc(a.ValueView(i));
            Out += '\n';
        }
        std::string_view t = ContentView();
        if (!t.empty()) {
            Out += "T ";
            Out += Esc(t);
            Out += '\n';
        }
        if (!HashOnly)
            Ns += std::to_string(ElementNs()) + " ";
        Flush();
    }
    void EndTag() override
    {
        Out += "E ";
        Out += QualifiedView();
        Out += '\n';
        Flush();
    }
};

// Hands out at most Step bytes per read, so chunk ends fall everywhere.
class TTrickleStream : public TXpgStream {
public:
    TTrickleStream(std::string data, size_t step) : FData(std::move(data)), FStep(step) {}
    size_t Read(void* buffer, size_t count) override
    {
        size_t n = std::min({count, FStep, FData.size() - FPos});
        std::memcpy(buffer, FData.data() + FPos, n);
        FPos += n;
        return n;
    }
    void Seek(uint64_t p) override { FPos = size_t(p); }
    uint64_t Position() const override { return FPos; }
    uint64_t Size() const override { return FData.size(); }

private:
    std::string FData;
    size_t FStep;
    size_t FPos = 0;
};

std::string Dump(const std::string& xml, size_t step = 0, bool generic = false)
{
    TDumpReader r;
    auto read = [&](TXpgStream& s) { generic ? r.ReadGeneric(s) : r.Read(s); };
    if (step) {
        TTrickleStream s(xml, step);
        read(s);
    } else {
        TXpgMemoryStream s(xml);
        read(s);
    }
    return r.Out;
}

// The hash of the events of a read in chunks of at most step bytes.
uint64_t DumpHash(const std::string& xml, size_t step)
{
    TDumpReader r;
    r.HashOnly = true;
    TTrickleStream s(xml, step);
    r.Read(s);
    return r.Hash;
}

struct TEventCase {
    const char* Name;
    const char* Xml;
    const char* Events;
};

const TEventCase kEventCases[] = {
    {"entities_and_char_refs", "<t>a &amp; b &lt;c&gt; &#10;&#xE9;&#x10B;&#x1F600;</t>",
     "S t\nT a & b <c> \\n\xC3\xA9\xC4\x8B\xF0\x9F\x98\x80\nE t\n"},
    {"char_refs_with_leading_zeros", "<t a=\"&#x0041;&#0000000066;\">&#00067;&#x00000044;</t>", "S t\nA a=AB\nT CD\nE t\n"},
    // However many zeros lead it, a character reference is its character.
    {"char_refs_with_many_leading_zeros",
     "<t a=\"&#x000000000000000000000000000000000000000000000041;\">&#00000000000000000000000000000000000000000000000067;</t>",
     "S t\nA a=A\nT C\nE t\n"},
    // A declared internal entity reads as its replacement text, in text and
    // in values, nested references and character references in it included.
    {"declared_entity_expanded", "<!DOCTYPE t [<!ENTITY nbsp \"&#160;\"><!ENTITY % p \"x\">]><t v=\"&nbsp;\">a&nbsp;b</t>",
     "S t\nA v=\xC2\xA0\nT a\xC2\xA0" "b\nE t\n"},
    {"declared_entity_nested_and_in_value",
     "<!DOCTYPE t [<!ENTITY e \"x\"><!ENTITY f 'y&e;&amp;&e;'><!-- ]> --><?pi ]>?><!ATTLIST t v CDATA \"]>\">]>"
     "<t v=\"&f;\">a&e;b<u/>&f;</t>",
     "S t\nA v=yx&x\nT axbyx&x\nS u\nE u\nE t\n"},
    // Line ends of the value are normalised where it is declared; a CR from
    // a character reference stays in text and is a space in a value, as any
    // white space character is there.
    {"declared_entity_line_ends", "<!DOCTYPE t [<!ENTITY e \"1\r\n2&#13;3\t4\">]><t v=\"&e;\">&e;</t>",
     "S t\nA v=1 2 3 4\nT 1\\n2\\r3\\t4\nE t\n"},
    // The character reference to '<' is markup-free when it is declared as
    // one; the first declaration of a name binds.
    {"declared_entity_first_binds", "<!DOCTYPE t [<!ENTITY lt2 \"&#38;#60;\"><!ENTITY e \"1\"><!ENTITY e \"2\">]><t>&lt2;&e;</t>",
     "S t\nT <1\nE t\n"},
    // Entities that expand to nothing read as nothing, however many
    // references they nest (millions here): each is passed over once checked.
    {"declared_entities_expanding_to_nothing",
     "<!DOCTYPE t [<!ENTITY a0 \"\"><!ENTITY a1 \"&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;\"><!ENTITY a2 \"&a1;&a1;&a1;&a1;&a1;"
     "&a1;&a1;&a1;\"><!ENTITY a3 \"&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;\"><!ENTITY a4 \"&a3;&a3;&a3;&a3;&a3;&a"
     "3;&a3;&a3;\"><!ENTITY a5 \"&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;\"><!ENTITY a6 \"&a5;&a5;&a5;&a5;&a5;&a5;"
     "&a5;&a5;\"><!ENTITY a7 \"&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;\">"
     "]><t v=\"x&a7;y\">a&a7;&a7;&a7;&a7;&a7;&a7;&a7;&a7;b</t>",
     "S t\nA v=xy\nT ab\nE t\n"},
    {"attribute_spacing_and_quotes", "<a  b = \"1\" c='x\"y' d=\"p'q&quot;\"/>",
     "S a\nA b=1\nA c=x\"y\nA d=p'q\"\nE a\n"},
    {"attribute_line_ends_become_spaces", "<a v=\"l1\r\nl2\tx&#10;y\"/>", "S a\nA v=l1 l2 x\\ny\nE a\n"},
    {"text_crlf_normalised", "<a>l1\r\nl2\rl3</a>", "S a\nT l1\\nl2\\nl3\nE a\n"},
    {"cdata_is_text", "<a><![CDATA[<b>&amp;]]>tail</a>", "S a\nT <b>&amp;tail\nE a\n"},
    // An element's text is all its own text, around its children, as an
    // XML reader reads it; comments, processing instructions and CDATA
    // sections inside it join the text around them.
    {"text_around_children_is_the_elements", "<a>x<b/>y<c>z</c>w</a>", "S a\nT xyw\nS b\nE b\nS c\nT z\nE c\nE a\n"},
    {"whitespace_content_kept", "<row>\n  <c>1</c>\n</row>", "S row\nT \\n  \\n\nS c\nT 1\nE c\nE row\n"},
    {"text_after_an_empty_element", "<a><b/>\n  <c/></a>", "S a\nT \\n  \nS b\nE b\nS c\nE c\nE a\n"},
    {"comment_inside_text", "<t>Smith<!-- checked -->, John</t>", "S t\nT Smith, John\nE t\n"},
    {"instruction_inside_text", "<v>12<?x y?>34</v>", "S v\nT 1234\nE v\n"},
    {"comment_before_text", "<t><!--c-->abc</t>", "S t\nT abc\nE t\n"},
    {"comments_pis_and_cdata_in_a_row", "<t>a<!--1--><?p?><![CDATA[<b>]]><!--2-->c</t>", "S t\nT a<b>c\nE t\n"},
    {"comment_alone_is_no_text", "<t><!-- c --></t>", "S t\nE t\n"},
    {"foreign_element_inside_text", "<t>a<x:b xmlns:x=\"u\">q</x:b>c</t>",
     "S t\nT ac\nS x:b\nA xmlns:x=u\nT q\nE x:b\nE t\n"},
    {"texts_after_nested_children", "<t>a<b>z<c k=\">/\"/>q</b>c<!--x-->d<e/></t>",
     "S t\nT acd\nS b\nT zq\nS c\nA k=>/\nE c\nE b\nS e\nE e\nE t\n"},
    {"element_first_then_text", "<t><b/>c&amp;d<![CDATA[&]]></t>", "S t\nT c&d&\nS b\nE b\nE t\n"},
    // Behind children nested at any depth the text reads whole.
    {"text_after_children_8_deep", "<t>a<b><b><b><b><b><b><b><b/></b></b></b></b></b></b></b>c</t>",
     "S t\nT ac\nS b\nS b\nS b\nS b\nS b\nS b\nS b\nS b\nE b\nE b\nE b\nE b\nE b\nE b\nE b\nE b\nE t\n"},
    {"text_after_children_9_deep", "<t>a<b><b><b><b><b><b><b><b><b/></b></b></b></b></b></b></b></b>c</t>",
     "S t\nT ac\nS b\nS b\nS b\nS b\nS b\nS b\nS b\nS b\nS b\nE b\nE b\nE b\nE b\nE b\nE b\nE b\nE b\nE b\nE t\n"},
    {"declared_entity_after_a_child", "<!DOCTYPE t [<!ENTITY e \"E\">]><t>a<b/>&e;</t>", "S t\nT aE\nS b\nE b\nE t\n"},
    {"prefixes_kept_in_names", "<x:row xmlns:x=\"u\" r=\"1\"/>", "S x:row\nA xmlns:x=u\nA r=1\nE x:row\n"},
    {"comment_pi_doctype_skipped",
     "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"boom\">]><!-- c --><a>&e;<?pi x?></a>",
     "S a\nT boom\nE a\n"},
    {"bom_and_end_tag_spaces", "\xEF\xBB\xBF<a>1</a  >", "S a\nT 1\nE a\n"},
};

TEST(XpgReadXML, EventsTable)
{
    for (const auto& c : kEventCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Dump(c.Xml), c.Events);
        // The same events whatever the chunk boundaries.
        for (size_t step : {1, 2, 3, 7})
            EXPECT_EQ(Dump(c.Xml, step), c.Events) << "step " << step;
    }
}

// The generic scan reads what Read reads, but drops the line breaks that
// begin a text and takes a text of line breaks only as none.
TEST(XpgReadXML, GenericScanTable)
{
    const struct {
        const char* Name;
        const char* Xml;
        const char* Read;    // events of Read
        const char* Generic; // events of ReadGeneric; nullptr: as Read
    } cases[] = {
        {"indentation_loses_its_line_break", "<row>\n  <c>1</c>\n</row>", "S row\nT \\n  \\n\nS c\nT 1\nE c\nE row\n",
         "S row\nT   \\n\nS c\nT 1\nE c\nE row\n"},
        {"line_breaks_only_are_no_text", "<a>\r\n\n\r</a>", "S a\nT \\n\\n\\n\nE a\n", "S a\nE a\n"},
        {"leading_breaks_dropped_inner_kept", "<a>\r\n\nx\r\ny\n</a>", "S a\nT \\n\\nx\\ny\\n\nE a\n",
         "S a\nT x\\ny\\n\nE a\n"},
        {"leading_spaces_kept", "<a> \nx</a>", "S a\nT  \\nx\nE a\n", nullptr},
        {"cdata_after_breaks", "<a>\n<![CDATA[\nq]]></a>", "S a\nT \\n\\nq\nE a\n", "S a\nT \\nq\nE a\n"},
        {"spaces_around_equals", "<a  b = \"1\"\nc\t=\t'2'/>", "S a\nA b=1\nA c=2\nE a\n", nullptr},
        {"declarations_end_at_their_close", "<!DOCTYPE a [<!ENTITY e \"x>y\">]><!-- a > b -- c --><a>1</a>",
         "S a\nT 1\nE a\n", nullptr},
        {"text_after_a_child_loses_its_leading_breaks", "<a><b/>\r\n  <c/></a>", "S a\nT \\n  \nS b\nE b\nS c\nE c\nE a\n",
         "S a\nT   \nS b\nE b\nS c\nE c\nE a\n"},
        {"breaks_around_a_comment", "<a>\n<!--c-->\nx</a>", "S a\nT \\n\\nx\nE a\n", "S a\nT x\nE a\n"},
        {"prefix_and_instruction", "<?xml version=\"1.0\"?>\n<x:a xmlns:x=\"u\"><?pi q?>\n</x:a>",
         "S x:a\nA xmlns:x=u\nT \\n\nE x:a\n", "S x:a\nA xmlns:x=u\nE x:a\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const char* generic = c.Generic ? c.Generic : c.Read;
        EXPECT_EQ(Dump(c.Xml), c.Read);
        for (size_t step : {0, 1, 2, 5})
            EXPECT_EQ(Dump(c.Xml, step, true), generic) << "step " << step;
    }
    // The tree reader's generic entry reads through the generic scan too.
    TXpgSimpleDOM dom;
    TXpgMemoryStream s(std::string("<r>\n<a x = '1'>\r\n</a></r>"));
    dom.ReadGeneric(s);
    ASSERT_NE(dom.Root()->FindPath("r/a", false), nullptr);
    EXPECT_EQ(dom.Root()->FindPath("r/a", false)->Attributes.GetValue("x"), "1");
}

TEST(XpgReadXML, EncodingDeclaration)
{
    const struct {
        const char* Xml;
        const char* Error; // nullptr: accepted
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", nullptr},
        {"<?xml version=\"1.0\"?><a/>", nullptr},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
         "Unsupported encoding of xml: \"ISO-8859-1\". Must be utf-8"},
        {"\xFF\xFE<\0a\0/\0>\0", "Unsupported encoding of xml: \"UTF-16\". Must be utf-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Xml);
        if (!c.Error) {
            EXPECT_NO_THROW(Dump(c.Xml));
            continue;
        }
        try {
            Dump(std::string(c.Xml, c.Xml[0] == '\xFF' ? 10 : strlen(c.Xml)));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.Error);
        }
    }
}

TEST(XpgReadXML, TruncatedMarkupFails)
{
    for (const char* xml : {"<a><b x=\"1", "<a><!-- never closed", "<a><b"}) {
        SCOPED_TRACE(xml);
        try {
            Dump(xml);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Unexpected end of file in XML"), std::string::npos) << e.what();
        }
    }
}

// Well-formedness is checked as the events come: an end tag must close the
// element it names, every element must be closed at the end and nothing but
// white space, comments and processing instructions may follow the root. The
// error names what was met and its line, whatever the chunk boundaries; the
// events before it have been reported.
TEST(XpgReadXML, MalformedNestingFails)
{
    const struct {
        const char* Name;
        const char* Xml;
        const char* Error; // nullptr: well-formed
    } cases[] = {
        {"end_tag_left_out", "<row>\n<c><v>1</v>\n</row>", "`</row>` where `</c>` was expected (line 3, offset 18)"},
        {"end_tag_too_many", "<r><row><c>1</c></c></row></r>", "`</c>` where `</row>` was expected (line 1"},
        {"end_tag_of_root_too_many", "<r/></r>", "`</r>` where no element is open (line 1"},
        {"end_tag_with_other_prefix", "<x:a xmlns:x=\"u\" xmlns:y=\"u\"></y:a>", "`</y:a>` where `</x:a>` was expected"},
        {"end_tag_longer_name", "<c></cc>", "`</cc>` where `</c>` was expected"},
        {"element_never_closed", "<a><b>text", "Unexpected end of file in XML where `</b>` was expected (line 1"},
        {"root_never_closed", "<a>\n<b/>\n", "Unexpected end of file in XML where `</a>` was expected (line 3"},
        {"second_root", "<a/>\n<b/>", "`<b>` after the end of the root element (line 2"},
        {"text_after_root", "<a></a> x", "Text after the end of the root element (line 1"},
        {"cdata_after_root", "<a/><![CDATA[x]]>", "Text outside the root element"},
        {"after_root_only_space_comment_pi", "<a><b/></a>\n <!-- c --><?pi x?>\r\n", nullptr},
        {"same_names_nested", "<a><a><a/></a></a>", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (size_t step : {0, 1, 3}) {
            for (bool generic : {false, true}) {
                SCOPED_TRACE("step " + std::to_string(step) + (generic ? " generic" : ""));
                if (!c.Error) {
                    EXPECT_NO_THROW(Dump(c.Xml, step, generic));
                    continue;
                }
                try {
                    Dump(c.Xml, step, generic);
                    ADD_FAILURE() << "no error";
                } catch (const std::runtime_error& e) {
                    EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
                }
            }
        }
    }
    // The generic tree reads the same way.
    TXpgSimpleDOM dom;
    TXpgMemoryStream s(std::string("<r><a></r>"));
    EXPECT_THROW(dom.Read(s), std::runtime_error);
}

// A start tag is its name, then attributes each after white space: a name,
// "=" (white space around it allowed) and a value in quotes without '<',
// each name once. A reference names a character XML allows, one of the five
// entities XML defines or one the document type declaration declares. Before
// the root stand only the declaration, comments, processing instructions, a
// document type declaration, a byte order mark and white space. Anything
// else fails as a tag that does not nest fails: what was met, its line and
// offset, in either scan and whatever the chunk boundaries.
TEST(XpgReadXML, MalformedStartTagsAndReferencesFail)
{
    const struct {
        const char* Name;
        const char* Xml;
        const char* Error; // nullptr: well-formed
    } cases[] = {
        // Start tags and attributes.
        {"equals_changed_to_dash", "<r>\n<c r=\"A3\" t-\"s\"><v>3</v></c></r>",
         "`\"` in the name of the attribute `t-` of `<c>`, where `=` was expected (line 2, offset 16)"},
        {"bare_attribute_name", "<r><c r=\"A3\" t><v>3</v></c></r>",
         "The attribute `t` of `<c>` has no `=` and quoted value (line 1, offset 13)"},
        {"bare_attribute_name_last_before_slash", "<r><c r=\"A3\" t/></r>", "The attribute `t` of `<c>` has no `=`"},
        {"equals_missing_value_quoted", "<r><c t \"s\"/></r>", "The attribute `t` of `<c>` has no `=` and quoted value"},
        {"closing_quote_lost", "<r><c r=\"A3\" t=\"s><v>3</v></c><c r=\"B3\"><v>2</v></c></r>",
         "A `<` in the value of the attribute `t` of `<c>` (is its closing quote lost?) (line 1, offset 18)"},
        {"opening_quote_lost", "<r><c r=\"A3\" t=s\"/></r>", "The value of the attribute `t` of `<c>` is not quoted (line 1, offset 15)"},
        {"value_unquoted", "<r><c r=A3/></r>", "The value of the attribute `r` of `<c>` is not quoted"},
        {"equals_doubled", "<r><c r==\"A3\"/></r>", "A second `=` after the attribute `r` of `<c>` (line 1, offset 8)"},
        {"equals_doubled_with_space", "<r><c r = = \"A3\"/></r>", "A second `=` after the attribute `r` of `<c>`"},
        {"attribute_name_bad_byte", "<r><c r\"x=\"A3\"/></r>", "`\"` in the name of the attribute `r` of `<c>`"},
        {"attribute_name_starts_with_digit", "<r><c 1r=\"A3\"/></r>", "A stray `1` in the start tag of `<c>` (line 1, offset 6)"},
        {"stray_byte_between_attributes", "<r><c r=\"A3\" ! s=\"1\"/></r>", "A stray `!` in the start tag of `<c>`"},
        {"stray_slash_between_attributes", "<r><c r=\"A3\" / s=\"1\"/></r>", "A stray `/` in the start tag of `<c>`"},
        {"no_space_between_attributes", "<r><c r=\"A3\"s=\"1\"/></r>",
         "No white space before the attribute at `s` in the start tag of `<c>` (line 1, offset 12)"},
        {"duplicate_attribute", "<r><c r=\"A3\" s=\"1\" r=\"B3\"/></r>", "The attribute `r` twice in the start tag of `<c>` (line 1, offset 19)"},
        {"less_than_in_value", "<r><c r=\"A<3\"/></r>", "A `<` in the value of the attribute `r` of `<c>`"},
        {"element_name_bad_byte", "<r><c\"x/></r>", "`\"` in the name of the element `<c>`"},
        {"space_after_less_than", "<r>< c/></r>", "A `<` followed by 0x20, not by a name"},
        // References, in text, in text after an end tag and in values.
        {"undefined_entity_in_text", "<r><t>b&nbsp;x</t></r>",
         "The reference `&nbsp;` names an entity that is not declared (line 1, offset 7)"},
        {"undefined_entity_after_end_tag", "<r><t/>b&nbsp;x</r>", "The reference `&nbsp;` names an entity that is not declared"},
        {"undefined_entity_in_value", "<r><c v=\"&nbsp;\"/></r>", "The reference `&nbsp;` names an entity that is not declared"},
        {"predefined_in_other_case", "<r>&AMP;</r>", "The reference `&AMP;` names an entity"},
        {"bare_ampersand_in_text", "<r>a & b</r>", "A `&` that starts no reference (line 1, offset 5)"},
        {"bare_ampersand_in_value", "<r><c v=\"a & b\"/></r>", "A `&` that starts no reference"},
        {"ampersand_at_text_end", "<r>a&</r>", "A `&` that starts no reference"},
        {"reference_without_semicolon", "<r>&amp b</r>", "A `&` that starts no reference (`&amp` without `;`)"},
        {"reference_without_semicolon_in_value", "<r v=\"&amp\"/>", "A `&` that starts no reference (`&amp` without `;`)"},
        {"hex_reference_bad_digits", "<r>&#xZZ;</r>", "A malformed character reference `&#xZ`"},
        {"decimal_reference_bad_digits", "<r>&#1a;</r>", "A malformed character reference `&#1a`"},
        {"reference_no_digits", "<r>&#;</r>", "A malformed character reference `&#;`"},
        {"reference_to_nul", "<r>&#0;</r>", "The character reference `&#0;` names no character XML allows"},
        {"reference_to_control", "<r v=\"&#x1;\"/>", "The character reference `&#x1;` names no character XML allows"},
        {"reference_to_surrogate", "<r>&#xD800;</r>", "The character reference `&#xD800;` names no character"},
        {"reference_to_fffe", "<r>&#xFFFE;</r>", "The character reference `&#xFFFE;` names no character"},
        {"reference_past_unicode", "<r>&#x110000;</r>", "The character reference `&#x110000;` names no character"},
        {"reference_far_past_unicode", "<r>&#99999999999999999999;</r>", "names no character XML allows"},
        {"undefined_entity_next_to_cdata", "<r><![CDATA[x]]>&e;</r>", "The reference `&e;` names an entity that is not declared"},
        {"parameter_entity_is_no_general_one", "<!DOCTYPE r [<!ENTITY % e \"x\">]><r>&e;</r>", "The reference `&e;`"},
        // Declared entities: expanded only as far as they can be, and never
        // read from elsewhere.
        {"external_entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>",
         "The reference `&e;` names an external entity, which is not read (line 1, offset 57)"},
        {"external_public_entity_in_value", "<!DOCTYPE r [<!ENTITY e PUBLIC \"-//x\" \"http://example.com/e\">]><r v=\"&e;\"/>",
         "The reference `&e;` names an external entity, which is not read"},
        {"entity_with_markup", "<!DOCTYPE r [<!ENTITY e \"<b>x</b>\">]><r>&e;</r>",
         "The entity `&e;` holds markup, which is not expanded"},
        {"entity_with_markup_by_char_ref", "<!DOCTYPE r [<!ENTITY e \"&#60;b/>\">]><r v=\"&e;\"/>",
         "The entity `&e;` holds markup, which is not expanded"},
        {"entity_refers_to_itself", "<!DOCTYPE r [<!ENTITY a \"x&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>",
         "The entity `&a;` refers to itself"},
        {"entity_names_undeclared_one", "<!DOCTYPE r [<!ENTITY a \"x&nbsp;\">]><r>&a;</r>",
         "The reference `&nbsp;` in the entity `&a;` names an entity that is not declared"},
        {"entity_with_bare_ampersand", "<!DOCTYPE r [<!ENTITY a \"x & y\">]><r>&a;</r>",
         "A `&` that starts no reference in the entity `&a;`"},
        {"entity_with_parameter_reference", "<!DOCTYPE r [<!ENTITY % p \"x\"><!ENTITY a \"%p;\">]><r/>",
         "A parameter-entity reference in the value of the entity `a`"},
        {"entities_nest_too_deep",
         "<!DOCTYPE r [<!ENTITY e0 \"x\"><!ENTITY e1 \"&e0;\"><!ENTITY e2 \"&e1;\"><!ENTITY e3 \"&e2;\">"
         "<!ENTITY e4 \"&e3;\"><!ENTITY e5 \"&e4;\"><!ENTITY e6 \"&e5;\"><!ENTITY e7 \"&e6;\"><!ENTITY e8 \"&e7;\">"
         "<!ENTITY e9 \"&e8;\"><!ENTITY e10 \"&e9;\"><!ENTITY e11 \"&e10;\"><!ENTITY e12 \"&e11;\">"
         "<!ENTITY e13 \"&e12;\"><!ENTITY e14 \"&e13;\"><!ENTITY e15 \"&e14;\"><!ENTITY e16 \"&e15;\">]><r>&e16;</r>",
         "References to entities nest deeper than 16 levels"},
        {"billion_laughs",
         "<!DOCTYPE r [<!ENTITY a \"AAAAAAAAAA\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
         "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\"><!ENTITY j \"&i;&i;&i;&i;&i;&i;&i;&i;&i;&i;\">]>"
         "<r v=\"&j;\">&j;</r>",
         "The references to entities declared in the document type declaration expand to more than 64 KiB of text"},
        // Many small expansions add up as one large one does.
        {"many_references_add_up",
         "<!DOCTYPE r [<!ENTITY a \"AAAAAAAAAA\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
         "<r><c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/>"
         "<c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/>"
         "<c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/><c v=\"&d;\"/></r>",
         "expand to more than 64 KiB of text"},
        {"doctype_subset_cut", "<!DOCTYPE r [<!ENTITY e \"x\">", "Unexpected end of file in XML"},
        // Prefixes: each must be bound by a declaration in scope.
        {"undeclared_element_prefix", "<r><y:c r=\"B1\"><y:v>2</y:v></y:c></r>",
         "The prefix `y` of the element `<y:c>` is bound by no namespace declaration (line 1, offset 3)"},
        {"undeclared_attribute_prefix", "<r><c y:r=\"B1\"/></r>",
         "The prefix `y` of the attribute `y:r` of `<c>` is bound by no namespace declaration"},
        {"undeclared_root_prefix", "<x:worksheet><x:sheetData/></x:worksheet>",
         "The prefix `x` of the element `<x:worksheet>` is bound by no namespace declaration"},
        {"prefix_out_of_scope", "<r><a xmlns:y=\"u\"><y:c/></a><y:c/></r>", "The prefix `y` of the element `<y:c>`"},
        {"prefix_bound_to_nothing", "<r xmlns:y=\"\"><y:c/></r>", "The prefix `y` of the element `<y:c>`"},
        {"xmlns_is_no_element_prefix", "<r><xmlns:c/></r>", "The prefix `xmlns` of the element `<xmlns:c>`"},
        {"declared_and_xml_prefixes", "<y:r xmlns:y=\"u\" xml:space=\"preserve\"><y:c y:a=\"1\"/><c xmlns:z=\"v\" z:b=\"2\"/></y:r>",
         nullptr},
        // Before the root.
        {"text_before_root", "x<r/>", "Text before the root element (line 1, offset 0)"},
        {"text_after_declaration", "<?xml version=\"1.0\"?>\nx\n<r/>", "Text before the root element (line 2, offset 22)"},
        {"second_byte_order_mark", "\xEF\xBB\xBF\xEF\xBB\xBF<r/>", "Text before the root element"},
        {"unknown_markup_before_root", "<!ELEMENT r ANY><r/>", "Markup `<!` that is no comment, CDATA section or document type declaration"},
        {"doctype_inside_root", "<r><!DOCTYPE r></r>", "A document type declaration after the start of the root element"},
        // Well-formed: what the rules above allow.
        {"every_allowed_form",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<?pi x?>\n<!DOCTYPE r [<!ENTITY e \"x\">]>\n"
         "<r\ta = '1'\nb\t=\"2\" xmlns:x=\"u\" x:a=\"3\" c=\"&e;&amp;&lt;&gt;&quot;&apos;&#9;&#xA;&#xd;&#x10FFFF;&#xE000;>'\">"
         "t&e;&#32;<s\n/>tail&amp;<![CDATA[&bad; <]]></r >",
         nullptr},
        {"utf8_names", "<r \xC3\xA9t\xC3\xA9=\"1\"><\xC3\xA9/></r>", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (size_t step : {0, 1, 3}) {
            for (bool generic : {false, true}) {
                SCOPED_TRACE("step " + std::to_string(step) + (generic ? " generic" : ""));
                if (!c.Error) {
                    EXPECT_NO_THROW(Dump(c.Xml, step, generic));
                    continue;
                }
                try {
                    Dump(c.Xml, step, generic);
                    ADD_FAILURE() << "no error";
                } catch (const std::runtime_error& e) {
                    EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
                }
            }
        }
    }
    // The generic tree reads the same way.
    TXpgSimpleDOM dom;
    EXPECT_THROW(dom.LoadFromString("<r><c t/></r>"), std::runtime_error);
    EXPECT_THROW(dom.LoadFromString("<r>&nbsp;</r>"), std::runtime_error);
    EXPECT_THROW(dom.LoadFromString("<r><y:c/></r>"), std::runtime_error);
}

// The expansions of a part's entities are bounded in proportion to the part:
// twice its bytes, and 64 KiB for any part. A part of a few hundred bytes
// makes no megabytes of text (seconds of work each, in a package that may
// hold thousands of such parts).
TEST(XpgReadXML, EntityExpansionsGrowWithThePart)
{
    // c walks 61,638 bytes of entity text (60 KiB of A), d sixteen times that.
    std::string decl = "<!DOCTYPE r [<!ENTITY a \"" + std::string(1024, 'A') + "\"><!ENTITY b \"";
    for (int i = 0; i < 10; ++i)
        decl += "&a;";
    decl += "\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"";
    for (int i = 0; i < 16; ++i)
        decl += "&c;";
    decl += "\">]>";
    // Room for nothing but the expansions: a comment after the root.
    const std::string mib = "<!--" + std::string(1 << 20, 'x') + "-->";
    const struct {
        const char* Name;
        std::string Body;
        size_t As;          // the A the text reads as
        const char* Error;  // nullptr: read
    } cases[] = {
        {"small part, 60 KiB", "<r>&c;</r>", 61440, nullptr},
        {"small part, 120 KiB", "<r>&c;&c;</r>", 0, "expand to more than 64 KiB of text (line 1"},
        // Text after a child element, read ahead when its element's text is
        // asked for, counts once.
        {"small part, 60 KiB after a child", "<r><s/>&c;</r>", 61440, nullptr},
        {"small part, 120 KiB after children", "<r><s/>&c;<s/>&c;</r>", 0, "expand to more than 64 KiB"},
        {"small part, 120 KiB around a comment", "<r>&c;<!-- x -->&c;</r>", 0, "expand to more than 64 KiB"},
        {"small part, 120 KiB in two values", "<r><s v=\"&c;\"/><s v=\"&c;\"/></r>", 0, "expand to more than 64 KiB"},
        {"small part, 960 KiB", "<r v=\"&d;\"/>", 0, "expand to more than 64 KiB"},
        {"1 MiB part, 1.9 MiB", "<r><s>&d;</s><s>&d;</s></r>" + mib, 2 * 16 * 61440, nullptr},
        {"1 MiB part, 2.8 MiB", "<r><s>&d;</s><s>&d;&d;</s></r>" + mib, 0, "expand to more than 2 MiB of text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (size_t step : {0, 4096}) {
            for (bool generic : {false, true}) {
                SCOPED_TRACE("step " + std::to_string(step) + (generic ? " generic" : ""));
                try {
                    const std::string out = Dump(decl + c.Body, step, generic);
                    EXPECT_EQ(c.Error, nullptr) << "read";
                    EXPECT_EQ(size_t(std::count(out.begin(), out.end(), 'A')), c.As);
                } catch (const std::runtime_error& e) {
                    ASSERT_NE(c.Error, nullptr) << e.what();
                    EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
                }
            }
        }
    }
}

// A start tag with a great many attributes (a hostile part can hold one) is
// read in time linear in its bytes, and a name twice is found however far
// apart the two stand.
TEST(XpgReadXML, ManyAttributesInOneTag)
{
    std::string xml = "<r><c";
    const int count = 200000;
    for (int i = 0; i < count; ++i)
        xml += " a" + std::to_string(i) + "=\"1\"";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(Dump(xml + "/></r>"));
    try {
        Dump(xml + " a7=\"2\"/></r>");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("The attribute `a7` twice in the start tag of `<c>`"), std::string::npos)
            << e.what();
    }
    // A name twice among the first few is found as among many.
    EXPECT_THROW(Dump("<r><c a0=\"1\" a1=\"1\" a0=\"1\"/></r>"), std::runtime_error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);
}

TEST(XpgReadXML, LongTextAcrossChunks)
{
    std::string text(120000, 'x');
    for (size_t i = 0; i < text.size(); i += 997)
        text[i] = "ab&c"[i % 4] == '&' ? 'q' : "ab&c"[i % 4];
    std::string xml = "<?xml version=\"1.0\"?><sst><si><t>" + text + "</t></si><si><t>" + std::string(40000, ' ') +
                      "</t></si></sst>";
    std::string expected = "S sst\nS si\nS t\nT " + text + "\nE t\nE si\nS si\nS t\nT " + std::string(40000, ' ') +
                           "\nE t\nE si\nE sst\n";
    EXPECT_EQ(Dump(xml), expected);
    EXPECT_EQ(Dump(xml, 4093), expected);
}

TEST(XpgReadXML, NamespacesResolved)
{
    TDumpReader r;
    TXpgMemoryStream s(std::string(
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<x:sheetData/><q:a xmlns:q=\"urn:other\"/><b xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"/>"
        "<c/></x:worksheet>"));
    r.Read(s);
    // worksheet, sheetData: SpreadsheetML; q:a unknown; b strict SpreadsheetML; c no namespace.
    EXPECT_EQ(r.Ns, "2 2 1 2 0 ");
}

TEST(XpgReadXML, ValueConversions)
{
    EXPECT_TRUE(XmlStrToBool("T"));
    EXPECT_FALSE(XmlStrToBool("0"));
    EXPECT_THROW(XmlStrToBool("yes"), std::runtime_error);
    EXPECT_EQ(XmlStrToIntDef("#FF", 0), 255);
    EXPECT_EQ(XmlStrToIntDef("x", 7), 7);
    EXPECT_EQ(XmlStrToFloat("1,5"), 0.0);
    EXPECT_EQ(XmlStrToFloat("2.5e3"), 2500.0);
    EXPECT_EQ(XmlCollapseLineBreaks("\r\nab\r\ncd\t\r\n"), "ab cd");
    double d = 0;
    EXPECT_TRUE(TryXmlStrToDateTime("2024-02-29T12:00:00Z", d));
    EXPECT_DOUBLE_EQ(d, 45351.5);
    EXPECT_FALSE(TryXmlStrToDateTime("2023-02-29", d));
    EXPECT_EQ(XmlDateTimeToStr(45351.5), "2024-02-29T12:00:00Z");
    TXpgPErrors e;
    e.ReportUnknown(1, "foo", 0);
    EXPECT_EQ(e.LastMessage(), "Row 0: Unknown Element \"foo\"");
}

TEST(XpgValueLists, DelimitedTexts)
{
    int errors = 0;
    TBooleanXpgList b;
    b.OnError = [&](TBaseXpgList&) { ++errors; };
    b.SetDelimitedText("true false TRUE 1");
    EXPECT_EQ(b.GetCount(), 3);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(b.GetDelimitedText(), "True False True");
    EXPECT_EQ(b.GetItemAsText(0), "true");
    TExtendedXpgList f;
    f.SetDelimitedText("1.5 2e3");
    ASSERT_EQ(f.GetCount(), 2);
    EXPECT_EQ(f.GetItems(1), 2000.0);
    EXPECT_EQ(f.GetItemAsText(0), "1.5");
    errors = 0;
    TLongwordXpgList l;
    l.OnError = [&](TBaseXpgList&) { ++errors; };
    l.SetDelimitedText("1  2");
    EXPECT_EQ(l.GetCount(), 2);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(TLongwordXpgList().GetDelimitedText(), "");
    TStringXpgList s;
    s.AddAttribute("xmlns:r", "x");
    EXPECT_EQ(s.GetItems(0), "xmlns:r=\"x\" ");
    s.Clear();
    s.SetDelimitedText("a \"b c\" \"d\"\"e\"");
    ASSERT_EQ(s.GetCount(), 3);
    EXPECT_EQ(s.GetItems(1), "b c");
    EXPECT_EQ(s.GetDelimitedText(), "a \"b c\" \"d\"\"e\"");
}

TEST(XpgSimpleDOM, TreeAndPaths)
{
    TXpgSimpleDOM dom;
    dom.LoadFromString("<a x=\"1\"><b>  text  </b><b/><c v=\"l1&#10;l2\" w=\"l1\r\nl2\" n=\"x\"/></a>");
    TXpgDOMNode* root = dom.Root();
    EXPECT_EQ(root->Name, "__ROOT__");
    ASSERT_EQ(root->GetCount(), 1);
    TXpgDOMNode* a = root->GetItems(0);
    EXPECT_EQ(a->Attributes.GetValue("x"), "1");
    EXPECT_EQ(a->Text, "");
    EXPECT_EQ(root->FindPath("a/b", false)->Text, "text");
    EXPECT_EQ(root->FindPath("a/d", false), nullptr);
    try {
        root->FindPath("a/d", true);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "XML error: Can not find expected node \"d\"");
    }
    TXpgDOMNode* c = root->FindPath("a/c", true);
    EXPECT_EQ(c->Attributes.GetValue("v"), "l1 l2"); // the decoded line break collapses too
    EXPECT_EQ(c->Attributes.GetValue("w"), "l1 l2");
    EXPECT_EQ(c->Attributes.GetIntValue("n", 7), 0);
    EXPECT_EQ(c->Attributes.GetIntValue("m", 7), 7);
    // A second read starts from an empty tree; a stray end tag is an error,
    // not an end of the root.
    dom.LoadFromString("<q/>");
    ASSERT_EQ(dom.Root()->GetCount(), 1);
    EXPECT_EQ(dom.Root()->GetItems(0)->Name, "q");
    EXPECT_THROW(dom.LoadFromString("</z><q/>"), std::runtime_error);
}

// Every XML part of the corpus gives the same events as Python's expat, also
// with whitespace after the declaration so that chunk ends move.
TEST(XpgReadXML, CorpusParityWithExpat)
{
    SL2_REQUIRE_CORPUS();
    auto files = xlsxtest::CorpusXlsxFiles();
    ASSERT_GT(files.size(), 100u);
    std::string args = "events";
    for (const auto& f : files)
        args += " " + sl2test::CorpusDir() + "/" + f;
    const std::string ref = xlsxtest::Oracle(args);
    // Split into (file, entry) -> events.
    std::map<std::pair<std::string, std::string>, std::string_view> expected;
    std::string file, entry;
    size_t pos = 0, entryStart = 0;
    auto closeEntry = [&](size_t end) {
        if (!entry.empty())
            expected[{file, entry}] = std::string_view(ref).substr(entryStart, end - entryStart);
        entry.clear();
    };
    while (pos < ref.size()) {
        size_t nl = ref.find('\n', pos);
        std::string_view line(ref.data() + pos, nl - pos);
        if (line.substr(0, 5) == "#### ") {
            closeEntry(pos);
            file = line.substr(5);
        } else if (line.substr(0, 3) == "## ") {
            closeEntry(pos);
            entry = line.substr(3);
            entryStart = nl + 1;
        }
        pos = nl + 1;
    }
    closeEntry(ref.size());
    ASSERT_GT(expected.size(), 500u);

    size_t compared = 0, shifted = 0;
    std::string current;
    std::unique_ptr<TXpgFileStream> fs;
    TXLSZipArchive zip;
    for (const auto& [key, events] : expected) {
        if (key.first != current) {
            current = key.first;
            zip.Close();
            fs = std::make_unique<TXpgFileStream>(current);
            zip.OpenRead(*fs);
        }
        SCOPED_TRACE(key.first + " : " + key.second);
        int i = zip.IndexOf(key.second);
        ASSERT_GE(i, 0);
        std::string data = zip.GetItems(i).Extract();
        ASSERT_EQ(Dump(data), events);
        ++compared;
        // 0..40 bytes of whitespace after the declaration move every chunk end
        // of a chunked read: the reader's own chunk size for large parts, short
        // reads for the others.
        const size_t step = data.size() > 65536 ? 32768 : 997;
        if (data.size() <= step)
            continue;
        const size_t bom = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        size_t declEnd = data.compare(bom, 5, "<?xml") == 0 ? data.find("?>") + 2 : bom;
        const uint64_t want = HashLines(kHashStart, events);
        std::string moved = data;
        for (size_t k = 0; k <= 40; ++k) {
            if (k > 0)
                moved.insert(declEnd, 1, k % 2 ? ' ' : '\n');
            if (DumpHash(moved, step) != want) {
                ASSERT_EQ(Dump(moved, step), events) << "with " << k << " bytes inserted";
                FAIL() << "hash differs with " << k << " bytes inserted";
            }
        }
        ++shifted;
    }
    EXPECT_GT(compared, 2000u);
    EXPECT_GT(shifted, 800u);
}

} // namespace
