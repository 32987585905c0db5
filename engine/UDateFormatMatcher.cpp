/*
 * Passes date-mask questions to the parser that GetParser supplies and answers with empty results
 * when there is none.
 */
#include "engine/UDateFormatMatcher.h"

#include "engine/UDateFormatParser.h"

std::string TDateFormatMatcher::DetectMask(int column, const std::vector<std::vector<std::string>>& sampleRows) {
    TDateFormatParser* parser = GetParser();
    // An empty mask means no parser; a column without a detectable date still gets the parser's
    // default mask.
    return parser ? parser->DetectFromSample(sampleRows, column) : std::string();
}

std::string TDateFormatMatcher::DetectFieldDateFormat(const std::string& name, int column,
                                                      const std::vector<std::vector<std::string>>& sampleRows) {
    if (!IsEnabled() || !IsDateField(name) || !GetParser()) return {};
    return DetectMask(column, sampleRows);
}

std::vector<std::string> TDateFormatMatcher::GetFormatList() const {
    TDateFormatParser* parser = GetParser();
    return parser ? parser->GetFormatList() : std::vector<std::string>();
}
