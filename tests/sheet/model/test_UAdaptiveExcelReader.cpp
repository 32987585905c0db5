// The row reader over real packages: sheet choice by name, "ALL" mode across
// header-only and empty sheets, positions, errors, and the backend fallback.
#include "support/CorpusDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <fstream>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "core/ULog.h"
#include "sheet/model/Grivet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/model/UAdaptiveExcelReader.h"
#include "sheet/model/UAdoExcelObject.h"
#include "sheet/model/UAdoExcelUtil.h"
#include "sheet/model/UNativeExcelObject.h"
#include "support/XlsxBookReader.h"
#include "sheet/xlsx/XlsxFixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(SL2_TEST_DATA_DIR) + "/source/";

class ExcelReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::EnUS());
        Home = fs::temp_directory_path() / ("sl2_source_" + std::to_string(::getpid()));
        fs::create_directories(Home);
        setenv("XDG_CONFIG_HOME", Home.c_str(), 1);
        setenv("HOME", Home.c_str(), 1);
        RegisterXlsxBookReader();
        TGrivet5::ClearCache();
    }
    void TearDown() override { fs::remove_all(Home); }

    // Every row the reader delivers, columns joined with "|".
    static std::vector<std::string> Rows(TAdaptiveExcelReader& r)
    {
        std::vector<std::string> rows;
        if (r.GetRowCount() > 0)
            r.GotoIndex(1);
        for (int guard = 0; r.HasRow() && guard < 100; ++guard) {
            std::string line;
            for (int c = 0; c < r.GetFieldCount(); ++c)
                line += (c ? "|" : "") + std::string(r.GetFieldValue(c));
            rows.push_back(line);
            r.Next();
        }
        return rows;
    }
    fs::path Home;
};

} // namespace

