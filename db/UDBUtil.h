// Database kind names, role class names and the small utilities that the
// database layer and the engine share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/UFieldType.h"

class TUniConnection;
class TUniField;

// "postgres" -> "Postgres", "sql server" -> "MsSql", "mysql" -> "Mysql",
// "sqlite" -> "Sqlite", "dbf" -> "DBF" (tested in this order on the
// lower-cased text, "contains"); anything else unchanged ("DB2" stays "DB2").
std::string NormalizeProviderName(std::string_view kind);
// "MsSql" -> "SQL Server", "Mysql" -> "MySQL", "Postgres" -> "PostgreSQL",
// "Sqlite" -> "SQLite"; anything else unchanged (exact, case-sensitive).
std::string ProviderDisplayName(std::string_view kind);
// "My" -> "Mysql", "Ora" -> "Oracle", "PG" -> "Postgres", "Sql" -> "MsSql",
// "Mdb" -> "Access"; anything else unchanged (exact, case-sensitive).
std::string ShortDBKindToKind(std::string_view shortKind);
// "U" + kind + role + ".T" + kind + role, kind normalised but keeping its case.
std::string BuildProviderClassName(std::string_view kind, std::string_view role);
// The provider component's qualified name: "DB2" -> "DB2UniProvider.TDB2UniProvider".
std::string BuildProviderComponentClassName(std::string_view kind);

// A result field as text: dates "yyyy-mm-dd", times "hh:nn:ss", date-times
// "yyyy-mm-dd hh:nn:ss", time stamps with their fraction; others their text.
std::string FieldValueToText(const TUniField& field);

// The text contains "varchar", "(" and ")" (case-sensitive).
bool IsSizedVarcharType(std::string_view typeText);
// Exactly "null" or "(null)".
bool IsNullWord(std::string_view text);
// Empty, "-", "--", or "N/A" in any case.
bool IsEmptyValueText(std::string_view text);
// A plain decimal number as SQL accepts it unquoted: [+-] digits [. digits] with at
// least one digit, then an optional exponent e[+-]digits; no blanks.
bool IsPlainNumber(std::string_view text);

// The parameter name of a field: special characters become "_", line breaks
// go, the part before a "/" is kept, "p_" in front, at most 28 characters,
// then "_0" ("Order Date" -> "p_Order_Date_0").
std::string MakeParamName(std::string_view fieldName);
// The name cut to maximum - width characters + "_" + a counter of width - 1
// digits; the counter continues a "_n" suffix that a full-length name has.
std::string MakeNumberedName(std::string_view name, int maximum, int width);
// Each item with one pair of surrounding quote characters removed and doubled
// quotes inside undoubled.
void DequoteAll(std::vector<std::string>& list, char quote);

// user@server:port:database with the empty parts left out.
std::string ConnectionDisplayText(const TUniConnection& connection);
// Closes and reopens a connection of provider "DBF"; others are left alone.
void ReopenIfDbf(TUniConnection& connection);
