/*
 * Reads a stored flag text as a bool, so "true", "1" and "-1" count as set while "1x" does not.
 */
#include "db/UTableInfo.h"

#include <cstdlib>

bool TTableInfo::ReadFlag(const TNamedValues& list, const std::string& name) {
    std::string v = list.Value(name);
    if (v.empty()) return false;
    if (SameName(v, "true")) return true;
    if (SameName(v, "false")) return false;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (end != v.c_str() + v.size()) return false;
    return n != 0;
}
