/*
 * Translates column type texts between eight database kinds in two hops, from the source type to a
 * common name and from there to the destination type. The constructor fills the tables for both
 * hops; SetSourceKind and SetDestKind then choose one of each, and ConvertType gives an empty text
 * until both have named a known kind. ConvertTypeList does a whole list, and between equal kinds
 * it skips the hops and only patches the texts. Both paths read the server version for an mssql
 * destination, so it has to be set before converting.
 */
#include "db/UDBFieldTypeMap.h"

#include "core/UStringUtil.h"

#include <cctype>
#include <cstdlib>

#include "core/ULog.h"
#include "db/UDBHelper.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBUtil.h"
#include "db/UDataFieldTypeMap.h"

namespace {

// Exact match, so callers pass the KeyOf form. The result indexes FToCommon and FFromCommon, whose
// order must therefore follow kKinds; -1 means an unknown kind.
int KindIndex(const std::string& key) {
    for (int k = 0; k < 8; ++k)
        if (key == TDataFieldTypeMap::kKinds[k]) return k;
    return -1;
}
// The later tests against "mssql", "oracle" and the like compare with this form, not with the text
// the caller gave.
std::string KeyOf(const std::string& kind) { return LowerCase(NormalizeProviderName(kind)); }

// Position ties each name to a row of kFromCommon, so a new name and its row go in at the same
// place, and the 23 changes in both arrays and in the constructor's loop. The right-hand names in
// the to-common lists must come from here to find a destination type.
const char* const kCommon[23] = {"char", "nchar", "varchar", "nvarchar", "blob", "clob", "nclob", "raw",
                                 "bigint", "int", "bit", "xml", "date", "time", "datetime", "timestamp",
                                 "real", "double", "decimal", "float", "numeric", "money", "other"};
// From-common texts: one row per common type, one column per kind.
const char* const kFromCommon[23][8] = {
    {"varchar", "char", "char", "char", "character", "char", "char", "char"},
    {"varchar", "nchar", "nchar", "char", "character", "char", "nchar", "char"},
    {"varchar", "varchar", "varchar2", "varchar", "varchar", "varchar", "varchar", "varchar"},
    {"varchar", "nvarchar", "nvarchar2", "nvarchar", "vargraphic", "varchar", "nvarchar", "varchar"},
    {"longbinary", "varbinary(MAX)", "blob", "longblob", "blob", "bytea", "blob", "blob"},
    {"longchar", "varchar(MAX)", "clob", "longtext", "clob", "text", "clob", "memo"},
    {"longchar", "nvarchar(MAX)", "nclob", "longtext", "dbclob", "text", "ntext", "memo"},
    {"binary", "binary", "raw", "binary", "blob", "bytea", "bit varying", "blob"},
    {"integer", "bigint", "number", "bigint", "bigint", "bigint", "integer", "integer"},
    {"integer", "int", "number", "int", "integer", "bigint", "integer", "integer"},
    {"bit", "bit", "number(1)", "boolean", "smallint", "boolean", "boolean", "logical"},
    {"longchar", "xml", "nclob", "longtext", "clob", "xml", "xml", "memo"},
    {"date", "datetime", "date", "date", "date", "date", "date", "date"},
    {"time", "datetime", "date", "time", "time", "time", "datetime", "datetime"},
    {"datetime", "datetime", "date", "datetime", "timestamp", "timestamp", "datetime", "datetime"},
    {"timestamp", "datetime", "timestamp", "timestamp", "timestamp", "timestamp", "datetime", "datetime"},
    {"real", "real", "number", "real", "real", "real", "real", "double"},
    {"double", "real", "number", "double", "double", "decimal", "real", "double"},
    {"numeric", "decimal", "number", "decimal", "decimal", "decimal", "numeric", "numeric"},
    {"numeric", "float", "number", "float", "real", "real", "real", "float"},
    {"numeric", "numeric", "number", "numeric", "decimal", "numeric", "numeric", "numeric"},
    {"currency", "money", "number", "decimal", "decimal", "decimal", "numeric", "currency"},
    {"varchar", "varchar", "varchar2", "varchar", "varchar", "varchar", "varchar", "varchar"},
};

// To-common lists, "name=common" texts per kind.
const char* const kAccess[] = {"varchar=nvarchar", "longchar=nclob", "byte=int", "integer=bigint", "counter=bigint",
                               "real=real", "double=double", "numeric=numeric", "currency=money", "guid=varchar",
                               "datetime=datetime", "date=date", "time=time", "timestamp=timestamp", "bit=bit",
                               "longbinary=blob", "binary=raw"};
// The timestamp of SQL Server is a row version and not a point in time, hence varchar instead of
// the common timestamp.
const char* const kMssql[] = {"bigint=bigint", "binary=raw", "bit=bit", "char=char", "date=date",
                              "datetime=datetime", "decimal=decimal", "float=float", "image=blob", "int=int",
                              "money=money", "nchar=nchar", "ntext=nclob", "numeric=numeric", "nvarchar=nvarchar",
                              "nvarchar(MAX)=nclob", "real=real", "smalldatetime=datetime", "smallint=int",
                              "smallmoney=money", "sql_variant=other", "text=clob", "timestamp=varchar",
                              "tinyint=int", "uniqueidentifier=varchar", "varbinary=blob", "varbinary(MAX)=blob",
                              "varchar=varchar", "varchar(MAX)=clob", "xml=xml"};
// An Oracle date also holds the time of day, so it maps to datetime. The number entry covers
// numbers with decimals; ConvertType sends whole ones to bigint before this entry is read.
const char* const kOracle[] = {"binary_double=double", "binary_float=float", "long=blob", "long raw=clob",
                               "blob=blob", "clob=clob", "nclob=nclob", "char=char", "nchar=nchar",
                               "varchar2=varchar", "nvarchar2=nvarchar", "date=datetime", "timestamp=timestamp",
                               "number=decimal", "raw=raw"};
const char* const kMysql[] = {"bigint=bigint", "binary=raw", "bit=bit", "blob=blob", "bool=bit", "boolean=bit",
                              "char=nchar", "date=date", "datetime=datetime", "decimal=decimal", "double=double",
                              "enum=nvarchar", "float=float", "int=int", "longblob=blob", "longtext=nclob",
                              "mediumblob=blob", "mediumint=int", "mediumtext=nclob", "numeric=numeric",
                              "real=real", "set=int", "smallint=int", "text=nclob", "time=time",
                              "timestamp=timestamp", "tinyblob=blob", "tinyint=int", "tinytext=nclob",
                              "varbinary=raw", "varchar=nvarchar", "year=int"};
const char* const kDb2[] = {"smallint=int", "integer=int", "bigint=bigint", "decimal=decimal", "real=real",
                            "double=double", "character=char", "varchar=varchar", "graphic=nvarchar",
                            "vargraphic=nvarchar", "date=date", "time=time", "timestamp=timestamp", "blob=blob",
                            "clob=clob", "dbclob=nclob", "long varchar=nclob", "long vargraphic=nclob"};
const char* const kPostgres[] = {"smallint=int", "integer=int", "bigint=bigint", "serial=int", "bigserial=bigint",
                                 "decimal=decimal", "numeric=numeric", "real=real", "double=double", "char=nchar",
                                 "varchar=nvarchar", "character varying=nvarchar", "interval=varchar", "date=date",
                                 "time=time", "timestamp=timestamp", "timestamp without time zone=timestamp",
                                 "timestamp with time zone=timestamp", "boolean=bit", "bit=raw", "bit varying=raw",
                                 "xml=xml", "text=clob", "bytea=blob", "cidr=varchar", "inet=varchar",
                                 "macaddr=varchar"};
// SQLite integers can take eight bytes, so integer and int both widen to bigint.
const char* const kSqlite[] = {"integer=bigint", "int=bigint", "tinyint=int", "numeric=numeric", "real=real",
                               "float =float", "decimal =decimal", "nvarchar=nvarchar", "nchar=nchar",
                               "varchar=varchar", "char=char", "date=date", "datetime=datetime", "text=clob",
                               "ntext=nclob", "clob=clob", "blob=blob", "boolean=bit", "bit=bit"};

// Each item needs an '=', and the text is cut at the first one: "date=datetime" adds date with the
// value datetime. Without one, the whole text would become both name and value.
template <size_t N>
void Fill(TNamedValues& l, const char* const (&items)[N]) {
    for (const char* s : items) {
        std::string t(s);
        size_t eq = t.find('=');
        l.Add(t.substr(0, eq), t.substr(eq + 1));
    }
}

}  // namespace