TEST_F(ExcelReader, AllSheetsSkipHeaderOnlyAndEmptySheets)
{
    TAdaptiveExcelReader r;
    r.SetFileName(kData + "four_sheets.xlsx");
    r.SetSheetName("ALL");
    r.SetHeader(true);
    r.Open();
    // D has no cell and is dropped; A, B and C keep a header row each.
    EXPECT_EQ(r.GetSheetNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(r.GetRowCount(), 6);
    EXPECT_EQ(r.GetFieldName(1), "Name");
    const std::vector<std::string> want = {"1|a1|1.5", "2|a2|3", "3|a3|4.5", "4|a4|6", "11|c2|2.25", "12|c3|3.5"};
    EXPECT_EQ(Rows(r), want);
    r.GotoIndex(6);
    EXPECT_EQ(r.GetFieldValue(1), "c3");
    EXPECT_EQ(r.GetPositionText(), " Sheet C Row 3");
    r.GotoIndex(5);
    EXPECT_EQ(r.GetFieldValue(1), "c2");
    EXPECT_EQ(r.GetSheetName(), "A"); // a later Open without a new name reads the first sheet alone

    // Without a header every row is data, B's header included.
    r.SetSheetName("all");
    r.SetHeader(false);
    r.Open();
    EXPECT_EQ(r.GetRowCount(), 9);
    EXPECT_EQ(Rows(r).size(), 9u);
}

TEST_F(ExcelReader, LaterNarrowSheetIsReadToItsEnd)
{
    // Without a header row the sheets are read by position: the narrow
    // sheet's missing column reads as empty, said once in the command line's log.
    TAdaptiveExcelReader r;
    r.SetFileName(kData + "narrow.xlsx");
    r.SetSheetName("ALL");
    r.SetHeader(false);
    TMemoryLogAppender log;
    TLog::GetLogger("cmdline")->AddAppender(&log);
    r.Open();
    EXPECT_EQ(Rows(r), (std::vector<std::string>{"ID|Name|Amount", "1|w|2", "ID|Name|", "2|n2|", "3|n3|"}));
    r.Open();
    Rows(r); // a second walk of the same reader says it no more
    TLog::GetLogger("cmdline")->RemoveAppender(&log);
    const std::string text = log.GetText();
    EXPECT_NE(text.find("Sheet Narrow of " + kData + "narrow.xlsx has 2 columns, fewer than the 3 of the first sheet"),
              std::string::npos) << text;
    EXPECT_EQ(text.find("Sheet Narrow", text.find("Sheet Narrow") + 1), std::string::npos) << text;

    // With a header row it lacks the first sheet's column "Amount" by name.
    r.SetSheetName("ALL");
    r.SetHeader(true);
    r.Open();
    EXPECT_EQ(Rows(r), (std::vector<std::string>{"1|w|2", "2|n2|", "3|n3|"}));
    std::vector<std::string> warnings;
    for (const TSourceWarning& w : r.GetLoadWarnings())
        if (w.Columns)
            warnings.push_back(w.Text);
    EXPECT_EQ(warnings, std::vector<std::string>{"The workbook " + kData + "narrow.xlsx, sheet Narrow, lacks the mapped "
                                                 "columns \"Amount\"; their fields are left empty"});
}

// "ALL" with a header row finds a later sheet's columns by name (trimmed,
// ignoring case), as a folder session finds a workbook's: its own order does
// not matter, a column it lacks reads as empty, a column of its own is not
// read. Each difference is a column warning, a missing column only when it
// is read; a row with values only in a column not read is no empty row.
TEST_F(ExcelReader, AllSheetsFindALaterSheetsColumnsByName)
{
    const std::string book = kData + "reordered.xlsx";
    const std::string extra = "The workbook " + book + ", sheet Second, has columns the field map was not made from: "
                                                       "\"Extra\"; their cells are not imported";
    const std::string lacks = "The workbook " + book + ", sheet Second, lacks the mapped columns \"Name\"; their "
                                                       "fields are left empty";
    struct TCase {
        const char* Name;
        std::vector<int32_t> Read;
        std::vector<std::string> Warnings;
    } cases[] = {
        {"every column read", {}, {extra, lacks}},
        {"Name not read", {0, 2}, {extra}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAdaptiveExcelReader r;
        r.SetFileName(book);
        r.SetSheetName("ALL");
        r.SetHeader(true);
        r.SetReadColumns(c.Read);
        r.Open();
        std::vector<std::string> warnings;
        for (const TSourceWarning& w : r.GetLoadWarnings())
            if (w.Columns)
                warnings.push_back(w.Text);
        EXPECT_EQ(warnings, c.Warnings);
        r.GotoIndex(1);
        std::vector<std::string> rows;
        std::vector<bool> empty;
        while (r.HasRow()) {
            std::string line;
            for (int col = 0; col < r.GetFieldCount(); ++col)
                line += (col ? "|" : "") + std::string(r.GetFieldValue(col));
            rows.push_back(line);
            empty.push_back(r.SourceRowEmpty());
            r.Next();
        }
        EXPECT_EQ(rows, (std::vector<std::string>{"1|a|1.5", "2||2.5", "||"}));
        EXPECT_EQ(empty, (std::vector<bool>{false, false, false}));
    }
}

TEST_F(ExcelReader, SheetNamesResolve)
{
    struct TCase { const char* Asked; const char* Read; int64_t Rows; };
    const TCase cases[] = {
        {"C", "C", 2}, {"c", "C", 2}, {"C$", "C", 2}, {"", "A", 4}, {"B", "B", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Asked);
        TAdaptiveExcelReader r;
        r.SetFileName(kData + "four_sheets.xlsx");
        r.SetSheetName(c.Asked);
        r.SetHeader(true);
        r.Open();
        EXPECT_EQ(r.GetSheetName(), c.Read);
        EXPECT_EQ(r.GetRowCount(), c.Rows);
        EXPECT_FALSE(r.IsAllSheets());
        // Names are those of the sheet chosen at Open, not of the first sheet.
        EXPECT_EQ(r.GetFieldName(0), "ID");
    }
    TAdaptiveExcelReader r;
    r.SetFileName(kData + "four_sheets.xlsx");
    r.SetSheetName("Nope");
    try {
        r.Open();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "No Sheet \"Nope\" in " + kData + "four_sheets.xlsx");
    }
    r.SetSheetName("C");
    r.SetHeader(true);
    r.Open();
    EXPECT_NO_THROW(r.GotoIndex(2));
    try {
        r.GotoIndex(3);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Index out range. Index: 3, Total: 2");
    }
}

TEST_F(ExcelReader, ContentDecidesAndFailuresAreClear)
{
    // An xlsx package under an .xls name is read.
    TAdaptiveExcelReader r;
    r.SetFileName(kData + "book.xls");
    r.SetSheetName("A");
    r.Open();
    EXPECT_EQ(r.GetRowCount(), 5);

    // A missing file where no Office driver is registered: the native
    // reader's text alone, without the driver manager's "can't open lib".
    TAdaptiveExcelReader m;
    const std::string missing = (Home / "missing.xlsx").string();
    try {
        m.LoadFile(missing);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Can not read file \"" + missing + "\" as Excel file: ", 0), 0u) << text;
        EXPECT_EQ(text.find("\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("Excel Driver"), std::string::npos) << text;
    }

    // Text fails with what it is; a BIFF stream cut after its first records with what
    // is wrong with it.
    const fs::path csv = Home / "table.xls";
    { std::ofstream(csv) << "a,b\n1,2\n"; }
    const fs::path biff = Home / "old.xls";
    { std::ofstream(biff, std::ios::binary) << std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8) << std::string(16, '\0'); }
    struct TCase { fs::path File; const char* Cause; };
    const fs::path encrypted = std::string(SL2_TEST_DATA_DIR) + "/xls/cfb_encrypted_package.xlsx";
    for (const TCase& c : {TCase{csv, "neither a ZIP package"}, TCase{biff, "the file is truncated"},
                           TCase{encrypted, "The file is an encrypted workbook package"}}) {
        SCOPED_TRACE(c.File.string());
        TNativeExcelObject n;
        try {
            n.LoadWorkbook(c.File.string());
            FAIL() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Cause), std::string::npos) << e.what();
        }
    }

    // An .xls saved under an .xlsx name is read as .xls; after a truncated .xls has
    // failed, the same reader loads the next good file.
    const fs::path book = Home / "book.xlsx";
    fs::copy_file(std::string(SL2_TEST_DATA_DIR) + "/xls/lo_plain.xls", book, fs::copy_options::overwrite_existing);
    TAdaptiveExcelReader x;
    try {
        x.LoadFile(biff.string());
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("the file is truncated"), std::string::npos) << e.what();
    }
    x.SetFileName(book.string());
    x.SetSheetName("Data");
    x.Open();
    EXPECT_EQ(x.GetRowCount(), 200);
    EXPECT_EQ(x.GetNative().GetWorkbook().GetVersion(), xvExcel97);
}

