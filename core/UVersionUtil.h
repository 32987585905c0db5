// Version texts. Only the program's own executable carries a version here (from the
// build); every other file gives the "no version" text.
#pragma once

#include <string>

// "major.minor.release.build" for the running program's executable; "x.x.x.x" for any
// other file.
std::string GetFileVersionString(const std::string& fileName);
// Major, minor and release are the first three dot-separated parts, build is what
// follows the third dot; "x" for each empty part.
void SplitVersionString(const std::string& version, std::string& major, std::string& minor, std::string& release,
                        std::string& build);
std::string GetFileVersionMajorMinor(const std::string& fileName);
std::string GetFileVersionMajor(const std::string& fileName);
// The program's own version, "3.5.1.<build>".
std::string GetProgramVersionString();
