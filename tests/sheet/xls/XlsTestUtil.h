// Helpers of the xls tests: running xlsdump and the peer script, corpus lists, files.
#pragma once

#include "support/CorpusDir.h"
#include "support/ProgramRun.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace xlstest {

// Gives the xls tests what they need from outside the process: command runs with output and exit
// code, program and fixture paths, rows of the corpus manifest, whole-file access and a scratch
// directory. Commands go through the shell, so arguments with special characters have to be quoted
// by the caller, for which Quote is brought in.
struct TRun {
    std::string Out;
    int Code = 0;
};

// Runs a shell command; stdout captured, stderr appended to Err when given.
inline TRun Sh(const std::string& cmd)
{
    TRun r;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        throw std::runtime_error("popen failed: " + cmd);
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.Out.append(buf, n);
    int rc = pclose(p);
    // A command killed by a signal is reported the way shells do it, as 128 plus the signal
    // number, so signal 9 gives 137.
    r.Code = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + (WIFSIGNALED(rc) ? WTERMSIG(rc) : 0);
    return r;
}

using sl2test::Quote;

inline std::string Xlsdump() { return std::string(SL2_BIN_DIR) + "/xlsdump"; }
inline std::string Peer() { return "/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/xls/xls_peer.py"; }
inline std::string Fixture(const std::string& name) { return std::string(SL2_TEST_DATA_DIR) + "/xls/" + name; }
inline bool HaveCorpus() { return sl2test::CorpusAvailable(); }

inline std::vector<std::string> SplitLines(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string line;
    // A final newline adds no empty last entry: "a\nb\n" gives two lines.
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

struct TCorpusFile {
    std::string Path; // absolute
    std::string Rel;
    std::string Kind;
    std::string Password;
    std::string Notes;
};

// Corpus rows whose kind starts with the prefix ("xls-", "xls-corrupt", ...).
inline std::vector<TCorpusFile> CorpusFiles(const std::string& kindPrefix)
{
    std::vector<TCorpusFile> out;
    std::ifstream in(std::string(SL2_CORPUS_DIR) + "/manifest.tsv");
    std::string line;
    // Skips the header row.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        // Splits at each tab and keeps empty fields, so the column positions used below stay fixed
        // even when a row has no password.
        while (true) {
            size_t t = line.find('\t', start);
            f.push_back(line.substr(start, t == std::string::npos ? std::string::npos : t - start));
            if (t == std::string::npos)
                break;
            start = t + 1;
        }
        // Rows with fewer than eight fields are skipped before any field is read; rfind at
        // position 0 tests for the prefix.
        if (f.size() < 8 || f[4].rfind(kindPrefix, 0) != 0)
            continue;
        out.push_back({std::string(SL2_CORPUS_DIR) + "/" + f[0], f[0], f[4], f[5], f[7]});
    }
    return out;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

struct TTempDir {
    std::string Path;
    TTempDir()
    {
        // Must be a writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/sl2xlsXXXXXX";
        const char* p = mkdtemp(tmpl);
        if (!p)
            throw std::runtime_error("mkdtemp failed");
        Path = p;
    }
    ~TTempDir()
    {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
};

} // namespace xlstest
