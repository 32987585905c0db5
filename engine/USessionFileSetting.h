// What a saved session of one convert type looks like on disk.
#pragma once

#include <string>

struct TSessionFileSetting {
    std::string MruSubKey;  // under "Software\Tarnwick\Sheetlane2\"
    std::string FileFilter; // "description (*.ext)|*.ext"
    std::string DefaultExt; // without the dot
    std::string Section;    // the INI section every part writes into
};
