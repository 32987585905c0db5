// The rows of an open query kept for a grid: fetched in blocks on demand and
// stored compactly (one text buffer per block of rows, not a string per
// cell), with the row edits of an editable result written back to its table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/UFieldType.h"
#include "db/UUniUpdateSql.h"

class TUniQuery;

// One column of the result.
struct TUniColumn {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int SqlType = 0;
    int Size = 0;
};

// The values of one row as the grid edits them (nullopt is NULL).
using TUniRowValues = std::vector<std::optional<std::string>>;

class TUniRecordSet {
public:
    static constexpr size_t BlockRows = 1024;

    TUniRecordSet() = default;
    TUniRecordSet(const TUniRecordSet&) = delete;
    TUniRecordSet& operator=(const TUniRecordSet&) = delete;

    // Takes the query's open result: its columns now, its rows on demand.
    // The query (not owned) must stay alive while rows are fetched; a
    // closed or disconnected query simply has no more rows.
    void Attach(TUniQuery* query);
    // Forgets the rows, the columns and the query.
    void Clear();

    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    const TUniColumn& Column(int c) const { return FColumns.at(static_cast<size_t>(c)); }
    const std::vector<TUniColumn>& Columns() const { return FColumns; }
    std::vector<std::string> ColumnNames() const;

    // The rows held (fetched and inserted, less deleted).
    size_t Count() const { return FOrder ? FOrder->size() : FFetched; }
    // True when the query has no more rows to give.
    bool AllFetched() const;
    // Fetches up to `rows` more rows; returns how many came. A database error
    // raises and ends the fetching (the rows so far stay).
    size_t FetchMore(size_t rows);
    void FetchAll();

    bool IsNull(size_t row, int column) const;
    // The value as text ("" for NULL). Valid until the next change of the set.
    std::string_view Value(size_t row, int column) const;
    TUniRowValues RowValues(size_t row) const;

    // --- editing ---
    // The statements of an editable result; none makes the result read-only.
    void SetUpdateSql(std::optional<TUniUpdateSql> sql) { FUpdate = std::move(sql); }
    const std::optional<TUniUpdateSql>& UpdateSql() const { return FUpdate; }
    bool CanModify() const { return FUpdate.has_value(); }
    // True for the columns an edit writes: the plain references to the table's columns.
    bool CanModifyColumn(int column) const { return FUpdate && FUpdate->IsDataColumn(column); }
    // Write the row to the table (raising with the database's message when it
    // fails, the rows then unchanged) and then keep it here.
    void PostEdit(size_t row, const TUniRowValues& values);
    void PostInsert(size_t at, const TUniRowValues& values);
    void Delete(size_t row);

    // Bytes held by the row store (for the benchmark).
    size_t MemoryUsed() const;

private:
    struct TBlock {
        std::string Data;             // every cell's text, one after the other
        std::vector<uint32_t> Ends;   // end offset of each cell in Data
        std::vector<uint8_t> Nulls;   // one flag per cell
    };
    static constexpr uint32_t ExtraBit = 0x80000000u;

    uint32_t Physical(size_t row) const;
    void EnsureOrder();
    void Run(const std::string& sql, const TUniRowValues* fresh, const TUniRowValues* old, bool expectOne);
    void AppendCurrentRow();
    // The row to keep after a write: repeated columns take their field's new value.
    TUniRowValues WithRepeats(TUniRowValues values) const;

    TUniQuery* FQuery = nullptr;
    bool FEnded = true;
    std::vector<TUniColumn> FColumns;
    std::vector<TBlock> FBlocks;
    size_t FFetched = 0;
    // Rows written by edits and inserts, addressed with ExtraBit.
    std::vector<TUniRowValues> FExtra;
    // The order of the rows once the set has been edited (a physical row per position).
    std::unique_ptr<std::vector<uint32_t>> FOrder;
    std::optional<TUniUpdateSql> FUpdate;
};
