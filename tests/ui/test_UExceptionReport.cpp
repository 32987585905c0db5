// The error report: titles, Office hints, and the report's wire format against
// a loopback stand-in of the web site, driven through the dialog's own buttons.
#include "ui/support/UiTestSupport.h"

#include "core/UDebugHelper.h"
#include "core/ULog.h"
#include "core/USystemUtil.h"
#include "platform/UProcess.h"
#include "ui/framework/UFindComponent.h"
#include "ui/notify/UExceptionReport.h"
#include "ui/notify/UExceptionReportDlg.h"
#include "ui/notify/UOfficeVersionSolution.h"
#include "ui/notify/UWebBrowserForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A machine where the Office provider backend, with its builds of both
// bitnesses, exists.
TOfficeInfo Office(const char* app, const char* accessBits, const char* accessVersion) {
    TOfficeInfo i;
    i.OfficeBackend = true;
    i.OSBitness = "x64";
    i.AppBitness = app;
    i.AccessBitness = accessBits;
    i.AccessVersion = accessVersion;
    // Excel's values are fixed, so a caller varies just the program's bitness and the two Access
    // values, which are what the expected hints below depend on.
    i.ExcelBitness = "x64";
    i.ExcelVersion = "v16.0.17 build 20000";
    return i;
}

TEST(ExceptionReport, TitleNamesTheErrorCategory) {
    struct TCase {
        const char* Message;
        // Either a category name or the whole message unchanged. The "Value [12] in row 3 " row
        // keeps its trailing blank, so a title that isn't a category must not be trimmed either.
        const char* Title;
    } cases[] = {
        {"Assertion failure (UDataReader.cpp, line 12)", "Assertion failure"},
        {"Access violation at address 0040AF12", "Memory Error"},
        {"Insert into SALES failed\r\n[23505] [IBM][CLI Driver] duplicate key", "Database Error"},
        {"[HY000] connection lost", "Database Error"},
        {"Sheet 'Data' not found", "Sheet 'Data' not found"},
        {"Value [12] in row 3 ", "Value [12] in row 3 "},       // not a diagnostic
        {"An Access violation later", "An Access violation later"}, // starts-with only
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(TExceptionReportDlg::TitleFor(c.Message), c.Title);
    }
    // The same mapping seen through the dialog. Prepare alone has to fill the label, since the
    // dialog is never shown here, and the tooltip carries the title rather than the full message.
    TExceptionReportDlg dlg;
    dlg.SetMessage("Access violation at address 0");
    dlg.Prepare();
    EXPECT_EQ(FindControl<QLabel>(&dlg, "lblMessage")->text(), "Memory Error");
    EXPECT_EQ(FindControl<QLabel>(&dlg, "lblMessage")->toolTip(), "Memory Error");
}

// An x86 program needs the engine for an .accdb when Access is x64 or old. An x64 program needs it
// when Access is x86 or old. The "arch" hint belongs to the x64 program alone: for an .mdb beside
// x86 Access, or for an ODBC alias when the Access version is unknown. In the table 11.5.0 still
// counts as old and 16.0.1 does not. A program of another bitness, such as arm64, gets no hint.
TEST(OfficeVersionSolution, RulesByProgramAndAccessBitness) {
    const std::string engine = "office_engine";
    struct TCase {
        const char* App;
        const char* AccessBits;
        const char* AccessVersion;
        const char* Message;
        std::string Keyword; // empty: no solution
    } cases[] = {
        {"x86", "x64", "v16.0.1 build 1", "Cannot open d:\\a.accdb", engine},
        {"x86", "x86", "v11.0.0 build 1", "Cannot open d:\\a.accdb", engine}, // old Access
        {"x86", "x86", "", "Cannot open d:\\a.accdb", engine},                // unknown counts as old
        {"x86", "x86", "v16.0.1 build 1", "Cannot open d:\\a.accdb", ""},
        {"x86", "x64", "v16.0.1 build 1", "Cannot open d:\\a.mdb", ""},
        {"x64", "x86", "v16.0.1 build 1", "Cannot open d:\\a.accdb", engine},
        {"x64", "x64", "v11.5.0 build 1", "Cannot open d:\\a.accdb", engine},
        {"x64", "x64", "v16.0.1 build 1", "Cannot open d:\\a.accdb", ""},
        {"x64", "x86", "v16.0.1 build 1", "Cannot open d:\\a.mdb", "arch"},
        {"x64", "x64", "", "Cannot create ODBC alias", "arch"},
        {"x64", "x64", "v16.0.1 build 1", "Cannot create ODBC alias", ""},
        {"x86", "x64", "v16.0.1 build 1", "Sheet not found", ""},
        {"arm64", "x64", "", "Cannot open d:\\a.accdb", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.App) + " " + c.AccessBits + " '" + c.AccessVersion + "' " + c.Message);
        // A new object for each row, so a keyword found for one message can't leak into the next
        // row's result.
        TOfficeVersionSolution s(Office(c.App, c.AccessBits, c.AccessVersion));
        // The return value and the keyword have to agree: true goes with a keyword, false with an
        // empty one.
        EXPECT_EQ(s.Analyze(c.Message), !c.Keyword.empty());
        EXPECT_EQ(s.SolutionKeyword(), c.Keyword);
    }
    // The hint names the bitness of the installed Access, not that of the running program: x64
    // program, x86 Access, so the text asks for the x86 version.
    TOfficeVersionSolution s(Office("x64", "x86", "v16.0.1 build 1"));
    // The text is read after Analyze has found a hint. The fatal assertion stops the test here, so
    // a missed match isn't reported again as a wrong text.
    ASSERT_TRUE(s.Analyze("a.mdb"));
    EXPECT_EQ(s.SolutionText(), "Please reinstall Sheetlane2 x86 version. ");
    TOfficeVersionSolution e(Office("x86", "x64", ""));
    ASSERT_TRUE(e.Analyze("a.accdb"));
    EXPECT_EQ(e.SolutionText(), "If you can not open Office 2007 and above file (*.accdb, *.xlsx), please download and "
                                "install Microsoft Access Database Engine.");
}

