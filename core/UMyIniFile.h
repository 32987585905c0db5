// The INI class every session file and option section is read and written with.
#pragma once

#include "platform/UIniFile.h"

// Values may be long (a sheet list or a field map runs to hundreds of thousands of
// characters); they are read whole.
class TMyIniFile : public TIniFile {
public:
    // Longest value the stored files were written with; longer values are still read whole.
    static constexpr size_t MaxValueChars = 307200;
    explicit TMyIniFile(std::string fileName) : TIniFile(std::move(fileName)) {}
};
