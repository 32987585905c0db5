// The logon form, the CLI driver and settings dialogs, the about box and the
// log viewer.
#include "ui/support/UiTestSupport.h"

#include "core/UDebugHelper.h"
#include "core/ULog.h"
#include "core/USystemUtil.h"
#include "db/UDB2DBLogonOption.h"
#include "db/UDBImportSettings.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniConnection.h"
#include "support/TestDb.h"
#include "ui/framework/UFindComponent.h"
#include "ui/main/UAboutBoxDialog.h"
#include "ui/main/UConfigCliDlg.h"
#include "ui/main/UConvertFormManager.h"
#include "ui/main/UDB2LogonForm.h"
#include "ui/main/UHyperLink.h"
#include "ui/main/ULoadOptionDlg.h"
#include "ui/main/ULogViewerForm.h"
#include "ui/main/UMainForm.h"
#include "ui/main/UMDIFormManager.h"
#include "ui/main/URadioGroup.h"
#include "ui/main/UVersionLabel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// An unset variable gives an empty string, since building a std::string from the null that getenv
// then returns is undefined. Callers cannot tell unset from empty.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A logon form bound to a DB2 side of its own, as TDBLogon binds it.
struct TLogonFixture {
    // Factory stands before Form because members are destroyed in reverse order: the form goes
    // first, while the logon objects it was given still exist.
    TDBObjectFactory Factory{"DB2"};
    TDB2LogonForm Form;
    explicit TLogonFixture(TFormUseMode mode = TFormUseMode::fumSingleLogon) {
        // Tunnel, option and connection all come from the same logon, so what the form writes into
        // the option is what its connection uses.
        TDBLogon* logon = Factory.GetLogon();
        Form.SetTunnel(logon->GetTunnel());
        Form.SetOption(logon->GetLogonOption());
        Form.SetConnection(logon->GetConnection());
        Form.SetFormUseMode(mode);
    }
    // The body runs before the members are destroyed, so the logoff happens while both the form
    // and the factory are alive, also when an ASSERT has left the test early.
    ~TLogonFixture() { Factory.GetLogon()->Logoff(); }
};

// Reduces the recorded calls to the message texts in the order they were shown, so that a test can
// compare the whole sequence at once.
std::vector<std::string> Messages(const TRecordingServices& fake) {
    std::vector<std::string> out;
    for (const auto& c : fake.CallsOf("MessageBox")) out.push_back(c.Text);
    return out;
}

TEST(LogonForm, ValidationMessagesInOrder) {
    TFakeServicesScope fake;
    TLogonFixture f;
    TDB2LogonForm& form = f.Form;
    // Item 0 is the TCP protocol, the one for which host and port are checked.
    form.rgProtocol->SetItemIndex(0);
    form.ProtocolClick();
    form.edtUsername->clear();
    form.edtPassword->clear();
    form.edtHostname->clear();
    form.edtPort->clear();
    form.edtServer->setEditText("");
    // The steps follow the order of the checks. A null Fill stands for the database field, which
    // is an editable combo box and not a line edit.
    const struct {
        QLineEdit* Fill;
        QString Value;
    } steps[] = {{form.edtHostname, "db.example"}, {form.edtPort, "50000"}, {nullptr, "SAMPLE"},
                 {form.edtUsername, "u"},          {form.edtPassword, "p"}};
    // Each round validates first and then fills the field just asked for. With everything empty
    // the first round asks for the hostname; once "db.example" is in, the second asks for the
    // port, and so on for five refusals.
    for (const auto& s : steps) {
        EXPECT_FALSE(form.ValidateInput());
        if (s.Fill)
            s.Fill->setText(s.Value);
        else
            form.edtServer->setEditText(s.Value);
    }
    EXPECT_TRUE(form.ValidateInput());
    // Comparing the full list also catches a round that shows two messages or none.
    EXPECT_EQ(Messages(*fake), (std::vector<std::string>{"Please input Hostname.", "Please input Port.",
                                                         "Please input Database.", "Please input Username.",
                                                         "Please input Password."}));
}