// This platform has one build and no Office database engine: neither hint is
// true here, whatever the message, the debug log or the stored Office values.
TEST(OfficeVersionSolution, NoOfficeHintWhereTheOfficeBackendDoesNotExist) {
    const TOfficeInfo here = TOfficeInfo::Current();
    EXPECT_FALSE(here.OfficeBackend);
    TOfficeInfo stored = Office("x64", "x86", "");
    // An x64 program beside x86 Access gets "arch" for an .mdb in the table above. Turning off
    // this one flag has to silence such values, which shows that the flag is tested and not just
    // the bitness.
    stored.OfficeBackend = false;
    for (const TOfficeInfo& info : {here, stored})
        for (const char* message : {"Cannot open /data/a.mdb", "Cannot open /data/a.accdb", "Cannot create ODBC alias"}) {
            SCOPED_TRACE(std::string(info.AppBitness) + " " + message);
            TOfficeVersionSolution s(info);
            EXPECT_FALSE(s.Analyze(message));
            EXPECT_EQ(s.SolutionText(), "");
            EXPECT_EQ(s.SolutionKeyword(), "");
        }
    // The dialog keeps its own hint and sends no keyword: neither the message
    // nor the debug log brings one.
    TOfficeVersionSolution::SetInfoSource([] { return TOfficeInfo::Current(); });
    // Emptied first, so the one line added next is the log's sole possible source of a hint.
    TDebugHelper::ClearLog();
    // The log names an .accdb and the message below an .mdb, so both places where a hint could
    // come from, and both kinds of hint, are tried at once.
    TLog::GetGlobalLogger()->Debug("ODBC open of /data/old.accdb failed");
    TExceptionReportDlg dlg;
    dlg.SetMessage("Cannot open /data/Kunden.mdb");
    dlg.SetScreenshot("");
    dlg.Prepare();
    EXPECT_EQ(FindControl<QLabel>(&dlg, "lblNotify")->text(), "Report error and search the solution");
    EXPECT_EQ(dlg.Field("keyword"), "");
    EXPECT_EQ(dlg.Field("msg"), "Cannot open /data/Kunden.mdb");
    // The info source and the debug log are shared by the whole process. Both are put back here,
    // or later tests would start with this test's values.
    TOfficeVersionSolution::SetInfoSource(nullptr);
    TDebugHelper::ClearLog();
}

