#include "sheet/model/UExcelReader.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <locale.h>
#include <stdexcept>
#include <wctype.h>

#include "platform/UEncoding.h"

#include "core/ULog.h"
#include "engine/USourceOptions.h"
#include "sheet/model/ULoadWarnings.h"

namespace {

// A sheet name as a spreadsheet compares it, without regard to letter case:
// each letter in its simple upper-case form, non-ASCII letters included (by
// the C library's Unicode tables; ASCII letters alone where it has none).
std::string SheetNameKey(std::string_view name)
{
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    std::string key;
    key.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            key += (c >= 'a' && c <= 'z') ? char(c - 32) : char(c);
            ++i;
            continue;
        }
        char32_t cp = NextUtf8CodePoint(name, i);
        if (unicode)
            cp = char32_t(towupper_l(wint_t(cp), unicode));
        AppendUtf8(key, cp);
    }
    return key;
}

// Positions of the names a lookup of `name` takes.
std::vector<int> MatchingSheets(const std::vector<std::string>& list, const std::string& name)
{
    const std::string key = SheetNameKey(name);
    std::vector<int> found;
    for (size_t i = 0; i < list.size(); ++i)
        if (SheetNameKey(list[i]) == key)
            found.push_back(int(i));
    return found;
}

// What the workbook's reader said about the sheet `name` (about any sheet
// when empty) while it loaded, after ": ", for the error that finds no such
// sheet: a sheet the reader could not read or dropped is missing for that
// reason, and the run's log must hold it. Empty when the reader said nothing.
std::string WhyNoSheet(const std::vector<std::string>& warnings, const std::string& name)
{
    constexpr size_t kShown = 3;
    std::vector<std::string> reasons;
    for (const TLoadWarning& w : ClassifyLoadWarnings(warnings))
        if (name.empty() ? true : !w.Sheet.empty() && SheetNameKey(w.Sheet) == SheetNameKey(name))
            reasons.push_back(w.Text);
    std::string out;
    for (size_t i = 0; i < reasons.size() && i < kShown; ++i)
        out += (i ? "; " : ": ") + reasons[i];
    if (reasons.size() > kShown)
        out += "; and " + std::to_string(reasons.size() - kShown) + " more";
    return out;
}

int IndexOfText(const std::vector<std::string>& list, const std::string& name)
{
    const std::vector<int> found = MatchingSheets(list, name);
    return found.empty() ? -1 : found.front();
}

} // namespace

TExcelReader::~TExcelReader() = default;

// After Open the name is the sheet read: the first one when none was given.
// In "ALL" mode Open leaves the first sheet's name there (a later Open reads
// that sheet alone), while this run reads every sheet.
std::string TExcelReader::GetSourceDesc()
{
    return "From File: " + FileName + " Sheet " + (AllSheets ? FAllName : SheetName);
}

std::string TExcelReader::GetPositionText()
{
    std::string name = Summary ? Summary->GetCurrentSheetName() : std::string();
    const size_t dollar = name.find('$');
    if (dollar != std::string::npos)
        name.erase(dollar, 1);
    return " Sheet " + name + " Row " + std::to_string(SheetRow());
}

void TExcelReader::Close()
{
    ForgetRowTexts();
    if (Summary)
        Summary->CloseCurrentSheet();
}

void TExcelReader::LoadFile(const std::string& fileName)
{
    if (!Summary)
        throw std::runtime_error("No workbook backend for " + fileName);
    ForgetRowTexts();
    Summary->LoadWorkbook(fileName);
    FieldNames = Summary->GetCurrentFieldNames();
}

const std::vector<std::string>& TExcelReader::GetSheetNames() const
{
    static const std::vector<std::string> none;
    return Summary ? Summary->SheetNames : none;
}

int64_t TExcelReader::HeaderOffset() const
{
    if (!Header) return 0;
    return AllSheets ? Summary->CurrentSheetIndex + 1 : 1;
}

int64_t TExcelReader::SheetRow() const
{
    return AllSheets ? AbsoluteRow() - SheetStartRow + 1 : AbsoluteRow();
}

int64_t TExcelReader::HeaderRowCount() const
{
    if (!Header) return 0;
    return AllSheets ? int64_t(Summary->SheetNames.size()) : 1;
}