// A data source ("Standard") may need no user and password or hold its own:
// the form asks for neither there, and the connection string then leaves the
// password (and an empty user) out, so that the data source's own stand.
// A host and port (TCPIP) still need both.
TEST(LogonForm, ADataSourceNeedsNoUserNorPassword) {
    TFakeServicesScope fake;
    TLogonFixture f;
    TDB2LogonForm& form = f.Form;
    form.edtServer->setEditText("warehouse");
    // The password is blank in both rounds, so the two cases are a user without a password and
    // neither of them.
    for (const char* user : {"u", ""}) {
        SCOPED_TRACE(user);
        form.edtUsername->setText(user);
        form.edtPassword->clear();
        form.rgProtocol->SetItemIndex(1);
        form.ProtocolClick();
        EXPECT_TRUE(form.ValidateInput());
        EXPECT_TRUE(fake->CallsOf("MessageBox").empty());
    }
    // The loop ends with user and password both empty, and this switch back must bring their
    // checks back. Host and port are checked before the user, so a first message about the
    // username also shows that those two already hold text.
    form.rgProtocol->SetItemIndex(0);
    form.ProtocolClick();
    EXPECT_FALSE(form.ValidateInput());
    EXPECT_EQ(Messages(*fake), std::vector<std::string>{"Please input Username."});
    // The refused field gets the focus. The form's own focusWidget() is asked, which works for a
    // form that was never shown, unlike the one of QApplication.
    EXPECT_EQ(form.focusWidget(), form.edtUsername);
    form.edtUsername->setText("u");
    EXPECT_FALSE(form.ValidateInput());
    EXPECT_EQ(Messages(*fake), (std::vector<std::string>{"Please input Username.", "Please input Password."}));
    EXPECT_EQ(form.focusWidget(), form.edtPassword);
}

TEST(LogonForm, StandardHidesHostAndPortAndSkipsTheirChecks) {
    TFakeServicesScope fake;
    TLogonFixture f;
    f.Form.show();
    // Seen as visible first, so that the checks after the switch prove that the protocol hid the
    // fields.
    EXPECT_TRUE(f.Form.edtHostname->isVisible());
    f.Form.rgProtocol->SetItemIndex(1);
    f.Form.ProtocolClick();
    // The list type is spelled out because the line edits and labels have different pointer types,
    // from which none can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{f.Form.edtHostname, f.Form.edtPort, f.Form.lblHostname,
                                                      f.Form.lblPort})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // Both are emptied on purpose: if their checks still ran, validation would fail here.
    f.Form.edtHostname->clear();
    f.Form.edtPort->clear();
    f.Form.edtUsername->setText("u");
    f.Form.edtPassword->setText("p");
    EXPECT_TRUE(f.Form.ValidateInput());
    EXPECT_TRUE(fake->CallsOf("MessageBox").empty());
    EXPECT_EQ(f.Form.windowTitle(), "Logon - Sheetlane2");
}

TEST(LogonForm, FailedConnectShowsCannotConnectAndTheDriversMessage) {
    TFakeServicesScope fake;
    TLogonFixture f;
    f.Form.show();
    f.Form.rgProtocol->SetItemIndex(1);
    f.Form.edtServer->setEditText("no_such_data_source");
    f.Form.edtUsername->setText("u");
    f.Form.edtPassword->setText("p");
    std::string message;
    // ConnectClick passes the connection's exception on to its caller, so the test catches it here
    // and keeps the text.
    try {
        f.Form.ConnectClick();
    } catch (const std::exception& e) {
        message = e.what();
    }
    EXPECT_FALSE(message.empty());
    // The driver's own words, as a direct connection reports them.
    std::string direct;
    try {
        // This is the same connection the form was given, so after the failed click it tries the
        // same logon again and must fail with the same words.
        f.Factory.GetConnection()->Connect();
    } catch (const std::exception& e) {
        direct = e.what();
    }
    EXPECT_EQ(message, direct);
    // The form keeps the driver's text out of its status line, which only says that it failed, and
    // stays open for another try.
    EXPECT_EQ(f.Form.StatusText(), "Cannot Connect.");
    EXPECT_TRUE(f.Form.isVisible());
}