// A loopback report page with the site's address in config.ini.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Numbers the fixtures of one run, so each test gets its own directory and its requests
        // count from 1.
        static int n = 0;
        Dir = UiTestRoot() + "/report-" + std::to_string(++n);
        fs::create_directories(Dir);
        // The directory has to exist before the server is started on it, and the server has to run
        // before its port can be written to config.ini.
        Server = std::make_unique<TPythonServer>("report_server.py", std::vector<std::string>{"serve", Dir});
        WriteFileText(GetAppDataSubfolder("Sheetlane2") + "config.ini",
                      "[Web]\nBase=http://127.0.0.1:" + std::to_string(Server->Port()) + "/\n");
        // An x86 program beside x64 Access: a message or log line naming an .accdb gives
        // "office_engine", as in the rules table above.
        TOfficeVersionSolution::SetInfoSource([] { return Office("x86", "x64", "v16.0.4 build 1"); });
        TDebugHelper::ClearLog();
        // The capital umlaut takes two bytes in UTF-8, so finding this name in the sent log also
        // proves that the text survives the 8bit transfer.
        TLog::GetGlobalLogger()->Debug("Opened the workbook Übersicht.xlsx");
        Active.setObjectName("ActiveForm");
        Active.setWindowTitle("Import");
        Active.resize(320, 200);
        Active.show();
        Active.activateWindow();
        // The report takes its picture from the active form, so the window must really be active.
        // A fatal failure in SetUp makes googletest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Active));
    }
    void TearDown() override {
        TOfficeVersionSolution::SetInfoSource(nullptr);
        // Left in place, the file would point later tests at a port whose server is gone.
        fs::remove(GetAppDataSubfolder("Sheetlane2") + "config.ini");
    }
    // The first line picks the server's behaviour and the rest is the answer's body:
    // "ok\n<p>...</p>" answers with that paragraph, "ok\n" with nothing.
    void SetMode(const std::string& mode) { WriteFileText(Dir + "/mode.txt", mode); }
    // Counts upward from request-1.body and stops at the first missing number, so the result is
    // also the number of the latest request.
    int Requests() const {
        int count = 0;
        while (fs::exists(Dir + "/request-" + std::to_string(count + 1) + ".body")) ++count;
        return count;
    }
    // The parts of request n as Python's email module reads them.
    QJsonArray Parts(int n) const {
        const std::string base = Dir + "/request-" + std::to_string(n);
        const std::string cmd = "/usr/bin/python3 '" + std::string(SL2_SOURCE_DIR) + "/tests/ui/data/report_server.py' parse '" +
                                base + ".body' '" + ReadFileText(base + ".type") + "'";
        // Starts as a failure, so a command that never reports an exit code doesn't pass the check
        // below.
        int rc = -1;
        const std::string out = RunHiddenCapture(cmd, "", &rc);
        EXPECT_EQ(rc, 0) << out;
        // Output that isn't JSON gives an empty array here, so the caller's check of the part
        // names fails instead of the program crashing.
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
    }
    static QStringList Names(const QJsonArray& parts) {
        QStringList out;
        // Keeps the order in which the parts were sent, which the first test compares in full.
        for (const QJsonValue& p : parts) out << p.toObject()["name"].toString();
        return out;
    }
    static QJsonObject Part(const QJsonArray& parts, const QString& name) {
        for (const QJsonValue& p : parts)
            if (p.toObject()["name"].toString() == name) return p.toObject();
        // A missing part gives an empty object. Its "text" then reads as an empty string, and the
        // comparison fails with a readable message.
        return {};
    }

    // Members are destroyed in reverse order: the window goes first, then the server, and the fake
    // services last, so they outlive both.
    TFakeServicesScope Fake;
    std::string Dir;
    std::unique_ptr<TPythonServer> Server;
    QWidget Active;
};