// The workbook the summary holds: the page lists a file's sheets before the
// reader is given the file's name.
std::string TExcelReader::BookName() const
{
    return Summary && !Summary->FileName.empty() ? Summary->FileName : FileName;
}

void TExcelReader::SelectSheetByName(const std::string& name)
{
    if (!Summary || Summary->SheetNames.empty())
        throw std::runtime_error("No sheet in " + BookName() +
                                 (Summary ? WhyNoSheet(Summary->GetLoadWarnings(), "") : ""));
    if (UpperCase(name) == "ALL") {
        AllSheets = true;
        FAllName = name;
        SelectSheetAt(0);
        return;
    }
    AllSheets = false;
    int index = 0;
    if (!name.empty()) {
        const auto& names = Summary->SheetNames;
        std::vector<int> found = MatchingSheets(names, name);
        if (found.empty()) {
            const size_t dollar = name.find('$');
            if (dollar == std::string::npos)
                found = MatchingSheets(names, name + "$");
            else
                found = MatchingSheets(names, std::string(name).erase(dollar, 1));
        }
        if (found.empty())
            throw std::runtime_error("No Sheet \"" + name + "\" in " + BookName() +
                                     WhyNoSheet(Summary->GetLoadWarnings(), name));
        // Names that differ only in letter case are one name to the
        // spreadsheet, and a workbook may list one name twice: which of the
        // sheets is meant can not be told.
        if (found.size() > 1) {
            auto join = [&](auto item) {
                std::string list;
                for (size_t i = 0; i < found.size(); ++i)
                    list += (i ? (i + 1 == found.size() ? " and " : ", ") : "") + item(size_t(found[i]));
                return list;
            };
            const std::string& first = names[size_t(found.front())];
            const bool same = std::all_of(found.begin(), found.end(), [&](int i) { return names[size_t(i)] == first; });
            const std::string count = std::to_string(found.size());
            if (same)
                throw std::runtime_error(
                    "Sheet \"" + name + "\" names " + count + " sheets of " + BookName() + ", the workbook's sheets " +
                    join([&](size_t i) { return std::to_string(int64_t(Summary->BookPlace(int32_t(i))) + 1); }) +
                    ", each named \"" + first + "\": which one is meant can not be told");
            throw std::runtime_error("Sheet \"" + name + "\" names " + count + " sheets of " + BookName() + ", " +
                                     join([&](size_t i) { return "\"" + names[i] + "\""; }) +
                                     ", whose names are the same but for letter case: which one is meant can not be told");
        }
        index = found.front();
    }
    SelectSheetAt(index);
}

void TExcelReader::SelectSheetAt(int32_t index)
{
    SheetIndex = index;
    Summary->SelectSheet(index);
    Row = 1;
    SheetStartRow = 1;
    TotalRows = AllSheets ? Summary->TotalRowCount : Summary->GetCurrentRowCount();
    RowCount = TotalRows - HeaderRowCount();
    if (RowCount < 0)
        RowCount = 0;
    if (!AllSheets || index == 0)
        FieldCount = int32_t(Summary->GetCurrentFieldNames().size());
}

// The engine reads the names after Open: they are those of the sheet chosen
// there (the first sheet in "ALL" mode), not of whatever was current at load.
void TExcelReader::TakeFieldNames()
{
    FieldNames = Summary->GetCurrentFieldNames();
    FieldCount = int32_t(FieldNames.size());
}

void TExcelReader::Open()
{
    Close();
    LogFileInfo();
    LoadFile(FileName);
    const std::vector<std::string>& names = Summary->SheetNames;
    if (FSheetPlace >= 0 && size_t(FSheetPlace) < names.size() && names[size_t(FSheetPlace)] == SheetName) {
        AllSheets = false;
        SelectSheetAt(FSheetPlace);
    } else {
        SelectSheetByName(SheetName);
    }
    SheetName = names.at(size_t(SheetIndex));
    FSheetPlace = SheetIndex;
    TakeFieldNames();
    FWiderSheets.clear();
    FSheetColumns.clear();
    FColumnWarnings.clear();
    if (AllSheets && Header) {
        MapSheetColumns();
    } else if (AllSheets) {
        // A later sheet's columns beyond the first sheet's have no field:
        // their cells are not imported, which the run must say.
        for (size_t i = 1; i < Summary->SheetNames.size(); ++i) {
            Summary->SelectSheet(int32_t(i));
            const int32_t have = int32_t(Summary->GetCurrentFieldNames().size());
            if (have > FieldCount)
                FWiderSheets.emplace_back(Summary->GetCurrentSheetName(), have);
        }
        Summary->SelectSheet(SheetIndex);
    }
    Summary->OpenCurrentSheet();
    ForgetRowTexts();
}

