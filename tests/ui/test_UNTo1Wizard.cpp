// The N-to-1 wizard end to end on the test database: a folder of three
// workbooks (and a file the filter leaves out) into one table, driven by
// control names through its five steps, saved with a batch script that fills
// the table again from the shell; and a run that moves the converted files.
#include "ui/support/UiTestSupport.h"

#include "app/UStartup.h"
#include "core/UBatchOptions.h"
#include "core/UUIServices.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UNamedValues.h"
#include "db/UTableDestOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UDestSetOptions.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "support/TestDb.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/framework/UWizardImage.h"
#include "ui/main/UMainForm.h"
#include "ui/wizard/UConvertWizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// An unset variable comes back as an empty string, because building a std::string from a null
// pointer is undefined.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Queues the work for the next pass of the event loop, so the dialog step that asked for it
// returns first. With qApp as context, the call is dropped once the application object is gone.
void Later(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }
// Clicks after the calling step has returned. The QPointer turns null if the form is deleted in
// between, and the click is then skipped. The name is kept as a bare pointer, so it must outlive
// the call; the callers pass string literals.
void LaterClick(QWidget* form, const char* name) {
    QPointer<QWidget> f(form);
    Later([f, name] {
        if (f) ClickButton(f, name);
    });
}
// Runs fn at once if cond already holds, otherwise asks again every 20 ms through the timer.
// Waiting in a loop instead would block the event loop that has to make cond true. There is no
// time limit here, and whatever cond and fn capture must stay alive until fn has run.
void When(std::function<bool()> cond, std::function<void()> fn) {
    if (cond()) {
        fn();
        return;
    }
    QTimer::singleShot(20, qApp, [cond = std::move(cond), fn = std::move(fn)]() mutable { When(cond, fn); });
}

