// Tests register the same workbook readers as the program's start-up.
#pragma once

#include "app/UWorkbookReaders.h"

inline void RegisterXlsxBookReader() { RegisterWorkbookReaders(); }
