#include "core/USystemUtil.h"

#include "core/ULocale.h"
#include "core/ULog.h"
#include "core/URegUtil.h"
#include "core/URegistryUtil.h"
#include "core/URunLock.h"
#include "core/UVersionUtil.h"
#include "platform/MD5Unit.h"
#include "platform/UProcess.h"
#include "platform/URegistry.h"

#include "CoreTestEnv.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// Another process that takes something (a run's lock, say) in `take` and
// then calls its argument, which tells this test and waits until the test
// stops it: what a second run meets while the first is still going.
class TOtherRun {
public:
    explicit TOtherRun(const std::function<void(const std::function<void()>&)>& take)
    {
        int ready[2];
        if (pipe(ready) != 0)
            throw std::runtime_error("pipe failed");
        Pid = fork();
        if (Pid == 0) {
            try {
                take([&] {
                    (void)!write(ready[1], "x", 1);
                    ::pause();
                });
            } catch (...) {
            }
            _exit(0);
        }
        ::close(ready[1]);
        char c;
        const bool held = read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        if (!held) {
            Stop();
            throw std::runtime_error("the other run took nothing");
        }
    }
    ~TOtherRun() { Stop(); }
    TOtherRun(const TOtherRun&) = delete;
    TOtherRun& operator=(const TOtherRun&) = delete;

    void Stop()
    {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
            Pid = -1;
        }
    }

    pid_t Pid = -1;
};

TEST(SystemUtil, AppDataSubfolderIgnoresCase)
{
    TTempHome home;
    std::string config = home.Root + "/home/.config";
    EXPECT_EQ(GetAppDataFolder(), config);
    std::filesystem::create_directories(config + "/Sheetlane2");
    EXPECT_EQ(GetAppDataSubfolder("sheetlane2"), config + "/Sheetlane2/");
    EXPECT_EQ(GetExceptionLogPath("SHEETLANE2"), config + "/Sheetlane2/exception.log");
    EXPECT_EQ(GetAppDataSubfolder("Fresh"), config + "/Fresh/");
    EXPECT_TRUE(std::filesystem::is_directory(config + "/Fresh"));

    WriteBytes(config + "/blocked", "a file where the folder should be");
    try {
        GetAppDataSubfolder("blocked");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create \"" + config + "/blocked\"");
    }
    // Documents: from user-dirs.dirs when set, else ~/Documents.
    EXPECT_EQ(GetDocumentsFolder(), home.Root + "/home/Documents");
    WriteBytes(config + "/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(GetDocumentsFolder(), home.Root + "/home/Docs");
}