// Selects an entry as a user would. Qt emits activated for user choices but not for
// setCurrentIndex, so the signal is sent by hand for slots that listen to it. MatchFixedString
// ignores case. A missing entry fails the test and leaves this helper, but the caller's step
// carries on.
void Pick(QComboBox* combo, const QString& text) {
    const int i = combo->findText(text, Qt::MatchFixedString);
    ASSERT_GE(i, 0) << text.toStdString();
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

// Gives each test its own scratch schema with an empty ORDERS table and its own copy of the input
// folder. The two factories are lent to global settings as raw pointers, so the fixture must keep
// them alive until TearDown has cleared those settings.
class NTo1WizardDb : public ::testing::Test {
protected:
    void SetUp() override {
        SL2_REQUIRE_TEST_DB();
        // SetUp runs before each test, while the startup classes are registered once per process.
        static bool registered = false;
        if (!registered) {
            RegisterStartupClasses();
            registered = true;
        }
        Factory = std::make_unique<TSheetlaneSessionObjectFactory>();
        SetCurrentSessionObjectFactory(Factory.get());
        Dest = std::make_unique<TDBObjectFactory>("DB2");
        Dest->GetLogon()->LoginFromCommandLine(TNamedValues::FromStrings(
            {"db2_server=sl2test", "db2_protocol=Standard", "db2_username=" + Env("SL2_TEST_PGUSER"), "db2_password=secret"}));
        TTableDestOptions::SetDestinationFactory(Dest.get());
        Schema = std::make_unique<TScratchSchema>("SL2NTO1");
        // Four columns, which the target step later expects as four rows in its field grid. The
        // primary key means that the same rows cannot be loaded twice without emptying the table
        // first.
        RunPsql("create table " + Schema->Q("ORDERS") +
                " (\"ID\" integer not null primary key, \"CUSTOMER\" varchar(40), \"AMOUNT\" decimal(12,2),"
                " \"ORDER_DATE\" date)");
        // The counter gives tests of one run separate folders: nto1-wizard-1, nto1-wizard-2 and so
        // on.
        Dir = UiTestRoot() + "/nto1-wizard-" + std::to_string(++Count);
        fs::create_directories(Dir + "/in");
        // The tests work on copies, since one of them moves the workbooks away. Without options
        // copy_file fails on an existing target, so the folder must not hold these files yet.
        for (const char* f : {"a.xlsx", "b.xlsx", "c.xlsx", "notes.txt"})
            fs::copy_file(std::string(SL2_SOURCE_DIR) + "/tests/ui/data/nto1/" + f, Dir + "/in/" + f);
        // Collects reported exceptions so that a test can assert that there were none. The hook
        // captures this fixture, so it must be removed before the fixture dies.
        SetShowExceptionReportHook([this](const std::string& m) { Reports.push_back(m); });
    }
    // Each global pointer is cleared before the object behind it is destroyed, so nothing can
    // reach a dead factory or fixture through it. If SetUp stopped early the members are still
    // null, and resetting them does nothing.
    void TearDown() override {
        SetShowExceptionReportHook(nullptr);
        TTableDestOptions::SetDestinationFactory(nullptr);
        Dest.reset();
        Schema.reset();
        SetCurrentSessionObjectFactory(nullptr);
        Factory.reset();
    }
    // Sorted by the key, so two dumps of the same rows compare equal whatever order the database
    // stores them in.
    std::string Dump() { return RunPsql("select * from " + Schema->Q("ORDERS") + " order by \"ID\""); }

    // The folder, first-file and target steps as a user fills them.
    void FillFolderAndTarget(TModalDriver& driver, bool move) {
        // The steps are registered here and run later, when the wizard shows its dialogs. That is
        // why move is captured by value: this function has returned by then.
        driver.When("OpenFolderDlg", [this, move](QWidget* dlg) {
            FindControl<QLineEdit>(dlg, "edtDataFolder")->setText(QString::fromStdString(Dir + "/in"));
            FindControl<QComboBox>(dlg, "cbbFilter")->setEditText("*.xlsx");
            ClickButton(dlg, "btnPreview");
            // The folder holds four files; notes.txt does not match *.xlsx, which leaves three.
            EXPECT_EQ(FindControl<QLabel>(dlg, "lblFileCount")->text(), "Files : 3");
            EXPECT_EQ(FindControl<QLabel>(dlg, "lblFirstFile")->text().toStdString(), "First File : " + Dir + "/in/a.xlsx");
            if (move) {
                fs::create_directories(Dir + "/done");
                FindControl<QCheckBox>(dlg, "chkMoveFiles")->click();
                FindControl<QLineEdit>(dlg, "edtMoveToFolder")->setText(QString::fromStdString(Dir + "/done"));
            }
            LaterClick(dlg, "btnNext");
        });
        driver.When("OpenExcelDlg", [this](QWidget* dlg) {
            auto* file = FindControl<QLineEdit>(dlg, "edtDataFile");
            // In this wizard the sample file comes from the folder step, so its field is filled in
            // but locked.
            EXPECT_FALSE(file->isEnabled());
            EXPECT_EQ(file->text().toStdString(), Dir + "/in/a.xlsx");
            EXPECT_EQ(FindControl<QComboBox>(dlg, "cbbSheet")->currentText(), "Data");
            EXPECT_TRUE(FindControl<QCheckBox>(dlg, "chkHeader")->isChecked());
            // These are the rows of a.xlsx alone; the whole folder gives 12.
            EXPECT_EQ(FindControl<QLabel>(dlg, "lblRows")->text(), "3 Rows");
            EXPECT_TRUE(FindControl<QPushButton>(dlg, "btnBack")->isVisible());
            LaterClick(dlg, "btnNext");
        });
        driver.When("SetTableDlg", [this](QWidget* dlg) {
            Pick(FindControl<QComboBox>(dlg, "cbbDestSchema"), QString::fromStdString(Schema->Name()));
            Pick(FindControl<QComboBox>(dlg, "cbbDestTable"), "ORDERS");
            EXPECT_EQ(FindControl<QTableWidget>(dlg, "grdFields")->rowCount(), 4);
            LaterClick(dlg, "btnNext");
        });
        driver.When("PreviewSummaryDlg", [this](QWidget* dlg) {
            FindControl<QLineEdit>(dlg, "edtLogFile")->setText(QString::fromStdString(Dir + "/run.log"));
            LaterClick(dlg, "btnNext");
        });
    }

    std::unique_ptr<TSheetlaneSessionObjectFactory> Factory;
    std::unique_ptr<TDBObjectFactory> Dest;
    std::unique_ptr<TScratchSchema> Schema;
    std::string Dir;
    std::vector<std::string> Reports;
    // Static because googletest builds a new fixture object for each test, and a plain member
    // would start from zero again.
    static int Count;
};
int NTo1WizardDb::Count = 0;

TEST_F(NTo1WizardDb, ImportsAFolderSavesAScriptAndTheScriptGivesTheSameTable) {
    TFakeServicesScope fake;
    const std::string exe = std::string(SL2_BIN_DIR) + "/sheetlane2";
    // The saved script is run from the shell further down, so a missing program stops the test
    // here with a clear reason.
    ASSERT_TRUE(fs::exists(exe)) << "sheetlane2 is not built";
    // A process-wide setting, put back to empty after the wizard has ended.
    TBatchOptions::SetScriptProgram(exe);
    QString output, batchMessage, script;
    int batchValue = -1;
    TModalDriver driver(60000);
    FillFolderAndTarget(driver, false);
    driver.When("OutputAllDlg", [&](QWidget* dlg) {
        // The close button becoming enabled marks the end of the run, so the output is read then
        // and not earlier. This inner step may run after the outer one has returned, hence dlg by
        // value; the result variables belong to the test body, which is still waiting in
        // RunNTo1Wizard.
        When([dlg] { return FindControl<QPushButton>(dlg, "btnClose")->isEnabled(); }, [&, dlg] {
            output = FindControl<QPlainTextEdit>(dlg, "memOutput")->toPlainText();
            batchValue = FindControl<QProgressBar>(dlg, "pbBatch")->value();
            batchMessage = FindControl<QLabel>(dlg, "lblBatchMessage")->text();
            // SL2_SHOT_DIR=folder keeps a picture of the finished run's convert step.
            if (const char* shots = std::getenv("SL2_SHOT_DIR"))
                dlg->grab().save(QString::fromLocal8Bit(shots) + "/OutputAllDlg-run.png", "PNG");
            LaterClick(dlg, "btnSaveConfig");
        });
    });
    driver.When("SessionSaveDlg", [&](QWidget* dlg) {
        // Given without an extension: the session is later found as s.xln and the script as s.sh.
        FindControl<QLineEdit>(dlg, "edtSessionFile")->setText(QString::fromStdString(Dir + "/s"));
        LaterClick(dlg, "btnBatch");
    });
    driver.When("LogonBatchFileCreateDlg", [&](QWidget* dlg) {
        EXPECT_EQ(FindControl<QLineEdit>(dlg, "edtBatchFile")->text().toStdString(), Dir + "/s.sh");
        LaterClick(dlg, "btnOK");
    });
    driver.When("TextFileViewDlg", [&](QWidget* dlg) {
        // Kept to compare what the viewer showed with the file on disk.
        script = FindControl<QPlainTextEdit>(dlg, "memText")->toPlainText();
        LaterClick(dlg, "btnClose");
    });
    // A second step for the same dialog, for when it is back in front after the script viewer has
    // closed.
    driver.When("OutputAllDlg", [&](QWidget* dlg) { LaterClick(dlg, "btnClose"); });

    // The callback gets the finished wizard before its dialogs are worked through, so its
    // structure can be checked here.
    RunNTo1Wizard(nullptr, [&](TNTo1Wizard& w) {
        EXPECT_EQ(w.Dialogs().size(), 5u);
        EXPECT_EQ(w.Dialogs()[0]->WizardImage()->Captions(),
                  QStringList({"Open Source", "Source Config", "Target", "Summary", "Convert"}));
        // The dialog is not on screen yet, so isVisible would be false for any button. isVisibleTo
        // tells whether the button itself is hidden.
        EXPECT_FALSE(FindControl<QPushButton>(w.Dialogs()[0], "btnBack")->isVisibleTo(w.Dialogs()[0]));
        EXPECT_TRUE(w.Session().GetDestSet().Dest->SharedDest);
    });
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    TBatchOptions::SetScriptProgram("");
    EXPECT_TRUE(Reports.empty()) << (Reports.empty() ? "" : Reports[0]);

    // Three items, 3 + 4 + 5 rows, counted in files.
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("ORDERS")), "12\n");
    // The batch bar counts files, not rows: 3 after the run, against 12 records.
    EXPECT_EQ(batchValue, 3);
    EXPECT_TRUE(batchMessage.startsWith("3 files / 3 files")) << batchMessage.toStdString();
    EXPECT_TRUE(batchMessage.endsWith("Total Records: 12")) << batchMessage.toStdString();
    EXPECT_NE(output.indexOf("Converting..."), -1) << output.toStdString();
    // The ampersand is stored escaped in a workbook's XML and must reach the table as a plain
    // character.
    EXPECT_EQ(RunPsql("select \"CUSTOMER\" from " + Schema->Q("ORDERS") + " where \"ID\" = 12"), "Customer 12 & Co\n");
    const std::string dump = Dump();

    // The session and its script; truncated, the table is filled again by the script.
    EXPECT_TRUE(fs::exists(Dir + "/s.xln"));
    EXPECT_EQ(ReadFileText(Dir + "/s.sh"), script.toStdString());
    EXPECT_NE(script.indexOf("session=" + QString::fromStdString(Dir) + "/s.xln"), -1) << script.toStdString();
    // Without emptying the table, the comparison below would pass even if the script did nothing.
    RunPsql("truncate table " + Schema->Q("ORDERS"));
    // The exit status is printed as a help in reading a failure; the comparison of the two dumps
    // decides. std::system returns a wait status, which WEXITSTATUS unpacks.
    const int rc = std::system(("cd '" + Dir + "' && sh s.sh >/dev/null 2>&1").c_str());
    std::printf("s.sh exit status %d\n", WEXITSTATUS(rc));
    EXPECT_EQ(Dump(), dump) << ReadFileText(Dir + "/s.log");

    // The saved session opens at its summary step; Back reaches the first-file step.
    TModalDriver reopen(30000);
    reopen.When("PreviewSummaryDlg", [&](QWidget* dlg) { LaterClick(dlg, "btnBack"); });
    reopen.When("SetTableDlg", [&](QWidget* dlg) {
        EXPECT_EQ(FindControl<QComboBox>(dlg, "cbbDestTable")->currentText(), "ORDERS");
        LaterClick(dlg, "btnBack");
    });
    reopen.When("OpenExcelDlg", [&](QWidget* dlg) { LaterClick(dlg, "btnBack"); });
    reopen.When("OpenFolderDlg", [&](QWidget* dlg) {
        EXPECT_EQ(FindControl<QLineEdit>(dlg, "edtDataFolder")->text().toStdString(), Dir + "/in");
        EXPECT_EQ(FindControl<QComboBox>(dlg, "cbbFilter")->currentText(), "*.xlsx");
        EXPECT_EQ(FindControl<QLabel>(dlg, "lblFileCount")->text(), "Files : 3");
        LaterClick(dlg, "btnCancel");
    });
    OpenNTo1Session(nullptr, Dir + "/s.xln");
    EXPECT_TRUE(reopen.AllDone() && reopen.Missed().isEmpty()) << reopen.Missed().join(", ").toStdString();
}

