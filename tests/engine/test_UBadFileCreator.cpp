// The bad-rows file and the text file writers under it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>

#include "core/ULocale.h"
#include "engine/UBadFileCreator.h"
#include "engine/UTxtWriter.h"
#include "support/TestCsvReader.h"
#include "support/TestRunLoop.h"

namespace {

using namespace std::string_literals;

class BadFileTest : public ::testing::Test {
protected:
    void SetUp() override { SetFormatSettings(TFormatSettings::EnUS()); }

    // Runs one item of the rows through a writer that rejects rows whose
    // first value starts with "bad".
    void RunRows(const std::vector<std::vector<std::string>>& rows, bool header = true)
    {
        TTestLogOutputer out;
        ASSERT_TRUE(RunItem(rows, header, out));
    }

    // The same run, its log lines kept and its outcome returned.
    bool RunItem(const std::vector<std::vector<std::string>>& rows, bool header, TTestLogOutputer& out)
    {
        TTestCsvReader reader(Names, rows, Dir.Path("orders.xlsx"), header);
        TTestExecutor exec;
        exec.Names = {"orders.xlsx"};
        exec.Item.Sources = {&reader};
        exec.Dest.MakeWriter = [this] {
            auto w = std::make_unique<TTestRowWriter>(Names);
            w->RejectRow = [](const TTestRowWriter::TRow& row) {
                return row[0].rfind("bad", 0) == 0 ? std::string("rejected") : std::string();
            };
            return w;
        };
        exec.SetOutputer(&out);
        return exec.Execute();
    }

    TTestTempDir Dir;
    std::vector<std::string> Names{"id", "na\"me", "note"};
    std::string BadPath() const { return Dir.Path("orders_bad.csv"); }
};

// Reads a CSV file with Python's csv module and returns one line per record,
// fields joined by a unit separator.
std::string PythonCsv(const std::string& path)
{
    std::string cmd = "/usr/bin/python3 -c \"import csv,sys\n"
                      "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                      "    for r in csv.reader(f): sys.stdout.write('\\x1f'.join(r) + '\\n')\" '" +
                      path + "'";
    std::string result;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            result.append(buf, n);
        pclose(p);
    }
    return result;
}

TEST_F(BadFileTest, RejectedRowsAreReadBackByCsvModule)
{
    RunRows({{"1", "plain", "x"},
             {"bad1", "a\"b\r\nc", "line\nbreak\rend"},
             {"2", "ok", ""},
             {"bad2", "comma, inside", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
             {"bad3", "", "  spaced  "}});
    std::string bytes = RunLoopReadFile(BadPath());
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // Every line ends CR LF and no record spans two lines.
    size_t lines = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') {
            ++lines;
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "LF without CR at " << i;
        }
    EXPECT_EQ(lines, 4u);
    // CR LF, LF and CR alike become one blank: the words of a cell stay apart.
    EXPECT_NE(bytes.find("\"bad1\",\"a\"\"b c\",\"line break end\"\r\n"), std::string::npos) << bytes;
    // Header names are escaped like values.
    EXPECT_NE(bytes.find("\"id\",\"na\"\"me\",\"note\"\r\n"), std::string::npos) << bytes;

    std::string expected = std::string("id\x1fna\"me\x1fnote\n") + "bad1\x1f" + "a\"b c\x1fline break end\n" +
                           "bad2\x1f" + "comma, inside\x1f\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n" + "bad3\x1f\x1f  spaced  \n";
    EXPECT_EQ(PythonCsv(BadPath()), expected);
}

// The files beside the bad-rows file whose names start like it, with their texts.
std::map<std::string, std::string> BadFiles(const TTestTempDir& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("")))
        if (e.path().filename().string().rfind("orders_bad", 0) == 0)
            out[e.path().filename().string()] = RunLoopReadFile(e.path().string());
    return out;
}