TEST(ExcelBackends, ConnectionStringsAndProviderSheetRules)
{
    struct TCase { const char* File; const char* Provider; const char* Props; };
    const TCase cases[] = {
        {"Book.XLSX", "Microsoft.ACE.OLEDB.12.0", "Excel 12.0 Xml;HDR=NO;IMEX=1"},
        {"b.xlsb", "Microsoft.ACE.OLEDB.12.0", "Excel 12.0;HDR=NO;IMEX=1"},
        {"b.xlsm", "Microsoft.ACE.OLEDB.12.0", "Excel 12.0 Macro;HDR=NO;IMEX=1"},
        {"book.xls", "Microsoft.Jet.OLEDB.4.0", "Excel 8.0;HDR=NO;IMEX=1"},
        {"book.csv", "Microsoft.Jet.OLEDB.4.0", "Excel 8.0;HDR=NO;IMEX=1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        EXPECT_EQ(BuildExcelConnectionString(c.File),
                  std::string("Provider=") + c.Provider + ";Data Source=" + c.File + ";Extended Properties=\"" + c.Props + "\"");
    }
    struct TFilter { std::vector<std::string> Listed, Kept; };
    for (const TFilter& f : {TFilter{{"Data$", "Data$_"}, {"Data$"}}, TFilter{{"Data", "Data$"}, {"Data"}},
                             TFilter{{"A$", "B$"}, {"A$", "B$"}}}) {
        TAdoExcelObject ado;
        ado.ListedTables = f.Listed;
        ado.LoadSheetNames();
        ado.FilterSheetNames();
        EXPECT_EQ(ado.SheetNames, f.Kept);
    }
    // First sheet without rows goes; a later one of 2 rows and no more columns
    // than the first goes, one of 3 rows stays.
    TAdoExcelObject ado;
    ado.SheetNames = {"Empty$", "First$", "Two$", "Three$"};
    ado.RowCounts = {0, 5, 2, 3};
    ado.FieldNames = {{}, {"a", "b"}, {"a"}, {"a"}};
    EXPECT_TRUE(ado.IsSheetToDrop(0));
    ado.SheetNames.erase(ado.SheetNames.begin());
    ado.RowCounts.erase(ado.RowCounts.begin());
    ado.FieldNames.erase(ado.FieldNames.begin());
    EXPECT_FALSE(ado.IsSheetToDrop(0));
    EXPECT_TRUE(ado.IsSheetToDrop(1));
    EXPECT_FALSE(ado.IsSheetToDrop(2));
}