TEST_F(ReportTest, SendReportPostsThePartsInOrderAndShowsTheAnswerMaximized) {
    SetMode("ok\n<p>We know this one: <b>install the engine</b></p>");
    QString shownTitle;
    bool maximized = false;
    QString html;
    // The handlers have to be in place before the report is shown, because that call returns only
    // after the dialogs have been closed from inside them.
    TModalDriver driver;
    driver.When("ExceptionReportDlg", [&](QWidget* dlg) {
        shownTitle = dlg->windowTitle();
        EXPECT_TRUE(FindControl<QCheckBox>(dlg, "chkScreenshot")->isChecked()); // the active form was captured
        ClickButton(dlg, "OKBtn");
    });
    driver.When("WebBrowserForm", [&](QWidget* w) {
        // State and text are copied while the form is open. The checks after the call can't rely
        // on the form still existing.
        maximized = w->isMaximized();
        html = static_cast<TWebBrowserForm*>(w)->Browser()->toPlainText();
        EXPECT_EQ(w->windowTitle(), "Web Browser");
        // Closes the browser form, without which the modal call would never return to the test.
        static_cast<QDialog*>(w)->accept();
    });
    ShowExceptionReportDialog("Cannot open C:\\Daten\\Kunden.accdb: the provider is missing");
    // Checked first: if a handler never ran, the copied title, state and text would still hold
    // their initial values and the later failures would mislead.
    EXPECT_TRUE(driver.Missed().isEmpty()) << driver.Missed().join(",").toStdString();
    EXPECT_EQ(shownTitle, "Error Message");
    // The pause is read from the fake services, in milliseconds, so the test can check its length
    // without timing anything.
    EXPECT_EQ(Fake->SleptMs, 300);
    EXPECT_TRUE(maximized);
    // Plain text, so the bold tags of the answer have been rendered rather than shown.
    EXPECT_EQ(html, "We know this one: install the engine");
    ASSERT_EQ(Requests(), 1);
    EXPECT_EQ(ReadFileText(Dir + "/request-1.path"), "/report_exception.php");

    const QJsonArray parts = Parts(1);
    EXPECT_EQ(Names(parts), QStringList({"app_name", "os_version", "app_version", "access_version", "excel_version",
                                         "info", "msg", "keyword", "screenshot", "log"}));
    for (const QJsonValue& v : parts) {
        const QJsonObject p = v.toObject();
        SCOPED_TRACE(p["name"].toString().toStdString());
        if (p["name"] == "screenshot") {
            EXPECT_EQ(p["content_type"].toString(), "mime/jpeg");
            EXPECT_EQ(p["filename"].toString(), "screenshot.jpg");
            // The exact size depends on how the window is drawn. The lower bound just rules out an
            // empty or stub picture.
            EXPECT_GT(p["size"].toInt(), 100);
        } else {
            EXPECT_EQ(p["content_type"].toString(), "text/plain; charset=UTF-8");
            EXPECT_EQ(p["encoding"].toString(), "8bit");
        }
    }
    EXPECT_EQ(Part(parts, "app_name")["text"].toString(), "Sheetlane2");
    EXPECT_EQ(Part(parts, "keyword")["text"].toString(), "office_engine");
    // Built from two values of the info source: the version "v16.0.4 build 1", then the bitness
    // "x64" in brackets.
    EXPECT_EQ(Part(parts, "access_version")["text"].toString(), "v16.0.4 build 1 (x64)");
    EXPECT_EQ(Part(parts, "msg")["text"].toString(), "Cannot open C:\\Daten\\Kunden.accdb: the provider is missing");
    // Only the start is compared, because the system information that follows differs between
    // machines.
    EXPECT_TRUE(Part(parts, "info")["text"].toString().startsWith(
        "Exception: Cannot open C:\\Daten\\Kunden.accdb: the provider is missing\r\n\r\nSystem Info: "));
    EXPECT_TRUE(Part(parts, "log")["text"].toString().contains("Opened the workbook Übersicht.xlsx"));
    // Sent: the debug log starts again.
    EXPECT_EQ(TDebugHelper::GetLog().find("Übersicht"), std::string::npos);
    EXPECT_EQ(ScreenshotPath(), GetAppDataSubfolder("Sheetlane2") + "screenshot.jpg");
}

