#include "core/URegistryUtil.h"

#include "platform/URegistry.h"

std::string GetUserRegString(const std::string& key, const std::string& name)
{
    TRegistry reg;
    reg.OpenKey("\\" + key, true);
    if (reg.ValueExists(name))
        return reg.ReadString(name);
    reg.WriteString(name, "");
    return {};
}

void WriteUserRegString(const std::string& key, const std::string& name, const std::string& value)
{
    TRegistry reg;
    reg.OpenKey("\\" + key, true);
    reg.WriteString(name, value);
}
