// How a file the program writes is opened: what another account can put at
// its name (a symbolic link, a hard link, a FIFO, a folder) is refused and left
// as it was, a link planted between a check and the open included; a probe
// makes nothing; private files are 0600 whatever the umask.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/UAtomicFile.h"
#include "platform/UIniFile.h"
#include "platform/UOutputFile.h"
#include "platform/URegistry.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOther = 65534; // another account (nobody)

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class TUmask {
public:
    explicit TUmask(mode_t m) : FOld(::umask(m)) {}
    ~TUmask() { ::umask(FOld); }

private:
    mode_t FOld;
};

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/sl2-output-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        Victim = Dir + "/victim.txt";
        Write(Victim, "another account's file\n");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
    std::string Dir, Victim;
};

// Every way a writer opens a file, against every kind of thing another
// account can put at the name: refused with what stands there named, nothing
// written through it, nothing made at a link's target, no FIFO waited on.
TEST_F(OutputFile, NothingPutAtTheNameIsWrittenThrough)
{
    const bool root = ::geteuid() == 0;
    struct THow {
        const char* Name;
        int Flags;
    } hows[] = {
        {"made new (O_EXCL)", O_WRONLY | O_CREAT | O_EXCL},
        {"created or cut (O_TRUNC)", O_WRONLY | O_CREAT | O_TRUNC},
        {"appended (a log)", O_WRONLY | O_APPEND | O_CREAT},
        {"updated in place (r+b)", O_RDWR},
    };
    struct TPlant {
        const char* Name;
        const char* Why; // the start of the reason, empty when the open is to succeed
    } plants[] = {
        {"a symbolic link to a file", "it is a symbolic link, which is not followed"},
        {"a symbolic link to no file", "it is a symbolic link, which is not followed"},
        {"a FIFO", "it is a FIFO (a named pipe)"},
        {"a folder", "it is a folder"},
        {"a hard link to another account's file", "it is a file with 2 names (hard links) that is another account's"},
        {"a hard link in a folder others can write", "it is a file with 2 names (hard links) in a folder other"},
        {"a hard link of the user's own in a private folder", ""},
    };
    for (const THow& how : hows) {
        for (const TPlant& plant : plants) {
            SCOPED_TRACE(std::string(how.Name) + ", " + plant.Name);
            const std::string p = plant.Name;
            const std::string sub = Dir + "/case";
            fs::remove_all(sub);
            fs::create_directories(sub);
            const std::string name = sub + "/out.csv";
            const std::string nowhere = Dir + "/created-by-the-run";
            Write(Victim, "another account's file\n");
            if (p == "a symbolic link to a file") fs::create_symlink(Victim, name);
            if (p == "a symbolic link to no file") fs::create_symlink(nowhere, name);
            if (p == "a FIFO") ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
            if (p == "a folder") fs::create_directory(name);
            if (p.rfind("a hard link", 0) == 0) fs::create_hard_link(Victim, name);
            if (p == "a hard link to another account's file") {
                if (!root) {
                    std::printf("[ SKIPPED case ] %s: not run as root\n", plant.Name);
                    continue;
                }
                ASSERT_EQ(::chown(Victim.c_str(), kOther, kOther), 0);
            }
            if (p == "a hard link in a folder others can write") fs::permissions(sub, fs::perms::all);
            std::string why;
            const int fd = OpenOutputFile(name, how.Flags, 0644, why);
            const bool opens = *plant.Why == '\0' && !(how.Flags & O_EXCL);
            if (fd >= 0) {
                EXPECT_EQ(::write(fd, "x", 1), 1);
                ::close(fd);
            }
            if (opens) {
                EXPECT_GE(fd, 0) << why;
            } else {
                EXPECT_LT(fd, 0);
                if (*plant.Why)
                    EXPECT_EQ(why.rfind(plant.Why, 0), 0u) << why;
                else
                    EXPECT_EQ(why, "File exists");
                EXPECT_EQ(Read(Victim), "another account's file\n");
                EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
                // What was put there stays as it was.
                EXPECT_TRUE(fs::exists(fs::symlink_status(name)));
            }
            // The probe says the same and makes nothing.
            const std::string said = OutputRefusal(name);
            if (*plant.Why)
                EXPECT_EQ(said.rfind(plant.Why, 0), 0u) << said;
            EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
            if (root) ASSERT_EQ(::chown(Victim.c_str(), 0, 0), 0);
        }
    }
}