// With the move box ticked the three converted workbooks end in the move-to
// folder; the file the filter left out stays.
TEST_F(NTo1WizardDb, MovesTheConvertedWorkbooks) {
    TFakeServicesScope fake;
    TModalDriver driver(60000);
    FillFolderAndTarget(driver, true);
    driver.When("OutputAllDlg", [&](QWidget* dlg) {
        // Closing waits for the end of the run, since the files are checked right after the wizard
        // returns.
        When([dlg] { return FindControl<QPushButton>(dlg, "btnClose")->isEnabled(); },
             [dlg] { dlg->close(); });
    });
    RunNTo1Wizard(nullptr);
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("ORDERS")), "12\n");
    for (const char* f : {"a.xlsx", "b.xlsx", "c.xlsx"}) {
        // Both checks are needed: a plain copy would pass the first one and fail the second.
        EXPECT_TRUE(fs::exists(Dir + "/done/" + f)) << f;
        EXPECT_FALSE(fs::exists(Dir + "/in/" + f)) << f;
    }
    EXPECT_TRUE(fs::exists(Dir + "/in/notes.txt"));
}

// A folder session refused for a file that no setting of the summary page
// names: the SQL file named by a workbook of the folder, or a workbook the
// filter takes under the name of another's bad-rows file. The summary names
// what the run writes; the refusal says where the file is named (the session
// file's key, or the folder step's Filter), at once and on Next, and the
// Log File chosen meanwhile is taken without a word.
TEST_F(NTo1WizardDb, ARefusalElsewhereNamesItsSettingAndStep) {
    const std::string in = Dir + "/in";
    // The name is the one made for the rejected rows of a.xlsx: a plus _bad.csv. The filter a*
    // takes it as a source file, while *.xlsx leaves it out, so it does not disturb the first
    // case.
    fs::copy_file(in + "/b.xlsx", in + "/a_bad.csv");
    const std::string session = Dir + "/s.xln";
    const std::string tail = " may not be written into it. Nothing was imported. ";
    // Keys go into the session file, To is the expected end of the summary text, and Refusal is
    // the complete message.
    struct {
        const char* Name;
        std::string Keys, To, Refusal;
    } cases[] = {
        {"the SQL file names a workbook", "Filter=*.xlsx\r\nSaveToSqlFile=" + in + "/b.xlsx\r\n",
         "To : SQL File: " + in + "/b.xlsx, Table: " + Schema->Name() + ".ORDERS",
         "SaveToSqlFile=" + in + "/b.xlsx names the source file " + in + "/b.xlsx: the SQL file" + tail +
             "The SQL file is named by the key SaveToSqlFile in the session file " + session +
             ", which no step of this wizard shows: change it in that file and open the session again."},
        {"a bad-rows file names a workbook", "Filter=a*\r\n", "Table: " + Schema->Name() + ".ORDERS",
         "The bad-rows file " + in + "/a_bad.csv of the source file " + in + "/a.xlsx names the source file " + in +
             "/a_bad.csv: the rejected rows" + tail +
             "Its name is made from a workbook's: please choose a Filter on the step \"Open Source Set\" that leaves "
             "out the file it names."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeServicesScope fake;
        WriteFileText(session, "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"
                               "DataFolder=" + in + "\r\nRecursive=0\r\nMoveFiles=0\r\nSheet=Data\r\nHeader=-1\r\n" +
                                   c.Keys + "DestSchema=" + Schema->Name() +
                                   "\r\nDestTable=ORDERS\r\nLoadType=0\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n"
                                   "LogFile=" + Dir + "/run.log\r\n");
        // Reads the recorded message boxes afresh on each call, so results taken at different
        // moments show when a message was added.
        auto said = [&] {
            std::vector<std::string> texts;
            for (const auto& m : fake->CallsOf("MessageBox")) texts.push_back(m.Text);
            return texts;
        };
        std::vector<std::string> atLoad, afterLog;
        QString summary;
        TModalDriver driver(30000);
        driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
            atLoad = said();
            summary = FindControl<QPlainTextEdit>(dlg, "memSummary")->toPlainText();
            FindControl<QLineEdit>(dlg, "edtLogFile")->setText(QString::fromStdString(Dir + "/other.log"));
            afterLog = said();
            // Clicked directly, because the refusal has to be recorded while this step runs. The
            // import does not start and the dialog stays open, so it is closed separately
            // afterwards.
            ClickButton(dlg, "btnNext");
            Later([dlg] { dlg->close(); });
        });
        OpenNTo1Session(nullptr, session);
        EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
        // The fake services are new for each case, so counting starts at zero: one refusal on
        // loading, still one after the log file is changed, two after Next.
        EXPECT_EQ(atLoad, std::vector<std::string>{c.Refusal});
        EXPECT_EQ(afterLog, atLoad);
        EXPECT_EQ(said(), std::vector<std::string>(2, c.Refusal));
        EXPECT_TRUE(summary.endsWith(QString::fromStdString(c.To))) << summary.toStdString();
        EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("ORDERS")), "0\n");
    }
    // The workbook named as the SQL file must still match the original byte for byte.
    EXPECT_EQ(ReadFileText(in + "/b.xlsx"), ReadFileText(std::string(SL2_SOURCE_DIR) + "/tests/ui/data/nto1/b.xlsx"));
}

