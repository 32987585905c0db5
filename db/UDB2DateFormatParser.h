// The date-format parser of DB2: masks written as TIMESTAMP_FORMAT patterns.
#pragma once

#include "engine/UDateFormatParser.h"

class TDB2DateFormatParser : public TDateFormatParser {
    SL2_CLASS(TDB2DateFormatParser)
    // Local AM/PM and month names, ISODate wrapper, zone, "T" separator and
    // trailing "Z" removed, and separators mapped as in the pattern, so the
    // value fits the pattern.
    void CleanValue() override;
    // Runs of n letters "f" (n up to 12, either case) become "FFn", then
    // upper case; "ff" followed by a digit 1-9 stays the database's FFn.
    std::string TranslateMask(const std::string& mask) override;
    // The TIMESTAMP_FORMAT pattern of a session mask; every run of characters
    // that DB2 does not take as a separator (anything but letters, digits and
    // - . / , ' : ; blank) becomes one blank.
    std::string GetSqlMask(const std::string& mask, TFieldType fieldType) override;
    static std::string MapSeparators(std::string_view text);
};
