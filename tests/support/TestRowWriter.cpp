/*
 * Carries a row from Current through Pending to Committed, raising any scripted text as
 * std::runtime_error on the way.
 */
#include "TestRowWriter.h"

#include <stdexcept>

void TTestRowWriter::BeforeWork()
{
    ++BeforeWorkCount;
    // Throws before the clear, so a failed start leaves Pending as it was.
    if (!FailBeforeWork.empty())
        throw std::runtime_error(FailBeforeWork);
    Pending.clear();
}

void TTestRowWriter::AfterWork()
{
    ++AfterWorkCount;
    if (!FailAfterWork.empty()) {
        Pending.clear();
        throw std::runtime_error(FailAfterWork);
    }
    Committed.insert(Committed.end(), Pending.begin(), Pending.end());
    Pending.clear();
}

void TTestRowWriter::SetValue(int column, std::string_view value)
{
    if (RejectValue) {
        std::string why = RejectValue(column, value);
        if (!why.empty())
            throw std::runtime_error(why);
    }
    // Values land in call order; column goes no further than RejectValue.
    Current.emplace_back(value);
}

void TTestRowWriter::Write()
{
    if (RejectRow) {
        std::string why = RejectRow(Current);
        if (!why.empty())
            throw std::runtime_error(why);
    }
    Pending.push_back(Current);
}