// One run of a session file at a time and one writer of each output, by
// whatever path, symbolic link or hard link, also once saved anew at its
// path: a lock another process holds is refused naming that process; the
// kernel drops it when that process is killed. This process may lock a file
// it holds again (a workspace, then each of its sessions); another file is
// free; a device is never locked.
TEST(SystemUtil, RunLockHoldsOneRunPerFileForEveryProcess)
{
    TTempHome home;
    WriteBytes(home.Path("s.xln"), "[Load]\r\n");
    WriteBytes(home.Path("other.xln"), "[Load]\r\n");
    std::filesystem::create_directories(home.Path("sub"));
    std::filesystem::create_symlink(home.Path("s.xln"), home.Path("sub/link.xln"));
    std::filesystem::create_hard_link(home.Path("s.xln"), home.Path("hard.xln"));
    const std::vector<std::string> keys = TRunLock::LockKeys(home.Path("s.xln"));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(TRunLock::LockKeys(home.Path("sub/../s.xln")), keys);
    EXPECT_EQ(TRunLock::LockKeys(home.Path("sub/link.xln")), keys);
    EXPECT_EQ(TRunLock::LockKeys(home.Path("hard.xln"))[0], keys[0]);
    // A file renamed is the same file; one made where a removed one's number
    // is free again is another (the number alone made a later run's session
    // look taken by a run of a session long gone).
    WriteBytes(home.Path("gone.xln"), "[Load]\r\n");
    const std::string gone = TRunLock::LockKeys(home.Path("gone.xln"))[0];
    std::filesystem::rename(home.Path("gone.xln"), home.Path("moved.xln"));
    EXPECT_EQ(TRunLock::LockKeys(home.Path("moved.xln"))[0], gone);
    const auto inode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto number = inode(home.Path("moved.xln"));
    std::filesystem::remove(home.Path("moved.xln"));
    for (int i = 0; i < 50; ++i) {
        const std::string next = home.Path("next" + std::to_string(i) + ".xln");
        WriteBytes(next, "[Load]\r\n");
        if (inode(next) == number) {
            EXPECT_NE(TRunLock::LockKeys(next)[0], gone);
            break;
        }
    }
    // So is a folder made where a removed one's number is free: the same
    // name in it is another file.
    std::filesystem::create_directories(home.Path("d0"));
    const std::string inGone = TRunLock::LockKeys(home.Path("d0/run.xlf"))[0];
    const auto folder = inode(home.Path("d0"));
    std::filesystem::remove(home.Path("d0"));
    for (int i = 1; i < 50; ++i) {
        const std::string next = home.Path("d" + std::to_string(i));
        std::filesystem::create_directories(next);
        if (inode(next) == folder) {
            EXPECT_NE(TRunLock::LockKeys(next + "/run.xlf")[0], inGone);
            break;
        }
    }
    // An output not made yet: by its folder and name, and its path.
    EXPECT_EQ(TRunLock::LockKeys(home.Path("out.sql")).size(), 2u);
    EXPECT_EQ(TRunLock::LockKeys(home.Path("sub/../out.sql")), TRunLock::LockKeys(home.Path("out.sql")));
    // One of a folder not made yet shares a lock with the same file once
    // another run has made the folder (the fallback folder of bad-rows files).
    const std::vector<std::string> unmade = TRunLock::LockKeys(home.Path("later/out.csv"));
    ASSERT_EQ(unmade.size(), 1u);
    std::filesystem::create_directories(home.Path("later"));
    const std::vector<std::string> made = TRunLock::LockKeys(home.Path("later/out.csv"));
    EXPECT_EQ(made.size(), 2u);
    EXPECT_NE(std::find(made.begin(), made.end(), unmade[0]), made.end());
    EXPECT_TRUE(TRunLock::LockKeys("/dev/null").empty());

    TOtherRun first([&](const auto& ready) {
        TRunLock held({home.Path("s.xln")}, {{home.Path("out.sql"), "the SQL file out.sql"}});
        ready();
    });
    const std::string pid = std::to_string(first.Pid);
    for (const char* name : {"sub/../s.xln", "sub/link.xln", "hard.xln"}) {
        try {
            TRunLock second(home.Path(name));
            ADD_FAILURE() << "a second run went ahead: " << name;
        } catch (const TRunLockBusy& e) {
            EXPECT_EQ(std::string(e.what()).rfind("The session " + home.Path(name) + " is being run already, by "
                                                  "process " + pid + " (", 0),
                      0u)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("): this run stops before reading anything."), std::string::npos);
            EXPECT_EQ(e.Path, home.Path(name));
        }
    }
    try {
        TRunLock writer({}, {{home.Path("sub/../out.sql"), "the SQL file of two.xlf"}});
        ADD_FAILURE() << "a second writer went ahead";
    } catch (const TRunLockBusy& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The SQL file of two.xlf is being written by another run at this "
                                              "moment, process " + pid + " (", 0),
                  0u)
            << e.what();
    }
    // Saved anew at its path while it runs: still the running session.
    WriteBytes(home.Path("new.xln"), "[Load]\r\n");
    std::filesystem::rename(home.Path("new.xln"), home.Path("s.xln"));
    EXPECT_THROW(TRunLock(home.Path("s.xln")), TRunLockBusy);
    {
        TRunLock other({home.Path("other.xln")}, {{"/dev/null", "the log"}});
        TRunLock again(home.Path("other.xln"));
    }
    first.Stop();
    TRunLock after({home.Path("s.xln")}, {{home.Path("out.sql"), "the SQL file"}});
    EXPECT_FALSE(std::filesystem::exists(home.Path("out.sql"))) << "an output is never made to be locked";
}

