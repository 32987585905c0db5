/*
 * Reports facts about the system, this program and two configured office executables, and prepares
 * the user's folders and search path. The longer answers are built from smaller ones: an office
 * path is read from the user's settings, then handed to the functions that inspect the file's
 * header or version. Those give a fixed or descriptive text when the file cannot be read. The
 * folder functions also build on each other, from the configuration folder to the log path, and
 * create the subfolder on the way. AddToUserPath updates two lists, the stored one and the
 * process's own, and judges each separately.
 */
#include "core/USystemUtil.h"

#include "core/UFileUtil.h"
#include "core/ULocale.h"
#include "core/URegistryUtil.h"
#include "core/UVersionUtil.h"
#include "platform/UProcess.h"
#include "platform/URegistry.h"
#include "platform/UShellFolders.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

// Takes the value of the first PRETTY_NAME= line; a missing file or line gives an empty text,
// which GetOSVersionText then leaves out.
std::string OsRelease()
{
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        // The prefix is 12 characters long, so the value starts at index 12.
        std::string v = line.substr(12);
        // Quotes go only as a matching pair. The size check keeps a lone quote from being taken
        // for both ends.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    }
    return {};
}

// The key ends in the executable's own name without extension, so a renamed copy of the program
// reads different settings.
std::string OfficeKey()
{
    return "Software\\Tarnwick\\" + ExtractFileNameNoExt(GetExecutablePath());
}

// Compares whole entries, so "/opt/a" is not found in "/opt/ab:/usr/bin". The comparison is exact:
// case and a trailing slash count.
bool HasPathEntry(const std::string& list, const std::string& folder)
{
    size_t start = 0;
    // The bound is inclusive so that the empty entry after a trailing colon is looked at too.
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        size_t end = colon == std::string::npos ? list.size() : colon;
        if (list.compare(start, end - start, folder) == 0 && end - start == folder.size())
            return true;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return false;
}

std::string AppendPathEntry(const std::string& list, const std::string& folder)
{
    // An empty list gets no leading colon, which would add an empty entry in front.
    return list.empty() ? folder : list + ":" + folder;
}

} // namespace

// Joins distribution and kernel with a comma. If one is unknown the other stands alone, and if
// both are, the result is empty.
std::string GetOSVersionText()
{
    struct utsname u {};
    std::string kernel;
    if (::uname(&u) == 0)
        kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
    std::string distro = OsRelease();
    if (distro.empty())
        return kernel;
    return kernel.empty() ? distro : distro + ", " + kernel;
}

bool IsOS64Bit()
{
    return GetOSVersionText().find("64") != std::string::npos;
}

std::string GetOSBitness()
{
    return IsOS64Bit() ? "x64" : "x86";
}

std::string GetAppBitness()
{
    // The pointer size is fixed when the program is built, so a 32-bit build says "x86" even on a
    // 64-bit system.
    return sizeof(void*) == 8 ? "x64" : "x86";
}

std::string GetAppVersionText()
{
    return GetProgramVersionString() + " (" + GetAppBitness() + ")";
}

std::string GetAccessPath()
{
    return GetUserRegString(OfficeKey(), "AccessPath");
}

std::string GetExcelPath()
{
    return GetUserRegString(OfficeKey(), "ExcelPath");
}