TEST_F(ExcelReader, NativeChosenWithoutExcelPathAndHeaderGuess)
{
    EXPECT_FALSE(TAdaptiveExcelReader::ChooseExcelBackend());
    TExcelObject* s = nullptr;
    TNativeExcelObject n;
    n.SheetNames = {"S"};
    s = &n;
    struct TCase { std::vector<std::string> Names; bool Guess; };
    for (const TCase& c : {TCase{{"CUSTOMER_ID"}, true}, TCase{{"x", "Name"}, true}, TCase{{"BirthDate"}, true},
                           TCase{{"IDENTITY"}, false}, TCase{{}, false}}) {
        n.FieldNames = {c.Names};
        EXPECT_EQ(s->GuessHeaderRow(), c.Guess) << (c.Names.empty() ? "" : c.Names[0]);
    }
}

TEST_F(ExcelReader, DefinedNamesCompileAndTheWorkbookLoads)
{
    TGrivet5 g;
    g.LoadFromFile(kData + "narrow.xlsx");
    ASSERT_EQ(g.GetNames().Items.size(), 1u);
    EXPECT_EQ(g.GetNames().Items[0].Name, "Amounts");
    EXPECT_TRUE(g.GetNames().Items[0].Compiled);
    EXPECT_EQ(g.GetNames().Items[0].Kind, 2); // one area of one sheet
    EXPECT_EQ(g.GetErrors().WarningCount(), 0);
    EXPECT_EQ(g.GetCount(), 2);
    // The sheets are views of the loaded container's worksheets.
    TXc12Manager* book = g.GetBook();
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->Filename, kData + "narrow.xlsx");
    EXPECT_EQ(book->GetVersion(), xvExcel2007);
    ASSERT_EQ(book->GetWorksheets()->Count(), 2);
    EXPECT_EQ(g.GetItems(1)->GetCells(), book->GetWorksheets()->GetItems(1)->GetCells());
    EXPECT_EQ(book->GetWorkbook()->DefinedNames.Count(), 1);
    EXPECT_TRUE(g.GetLoadWarnings().empty());
}

namespace {

// A summary listing sheets the way the provider names them, with "$".
class TListedSummary : public TExcelObject {
public:
    void Open() override {}
    bool IsSheetToDrop(int32_t) override { return false; }
    void LoadSheetNames() override { SheetNames = {"Sheet1$", "Data", "Third$"}; }
    int32_t GetRowCount(int32_t) override { return 4; }
    std::vector<std::string> GetFieldNames(int32_t) override { return {"a", "b"}; }
    void SelectSheet(int32_t index) override { CurrentSheetIndex = index; }
    void OpenCurrentSheet() override {}
    void CloseCurrentSheet() override {}
    std::string GetCellString(int32_t, int32_t) override { return {}; }
    void GetCellFormattedString(int32_t, int32_t, std::string& text) override { text.clear(); }
};

class TListedReader : public TExcelReader {
public:
    TListedReader()
    {
        OwnedSummary = std::make_unique<TListedSummary>();
        Summary = OwnedSummary.get();
        Summary->LoadWorkbook("listed.xlsx");
        FileName = "listed.xlsx";
    }
    int32_t Index() const { return SheetIndex; }
};

} // namespace

TEST(ExcelReaderNames, DollarSpellingsCaseAndAllMode)
{
    struct TCase { const char* Asked; int Index; bool All; };
    const TCase cases[] = {
        {"Sheet1", 0, false}, {"sheet1$", 0, false}, {"Data$", 1, false}, {"DATA", 1, false},
        {"third", 2, false},  {"", 0, false},        {"all", 0, true},    {"All", 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Asked);
        TListedReader r;
        r.SelectSheetByName(c.Asked);
        EXPECT_EQ(r.Index(), c.Index);
        EXPECT_EQ(r.IsAllSheets(), c.All);
    }
    TListedReader r;
    r.SetHeader(true);
    r.SelectSheetByName("Sheet1");
    r.GotoIndex(2);
    EXPECT_EQ(r.GetPositionText(), " Sheet Sheet1 Row 3"); // the "$" is not shown
    EXPECT_THROW(r.SelectSheetByName("Sheet9"), std::runtime_error);
}

