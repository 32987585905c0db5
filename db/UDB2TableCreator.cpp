/*
 * Supplies the DB2 side of table creation: the types on offer, the large-object types, upper-case
 * names and the DEFAULT clause of a column. The clause depends on the column's type text first and
 * on the default's own text second.
 */
#include "db/UDB2TableCreator.h"

#include "core/UStringUtil.h"

#include <cctype>

#include "db/UDB2DBHelper.h"
#include "db/UDBUtil.h"

namespace {

bool IsNumericType(const std::string& type) {
    std::string t = LowerCase(type);
    // The size is cut off before comparing: "DECIMAL (18, 2)" becomes "decimal " here and
    // "decimal" once the blank is gone.
    t = t.substr(0, t.find('('));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    static const char* const names[] = {"smallint", "integer", "int", "bigint", "decimal", "numeric", "dec",
                                        "real", "double", "float", "decfloat"};
    for (const char* n : names)
        if (t == n) return true;
    return false;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        // Doubling the quote keeps it inside the literal: O'Neil becomes 'O''Neil'.
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

}  // namespace

std::unique_ptr<TDBHelper> TDB2TableCreator::CreateHelper() const { return std::make_unique<TDB2DBHelper>(); }

void TDB2TableCreator::FillTypeNames() {
    FTypeNames = {"smallint", "integer", "bigint", "decimal(18, 2)", "real", "double", "char(254)", "varchar(255)",
                  "graphic(127)", "vargraphic(1024)", "date", "time", "timestamp", "blob", "clob", "nclob",
                  "dbclob", "long varchar", "long vargraphic"};
    FDefaultFieldType = "varchar(255)";
}

void TDB2TableCreator::FillLobTypes() { FLobTypes = {"blob", "clob", "dbclob", "long varchar", "long vargraphic"}; }

std::string TDB2TableCreator::TransformName(const std::string& name) const {
    return UpperCase(name);
}

std::string TDB2TableCreator::GetDefaultClause() const {
    const std::string& type = FieldInfo.TypeText;
    const std::string& def = FieldInfo.DefaultValue;
    if (type == "timestamp") return " DEFAULT CURRENT_TIMESTAMP ";
    // A truth value in either letter case becomes the number a smallint can hold; other defaults
    // go on to the number test below.
    if (type == "smallint") {
        if (LowerCase(def) == "false") return " DEFAULT 0 ";
        if (LowerCase(def) == "true") return " DEFAULT 1 ";
    }
    // A number goes in as a number for numeric columns; anything else is a
    // literal, so a quote in the default can neither break nor extend the
    // statement.
    if (IsNumericType(type) && IsPlainNumber(def)) return " DEFAULT " + def + " ";
    // The column decides as much as the text: 5 goes in as 5 for an integer column but as '5' for
    // a varchar one.
    return " DEFAULT " + Quoted(def) + " ";
}
