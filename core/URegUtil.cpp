/*
 * Reads and writes single per-user values through a TRegistry opened for each call. Text reads are
 * handed on to GetUserRegString; binary reads turn string, integer and other values into one byte
 * string by their stored type, and catch no exception themselves.
 */
#include "core/URegUtil.h"

#include "core/URegistryUtil.h"
#include "platform/URegistry.h"

#include <cstdint>

std::string ReadUserRegString(const std::string& key, const std::string& name)
{
    return GetUserRegString(key, name);
}

std::string ReadUserRegBinary(const std::string& key, const std::string& name)
{
    TRegistry reg;
    if (!reg.OpenKey("\\" + key, false) || !reg.ValueExists(name))
        return {};
    TRegDataType type;
    if (!reg.GetDataType(name, type))
        return {};
    if (type == TRegDataType::rdString)
        return reg.ReadString(name);
    if (type == TRegDataType::rdInteger) {
        // The four bytes of the integer, least significant first, as the store would hand them out.
        auto v = static_cast<uint32_t>(reg.ReadInteger(name));
        std::string out(4, '\0');
        // 258 (0x00000102) comes out as the bytes 02 01 00 00, whatever the machine's own byte
        // order.
        for (int i = 0; i < 4; ++i)
            out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    }
    return reg.ReadBinaryData(name);
}

void WriteUserRegBinary(const std::string& key, const std::string& name, const std::string& bytes)
{
    TRegistry reg;
    reg.OpenKey("\\" + key, true);
    reg.WriteBinaryData(name, bytes);
}
