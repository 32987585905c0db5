/*
 * Turns the description of a table in one database kind into one that another kind can create. Map
 * reads the table and renames it, and Convert then runs five steps in a fixed order: source-side
 * defaults, the type list, type fixes, destination-side defaults, indexes. The order matters
 * because the steps share info.Types: the first step tests the source's type names, the later ones
 * test the converted names. Convert also sets the kind keys that steer every step, so the private
 * steps depend on it having stored them first.
 */
#include "db/UTableInfoMapper.h"

#include "core/UStringUtil.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "core/ULog.h"
#include "db/UDBDictionary.h"
#include "db/UDBUtil.h"
#include "db/UTableInfo.h"

namespace {

bool Has(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }
void Debug(const std::string& text) {
    TLogger* log = TLog::GetLogger("Global");
    if (log->Accepts(LOG_DEBUG)) log->Debug(text);
}
// Rebuilds the list in its old order, leaving out every entry whose name matches and not just the
// first.
void Remove(TNamedValues& l, const std::string& name) {
    TNamedValues out;
    for (const auto& [n, v] : l.Items())
        if (!SameName(n, name)) out.Add(n, v);
    l = out;
}
std::string Dequote(const std::string& s, char q) {
    std::vector<std::string> l = {s};
    DequoteAll(l, q);
    return l[0];
}

}  // namespace

std::string TTableInfoMapper::SimplifyDefaultValue(const std::string& v) {
    std::string r = v;
    // Peels the first pair of parentheses, up to the first closing one. "((0))" becomes "(0" here,
    // and the next step cuts it to "0".
    if (!Has(r, "()") && Has(r, "(") && Has(r, ")")) {
        size_t open = r.find('('), close = r.find(')', open);
        if (close != std::string::npos) r = r.substr(open + 1, close - open - 1);
        else r = r.substr(open + 1);
    }
    if (Has(r, "(")) r = r.substr(r.find('(') + 1);
    // Cuts a cast such as 'abc'::text down to the quoted literal, which loses its quotes below. A
    // default that draws on a sequence, like nextval('t_id_seq'::regclass), becomes empty instead.
    if (Has(r, "::")) r = Has(r, "seq") ? std::string() : r.substr(0, r.find("::"));
    if (Has(r, "N'")) r = r.substr(r.find('N') + 1);
    if (r.size() >= 2 && r.front() == '\'' && r.back() == '\'') r = r.substr(1, r.size() - 2);
    Debug("TTableInfoMapper.SimplifyDefaultValue: " + v + " => " + r);
    return r;
}

std::unique_ptr<TTableInfo> TTableInfoMapper::Map(TDBDictionary& sourceDictionary, const std::string& sourceKind,
                                                  const std::string& sourceSchema, const std::string& destTable,
                                                  const std::string& destSchema, const std::string& destKind,
                                                  const std::string& sourceTable) {
    Debug("TTableInfoMapper.Map: " + sourceKind + " " + sourceSchema + "." + sourceTable + " to " + destKind + " " +
          destSchema + "." + destTable);
    std::unique_ptr<TTableInfo> info = sourceDictionary.GetTableInfo(sourceSchema, sourceTable);
    // From here the description carries the destination's names, but its types and defaults are
    // still the source's until Convert has run.
    info->Schema = destSchema;
    info->Table = destTable;
    Convert(*info, sourceKind, destKind);
    return info;
}

// The field type map gets the kind names as given, while KindsDiffer and the branches per kind use
// the normalized lower-case keys.
void TTableInfoMapper::Convert(TTableInfo& info, const std::string& sourceKind, const std::string& destKind) {
    FSourceKind = sourceKind;
    FDestKind = destKind;
    FSourceKey = LowerCase(NormalizeProviderName(sourceKind));
    FDestKey = LowerCase(NormalizeProviderName(destKind));
    // Has to come before ConvertTypeList: it looks for type names in the source's spelling, such
    // as MySQL "bit" or SQLite "boolean".
    ConvertDefaultValuesBySourceDBType(info);
    FMap.SetSourceKind(sourceKind);
    FMap.SetDestKind(destKind);
    info.Types = FMap.ConvertTypeList(info.Types);
    FixTypesForDest(info);
    ConvertDefaultValuesByDestDBType(info);
    FixIndexesForDest(info);
}

void TTableInfoMapper::ConvertDefaultValuesBySourceDBType(TTableInfo& info) {
    for (size_t k = info.Defaults.Count(); k-- > 0;) {
        const std::string name = info.Defaults.Name(k);
        const std::string raw = info.Defaults.ValueAt(k);
        std::string v = SimplifyDefaultValue(raw);
        // Simplifying applies to every default, even between equal kinds; only the rewriting per
        // source kind depends on the kinds being different.
        if (KindsDiffer()) {
            const std::string type = info.Types.Value(name);
            if (FSourceKey == "mysql") {
                // Looks at the raw text because a bit default is written as b'1' or b'0', which
                // SimplifyDefaultValue does not reduce to a digit.
                if (type == "bit") v = Has(raw, "1") ? "1" : "0";
                else if (Has(type, "int")) v = Dequote(v, '"');
            } else if (FSourceKey == "postgres") {
                // A sequence belongs to the source database, so an integer column loses such a
                // default. This also catches nextval('t_id_seq') without a cast, which simplifies
                // to t_id_seq and not to an empty text.
                if (Has(type, "int") && Has(raw, "seq")) v.clear();
            } else if (FSourceKey == "sqlite") {
                if (type == "boolean") v = Has(LowerCase(raw), "t") ? "1" : "0";
            }
            if (v != raw) Debug("TTableInfoMapper.ConvertDefaultValuesBySourceDBType: " + raw + " => " + v);
        }
        info.Defaults.SetValueAt(k, v);
    }
}

