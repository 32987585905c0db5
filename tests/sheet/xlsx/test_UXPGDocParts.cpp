// The generated bindings of the comments, external-link and table parts, and
// of the package's relationships and content-types parts.
#include "sheet/xlsx/UXpgStream.h"
#include "sheet/xlsx/gen/UXPGDocComments.h"
#include "sheet/xlsx/gen/UXPGDocContentType.h"
#include "sheet/xlsx/gen/UXPGDocOPC.h"
#include "sheet/xlsx/gen/UXPGDocXLink.h"
#include "sheet/xlsx/gen/UXPGDocXLSX.h"
#include "sheet/xlsx/gen/UXPGDocXLSXSheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace xpgXLink;

// Namespace declarations spliced into the root tag of each spreadsheet part below: the main
// namespace as default, and the r prefix that r:id needs. The text has no space at either end, so
// a root tag supplies one before it, and one after it where more attributes follow, as the table
// test does.
const std::string kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Parses xml into doc and returns what was reported on the way, in order of arrival. Messages and
// bad values share the one list, so a test can check by its size that nothing else was reported.
// What was read stays in doc for the caller to inspect.
template <typename TDoc> std::vector<std::string> Load(TDoc& doc, const std::string& xml)
{
    std::vector<std::string> reported;
    // Both handlers are set before LoadFromStream, because reports are raised while the stream is
    // being parsed.
    doc.Errors.SetErrorHandler([&](TXpgPErrors& e) { reported.push_back(e.LastMessage()); });
    doc.Errors.SetBadValueHandler([&](std::string_view el, std::string_view at, std::string_view v) {
        // The "bad " prefix tells a rejected attribute value from an ordinary message; the
        // enumeration test looks for it at the start of the entry.
        reported.push_back("bad " + std::string(el) + " " + std::string(at) + "=" + std::string(v));
    });
    TXpgMemoryStream s(xml);
    doc.LoadFromStream(s);
    return reported;
}

TEST(XPGDocComments, StreamsEachCommentAfterTheAuthors)
{
    TXPGDocComments doc;
    // A plain copy of the fields under test. The list reuses one comment object for the whole
    // part, so its values have to be taken inside the callback; a pointer kept to it would show an
    // emptied comment afterwards.
    struct Seen {
        std::string Ref, Guid, Text;
        int32_t Author;
        int Runs;
    };
    std::vector<Seen> seen;
    // Set before Load, since comments are handed over during parsing and are not kept in a list
    // that could be walked later.
    doc.GetComments().CommentList.OnComment = [&](TCT_Comment& c) {
        seen.push_back({c.Ref, c.Guid, c.Text.T, c.AuthorId, c.Text.R.GetCount()});
    };
    // The first comment carries authorId and guid and has its text directly; the second omits both
    // attributes and has two runs. Anything left over from the first would therefore show in the
    // second.
    auto reported = Load(doc, "<comments " + kNs + "><authors><author>a</author><author>b</author></authors><commentList>"
                              "<comment ref=\"A1\" authorId=\"1\" guid=\"{G}\"><text><t>direct</t></text></comment>"
                              "<comment ref=\"B2\"><commentPr locked=\"1\"/><text><r><t>x</t></r><r><rPr><b/></rPr><t>y</t></r></text></comment>"
                              "</commentList></comments>");
    TStringXpgList& authors = doc.GetComments().Authors.Author;
    ASSERT_EQ(authors.GetCount(), 2);
    EXPECT_EQ(authors.GetItems(1), "b");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Ref, "A1");
    EXPECT_EQ(seen[0].Author, 1);
    EXPECT_EQ(seen[0].Guid, "{G}");
    EXPECT_EQ(seen[0].Text, "direct");
    // Direct text fills Text.T and adds no run; the r elements of the second comment are counted
    // in Text.R instead.
    EXPECT_EQ(seen[0].Runs, 0);
    EXPECT_EQ(seen[1].Ref, "B2"); // read in spite of the unknown commentPr
    // The comment before had author 1, so 0 here shows that a missing authorId goes back to its
    // start value.
    EXPECT_EQ(seen[1].Author, 0);
    EXPECT_EQ(seen[1].Guid, "");  // cleared between comments
    EXPECT_EQ(seen[1].Runs, 2);
    // One report for the whole unknown element: its locked attribute adds none of its own.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("commentPr"), std::string::npos);
    // The reused comment is empty after the part.
    EXPECT_TRUE(doc.GetComments().CommentList.Comment.Ref.empty());
}

