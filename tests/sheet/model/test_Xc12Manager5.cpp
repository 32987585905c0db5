// The model filled through the operations the readers call, read back, and
// cleared between files; defaults of new workbooks and worksheets; defined
// names, notes, tables, external links and kept package parts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "core/ULog.h"
#include "sheet/model/Xc12Manager5.h"

namespace {

// Fills one in-memory workbook model through the calls a file reader makes, then checks what reads
// back, what Clear leaves and which defaults new objects carry. FillWorkbook supplies the data for
// the read-back and clearing tests; the other tests build only the objects they check. Format
// settings are process-wide and a manager takes its separators and paper size from them, so SetUp
// puts US settings back before each test. Errors belongs to the fixture and therefore outlives the
// managers declared inside the test bodies, which hold its address.
struct ModelFixture : ::testing::Test {
    void SetUp() override { SetFormatSettings(TFormatSettings::EnUS()); }
    TXLSErrorManager Errors;
};

// Loads a small workbook the way a reader does.
void FillWorkbook(TXc12Manager& m) {
    m.SetVersion(xvExcel2007);
    m.BeginLoad();
    TXc12DataStyleSheet* ss = m.GetStyleSheet();
    // The format must exist under id 164 before the cell format below looks it up by that id. The
    // new cell format lands at index 1, because the style sheet already holds one default entry,
    // and that 1 is the style passed to WriteFloatCell.
    ss->GetNumFmts()->DefineFormat("0.000", 164);
    TXc12XF* xf = ss->GetXFs()->Add();
    xf->SetNumFmt(ss->GetNumFmts()->GetItems(164));
    ss->GetFonts()->Add()->SetName("Arial");
    // The returned index is what the second cell stores, so the string has to be in the table
    // before the cell is written.
    int32_t s = m.GetSST()->AddString("shared");
    m.GetWorkbook()->WorkbookPr.Date1904 = true;
    m.GetWorkbook()->WorkbookPr.ShowObjects = 2;
    TXc12Sheet* entry = m.GetWorkbook()->Sheets.Add();
    entry->Name = "Data";
    entry->SheetId = 1;
    m.GetWorkbook()->DefinedNames.Add("Total", -1)->SetFormula("Data!$A$1");
    // Passing -1 lets the list number the sheet itself. The first sheet gets id 1, which agrees
    // with the SheetId given to the workbook entry above.
    TXc12DataWorksheet* ws = m.GetWorksheets()->Add(-1);
    ws->Name = "Data";
    ws->GetCells()->WriteFloatCell(0, 0, 1.5, 1);
    ws->GetCells()->WriteSSTIndexCell(1, 0, s, 0);
    // The text of this cell also ends up in the shared string table, so a filled model counts two
    // strings, not one.
    ws->GetCells()->WriteStringCell(2, 0, "inline", 0);
    ws->Tables.Add()->Name = "Sales";
    m.GetXLinks()->Add()->ExternalBook.Filename = "other.xlsx";
    m.EndLoad();
}

TEST_F(ModelFixture, FilledModelReadsBack) {
    TXc12Manager m(&Errors);
    FillWorkbook(m);
    TXc12DataWorksheet* ws = m.GetWorksheets()->GetItems(0);
    TXLSCellLocator l;
    ws->GetCells()->LocateCell(0, 0, l);
    EXPECT_EQ(ws->GetCells()->GetNumber(l), 1.5);
    // The cell holds only a style index. The check follows it through the cell format to the
    // number format, so a shifted index anywhere in that chain shows up as a wrong mask.
    int32_t style = ws->GetCells()->GetStyle(l);
    EXPECT_EQ(m.GetStyleSheet()->GetXFs()->GetItems(style)->GetNumFmt()->GetMask(), "0.000");
    ws->GetCells()->LocateCell(1, 0, l);
    EXPECT_EQ(ws->GetCells()->GetSSTText(l), "shared");
    ws->GetCells()->LocateCell(2, 0, l);
    EXPECT_EQ(ws->GetCells()->GetSSTText(l), "inline");
    // Sheet and table lookups ignore case: "DATA" finds "Data" and "sales" finds "Sales".
    EXPECT_EQ(m.GetWorksheets()->Find("DATA"), 0);
    TXc12Tables* tables = nullptr;
    // The value -5 is one the lookup never returns here, so it tells a written output from an
    // untouched one. A hit must set both outputs; a miss must return -1 and leave both as they
    // were.
    int32_t sheet = -5;
    EXPECT_EQ(m.FindTable("sales", tables, sheet), 0);
    EXPECT_EQ(tables, &ws->Tables);
    EXPECT_EQ(sheet, 0);
    tables = nullptr;
    sheet = -5;
    EXPECT_EQ(m.FindTable("nope", tables, sheet), -1);
    EXPECT_EQ(tables, nullptr);
    EXPECT_EQ(sheet, -5);
}

TEST_F(ModelFixture, ClearLeavesNothingOfTheFirstWorkbook) {
    TXc12Manager m(&Errors);
    FillWorkbook(m);
    m.Clear();
    EXPECT_EQ(m.GetWorksheets()->Count(), 0);
    EXPECT_EQ(m.GetSST()->Count(), 0);
    // Clear restores the starting state rather than emptying the style sheet. The built-in number
    // formats and one default cell format and font stay, while format 164, the added cell format
    // and Arial are gone. FillWorkbook relies on this, since its hard-coded style 1 is right only
    // when exactly one cell format comes before it.
    EXPECT_EQ(m.GetStyleSheet()->GetNumFmts()->Count(), 50);
    EXPECT_EQ(m.GetStyleSheet()->GetXFs()->Count(), 1);
    EXPECT_EQ(m.GetStyleSheet()->GetFonts()->Count(), 1);
    EXPECT_EQ(m.GetXLinks()->Count(), 0);
    EXPECT_EQ(m.GetWorkbook()->Sheets.Count(), 0);
    EXPECT_EQ(m.GetWorkbook()->DefinedNames.Count(), 0);
    EXPECT_FALSE(m.GetWorkbook()->WorkbookPr.Date1904);
    EXPECT_EQ(m.GetWorkbook()->WorkbookPr.ShowObjects, 0);
    EXPECT_EQ(m.GetVersion(), xvNone);
    // A second load sees only its own data.
    FillWorkbook(m);
    // The totals equal those of a single load, and sheet numbering starts at 1 again instead of
    // carrying on from the first workbook.
    EXPECT_EQ(m.GetSST()->Count(), 2);
    EXPECT_EQ(m.GetWorksheets()->Count(), 1);
    EXPECT_EQ(m.GetWorksheets()->GetItems(0)->SheetId, 1);
    EXPECT_EQ(m.GetStyleSheet()->GetXFs()->Count(), 2);
}

TEST_F(ModelFixture, ContainerSettingsFollowTheLocale) {
    {
        // This manager lives in its own scope and is gone before the settings change. The one
        // below is built after the change, because the separator and paper size are checked as a
        // new manager finds them.
        TXc12Manager m(&Errors);
        EXPECT_EQ(m.ArrayColSeparator, ',');
        EXPECT_EQ(m.DefaultPaperSize, 1);
    }
    TFormatSettings de = TFormatSettings::DeDE();
    de.PaperSize = 9;
    SetFormatSettings(de);
    TXc12Manager m(&Errors);
    EXPECT_EQ(m.ArrayColSeparator, '\\');
    EXPECT_EQ(m.DefaultPaperSize, 9);
    // Puts the process-wide settings back for code that runs later without this fixture. The
    // manager already built is not consulted about separators again.
    SetFormatSettings(TFormatSettings::EnUS());

    int calls = 0;
    m.FireCellEvent(); // no handler: nothing
    m.OnReadCell = [&](TXLSEventCell& c) {
        ++calls;
        // Setting a formula and then a string value must give a formula cell with a string result;
        // the value must not replace the formula.
        EXPECT_EQ(c.CellType, xctStringFormula);
    };
    // This is the cell that FireCellEvent hands to the handler, so it is filled in place before
    // firing. Reset comes first and sets the column to -1, which marks the cell as having no
    // position yet. "B3" then gives the zero-based row 2.
    TXLSEventCell* ec = m.GetEventCell();
    ec->Reset();
    EXPECT_EQ(ec->Col, -1);
    ec->SetRef("B3");
    ec->SetFormula("=A1");
    ec->SetAsString("x");
    m.FireCellEvent();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ec->Row, 2);
}