TEST_F(BadFileTest, EarlierRunsRejectsAreKeptUnderTheTimeTheyWereWritten)
{
    // Three runs: the first two reject rows, the third none. Every rejected
    // row stays in a file beside the source; the earlier files carry the
    // time they were written, a second file of the same second a number too.
    RunRows({{"bad-first", "1", "2"}});
    const auto written = std::filesystem::last_write_time(BadPath());
    struct stat st {};
    ASSERT_EQ(::stat(BadPath().c_str(), &st), 0);
    std::time_t t = st.st_mtime;
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    RunRows({{"bad-second", "1", "2"}});
    RunRows({{"1", "a", "b"}});
    auto files = BadFiles(Dir);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files["orders_bad.csv"].find("bad-second"), std::string::npos);
    EXPECT_NE(files["orders_bad_" + std::string(stamp) + ".csv"].find("bad-first"), std::string::npos);

    // A name taken already gets a number after the time.
    std::filesystem::last_write_time(BadPath(), written);
    RunRows({{"bad-third", "1", "2"}});
    files = BadFiles(Dir);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_NE(files["orders_bad_" + std::string(stamp) + "-2.csv"].find("bad-second"), std::string::npos);
    EXPECT_NE(files["orders_bad.csv"].find("bad-third"), std::string::npos);
}

// An earlier run's commit file that this run does not settle (here one
// edited by hand, which does not check out; or one of another workbook that
// had this name) counts the rows of the bad-rows file beside it by its size.
// A run that refuses a row leaves that file where it is, rather than keep it
// under a dated name the record no longer finds, and ends with the row in no
// file; both files stay as they were for the user to see to.
TEST_F(BadFileTest, UnsettledCommitFileKeepsTheEarlierFileWhereItIs)
{
    const std::string earlier = "\xEF\xBB\xBF\"id\",\"na\"\"me\",\"note\"\r\n\"bad-earlier\",\"1\",\"2\"\r\n";
    const std::string record = "edited by hand\r\n";
    RunLoopWriteFile(BadPath(), earlier);
    RunLoopWriteFile(Dir.Path("orders_bad_commit.csv"), record);
    TTestLogOutputer out;
    RunItem({{"1", "a", "b"}, {"bad-now", "1", "2"}}, true, out);
    const auto files = BadFiles(Dir);
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(RunLoopReadFile(BadPath()), earlier);
    EXPECT_EQ(RunLoopReadFile(Dir.Path("orders_bad_commit.csv")), record);
    std::string log;
    for (const std::string& line : out.Lines)
        log += line + "\n";
    EXPECT_NE(log.find("the commit file " + Dir.Path("orders_bad_commit.csv") + " beside it holds rows an earlier run "
                       "refused that this run did not settle"),
              std::string::npos)
        << log;
}

TEST_F(BadFileTest, CleanRunLeavesAnEarlierFileAloneAndMakesNone)
{
    RunLoopWriteFile(BadPath(), "stale rejects\r\n");
    RunRows({{"1", "a", "b"}, {"2", "c", "d"}});
    EXPECT_EQ(RunLoopReadFile(BadPath()), "stale rejects\r\n");
    EXPECT_EQ(BadFiles(Dir).size(), 1u);

    // Without an earlier file a clean run leaves none.
    std::filesystem::remove(BadPath());
    RunRows({{"1", "a", "b"}});
    EXPECT_TRUE(BadFiles(Dir).empty());
}

TEST_F(BadFileTest, SpecialFileOfTheSameNameIsNeverMoved)
{
    // Only regular files are rotated or moved aside; a folder (or a device)
    // that happens to carry the name is left alone.
    std::filesystem::create_directories(BadPath());
    RunRows({{"1", "a", "b"}});
    EXPECT_TRUE(std::filesystem::is_directory(BadPath()));
    EXPECT_FALSE(std::filesystem::exists(BadPath() + ".bak"));
    // A rejected row then goes to the fallback folder instead.
    RunRows({{"bad", "a", "b"}});
    EXPECT_TRUE(std::filesystem::is_directory(BadPath()));
    EXPECT_NE(RunLoopReadFile(Dir.Path("home/Documents/Sheetlane2/orders_bad.csv")).find("\"bad\""), std::string::npos);
}

