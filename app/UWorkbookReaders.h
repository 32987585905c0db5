// Binds the file readers to the workbook component's reader seam. The
// component lives below the readers, so it cannot name them; the program's
// start-up, the developer tools and the tests call this one registration.
#pragma once

#include <string>

// Registers the xlsx package reader, the BIFF reader (compound files and bare
// BIFF streams) and the ODBC access that stands in for the Office data provider.
void RegisterWorkbookReaders();

// The ODBC driver manager lists a driver of exactly that name.
bool IsOdbcDriverRegistered(const std::string& driverName);
