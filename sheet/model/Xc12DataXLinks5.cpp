#include "sheet/model/Xc12DataXLinks5.h"

#include "core/UStringUtil.h"

#include <charconv>

int32_t TXc12XExternalBook::FindSheet(const std::string& name) const {
    std::string u = UpperCase(name);
    for (size_t i = 0; i < SheetNames.size(); ++i)
        if (UpperCase(SheetNames[i]) == u) return static_cast<int32_t>(i);
    return -1;
}

int32_t TXc12DataXLinks::FindBook(const std::string& text) const {
    int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty())
        return (n >= 1 && n <= Count()) ? static_cast<int32_t>(n) : -1;
    std::string u = UpperCase(text);
    for (int32_t i = 0; i < Count(); ++i)
        if (UpperCase(GetItems(i)->ExternalBook.Filename) == u) return i;
    return -1;
}
