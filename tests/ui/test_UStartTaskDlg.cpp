// The start dialog: its recent-session menus over the two stores, the "Do not
// show on start" switch saved at once, its commands running the main
// window's operations and closing it, a stale entry leaving its list, and its
// showing at start-up against the test database.
#include "ui/support/UiTestSupport.h"

#include "db/UDBObjectFactory.h"
#include "core/URegistryUtil.h"
#include "engine/UMruList.h"
#include "platform/URegistry.h"
#include "support/TestDb.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UFormDump.h"
#include "ui/main/UAppSettings.h"
#include "ui/main/UDB2LogonForm.h"
#include "ui/main/UDBFacade.h"
#include "ui/main/UDialogFactory.h"
#include "ui/main/UMainForm.h"
#include "ui/main/URadioGroup.h"
#include "ui/main/UStartTaskDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QJsonArray>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

const char* const Key = "Software\\Tarnwick\\Sheetlane2";

bool ValueExists(const char* name) {
    TRegistry reg;
    return reg.OpenKey(std::string("\\") + Key, false) && reg.ValueExists(name);
}
void DeleteValue(const char* name) {
    TRegistry reg;
    if (reg.OpenKey(std::string("\\") + Key, false)) reg.DeleteValue(name);
}

QStringList Texts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << a->iconText(); // the caption as shown, mnemonics resolved
    return out;
}

// Keeps the main window's launchers and the start-up flag as they were.
class StartTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = TMainForm::Launchers();
        SavedShow = ShowLaunch;
        Dir = UiTestRoot() + "/start-" + std::to_string(++Count);
        std::filesystem::create_directories(Dir);
        for (const char* k : {TStartTaskDlg::FileSessionsKey, TStartTaskDlg::FolderSessionsKey}) TMruList(k).Clear();
    }
    void TearDown() override {
        TMainForm::Launchers() = Saved;
        ShowLaunch = SavedShow;
    }
    std::string File(const std::string& name) {
        const std::string path = Dir + "/" + name;
        WriteFileText(path, "[Load]\n");
        return path;
    }
    TFakeServicesScope Fake;
    TMainForm::TLaunchers Saved;
    bool SavedShow = true;
    std::string Dir;
    static int Count;
};
int StartTaskTest::Count = 0;

// Both menus list their store's entries, newest first; "&" in a path shows as itself.
TEST_F(StartTaskTest, MenusListBothStoresAndShowAPathsAmpersand) {
    TMruList files(TStartTaskDlg::FileSessionsKey), folders(TStartTaskDlg::FolderSessionsKey);
    files.AddString(Dir + "/one.xlf");
    files.AddString(Dir + "/R&D two.xlf");
    folders.AddString(Dir + "/n1.xln");
    folders.AddString(Dir + "/n&2.xln");
    TStartTaskDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Start a task - Sheetlane2");
    EXPECT_EQ(Texts(dlg.FileSessionsMenu()), QStringList({QString::fromStdString(Dir + "/R&D two.xlf"),
                                                          QString::fromStdString(Dir + "/one.xlf")}));
    EXPECT_EQ(Texts(dlg.FolderSessionsMenu()), QStringList({QString::fromStdString(Dir + "/n&2.xln"),
                                                            QString::fromStdString(Dir + "/n1.xln")}));
    EXPECT_EQ(FindControl<QToolButton>(&dlg, "btnFileSessions")->menu(), dlg.FileSessionsMenu());
    EXPECT_EQ(FindControl<QToolButton>(&dlg, "btnFolderSessions")->menu(), dlg.FolderSessionsMenu());
}

// The box is saved the moment it is clicked; the dialog stays open.
TEST_F(StartTaskTest, DoNotShowOnStartIsSavedAtOnce) {
    ShowLaunch = true;
    TStartTaskDlg dlg;
    dlg.show();
    auto* box = FindControl<QCheckBox>(&dlg, "chkNotShow");
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_EQ(GetUserRegString(Key, "NotShowLaunch"), "-1");
    EXPECT_FALSE(ShowLaunch);
    box->click();
    EXPECT_EQ(GetUserRegString(Key, "NotShowLaunch"), "0");
    EXPECT_TRUE(ShowLaunch);
    EXPECT_TRUE(dlg.isVisible());
}

