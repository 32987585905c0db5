// The main of every UI suite: a fresh HOME and fresh XDG folders, a QApplication
// on the offscreen platform (unless one is chosen), then GoogleTest.
#include "ui/support/UiTestSupport.h"

#include "support/TestFileFilter.h"

#include "platform/UProcess.h"
#include "app/UStartup.h"
#include "ui/main/UGuiRun.h"

#include "ui/main/UAppSettings.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {
std::string gRoot;
}

std::string UiTestRoot() { return gRoot; }

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/sl2-uitest-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    gRoot = tmpl;
    const struct {
        const char* Var;
        const char* Folder;
    } folders[] = {{"HOME", "home"},           {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                   {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& f : folders) {
        const std::string path = gRoot + "/" + f.Folder;
        ::mkdir(path.c_str(), 0700);
        ::setenv(f.Var, path.c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    if (!sl2test::ApplyTestFileFilter(argc, argv))
        return 2;
    // The suites run as a window run: no program arguments.
    SetProcessArgs(1, argv);
    PrepareGuiProcess(argv[0]);
    RegisterStartupClasses();
    RegisterUiClasses();
    // The start dialog shows after a logon only in the suites that ask for it.
    ShowLaunch = false;
    const int rc = RUN_ALL_TESTS();
    FinishGuiProcess();
    std::error_code ec;
    std::filesystem::remove_all(gRoot, ec);
    return rc;
}
