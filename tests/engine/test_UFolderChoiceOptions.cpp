#include "engine/UFolderChoiceOptions.h"
#include "engine/UFolderScanner.h"

#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "engine/UFileSourceOptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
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

TEST_F(FolderChoiceTest, MoveAfterConvertNeverReplaces) {
    const fs::path moved = Dir / "done";
    fs::create_directories(moved);
    for (const char* n : {"1.xls", "2.xls", "3.xls"}) WriteAll(Data / "run" / n, std::string("book ") + n);
    TFolderChoiceOptions part;
    part.DataFolder = (Data / "run").string();
    part.MoveFiles = true;
    part.MoveToFolder = moved.string();
    // File 2 failed, so only 1 and 3 are named; item 1 carries the sheet of the session.
    part.AfterConvertAll({(Data / "run" / "1.xls").string() + " sheet: Data", (Data / "run" / "3.xls").string()});
    EXPECT_EQ(ReadAll(moved / "1.xls"), "book 1.xls");
    EXPECT_EQ(ReadAll(moved / "3.xls"), "book 3.xls");
    EXPECT_FALSE(fs::exists(Data / "run" / "1.xls"));
    EXPECT_TRUE(fs::exists(Data / "run" / "2.xls"));
    EXPECT_TRUE(LogHas("Move file " + (Data / "run" / "1.xls").string() + " to " + (moved / "1.xls").string()));

    // A file of the same name already there stays, and so does the source.
    WriteAll(Data / "run" / "1.xls", "book 1, second run");
    Log.Clear();
    part.AfterConvertAll({(Data / "run" / "1.xls").string(), (Data / "run" / "2.xls").string()});
    EXPECT_EQ(ReadAll(moved / "1.xls"), "book 1.xls");
    EXPECT_EQ(ReadAll(Data / "run" / "1.xls"), "book 1, second run");
    EXPECT_EQ(ReadAll(moved / "2.xls"), "book 2.xls");
    EXPECT_TRUE(LogHas("failed: a file of that name is already there"));

    // Without MoveFiles nothing moves; a missing file is only logged.
    Log.Clear();
    part.AfterConvertAll({(Data / "run" / "gone.xls").string()});
    EXPECT_TRUE(LogHas("failed: it is not a file"));
    part.MoveFiles = false;
    part.AfterConvertAll({(Data / "run" / "1.xls").string()});
    EXPECT_TRUE(fs::exists(Data / "run" / "1.xls"));
}

} // namespace
