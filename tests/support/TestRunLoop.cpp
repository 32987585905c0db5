/*
 * Implements the test doubles for run loops: a private folder and environment, small file and row
 * helpers, and the executor's setup. The TTestExecutor constructor wires its own parts into Item,
 * and SessionConfigOne then moves Item and Dest to the item about to run.
 */
#include "TestRunLoop.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "engine/UGridDataConverter.h"

TTestTempDir::TTestTempDir()
{
    std::random_device rd;
    FDir = std::filesystem::temp_directory_path() /
           ("sl2-runloop-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(FDir);
    std::filesystem::create_directories(FDir / "home");
    setenv("XDG_CONFIG_HOME", (FDir / "home" / ".config").c_str(), 1);
    setenv("HOME", (FDir / "home").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
}

TTestTempDir::~TTestTempDir()
{
    // Gives the owner access back in case a test took it from FDir; the error code keeps the
    // destructor from throwing.
    std::error_code ec;
    std::filesystem::permissions(FDir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(FDir, ec);
}

std::vector<std::vector<std::string>> NumberedRows(int from, int count)
{
    std::vector<std::vector<std::string>> rows;
    for (int i = from; i < from + count; ++i)
        rows.push_back({std::to_string(i), "v" + std::to_string(i)});
    return rows;
}

std::string RunLoopReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void RunLoopWriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void TTestDestOptions::PrepareDataWriter()
{
    ++PrepareCount;
    // Replaces the previous writer, so call TestWriter() again after this.
    Writer = MakeWriter ? MakeWriter() : std::make_unique<TTestRowWriter>();
}

TTestExecutor::TTestExecutor()
{
    Item.Dest = &Dest;
    Item.RowsSelect = &Rows;
    Item.Misc = &Misc;
    Misc.ErrorsToAllow = 0;
    GetConverter().SetItem(&Item);
}

void TTestExecutor::SessionConfigOne(int64_t index)
{
    // Set first, because the reader, path and skip lookups all use Index.
    Item.Index = static_cast<int>(index);
    Item.MultiItem = Names.size() > 1;
    Dest.SharedDest = SharedDest;
    // With SharedDest and three names, index 0 is first, index 2 last, index 1 neither.
    Dest.FirstItem = SharedDest && index == 0;
    Dest.LastItem = SharedDest && index + 1 == static_cast<int64_t>(Names.size());
    // FailConfig may be shorter than Names; a throw here skips OnConfig.
    if (static_cast<size_t>(index) < FailConfig.size() && !FailConfig[static_cast<size_t>(index)].empty())
        throw std::runtime_error(FailConfig[static_cast<size_t>(index)]);
    if (OnConfig)
        OnConfig(index);
}
