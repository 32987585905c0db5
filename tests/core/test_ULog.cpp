/*
 * Follows a message from a logger to its appenders: the logger adds the level prefix, offers the
 * text to the attached appenders in turn, and their level decides whether they take it. The file
 * and memory appenders then add a timestamp, and the error statistics and the debug log listen on
 * the global logger. TLog hands out the same logger for the same name, so a test that attaches a
 * local appender to a named logger must remove it before the appender goes out of scope.
 */
#include "core/ULog.h"

#include "core/UDebugHelper.h"
#include "core/UExceptionStat.h"
#include "core/ULocale.h"
#include "core/UUIServices.h"

#include "CoreTestEnv.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Several recorders write into one list, each with its own tag, so the list shows the order in
// which the appenders were served. The list is held by reference and must outlive the recorder.
class TRecorder : public TLogAppender {
public:
    TRecorder(std::vector<std::string>& sink, std::string tag) : Sink(sink), Tag(std::move(tag)) {}
    void Append(const std::string& text) override { Sink.push_back(Tag + ":" + text); }
    std::vector<std::string>& Sink;
    std::string Tag;
};

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { SetFormatSettings(TFormatSettings::EnUS()); }
};

TEST_F(LogTest, LevelsPrefixesAndOrder)
{
    std::vector<std::string> got;
    TRecorder debug(got, "D"), error(got, "E");
    debug.SetDebugLevel();
    error.SetErrorLevel();
    TLogger* logger = TLog::GetLogger("LevelsTest");
    // Without appenders a logger accepts no level at all, not even the highest.
    EXPECT_FALSE(logger->Accepts(LOG_FATAL));
    // Appenders are served in the order they were added, so E comes before D for a message that
    // both take.
    logger->AddAppender(&error);
    logger->AddAppender(&debug);
    // Level 9 has no name of its own: it gets the [debug] prefix, yet as a number it lies above
    // the error threshold, so the error recorder takes it too.
    for (uint8_t level : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(4), uint8_t(9)})
        logger->Log(level, "m" + std::to_string(level));
    logger->RemoveAppender(&error);
    logger->RemoveAppender(&debug);
    logger->Error("dropped"); // no appenders left: silently discarded
    EXPECT_EQ(got, (std::vector<std::string>{"D:[debug]\tm0", "D:[info]\tm1", "D:[warn]\tm2", "E:[error]\tm3",
                                             "D:[error]\tm3", "E:[fatal]\tm4", "D:[fatal]\tm4", "E:[debug]\tm9", "D:[debug]\tm9"}));
    // Logger names ignore case, and the name "GLOBAL" leads to the default logger.
    EXPECT_EQ(TLog::GetLogger("LEVELSTEST"), logger);
    EXPECT_EQ(TLog::GetLogger("GLOBAL"), TLog::GetGlobalLogger());
    // The debug log hangs on the default logger from the start.
    EXPECT_TRUE(TLog::GetGlobalLogger()->Accepts(LOG_DEBUG));
}

TEST_F(LogTest, FileLineFormatAndErrors)
{
    TTempHome home;
    std::string file = home.Path("cmd.log");
    TFileLogAppender appender(file);
    TLogger* cmdline = TLog::GetLogger("cmdline");
    cmdline->AddAppender(&appender);
    cmdline->Error("bad row \xC3\xA4");
    cmdline->RemoveAppender(&appender);
    std::string text = SlurpFile(file);
    // A shorter text would make size() - 2 wrap around in the lines below.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::string line = text.substr(0, text.size() - 2);
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] \[error\]\t.*$)"))) << line;
    // The message takes 10 bytes: 8 for "bad row " and 2 for the UTF-8 character, which must
    // arrive unchanged.
    EXPECT_EQ(line.substr(line.size() - 10), "bad row \xC3\xA4");

    // An empty file name switches file logging off, in the function as well as in the appender.
    EXPECT_NO_THROW(AppendLogLine("", "nothing"));
    TFileLogAppender empty("");
    EXPECT_NO_THROW(empty.Append("nothing"));
    // Creating the appender does not fail for a missing folder; the error comes with the first
    // Append and names the path.
    TFileLogAppender missing(home.Path("no/such/dir/x.log"));
    try {
        missing.Append("x");
        FAIL() << "no error for a missing folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no/such/dir/x.log"), std::string::npos) << e.what();
    }
}