TEST(XPGDocXLink, CellTypesDdeDefaultsAndLinkKinds)
{
    {
        TXPGDocXLink doc;
        // Three cells for three ways to a type: named by t, left out, and the date kind. Only
        // externalBook is present, so the other two link kinds must stay unassigned.
        Load(doc, "<externalLink " + kNs + "><externalBook r:id=\"rId1\"><sheetDataSet><sheetData sheetId=\"2\"><row r=\"3\">"
                  "<cell r=\"A3\" t=\"str\"><v>abc</v></cell><cell r=\"B3\"><v>1</v></cell><cell r=\"C3\" t=\"d\"><v>2024-01-01</v></cell>"
                  "</row></sheetData></sheetDataSet></externalBook></externalLink>");
        TCT_ExternalLink& x = doc.GetExternalLink();
        EXPECT_TRUE(x.ExternalBook.IsAssigned());
        EXPECT_FALSE(x.DdeLink.IsAssigned());
        EXPECT_FALSE(x.OleLink.IsAssigned());
        EXPECT_EQ(x.ExternalBook.RId, "rId1");
        TCT_ExternalSheetData& sd = *x.ExternalBook.SheetDataSet.SheetData.GetItems(0);
        EXPECT_EQ(sd.SheetId, 2);
        TCT_ExternalRow& row = *sd.Row.GetItems(0);
        EXPECT_EQ(row.R, 3);
        ASSERT_EQ(row.Cell.GetCount(), 3);
        // T is the position of the word in the cell type list; a later test looks up "str" in
        // kXLink_ST_CellType and expects the same number.
        EXPECT_EQ(row.Cell.GetItems(0)->T, 4); // str
        EXPECT_EQ(row.Cell.GetItems(0)->V, "abc");
        EXPECT_EQ(row.Cell.GetItems(1)->T, 1); // n by default
        EXPECT_EQ(row.Cell.GetItems(2)->T, 6); // d: a kind of its own
    }
    {
        TXPGDocXLink doc;
        // Six values for 2 rows of 3 columns, covering each kind once and the missing t twice. The
        // ddeItem has no name, to show the default.
        Load(doc, "<externalLink " + kNs + "><ddeLink ddeService=\"S\" ddeTopic=\"T\"><ddeItems><ddeItem>"
                  "<values rows=\"2\" cols=\"3\"><value><val>1</val></value><value t=\"str\"><val>a</val></value>"
                  "<value t=\"b\"><val>1</val></value><value t=\"e\"><val>#N/A</val></value><value t=\"nil\"/><value><val>6</val></value>"
                  "</values></ddeItem></ddeItems></ddeLink></externalLink>");
        TCT_DdeLink& d = doc.GetExternalLink().DdeLink;
        EXPECT_TRUE(d.IsAssigned());
        EXPECT_FALSE(doc.GetExternalLink().ExternalBook.IsAssigned());
        TCT_DdeItem& it = *d.DdeItems.DdeItem.GetItems(0);
        // A ddeItem without a name attribute gets the text "0", not an empty string.
        EXPECT_EQ(it.Name, "0");
        EXPECT_EQ(it.Values.Rows, 2);
        EXPECT_EQ(it.Values.Cols, 3);
        ASSERT_EQ(it.Values.Value.GetCount(), 6);
        // The DDE value kinds are numbered apart from the cell types: nil takes 0, so a value
        // without t is 2 here, while a cell without t is 1 above. The order follows the input: no
        // t, str, b, e, nil, no t.
        const uint8_t kinds[6] = {2, 4, 1, 3, 0, 2};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(it.Values.Value.GetItems(k)->T, kinds[k]) << k;
    }
    {
        TXPGDocXLink doc;
        // An unknown element after the known children of oleLink. It must be reported without
        // disturbing the attributes and items already read; advise also checks that the word
        // "true" is taken as a boolean.
        auto reported = Load(doc, "<externalLink " + kNs + "><oleLink r:id=\"rId2\" progId=\"P\"><oleItems>"
                                  "<oleItem name=\"x\" advise=\"true\"/></oleItems><bogus/></oleLink></externalLink>");
        EXPECT_TRUE(doc.GetExternalLink().OleLink.IsAssigned());
        EXPECT_FALSE(doc.GetExternalLink().ExternalBook.IsAssigned());
        EXPECT_EQ(doc.GetExternalLink().OleLink.RId, "rId2");
        EXPECT_TRUE(doc.GetExternalLink().OleLink.OleItems.OleItem.GetItems(0)->Advise);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_NE(reported[0].find("bogus"), std::string::npos);
    }
}

