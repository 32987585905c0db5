// Every .xls of the corpus read into the model and compared with the peers: the sheet
// list with the BOUNDSHEET records (struct) and with xlrd's worksheets, every cell with
// xlrd's (numbers bit for bit, texts, booleans, error codes; encrypted files through a
// decrypted copy). Files no peer reads are listed in the report; every file loads or
// fails with one clear error. The fixtures made by LibreOffice and Gnumeric (long and
// many shared strings over CONTINUE records, shared and array formulas) likewise.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/UWorkbookReaders.h"
#include "core/ULocale.h"
#include "engine/UDateFormatParser.h"
#include "sheet/model/Grivet5.h"
#include "sheet/model/XLSReaderRegistry5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/XlsTestUtil.h"
#include "support/TestCsvReader.h"

using namespace xlstest;

namespace {

bool Has(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

TEST(XLSReadCorpus, SheetsAndCellsEqualThePeers)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    const TRun run = Sh(Peer() + " corpus " + Quote(Xlsdump()) + " " + Quote(SL2_CORPUS_DIR));
    ASSERT_EQ(run.Code, 0);
    int files = 0, sameCells = 0, noPeer = 0, failedClearly = 0;
    for (const auto& line : SplitLines(run.Out)) {
        ++files;
        // Never a crash: a load either succeeds or exits with its one error.
        EXPECT_TRUE(Has(line, "\"ours_rc\": 0") || Has(line, "\"ours_rc\": 1")) << line;
        if (Has(line, "\"sheets\":")) {
            EXPECT_TRUE(Has(line, "\"sheets\": \"same\"")) << line;
        }
        if (Has(line, "\"xlrdsheets\":")) {
            EXPECT_TRUE(Has(line, "\"xlrdsheets\": \"same\"")) << line;
        }
        if (Has(line, "\"cells\":")) {
            EXPECT_TRUE(Has(line, "\"cells\": \"same\"")) << line;
            ++sameCells;
        }
        if (Has(line, "\"peer\":"))
            ++noPeer;
        if (Has(line, "\"ours\":"))
            ++failedClearly;
    }
    std::printf("corpus: %d files, %d with every cell as xlrd's, %d no peer reads, %d refused with an error\n", files,
                sameCells, noPeer, failedClearly);
    EXPECT_GT(sameCells, 250);
}

TEST(XLSReadCorpus, FixturesEqualThePeer)
{
    struct TCase {
        const char* File;
        const char* Password;
    };
    for (const TCase& c : {TCase{"lo_strings.xls", nullptr}, TCase{"lo_strings_pw.xls", "strings"},
                           TCase{"gn_strings7.xls", nullptr}, TCase{"gn_strings8.xls", nullptr},
                           TCase{"lo_plain.xls", nullptr}, TCase{"lo_pw1.xls", "x"}, TCase{"gn_biff7.xls", nullptr},
                           TCase{"gn_biff8.xls", nullptr}, TCase{"plain_biff2.xls", nullptr}}) {
        TTempDir dir;
        std::string peerFile = Fixture(c.File);
        std::string pw;
        if (c.Password) {
            peerFile = dir.Path + "/plain.xls";
            ASSERT_EQ(Sh(Peer() + " decrypt " + Quote(c.Password) + " " + Quote(Fixture(c.File)) + " " + Quote(peerFile)).Code, 0);
            pw = " --password " + Quote(c.Password);
        }
        const std::string ours = dir.Path + "/ours.jsonl", peer = dir.Path + "/peer.jsonl";
        ASSERT_EQ(Sh(Xlsdump() + " --cells" + pw + " " + Quote(Fixture(c.File)) + " > " + ours).Code, 0) << c.File;
        ASSERT_EQ(Sh(Peer() + " cells " + Quote(peerFile) + " > " + peer).Code, 0) << c.File;
        const TRun cmp = Sh(Peer() + " samecells " + ours + " " + peer + " 2>&1");
        EXPECT_EQ(cmp.Code, 0) << c.File << "\n" << cmp.Out;
        EXPECT_GT(SplitLines(ReadFile(ours)).size(), 0u) << c.File;
    }
}

// Every .xls of the robustness folder and every fuzz find, loaded in this process
// (under the sanitizers): success, or one error that says what is wrong.
TEST(XLSReadCorpus, DamagedFilesLoadOrFailClearly)
{
    std::vector<std::string> files;
    if (HaveCorpus())
        for (const auto& e : std::filesystem::directory_iterator(std::string(SL2_CORPUS_DIR) + "/robustness"))
            if (e.path().extension() == ".xls")
                files.push_back(e.path().string());
    // Fuzz finds, when any have been kept (git keeps no empty folder).
    const std::string finds = std::string(SL2_TEST_DATA_DIR) + "/xls/fuzz";
    if (std::filesystem::is_directory(finds))
        for (const auto& e : std::filesystem::directory_iterator(finds))
            files.push_back(e.path().string());
    int loaded = 0, refused = 0;
    for (const auto& f : files) {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        std::vector<std::string> warnings;
        try {
            LoadXlsWorkbook(f, nullptr, book, warnings);
            ++loaded;
        } catch (const std::runtime_error& e) {
            ++refused;
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("Can not read the workbook \"", 0), 0u) << f;
            EXPECT_GT(m.find('\n'), 0u) << f;
            EXPECT_EQ(book.GetWorksheets()->Count(), 0) << f << ": a failed load leaves the model empty";
        }
    }
    std::printf("damaged files: %d loaded, %d refused\n", loaded, refused);
}

