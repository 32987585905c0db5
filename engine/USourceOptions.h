// The abstract source part of a session: where rows come from and which of the
// source's columns are converted, with the session keys of the column choice.
#pragma once

#include "engine/UDataConvertModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataReader;
class TPartColumnDataReaderAdapter;
class TTableStruct;

// The table structure class lives in the database layer above this one; that
// layer fills these in at start-up. Without them a source part has no table
// structure and the operations that would fill one do nothing.
struct TSourceTableStructHooks {
    std::function<std::shared_ptr<TTableStruct>()> Create;
    std::function<void(TTableStruct&)> Clear;
    std::function<void(TTableStruct&, const std::vector<std::string>& names)> SetFieldNames;
    std::function<void(TTableStruct&, const std::vector<std::vector<std::string>>& rows)> ReadSampleForFieldTypes;
    std::function<std::vector<std::string>(const TTableStruct&)> GetFieldTypeNames;
};

// The warnings for a workbook whose columns differ from the ones a field map
// was made from: one text for all, so a folder's workbook and a later sheet
// of an "ALL" session say it alike.
void AddColumnDifferenceWarnings(std::vector<std::string>& out, const std::string& book,
                                 const std::vector<std::string>& extra, const std::vector<std::string>& missing);

class TSourceOptions : public TDataConvertModel {
    SL2_CLASS(TSourceOptions)
    TSourceOptions();
    ~TSourceOptions() override;
    TSourceOptions(TSourceOptions&&) noexcept;

    // Writes "Columns" (1-based, "|"-joined), "SelectedColumnNames" (line breaks
    // in names written as blanks, so that any header can be saved), "MapColumns".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // An empty or missing "Columns" or "SelectedColumnNames" leaves the selection
    // as it was; a "Columns" entry that is not a number raises.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // Same selected indexes, selected names and MapColumns.
    bool Equals(const TDataConvertModel& other) const override;
    // The inherited description + CR LF + "Source:" + GetSourcePath().
    std::string GetDescription() const override;

    // When an index lies beyond the source's columns the whole selection is dropped.
    virtual void CheckSelectedColumns();
    // True unless a concrete part says the first row holds no names.
    virtual bool GetHeader() const { return true; }
    virtual void BeforePrepare() {}
    // Position of the name in OriginNames, ignoring case; -1 when absent.
    virtual int IndexOfColumn(const std::string& name) const;
    virtual std::string GetSourcePath() const = 0;
    // The source as a session's summary names it: GetSourcePath, unless a
    // part says more of what the run reads.
    virtual std::string GetSourceSummary() const { return GetSourcePath(); }
    virtual std::string GetItemName() const = 0;
    virtual void SetSourceName(const std::string& name) = 0;
    virtual void SetParam(const std::string& key, const std::string& value) = 0;
    // Leaves `result` untouched for a key the part does not know.
    virtual void GetParam(const std::string& key, std::string& result) const = 0;

    // SelectedIndexes from SelectedNames. A name without an exact match is tried
    // trimmed, ignoring case and with line breaks as blanks; when the counts of
    // names and indexes differ the saved indexes are kept. Loose matches and
    // names that find no column (index -1) are logged as warnings. A name that
    // several columns carry keeps its saved index while that column is one of
    // them (else the one spelt exactly so, when only one is); otherwise it
    // raises, naming the name and those columns, rather than guess.
    void IndexesFromNames();
    // Fills ColumnWarnings from MapSourceColumns and the source's columns.
    void CheckMapColumns();
    void SelectAll();
    void ClearSelection();
    void ClearSelectionUnlessMapped();
    void AddSelected(int index, const std::string& name);
    bool IsColumnSelected(int index) const { return IndexOfSelectedColumn(index) >= 0; }
    int IndexOfSelectedColumn(int index) const;
    int SelectedColumnCount() const { return static_cast<int>(SelectedIndexes.size()); }
    int OriginColumnCount() const { return static_cast<int>(OriginNames.size()); }
    bool AllColumnsSelected() const;
    std::vector<std::string> GetSelectedOriginColumnNames() const;
    // SampleRows as GetDataReader gives them: the selected columns in output
    // order (an index that names no column gives empty texts).
    std::vector<std::vector<std::string>> GetSelectedSampleRows() const;
    // The same with the entries of cells that hold a date, a time or a
    // duration left empty: the texts a date mask may be read from.
    std::vector<std::vector<std::string>> GetSelectedSampleTexts() const;
    // The column (of the source's own, 0-based) has a sampled cell that holds
    // a date, a time or a duration.
    bool SampleColumnHoldsDates(int column) const;

    std::string SetType = "SetType1To1";
    std::string ItemName;
    std::string Caption;
    bool MapColumns = false;
    std::vector<std::string> SelectedIndexes; // 0-based decimal texts, in output order
    std::vector<std::string> SelectedNames;   // parallel to SelectedIndexes
    std::vector<std::string> OriginNames;     // every column name of the source
    std::vector<std::vector<std::string>> SampleRows;
    // A folder of workbooks into one table: the columns of the workbook the
    // field map was made from; each item's columns are compared with them.
    // Empty: no comparison.
    std::vector<std::string> MapSourceColumns;
    // What the last PrepareConvert found where the source's columns differ
    // from the field map's (a column without a field, a mapped column
    // missing); the run logs each as a warning and the item is not complete.
    std::vector<std::string> ColumnWarnings;
    // Parallel to SampleRows: 1 where the cell holds a date, a time or a duration.
    std::vector<std::vector<uint8_t>> SampleDateCells;

    // ---- Run-time half: the reader and the column choice over it ----
    // Reads the column names and up to 10 sample rows through the reader
    // (created on first use by CreateDataReader); nothing without a reader.
    void AfterLoad() override;
    // Before each run: the source is read again, the selection checked (all
    // columns when none is left), the table structure filled and the reader configured.
    void PrepareConvert();
    // The reader itself when every column is selected in the source's order,
    // else a column-subset reader over it.
    virtual TDataReader* GetDataReader();
    // The concrete part creates Reader here.
    virtual void CreateDataReader() {}
    // Passes the part's settings to Reader.
    virtual void ConfigDataReader() {}
    virtual void PrepareDataReader() { ConfigDataReader(); }
    // TableStruct := a new table structure (through the hooks).
    virtual void CreateTableStruct();
    // The table structure's field names := SelectedNames.
    virtual void FillTableStruct();
    // Used when a table is made from the source; FillTableStruct here.
    virtual void InitTableStruct();
    // name=type entries of the table structure.
    std::vector<std::string> GetSourceFieldTypes();
    static void SetTableStructHooks(TSourceTableStructHooks hooks);
    static const TSourceTableStructHooks& TableStructHooks();

    static constexpr int kSampleRows = 10;

private:
    // Sample rows of the source's columns as GetDataReader gives them.
    std::vector<std::vector<std::string>> SelectedColumnsOf(const std::vector<std::vector<std::string>>& rows) const;

public:
    std::unique_ptr<TDataReader> Reader;
    std::unique_ptr<TPartColumnDataReaderAdapter> ColumnAdapter;
    std::shared_ptr<TTableStruct> TableStruct; // made on first use by CreateTableStruct
};
