/*
 * Supplies the fallback behaviour of a row source by routing optional calls to those a subclass
 * must implement: both alternative opens go to Open, filtered values to GetFieldValue, and the
 * last filled row to GetRowCount.
 */
#include "engine/UDataReader.h"


TDataReader::~TDataReader() = default;

int64_t TDataReader::GetRowNo() { return RowNo; }

std::string TDataReader::GetPositionText() { return " Row " + std::to_string(RowNo); }

bool TDataReader::GetHeader() { return Header; }

std::string TDataReader::GetDescription()
{
    return "DataReader class " + std::string(ClassName()) + "\r\n Desc: " + GetSourceDesc();
}

void TDataReader::OpenAlt() { Open(); }

void TDataReader::OpenFirst(int64_t /*maxRows*/) { Open(); }

std::string_view TDataReader::FilteredValue(int column) { return GetFieldValue(column); }

bool TDataReader::GetFieldDate(int /*column*/, TCellDate& /*date*/) { return false; }

bool TDataReader::IsPositioned() { return false; }


std::vector<TSourceWarning> TDataReader::GetLoadWarnings() { return {}; }

bool TDataReader::ColumnPastSource(int /*column*/) { return false; }

int64_t TDataReader::LastRowWithValues() { return GetRowCount(); }

bool TDataReader::SourceRowEmpty()
{
    // The scan stops at the first non-empty text; a row of a source without columns counts as
    // empty.
    const int n = GetFieldCount();
    for (int i = 0; i < n; ++i)
        if (!GetFieldValue(i).empty())
            return false;
    return true;
}
