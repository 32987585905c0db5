// A private temporary folder per test, with HOME and XDG_CONFIG_HOME pointed into it
// so that per-user state never touches the real user's files.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// The environment belongs to the whole process, so the object must live as long as the code that
// reads these variables, and nested objects must end in reverse order.
class TTempHome {
public:
    TTempHome()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sl2testXXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs a writable buffer and not a literal.
        char* made = ::mkdtemp(tmpl.data());
        if (!made)
            throw std::runtime_error("mkdtemp failed");
        Root = made;
        std::filesystem::create_directories(Root + "/home/.config");
        // Read before the variables are changed; otherwise the destructor would restore the
        // temporary paths.
        OldHome = Env("HOME");
        OldXdg = Env("XDG_CONFIG_HOME");
        ::setenv("HOME", (Root + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (Root + "/home/.config").c_str(), 1);
    }
    ~TTempHome()
    {
        Restore("HOME", OldHome);
        Restore("XDG_CONFIG_HOME", OldXdg);
        // With an error code remove_all reports a failed deletion without throwing, which matters
        // in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
    std::string Path(const std::string& name) const { return Root + "/" + name; }
    std::string Root;

private:
    // The flag keeps an unset variable, {false, ""}, apart from an empty one, {true, ""}, so that
    // Restore can unset the first.
    static std::pair<bool, std::string> Env(const char* n)
    {
        const char* v = std::getenv(n);
        return {v != nullptr, v ? v : ""};
    }
    static void Restore(const char* n, const std::pair<bool, std::string>& v)
    {
        if (v.first)
            ::setenv(n, v.second.c_str(), 1);
        else
            ::unsetenv(n);
    }
    std::pair<bool, std::string> OldHome, OldXdg;
};

inline std::string SlurpFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs body in `count` child processes at once; true when every child exited with 0.
inline bool RunInChildren(int count, const std::function<void(int)>& body)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            // A body reports failure by throwing. The child then leaves through _exit, so it
            // neither continues the loop nor unwinds into the parent's objects, whose destructors
            // could delete folders still in use.
            int rc = 0;
            try {
                body(i);
            } catch (...) {
                rc = 1;
            }
            ::_exit(rc);
        }
        if (pid < 0)
            return false;
        pids.push_back(pid);
    }
    bool ok = true;
    for (pid_t p : pids) {
        int status = 0;
        ::waitpid(p, &status, 0);
        // The wait stands before this test, so the remaining children are collected even after one
        // has failed.
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

// Runs a command through the shell and returns its standard output; exit status in rc.
inline std::string RunShell(const std::string& cmd, int& rc)
{
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        rc = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = ::pclose(p);
    // A command ended by a signal has no exit code and gives -1, as a failed popen does.
    rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}
