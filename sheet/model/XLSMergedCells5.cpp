#include "sheet/model/XLSMergedCells5.h"
