// The DB2 CLI driver folder setting ("CLIDriverFolder" beside the saved DB2
// logons) and the ODBC driver library it names. The IBM CLI driver exports the
// ODBC API itself, so a DB2 connection loads it straight from that folder;
// without a folder the driver must be registered with unixODBC under
// "IBM DB2 ODBC DRIVER".
#pragma once

#include <string>

// The saved folder ("" when none; a missing value is created empty).
std::string LoadCLIDriverFolder();
// Saves the folder as typed and makes it the DB2 driver of this process.
void SaveCLIDriverFolder(const std::string& folder);
// The ODBC driver for a folder: its lib/libdb2o.so (or lib64/, or libdb2.so,
// whichever exists; a path to the library itself is taken as it is);
// "IBM DB2 ODBC DRIVER" for an empty folder.
std::string DB2DriverOfFolder(const std::string& folder);
