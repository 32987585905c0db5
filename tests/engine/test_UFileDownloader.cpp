/*
 * Checks downloads against real HTTP servers run as child processes on the local machine. A test
 * calls the downloader directly or loads a session section with a URL, which downloads as part of
 * the load, and then looks at the local file, the log and the progress reports. Failure cases put
 * known content at the local path first and afterwards expect that content and a single entry in
 * the folder, so neither a partial nor a temporary file may remain. The fixture shares a
 * process-wide logger and message pump with the code under test and resets both after each test.
 */
#include "engine/UFileDownloader.h"
#include "engine/UFileSourceOptions.h"

#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "engine/UProgressMonitor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces whatever the file held before. Binary mode on both helpers keeps the bytes unchanged,
// so files can be compared exactly.
void WriteAll(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary);
    out << data;
}

// A local "python3 -m http.server" on a port the system picks, serving one folder.
class TLocalHttpServer {
public:
    explicit TLocalHttpServer(const fs::path& root)
        : TLocalHttpServer({"-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", root.string()}) {}
    // python3 -u with these arguments; the program prints http.server's first line.
    explicit TLocalHttpServer(const std::vector<std::string>& args) {
        int pipeFd[2];
        if (pipe(pipeFd) != 0) throw std::runtime_error("pipe failed");
        FPid = fork();
        if (FPid == 0) {
            // The child's standard output becomes the pipe, through which the parent learns the
            // port.
            dup2(pipeFd[1], STDOUT_FILENO);
            // http.server logs its requests to standard error; they are discarded to keep them out
            // of the test output.
            int devNull = ::open("/dev/null", O_WRONLY);
            if (devNull >= 0) dup2(devNull, STDERR_FILENO);
            close(pipeFd[0]);
            close(pipeFd[1]);
            // "-u" turns off Python's output buffering. Into a pipe the first line would otherwise
            // stay in the buffer, and the parent would wait for it while the server waits for
            // requests.
            std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-u")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv("/usr/bin/python3", argv.data());
            // Reached only if execv fails. _exit ends the child without running the exit handlers
            // and flushing the stream buffers it inherited from the test process.
            _exit(127);
        }
        // The parent has to give up its own write end: only when no write end is left does a child
        // that dies early show as end of input, and not as a read that waits forever.
        close(pipeFd[1]);
        // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
        std::string line;
        // Read one byte at a time up to the line end, since the server keeps running and its
        // output has no end to wait for.
        char c;
        while (read(pipeFd[0], &c, 1) == 1 && c != '\n') line += c;
        close(pipeFd[0]);
        const size_t at = line.find(" port ");
        if (at == std::string::npos) throw std::runtime_error("http.server did not start: " + line);
        // " port " is six characters long, so the conversion starts at the first digit and stops
        // at the blank after the number: "port 41234 (" gives 41234.
        FPort = std::atoi(line.c_str() + at + 6);
    }
    ~TLocalHttpServer() {
        // The check matters beyond tidiness: kill with -1, the initial value, would signal every
        // process the account may signal. waitpid then collects the child so that no zombie is
        // left.
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + "/" + path; }

private:
    pid_t FPid = -1;
    int FPort = 0;
};

// Keeps what the downloader reports so that a test can compare it afterwards. Finished starts at
// -1 because 0 would be a valid final count.
class TRecordingMonitor : public TProgressMonitor {
public:
    void SetMax(int64_t total) override { Max = total; }
    void Progress(int64_t count) override {
        Counts.push_back(count);
        if (OnProgress) OnProgress();
    }
    void Finish(int64_t count) override { Finished = count; }
    void Reset() override { Counts.clear(); }
    void ShowNotify(const std::string&) override {}
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    int64_t Max = 0, Finished = -1;
    std::vector<int64_t> Counts;
    std::vector<std::string> Messages;
    std::function<void()> OnProgress;
};

class FileDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sl2-download-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        fs::create_directories(Dir / "www");
        fs::create_directories(Dir / "local");
        fs::copy_file(fs::path(SL2_TEST_DATA_DIR) / "parse" / "numbers.xlsx", Dir / "www" / "book.xlsx");
        // The fixed seed gives the same 3145728 bytes in each run. Their size makes a transfer
        // arrive in many pieces, which the progress and stop tests need.
        std::mt19937 rng(7);
        std::string big(3 << 20, '\0');
        for (char& ch : big) ch = static_cast<char>(rng());
        WriteAll(Dir / "www" / "big.bin", big);
        Server = std::make_unique<TLocalHttpServer>(Dir / "www");
        TLog::GetLogger("cmdline")->AddAppender(&Log);
    }
    void TearDown() override {
        TLog::GetLogger("cmdline")->RemoveAppender(&Log);
        // The pump is static and may hold a reference to a downloader that lived in the test body,
        // so it must not reach the next test.
        TFileDownloader::SetMessagePump(nullptr);
        // Stops the server before the folder it serves is removed.
        Server.reset();
        fs::remove_all(Dir);
    }
    // Loads a session section naming the local file and the URL (which downloads).
    void LoadSession(TFileSourceOptions& part, const std::string& url, const fs::path& local) {
        // The same session file is used for each call in a test; both keys are written again, so
        // the values of an earlier call do not carry over.
        const std::string session = (Dir / "s.xlf").string();
        TMyIniFile ini(session);
        ini.WriteString("Convert", "SourceFile", local.string());
        ini.WriteString("Convert", "SourceUrl", url);
        part.LoadFromFile(session, "Convert");
    }
    bool LogHas(const std::string& text) const {
        for (const auto& line : Log.Lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // Counts directory entries of any kind, so a temporary file left next to the target raises the
    // number.
    size_t FilesIn(const fs::path& p) const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(p), fs::directory_iterator()));
    }

    fs::path Dir;
    std::unique_ptr<TLocalHttpServer> Server;
    TMemoryLogAppender Log;
};

