/*
 * Keeps name=value pairs in insertion order and finds them by linear scan, comparing names through
 * SameText. TNamedValues::IndexOfName is the lookup behind both Value and SetValue, so reads and
 * replacements settle on the same entry when a name occurs twice.
 */
#include "db/UNamedValues.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>

bool SameName(std::string_view a, std::string_view b) {
    return SameText(a, b);
}

int IndexOfName(const std::vector<std::string>& list, std::string_view name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (SameName(list[i], name)) return static_cast<int>(i);
    return -1;
}

int TNamedValues::IndexOfName(std::string_view name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameName(FItems[i].first, name)) return static_cast<int>(i);
    return -1;
}

std::string TNamedValues::Value(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : FItems[static_cast<size_t>(i)].second;
}

void TNamedValues::SetValue(std::string_view name, std::string value) {
    int i = IndexOfName(name);
    if (i < 0) FItems.emplace_back(std::string(name), std::move(value));
    else FItems[static_cast<size_t>(i)].second = std::move(value);
}

std::vector<std::string> TNamedValues::Names() const {
    std::vector<std::string> out;
    out.reserve(FItems.size());
    for (const auto& e : FItems) out.push_back(e.first);
    return out;
}

std::vector<std::string> TNamedValues::ToStrings() const {
    std::vector<std::string> out;
    out.reserve(FItems.size());
    for (const auto& e : FItems) out.push_back(e.first + "=" + e.second);
    return out;
}

// Splits at the first "=" and trims nothing: "a=b=c" becomes name "a" with value "b=c". Add is
// used rather than SetValue, so repeated names stay as separate entries in line order. A name that
// itself holds "=" does not survive ToStrings followed by this.
TNamedValues TNamedValues::FromStrings(const std::vector<std::string>& lines) {
    TNamedValues l;
    for (const auto& s : lines) {
        size_t eq = s.find('=');
        if (eq == std::string::npos) l.Add(s, "");
        else l.Add(s.substr(0, eq), s.substr(eq + 1));
    }
    return l;
}
