// Makes the DB2 classes creatable by name. Called once at start-up, in this
// order, before anything asks the class registry for a DB2 role.
#pragma once

// Provider component, logon option, table creator, helper and dictionary
// (the logon form registers itself from the user interface).
void RegisterDB2DatabaseRoles();
// Reader, writer and date-format parser of the conversion; also lets the
// engine's source parts and file writers make and read table structures.
void RegisterDB2ConversionRoles();
// The per-user settings of "config.ini": the default field type of new
// columns and the fetch size of database readers.
void LoadDatabaseSettings();
