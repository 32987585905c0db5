// The session file loader: the input is a whole session file, loaded as the
// command line loads one (every part of the session, not only the INI
// layer). The loader takes a file name, so the input goes to a private file.
#include "app/UStartup.h"
#include "engine/UTaskSession.h"
#include "engine/USheetlaneSessionObjectFactory.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = [] {
        RegisterStartupClasses();
        std::string dir = (std::filesystem::temp_directory_path() / "sl2fuzzXXXXXX").string();
        if (!mkdtemp(dir.data()))
            std::abort();
        return dir + "/input.xlf";
    }();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        TSheetlaneSessionObjectFactory factory;
        std::unique_ptr<TTaskSession> session = factory.LoadSession(file);
        if (session)
            (void)session->GetDescription();
    } catch (const std::exception&) {
    }
    return 0;
}
