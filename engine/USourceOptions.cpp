/*
 * Keeps the columns chosen from a source and supplies a reader that delivers them. The choice
 * lives in two parallel lists, SelectedIndexes (zero-based positions held as text, "-1" for a
 * column not found) and SelectedNames; the session file stores the positions counted from 1.
 * PrepareConvert samples the source through AfterLoad, compares it with the field map's columns,
 * settles the selection and then configures the reader. GetDataReader comes after that, since it
 * matches the selection against the OriginNames that AfterLoad collected, and returns either the
 * source's own reader or a column adapter around it.
 */
#include "engine/USourceOptions.h"

#include "core/UStringUtil.h"

#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "engine/UDataReader.h"
#include "engine/UPartColumnDataReader.h"

#include <algorithm>
#include <stdexcept>
#include <strings.h>
#include <unordered_set>

namespace {

std::string JoinBar(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += '|';
        out += items[i];
    }
    return out;
}

// Empty items are kept, so names stay level with their positions: "A||B" gives "A", "" and "B".
// Empty text gives one empty item, not none, which is why LoadFromFile tests for an empty value
// before it calls this.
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
    // Receives how many characters stoll consumed. It stops quietly at the first character that is
    // no digit, so for "3x" it reports 1 of 2 and the size comparison below refuses the entry; 0
    // marks text that could not be read at all.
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

// Each item ends in a line break, the last one too, so AllColumnsSelected can compare two lists in
// content and order as single texts.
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

// The form in which names are compared when no exact match exists: breaks turn into blanks before
// trimming, and A to Z are lowered. "Unit\nPrice" and "unit price" meet here. Inner blanks are not
// merged, so a CR LF pair counts as two, just as it does in a saved name.
std::string LooseName(const std::string& s) {
    std::string out = Trim(BreaksAsBlanks(s));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "\"A\", \"B\"" for a message; a long list is cut after 20 names.
std::string QuotedNames(const std::vector<std::string>& names) {
    // With 23 names, the first 20 are quoted and " and 3 more" follows.
    constexpr size_t kShown = 20;
    std::string text;
    for (size_t i = 0; i < names.size() && i < kShown; ++i) text += (i ? ", \"" : "\"") + names[i] + "\"";
    if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
    return text;
}

// Two column names of the source equal ignoring case.
bool NamesRepeat(const std::vector<std::string>& names) {
    std::unordered_set<std::string> seen;
    for (const auto& name : names) {
        std::string key = name;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // insert reports false when the lowered name is already in the set, which is the first
        // repeat.
        if (!seen.insert(std::move(key)).second) return true;
    }
    return false;
}

// The indexes are 0, 1, ... up to the last of `columns` source columns.
bool InSourceOrder(const std::vector<std::string>& indexes, size_t columns) {
    // The sizes must agree first: "0|1" of three columns is in order but leaves one out. Two empty
    // lists count as in order.
    if (indexes.size() != columns) return false;
    for (size_t i = 0; i < indexes.size(); ++i)
        if (indexes[i] != std::to_string(i)) return false;
    return true;
}

} // namespace

TSourceOptions::TSourceOptions() = default;
TSourceOptions::~TSourceOptions() = default;
TSourceOptions::TSourceOptions(TSourceOptions&&) noexcept = default;

void TSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    std::vector<std::string> oneBased;
    oneBased.reserve(SelectedIndexes.size());
    // Positions are converted before the first WriteString, so an unreadable entry raises while
    // the keys still hold their old values. "0|2" is written as "1|3".
    for (const auto& idx : SelectedIndexes) oneBased.push_back(std::to_string(ColumnNumber(idx, fileName) + 1));
    TMyIniFile ini(fileName);
    ini.WriteString(section, "Columns", JoinBar(oneBased));
    std::vector<std::string> names;
    names.reserve(SelectedNames.size());
    for (const auto& n : SelectedNames) names.push_back(BreaksAsBlanks(n));
    ini.WriteString(section, "SelectedColumnNames", JoinBar(names));
    ini.WriteBool(section, "MapColumns", MapColumns);
}