// What another account can put at a name the run writes beside the workbook
// (the bad-rows file, its dated copy, the writers' ".bak" and the commit
// file's next copy) is never written through: a link leads nowhere, what it
// points at stays as it was and a target that does not exist is not made,
// also when the link comes after the check that found the name free.
TEST_F(BadFileTest, NothingPutAtANameTheRunWritesIsWrittenThrough)
{
    namespace fs = std::filesystem;
    const std::string victim = Dir.Path("victim.txt"), nowhere = Dir.Path("made-by-the-run");
    RunLoopWriteFile(victim, "not the run's\n");
    const auto untouched = [&] {
        EXPECT_EQ(RunLoopReadFile(victim), "not the run's\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
    };
    const std::string fallback = Dir.Path("home/Documents/Sheetlane2/orders_bad.csv");
    struct TPlant {
        const char* Name;
        std::function<void(const std::string&)> Put;
    } plants[] = {
        {"a link to a file", [&](const std::string& at) { fs::create_symlink(victim, at); }},
        {"a link to no file", [&](const std::string& at) { fs::create_symlink(nowhere, at); }},
        {"a FIFO", [&](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
    };
    for (const TPlant& plant : plants) {
        SCOPED_TRACE(plant.Name);
        // At the bad-rows file's name: the probe makes nothing, and the rows
        // go to the fallback folder.
        plant.Put(BadPath());
        RunRows({{"bad", "a", "b"}});
        untouched();
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(BadPath())));
        EXPECT_NE(RunLoopReadFile(fallback).find("\"bad\",\"a\",\"b\""), std::string::npos);
        fs::remove(BadPath());
        fs::remove_all(Dir.Path("home"));

        // At the name the earlier file would be kept under: another name is taken.
        RunLoopWriteFile(BadPath(), "\xEF\xBB\xBF\"earlier\"\r\n");
        struct stat st {};
        ASSERT_EQ(::stat(BadPath().c_str(), &st), 0);
        std::tm tm{};
        localtime_r(&st.st_mtime, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        const std::string dated = Dir.Path("orders_bad_" + std::string(stamp) + ".csv");
        plant.Put(dated);
        RunRows({{"bad-now", "a", "b"}});
        untouched();
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dated)));
        EXPECT_EQ(RunLoopReadFile(Dir.Path("orders_bad_" + std::string(stamp) + "-2.csv")),
                  "\xEF\xBB\xBF\"earlier\"\r\n");
        EXPECT_NE(RunLoopReadFile(BadPath()).find("bad-now"), std::string::npos);
        for (const auto& e : fs::directory_iterator(Dir.Path("")))
            if (e.path().filename().string().rfind("orders_bad", 0) == 0) fs::remove(e.path());

        // A writer's ".bak" is replaced, and a name found free is made only
        // where nothing stands by then (a link planted after the check).
        TTxtWriter w;
        w.SetColumnNames({"v"});
        const std::string out = Dir.Path("out.txt");
        RunLoopWriteFile(out, "the earlier file\r\n");
        plant.Put(out + ".bak");
        w.SetFileName(out);
        w.BeforeWork();
        w.AfterWork();
        untouched();
        EXPECT_EQ(RunLoopReadFile(out + ".bak"), "the earlier file\r\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out + ".bak")));
        fs::remove(out);
        plant.Put(out);
        try {
            w.BeforeWork();
            ADD_FAILURE() << "written through";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Can not create file " + out + ": it is a"), std::string::npos)
                << e.what();
        }
        untouched();
        fs::remove(out);
        fs::remove(out + ".bak");
    }
}

