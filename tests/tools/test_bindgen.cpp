// The committed element bindings (sheet/xlsx/gen/) are what tools/bindgen
// makes from its tables: regenerated into a temporary folder, every file must
// equal the committed one, and no file may be missing on either side.
#include "sheet/xlsx/XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> FileNames(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file())
            names.insert(e.path().filename().string());
    return names;
}

TEST(Bindgen, CommittedBindingsEqualTheGeneratorsOutput)
{
    const fs::path src = SL2_SOURCE_DIR;
    const fs::path committed = src / "sheet/xlsx/gen";
    xlsxtest::TTempDir tmp;
    std::string cmd = "/usr/bin/python3 '" + (src / "tools/bindgen/bindgen.py").string() + "' --out '" + tmp.Path + "'";
    std::vector<std::string> tables;
    for (const auto& e : fs::directory_iterator(src / "tools/bindgen/tables"))
        if (e.path().extension() == ".json")
            tables.push_back(e.path().string());
    std::sort(tables.begin(), tables.end());
    ASSERT_FALSE(tables.empty());
    for (const std::string& t : tables)
        cmd += " '" + t + "'";
    xlsxtest::RunCommand(cmd + " 2>&1");

    const std::set<std::string> made = FileNames(tmp.Path), kept = FileNames(committed);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made, kept) << "generated and committed files differ in names";
    for (const std::string& name : made) {
        if (!kept.count(name))
            continue;
        const std::string a = Slurp(fs::path(tmp.Path) / name), b = Slurp(committed / name);
        if (a == b)
            continue;
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        const size_t line = size_t(std::count(a.begin(), a.begin() + std::ptrdiff_t(at), '\n')) + 1;
        ADD_FAILURE() << "sheet/xlsx/gen/" << name << " differs from the generator's output from line " << line
                      << ": rerun tools/bindgen/bindgen.py (the build does) and commit the result; never edit it by hand";
    }

    // The build rewrites gen/ in the source tree when its output changes, so
    // in a fresh checkout a committed file that the generator would not make
    // shows only as a difference to the commit. With the generator and its
    // tables as committed, gen/ must be as committed too.
    const std::string git = "git -C '" + src.string() + "' ";
    if (std::system((git + "rev-parse --is-inside-work-tree >/dev/null 2>&1").c_str()) != 0)
        return; // not a git checkout: the comparison above is all there is
    const int tablesChanged = std::system((git + "diff --quiet HEAD -- tools/bindgen").c_str());
    const int genChanged = std::system((git + "diff --quiet HEAD -- sheet/xlsx/gen").c_str());
    if (tablesChanged == 0 && genChanged != 0)
        ADD_FAILURE() << "sheet/xlsx/gen/ differs from the commit while tools/bindgen does not: the committed "
                         "bindings are not what the generator makes from the committed tables (git diff -- sheet/xlsx/gen)";
}

// The drawing bindings (sheet/drawing/gen/) from the tables of tools/bindgen/drawing/.
TEST(Bindgen, CommittedDrawingBindingsEqualTheGeneratorsOutput)
{
    const fs::path src = SL2_SOURCE_DIR;
    const fs::path committed = src / "sheet/drawing/gen";
    xlsxtest::TTempDir tmp;
    std::string cmd = "/usr/bin/python3 '" + (src / "tools/bindgen/bindgen.py").string() + "' --out '" + tmp.Path +
                      "' --include-dir sheet/drawing/gen";
    std::vector<std::string> tables;
    for (const auto& e : fs::directory_iterator(src / "tools/bindgen/drawing"))
        if (e.path().extension() == ".json")
            tables.push_back(e.path().string());
    std::sort(tables.begin(), tables.end());
    ASSERT_FALSE(tables.empty());
    for (const std::string& t : tables)
        cmd += " '" + t + "'";
    xlsxtest::RunCommand(cmd + " 2>&1");
    const std::set<std::string> made = FileNames(tmp.Path), kept = FileNames(committed);
    EXPECT_EQ(made, kept);
    for (const std::string& name : made)
        if (kept.count(name))
            EXPECT_TRUE(Slurp(fs::path(tmp.Path) / name) == Slurp(committed / name))
                << "sheet/drawing/gen/" << name << " differs from the generator's output: rerun tools/bindgen/bindgen.py";
}

} // namespace