// A missing or empty "Columns" or "SelectedColumnNames" leaves that list as it was, while a
// missing "MapColumns" sets the flag to false.
void TSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    std::string columns = ini.ReadString(section, "Columns", "");
    if (!columns.empty()) {
        std::vector<std::string> indexes;
        for (const auto& part : SplitBar(columns)) {
            int32_t n = 0;
            // The character test admits digits and blanks alone, whatever other notations
            // ParseIniInteger may take. Zero is refused because the file counts from 1.
            if (!ParseIniInteger(part, n) || n < 1 || part.find_first_not_of("0123456789 ") != std::string::npos)
                ini.ValueError(section, "Columns", columns, "source column numbers counted from 1, joined by \"|\"");
            indexes.push_back(std::to_string(n - 1));
        }
        // The list is replaced once the whole key has been read, never part by part.
        SelectedIndexes = std::move(indexes);
    }
    std::string names = ini.ReadString(section, "SelectedColumnNames", "");
    if (!names.empty()) SelectedNames = SplitBar(names);
    MapColumns = ini.ReadCheckedBool(section, "MapColumns", false);
}

bool TSourceOptions::Equals(const TDataConvertModel& other) const {
    // The cast gives null for a model that is not a source, which makes the two unequal. What was
    // read from the source (names, sample rows) is not compared.
    auto* o = dynamic_cast<const TSourceOptions*>(&other);
    return o && SelectedIndexes == o->SelectedIndexes && SelectedNames == o->SelectedNames &&
           MapColumns == o->MapColumns;
}

std::string TSourceOptions::GetDescription() const {
    return TDataConvertModel::GetDescription() + "\r\nSource:" + GetSourcePath();
}

// One position beyond the source drops the whole list of positions, because a partly valid
// selection would shift or lose fields. SelectedNames stays, so PrepareConvert can still resolve
// the columns by name. With three columns, "0|3" is cleared since 3 is greater than 2; "-1"
// passes, as it stands for a column not found.
void TSourceOptions::CheckSelectedColumns() {
    for (const auto& idx : SelectedIndexes) {
        int n = 0;
        try {
            n = std::stoi(idx);
        } catch (const std::exception&) {
            // An unreadable position is given the first number past the last column, so the test
            // below rejects it.
            n = OriginColumnCount();
        }
        if (n > OriginColumnCount() - 1) {
            SelectedIndexes.clear();
            return;
        }
    }
}