// Each command runs the main window's operation while the dialog is still
// open, then closes the dialog, also when the wizard it started was cancelled.
TEST_F(StartTaskTest, CommandsRunTheMainWindowsOperationThenClose) {
    TDBObjectFactory factory("DB2");
    TMainForm form(nullptr, &factory);
    const std::string xlf = File("saved.xlf"), xln = File("saved & more.xln");
    TMruList(TStartTaskDlg::FileSessionsKey).AddString(xlf);
    TMruList(TStartTaskDlg::FolderSessionsKey).AddString(xln);
    std::vector<std::string> calls;
    bool openDuringCall = false;
    auto seen = [&](const std::string& what) {
        calls.push_back(what);
        QWidget* w = FindTopLevel("StartTaskDlg");
        openDuringCall = w && w->isVisible();
    };
    TMainForm::Launchers().RunNTo1 = [&](TMainForm*) { seen("NTo1 wizard, cancelled"); };
    TMainForm::Launchers().OpenNTo1Session = [&](TMainForm*, const std::string& f) { seen("NTo1 " + f); };
    TMainForm::Launchers().Open1To1Session = [&](TMainForm*, const std::string& f) { seen("1To1 " + f); };
    struct TCase {
        const char* Name;
        std::function<void(TStartTaskDlg&)> Do;
        std::string Call;
    } cases[] = {
        {"N-to-1 wizard link", [](TStartTaskDlg& d) { emit FindControl<TLinkLabel>(&d, "alblWizardImportFolder")->Clicked(); },
         "NTo1 wizard, cancelled"},
        {"its picture", [](TStartTaskDlg& d) { emit FindControl<TLinkLabel>(&d, "Image3")->Clicked(); },
         "NTo1 wizard, cancelled"},
        {"recent 1-to-1 session", [](TStartTaskDlg& d) { d.FileSessionsMenu()->actions().at(0)->trigger(); }, "1To1 " + xlf},
        {"recent N-to-1 session", [](TStartTaskDlg& d) { d.FolderSessionsMenu()->actions().at(0)->trigger(); },
         "NTo1 " + xln},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        calls.clear();
        openDuringCall = false;
        TStartTaskDlg dlg(nullptr, &form);
        dlg.show();
        c.Do(dlg);
        EXPECT_EQ(calls, std::vector<std::string>{c.Call});
        EXPECT_TRUE(openDuringCall);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    // The session links ask for a file; cancelled, nothing opens and the dialog closes.
    TStartTaskDlg dlg(nullptr, &form);
    dlg.show();
    emit FindControl<TLinkLabel>(&dlg, "alblOpenFolderSession")->Clicked();
    EXPECT_EQ(Fake->CallsOf("OpenFileName").size(), 1u);
    EXPECT_FALSE(dlg.isVisible());
}

// A listed session file that no longer exists is said so and leaves its store;
// nothing is opened and the dialog stays for another choice.
TEST_F(StartTaskTest, AStaleEntryShowsItsMessageAndLeavesTheStore) {
    TDBObjectFactory factory("DB2");
    TMainForm form(nullptr, &factory);
    const std::string kept = File("kept.xln");
    const std::string gone = Dir + "/gone.xln";
    TMruList store(TStartTaskDlg::FolderSessionsKey);
    store.AddString(kept);
    store.AddString(gone);
    int opened = 0;
    TMainForm::Launchers().OpenNTo1Session = [&](TMainForm*, const std::string&) { ++opened; };
    TStartTaskDlg dlg(nullptr, &form);
    dlg.show();
    dlg.FolderSessionsMenu()->actions().at(0)->trigger();
    ASSERT_EQ(Fake->CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(Fake->CallsOf("MessageBox")[0].Text, "session file: " + gone + " not exists.");
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(store.GetItems(), std::vector<std::string>{kept});
    EXPECT_EQ(Texts(dlg.FolderSessionsMenu()), QStringList({QString::fromStdString(kept)}));
}

// The form's control table, and the keyboard: Tab follows the layout, Esc closes.
TEST_F(StartTaskTest, FormDumpAndKeyboard) {
    ShowLaunch = true; // as a new user meets it
    TStartTaskDlg dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    const std::string file = std::string(SL2_SOURCE_DIR) + "/tests/ui/data/forms/StartTaskDlg.json";
    if (std::getenv("SL2_WRITE_FORMS")) WriteFileText(file, DumpFormText(&dlg).toStdString());
    auto byName = [](QJsonObject dump) {
        QJsonObject objects;
        for (const QJsonValue& v : dump["objects"].toArray()) objects[v.toObject()["name"].toString()] = v;
        dump["objects"] = objects;
        return dump;
    };
    EXPECT_EQ(byName(DumpForm(&dlg)), byName(ReadJsonFile(file))) << DumpFormText(&dlg).toStdString();
    EXPECT_EQ(DuplicateComponentNames(&dlg), QStringList());
    FindControl<QWidget>(&dlg, "alblWizardImportFile")->setFocus();
    QStringList order;
    for (int i = 0; i < 8; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order.join(" "), QStringList({"alblWizardImportFile", "alblWizardImportFolder", "alblOpenFileSession",
                                  "btnFileSessions", "alblOpenFolderSession", "btnFolderSessions", "chkNotShow",
                                  "btnClose"}).join(" "));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
}

// ---------------------------------------------------------------------------

void LogOnThroughForm(QWidget* w) {
    auto* form = static_cast<TDB2LogonForm*>(w);
    form->rgProtocol->SetItemIndex(1);
    form->ProtocolClick();
    form->edtServer->setEditText("sl2test");
    form->edtUsername->setText(QString::fromStdString(Env("SL2_TEST_PGUSER")));
    form->edtPassword->setText("unused");
    try {
        form->ConnectClick();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "logon failed: " << e.what();
        form->close();
    }
}

// Start-up: a missing "NotShowLaunch" shows the dialog once after the first
// logon, reading it writes nothing; "-1" never shows it at start-up while
// "Select Task" still does; a cancelled first logon never shows it later in
// the run.
TEST_F(StartTaskTest, StartUpShowsTheDialogOnceAfterTheFirstLogon) {
    SL2_REQUIRE_TEST_DB();
    struct TCase {
        const char* Name;
        const char* Stored; // nullptr: no value
        bool LogOn;
        int Shown;
    } cases[] = {{"value missing", nullptr, true, 1}, {"-1", "-1", true, 0}, {"cancelled logon", nullptr, false, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        DeleteValue("NotShowLaunch");
        if (c.Stored) WriteUserRegString(Key, "NotShowLaunch", c.Stored);
        TAppSettings::LoadShowLaunch();
        EXPECT_EQ(ValueExists("NotShowLaunch"), c.Stored != nullptr);
        TDBObjectFactory factory("DB2");
        int shown = 0;
        TModalDriver driver(30000);
        if (c.LogOn)
            driver.When("DB2LogonForm", LogOnThroughForm);
        else
            driver.When("DB2LogonForm", [](QWidget* w) { w->close(); });
        if (c.Shown) driver.When("StartTaskDlg", [&](QWidget* w) {
                ++shown;
                w->close();
            });
        TMainForm form(nullptr, &factory);
        form.show();
        for (int i = 0; i < 250 && !driver.AllDone(); ++i) QTest::qWait(20);
        QTest::qWait(100);
        EXPECT_TRUE(driver.AllDone()) << driver.Missed().join(", ").toStdString();
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(form.DialogFactory()->StartTaskShown(), c.Shown == 1);
        if (c.Stored) {
            // "Select Task" shows it all the same.
            TModalDriver select(10000);
            select.When("StartTaskDlg", [&](QWidget* w) {
                ++shown;
                w->close();
            });
            form.Action("actSelectTask")->trigger();
            EXPECT_EQ(shown, 1);
        }
        if (!c.LogOn) {
            // Logged on later in the run: no start dialog.
            TModalDriver later(5000);
            later.When("DB2LogonForm", LogOnThroughForm);
            form.Action("actLogon")->trigger();
            QTest::qWait(200);
            EXPECT_EQ(FindTopLevel("StartTaskDlg"), nullptr);
        }
        form.Facade()->Logoff();
        form.close();
    }
    DeleteValue("NotShowLaunch");
}

} // namespace