namespace {

// A provider that answers from tables in memory and records what it was asked.
class TFakeProvider : public TExcelProviderSession {
public:
    std::vector<std::string>* Asked = nullptr;
    std::map<std::string, std::vector<std::vector<std::string>>> Sheets;
    std::vector<std::vector<std::string>> Open;
    void Connect(const std::string& cs) override { Asked->push_back(cs); }
    void Disconnect() override {}
    std::vector<std::pair<std::string, std::string>> ListTables() override
    {
        return {{"Data$", "TABLE"}, {"Data$_", "TABLE"}, {"Names", "VIEW"}, {"Two$", "TABLE"}};
    }
    const std::vector<std::vector<std::string>>& Of(const std::string& sql)
    {
        Asked->push_back(sql);
        return Sheets.at(sql.substr(sql.find('[') + 1, sql.find(']') - sql.find('[') - 1));
    }
    int32_t QueryInteger(const std::string& sql) override { return int32_t(Of(sql).size()); }
    std::vector<std::string> QueryFirstRecord(const std::string& sql) override { return Of(sql).at(0); }
    void OpenRecords(const std::string& sql) override { Open = Of(sql); }
    void CloseRecords() override { Open.clear(); }
    std::string RecordText(int32_t record, int32_t field) override { return Open.at(size_t(record - 1)).at(size_t(field)); }
};

} // namespace

TEST_F(ExcelReader, ProviderReadsWhenTheNativeReaderCannot)
{
    // A text file under an .xls name: the native reader refuses it, the
    // provider (here one in memory) is tried and serves the sheet.
    const fs::path file = Home / "export.xls";
    { std::ofstream(file) << "ID,Name\n"; }
    std::vector<std::string> asked;
    RegisterExcelProvider([&asked] {
        auto p = std::make_unique<TFakeProvider>();
        p->Asked = &asked;
        p->Sheets["Data$"] = {{"ID", "Name"}, {"1", "x"}, {"2", "y"}};
        p->Sheets["Data$_"] = {{"ID", "Name"}};
        p->Sheets["Two$"] = {{"ID"}, {"9"}};
        return p;
    });
    // Without its ODBC driver the provider is never asked.
    RegisterExcelDriverCheck([](const std::string&) { return false; });
    {
        TAdaptiveExcelReader none;
        none.SetFileName(file.string());
        EXPECT_THROW(none.Open(), std::runtime_error);
        EXPECT_TRUE(asked.empty());
    }
    std::vector<std::string> checked;
    RegisterExcelDriverCheck([&checked](const std::string& driver) {
        checked.push_back(driver);
        return true;
    });
    TAdaptiveExcelReader r;
    r.SetFileName(file.string());
    r.SetSheetName("Data");
    r.SetHeader(true);
    r.Open();
    EXPECT_EQ(r.GetSheetNames(), std::vector<std::string>{"Data$"}); // the view, Data$_ and the short Two$ go
    EXPECT_EQ(Rows(r), (std::vector<std::string>{"1|x", "2|y"}));
    EXPECT_EQ(r.GetPositionText(), " Sheet Data Row 4");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "Driver={Microsoft Excel Driver (*.xls)};DBQ=" + file.string() + ";FirstRowHasNames=0;ReadOnly=1;");
    for (const char* sql : {"select count(1) from [Data$]", "select top 1 * from [Data$]", "select * from [Data$]"})
        EXPECT_NE(std::find(asked.begin(), asked.end(), sql), asked.end()) << sql;
    ASSERT_FALSE(checked.empty());
    EXPECT_EQ(checked.front(), "Microsoft Excel Driver (*.xls)");
    RegisterExcelDriverCheck(IsOdbcDriverRegistered);
    RegisterExcelProvider(nullptr);
}

TEST_F(ExcelReader, ProviderWithoutItsDriverFailsWithTheDriverManagersText)
{
    TAdoExcelObject ado;
    try {
        ado.LoadWorkbook("/nowhere/book.xlsx");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Can not open the workbook through ODBC"), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - std::string(". Excel file: /nowhere/book.xlsx").size()),
                  ". Excel file: /nowhere/book.xlsx");
    }
}

TEST_F(ExcelReader, PackageWithBackslashPartNamesIsRead)
{
    // Written by a Windows tool: "xl\workbook.xml", "_rels\.rels" and a
    // lower-case "[content_types].xml".
    SL2_REQUIRE_CORPUS_FILE("fidelity/poi_49609.xlsx");
    const std::string file = sl2test::CorpusDir() + "/fidelity/poi_49609.xlsx";
    TGrivet5 g;
    g.LoadFromFile(file);
    ASSERT_EQ(g.GetCount(), 2);
    TXLSWorksheet* s = g.GetItems(0);
    EXPECT_EQ(s->GetName(), "FAM");
    EXPECT_EQ(g.GetItems(1)->GetName(), "VIC");
    std::string text;
    s->GetAsFmtString(1, 0, text);
    EXPECT_EQ(text, "Cycle");
    s->GetAsFmtString(2, 1, text);
    EXPECT_EQ(text, "11698.24");
}