// Gives the first column whose name matches without regard to case, or -1.
int TSourceOptions::IndexOfColumn(const std::string& name) const {
    for (size_t i = 0; i < OriginNames.size(); ++i)
        if (strcasecmp(OriginNames[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

// Recomputes SelectedIndexes from SelectedNames against the current header. Names win over stored
// positions, which serve only to tell repeated names apart: for the names "Id|Name" and the header
// "Name", "Id" the result is "1|0", whatever was stored. Without names nothing changes.
void TSourceOptions::IndexesFromNames() {
    if (SelectedNames.empty()) return;
    TLogger* log = TLog::GetGlobalLogger();
    // Lists of unequal length cannot be paired item by item, so the positions stand as they are.
    // Past this check SelectedIndexes is either empty or as long as SelectedNames, which keeps the
    // lookup by k further down in range.
    if (!SelectedIndexes.empty() && SelectedIndexes.size() != SelectedNames.size()) {
        log->Warn("The session selects " + std::to_string(SelectedIndexes.size()) + " columns but names " +
                  std::to_string(SelectedNames.size()) + "; the column numbers are used");
        return;
    }
    std::vector<std::string> indexes;
    indexes.reserve(SelectedNames.size());
    for (size_t k = 0; k < SelectedNames.size(); ++k) {
        const std::string& name = SelectedNames[k];
        // Every column that carries the name; loosely only when none does exactly.
        std::vector<int> found;
        for (size_t i = 0; i < OriginNames.size(); ++i)
            if (strcasecmp(OriginNames[i].c_str(), name.c_str()) == 0) found.push_back(static_cast<int>(i));
        const bool loose = found.empty();
        if (loose) {
            const std::string wanted = LooseName(name);
            for (size_t i = 0; i < OriginNames.size(); ++i)
                if (LooseName(OriginNames[i]) == wanted) found.push_back(static_cast<int>(i));
        }
        // A single match settles the column, exact or loose. -1 stands for both none and several
        // until the branches below sort them out.
        int index = found.size() == 1 ? found[0] : -1;
        if (found.size() > 1) {
            // A repeated name cannot say which column was chosen; the stored
            // position can, as long as that column still carries the name.
            int stored = -1;
            // For the header "Qty", "Price", "Qty" and the name "Qty", found holds 0 and 2; a
            // stored position of 2 picks the last column, while a stored 1 picks neither.
            if (!SelectedIndexes.empty()) {
                int32_t n = 0;
                if (ParseIniInteger(SelectedIndexes[k], n)) stored = n;
            }
            for (int i : found)
                if (i == stored) index = i;
            // Columns that differ only in case: the one spelt exactly as stored.
            if (index < 0) {
                std::vector<int> exact;
                for (int i : found)
                    if (OriginNames[static_cast<size_t>(i)] == name) exact.push_back(i);
                if (exact.size() == 1) index = exact[0];
            }
            // Still undecided, so the run stops here instead of guessing and filling a field from
            // the wrong column.
            if (index < 0) {
                // Lists the candidates counted from 1, as the user sees them: 0, 2 and 4 become
                // "1, 3 and 5".
                std::string positions;
                for (size_t j = 0; j < found.size(); ++j)
                    positions += (j == 0 ? "" : j + 1 == found.size() ? " and " : ", ") + std::to_string(found[j] + 1);
                throw std::runtime_error(
                    "Selected column \"" + name + "\" occurs more than once in the source " + GetSourcePath() +
                    " (columns " + positions + ")" +
                    (stored >= 0 ? ", and the session's column " + std::to_string(stored + 1) + " is none of them"
                                 : ", and the session stores no column number for it") +
                    "; choose the column again in the field map");
            }
        }
        if (index >= 0 && loose)
            log->Warn("Selected column \"" + name + "\" matched the source column \"" +
                      OriginNames[static_cast<size_t>(index)] + "\" only loosely (blanks, case or line breaks)");
        else if (found.empty()) {
            const std::string text = "Selected column \"" + name + "\" is not in the source " + GetSourcePath() +
                                     "; its field is left empty";
            log->Warn(text);
            // A folder's workbook says so once, naming all its columns (CheckMapColumns).
            if (MapSourceColumns.empty() &&
                std::find(ColumnWarnings.begin(), ColumnWarnings.end(), text) == ColumnWarnings.end())
                ColumnWarnings.push_back(text);
        }
        // A name that was not found still adds its "-1". Skipping it would move the later columns
        // into the fields of their neighbours.
        indexes.push_back(std::to_string(index));
    }
    // Not one name found: every row would read as empty and vanish. The item
    // stops before anything is written, naming what it looked for and what
    // it found (a title row above the header, a sheet of other columns).
    if (GetHeader() && std::all_of(indexes.begin(), indexes.end(), [](const std::string& i) { return i == "-1"; }))
        throw std::runtime_error("None of the columns the session selects (key \"SelectedColumnNames\": " +
                                 QuotedNames(SelectedNames) + ") is in the header row of the source " +
                                 GetSourcePath() + ", which holds " +
                                 (OriginNames.empty() ? std::string("no column") : QuotedNames(OriginNames)) +
                                 "; nothing is imported from it");
    // Assigned last, so an exception above leaves the former positions in place.
    SelectedIndexes = std::move(indexes);
}

namespace {
// One set of hooks serves all source options of the process. Being a local static, it is built on
// first use and does not depend on the order of static initialization.
TSourceTableStructHooks& Hooks() {
    static TSourceTableStructHooks hooks;
    return hooks;
}
} // namespace

void TSourceOptions::SetTableStructHooks(TSourceTableStructHooks hooks) { Hooks() = std::move(hooks); }
const TSourceTableStructHooks& TSourceOptions::TableStructHooks() { return Hooks(); }

// Without a Create hook TableStruct stays as it is, so the other methods test it before use.
void TSourceOptions::CreateTableStruct() {
    if (Hooks().Create) TableStruct = Hooks().Create();
}

// Creates the structure on first need, then hands it the selected names. It must run after the
// selection is settled, or the structure would carry the names of an earlier one.
void TSourceOptions::FillTableStruct() {
    if (!TableStruct) CreateTableStruct();
    if (TableStruct && Hooks().SetFieldNames) Hooks().SetFieldNames(*TableStruct, SelectedNames);
}

void TSourceOptions::InitTableStruct() { FillTableStruct(); }

// Gives an empty list when there is no structure or no hook to ask, so callers cannot count on one
// type for each column.
std::vector<std::string> TSourceOptions::GetSourceFieldTypes() {
    if (!TableStruct || !Hooks().GetFieldTypeNames) return {};
    return Hooks().GetFieldTypeNames(*TableStruct);
}

// Reads the column names and up to kSampleRows rows, with a flag for each cell that holds a date.
// The old results are cleared first, so a source without a reader ends with empty lists and not
// with those of the previous source.
void TSourceOptions::AfterLoad() {
    OriginNames.clear();
    SampleRows.clear();
    SampleDateCells.clear();
    if (TableStruct && Hooks().Clear) Hooks().Clear(*TableStruct);
    if (!Reader) CreateDataReader();
    if (!Reader) return;
    PrepareDataReader();
    Reader->OpenFirst(kSampleRows);
    try {
        const int64_t rows = Reader->GetRowCount();
        const int columns = Reader->GetFieldCount();
        for (int i = 0; i < columns; ++i) OriginNames.push_back(Reader->GetFieldName(i));
        // The reported row count may be below or above the sample size; the smaller of the two
        // bounds the loop.
        const int64_t take = rows < kSampleRows ? rows : kSampleRows;
        for (int64_t r = 0; r < take; ++r) {
            // The opened reader already stands on its first row, so it is moved on only from the
            // second row onwards.
            if (r > 0) Reader->Next();
            std::vector<std::string> row;
            // Runs parallel to the row's texts, one flag for each column, starting at 0 for no
            // date.
            std::vector<uint8_t> dates(static_cast<size_t>(columns), 0);
            row.reserve(static_cast<size_t>(columns));
            // Scratch space for GetFieldDate; its value is dropped and just the yes or no is kept.
            TCellDate date;
            for (int j = 0; j < columns; ++j) {
                row.emplace_back(Reader->GetFieldValue(j));
                dates[static_cast<size_t>(j)] = Reader->GetFieldDate(j, date) ? 1 : 0;
            }
            SampleRows.push_back(std::move(row));
            SampleDateCells.push_back(std::move(dates));
        }
    } catch (...) {
        // A failure while sampling must not leave the source open, so the reader is closed before
        // the exception goes on.
        Reader->Close();
        throw;
    }
    // The reader object is closed but kept, and GetDataReader hands out the same one later.
    Reader->Close();
}

// Adds at most two lines to `out`, one for surplus and one for missing columns; an empty list adds
// none.
void AddColumnDifferenceWarnings(std::vector<std::string>& out, const std::string& book,
                                 const std::vector<std::string>& extra, const std::vector<std::string>& missing) {
    // Unlike QuotedNames this does not cut the list, so each column concerned is named.
    auto quoted = [](const std::vector<std::string>& names) {
        std::string text;
        for (size_t i = 0; i < names.size(); ++i) text += (i ? ", \"" : "\"") + names[i] + "\"";
        return text;
    };
    if (!extra.empty())
        out.push_back(book + " has columns the field map was not made from: " + quoted(extra) +
                      "; their cells are not imported");
    if (!missing.empty())
        out.push_back(book + " lacks the mapped columns " + quoted(missing) + "; their fields are left empty");
}

// Compares the source with the columns the field map was made from and only adds warnings; the
// selection is untouched. With no MapSourceColumns there is nothing to compare.
void TSourceOptions::CheckMapColumns() {
    if (MapSourceColumns.empty()) return;
    auto has = [](const std::vector<std::string>& names, const std::string& name) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, name); });
    };
    std::string path = GetSourcePath();
    // Rewrites the path for use inside a sentence: "a.xls sheet: May" becomes "a.xls, sheet May,".
    // The marker is 8 characters long, hence the offset, and the search runs from the end so that
    // the last marker splits the text.
    const size_t sheet = path.rfind(" sheet: ");
    if (sheet != std::string::npos) path = path.substr(0, sheet) + ", sheet " + path.substr(sheet + 8) + ",";
    const std::string book = "The workbook " + path;
    if (GetHeader()) {
        // By name: the columns may stand in another order.
        // The mapped columns: the stored names, else the columns chosen by
        // number in the map's workbook, else all of its columns.
        std::vector<std::string> mapped = SelectedNames;
        // With no stored names, the positions are looked up in the map's own columns, not in this
        // source: "0|2" of A, B, C gives A and C. Positions that are unreadable or out of range
        // are passed over.
        if (mapped.empty()) {
            for (const auto& idx : SelectedIndexes) {
                int32_t n = -1;
                if (ParseIniInteger(idx, n) && n >= 0 && static_cast<size_t>(n) < MapSourceColumns.size())
                    mapped.push_back(MapSourceColumns[static_cast<size_t>(n)]);
            }
            if (mapped.empty()) mapped = MapSourceColumns;
        }
        // A column counts as extra when neither the map's workbook nor the mapped names know it,
        // so one the user merely left unselected raises no warning. It is missing when it is
        // mapped but absent from this source.
        std::vector<std::string> extra, missing;
        for (const auto& n : OriginNames)
            if (!has(MapSourceColumns, n) && !has(mapped, n)) extra.push_back(n);
        for (const auto& n : mapped)
            if (!has(OriginNames, n)) missing.push_back(n);
        AddColumnDifferenceWarnings(ColumnWarnings, book, extra, missing);
        return;
    }
    // Without a header row there are no names to go by, so the counts are compared. With a map of
    // 5 columns, a source of 7 is told that columns 6 to 7 are not imported, and a source of 3
    // that the fields of columns 4 to 5 stay empty.
    const int mapped = static_cast<int>(MapSourceColumns.size());
    const int have = OriginColumnCount();
    if (have > mapped)
        ColumnWarnings.push_back(book + " has " + std::to_string(have) + " columns, the field map was made from " +
                                 std::to_string(mapped) + "; the cells of its columns " + std::to_string(mapped + 1) +
                                 " to " + std::to_string(have) + " are not imported");
    else if (have < mapped)
        ColumnWarnings.push_back(book + " has " + std::to_string(have) + " columns, the field map was made from " +
                                 std::to_string(mapped) + "; the fields of columns " + std::to_string(have + 1) +
                                 " to " + std::to_string(mapped) + " are left empty");
}

