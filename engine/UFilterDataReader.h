// A reader that forwards everything to a wrapped reader it does not own.
#pragma once

#include "engine/UDataReader.h"

// Position, columns and rows all live in the wrapped reader; this class keeps no state but the
// pointer. A derived filter that renumbers columns has to override GetFieldCount and the methods
// taking a column index together, or names, values and dates would come from different columns.
class TFilterDataReader : public TDataReader {
    SL2_CLASS(TFilterDataReader)
    explicit TFilterDataReader(TDataReader* inner) : Inner(inner) {}

    int64_t GetRowNo() override { return Inner->GetRowNo(); }
    std::string GetPositionText() override { return Inner->GetPositionText(); }
    bool GetHeader() override { return Inner->GetHeader(); }
    std::string GetDescription() override;
    void Open() override { Inner->Open(); }
    void Close() override { Inner->Close(); }
    void GotoIndex(int64_t row) override { Inner->GotoIndex(row); }
    bool HasRow() override { return Inner->HasRow(); }
    // Moves the wrapped reader itself, so code that uses that reader directly sees the new row
    // too.
    void Next() override { Inner->Next(); }
    std::string GetFieldName(int column) override { return Inner->GetFieldName(column); }
    // The view comes straight from the wrapped reader and is valid only as long as that reader
    // keeps the text.
    std::string_view GetFieldValue(int column) override { return Inner->GetFieldValue(column); }
    std::string_view FilteredValue(int column) override { return Inner->FilteredValue(column); }
    bool GetFieldDate(int column, TCellDate& date) override { return Inner->GetFieldDate(column, date); }
    int64_t GetRowCount() override { return Inner->GetRowCount(); }
    int GetFieldCount() override { return Inner->GetFieldCount(); }
    bool ColumnPastSource(int column) override { return Inner->ColumnPastSource(column); }
    std::string GetSourceDesc() override { return Inner->GetSourceDesc(); }
    std::string GetBadFileName() override { return Inner->GetBadFileName(); }
    std::vector<TSourceWarning> GetLoadWarnings() override { return Inner->GetLoadWarnings(); }
    // The wrapped reader's row as a whole, also its columns not shown here.
    bool SourceRowEmpty() override { return Inner->SourceRowEmpty(); }
    int64_t LastRowWithValues() override { return Inner->LastRowWithValues(); }

    TDataReader* GetInner() const { return Inner; }

protected:
    // Used without a null check, so it must be set and must outlive this object.
    TDataReader* Inner; // not owned
};