void TTableInfoMapper::FixTypesForDest(TTableInfo& info) {
    if (!KindsDiffer()) return;
    for (size_t k = 0; k < info.Types.Count(); ++k) {
        const std::string name = info.Types.Name(k);
        const std::string type = info.Types.ValueAt(k);
        // Db2 decimals hold at most 31 digits, so "decimal(38,10)" becomes double while
        // "decimal(31,2)" stays.
        if (FDestKey == "db2" && Has(type, "decimal(")) {
            size_t open = type.find("decimal(") + 8, comma = type.find(',', open);
            std::string precision = TrimSpace(type.substr(open, comma == std::string::npos ? std::string::npos : comma - open));
            if (std::atoi(precision.c_str()) >= 32) info.Types.SetValueAt(k, "double");
        }
        // Reads the type again, since the Db2 branch may just have changed it. Every 18-digit
        // whole number fits a bigint.
        if (info.IsAutoIncrement(name) && info.Types.ValueAt(k) == "numeric(18,0)") info.Types.SetValueAt(k, "bigint");
    }
}

void TTableInfoMapper::ConvertDefaultValuesByDestDBType(TTableInfo& info) {
    if (!KindsDiffer()) return;
    for (size_t k = info.Defaults.Count(); k-- > 0;) {
        const std::string name = info.Defaults.Name(k);
        const std::string old = info.Defaults.ValueAt(k);
        const std::string type = info.Types.Value(name);
        std::string v = old;
        // MySQL takes no plain literal default on its text types. The type tested here is the
        // converted one, so this step has to follow ConvertTypeList.
        if (FDestKey == "mysql" && (Has(type, "text") || type == "datetime")) v.clear();
        if (LowerCase(v) == "null") v = Has(type, "int") ? "0" : "";
        if (v != old) Debug("TTableInfoMapper.ConvertDefaultValuesByDestDBType: " + old + " => " + v);
        info.Defaults.SetValueAt(k, v);
    }
    if (FDestKey == "mysql") {
        int stamps = 0;
        for (const auto& [n, t] : info.Types.Items())
            if (t == "timestamp") ++stamps;
        // Older MySQL servers accept an automatic current time on just one timestamp column. With
        // two or more such columns all their defaults are blanked; a single one keeps its default.
        if (stamps > 1)
            for (const auto& [n, t] : info.Types.Items())
                if (t == "timestamp") info.Defaults.SetValue(n, "");
    }
}

void TTableInfoMapper::FixIndexesForDest(TTableInfo& info) {
    // Counts down because Remove shortens the list being walked: with unique index names, the
    // entries still to visit keep their places. Unlike the two steps before it, this one also runs
    // when both kinds are the same.
    for (size_t k = info.IndexColumns.Count(); k-- > 0;) {
        const std::string index = info.IndexColumns.Name(k);
        const std::string column = info.IndexColumns.ValueAt(k);
        const std::string type = info.Types.Value(column);
        const std::string lt = LowerCase(type);
        bool drop = false;
        if (FDestKey == "db2") {
            if (IsSizedVarcharType(type)) {
                size_t open = type.find('('), close = type.find(')', open);
                std::string len = type.substr(open + 1, close - open - 1);
                char* end = nullptr;
                long n = std::strtol(len.c_str(), &end, 10);
                // The length must be a whole number or the conversion stops with an error. For
                // Db2, varchar(1022) keeps its index and varchar(1023) loses it.
                if (len.empty() || end != len.c_str() + len.size())
                    throw std::runtime_error("'" + len + "' is not a valid integer value");
                drop = n >= 1023;
            }
            drop = drop || type == "blob" || type == "clob" || type == "dbclob" || type == "long varchar" ||
                   type == "long vargraphic";
        } else if (FDestKey == "oracle") {
            drop = type == "blob" || type == "clob" || type == "nclob";
        } else if (FDestKey == "mssql") {
            drop = Has(lt, "(max)");
        } else if (FDestKey == "mysql") {
            drop = Has(lt, "blob") || Has(lt, "text");
        }
        if (drop) {
            Remove(info.IndexKinds, index);
            Remove(info.IndexColumns, index);
            // A column that cannot be indexed cannot stay in the primary key either. ReadFlag
            // understands "false" as well as the usual "0".
            info.PrimaryKeys.SetValue(column, "false");
        }
    }
    // Runs after the loop so that it has the last word: an auto-increment column ends up as
    // primary key even if its index was dropped above.
    for (const auto& name : info.FieldNames)
        if (info.IsAutoIncrement(name)) info.PrimaryKeys.SetValue(name, "-1");
}