TEST(LogonForm, UnknownProtocolLoadsAndConnectsWithItsText) {
    TFakeServicesScope fake;
    TDB2DBLogonOption saved;
    // The entry is saved before the fixture is built, because the list of recent databases is
    // expected to hold it right after construction.
    saved.Username = "u";
    saved.Database = "SAMPLE";
    saved.Protocol = "IPC";
    saved.Hostname = "h";
    saved.Port = "50001";
    saved.UseUnicode = "True";
    saved.SaveToRegistry("u@ipc:SAMPLE");
    TLogonFixture f;
    // findText gives -1 for a missing entry, and going on with that would deselect the box instead
    // of choosing the entry.
    ASSERT_GE(f.Form.cbbRecentDatabases->findText("u@ipc:SAMPLE"), 0);
    f.Form.cbbRecentDatabases->setCurrentIndex(f.Form.cbbRecentDatabases->findText("u@ipc:SAMPLE"));
    EXPECT_NO_THROW(f.Form.LoadRecentEntry());
    // -1 means that no button is chosen: the group has none for "IPC", and loading must neither
    // throw nor fall back to another protocol.
    EXPECT_EQ(f.Form.rgProtocol->ItemIndex(), -1);
    EXPECT_EQ(f.Form.edtPort->text(), "50001");
    f.Form.edtPassword->setText("p");
    EXPECT_TRUE(f.Form.ValidateInput());  // no host or port checks without a TCP protocol
    // A fresh option, so that the values below can only come from the form. The protocol text has
    // to survive although no button stands for it; otherwise saving would lose it.
    TDB2DBLogonOption o;
    f.Form.SaveToOption(o);
    EXPECT_EQ(o.Protocol, "IPC");
    EXPECT_EQ(o.Port, "50001");
}

TEST(LogonForm, ConfigModeSaysSuccessfulAndSingleLogonCloses) {
    SL2_REQUIRE_TEST_DB();
    TFakeServicesScope fake;
    // An older entry first, so that the last one is not simply the first.
    TDB2DBLogonOption older;
    older.Username = "a";
    older.Database = "A";
    older.Protocol = "Standard";
    older.Port = "50000";
    older.SaveToRegistry("a@A");
    // Both fixtures are filled the same way, so their different outcomes come from the form mode
    // alone.
    auto fill = [](TDB2LogonForm& form) {
        form.rgProtocol->SetItemIndex(1);
        form.ProtocolClick();
        form.edtServer->setEditText("sl2test");
        form.edtUsername->setText(QString::fromStdString(Env("SL2_TEST_PGUSER")));
        form.edtPassword->setText("unused");
    };
    {
        // In this mode a successful connection is only a test: the form reports it and stays open.
        // The block ends the fixture, and with it the logon, before the next one starts.
        TLogonFixture f(TFormUseMode::fumConfig);
        EXPECT_EQ(f.Form.btnConnect->text(), "Test Connection");
        f.Form.show();
        fill(f.Form);
        f.Form.ConnectClick();
        EXPECT_EQ(f.Form.StatusText(), "Successful!");
        EXPECT_TRUE(f.Form.isVisible());
    }
    {
        TLogonFixture f;
        // The last entry is selected and loaded on the next showing.
        const QString last = QString::fromStdString(Env("SL2_TEST_PGUSER") + "@sl2test");
        // The expected name is the user, "@" and the database, which the successful test
        // connection of the block above must have stored. The older entry a@A stays in the list
        // but is not the one selected.
        EXPECT_EQ(f.Form.cbbRecentDatabases->currentText(), last);
        EXPECT_GE(f.Form.cbbRecentDatabases->findText("a@A"), 0);
        EXPECT_EQ(f.Form.edtServer->currentText(), "sl2test");
        EXPECT_EQ(f.Form.rgProtocol->ItemText(), "Standard");
        f.Form.show();
        // Typed again in full, so that connecting does not depend on what the saved entry brought
        // back, such as the password.
        fill(f.Form);
        f.Form.ConnectClick();
        EXPECT_EQ(f.Form.StatusText(), "Connected.");
        // The same click that left the form open in config mode closes it here, and the connection
        // stays open for the caller.
        EXPECT_FALSE(f.Form.isVisible());
        EXPECT_TRUE(f.Factory.GetConnection()->Connected());
    }
}

