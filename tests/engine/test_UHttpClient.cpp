// The HTTP client's own contract: text answers with their status, time-outs
// against a server that never answers, the abort flag and refused URLs.
#include "engine/UHttpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs fn and hands back the what() text of the exception it throws, so a test can compare the
// message like any other string. If fn returns normally the result is "(no exception)", which
// makes a missing exception show up as a plain text mismatch.
std::string Raised(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// A listening socket on 127.0.0.1 that never accepts: connections complete in
// the kernel's backlog and then hear nothing.
class TSilentServer {
public:
    TSilentServer() {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zero-initialised address leaves sin_port at 0, so bind picks a free port and
        // parallel runs do not collide.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FFd, 4) != 0)
            throw std::runtime_error("listen failed");
        // The port is known only after bind, so it is read back from the socket; ntohs turns it
        // from network into host byte order for Url().
        socklen_t len = sizeof a;
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
    }
    ~TSilentServer() { ::close(FFd); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/report_exception.php"; }

private:
    int FFd = -1;
    int FPort = 0;
};

// python3 -m http.server over one folder.
class TFolderServer {
public:
    explicit TFolderServer(const fs::path& root) {
        // The pipe carries the child's standard output to the parent, which learns the chosen port
        // from the server's first line.
        int p[2];
        if (pipe(p) != 0) throw std::runtime_error("pipe failed");
        FPid = fork();
        if (FPid == 0) {
            dup2(p[1], STDOUT_FILENO);
            int devNull = ::open("/dev/null", O_WRONLY);
            // http.server logs each request to stderr; sending that to /dev/null keeps it out of
            // the test output. If the open fails, stderr simply stays as it was.
            if (devNull >= 0) dup2(devNull, STDERR_FILENO);
            close(p[0]);
            close(p[1]);
            // Port "0" lets the system choose. The -u switch matters because Python buffers output
            // to a pipe, and the parent would wait for a start line that is still in the buffer.
            execl("/usr/bin/python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                   root.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the parent; the pipe then closes and the parent's
            // read loop ends.
            _exit(127);
        }
        // The parent must drop its copy of the write end, or a child that dies before a newline
        // would never give end of file and the read below would block.
        close(p[1]);
        std::string line;
        char c;
        while (read(p[0], &c, 1) == 1 && c != '\n') line += c;
        close(p[0]);
        const size_t at = line.find(" port ");
        if (at == std::string::npos) throw std::runtime_error("http.server did not start: " + line);
        FPort = std::atoi(line.c_str() + at + 6);
    }
    ~TFolderServer() {
        // waitpid after the signal reaps the child and returns only once it has ended, so the
        // served folder can be deleted afterwards.
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + "/" + path; }

private:
    int FPid = -1;
    int FPort = 0;
};

TEST(HttpClient, GetTextReturnsBodyAndStatusAndRefusesOtherSchemes) {
    fs::path root = fs::temp_directory_path() / ("sl2-http-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::ofstream(root / "version.txt") << "3.6.0\nnews";
    {
        // The inner block ends the server before remove_all takes its folder away.
        TFolderServer server(root);
        THttpClient client;
        THttpResponse ok = client.GetText(server.Url("version.txt"));
        EXPECT_EQ(ok.Status, 200);
        EXPECT_EQ(ok.Body, "3.6.0\nnews");
        THttpResponse missing = client.GetText(server.Url("nope.txt"));
        EXPECT_EQ(missing.Status, 404); // a status is an answer, not a transport failure
    }
    fs::remove_all(root);
    THttpClient client;
    EXPECT_EQ(Raised([&] { client.GetText("file:///etc/passwd"); }),
              "Only http:// and https:// URLs can be used: file:///etc/passwd");
}

// Two ways out of a request that gets no answer: the client's own time limit, and Abort() called
// from the progress callback.
TEST(HttpClient, ASilentServerEndsInTheTotalTimeOutAndAbortEndsAtOnce) {
    TSilentServer silent;
    {
        THttpClient client;
        client.TotalTimeout = 1;
        const auto start = std::chrono::steady_clock::now();
        const std::string message = Raised([&] {
            client.PostMultipart(silent.Url(), {THttpFormPart::Text("msg", "x")});
        });
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Leaving out the first letter lets the check match both "Timed out" and "timed out".
        EXPECT_NE(message.find("imed out"), std::string::npos) << message;
        EXPECT_NE(message.find(silent.Url()), std::string::npos) << message;
        // The bound is far above TotalTimeout, so a busy machine does not fail the test but a hang
        // does.
        EXPECT_LT(seconds, 10.0);
    }
    {
        THttpClient client;
        client.TotalTimeout = 20;
        int calls = 0;
        // Abort comes from inside the running transfer, on the third progress call. It needs
        // OnProgress to be called even while no bytes arrive; otherwise TotalTimeout would end the
        // request with another message.
        client.OnProgress = [&](int64_t, int64_t) {
            if (++calls == 3) client.Abort();
        };
        EXPECT_EQ(Raised([&] { client.GetText(silent.Url()); }), "Transfer Stopped.");
        // The flag is still set after the transfer has ended, so a caller can tell an abort from a
        // failure.
        EXPECT_TRUE(client.Aborted());
    }
}

// What began over https goes on over https: a redirect to another https
// address is followed, one to plain http is refused, naming both addresses,
// and nothing is saved. (A certificate of the test's own, made with openssl.)
TEST(HttpClient, AnHttpsDownloadIsNeverRedirectedToPlainHttp) {
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl is not installed";
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/sl2-https-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    const std::string cert = (root / "cert.pem").string(), key = (root / "key.pem").string();
    // The subjectAltName entry is needed because the URLs name the host by IP address, and -nodes
    // leaves the key without a passphrase so the server can load it unattended.
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                           "subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    // The script answers /book.xlsx with four bytes and redirects everything else: /same to https,
    // other paths to plain http on the same port. It prints its port only after the socket is
    // wrapped in TLS. The temporary stream closes at the end of this statement, so the script is
    // complete before the fork.
    std::ofstream(root / "tls.py") << "import http.server, ssl, sys\n"
                                      "class H(http.server.BaseHTTPRequestHandler):\n"
                                      "    def do_GET(self):\n"
                                      "        if self.path == '/book.xlsx':\n"
                                      "            self.send_response(200)\n"
                                      "            self.send_header('Content-Length', '4')\n"
                                      "            self.end_headers()\n"
                                      "            self.wfile.write(b'BOOK')\n"
                                      "            return\n"
                                      "        self.send_response(302)\n"
                                      "        to = 'https://127.0.0.1:%d/book.xlsx' if self.path == '/same' else "
                                      "'http://127.0.0.1:%d/book.xlsx'\n"
                                      "        self.send_header('Location', to % self.server.server_port)\n"
                                      "        self.end_headers()\n"
                                      "    def log_message(self, *a): pass\n"
                                      "s = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
                                      "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                                      "c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
                                      "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
                                      "print('port %d' % s.server_port, flush=True)\n"
                                      "s.serve_forever()\n";
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], STDOUT_FILENO);
        int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDERR_FILENO);
        close(p[0]);
        close(p[1]);
        execl("/usr/bin/python3", "python3", "-u", (root / "tls.py").c_str(), cert.c_str(), key.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[1]);
    std::string line;
    char c;
    while (read(p[0], &c, 1) == 1 && c != '\n') line += c;
    close(p[0]);
    // "port 40123" gives 40123; any other line, including the empty one left by a child that
    // failed to start, gives 0.
    const int port = line.rfind("port ", 0) == 0 ? std::atoi(line.c_str() + 5) : 0;
    // A failed start is recorded with ADD_FAILURE because an ASSERT would return here and skip the
    // kill, waitpid and remove_all below.
    if (port > 0) {
        const std::string base = "https://127.0.0.1:" + std::to_string(port);
        const std::string local = (root / "book.xlsx").string();
        THttpClient client;
        // The certificate is self-signed, hence its own issuer, so the same file serves as the CA
        // file.
        client.CaFile = cert;
        client.TotalTimeout = 30;
        THttpResponse ok = client.GetFile(base + "/same", local);
        EXPECT_EQ(ok.FinalUrl, base + "/book.xlsx");
        std::ifstream in(local, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, "BOOK");
        // Without this the file from the first download would still be there, and the later exists
        // check could not show that the refused one saved nothing.
        fs::remove(local);
        const std::string message = Raised([&] { client.GetFile(base + "/plain", local); });
        // rfind with position 0 gives 0 only if the message starts with this text; what follows
        // the opening bracket is left open.
        EXPECT_EQ(message.rfind("The https download " + base + "/plain was redirected to http://127.0.0.1:" +
                                    std::to_string(port) + "/book.xlsx, which is refused: a download begun over "
                                    "https goes on over https only (",
                                0),
                  0u)
            << message;
        EXPECT_FALSE(fs::exists(local));
    } else {
        ADD_FAILURE() << "the https server did not start: " << line;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    fs::remove_all(root);
}

} // namespace
