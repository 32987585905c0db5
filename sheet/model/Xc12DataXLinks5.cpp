#include "sheet/model/Xc12DataXLinks5.h"

#include <charconv>

namespace {
std::string Upper(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
}
} // namespace

int32_t TXc12XExternalBook::FindSheet(const std::string& name) const {
    std::string u = Upper(name);
    for (size_t i = 0; i < SheetNames.size(); ++i)
        if (Upper(SheetNames[i]) == u) return static_cast<int32_t>(i);
    return -1;
}

int32_t TXc12DataXLinks::FindBook(const std::string& text) const {
    int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty())
        return (n >= 1 && n <= Count()) ? static_cast<int32_t>(n) : -1;
    std::string u = Upper(text);
    for (int32_t i = 0; i < Count(); ++i)
        if (Upper(GetItems(i)->ExternalBook.Filename) == u) return i;
    return -1;
}