// The slot numbers are the kind indexes that KindIndex returns, so a list filled into another slot
// would translate the wrong database's types.
TDBFieldTypeMap::TDBFieldTypeMap() {
    Fill(FToCommon[0], kAccess);
    Fill(FToCommon[1], kMssql);
    Fill(FToCommon[2], kOracle);
    Fill(FToCommon[3], kMysql);
    Fill(FToCommon[4], kDb2);
    Fill(FToCommon[5], kPostgres);
    Fill(FToCommon[6], kSqlite);
    Fill(FToCommon[7], kSqlite);  // dbf has the same list
    // Turns the table on its side: kFromCommon has a row per common type, while FFromCommon needs
    // one lookup list per kind. For k = 2 and c = 2 it adds varchar with the value varchar2.
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 23; ++c) FFromCommon[k].Add(kCommon[c], kFromCommon[c][k]);
}

// Defined here because the header only declares TDBHelper, and the unique_ptr needs the complete
// type to delete it.
TDBFieldTypeMap::~TDBFieldTypeMap() = default;

void TDBFieldTypeMap::SetSourceKind(const std::string& kind) {
    FSourceKind = kind;
    FSourceKey = KeyOf(kind);
    int k = KindIndex(FSourceKey);
    if (k >= 0) FSource = k;
}

