#include "engine/UDataConvertModel.h"

#include <algorithm>
#include <fstream>
#include <iterator>

std::string TDataConvertModel::ReadSessionKind(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    static const char* const kinds[][2] = {
        {"[load]", "Load"}, {"[unload]", "Unload"}, {"[import]", "Import"},
        {"[export]", "Export"}, {"[convert]", "Convert"},
    };
    for (const auto& k : kinds)
        if (text.find(k[0]) != std::string::npos) return k[1];
    return {};
}
