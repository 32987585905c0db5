// tools/install-deps.sh while another package manager holds apt's locks: it
// waits (saying so once), goes on when the lock is freed, and gives up after
// its time with a message that says what to do. apt-get, dpkg-query, id and
// sleep are stand-ins on PATH; nothing is installed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteScript(const fs::path& p, const std::string& body)
{
    std::ofstream(p, std::ios::binary) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct TRun {
    int Status = -1;
    std::string Calls; // one line per apt-get run: its arguments
    std::string Errors;
};

// Runs the script with every package missing and apt-get failing with
// `failure` (apt's own message) on its runs numbered in `failing` ("1 2 3":
// the first three), succeeding on the others.
TRun RunScript(const std::string& failure, const std::string& failing, int waitSeconds)
{
    const fs::path dir = fs::temp_directory_path() / ("install-deps-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    WriteScript(dir / "bin/dpkg-query", "exit 1\n");
    WriteScript(dir / "bin/id", "echo 0\n");
    WriteScript(dir / "bin/sleep", "exit 0\n");
    WriteScript(dir / "bin/apt-get",
                "n=$(( $(cat '" + (dir / "count").string() + "' 2>/dev/null || echo 0) + 1 ))\n"
                "echo $n >'" + (dir / "count").string() + "'\n"
                "echo \"$*\" >>'" + (dir / "calls").string() + "'\n"
                "for f in " + failing + "; do\n"
                "  if [ \"$f\" = \"$n\" ]; then echo '" + failure + "' >&2; exit 100; fi\n"
                "done\n"
                "exit 0\n");
    const std::string cmd = "PATH='" + (dir / "bin").string() + "':\"$PATH\" SL2_APT_LOCK_WAIT=" +
                            std::to_string(waitSeconds) + " sh '" SL2_SOURCE_DIR "/tools/install-deps.sh' >/dev/null 2>'" +
                            (dir / "err").string() + "'";
    const int rc = std::system(cmd.c_str());
    TRun run;
    run.Status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.Calls = Read(dir / "calls");
    run.Errors = Read(dir / "err");
    fs::remove_all(dir);
    return run;
}

const std::string kListsLock = "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)";
const std::string kFrontendLock = "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)";
const std::string kWaiting = "another package manager holds apt's lock; waiting for it up to 30 seconds";

TEST(InstallDeps, WaitsForAnotherPackageManagersLock)
{
    struct Case {
        const char* Name;
        std::string Failure, Failing;
        int Status;
        size_t Updates, Installs; // apt-get runs of each
        bool Waited;              // the wait was said (once)
        const char* Says;         // a text of the last message, if any
    };
    const Case cases[] = {
        {"lists lock freed on the third try", kListsLock, "1 2", 0, 3, 1, true, nullptr},
        {"dpkg lock freed on the second install", kFrontendLock, "2", 0, 1, 2, true, nullptr},
        {"lock freed on neither, said once", kListsLock, "1 2 3 4 5 6 7 8 9", 1, 4, 0, true,
         "still holds apt's lock after 30 seconds"},
        {"another failure ends at once", "E: Unable to locate package nowhere", "2", 1, 1, 1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRun r = RunScript(c.Failure, c.Failing, 30);
        EXPECT_EQ(r.Status, c.Status) << r.Errors;
        EXPECT_EQ(Count(r.Calls, " update -q"), c.Updates) << r.Calls;
        EXPECT_EQ(Count(r.Calls, " install -y"), c.Installs) << r.Calls;
        // apt-get waits for the dpkg lock itself too.
        EXPECT_EQ(Count(r.Calls, "-o DPkg::Lock::Timeout="), c.Updates + c.Installs) << r.Calls;
        EXPECT_EQ(Count(r.Errors, kWaiting), c.Waited ? 1u : 0u) << r.Errors;
        EXPECT_NE(r.Errors.find(c.Failure), std::string::npos) << r.Errors; // apt's own message is shown
        if (c.Says) {
            EXPECT_NE(r.Errors.find(c.Says), std::string::npos) << r.Errors;
            EXPECT_NE(r.Errors.find("run this script again"), std::string::npos) << r.Errors;
        }
    }
}

} // namespace
