// A cell's value as the tool converted it for one table field, and the SQL
// literal of that value. The SQL creator converts every cell text once
// (TSqlCreator::ConvertValue); the database writer binds the result and the
// statements with literals (the SQL file, the values-array and simple-upsert
// strategies) write AppendSqlLiteral of it, so that both roads land the same
// value or refuse the same row, and no cell's raw text reaches a typed field
// of an SQL file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What a field takes, decided once per statement from its type.
enum class TValueClass : uint8_t {
    Text,     // CHAR, VARCHAR, GRAPHIC and the like: the text as it stands
    Lob,      // CLOB, BLOB and the like: the text as it stands
    Boolean,  // BOOLEAN, also where the driver reports it as a text
    SmallInt, // SMALLINT: whole numbers of 16 bits
    Integer,  // INTEGER: whole numbers of 32 bits
    BigInt,   // BIGINT: whole numbers of 64 bits
    Decimal,  // DECIMAL, NUMERIC, DECFLOAT: the exact number
    Double,   // DOUBLE, FLOAT
    Real,     // REAL: a double rounded to single precision
    Number,   // a number field of no known type (an SQL file written without a table): the exact number
    Date,     // DATE, TIME, TIMESTAMP
};

struct TFieldValue {
    enum TKind : uint8_t {
        Null,
        Boolean,  // Bool
        Integer,  // Int, and Str: its decimal digits
        Decimal,  // Str: the exact plain number ("-1234.5"), no exponent
        Float,    // Dbl, and Str: its shortest text that reads back as Dbl
        Text,     // Str: the text as it stands
        Date,     // Str: the text the field's date expression reads
        DateExpr, // Str: an expression that stands for the field's whole date expression (a held date)
    };
    TKind Kind = Null;
    bool Bool = false;
    int64_t Int = 0;
    double Dbl = 0;
    std::string_view Str;
};

// Appends the SQL literal of `value` in the one form DB2 reads (and so does
// the test server): null, TRUE or FALSE, the number's digits (a decimal of
// more than 31 digits cast from its exponent form, CAST('1E300' AS DECFLOAT)),
// a quoted text with every
// quote doubled; a DateExpr as it is.
void AppendSqlLiteral(std::string& out, const TFieldValue& value);
std::string SqlLiteral(const TFieldValue& value);
// A plain decimal number ("-1234.5") as a message shows it: as it is, or in
// exponent form ("1E5000") past the 31 digits of a decimal constant, where
// every digit would fill a line of the log.
std::string ShownDecimal(std::string_view plain);
