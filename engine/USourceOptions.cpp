#include "engine/USourceOptions.h"

#include "core/UMyIniFile.h"

#include <stdexcept>
#include <strings.h>

namespace {

std::string JoinBar(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += '|';
        out += items[i];
    }
    return out;
}

std::vector<std::string> SplitBar(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

// Decimal text to int, raising with the key and the offending entry.
int ColumnNumber(const std::string& text, const std::string& fileName) {
    size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || n < -2147483647LL || n > 2147483647LL)
        throw std::runtime_error("'" + text + "' is not a valid integer value (key \"Columns\" of " + fileName + ")");
    return static_cast<int>(n);
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string JoinLines(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += s + "\r\n";
    return out;
}

} // namespace

TSourceOptions::TSourceOptions() = default;
TSourceOptions::~TSourceOptions() = default;

void TSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    std::vector<std::string> oneBased;
    oneBased.reserve(SelectedIndexes.size());
    for (const auto& idx : SelectedIndexes) oneBased.push_back(std::to_string(ColumnNumber(idx, fileName) + 1));
    TMyIniFile ini(fileName);
    ini.WriteString(section, "Columns", JoinBar(oneBased));
    ini.WriteString(section, "SelectedColumnNames", JoinBar(SelectedNames));
    ini.WriteBool(section, "MapColumns", MapColumns);
}

void TSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    std::string columns = ini.ReadString(section, "Columns", "");
    if (!columns.empty()) {
        std::vector<std::string> indexes;
        for (const auto& part : SplitBar(columns)) indexes.push_back(std::to_string(ColumnNumber(part, fileName) - 1));
        SelectedIndexes = std::move(indexes);
    }
    std::string names = ini.ReadString(section, "SelectedColumnNames", "");
    if (!names.empty()) SelectedNames = SplitBar(names);
    MapColumns = ini.ReadBool(section, "MapColumns", false);
}

bool TSourceOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TSourceOptions*>(&other);
    return o && SelectedIndexes == o->SelectedIndexes && SelectedNames == o->SelectedNames &&
           MapColumns == o->MapColumns;
}

std::string TSourceOptions::GetDescription() const {
    return TDataConvertModel::GetDescription() + "\r\nSource:" + GetSourcePath();
}

void TSourceOptions::CheckSelectedColumns() {
    for (const auto& idx : SelectedIndexes) {
        int n = 0;
        try {
            n = std::stoi(idx);
        } catch (const std::exception&) {
            n = OriginColumnCount();
        }
        if (n > OriginColumnCount() - 1) {
            SelectedIndexes.clear();
            return;
        }
    }
}

int TSourceOptions::IndexOfColumn(const std::string& name) const {
    for (size_t i = 0; i < OriginNames.size(); ++i)
        if (strcasecmp(OriginNames[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

void TSourceOptions::IndexesFromNames() {
    if (SelectedNames.empty()) return;
    SelectedIndexes.clear();
    for (const auto& name : SelectedNames) SelectedIndexes.push_back(std::to_string(IndexOfColumn(name)));
}

void TSourceOptions::SelectAll() {
    SelectedIndexes.clear();
    for (int i = 0; i < OriginColumnCount(); ++i) SelectedIndexes.push_back(std::to_string(i));
    SelectedNames = OriginNames;
}

void TSourceOptions::ClearSelection() {
    SelectedIndexes.clear();
    SelectedNames.clear();
}

void TSourceOptions::ClearSelectionUnlessMapped() {
    if (!MapColumns) ClearSelection();
}

void TSourceOptions::AddSelected(int index, const std::string& name) {
    SelectedIndexes.push_back(std::to_string(index));
    SelectedNames.push_back(name);
}

int TSourceOptions::IndexOfSelectedColumn(int index) const {
    std::string text = std::to_string(index);
    for (size_t i = 0; i < SelectedIndexes.size(); ++i)
        if (SelectedIndexes[i] == text) return static_cast<int>(i);
    return -1;
}

bool TSourceOptions::AllColumnsSelected() const {
    if (GetHeader() && !SelectedNames.empty())
        return Trim(JoinLines(SelectedNames)) == Trim(JoinLines(OriginNames));
    return SelectedColumnCount() == OriginColumnCount();
}

std::vector<std::string> TSourceOptions::GetSelectedOriginColumnNames() const {
    std::vector<std::string> out;
    for (const auto& idx : SelectedIndexes) {
        int n = -1;
        try {
            n = std::stoi(idx);
        } catch (const std::exception&) {
        }
        out.push_back(n >= 0 && n < OriginColumnCount() ? OriginNames[static_cast<size_t>(n)] : std::string());
    }
    return out;
}
