// Which reader warnings cost the import something, and the sheet and cell
// each one names: the texts below are the readers' own.
#include "sheet/model/ULoadWarnings.h"

#include <gtest/gtest.h>

namespace {

// One message and the complete result expected for it. The rows are filled by position, so text,
// loss, sheet and cell must stay in this order; Sheet and Cell are both strings, and swapping them
// would still compile and then fail at run time.
struct TCase {
    // The message as a reader words it, details in brackets at the end included. The bytes EF BF
    // BD in some rows are U+FFFD in UTF-8, the character that stands in the text after a
    // replacement.
    const char* Text;
    // True when the message means that imported data was lost or changed. No single phrase settles
    // this. "It is kept as text" is a loss for the number 1e400 but not for the date 1899-12-31;
    // "the sheet is empty" is a loss for a pivotTable part but not for a dialogsheet part; "left
    // out" is a loss for a row outside the sheet but not for an overlapping merged area.
    bool Lossy;
    // The sheet's name without its quotes, or an empty string when the message names no sheet. A
    // chart sheet counts too, so Chart1 is expected from its message. Other quoted text does not:
    // the styles part "xl/styles.xml" gives an empty name.
    const char* Sheet;
    // The cell the message is about, or an empty string. It may be worded "cell B7", "Cell AB12",
    // "Formula at C3" or "at cell B1". A reference merely mentioned does not count: the invalid
    // "XFE1", the merged area D5:C4, the note at "Q9" and the bare list "(first A1, B1)" behind a
    // count of formula cells all give no cell. Nor does the word "Cell" suffice, as "Cell format
    // 12" shows.
    const char* Cell;
};

// The classifier is given nothing but the text, so these rows tie it to the readers' wording. When
// a reader's message is reworded, its row here has to follow, or the test goes on checking a
// sentence that is no longer produced.
TEST(LoadWarnings, ClassifiesTheReadersTexts)
{
    // Rows do not depend on one another, so one can be added anywhere; the comments group them by
    // the reason for their result. Near twins are worth keeping together in mind: a surrogate half
    // replaced in cell C3 is a loss, while the same replacement in a shared string that no cell
    // shows is not.
    const TCase cases[] = {
        // Lost or changed: a cell left empty, a cell or row dropped, a value changed.
        {"Sheet \"Data\", cell B7: shared string 99 is not in the table of 2 strings; the cell is left empty (part \"x\")",
         true, "Data", "B7"},
        {"Sheet \"Data\": row number \"1048577\" lies outside the sheet (rows 1 to 1048576); the row and its cells are left out",
         true, "Data", ""},
        {"Sheet \"S\": cell reference \"XFE1\" is not a cell of the sheet (A1 to XFD1048576); the cell is left out", true, "S",
         ""},
        {"Sheet \"S\": a cell after column XFD in row 1 lies outside the sheet; it is left out", true, "S", ""},
        {"Sheet \"S\", cell A1: the number \"1e400\" lies beyond the range of numbers (about 1.8E308); it is kept as text",
         true, "S", "A1"},
        {"Sheet \"S\", cell D1: the boolean \"yes\" is neither true nor false; it is kept as text", true, "S", "D1"},
        {"Sheet \"S\", cell H1: the value \"NaN\" is no number; it is kept as text", true, "S", "H1"},
        {"Sheet \"S\", cell K1: the inline string has no text element (is), only the value \"x\"; it is kept as text",
         true, "S", "K1"},
        {"Sheet \"S\": 2 formula cells (first A1, B1) without a stored result, imported as empty; the workbook must be "
         "calculated (opened and saved in a spreadsheet application) before it is imported",
         true, "S", ""},
        {"Formula at C3 has a text result but no STRING record; its result is empty", true, "", "C3"},
        {"Cell AB12 holds the unknown error code 99", true, "", "AB12"},
        // A number format defined nowhere: told with its cell format (no
        // loss by itself) and at the cells that show a number through it.
        {"Cell format 3 names number format 170, which is not defined; General stands in for it", false, "", ""},
        {"Cell format 1 names number format 58, which is not defined; the default is used", false, "", ""},
        {"Sheet \"S\": Cell A1: its cell format 3 names number format 170, which is not defined; the General format "
         "is used; 2 cells of the sheet show a number through such a format (first A1, B1)",
         true, "S", "A1"},
        {"Sheet \"S1\": 3 cells lie beyond the sheet's 256 columns and 65536 rows and are left out, the first at "
         "column 257, row 1",
         true, "S1", ""},
        {"Number format 164: its text of 6 characters runs past its record; it is cut to 3", true, "", ""},
        {"Sheet \"S\": 2 elements of the cell data that the reader does not know as SpreadsheetML are left out with "
         "what they hold (the first: <c> in the namespace \"urn:o\" at cell B1, line 1, offset 300) (part \"xl/s.xml\")",
         true, "S", "B1"},
        // A shared string the reader changed, told at the cells that show it.
        {"Sheet \"S\", cell B1: shared string 1, which the cell shows, is an item that the reader does not know as "
         "SpreadsheetML (<si> in the namespace \"urn:o\", line 1, offset 89), left out with what it holds: it reads "
         "as an empty text (part \"xl/ss.xml\")",
         true, "S", "B1"},
        {"Sheet \"S\", cell C7: shared string 6, which the cell shows, lost an element that the reader does not know "
         "as SpreadsheetML, left out with what it holds (<x:b> in the namespace \"u\", line 1, offset 40); 3 cells of "
         "the sheet show such strings (first C7, D8, E9) (part \"xl/sharedStrings.xml\")",
         true, "S", "C7"},
        {"Sheet \"S\", cell A2: shared string 0, which the cell shows, holds a lone UTF-16 surrogate half (_xD800_ to "
         "_xDFFF_ without its pair), which no text can hold: read as U+FFFD in \"\xEF\xBF\xBD\" (part "
         "\"xl/sharedStrings.xml\")",
         true, "S", "A2"},
        // A sheet of the list that can not be read: its rows are not imported.
        {"Sheet \"Other\" names the relationship \"rId9\", which the workbook does not have; the sheet is empty", true,
         "Other", ""},
        {"Sheet \"P\" is a pivotTable part, which holds no cells to read; the sheet is empty", true, "P", ""},
        {"Sheet \"M\" names the part \"xl/worksheets/sheet3.xml\", which the package does not hold; the sheet is empty",
         true, "M", ""},
        {"Sheet \"S\": the part's document element <worksheet> in the namespace \"urn:o\" is no SpreadsheetML "
         "worksheet; no cell of the sheet is read",
         true, "S", ""},
        // A lone surrogate half replaced by U+FFFD: the text changed (xls cell,
        // formula result and shared string; xlsx cell and shared string).
        {"Sheet \"S\": Cell B2 holds a lone UTF-16 surrogate half (U+D800 to U+DFFF without its pair), which no text "
         "can hold: read as U+FFFD in \"a\xEF\xBF\xBD\"",
         true, "S", "B2"},
        {"Sheet \"S\": Formula at A11: its text result holds a lone UTF-16 surrogate half (U+D800 to U+DFFF without its "
         "pair), which no text can hold: read as U+FFFD in \"\xEF\xBF\xBD\"",
         true, "S", "A11"},
        {"Sheet \"S\": Cell C1: shared string 0, which the cell shows, holds 2 lone UTF-16 surrogate halves (U+D800 to "
         "U+DFFF without its pair), which no text can hold: read as U+FFFD in \"\xEF\xBF\xBD\xEF\xBF\xBD\"",
         true, "S", "C1"},
        // Bytes that are no UTF-8, and a text cut behind a child element (xlsx).
        {"Sheet \"S\", cell C1 holds 3 sequences of bytes that are no UTF-8, which no text can hold: read as U+FFFD "
         "(part \"xl/worksheets/sheet1.xml\")",
         true, "S", "C1"},
        {"The styles part \"xl/styles.xml\" holds a sequence of bytes that is no UTF-8, which no text can hold: read as "
         "U+FFFD (part \"xl/styles.xml\")",
         true, "", ""},
        // ... in a text that no cell shows (a sheet's name, a comment, a font's name).
        {"Sheet \"S\": the comments holds a sequence of bytes that is no UTF-8, which no text can hold: read as "
         "U+FFFD, in a text that no cell shows (part \"xl/comments1.xml\")",
         false, "S", ""},
        {"Sheet \"S\", cell A1 holds a text that runs on too far behind a child element inside it to be read whole: "
         "the rest of the text is lost (part \"xl/worksheets/sheet1.xml\")",
         true, "S", "A1"},
        {"Sheet \"S\", cell C3 holds a lone UTF-16 surrogate half (_xD800_ to _xDFFF_ without its pair), which no text "
         "can hold: read as U+FFFD in \"\xEF\xBF\xBD\" (part \"xl/worksheets/sheet1.xml\")",
         true, "S", "C3"},
        // Nothing lost: a kept formula result, a nested substream, the VBA project,
        // shared strings that no cell shows (xlsx and xls).
        {"The shared strings: 1 string that no cell shows; the first, string 3, holds a lone UTF-16 surrogate half "
         "(U+D800 to U+DFFF without its pair), which no text can hold: read as U+FFFD in \"\xEF\xBF\xBD\"",
         false, "", ""},
        {"The shared strings: 2 strings that no cell shows are not read as the file holds them (the first: shared "
         "string 4, which lost an element that the reader does not know as SpreadsheetML, left out with what it holds "
         "(<x> , line 1, offset 9)) (part \"xl/sharedStrings.xml\")",
         false, "", ""},
        {"Formula at D4: its tokens run past the record; the cell keeps its result", false, "", "D4"},
        {"Sheet \"S\", cell E5: shared formula 3 has no master before it; the cell keeps its cached value", false, "S", "E5"},
        {"Sheet \"Main\" holds a nested substream of type 0x0020 at offset 4096; it is kept as it stands", false, "Main", ""},
        {"The VBA project can not be read (bad directory); it is left out", false, "", ""},
        {"The shared-string table (SST) claims 10 unique strings but holds 8; the 8 strings present are read", false, "",
         ""},
        {"Sheet \"S\": merged area D5:C4 is given with its corners reversed; it is read as C4:D5", false, "S", ""},
        {"Sheet \"S\", cell A1: the date \"1899-12-31\" lies before the first day of the workbook's date system "
         "(1900-01-01); it is kept as text",
         false, "S", "A1"},
        {"Sheet \"S\", cell B2: the date \"9999-12-31T23:59:59.6\" lies after the last moment a date shows "
         "(9999-12-31 23:59:59); it is kept as text",
         false, "S", "B2"},
        {"Sheet \"S\": merged area A1:B2 overlaps an area merged before it; it is left out", false, "S", ""},
        {"The compound file holds a second stream named \"WORKBOOK\" (512 bytes); the first, \"Workbook\", is read",
         false, "", ""},
        {"Sheet \"S\": a PANE record of 6 bytes is too short; it is kept as it stands", false, "S", ""},
        {"Sheet \"S\": the note at \"Q9\" names no cell; it is left out", false, "S", ""},
        {"Chart sheet \"Chart1\" can not be read; its settings are left out: boom", false, "Chart1", ""},
        {"Sheet \"D\" is a dialogsheet part, which holds no cells to read; the sheet is empty", false, "D", ""},
        {"Chart sheet \"C\" names the part \"xl/chartsheets/sheet1.xml\", which the package does not hold; it is left "
         "out",
         false, "C", ""},
        // Not a cell reference: no cell.
        {"Cell format 12 is 10 bytes long, too short; it takes the default format", false, "", ""},
    };
    for (const TCase& c : cases) {
        // The checks below sit on the same source lines for all rows, so a failure would not tell
        // which message caused it without this trace.
        SCOPED_TRACE(c.Text);
        const TLoadWarning w = ClassifyLoadWarning(c.Text);
        // The text must come back whole, including the part name at its end, which no other field
        // repeats.
        EXPECT_EQ(w.Text, c.Text);
        EXPECT_EQ(w.Lossy, c.Lossy);
        // The yes-or-no function is a second way to the same answer and must agree with the full
        // classification for every row.
        EXPECT_EQ(IsLossyLoadWarning(c.Text), c.Lossy);
        // Compared for rows without a sheet too, so a name wrongly taken from other quoted text
        // fails here.
        EXPECT_EQ(w.Sheet, c.Sheet);
        // An exact match: for AB12, a result of B12 or AB1 would fail.
        EXPECT_EQ(w.Cell, c.Cell);
    }
}

// The list form has to give one result per message, in the order of the messages, so that callers
// can match them by index.
TEST(LoadWarnings, ClassifiesAListInOrder)
{
    // The two messages differ in loss and in sheet, so results in the wrong order would be
    // noticed.
    const auto list = ClassifyLoadWarnings({"Cell A1 holds the unknown error code 9", "Sheet \"x\": the sheet is empty"});
    // An assertion that ends the test, because the lines below index the first two results and
    // would read past the end of a shorter list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].Lossy);
    // The ending "the sheet is empty" is no loss by itself; the lossy rows of the table that end
    // this way also give a cause, such as a relationship the workbook does not have.
    EXPECT_FALSE(list[1].Lossy);
    // The first message names no sheet, so "x" can come from the second one alone.
    EXPECT_EQ(list[1].Sheet, "x");
    // No messages give an empty list, not one blank result.
    EXPECT_TRUE(ClassifyLoadWarnings({}).empty());
}

} // namespace
