/*
 * Formats durations, estimates remaining time and fills date placeholders in names. One routine
 * does the placeholder replacement both for real names and for glob patterns, so the two agree on
 * what counts as a placeholder. A mutex-guarded depth and moment, shared by the whole process, let
 * nested TRunMoment objects hold the clock still for the names.
 */
#include "core/UTimeText.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

std::string MillisecondsToHms(double milliseconds)
{
    // NaN, infinite and negative durations show as zero; converting the first two to an integer
    // would be undefined.
    if (!std::isfinite(milliseconds) || milliseconds < 0)
        milliseconds = 0;
    // Round once, to whole seconds (ties to even), before splitting.
    double totalSeconds = std::nearbyint(milliseconds / 1000.0);
    // For example 3,725,400 ms rounds to 3725 s, which splits into 1 h, 2 min and 5 s: "01:02:05".
    long long secs = static_cast<long long>(totalSeconds);
    long long hours = secs / 3600;
    long long minutes = (secs % 3600) / 60;
    long long seconds = secs % 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld", hours, minutes, seconds);
    return buf;
}

double EstimateRemainingMs(int done, int total, double elapsedMs)
{
    if (done == 0 || total == 0)
        return 0;
    // With 25 of 100 done after 10,000 ms, the whole is put at 40,000 ms, leaving 30,000. The
    // casts prevent an integer division, which would give 0 here.
    return elapsedMs / (static_cast<double>(done) / static_cast<double>(total)) - elapsedMs;
}

namespace {

// The placeholders in the order they are filled, each by its value.
std::string FillPlaceholders(const std::string& text, const char* const values[6])
{
    // The order matters where two placeholders share a '#': in "#dd#mm#" the month is filled
    // first, and "#dd" then stays as plain text.
    static const char* const tokens[] = {"#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#"};
    std::string s = text;
    for (int k = 0; k < 6; ++k) {
        const char* token = tokens[k];
        size_t len = std::char_traits<char>::length(token);
        std::string out;
        size_t i = 0;
        while (i < s.size()) {
            if (s.size() - i >= len && strncasecmp(s.data() + i, token, len) == 0) {
                out += values[k];
                i += len;
            } else {
                out += s[i++];
            }
        }
        s = std::move(out);
    }
    return s;
}

std::mutex GMomentMutex;
// Number of living TRunMoment objects; GMoment counts only while this is above 0.
int GMomentDepth = 0;
time_t GMoment = 0;

} // namespace

TRunMoment::TRunMoment()
{
    std::lock_guard<std::mutex> guard(GMomentMutex);
    // Only the outermost object reads the clock; nested ones keep its moment.
    if (GMomentDepth++ == 0)
        GMoment = std::time(nullptr);
}

TRunMoment::~TRunMoment()
{
    std::lock_guard<std::mutex> guard(GMomentMutex);
    --GMomentDepth;
}

std::string ReplaceDatePlaceholders(const std::string& text)
{
    if (text.find('#') == std::string::npos)
        return text;
    time_t now;
    {
        // Depth and moment are read under one lock, so they belong together.
        std::lock_guard<std::mutex> guard(GMomentMutex);
        now = GMomentDepth > 0 ? GMoment : std::time(nullptr);
    }
    struct tm t {};
    localtime_r(&now, &t);
    char year[16], mon[8], day[8], hour[8], minute[8], sec[8];
    std::snprintf(year, sizeof year, "%04d", t.tm_year + 1900);
    std::snprintf(mon, sizeof mon, "%02d", t.tm_mon + 1);
    std::snprintf(day, sizeof day, "%02d", t.tm_mday);
    std::snprintf(hour, sizeof hour, "%02d", t.tm_hour);
    std::snprintf(minute, sizeof minute, "%02d", t.tm_min);
    std::snprintf(sec, sizeof sec, "%02d", t.tm_sec);
    const char* const values[] = {year, mon, day, hour, minute, sec};
    return FillPlaceholders(text, values);
}

std::string DatePlaceholderPattern(const std::string& text)
{
    // Marked first, so that the text's own glob characters can be escaped
    // without touching what the placeholders become.
    const char* const marks[] = {"\x01", "\x02", "\x02", "\x02", "\x02", "\x02"};
    const std::string marked = FillPlaceholders(text, marks);
    std::string pattern;
    // For example "a[1]_#dd#" becomes "a\[1\]_[0-9][0-9]".
    for (char c : marked) {
        if (c == '\x01')
            pattern += "[0-9][0-9][0-9][0-9]";
        else if (c == '\x02')
            pattern += "[0-9][0-9]";
        else {
            if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
                pattern += '\\';
            pattern += c;
        }
    }
    return pattern;
}
