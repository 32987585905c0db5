#include "engine/UDataConvertModel.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <fstream>
#include <iterator>

std::string TDataConvertModel::ReadSessionKind(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return {};
    const std::string text = LowerCase(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    static const char* const kinds[][2] = {
        {"[load]", "Load"}, {"[unload]", "Unload"}, {"[import]", "Import"},
        {"[export]", "Export"}, {"[convert]", "Convert"},
    };
    for (const auto& k : kinds)
        if (text.find(k[0]) != std::string::npos) return k[1];
    return {};
}