TEST_F(ReportTest, UntickedLogIsNotSentAndKept) {
    SetMode("ok\n");
    TModalDriver driver;
    driver.When("ExceptionReportDlg", [&](QWidget* dlg) {
        auto* chk = FindControl<QCheckBox>(dlg, "chkLog");
        // A checkbox widget can be much wider than its box and text, and a click at its centre
        // could land on empty space. Six pixels in, at half height, hits the box.
        QTest::mouseClick(chk, Qt::LeftButton, {}, QPoint(6, chk->height() / 2)); // on the box itself
        EXPECT_FALSE(FindComponentOrRaise(dlg, "memLog")->property("visible").toBool());
        ClickButton(dlg, "OKBtn");
    });
    // Not expected to run. It is there so that a browser opened by mistake is closed and reported
    // instead of blocking the test.
    driver.When("WebBrowserForm", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    ShowExceptionReportDialog("Sheet 'Data' not found");
    EXPECT_EQ(driver.Missed(), QStringList{"WebBrowserForm"}); // empty answer: no browser
    ASSERT_EQ(Requests(), 1);
    const QJsonArray parts = Parts(1);
    EXPECT_FALSE(Names(parts).contains("log"));
    EXPECT_FALSE(Names(parts).contains("keyword")); // no Office hint for this message
    EXPECT_NE(TDebugHelper::GetLog().find("Übersicht"), std::string::npos);
}

TEST_F(ReportTest, ClickingTheHintSendsWithTheWaitCursorAndThePictureOpensInTheViewer) {
    SetMode("empty\n");
    // A desktop with no picture viewer.
    TStandInOpener opener(3);
    Fake->RealShellOpen = true;
    TModalDriver driver;
    driver.When("ExceptionReportDlg", [&](QWidget* dlg) {
        QWidget* picture = FindControl<QWidget>(dlg, "imgScreenshot");
        QTest::mouseClick(picture, Qt::LeftButton);
        // Opening the picture is a side action: the report stays open and nothing has been sent
        // yet.
        EXPECT_TRUE(dlg->isVisible());
        // No button is pressed in this test, so the single request counted below can come from
        // this click alone.
        QTest::mouseClick(FindControl<QWidget>(dlg, "lblNotify"), Qt::LeftButton, {}, QPoint(4, 4));
    });
    ShowExceptionReportDialog("Sheet 'Data' not found");
    EXPECT_TRUE(driver.Missed().isEmpty());
    EXPECT_EQ(Fake->Opened, std::vector<QString>{QString::fromStdString(ScreenshotPath())});
    EXPECT_EQ(Requests(), 1);
    EXPECT_GE(Fake->WaitCursorShown, 1);
    // Depth zero after at least one showing means that the wait cursor was taken back as often as
    // it was set.
    EXPECT_EQ(Fake->WaitCursorDepth, 0);
    // The user is told which file nothing could open.
    ASSERT_TRUE(WaitUntil([this] { return !Fake->CallsOf("MessageBox").empty(); }));
    // The box appears some time after the report has closed, hence the wait above, which also
    // guarantees that back() has an element to return.
    EXPECT_EQ(Fake->CallsOf("MessageBox").back().Text,
              "There is no application associated with the given filename extension.\n" + ScreenshotPath());
    // One argument holding the complete path, so a folder name with blanks would not be split.
    EXPECT_EQ(opener.Arguments(), std::vector<std::string>{ScreenshotPath()});
}

TEST_F(ReportTest, AnErrorWhileTheReportIsOpenDoesNotStackAnotherReport) {
    int reports = 0;
    TModalDriver driver(1500);
    driver.When("ExceptionReportDlg", [&](QWidget* dlg) {
        ++reports;
        // Called from inside the first report's handler, while that dialog is still open. Opening
        // a second one would bring the next handler into play.
        ShowExceptionReportDialog("second error"); // returns at once
        ClickButton(dlg, "CancelBtn");
    });
    // A trap for a stacked report. It would raise the count to 2; instead it has to stay unused
    // and be listed as missed.
    driver.When("ExceptionReportDlg", [&](QWidget* dlg) {
        ++reports;
        ClickButton(dlg, "CancelBtn");
    });
    ShowExceptionReportDialog("first error");
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(driver.Missed(), QStringList{"ExceptionReportDlg"});
    EXPECT_EQ(Requests(), 0);
}

TEST_F(ReportTest, FailedOrEmptyAnswersOpenNoBrowser) {
    struct TCase {
        const char* Mode;
        bool MessageBox; // the failure is shown
        bool LogKept;    // only a successful post empties the log
    } cases[] = {{"500\n<h1>Internal error</h1>", true, true}, {"close\n", true, true}, {"empty\n", false, false}};
    // The server's directory is shared by the three rows, so the expected number of requests runs
    // on: 1, 2, 3. Failed posts count too.
    int expectedRequests = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mode);
        SetMode(c.Mode);
        TDebugHelper::ClearLog();
        TLog::GetGlobalLogger()->Debug("marker line");
        // Drops the calls recorded for the previous row, so the message boxes can be counted per
        // row.
        Fake->Calls.clear();
        TModalDriver driver(1500);
        driver.When("ExceptionReportDlg", [](QWidget* dlg) { ClickButton(dlg, "OKBtn"); });
        driver.When("WebBrowserForm", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
        ShowExceptionReportDialog("Sheet 'Data' not found");
        EXPECT_EQ(driver.Missed(), QStringList{"WebBrowserForm"});
        EXPECT_EQ(Requests(), ++expectedRequests);
        EXPECT_EQ(Fake->CallsOf("MessageBox").size(), c.MessageBox ? 1u : 0u);
        EXPECT_EQ(TDebugHelper::GetLog().find("marker line") != std::string::npos, c.LogKept);
    }
}

