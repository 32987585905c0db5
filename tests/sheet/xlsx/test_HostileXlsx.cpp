// Hostile xlsx input, one table: each case a small package built here, loaded
// into the workbook container; what the sheet shows and every warning of the
// load are checked, within a time bound. Cases that are sound today stay in
// the table so that they stay sound.
#include "sheet/model/XLSSheetData5.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgStream.h"

#include "core/ULocale.h"
#include "XlsxDump.h"
#include "XlsxFixtures.h"
#include "XlsxTestUtil.h"
#include "engine/UDateFormatParser.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using xlsxtest::PackageWithStyles;

// "ref=shown text" for every cell of sheet 0 that shows something, row by row.
std::string Shown(xlsxtest::TLoaded& l)
{
    // A load without sheets gets a text of its own, so that a failed expectation tells it from a
    // sheet that shows nothing, which returns an empty string. The test comes first because the
    // lines below ask for item 0 of the workbook and for the cells of sheet 0.
    if (l.SheetCount() == 0)
        return "(no sheet)";
    // The workbook container is built afresh on each call and lives only until the return, so
    // Shown can be called more than once on one load. The case cell_after_column_xfd depends on
    // that, as its Check calls Shown itself.
    TXLSWorkbook wb;
    // BuildSheets wants a shared pointer, but the book is a member of l. The aliasing constructor,
    // given an empty owner, makes a pointer to l.Book with no reference count behind it, so
    // destroying wb does not delete the book. In return l must outlive wb, which holds because wb
    // is local to this call.
    wb.BuildSheets(std::shared_ptr<TXc12Manager>(std::shared_ptr<void>(), &l.Book)); // not owned
    TXLSWorksheet& ws = *wb.GetItems(0);
    // Two views of sheet 0 work together here: the cell store c gives the positions of the stored
    // cells, and the worksheet ws turns each position into the text a user would see, with number
    // format and date form applied.
    TXLSCellMMU& c = l.Cells(0);
    std::string out, text;
    // A false result means there is no row to walk, so the string stays empty. The case
    // full_grid_dimension_on_empty_sheet expects this: its declared dimension spans the whole
    // grid, yet no cell is stored.
    if (!c.BeginRows(0))
        return out;
    // BeginRows has already placed the walk on the first row, so the body runs before NextRow is
    // asked. A plain while loop on NextRow would skip that row.
    do {
        // The column position is set back for each row before NextCell steps through it, so that
        // every row is read from its first stored cell.
        c.ResetColumn();
        while (c.NextCell()) {
            // The text is written into a string declared outside the loops, which is reused from
            // cell to cell. Column and row come from the walk, so gaps between stored cells cost
            // nothing.
            ws.GetAsFmtString(c.CurrentCol(), c.CurrentRow(), text);
            // Stored cells that show nothing are left out of the result. In
            // formulas_without_result the cells A1, B1, C1, E1 and F1 have no text to show, so the
            // whole sheet reads as "D1=3".
            if (text.empty())
                continue;
            // The blank goes before an entry and only when one is already there, so the result has
            // no blank at either end and can be compared directly, as in "A1=1.5 B1=1.500". A
            // blank inside a cell's own text is kept, as in "A1= a ".
            out += (out.empty() ? "" : " ") + FormatCellRef(c.CurrentCol(), c.CurrentRow()) + "=" + text;
        }
    } while (c.NextRow());
    return out;
}

// "ref=yyyy-mm-dd hh:mm:ss.zzz" (a day) or "ref=time hh:mm:ss.zzz" for every
// cell of sheet 0 that holds a date or a time of day.
std::string HeldDates(xlsxtest::TLoaded& l)
{
    // The load must have given at least one sheet, since item 0 and the cells of sheet 0 are asked
    // for at once. The walk is the same as in Shown, but it reads the held value instead of the
    // shown text, so a test can tell a real date from a text that looks like one.
    TXLSWorkbook wb;
    wb.BuildSheets(std::shared_ptr<TXc12Manager>(std::shared_ptr<void>(), &l.Book)); // not owned
    TXLSWorksheet& ws = *wb.GetItems(0);
    TXLSCellMMU& c = l.Cells(0);
    std::string out;
    if (!c.BeginRows(0))
        return out;
    do {
        c.ResetColumn();
        while (c.NextCell()) {
            TCellDate d;
            // Cells that hold no date or time are passed over. In iso_date_cells G1 holds the
            // plain number 2 and is missing from the result, and in the other date cases a date
            // kept as text is missing in the same way.
            if (!ws.GetAsCellDate(c.CurrentCol(), c.CurrentRow(), d))
                continue;
            // The full form is "yyyy-mm-dd hh:mm:ss.zzz". The day takes 10 characters and the
            // blank one more, so substr(11) leaves just the time. A cell written as 13:14:15 has
            // no day and gives "time 13:14:15.000", without the day part that its value would
            // otherwise print.
            const std::string v = d.Value.ToString();
            out += (out.empty() ? "" : " ") + FormatCellRef(c.CurrentCol(), c.CurrentRow()) + "=" +
                   (d.HasDay ? v : "time " + v.substr(11));
        }
    } while (c.NextRow());
    return out;
}

// A package without a styles part: sheet "Sheet1" with the given rows.
std::string WithoutStyles(const std::string& rows)
{
    // The namespace attributes go on the root elements of both the workbook and the worksheet.
    // They must bind the prefix r as well, because the sheet entry below points to its part with
    // r:id.
    const std::string ns = xlsxtest::SmlNamespaces();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Builds a whole relationships part with a single entry named rId1. Both parts made with it
    // can use that same id, because relationship ids count only within their own part. The r:id in
    // xl/workbook.xml refers to the entry in xl/_rels/workbook.xml.rels.
    auto rels = [&](const std::string& type, const std::string& target) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
               "Id=\"rId1\" Type=\"" + rel + type + "\" Target=\"" + target + "\"/></Relationships>";
    };
    // The chain to the cells is root relationships, workbook, workbook relationships, worksheet.
    // The target "s.xml" is relative to the folder of the workbook, so the part must be stored as
    // xl/s.xml. No relationship of the styles type is given, which makes style 3 on a cell name a
    // format that nothing defines, while style 0 stays quiet.
    return xlsxtest::StoredPackage({
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", rels("officeDocument", "xl/workbook.xml")},
        {"xl/_rels/workbook.xml.rels", rels("worksheet", "s.xml")},
        {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/s.xml", "<worksheet " + ns + "><sheetData>" + rows + "</sheetData></worksheet>"},
    });
}

// Defines the format 0.000 under the given id and two cell formats, of which the second always
// names 164. Only the id "164" joins them. With 4294967296, which is 2 to the power 32 and would
// be 0 if cut to 32 bits, cell format 1 must find no format 164 and show General. The id is put in
// as it stands, so that text that is no number can be tried too.
std::string NumFmtStyles(const std::string& id)
{
    return "<numFmts count=\"1\"><numFmt numFmtId=\"" + id + "\" formatCode=\"0.000\"/></numFmts>"
           "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>";
}

// The same value stands in A1 with the default style and in B1 with style 1, so a difference
// between the two can only come from the cell format: "1.5" against "1.500" when the format is
// found, and "1.5" twice when it is not.
const std::string kTwoFormats = "<row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\" s=\"1\"><v>1.5</v></c></row>";

