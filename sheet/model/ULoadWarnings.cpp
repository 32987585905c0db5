#include "sheet/model/ULoadWarnings.h"

#include "sheet/model/Xc12Utils5.h"

#include <cctype>

namespace {

// The readers say what they did in fixed phrases; a warning whose text holds
// one of these phrases is judged by the first rule that matches. A new reader
// warning that drops or alters a cell value gets a row below (lossy); one that
// loses nothing needs no row, but may get one to be listed as deliberately kept.
struct TRule {
    const char* Phrase;
    bool Lossy;
};

constexpr TRule kRules[] = {
    // Kept: what is imported is what the file stores.
    {"the cell keeps its result", false},          // a formula whose tokens do not read (xls)
    {"keeps its cached value", false},             // a shared formula without master (xlsx)
    {"keep their cached values", false},           // a shared formula that does not compile (xlsx)
    {"holds a nested substream", false},           // kept raw (xls)
    {"The VBA project can not be read", false},    // macros are not imported
    {"is kept as it stands", false},               // a record kept raw, no cell in it
    {"strings present are read", false},           // an SST claiming more strings than it holds (xls)
    {": merged area ", false},                     // a merged area normalised or left out: no value in it
    {"holds a second stream named", false},        // a second Workbook stream, not read (xls)
    {"that no cell shows", false},                 // shared strings, comments, names changed that no cell shows
    {"is a dialogsheet part", false},              // a dialog, no cells (xlsx)
    // A date the date system has no serial for, kept as its ISO text, which a date field reads (xlsx).
    {"before the first day of the workbook's date system", false},
    {"after the last moment a date shows", false}, // past 9999-12-31 23:59:59
    // Values lost or changed.
    {"the cell is left empty", true},              // a shared string not in the table
    {"the row and its cells are left out", true},  // a row number beyond the grid
    {"lies outside the sheet", true},              // a cell after column XFD
    {"is not a cell of the sheet", true},          // a cell reference beyond the grid
    {"left out, the first at column", true},       // cells beyond the BIFF grid (xls)
    {"runs past its record; it is cut", true},     // a number format's text cut: the cells show another text
    {"is kept as text", true},                     // a number, date or boolean that does not read
    {"its result is empty", true},                 // a text result without its STRING record (xls)
    {"holds the unknown error code", true},        // an error value that is no error the sheet shows
    {"before it is imported", true},               // formulas without a current result: calculate first
    {"read as U+FFFD", true},                      // a lone surrogate half or bytes that are no UTF-8 replaced: the text changed
    {"the rest of the text is lost", true},        // a text cut behind a child element inside it (xlsx)
    {"the General format is used", true},          // a number format lost: the cells show another text
    {"Number format id", true},                    // a number format left out (xlsx)
    {"can not be stored; it is left out", true},   // a number format left out (xls)
    // Cell data or string items in another namespace, or of no known name, left out (xlsx).
    {"that the reader does not know as SpreadsheetML", true},
    {"no cell of the sheet is read", true},        // a worksheet part whose document element is unknown
    {"no shared string is read", true},            // a shared-strings part whose document element is unknown
    // A sheet of the list whose part the workbook does not name, or that the
    // package does not hold, or a part of another kind: what the sheet holds
    // is not imported (xlsx). (A dialog sheet's is kept above.)
    {"; the sheet is empty", true},
};

// The name in the first "Sheet \"NAME\"" (or "sheet \"NAME\"") of the text.
std::string SheetOf(std::string_view text)
{
    for (const char* key : {"Sheet \"", "sheet \""}) {
        const size_t at = text.find(key);
        if (at == std::string_view::npos)
            continue;
        const size_t from = at + 7;
        const size_t end = text.find('"', from);
        if (end != std::string_view::npos)
            return std::string(text.substr(from, end - from));
    }
    return {};
}

bool IsCellRef(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && s[i] == '$') ++i;
    const size_t letters = i;
    while (i < s.size() && std::isupper(static_cast<unsigned char>(s[i]))) ++i;
    if (i == letters || i - letters > 3) return false;
    if (i < s.size() && s[i] == '$') ++i;
    const size_t digits = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i > digits && i - digits <= 7 && i == s.size();
}

// The reference after the first "Cell ", "cell " or "Formula at " that is one.
std::string CellOf(std::string_view text)
{
    for (const char* key : {"Cell ", "cell ", "Formula at "}) {
        const std::string_view k(key);
        for (size_t at = text.find(k); at != std::string_view::npos; at = text.find(k, at + 1)) {
            std::string_view rest = text.substr(at + k.size());
            size_t end = 0;
            while (end < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[end])) || rest[end] == '$'))
                ++end;
            if (IsCellRef(rest.substr(0, end)))
                return std::string(rest.substr(0, end));
        }
    }
    return {};
}

} // namespace

bool IsLossyLoadWarning(std::string_view text)
{
    for (const TRule& rule : kRules)
        if (text.find(rule.Phrase) != std::string_view::npos)
            return rule.Lossy;
    return false;
}

TLoadWarning ClassifyLoadWarning(const std::string& text)
{
    TLoadWarning w;
    w.Text = text;
    w.Sheet = SheetOf(text);
    w.Cell = CellOf(text);
    w.Lossy = IsLossyLoadWarning(text);
    return w;
}

std::vector<TLoadWarning> ClassifyLoadWarnings(const std::vector<std::string>& texts)
{
    std::vector<TLoadWarning> out;
    out.reserve(texts.size());
    for (const std::string& t : texts)
        out.push_back(ClassifyLoadWarning(t));
    return out;
}

void TWarnedCells::Note(int64_t key, int32_t col, int32_t row, size_t keep)
{
    if (Count++ == 0)
        FirstKey = key;
    if (First.size() < keep)
        First.push_back(FormatCellRef(col, row));
}

std::string TWarnedCells::MoreText(std::string_view what) const
{
    if (Count <= 1)
        return {};
    std::string list;
    for (const std::string& c : First)
        list += (list.empty() ? "" : ", ") + c;
    return "; " + std::to_string(Count) + " cells of the sheet show " + std::string(what) + " (first " + list + ")";
}