TEST_F(FileDownloaderTest, SessionWithUrlDownloadsTheWorkbookByteIdentical) {
    TFileSourceOptions part;
    const fs::path local = Dir / "local" / "book.xlsx";
    LoadSession(part, Server->Url("book.xlsx"), local);
    EXPECT_EQ(ReadAll(local), ReadAll(Dir / "www" / "book.xlsx"));
    EXPECT_EQ(part.GetSourcePath(), Server->Url("book.xlsx"));
    EXPECT_TRUE(LogHas("Start download"));
    EXPECT_TRUE(LogHas("From " + Server->Url("book.xlsx")));
    EXPECT_TRUE(LogHas("To " + local.string()));
    EXPECT_TRUE(LogHas("End download"));
    EXPECT_EQ(FilesIn(Dir / "local"), 1u); // no temporary file left behind

    // A new file gets the usual mode; a replaced one keeps its own.
    const mode_t mask = umask(022);
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // expected mode is 0666 & ~022 = 0644.
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(local.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    // 0640 differs from the usual mode under common masks, so finding it again shows that it was
    // taken from the replaced file.
    ASSERT_EQ(chmod(local.c_str(), 0640), 0);
    TFileDownloader again;
    again.Download(Server->Url("book.xlsx"), local.string());
    ASSERT_EQ(stat(local.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Without a size in the response the bar climbs in steps of 5 to 95, falls
// back to 85 and climbs again, so it never looks finished before the end.
TEST(FileDownloaderProgress, UnknownSizeShowsPseudoProgress) {
    TRecordingMonitor monitor;
    TFileDownloader downloader;
    downloader.SetMonitor(&monitor);
    // A total of 0 means that the size is unknown, and a result of 0 lets the transfer go on.
    for (int64_t bytes = 1000; bytes <= 22000; bytes += 1000) EXPECT_EQ(downloader.OnProgress(0, bytes), 0);
    EXPECT_EQ(monitor.Max, 100);
    std::vector<int64_t> expected;
    // The 22 notifications give 22 counts: 19 steps from 5 to 95, then 85, 90 and 95 after falling
    // back.
    for (int64_t p = 5; p <= 95; p += 5) expected.push_back(p);
    expected.insert(expected.end(), {85, 90, 95});
    EXPECT_EQ(monitor.Counts, expected);
    downloader.Stop();
    EXPECT_NE(downloader.OnProgress(0, 23000), 0); // Stop ends the transfer at its next notification
}

TEST_F(FileDownloaderTest, RedirectsAreFollowed) {
    // The server answers "/folder" with a redirect to "/folder/", which serves its index.
    fs::create_directories(Dir / "www" / "folder");
    WriteAll(Dir / "www" / "folder" / "index.html", "the redirected body");
    const fs::path local = Dir / "local" / "r.bin";
    TFileDownloader downloader;
    downloader.Download(Server->Url("folder"), local.string());
    EXPECT_EQ(ReadAll(local), "the redirected body");
}

TEST_F(FileDownloaderTest, RedirectToAFileUrlIsRefused) {
    const fs::path script = Dir / "redirect.py";
    // Answers each GET with a redirect to its first argument. The line it prints has the form of
    // http.server's own, because TLocalHttpServer looks for " port " in it.
    WriteAll(script,
             "import http.server, sys\n"
             "class H(http.server.BaseHTTPRequestHandler):\n"
             "    def do_GET(self):\n"
             "        self.send_response(302)\n"
             "        self.send_header('Location', sys.argv[1])\n"
             "        self.end_headers()\n"
             "    def log_message(self, *a): pass\n"
             "s = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
             "print('Serving HTTP on 127.0.0.1 port %d ...' % s.server_port)\n"
             "s.serve_forever()\n");
    // The target is a file that exists and could be read, so the error has to come from the
    // refused scheme and not from a missing file.
    TLocalHttpServer redirecting({script.string(), "file://" + (Dir / "www" / "book.xlsx").string()});
    const fs::path local = Dir / "local" / "book.xlsx";
    WriteAll(local, "the user's own workbook");
    TFileDownloader downloader;
    try {
        downloader.Download(redirecting.Url("book.xlsx"), local.string());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("file"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadAll(local), "the user's own workbook");
    EXPECT_EQ(FilesIn(Dir / "local"), 1u);
}

// A download is bounded: an answer longer than the bound (one without end,
// or one that announces more) ends the transfer and saves nothing; the log
// names the address a redirect led to; a link at the local name is refused
// before anything is fetched.
TEST_F(FileDownloaderTest, ADownloadIsBoundedAndSaysWhereItCameFrom) {
    const fs::path script = Dir / "endless.py";
    // Offers the two ways to be too long. "/announced" states a length of 10 GiB up front, which
    // can be refused from the header; other paths send chunks without a total, so the excess shows
    // only by counting what arrives. The write error when the client hangs up is expected and
    // ignored.
    WriteAll(script,
             "import http.server, sys\n"
             "class H(http.server.BaseHTTPRequestHandler):\n"
             "    protocol_version = 'HTTP/1.1'\n"
             "    def do_GET(self):\n"
             "        self.send_response(200)\n"
             "        if self.path == '/announced':\n"
             "            self.send_header('Content-Length', str(10 << 30))\n"
             "            self.end_headers()\n"
             "        else:\n"
             "            self.send_header('Transfer-Encoding', 'chunked')\n"
             "            self.end_headers()\n"
             "        chunk = b'x' * 65536\n"
             "        try:\n"
             "            for _ in range(1024):  # 64 MiB at most, then it stops by itself\n"
             "                if self.path == '/announced': self.wfile.write(chunk)\n"
             "                else: self.wfile.write(b'%x\\r\\n' % len(chunk) + chunk + b'\\r\\n')\n"
             "        except OSError: pass\n"
             "    def log_message(self, *a): pass\n"
             "s = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
             "print('Serving HTTP on 127.0.0.1 port %d ...' % s.server_port)\n"
             "s.serve_forever()\n");
    // The vector is spelled out because a brace list with a single string could also initialise
    // the path of the other constructor.
    TLocalHttpServer endless(std::vector<std::string>{script.string()});
    const fs::path local = Dir / "local" / "book.xlsx";
    for (const char* path : {"endless", "announced"}) {
        SCOPED_TRACE(path);
        WriteAll(local, "the user's own workbook");
        TFileDownloader downloader;
        // 1 << 20 is the 1048576 named in the message. The 64 MiB the script can send is far above
        // it, so the bound ends the transfer, not the script.
        downloader.MaxBytes = 1 << 20;
        try {
            downloader.Download(endless.Url(path), local.string());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("larger than the 1048576 bytes a download may be; nothing was saved"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(ReadAll(local), "the user's own workbook");
        EXPECT_EQ(FilesIn(Dir / "local"), 1u);
    }
    EXPECT_EQ(TFileDownloader().MaxBytes, int64_t(1) << 30);
    EXPECT_EQ(TFileDownloader().TotalTimeout, 3600);

    // "/folder" is answered with a redirect to "/folder/".
    fs::create_directories(Dir / "www" / "folder");
    WriteAll(Dir / "www" / "folder" / "index.html", "the redirected body");
    TFileSourceOptions part;
    // Goes through a session because the log lines are checked here. The local file still holds
    // the text from the loop above, so the comparison also shows that it was replaced.
    LoadSession(part, Server->Url("folder"), local);
    EXPECT_EQ(ReadAll(local), "the redirected body");
    EXPECT_TRUE(LogHas("Redirected to " + Server->Url("folder/")));

    // A link at the local name is not replaced, nor written through.
    fs::remove(local);
    WriteAll(Dir / "victim.txt", "not the download's");
    fs::create_symlink(Dir / "victim.txt", local);
    try {
        TFileDownloader().Download(Server->Url("book.xlsx"), local.string());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The error names the local path, and the checks below show that both the link and the
        // file it points to are as before.
        EXPECT_EQ(std::string(e.what()),
                  "Can not download into " + local.string() + ": it is a symbolic link, which is not followed");
    }
    EXPECT_TRUE(fs::is_symlink(local));
    EXPECT_EQ(ReadAll(Dir / "victim.txt"), "not the download's");

    // Another account's file open to all at the local name is replaced by a
    // download of the run's own mode, which that account cannot rewrite.
    if (::geteuid() == 0) {
        fs::remove(local);
        WriteAll(local, "another account's");
        ::chmod(local.c_str(), 0666);
        ASSERT_EQ(::chown(local.c_str(), 65534, 65534), 0);
        const mode_t mask = ::umask(022);
        TFileDownloader().Download(Server->Url("book.xlsx"), local.string());
        ::umask(mask);
        struct stat st {};
        // lstat looks at the entry itself and would not follow a link. The owner is now root, and
        // the mode is 0666 & ~022 = 0644, so a foreign file's mode is not kept the way the mode of
        // the run's own file is. The 07777 includes the set-id and sticky bits in the comparison.
        ASSERT_EQ(::lstat(local.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
}

TEST_F(FileDownloaderTest, FailuresLeaveTheLocalFileUntouched) {
    struct Case {
        const char* name;
        std::string url;
        const char* cause;
    };
    // The cause is a piece of text the error must contain. The first case fails with the server's
    // answer, the next two because of their scheme, where the message names http, and the last
    // because no connection is made.
    const Case cases[] = {
        {"not found", Server->Url("missing.xlsx"), "404"},
        {"file url", "file://" + (Dir / "www" / "book.xlsx").string(), "http"},
        {"ftp url", "ftp://127.0.0.1/book.xlsx", "http"},
        {"closed port", "http://127.0.0.1:1/book.xlsx", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path local = Dir / "local" / "book.xlsx";
        WriteAll(local, "the user's own workbook");
        // Without clearing, the start and end lines of an earlier case would satisfy the log
        // checks of this one.
        Log.Clear();
        TFileSourceOptions part;
        try {
            LoadSession(part, c.url, local);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("Download exception: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.cause), std::string::npos) << what;
        }
        EXPECT_EQ(ReadAll(local), "the user's own workbook");
        EXPECT_EQ(FilesIn(Dir / "local"), 1u);
        EXPECT_TRUE(LogHas("Start download"));
        // The end is logged after a failure too, so each start in the log has its counterpart.
        EXPECT_TRUE(LogHas("End download"));
    }
}

TEST_F(FileDownloaderTest, ProgressAndStop) {
    const fs::path local = Dir / "local" / "big.bin";
    {
        TRecordingMonitor monitor;
        TFileDownloader downloader;
        downloader.SetMonitor(&monitor);
        downloader.Download(Server->Url("big.bin"), local.string());
        EXPECT_EQ(monitor.Max, 3 << 20);
        EXPECT_EQ(monitor.Finished, 3 << 20);
        // Has to stop the test when the list is empty, since calling back() on an empty vector is
        // undefined.
        ASSERT_FALSE(monitor.Counts.empty());
        EXPECT_EQ(monitor.Counts.back(), 3 << 20);
        EXPECT_EQ(monitor.Messages, std::vector<std::string>{"Download Complete."});
        EXPECT_EQ(ReadAll(local), ReadAll(Dir / "www" / "big.bin"));
    }
    {
        WriteAll(local, "kept");
        TRecordingMonitor monitor;
        TFileDownloader downloader;
        downloader.SetMonitor(&monitor);
        // The Stop button arrives while the window processes its events.
        TFileDownloader::SetMessagePump([&] { downloader.Stop(); });
        // The pump runs during the transfer and calls Stop, which ends it by an exception. The
        // monitor gets the same text as its one message, so "Download Complete." must not appear,
        // and the old file stays as it was.
        try {
            downloader.Download(Server->Url("big.bin"), local.string());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Download Stopped.");
        }
        EXPECT_EQ(monitor.Messages, std::vector<std::string>{"Download Stopped."});
        EXPECT_EQ(ReadAll(local), "kept");
        EXPECT_EQ(FilesIn(Dir / "local"), 1u);
    }
}

} // namespace