// The value 1 reads well both as a number and as a boolean, so the shown text tells which type was
// taken: "TRUE" for t="b" or "B", and "1" when an unknown type falls back to the default. The type
// is written into the markup without escaping, so it must hold no quote or markup characters.
std::string TypedCell(const std::string& t) { return "<row r=\"1\"><c r=\"A1\" t=\"" + t + "\"><v>1</v></c></row>"; }

// Puts one sound row before a tower of unknown elements, each inside the one before. A1 must still
// be read, and the load reports one element and not a million, because what the outermost element
// holds is left out with it. A reader that recursed once per level would need a stack as deep as
// the tower.
std::string Nested(size_t depth)
{
    std::string s = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    // Each level adds 3 characters for the opening tag and 4 for the closing one, hence 7. A depth
    // of 1000000 makes about 7 MB, reserved in one step so that the string does not grow again and
    // again.
    s.reserve(s.size() + depth * 7);
    // The opening tags are all written before the first closing one. Writing both in one loop
    // would give a million siblings at depth one, which is another test.
    for (size_t i = 0; i < depth; ++i)
        s += "<x>";
    for (size_t i = 0; i < depth; ++i)
        s += "</x>";
    return s;
}

// Fills row 1 with cells that have no reference, so that each takes the column after the one
// before it. 16384 cells reach from A to XFD, the last column of the grid.
std::string FullRow()
{
    std::string s = "<row r=\"1\">";
    for (int i = 0; i < 16384; ++i)
        s += "<c><v>1</v></c>";
    // The extra cell holds 2 where the others hold 1. If the reader put it on top of the last
    // column instead of leaving it out, the row would end in XFD1=2, which the Check of this case
    // would notice.
    return s + "<c><v>2</v></c></row>"; // one more: after XFD
}

// One row of the table. The text "*" in Shown turns off the comparison of the shown cells and
// leaves that to Check. Warnings must have as many entries as the load gives, so an empty list
// demands a quiet load. Check comes last and may be left out, as it defaults to an empty function.
struct TCase {
    const char* Name;
    std::string Package;
    std::string Shown;                  // what the sheet shows
    std::vector<std::string> Warnings;  // each a text that one warning holds, in order
    std::function<void(xlsxtest::TLoaded&)> Check = nullptr;
};