void TDBFieldTypeMap::SetDestKind(const std::string& kind) {
    FDestKind = kind;
    FDestKey = KeyOf(kind);
    int k = KindIndex(FDestKey);
    if (k >= 0) FDest = k;
    // The old helper goes first, so if the factory throws, no helper of the former kind is left;
    // ConvertTypeList copes with a null one.
    FHelper.reset();
    FHelper = TDBObjectFactory::NewDBHelper(kind);
}

std::string TDBFieldTypeMap::BaseTypeName(const std::string& type) {
    std::string t = LowerCase(TrimSpace(type));
    // A "(max)" is part of the name and stays, while a length or precision is cut: "Decimal(10,2)"
    // gives "decimal", but "NVARCHAR(MAX)" gives "nvarchar(max)".
    if (t.find("(max)") == std::string::npos) {
        size_t p = t.find('(');
        if (p != std::string::npos) t.resize(p);
    }
    return t;
}

// Repairs texts that cannot be used as they stand in a create statement of the same kind, mainly
// empty length or precision brackets. Texts that match no case come back unchanged.
std::string TDBFieldTypeMap::SameKindFix(const std::string& t) const {
    std::string out = t;
    auto replaceAll = [&](const std::string& from, const std::string& to) {
        // Moving on by the length of the new text keeps the search from looking again inside what
        // it has just inserted.
        for (size_t p = 0; (p = out.find(from, p)) != std::string::npos; p += to.size()) out.replace(p, from.size(), to);
    };
    if (FDestKey == "mysql") {
        if (out.find("enum") != std::string::npos) replaceAll("enum", "varchar");
    } else if (FDestKey == "mssql" && FServerMajor <= 8) {
        const std::string u = UpperCase(out);
        if (u == "VARCHAR(MAX)") out = "TEXT";
        else if (u == "NVARCHAR(MAX)") out = "NTEXT";
        else if (u == "VARBINARY(MAX)") out = "IMAGE";
    } else if (FDestKey == "oracle") {
        if (out == "number(,)") out = "number";
    } else if (FDestKey == "postgres") {
        if (out == "numeric(,)") out = "numeric";
        else if (out == "character varying()") out = "character varying(255)";
        else if (out == "character") out = "character(255)";
    }
    return out;
}

TNamedValues TDBFieldTypeMap::ConvertTypeList(const TNamedValues& types) const {
    TNamedValues out;
    // Compares the kinds as they were given, not their keys. The helper's AdjustFieldTypes runs
    // only on the converting path, after all types are in the list, because it may rewrite the
    // list as a whole.
    if (FSourceKind != FDestKind) {
        for (const auto& [name, type] : types.Items()) out.SetValue(name, ConvertType(type));
        if (FHelper) FHelper->AdjustFieldTypes(out);
    } else {
        for (const auto& [name, type] : types.Items()) out.Add(name, SameKindFix(type));
    }
    return out;
}