TEST(LogonForm, KeyboardTabsThroughTheLayoutEnterConnectsEscCancels) {
    TFakeServicesScope fake;
    TLogonFixture f;
    f.Form.show();
    // QApplication::focusWidget() is null while no window of the application is active, and the
    // loop below dereferences it.
    QApplication::setActiveWindow(&f.Form);
    // A TCP logon with user and password still to type (earlier tests saved entries).
    f.Form.rgProtocol->SetItemIndex(0);
    f.Form.ProtocolClick();
    // Host, port and database need some text so that Enter gets past their checks to the empty
    // username. No connection is tried with these values.
    f.Form.edtHostname->setText("h");
    f.Form.edtPort->setText("1");
    f.Form.edtServer->setEditText("SAMPLE");
    f.Form.edtUsername->clear();
    f.Form.edtPassword->clear();
    f.Form.cbbRecentDatabases->setFocus();
    QStringList order;
    for (int i = 0; i < 9; ++i) {
        // The name is noted before Tab is pressed, so the first of the nine is the starting field
        // and the last Tab leaves chkUseUnicode. The radio button has no object name and appears
        // as "".
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The radio group's chosen button stands for the group.
    EXPECT_EQ(order, (QStringList{"cbbRecentDatabases", "edtUsername", "edtPassword", "edtServer", "", "edtHostname",
                                  "edtPort", "chkSavePassword", "chkUseUnicode"}));
    // Enter connects: with empty fields that is the first validation message.
    f.Form.edtUsername->setFocus();
    QTest::keyClick(f.Form.edtUsername, Qt::Key_Return);
    ASSERT_FALSE(fake->CallsOf("MessageBox").empty());
    EXPECT_EQ(fake->CallsOf("MessageBox")[0].Text, "Please input Username.");
    // Esc goes to the field and not to the form, so this also shows that the key travels from the
    // field up to the form.
    QTest::keyClick(f.Form.edtUsername, Qt::Key_Escape);
    EXPECT_FALSE(f.Form.isVisible());
}

TEST(ConfigCliDlg, BlankFolderIsRefusedAndPathStaysUnchanged) {
    TFakeServicesScope fake;
    // Saving a folder is what could change PATH, so the value is kept from before the dialog
    // exists and compared after the refusal.
    const std::string path = Env("PATH");
    TConfigCliDlg dlg;
    dlg.show();
    // Blanks instead of an empty text: a check for emptiness alone would let them through.
    dlg.edtFolder->setText("   ");
    ClickButton(&dlg, "btnSave");
    EXPECT_EQ(Messages(*fake), std::vector<std::string>{"Please enter DB2 CLI driver folder."});
    EXPECT_EQ(Env("PATH"), path);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.Saved);
}

TEST(LoadOptionDlg, OffersTheModesAndWritesConfigIni) {
    TFakeServicesScope fake;
    TLoadOptionDlg dlg;
    QStringList items;
    // The whole list is compared, so both the entries and their order are fixed; the index chosen
    // below relies on that order.
    for (int i = 0; i < dlg.cbbDefaultFieldType->count(); ++i) items << dlg.cbbDefaultFieldType->itemText(i);
    EXPECT_EQ(items, (QStringList{"varchar(255)", "clob"}));
    EXPECT_EQ(dlg.cbbDefaultFieldType->currentText(), "varchar(255)");
    dlg.cbbDefaultFieldType->setCurrentIndex(1);
    dlg.show();
    ClickButton(&dlg, "btnOKBtn");
    EXPECT_FALSE(dlg.isVisible());
    const std::string ini = TDBImportSettings::ConfigFileName();
    // Python reads the file instead of the program's own code, so a fault shared by its writing
    // and reading cannot hide. configparser puts option names in lower case by default;
    // optionxform=str keeps them, so the spelling DefaultFieldType is checked too.
    const std::string cmd = "/usr/bin/python3 -c \"import configparser,sys; c=configparser.ConfigParser(); c.optionxform=str; "
                            "c.read(sys.argv[1]); print(c['DBImport']['DefaultFieldType'])\" '" + ini + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    // The newline is the one that print adds, not part of the stored value.
    EXPECT_EQ(std::string(buf, n), "clob\n");
    // A new dialog preselects the saved type.
    TLoadOptionDlg again;
    EXPECT_EQ(again.cbbDefaultFieldType->currentText(), "clob");
    // The setting lives in a file that outlasts this test, so clob is taken out again before other
    // tests read the default.
    TDBImportSettings::SetDefaultFieldType("");
}

