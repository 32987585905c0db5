// fmtcheck: the developer tool that formats (code or id, value, date1904)
// triples; run as a separate program, the way the peer checks use it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Outcome of one run. Status stays -1 when the program is absent or did not exit normally, so it
// can't be mistaken for a real exit code.
struct TRun {
    int Status = -1;
    std::vector<std::string> Lines;
};

TRun RunFmtcheck(const std::string& args, const std::string& input)
{
    const std::string exe = std::string(SL2_BIN_DIR) + "/fmtcheck";
    TRun run;
    if (!std::filesystem::exists(exe))
        return run;
    // The process id keeps test processes running at the same time out of each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("fmtcheck-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.tsv").string(), out = (dir / "out.txt").string();
    // The temporary stream closes at the end of this statement, so the input is fully on disk
    // before the program starts.
    std::ofstream(in, std::ios::binary) << input;
    // args goes in unquoted so that the shell splits it into separate options; the paths are
    // quoted.
    const int rc = std::system(("'" + exe + "' " + args + " '" + in + "' >'" + out + "' 2>/dev/null").c_str());
    run.Status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream f(out, std::ios::binary);
    // Empty lines are kept, since they stand for triples that failed.
    for (std::string line; std::getline(f, line);)
        run.Lines.push_back(line);
    std::filesystem::remove_all(dir);
    return run;
}

TEST(FmtcheckTool, FormatsTriplesOneLineEach)
{
    if (!std::filesystem::exists(std::string(SL2_BIN_DIR) + "/fmtcheck"))
        GTEST_SKIP() << "fmtcheck is not built";
    const std::string input = "#,##0.00\t1234.5\n"
                              "\n"                        // skipped
                              "id:46\t1.25\n"             // built-in [h]:mm:ss
                              "id:14\t45005\t1\n"         // locale short date, 1904 system
                              "yyyy-mm-dd\t45005\t1\n"
                              "0\\t0\t7\n"                // escaped tab: a literal between two "0"
                              "0.00\tnot-a-number\n"      // bad value: an empty line keeps the positions
                              "only-a-code\n"
                              "# ?/?\t1.25\n";
    const TRun run = RunFmtcheck("", input);
    EXPECT_EQ(run.Status, 1);
    // 1.25 days are 30 hours; serial 45005 counted from 1904 lies 1462 days later than from 1900,
    // hence 2027 and not 2023.
    const std::vector<std::string> expected = {"1,234.50", "30:00:00", "3/21/2027", "2027-03-21", "0\\t7",
                                               "",         "",         "1 1/4"};
    EXPECT_EQ(run.Lines, expected);

    const TRun good = RunFmtcheck("-e -l de", "#,##0.00\t1234.5\n");
    EXPECT_EQ(good.Status, 0);
    // Must stop the test on a mismatch, as the next line indexes Lines[0].
    ASSERT_EQ(good.Lines.size(), 1u);
    // The echoed triple shows 0 for the omitted date1904.
    EXPECT_EQ(good.Lines[0], "#,##0.00\t1234.5\t0\t1.234,50");
}

} // namespace
