// The shared test corpus (../shared/corpus beside the repository) for the
// tests that read it; every such test goes through this header. A missing corpus fails such a test: a run without it
// would otherwise pass while testing nothing. SL2_CORPUS_OPTIONAL=1 lets the
// tests skip instead, for a machine that has no corpus on purpose.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sl2test {

// ../shared/corpus beside the repository, or the folder that the environment
// variable SL2_CORPUS_DIR names.
inline std::string CorpusDir()
{
    const char* v = std::getenv("SL2_CORPUS_DIR");
    return v && *v ? std::string(v) : std::string(SL2_CORPUS_DIR);
}

// The corpus folder is there (its manifest, or the given file inside it).
inline bool CorpusPresent(const std::string& relative = "manifest.tsv")
{
    std::error_code ec;
    return std::filesystem::exists(CorpusDir() + "/" + relative, ec);
}

inline bool CorpusMayBeMissing()
{
    const char* v = std::getenv("SL2_CORPUS_OPTIONAL");
    return v && std::string(v) == "1";
}

// For a test that compares corpus files beside its own fixtures: true when the
// corpus is there. A missing corpus is recorded as a failure of the running
// test (unless SL2_CORPUS_OPTIONAL=1), so the fixtures still get compared.
inline bool CorpusAvailable()
{
    if (CorpusPresent())
        return true;
    if (!CorpusMayBeMissing())
        ADD_FAILURE() << "the test corpus is missing: " << CorpusDir()
                      << " (set SL2_CORPUS_OPTIONAL=1 to skip the corpus tests)";
    return false;
}

} // namespace sl2test

// First statement of a test that needs the corpus (or one file of it):
// without it the test fails, or skips when SL2_CORPUS_OPTIONAL=1.
#define SL2_REQUIRE_CORPUS_FILE(relative)                                                                       \
    do {                                                                                                        \
        if (!sl2test::CorpusPresent(relative)) {                                                                \
            if (sl2test::CorpusMayBeMissing())                                                                  \
                GTEST_SKIP() << "no " << sl2test::CorpusDir() << "/" << (relative) << " (SL2_CORPUS_OPTIONAL=1)"; \
            FAIL() << "the test corpus is missing: " << sl2test::CorpusDir() << "/" << (relative)                \
                   << " (set SL2_CORPUS_OPTIONAL=1 to skip the corpus tests)";                                 \
        }                                                                                                       \
    } while (0)
#define SL2_REQUIRE_CORPUS() SL2_REQUIRE_CORPUS_FILE("manifest.tsv")
