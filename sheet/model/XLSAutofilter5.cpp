#include "sheet/model/XLSAutofilter5.h"