TEST_F(ModelFixture, NewWorksheetAndWorkbookDefaults) {
    TXc12Manager m(&Errors);
    TXc12DataWorksheets* list = m.GetWorksheets();
    TXc12DataWorksheet* a = list->Add(-1);
    TXc12DataWorksheet* b = list->Add(-1);
    // An explicit id is kept as given, even though it leaves a gap after 1 and 2. GetIndex is the
    // position in the list and is independent of the id.
    TXc12DataWorksheet* c = list->Add(7);
    EXPECT_EQ(a->SheetId, 1);
    EXPECT_EQ(a->GetIndex(), 0);
    EXPECT_EQ(b->SheetId, 2);
    EXPECT_EQ(b->GetIndex(), 1);
    EXPECT_EQ(c->SheetId, 7);
    EXPECT_EQ(a->PageMargins.Left, 0.7);
    EXPECT_EQ(a->PageMargins.Top, 0.75);
    EXPECT_EQ(a->PageMargins.Footer, 0.3);
    EXPECT_EQ(a->PageSetup.Scale, 100);
    EXPECT_EQ(a->PageSetup.HorizontalDpi, 600);
    // This has to be an ASSERT, since the lines below index the first view and would read past the
    // end of an empty list.
    ASSERT_EQ(a->SheetViews.Count(), 1);
    EXPECT_EQ(a->SheetViews[0]->ZoomScale, 100);
    EXPECT_EQ(a->SheetViews[0]->ZoomScaleNormal, 0);
    EXPECT_EQ(a->SheetViews[0]->ColorId, 64);
    EXPECT_EQ(a->SheetViews[0]->ShowGridLines, 1);
    EXPECT_EQ(a->SheetViews[0]->Pane.ActivePane, 3);
    // A column or row of -1 means that no cell is set, here and in the sheet dimension below.
    EXPECT_EQ(a->SheetViews[0]->TopLeftCell.Col1, -1);
    EXPECT_EQ(a->PageSetup.FirstPageNumber, 1);
    EXPECT_EQ(a->PageSetup.Copies, 1);
    EXPECT_EQ(a->PageMargins.Right, 0.7);
    EXPECT_EQ(a->PageMargins.Bottom, 0.75);
    EXPECT_EQ(a->PageMargins.Header, 0.3);
    EXPECT_EQ(a->PageSetup.VerticalDpi, 600);
    EXPECT_EQ(a->GetDimension().Col1, -1);
    EXPECT_EQ(a->GetDimension().Row2, -1);
    EXPECT_EQ(a->SheetProtection.FormatCells, 1);
    EXPECT_EQ(a->SheetFormatPr.BaseColWidth, 8);
    EXPECT_EQ(list->Find("nothing"), -1);
    EXPECT_EQ(a->DataConsolidate.Function, 8);
    TXc12Scenario* sc = a->Scenarios.Add();
    // The reference is parsed on entry, so "$B$3" is stored as zero-based row 2. Text that is no
    // reference, such as "3B", yields null, and callers have to check for that.
    ASSERT_NE(sc->AddRef("$B$3"), nullptr);
    EXPECT_EQ(sc->InputCells[0]->Row, 2);
    EXPECT_EQ(sc->AddRef("3B"), nullptr);
    EXPECT_EQ(a->SheetViews[0]->Selections.Add()->Refs.GetAreasText(), "A1");
    EXPECT_EQ(a->SheetViews[0]->PivotSelections.Add()->PivotArea.Axis, 4);

    TXc12DataWorkbook* wb = m.GetWorkbook();
    ASSERT_EQ(wb->BookViews.Count(), 1);
    EXPECT_EQ(wb->BookViews[0]->TabRatio, 600);
    EXPECT_EQ(wb->Sheets.Count(), 0);
    EXPECT_EQ(wb->CalcPr.CalcId, 125725);
    EXPECT_EQ(wb->CalcPr.IterateDelta, 0.001);
    // An empty application name falls back to "xl" instead of being stored.
    wb->FileVersion.SetAppName("");
    EXPECT_EQ(wb->FileVersion.AppName, "xl");

    TXc12CfRule rule;
    // Index 2 is the last one accepted; 3 throws rather than growing the array.
    rule.SerFormulas(2, "A1>0");
    EXPECT_EQ(rule.Formulas[2], "A1>0");
    EXPECT_THROW(rule.SerFormulas(3, "x"), std::runtime_error);
}