TEST(XLSReadCorpus, RegisteredAsTheBiffReader)
{
    RegisterWorkbookReaders();
    TXLSBookReaderFn fn = FindBookReader(TXLSFileKind::Compound);
    ASSERT_TRUE(fn);
    TXLSErrorManager errors;
    TXc12Manager book(&errors);
    std::vector<std::string> warnings;
    fn(Fixture("gn_biff8.xls"), book, warnings);
    ASSERT_EQ(book.GetWorksheets()->Count(), 2);
    EXPECT_EQ(book.GetWorksheets()->GetItems(1)->Name, "Second");
    EXPECT_EQ(book.GetVersion(), xvExcel97);
    EXPECT_THROW(fn(Fixture("lo_pw1.xls"), book, warnings), std::runtime_error);
    EXPECT_EQ(book.GetWorksheets()->Count(), 0);
}


TEST(XLSReadCorpus, ComponentReadsBiffFromMemory)
{
    RegisterWorkbookReaders();
    TGrivet5 g;
    g.LoadFromStreamBIFF(ReadFile(Fixture("gn_biff8.xls")));
    ASSERT_EQ(g.GetCount(), 2);
    EXPECT_EQ(g.GetItems(1)->GetName(), "Second");
    EXPECT_EQ(g.GetVersion(), xvExcel97);
    // A bare BIFF stream, then a truncated compound file: a clear error, and the
    // same component reads the next good one.
    g.LoadFromStreamBIFF(ReadFile(Fixture("plain_biff8.xls")));
    EXPECT_EQ(g.GetCount(), 1);
    std::string cut = ReadFile(Fixture("lo_plain.xls"));
    cut.resize(cut.size() / 2);
    try {
        g.LoadFromStreamBIFF(cut);
        ADD_FAILURE() << "a truncated file loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Can not read the workbook \"(in memory)\"\n", 0), 0u) << e.what();
    }
    g.LoadFromStreamBIFF(ReadFile(Fixture("lo_plain.xls")));
    EXPECT_GE(g.GetCount(), 1);
}