// The probe of a free name makes nothing there, and says why a folder takes
// no file; the open of a free name makes the file with the mode asked less
// the umask, and O_TRUNC cuts only a file that passed the checks.
TEST_F(OutputFile, AProbeMakesNothingAndAnOpenMakesAPlainFile)
{
    const std::string name = Dir + "/new.csv";
    EXPECT_EQ(OutputRefusal(name), "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
    EXPECT_NE(OutputRefusal(Dir + "/no-such-folder/new.csv"), "");
    EXPECT_FALSE(fs::exists(Dir + "/no-such-folder"));
    {
        TUmask mask(022);
        WriteOutputFile(name, "one");
        EXPECT_EQ(Read(name), "one");
        EXPECT_EQ(ModeOf(name), 0644u);
        WriteOutputFile(name, "two");
        EXPECT_EQ(Read(name), "two");
        EXPECT_THROW(WriteOutputFile(name, "three", 0666, true), std::runtime_error);
        EXPECT_EQ(Read(name), "two");
    }
    EXPECT_EQ(OutputRefusal(name), "");
    EXPECT_EQ(Read(name), "two");
}

// A link planted after the check that said the name was free, before the
// open: the open makes the file only where nothing stands, so it is refused.
TEST_F(OutputFile, ALinkPlantedBetweenTheCheckAndTheOpenIsRefused)
{
    const std::string name = Dir + "/late.csv";
    ASSERT_EQ(OutputRefusal(name), "");
    fs::create_symlink(Victim, name);
    for (const int flags : {O_WRONLY | O_CREAT | O_EXCL, O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND}) {
        std::string why;
        EXPECT_LT(OpenOutputFile(name, flags, 0666, why), 0);
        EXPECT_EQ(why, "it is a symbolic link, which is not followed");
    }
    EXPECT_EQ(Read(Victim), "another account's file\n");
    std::string why;
    EXPECT_EQ(OpenOutputStream(name, O_WRONLY | O_CREAT | O_EXCL, 0666, "wb", why), nullptr);
    EXPECT_EQ(why, "it is a symbolic link, which is not followed");
}

// A log named /dev/stderr is the process's own standard error (a pipe here):
// written there, and no other file is taken for it.
TEST_F(OutputFile, TheStandardErrorIsTakenAsItselfOnlyWhenAsked)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    std::string why;
    const int fd = OpenOutputFile("/dev/stderr", O_WRONLY | O_APPEND | O_CREAT, 0644, why, true);
    std::string plainWhy;
    const int plain = OpenOutputFile("/dev/stderr", O_WRONLY | O_APPEND | O_CREAT, 0644, plainWhy);
    const std::string saidPlain = NotAnOutputFile("/dev/stderr");
    const std::string saidStream = NotAnOutputFile("/dev/stderr", true);
    if (fd >= 0) {
        EXPECT_EQ(::write(fd, "line\n", 5), 5);
        ::close(fd);
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[1]);
    char buf[16] = {};
    EXPECT_EQ(::read(fds[0], buf, sizeof buf), 5);
    ::close(fds[0]);
    EXPECT_GE(fd, 0) << why;
    EXPECT_EQ(std::string(buf), "line\n");
    EXPECT_LT(plain, 0);
    EXPECT_EQ(plainWhy, "it is a symbolic link, which is not followed");
    EXPECT_EQ(saidPlain, "it is a symbolic link, which is not followed");
    EXPECT_EQ(saidStream, "");
    // The standard output sent to a file (a scheduled job's "logfile=/dev/stdout
    // >> job.log") is taken as itself too, the link to it followed then only.
    const std::string out = Dir + "/job.log";
    Write(out, "earlier\n");
    const int file = ::open(out.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(file, 0);
    const int savedOut = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    const std::string saidOut = NotAnOutputFile("/dev/stdout", true);
    const int toOut = OpenOutputFile("/dev/stdout", O_WRONLY | O_APPEND | O_CREAT, 0644, why, true);
    if (toOut >= 0) {
        EXPECT_EQ(::write(toOut, "line\n", 5), 5);
        ::close(toOut);
    }
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    EXPECT_EQ(saidOut, "");
    EXPECT_GE(toOut, 0) << why;
    EXPECT_EQ(Read(out), "earlier\nline\n");
    // A FIFO that happens to exist is no standard stream.
    const std::string fifo = Dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_LT(OpenOutputFile(fifo, O_WRONLY | O_APPEND | O_CREAT, 0644, why, true), 0);
    EXPECT_EQ(why, "it is a FIFO (a named pipe)");
    // A log thrown away (logfile=/dev/null) writes nowhere, so it is taken;
    // a link at a log's name to the null device is still a link, and any
    // other output at /dev/null is still a device.
    EXPECT_EQ(NotAnOutputFile("/dev/null", true), "");
    const int null = OpenOutputFile("/dev/null", O_WRONLY | O_APPEND | O_CREAT, 0644, why, true);
    EXPECT_GE(null, 0) << why;
    if (null >= 0)
        ::close(null);
    EXPECT_EQ(NotAnOutputFile("/dev/null"), "it is a device");
    const std::string toNull = Dir + "/null.log";
    ASSERT_EQ(::symlink("/dev/null", toNull.c_str()), 0);
    EXPECT_LT(OpenOutputFile(toNull, O_WRONLY | O_APPEND | O_CREAT, 0644, why, true), 0);
    EXPECT_EQ(why, "it is a symbolic link, which is not followed");
}

// Files that keep stored passwords are the user's alone whatever the umask:
// the settings store (saved logons) and a private whole-file write, also
// over an older file that was open to others. Other files keep the mode the
// umask gives, and a replaced file its own mode, never more open meanwhile.
TEST_F(OutputFile, PrivateFilesAreTheUsersAloneWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(000), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        TUmask umask(mask);
        const std::string store = Dir + "/settings-" + std::to_string(mask) + "/registry.reg";
        {
            TRegistry reg(store);
            ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\DB2List\\user@SAMPLE", true));
            reg.WriteString("Password", "0123456789ABCDEF");
        }
        EXPECT_EQ(ModeOf(store), 0600u);
        EXPECT_EQ(ModeOf(store + ".lock"), 0600u);

        const std::string secret = Dir + "/secret-" + std::to_string(mask);
        Write(secret, "old");
        ::chmod(secret.c_str(), 0644);
        WriteFileAtomic(secret, "new", false, true);
        EXPECT_EQ(ModeOf(secret), 0600u);
        EXPECT_EQ(Read(secret), "new");

        const std::string plain = Dir + "/plain-" + std::to_string(mask);
        WriteFileAtomic(plain, "a");
        EXPECT_EQ(ModeOf(plain), 0666u & ~mask);
        ::chmod(plain.c_str(), 0640);
        WriteFileAtomic(plain, "b");
        EXPECT_EQ(ModeOf(plain), 0640u);
    }
}

