// The run's summary line in the log: one full stop after each sentence.
#include <gtest/gtest.h>

#include <string>

#include "engine/UConvertStatus.h"
#include "support/TestRunLoop.h"

namespace {

TEST(LogConvertOutputer, SummarySentencesEndWithOneFullStop) {
    struct TCase {
        int64_t Errors, Empty, Unread, Warnings;
        const char* Tail; // the line after "Elapsed: ..."
    };
    const TCase cases[] = {
        {0, 0, 0, 0, ""},
        {2, 0, 0, 0, ".  2 rows can not convert."},
        {2, 1, 0, 0, ".  2 rows can not convert.  1 empty rows skipped."},
        {0, 1, 3, 0, ".  1 empty rows skipped.  3 rows skipped whose values are only in columns the session does not read."},
        {2, 0, 0, 1, ".  2 rows can not convert.  1 warning of the source reader."},
        {0, 0, 0, 2, ".  2 warnings of the source reader."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Tail);
        TConvertStatus status;
        status.Converted = 5;
        status.ErrorRows = c.Errors;
        status.SkippedEmptyRows = c.Empty;
        status.SkippedUnreadRows = c.Unread;
        status.Warnings = c.Warnings;
        TTestLogOutputer out;
        out.SetStatus(&status);
        out.DoEnd();
        ASSERT_FALSE(out.Lines.empty());
        const std::string& line = out.Lines.back();
        ASSERT_EQ(line.rfind("5 records    Elapsed: ", 0), 0u) << line;
        const size_t tail = line.find_first_of('.', 22);
        EXPECT_EQ(tail == std::string::npos ? std::string() : line.substr(tail), c.Tail) << line;
        EXPECT_EQ(line.find(".."), std::string::npos) << line;
    }
}

} // namespace
