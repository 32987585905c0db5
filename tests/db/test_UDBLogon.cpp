#include "db/UDBLogon.h"

#include "core/ULocale.h"
#include "db/UDB2DBLogonOption.h"
#include "db/UDB2Registration.h"
#include "db/UNamedValues.h"
#include "db/USSHConnection.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"
#include "platform/UProcess.h"

#include "../core/CoreTestEnv.h"
#include "support/TestDb.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>
#include <memory>

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A listening socket on 127.0.0.1:port for the test's life; Ok() is false when the port
// was taken by someone else.
class TPortBlocker {
public:
    explicit TPortBlocker(int port)
    {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Bound = Fd >= 0 && ::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(Fd, 1) == 0;
    }
    ~TPortBlocker()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    bool Ok() const { return Bound; }

private:
    int Fd = -1;
    bool Bound = false;
};

class DBLogonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::EnUS());
        RegisterDB2DatabaseRoles();
        RegisterDB2LogonOption();
        TSSHConnection::SetConfirmHostKeyHook(nullptr);
    }
    // A logon section reaching the test database through the test sshd.
    std::string WriteTunnelSection(bool useSsh)
    {
        std::string file = Home.Path("session.s2s");
        TDB2DBLogonOption o;
        // The user comes with the test connection string (the test server trusts it).
        o.Username = "";
        o.Password = "unused";
        o.Database = Env("SL2_TEST_PGDATABASE");
        o.Protocol = "TCPIP";
        o.Hostname = "127.0.0.1";
        o.Port = Env("SL2_TEST_PGPORT");
        o.UseSSH = useSsh;
        o.SSHOption()->SSHHost = Env("SL2_TEST_SSH_HOST");
        o.SSHOption()->SSHPort = std::atoi(Env("SL2_TEST_SSH_PORT").c_str());
        o.SSHOption()->SSHUserName = Env("SL2_TEST_SSH_USER");
        o.SSHOption()->SSHPassword = Env("SL2_TEST_SSH_PASSWORD");
        o.SaveToIni(file, "TargetDB");
        return file;
    }
    // The test database's connection string with its port replaced.
    static std::string OdbcAtPort(int port)
    {
        std::string s = TestOdbcString();
        std::string key = "PORT=" + Env("SL2_TEST_PGPORT") + ";";
        size_t p = s.find(key);
        if (p != std::string::npos)
            s.replace(p, key.size(), "PORT=" + std::to_string(port) + ";");
        return s;
    }
    static int64_t BackendPid(TUniConnection& c)
    {
        TUniQuery q(&c);
        q.SetSQL("select pg_backend_pid()");
        q.Open();
        return std::stoll(q.Fields(0).AsString());
    }
    std::string KnownHostsFile() const { return Home.Root + "/home/.config/Sheetlane2/known_hosts"; }
    void TrustTestServerKey()
    {
        std::string pub = SlurpFile(Env("SL2_TEST_SSH_HOSTKEY"));
        std::filesystem::create_directories(Home.Root + "/home/.config/Sheetlane2");
        WriteBytes(KnownHostsFile(), "[127.0.0.1]:" + Env("SL2_TEST_SSH_PORT") + " " + pub);
    }
    TTempHome Home;
};

#define REQUIRE_SSH_AND_DB()                                                                   \
    do {                                                                                       \
        SL2_REQUIRE_TEST_DB();                                                                 \
        if (Env("SL2_TEST_SSH_PORT").empty()) {                                               \
            if (TestServersRequired())                                                         \
                GTEST_FAIL() << "SL2_TEST_SSH_PORT is not set";                               \
            GTEST_SKIP() << "SL2_TEST_SSH_PORT is not set";                                   \
        }                                                                                      \
    } while (0)

