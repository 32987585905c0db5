// Answers the field map's date questions from the destination table.
#pragma once

#include "engine/UDateFormatMatcher.h"

class TTableStruct;

class TTableDateFormatMatcher : public TDateFormatMatcher {
    SL2_CLASS(TTableDateFormatMatcher)
    explicit TTableDateFormatMatcher(TTableStruct* tableStruct = nullptr) : TableStruct(tableStruct) {}
    TDateFormatParser* GetParser() const override;
    bool IsEnabled() const override { return true; }
    bool IsDateField(const std::string& name) const override;

    TTableStruct* TableStruct; // the owner's; not owned
};
