// Date-mask questions of a file destination: every field may take a date, and
// a column's mask is the one its sample values show, if any.
#pragma once

#include "engine/UDateFormatMatcher.h"

class TFileExportOptions;

class TFileDateFormatMatcher : public TDateFormatMatcher {
    SL2_CLASS(TFileDateFormatMatcher)
    explicit TFileDateFormatMatcher(TFileExportOptions* owner) : Owner(owner) {}
    TDateFormatParser* GetParser() const override;
    bool IsEnabled() const override { return true; }
    bool IsDateField(const std::string&) const override { return true; }
    // The dialect's form of the column's mask; empty when none is found, for
    // serial numbers and for "yyyymm" (six digits are more often numbers).
    std::string DetectMask(int column, const std::vector<std::vector<std::string>>& sampleRows) override;

    TFileExportOptions* Owner; // not owned
};
