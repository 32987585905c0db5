#include "db/UFieldValue.h"

void AppendSqlLiteral(std::string& out, const TFieldValue& value) {
    switch (value.Kind) {
    case TFieldValue::Null:
        out += "null";
        return;
    case TFieldValue::Boolean:
        // DB2's BOOLEAN constants; a server that reads 1 and 0 as integers
        // only (PostgreSQL) reads these too.
        out += value.Bool ? "TRUE" : "FALSE";
        return;
    case TFieldValue::Integer:
    case TFieldValue::Decimal:
    case TFieldValue::Float:
    case TFieldValue::DateExpr:
        out += value.Str;
        return;
    case TFieldValue::Text:
    case TFieldValue::Date:
        break;
    }
    out += '\'';
    for (char c : value.Str) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
}

std::string SqlLiteral(const TFieldValue& value) {
    std::string out;
    AppendSqlLiteral(out, value);
    return out;
}
