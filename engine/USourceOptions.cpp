#include "engine/USourceOptions.h"

#include "core/UStringUtil.h"

#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "engine/UDataReader.h"
#include "engine/UPartColumnDataReader.h"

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

std::string JoinLines(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += s + "\r\n";
    return out;
}

// Line breaks in a column header become blanks: the session file holds one
// line per key, and a saved name must still find its column.
std::string BreaksAsBlanks(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

std::string LooseName(const std::string& s) {
    std::string out = Trim(BreaksAsBlanks(s));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

TSourceOptions::TSourceOptions() = default;
TSourceOptions::~TSourceOptions() = default;
TSourceOptions::TSourceOptions(TSourceOptions&&) noexcept = default;

void TSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    std::vector<std::string> oneBased;
    oneBased.reserve(SelectedIndexes.size());
    for (const auto& idx : SelectedIndexes) oneBased.push_back(std::to_string(ColumnNumber(idx, fileName) + 1));
    TMyIniFile ini(fileName);
    ini.WriteString(section, "Columns", JoinBar(oneBased));
    std::vector<std::string> names;
    names.reserve(SelectedNames.size());
    for (const auto& n : SelectedNames) names.push_back(BreaksAsBlanks(n));
    ini.WriteString(section, "SelectedColumnNames", JoinBar(names));
    ini.WriteBool(section, "MapColumns", MapColumns);
}

void TSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    std::string columns = ini.ReadString(section, "Columns", "");
    if (!columns.empty()) {
        std::vector<std::string> indexes;
        for (const auto& part : SplitBar(columns)) {
            int32_t n = 0;
            if (!ParseIniInteger(part, n) || n < 1 || part.find_first_not_of("0123456789 ") != std::string::npos)
                ini.ValueError(section, "Columns", columns, "source column numbers counted from 1, joined by \"|\"");
            indexes.push_back(std::to_string(n - 1));
        }
        SelectedIndexes = std::move(indexes);
    }
    std::string names = ini.ReadString(section, "SelectedColumnNames", "");
    if (!names.empty()) SelectedNames = SplitBar(names);
    MapColumns = ini.ReadCheckedBool(section, "MapColumns", false);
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
    TLogger* log = TLog::GetGlobalLogger();
    if (!SelectedIndexes.empty() && SelectedIndexes.size() != SelectedNames.size()) {
        log->Warn("The session selects " + std::to_string(SelectedIndexes.size()) + " columns but names " +
                  std::to_string(SelectedNames.size()) + "; the column numbers are used");
        return;
    }
    std::vector<std::string> indexes;
    indexes.reserve(SelectedNames.size());
    for (const auto& name : SelectedNames) {
        int index = IndexOfColumn(name);
        if (index < 0) {
            const std::string loose = LooseName(name);
            for (size_t i = 0; i < OriginNames.size() && index < 0; ++i)
                if (LooseName(OriginNames[i]) == loose) index = static_cast<int>(i);
            if (index >= 0)
                log->Warn("Selected column \"" + name + "\" matched the source column \"" +
                          OriginNames[static_cast<size_t>(index)] + "\" only loosely (blanks, case or line breaks)");
            else
                log->Warn("Selected column \"" + name + "\" is not in the source " + GetSourcePath());
        }
        indexes.push_back(std::to_string(index));
    }
    SelectedIndexes = std::move(indexes);
}

namespace {
TSourceTableStructHooks& Hooks() {
    static TSourceTableStructHooks hooks;
    return hooks;
}
} // namespace

void TSourceOptions::SetTableStructHooks(TSourceTableStructHooks hooks) { Hooks() = std::move(hooks); }
const TSourceTableStructHooks& TSourceOptions::TableStructHooks() { return Hooks(); }

void TSourceOptions::CreateTableStruct() {
    if (Hooks().Create) TableStruct = Hooks().Create();
}

void TSourceOptions::FillTableStruct() {
    if (!TableStruct) CreateTableStruct();
    if (TableStruct && Hooks().SetFieldNames) Hooks().SetFieldNames(*TableStruct, SelectedNames);
}

void TSourceOptions::InitTableStruct() { FillTableStruct(); }

std::vector<std::string> TSourceOptions::GetSourceFieldTypes() {
    if (!TableStruct || !Hooks().GetFieldTypeNames) return {};
    return Hooks().GetFieldTypeNames(*TableStruct);
}

void TSourceOptions::AfterLoad() {
    OriginNames.clear();
    SampleRows.clear();
    if (TableStruct && Hooks().Clear) Hooks().Clear(*TableStruct);
    if (!Reader) CreateDataReader();
    if (!Reader) return;
    PrepareDataReader();
    Reader->OpenFirst(kSampleRows);
    try {
        const int64_t rows = Reader->GetRowCount();
        const int columns = Reader->GetFieldCount();
        for (int i = 0; i < columns; ++i) OriginNames.push_back(Reader->GetFieldName(i));
        const int64_t take = rows < kSampleRows ? rows : kSampleRows;
        for (int64_t r = 0; r < take; ++r) {
            if (r > 0) Reader->Next();
            std::vector<std::string> row;
            row.reserve(static_cast<size_t>(columns));
            for (int j = 0; j < columns; ++j) row.emplace_back(Reader->GetFieldValue(j));
            SampleRows.push_back(std::move(row));
        }
    } catch (...) {
        Reader->Close();
        throw;
    }
    Reader->Close();
}

void TSourceOptions::PrepareConvert() {
    BeforePrepare();
    AfterLoad();
    CheckSelectedColumns();
    if (SelectedIndexes.empty()) SelectAll();
    FillTableStruct();
    ConfigDataReader();
}

TDataReader* TSourceOptions::GetDataReader() {
    if (!Reader) CreateDataReader();
    if (!Reader) throw std::runtime_error("The source " + GetSourcePath() + " has no data reader");
    if (AllColumnsSelected()) return Reader.get();
    IndexesFromNames();
    if (!ColumnAdapter) ColumnAdapter = std::make_unique<TPartColumnDataReaderAdapter>();
    return ColumnAdapter->Wrap(Reader.get(), SelectedIndexes);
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

std::vector<std::vector<std::string>> TSourceOptions::GetSelectedSampleRows() const {
    if (AllColumnsSelected()) return SampleRows;
    std::vector<int> columns;
    columns.reserve(SelectedIndexes.size());
    for (const auto& idx : SelectedIndexes) {
        int n = -1;
        try {
            n = std::stoi(idx);
        } catch (const std::exception&) {
        }
        columns.push_back(n);
    }
    std::vector<std::vector<std::string>> out;
    out.reserve(SampleRows.size());
    for (const auto& row : SampleRows) {
        std::vector<std::string> picked;
        picked.reserve(columns.size());
        for (int n : columns)
            picked.push_back(n >= 0 && static_cast<size_t>(n) < row.size() ? row[static_cast<size_t>(n)] : std::string());
        out.push_back(std::move(picked));
    }
    return out;
}