// A whole-file write sets a mode on the new file itself, before a byte is in
// it and never by the name afterwards (a script's 0755 whatever the umask); a
// link or another account's file at the name lends the new file no mode of its
// choice (a link to a file open to all made the new one open to all); an INI
// file that keeps a password is 0600 from the write that puts it there.
TEST_F(OutputFile, AWholeFileWriteTakesNoModeFromWhatWasPutAtItsName)
{
    const bool root = ::geteuid() == 0;
    for (const mode_t mask : {mode_t(000), mode_t(077)}) {
        SCOPED_TRACE(mask);
        TUmask umask(mask);
        const std::string tag = std::to_string(mask);
        Write(Victim, "another account's file\n");
        ::chmod(Victim.c_str(), 0666);

        const std::string script = Dir + "/run-" + tag + ".sh";
        WriteFileAtomicWithMode(script, "#!/bin/sh\n", 0755);
        EXPECT_EQ(ModeOf(script), 0755u);
        const std::string linked = Dir + "/linked-" + tag + ".sh";
        fs::create_symlink(Victim, linked);
        WriteFileAtomicWithMode(linked, "#!/bin/sh\n", 0755);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(linked)));
        EXPECT_EQ(ModeOf(linked), 0755u);

        const std::string data = Dir + "/data-" + tag + ".txt";
        fs::create_symlink(Victim, data);
        WriteFileAtomic(data, "mine");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data)));
        EXPECT_EQ(ModeOf(data), 0666u & ~mask);
        EXPECT_EQ(Read(Victim), "another account's file\n");
        EXPECT_EQ(ModeOf(Victim), 0666u);
        if (root) {
            const std::string theirs = Dir + "/theirs-" + tag + ".txt";
            Write(theirs, "theirs");
            ::chmod(theirs.c_str(), 0666);
            ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
            WriteFileAtomic(theirs, "mine");
            EXPECT_EQ(ModeOf(theirs), 0666u & ~mask);
        }

        const std::string ini = Dir + "/session-" + tag + ".xlf";
        Write(ini, "[Load]\r\n");
        ::chmod(ini.c_str(), 0644);
        TIniFile file(ini);
        file.SetPrivate(true);
        file.WriteString("TargetDB", "Password", "8C1F0A77D2E4B3A9");
        EXPECT_EQ(ModeOf(ini), 0600u);
    }
}

} // namespace
