// The error statistics log: tells whether an error was logged on the default logger
// since it was last cleared (window runs only).
#pragma once

#include <cstdint>
#include <string>

class TMemoryLogAppender;

class TExceptionStat {
public:
    static constexpr int32_t MaxChars = 1024;
    // Creates the appender (error level, budget 1,024) and attaches it to the default logger.
    static void Init();
    // Detaches and frees it.
    static void Done();
    static bool HasErrors();
    static void Clear();
    // When errors were logged: shows the message with ShowExceptionReport, then clears.
    static void ReportIfErrors(const std::string& message);
    // The appender while it exists, else null.
    static TMemoryLogAppender* Appender();
};