void TExcelReader::MapSheetColumns()
{
    // The k-th column of a name in the first sheet is the k-th column of that
    // name in a later one (names compared trimmed, ignoring case).
    auto key = [](const std::string& name) { return UpperCase(Trim(name)); };
    std::vector<std::string> first;
    for (const std::string& n : FieldNames)
        first.push_back(key(n));
    std::vector<bool> read(first.size(), FReadColumns.empty());
    for (int32_t c : FReadColumns)
        if (c >= 0 && size_t(c) < read.size())
            read[size_t(c)] = true;
    FSheetColumns.assign(Summary->SheetNames.size(), {});
    for (size_t s = 1; s < Summary->SheetNames.size(); ++s) {
        Summary->SelectSheet(int32_t(s));
        const std::vector<std::string>& names = Summary->GetCurrentFieldNames();
        std::vector<std::string> keys;
        for (const std::string& n : names)
            keys.push_back(key(n));
        std::vector<bool> taken(keys.size(), false);
        std::vector<int32_t>& map = FSheetColumns[s];
        map.assign(first.size(), -1);
        std::vector<std::string> missing, extra;
        for (size_t c = 0; c < first.size(); ++c) {
            for (size_t j = 0; j < keys.size(); ++j)
                if (!taken[j] && keys[j] == first[c]) {
                    taken[j] = true;
                    map[c] = int32_t(j);
                    break;
                }
            if (map[c] < 0 && read[c])
                missing.push_back(FieldNames[c]);
        }
        for (size_t j = 0; j < keys.size(); ++j)
            if (!taken[j])
                extra.push_back(names[j]);
        // The same words as for a folder's workbook whose columns differ from the field map's.
        const std::string book = "The workbook " + FileName + ", sheet " + Summary->GetCurrentSheetName() + ",";
        AddColumnDifferenceWarnings(FColumnWarnings, book, extra, missing);
    }
    Summary->SelectSheet(SheetIndex);
}

int32_t TExcelReader::SheetColumn(int32_t column) const
{
    if (FSheetColumns.empty() || column < 0)
        return column;
    const size_t s = size_t(Summary->CurrentSheetIndex);
    if (s >= FSheetColumns.size() || FSheetColumns[s].empty())
        return column;
    const std::vector<int32_t>& map = FSheetColumns[s];
    return size_t(column) < map.size() ? map[size_t(column)] : -1;
}

bool TExcelReader::SourceRowEmpty()
{
    if (!Summary)
        return true;
    const int32_t width = int32_t(Summary->GetCurrentFieldNames().size());
    const int32_t row = int32_t(SheetRow());
    for (int32_t c = 1; c <= width; ++c) {
        Summary->GetCellFormattedString(row, c, FCell);
        if (!FCell.empty())
            return false;
    }
    return true;
}

int64_t TExcelReader::LastRowWithValues()
{
    if (!Summary || RowCount <= 0)
        return RowCount;
    // Walks back from the last row; the reader then goes back where it stood.
    const int64_t saved = Row;
    int64_t last = RowCount;
    for (; last >= 1; --last) {
        GotoIndex(last);
        if (!SourceRowEmpty())
            break;
    }
    GotoIndex(std::clamp<int64_t>(saved, 1, RowCount));
    Row = saved;
    return last;
}

void TExcelReader::GotoIndex(int64_t row)
{
    if (row > RowCount)
        throw std::runtime_error("Index out range. Index: " + std::to_string(row) + ", Total: " + std::to_string(RowCount));
    Row = row;
    SheetStartRow = 1;
    if (AllSheets) {
        SheetIndex = 0;
        Summary->SelectSheet(0);
    }
    AdvanceSheetIfNeeded();
}

void TExcelReader::Next()
{
    ++Row;
    if (Row <= RowCount)
        AdvanceSheetIfNeeded();
}

