#include "ui/wizard/UFileExportController.h"
