/*
 * Shows chosen columns of an inner reader in a chosen order. The constructor parses the map once
 * into FMap; the getters then translate a shown position through MappedColumn, which checks its
 * range, and InnerColumn, which turns an index beyond the inner reader's count into -1. For -1
 * they give an empty name or value, or no date, without asking the inner reader.
 */
#include "engine/UPartColumnDataReader.h"

#include <charconv>
#include <stdexcept>

TPartColumnDataReader::TPartColumnDataReader(TDataReader* inner, const std::vector<std::string>& columnMap)
    : TFilterDataReader(inner)
{
    FMap.reserve(columnMap.size());
    for (size_t i = 0; i < columnMap.size(); ++i) {
        const std::string& text = columnMap[i];
        int value = 0;
        const char* first = text.data();
        const char* last = text.data() + text.size();
        // Parsing stops at the first character that does not fit, so "3x" leaves ptr short of
        // last; an overflowing number sets ec. "-1" passes, "-2" does not.
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (text.empty() || ec != std::errc() || ptr != last || value < -1)
            throw std::runtime_error("Column map entry " + std::to_string(i) + " \"" + text +
                                     "\" is not a column index");
        FMap.push_back(value);
    }
}

int TPartColumnDataReader::MappedColumn(int column) const
{
    if (column < 0 || static_cast<size_t>(column) >= FMap.size())
        throw std::runtime_error("Column index " + std::to_string(column) + " out of range (0.." +
                                 std::to_string(static_cast<int>(FMap.size()) - 1) + ")");
    return FMap[static_cast<size_t>(column)];
}

int TPartColumnDataReader::InnerColumn(int column) const
{
    const int inner = MappedColumn(column);
    // A session may select a column the sheet does not reach: no row has a
    // cell there. (A ragged sheet's column that some rows reach is within the
    // count, and keeps its cells where they are.)
    return inner < Inner->GetFieldCount() ? inner : -1;
}

bool TPartColumnDataReader::ColumnPastSource(int column)
{
    // Uses MappedColumn because InnerColumn would fold both cases into -1. With five inner
    // columns, entry 7 gives true, -1 gives false, and 3 is passed on to the inner reader.
    const int inner = MappedColumn(column);
    // "-1", a selected name the source lacks, reads as an empty cell.
    return inner >= 0 && (inner >= Inner->GetFieldCount() || Inner->ColumnPastSource(inner));
}

std::string TPartColumnDataReader::GetFieldName(int column)
{
    int inner = InnerColumn(column);
    return inner < 0 ? std::string() : Inner->GetFieldName(inner);
}

std::string_view TPartColumnDataReader::GetFieldValue(int column)
{
    int inner = InnerColumn(column);
    return inner < 0 ? std::string_view() : Inner->GetFieldValue(inner);
}

std::string_view TPartColumnDataReader::FilteredValue(int column)
{
    int inner = InnerColumn(column);
    return inner < 0 ? std::string_view() : Inner->FilteredValue(inner);
}

bool TPartColumnDataReader::GetFieldDate(int column, TCellDate& date)
{
    int inner = InnerColumn(column);
    return inner >= 0 && Inner->GetFieldDate(inner, date);
}

TPartColumnDataReader* TPartColumnDataReaderAdapter::Wrap(TDataReader* inner, const std::vector<std::string>& columnMap)
{
    // The old reader goes before the new one is built: pointers from an earlier Wrap become
    // invalid, and a bad map entry leaves the adapter empty.
    FReader.reset();
    FReader = std::make_unique<TPartColumnDataReader>(inner, columnMap);
    return FReader.get();
}
