// A one-sheet xlsx package that holds every part the reader keeps as a tree or
// reads into element trees: the core properties, the connections, a pivot
// cache with its pivot table, a VML drawing with a note, a sheet drawing with
// one chart, and the chart's style and colour style parts. Any part's text can
// be replaced, so that a test or a fuzz target puts its own XML (a deep one,
// a damaged one) where the reader meets it in a real workbook.
#pragma once

#include "support/ZipBuilder.h"

#include <map>
#include <string>
#include <vector>

namespace ziptest {

// The parts a caller may replace, by their names in the package.
inline const char* const kTreeParts[] = {
    "docProps/core.xml",
    "xl/connections.xml",
    "xl/pivotCache/pivotCacheDefinition1.xml",
    "xl/pivotTables/pivotTable1.xml",
    "xl/drawings/vmlDrawing1.vml",
    "xl/drawings/drawing1.xml",
    "xl/charts/chart1.xml",
    "xl/charts/style1.xml",
    "xl/charts/colors1.xml",
    "xl/workbook.xml",
    "xl/worksheets/sheet1.xml",
};

// The package's entries; `replaced` gives the text of any part by name. The
// sheet, named "S", shows A1=1 and B1=note.
inline std::vector<TEntry> TreePartsWorkbook(const std::map<std::string, std::string>& replaced = {},
                                             bool deflate = true)
{
    // Serves twice: as the namespace of the relationship parts, and as the prefix of the
    // core-properties relationship type.
    const std::string pr = "http://schemas.openxmlformats.org/package/2006/relationships";
    // Ends in a slash so that a type name can be appended. The r: namespace in the parts below is
    // the same text without it, hence the substr calls that cut the last character.
    const std::string od = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string ms = "http://schemas.microsoft.com/office/2011/relationships/";
    const std::string sml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    auto rels = [&](const std::string& items) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + pr + "\">" + items +
               "</Relationships>";
    };
    auto rel = [](const std::string& id, const std::string& type, const std::string& target) {
        return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
    };
    // The map is keyed by part name, so a replacement is a plain assignment and the entries come
    // out sorted by name.
    std::map<std::string, std::string> parts;
    // The workbook and the sheet have overrides. The remaining .xml parts fall under the plain
    // application/xml default, so what they are has to be learned from the type of the
    // relationship that leads to them.
    parts["[Content_Types].xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "</Types>";
    parts["_rels/.rels"] = rels(rel("rId1", od + "officeDocument", "xl/workbook.xml") +
                                rel("rId2", pr + "/metadata/core-properties", "docProps/core.xml"));
    parts["docProps/core.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>t</dc:creator></cp:coreProperties>";
    // The r:id values must match the ids in workbook.xml.rels: rId1 is the sheet, rId3 the pivot
    // cache. The cacheId of 1 is what pivotTable1.xml refers to. A replacement of this part should
    // keep these ids, or the parts behind them lose their link.
    parts["xl/workbook.xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + sml +
                               "\" xmlns:r=\"" + od.substr(0, od.size() - 1) +
                               "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                               "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId3\"/></pivotCaches></workbook>";
    // Targets are relative to the xl folder. The connections part, rId2, is not named in the
    // workbook XML, so this relationship is the one way to it.
    parts["xl/_rels/workbook.xml.rels"] =
        rels(rel("rId1", od + "worksheet", "worksheets/sheet1.xml") + rel("rId2", od + "connections", "connections.xml") +
             rel("rId3", od + "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"));
    parts["xl/connections.xml"] = "<connections xmlns=\"" + sml + "\"><connection id=\"1\" name=\"c\"/></connections>";
    parts["xl/pivotCache/pivotCacheDefinition1.xml"] =
        "<pivotCacheDefinition xmlns=\"" + sml + "\"><cacheSource type=\"worksheet\"/></pivotCacheDefinition>";
    // B1 is an inline string, so the package needs no shared strings part. The drawing and
    // legacyDrawing ids point to rId1 and rId2 of the sheet's relationships.
    parts["xl/worksheets/sheet1.xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + sml + "\" xmlns:r=\"" +
        od.substr(0, od.size() - 1) +
        "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>note</t></is></c></row>"
        "</sheetData><drawing r:id=\"rId1\"/><legacyDrawing r:id=\"rId2\"/></worksheet>";
    // Targets start from xl/worksheets, so "../" leads back to xl. The pivot table (rId3) and the
    // comments (rId4) have no element in the sheet XML and are found by relationship type.
    parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        rels(rel("rId1", od + "drawing", "../drawings/drawing1.xml") +
             rel("rId2", od + "vmlDrawing", "../drawings/vmlDrawing1.vml") +
             rel("rId3", od + "pivotTable", "../pivotTables/pivotTable1.xml") +
             rel("rId4", od + "comments", "../comments1.xml"));
    // The note's text is here and its shape is in vmlDrawing1.vml; the two belong together through
    // the cell B1. The authorId of 0 is an index into the authors list.
    parts["xl/comments1.xml"] = "<comments xmlns=\"" + sml +
                                "\"><authors><author>a</author></authors><commentList><comment ref=\"B1\" "
                                "authorId=\"0\"><text><t>n</t></text></comment></commentList></comments>";
    parts["xl/pivotTables/pivotTable1.xml"] =
        "<pivotTableDefinition xmlns=\"" + sml + "\" name=\"p\" cacheId=\"1\"><location ref=\"D1\"/></pivotTableDefinition>";
    // Row and Column count from zero, so 0 and 1 mean B1, the same cell as the ref in
    // comments1.xml. Change both together.
    parts["xl/drawings/vmlDrawing1.vml"] =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
        "<v:shape fillcolor=\"#ffffe1\"><x:ClientData ObjectType=\"Note\"><x:Anchor>2, 15, 0, 10, 4, 31, 3, 9</x:Anchor>"
        "<x:Row>0</x:Row><x:Column>1</x:Column></x:ClientData></v:shape></xml>";
    // The anchor also counts from zero: from column 3, row 1 to column 8, row 12 is D2 to I13. The
    // chart's rId1 is looked up in the drawing's own relationships, not in the sheet's.
    parts["xl/drawings/drawing1.xml"] =
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" xmlns:r=\"" +
        od.substr(0, od.size() - 1) +
        "\"><xdr:twoCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>8</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>12</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr>"
        "<xdr:cNvPr id=\"2\" name=\"Chart 1\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm/>"
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
        "<c:chart r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>"
        "</xdr:wsDr>";
    parts["xl/drawings/_rels/drawing1.xml.rels"] = rels(rel("rId1", od + "chart", "../charts/chart1.xml"));
    // The series formula names the sheet "S" and its number cell A1, so a replaced workbook.xml
    // with another sheet name leaves the chart pointing at nothing.
    parts["xl/charts/chart1.xml"] =
        "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:layout/>"
        "<c:barChart><c:barDir val=\"col\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:val><c:numRef>"
        "<c:f>S!$A$1</c:f></c:numRef></c:val></c:ser><c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart></c:plotArea>"
        "</c:chart></c:chartSpace>";
    // The style and colour parts lie beside the chart, so their targets need no folder. The chart
    // XML does not mention them; these two relationships are the link.
    parts["xl/charts/_rels/chart1.xml.rels"] =
        rels(rel("rId1", ms + "chartStyle", "style1.xml") + rel("rId2", ms + "chartColorStyle", "colors1.xml"));
    parts["xl/charts/style1.xml"] =
        "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" id=\"201\">"
        "<cs:axisTitle><cs:lnRef idx=\"0\"/></cs:axisTitle></cs:chartStyle>";
    parts["xl/charts/colors1.xml"] =
        "<cs:colorStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" meth=\"cycle\" id=\"10\">"
        "<cs:variation/></cs:colorStyle>";
    // Runs after the defaults, so the caller's text wins. An empty text keeps the entry but
    // empties it. A name not set above, relationship parts included among those that are, adds a
    // new entry, which nothing refers to unless the caller replaces a relationship part too.
    for (const auto& [name, text] : replaced)
        parts[name] = text;
    std::vector<TEntry> out;
    // Put first by hand and skipped in the loop: "[" sorts before lower-case letters, but an added
    // name starting with a digit or capital would otherwise come ahead of it.
    out.push_back({"[Content_Types].xml", parts["[Content_Types].xml"], deflate});
    for (auto& [name, text] : parts)
        if (name != "[Content_Types].xml")
            out.push_back({name, text, deflate});
    return out;
}

// `count` opening tags, `inner`, then as many closing tags: an element
// nested `count` deep (open "<a:cont>", close "</a:cont>").
inline std::string NestedText(const std::string& open, const std::string& close, size_t count,
                              const std::string& inner = "")
{
    std::string s;
    // The exact final length, so the string grows without reallocating: count 3 with "<a>", "</a>"
    // and "x" gives 3 * 7 + 1 = 22.
    s.reserve(count * (open.size() + close.size()) + inner.size());
    // Plain loops rather than recursion, so a very deep nesting costs no stack here. A count of 0
    // returns inner alone. Nothing checks that open and close match, so a caller can also make
    // badly nested text.
    for (size_t i = 0; i < count; ++i)
        s += open;
    s += inner;
    for (size_t i = 0; i < count; ++i)
        s += close;
    return s;
}

} // namespace ziptest
