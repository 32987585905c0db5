/*
 * Narrows a GoogleTest run to the tests defined in one source file. ApplyTestFileFilter takes its
 * own flag out of argv, compares the file of each registered test, and replaces the filter with
 * the names that the given filter also accepts. Call it after InitGoogleTest, which reads
 * --gtest_filter, and before RUN_ALL_TESTS.
 */
#include "support/TestFileFilter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sl2test {

namespace {

// GoogleTest's own pattern rules: '*' any run, '?' one character.
bool Glob(std::string_view pattern, std::string_view name)
{
    // star is the last '*' seen and mark the end of the run it covers. On a mismatch the run grows
    // by one character and matching resumes after the star: for "*ab" and "aab" the first try
    // fails at the second a, and the retry from there succeeds.
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over at the end match an empty run.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool AnyMatches(std::string_view patterns, std::string_view name)
{
    while (true) {
        const size_t colon = patterns.find(':');
        // Without a colon, substr takes the whole rest, so the last pattern needs no special case.
        if (Glob(patterns.substr(0, colon), name))
            return true;
        if (colon == std::string_view::npos)
            return false;
        patterns.remove_prefix(colon + 1);
    }
}

// "POSITIVE[-NEGATIVE]" as GoogleTest reads --gtest_filter.
bool FilterMatches(const std::string& filter, const std::string& name)
{
    const size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    // A filter such as "-A.x" has no positive part and then starts from every test.
    if (!AnyMatches(positive.empty() ? std::string_view("*") : std::string_view(positive), name))
        return false;
    return dash == std::string::npos || !AnyMatches(std::string_view(filter).substr(dash + 1), name);
}

std::string BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

bool ApplyTestFileFilter(int& argc, char** argv)
{
    static const char kFlag[] = "--sl2_file=";
    std::string file;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        // sizeof counts the terminating null, hence the minus one. If the flag is repeated, the
        // last one wins.
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0)
            file = argv[i] + sizeof kFlag - 1;
        else
            argv[out++] = argv[i];
    }
    argc = out;
    // Keeps the convention that argv ends with a null pointer after the list has shrunk.
    argv[argc] = nullptr;
    if (file.empty())
        return true;

    const std::string given = GTEST_FLAG_GET(filter);
    std::string narrowed;
    bool defined = false;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            if (BaseName(info.file()) != file)
                continue;
            // Set before the given filter is applied, so a file whose tests are all filtered out
            // is still known; the error below is for a name that no test's file has.
            defined = true;
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            if (!FilterMatches(given, name))
                continue;
            // The colon is GoogleTest's separator between patterns, giving for example "A.x:A.y".
            narrowed += narrowed.empty() ? "" : ":";
            narrowed += name;
        }
    }
    if (!defined) {
        std::fprintf(stderr, "no test is defined in %s\n", file.c_str());
        return false;
    }
    // Nothing left of the file under the given filter: a filter that matches no name.
    GTEST_FLAG_SET(filter, narrowed.empty() ? std::string("-*") : narrowed);
    return true;
}

} // namespace sl2test
