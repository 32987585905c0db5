// Binds the file readers to the workbook component's reader seam. The
// component lives below the readers, so it cannot name them; the program's
// start-up, the developer tools and the tests call this one registration.
#pragma once

#include <string>

// Registers the xlsx package reader (.xls content keeps failing with a clear
// "xls not supported yet" until a BIFF reader is registered here too) and the
// ODBC access that stands in for the Office data provider.
void RegisterWorkbookReaders();

// The ODBC driver manager lists a driver of exactly that name.
bool IsOdbcDriverRegistered(const std::string& driverName);