// Gives bare character types a length and swaps lengths above the destination's limit for a large
// type. It expects destination type names, so it runs after the lookup in ConvertType.
std::string TDBFieldTypeMap::AdjustTypeLength(const std::string& t) const {
    if (t == "varchar" || t == "varchar2" || t == "nvarchar" || t == "nvarchar2" || t == "char" || t == "nchar")
        return t + "(255)";
    long n = 0;
    const bool sized = IsSizedVarcharType(t);
    if (sized) {
        size_t open = t.find('('), close = t.find(')', open);
        std::string inside = close == std::string::npos ? t.substr(open + 1) : t.substr(open + 1, close - open - 1);
        char* end = nullptr;
        n = std::strtol(inside.c_str(), &end, 10);
        bool isInt = !inside.empty() && end == inside.c_str() + inside.size();
        // A length that is neither a whole number nor MAX becomes 255, so "varchar()" turns into
        // "varchar(255)".
        if (!isInt && UpperCase(inside) != "MAX") return t.substr(0, open) + "(255)";
        // With MAX, n stays 0, so none of the limits below applies and the type passes through.
        if (!isInt) n = 0;
    }
    if (FDestKey == "access") {
        if (t.find("numeric") != std::string::npos) return "numeric";
        if (sized && n > 255) return "longchar";
    } else if (FDestKey == "db2") {
        if (sized && n > 4000) return "clob";
    } else if (FDestKey == "mssql") {
        // The limit itself still fits: varchar(4000) stays, while varchar(4001) becomes
        // varchar(MAX).
        if (sized && n > 4000) return BaseTypeName(t) + "(MAX)";
    } else if (FDestKey == "mysql") {
        if (sized && n > 21845) return "text";
    } else if (FDestKey == "oracle") {
        if (sized && n > 2000) return t.find("nvarchar2") != std::string::npos ? "nclob" : "clob";
    } else if (FDestKey == "postgres") {
        // Drops a length carried over from the source: varbinary(50) from mssql arrives here as
        // "bytea(50)", and PostgreSQL accepts no length on bytea.
        if (t.find("bytea") != std::string::npos) return "bytea";
    }
    return t;
}

std::string TDBFieldTypeMap::ConvertType(const std::string& t) const {
    if (FSource < 0 || FDest < 0) return {};
    const std::string base = BaseTypeName(t);
    std::string suffix;
    // An empty base would be found at position 0 and make the whole text the suffix, so it is
    // ruled out first.
    size_t at = base.empty() ? std::string::npos : t.find(base);
    if (at != std::string::npos) suffix = t.substr(at + base.size());
    const TNamedValues& to = FToCommon[FSource];
    std::string common;
    if (!to.Contains(base)) {
        // An unlisted type is carried as text but keeps its suffix, so "foo(20)" becomes
        // varchar(20) for a mysql destination.
        common = "other";
    } else if (FSourceKey == "postgres" && t == "numeric(,)") {
        common = "numeric";
        suffix.clear();
    } else if (FSourceKey == "mssql" && t == "decimal(18,0)") {
        // Eighteen digits without decimals fit a 64-bit integer. The suffix has to go too, or the
        // result would read "bigint(18,0)".
        common = "bigint";
        suffix.clear();
    } else if (FSourceKey == "sqlite" && t.find("varchar") != std::string::npos) {
        size_t open = suffix.find('('), close = suffix.find(')');
        long n = 0;
        if (open != std::string::npos && close != std::string::npos && close > open)
            n = std::strtol(suffix.substr(open + 1, close - open - 1).c_str(), nullptr, 10);
        // Also covers nvarchar, as the test looks for "varchar" anywhere in the text. For mysql,
        // varchar(300) becomes longtext, while varchar(255) keeps its type and length.
        if (n > 255) {
            common = "clob";
            suffix.clear();
        }
    } else if (FSourceKey == "oracle" && base == "number" &&
               (suffix.find(",0") != std::string::npos || suffix == "(,)")) {
        // Whole numbers and those without precision land here: number(10,0) becomes bigint, while
        // number(10,2) goes on to decimal with its suffix.
        common = "bigint";
        suffix.clear();
    } else if (FSourceKey == "oracle" && base == "timestamp") {
        common = to.Value(base);
        // Without this, the fractional digits of timestamp(6) would be appended to the
        // destination's name, giving "datetime(6)" for mssql.
        suffix.clear();
    } else {
        common = to.Value(base);
    }
    const TNamedValues& from = FFromCommon[FDest];
    std::string result = from.Value(common);
    if (result.empty()) result = from.Value("other");
    if (suffix == "(,)") suffix.clear();
    else if (suffix == "(0)") suffix = "(255)";
    // The source's length or precision is put behind the new name before the limits are checked:
    // decimal(10,2) from mssql becomes number(10,2) for oracle.
    result = AdjustTypeLength(TrimSpace(result + suffix));
    TLogger* log = TLog::GetLogger("Global");
    log->Info("TDBFieldTypeMap.ConvertType: " + FSourceKind + " " + t + " => " + FDestKind + " " + result);
    // Servers up to major version 8 have no (MAX) types, so this comes last, when AdjustTypeLength
    // may just have produced one.
    if (FDestKey == "mssql" && FServerMajor <= 8) {
        const std::string u = UpperCase(result);
        if (u == "VARCHAR(MAX)") result = "TEXT";
        else if (u == "NVARCHAR(MAX)") result = "NTEXT";
        else if (result == "VARBINARY(MAX)") result = "IMAGE";
        log->Info("For SQL Server version : " + std::to_string(FServerMajor) + " => " + result);
    }
    return result;
}
