// The process-wide debug log on the default logger and the once-only name set.
#pragma once

#include <cstdint>
#include <string>

class TMemoryLogAppender;

class TDebugHelper {
public:
    static constexpr int32_t MaxChars = 524288;
    // The debug log's text (every message of the default logger, within its budget).
    static std::string GetLog();
    // Empties the debug log and the once-only name set.
    static void ClearLog();
    static void MarkSeen(const std::string& name);
    static bool IsSeen(const std::string& name);
    // The appender itself (attached to the default logger for the whole process life).
    static TMemoryLogAppender* Appender();
};