// Counts of the peer script's closing line, "TOTAL key n key n ...".
int Total(const std::string& out, const std::string& key)
{
    for (const auto& line : SplitLines(out)) {
        if (line.rfind("TOTAL ", 0) != 0)
            continue;
        const size_t at = line.find(" " + key + " ");
        if (at != std::string::npos)
            return std::stoi(line.substr(at + key.size() + 2));
    }
    return -1;
}

TEST(XLSReadCorpus, LayoutEqualsOpenpyxlOnTheLibreOfficeFixture)
{
    const std::string script = "/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/xls/layout_peer.py";
    const TRun run = Sh(script + " openpyxl " + Quote(Xlsdump()) + " " + Quote(Fixture("lo_layout.xls")) + " " +
                        Quote(Fixture("lo_layout.xls.xlsx")));
    ASSERT_EQ(run.Code, 0) << run.Out;
    EXPECT_GT(Total(run.Out, "checked"), 20) << run.Out;
    EXPECT_EQ(Total(run.Out, "mismatches"), 0) << run.Out;
}

TEST(XLSReadCorpus, RowsColumnsAndPaletteEqualXlrd)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    const std::string script = "/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/xls/layout_peer.py";
    std::string folders;
    for (const char* f : {"fidelity", "dates", "biff2-5", "misc"})
        folders += " " + Quote(std::string(SL2_CORPUS_DIR) + "/" + f);
    const TRun run = Sh(script + " xlrd " + Quote(Xlsdump()) + folders);
    ASSERT_EQ(run.Code, 0) << run.Out;
    std::printf("%s", run.Out.substr(run.Out.find("TOTAL")).c_str());
    EXPECT_GT(Total(run.Out, "files"), 150);
    EXPECT_EQ(Total(run.Out, "mismatches"), 0) << run.Out.substr(0, 4000);
}


TEST(XLSReadCorpus, FormatsAndFontsEqualXlrd)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    std::string folders;
    for (const char* f : {"fidelity", "dates", "biff2-5", "misc", "formats"})
        folders += " " + Quote(std::string(SL2_CORPUS_DIR) + "/" + f);
    const TRun run = Sh("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/xls/styles_peer.py " + Quote(Xlsdump()) +
                        folders + " 2>/dev/null");
    ASSERT_EQ(run.Code, 0) << run.Out;
    const std::vector<std::string> lines = SplitLines(run.Out);
    ASSERT_FALSE(lines.empty());
    int files = 0, cells = 0, same = 0, fonts = 0, sameFonts = 0;
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "files %d, cells %d, same format %d (%*[^)]), fonts %d, same %d", &files,
                          &cells, &same, &fonts, &sameFonts),
              5)
        << lines.back();
    std::printf("%s\n", lines.back().c_str());
    EXPECT_GT(files, 200);
    EXPECT_EQ(same, cells) << run.Out.substr(0, 4000);
    EXPECT_EQ(sameFonts, fonts) << run.Out.substr(0, 4000);
}

// The 1904 workbooks (BIFF8 and BIFF5) and their 1900 twins store the same serials;
// each row's own text column (C) says which date the serial means in its file's
// date system, and the shown date cell (B, "yyyy-mm-dd") says the same: serial 1
// is 1904-01-02 in the 1904 files and 1900-01-01 in the 1900 ones.
TEST(XLSReadCorpus, DatesShowTheirFilesOwnDateSystem)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    RegisterWorkbookReaders();
    SetFormatSettings(TFormatSettings::EnUS());
    const struct {
        const char* File;
        const char* FirstDate; // serial 1
    } files[] = {
        {"sheetjs_1904_1904.xls", "1904-01-02"},
        {"sheetjs_1904_1904.biff5", "1904-01-02"},
        {"sheetjs_1904_1900.xls", "1900-01-01"},
        {"sheetjs_1904_1900.biff5", "1900-01-01"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.File);
        TGrivet5 book;
        book.LoadFromFile(std::string(SL2_CORPUS_DIR) + "/dates/" + f.File);
        ASSERT_GE(book.GetCount(), 1);
        TXLSWorksheet* s = book.GetItems(0);
        s->CalcDimensions();
        ASSERT_GE(s->GetLastRow(), 4);
        EXPECT_EQ(s->GetAsString(0, 0), "1");
        EXPECT_EQ(s->GetAsFmtString(1, 0), f.FirstDate);
        for (int32_t r = 0; r <= s->GetLastRow(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r + 1) + ", serial " + s->GetAsString(0, r));
            const std::string own = s->GetAsString(2, r);
            ASSERT_EQ(own.size(), 10u) << own;
            EXPECT_EQ(s->GetAsFmtString(1, r), own);
        }
    }
}

