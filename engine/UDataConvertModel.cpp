#include "engine/UDataConvertModel.h"

#include "core/UStringUtil.h"
#include "platform/UIniFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

std::string TDataConvertModel::ReadSessionKind(const std::string& fileName) {
    // In the encoding the session file was saved in (UTF-16 by a Windows editor).
    std::string text;
    try {
        text = LowerCase(ReadIniText(fileName));
    } catch (const std::exception&) {
        return {}; // the load that follows says why the file cannot be read
    }
    static const char* const kinds[][2] = {
        {"[load]", "Load"}, {"[unload]", "Unload"}, {"[import]", "Import"},
        {"[export]", "Export"}, {"[convert]", "Convert"},
    };
    for (const auto& k : kinds)
        if (text.find(k[0]) != std::string::npos) return k[1];
    return {};
}