// Sheet names are matched as the spreadsheet matches them, without regard to
// letter case, non-ASCII letters included; two sheets whose names differ only
// in case are one name to a lookup, which is refused with the reason rather
// than reading the first of them. "ALL" reads each twin's own cells.
TEST_F(ExcelReader, SheetNamesDifferingOnlyInCase)
{
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto rels = [](const std::string& items) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
               "</Relationships>";
    };
    auto sheet = [&](const std::string& value) {
        return "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c></row>"
               "<row r=\"2\"><c r=\"A2\"><v>" + value + "</v></c></row></sheetData></worksheet>";
    };
    std::string sheets, wbRels;
    const std::vector<std::pair<std::string, std::string>> books = {
        {"Data", "1"}, {"DATA", "2"}, {"\xC3\x84rger", "3"}, {"\xCE\xA3igma", "4"}, {"\xCF\x83IGMA", "5"}};
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>")},
    };
    for (size_t i = 0; i < books.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        sheets += "<sheet name=\"" + books[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        wbRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "worksheet\" Target=\"s" + n + ".xml\"/>";
        parts.push_back({"xl/s" + n + ".xml", sheet(books[i].second)});
    }
    parts.push_back({"xl/workbook.xml", "<workbook " + ns + "><sheets>" + sheets + "</sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels(wbRels)});
    const std::string file = (Home / "twins.xlsx").string();
    std::ofstream(file, std::ios::binary) << xlsxtest::StoredPackage(parts);

    const struct {
        const char* Asked;
        const char* Read;  // nullptr: refused
        const char* Value;
    } cases[] = {
        {"Data", nullptr, nullptr},
        {"DATA", nullptr, nullptr},
        {"data$", nullptr, nullptr},
        {"\xC3\xA4RGER", "\xC3\x84rger", "3"}, // Ä and ä are one letter in two cases
        {"SIGMA", nullptr, nullptr},           // Σ and σ too: "Σigma" and "σIGMA" are twins
        {"\xCF\x83igma", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Asked);
        TAdaptiveExcelReader r;
        r.SetFileName(file);
        r.SetSheetName(c.Asked);
        r.SetHeader(true);
        if (!c.Read) {
            try {
                r.Open();
                ADD_FAILURE() << "read " << r.GetSheetName();
            } catch (const std::exception& e) {
                const std::string what = e.what();
                if (std::string(c.Asked) == "SIGMA") {
                    EXPECT_EQ(what, "No Sheet \"SIGMA\" in " + file); // Latin S is no Greek letter
                    continue;
                }
                EXPECT_NE(what.find("Sheet \"" + std::string(c.Asked) + "\" names 2 sheets of " + file), std::string::npos)
                    << what;
                EXPECT_NE(what.find("whose names are the same but for letter case: which one is meant can not be told"),
                          std::string::npos)
                    << what;
            }
            continue;
        }
        r.Open();
        EXPECT_EQ(r.GetSheetName(), c.Read);
        EXPECT_EQ(Rows(r), std::vector<std::string>{c.Value});
    }
    const std::string data = "Sheet \"DATA\" names 2 sheets of " + file + ", \"Data\" and \"DATA\", whose names "
                             "are the same but for letter case: which one is meant can not be told";
    TAdaptiveExcelReader r;
    r.SetFileName(file);
    r.SetSheetName("DATA");
    try {
        r.Open();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), data);
    }
    // Every sheet with its own rows, the twins included.
    r.SetSheetName("ALL");
    r.SetHeader(true);
    r.Open();
    EXPECT_EQ(Rows(r), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

// The same lookup serves the xls reader: a BIFF8 stream whose sheet list
// names "Data" and "DATA" (built here) refuses Sheet=DATA, and "ALL" reads
// each sheet's own cells.
TEST_F(ExcelReader, XlsSheetNamesDifferingOnlyInCase)
{
    auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](uint32_t v) { return u16(uint16_t(v)) + u16(uint16_t(v >> 16)); };
    auto rec = [&](uint16_t id, const std::string& data) { return u16(id) + u16(uint16_t(data.size())) + data; };
    auto bof = [&](uint16_t type) { return rec(0x0809, u16(0x0600) + u16(type) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(6)); };
    auto number = [&](uint16_t row, double v) {
        std::string d(8, '\0');
        std::memcpy(d.data(), &v, 8);
        return rec(0x0203, u16(row) + u16(0) + u16(0) + d);
    };
    auto boundSheet = [&](const std::string& name, uint32_t at) {
        return rec(0x0085, u32(at) + char(0) + char(0) + char(name.size()) + '\0' + name);
    };
    const std::vector<std::string> names = {"Data", "DATA"};
    const std::vector<std::string> bodies = {number(0, 1), number(0, 2) + number(1, 3)};
    size_t at = bof(0x0005).size() + rec(0x000A, "").size();
    for (const auto& n : names)
        at += boundSheet(n, 0).size();
    std::string stream = bof(0x0005);
    for (size_t i = 0; i < names.size(); ++i) {
        stream += boundSheet(names[i], uint32_t(at));
        at += bof(0x0010).size() + bodies[i].size() + rec(0x000A, "").size();
    }
    stream += rec(0x000A, "");
    for (const auto& b : bodies)
        stream += bof(0x0010) + b + rec(0x000A, "");
    const std::string file = (Home / "twins.xls").string();
    std::ofstream(file, std::ios::binary) << stream;

    TAdaptiveExcelReader r;
    r.SetFileName(file);
    r.SetHeader(false);
    r.SetSheetName("DATA");
    try {
        r.Open();
        ADD_FAILURE() << "read " << r.GetSheetName();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Sheet \"DATA\" names 2 sheets of " + file +
                                             ", \"Data\" and \"DATA\", whose names are the same but for letter case: which "
                                             "one is meant can not be told");
    }
    r.SetSheetName("ALL");
    r.Open();
    EXPECT_EQ(Rows(r), (std::vector<std::string>{"1", "2", "3"}));
    // The reader's warning calls them twins, not one name given twice.
    std::string warnings;
    for (const TSourceWarning& w : r.GetLoadWarnings())
        warnings += w.Text + "\n";
    EXPECT_NE(warnings.find("Sheet names \"Data\" and \"DATA\" in the sheet list differ only in letter case"),
              std::string::npos)
        << warnings;
    EXPECT_EQ(warnings.find("given twice"), std::string::npos) << warnings;
}

