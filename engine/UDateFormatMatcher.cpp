#include "engine/UDateFormatMatcher.h"

std::string TDateFormatMatcher::DetectMask(int column, const std::vector<std::vector<std::string>>& sampleRows) {
    if (!GetParser()) return {};
    return {};
}

std::string TDateFormatMatcher::DetectFieldDateFormat(const std::string& name, int column,
                                                      const std::vector<std::vector<std::string>>& sampleRows) {
    if (!IsEnabled() || !IsDateField(name) || !GetParser()) return {};
    return DetectMask(column, sampleRows);
}

std::vector<std::string> TDateFormatMatcher::GetFormatList() const {
    if (!GetParser()) return {};
    return {};
}
