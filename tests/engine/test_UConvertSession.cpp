#include "engine/UConvertSession.h"

#include "support/SessionStandIns.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UDestSetOptions.h"
#include "engine/UFolderChoiceOptions.h"
#include "engine/UNItemSourceSetOptions.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "engine/USourceSetOptions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Gives the keys in file order, duplicates included, so a test can compare order and not just
// presence. Section headers drop out because they hold no '='.
std::vector<std::string> KeysOf(const std::string& text) {
    std::vector<std::string> keys;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first '=' ends the key, so a value may hold more of them. The "\r" that getline
        // leaves at the end of a line falls in the value part and does not reach the key.
        auto eq = line.find('=');
        // A line where '=' was found has at least one character, so line[0] is read only after
        // that test.
        if (eq != std::string::npos && line[0] != ';') keys.push_back(line.substr(0, eq));
    }
    return keys;
}

class ConvertSessionTest : public ::testing::Test {
protected:
    // Registration is repeated before each test because a test may register other parts, as the
    // key order test does with the folder choice.
    void SetUp() override {
        Dir = MakeSessionTestDir();
        RegisterSessionStandIns();
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    // The caller owns the session. The fixture's factory outlives it, as both are used within one
    // test.
    std::unique_ptr<TConvertSession> NewSession(const std::string& convertType) {
        return Factory.NewSession(TConvertTypeOptions::FromConvertType(convertType));
    }
    // The cast is to a reference, so a session whose source is of another type ends the test with
    // std::bad_cast instead of giving a null pointer.
    static TTestExcelSourceOptions& Source(TConvertSession& s) {
        return dynamic_cast<TTestExcelSourceOptions&>(s.GetCurrentSource());
    }
    static TTestTableDestOptions& Dest(TConvertSession& s) { return dynamic_cast<TTestTableDestOptions&>(s.GetCurrentDest()); }
    // Tests work on a copy so that saving leaves the fixture file as it was. copy_file throws if
    // the target exists, so a name can be used only once in a test.
    std::string Copy(const std::string& fixture, const std::string& name) {
        std::string path = Dir + "/" + name;
        std::filesystem::copy_file(std::string(SL2_TEST_DATA_DIR) + "/session/" + fixture, path);
        return path;
    }

    std::string Dir;
    TSheetlaneSessionObjectFactory Factory;
};

TEST_F(ConvertSessionTest, NewFileGetsItsKeysInTableOrder) {
    auto s = NewSession("ExcelToTable");
    Source(*s).SetFileName(Dir + "/in.xlsx");
    Source(*s).AddSelected(0, "A");
    Dest(*s).DestTable = "T";
    std::string file = Dir + "/new.xlf";
    s->SaveToFile(file);
    // The order is part of the check: the type keys come first, then source, destination, row
    // selection and miscellaneous keys. A key added to a saved session must be added here at its
    // place.
    std::vector<std::string> expected = {"ConvertType", "SourceType", "DestType", "SourceStoreType", "Columns",
                                         "SelectedColumnNames", "MapColumns", "SourceFile", "SourceUrl", "Sheet",
                                         "Header", "DestSchema", "DestTable", "LoadType", "SaveToSqlFile",
                                         "SqlToSqlEncoding", "DestFields", "LoadRowsType", "LoadRows", "SkipRows",
                                         "ErrorsToAllow", "LogFile"};
    std::string text = ReadTestFile(file);
    // Eight characters cover "[Load]" and its CRLF, so nothing, not even a blank line, may come
    // before the section.
    EXPECT_EQ(text.substr(0, 8), "[Load]\r\n");
    EXPECT_EQ(KeysOf(text), expected);
    EXPECT_FALSE(std::filesystem::exists(file + ".bak")); // nothing to back up
    // The save dialog makes a new file as one empty line before the save: no
    // copy of that is kept either.
    std::string made = Dir + "/made.xlf";
    WriteTestFile(made, "\r\n");
    s->SaveToFile(made);
    // Only the presence of the section is checked here, since the file already held an empty line
    // before the save.
    EXPECT_NE(ReadTestFile(made).find("[Load]\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(made + ".bak"));

    // A set-to-item session puts the folder choice's keys between the type keys and
    // the source keys.
    RegisterFolderChoiceOptions();
    auto n = NewSession("ExcelSetToTable");
    dynamic_cast<TFolderChoiceOptions&>(*dynamic_cast<TNItemSourceSetOptions&>(n->GetSourceSet()).Choice).DataFolder =
        Dir;
    std::string setFile = Dir + "/new.xln";
    n->SaveToFile(setFile);
    // The first four keys are the type keys. With five folder keys put in after them, the 22 keys
    // of the plain session become 27.
    std::vector<std::string> setExpected(expected.begin(), expected.begin() + 4);
    for (const char* k : {"DataFolder", "Recursive", "Filter", "MoveFiles", "MoveToFolder"}) setExpected.push_back(k);
    setExpected.insert(setExpected.end(), expected.begin() + 4, expected.end());
    std::string setText = ReadTestFile(setFile);
    EXPECT_EQ(setText.substr(0, 8), "[Load]\r\n");
    EXPECT_EQ(KeysOf(setText), setExpected);
    EXPECT_NE(setText.find("\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"),
              std::string::npos);
    RegisterSessionStandIns();
}

// The ".bak" of a session that keeps a password is made anew with the
// session's own mode: an older copy open to others, or another account's file
// put at its name, is replaced, never written into.
TEST_F(ConvertSessionTest, TheCopyOfAPrivateSessionIsAsPrivate) {
    const std::string file = Copy("full.xlf", "full.xlf");
    const std::string original = ReadTestFile(file);
    // The fixture must hold a password, or the test would not exercise the private case at all.
    ASSERT_NE(original.find("\r\nPassword="), std::string::npos);
    ::chmod(file.c_str(), 0600);
    const std::string bak = file + ".bak";
    // Only root can give a file away, so the case of another account's file runs just for root.
    // Other users check an older copy of their own that is readable by others.
    const bool root = ::geteuid() == 0;
    WriteTestFile(bak, "an older copy\r\n");
    ::chmod(bak.c_str(), root ? 0666 : 0644);
    struct stat was {};
    ASSERT_EQ(::stat(bak.c_str(), &was), 0);
    if (root) ASSERT_EQ(::chown(bak.c_str(), 65534, 65534), 0); // another account's
    // Opened before the save for two reasons: it can still read the old file once the name points
    // elsewhere, and it keeps the old inode in use, so the new copy cannot be given the same inode
    // number and upset the comparison below.
    const int theirs = ::open(bak.c_str(), O_RDONLY);
    auto s = Factory.LoadConvertSession(file);
    s->SaveToFile(file);
    struct stat st {};
    ASSERT_EQ(::stat(bak.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A different inode shows that the name was given a new file. Truncating and rewriting the old
    // one would have kept the number.
    EXPECT_NE(st.st_ino, was.st_ino);
    EXPECT_EQ(ReadTestFile(bak), original);
    // What the other account holds open of its file never received the copy.
    char buf[64] = {};
    // The old text is 13 characters plus CRLF, 15 bytes. One byte of the zeroed buffer is held
    // back so that it still ends in a null for the string comparison.
    EXPECT_EQ(::read(theirs, buf, sizeof buf - 1), 15);
    EXPECT_STREQ(buf, "an older copy\r\n");
    ::close(theirs);
}

TEST_F(ConvertSessionTest, FullFileLoadedAndSavedUnchangedIsByteIdentical) {
    std::string file = Copy("full.xlf", "full.xlf");
    std::string original = ReadTestFile(file);
    auto s = Factory.LoadConvertSession(file);
    EXPECT_EQ(s->GetConvertType().ConvertType, "ExcelToTable");
    EXPECT_EQ(Dest(*s).UpdateKey, "ID");
    EXPECT_EQ(s->GetMisc().ErrorsToAllow, 0);
    EXPECT_EQ(s->GetRowsSelect().LoadRows, 100);
    // Loading must not count as a change, even though it fills the options through the same
    // objects a user edits.
    EXPECT_FALSE(s->IsModified());
    s->SaveToFile(file);
    EXPECT_EQ(ReadTestFile(file), original);
    // An unchanged save still makes the backup.
    EXPECT_EQ(ReadTestFile(file + ".bak"), original);

    // A changed save keeps the previous file as the ".bak" and leaves the
    // logon section and the key no part writes any more where they were.
    Dest(*s).LoadType = 0;
    s->GetMisc().ErrorsToAllow = 7;
    EXPECT_TRUE(s->IsModified());
    s->SaveToFile(file);
    // The first save left the bytes as they were, so the file before this second save is still the
    // original and the backup must equal it.
    EXPECT_EQ(ReadTestFile(file + ".bak"), original);
    std::string changed = ReadTestFile(file);
    EXPECT_NE(changed.find("\r\nLoadType=0\r\nUpdateKey=ID\r\n"), std::string::npos);
    EXPECT_NE(changed.find("\r\nErrorsToAllow=7\r\n"), std::string::npos);
    // Compares everything from the marker comment to the end of the file. If the marker were lost,
    // find would give npos and substr would throw, so its loss also fails the test.
    EXPECT_EQ(changed.substr(changed.find("\r\n; written by")), original.substr(original.find("\r\n; written by")));
    EXPECT_FALSE(s->IsModified());
}

// Column numbers are counted from 1 in the file and from 0 in memory: "2|4|5" loads as 1, 3, 4 and
// is saved as "2|4|5" again. The old key DataFile is read as the source file and saved as
// SourceFile.
TEST_F(ConvertSessionTest, LegacyKeysAndColumnNumbers) {
    std::string file = Dir + "/old.xlf";
    WriteTestFile(file, "[Load]\r\nDataFile=/data/old.xls\r\nColumns=2|4|5\r\nSheet=S1\r\n");
    auto s = Factory.LoadConvertSession(file);
    EXPECT_EQ(Source(*s).GetFileName(), "/data/old.xls");
    // The item name is the file name without folder or extension.
    EXPECT_EQ(Source(*s).ItemName, "old");
    EXPECT_EQ(Source(*s).SelectedIndexes, (std::vector<std::string>{"1", "3", "4"}));

    // Saving writes the current key and the numbers back counted from 1.
    s->SaveToFile(file);
    std::string text = ReadTestFile(file);
    EXPECT_NE(text.find("\r\nColumns=2|4|5\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSourceFile=/data/old.xls\r\n"), std::string::npos);

    // A column that is no number fails the whole load; it is not skipped to keep the valid 2.
    WriteTestFile(file, "[Load]\r\nColumns=2|x\r\n");
    EXPECT_THROW(Factory.LoadConvertSession(file), std::runtime_error);
}

TEST_F(ConvertSessionTest, KindComesFromTheSectionOrTheExtension) {
    // The first three cases have no ConvertType, so the extension decides, in upper case too. The
    // last has a one-source extension but names a set type, and the section wins.
    struct Case {
        const char* name;
        const char* text;
        const char* convertType;
        bool sourceSet;
    } cases[] = {
        {"x.xlf", "[Other]\r\nA=1\r\n", "ExcelToTable", false},
        {"X.XLF", "", "ExcelToTable", false},
        {"y.xln", "[Load]\r\nDataFolder=/data/in\r\n", "ExcelSetToTable", true},
        {"z.xlf", "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n",
         "ExcelSetToTable", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = Dir + "/" + c.name;
        WriteTestFile(file, c.text);
        auto s = Factory.LoadConvertSession(file);
        EXPECT_EQ(s->GetConvertType().ConvertType, c.convertType);
        // Holds also for the files that have no such section, so a later save has a section to
        // write to.
        EXPECT_EQ(s->GetSectionName(), "Load");
        // The pointer form of the cast gives null for a plain source set, which is how the two
        // kinds are told apart here.
        auto* nset = dynamic_cast<TNItemSourceSetOptions*>(&s->GetSourceSet());
        EXPECT_EQ(nset != nullptr, c.sourceSet);
        if (nset) {
            EXPECT_EQ(nset->SetType, "SetTypeNTo1");
            // The set type has to reach the inner source too, not only the set that holds it.
            EXPECT_EQ(nset->Source->SetType, "SetTypeNTo1");
            EXPECT_NE(dynamic_cast<TTestExcelSourceOptions*>(nset->Source.get()), nullptr);
        }
    }
}

TEST_F(ConvertSessionTest, LoadAndSaveAddTheFileToTheKindsRecentList) {
    std::string a = Dir + "/a.xlf", b = Dir + "/b.xlf", n = Dir + "/n.xln";
    WriteTestFile(a, "[Load]\r\n");
    WriteTestFile(n, "[Load]\r\n");
    // The returned session is dropped at once; the call is made for its effect on the recent list.
    Factory.LoadConvertSession(a);
    NewSession("ExcelToTable")->SaveToFile(b);
    Factory.LoadConvertSession(a);
    Factory.LoadConvertSession(n);
    TMruList one("Software\\Tarnwick\\Sheetlane2\\SessionList");
    TMruList many("Software\\Tarnwick\\Sheetlane2\\NTo1SessionList");
    // The order of use was a, b, a. The second load moves a to the front without listing it twice,
    // and n goes to the other list because of its kind.
    EXPECT_EQ(one.GetItems(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(many.GetItems(), (std::vector<std::string>{n}));

    // A name relative to the current folder is listed with its full path.
    std::filesystem::path before = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back before the check and
    // before later tests run.
    std::filesystem::current_path(Dir);
    Factory.LoadConvertSession("./b.xlf");
    std::filesystem::current_path(before);
    // This list object was made before the load, so GetItems has to show entries that were added
    // through another object.
    EXPECT_EQ(one.GetItems(), (std::vector<std::string>{b, a}));
}

TEST_F(ConvertSessionTest, RecentListKeepsTheNewestEntries) {
    TMruList mru("Software\\Tarnwick\\Sheetlane2\\SqlFileList", 3);
    // With room for three, the list goes 1, then 2 1, then 3 2 1. Adding 4 drops 1 and gives 4 3
    // 2, and adding 2 again moves it to the front: 2 4 3.
    for (const char* f : {"1", "2", "3", "4", "2"}) mru.AddString(f);
    EXPECT_EQ(mru.GetItems(), (std::vector<std::string>{"2", "4", "3"}));
    mru.DeleteString("4");
    EXPECT_EQ(mru.GetItems(), (std::vector<std::string>{"2", "3"}));
    mru.Clear();
    EXPECT_TRUE(mru.GetItems().empty());
}

// The window and a command-line run may add to one list at the same moment.
TEST_F(ConvertSessionTest, RecentListChangesOfTwoProcessesAtOnceLoseNothing) {
    const char* key = "Software\\Tarnwick\\Sheetlane2\\SessionList";
    std::vector<pid_t> children;
    for (int c = 0; c < 2; ++c) {
        pid_t pid = fork();
        if (pid == 0) {
            int rc = 0;
            try {
                // The limit of 50 is above the 30 entries added in all, so a missing entry means a
                // lost update and not one dropped for age.
                TMruList mru(key, 50);
                for (int i = 0; i < 15; ++i) mru.AddString("/p" + std::to_string(c) + "/s" + std::to_string(i) + ".xlf");
            } catch (...) {
                rc = 1;
            }
            // The child leaves through _exit so that it does not go on to run the fixture's
            // TearDown, which would delete the folder the parent still uses, or the remaining
            // tests. The catch above keeps an exception from getting there either.
            _exit(rc);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal fails here as well, since WIFEXITED is then false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A new object reads what both children left behind. The count of 30 needs the list to be
    // empty at the start.
    auto items = TMruList(key, 50).GetItems();
    EXPECT_EQ(items.size(), 30u);
    // The set drops duplicates, so its size shows that the 30 entries are the 30 different names.
    EXPECT_EQ(std::set<std::string>(items.begin(), items.end()).size(), 30u);
}

TEST_F(ConvertSessionTest, LogFileMustNotBeTheSourceFile) {
    // The folder must exist for "sub/../in.xlsx" to lead to the workbook through the file system.
    std::filesystem::create_directories(Dir + "/sub");
    std::string src = Dir + "/in.xlsx";
    WriteTestFile(src, "x");
    // The check is on which file is meant, not on how the path is spelled. Two empty names are
    // equal as text but must not be refused.
    struct Case {
        const char* name;
        std::string sourceFile, sheet, logFile;
        bool fails;
    } cases[] = {
        {"same path", src, "", src, true},
        {"same file with a sheet named", src, "Orders", src, true},
        {"same file through dot-dot", src, "", Dir + "/sub/../in.xlsx", true},
        {"other file", src, "", Dir + "/run.log", false},
        {"both empty", "", "", "", false},
        {"no log file", src, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = NewSession("ExcelToTable");
        Source(*s).SetFileName(c.sourceFile);
        Source(*s).Sheet = c.sheet;
        s->GetMisc().LogFile = c.logFile;
        if (c.fails) {
            try {
                s->ConfigOne(0);
                // Reached only if nothing was thrown. ADD_FAILURE records the failure without
                // throwing, so the catch below does not take it for the expected error.
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Log File can not set to Source Data File.");
            }
        } else {
            EXPECT_NO_THROW(s->ConfigOne(0));
            // Addresses are compared: the convert item has to point at the session's own parts,
            // not at copies, so it is usable only while the session lives.
            EXPECT_EQ(s->GetConvertItem().Source, &s->GetCurrentSource());
            EXPECT_EQ(s->GetConvertItem().Dest, &s->GetCurrentDest());
            EXPECT_EQ(s->GetConvertItem().Misc, &s->GetMisc());
            EXPECT_FALSE(s->GetConvertItem().MultiItem);
        }
    }
}

TEST_F(ConvertSessionTest, FailedSaveRaisesAndKeepsThePreviousFile) {
    std::string file = Copy("full.xlf", "keep.xlf");
    std::string original = ReadTestFile(file);
    auto s = Factory.LoadConvertSession(file);
    // A line break cannot be stored in an INI value: the save must fail whole.
    s->GetMisc().LogFile = "bad\nname.log";
    try {
        s->SaveToFile(file);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // rfind with position 0 can match only at the start, so this tests the prefix. The reason
        // after the line break is left open and printed on failure.
        EXPECT_EQ(std::string(e.what()).rfind("Can not save session file " + file + ":\n", 0), 0u) << e.what();
    }
    EXPECT_EQ(ReadTestFile(file), original);
    // A failed save must not leave its ".saving" file beside the session.
    EXPECT_FALSE(std::filesystem::exists(file + ".saving"));
    // A missing folder is an error to report; the save does not create it.
    EXPECT_THROW(NewSession("ExcelToTable")->SaveToFile(Dir + "/no/such/dir/a.xlf"), std::runtime_error);
}

TEST_F(ConvertSessionTest, DescriptionEmptinessAndItemCount) {
    auto s = NewSession("ExcelToTable");
    // A new session counts as modified before any field is set, unlike one just loaded.
    EXPECT_TRUE(s->IsModified());
    EXPECT_TRUE(s->IsEmpty()); // no destination yet
    Source(*s).SetFileName("/d/in.xlsx");
    Dest(*s).DestSchema = "S";
    Dest(*s).DestTable = "T";
    EXPECT_FALSE(s->IsEmpty());
    EXPECT_EQ(s->GetItemCount(), 1);
    // The description uses the full source path and joins schema and table with a dot, while the
    // item names below are the bare file name and the bare table name.
    EXPECT_EQ(s->GetDescription(), "From : /d/in.xlsx\r\nTo : S.T");
    EXPECT_EQ(s->GetCaption(), s->GetDescription());
    EXPECT_EQ(s->GetSourceItemName(), "in.xlsx");
    EXPECT_EQ(s->GetDestItemName(), "T");
}

} // namespace

namespace {

// In a shared folder another account can put a link or a FIFO at the name of
// a file the run will write (its log, the SQL file and its .bak, the bad-rows
// and commit files beside the workbook): the run is refused before anything
// is written, naming the file and what stands there; a regular file of the
// run's own, or no file, is no refusal, and a log named /dev/stderr is the
// run's own stream.
TEST(RunOutputs, WhatAnotherAccountPutsAtAnOutputsNameRefusesTheRun) {
    namespace fs = std::filesystem;
    // mkdtemp writes the chosen name over the X characters, so this must be an array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/sl2-outputs-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string victim = dir + "/victim.txt";
    { std::ofstream(victim) << "root's file\n"; }
    // Builds the list anew for each call. The run log stays at index 0, which the position check
    // and the /dev/stderr case below rely on.
    const auto outputs = [&] {
        std::vector<TRunOutput> list = {RunLogOutput("logfile=run.log", dir + "/run.log")};
        list.push_back({"SaveToSqlFile=out.sql", dir + "/out.sql", "the SQL file", "the SQL file " + dir + "/out.sql"});
        list.push_back({"SaveToSqlFile=out.sql", dir + "/out.sql.bak", "the SQL file's copy",
                        "the SQL file's copy " + dir + "/out.sql.bak", {}, true});
        list.push_back({"b.xlsx", dir + "/b_bad.csv", "the rows it refuses",
                        "the bad-rows file " + dir + "/b_bad.csv of the source file b.xlsx", {}, true});
        list.push_back({"b.xlsx", dir + "/b_bad_commit.csv", "the rows it refuses",
                        "the commit file " + dir + "/b_bad_commit.csv of the source file b.xlsx", {}, true});
        return list;
    };
    EXPECT_EQ(RefuseRunOutputs(outputs(), {}), "");
    // Words is the start of the expected message: the output's long name with its first letter in
    // upper case.
    struct TCase {
        const char* Name;
        std::string At;
        std::string Words;
    } cases[] = {
        {"run.log", dir + "/run.log", "The run log " + dir + "/run.log"},
        {"out.sql", dir + "/out.sql", "The SQL file " + dir + "/out.sql"},
        {"out.sql.bak", dir + "/out.sql.bak", "The SQL file's copy " + dir + "/out.sql.bak"},
        {"b_bad.csv", dir + "/b_bad.csv", "The bad-rows file " + dir + "/b_bad.csv of the source file b.xlsx"},
        {"b_bad_commit.csv", dir + "/b_bad_commit.csv",
         "The commit file " + dir + "/b_bad_commit.csv of the source file b.xlsx"},
    };
    for (const TCase& c : cases) {
        for (const char* kind : {"link", "dangling link", "fifo"}) {
            SCOPED_TRACE(std::string(c.Name) + " " + kind);
            const std::string k = kind;
            if (k == "link") fs::create_symlink(victim, c.At);
            // The target does not exist, so a check that follows links would see no file here and
            // let the run go on.
            if (k == "dangling link") fs::create_symlink(dir + "/nowhere", c.At);
            // Opening a FIFO can block until another process opens its other end, so the check has
            // to tell its type without a blocking open.
            if (k == "fifo") ASSERT_EQ(::mkfifo(c.At.c_str(), 0666), 0);
            const std::string why =
                k == "fifo" ? "it is a FIFO (a named pipe)" : "it is a symbolic link, which is not followed";
            // Starts at a value that is no index in the list, so a position that was never set
            // cannot pass for the log's 0.
            size_t at = 99;
            EXPECT_EQ(RefuseRunOutputs(outputs(), {}, &at),
                      c.Words + " is no file the run may write: " + why + ". Nothing was imported.");
            EXPECT_EQ(at == 0, std::string(c.Name) == "run.log"); // a refused log is not written either
            // remove takes away the link itself and not its target, so the victim file is there
            // for the next case.
            fs::remove(c.At);
            // If the check had opened the dangling link to create a file, the target would exist
            // now.
            EXPECT_FALSE(fs::exists(dir + "/nowhere"));
        }
    }
    // A hard link to another account's file there is not written into.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(victim.c_str(), 65534, 65534), 0);
        fs::create_hard_link(victim, dir + "/out.sql");
        EXPECT_EQ(RefuseRunOutputs(outputs(), {}),
                  "The SQL file " + dir + "/out.sql is no file the run may write: it is a file with 2 names (hard "
                  "links) that is another account's, which is not written into. Nothing was imported.");
        fs::remove(dir + "/out.sql");
    }
    // A folder at a name is no file anything is written through: the
    // output fails when it is opened (a bad-rows file turns to the fallback).
    fs::create_directory(dir + "/out.sql");
    EXPECT_EQ(RefuseRunOutputs(outputs(), {}), "");
    fs::remove(dir + "/out.sql");
    std::vector<TRunOutput> toStderr = outputs();
    toStderr[0] = RunLogOutput("logfile=/dev/stderr", "/dev/stderr");
    // Tests may run with stderr sent to a regular file, and the result is then not checked. A
    // terminal or a pipe must be accepted as the run's own stream.
    if (::isatty(STDERR_FILENO) || !fs::is_regular_file("/dev/stderr"))
        EXPECT_EQ(RefuseRunOutputs(toStderr, {}), "");
    fs::remove_all(dir);
}

} // namespace