// Each case is loaded on its own, then judged in a fixed order: no exception, time, shown text,
// number and content of the warnings, and last the case's own Check. The expected texts quote the
// warnings of the loader, so a change of their wording has to be carried into the table.
TEST(HostileXlsx, LoadsBoundedWithWarnings)
{
    // The shown texts depend on the format settings: the decimal point in "1.500", and the short
    // date of format 14, which shows 2021-03-04 as "3/4/2021". Fixing them here keeps the result
    // the same on a machine with other regional settings. It has to come before the first call of
    // Shown.
    SetFormatSettings(TFormatSettings::EnUS());
    const std::string sml = xlsxtest::SmlNamespaces();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Many cases put a cell without a reference after the damaged input to see where it lands. In
    // cell_refs_beyond_grid four references are refused after A1, and the cell that follows must
    // land on B1, not after one of them. In row_numbers_beyond_grid the first two row numbers are
    // refused, the row without a number becomes row 1, and the cell with the reference C3 keeps
    // row 3. The packages are built in full before the first load and stay in memory together.
    const TCase cases[] = {
        // A number-format id beyond 32 bits or outside the format table never
        // narrows onto a built-in id: General stays General.
        {"numfmt_valid_id", PackageWithStyles(NumFmtStyles("164"), kTwoFormats), "A1=1.5 B1=1.500", {}},
        {"numfmt_id_4000000000", PackageWithStyles(NumFmtStyles("4000000000"), kTwoFormats), "A1=1.5 B1=1.5",
         {"Number format id \"4000000000\" is not a valid format id", "Cell format 1 names number format 164",
          "Sheet \"S\", cell B1: its cell format 1 names number format 164"}},
        {"numfmt_id_2_pow_32", PackageWithStyles(NumFmtStyles("4294967296"), kTwoFormats), "A1=1.5 B1=1.5",
         {"Number format id \"4294967296\" is not a valid", "number format 164", "cell B1: its cell format 1"}},
        {"numfmt_id_20_digits", PackageWithStyles(NumFmtStyles("99999999999999999999"), kTwoFormats), "A1=1.5 B1=1.5",
         {"Number format id \"99999999999999999999\" is not a valid", "number format 164", "cell B1: its cell format 1"}},
        {"numfmt_id_negative", PackageWithStyles(NumFmtStyles("-1"), kTwoFormats), "A1=1.5 B1=1.5",
         {"Number format id \"-1\" is not a valid", "number format 164", "cell B1: its cell format 1"}},
        {"numfmt_id_not_a_number", PackageWithStyles(NumFmtStyles("x"), kTwoFormats), "A1=1.5 B1=1.5",
         {"Number format id \"x\" is not a valid", "number format 164", "cell B1: its cell format 1"}},

        // An unknown value of an enumeration reads as the schema default (t:
        // n), never as another value of the list; the warning names part and cell.
        {"cell_type_b", PackageWithStyles("", TypedCell("b")), "A1=TRUE", {}},
        {"cell_type_empty", PackageWithStyles("", TypedCell("")), "A1=1",
         {"Sheet \"S\", cell A1: the attribute value <c> t=\"\" is not valid; the attribute's default is used (part \"xl/s.xml\")"}},
        {"cell_type_zz", PackageWithStyles("", TypedCell("zz")), "A1=1", {"cell A1: the attribute value <c> t=\"zz\""}},
        {"cell_type_upper_B", PackageWithStyles("", TypedCell("B")), "A1=TRUE", {}}, // values in any letter case
        {"cell_type_trailing_space", PackageWithStyles("", TypedCell("str ")), "A1=1", {"cell A1: the attribute value <c> t=\"str \""}},
        {"formula_type_unknown",
         PackageWithStyles("", "<row r=\"1\"><c r=\"B2\"><f t=\"Arrays\" ref=\"B2:C3\">1</f><v>4</v></c><c r=\"C2\"><v>5</v></c></row>"),
         "B2=4 C2=5", {"cell B2: the attribute value <f> t=\"Arrays\""}},
        {"style_enum_unknown",
         PackageWithStyles("<fills count=\"1\"><fill><patternFill patternType=\"Solidly\"/></fill></fills>"), "A1=1",
         {"<patternFill> patternType=\"Solidly\" is not valid; the attribute's default is used (part \"xl/styles.xml\")"},
         [](xlsxtest::TLoaded& l) { EXPECT_EQ(l.StyleSheet.GetFills()->GetItems(0)->GetPatternType(), efpNone); }},
        {"sheet_format_value_not_a_number",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "<sheetFormatPr baseColWidth=\"wide\"/>"),
         "A1=1", {"Sheet \"S\": the attribute value <sheetFormatPr> baseColWidth=\"wide\" is not valid"},
         [](xlsxtest::TLoaded& l) { EXPECT_EQ(l.GetSheet(0).SheetFormatPr.BaseColWidth, 8); }},
        {"style_index_beyond_32_bits",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" s=\"4294967296\"><v>2</v></c></row>"), "A1=2",
         {"cell A1: the attribute value <c> s=\"4294967296\""}},

        // References beyond the grid are reported with sheet and reference and
        // never move a later cell.
        {"cell_refs_beyond_grid",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A99999999\"><v>2</v></c>"
                               "<c r=\"XFD1048577\"><v>3</v></c><c r=\"XFE1\"><v>4</v></c><c r=\"ZZZZ1\"><v>5</v></c>"
                               "<c><v>6</v></c></row>"),
         "A1=1 B1=6",
         {"Sheet \"S\": cell reference \"A99999999\" is not a cell of the sheet", "Sheet \"S\": cell reference \"XFD1048577\"",
          "Sheet \"S\": cell reference \"XFE1\"", "Sheet \"S\": cell reference \"ZZZZ1\""}},
        {"row_numbers_beyond_grid",
         PackageWithStyles("", "<row r=\"0\"><c><v>1</v></c><c r=\"C3\"><v>9</v></c></row><row r=\"-5\"><c><v>2</v></c></row>"
                               "<row><c><v>3</v></c></row><row r=\"1048577\"><c><v>4</v></c></row>"
                               "<row r=\"99999999999\"><c><v>5</v></c></row><row r=\"2\"><c><v>7</v></c></row>"),
         "A1=3 A2=7 C3=9",
         {"Sheet \"S\": row number \"0\" lies outside the sheet", "Sheet \"S\": row number \"-5\"",
          "Sheet \"S\": row number \"1048577\"", "Sheet \"S\": row number \"99999999999\""}},
        {"cell_after_column_xfd", PackageWithStyles("", FullRow()), "*", // checked below
         {"Sheet \"S\": a cell after column XFD in row 1 lies outside the sheet"},
         [](xlsxtest::TLoaded& l) {
             // The expected text would have 16384 entries, so it is checked by its shape. Every
             // entry has exactly one equals sign, since the values are plain digits, and counting
             // the signs counts the cells shown.
             const std::string shown = Shown(l);
             EXPECT_EQ(std::count(shown.begin(), shown.end(), '='), 16384);
             // The last entry " XFD1=1" is 7 characters long with its leading blank. The blank
             // makes sure that a whole reference is matched, and the value 1 shows that the cell
             // after it, which holds 2, did not overwrite it.
             EXPECT_EQ(shown.substr(shown.size() - 7), " XFD1=1");
         }},

        // A value the cell's type can not hold is kept as the file's text,
        // with a warning naming sheet and cell, never read as 0 or FALSE.
        // Numbers too small to hold read as 0, as a spreadsheet shows them.
        {"cell_values_beyond_their_type",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\"><v>1e400</v></c><c r=\"B1\"><v>-1e400</v></c>"
                               "<c r=\"C1\"><v>1e-400</v></c><c r=\"D1\" t=\"b\"><v>yes</v></c>"
                               "<c r=\"E1\" t=\"b\"><v>false</v></c><c r=\"F1\" t=\"b\"><v>T</v></c>"
                               "<c r=\"G1\"><v>1E+309</v></c><c r=\"H1\"><v>NaN</v></c><c r=\"I1\"><v>INF</v></c></row>"),
         "A1=1e400 B1=-1e400 C1=0 D1=yes E1=FALSE F1=TRUE G1=1E+309 H1=NaN I1=INF",
         {"Sheet \"S\", cell A1: the number \"1e400\" lies beyond the range of numbers",
          "Sheet \"S\", cell B1: the number \"-1e400\" lies beyond", "Sheet \"S\", cell D1: the boolean \"yes\" is neither",
          "Sheet \"S\", cell G1: the number \"1E+309\" lies beyond",
          "Sheet \"S\", cell H1: the value \"NaN\" is no number; it is kept as text",
          "Sheet \"S\", cell I1: the number \"INF\" lies beyond"}},
        {"formula_results_beyond_their_type",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\"><f>1</f><v>1e400</v></c><c r=\"B1\" t=\"b\"><f>1</f><v>yes</v></c>"
                               "<c r=\"C1\" t=\"s\"><f>1</f><v>7</v></c><c r=\"D1\"><f>0/0</f><v>NaN</v></c></row>"),
         "A1=1e400 B1=yes C1=7 D1=NaN",
         {"Sheet \"S\", cell A1: the number \"1e400\" lies beyond", "Sheet \"S\", cell B1: the boolean \"yes\"",
          "Sheet \"S\", cell C1: the formula's result names shared string 7",
          "Sheet \"S\", cell D1: the value \"NaN\" is no number; it is kept as text"}},
        // An inline string is its string element (is); a value (v) without
        // one is all the cell holds: kept as its text, and told.
        {"inline_string_value_without_its_text",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><v>plain</v></c>"
                               "<c r=\"B1\" t=\"inlineStr\"><is><t>own</t></is><v>other</v></c>"
                               "<c r=\"C1\" t=\"inlineStr\"><is><t></t></is></c><c r=\"D1\" t=\"inlineStr\"/>"
                               "<c r=\"E1\" t=\"inlineStr\"><f>\"x\"</f><v>cached</v></c>"
                               "<c r=\"F1\" t=\"inlineStr\"><is/><v>empty is</v></c>"
                               "<c r=\"G1\" t=\"inlineStr\"><is><t/></is><v>empty t</v></c>"
                               "<c r=\"H1\" t=\"inlineStr\"><is><r><t></t></r></is><v>empty run</v></c>"
                               "<c r=\"I1\" t=\"inlineStr\"><f>\"\"</f><is/><v>cached too</v></c></row>"
                               "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><v>a_x0042_c</v></c><c r=\"B2\"><v>1</v><extLst/></c></row>"
                               "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><v>row read whole</v></c></row>"),
         "A1=plain B1=own E1=cached F1=empty is G1=empty t H1=empty run I1=cached too A2=aBc B2=1 A3=row read whole",
         {"Sheet \"S\", cell A1: the inline string has no text element (is), only the value \"plain\"; it is kept as text",
          "Sheet \"S\", cell E1: the inline string has no text element (is), only the value \"cached\"",
          "Sheet \"S\", cell F1: the inline string's text element (is) holds no text, only the value \"empty is\"; it is "
          "kept as text",
          "Sheet \"S\", cell G1: the inline string's text element (is) holds no text, only the value \"empty t\"",
          "Sheet \"S\", cell H1: the inline string's text element (is) holds no text, only the value \"empty run\"",
          "Sheet \"S\", cell I1: the inline string's text element (is) holds no text, only the value \"cached too\"",
          "Sheet \"S\", cell A2: the inline string has no text element (is), only the value \"aBc\"",
          "Sheet \"S\", cell A3: the inline string has no text element (is)"}},
        // Nothing calculates: formulas without a stored result, or in a
        // workbook that asks to be recalculated on open, are reported once per
        // sheet with their first cells. An empty text result is a result.
        {"formulas_without_result",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\"><f>1+1</f></c><c r=\"B1\"><f>2+2</f><v></v></c>"
                               "<c r=\"C1\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"D1\"><f>3</f><v>3</v></c>"
                               "<c r=\"E1\"><f>4</f></c><c r=\"F1\" t=\"b\"><f>TRUE</f></c></row>"),
         "D1=3",
         {"Sheet \"S\": 4 formula cells (first A1, B1, E1) without a stored result, imported as empty; the workbook "
          "must be calculated (opened and saved in a spreadsheet application) before it is imported"}},
        {"formulas_in_workbook_recalculated_on_open",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>0</v></c><c r=\"B1\"><v>5</v></c></row>", "", "", "",
                           "<calcPr fullCalcOnLoad=\"1\"/>"),
         "A1=0 B1=5",
         {"Sheet \"S\": the workbook asks to be recalculated when it is opened (fullCalcOnLoad), so the stored results "
          "of 1 formula cell (A1) may differ from what the sheet shows; the workbook must be calculated"}},
        {"no_formula_in_workbook_recalculated_on_open",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\"><v>0</v></c></row>", "", "", "", "<calcPr fullCalcOnLoad=\"1\"/>"),
         "A1=0", {}},

        // A style that names no cell format shows its cell as General and is
        // told once per sheet, with the first such cell; style 0 needs no
        // styles part.
        {"style_indexes_negative_and_huge",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" s=\"-1\"><v>1.5</v></c><c r=\"B1\" s=\"999999\"><v>2.5</v></c></row>"),
         "A1=1.5 B1=2.5",
         {"Sheet \"S\", cell A1: style -1 names no cell format (the styles part defines 0); the General format is "
          "used for it and for any other cell of the sheet naming a missing style"}},
        {"style_index_past_the_cell_formats",
         PackageWithStyles(NumFmtStyles("164"), "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1.5</v></c></row>"
                                                "<row r=\"2\"><c r=\"A2\" s=\"2\"><v>2.5</v></c><c r=\"B2\" s=\"7\"><v>3.5</v></c>"
                                                "<c r=\"C2\" s=\"1\"><v>4.5</v></c></row>"),
         "A1=1.500 A2=2.5 B2=3.5 C2=4.500",
         {"Sheet \"S\", cell A2: style 2 names no cell format (the styles part defines 2); the General format is used"}},
        {"style_index_without_styles_part",
         WithoutStyles("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" s=\"0\"><v>2</v></c><c r=\"C1\" s=\"3\"><v>3</v></c></row>"),
         "A1=1 B1=2 C1=3", {"Sheet \"Sheet1\", cell C1: style 3 names no cell format (the package has no styles part"}},

        // A date cell (t="d") holds its date or time whatever its style: a
        // style that shows no date shows it as the cell wrote it (ISO), a
        // date style as that style.
        {"iso_date_cells",
         PackageWithStyles("<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/>"
                           "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm\"/></numFmts><cellXfs count=\"4\"><xf numFmtId=\"0\"/>"
                           "<xf numFmtId=\"164\"/><xf numFmtId=\"14\"/><xf numFmtId=\"165\"/></cellXfs>",
                           "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2021-03-04T10:00:00</v></c><c r=\"B1\" t=\"d\"><v>2024-02-29</v></c>"
                           "<c r=\"C1\" t=\"d\" s=\"1\"><v>2021-03-04T10:00:00</v></c><c r=\"D1\" t=\"d\"><v>13:14:15</v></c>"
                           "<c r=\"E1\" t=\"d\" s=\"2\"><v>2021-03-04T10:00:00</v></c>"
                           "<c r=\"F1\" t=\"d\" s=\"3\"><v>1949-12-31T23:59:59</v></c><c r=\"G1\" s=\"1\"><v>2</v></c>"
                           "<c r=\"H1\" t=\"d\"><f>NOW()</f><v>2024-02-29T12:00:00</v></c></row>"),
         "A1=2021-03-04 10:00:00 B1=2024-02-29 C1=2021-03-04 10:00:00 D1=13:14:15 E1=3/4/2021 F1=1949-12-31 23:59:59 G1=2.000 "
         "H1=2024-02-29 12:00:00",
         {},
         [](xlsxtest::TLoaded& l) {
             // G1 is missing because it holds a plain number. The count of cell formats checked
             // next is 4 from the file and 5 made by the load. Style 0 gets three copies, for day
             // with time (A1, and H1 shares it), day alone (B1) and time alone (D1). Styles 1 and
             // 3 get one each, for C1 and F1. E1 needs none, since its style already shows a date.
             EXPECT_EQ(HeldDates(l), "A1=2021-03-04 10:00:00.000 B1=2024-02-29 00:00:00.000 C1=2021-03-04 10:00:00.000 "
                                     "D1=time 13:14:15.000 E1=2021-03-04 10:00:00.000 F1=1949-12-31 23:59:59.000 "
                                     "H1=2024-02-29 12:00:00.000");
             // The copies keep the rest of the style; one per style and form.
             EXPECT_EQ(l.StyleSheet.GetXFs()->Count(), 4 + 5);
         }},
        // A date before the first day of the workbook's date system has no
        // serial: 1899-12-31 is no "1900-01-00" (serial 0, a time of day).
        // Such a date is kept as its text, with a warning saying why.
        {"iso_dates_before_the_first_day",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>1899-12-31</v></c><c r=\"B1\" t=\"d\"><v>1899-12-30</v></c>"
                               "<c r=\"C1\" t=\"d\"><v>1800-01-01</v></c><c r=\"D1\" t=\"d\"><v>1899-12-31T23:59:59</v></c>"
                               "<c r=\"E1\" t=\"d\"><v>1900-01-01</v></c><c r=\"F1\" t=\"d\"><v>1900-03-01</v></c>"
                               "<c r=\"G1\" t=\"d\"><f>X()</f><v>1899-12-31T06:00:00</v></c><c r=\"H1\" t=\"d\"><v>00:00:00</v></c>"
                               "<c r=\"I1\" t=\"d\"><v>1899-12-3x</v></c></row>"),
         "A1=1899-12-31 B1=1899-12-30 C1=1800-01-01 D1=1899-12-31T23:59:59 E1=1900-01-01 F1=1900-03-01 "
         "G1=1899-12-31T06:00:00 H1=00:00:00 I1=1899-12-3x",
         {"Sheet \"S\", cell A1: the date \"1899-12-31\" lies before the first day of the workbook's date system "
          "(1900-01-01); it is kept as text",
          "cell B1: the date \"1899-12-30\" lies before the first day", "cell C1: the date \"1800-01-01\" lies before",
          "cell D1: the date \"1899-12-31T23:59:59\" lies before", "cell G1: the date \"1899-12-31T06:00:00\" lies before",
          "cell I1: the date \"1899-12-3x\" does not parse; it is kept as text"},
         [](xlsxtest::TLoaded& l) { EXPECT_EQ(HeldDates(l), "E1=1900-01-01 00:00:00.000 F1=1900-03-01 00:00:00.000 H1=time 00:00:00.000"); }},
        // The last day is 9999-12-31: a time that shows to the second as
        // 10000-01-01 is kept as its text and told, as a date before the first.
        {"iso_dates_after_the_last_moment",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>9999-12-31T23:59:59.6</v></c>"
                               "<c r=\"B1\" t=\"d\"><v>9999-12-31T23:59:59.4</v></c><c r=\"C1\" t=\"d\"><v>9999-12-31T24:00:00</v></c>"
                               "<c r=\"D1\" t=\"d\"><v>9999-12-31</v></c><c r=\"E1\" t=\"d\"><f>X()</f><v>9999-12-31T23:59:59.9</v></c></row>",
                           "", "", "", "<workbookPr date1904=\"1\"/>"),
         "A1=9999-12-31T23:59:59.6 B1=9999-12-31 23:59:59 C1=9999-12-31T24:00:00 D1=9999-12-31 E1=9999-12-31T23:59:59.9",
         {"Sheet \"S\", cell A1: the date \"9999-12-31T23:59:59.6\" lies after the last moment a date shows (9999-12-31 "
          "23:59:59); it is kept as text",
          "cell C1: the date \"9999-12-31T24:00:00\" lies after the last moment", "cell E1: the date \"9999-12-31T23:59:59.9\" lies after"},
         [](xlsxtest::TLoaded& l) { EXPECT_EQ(HeldDates(l), "B1=9999-12-31 23:59:59.400 D1=9999-12-31 00:00:00.000"); }},
        {"iso_dates_before_the_first_day_1904",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>1903-12-31</v></c><c r=\"B1\" t=\"d\"><v>1904-01-01</v></c>"
                               "<c r=\"C1\" t=\"d\"><v>1900-06-01T12:00:00</v></c><c r=\"D1\" t=\"d\"><v>2024-02-29</v></c></row>",
                           "", "", "", "<workbookPr date1904=\"1\"/>"),
         "A1=1903-12-31 B1=1904-01-01 C1=1900-06-01T12:00:00 D1=2024-02-29",
         {"Sheet \"S\", cell A1: the date \"1903-12-31\" lies before the first day of the workbook's date system "
          "(1904-01-01)",
          "cell C1: the date \"1900-06-01T12:00:00\" lies before"},
         [](xlsxtest::TLoaded& l) {
             // The expected values rest on the 1904 date system, so this first makes sure that the
             // setting was read from the workbook part. Without it a wrong result in the next line
             // could be blamed on the date arithmetic.
             EXPECT_TRUE(l.Book.GetWorkbook()->WorkbookPr.Date1904);
             // A1 and C1 are missing because they were kept as text. The day 1900-06-01 would be a
             // sound date in the 1900 system and lies too early only here, while 1904-01-01
             // itself, the first day, is held as a date.
             EXPECT_EQ(HeldDates(l), "B1=1904-01-01 00:00:00.000 D1=2024-02-29 00:00:00.000");
         }},
        {"full_grid_dimension_on_empty_sheet", PackageWithStyles("", "", "<dimension ref=\"A1:XFD1048576\"/>"), "", {},
         [](xlsxtest::TLoaded& l) {
             // Columns and rows count from 0 in the model: XFD is the 16384th column and so 16383,
             // and row 1048576 is 1048575. The declared range is kept as the file gives it
             // although no cell is stored.
             EXPECT_EQ(l.GetSheet(0).GetDimension().Col2, 16383);
             EXPECT_EQ(l.GetSheet(0).GetDimension().Row2, 1048575);
         }},
        {"declared_entity_expanded",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&e;x</t></is></c></row>", "",
                           "<!DOCTYPE worksheet [<!ENTITY e \"boom\"><!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"),
         "A1=boomx", {}},
        {"million_deep_nesting", PackageWithStyles("", Nested(1000000)), "A1=1",
         {"Sheet \"S\": 1 element of the cell data that the reader does not know as SpreadsheetML is left out with "
          "what it holds (the first: <x>, line 1, offset "}},
        {"relationship_target_outside_package",
         PackageWithStyles("", kTwoFormats, "", "",
                           "<Relationship Id=\"rId9\" Type=\"" + rel + "theme\" Target=\"../../../../etc/passwd\"/>"),
         "A1=1.5 B1=1.5", {"Sheet \"S\", cell B1: style 1 names no cell format (the styles part defines 0)"}},
    };
    for (const auto& c : cases) {
        // The checks below are the same lines for every case, so a failure could not be placed
        // without the name that this adds to its message.
        SCOPED_TRACE(c.Name);
        // A new object for each case keeps cells, styles and warnings of one load out of the next.
        // The comparison of the warning count depends on it.
        xlsxtest::TLoaded l;
        TXpgMemoryStream s = TXpgMemoryStream::View(c.Package);
        // The steady clock can not jump when the system time is set, so the difference taken below
        // is a true duration. Only the load is measured, not the building of the package or the
        // walk in Shown.
        const auto start = std::chrono::steady_clock::now();
        // An exception ends the whole test here, not just this case, because an ASSERT returns
        // from the test function. The checks below would have no complete load to look at.
        ASSERT_NO_THROW(l.LoadStream(s));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 30.0);
        // The comparison does not stop the case when it fails, so the warnings are still checked
        // and a single run shows both what the sheet held and what the load said about it.
        if (c.Shown != "*")
            EXPECT_EQ(Shown(l), c.Shown);
        // The warnings are joined into one text, one to a line, which is added to the failure
        // messages below. A wrong count then shows at once which warning is missing or new.
        std::string all;
        for (const auto& w : l.Warnings)
            all += "  " + w + "\n";
        // The count must match before the loop, which indexes the load's warnings by the length of
        // the expected list and would read past the end if there were fewer. An equal count also
        // catches a warning that nobody expected. In formulas_without_result four cells lack a
        // result (A1, B1, E1, F1), yet one warning is expected, which names the first three.
        ASSERT_EQ(l.Warnings.size(), c.Warnings.size()) << all;
        // Expected and actual warnings are paired by position, so their order counts. Each
        // expected text needs only to occur somewhere in its partner, which lets a case leave off
        // a long ending or stop before an offset.
        for (size_t i = 0; i < c.Warnings.size(); ++i)
            EXPECT_NE(l.Warnings[i].find(c.Warnings[i]), std::string::npos) << "want: " << c.Warnings[i] << "\n" << all;
        // Testing the function for a target is needed because calling an empty std::function
        // throws. The Check gets the loaded object itself and can look at styles, sheet settings
        // or held dates that the shown text does not tell.
        if (c.Check)
            c.Check(l);
    }
}

