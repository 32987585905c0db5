// formshot's forms of the main area: the main window logged off and logged on,
// the logon form, the create-table dialog and its SQL view, the database
// information and the about box. The logged-on pictures use the database that
// SL2_SHOT_DSN (an ODBC data source) and SL2_SHOT_USER name.
#pragma once

void RegisterMainFormShots();
