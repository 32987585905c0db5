// The row source of every conversion. All values are texts; rows are 1-based,
// columns 0-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UDateFormatParser.h"
#include "engine/URttiUtil.h"

// What a reader met in its source and worked around while opening it.
struct TSourceWarning {
    std::string Text; // with the sheet and cell where it has one
    // A cell was left empty, a cell or row dropped, or a value changed.
    bool Lossy = false;
    // The source's columns differ from the field map's (cells were dropped
    // or fields left without a column): the item is not complete.
    bool Columns = false;
};

class TDataReader : public TObject {
    SL2_CLASS(TDataReader)
    virtual ~TDataReader();

    // The current 1-based row number.
    virtual int64_t GetRowNo();
    // Names the current position for error texts ("... at" + this). Cheap, never raises.
    virtual std::string GetPositionText();
    // True when the first row of the source holds the field names.
    virtual bool GetHeader();
    // "DataReader class <class>" CR LF " Desc: " + GetSourceDesc().
    virtual std::string GetDescription();
    // Opens the source; afterwards names and counts are valid and the reader stands on row 1.
    virtual void Open() = 0;
    // Releases the source; a closed reader may be opened again.
    virtual void Close() = 0;
    virtual void OpenAlt();
    // Opens for a preview of at most maxRows rows (the base ignores the limit).
    virtual void OpenFirst(int64_t maxRows);
    virtual void GotoIndex(int64_t row) = 0;
    // True while the reader stands on a row.
    virtual bool HasRow() = 0;
    virtual void Next() = 0;
    virtual std::string GetFieldName(int column) = 0;
    // The text of a column in the current row. The view stays valid until the
    // next call on this reader: the run loop hands it straight to the writer, so
    // readers can serve it from a reused buffer without allocating per cell.
    virtual std::string_view GetFieldValue(int column) = 0;
    // The text the engine writes for a column; a reader may transform it here.
    virtual std::string_view FilteredValue(int column);
    // The date, time or duration the column's cell in the current row holds
    // beside its text, where the source knows one (a spreadsheet's date
    // cells); false otherwise, which the base always answers.
    virtual bool GetFieldDate(int column, TCellDate& date);
    // Rows to convert (the run's total); 0 or less when unknown.
    virtual int64_t GetRowCount() = 0;
    virtual int GetFieldCount() = 0;
    // True for a column shown here that lies past the source's last column (a
    // selected column the sheet does not reach): no row has a cell there, and
    // the run sets no value for it, so that its field lands NULL, as a field
    // mapped past GetFieldCount does. The base shows only its own columns.
    virtual bool ColumnPastSource(int column);
    // True when the reader positions itself: no GotoIndex(1), no stop at the row count.
    virtual bool IsPositioned();
    virtual std::string GetSourceDesc() = 0;
    // Path of the bad-rows file for this source.
    virtual std::string GetBadFileName() = 0;
    // True when no cell of the current row holds a value, also in the columns
    // a column-subset reader over this one does not show: the row is an empty
    // one, not a row whose values the session does not read. The base looks at
    // every column of GetFieldCount.
    virtual bool SourceRowEmpty();
    // The number of the last row holding a value: rows after it hold only
    // empty texts (an empty text, a formula whose result is ""), and so are
    // empty rows. The base knows no better than GetRowCount. Leaves the
    // reader where it stands.
    virtual int64_t LastRowWithValues();
    // The warnings of the last Open (none by default); the run logs them.
    virtual std::vector<TSourceWarning> GetLoadWarnings();

    void SetHeader(bool value) { Header = value; }

protected:
    bool Header = false;
    int64_t RowNo = 0;
};
