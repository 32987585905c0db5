// formshot's forms of the framework area: the main window, the wizard base, the
// error report and the browser window of its answer.
#pragma once

void RegisterFrameworkFormShots();