std::string WriteTemp(const xlsxtest::TTempDir& dir, const std::string& name, const std::string& data)
{
    const std::string path = dir.Path + "/" + name;
    // Binary mode keeps the bytes of the package as they are, with no change of line ends. The
    // stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file, so another process can read it whole as soon as the path is returned.
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

// sheetdump says what the load worked around on stderr, one line per warning.
TEST(HostileXlsx, SheetdumpPrintsWarnings)
{
    xlsxtest::TTempDir dir;
    // A1 is sound and XFE1 names the column just after XFD, so the load succeeds with one warning.
    // This gives the program something to print without making it fail.
    const std::string file = WriteTemp(
        dir, "refs.xlsx", PackageWithStyles("", "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFE1\"><v>4</v></c></row>"));
    // The order of the redirections matters. "2>&1" first sends stderr to where stdout goes, which
    // is what gets captured, and only then is stdout sent to /dev/null. The other way round both
    // would be thrown away and the text would be empty.
    const std::string err = xlsxtest::RunCommand(SL2_BIN_DIR "/sheetdump --as-shown " + file + " " + dir.Path +
                                                 "/out 2>&1 >/dev/null");
    // The prefix comes from the program, and what follows it is the warning of the load as the
    // table above expects it for XFE1. The captured text is printed on failure, which also shows
    // an error of the shell if the program could not be started.
    EXPECT_NE(err.find("sheetdump: warning: Sheet \"S\": cell reference \"XFE1\" is not a cell of the sheet"),
              std::string::npos)
        << err;
}

// --via-reader streams: 400 cells showing one 1 MiB shared string make 400 MiB
// of CSV, which is never held whole.
TEST(HostileXlsx, SheetdumpViaReaderStreams)
{
    xlsxtest::TTempDir dir;
    std::string rows;
    // Each row has one cell without a reference, which lands in column A, and all 400 name shared
    // string 0. The input thus stays near 1 MiB while the output is 400 times as large.
    for (int r = 1; r <= 400; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c></row>";
    const std::string sml = xlsxtest::SmlNamespaces();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Unlike the helper in WithoutStyles this takes ready-made entries, because the workbook needs
    // two relationships here, one for the worksheet and one for the shared strings.
    auto rels = [&](const std::string& items) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
               "</Relationships>";
    };
    const std::string pkg = xlsxtest::StoredPackage({
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>")},
        {"xl/_rels/workbook.xml.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"s.xml\"/>"
                                            "<Relationship Id=\"rId2\" Type=\"" + rel + "sharedStrings\" Target=\"ss.xml\"/>")},
        {"xl/workbook.xml", "<workbook " + sml + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/ss.xml", "<sst " + sml + "><si><t>" + std::string(1 << 20, 'x') + "</t></si></sst>"},
        {"xl/s.xml", "<worksheet " + sml + "><sheetData>" + rows + "</sheetData></worksheet>"},
    });
    const std::string file = WriteTemp(dir, "big.xlsx", pkg);
    const std::string out = dir.Path + "/out.csv";
    // A small quarantine, so that a sanitizer build measures what the program holds.
    xlsxtest::RunCommand("ASAN_OPTIONS=quarantine_size_mb=8 " SL2_BIN_DIR "/sheetdump --via-reader --sheet S " + file + " " + out);
    // Each of the 400 lines has the 1048576 characters of the string and 2 bytes more, which makes
    // 419431200 bytes and still fits the 32-bit unsigned arithmetic used here. This check gives
    // the memory bound below its meaning: a program that stopped early would also have used little
    // memory.
    EXPECT_EQ(std::filesystem::file_size(out), 400u * ((1u << 20) + 2));
    rusage ru{};
    // RUSAGE_CHILDREN covers child processes that have ended and been waited for, so the call has
    // to follow the run. The peak is that of the largest child, not a sum, and includes children
    // that earlier tests in this process have run.
    getrusage(RUSAGE_CHILDREN, &ru);
    // Linux gives ru_maxrss in KiB, so dividing by 1024 makes it MiB. The bound of 200 lies well
    // above the one string that must be held and well below the 400 MiB of output, so a program
    // that gathers its output before writing it can not pass.
    EXPECT_LT(ru.ru_maxrss / 1024, 200) << "peak RSS of sheetdump in MB";
}

} // namespace

