// What the end-to-end tests need to run the command-line program and the Python
// scripts that write their workbooks.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/SessionStandIns.h"
#include "support/TestDb.h"

namespace sl2test {

// The program the tests run: build/bin/sheetlane2.
inline const std::string kExe = std::string(SL2_BIN_DIR) + "/sheetlane2";

// The text as one word of a shell command.
inline std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The exit status of a finished std::system() command (128 + signal when killed).
inline int ExitStatus(int rc) { return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc); }

// Runs the Python script `py` from path + ".py", removed again; a failing script fails the test.
inline void RunPython(const std::string& path, const std::string& py)
{
    WriteTestFile(path + ".py", py);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + Quote(path + ".py")).c_str()), 0) << py;
    std::filesystem::remove(path + ".py");
}

// The ID texts (first column) of the bad-rows file at `path`, header line dropped.
inline std::vector<std::string> BadRowIds(const std::string& path)
{
    std::vector<std::string> ids;
    std::istringstream in(ReadTestFile(path));
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (header) {
            header = false;
            continue;
        }
        if (line.size() < 2 || line[0] != '"') continue;
        ids.push_back(line.substr(1, line.find('"', 1) - 1));
    }
    return ids;
}

// The base of the tests that run the program against the test database: each
// test gets a scratch folder `Dir` and a scratch schema whose table "T" is
// `Table` (quoted). A subclass's SetUp calls this one first and returns when it
// skipped or failed. `TBase` is the test's gtest base (a parameterised one too).
template <class TBase>
class TProgramDbTestOf : public TBase {
protected:
    explicit TProgramDbTestOf(std::string schemaPrefix) : FSchemaPrefix(std::move(schemaPrefix)) {}
    void SetUp() override {
        SL2_REQUIRE_TEST_DB();
        ASSERT_TRUE(std::filesystem::exists(kExe)) << kExe;
        Dir = MakeSessionTestDir();
        Schema = std::make_unique<TScratchSchema>(FSchemaPrefix);
        Table = Schema->Q("T");
    }
    void TearDown() override {
        Schema.reset();
        if (!Dir.empty()) std::filesystem::remove_all(Dir);
    }
    bool Stopped() const { return ::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure(); }

    std::string Dir;
    std::unique_ptr<TScratchSchema> Schema;
    std::string Table;

private:
    std::string FSchemaPrefix;
};

using TProgramDbTest = TProgramDbTestOf<::testing::Test>;

} // namespace sl2test
