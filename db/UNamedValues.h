// An ordered list of name=value entries whose names are looked up without
// regard to case (the layer's type lists, date masks, NULLIF texts, table
// information). Duplicates may exist; lookups find the first.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TNamedValues {
public:
    using TEntry = std::pair<std::string, std::string>;

    size_t Count() const { return FItems.size(); }
    bool Empty() const { return FItems.empty(); }
    void Clear() { FItems.clear(); }
    const std::vector<TEntry>& Items() const { return FItems; }
    const std::string& Name(size_t i) const { return FItems.at(i).first; }
    const std::string& ValueAt(size_t i) const { return FItems.at(i).second; }
    void SetValueAt(size_t i, std::string value) { FItems.at(i).second = std::move(value); }

    // Position of the first entry of that name, -1 when none.
    int IndexOfName(std::string_view name) const;
    bool Contains(std::string_view name) const { return IndexOfName(name) >= 0; }
    // The value of the first entry of that name; empty when none.
    std::string Value(std::string_view name) const;
    // Replaces the first entry's value, or appends the entry.
    void SetValue(std::string_view name, std::string value);
    void Add(std::string name, std::string value) { FItems.emplace_back(std::move(name), std::move(value)); }
    std::vector<std::string> Names() const;
    // "name=value" lines.
    std::vector<std::string> ToStrings() const;
    // Reads "name=value" lines (text without "=" is a name with an empty value).
    static TNamedValues FromStrings(const std::vector<std::string>& lines);
    bool operator==(const TNamedValues&) const = default;

private:
    std::vector<TEntry> FItems;
};

// Case-insensitive ASCII equality and list membership for name lists.
bool SameName(std::string_view a, std::string_view b);
int IndexOfName(const std::vector<std::string>& list, std::string_view name);