// The spellings of an enumeration value a binding must take alike: the
// list's own, upper case, lower case and one of mixed case.
std::vector<std::string> Spellings(const std::string& own, const std::string& mixed)
{
    // Entries may coincide: for "solid" with mixed "SOLID" the result is solid, SOLID, solid,
    // SOLID. The repeats only run the same check again.
    std::string upper = own, lower = own;
    // The cast to uint8_t matters because toupper and tolower are undefined for negative values
    // other than EOF, which a plain char can hold.
    for (char& c : upper)
        c = char(std::toupper(uint8_t(c)));
    for (char& c : lower)
        c = char(std::tolower(uint8_t(c)));
    return {own, upper, lower, mixed};
}

// Position of name in a binding's table of enumeration words, compared exactly, letter case
// included; -1 if it is not there. The names array must have at least count entries.
int Ordinal(const char* const* names, int count, const std::string& name)
{
    for (int i = 0; i < count; ++i)
        if (name == names[i])
            return i;
    return -1;
}

// Puts value in place of the first "%s". The xml is taken by value, so a case's template stays
// intact for the next spelling. A template without the marker makes replace throw
// std::out_of_range, as the position is then npos.
std::string Subst(std::string xml, const std::string& value)
{
    const size_t at = xml.find("%s");
    return xml.replace(at, 2, value);
}