TEST_F(ReportTest, NoScreenshotNoScreenshotPartAndHintFromTheLog) {
    SetMode("ok\n");
    // "Import failed" names no file, so the keyword expected below can only have come from this
    // log line.
    TLog::GetGlobalLogger()->Debug("ODBC open of d:\\old.accdb failed");
    TExceptionReportDlg dlg;
    dlg.SetMessage("Import failed");
    dlg.SetScreenshot("");
    dlg.Prepare();
    EXPECT_FALSE(FindControl<QCheckBox>(&dlg, "chkScreenshot")->isChecked());
    EXPECT_EQ(dlg.Field("keyword"), "office_engine"); // found in the debug log
    // Searching backwards from position 0 can match nowhere but at the start, so a result of 0
    // means that the hint begins with this text.
    EXPECT_EQ(FindControl<QLabel>(&dlg, "lblNotify")->text().toStdString().rfind("If you can not open", 0), 0u);
    // Sends directly, without a modal loop or a button, so no driver is needed.
    dlg.SendReport();
    ASSERT_EQ(Requests(), 1);
    EXPECT_FALSE(Names(Parts(1)).contains("screenshot"));
}

TEST_F(ReportTest, EnterSendsEscCloses) {
    SetMode("empty\n");
    {
        // This dialog lives in its own block and is gone before the second one is created, so the
        // two can't compete for the focus.
        TExceptionReportDlg dlg;
        dlg.SetMessage("Sheet 'Data' not found");
        dlg.Prepare();
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_EQ(Requests(), 0);
    }
    TExceptionReportDlg dlg;
    dlg.SetMessage("Sheet 'Data' not found");
    dlg.Prepare();
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // Tab walks the form top to bottom.
    QWidget* first = FindControl<QWidget>(&dlg, "chkScreenshot");
    first->setFocus();
    QStringList order{first->objectName()};
    // Four steps from the first control give the five names compared below. Each key goes to
    // whichever control the previous step focused.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, QStringList({"chkScreenshot", "chkLog", "memLog", "OKBtn", "CancelBtn"}));
    // The hardest place for Enter: a multi-line text box would normally keep the key for itself,
    // yet here it has to send the report.
    FindControl<QWidget>(&dlg, "memLog")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // One request in all, so the dialog closed with Escape sent nothing.
    EXPECT_EQ(Requests(), 1);
}

TEST(ExceptionReportDlg, TheFixedDialogWrapsTheLogSoTheWholeCauseShows) {
    TDebugHelper::ClearLog();
    // One long line without breaks, which would run far past the edge of the box if it were not
    // wrapped.
    TLog::GetGlobalLogger()->Error("Can not logon: [IM002] [unixODBC][Driver Manager]Data source name not found and no "
                                   "default driver specified (connecting to DSN=production_warehouse_reporting)");
    TExceptionReportDlg dlg;
    dlg.SetMessage("Can not logon");
    dlg.SetScreenshot("");
    dlg.Prepare();
    dlg.show();
    // Lets the pending layout work finish. Before that, the sizes and scroll ranges read below may
    // not be final.
    QApplication::processEvents();
    EXPECT_EQ(dlg.size(), QSize(394, 433));
    // Equal minimum and maximum sizes mean that the user can't widen the dialog to read a long
    // line.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    auto* log = FindControl<QPlainTextEdit>(&dlg, "memLog");
    EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // Nothing to scroll sideways to: every line fits the box's width.
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(log->horizontalScrollBar()->isVisible());
    // Wrapping changes only how the line is drawn. The text keeps no inserted breaks, so this
    // search may run across places where the display wraps.
    EXPECT_TRUE(log->toPlainText().contains("no default driver specified (connecting to DSN=production"));
    TDebugHelper::ClearLog();
}

TEST(WebBrowserForm, ShowsTheTrimmedTextAndLoadsNothing) {
    TWebBrowserForm form;
    EXPECT_EQ(form.objectName(), "WebBrowserForm");
    form.SetHtml("  \r\n<p>Thanks <img src=\"http://127.0.0.1:9/x.png\"> <a href=\"http://example.invalid/\">more</a></p>\n");
    EXPECT_TRUE(form.Browser()->toHtml().contains("Thanks"));
    // Asked directly for a local file as an image, the browser has to return an invalid value. The
    // picture in the page above must go the same way.
    EXPECT_FALSE(form.Browser()->loadResource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).isValid());
    // With this off, clicking a link in the answer doesn't make the browser navigate to it.
    EXPECT_FALSE(form.Browser()->openLinks());
}

} // namespace
