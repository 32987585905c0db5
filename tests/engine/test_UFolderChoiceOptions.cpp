#include "engine/UFolderChoiceOptions.h"
#include "engine/UFolderScanner.h"
#include "engine/UMoveJournal.h"

#include "core/ULog.h"
#include "core/URunLock.h"
#include "engine/URunFiles.h"
#include "platform/UFileId.h"
#include "core/UMyIniFile.h"
#include "engine/UFileSourceOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void WriteAll(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << data;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class FolderChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sl2-folder-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        Data = Dir / "data";
        for (const char* name : {"a.xls", "b.xlsx", "c.XLS", ".DS_Store", "sub/d.xls", ".hid/e.xls"})
            WriteAll(Data / name, std::string("content of ") + name);
        WriteAll(Data / "empty.xls", "");
        fs::create_directory_symlink(Data, Data / "loop"); // a link back up is not followed
        Log.Level = LOG_DEBUG;
        TLog::GetLogger("Global")->AddAppender(&Log);
    }
    void TearDown() override {
        TLog::GetLogger("Global")->RemoveAppender(&Log);
        fs::remove_all(Dir);
    }
    std::vector<std::string> Scan(const std::string& pattern, bool recursive) {
        TFolderScanner s;
        s.SetFolder(Data.string() + "/");
        s.SetPattern(pattern);
        s.SetRecursive(recursive);
        s.Scan();
        EXPECT_EQ(s.Count, static_cast<int>(s.Files.size()));
        return s.Files;
    }
    std::vector<std::string> Find(const std::string& pattern) {
        const std::string cmd = "cd '" + Data.string() + "' && find . -maxdepth 1 -type f -name '" + pattern +
                                "' ! -name '*DS_Store*' | LC_ALL=C sort";
        std::vector<std::string> out;
        FILE* p = popen(cmd.c_str(), "r");
        char line[4096];
        while (p && fgets(line, sizeof line, p)) {
            std::string s = line;
            if (!s.empty() && s.back() == '\n') s.pop_back();
            out.push_back(Data.string() + "/" + s.substr(2));
        }
        if (p) pclose(p);
        return out;
    }
    bool LogHas(const std::string& text) const {
        for (const auto& line : Log.Lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    fs::path Dir, Data;
    TMemoryLogAppender Log;
};

TEST_F(FolderChoiceTest, ScanTakesExactExtensionsInNameOrder) {
    const std::string d = Data.string() + "/";
    EXPECT_EQ(Scan("*.xls", false), Find("*.xls"));
    EXPECT_EQ(Scan("*.xls", false), (std::vector<std::string>{d + "a.xls", d + "empty.xls"}));
    EXPECT_EQ(Scan("*.xls", true), (std::vector<std::string>{d + "a.xls", d + "empty.xls", d + "sub/d.xls"}));
    EXPECT_EQ(Scan("*.*", false), Find("*"));
    EXPECT_EQ(Scan("*.XLS", false), (std::vector<std::string>{d + "c.XLS"}));
    EXPECT_EQ(Scan("*.csv", false), std::vector<std::string>{});
    // Wildcards in the extension take the extensions they spell, with their case.
    EXPECT_EQ(Scan("*.xl?", false), (std::vector<std::string>{d + "a.xls", d + "empty.xls"}));
    EXPECT_EQ(Scan("*.xls*", false), (std::vector<std::string>{d + "a.xls", d + "b.xlsx", d + "empty.xls"}));
    EXPECT_EQ(Scan("*.XL?", false), (std::vector<std::string>{d + "c.XLS"}));
    EXPECT_EQ(Scan("?.xls?", false), (std::vector<std::string>{d + "b.xlsx"}));

    TFolderScanner s;
    s.SetFolder(d);
    s.SetPattern("e*.xls");
    s.Scan();
    EXPECT_EQ(s.Count, 1);
    EXPECT_EQ(s.FirstFile, ""); // only an empty file: counted, but no first file
    s.Reset();
    s.SetPattern("*.xls");
    s.Scan();
    EXPECT_EQ(s.FirstFile, d + "a.xls");
    fs::resize_file(Data / "a.xls", 0);
    s.Reset();
    s.SetRecursive(true);
    s.Scan();
    EXPECT_EQ(s.FirstFile, d + "sub/d.xls"); // empty files do not stay first

    s.Reset();
    s.SetFolder((Dir / "no such folder").string() + "/");
    s.Scan();
    EXPECT_EQ(s.Count, 0);
}

// The log resumes one workbook alone with "Filter=" and its name: that filter
// takes that workbook alone, also where another one's name differs from it
// in case only (a second workbook here, whose rows are in already). A mask
// with a wildcard, or one naming a file the folder does not hold in that
// case, still matches names whatever their case.
TEST_F(FolderChoiceTest, AFilterNamingOneWorkbookTakesItAlone) {
    const std::string d = Data.string() + "/";
    for (const char* name : {"Book.xlsx", "book.xlsx", "Book.XLSX", "br[1].xlsx", "br1.xlsx", "Q*.xlsx", "Qa.xlsx"})
        WriteAll(Data / name, "x");
    const struct {
        std::string Filter;
        std::vector<std::string> Taken;
    } cases[] = {
        {ExactFilter("Book.xlsx"), {d + "Book.xlsx"}},
        {ExactFilter("book.xlsx"), {d + "book.xlsx"}},
        {ExactFilter("Book.XLSX"), {d + "Book.XLSX"}},
        {ExactFilter("br[1].xlsx"), {d + "br[1].xlsx"}},
        {ExactFilter("Q*.xlsx"), {d + "Q*.xlsx"}},
        {"BOOK.xlsx", {d + "Book.xlsx", d + "book.xlsx"}},
        {"book.xls", {}},
        {"*.xlsx", {d + "Book.xlsx", d + "Q*.xlsx", d + "Qa.xlsx", d + "b.xlsx", d + "book.xlsx", d + "br1.xlsx",
                    d + "br[1].xlsx"}},
        {"?ook.xlsx", {d + "Book.xlsx", d + "book.xlsx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Filter);
        EXPECT_EQ(Scan(c.Filter, false), c.Taken);
    }
}

// One workbook under several names in the folder (a hard link, a symbolic
// link) is one item, taken under the name met first: imported once per name,
// its rows landed three times. Files of the same content are still apart.
TEST_F(FolderChoiceTest, AWorkbookOfSeveralNamesIsOneItem) {
    const std::string d = Data.string() + "/";
    WriteAll(Data / "al.xlsx", "x");
    WriteAll(Data / "al4.xlsx", "x");
    fs::create_hard_link(Data / "al.xlsx", Data / "al2.xlsx");
    fs::create_symlink(Data / "al.xlsx", Data / "al3.xlsx");
    TFolderScanner s;
    s.SetFolder(d);
    s.SetPattern("al*.xlsx");
    s.Scan();
    EXPECT_EQ(s.Files, (std::vector<std::string>{d + "al.xlsx", d + "al4.xlsx"}));
    EXPECT_EQ(s.Count, 2);
    using TAlias = std::pair<std::string, std::string>;
    EXPECT_EQ(s.SkippedAliases, (std::vector<TAlias>{{d + "al2.xlsx", d + "al.xlsx"}, {d + "al3.xlsx", d + "al.xlsx"}}));
}

// The program's own outputs beside the workbooks (the bad-rows files of
// earlier runs, the run's log) are never items, whatever the filter; names
// that only look alike are.
TEST_F(FolderChoiceTest, ScanSkipsTheProgramsOwnOutputsUnderEveryFilter) {
    const fs::path own = Dir / "own";
    // Any session's move journal and its temporary, a commit file's next
    // copy, a move's temporary (a zip's first bytes and all), another run's log.
    const char* skipped[] = {"a_bad.csv", "a_bad_20240501-134510.csv", "a_bad_20240501-134510-2.csv",
                             "x.y_bad.txt", "a_bad_commit.csv", "run.log",
                             ".sheetlane2-moves-0123456789abcdef0123456789abcdef.txt",
                             ".sheetlane2-moves-0123456789abcdef0123456789abcdef.txt.tmp", "a_bad_commit.csv.new",
                             "x.y_bad_commit.txt.new"};
    const char* taken[] = {"bad.csv", "a_bad.csv.xlsx", "a_bad_2024.csv", "a_bad_20240501134510.csv", "other.log",
                           "a.xlsx", "a.moving", "b.new", "sheetlane2.lock.xlsx"};
    for (const char* n : skipped) WriteAll(own / n, "x");
    for (const char* n : taken) WriteAll(own / n, "x");
    WriteAll(own / ".z.xlsx.moving", "PK\x03\x04 half a copy");
    WriteAll(own / "window.log", "[2026-01-02 03:04:05:678] Start Convert\r\n");
    // Another session's SQL file, as UTF-8 and as UTF-16 with its mark.
    const std::string unit = "-- Sheetlane2: a whole unit ends here; rows in this file: 0, bytes before this line: 0";
    WriteAll(own / "other.sql", unit + "\r\n");
    std::string wide = "\xFF\xFE";
    for (const char ch : unit) wide += std::string{ch, '\0'};
    WriteAll(own / "wide.sql", wide);
    // A Replace session's SQL file starts with its delete statement, the unit
    // line after it; a user's script that starts alike is an item.
    const std::string replace = "delete from \"S\".\"T\u00c4BLE\";\r\n" + unit + "\r\n";
    WriteAll(own / "replace.sql", replace);
    WriteAll(own / "replace.sql.bak", "\xEF\xBB\xBF" + replace);
    std::string wideBig = "\xFE\xFF";
    for (const char16_t ch : std::u16string(u"delete from \"S\".\"T\u00c4BLE\";\r\n"))
        wideBig += std::string{static_cast<char>(ch >> 8), static_cast<char>(ch & 0xFF)};
    for (const char ch : unit) wideBig += std::string{'\0', ch};
    WriteAll(own / "replace_wide.sql", wideBig);
    WriteAll(own / "user.sql", "delete from t;\r\ninsert into t values (1);\r\n");
    // The file of the runs' byte locks (a data folder of /tmp holds it).
    WriteAll(own / "sheetlane2.lock", "");
    // The log this process writes its run's account to is the one in the folder.
    NoteRunLogFile((own / "run.log").string());
    const std::string d = own.string() + "/";
    auto scan = [&](const std::string& pattern) {
        TFolderScanner s;
        s.SetFolder(d);
        s.SetPattern(pattern);
        s.Scan();
        return s.Files;
    };
    EXPECT_EQ(scan("*.*"), (std::vector<std::string>{d + "a.moving", d + "a.xlsx", d + "a_bad.csv.xlsx",
                                                    d + "a_bad_2024.csv", d + "a_bad_20240501134510.csv",
                                                    d + "b.new", d + "bad.csv", d + "other.log",
                                                    d + "sheetlane2.lock.xlsx", d + "user.sql"}));
    EXPECT_EQ(scan(""), scan("*.*"));
    EXPECT_EQ(scan("*.csv"),
              (std::vector<std::string>{d + "a_bad_2024.csv", d + "a_bad_20240501134510.csv", d + "bad.csv"}));
    EXPECT_EQ(scan("*.log"), std::vector<std::string>{d + "other.log"});
    EXPECT_EQ(scan("*_bad*"), (std::vector<std::string>{d + "a_bad.csv.xlsx", d + "a_bad_2024.csv",
                                                        d + "a_bad_20240501134510.csv"}));
    // This program writes its rejected rows as text: a workbook named as a
    // bad-rows file or a commit file's copy is a user's, and an item (the run
    // refuses to write into it). A move's half copy is never one, though it
    // reads as a workbook: listed for the run's log when the filter takes it.
    WriteAll(own / "r_bad.csv", "PK\x03\x04 a user's workbook");
    WriteAll(own / "r_bad_commit.csv.new", "\xD0\xCF\x11\xE0 a user's workbook");
    auto scanned = [&](const std::string& pattern) {
        TFolderScanner s;
        s.SetFolder(d);
        s.SetPattern(pattern);
        s.Scan();
        std::sort(s.SkippedLookalikes.begin(), s.SkippedLookalikes.end());
        return std::make_pair(s.Files, s.SkippedLookalikes);
    };
    EXPECT_EQ(scanned("r*"), std::make_pair(std::vector<std::string>{d + "r_bad.csv", d + "r_bad_commit.csv.new"},
                                            std::vector<std::string>{}));
    EXPECT_EQ(scanned("*.*").second, std::vector<std::string>{d + ".z.xlsx.moving"});
    EXPECT_EQ(scanned("*.moving").second, std::vector<std::string>{d + ".z.xlsx.moving"});
    EXPECT_EQ(scanned("*.xlsx").second, std::vector<std::string>{});
    fs::remove(own / "r_bad.csv");
    fs::remove(own / "r_bad_commit.csv.new");
    // A folder scanned before the log was noted lists it until it rescans;
    // the item count rescans once a log file has been noted since.
    TFolderChoiceOptions part;
    part.DataFolder = own.string();
    part.Filter = "*.*";
    part.AfterLoad();
    const int before = part.GetItemCount();
    NoteRunLogFile((own / "other.log").string());
    EXPECT_EQ(part.GetItemCount(), before - 1);
}

TEST_F(FolderChoiceTest, SessionKeysLegacyFilterAndItems) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        const char* filter;
    };
    const Case cases[] = {
        {"filter", {{"Filter", "*.xls"}}, "*.xls"},
        {"ext all", {{"Ext", "all"}}, "*.*"},
        {"ext csv", {{"Ext", "csv"}}, "*.csv"},
        {"nothing", {}, "*.*"},
        {"filter wins", {{"Filter", "*.xlsx"}, {"Ext", "csv"}}, "*.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string session = (Dir / (std::string(c.name) + ".xlf")).string();
        TMyIniFile ini(session);
        ini.WriteString("Convert", "DataFolder", Data.string());
        ini.WriteString("Convert", "Recursive", "1");
        for (const auto& [k, v] : c.keys) ini.WriteString("Convert", k, v);
        TFolderChoiceOptions part;
        part.LoadFromFile(session, "Convert");
        EXPECT_EQ(part.Filter, c.filter);
        EXPECT_TRUE(part.Recursive);
    }

    TFolderChoiceOptions part;
    part.DataFolder = Data.string();
    part.Filter = "*.xls";
    part.Recursive = true;
    part.MoveFiles = true;
    part.MoveToFolder = "/elsewhere";
    const std::string session = (Dir / "round.xlf").string();
    part.SaveToFile(session, "Convert");
    TFolderChoiceOptions back;
    back.LoadFromFile(session, "Convert");
    EXPECT_TRUE(back.Equals(part));
    EXPECT_TRUE(back.MoveFiles);
    EXPECT_EQ(back.MoveToFolder, "/elsewhere");
    EXPECT_EQ(back.GetItemNames(), (std::vector<std::string>{"a.xls", "empty.xls", "sub/d.xls"}));
    EXPECT_EQ(back.GetItemCount(), 3);
    back.MoveFiles = false; // not part of the comparison
    EXPECT_TRUE(back.Equals(part));
    back.Recursive = false;
    EXPECT_FALSE(back.Equals(part));

    EXPECT_EQ(part.IndexOfItem("SUB/D.XLS"), -1); // the scan has not run on this object
    part.AfterLoad();
    EXPECT_EQ(part.IndexOfItem("SUB/D.XLS"), 2);
    EXPECT_EQ(part.MapDestName("sub/d.xls"), "sub/d");
    EXPECT_EQ(part.PathOf("/sub/d.xls"), Data.string() + "/sub/d.xls");
    TFileSourceOptions source;
    part.FileNameAsColumn = true;
    part.ConfigItem(source, 2);
    EXPECT_EQ(source.GetFileName(), Data.string() + "/sub/d.xls");
    EXPECT_TRUE(source.FileNameColumn);
    EXPECT_THROW(part.ConfigItem(source, 3), std::runtime_error);

    part.DataFolder = Data.string() + "/"; // a folder saved with its final slash
    part.AfterLoad();
    EXPECT_EQ(part.GetItemNames(), (std::vector<std::string>{"a.xls", "empty.xls", "sub/d.xls"}));
    EXPECT_EQ(part.IndexOfItem("sub/d.xls"), 2);

    RegisterFolderChoiceOptions();
    auto made = TRttiUtil::CreateByClassName("UFolderChoiceOptions.TFolderChoiceOptions");
    EXPECT_STREQ(made->ClassName(), "TFolderChoiceOptions");
}

// Which workbooks are read and whether they are moved is no guess: a
// Recursive or MoveFiles that is no integer ("yes", or beyond the 32-bit
// range) refuses the session naming key, value and what is allowed, where it
// once read as 0 without a word; any integer but 0 is yes.
TEST_F(FolderChoiceTest, FolderSwitchesThatAreNoIntegerRefuseTheSession) {
    const std::string session = (Dir / "switches.xln").string();
    const struct {
        const char* Key;
        const char* Value;
        bool Refused, On;
    } cases[] = {
        {"Recursive", "yes", true, false},       {"Recursive", "9999999999", true, false},
        {"MoveFiles", "1 0", true, false},       {"MoveFiles", "true", true, false},
        {"Recursive", "-1", false, true},        {"MoveFiles", "2", false, true},
        {"Recursive", "0", false, false},        {"MoveFiles", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Value);
        std::filesystem::remove(session);
        TMyIniFile ini(session);
        ini.WriteString("Load", "DataFolder", Data.string());
        ini.WriteString("Load", c.Key, c.Value);
        TFolderChoiceOptions part;
        try {
            part.LoadFromFile(session, "Load");
            EXPECT_FALSE(c.Refused) << "loaded";
            EXPECT_EQ(std::string(c.Key) == "Recursive" ? part.Recursive : part.MoveFiles, c.On);
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(c.Refused) << e.what();
            EXPECT_EQ(std::string(e.what()), "Session file \"" + session + "\", section [Load], key \"" + c.Key +
                                                 "\": the value \"" + c.Value +
                                                 "\" cannot be used; allowed: an integer, 0 for no and any other "
                                                 "integer (1 or -1) for yes.");
        }
    }
}

TEST_F(FolderChoiceTest, MoveAfterConvertNeverReplaces) {
    const fs::path moved = Dir / "done";
    fs::create_directories(moved);
    for (const char* n : {"1.xls", "2.xls", "3.xls"}) WriteAll(Data / "run" / n, std::string("book ") + n);
    TFolderChoiceOptions part;
    part.DataFolder = (Data / "run").string();
    part.MoveFiles = true;
    part.MoveToFolder = moved.string();
    // File 2 failed, so only 1 and 3 are named; item 1 carries the sheet of the session.
    EXPECT_TRUE(part.AfterConvertAll({(Data / "run" / "1.xls").string() + " sheet: Data",
                                      (Data / "run" / "3.xls").string()})
                    .empty());
    EXPECT_EQ(ReadAll(moved / "1.xls"), "book 1.xls");
    EXPECT_EQ(ReadAll(moved / "3.xls"), "book 3.xls");
    EXPECT_FALSE(fs::exists(Data / "run" / "1.xls"));
    EXPECT_TRUE(fs::exists(Data / "run" / "2.xls"));
    EXPECT_TRUE(LogHas("Move file " + (Data / "run" / "1.xls").string() + " to " + (moved / "1.xls").string()));

    // A file of the same name already there stays, and so does the source.
    WriteAll(Data / "run" / "1.xls", "book 1, second run");
    Log.Clear();
    // Each file not moved comes back named, with the target and the reason.
    const std::string taken = "The workbook " + (Data / "run" / "1.xls").string() + " is not moved to " +
                              (moved / "1.xls").string() + ": a file of that name is already there; it stays in "
                              "the folder, and the next run imports its rows again";
    EXPECT_EQ(part.AfterConvertAll({(Data / "run" / "1.xls").string(), (Data / "run" / "2.xls").string()}),
              std::vector<std::string>{taken});
    EXPECT_EQ(ReadAll(moved / "1.xls"), "book 1.xls");
    EXPECT_EQ(ReadAll(Data / "run" / "1.xls"), "book 1, second run");
    EXPECT_EQ(ReadAll(moved / "2.xls"), "book 2.xls");
    EXPECT_TRUE(LogHas(taken));

    // A missing file, or a folder to move to that is not there.
    Log.Clear();
    auto gone = part.AfterConvertAll({(Data / "run" / "gone.xls").string()});
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_NE(gone[0].find(": it is not a file;"), std::string::npos) << gone[0];
    part.MoveToFolder = (Dir / "nowhere").string();
    auto noFolder = part.AfterConvertAll({(Data / "run" / "1.xls").string()});
    ASSERT_EQ(noFolder.size(), 1u);
    EXPECT_NE(noFolder[0].find(": the folder " + (Dir / "nowhere").string() + " does not exist;"), std::string::npos)
        << noFolder[0];
    EXPECT_TRUE(fs::exists(Data / "run" / "1.xls"));
    // Without MoveFiles nothing moves.
    part.MoveFiles = false;
    EXPECT_TRUE(part.AfterConvertAll({(Data / "run" / "1.xls").string()}).empty());
    EXPECT_TRUE(fs::exists(Data / "run" / "1.xls"));
}

} // namespace

// Workbooks an earlier run journaled (committed, not yet moved) are moved
// before the scan and so not imported again; a new file of the same name is
// another workbook; a copy that landed before the kill is finished; one that
// cannot be moved is held back from the scan until it can. Across file
// systems a stale temporary copy never stands in the way.
TEST_F(FolderChoiceTest, JournaledWorkbooksAreMovedBeforeTheScan) {
    const fs::path run = Dir / "run", done = Dir / "done", config = Dir / "config";
    fs::create_directories(done);
    fs::create_directories(config);
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    for (const char* n : {"a.xls", "b.xls", "c.xls", "d.xls", "e.xls"}) WriteAll(run / n, std::string("book ") + n);
    const std::string session = (Dir / "s.xln").string();
    WriteAll(session, "[Load]\r\nDataFolder=" + run.string() + "\r\nFilter=*.xls\r\nMoveFiles=1\r\nMoveToFolder=" +
                          done.string() + "\r\n");
    TFolderChoiceOptions part;
    part.LoadFromFile(session, "Load");
    ASSERT_EQ(part.GetItemCount(), 5);
    part.NoteCommitted({(run / "a.xls").string(), (run / "b.xls").string(), (run / "c.xls").string(),
                        (run / "d.xls").string()});
    WriteAll(run / "b.xls", "a new workbook b, longer");         // another file of the name
    fs::copy_file(run / "c.xls", done / "c.xls");                 // the killed move had copied c
    WriteAll(done / "d.xls", "another d");                        // d's name is taken
    const TMoveNotes notes = part.MoveNotedEarlier();
    const std::string earlier = " was imported by an earlier run of this session that ended before moving it: moved to ";
    EXPECT_EQ(notes.Notes, (std::vector<std::string>{"The workbook " + (run / "a.xls").string() + earlier +
                                                         (done / "a.xls").string() + ", not imported again.",
                                                     "The workbook " + (run / "c.xls").string() + earlier +
                                                         (done / "c.xls").string() + ", not imported again."}));
    ASSERT_EQ(notes.Warnings.size(), 1u);
    EXPECT_NE(notes.Warnings[0].find((run / "d.xls").string() + ", imported by an earlier run"), std::string::npos);
    EXPECT_NE(notes.Warnings[0].find("it stays in the folder and is not imported again"), std::string::npos);
    EXPECT_EQ(part.GetItemNames(), (std::vector<std::string>{"b.xls", "e.xls"}));
    EXPECT_EQ(ReadAll(done / "a.xls"), "book a.xls");
    EXPECT_EQ(ReadAll(done / "c.xls"), "book c.xls");
    EXPECT_FALSE(fs::exists(run / "c.xls"));
    EXPECT_EQ(ReadAll(done / "d.xls"), "another d");

    // Once d's name is free, the next run moves it; then nothing is journaled.
    fs::remove(done / "d.xls");
    const TMoveNotes later = part.MoveNotedEarlier();
    EXPECT_EQ(later.Notes.size(), 1u);
    EXPECT_TRUE(later.Warnings.empty());
    EXPECT_EQ(ReadAll(done / "d.xls"), "book d.xls");
    EXPECT_EQ(part.GetItemNames(), (std::vector<std::string>{"b.xls", "e.xls"}));
    EXPECT_TRUE(TMoveJournal(session, run.string()).Read().empty());
    EXPECT_FALSE(fs::exists(TMoveJournal(session, run.string()).FileName()));

    // To another file system, past the temporary copy a killed move left.
    struct stat here, shm;
    if (stat(run.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev) {
        char tmpl[] = "/dev/shm/sl2-move-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const fs::path other = tmpl;
        WriteAll(other / ".e.xls.moving", "the half of a copy");
        EXPECT_EQ(MoveFileNoReplace((run / "e.xls").string(), (other / "e.xls").string()), "");
        EXPECT_EQ(ReadAll(other / "e.xls"), "book e.xls");
        EXPECT_FALSE(fs::exists(other / ".e.xls.moving"));
        EXPECT_FALSE(fs::exists(run / "e.xls"));
        fs::remove_all(other);
    }
    if (oldConfig) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

// A held-back workbook is the file it is: renamed, it is still held back
// (its note follows it to the new name); a new file of its old name is
// another workbook; once its new name is free in the folder to move to, it
// is moved there without being taken for an item.
TEST_F(FolderChoiceTest, HeldBackWorkbookIsFoundUnderItsNewName) {
    const fs::path run = Dir / "run", done = Dir / "done";
    fs::create_directories(run);
    fs::create_directories(done);
    WriteAll(run / "a.xls", "book a");
    WriteAll(run / "b.xls", "book b");
    WriteAll(done / "a.xls", "another a");
    const std::string session = (Dir / "s.xln").string();
    WriteAll(session, "[Load]\r\nDataFolder=" + run.string() + "\r\nFilter=*.xls\r\nMoveFiles=1\r\nMoveToFolder=" +
                          done.string() + "\r\n");
    TFolderChoiceOptions part;
    part.LoadFromFile(session, "Load");
    ASSERT_EQ(part.GetItemCount(), 2);
    part.NoteCommitted({(run / "a.xls").string()});
    EXPECT_EQ(part.MoveNotedEarlier().Warnings.size(), 1u);
    EXPECT_EQ(part.GetItemNames(), (std::vector<std::string>{"b.xls"}));

    fs::rename(run / "a.xls", run / "a2.xls");
    WriteAll(done / "a2.xls", "another a2");
    WriteAll(run / "a.xls", "a new book a");
    const TMoveNotes notes = part.MoveNotedEarlier();
    ASSERT_EQ(notes.Warnings.size(), 1u);
    EXPECT_NE(notes.Warnings[0].find((run / "a2.xls").string() + " (" + (run / "a.xls").string() +
                                     " when that run imported it), imported by an earlier run"),
              std::string::npos)
        << notes.Warnings[0];
    std::vector<std::string> names = part.GetItemNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.xls", "b.xls"}));
    const std::vector<TMoveJournal::TEntry> entries = TMoveJournal(session, run.string()).Read();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Path, (run / "a2.xls").string());

    fs::remove(done / "a2.xls");
    const TMoveNotes later = part.MoveNotedEarlier();
    EXPECT_TRUE(later.Warnings.empty());
    ASSERT_EQ(later.Notes.size(), 1u);
    EXPECT_EQ(ReadAll(done / "a2.xls"), "book a");
    EXPECT_TRUE(TMoveJournal(session, run.string()).Read().empty());
    names = part.GetItemNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.xls", "b.xls"}));
}

// The move journal is a hidden file of the data folder, one per session: a
// run's own output, never an item (filter *.*, recursive, the folder to move
// to inside), with the process's own permissions. A journal an earlier
// version left in the settings folder is read until the journal is next
// written; an entry for a file outside the data folder is never trusted. A
// symbolic link, or anything but a file, at the journal's name is refused,
// never followed; one at its temporary name is replaced.
TEST_F(FolderChoiceTest, MoveJournalIsAFileOfTheDataFolderThatFollowsNoLink) {
    const fs::path run = Dir / "run", config = Dir / "config";
    fs::create_directories(run / "done");
    fs::create_directories(config / "Sheetlane2" / "moves");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    for (const char* n : {"a.xls", "b.xls", "sub/c.xls"}) WriteAll(run / n, std::string("book ") + n);
    WriteAll(Dir / "outside.xls", "a file of another folder");
    const std::string session = (Dir / "s.xln").string();
    WriteAll(session, "[Load]\r\nDataFolder=" + run.string() + "\r\nFilter=*.*\r\nRecursive=1\r\nMoveFiles=1\r\n"
                      "MoveToFolder=" + (run / "done").string() + "\r\n");
    const TMoveJournal journal(session, run.string());
    EXPECT_EQ(journal.FileName(), (run / (".sheetlane2-moves-" + SessionStateName(session) + ".txt")).string());
    EXPECT_EQ(journal.TemporaryName(), journal.FileName() + ".tmp");
    EXPECT_NE(TMoveJournal((Dir / "t.xln").string(), run.string()).FileName(), journal.FileName());
    EXPECT_FALSE(TMoveJournal(session, "").Active());
    EXPECT_FALSE(TMoveJournal("", run.string()).Active());

    // An earlier version's journal: c is held back, the file outside is not touched.
    auto line = [](const fs::path& p) {
        const TFileId id = FileIdOf(p.string());
        return std::to_string(id.Dev) + " " + std::to_string(id.Ino) + " " + std::to_string(id.Size) + " " +
               std::to_string(id.MtimeNs) + " " + p.string() + "\n";
    };
    const fs::path old = config / "Sheetlane2" / "moves" / (SessionStateName(session) + ".txt");
    WriteAll(old, line(run / "sub/c.xls") + line(Dir / "outside.xls") + line(run / "sub/../../outside.xls"));
    WriteAll(run / "done" / "c.xls", "another c");
    TFolderChoiceOptions part;
    part.LoadFromFile(session, "Load");
    const TMoveNotes notes = part.MoveNotedEarlier();
    ASSERT_EQ(notes.Warnings.size(), 1u);
    EXPECT_NE(notes.Warnings[0].find((run / "sub/c.xls").string() + ", imported by an earlier run"), std::string::npos);
    EXPECT_TRUE(fs::exists(Dir / "outside.xls"));
    EXPECT_EQ(part.GetItemNames(), (std::vector<std::string>{"a.xls", "b.xls"}));
    EXPECT_TRUE(fs::exists(old));
    EXPECT_FALSE(fs::exists(journal.FileName()));

    // Written anew in the data folder, with the process's permissions
    // (whatever an earlier file had); the old one is gone.
    part.NoteCommitted({(run / "b.xls").string()});
    EXPECT_FALSE(fs::exists(old));
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(journal.FileName())));
    EXPECT_EQ(ReadAll(journal.FileName()), line(run / "sub/c.xls") + line(run / "b.xls"));
    part.ForgetCommitted({(run / "b.xls").string()});
    EXPECT_EQ(ReadAll(journal.FileName()), line(run / "sub/c.xls"));
    const mode_t mask = ::umask(027);
    fs::permissions(journal.FileName(), fs::perms::all);
    part.NoteCommitted({(run / "a.xls").string()});
    struct stat st;
    ASSERT_EQ(::lstat(journal.FileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ::umask(mask);
    EXPECT_EQ(journal.Read().size(), 2u);
    // Never an item, nor its temporary file; both are outputs of the run.
    WriteAll(journal.TemporaryName(), "a write a kill cut short");
    part.AfterLoad();
    EXPECT_EQ(part.GetItemNames(), (std::vector<std::string>{"a.xls", "b.xls"}));
    std::vector<TRunOutput> outputs;
    part.AddRunOutputs(outputs);
    int named = 0;
    for (const TRunOutput& o : outputs) named += o.Path == journal.FileName() || o.Path == journal.TemporaryName();
    EXPECT_EQ(named, 2);

    // A link at the temporary name is replaced, never written through.
    WriteAll(Dir / "victim.txt", "not a journal");
    fs::remove(journal.TemporaryName());
    fs::create_symlink(Dir / "victim.txt", journal.TemporaryName());
    part.NoteCommitted({(run / "b.xls").string()});
    EXPECT_EQ(ReadAll(Dir / "victim.txt"), "not a journal");
    EXPECT_FALSE(fs::exists(fs::symlink_status(journal.TemporaryName())));
    EXPECT_EQ(journal.Read().size(), 3u);

    // A link at the journal's name is not followed: the run says so, and
    // the next note replaces it. A FIFO there is refused.
    fs::remove(journal.FileName());
    fs::create_symlink(Dir / "victim.txt", journal.FileName());
    EXPECT_TRUE(journal.Read().empty());
    const TMoveNotes linked = part.MoveNotedEarlier();
    ASSERT_EQ(linked.Warnings.size(), 1u);
    EXPECT_NE(linked.Warnings[0].find(journal.FileName() + " of this session is a symbolic link: the run does not "
                                      "follow it"),
              std::string::npos)
        << linked.Warnings[0];
    part.NoteCommitted({(run / "a.xls").string()});
    EXPECT_EQ(ReadAll(Dir / "victim.txt"), "not a journal");
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(journal.FileName())));
    EXPECT_EQ(ReadAll(journal.FileName()), line(run / "a.xls"));
    fs::remove(journal.FileName());
    fs::create_symlink(Dir / "victim.txt", journal.FileName());
    part.ForgetCommitted({(run / "a.xls").string()});
    EXPECT_FALSE(fs::exists(fs::symlink_status(journal.FileName())));
    EXPECT_EQ(ReadAll(Dir / "victim.txt"), "not a journal");
    ASSERT_EQ(::mkfifo(journal.FileName().c_str(), 0600), 0);
    EXPECT_THROW(journal.Read(), std::runtime_error);
    EXPECT_THROW(part.MoveNotedEarlier(), std::runtime_error);
    fs::remove(journal.FileName());

    // A data folder the run cannot write to is refused before anything is
    // imported (root writes anywhere).
    if (::geteuid() != 0) {
        fs::permissions(run, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(part.MoveNotedEarlier(), std::runtime_error);
        fs::permissions(run, fs::perms::owner_all);
    }
    if (oldConfig) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

namespace {

// A later run of a MoveFiles session over the same folder: what it imports
// and what it says of the workbooks an earlier run moved.
struct TLaterRun {
    std::vector<std::string> Items;
    TMoveNotes Notes;
};

TLaterRun RunLater(const std::string& session) {
    TFolderChoiceOptions part;
    part.LoadFromFile(session, "Load");
    TLaterRun run;
    run.Notes = part.MoveNotedEarlier();
    run.Items = part.GetItemNames();
    return run;
}

// One run of the session: every item committed and moved.
std::vector<std::string> RunAndMove(const std::string& session) {
    TFolderChoiceOptions part;
    part.LoadFromFile(session, "Load");
    part.MoveNotedEarlier();
    std::vector<std::string> items = part.GetItemNames();
    for (const std::string& item : items) {
        part.NoteCommitted({part.PathOf(item)});
        EXPECT_TRUE(part.AfterConvertAll({part.PathOf(item)}).empty()) << item;
    }
    return items;
}

} // namespace

// A workbook a MoveFiles run imported and moved is never imported again under
// another name it has: a hard link left in the folder (in a subfolder too), the
// file a symbolic link that sorted first led to, a link to a workbook outside
// the folder made again, the link left of a renamed workbook. Each later run
// holds every such name back with a line naming it and the name imported; the
// journal keeps the workbook while a name of it is left here (a moved link's,
// while that link leads to it). A changed workbook, or another file, is a new one.
TEST_F(FolderChoiceTest, AWorkbookMovedIsNeverImportedAgainUnderAnotherName) {
    const fs::path run = Dir / "run", done = Dir / "done", config = Dir / "config";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = oldConfig ? oldConfig : "";
    // An old journal place that cannot be read counts as none.
    WriteAll(config / "Sheetlane2", "a file where the settings folder would be");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string session = (Dir / "s.xln").string();
    WriteAll(session, "[Load]\r\nDataFolder=" + run.string() + "\r\nFilter=*.xlsx\r\nRecursive=1\r\nMoveFiles=1\r\n"
                      "MoveToFolder=" + done.string() + "\r\n");
    const std::string earlier = ", which an earlier run of this session imported and moved to ";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> imported;      // by the first run
        std::vector<std::string> heldBack;      // by the next: name held, name imported
        std::function<void()> between = nullptr; // before the next run
    } cases[] = {
        {"a hard link that sorts first",
         [&] { WriteAll(run / "a.xlsx", "book a"); fs::create_hard_link(run / "a.xlsx", run / "0.xlsx"); },
         {"0.xlsx"}, {"a.xlsx", "0.xlsx"}},
        {"a symbolic link that sorts first",
         [&] { WriteAll(run / "a.xlsx", "book a"); fs::create_symlink(run / "a.xlsx", run / "0.xlsx"); },
         {"0.xlsx"}, {"a.xlsx", "0.xlsx"}},
        {"a hard link in a subfolder",
         [&] {
             WriteAll(run / "sub" / "b.xlsx", "book b");
             fs::create_hard_link(run / "sub" / "b.xlsx", run / "a.xlsx");
         },
         {"a.xlsx"}, {"sub/b.xlsx", "a.xlsx"}},
        {"a link to a workbook outside the folder, linked again",
         [&] { WriteAll(Dir / "outside.xlsx", "book outside"); fs::create_symlink(Dir / "outside.xlsx", run / "latest.xlsx"); },
         {"latest.xlsx"}, {"again.xlsx", "latest.xlsx"},
         [&] { fs::create_symlink(Dir / "outside.xlsx", run / "again.xlsx"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(run);
        fs::remove_all(done);
        fs::remove(Dir / "outside.xlsx");
        fs::create_directories(run);
        fs::create_directories(done);
        c.make();
        EXPECT_EQ(RunAndMove(session), c.imported);
        if (c.between) {
            // No name of it here: the moved link still leads to it, and it is kept.
            const TLaterRun none = RunLater(session);
            EXPECT_TRUE(none.Items.empty() && none.Notes.Notes.empty() && none.Notes.Warnings.empty());
            c.between();
        }
        for (int again = 0; again < 2; ++again) {
            const TLaterRun later = RunLater(session);
            EXPECT_TRUE(later.Items.empty()) << later.Items.front();
            EXPECT_TRUE(later.Notes.Warnings.empty());
            ASSERT_EQ(later.Notes.Notes.size(), 1u);
            EXPECT_EQ(later.Notes.Notes[0],
                      "The workbook " + (run / c.heldBack[0]).string() + " is another name of " +
                          (run / c.heldBack[1]).string() + " (a hard or symbolic link)" + earlier +
                          (done / c.imported[0]).string() +
                          ": it is not imported again (its rows are in the table); remove it, or move it by hand.");
        }
    }
    // The workbook changed (the same file, new bytes) is a new one; so is another file of the name.
    fs::remove(run / "again.xlsx");
    WriteAll(run / "again.xlsx", "another book");
    WriteAll(Dir / "outside.xlsx", "book outside, changed");
    fs::create_symlink(Dir / "outside.xlsx", run / "changed.xlsx");
    EXPECT_EQ(RunLater(session).Items, (std::vector<std::string>{"again.xlsx", "changed.xlsx"}));

    // A renamed workbook and its hard link, journaled by a run killed before
    // the move: moved under one name, the other held back, in this run and the next.
    fs::remove_all(run);
    fs::remove_all(done);
    fs::create_directories(run);
    fs::create_directories(done);
    WriteAll(run / "c.xlsx", "book c");
    fs::create_hard_link(run / "c.xlsx", run / "l.xlsx");
    {
        TFolderChoiceOptions part;
        part.LoadFromFile(session, "Load");
        ASSERT_EQ(part.GetItemNames(), std::vector<std::string>{"c.xlsx"});
        part.NoteCommitted({(run / "c.xlsx").string()});
    }
    fs::rename(run / "c.xlsx", run / "b.xlsx");
    TLaterRun resumed = RunLater(session);
    EXPECT_TRUE(resumed.Items.empty());
    ASSERT_EQ(resumed.Notes.Notes.size(), 2u);
    EXPECT_NE(resumed.Notes.Notes[0].find((run / "b.xlsx").string() + " (" + (run / "c.xlsx").string() +
                                          " when that run imported it) was imported by an earlier run"),
              std::string::npos)
        << resumed.Notes.Notes[0];
    const std::string linkHeld = "The workbook " + (run / "l.xlsx").string() + " is another name of " +
                                 (run / "b.xlsx").string() + " (a hard or symbolic link)" + earlier +
                                 (done / "b.xlsx").string();
    EXPECT_EQ(resumed.Notes.Notes[1].rfind(linkHeld, 0), 0u) << resumed.Notes.Notes[1];
    EXPECT_TRUE(fs::exists(run / "l.xlsx"));
    EXPECT_EQ(ReadAll(done / "b.xlsx"), "book c");
    resumed = RunLater(session);
    EXPECT_TRUE(resumed.Items.empty());
    ASSERT_EQ(resumed.Notes.Notes.size(), 1u);
    EXPECT_EQ(resumed.Notes.Notes[0].rfind(linkHeld, 0), 0u) << resumed.Notes.Notes[0];

    // Once no name of it is left here, the journal forgets it.
    const TMoveJournal journal(session, run.string());
    ASSERT_EQ(journal.Read().size(), 1u);
    EXPECT_TRUE(journal.Read()[0].Moved);
    fs::remove(run / "l.xlsx");
    RunLater(session);
    EXPECT_TRUE(journal.Read().empty());
    EXPECT_FALSE(fs::exists(journal.FileName()));
    if (oldConfig) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}
