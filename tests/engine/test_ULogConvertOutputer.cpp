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

// What a workspace's step copies: the line of a text that says where the run
// resumes, never the driver's lines a failure's message goes on with; and a
// folder session's line for each workbook it did not import in full, each
// once, in order (the last alone would leave the others out).
TEST(LogConvertOutputer, KeepsTheResumeLineAndALineForEachWorkbookNotImportedInFull) {
    const std::string b = "To resume /d/b.xlsx alone, without importing the other workbooks again, run this session "
                          "with DataFolder=/d, Filter=b.xlsx, Recursive=0, LoadRowsType=Part, SkipRows=0, LoadRows=1500.";
    const std::string c = "To resume /d/c.xlsx alone, without importing the other workbooks again, run this session "
                          "with DataFolder=/d, Filter=c.xlsx, Recursive=0, LoadRowsType=Part, SkipRows=83, LoadRows=1417.";
    const std::string e = "To import /d/e.xlsx, which this run did not reach, without importing the other workbooks "
                          "again, run this session with DataFolder=/d, Filter=e.xlsx, Recursive=0.";
    const std::string lost = "The connection to the database was lost. 0 rows of this item are committed; the first "
                             "row not imported: Sheet Data Row 2 of /d/c.xlsx sheet: Data (SkipRows=0 resumes there, "
                             "for that workbook alone)";
    TTestLogOutputer out;
    out.Output("Committed: 1000 rows of /d/a.xlsx sheet: Data, SkipRows=1083 resumes it at the first row not committed");
    EXPECT_TRUE(out.WorkbookResumeLines().empty());
    out.Output(b);
    out.Output(lost + "\r\n,\"V\") \r\n\r\nbase is closed");
    EXPECT_EQ(out.LastResumeLine(), lost);
    out.Output(c);
    out.Output(c);
    out.Output("To import every row once, run this session again as it stands, once the cause is seen to.");
    out.Output(e);
    EXPECT_EQ(out.WorkbookResumeLines(), (std::vector<std::string>{b, c, e}));
}


} // namespace