TEST(AboutBox, ShowsTheCompiledVersionAndTheBitness) {
    TAboutBoxDialog about{"Sheetlane2", "n", "c", "Homepage:", "http://www.sheetlane2.invalid/"};
    std::unique_ptr<TAboutBox> form = about.MakeForm();
    // Version and release are fixed here and the build may be any number, so a new build does not
    // break the test, while a new version has to be entered.
    EXPECT_TRUE(QRegularExpression("^Version 3\\.5 \\(Release 1 Build \\d+\\)$")
                    .match(form->VersionLabel1->text())
                    .hasMatch())
        << form->VersionLabel1->text().toStdString();
    // A pointer of 8 bytes means a 64-bit build, so the test expects the suffix of the build it is
    // compiled in.
    EXPECT_EQ(form->ProductName->text(), sizeof(void*) == 8 ? "Sheetlane2 (x64)" : "Sheetlane2 (x86)");
    // The reader is static and shared by every label, so it is replaced only around this one and
    // reset straight afterwards. It ignores the file and returns four parts, of which two make the
    // version, the third the release and the fourth the build.
    TVersionLabel::SetVersionReader([](const std::string&) { return std::string("x.x.x.x"); });
    TVersionLabel label;
    label.SetFileName("/bin/sh");
    TVersionLabel::SetVersionReader(nullptr);
    EXPECT_EQ(label.text(), "Version x.x (Release x Build x)");
    // The link of a home page opens it; of a support address, mails to it.
    TFakeServicesScope fake;
    // The text of HyperType decides what a click does. "Homepage:" opens the link as it stands,
    // "Support:" puts mailto: before it and "Other:" does nothing, so three clicks leave two
    // entries.
    form->HyperLink1Click();
    form->HyperType->setText("Support:");
    form->HyperLink1->setText("help@example.invalid");
    form->HyperLink1Click();
    form->HyperType->setText("Other:");
    form->HyperLink1Click();
    EXPECT_EQ(fake->Opened, (std::vector<QString>{"http://www.sheetlane2.invalid/", "mailto:help@example.invalid"}));
}