// The lock file is every account's: a process that locks more of it than
// the single byte a run locks (of any account, no run of this program) stops
// every run, which then names that process and, when it is another's, its
// account. Here it locks two bytes, one of them the byte of a file this test
// alone names, so that no other run on the machine meets it.
TEST(SystemUtil, ALockFileHeldBeyondARunsBytesNamesItsHolder)
{
    TTempHome home;
    const std::string out = home.Path("held.sql");
    const std::vector<std::string> keys = TRunLock::LockKeys(out);
    ASSERT_FALSE(keys.empty());
    TMD5Context ctx;
    TMD5::Init(ctx);
    TMD5::Update(ctx, keys.back().data(), keys.back().size());
    TMD5::Final(ctx);
    uint64_t at = 0;
    for (int i = 0; i < 8; ++i)
        at = (at << 8) | ctx.Digest[i];
    at &= (uint64_t(1) << 62) - 1;
    const bool root = ::geteuid() == 0;
    TOtherRun other([&](const auto& ready) {
        const int fd = ::open(TRunLock::LockFile().c_str(), O_RDWR | O_CREAT, 0666);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(at);
        fl.l_len = 2;
        if (fd < 0 || ::fcntl(fd, F_SETLK, &fl) != 0)
            return;
        // Another account's process from here on (the lock stays its).
        if (root && ::setgid(65534) == 0)
            (void)!::setuid(65534);
        ready();
    });
    try {
        TRunLock second({}, {{out, "the SQL file held.sql"}});
        ADD_FAILURE() << "locked";
    } catch (const std::exception& e) {
        const std::string said = e.what();
        EXPECT_EQ(said.rfind("The lock file " + TRunLock::LockFile() +
                                 ", which the runs of every account share, is locked over 2 bytes by process " +
                                 std::to_string(other.Pid) + " (",
                             0),
                  0u)
            << said;
        if (root)
            EXPECT_NE(said.find(") of the account nobody, which no run of this program does"), std::string::npos)
                << said;
        EXPECT_NE(said.find("no run can start until that process lets it go. This run stops before writing anything."),
                  std::string::npos)
            << said;
    }
    other.Stop();
    TRunLock after({}, {{out, "the SQL file held.sql"}});
}

// A run that made its output after it locked it (its log's first line) holds
// the file by its identity from then on: another run given a hard link made
// to it later is refused as writing that file.
TEST(SystemUtil, RunLockReachesAnOutputThroughAHardLinkMadeLater)
{
    TTempHome home;
    const std::string log = home.Path("run.log");
    TOtherRun first([&](const auto& ready) {
        TRunLock held({}, {{log, "the run log " + log}});
        AppendLogLine(log, "Start Convert");
        ready();
    });
    ASSERT_EQ(::link(log.c_str(), home.Path("late.log").c_str()), 0);
    try {
        TRunLock second({}, {{home.Path("late.log"), "the run log late.log"}});
        ADD_FAILURE() << "a run writes into another run's log through a hard link";
    } catch (const TRunLockBusy& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The run log late.log is being written by another run at this moment, "
                                              "process " + std::to_string(first.Pid) + " (", 0),
                  0u)
            << e.what();
    }
    first.Stop();
    // This process's own lock takes its own files once more, made late or not.
    TRunLock mine({}, {{home.Path("mine.log"), "the run log mine.log"}});
    AppendLogLine(home.Path("mine.log"), "Start Convert");
    TRunLock again({}, {{home.Path("mine.log"), "the run log mine.log"}});
    TRunLock linked({}, {{home.Path("late.log"), "the run log late.log"}});
}

