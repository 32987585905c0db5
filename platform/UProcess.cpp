/*
 * Keeps the program's arguments in one locked, process-wide list, finds the running executable,
 * runs shell commands with their output captured, and tests whether a TCP port is in LISTEN state.
 * SetProcessArgs fills the list that ParamCount and ParamStr read, and GetExecutablePath falls
 * back on argument 0 from it, so it has to be filled first. The command runner and the port test
 * share no state with the rest.
 */
#include "platform/UProcess.h"

#include "platform/UEncoding.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

extern char** environ;

namespace {

std::mutex& ArgsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& Args()
{
    // Allocated once and not deleted, so code that runs during static destruction can still read
    // the arguments.
    static std::vector<std::string>* args = new std::vector<std::string>();
    return *args;
}

// Looks for a LISTEN entry (state 0A) on the port in /proc/net/tcp or tcp6.
// Returns 1 found, 0 not found, -1 when the table cannot be read.
int ScanProcNet(const char* table, int port)
{
    std::ifstream in(table);
    if (!in)
        return -1;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        // "  sl  local_address rem_address   st ..." with local_address = HEXIP:HEXPORT
        char local[128], remote[128], state[8];
        int slot;
        // The widths leave room for the terminating zero in each buffer; a line that doesn't yield
        // all four fields is skipped.
        if (std::sscanf(line.c_str(), " %d: %127s %127s %7s", &slot, local, remote, state) != 4)
            continue;
        const char* colon = std::strrchr(local, ':');
        if (!colon)
            continue;
        // The port is hexadecimal: for 0100007F:1F90 the text after the last colon gives 8080.
        long p = std::strtol(colon + 1, nullptr, 16);
        if (p == port && std::strcmp(state, "0A") == 0)
            return 1;
    }
    return 0;
}

} // namespace

void SetProcessArgs(int argc, const char* const* argv)
{
    std::lock_guard<std::mutex> guard(ArgsLock());
    Args().clear();
    for (int i = 0; i < argc; ++i)
        Args().emplace_back(argv[i] ? argv[i] : "");
}

int ParamCount()
{
    std::lock_guard<std::mutex> guard(ArgsLock());
    // The program name is not counted, and an unfilled list gives 0 instead of -1.
    return Args().empty() ? 0 : static_cast<int>(Args().size()) - 1;
}

std::string ParamStr(int index)
{
    std::lock_guard<std::mutex> guard(ArgsLock());
    if (index < 0 || static_cast<size_t>(index) >= Args().size())
        return {};
    return Args()[static_cast<size_t>(index)];
}

std::string GetExecutablePath()
{
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0)
        return std::string(buf, static_cast<size_t>(n));
    std::string arg0 = ParamStr(0);
    if (!arg0.empty() && arg0[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd))
            return std::string(cwd) + "/" + arg0;
    }
    return arg0;
}

std::string RunHiddenCapture(const std::string& command, const std::string& workingFolder, int* exitCode)
{
    if (exitCode)
        *exitCode = -1;
    int fds[2];
    // Close-on-exec keeps the child from inheriting the raw pipe ends; the dup2 copies on its
    // stdout and stderr stay open.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return {};
    }
    std::string raw;
    char chunk[4096];
    // Reading ends at end-of-file, which comes once every write end is closed, so the parent had
    // to close its own first. Waiting for the child before draining could deadlock on a full pipe.
    for (;;) {
        ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        raw.append(chunk, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (exitCode) {
        if (WIFEXITED(status))
            *exitCode = WEXITSTATUS(status);
        else
            *exitCode = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    // A failed chdir makes the child exit 127 before running anything.
    return Utf8OrCp1252(raw);
}

bool IsTcpPortListening(int port)
{
    if (port <= 0 || port > 65535)
        return false;
    int v4 = ScanProcNet("/proc/net/tcp", port);
    int v6 = ScanProcNet("/proc/net/tcp6", port);
    if (v4 == 1 || v6 == 1)
        return true;
    // One readable table without a match is enough for a no; the bind test below runs only when
    // neither could be read.
    if (v4 == 0 || v6 == 0)
        return false;
    // No /proc: a bind that finds the address taken tells the same for the loopback.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool taken = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == EADDRINUSE;
    ::close(s);
    return taken;
}