TEST(XPGDocXLSX, EnumerationsInAnyLetterCase)
{
    using TGet = std::function<int(TXPGDocXLSX&)>;
    // Opens the worksheet element only; each case that uses it has to close it in its own text.
    const std::string sheet = "<worksheet " + kNs + ">";
    // One row per enumeration: a document with a hole for the value, the table of words with its
    // length, the word to try, and a getter that walks from the document to the field. A new row
    // needs an Own word that is not the first in its table.
    const struct {
        const char* Name;
        std::string Xml; // %s: the value
        const char* const* Names;
        int Count;
        const char* Own;
        const char* Mixed;
        TGet Get;
    } cases[] = {
        {"sheet state", "<workbook " + kNs + "><sheets><sheet name=\"a\" sheetId=\"1\" state=\"%s\" r:id=\"rId1\"/></sheets></workbook>",
         kSml_ST_SheetState, 3, "veryHidden", "VeryHidden",
         [](TXPGDocXLSX& d) { return int(d.GetWorkbook().Sheets.Sheet.GetItems(0)->State); }},
        {"pattern type", "<styleSheet " + kNs + "><fills count=\"1\"><fill><patternFill patternType=\"%s\"/></fill></fills></styleSheet>",
         kSml_ST_PatternType, 19, "solid", "SOLID",
         [](TXPGDocXLSX& d) { return int(d.GetStyleSheet().Fills.Fill.GetItems(0)->PatternFill.PatternType); }},
        {"cfvo type", sheet + "<sheetData/><conditionalFormatting sqref=\"A1\"><cfRule type=\"colorScale\" priority=\"1\">"
                              "<colorScale><cfvo type=\"%s\" val=\"10\"/></colorScale></cfRule></conditionalFormatting></worksheet>",
         kSml_ST_CfvoType, 6, "percentile", "Percentile",
         [](TXPGDocXLSX& d) {
             // The getters index item 0 at each level without checking counts, so every template
             // has to contain the whole chain of elements leading to its attribute.
             return int(d.GetWorksheet().ConditionalFormatting.GetItems(0)->CfRule.GetItems(0)->ColorScale.Cfvo.GetItems(0)->Type);
         }},
        {"date grouping", sheet + "<sheetData/><autoFilter ref=\"A1:A9\"><filterColumn colId=\"0\"><filters>"
                                  "<dateGroupItem year=\"2024\" month=\"1\" day=\"2\" dateTimeGrouping=\"%s\"/></filters>"
                                  "</filterColumn></autoFilter></worksheet>",
         kSml_ST_DateTimeGrouping, 6, "day", "Day",
         [](TXPGDocXLSX& d) {
             return int(d.GetWorksheet().AutoFilter.FilterColumn.GetItems(0)->Filters.DateGroupItem.GetItems(0)->DateTimeGrouping);
         }},
        {"sheet view", sheet + "<sheetViews><sheetView workbookViewId=\"0\" view=\"%s\"/></sheetViews><sheetData/></worksheet>",
         kSml_ST_SheetViewType, 3, "pageLayout", "PAGELAYOUT",
         [](TXPGDocXLSX& d) { return int(d.GetWorksheet().SheetViews.SheetView.GetItems(0)->View); }},
    };
    for (const auto& c : cases) {
        const int want = Ordinal(c.Names, c.Count, c.Own);
        // A word at position 0 would pass even if the attribute were never read, since the field
        // starts there. The check also stops on -1, when Own is missing from the table.
        ASSERT_GT(want, 0) << c.Name; // not the start value
        for (const std::string& v : Spellings(c.Own, c.Mixed)) {
            SCOPED_TRACE(std::string(c.Name) + " " + v);
            // A new document for each spelling, so that a value read from the previous one cannot
            // make this one pass.
            TXPGDocXLSX doc;
            auto reported = Load(doc, Subst(c.Xml, v));
            EXPECT_EQ(c.Get(doc), want);
            // The streamed reported[0] is evaluated only when the expectation fails, and then the
            // list has at least one entry.
            EXPECT_TRUE(reported.empty()) << reported[0];
        }
        // A word that names no value keeps the start value and is reported.
        TXPGDocXLSX doc;
        // For the sheet state this tries "veryHiddenx": a valid word with one letter more, so
        // matching just the beginning of a word would be caught.
        auto reported = Load(doc, Subst(c.Xml, std::string(c.Own) + "x"));
        EXPECT_NE(c.Get(doc), want) << c.Name;
        ASSERT_EQ(reported.size(), 1u) << c.Name;
        // rfind with position 0 can match only at the very start, which makes this a test for the
        // prefix that Load puts on bad values.
        EXPECT_EQ(reported[0].rfind("bad ", 0), 0u) << reported[0];
    }
}

TEST(XPGDocXLink, EnumerationsInAnyLetterCaseAndExtensions)
{
    for (const std::string& v : Spellings("str", "Str")) {
        SCOPED_TRACE(v);
        TXPGDocXLink doc;
        auto reported = Load(doc, "<externalLink " + kNs + "><externalBook r:id=\"rId1\"><sheetDataSet><sheetData sheetId=\"0\">"
                                  "<row r=\"1\"><cell r=\"A1\" t=\"" + v + "\"><v>abc</v></cell></row></sheetData>"
                                  "</sheetDataSet></externalBook></externalLink>");
        EXPECT_TRUE(reported.empty());
        EXPECT_EQ(doc.GetExternalLink().ExternalBook.SheetDataSet.SheetData.GetItems(0)->Row.GetItems(0)->Cell.GetItems(0)->T,
                  Ordinal(kXLink_ST_CellType, 7, "str"));
    }
    // nil has number 0 and a missing t gives 2, so 0 shows that the word was recognised and did
    // not fall back to the default.
    for (const std::string& v : Spellings("nil", "Nil")) {
        SCOPED_TRACE(v);
        TXPGDocXLink doc;
        Load(doc, "<externalLink " + kNs + "><ddeLink ddeService=\"S\" ddeTopic=\"T\"><ddeItems><ddeItem><values>"
                  "<value t=\"" + v + "\"/></values></ddeItem></ddeItems></ddeLink></externalLink>");
        EXPECT_EQ(doc.GetExternalLink().DdeLink.DdeItems.DdeItem.GetItems(0)->Values.Value.GetItems(0)->T, 0); // not n
    }
    // The extension list of the part is read: each ext with its uri, its
    // content left as it is; nothing is reported.
    TXPGDocXLink doc;
    // The first ext holds nested elements of a foreign namespace, the second is empty. Unknown
    // elements are reported elsewhere in a part, so the empty report list shows that ext content
    // is exempt.
    auto reported = Load(doc, "<externalLink " + kNs + "><externalBook r:id=\"rId1\"/><extLst>"
                              "<ext uri=\"{A}\"><x:y xmlns:x=\"urn:x\"><x:z/></x:y></ext><ext uri=\"{B}\"/></extLst></externalLink>");
    EXPECT_TRUE(reported.empty()) << reported[0];
    const xpgXLink::TCT_ExtensionList& ext = doc.GetExternalLink().ExtLst;
    EXPECT_TRUE(ext.IsAssigned());
    ASSERT_EQ(ext.Ext.GetCount(), 2);
    EXPECT_EQ(ext.Ext.GetItems(0)->Uri, "{A}");
    EXPECT_EQ(ext.Ext.GetItems(1)->Uri, "{B}");
    EXPECT_TRUE(doc.GetExternalLink().ExternalBook.IsAssigned());
}

