// Connection strings of the Office data provider, by the file's extension.
#pragma once

#include <string>

std::string BuildExcelConnectionString(const std::string& fileName);
// The ODBC driver that stands in for the provider a connection string names.
std::string ExcelOdbcDriverName(const std::string& connectionString);