namespace {

// A BIFF8 stream whose sheet list names the given sheets, each with the
// header "ID" in A1 and the numbers below it; a sheet without numbers has no
// cell at all.
std::string BiffSheets(const std::vector<std::pair<std::string, std::vector<double>>>& sheets)
{
    auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](uint32_t v) { return u16(uint16_t(v)) + u16(uint16_t(v >> 16)); };
    auto rec = [&](uint16_t id, const std::string& data) { return u16(id) + u16(uint16_t(data.size())) + data; };
    auto bof = [&](uint16_t type) { return rec(0x0809, u16(0x0600) + u16(type) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(6)); };
    auto boundSheet = [&](const std::string& name, uint32_t at) {
        return rec(0x0085, u32(at) + char(0) + char(0) + char(name.size()) + '\0' + name);
    };
    std::vector<std::string> bodies;
    for (const auto& [name, values] : sheets) {
        std::string body = values.empty() ? std::string() : rec(0x0204, u16(0) + u16(0) + u16(0) + u16(2) + '\0' + "ID");
        for (size_t i = 0; i < values.size(); ++i) {
            std::string d(8, '\0');
            std::memcpy(d.data(), &values[i], 8);
            body += rec(0x0203, u16(uint16_t(i + 1)) + u16(0) + u16(0) + d);
        }
        bodies.push_back(body);
    }
    size_t at = bof(0x0005).size() + rec(0x000A, "").size();
    for (const auto& s : sheets)
        at += boundSheet(s.first, 0).size();
    std::string stream = bof(0x0005);
    for (size_t i = 0; i < sheets.size(); ++i) {
        stream += boundSheet(sheets[i].first, uint32_t(at));
        at += bof(0x0010).size() + bodies[i].size() + rec(0x000A, "").size();
    }
    stream += rec(0x000A, "");
    for (const auto& b : bodies)
        stream += bof(0x0010) + b + rec(0x000A, "");
    return stream;
}

