#include "sheet/model/XLSClipboard5.h"
