// Against a real systemd user manager (label "systemd-user"): skipped where
// `systemctl --user` does not answer.
#include "platform/UTaskBackends.h"

#include "../core/CoreTestEnv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(TaskSystemdLive, InstallRunListAndDelete)
{
    if (!SystemdUserManagerAnswers())
        GTEST_SKIP() << "no systemd user manager answers";
    // The units go where the running manager looks (the real config folder); the task
    // files and the runner stay in a folder of our own.
    std::string tmpl = (fs::temp_directory_path() / "sl2livetasksXXXXXX").string();
    std::string root = ::mkdtemp(tmpl.data());
    std::string store = root + "/tasks", marker = root + "/ran";
    {
        TTaskScheduler s(std::make_unique<TSystemdTaskBackend>(store), store);
        TTaskItem* t = s.CreateNewItem("sl2 live test " + std::to_string(::getpid()));
        t->SetApplicationName("/bin/sh");
        t->SetParameters("-c \"echo ran > '" + marker + "'\"");
        TTrigger& tr = t->Triggers().Add(ttDaily);
        tr.SetBeginDate(NowLocal());
        tr.SetStartTime(EncodeDateTime(1899, 12, 30, 3, 0, 0));
        t->Deactivate(true);
        std::string timer = "sheetlane2-" + t->Id() + ".timer";
        EXPECT_EQ(RunCommand({"systemctl", "--user", "is-enabled", timer}).Out, "enabled\n");

        s.Refresh();
        ASSERT_EQ(s.Count(), 1);
        s.Items(0).Run();
        for (int i = 0; i < 200 && !fs::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(fs::exists(marker));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        s.Refresh();
        EXPECT_GT(s.Items(0).MostRecentRunTime(), 1.0);
        EXPECT_EQ(s.Items(0).MostRecentExitCode(), 0);
        s.DeleteTask(s.Items(0).Name());
        EXPECT_NE(RunCommand({"systemctl", "--user", "is-enabled", timer}).Out, "enabled\n");
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