// TargetMode in any case; any other word is an external target (reported);
// a Relationship inside an element we do not know is still read.
TEST(XPGDocOPC, TargetModesAndWrappedRelationships)
{
    const std::string relNs = "http://schemas.openxmlformats.org/package/2006/relationships";
    // Want is 0 for external, 1 for internal and 255 when the attribute is absent. "Foo" gives the
    // same 0 as "External", so only Reported tells them apart; an empty value counts as present
    // and wrong, unlike nullptr.
    const struct {
        const char* Mode; // nullptr: no TargetMode
        int Want;
        bool Reported;
    } cases[] = {{"External", 0, false}, {"external", 0, false}, {"EXTERNAL", 0, false}, {"Internal", 1, false},
                 {"internal", 1, false},  {"INTERNAL", 1, false}, {"Foo", 0, true},        {"", 0, true},
                 {nullptr, 255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode ? c.Mode : "(none)");
        TXPGDocOPC doc;
        // The attribute is left out entirely for nullptr. The inner std::string is needed because
        // two string literals and a char pointer cannot be joined with +.
        auto reported = Load(doc, "<Relationships xmlns=\"" + relNs + "\"><Relationship Id=\"rId1\" Type=\"t\" Target=\"a.xml\"" +
                                      (c.Mode ? std::string(" TargetMode=\"") + c.Mode + "\"" : "") + "/></Relationships>");
        ASSERT_EQ(doc.GetRelationships().Relationship.GetCount(), 1);
        EXPECT_EQ(doc.GetRelationships().Relationship.GetItems(0)->TargetMode, c.Want);
        EXPECT_EQ(reported.size(), c.Reported ? 1u : 0u);
    }
    TXPGDocOPC doc;
    // Relationships at three depths: directly under the root, in Group, and in Inner within Group.
    // The Ids are numbered in document order, so the loop below also checks that nested ones join
    // the same list in their place.
    auto reported = Load(doc, "<Relationships xmlns=\"" + relNs + "\"><Relationship Id=\"rId1\" Type=\"t\" Target=\"a.xml\"/>"
                              "<Group kind=\"x\"><Relationship Id=\"rId2\" Type=\"t\" Target=\"b.xml\"/><Inner>"
                              "<Relationship Id=\"rId3\" Type=\"t\" Target=\"c.xml\"/></Inner></Group>"
                              "<Relationship Id=\"rId4\" Type=\"t\" Target=\"d.xml\"/></Relationships>");
    const auto& rels = doc.GetRelationships().Relationship;
    ASSERT_EQ(rels.GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rels.GetItems(i)->Id, "rId" + std::to_string(i + 1));
    // The outer element is reported before the inner one, once each; the kind attribute of Group
    // brings no report.
    EXPECT_EQ(reported, (std::vector<std::string>{"Row 0: Unknown Element \"Group\"", "Row 0: Unknown Element \"Inner\""}));
}