// Eight processes appending to one file leave every line whole.
TEST_F(LogTest, ConcurrentAppendsStayWhole)
{
    TTempHome home;
    std::string file = home.Path("shared.log");
    const int children = 8, lines = 10000;
    ASSERT_TRUE(RunInChildren(children, [&](int child) {
        // A child repeats its own letter 60 times, child 2 for instance "c", so a line mixed from
        // two processes breaks either the pattern or the match of number and letter.
        std::string payload = "child " + std::to_string(child) + " " + std::string(60, char('a' + child));
        for (int i = 0; i < lines; ++i)
            AppendLogLine(file, payload);
    }));
    std::string text = SlurpFile(file);
    std::regex lineRe(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] child (\d) ([a-h]{60})$)");
    std::vector<int> perChild(children, 0);
    size_t start = 0, count = 0, bad = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(start, end - start);
        std::smatch m;
        // The digit may be 8 or 9 as far as the pattern goes, but these would need the letters i
        // or j, which [a-h] excludes. The index into perChild therefore stays below 8.
        if (std::regex_match(line, m, lineRe) && m[2].str() == std::string(60, char('a' + (m[1].str()[0] - '0'))))
            ++perChild[static_cast<size_t>(m[1].str()[0] - '0')];
        else
            ++bad;
        ++count;
        start = end + 2;
    }
    EXPECT_EQ(count, size_t(children * lines));
    EXPECT_EQ(bad, 0u);
    // The total alone would not show that one child lost lines while another wrote too many.
    for (int c = 0; c < children; ++c)
        EXPECT_EQ(perChild[static_cast<size_t>(c)], lines) << "child " << c;
}

