// The date-format parser of DB2: masks written as TIMESTAMP_FORMAT patterns.
#pragma once

#include "engine/UDateFormatParser.h"

class TDB2DateFormatParser : public TDateFormatParser {
    SL2_CLASS(TDB2DateFormatParser)
    // Local AM/PM and month names, ISODate wrapper, zone, "T" separator and
    // trailing "Z" removed, and separators mapped as in the pattern, so the
    // value fits the pattern.
    void CleanValue() override;
    // Runs of n lower-case "f" (n up to 12) become "FFn", then upper case.
    std::string TranslateMask(const std::string& mask) override;
    // The TIMESTAMP_FORMAT pattern of a session mask; every run of characters
    // that DB2 does not take as a separator (anything but letters, digits and
    // - . / , ' : ; blank) becomes one blank.
    std::string GetSqlMask(const std::string& mask, TFieldType fieldType) override;
    static std::string MapSeparators(std::string_view text);
};