TEST(XPGDocTable, ColumnsFormulasAndStyle)
{
    TXPGDocXLSX doc;
    // Several attributes are left out on purpose, among them headerRowCount, totalsRowShown and
    // showFirstColumn, so the checks below cover defaults as well as values read.
    Load(doc, "<table " + kNs + " id=\"3\" name=\"T\" displayName=\"T\" ref=\"A1:C4\" totalsRowCount=\"1\" tableType=\"queryTable\">"
              "<autoFilter ref=\"A1:C3\"/><tableColumns count=\"3\"><tableColumn id=\"1\" name=\"a\" totalsRowLabel=\"Sum\"/>"
              "<tableColumn id=\"2\" name=\"b\" totalsRowFunction=\"custom\"><calculatedColumnFormula>T[a]*2</calculatedColumnFormula>"
              "<totalsRowFormula array=\"1\">SUM(T[b])</totalsRowFormula></tableColumn>"
              "<tableColumn id=\"3\" name=\"c\" totalsRowFunction=\"countNums\"><xmlColumnPr mapId=\"1\" xpath=\"/r/c\" xmlDataType=\"double\"/></tableColumn>"
              "</tableColumns><tableStyleInfo name=\"S\" showRowStripes=\"1\"/></table>");
    TCT_Table& t = doc.GetTable();
    EXPECT_EQ(t.Id, 3);
    EXPECT_EQ(t.Ref, "A1:C4");
    EXPECT_EQ(t.TableType, 2);
    // Default, as the table has no headerRowCount: one header row. TotalsRowShown likewise starts
    // as true, unlike the flags of the style, where a missing showFirstColumn is false.
    EXPECT_EQ(t.HeaderRowCount, 1);
    EXPECT_TRUE(t.TotalsRowShown);
    ASSERT_EQ(t.TableColumns.TableColumn.GetCount(), 3);
    TCT_TableColumn& b = *t.TableColumns.TableColumn.GetItems(1);
    // Position of "custom" among the totals functions; "countNums" in the third column is 6 in the
    // same numbering.
    EXPECT_EQ(b.TotalsRowFunction, 9);
    EXPECT_EQ(b.CalculatedColumnFormula.Content, "T[a]*2");
    // The first formula has no array attribute and the second has array="1", so each formula
    // element keeps a flag of its own.
    EXPECT_FALSE(b.CalculatedColumnFormula.Array);
    EXPECT_TRUE(b.TotalsRowFormula.Array);
    EXPECT_EQ(b.TotalsRowFormula.Content, "SUM(T[b])");
    TCT_TableColumn& c = *t.TableColumns.TableColumn.GetItems(2);
    EXPECT_EQ(c.TotalsRowFunction, 6);
    EXPECT_EQ(c.XmlColumnPr.Xpath, "/r/c");
    EXPECT_EQ(c.XmlColumnPr.XmlDataType, 20);
    EXPECT_EQ(t.TableColumns.TableColumn.GetItems(0)->TotalsRowLabel, "Sum");
    EXPECT_TRUE(t.TableStyleInfo.ShowRowStripes);
    EXPECT_FALSE(t.TableStyleInfo.ShowFirstColumn);
}

