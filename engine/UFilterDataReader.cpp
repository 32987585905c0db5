/*
 * Describes the filter by its class name, then the wrapped reader.
 */
#include "engine/UFilterDataReader.h"

std::string TFilterDataReader::GetDescription()
{
    return "FilterDataReader class " + std::string(ClassName()) + "\r\n " + Inner->GetDescription();
}
