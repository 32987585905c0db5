/*
 * Supplies version texts, with the numbers fixed at build time. A file is matched to the running
 * program by its resolved path, and the text is then split into parts for callers that need only
 * some of them.
 */
#include "core/UVersionUtil.h"

#include "platform/UProcess.h"

#include <climits>
#include <cstdlib>

#ifndef SL2_VERSION
// Used only when the build defines no version.
#define SL2_VERSION "0.0.0"
#endif
#ifndef SL2_BUILD_NUMBER
#define SL2_BUILD_NUMBER "0"
#endif

namespace {

std::string RealPath(const std::string& path)
{
    char buf[PATH_MAX];
    // Resolves symbolic links and relative parts, so a link to the program is recognised as the
    // program. A path that cannot be resolved is compared as written.
    if (::realpath(path.c_str(), buf))
        return buf;
    return path;
}

} // namespace

std::string GetProgramVersionString()
{
    return std::string(SL2_VERSION) + "." + SL2_BUILD_NUMBER;
}

std::string GetFileVersionString(const std::string& fileName)
{
    if (!fileName.empty() && RealPath(fileName) == RealPath(GetExecutablePath()))
        return GetProgramVersionString();
    return "x.x.x.x";
}

void SplitVersionString(const std::string& version, std::string& major, std::string& minor, std::string& release,
                        std::string& build)
{
    std::string parts[4];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t dot = version.find('.', start);
        if (dot == std::string::npos) {
            parts[i] = version.substr(start);
            // Marks the text as used up; otherwise the last piece of a short version would be
            // repeated as the build. "1.2" gives 1, 2, x, x.
            start = version.size();
            break;
        }
        parts[i] = version.substr(start, dot - start);
        start = dot + 1;
    }
    if (start < version.size())
        parts[3] = version.substr(start);
    for (auto& p : parts)
        if (p.empty())
            p = "x";
    major = parts[0];
    minor = parts[1];
    release = parts[2];
    build = parts[3];
}

// A file other than the program gives "x.x".
std::string GetFileVersionMajorMinor(const std::string& fileName)
{
    std::string major, minor, release, build;
    SplitVersionString(GetFileVersionString(fileName), major, minor, release, build);
    return major + "." + minor;
}

std::string GetFileVersionMajor(const std::string& fileName)
{
    std::string major, minor, release, build;
    SplitVersionString(GetFileVersionString(fileName), major, minor, release, build);
    return major;
}
