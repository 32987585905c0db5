#include "sheet/model/XLSRange5.h"
