// Workbooks of a few kilobytes or megabytes that ask for gigabytes, or for time
// in the square of their cells, read through sheetdump the way a person would
// run it: each in a shell with a 1 GiB address-space limit (ulimit -v) and a
// 60-second limit, its peak resident memory taken by /usr/bin/time. Each file
// is written by a generator at test time (tests/data/bounds/gen_bounds.py,
// bench/gen_drawing_xls.py, bench/gen_cell_order.py).
//
// The limit on address space cannot be set under the address sanitizer (its
// shadow memory alone reserves terabytes): these cases run in the optimised
// build (the volume set of tests/CMakeLists.txt) and skip elsewhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using sl2test::Quote;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SL2_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SL2_UNDER_ASAN 1
#endif

const std::string kSheetdump = std::string(SL2_BIN_DIR) + "/sheetdump";
constexpr long kLimitKiB = 1048576; // ulimit -v: 1 GiB

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TRun {
    int Status = -1;
    std::string Err;
    long PeakKiB = -1;
    double Seconds = 0;
};

class SheetdumpBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef SL2_UNDER_ASAN
        GTEST_SKIP() << "an address-space limit cannot be set under the address sanitizer";
#endif
        Dir = fs::path(::testing::TempDir()) / ("sl2_bounds_" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override
    {
        if (!Dir.empty())
            fs::remove_all(Dir);
    }

    void Generate(const std::string& command)
    {
        ASSERT_EQ(std::system(("/usr/bin/python3 " SL2_SOURCE_DIR "/" + command).c_str()), 0) << command;
    }

    // sheetdump --plain FILE OUT under the limits; OUT/<file>.0.csv is made a
    // link to /dev/null first when toNull is set (gigabytes of text are the point).
    TRun Dump(const std::string& file, const fs::path& out, bool toNull)
    {
        fs::create_directories(out);
        if (toNull)
            fs::create_symlink("/dev/null", out / (fs::path(file).filename().string() + ".0.csv"));
        const fs::path err = Dir / "stderr.txt", peak = Dir / "peak.txt";
        const std::string cmd = "ulimit -v " + std::to_string(kLimitKiB) + " && exec timeout 60 /usr/bin/time -f %M -o " +
                                Quote(peak.string()) + " " + Quote(kSheetdump) + " --plain " + Quote(file) + " " +
                                Quote(out.string()) + " 2>" + Quote(err.string());
        TRun r;
        const auto start = std::chrono::steady_clock::now();
        r.Status = sl2test::ExitStatus(std::system(("sh -c " + Quote(cmd)).c_str()));
        r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.Err = ReadText(err);
        // time writes "Command exited with non-zero status N" before the figure then.
        std::istringstream lines(ReadText(peak));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                r.PeakKiB = std::stol(line);
        return r;
    }

    fs::path Dir;
};

// Each case: how its workbook is made, what the run must say, whether its CSV
// goes to /dev/null. Every one must be read (exit 0) within the limits.
TEST_F(SheetdumpBounds, HostileWorkbooksAreReadWithinOneGiBAndOneMinute)
{
    struct TCase {
        const char* Name;
        const char* Generator; // below the source folder; OUT stands for the file
        const char* Stderr;    // a text the warnings must hold; "" for none at all
        bool ToNull;
    } cases[] = {
        // 1.5 MB whose core properties inflate to 1.5 GB: refused from the size the
        // package declares, with a warning naming the part and the bound.
        {"core.xlsx", "tests/data/bounds/gen_bounds.py core-bomb OUT",
         "The core properties can not be read and is left out: the part \"docProps/core.xml\" holds 1500000000 bytes, "
         "more than the 64 MiB kept of such a part",
         false},
        // 2,000 graphic frames of one chart of 20,000 points: the part is read once.
        {"frames.xlsx", "tests/data/bounds/gen_bounds.py chart-frames OUT 2000 20000", "", false},
        // One 1 MiB shared string shown by every cell: 1,100 rows take the single
        // road, 4,100 rows the threaded one; a chunk of 1,024 rows held whole is 1 GiB.
        {"long_single.xlsx", "tests/data/bounds/gen_bounds.py long-string OUT 1100 1048576", "", true},
        {"long_threads.xlsx", "tests/data/bounds/gen_bounds.py long-string OUT 4100 1048576", "", true},
        // One 120 KiB picture drawn by 10,000 shapes: its bytes are kept once.
        {"pictures.xls", "bench/gen_drawing_xls.py OUT 0 10000 0 --picture-kib 120", "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path file = Dir / c.Name;
        std::string gen = c.Generator;
        gen.replace(gen.find("OUT"), 3, Quote(file.string()));
        Generate(gen);
        const TRun r = Dump(file.string(), Dir / (std::string(c.Name) + ".out"), c.ToNull);
        EXPECT_EQ(r.Status, 0) << r.Err;
        if (*c.Stderr)
            EXPECT_NE(r.Err.find(c.Stderr), std::string::npos) << r.Err;
        else
            EXPECT_EQ(r.Err, "");
        EXPECT_GT(r.PeakKiB, 0);
        EXPECT_LT(r.PeakKiB, kLimitKiB);
        std::printf("%s: exit %d, %.2f s, peak %ld KiB\n", c.Name, r.Status, r.Seconds, r.PeakKiB);
        fs::remove(file);
    }
}

// 256,000 numbers written right to left read in about the time of the same
// cells left to right, from an xlsx sheet part (16 rows of 16,000) and from an
// xls stream (1,000 rows of 256), and give the same text.
TEST_F(SheetdumpBounds, CellsRightToLeftReadAsFastAsLeftToRight)
{
    for (const char* kind : {"xlsx", "xls"}) {
        SCOPED_TRACE(kind);
        TRun runs[2];
        std::string csv[2];
        for (int desc = 0; desc < 2; ++desc) {
            const std::string order = desc ? "desc" : "asc";
            const fs::path file = Dir / ("cells_" + order + "." + kind);
            Generate("bench/gen_cell_order.py " + Quote(file.string()) + " " + kind + " " + order);
            const fs::path out = Dir / (order + kind);
            runs[desc] = Dump(file.string(), out, false);
            EXPECT_EQ(runs[desc].Status, 0) << runs[desc].Err;
            csv[desc] = ReadText(out / (file.filename().string() + ".0.csv"));
            std::printf("%s %s: %.2f s, peak %ld KiB\n", kind, order.c_str(), runs[desc].Seconds, runs[desc].PeakKiB);
        }
        EXPECT_EQ(csv[0].size(), csv[1].size());
        EXPECT_TRUE(csv[0] == csv[1]);
        EXPECT_EQ(runs[0].Err, runs[1].Err);
        // The program's start and the text written are the same for both.
        EXPECT_LT(runs[1].Seconds, 2 * runs[0].Seconds + 0.5);
    }
}

} // namespace