// The order of the steps matters. AfterLoad supplies the OriginNames the checks compare with, and
// the table structure and reader are set up once the selection is final.
void TSourceOptions::PrepareConvert() {
    BeforePrepare();
    AfterLoad();
    // Drops the warnings of an earlier preparation before the checks below add new ones.
    ColumnWarnings.clear();
    // Must precede CheckSelectedColumns, which may clear the positions this check needs to work
    // out the mapped columns.
    CheckMapColumns();
    CheckSelectedColumns();
    // Names stored without column numbers find their columns by name, so
    // that moved columns land in their own fields.
    if (SelectedIndexes.empty() && GetHeader() && !SelectedNames.empty()) IndexesFromNames();
    // Reached with no positions when there are no names either, or no header to look them up in.
    // SelectAll replaces SelectedNames as well.
    if (SelectedIndexes.empty()) SelectAll();
    FillTableStruct();
    ConfigDataReader();
}

// Returns the plain reader when the selection is the whole source in its own order, otherwise the
// adapter's view of the chosen columns. Reader stays owned by this object. It may rewrite
// SelectedIndexes through IndexesFromNames and raises when that does.
TDataReader* TSourceOptions::GetDataReader() {
    if (!Reader) CreateDataReader();
    if (!Reader) throw std::runtime_error("The source " + GetSourcePath() + " has no data reader");
    // With every name once in the source, a selection of all names is the
    // source's own order; with a name repeated it may take those columns in
    // another order, which only the resolved positions show.
    const bool all = AllColumnsSelected();
    // Taken before IndexesFromNames runs, because the answer may rest on the positions that call
    // replaces.
    if (all && !NamesRepeat(OriginNames)) return Reader.get();
    IndexesFromNames();
    // For two columns both named "A" and the stored positions "1|0", the names alone look like the
    // full source, but the resolved positions are reversed and the adapter is needed.
    if (all && InSourceOrder(SelectedIndexes, OriginNames.size())) return Reader.get();
    if (!ColumnAdapter) ColumnAdapter = std::make_unique<TPartColumnDataReaderAdapter>();
    return ColumnAdapter->Wrap(Reader.get(), SelectedIndexes);
}

