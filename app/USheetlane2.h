// The application object of this program (the top of the class chain).
#pragma once

#include "app/USheetlane.h"

class TSheetlane2 : public TSheetlane {
public:
    // The singleton, created and initialised on first use. A start-up failure
    // has been shown with the error report; it is raised again.
    static TSheetlane2* Instance();
    // Frees the singleton (after its run).
    static void FreeInstance();
};
