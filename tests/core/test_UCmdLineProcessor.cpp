#include "core/UCmdLineProcessor.h"

#include "core/UExitStatus.h"
#include "core/ULocale.h"
#include "core/ULog.h"

#include "CoreTestEnv.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

class TThrowingProcessor : public TCmdLineProcessor {
public:
    using TCmdLineProcessor::TCmdLineProcessor;
    bool Process() override
    {
        ++Runs;
        if (!RemoveFirst.empty())
            std::filesystem::remove_all(RemoveFirst);
        if (!Failure.empty())
            throw std::runtime_error(Failure);
        GetLogger()->Info("processed");
        return true;
    }
    std::string Failure;
    std::string RemoveFirst; // a folder that disappears during the run
    int Runs = 0;
};

class CmdLineProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::EnUS());
    }
    TTempHome Home;
    TRunStatus Status; // the outcome of the runs of a test
};

// A log file that cannot be written is said on stderr, runs nothing and fails the run,
// instead of losing every later message.
TEST_F(CmdLineProcessorTest, UnwritableLogFileIsReportedOnStderrAndFails)
{
    std::string log = Home.Path("no/such/dir/run.log");
    TThrowingProcessor p(Status, {"logfile=" + log, "session=a.xlf"});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.Execute());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.Runs, 0);
    EXPECT_EQ(Status.Current(), esFailure);
    EXPECT_EQ(err.rfind("Can not write log file " + log + ":\n", 0), 0u) << err;
    EXPECT_EQ(Status.FirstFailure() + "\n", err);
}

// An exception of the run goes to the log file at error level and makes the status 2;
// a log file that fails during the run still leaves the cause on stderr.
TEST_F(CmdLineProcessorTest, FailuresReachTheLogOrStderr)
{
    std::string log = Home.Path("run.log");
    {
        TThrowingProcessor p(Status, {"logfile=" + log});
        p.Failure = "session file missing";
        EXPECT_FALSE(p.Execute());
    }
    EXPECT_EQ(Status.Current(), esFailure);
    std::string text = SlurpFile(log);
    EXPECT_NE(text.find("] [error]\tsession file missing\r\n"), std::string::npos) << text;

    Status = TRunStatus();
    std::string dir = Home.Path("gone");
    std::filesystem::create_directories(dir);
    TThrowingProcessor p(Status, {"logfile=" + dir + "/run.log"});
    p.RemoveFirst = dir; // the log's folder disappears after the start
    p.Failure = "logon failed";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.Execute());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Status.Current(), esFailure);
    EXPECT_NE(err.find("logon failed"), std::string::npos) << err;
}

TEST_F(CmdLineProcessorTest, SuccessLeavesStatusZeroAndWritesInfoLines)
{
    std::string log = Home.Path("ok.log");
    {
        TThrowingProcessor p(Status, {"LOGFILE= " + log + " "});
        EXPECT_TRUE(p.Execute());
        EXPECT_EQ(p.GetLogFile(), log);
    }
    EXPECT_EQ(Status.Current(), esSuccess);
    EXPECT_NE(SlurpFile(log).find("] [info]\tprocessed\r\n"), std::string::npos);
    // The appender left the "cmdline" logger with the processor.
    TLog::GetLogger("cmdline")->Info("after");
    EXPECT_EQ(SlurpFile(log).find("after"), std::string::npos);
    TThrowingProcessor none(Status, std::vector<std::string>{});
    EXPECT_FALSE(none.Execute());
    EXPECT_EQ(none.Runs, 0);
}

} // namespace
