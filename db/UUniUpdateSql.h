// Editable results: which one table a select reads, and the parameterised
// UPDATE, INSERT and DELETE statements that write a row of its result back.
// A result is editable only when it holds every column of the table's
// primary key or of one of its unique indexes, so each row names exactly one
// table row; and only its plain column references are written back: a
// computed or aliased expression shows a value the table does not hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TDBHelper;
class TTableInfo;

// The table of "select <list> from <table> [alias] [where ... | order by ...
// | fetch ... | for ...]": one table, no join, no second item in the from
// list, no subselect in it, no group by, having or set operator. Names are
// kept as written (quotes included), so the statements built from them name
// the same table the select named.
// One item of the select list.
struct TSelectItem {
    enum TKind {
        Column,     // a plain reference to a column ("NAME", t."NAME", NAME as "N")
        AllColumns, // "*" or "t.*"
        Computed    // anything else: an expression, a literal, a function, a subselect
    } Kind = Computed;
    std::string Name; // Column: the column referred to, quotes removed
};

struct TSelectTable {
    std::string Schema;  // empty when the select does not qualify the table
    std::string Table;
    std::string Written; // the qualified name as the select wrote it
    std::vector<TSelectItem> Items; // the select list, in order
};
std::optional<TSelectTable> SingleSelectTable(std::string_view sql);

// The statements of one editable result. Parameters: ":NEW_<n>" is the new
// value of result column n (1-based), ":OLD_<n>" the old value of key column n.
struct TUniUpdateSql {
    std::string UpdateSql;
    std::string InsertSql;
    std::string DeleteSql;
    std::vector<int> KeyColumns;   // result columns (0-based) that identify a row
    std::vector<int> DataColumns;  // result columns written back: plain references to the table's columns
    // Per result column: the data column whose table column it shows again
    // (the same field a second time, not written), else -1.
    std::vector<int> RepeatOf;

    bool IsDataColumn(int column) const;

    // The statements for a result with these column names over that table;
    // nothing when the result lacks a whole primary or unique key. When the
    // select list says which table column each result column shows, that
    // decides (a computed column is never written, even under a column's
    // name); otherwise column names are matched to the table's. Names are
    // matched without regard to case and written with the dialect's quoting;
    // the table is written as the select wrote it.
    static std::optional<TUniUpdateSql> Build(const TDBHelper& helper, const TSelectTable& table,
                                              const std::vector<std::string>& resultColumns, const TTableInfo& info);
};