// The budget is tested on the 1001st append since the last test, not before.
TEST_F(LogTest, MemoryLogBudget)
{
    TMemoryLogAppender log;
    log.MaxChars = 1024;
    for (int i = 0; i < 1000; ++i)
        log.Append("0123456789" + std::to_string(i % 10));
    // Taken before the cutting append, because the expected result is built from the uncut text.
    std::string before = log.GetText();
    EXPECT_GT(before.size(), 1024u); // the 1000th append did not cut
    EXPECT_EQ(log.Lines.size(), 1000u);
    log.Append("last");
    // The text is cut as one joined string, not line by line: 6 dots and the last 1,018 characters
    // make 1,024, so the first line left may be a fragment.
    std::string joined = before + log.Lines.back() + "\r\n";
    std::string after = log.GetText();
    EXPECT_EQ(after.size(), 1024u);
    EXPECT_EQ(after, "......" + joined.substr(joined.size() - 1018));
    // Cut again only after another 1,001 appends.
    for (int i = 0; i < 1000; ++i)
        log.Append("y");
    EXPECT_GT(log.GetText().size(), 1024u);
    log.Append("z");
    EXPECT_EQ(log.GetText().size(), 1024u);

    // 5,000 joined characters at the testing append become "......" + the last 1,018.
    TMemoryLogAppender five;
    five.MaxChars = 1024;
    five.Counter = 1000; // the next append is the 1001st since the last test
    std::string pre;
    // 49 lines of 99 characters and one of 19, each with a 2-character break, make 4949 + 21 =
    // 4970. The entry of 28 characters and its break bring this to exactly 5000.
    for (int i = 0; i < 50; ++i) {
        std::string line(i < 49 ? 99 : 19, char('a' + i % 26));
        five.Lines.push_back(line);
        pre += line + "\r\n";
    }
    five.Append("tail");
    // The newest entry is still whole after the cut, so its timestamp can be taken from here to
    // rebuild the uncut text.
    const std::string entry = five.Lines.back(); // timestamp, TAB, "tail"
    ASSERT_EQ(entry.size(), 28u);
    const std::string fiveJoined = pre + entry + "\r\n";
    ASSERT_EQ(fiveJoined.size(), 5000u);
    EXPECT_EQ(five.GetText(), "......" + fiveJoined.substr(5000 - 1018));
    EXPECT_EQ(five.Counter, 0);

    // MaxChars is left at its default, with which nothing is cut.
    TMemoryLogAppender unbounded;
    for (int i = 0; i < 3000; ++i)
        unbounded.Append("no budget");
    EXPECT_EQ(unbounded.Lines.size(), 3000u);
    unbounded.Clear();
    EXPECT_EQ(unbounded.GetText(), "");

    // An entry: timestamp, TAB, then the logger's prefixed text.
    TLogger logger;
    TMemoryLogAppender mem;
    logger.AddAppender(&mem);
    logger.Info("hello");
    EXPECT_TRUE(std::regex_match(mem.Lines.at(0), std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\t\[info\]\thello$)")))
        << mem.Lines.at(0);
    // The debug log is limited to 512 * 1024 characters.
    EXPECT_EQ(TDebugHelper::Appender()->MaxChars, 524288);
}

// A background thread (the update check) may log while the main thread does.
TEST_F(LogTest, ThreadsMayLogAtOnce)
{
    TLogger logger;
    TMemoryLogAppender mem;
    mem.MaxChars = 4096;
    logger.AddAppender(&mem);
    std::vector<std::thread> pool;
    // The thread number is captured by value, because the loop variable changes while the threads
    // are running.
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([&logger, t] {
            for (int i = 0; i < 3000; ++i)
                logger.Info("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    // Text and appender may be read without further care only after the last thread has ended.
    for (auto& th : pool)
        th.join();
    logger.RemoveAppender(&mem);
    std::string text = mem.GetText();
    // Up to 1,000 lines can gather after a cut before the size is tested again. The longest line
    // here has 51 characters with its break, so 64 leaves some room.
    EXPECT_LE(text.size(), 4096u + 1000u * 64u); // cut at least once along the way
    EXPECT_NE(text.find("[info]\tthread "), std::string::npos);
}

TEST_F(LogTest, ExceptionStatReportsOnce)
{
    std::vector<std::string> shown;
    // The hook refers to the local list, so it must be reset before the test ends.
    SetShowExceptionReportHook([&](const std::string& m) { shown.push_back(m); });
    EXPECT_FALSE(TExceptionStat::HasErrors()); // before Init
    TExceptionStat::Init();
    TLog::GetGlobalLogger()->Info("just info");
    // Messages below error level do not count, so nothing is shown.
    TExceptionStat::ReportIfErrors("Convert Has Exception.");
    EXPECT_TRUE(shown.empty());
    TLog::GetGlobalLogger()->Error("boom");
    EXPECT_TRUE(TExceptionStat::HasErrors());
    // The first call shows the message and the second stays silent, as no new error came in
    // between.
    TExceptionStat::ReportIfErrors("Convert Has Exception.");
    TExceptionStat::ReportIfErrors("Convert Has Exception.");
    EXPECT_EQ(shown, (std::vector<std::string>{"Convert Has Exception."}));
    TLog::GetGlobalLogger()->Error("again");
    // Done also discards the error logged just before it, which was never reported.
    TExceptionStat::Done();
    EXPECT_FALSE(TExceptionStat::HasErrors()); // after Done
    SetShowExceptionReportHook(nullptr);
}

TEST_F(LogTest, DebugHelperOnceOnlyNames)
{
    TLog::GetGlobalLogger()->Debug("marker line");
    EXPECT_NE(TDebugHelper::GetLog().find("[debug]\tmarker line"), std::string::npos);
    TDebugHelper::MarkSeen("a.xls");
    EXPECT_TRUE(TDebugHelper::IsSeen("a.xls"));
    // Seen names are compared with case, unlike logger names.
    EXPECT_FALSE(TDebugHelper::IsSeen("A.XLS"));
    // Clearing the log forgets the seen names as well as the text, so once-only messages may
    // appear again.
    TDebugHelper::ClearLog();
    EXPECT_FALSE(TDebugHelper::IsSeen("a.xls"));
    EXPECT_EQ(TDebugHelper::GetLog(), "");
}

} // namespace