TEST_F(BadFileTest, EarlierFileThatCannotBeKeptSendsRowsToTheFallback)
{
    // The earlier file can be written, but not renamed (its folder takes no
    // new names): the rows are not lost, they go to Documents, and the
    // earlier file stays as it was.
    if (geteuid() == 0)
        GTEST_SKIP() << "a folder without write permission stops no rename of root's";
    std::filesystem::create_directories(Dir.Path("locked"));
    RunLoopWriteFile(Dir.Path("locked/orders_bad.csv"), "earlier rejects\r\n");
    std::filesystem::permissions(Dir.Path("locked"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    TTestCsvReader reader(Names, {{"bad", "a", "b"}}, Dir.Path("locked/orders.xlsx"));
    reader.Open();
    TBadFileCreator bad;
    bad.Prepare(&reader);
    bad.StartCreate();
    bad.WriteRow();
    bad.EndCreate();
    std::filesystem::permissions(Dir.Path("locked"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(RunLoopReadFile(Dir.Path("locked/orders_bad.csv")), "earlier rejects\r\n");
    EXPECT_EQ(RunLoopReadFile(Dir.Path("home/Documents/Sheetlane2/orders_bad.csv")),
              "\xEF\xBB\xBF\"id\",\"na\"\"me\",\"note\"\r\n\"bad\",\"a\",\"b\"\r\n");
}

TEST_F(BadFileTest, SourceWithoutHeaderGivesNoHeaderLine)
{
    RunRows({{"bad", "x", "y"}}, false);
    EXPECT_EQ(RunLoopReadFile(BadPath()), "\xEF\xBB\xBF\"bad\",\"x\",\"y\"\r\n");
}

TEST_F(BadFileTest, UnwritableSourceFolderFallsBackToDocuments)
{
    // A "folder" that is a file cannot take the bad-rows file, whoever runs the test.
    RunLoopWriteFile(Dir.Path("blocker"), "x");
    TTestCsvReader reader(Names, {{"bad", "x", "y"}}, Dir.Path("blocker/in.xlsx"));
    reader.Open();
    TBadFileCreator bad;
    bad.Prepare(&reader);
    bad.StartCreate();
    bad.WriteRow();
    bad.EndCreate();
    std::string expected = Dir.Path("home/Documents/Sheetlane2/in_bad.csv");
    EXPECT_EQ(bad.GetFileName(), expected);
    EXPECT_TRUE(bad.GetHasRows());
    EXPECT_NE(RunLoopReadFile(expected).find("\"bad\",\"x\",\"y\""), std::string::npos);
}

// Two workbooks of one name in folders that take no file, run by one process
// (a read-only folder and its subfolder): each keeps its rows in a fallback
// file of its own, named by its notice, and neither takes the other's for the
// bad file of an earlier run. A later process keeps them as earlier runs'.
TEST_F(BadFileTest, SameNamedWorkbooksOfOneRunShareNoFallbackFile)
{
    const std::string fallback = Dir.Path("home/Documents/Sheetlane2/");
    auto refuse = [&](const std::string& folder, const std::string& value) {
        RunLoopWriteFile(Dir.Path(folder), "a file, no folder");
        TTestCsvReader reader(Names, {{value, "x", "y"}}, Dir.Path(folder + "/twin.xlsx"));
        reader.Open();
        TBadFileCreator bad;
        bad.Prepare(&reader);
        bad.StartCreate();
        bad.WriteRow();
        bad.EndCreate();
        EXPECT_TRUE(bad.GetHasRows());
        return bad.GetFileName();
    };
    EXPECT_EQ(refuse("top", "bad top"), fallback + "twin_bad.csv");
    EXPECT_EQ(refuse("sub", "bad sub"), fallback + "twin_bad-2.csv");
    EXPECT_EQ(RunLoopReadFile(fallback + "twin_bad.csv"), "\xEF\xBB\xBF\"id\",\"na\"\"me\",\"note\"\r\n\"bad top\",\"x\",\"y\"\r\n");
    EXPECT_EQ(RunLoopReadFile(fallback + "twin_bad-2.csv"), "\xEF\xBB\xBF\"id\",\"na\"\"me\",\"note\"\r\n\"bad sub\",\"x\",\"y\"\r\n");
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(fallback))
        ++files;
    EXPECT_EQ(files, 2u);
    // The same workbook again writes on its own file's name.
    EXPECT_EQ(refuse("sub", "bad sub again"), fallback + "twin_bad-2.csv");
}

TEST_F(BadFileTest, TextWriterEncodingsAndNames)
{
    struct Case {
        const char* encoding;
        std::string value;
        std::string bytes;
    } cases[] = {
        {"Unicode Big Endian", "A\xC3\xA9", "\xFE\xFF\0\"\0A\0\xE9\0\"\0\r\0\n"s},
        {"Unicode", "A", "\xFF\xFE\"\0A\0\"\0\r\0\n\0"s},
        {"UTF-8", "A\xC3\xA9", "\"A\xC3\xA9\"\r\n"},
        {"ANSI", "A\xC3\xA9\xE2\x82\xAC\xE4\xB8\x80", "\"A\xE9\x80?\"\r\n"},
        {"UTF-16 whatever", "A", "\"\0A\0\"\0\r\0\n\0"s},
        // Any spelling of the names the writer knows.
        {"UTF8", "A\xC3\xA9", "\"A\xC3\xA9\"\r\n"},
        {"utf-8", "A", "\"A\"\r\n"},
        {"Utf_8", "A", "\"A\"\r\n"},
        {"utf8 + bom", "A", "\xEF\xBB\xBF\"A\"\r\n"},
        {"UTF-8 BOM", "A", "\xEF\xBB\xBF\"A\"\r\n"},
        {"unicode", "A", "\xFF\xFE\"\0A\0\"\0\r\0\n\0"s},
        {"ansi", "A\xC3\xA9", "\"A\xE9\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        TTxtWriter w;
        w.SetEncoding(c.encoding);
        w.SetColumnNames({"v"});
        w.SetFileName(Dir.Path("enc.txt"));
        w.BeforeWork();
        w.NewRecord();
        w.SetValue(0, c.value);
        w.Write();
        w.AfterWork();
        EXPECT_EQ(RunLoopReadFile(Dir.Path("enc.txt")), c.bytes);
    }    // The names a session check accepts: the known ones, not "UTF-16 whatever".
    TFlatFileWriter::TEncodingKind kind;
    for (const char* known : {"", "UTF-8", "UTF8", "u-t-f-8", "UTF-8 + BOM", "ANSI", "Unicode", "UNICODE BIG ENDIAN"})
        EXPECT_TRUE(TFlatFileWriter::KnownEncoding(known, kind)) << known;
    for (const char* unknown : {"UTF-16 whatever", "UTF-16", "latin1", "UTF-8+", "utf 8 sig"})
        EXPECT_FALSE(TFlatFileWriter::KnownEncoding(unknown, kind)) << unknown;
}

TEST_F(BadFileTest, FileNameTemplateFillsDateAndRotatesFilledName)
{
    TTxtWriter w;
    w.SetColumnNames({"v"});
    w.SetFileName(Dir.Path("sub/x#yyyy#.txt"));
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::string filled = Dir.Path("sub/x" + std::to_string(tm.tm_year + 1900) + ".txt");
    EXPECT_EQ(w.GetWorkFileName(), filled);
    EXPECT_EQ(w.GetDestDesc(), "To File: " + filled);
    for (int run = 0; run < 2; ++run) {
        w.BeforeWork();
        w.NewRecord();
        w.SetValue(0, std::to_string(run));
        w.Write();
        w.AfterWork();
    }
    EXPECT_EQ(RunLoopReadFile(filled), "\"1\"\r\n");
    EXPECT_EQ(RunLoopReadFile(filled + ".bak"), "\"0\"\r\n");
}

TEST_F(BadFileTest, WriterFailureIsReportedNotSwallowed)
{
    // Writing into a path whose folder is a file fails clearly at open.
    RunLoopWriteFile(Dir.Path("blocker"), "x");
    TTxtWriter w;
    w.SetColumnNames({"v"});
    w.SetFileName(Dir.Path("blocker/out.txt"));
    try {
        w.BeforeWork();
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Can not create file"), std::string::npos) << e.what();
    }
    EXPECT_THROW(w.WriteText("x"), std::runtime_error);
}

} // namespace
