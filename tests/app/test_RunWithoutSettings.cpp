// An import needs no writable settings store: a run by an account whose home
// does not exist (which no run makes), whose settings folder is read-only or on a full disk, or
// whose store a stopped process keeps locked, imports every row (exit 0)
// with each setting read as stored or empty, and waits on the lock once at
// most, saying for how long.
#include "support/ImportRuns.h"
#include "support/ProgramRun.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

class RunWithoutSettings : public TProgramDbTest {
protected:
    RunWithoutSettings() : TProgramDbTest("SL2RS") {}
    // A process that holds the lock file `lock` and is stopped.
    struct TStoppedHolder {
        pid_t Pid = -1;
        explicit TStoppedHolder(const std::string& lock) {
            Pid = fork();
            if (Pid == 0) {
                const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
                ::raise(SIGSTOP);
                _exit(0);
            }
            int status = 0;
            waitpid(Pid, &status, WUNTRACED);
            if (!WIFSTOPPED(status)) Pid = -1;
        }
        ~TStoppedHolder() {
            if (Pid > 0) {
                kill(Pid, SIGKILL);
                waitpid(Pid, nullptr, 0);
            }
        }
    };
};

TEST_F(RunWithoutSettings, ARunImportsWhateverTheSettingsStoreAllows) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    MakeBook(Dir + "/book.xlsx", 3);
    WriteTestFile(Dir + "/s.xlf", SessionText(Schema->Name(), "book.xlsx", 0));
    // Another account writes its log here and reads the rest.
    fs::permissions(Dir, fs::perms::all);
    const bool root = ::geteuid() == 0;
    const bool setpriv = std::system("setpriv --version >/dev/null 2>&1") == 0;
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    // A settings folder the account reads but cannot write, holding a store.
    const std::string ro = Dir + "/roconfig";
    fs::create_directories(ro + "/sheetlane2");
    WriteTestFile(ro + "/sheetlane2/registry.reg", "[Software\\Tarnwick\\Sheetlane2]\n\"ExcelPath\"=\"\"\n");
    // A settings folder on a full disk.
    const std::string full = Dir + "/fullconfig";
    fs::create_directories(full);
    const bool mounted = root && std::system(("mount -t tmpfs -o size=64k tmpfs " + Quote(full)).c_str()) == 0;
    if (mounted) {
        fs::create_directories(full + "/sheetlane2");
        WriteTestFile(full + "/sheetlane2/registry.reg", "[Software\\Tarnwick\\Sheetlane2]\n\"ExcelPath\"=\"\"\n");
        (void)std::system(("dd if=/dev/zero of=" + Quote(full + "/filler") + " bs=4k >/dev/null 2>&1").c_str());
    }
    // A store whose lock a stopped process holds.
    const std::string own = Dir + "/config/sheetlane2";
    fs::create_directories(own);
    // A home of its own that does not exist (a service account's usual
    // HOME=/nonexistent): never made, by root nor by an account that could
    // make it (the test folder is open to all).
    const std::string absent = Dir + "/nonexistent";
    ASSERT_FALSE(fs::exists(absent));
    struct Case {
        const char* name;
        std::string env;
        std::string as;
        bool needsRoot;
        bool locked;
        bool needsMount = false;
    } cases[] = {
        {"no home at all", "HOME=" + Quote(absent) + " XDG_CONFIG_HOME=", nobody, true, false},
        {"no home at all, run by root", "HOME=" + Quote(absent) + " XDG_CONFIG_HOME=", "", false, false},
        {"a read-only settings folder", "XDG_CONFIG_HOME=" + Quote(ro), nobody, true, false},
        {"a settings folder on a full disk", "XDG_CONFIG_HOME=" + Quote(full), "", true, false, true},
        {"a store locked by a stopped process", "", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && (!root || !setpriv || (c.needsMount && !mounted))) {
            std::printf("[ SKIPPED case ] %s: needs root, setpriv and a tmpfs mount\n", c.name);
            continue;
        }
        RunPsql("delete from " + Table);
        fs::remove(Dir + "/run.log");
        std::unique_ptr<TStoppedHolder> holder;
        if (c.locked) {
            holder = std::make_unique<TStoppedHolder>(own + "/registry.reg.lock");
            ASSERT_GT(holder->Pid, 0);
        }
        const auto start = Clock::now();
        const int status = ExitStatus(std::system(("cd " + Quote(Dir) + " && " + c.env + " exec " + c.as + " " +
                                                   Program("s.xlf") + " >out.txt 2>err.txt")
                                                      .c_str()));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const std::string log = ReadTestFile(Dir + "/run.log");
        EXPECT_EQ(status, 0) << log << ReadTestFile(Dir + "/err.txt");
        EXPECT_EQ(Count(Table), 3) << log;
        // Nothing failed: a setting that could not be saved is a warning.
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
        // A stopped holder costs one wait of the lock, not one per setting,
        // and the log says how long it was.
        EXPECT_LT(seconds, c.locked ? 45.0 : 20.0) << log;
        if (c.locked)
            EXPECT_TRUE(log.find("registry.reg.lock\": another process has held it for 20 s") != std::string::npos ||
                        log.find("registry.reg.lock\": another process has held it for at least 2") !=
                            std::string::npos)
                << log;
    }
    // Read, never written: the read-only store is as it was.
    EXPECT_EQ(ReadTestFile(ro + "/sheetlane2/registry.reg"),
              "[Software\\Tarnwick\\Sheetlane2]\n\"ExcelPath\"=\"\"\n");
    EXPECT_FALSE(fs::exists(absent));
    if (mounted) (void)std::system(("umount " + Quote(full)).c_str());
}

} // namespace