// The cells of other writers' books that showed one second more than a TIME
// column took carry the second they show beside the instant they hold: a
// BIFF5 .xls and an .xlsx.
TEST(XLSReadCorpus, DateCellsCarryTheSecondTheyShow)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    RegisterWorkbookReaders();
    SetFormatSettings(TFormatSettings::EnUS());
    struct TCase { const char* Book; const char* Sheet; int32_t Col, Row; const char* Text, *Held, *Shown; };
    const TCase cases[] = {
        {"biff2-5/sheetjs_biff5_number_format.xls", "Implied", 1, 18, "16:17:37", "16:17:36.960", "16:17:37.000"},
        {"biff2-5/sheetjs_biff5_number_format.xls", "Implied", 1, 16, "4:17:37 PM", "16:17:36.960", "16:17:37.000"},
        {"fidelity/poi_54071.xlsx", nullptr, 0, 10, "2012-11-11 23:59:59", "23:59:58.995", "23:59:59.000"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Book) + " row " + std::to_string(c.Row + 1));
        TGrivet5 book;
        book.LoadFromFile(std::string(SL2_CORPUS_DIR) + "/" + c.Book);
        TXLSWorksheet* s = nullptr;
        for (int i = 0; i < book.GetCount() && !s; ++i)
            if (!c.Sheet || book.GetItems(i)->GetName() == c.Sheet)
                s = book.GetItems(i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetAsFmtString(c.Col, c.Row), c.Text);
        TCellDate date;
        ASSERT_TRUE(s->GetAsCellDate(c.Col, c.Row, date));
        EXPECT_EQ(date.Value.ToString().substr(11), c.Held);
        ASSERT_TRUE(date.HasShown);
        EXPECT_EQ(date.Shown.ToString().substr(11), c.Shown);
    }
}

// Gnumeric's BIFF7 and BIFF8 saves of one workbook (dates, percentages, thousands, a
// time, "h\u00e9llo \u20ac") show the texts Gnumeric itself shows for them (committed
// by make_gnumeric_shown.py); Gnumeric writes a minus sign as U+2212, read here as "-".
TEST(XLSReadCorpus, GnumericSavesShowWhatGnumericShows)
{
    RegisterWorkbookReaders();
    SetFormatSettings(TFormatSettings::EnUS());
    for (const char* name : {"gn_shown7.xls", "gn_shown8.xls"}) {
        SCOPED_TRACE(name);
        const auto rows = TTestCsvReader::ParseCsv(ReadFile(Fixture(std::string(name) + ".csv")));
        ASSERT_EQ(rows.size(), 14u);
        TGrivet5 book;
        book.LoadFromFile(Fixture(name));
        ASSERT_EQ(book.GetCount(), 1);
        TXLSWorksheet* s = book.GetItems(0);
        for (int32_t r = 0; r < int32_t(rows.size()); ++r) {
            ASSERT_EQ(rows[size_t(r)].size(), 1u);
            std::string expected = rows[size_t(r)][0];
            for (size_t at; (at = expected.find("\u2212")) != std::string::npos;)
                expected.replace(at, std::string("\u2212").size(), "-");
            EXPECT_EQ(s->GetAsFmtString(0, r), expected) << "row " << r + 1;
        }
    }
}

} // namespace