// Decides from the file's header alone and never runs it. An empty path cannot be opened and so
// gives "x86", which is why the callers below pass their setting unchecked.
std::string GetExeBitness(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return "x86";
    unsigned char head[64] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    std::streamsize got = in.gcount();
    if (got >= 5 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return head[4] == 2 ? "x64" : "x86"; // EI_CLASS: 2 = 64-bit
    if (got >= 64 && head[0] == 'M' && head[1] == 'Z') {
        // The PE header's offset is stored little-endian at bytes 60 to 63. The top byte is
        // widened to unsigned first, as shifting a value of 0x80 or more by 24 would not fit a
        // signed int.
        uint32_t peOffset = head[60] | (head[61] << 8) | (head[62] << 16) | (static_cast<uint32_t>(head[63]) << 24);
        // An offset beyond 1 MiB is not followed; the file counts as "x86".
        if (peOffset > (1u << 20))
            return "x86";
        in.clear();
        in.seekg(peOffset);
        unsigned char pe[6] = {};
        in.read(reinterpret_cast<char*>(pe), sizeof pe);
        if (in.gcount() == 6 && pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0) {
            // The machine field is little-endian as well: bytes 0x64, 0x86 give 0x8664, which is
            // reported as "x64".
            unsigned machine = pe[4] | (pe[5] << 8);
            return (machine == 0x8664 || machine == 0xAA64) ? "x64" : "x86";
        }
    }
    return "x86";
}

std::string GetAccessBitness()
{
    return GetExeBitness(GetAccessPath());
}

std::string GetExcelBitness()
{
    return GetExeBitness(GetExcelPath());
}

std::string GetFileVersionText(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) {
        // errno is saved at once, because later library calls may change it.
        int code = errno;
        char buf[256];
        std::snprintf(buf, sizeof buf, "GetFileVersionInfo failed: (%d) %s", code, std::strerror(code));
        return buf;
    }
    std::string v = GetFileVersionString(fileName);
    // This is the text GetFileVersionString gives for a file without a version; splitting it would
    // produce "vx.x.x build x".
    if (v == "x.x.x.x")
        return {};
    std::string major, minor, release, build;
    SplitVersionString(v, major, minor, release, build);
    return "v" + major + "." + minor + "." + release + " build " + build;
}

std::string GetAccessVersion()
{
    std::string path = GetAccessPath();
    // Without this test an unset path would reach stat and come back as a failure message instead
    // of an empty text.
    return path.empty() ? std::string() : GetFileVersionText(path);
}

std::string GetExcelVersion()
{
    std::string path = GetExcelPath();
    return path.empty() ? std::string() : GetFileVersionText(path);
}

std::string GetAppDataFolder()
{
    return GetXdgConfigFolder();
}

std::string GetDocumentsFolder()
{
    std::string docs = GetXdgDocumentsFolder();
    MakeUserFolder(docs, 0755);
    return docs;
}

std::string GetAppDataSubfolder(const std::string& name)
{
    std::string base = GetAppDataFolder();
    // Checked first, since an empty base would turn the path into "/name" at the file system root.
    if (base.empty())
        throw std::runtime_error("Cannot create \"" + name + "\": the user has no home folder");
    // An existing folder keeps its own spelling: with "reports" on disk, asking for "Reports"
    // gives the path ending in "reports/".
    std::string existing = FindEntryIgnoringCase(base, name);
    std::string path = base + "/" + (existing.empty() ? name : existing);
    if (!DirectoryExists(path)) {
        // mkdir also fails when another process has just made the folder, so the folder is looked
        // for again before raising. Mode 0700 keeps it to its owner.
        if (::mkdir(path.c_str(), 0700) != 0 && !DirectoryExists(path))
            throw std::runtime_error("Cannot create \"" + path + "\"");
    }
    return path + "/";
}

// Creates the folder but not the log file, and raises whenever GetAppDataSubfolder does.
std::string GetExceptionLogPath(const std::string& name)
{
    return GetAppDataSubfolder(name) + "exception.log";
}

std::string RunCommandCapture(const std::string& command, const std::string& workingFolder)
{
    return RunHiddenCapture(command, workingFolder);
}

bool IsPortListening(int port)
{
    return IsTcpPortListening(port);
}

std::string GetSystemLanguageName()
{
    std::string name = TFormatSettings::FromProcessLocale().LanguageName;
    // Limits the name to 255 bytes.
    if (name.size() > 255)
        name.resize(255);
    return name;
}

std::string GetSystemDecimalSeparator()
{
    return FormatSettings().DecimalSeparator;
}

void AddToUserPath(const std::string& folder)
{
    if (folder.empty())
        return;
    TRegistry reg;
    reg.OpenKey("\\Environment", true);
    std::string stored = reg.ValueExists("Path") ? reg.ReadString("Path") : std::string();
    if (!HasPathEntry(stored, folder))
        reg.WriteString("Path", AppendPathEntry(stored, folder));
    // The process keeps every entry it had; the folder is only added.
    const char* env = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned. An unset PATH counts
    // as empty and becomes just the folder.
    std::string path = env ? env : "";
    if (!HasPathEntry(path, folder))
        ::setenv("PATH", AppendPathEntry(path, folder).c_str(), 1);
}
