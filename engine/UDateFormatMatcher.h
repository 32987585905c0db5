// Answers a destination part's questions about date fields: whether a field
// takes a date and which date mask fits a column of sample rows.
#pragma once

#include "engine/URttiUtil.h"

#include <string>
#include <vector>

class TDateFormatParser;

class TDateFormatMatcher : public TObject {
    SL2_CLASS(TDateFormatMatcher)
    virtual TDateFormatParser* GetParser() const { return Parser; }
    // The parser's mask for the column over the sample rows.
    virtual std::string DetectMask(int column, const std::vector<std::vector<std::string>>& sampleRows);
    virtual bool IsEnabled() const { return false; }
    virtual bool IsDateField(const std::string& name) const { return false; }

    // Empty unless detection is enabled, the field is a date field and a parser is set.
    std::string DetectFieldDateFormat(const std::string& name, int column,
                                      const std::vector<std::vector<std::string>>& sampleRows);
    // "Auto Detect" and every mask the parser offers; empty without a parser.
    std::vector<std::string> GetFormatList() const;

    TDateFormatParser* Parser = nullptr; // not owned
};
