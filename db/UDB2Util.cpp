/*
 * Turns the saved CLI driver folder into the driver that DB2 connections load. Saving stores the
 * text as typed, then hands the resolved driver to TUniConnection; loading returns the stored text
 * unresolved.
 */
#include "db/UDB2Util.h"

#include "core/URegUtil.h"
#include "core/URegistryUtil.h"
#include "db/UUniConnection.h"

#include <sys/stat.h>

#include <cctype>

namespace {

const char kListKey[] = "Software\\Tarnwick\\DB2List";

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string LoadCLIDriverFolder()
{
    return ReadUserRegString(kListKey, "CLIDriverFolder");
}

void SaveCLIDriverFolder(const std::string& folder)
{
    WriteUserRegString(kListKey, "CLIDriverFolder", folder);
    TUniConnection::SetDefaultDB2Driver(DB2DriverOfFolder(folder));
}

std::string DB2DriverOfFolder(const std::string& folder)
{
    size_t b = 0, e = folder.size();
    while (b < e && std::isspace(static_cast<unsigned char>(folder[b])))
        ++b;
    // Trailing slashes go as well: " /opt/db2/ " gives "/opt/db2", while "/" alone ends up empty
    // and selects the registered driver.
    while (e > b && (std::isspace(static_cast<unsigned char>(folder[e - 1])) || folder[e - 1] == '/'))
        --e;
    if (b == e)
        return "IBM DB2 ODBC DRIVER";
    const std::string dir = folder.substr(b, e - b);
    if (IsFile(dir))
        return dir;
    // The first file found wins: libdb2o before libdb2, and for each of them lib before lib64.
    for (const char* lib : {"/lib/libdb2o.so", "/lib64/libdb2o.so", "/lib/libdb2.so", "/lib64/libdb2.so"})
        if (IsFile(dir + lib))
            return dir + lib;
    // Not installed (yet): name the usual place, so the driver manager's error shows it.
    return dir + "/lib/libdb2o.so";
}