// Sets both lists together so that they remain parallel; the names are a copy of the source's.
void TSourceOptions::SelectAll() {
    SelectedIndexes.clear();
    for (int i = 0; i < OriginColumnCount(); ++i) SelectedIndexes.push_back(std::to_string(i));
    SelectedNames = OriginNames;
}

void TSourceOptions::ClearSelection() {
    SelectedIndexes.clear();
    SelectedNames.clear();
}

// With MapColumns set the selection is kept.
void TSourceOptions::ClearSelectionUnlessMapped() {
    if (!MapColumns) ClearSelection();
}

// Adds to both lists at once, since IndexesFromNames pairs them by place. Neither the range nor a
// duplicate is checked here.
void TSourceOptions::AddSelected(int index, const std::string& name) {
    SelectedIndexes.push_back(std::to_string(index));
    SelectedNames.push_back(name);
}

// Gives the place within the selection, not in the source: for "2|0", column 0 is at place 1. -1
// means it is not selected.
int TSourceOptions::IndexOfSelectedColumn(int index) const {
    std::string text = std::to_string(index);
    for (size_t i = 0; i < SelectedIndexes.size(); ++i)
        if (SelectedIndexes[i] == text) return static_cast<int>(i);
    return -1;
}

bool TSourceOptions::AllColumnsSelected() const {
    // With a header and stored names, the names decide and the positions are not consulted. The
    // comparison respects case and order, so the same names in another order are not the full
    // source.
    if (GetHeader() && !SelectedNames.empty())
        return Trim(JoinLines(SelectedNames)) == Trim(JoinLines(OriginNames));
    // The source's columns in their order, not merely as many: by the count,
    // 1|3 of two columns was every column, and column 2 landed in column 3's field.
    return InSourceOrder(SelectedIndexes, static_cast<size_t>(OriginColumnCount()));
}