// The same as a package: every sheet's name as given, each its own part.
std::string XlsxSheets(const std::vector<std::pair<std::string, std::vector<double>>>& books)
{
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto rels = [](const std::string& items) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
               "</Relationships>";
    };
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>")},
    };
    std::string sheets, wbRels;
    for (size_t i = 0; i < books.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        sheets += "<sheet name=\"" + books[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        wbRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "worksheet\" Target=\"s" + n + ".xml\"/>";
        std::string data =
            books[i].second.empty() ? "" : "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c></row>";
        for (size_t r = 0; r < books[i].second.size(); ++r) {
            char v[32];
            std::snprintf(v, sizeof v, "%g", books[i].second[r]);
            const std::string row = std::to_string(r + 2);
            data += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><v>" + v + "</v></c></row>";
        }
        parts.push_back({"xl/s" + n + ".xml", "<worksheet " + ns + "><sheetData>" + data + "</sheetData></worksheet>"});
    }
    parts.push_back({"xl/workbook.xml", "<workbook " + ns + "><sheets>" + sheets + "</sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels(wbRels)});
    return xlsxtest::StoredPackage(parts);
}

} // namespace

// Two sheets of one name (Data with IDs 1 to 5, Data with ID 9) are told
// apart by their place, never by the name: the first sheet by place (no sheet
// name, the first sheet chosen for a folder's workbook) reads its own five
// rows, also when it is opened again; naming the sheet, in any letter case,
// is refused with the reason; "ALL" reads every sheet's rows. The same for
// xls and xlsx.
TEST_F(ExcelReader, TwoSheetsOfOneNameAreToldApartByTheirPlace)
{
    const std::vector<std::pair<std::string, std::vector<double>>> sheets = {{"Data", {1, 2, 3, 4, 5}}, {"Data", {9}}};
    for (const char* kind : {"xls", "xlsx"}) {
        SCOPED_TRACE(kind);
        const std::string file = (Home / (std::string("same.") + kind)).string();
        std::ofstream(file, std::ios::binary) << (std::string(kind) == "xls" ? BiffSheets(sheets) : XlsxSheets(sheets));
        const std::vector<std::string> first = {"1", "2", "3", "4", "5"};

        TAdaptiveExcelReader r;
        r.SetFileName(file);
        r.SetHeader(true);
        r.SetSheetName("");
        r.Open();
        EXPECT_EQ(r.GetSheetNames(), (std::vector<std::string>{"Data", "Data"}));
        EXPECT_EQ(r.GetSheetName(), "Data");
        EXPECT_EQ(r.GetRowCount(), 5);
        EXPECT_EQ(Rows(r), first);
        r.Open(); // again, as the run does after the samples: by its place, not by its name
        EXPECT_EQ(Rows(r), first);

        TAdaptiveExcelReader f;
        f.SetFileName(file);
        f.SetHeader(true);
        f.SelectFirstSheet();
        EXPECT_TRUE(f.HasSheet("data"));
        f.Open();
        EXPECT_EQ(Rows(f), first);

        for (const char* asked : {"Data", "DATA", "data$"}) {
            SCOPED_TRACE(asked);
            TAdaptiveExcelReader n;
            n.SetFileName(file);
            n.SetSheetName(asked);
            try {
                n.Open();
                ADD_FAILURE() << "read " << Rows(n).size() << " rows";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), "Sheet \"" + std::string(asked) + "\" names 2 sheets of " + file +
                                                     ", the workbook's sheets 1 and 2, each named \"Data\": which "
                                                     "one is meant can not be told");
            }
        }

        TAdaptiveExcelReader a;
        a.SetFileName(file);
        a.SetHeader(true);
        a.SetSheetName("ALL");
        a.Open();
        EXPECT_EQ(a.GetRowCount(), 6);
        EXPECT_EQ(Rows(a), (std::vector<std::string>{"1", "2", "3", "4", "5", "9"}));
    }
    // The refusal counts the workbook's sheets, an empty one the list leaves out too.
    const std::string file = (Home / "behind.xls").string();
    std::ofstream(file, std::ios::binary) << BiffSheets({{"Empty", {}}, {"Data", {1}}, {"Other", {2}}, {"Data", {3}}});
    TAdaptiveExcelReader r;
    r.SetFileName(file);
    r.SetSheetName("Data");
    try {
        r.Open();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Sheet \"Data\" names 2 sheets of " + file +
                                             ", the workbook's sheets 2 and 4, each named \"Data\": which one is meant "
                                             "can not be told");
    }
    EXPECT_EQ(r.GetSheetNames(), (std::vector<std::string>{"Data", "Other", "Data"}));
}
