/*
 * Passes both questions to the bound table struct; without one, answers null and false.
 */
#include "db/UTableDateFormatMatcher.h"

#include "db/UTableStruct.h"

TDateFormatParser* TTableDateFormatMatcher::GetParser() const
{
    return TableStruct ? &TableStruct->DateParser() : nullptr;
}

bool TTableDateFormatMatcher::IsDateField(const std::string& name) const
{
    return TableStruct && TableStruct->IsDateField(name);
}
