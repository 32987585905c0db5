// Elapsed-time texts, remaining-time estimates and date placeholders in file names.
#pragma once

#include <string>

// "hh:mm:ss" (hours may have more digits) of a duration, rounded to whole seconds
// first, so 59,600 ms gives "00:01:00" and never "00:00:60".
std::string MillisecondsToHms(double milliseconds);
// elapsed / (done / total) - elapsed; 0 when done or total is 0.
double EstimateRemainingMs(int done, int total, double elapsedMs);
// Replaces #yyyy#, #mm#, #dd#, #hh#, #mi#, #ss# (ignoring case) by the current local
// date and time, read once (while a TRunMoment lives, by its moment); a text
// without '#' is returned unchanged.
std::string ReplaceDatePlaceholders(const std::string& text);

// While one lives (in this process), ReplaceDatePlaceholders fills every name
// with the moment the first of them was made: a run checks and locks its
// outputs by their filled names before it logs on and reads, and must then
// write the files it locked, not the names of a later second.
class TRunMoment {
public:
    TRunMoment();
    ~TRunMoment();
    TRunMoment(const TRunMoment&) = delete;
    TRunMoment& operator=(const TRunMoment&) = delete;
};
// The text as a glob pattern (fnmatch, with escapes) that matches every
// name ReplaceDatePlaceholders has made or will make of it: each placeholder
// becomes its count of digits, the text's own glob characters are escaped.
std::string DatePlaceholderPattern(const std::string& text);
