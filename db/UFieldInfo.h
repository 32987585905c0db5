// One column as the table creator writes it.
#pragma once

#include <string>

struct TFieldInfo {
    std::string Name;
    std::string TypeText;
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
    std::string DefaultValue;
};
