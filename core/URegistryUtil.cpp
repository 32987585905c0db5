#include "core/URegistryUtil.h"

#include "core/ULog.h"
#include "platform/URegistry.h"

#include <mutex>
#include <set>
#include <stdexcept>

std::string GetUserRegString(const std::string& key, const std::string& name)
{
    // A read writes nothing: a run whose account has no writable settings
    // folder (no home, a read-only system) reads every setting as stored or
    // empty. A store that cannot be read at all is said once, and read empty.
    try {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly("\\" + key) || !reg.ValueExists(name))
            return {};
        return reg.ReadString(name);
    } catch (const std::exception& e) {
        static std::mutex lock;
        static std::set<std::string> said;
        const std::string text = std::string("The setting \"") + key + "\\" + name + "\" is read as empty: " + e.what();
        bool first;
        {
            std::lock_guard<std::mutex> guard(lock);
            first = said.insert(e.what()).second;
        }
        if (first)
            LogRunNote(LOG_WARN, text);
        return {};
    }
}

void WriteUserRegString(const std::string& key, const std::string& name, const std::string& value)
{
    TRegistry reg;
    reg.OpenKey("\\" + key, true);
    reg.WriteString(name, value);
}
