// The wizard's forms for formshot, each filled as a user meets it while
// importing the bundled sample workbook.
#pragma once

void RegisterWizardFormShots();