// Namespace prefixes and declared entities in the parts the cells depend on:
// a prefix no declaration binds refuses the part (a cell in it was dropped
// without a word before), as other XML that is not well-formed does; a
// declared internal entity reads as its text (it read as "a&e;b" before),
// within the bounds on its size and depth; an external one is never read.
// Each damaged form beside its sound twin, with and without the direct scan
// of plain rows.
TEST(HostileXlsx, PrefixesAndEntitiesReadWholeOrRefuse)
{
    // Here the name holds the bare namespace, not the ready-made attributes that it holds in the
    // other tests, because a case binds it to the prefix y and so expects <y:c> to read as an
    // ordinary cell.
    const std::string sml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // Each entity repeats the one before it ten times. The entity a has 10 characters, b has 100,
    // and so on up to i with a thousand million, from a declaration of a few hundred bytes. The
    // entity e, with 100000 characters, is the first to pass the limit of 64 KiB, so the reader
    // has to stop long before it has written out &i;.
    const std::string laughs =
        "<!DOCTYPE worksheet [<!ENTITY a \"AAAAAAAAAA\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
        "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
        "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>";
    // Exactly one of Shown and Error is set in each case, and Shown decides which way the loop
    // takes. A case with neither would hand a null pointer to the search in the message.
    const struct {
        const char* Name;
        std::string Package;
        const char* Shown; // nullptr: refused with Error
        const char* Error;
    } cases[] = {
        {"undeclared_prefix_on_cell",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\"><v>1</v></c><y:c r=\"B1\"><y:v>2</y:v></y:c></row>"), nullptr,
         "The prefix `y` of the element `<y:c>` is bound by no namespace declaration"},
        {"declared_prefix_on_cell",
         PackageWithStyles("", "<row r=\"1\" xmlns:y=\"" + sml + "\"><c r=\"A1\"><v>1</v></c><y:c r=\"B1\"><y:v>2</y:v></y:c></row>"),
         "A1=1 B1=2", nullptr},
        {"undeclared_prefix_on_row_attribute",
         PackageWithStyles("", "<row r=\"1\" y:dyDescent=\"0.25\"><c r=\"A1\"><v>1</v></c></row>"), nullptr,
         "The prefix `y` of the attribute `y:dyDescent` of `<row>` is bound by no namespace declaration"},
        {"undeclared_prefix_on_cell_attribute",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" y:x=\"1\"><v>1</v></c></row>"), nullptr,
         "The prefix `y` of the attribute `y:x` of `<c>`"},
        {"declared_prefix_on_row_attribute",
         PackageWithStyles("", "<row r=\"1\" xmlns:y=\"urn:other\" y:dyDescent=\"0.25\"><c r=\"A1\" y:x=\"1\"><v>1</v></c></row>"),
         "A1=1", nullptr},
        {"xml_prefix_is_predeclared",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a </t></is></c></row>"),
         "A1= a ", nullptr},
        {"declared_entity_in_text_and_value",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&e;b</t></is></c>"
                               "<c r=\"B1\" t=\"str\"><v>&e;&e;</v></c></row>",
                           "", "<!DOCTYPE worksheet [<!ENTITY e \"x\">]>"),
         "A1=axb B1=xx", nullptr},
        {"undeclared_entity", PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a&e;b</v></c></row>"), nullptr,
         "The reference `&e;` names an entity that is not declared"},
        {"entity_declared_by_a_parameter_entity",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a&e;b</v></c></row>", "",
                           "<!DOCTYPE worksheet [<!ENTITY % p \"<!ENTITY e 'v'>\"> %p;]>"),
         nullptr, "The reference `&e;` names an entity declared through the parameter entity `%p;`, which is not expanded"},
        {"entity_declared_two_parameter_entities_deep",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&e;</v></c></row>", "",
                           "<!DOCTYPE worksheet [<!ENTITY % q \"<!ENTITY e 'v'>\"><!ENTITY % p \"%q;\"> %p;]>"),
         nullptr, "The reference `&e;` names an entity declared through the parameter entity `%q;`, which is not expanded"},
        {"entity_behind_an_external_parameter_entity",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&e;</v></c></row>", "",
                           "<!DOCTYPE worksheet [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]>"),
         nullptr,
         "The reference `&e;` names an entity that is not declared in the part; the external parameter entity `%p;` "
         "that might declare it is not read"},
        {"parameter_entity_declares_another_name",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&e;</v></c></row>", "",
                           "<!DOCTYPE worksheet [<!ENTITY % p \"<!ENTITY ee 'v'>\"> %p;]>"),
         nullptr, "The reference `&e;` names an entity that is not declared ("},
        {"external_entity",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a&e;b</v></c></row>", "",
                           "<!DOCTYPE worksheet [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"),
         nullptr, "The reference `&e;` names an external entity, which is not read"},
        {"billion_laughs",
         PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&i;</v></c></row>", "", laughs), nullptr,
         "expand to more than 64 KiB of text"},
    };
    for (const auto& c : cases) {
        // Every package is loaded twice, with the direct scan of plain rows and without it. Both
        // ways must give the same cells or the same refusal, so a rule that is changed in one of
        // them has to be changed in the other.
        for (bool direct : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (direct ? "" : " (tree only)"));
            xlsxtest::TLoaded l;
            // The switch must be set before LoadStream, which reads the rows.
            l.DirectRows = direct;
            TXpgMemoryStream s = TXpgMemoryStream::View(c.Package);
            // A sound package must load, show its cells and give no warning at all. Comparing the
            // whole list with an empty one, and not just its size, makes a failure print the
            // warnings that came.
            if (c.Shown) {
                ASSERT_NO_THROW(l.LoadStream(s));
                EXPECT_EQ(Shown(l), c.Shown);
                EXPECT_EQ(l.Warnings, std::vector<std::string>{});
                continue;
            }
            // The refusal is checked by hand and not with a macro for throws, because the text of
            // the exception has to be looked at as well.
            try {
                l.LoadStream(s);
                // This line is reached only when the load did not throw. The shown cells go into
                // the message, which tells whether the damaged cell was dropped or read in some
                // other way.
                ADD_FAILURE() << "loaded: " << Shown(l);
            } catch (const std::runtime_error& e) {
                // The message must hold the reason given in the case. An exception that is not a
                // std::runtime_error is not caught here and fails the test on its own.
                EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
                // The message must also name the part, since a package has many and the reason
                // alone would not say where to look. In these cases the damage is in the worksheet
                // part.
                EXPECT_NE(std::string(e.what()).find("xl/s.xml"), std::string::npos) << e.what();
            }
        }
    }
}

