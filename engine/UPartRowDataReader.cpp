/*
 * Counts the rows of a window starting at one-based StartRow: with 10 inner rows, StartRow 4 and
 * MaxRows 5, 7 is cut to 5.
 */
#include "engine/UPartRowDataReader.h"

#include <algorithm>

int64_t TPartRowDataReader::LastRowWithValues()
{
    const int64_t last = Inner->LastRowWithValues() - (StartRow - 1);
    return std::max<int64_t>(0, std::min(last, GetRowCount()));
}

int64_t TPartRowDataReader::GetRowCount()
{
    int64_t count = Inner->GetRowCount() - (StartRow - 1);
    if (count > MaxRows)
        count = MaxRows;
    if (count < 0)
        count = 0;
    return count;
}