TEST(HyperLink, ReportsAMissingFileAsTwoAndWhatNothingCouldOpenAs31NamingIt) {
    TFakeServicesScope fake;
    THyperLink link;
    // A missing local file is found out before the opener is asked: the result is 2 and nothing is
    // recorded as opened.
    EXPECT_EQ(link.Open("/no/such/file.html"), 2);
    EXPECT_TRUE(fake->Opened.empty());
    // The opener's exit status: 0 opened, 2 no such file, anything else (3:
    // nothing to open it with; -1: no opener at all) is told as 31.
    const struct {
        int Status;
        const char* Told;
    } cases[] = {{0, nullptr},
                 {2, "The specified file was not found.\nhttp://www.sheetlane2.invalid/"},
                 {3, "There is no application associated with the given filename extension.\nhttp://www.sheetlane2.invalid/"},
                 {-1, "There is no application associated with the given filename extension.\nhttp://www.sheetlane2.invalid/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        // Only the recorded calls are cleared, so each case compares the messages of its own Open.
        fake->Calls.clear();
        fake->ShellOpenStatus = c.Status;
        // The result is 33 for every status, even for a failed opening, because Open only says
        // that the opener was started. A caller learns of a failure through the message, not
        // through this value.
        EXPECT_EQ(link.Open("http://www.sheetlane2.invalid/"), 33);
        EXPECT_EQ(Messages(*fake), c.Told ? std::vector<std::string>{c.Told} : std::vector<std::string>{});
    }
}

// The real opener over a stand-in xdg-open: the window goes on while it runs,
// and every way of the main window and the about box to open something tells
// what nothing could open.
TEST(HyperLink, TheDesktopsAnswerIsAwaitedWithoutBlockingAndAFailureNamesTheTarget) {
    TFakeServicesScope fake;
    // Opening is now real while the message boxes are still recorded, so the test can read them
    // without closing any.
    fake->RealShellOpen = true;
    const QString exceptionLog = QString::fromStdString(GetExceptionLogPath("Sheetlane2"));
    // The log must exist, or its action would be refused as a missing file and never reach the
    // opener. An existing log is left as it is.
    if (!QFileInfo::exists(exceptionLog)) WriteFileText(exceptionLog.toStdString(), "");
    // Whether the help page lies beside the test program depends on the build, so the expectations
    // below allow for both.
    const QString help = QDir(QApplication::applicationDirPath()).filePath("help/index.html");
    const std::string noProgram = "There is no application associated with the given filename extension.\n";
    TMainForm main;
    TAboutBoxDialog about{"Sheetlane2", "n", "c", "Homepage:", "http://www.sheetlane2.invalid/about"};
    std::unique_ptr<TAboutBox> box = about.MakeForm();
    {
        // Stands in for xdg-open and exits with 3, which is told as "no application". The block
        // ends it before the next opener with another status takes its place.
        TStandInOpener opener(3);
        // These four actions and the two clicks in the about box make the six openings counted
        // below.
        for (const char* action : {"actHomepage", "actSupportEmail", "actOpenExceptionFile", "actContent"})
            FindControl<QAction>(&main, action)->trigger();
        box->HyperLink1Click();
        box->HyperType->setText("Support:");
        box->HyperLink1->setText("help@example.invalid");
        box->HyperLink1Click();
        // Nothing is told before the opener answers.
        const size_t atOnce = Messages(*fake).size();
        // The wait lets events run, so the exit of each opener can arrive and be turned into its
        // message.
        ASSERT_TRUE(WaitUntil([&] { return Messages(*fake).size() == 6; })) << Messages(*fake).size();
        std::vector<std::string> told = Messages(*fake);
        // The openers run side by side and may finish in any order, so both lists are sorted
        // before they are compared.
        std::sort(told.begin(), told.end());
        std::vector<std::string> expected{
            noProgram + "http://www.sheetlane2.invalid/",
            noProgram + "mailto:support@sheetlane2.invalid",
            noProgram + exceptionLog.toStdString(),
            QFileInfo::exists(help) ? noProgram + help.toStdString() : "The specified file was not found.\n" + help.toStdString(),
            noProgram + "http://www.sheetlane2.invalid/about",
            noProgram + "mailto:help@example.invalid"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(told, expected);
        // Counted before the wait. A missing help page is told at once without an opener, which
        // gives 1 message and 5 openers; with the page there are 0 messages and 6 openers.
        EXPECT_EQ(atOnce, QFileInfo::exists(help) ? 0u : 1u);
        EXPECT_EQ(opener.Arguments().size(), QFileInfo::exists(help) ? 6u : 5u);
    }
    {
        // An opener that opens: nothing is told.
        TStandInOpener opener(0);
        fake->Calls.clear();
        FindControl<QAction>(&main, "actHomepage")->trigger();
        ASSERT_TRUE(WaitUntil([&] { return opener.Arguments().size() == 1; }));
        // The condition is never true, so this simply runs events for 300 ms. The opener notes its
        // argument before its exit has been handled, and a wrong message would come only in this
        // time.
        WaitUntil([] { return false; }, 300);
        EXPECT_EQ(opener.Arguments(), std::vector<std::string>{"http://www.sheetlane2.invalid/"});
        EXPECT_TRUE(Messages(*fake).empty());
    }
    // SL2_MAIN_SHOTS=<folder> (under xvfb-run): a picture of the main window
    // with the message of a home page that nothing opens.
    if (const char* dir = std::getenv("SL2_MAIN_SHOTS"); dir && *dir) {
        TStandInOpener opener(3);
        fake->RealMessageBoxes = true;
        main.resize(952, 666);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        TModalDriver driver;
        // Registered before the action, as the real box is modal and waits for an answer. The
        // handler takes the picture and then accepts the box, without which the test would not go
        // on.
        driver.When("MessageBox", [&main, dir](QWidget* box) {
            WaitUntil([] { return false; }, 300);
            // The united frames cover the window and also a message box that sticks out beyond it.
            const QRect r = main.frameGeometry().united(box->frameGeometry());
            QPixmap shot = box->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
            if (shot.isNull()) shot = box->grab(); // no screen to grab: the message alone
            shot.save(QString::fromLocal8Bit(dir) + "/MainForm_OpenFailed.png");
            static_cast<QDialog*>(box)->accept();
        });
        FindControl<QAction>(&main, "actHomepage")->trigger();
        // The message comes after trigger() has returned, once the opener has exited, so the test
        // has to wait for the handler here.
        EXPECT_TRUE(WaitUntil([&driver] { return driver.AllDone(); }));
    }
}

TEST(LogViewer, ShowLogShowsTheDebugLog) {
    // Emptied first, so that the viewer is not showing lines of earlier tests and the line found
    // below is the one just written.
    TDebugHelper::ClearLog();
    TLog::GetGlobalLogger()->Debug("a line for the log viewer");
    TMainForm main;
    QString text;
    TModalDriver driver;
    // The viewer is modal, so the handler is in place before the action opens it. The text is
    // copied out before the close, as the form may not be there afterwards.
    driver.When("LogViewerForm", [&text](QWidget* w) {
        text = FindControl<QPlainTextEdit>(w, "memLog")->toPlainText();
        w->close();
    });
    FindControl<QAction>(&main, "actShowLog")->trigger();
    EXPECT_TRUE(driver.AllDone());
    EXPECT_TRUE(text.contains("a line for the log viewer")) << text.toStdString();
}

} // namespace
