/*
 * Supplies the web site's addresses, starting from the defaults in TWebSite and replacing those
 * that the "Web" section of config.ini sets.
 */
#include "ui/notify/UWebSite.h"

#include "core/UMyIniFile.h"
#include "core/USystemUtil.h"

#include <filesystem>

TWebSite TWebSite::Load() {
    TWebSite site;
    try {
        const std::string config = GetAppDataSubfolder("Sheetlane2") + "config.ini";
        // With an error code the file test reports failure as false instead of throwing.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(config, ec)) return site;
        TMyIniFile ini(config);
        site.Base = ini.ReadString("Web", "Base", site.Base);
        site.HomePage = ini.ReadString("Web", "HomePage", site.HomePage);
        site.Support = ini.ReadString("Web", "Support", site.Support);
    } catch (const std::exception&) {
        // An unreadable settings folder leaves the defaults.
    }
    return site;
}

std::string TWebSite::Url(const std::string& path) const {
    // Joins with exactly one slash, however many end the base or start the path.
    std::string base = Base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    size_t start = 0;
    while (start < path.size() && path[start] == '/') ++start;
    return base + "/" + path.substr(start);
}