TEST_F(DBLogonTest, FailuresCarryTheDatabaseAndTheCause)
{
    std::string file = Home.Path("s.s2s");
    TDB2DBLogonOption o;
    o.Username = "u";
    o.Password = "p";
    o.Database = "SAMPLE";
    o.Hostname = "127.0.0.1";
    o.Port = "1";
    o.Protocol = "TCPIP";
    o.UseSSH = true;
    o.SSHOption()->SSHHost = "127.0.0.1";
    o.SSHOption()->SSHPort = 1; // nothing listens there
    o.SaveToIni(file, "TargetDB");
    TDBLogon logon("DB2");
    auto start = std::chrono::steady_clock::now();
    try {
        logon.LoginFromIni(file, "TargetDB");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Can not via ini login database SAMPLE. At SSH connect: Cannot connect to SSH server 127.0.0.1:1", 0), 0u)
            << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(logon.IsConnected());
    EXPECT_FALSE(logon.GetTunnel()->IsTunnelOpen());

    // The argument path never opens a tunnel, even with the switch left on.
    logon.GetConnection()->SetSpecificOption("Driver", "/nonexistent/driver.so");
    try {
        logon.LoginFromCommandLine(TNamedValues::FromStrings({"db2_server=SAMPLE", "db2_hostname=127.0.0.1", "db2_port=1",
                                                              "db2_protocol=TCPIP", "db2_username=u"}));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Can not via cmd login database SAMPLE. ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(logon.GetTunnel()->IsTunnelOpen());
    EXPECT_THROW(logon.LoginFromForm(), std::runtime_error); // no window in this run
}

// An unknown server key fails a command-line logon at once and names the fingerprint
// that ssh-keygen prints; once the key is known, the logon goes through without a question.
TEST_F(DBLogonTest, UnknownHostKeyFailsWithoutPrompt)
{
    REQUIRE_SSH_AND_DB();
    std::string file = WriteTunnelSection(true);
    int rc = 0;
    std::string keygen = RunHiddenCapture("ssh-keygen -l -E md5 -f '" + Env("SL2_TEST_SSH_HOSTKEY") + "'", "", &rc);
    ASSERT_EQ(rc, 0) << keygen;
    size_t md5 = keygen.find("MD5:");
    ASSERT_NE(md5, std::string::npos) << keygen;
    std::string fingerprint = keygen.substr(md5 + 4, 47);
    {
        TDBLogon logon("DB2");
        auto start = std::chrono::steady_clock::now();
        try {
            logon.LoginFromIni(file, "TargetDB");
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            std::string msg = e.what();
            EXPECT_EQ(msg.rfind("Can not via ini login database " + Env("SL2_TEST_PGDATABASE") + ". At SSH connect: ", 0), 0u) << msg;
            EXPECT_NE(msg.find(fingerprint), std::string::npos) << msg << "\nexpected " << fingerprint;
            EXPECT_NE(msg.find("256 bits"), std::string::npos) << msg;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    // A window run asks once and stores the key; the next logon asks nothing.
    int asked = 0;
    std::string question;
    TSSHConnection::SetConfirmHostKeyHook([&](const std::string& q) {
        ++asked;
        question = q;
        return true;
    });
    for (int i = 0; i < 2; ++i) {
        TDBLogon logon("DB2");
        logon.GetConnection()->SetSpecificOption("ConnectString", "unused");
        // Only the tunnel matters here: stop before the database connect.
        TSSHConnection& t = *logon.GetTunnel();
        t.Host = Env("SL2_TEST_SSH_HOST");
        t.Port = std::atoi(Env("SL2_TEST_SSH_PORT").c_str());
        t.UserName = Env("SL2_TEST_SSH_USER");
        t.Password = Env("SL2_TEST_SSH_PASSWORD");
        t.DestPort = std::atoi(Env("SL2_TEST_PGPORT").c_str());
        t.OpenTunnel();
        EXPECT_TRUE(t.IsTunnelOpen());
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(question, "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: " +
                            fingerprint + ".\r\nKey length: 256 bits.\r\nAre you sure you want to continue connecting?");
    TSSHConnection::SetConfirmHostKeyHook(nullptr);
}

// A changed server key is refused without a question, in any run: the stored key
// stays, and the message names the new fingerprint.
TEST_F(DBLogonTest, ChangedHostKeyIsRefused)
{
    REQUIRE_SSH_AND_DB();
    int rc = 0;
    std::string out = RunHiddenCapture("ssh-keygen -q -t ed25519 -N '' -f '" + Home.Path("other") + "'", "", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::filesystem::create_directories(Home.Root + "/home/.config/Sheetlane2");
    const std::string stored = "[127.0.0.1]:" + Env("SL2_TEST_SSH_PORT") + " " + SlurpFile(Home.Path("other.pub"));
    WriteBytes(KnownHostsFile(), stored);
    int asked = 0;
    TSSHConnection::SetConfirmHostKeyHook([&](const std::string&) {
        ++asked;
        return true;
    });
    TSSHConnection t;
    t.Host = Env("SL2_TEST_SSH_HOST");
    t.Port = std::atoi(Env("SL2_TEST_SSH_PORT").c_str());
    t.UserName = Env("SL2_TEST_SSH_USER");
    t.Password = Env("SL2_TEST_SSH_PASSWORD");
    t.DestPort = std::atoi(Env("SL2_TEST_PGPORT").c_str());
    try {
        t.OpenTunnel();
        FAIL() << "a changed key was accepted";
    } catch (const std::runtime_error& e) {
        std::string keygen = RunHiddenCapture("ssh-keygen -l -E md5 -f '" + Env("SL2_TEST_SSH_HOSTKEY") + "'", "", &rc);
        EXPECT_NE(std::string(e.what()).find("has changed"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(keygen.substr(keygen.find("MD5:") + 4, 47)), std::string::npos) << e.what();
    }
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(t.IsTunnelOpen());
    EXPECT_EQ(SlurpFile(KnownHostsFile()), stored);
    TSSHConnection::SetConfirmHostKeyHook(nullptr);
}

// The same in a real command-line run of the program: the run fails at once, its log
// names the fingerprint that ssh-keygen prints and no password; with the key stored in
// known_hosts the next run gets through the SSH stage without a question.
TEST_F(DBLogonTest, CommandLineRunWithAnUnknownHostKey)
{
    REQUIRE_SSH_AND_DB();
    const std::string exe = std::string(SL2_BIN_DIR) + "/sheetlane2";
    if (!std::filesystem::exists(exe))
        GTEST_SKIP() << "sheetlane2 is not built";
    WriteTunnelSection(true);
    int rc = 0;
    std::string keygen = RunHiddenCapture("ssh-keygen -l -E md5 -f '" + Env("SL2_TEST_SSH_HOSTKEY") + "'", "", &rc);
    ASSERT_EQ(rc, 0) << keygen;
    ASSERT_NE(keygen.find("MD5:"), std::string::npos) << keygen;
    const std::string fingerprint = keygen.substr(keygen.find("MD5:") + 4, 47);
    auto run = [&] {
        std::filesystem::remove(Home.Path("l.log"));
        int status = std::system(("cd '" + Home.Root + "' && timeout 120 '" + exe +
                                  "' session=session.s2s logfile=l.log </dev/null >out.txt 2>&1")
                                     .c_str());
        return WEXITSTATUS(status);
    };
    const std::string atSsh = "Can not via ini login database " + Env("SL2_TEST_PGDATABASE") + ". At SSH connect: ";

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    std::string log = SlurpFile(Home.Path("l.log"));
    EXPECT_NE(log.find(atSsh), std::string::npos) << log;
    EXPECT_NE(log.find(fingerprint), std::string::npos) << log << "\nexpected " << fingerprint;
    EXPECT_EQ(log.find(Env("SL2_TEST_SSH_PASSWORD")), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(KnownHostsFile()) && !SlurpFile(KnownHostsFile()).empty());

    TrustTestServerKey();
    run(); // the database stage fails here: the program has no DB2 driver for the test server
    log = SlurpFile(Home.Path("l.log"));
    EXPECT_EQ(log.find(atSsh), std::string::npos) << log;
    EXPECT_NE(log.find("Can not via ini login database " + Env("SL2_TEST_PGDATABASE") + ". "), std::string::npos) << log;
    EXPECT_EQ(log.find(Env("SL2_TEST_SSH_PASSWORD")), std::string::npos) << log;
}

// The SSH server processes that serve this process's connections to the test
// SSH server (found through the sockets both ends hold).
std::vector<pid_t> SshServerProcessesOfThisProcess()
{
    const std::string port = Env("SL2_TEST_SSH_PORT");
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    auto columns = [](const std::string& line) {
        std::vector<std::string> out;
        std::istringstream in(line);
        for (std::string c; in >> c;)
            out.push_back(c);
        return out;
    };
    int rc = 0;
    std::vector<std::string> ours;  // our local address:port of each connection
    const std::string self = "pid=" + std::to_string(::getpid()) + ",";
    for (const std::string& line : lines(RunHiddenCapture("ss -Htnp state established '( dport = :" + port + " )'", "", &rc)))
        if (line.find(self) != std::string::npos && columns(line).size() >= 4)
            ours.push_back(columns(line)[2]);
    std::vector<pid_t> pids;
    for (const std::string& line : lines(RunHiddenCapture("ss -Htnp state established '( sport = :" + port + " )'", "", &rc))) {
        const auto c = columns(line);
        if (c.size() < 5 || std::find(ours.begin(), ours.end(), c[3]) == ours.end())
            continue;
        for (size_t at = line.find("pid="); at != std::string::npos; at = line.find("pid=", at + 4))
            pids.push_back(static_cast<pid_t>(std::atoi(line.c_str() + at + 4)));
    }
    return pids;
}

// Through the tunnel: the forwarded port is the first free one from 4217, listens on
// the loopback only, and carries the database session; EnsureConnected keeps a healthy
// session and replaces a killed one.
TEST_F(DBLogonTest, TunnelCarriesTheDatabase)
{
    REQUIRE_SSH_AND_DB();
    TPortBlocker b1(4217), b2(4218);
    if (!b1.Ok() || !b2.Ok() || IsTcpPortListening(4219))
        GTEST_SKIP() << "ports 4217-4219 are not ours to use";
    TrustTestServerKey();
    std::string file = WriteTunnelSection(true);
    TDBLogon logon("DB2");
    logon.GetConnection()->SetSpecificOption("ConnectString", OdbcAtPort(4219));
    ASSERT_TRUE(logon.LoginFromIni(file, "TargetDB"));
    EXPECT_EQ(logon.GetTunnel()->LocalPort, 4219);
    EXPECT_EQ(logon.GetConnection()->Server, "127.0.0.1");
    EXPECT_EQ(logon.GetConnection()->Port, 4219);

    int rc = 0;
    std::string listening = RunHiddenCapture("ss -Hltn 'sport = :4219'", "", &rc);
    EXPECT_NE(listening.find("127.0.0.1:4219"), std::string::npos) << listening;
    EXPECT_EQ(listening.find("0.0.0.0:4219"), std::string::npos) << listening;

    // One forwarding thread serves every local socket: a second session through the
    // same port, both moving a few megabytes at once, each gets its own bytes back.
    {
        TUniConnection second;
        ConfigureTestConnection(second);
        second.SetSpecificOption("ConnectString", OdbcAtPort(4219));
        second.Connect();
        TUniQuery a(logon.GetConnection()), b(&second);
        a.SetSQL("select repeat('a', 3000000) || pg_backend_pid()");
        b.SetSQL("select repeat('b', 3000000) || pg_backend_pid()");
        a.Open();
        b.Open();
        const std::string ta = a.Fields(0).AsString(), tb = b.Fields(0).AsString();
        EXPECT_EQ(ta.substr(0, 3000000), std::string(3000000, 'a'));
        EXPECT_EQ(tb.substr(0, 3000000), std::string(3000000, 'b'));
        EXPECT_NE(ta.substr(3000000), tb.substr(3000000)); // two backends
        TUniQuery big(&second);
        big.SetSQL("select md5(:t)");
        const std::string upload(4 << 20, 'u');
        big.ParamByName("t").LoadFromText(upload, ftMemo);
        big.Open();
        EXPECT_EQ(big.Fields(0).AsString(), RunPsql("select md5(repeat('u', " + std::to_string(upload.size()) + "))").substr(0, 32));
    }

    logon.SetTestSqlOverride("select 1");
    int64_t pid = BackendPid(*logon.GetConnection());
    EXPECT_TRUE(logon.EnsureConnected());
    EXPECT_EQ(BackendPid(*logon.GetConnection()), pid); // healthy: no reconnect

    RunPsql("select pg_terminate_backend(" + std::to_string(pid) + ", 10000)"); // waits until it is gone
    EXPECT_TRUE(logon.EnsureConnected());
    EXPECT_TRUE(logon.IsConnected());
    int64_t newPid = BackendPid(*logon.GetConnection());
    EXPECT_NE(newPid, pid);

    // The SSH session itself dies: the tunnel notices, its port refuses at once
    // (instead of queueing connections nobody serves), and EnsureConnected opens
    // a new tunnel before it reconnects.
    const std::vector<pid_t> servers = SshServerProcessesOfThisProcess();
    ASSERT_FALSE(servers.empty());
    for (pid_t server : servers)
        ::kill(server, SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    while (logon.GetTunnel()->IsTunnelOpen() && std::chrono::steady_clock::now() - killed < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(logon.GetTunnel()->IsTunnelOpen());
    EXPECT_FALSE(IsTcpPortListening(4219));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(logon.EnsureConnected());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(logon.GetTunnel()->IsTunnelOpen());
    EXPECT_NE(BackendPid(*logon.GetConnection()), newPid);

    logon.Logoff();
    EXPECT_FALSE(logon.IsConnected());
    EXPECT_FALSE(logon.GetTunnel()->IsTunnelOpen());
    EXPECT_FALSE(IsTcpPortListening(4219));
}

// Twenty busy ports in a row stop the tunnel with the fixed message; with the
// twentieth free, that one is used.
TEST_F(DBLogonTest, TwentyBusyPortsInARowStopTheTunnel)
{
    REQUIRE_SSH_AND_DB();
    TrustTestServerKey();
    int base = 0;
    std::vector<std::unique_ptr<TPortBlocker>> held;
    for (int b = 4400; b < 5000 && !base; b += 40) {
        held.clear();
        for (int p = b; p < b + 20; ++p) {
            auto blocker = std::make_unique<TPortBlocker>(p);
            if (!blocker->Ok())
                break;
            held.push_back(std::move(blocker));
        }
        if (held.size() == 20)
            base = b;
    }
    if (!base)
        GTEST_SKIP() << "no run of 20 free ports";
    TSSHConnection t;
    t.Host = Env("SL2_TEST_SSH_HOST");
    t.Port = std::atoi(Env("SL2_TEST_SSH_PORT").c_str());
    t.UserName = Env("SL2_TEST_SSH_USER");
    t.Password = Env("SL2_TEST_SSH_PASSWORD");
    t.DestPort = std::atoi(Env("SL2_TEST_PGPORT").c_str());
    t.LocalPort = base;
    try {
        t.OpenTunnel();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can not use SSH tunneling: bing listen port error.");
    }
    EXPECT_FALSE(t.IsTunnelOpen());

    held.pop_back();
    t.LocalPort = base;
    t.OpenTunnel();
    EXPECT_TRUE(t.IsTunnelOpen());
    EXPECT_EQ(t.LocalPort, base + 19);
    t.CloseTunnel();
    EXPECT_FALSE(t.IsTunnelOpen());
}

// The dialect's own test statement fails on the test server, so EnsureConnected always
// reconnects there, and reports a reconnect that cannot happen.
TEST_F(DBLogonTest, EnsureConnectedWithTheDialectStatement)
{
    SL2_REQUIRE_TEST_DB();
    TDBLogon logon("DB2");
    ConfigureTestConnection(*logon.GetConnection());
    logon.GetConnection()->Connect();
    int64_t pid = BackendPid(*logon.GetConnection());
    EXPECT_TRUE(logon.EnsureConnected());
    EXPECT_NE(BackendPid(*logon.GetConnection()), pid);

    // With a test statement the server runs: a healthy session is kept, a killed one
    // replaced (also without a tunnel).
    logon.SetTestSqlOverride("select 1");
    pid = BackendPid(*logon.GetConnection());
    EXPECT_TRUE(logon.EnsureConnected());
    EXPECT_EQ(BackendPid(*logon.GetConnection()), pid);
    RunPsql("select pg_terminate_backend(" + std::to_string(pid) + ", 10000)"); // waits until it is gone
    EXPECT_TRUE(logon.EnsureConnected());
    EXPECT_TRUE(logon.IsConnected());
    EXPECT_NE(BackendPid(*logon.GetConnection()), pid);
    logon.SetTestSqlOverride("");

    std::string shown;
    TDBLogon::SetMessageHook([&](const std::string& m) { shown = m; });
    logon.GetConnection()->SetSpecificOption("ConnectString", OdbcAtPort(1));
    EXPECT_FALSE(logon.EnsureConnected());
    EXPECT_FALSE(shown.empty());
    TDBLogon::SetMessageHook(nullptr);
}

} // namespace