namespace {

// A one-sheet package (sheet "S") with the worksheet part as given and, when
// not empty, a shared-strings part.
std::string BookOfParts(const std::string& worksheet, const std::string& sst = "")
{
    // The worksheet arrives as a complete part, root element included. The cases need this to put
    // the root or sheetData into another namespace or to add attributes for markup compatibility
    // to the root.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto rels = [&](const std::string& items) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
               "</Relationships>";
    };
    // The relationship to the shared strings is written under the same condition that adds the
    // part further down. The two must stay together: an entry without its part would point to
    // nothing, and a part without an entry would not be found from the workbook.
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>")},
        {"xl/_rels/workbook.xml.rels",
         rels("<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"s.xml\"/>" +
              (sst.empty() ? "" : "<Relationship Id=\"rId2\" Type=\"" + rel + "sharedStrings\" Target=\"ss.xml\"/>"))},
        {"xl/workbook.xml", "<workbook " + std::string(xlsxtest::SmlNamespaces()) +
                                "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/s.xml", worksheet},
    };
    if (!sst.empty())
        parts.push_back({"xl/ss.xml", sst});
    return xlsxtest::StoredPackage(parts);
}

} // namespace

// Markup in the cell data (or in the shared strings) that the reader does not
// know as SpreadsheetML is not a cell it can trust: it is left out with what
// it holds (the text around it inside a value or a text is kept whole), and
// the load says so once per part with a count and the first one (before, it went without a word, and the cells without r after a
// left-out cell or row, and the strings after a left-out string item, moved
// up into its place). The SpreadsheetML namespace under a prefix or in its
// strict form is read, and markup compatibility (a namespace mc:Ignorable
// lists, an mc:AlternateContent) stays quiet. Each case with and without the
// direct scan of plain rows.
TEST(HostileXlsx, UnknownCellMarkupIsLeftOutAndTold)
{
    const std::string sml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    auto sheet = [&](const std::string& rows, const std::string& rootAttrs = "") {
        return "<worksheet xmlns=\"" + sml + "\"" + rootAttrs + "><sheetData>" + rows + "</sheetData></worksheet>";
    };
    // The row is left open on purpose, so that a case can add further cells to it or follow it
    // with another row. Each case that uses it has to write the closing </row> itself.
    const std::string a1 = "<row r=\"1\"><c r=\"A1\"><v>1</v></c>";
    // The three cells show the strings 0, 1 and 2 in order, so a shift of the index can be seen.
    // If the second item were dropped without keeping its place, B1 would show "c" and C1 would
    // name a string that is not there.
    const std::string sstCells = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                                 "<c r=\"C1\" t=\"s\"><v>2</v></c></row>";
    // The offsets in the expected warnings count from the start of this part. The opening tag
    // takes 71 characters (12, then 57 for the namespace, then 2), and the first item
    // <si><t>a</t></si> takes 17, so the second item starts at 88. Its <t> follows at 92 and an
    // element after the "b" at 96. A change of this prefix moves all three.
    auto sst = [&](const std::string& items) { return "<sst xmlns=\"" + sml + "\">" + items + "</sst>"; };
    // This middle part is shared by the expected warnings and carries a blank at each end. Where a
    // comma follows directly, the cases cut the last character off with substr, as the warning has
    // no blank there.
    const std::string told = " that the reader does not know as SpreadsheetML ";
    // Each of these packages loads, so there is no field for an error and Shown is never null. An
    // empty Warnings list stands for markup that must stay quiet, such as extension lists and
    // ignorable namespaces.
    const struct {
        const char* Name;
        std::string Package;
        const char* Shown;
        std::vector<std::string> Warnings; // each a text one warning holds, in order
    } cases[] = {
        {"cell_in_foreign_default_namespace",
         BookOfParts(sheet(a1 + "<c r=\"B1\" xmlns=\"urn:other\" t=\"n\"><v>5</v></c></row>")), "A1=1",
         {"Sheet \"S\": 1 element of the cell data" + told +
          "is left out with what it holds (the first: <c> in the namespace \"urn:other\" at cell B1, line 1, offset "}},
        {"cell_and_row_without_r_keep_their_places",
         BookOfParts(sheet("<row><c><v>1</v></c><c xmlns=\"urn:o\"><v>2</v></c><c><v>3</v></c></row>"
                           "<row xmlns=\"urn:o\"><c><v>4</v></c></row><row><c><v>5</v></c></row>")),
         "A1=1 C1=3 A3=5",
         {"Sheet \"S\": 2 elements of the cell data" + told +
          "are left out with what they hold (the first: <c> in the namespace \"urn:o\" at cell B1, line 1"}},
        {"row_in_foreign_namespace",
         BookOfParts(sheet(a1 + "</row><row r=\"2\" xmlns=\"urn:o\"><c r=\"A2\"><v>2</v></c></row>")), "A1=1",
         {"(the first: <row> in the namespace \"urn:o\" at row 2, line 1"}},
        {"value_in_foreign_namespace",
         BookOfParts(sheet(a1 + "<c r=\"B1\"><v xmlns=\"urn:o\">5</v></c></row>")), "A1=1",
         {"(the first: <v> in the namespace \"urn:o\" in cell B1, line 1"}},
        {"inline_string_in_foreign_namespace",
         BookOfParts(sheet(a1 + "<c r=\"B1\" t=\"inlineStr\"><is xmlns=\"urn:o\"><t>x</t></is></c></row>")), "A1=1",
         {"(the first: <is> in the namespace \"urn:o\" in cell B1, line 1"}},
        {"inline_text_in_foreign_namespace",
         BookOfParts(sheet(a1 + "<c t=\"inlineStr\"><is><t xmlns=\"urn:o\">x</t></is></c></row>")), "A1=1",
         {"(the first: <t> in the namespace \"urn:o\" in cell B1, line 1"}},
        {"prefixed_foreign_cell",
         BookOfParts(sheet(a1 + "<y:c xmlns:y=\"urn:o\" r=\"B1\"><y:v>5</y:v></y:c></row>")), "A1=1",
         {"(the first: <y:c> in the namespace \"urn:o\" at cell B1, line 1"}},
        {"element_inside_a_value", BookOfParts(sheet(a1 + "<c r=\"B1\"><v>5<x/>6</v></c></row>")), "A1=1 B1=56",
         {"(the first: <x> in cell B1, line 1"}},
        {"element_inside_an_inline_text",
         BookOfParts(sheet(a1 + "<c r=\"B1\" t=\"inlineStr\"><is><t>a<b/>c</t></is></c></row>")), "A1=1 B1=ac",
         {"(the first: <b> in cell B1, line 1"}},
        {"extension_lists_stay_quiet",
         BookOfParts(sheet(a1 + "<c r=\"B1\"><v>5</v><extLst><ext uri=\"u\"><y/></ext></extLst></c>"
                                "<extLst><ext uri=\"u\"/></extLst></row>")),
         "A1=1 B1=5", {}},
        {"unknown_element_in_a_cell", BookOfParts(sheet(a1 + "<c r=\"B1\"><v>5</v><w/></c></row>")), "A1=1 B1=5",
         {"(the first: <w> in cell B1, line 1"}},
        {"sheet_data_in_foreign_namespace",
         BookOfParts("<worksheet xmlns=\"" + sml + "\"><sheetData xmlns=\"urn:o\">" + a1 + "</row></sheetData></worksheet>"),
         "", {"(the first: <sheetData> in the namespace \"urn:o\" with every cell of the sheet, line 1"}},
        {"worksheet_in_foreign_namespace",
         BookOfParts("<worksheet xmlns=\"urn:o\"><sheetData>" + a1 + "</row></sheetData></worksheet>"), "",
         {"Sheet \"S\": the part's document element <worksheet> in the namespace \"urn:o\" is no SpreadsheetML "
          "worksheet; no cell of the sheet is read (part \"xl/s.xml\")"}},
        {"prefixed_spreadsheetml_is_read",
         BookOfParts(sheet(a1 + "<x:c xmlns:x=\"" + sml + "\" r=\"B1\"><x:v>5</x:v></x:c></row>")), "A1=1 B1=5", {}},
        {"strict_namespace_is_read",
         BookOfParts("<worksheet xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><sheetData>" + a1 +
                     "<c r=\"B1\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData></worksheet>"),
         "A1=1 B1=x", {}},
        {"ignorable_namespace_stays_quiet",
         BookOfParts(sheet(a1 + "<ig:c r=\"B1\"><ig:v>5</ig:v></ig:c><c><v>3</v></c></row>",
                           " xmlns:mc=\"" + mc + "\" xmlns:ig=\"urn:ig\" mc:Ignorable=\"ig\"")),
         "A1=1 B1=3", {}},
        {"ignorable_lists_another_namespace",
         BookOfParts(sheet(a1 + "<y:c r=\"B1\"><y:v>5</y:v></y:c></row>",
                           " xmlns:mc=\"" + mc + "\" xmlns:ig=\"urn:ig\" xmlns:y=\"urn:y\" mc:Ignorable=\"ig\"")),
         "A1=1", {"(the first: <y:c> in the namespace \"urn:y\" at cell B1, line 1"}},
        {"alternate_content_takes_the_fallback",
         BookOfParts(sheet(a1 + "<mc:AlternateContent xmlns:mc=\"" + mc + "\"><mc:Choice Requires=\"zz\" "
                           "xmlns:zz=\"urn:zz\"><zz:c r=\"B1\"/></mc:Choice><mc:Fallback><c r=\"B1\"><v>7</v></c>"
                           "</mc:Fallback></mc:AlternateContent></row>")),
         "A1=1 B1=7", {}},
        {"string_item_in_foreign_namespace_keeps_its_index",
         BookOfParts(sheet(sstCells), sst("<si><t>a</t></si><si xmlns=\"urn:o\"><t>b</t></si><si><t>c</t></si>")),
         "A1=a C1=c",
         {"Sheet \"S\", cell B1: shared string 1, which the cell shows, is an item" + told +
          "(<si> in the namespace \"urn:o\", line 1, offset 88), left out with what it holds: it reads as an empty "
          "text (part \"xl/ss.xml\")"}},
        {"string_text_in_foreign_namespace",
         BookOfParts(sheet(sstCells), sst("<si><t>a</t></si><si><t xmlns=\"urn:o\">b</t></si><si><t>c</t></si>")),
         "A1=a C1=c",
         {"Sheet \"S\", cell B1: shared string 1, which the cell shows, lost an element" + told.substr(0, told.size() - 1) +
          ", left out with what it holds (<t> in the namespace \"urn:o\", line 1, offset 92) (part \"xl/ss.xml\")"}},
        {"element_inside_a_string_text",
         BookOfParts(sheet(sstCells), sst("<si><t>a</t></si><si><t>b<x/>c</t></si><si><t>c</t></si>")),
         "A1=a B1=bc C1=c", {"Sheet \"S\", cell B1: shared string 1, which the cell shows, lost an element" +
                             told.substr(0, told.size() - 1) + ", left out with what it holds (<x>, line 1, offset 96) (part \"xl/ss.xml\")"}},
    };
    for (const auto& c : cases) {
        // As in the test above, both ways of reading the rows have to agree, here on the count in
        // the warning and on the place it names as well as on the cells.
        for (bool direct : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (direct ? "" : " (tree only)"));
            xlsxtest::TLoaded l;
            l.DirectRows = direct;
            TXpgMemoryStream s = TXpgMemoryStream::View(c.Package);
            ASSERT_NO_THROW(l.LoadStream(s));
            // A left-out element still uses up its place. In
            // cell_and_row_without_r_keep_their_places the foreign cell stands for B1, so the next
            // one shows as C1=3, and the foreign row stands for row 2, so the last cell shows as
            // A3=5.
            EXPECT_EQ(Shown(l), c.Shown);
            std::string all;
            for (const auto& w : l.Warnings)
                all += "  " + w + "\n";
            // The count has to agree before the texts are compared by index. It also proves that
            // several finds in one part are told once: two left-out elements give a single warning
            // that begins with "2 elements" and describes the first.
            ASSERT_EQ(l.Warnings.size(), c.Warnings.size()) << all;
            for (size_t i = 0; i < c.Warnings.size(); ++i)
                EXPECT_NE(l.Warnings[i].find(c.Warnings[i]), std::string::npos) << "want: " << c.Warnings[i] << "\n" << all;
        }
    }
}