// On a file system that keeps no birth times, a running session replaced by
// an editor (a new file renamed over it) keeps its number while the run holds
// it: an unrelated session made next never gets that number and so never
// looks taken; the session itself, by its name, still does.
TEST(SystemUtil, RunLockTellsANewFileFromAnOldOneWithoutBirthTimes)
{
    if (::geteuid() != 0 || std::system("mkfs.ext4 -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and mkfs.ext4 to mount a file system without birth times";
    TTempHome home;
    const std::string image = home.Path("fs.img"), mount = home.Path("m");
    std::filesystem::create_directories(mount);
    // 128-byte inodes hold no birth time.
    ASSERT_EQ(std::system(("truncate -s 8M " + image + " && mkfs.ext4 -q -I 128 " + image + " >/dev/null 2>&1").c_str()),
              0);
    if (std::system(("mount -o loop " + image + " " + mount).c_str()) != 0)
        GTEST_SKIP() << "no loop mount here";
    struct TUnmount {
        std::string Dir;
        ~TUnmount() { (void)std::system(("umount " + Dir).c_str()); }
    } unmount{mount};
    const std::string session = mount + "/s.xlf";
    WriteBytes(session, "[Load]\r\n");
    struct statx stx {};
    ASSERT_EQ(::statx(AT_FDCWD, session.c_str(), 0, STATX_BTIME, &stx), 0);
    ASSERT_FALSE(stx.stx_mask & STATX_BTIME) << "the file system keeps birth times";
    TOtherRun first([&](const auto& ready) {
        TRunLock held(session);
        ready();
    });
    const auto inode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto number = inode(session);
    // Saved by an editor while it runs.
    WriteBytes(mount + "/s.xlf.new", "[Load]\r\nDestTable=T\r\n");
    std::filesystem::rename(mount + "/s.xlf.new", session);
    bool reused = false;
    for (int i = 0; i < 5; ++i) {
        const std::string other = mount + "/other" + std::to_string(i) + ".xlf";
        WriteBytes(other, "[Load]\r\n");
        reused = reused || inode(other) == number;
        EXPECT_NO_THROW(TRunLock{other}) << other;
    }
    EXPECT_FALSE(reused) << "the running session's number went to another file";
    EXPECT_THROW(TRunLock{session}, TRunLockBusy);
    first.Stop();
    EXPECT_NO_THROW(TRunLock{session});
}

TEST(SystemUtil, RegistryHelpers)
{
    TTempHome home;
    // A missing value reads empty; reading writes nothing (a run's account
    // may have no settings folder it can write).
    EXPECT_EQ(GetUserRegString("Software\\Tarnwick\\Sheetlane2", "ExcelPath"), "");
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\Software\\Tarnwick\\Sheetlane2", false));
    EXPECT_FALSE(std::filesystem::exists(TRegistry::DefaultStoreFile()));
    WriteUserRegString("Software\\Tarnwick\\Sheetlane2", "ExcelPath", "/opt/x");
    EXPECT_EQ(ReadUserRegString("Software\\Tarnwick\\Sheetlane2", "excelpath"), "/opt/x");

    EXPECT_EQ(ReadUserRegBinary("Software\\Nowhere", "Pwd"), "");
    EXPECT_FALSE(reg.KeyExists("\\Software\\Nowhere")); // reading does not create the key
    WriteUserRegBinary("Software\\Tarnwick\\Logon", "Pwd", std::string("\x00\xA5", 2));
    EXPECT_EQ(ReadUserRegBinary("Software\\Tarnwick\\Logon", "Pwd"), std::string("\x00\xA5", 2));

    // No office paths on this platform unless the user stored them.
    EXPECT_EQ(GetExcelVersion(), "");
    EXPECT_EQ(GetAccessVersion(), "");

    // A store that cannot be read (damaged here) reads empty, with a warning,
    // rather than failing every workbook of a run that reads the setting.
    const std::string damaged = "[Software\\Tarnwick\\Sheetlane2]\n\"ExcelPath\"=dword:zz\n";
    WriteBytes(TRegistry::DefaultStoreFile(), damaged);
    EXPECT_EQ(GetUserRegString("Software\\Tarnwick\\Sheetlane2", "ExcelPath"), "");
    EXPECT_EQ(GetExcelBitness(), "x86");
    EXPECT_EQ(SlurpFile(TRegistry::DefaultStoreFile()), damaged);
}

TEST(SystemUtil, FactsAndVersions)
{
    EXPECT_FALSE(GetOSVersionText().empty());
    EXPECT_EQ(GetAppBitness(), sizeof(void*) == 8 ? "x64" : "x86");
    EXPECT_EQ(GetExeBitness(GetExecutablePath()), sizeof(void*) == 8 ? "x64" : "x86");
    EXPECT_EQ(GetExeBitness("/no/such/file"), "x86");
    EXPECT_EQ(GetFileVersionString(GetExecutablePath()), GetProgramVersionString());
    EXPECT_EQ(GetFileVersionString("/etc/hostname"), "x.x.x.x");
    EXPECT_EQ(GetFileVersionMajorMinor(GetExecutablePath()), "3.5");
    EXPECT_EQ(GetFileVersionMajor("/etc/hostname"), "x");
    EXPECT_EQ(GetFileVersionText(GetExecutablePath()), "v3.5.1 build 0");
    EXPECT_EQ(GetFileVersionText("/no/such/file").rfind("GetFileVersionInfo failed: (2) ", 0), 0u);

    struct TSplit {
        const char* Text;
        const char* Major;
        const char* Minor;
        const char* Release;
        const char* Build;
    };
    for (const TSplit& s : {TSplit{"3.5.1.123456", "3", "5", "1", "123456"}, TSplit{"x.x.x.x", "x", "x", "x", "x"},
                            TSplit{"", "x", "x", "x", "x"}, TSplit{"10.2", "10", "2", "x", "x"}}) {
        SCOPED_TRACE(s.Text);
        std::string a, b, c, d;
        SplitVersionString(s.Text, a, b, c, d);
        EXPECT_EQ(a, s.Major);
        EXPECT_EQ(b, s.Minor);
        EXPECT_EQ(c, s.Release);
        EXPECT_EQ(d, s.Build);
    }
}

TEST(SystemUtil, RunCommandCaptureAndPorts)
{
    TTempHome home;
    EXPECT_EQ(RunCommandCapture("pwd; echo err >&2", home.Root), home.Root + "\nerr\n");
    int rc = 0;
    EXPECT_EQ(RunHiddenCapture("exit 3", "", &rc), "");
    EXPECT_EQ(rc, 3);

    // A port counts only while a socket listens on it: bound is not enough.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    int port = ntohs(addr.sin_port);
    EXPECT_FALSE(IsPortListening(port)); // bound, not yet listening
    ASSERT_EQ(::listen(s, 1), 0);
    EXPECT_TRUE(IsPortListening(port));
    ::close(s);
    EXPECT_FALSE(IsPortListening(port));
    EXPECT_FALSE(IsPortListening(0));
    EXPECT_FALSE(IsPortListening(70000));
}

// The folder is remembered once and added to this process's PATH without dropping the
// entries that were there.
TEST(SystemUtil, AddToUserPathKeepsProcessPath)
{
    TTempHome home;
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    ::setenv("PATH", "/usr/bin:/bin:/opt/db2/bin-old", 1);
    AddToUserPath("/opt/db2/bin");
    AddToUserPath("/opt/db2/bin");
    EXPECT_EQ(std::string(std::getenv("PATH")), "/usr/bin:/bin:/opt/db2/bin-old:/opt/db2/bin");
    AddToUserPath("/bin"); // a whole entry already: the process PATH stays
    EXPECT_EQ(std::string(std::getenv("PATH")), "/usr/bin:/bin:/opt/db2/bin-old:/opt/db2/bin");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Environment", false));
    EXPECT_EQ(reg.ReadString("Path"), "/opt/db2/bin:/bin");
    ::setenv("PATH", saved.c_str(), 1);
}

TEST(SystemUtil, LocaleFacts)
{
    SetFormatSettings(TFormatSettings::DeDE());
    EXPECT_EQ(GetSystemDecimalSeparator(), ",");
    SetFormatSettings(TFormatSettings::EnUS());
    EXPECT_EQ(GetSystemDecimalSeparator(), ".");
    EXPECT_FALSE(GetSystemLanguageName().empty());
}

} // namespace
