// A reader that shows a subset of another reader's columns, in a chosen order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/UFilterDataReader.h"

class TPartColumnDataReader : public TFilterDataReader {
    SL2_CLASS(TPartColumnDataReader)
    // columnMap[i] is the decimal inner column index shown at position i; "-1"
    // stands for a column the inner reader lacks (empty name and value), and
    // so does an index past the inner reader's last column, which is also
    // ColumnPastSource (its field lands NULL). The
    // map belongs to the caller; it is parsed here once, so a bad entry fails
    // before any row is read.
    TPartColumnDataReader(TDataReader* inner, const std::vector<std::string>& columnMap);

    std::string GetFieldName(int column) override;
    std::string_view GetFieldValue(int column) override;
    std::string_view FilteredValue(int column) override;
    bool GetFieldDate(int column, TCellDate& date) override;
    int GetFieldCount() override { return static_cast<int>(FMap.size()); }
    bool ColumnPastSource(int column) override;

private:
    // The inner column shown at `column`; -1 when the inner reader has none there.
    int InnerColumn(int column) const;
    int MappedColumn(int column) const;
    std::vector<int> FMap;
};

// Holds at most one column-subset reader and owns it.
class TPartColumnDataReaderAdapter : public TObject {
    SL2_CLASS(TPartColumnDataReaderAdapter)
    TPartColumnDataReader* Wrap(TDataReader* inner, const std::vector<std::string>& columnMap);
    TPartColumnDataReader* Get() const { return FReader.get(); }

private:
    std::unique_ptr<TPartColumnDataReader> FReader;
};