// The two package bindings write what they read: the document element's
// attributes, every assigned element with all its attributes (values
// escaped), Defaults before Overrides, a relationship's text content, and a
// TargetMode only where one was given.
TEST(XPGDocPackageParts, WriteBackWhatTheyRead)
{
    // The writer ends lines with a single carriage return and no line feed. The outputs below are
    // compared byte for byte, so any change in spacing, attribute order or line ends breaks them.
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";
    const std::string ctNs = "http://schemas.openxmlformats.org/package/2006/content-types";
    const std::string relNs = "http://schemas.openxmlformats.org/package/2006/relationships";
    {
        TXPGDocContentType doc;
        // Overrides and Defaults are interleaved and PartName comes before ContentType, so the
        // output can match only if the writer uses its own order and not that of the input.
        EXPECT_TRUE(Load(doc, "<Types xmlns=\"" + ctNs + "\"><Override PartName=\"/xl/a&amp;b.xml\" ContentType=\"x/a\"/>"
                                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                                  "<Override PartName=\"/xl/c.xml\" ContentType=\"\"/><Default Extension=\"rels\" "
                                  "ContentType=\"r\"/></Types>")
                        .empty());
        TXpgMemoryStream out;
        doc.SaveToStream(out);
        // Within each of the two groups the order read is kept: xml before rels, a&b before c. The
        // empty ContentType is still written, since it belongs to an assigned element.
        EXPECT_EQ(std::string(out.Bytes()),
                  decl + "<Types xmlns=\"" + ctNs + "\" >\r<Default Extension=\"xml\" ContentType=\"application/xml\" />\r" +
                      "<Default Extension=\"rels\" ContentType=\"r\" />\r<Override ContentType=\"x/a\" " +
                      "PartName=\"/xl/a&amp;b.xml\" />\r<Override ContentType=\"\" PartName=\"/xl/c.xml\" />\r</Types>\r");
        TXPGDocContentType back;
        // Reading the output again shows that escaping is undone exactly once: a&amp;b in the file
        // becomes a&b in memory.
        Load(back, std::string(out.Bytes()));
        ASSERT_EQ(back.GetTypes().Override.GetCount(), 2);
        EXPECT_EQ(back.GetTypes().Override.GetItems(0)->PartName, "/xl/a&b.xml");
        EXPECT_EQ(back.GetTypes().Default.GetCount(), 2);
    }
    {
        TXPGDocOPC doc;
        // The three relationships cover no TargetMode, External with characters that need escaping
        // in an attribute, and Internal with text content.
        Load(doc, "<Relationships xmlns=\"" + relNs + "\"><Relationship Id=\"rId1\" Type=\"t1\" Target=\"a.xml\"/>"
                      "<Relationship Id=\"rId2\" Type=\"t2\" Target=\"http://x/?a=1&amp;b=&quot;2&quot;\" "
                      "TargetMode=\"External\"/><Relationship Id=\"rId3\" Type=\"t3\" Target=\"c.xml\" "
                      "TargetMode=\"Internal\">kept &lt;text&gt;</Relationship></Relationships>");
        TXpgMemoryStream out;
        doc.SaveToStream(out);
        // A relationship without text closes itself; the one with text gets it straight after the
        // start tag with no line end between, as that would become part of the content when read
        // back.
        EXPECT_EQ(std::string(out.Bytes()),
                  decl + "<Relationships xmlns=\"" + relNs + "\" >\r<Relationship Target=\"a.xml\" Type=\"t1\" Id=\"rId1\" />\r" +
                      "<Relationship TargetMode=\"External\" Target=\"http://x/?a=1&amp;b=&quot;2&quot;\" Type=\"t2\" " +
                      "Id=\"rId2\" />\r<Relationship TargetMode=\"Internal\" Target=\"c.xml\" Type=\"t3\" Id=\"rId3\" >" +
                      "kept &lt;text&gt;</Relationship>\r</Relationships>\r");
        TXPGDocOPC back;
        Load(back, std::string(out.Bytes()));
        ASSERT_EQ(back.GetRelationships().Relationship.GetCount(), 3);
        // 255 survives the round trip because the writer leaves the attribute out for it; writing
        // a mode here would turn "not given" into an explicit choice.
        EXPECT_EQ(back.GetRelationships().Relationship.GetItems(0)->TargetMode, 255);
        EXPECT_EQ(back.GetRelationships().Relationship.GetItems(1)->TargetMode, 0);
        EXPECT_EQ(back.GetRelationships().Relationship.GetItems(1)->Target, "http://x/?a=1&b=\"2\"");
        EXPECT_EQ(back.GetRelationships().Relationship.GetItems(2)->Content, "kept <text>");
    }
    // Nothing read, nothing written but the declaration.
    TXPGDocOPC empty;
    TXpgMemoryStream out;
    empty.SaveToStream(out);
    // Not even an empty Relationships element appears, because the root was never assigned by a
    // load.
    EXPECT_EQ(std::string(out.Bytes()), decl);
}

} // namespace