// A step may pass several sheets: a header-only sheet contributes no row, so
// the row after the last of one sheet can lie two or more sheets further on,
// and GotoIndex jumps from the first sheet. The next sheet starts where the
// current one ends, which equals the absolute row only for a one-row step.
void TExcelReader::AdvanceSheetIfNeeded()
{
    if (!AllSheets)
        return;
    const size_t sheets = Summary->SheetNames.size();
    while (SheetRow() > Summary->GetCurrentRowCount() && size_t(Summary->CurrentSheetIndex) + 1 < sheets) {
        SheetStartRow += Summary->GetCurrentRowCount();
        Summary->SelectNextSheet();
        const int32_t have = int32_t(Summary->GetCurrentFieldNames().size());
        // Once per reader and sheet: the samples and the run walk the same rows.
        // (With a header row the sheets' columns are matched by name instead.)
        if (!Header && have < FieldCount &&
            FWarnedSheets.insert(FileName + "\n" + std::to_string(Summary->CurrentSheetIndex)).second)
            // The command line's logger: a batch run's log file shows it.
            TLog::GetLogger("cmdline")->Warn("Sheet " + Summary->GetCurrentSheetName() + " of " + FileName + " has " +
                                           std::to_string(have) + " columns, fewer than the " + std::to_string(FieldCount) +
                                           " of the first sheet; the missing columns are read as empty texts");
    }
}

bool TExcelReader::HasRow()
{
    return Summary && Row >= 1 && Row <= RowCount;
}

std::string_view TExcelReader::GetColumnText(int column)
{
    const TRowKey key{Summary, Summary->CurrentSheetIndex, SheetRow()};
    if (column < 0) {
        Summary->GetCellFormattedString(int32_t(key.Row), column + 1, FCell);
        return FCell;
    }
    const size_t c = size_t(column);
    if (!(key == FRowKey)) {
        FRowKey = key;
        std::fill(FRowHave.begin(), FRowHave.end(), uint8_t(0));
    }
    if (c >= FRowTexts.size()) {
        const size_t n = std::max(c + 1, size_t(std::max(FieldCount, 0)));
        FRowTexts.resize(n);
        FRowHave.resize(n, 0);
    }
    if (!FRowHave[c]) {
        const int32_t at = SheetColumn(column);
        if (at < 0)
            FRowTexts[c].clear(); // a column the sheet lacks reads as an empty cell
        else
            Summary->GetCellFormattedString(int32_t(key.Row), at + 1, FRowTexts[c]);
        FRowHave[c] = 1;
    }
    return FRowTexts[c];
}

bool TExcelReader::GetColumnDate(int column, TCellDate& date)
{
    if (!Summary)
        return false;
    const int32_t at = SheetColumn(column);
    return at >= 0 && Summary->GetCellDate(int32_t(SheetRow()), at + 1, date);
}

std::vector<TSourceWarning> TExcelReader::GetLoadWarnings()
{
    std::vector<TSourceWarning> out;
    if (!Summary)
        return out;
    for (const TLoadWarning& w : ClassifyLoadWarnings(Summary->GetLoadWarnings())) {
        const bool read = w.Sheet.empty() || AllSheets || UpperCase(w.Sheet) == UpperCase(SheetName);
        std::string text = "Workbook " + FileName + ": " + w.Text;
        if (w.Lossy && !read)
            text += " (the sheet is not imported)";
        out.push_back({std::move(text), w.Lossy && read});
    }
    for (const std::string& text : FColumnWarnings)
        out.push_back({text, true, true});
    for (const auto& [sheet, have] : FWiderSheets)
        out.push_back({"Workbook " + FileName + ": Sheet " + sheet + " has " + std::to_string(have) +
                           " columns, more than the " + std::to_string(FieldCount) + " of the first sheet; the cells of its columns " +
                           std::to_string(FieldCount + 1) + " to " + std::to_string(have) + " are not imported",
                       true, true});
    return out;
}

bool TExcelReader::HasSheet(const std::string& name)
{
    LoadFile(FileName);
    return IndexOfText(Summary->SheetNames, name) >= 0;
}

void TExcelReader::SelectFirstSheet()
{
    LoadFile(FileName);
    if (Summary->SheetNames.empty())
        throw std::runtime_error("No sheet in " + BookName() + WhyNoSheet(Summary->GetLoadWarnings(), ""));
    SheetName = Summary->SheetNames.front();
    FSheetPlace = 0;
}
