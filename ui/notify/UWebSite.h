// The maker's web site: section [Web] of "config.ini" in the per-user folder,
// keys "Base" (the address every page path is put after), "HomePage" and
// "Support". The defaults name no real host.
#pragma once

#include <string>

struct TWebSite {
    std::string Base = "http://www.sheetlane2.invalid/";
    std::string HomePage = "http://www.sheetlane2.invalid/";
    std::string Support = "mailto:support@sheetlane2.invalid";

    static TWebSite Load();
    // Base with exactly one "/" before the page path.
    std::string Url(const std::string& path) const;
};