// Returns one name for each position, with an empty text for "-1" or an unreadable entry, so the
// result lines up with SelectedIndexes.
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

// One date among the sampled rows is enough. Dates further down the source are not seen, and a
// column out of range gives false.
bool TSourceOptions::SampleColumnHoldsDates(int column) const {
    for (const auto& row : SampleDateCells)
        if (column >= 0 && static_cast<size_t>(column) < row.size() && row[static_cast<size_t>(column)]) return true;
    return false;
}

std::vector<std::vector<std::string>> TSourceOptions::GetSelectedSampleTexts() const {
    // Works on a copy, because date cells are blanked below while SampleRows must keep their text
    // for GetSelectedSampleRows.
    std::vector<std::vector<std::string>> rows = SampleRows;
    for (size_t r = 0; r < rows.size() && r < SampleDateCells.size(); ++r)
        for (size_t c = 0; c < rows[r].size() && c < SampleDateCells[r].size(); ++c)
            if (SampleDateCells[r][c]) rows[r][c].clear();
    return SelectedColumnsOf(rows);
}

std::vector<std::vector<std::string>> TSourceOptions::GetSelectedSampleRows() const { return SelectedColumnsOf(SampleRows); }

// Picks the selected columns from each row, in selection order. A full selection returns the rows
// unchanged.
std::vector<std::vector<std::string>> TSourceOptions::SelectedColumnsOf(
    const std::vector<std::vector<std::string>>& rows) const {
    if (AllColumnsSelected()) return rows;
    std::vector<int> columns;
    columns.reserve(SelectedIndexes.size());
    for (const auto& idx : SelectedIndexes) {
        // An unreadable position stays -1 and yields an empty cell below, so the columns after it
        // keep their places.
        int n = -1;
        try {
            n = std::stoi(idx);
        } catch (const std::exception&) {
        }
        columns.push_back(n);
    }
    std::vector<std::vector<std::string>> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        std::vector<std::string> picked;
        picked.reserve(columns.size());
        // For the positions "2|-1", the row x, y, z becomes z and an empty text. A row too short
        // for a position also gets an empty text, so the picked rows are equally long.
        for (int n : columns)
            picked.push_back(n >= 0 && static_cast<size_t>(n) < row.size() ? row[static_cast<size_t>(n)] : std::string());
        out.push_back(std::move(picked));
    }
    return out;
}
