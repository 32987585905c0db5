// Helpers shared by the xlsx reader tests: running the Python reference
// script, temp folders, corpus lists.
#pragma once

#include "support/CorpusDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace xlsxtest {

// The corpus is there; a missing one fails the running test (see CorpusDir.h).
inline bool HaveCorpus() { return sl2test::CorpusAvailable(); }

inline std::string RunCommand(const std::string& cmd)
{
    std::string out;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        throw std::runtime_error("popen failed: " + cmd);
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (rc != 0)
        throw std::runtime_error("command failed (" + std::to_string(rc) + "): " + cmd);
    return out;
}

inline std::string Oracle(const std::string& args)
{
    return RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/xlsx/xlsx_oracle.py " + args);
}

inline std::vector<std::string> SplitLines(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < s.size()) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos)
            nl = s.size();
        out.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// Corpus xlsx files outside robustness/, relative to the corpus folder.
inline std::vector<std::string> CorpusXlsxFiles()
{
    return SplitLines(Oracle("files " + sl2test::CorpusDir()));
}


// A fresh temp folder, removed with its content at the end of the scope.
class TTempDir {
public:
    TTempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sl2xlsxXXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        Path = tmpl;
    }
    ~TTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    std::string Path;
};

} // namespace xlsxtest
