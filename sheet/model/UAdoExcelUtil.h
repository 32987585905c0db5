// Connection strings of the Office data provider, by the file's extension.
#pragma once

#include <string>

std::string BuildExcelConnectionString(const std::string& fileName);
// The ODBC driver that stands in for the provider a connection string names.
std::string ExcelOdbcDriverName(const std::string& connectionString);
// The ODBC connection string for a provider connection string: the driver,
// the workbook, the first row read as data (HDR=NO) and read-only access.
std::string ExcelOdbcConnectionString(const std::string& connectionString, const std::string& fileName);
