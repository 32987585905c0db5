// The recent SQL files of the SQL window ("SqlFileList" in the settings).
#pragma once

#include "engine/UMruList.h"

#include <string>
#include <vector>

class TSqlMruList {
public:
    static constexpr const char* Key = "Software\\Tarnwick\\Sheetlane2\\SqlFileList";
    TSqlMruList();
    // Activates the list and puts the file at its top.
    void AddFile(const std::string& fileName);
    std::vector<std::string> Files() const { return FList.GetItems(); }

private:
    TMruList FList;
};