// The main window's N-to-1 commands are connected to this wizard.
TEST(NTo1Launchers, MainWindowCommandsAreConnected) {
    // Tests that a launcher is set without calling it, which would open the wizard.
    EXPECT_TRUE(static_cast<bool>(TMainForm::Launchers().RunNTo1));
    EXPECT_TRUE(static_cast<bool>(TMainForm::Launchers().OpenNTo1Session));
}

// A recent session whose file is gone is refused by its name before any wizard
// is built: it never opens as an empty session without a word.
TEST(NTo1Launchers, AMissingSessionFileIsRefusedByName) {
    TFakeServicesScope fake;
    for (const char* name : {"recent.xlf", "recent.xln"}) {
        const std::string file = UiTestRoot() + "/gone/" + name;
        SCOPED_TRACE(file);
        bool built = false;
        std::string error;
        try {
            if (std::string(name).ends_with(".xlf"))
                Open1To1Session(nullptr, file, [&](T1To1Wizard&) {
                    built = true;
                    // Leaves before a dialog opens that nobody here would answer. The text also
                    // ends up in error, so the message check fails along with the flag.
                    throw std::runtime_error("a wizard was built");
                });
            else
                OpenNTo1Session(nullptr, file, [&](TNTo1Wizard&) {
                    built = true;
                    throw std::runtime_error("a wizard was built");
                });
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_FALSE(built);
        EXPECT_EQ(error, "Session File: \"" + file + "\" not exists.");
    }
}

} // namespace
