/*
 * Finds a column's date mask from sample rows with the owner's parser and returns it as that
 * parser translates it, or empty where no mask is to be used.
 */
#include "engine/UFileDateFormatMatcher.h"

#include "engine/UDateFormatParser.h"
#include "engine/UFileExportOptions.h"

TDateFormatParser* TFileDateFormatMatcher::GetParser() const { return Owner ? &Owner->DateParser() : nullptr; }

std::string TFileDateFormatMatcher::DetectMask(int column, const std::vector<std::vector<std::string>>& sampleRows) {
    TDateFormatParser* parser = GetParser();
    if (!parser) return {};
    const std::string mask = parser->DetectFromSampleRaw(sampleRows, column);
    std::string upper = mask;
    // Folds ASCII letters alone, so the result does not depend on the locale.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "CANNOT DETECT" || upper.find("EXCEL") != std::string::npos || mask == "yyyymm") return {};
    return parser->TranslateMask(mask);
}
