#include "engine/UPartRowDataReader.h"

int64_t TPartRowDataReader::GetRowCount()
{
    int64_t count = Inner->GetRowCount() - (StartRow - 1);
    if (count > MaxRows)
        count = MaxRows;
    if (count < 0)
        count = 0;
    return count;
}
