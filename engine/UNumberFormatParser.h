// Turns the text of a numeric cell, as the sheet shows it, back into a plain
// number text: thousands and decimal separators, signs, accounting brackets,
// dollar amounts, yes/no words, hexadecimal and NumberInt(...) wrappers.
#pragma once

#include <string>
#include <string_view>

// The form of a number text. The names are written to the log as they stand.
enum TNumberFormat {
    nfUndefined,  // not yet detected; never returned by detection
    nfNethedland, // decimal comma (thousands dots), or a trailing minus sign
    nfBoolean,    // a yes/no word
    nfHex,        // hexadecimal digits with at least one letter
    nfDollar,     // an amount that starts with a dollar sign
    nfNumberInt,  // NumberInt( ... )
    nfNumberLong, // NumberLong( ... )
    nfNormal      // anything else
};

// "nfNethedland" etc.
const char* NumberFormatName(TNumberFormat form);

// What a destination column remembers about its numbers. Every value is
// classified on its own; the memory only decides a value that is ambiguous by
// itself ("1,234": thousands group or three decimals?) and makes a column whose
// first value is hexadecimal read "1E5" as hexadecimal; a value of decimal
// digits alone is always read as a decimal number, and a text of hexadecimal
// digits is a number only in a hexadecimal column.
struct TNumberColumnForm {
    TNumberFormat Form = nfUndefined; // form of the first value (the one the caller logs)
    char Decimal = 0;                 // decimal separator first shown unambiguously; 0 until then
    bool ShownComma = false;          // some value showed "," as its decimal separator
    bool ShownDot = false;            // some value showed "." as its decimal separator
};

class TNumberFormatParser {
public:
    // Records the decimal separator of the format settings in force.
    TNumberFormatParser();
    explicit TNumberFormatParser(char systemDecimalSeparator) : FDecimal(systemDecimalSeparator) {}

    // The form of one text by itself.
    TNumberFormat DetectNumberFormat(std::string_view text) const;

    // The text as a plain number. Target "DB" gives "." as the decimal
    // separator (for binding); any other target gives the system's separator
    // (for the system's own number conversion). An ambiguous value (a lone ","
    // or "." followed by three digits) reads as the system reads it; where the
    // column has shown the other decimal separator (nfNethedland: ",") it
    // raises with both readings, since either guess may be a wrong number.
    // Letters read as hexadecimal only in a column whose form is nfHex or
    // still nfUndefined. A text that is no number in any form comes back
    // trimmed and otherwise unchanged, so the destination rejects it instead
    // of receiving a different number. Raises for a hexadecimal number beyond
    // 64 bits.
    std::string ConvertNumberText(std::string_view text, TNumberFormat columnForm, const std::string& target) const;

    // The same with the column's full memory; fills column.Form on the first
    // value, column.Decimal on the first value that shows its separator, and
    // the Shown flags on every value that shows one.
    std::string ConvertNumberText(std::string_view text, TNumberColumnForm& column, const std::string& target) const;

    char SystemDecimalSeparator() const { return FDecimal; }

private:
    struct TResult {
        TNumberFormat Form = nfNormal;
        bool IsNumber = false;  // Text is a plain number with "." as decimal separator
        char ShownDecimal = 0;  // decimal separator the text settles by itself
        std::string Text;       // the plain number, or the cleaned input when not a number
    };
    // Where a text of hexadecimal digits reads as hexadecimal: None, only as
    // the first value of a column (which then is a hexadecimal column), or
    // in a hexadecimal column, where "1E5" is hexadecimal too.
    enum class THexReading { None, FirstValue, Column };
    // otherShown: the decimal separator other than the system's, when the
    // column has shown it (an ambiguous value is then refused); else 0.
    TResult Analyse(std::string_view text, char otherShown, THexReading hex) const;
    bool ParsePlain(std::string_view core, char otherShown, TResult& result) const;
    std::string Finish(TResult&& result, const std::string& target) const;

    char FDecimal;
};
