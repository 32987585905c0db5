/*
 * Locates a user's folders from the environment, the password database and user-dirs.dirs, and
 * makes missing ones where asked. An unknown home is passed on as an empty string that callers
 * must test for, unless XDG_CONFIG_HOME supplies an absolute path. Naming a folder and making it
 * are kept apart, so the settings store can be located without creating anything. Nothing is
 * cached: a changed environment shows at the next call.
 */
#include "platform/UShellFolders.h"

#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DropTrailingSlash(std::string s)
{
    // Stops at one character so that the root folder "/" keeps its slash; "/srv/data//" becomes
    // "/srv/data".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

std::string GetHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return DropTrailingSlash(home);
    struct passwd pw {};
    struct passwd* res = nullptr;
    char buf[4096];
    // getpwuid_r also returns 0 when there is no entry, leaving res null, hence both tests.
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir)
        return DropTrailingSlash(res->pw_dir);
    return {};
}

std::string GetXdgConfigPath()
{
    const char* env = std::getenv("XDG_CONFIG_HOME");
    if (env && env[0] == '/')
        return DropTrailingSlash(env);
    std::string home = GetHomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

bool MakeUserFolder(const std::string& path, unsigned mode)
{
    if (path.empty())
        return false;
    if (IsFolder(path))
        return true;
    const std::string home = GetHomeFolder();
    // The slash test keeps "/home/ab" from counting as inside "/home/a".
    const bool inHome = !home.empty() && home != "/" &&
                        (path == home || (path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
                                          path[home.size()] == '/'));
    if (inHome && !IsFolder(home))
        return false;
    // Cuts at each slash and at the end: "/a/b" tries "/a", then "/a/b". A failed mkdir is passed
    // over because another process may have made the level first; the final IsFolder decides.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            std::string part = path.substr(0, pos);
            if (!IsFolder(part))
                ::mkdir(part.c_str(), static_cast<mode_t>(mode));
        }
    }
    return IsFolder(path);
}

std::string GetXdgConfigFolder()
{
    std::string folder = GetXdgConfigPath();
    MakeUserFolder(folder);
    return folder;
}

std::string GetXdgDocumentsFolder()
{
    std::string home = GetHomeFolder();
    if (home.empty())
        return {};
    std::string config;
    const char* env = std::getenv("XDG_CONFIG_HOME");
    config = (env && env[0] == '/') ? DropTrailingSlash(env) : home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        // XDG_DOCUMENTS_DIR="$HOME/Documents"
        const std::string key = "XDG_DOCUMENTS_DIR=";
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line.compare(b, key.size(), key) != 0)
            continue;
        std::string v = line.substr(b + key.size());
        while (!v.empty() && (v.back() == '\r' || v.back() == ' '))
            v.pop_back();
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        // "$HOME/Docs" under "/home/a" becomes "/home/a/Docs"; a value that is still not absolute
        // is passed over and the reading goes on.
        if (v.rfind("$HOME", 0) == 0)
            v = home + v.substr(5);
        if (!v.empty() && v[0] == '/')
            return DropTrailingSlash(v);
    }
    return home + "/Documents";
}

std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name)
{
    struct stat st {};
    // lstat also accepts a link whose target is missing, since the name itself is taken.
    if (::lstat((folder + "/" + name).c_str(), &st) == 0)
        return name;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string GetSettingsStoreFolder()
{
    // Only named: reading a setting makes no folder (a service's home may not
    // exist, or be read-only); the store's writer makes it.
    std::string config = GetXdgConfigPath();
    if (config.empty())
        return {};
    std::string name = FindEntryIgnoringCase(config, "sheetlane2");
    if (name.empty())
        name = "sheetlane2";
    return config + "/" + name;
}