TEST_F(ModelFixture, QuotedSheetNames) {
    TXc12Manager m(&Errors);
    TXc12DataWorksheet* ws = m.GetWorksheets()->Add(-1);
    // A name stays bare only if it cannot be mistaken for something else in a formula. "A1" and
    // "xfd12" read as cells in either case, "R1C1" as the other reference style, and "2024" starts
    // with a digit. "Data2" needs no quotes because four letters are more than a column can have.
    // Spaces, underscores and non-ASCII bytes also force quotes, and an apostrophe inside is
    // doubled.
    struct Case { const char* Name; const char* Quoted; } cases[] = {
        {"Data2", "Data2"},        {"My Sheet", "'My Sheet'"}, {"O'Brien", "'O''Brien'"},
        {"Sheet_1", "'Sheet_1'"},  {"A1", "'A1'"},             {"xfd12", "'xfd12'"},
        {"2024", "'2024'"},        {"R1C1", "'R1C1'"},         {"caf\xC3\xA9", "'caf\xC3\xA9'"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        ws->Name = tc.Name;
        EXPECT_EQ(ws->QuotedName(), tc.Quoted);
    }
}

TEST_F(ModelFixture, DefinedNames) {
    TXc12DefinedNames names;
    // A known name behind the "_xlnm." prefix is turned into its number and the text is dropped.
    // The prefix is matched by exact case, so the upper-case spelling below stays an ordinary
    // name. The prefix with an unknown name loses its text but gets no number.
    TXc12DefinedName* pa = names.Add("_xlnm.Print_Area", 0);
    EXPECT_EQ(pa->BuiltIn, 4);
    EXPECT_EQ(pa->GetName(), "");
    EXPECT_EQ(pa->LocalSheetId, 0);
    TXc12DefinedName* caps = names.Add("_XLNM.PRINT_AREA", 0);
    EXPECT_EQ(caps->BuiltIn, XC12_BUILTIN_NONE);
    EXPECT_EQ(caps->GetName(), "_XLNM.PRINT_AREA");
    TXc12DefinedName* unknown = names.Add("_xlnm.Unknown", -1);
    EXPECT_EQ(unknown->BuiltIn, XC12_BUILTIN_NONE);
    EXPECT_EQ(unknown->GetName(), "");

    // Names are appended, so the count taken before an Add is the index the new entry will have.
    int32_t global = names.Count();
    names.Add("Total", -1);
    int32_t local = names.Count();
    names.Add("Total", 2);
    // A name local to the sheet wins over the global one. Sheet 1 has no "Total" of its own, so
    // the search falls back to the global entry.
    EXPECT_EQ(names.Find("total", 2), local);
    EXPECT_EQ(names.Find("TOTAL", 1), global);
    EXPECT_EQ(names.Find("Total", -1), global);
    // Looking up a name before it exists must not leave a remembered miss behind; the same lookup
    // has to succeed once the name is added.
    EXPECT_EQ(names.Find("Later", -1), -1);
    int32_t later = names.Count();
    names.Add("Later", -1);
    EXPECT_EQ(names.Find("later", -1), later);
    // A deleted entry keeps its slot but is hidden from lookup. The next Add takes over that slot
    // and returns the same object, so the indexes of the other names do not move.
    names.GetItems(later)->Deleted = true;
    EXPECT_EQ(names.FindLocal("Later", -1), -1);
    EXPECT_EQ(names.Add("Reused", -1), names.GetItems(later));
    EXPECT_EQ(names.AddBuiltIn(7, 3)->BuiltIn, 7);
}

TEST_F(ModelFixture, NotesTablesAndLinks) {
    TXc12Manager m(&Errors);
    TXc12DataWorksheet* ws = m.GetWorksheets()->Add(-1);
    TXc12Comment* note = ws->Comments.Add();
    EXPECT_EQ(note->AnchorCol(), -1);
    // The first column set becomes the anchor and later calls move only the note itself, giving
    // column 5 with anchor 3. Find goes by the current position, so (3, 9) finds nothing.
    note->SetCol(3)->SetCol(5);
    note->SetRow(9);
    EXPECT_EQ(note->GetCol(), 5);
    EXPECT_EQ(note->AnchorCol(), 3);
    EXPECT_EQ(ws->Comments.Find(5, 9), note);
    EXPECT_EQ(ws->Comments.Find(3, 9), nullptr);
    TXc12Authors* authors = ws->Comments.GetAuthors();
    TXc12Author* smith = authors->AddAuthor("Smith");
    EXPECT_EQ(authors->Find("smith"), smith);
    // The empty author is not implied: it is found only after it has been added like any other.
    EXPECT_EQ(authors->Find(""), nullptr);
    authors->AddAuthor("");
    EXPECT_NE(authors->Find(""), nullptr);
    note->MakeDefaultShape();
    TXc12Comment* other = ws->Comments.Add();
    other->MakeDefaultShape();
    EXPECT_NE(note->GetShape(), other->GetShape());
    EXPECT_NE(note->GetShape().find("vodka_"), std::string::npos);

    TXc12Table* t = ws->Tables.Add();
    t->Name = "Sales";
    // Both corners belong to the table, so (1, 1) and (3, 10) hit while (4, 10) is one past the
    // edge.
    t->Ref = MakeAreaRec(1, 1, 3, 10);
    t->Columns.Add()->Name = "Item";
    t->Columns.Add()->Name = "QTY'S";
    EXPECT_EQ(t->HeaderRowCount, 1);
    EXPECT_TRUE(t->TotalsRowShown);
    EXPECT_EQ(ws->Tables.IndexOfCell(1, 1), 0);
    EXPECT_EQ(ws->Tables.IndexOfCell(3, 10), 0);
    EXPECT_EQ(ws->Tables.IndexOfCell(4, 10), -1);
    // The column is given as it is spelled in a formula, with the apostrophe doubled. It is
    // undoubled and compared without case, so "Qty''s" matches "QTY'S" at index 1.
    EXPECT_EQ(ws->Tables.FindColumn("Qty''s"), 1);
    EXPECT_EQ(ws->Tables.Find("SALES"), 0);
    TXc12FilterColumn* fc = t->AutoFilter.FilterColumns.Add();
    EXPECT_EQ(fc->DynamicFilter.Type, 255);

    TXc12DataXLinks* links = m.GetXLinks();
    TXc12ExternalLink* link = links->Add();
    link->ExternalBook.Filename = "Book2.xlsx";
    link->ExternalBook.SheetNames = {"Jan", "Feb"};
    // Text made of digits is taken as a one-based link number and comes back as that number, so
    // with one link only "1" is valid. A file name gives the zero-based position instead, which is
    // 0 for the same link.
    EXPECT_EQ(links->FindBook("1"), 1);
    EXPECT_EQ(links->FindBook("0"), -1);
    EXPECT_EQ(links->FindBook("2"), -1);
    EXPECT_EQ(links->FindBook("BOOK2.XLSX"), 0);
    EXPECT_EQ(link->ExternalBook.FindSheet("feb"), 1);
    EXPECT_EQ(link->ExternalBook.FindSheet("Mar"), -1);
    TXc12XCell* cell = link->ExternalBook.SheetDataSet.Add()->Add()->Add();
    cell->SetAsString("text");
    // Storing a number must drop the earlier text. SetAsNil(false) then zeroes the number but
    // leaves Kind at 3.
    cell->SetAsFloat(2.5);
    EXPECT_EQ(cell->Kind, 3);
    EXPECT_EQ(cell->Text, "");
    cell->SetAsNil(false);
    EXPECT_EQ(cell->Kind, 3);
    EXPECT_EQ(cell->Number, 0);
    EXPECT_TRUE(cell->SetRef("$B$4"));
    EXPECT_EQ(cell->Row, 3);
}

// Stands in for a package on disk: it hands out a preset list of parts and counts how often it is
// cleared.
class TFakePackage : public TXc12PackageReader {
public:
    std::vector<TXc12PackagePart> Parts;
    int Cleared = 0;
    void LoadUnreadItems(std::vector<TXc12PackagePart>& parts) override { parts = Parts; }
    void Clear() override { ++Cleared; }
};

TEST_F(ModelFixture, UnreadPackagePartsAreSorted) {
    TXc12FileData fd;
    auto pkg = std::make_unique<TFakePackage>();
    auto part = [](const char* folder, const char* name, const char* relType, const char* parentType,
                   const char* parentId) {
        TXc12PackagePart p;
        p.Folder = folder;
        p.Name = name;
        p.RelType = relType;
        p.ParentRelType = parentType;
        p.ParentId = parentId;
        p.ContentType = "application/xml";
        return p;
    };
    // Each part goes to the list of its parent. The first drawing and the table go to sheet rId1,
    // the connections to the workbook, and the custom part to the root. The calculation chain,
    // app.xml, the printer settings and the external link turn up in none of the lists checked
    // below.
    pkg->Parts = {
        part("xl", "calcChain.xml", "calc", XC12_REL_OFFICEDOC, "rId1"),
        part("docProps", "app.xml", "app", "", ""),
        part("xl/printerSettings", "printerSettings1.bin", "ps", XC12_REL_WORKSHEET, "rId1"),
        part("xl/drawings", "drawing1.xml", "drawing", XC12_REL_WORKSHEET, "rId1"),
        part("xl/tables", "table1.xml", XC12_REL_TABLE, XC12_REL_WORKSHEET, "rId1"),
        part("customXml", "item1.xml", "custom", "", ""),
        part("xl", "connections.xml", "conn", XC12_REL_OFFICEDOC, "rId1"),
        part("xl/drawings", "drawing9.xml", "drawing", XC12_REL_WORKSHEET, "rId9"),
    };
    TXc12PackagePart external = part("", "http://x", "hyperlink", "", "");
    external.Internal = false;
    pkg->Parts.push_back(external);
    // The file data takes ownership on the next line; this plain pointer is kept only to read the
    // counter after Clear.
    TFakePackage* raw = pkg.get();
    fd.SetPackage(std::move(pkg));
    // Sheet ids must be registered before the parts are collected. rId9 is left out on purpose, so
    // its drawing causes the one warning and falls back to the root list instead of being lost.
    fd.AddSheetId("rId1");
    TMemoryLogAppender log;
    log.Level = LOG_WARN;
    TLog::GetGlobalLogger()->AddAppender(&log);
    fd.CollectUnreadParts();
    // The appender is a local object, so it has to leave the global logger before this function
    // returns.
    TLog::GetGlobalLogger()->RemoveAppender(&log);
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_NE(log.Lines[0].find("Unknown OPC sheet id \"rId9\""), std::string::npos) << log.Lines[0];
    const TXLSSavedFileDataSheet* sheet = fd.SheetParts("rId1");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->Other.Count(), 1);
    EXPECT_EQ(sheet->Other.GetItems(0).Target, "xl/drawings/drawing1.xml");
    ASSERT_EQ(sheet->Tables.Count(), 1);
    ASSERT_EQ(fd.WorkbookParts().Count(), 1);
    EXPECT_EQ(fd.WorkbookParts().GetItems(0).Target, "xl/connections.xml");
    ASSERT_EQ(fd.RootParts().Count(), 2); // the custom part and the orphaned drawing
    EXPECT_EQ(fd.RootParts().GetItems(1).Target, "xl/drawings/drawing9.xml");

    // Emptied first, so that the text checked below can only have been written by Clear.
    fd.CoreProperties.clear();
    fd.Clear();
    EXPECT_EQ(raw->Cleared, 1);
    EXPECT_EQ(fd.RootParts().Count(), 0);
    EXPECT_EQ(fd.SheetParts("rId1"), nullptr);
    EXPECT_NE(fd.CoreProperties.find("2000-01-01T12:00:00Z</dcterms:created>"), std::string::npos);
    EXPECT_NE(fd.CoreProperties.find("<dc:creator></dc:creator>"), std::string::npos);

    TXLSPivotCacheDefinitions caches;
    caches.Add()->CacheId = 4;
    TXLSPivotTables pivots;
    // With no cache of that id the pivot table is still added, but with a null Cache and no use
    // counted. A match links the two and raises the count of the cache by one.
    EXPECT_EQ(pivots.AddForCache(caches, 5)->Cache, nullptr);
    EXPECT_EQ(caches.GetItems(0)->UseCount, 0);
    EXPECT_EQ(pivots.AddForCache(caches, 4)->Cache, caches.GetItems(0));
    EXPECT_EQ(caches.GetItems(0)->UseCount, 1);
}

} // namespace
