// The window run of the program: started without arguments it shows the main
// window "Sheetlane2" and ends with status 0 when that window closes; a start-up
// that fails shows the error report instead of ending silently.
#include "ui/support/UiTestSupport.h"

#include "app/USheetlane.h"
#include "app/UStartup.h"
#include "core/UApp.h"
#include "core/USystemUtil.h"
#include "platform/UProcess.h"
#include "ui/framework/UFindComponent.h"
#include "ui/main/UAppSettings.h"
#include "ui/main/UGuiRun.h"
#include "ui/main/UMainForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <filesystem>

namespace {

class GuiRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSheetlane::SetRunGuiHook(&RunGui);
    }
    void TearDown() override {
        TSheetlane::SetRunGuiHook(nullptr);
        SetMainFormShownHook(nullptr);
        // The run read the start-dialog setting; later tests log on without the dialog.
        ShowLaunch = false;
    }
    TFakeServicesScope Fake;
};

TEST_F(GuiRunTest, ShowsTheMainWindowAndEndsWithSuccessWhenItCloses) {
    ASSERT_EQ(ParamCount(), 0);
    QString title;
    QStringList menu;
    bool guiRunning = false;
    SetMainFormShownHook([&](TMainForm* form) {
        title = form->windowTitle();
        guiRunning = TApp::IsGuiRunning();
        for (QAction* a : FindControl<QMenu>(form, "mnuFile")->actions()) menu << a->text();
        // The logon form opens at the first show: cancel it, then File, Exit, as the user would.
        QTimer::singleShot(0, form, [form] {
            if (QWidget* logon = FindTopLevel("DB2LogonForm")) logon->close();
            FindControl<QAction>(form, "actExit")->trigger();
        });
    });
    EXPECT_EQ(RunSheetlane2(), 0);
    EXPECT_EQ(title, "Sheetlane2");
    EXPECT_EQ(menu, (QStringList{"Import From 1 File To 1 Table", "Import From N Files To 1 Table", "", "Sql Query",
                                 "Open Sql File", "", "Open 1 To 1 Session", "Open N To 1 Session", "", "Exit"}));
    EXPECT_TRUE(guiRunning);
    EXPECT_EQ(QApplication::applicationDisplayName(), "Sheetlane2");
    EXPECT_FALSE(TApp::HasInstance()); // freed after the run
    EXPECT_EQ(MainForm(), nullptr);
    // The logs of the window run were opened in the application's own folder.
    EXPECT_TRUE(std::filesystem::is_directory(GetAppDataFolder() + "/" + TApp::AppNameFromPath(GetExecutablePath())));
}

// A file where a per-user folder must go: no one, root included, can create the
// folder. The program's own folder holds exception.log, config.ini and the
// settings store; the test program's name stands for the first alone.
TEST_F(GuiRunTest, UnusablePerUserFolderShowsTheErrorReport) {
    const std::string appName = TApp::AppNameFromPath(GetExecutablePath());
    for (const std::string& folder : {appName, std::string("Sheetlane2")}) {
        SCOPED_TRACE(folder);
        const std::string blocker = GetAppDataFolder() + "/" + folder;
        std::filesystem::remove_all(blocker);
        WriteFileText(blocker, "not a folder");
        bool mainShown = false;
        SetMainFormShownHook([&](TMainForm* form) {
            mainShown = true;
            form->close();
        });
        QString shown;
        TModalDriver driver;
        driver.When("ExceptionReportDlg", [&](QWidget* dlg) {
            shown = dlg->windowTitle() + ": " + FindControl<QLabel>(dlg, "lblMessage")->text();
            ClickButton(dlg, "CancelBtn");
        });
        EXPECT_EQ(RunSheetlane2(), 2);
        EXPECT_TRUE(driver.Missed().isEmpty());
        EXPECT_EQ(shown.toStdString(), "Error Message: Cannot create \"" + blocker + "\"");
        EXPECT_FALSE(mainShown);
        EXPECT_FALSE(TApp::HasInstance());
        std::filesystem::remove(blocker);
    }
}

} // namespace
