#include "core/UTimeText.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <ctime>

std::string MillisecondsToHms(double milliseconds)
{
    if (!std::isfinite(milliseconds) || milliseconds < 0)
        milliseconds = 0;
    // Round once, to whole seconds (ties to even), before splitting.
    double totalSeconds = std::nearbyint(milliseconds / 1000.0);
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
    return elapsedMs / (static_cast<double>(done) / static_cast<double>(total)) - elapsedMs;
}

std::string ReplaceDatePlaceholders(const std::string& text)
{
    if (text.find('#') == std::string::npos)
        return text;
    time_t now = std::time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    char year[16], mon[8], day[8], hour[8], minute[8], sec[8];
    std::snprintf(year, sizeof year, "%04d", t.tm_year + 1900);
    std::snprintf(mon, sizeof mon, "%02d", t.tm_mon + 1);
    std::snprintf(day, sizeof day, "%02d", t.tm_mday);
    std::snprintf(hour, sizeof hour, "%02d", t.tm_hour);
    std::snprintf(minute, sizeof minute, "%02d", t.tm_min);
    std::snprintf(sec, sizeof sec, "%02d", t.tm_sec);
    const std::pair<const char*, const char*> repl[] = {{"#yyyy#", year}, {"#mm#", mon},    {"#dd#", day},
                                                        {"#hh#", hour},   {"#mi#", minute}, {"#ss#", sec}};
    std::string s = text;
    for (const auto& [token, value] : repl) {
        size_t len = std::char_traits<char>::length(token);
        std::string out;
        size_t i = 0;
        while (i < s.size()) {
            if (s.size() - i >= len && strncasecmp(s.data() + i, token, len) == 0) {
                out += value;
                i += len;
            } else {
                out += s[i++];
            }
        }
        s = std::move(out);
    }
    return s;
}
