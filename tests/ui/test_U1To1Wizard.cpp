// The 1-to-1 import wizard end to end on the test database: driven by control
// names through every step, saved with a batch script, and the script run
// again from the shell gives the same table and the same bad-rows file.
#include "ui/support/UiTestSupport.h"

#include "app/UStartup.h"
#include "core/UBatchOptions.h"
#include "core/UUIServices.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UNamedValues.h"
#include "db/UTableDestOptions.h"
#include "engine/UConvertSession.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "support/ImportRuns.h"
#include "support/TestDb.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UWizardImage.h"
#include "ui/wizard/UConvertExecute.h"
#include "ui/wizard/UConvertWizard.h"
#include "ui/wizard/UWizardForms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <thread>
#include <functional>
#include <sys/wait.h>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Runs fn from the event loop (not inside the driver's step), so a dialog it
// opens can be driven by the next step.
void Later(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }
void LaterClick(QWidget* form, const char* name) {
    QPointer<QWidget> f(form);
    Later([f, name] {
        if (f) ClickButton(f, name);
    });
}
// Runs fn once cond holds, checking from the event loop. A condition that never
// holds within a minute fails the test and closes the open windows, so that
// the wizard's loop ends instead of waiting for ever.
void When(std::function<bool()> cond, std::function<void()> fn, int waitedMs = 0) {
    if (cond()) {
        fn();
        return;
    }
    if (waitedMs >= 60000) {
        ADD_FAILURE() << "a condition awaited from the event loop never held";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->close();
        return;
    }
    QTimer::singleShot(20, qApp, [cond = std::move(cond), fn = std::move(fn), waitedMs]() mutable {
        When(cond, fn, waitedMs + 20);
    });
}

void Pick(QComboBox* combo, const QString& text) {
    const int i = combo->findText(text, Qt::MatchFixedString);
    ASSERT_GE(i, 0) << text.toStdString();
    combo->setCurrentIndex(i);
    emit combo->activated(i); // as the user's choice does
}

QString Cell(QTableWidget* grid, int row, int col) {
    QTableWidgetItem* it = grid->item(row, col);
    return it ? it->text() : QString();
}

class WizardDb : public ::testing::Test {
protected:
    void SetUp() override {
        SL2_REQUIRE_TEST_DB();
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
        Schema = std::make_unique<TScratchSchema>("SL2WIZ");
        RunPsql("create table " + Schema->Q("ORDERS") +
                " (\"ID\" integer not null primary key, \"CUSTOMER\" varchar(40), \"ORDER_DATE\" date,"
                " \"AMOUNT\" decimal(12,2), \"QTY\" integer, \"NOTE\" varchar(100))");
        Dir = UiTestRoot() + "/wizard-" + std::to_string(++Count);
        std::filesystem::create_directories(Dir);
        std::filesystem::copy_file(std::string(SL2_SOURCE_DIR) + "/samples/orders.xlsx", Dir + "/orders.xlsx");
        SetShowExceptionReportHook([this](const std::string& m) { Reports.push_back(m); });
    }
    void TearDown() override {
        SetShowExceptionReportHook(nullptr);
        TTableDestOptions::SetDestinationFactory(nullptr);
        Dest.reset();
        Schema.reset();
        SetCurrentSessionObjectFactory(nullptr);
        Factory.reset();
    }
    std::string Dump() {
        return RunPsql("select * from " + Schema->Q("ORDERS") + " order by \"ID\"");
    }

    // The source and target steps as a user fills them; the summary step is
    // left to the caller.
    void FillSourceAndTarget(TModalDriver& driver) {
        driver.When("OpenExcelDlg", [this](QWidget* dlg) {
            FindControl<QLineEdit>(dlg, "edtDataFile")->setText(QString::fromStdString(Dir + "/orders.xlsx"));
            EXPECT_EQ(FindControl<QComboBox>(dlg, "cbbSheet")->currentText(), "Orders");
            EXPECT_TRUE(FindControl<QCheckBox>(dlg, "chkHeader")->isChecked());
            EXPECT_EQ(FindControl<QLabel>(dlg, "lblRows")->text(), "300 Rows");
            LaterClick(dlg, "btnNext");
        });
        driver.When("SetTableDlg", [this](QWidget* dlg) {
            Pick(FindControl<QComboBox>(dlg, "cbbDestSchema"), QString::fromStdString(Schema->Name()));
            Pick(FindControl<QComboBox>(dlg, "cbbDestTable"), "ORDERS");
            auto* grid = FindControl<QTableWidget>(dlg, "grdFields");
            EXPECT_EQ(grid->rowCount(), 6);
            // Mapped by name; the date column holds date cells, which land as
            // they hold them: no mask read from their shown texts is stored.
            for (int r = 0; r < 6; ++r) EXPECT_EQ(Cell(grid, r, 2), Cell(grid, r, 1)) << r;
            EXPECT_EQ(Cell(grid, 2, 3).toLower(), "auto detect");
            // The customer's "N/A" is loaded as NULL: typed into its NULLIF cell.
            grid->setCurrentCell(1, 4);
            grid->item(1, 4)->setText("N/A");
            LaterClick(dlg, "btnNext");
        });
    }

    std::unique_ptr<TSheetlaneSessionObjectFactory> Factory;
    std::unique_ptr<TDBObjectFactory> Dest;
    std::unique_ptr<TScratchSchema> Schema;
    std::string Dir;
    std::vector<std::string> Reports;
    static int Count;
    // The field map a saved session of the workbook holds: every column by name.
    static constexpr const char* Fields = "DestFields=ID*INTEGER**|CUSTOMER*VARCHAR(40)**|ORDER_DATE*DATE**|"
                                          "AMOUNT*DECIMAL(12,2)**|QTY*INTEGER**|NOTE*VARCHAR(100)**\r\n";
};
int WizardDb::Count = 0;

TEST_F(WizardDb, ImportsSavesMakesAScriptAndTheScriptGivesTheSameTableAndBadRows) {
    TFakeServicesScope fake;
    const std::string exe = std::string(SL2_BIN_DIR) + "/sheetlane2";
    ASSERT_TRUE(std::filesystem::exists(exe)) << "sheetlane2 is not built";
    TBatchOptions::SetScriptProgram(exe);
    std::vector<std::string> steps;
    QString preview0, output, script, destLogon;
    TModalDriver driver(60000);
    FillSourceAndTarget(driver);
    driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
        auto* grid = FindControl<QTableWidget>(dlg, "grdPreview");
        EXPECT_EQ(grid->rowCount(), 11); // header and ten sample rows
        EXPECT_EQ(Cell(grid, 0, 1), "ID");
        EXPECT_EQ(Cell(grid, 1, 1), "1");
        // Cell for cell what openpyxl reads from the workbook, as shown, under
        // the mapped field names (tests/ui/data/preview/gen_orders_head.py).
        const QStringList head = QString::fromStdString(
            ReadFileText(std::string(SL2_SOURCE_DIR) + "/tests/ui/data/preview/orders_head.tsv")).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(head.size(), 11);
        for (int r = 0; r < head.size(); ++r) {
            QStringList shown;
            for (int c = 1; c < grid->columnCount(); ++c) shown << Cell(grid, r, c);
            EXPECT_EQ(shown.join('\t').toStdString(), head[r].toStdString()) << "row " << r;
        }
        preview0 = Cell(grid, 1, 3);
        FindControl<QLineEdit>(dlg, "edtLogFile")->setText(QString::fromStdString(Dir + "/run.log"));
        LaterClick(dlg, "btnNext");
    });
    driver.When("OutputDlg", [&](QWidget* dlg) {
        When([dlg] { return FindControl<QPushButton>(dlg, "btnClose")->isEnabled(); },
             [&, dlg] {
                 output = FindControl<QPlainTextEdit>(dlg, "memOutput")->toPlainText();
                 // Every row read, the five refused ones too: the bar at its end.
                 EXPECT_EQ(FindControl<QProgressBar>(dlg, "pbConvert")->value(), 300);
                 EXPECT_EQ(FindControl<QProgressBar>(dlg, "pbConvert")->maximum(), 300);
                 EXPECT_EQ(FindControl<QLabel>(dlg, "lblPercent")->text(), "100 %");
                 EXPECT_FALSE(FindControl<QPushButton>(dlg, "btnStop")->isEnabled());
                 LaterClick(dlg, "btnSaveConfig");
             });
    });
    driver.When("SessionSaveDlg", [&](QWidget* dlg) {
        FindControl<QLineEdit>(dlg, "edtSessionFile")->setText(QString::fromStdString(Dir + "/s"));
        LaterClick(dlg, "btnBatch");
    });
    driver.When("LogonBatchFileCreateDlg", [&](QWidget* dlg) {
        EXPECT_EQ(FindControl<QLineEdit>(dlg, "edtLogFile")->text().toStdString(), Dir + "/s.log");
        EXPECT_EQ(FindControl<QLineEdit>(dlg, "edtBatchFile")->text().toStdString(), Dir + "/s.sh");
        EXPECT_TRUE(FindControl<QPushButton>(dlg, "btnScheduleTask")->isEnabled());
        EXPECT_EQ(FindControl<QLabel>(dlg, "lblDestDBType")->text(), "DB2 (Target DB)");
        destLogon = FindControl<QLabel>(dlg, "lblDestDBOptionString")->text();
        LaterClick(dlg, "btnOK");
    });
    driver.When("TextFileViewDlg", [&](QWidget* dlg) {
        script = FindControl<QPlainTextEdit>(dlg, "memText")->toPlainText();
        LaterClick(dlg, "btnClose");
    });
    driver.When("OutputDlg", [&](QWidget* dlg) { LaterClick(dlg, "btnClose"); });

    Run1To1Wizard(nullptr, "File", [&](T1To1Wizard& w) {
        EXPECT_EQ(w.Dialogs().size(), 4u);
        EXPECT_FALSE(FindControl<QPushButton>(w.Dialogs()[0], "btnBack")->isVisibleTo(w.Dialogs()[0]));
        EXPECT_EQ(w.Dialogs()[0]->WizardImage()->Captions(), QStringList({"Source", "Target", "Summary", "Convert"}));
    });
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    TBatchOptions::SetScriptProgram("");

    // The run: 295 rows in, five rejected into the bad-rows file.
    EXPECT_NE(output.indexOf("Converting..."), -1) << output.toStdString();
    EXPECT_NE(output.indexOf("295 records"), -1) << output.toStdString();
    EXPECT_NE(output.indexOf("5 rows can not convert."), -1) << output.toStdString();
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("ORDERS")), "295\n");
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("ORDERS") + " where \"CUSTOMER\" is null"), "8\n");
    const std::string dump = Dump();
    const std::string bad = ReadFileText(Dir + "/orders_bad.csv");
    EXPECT_FALSE(bad.empty());

    // The saved session and the script beside it; the script holds no password.
    EXPECT_TRUE(std::filesystem::exists(Dir + "/s.xlf"));
    EXPECT_EQ(ReadFileText(Dir + "/s.sh"), script.toStdString());
    EXPECT_NE(script.indexOf("session=" + QString::fromStdString(Dir) + "/s.xlf"), -1) << script.toStdString();
    EXPECT_EQ(script.indexOf("password", 0, Qt::CaseInsensitive), -1);
    EXPECT_EQ(script.indexOf("secret"), -1);
    EXPECT_NE(destLogon.indexOf("password=\"******\""), -1) << destLogon.toStdString();
    EXPECT_NE(ReadFileText(Dir + "/s.xlf").find("[TargetDB]"), std::string::npos);

    // Truncated, the table is filled again by the script alone.
    RunPsql("truncate table " + Schema->Q("ORDERS"));
    std::filesystem::remove(Dir + "/orders_bad.csv");
    const int rc = std::system(("cd '" + Dir + "' && sh s.sh >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 1) << ReadFileText(Dir + "/s.log");
    EXPECT_EQ(Dump(), dump);
    EXPECT_EQ(ReadFileText(Dir + "/orders_bad.csv"), bad) << ReadFileText(Dir + "/s.log");

    // The saved session opens at its summary; Back shows the loaded target step.
    TModalDriver reopen(30000);
    reopen.When("PreviewSummaryDlg", [&](QWidget* dlg) {
        EXPECT_TRUE(FindControl<QPlainTextEdit>(dlg, "memSummary")->toPlainText().startsWith("From : "));
        EXPECT_EQ(FindControl<QLineEdit>(dlg, "edtLogFile")->text().toStdString(), Dir + "/run.log");
        LaterClick(dlg, "btnBack");
    });
    reopen.When("SetTableDlg", [&](QWidget* dlg) {
        EXPECT_EQ(FindControl<QComboBox>(dlg, "cbbDestTable")->currentText(), "ORDERS");
        EXPECT_EQ(Cell(FindControl<QTableWidget>(dlg, "grdFields"), 1, 4), "N/A");
        LaterClick(dlg, "btnCancel");
    });
    Open1To1Session(nullptr, Dir + "/s.xlf");
    EXPECT_TRUE(reopen.AllDone() && reopen.Missed().isEmpty()) << reopen.Missed().join(", ").toStdString();
}

// The source and target pages' messages, each shown before the step may be left.
TEST_F(WizardDb, SourceAndTargetPagesRefuseIncompleteInput) {
    TFakeServicesScope fake;
    std::vector<std::string> messages;
    auto last = [&] { return fake->CallsOf("MessageBox").empty() ? std::string() : fake->CallsOf("MessageBox").back().Text; };
    TModalDriver driver(30000);
    driver.When("OpenExcelDlg", [&](QWidget* dlg) {
        ClickButton(dlg, "btnNext");
        messages.push_back(last());
        FindControl<QLineEdit>(dlg, "edtDataFile")->setText(QString::fromStdString(Dir + "/none.xlsx"));
        ClickButton(dlg, "btnNext");
        messages.push_back(last());
        FindControl<QLineEdit>(dlg, "edtDataFile")->setText(QString::fromStdString(Dir + "/orders.xlsx"));
        EXPECT_EQ(FindControl<QComboBox>(dlg, "cbbSheet")->itemText(0), "All");
        LaterClick(dlg, "btnNext");
    });
    driver.When("SetTableDlg", [&](QWidget* dlg) {
        Pick(FindControl<QComboBox>(dlg, "cbbDestSchema"), QString::fromStdString(Schema->Name()));
        ClickButton(dlg, "btnNext");
        messages.push_back(last());
        Pick(FindControl<QComboBox>(dlg, "cbbDestTable"), "ORDERS");
        // No load type chosen (as a session naming an unknown one leaves the list).
        FindControl<QComboBox>(dlg, "cbbLoadType")->setCurrentIndex(-1);
        ClickButton(dlg, "btnNext");
        messages.push_back(last());
        EXPECT_EQ(dlg->focusWidget(), FindControl<QComboBox>(dlg, "cbbLoadType"));
        Pick(FindControl<QComboBox>(dlg, "cbbLoadType"), "Upsert");
        EXPECT_TRUE(FindControl<QComboBox>(dlg, "cbbUpdateKey")->isVisible());
        EXPECT_EQ(FindControl<QComboBox>(dlg, "cbbUpdateKey")->itemText(0), "ID"); // the unique key first
        ClickButton(dlg, "btnNext");
        messages.push_back(last());
        Pick(FindControl<QComboBox>(dlg, "cbbLoadType"), "Replace");
        EXPECT_FALSE(FindControl<QComboBox>(dlg, "cbbUpdateKey")->isVisible());
        LaterClick(dlg, "btnCancel");
    });
    Run1To1Wizard(nullptr, "File");
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    EXPECT_EQ(messages, (std::vector<std::string>{"Please select data file.",
                                                  "Excel File: \"" + Dir + "/none.xlsx\" not exists.",
                                                  "select table name", "select load type", "select update key"}));
}

// A saved session naming a sheet its workbook lacks does not open: the error
// names the sheet and the workbook, and no step stays open.
TEST_F(WizardDb, SessionNamingAMissingSheetFailsWithItsName) {
    TFakeServicesScope fake;
    const std::string session = Dir + "/missing.xlf";
    WriteFileText(session, "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" +
                               Dir + "/orders.xlsx\r\nSheet=Invoices\r\nHeader=-1\r\nDestSchema=" + Schema->Name() +
                               "\r\nDestTable=ORDERS\r\nLoadType=0\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n");
    std::string error;
    try {
        Open1To1Session(nullptr, session);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "No Sheet \"Invoices\" in " + Dir + "/orders.xlsx");
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

// A Log File naming the workbook or the session file (by another name too: a
// hard link), or a file the run writes itself (the workbook's commit file) is refused on the summary page, where it is chosen: the
// page says so at once, Next does not start the run, and no file changes.
TEST_F(WizardDb, ALogFileNamingAnInputIsRefusedOnItsPage) {
    TFakeServicesScope fake;
    fake->MessageAnswers.assign(16, TMsgResult::No);
    const std::string book = Dir + "/orders.xlsx";
    const std::string session = Dir + "/s.xlf";
    WriteFileText(session, "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" +
                               book + "\r\nSheet=Orders\r\nHeader=-1\r\nDestSchema=" + Schema->Name() +
                               "\r\nDestTable=ORDERS\r\nLoadType=0\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\nLogFile=" +
                               Dir + "/run.log\r\n");
    std::filesystem::create_hard_link(session, Dir + "/linked.log");
    const std::string bookBytes = ReadFileText(book), sessionBytes = ReadFileText(session);
    const std::string tail = ": the run log may not be written into it. Nothing was imported. Please select another file.";
    struct {
        std::string Log, Names;
    } cases[] = {
        {book, "the source file " + book},
        {session, "the session file " + session},
        {Dir + "/linked.log", "the session file " + session},
        {Dir + "/orders_bad_commit.csv",
         "the commit file " + Dir + "/orders_bad_commit.csv of the source file " + book},
    };
    std::vector<std::string> said, afterNext;
    auto messages = [&] { return fake->CallsOf("MessageBox").size(); };
    TModalDriver driver(30000);
    driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
        for (const auto& c : cases) {
            const size_t before = messages();
            FindControl<QLineEdit>(dlg, "edtLogFile")->setText(QString::fromStdString(c.Log));
            said.push_back(messages() == before + 1 ? fake->CallsOf("MessageBox").back().Text : "(no message)");
            ClickButton(dlg, "btnNext");
            afterNext.push_back(messages() == before + 2 ? fake->CallsOf("MessageBox").back().Text : "(no message)");
            EXPECT_TRUE(dlg->isVisible());
        }
        Later([dlg] { dlg->close(); });
    });
    Open1To1Session(nullptr, session);
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    ASSERT_EQ(said.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Log);
        const std::string expected = "The Log File " + cases[i].Log + " names " + cases[i].Names + tail;
        EXPECT_EQ(said[i], expected);
        EXPECT_EQ(afterNext[i], expected);
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->objectName() == "OutputDlg") << "the run started";
    EXPECT_EQ(ReadFileText(book), bookBytes);
    EXPECT_EQ(ReadFileText(session), sessionBytes);
    EXPECT_FALSE(std::filesystem::exists(Dir + "/orders_bad.csv"));
    EXPECT_FALSE(std::filesystem::exists(Dir + "/orders_bad_commit.csv"));
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("ORDERS")), "0\n");
}

// A session whose SQL file names the workbook: the summary names the SQL file
// as what the run writes, and the refusal names the key and the session file
// where it is changed (no step shows it), never the Log File, which is fine
// and is taken without a word. Back and Next again say the same.
TEST_F(WizardDb, ASqlFileNamingTheWorkbookIsRefusedNamingItsKey) {
    TFakeServicesScope fake;
    const std::string book = Dir + "/orders.xlsx";
    const std::string session = Dir + "/s.xlf";
    WriteFileText(session, "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" +
                               book + "\r\nSheet=Orders\r\nHeader=-1\r\nDestSchema=" + Schema->Name() +
                               "\r\nDestTable=ORDERS\r\nLoadType=0\r\n" + Fields + "SaveToSqlFile=" + book +
                               "\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\nLogFile=" + Dir + "/run.log\r\n");
    const std::string bookBytes = ReadFileText(book);
    const std::string refusal = "SaveToSqlFile=" + book + " names the source file " + book +
                                ": the SQL file may not be written into it. Nothing was imported. The SQL file is "
                                "named by the key SaveToSqlFile in the session file " + session +
                                ", which no step of this wizard shows: change it in that file and open the session again.";
    auto said = [&] {
        std::vector<std::string> texts;
        for (const auto& c : fake->CallsOf("MessageBox")) texts.push_back(c.Text);
        return texts;
    };
    std::vector<std::string> atLoad, afterLog;
    QStringList summaries;
    bool logFocused = true;
    TModalDriver driver(30000);
    driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
        atLoad = said();
        summaries << FindControl<QPlainTextEdit>(dlg, "memSummary")->toPlainText();
        FindControl<QLineEdit>(dlg, "edtLogFile")->setText(QString::fromStdString(Dir + "/other.log"));
        // SL2_SHOT_DIR=folder keeps a picture of the page as the session opens it.
        if (const char* shots = std::getenv("SL2_SHOT_DIR"))
            dlg->grab().save(QString::fromLocal8Bit(shots) + "/PreviewSummaryDlg-sql-session.png", "PNG");
        afterLog = said();
        ClickButton(dlg, "btnNext");
        logFocused = dlg->focusWidget() == FindControl<QLineEdit>(dlg, "edtLogFile");
        LaterClick(dlg, "btnBack");
    });
    driver.When("SetTableDlg", [](QWidget* dlg) { LaterClick(dlg, "btnNext"); });
    driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
        summaries << FindControl<QPlainTextEdit>(dlg, "memSummary")->toPlainText();
        ClickButton(dlg, "btnNext");
        Later([dlg] { dlg->close(); });
    });
    Open1To1Session(nullptr, session);
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    // Said when the session opens, not again for a good Log File, then on each Next.
    EXPECT_EQ(atLoad, std::vector<std::string>{refusal});
    EXPECT_EQ(afterLog, std::vector<std::string>{refusal});
    EXPECT_EQ(said(), std::vector<std::string>(3, refusal));
    EXPECT_FALSE(logFocused);
    const QString to = QString::fromStdString("To : SQL File: " + book + ", Table: " + Schema->Name() + ".ORDERS");
    ASSERT_EQ(summaries.size(), 2);
    for (const QString& text : summaries) EXPECT_TRUE(text.endsWith(to)) << text.toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->objectName() == "OutputDlg") << "the run started";
    EXPECT_EQ(ReadFileText(book), bookBytes);
    EXPECT_FALSE(std::filesystem::exists(Dir + "/other.log"));
}

// After a refused Log File a good one is taken without a word and the run
// starts: the page checks the names it now shows, whether the refused one came
// with the loaded session or was kept by a refused Next in a session built here.
TEST_F(WizardDb, AGoodLogFileAfterARefusedOneIsTaken) {
    const std::string book = Dir + "/orders.xlsx";
    const std::string commit = Dir + "/orders_bad_commit.csv";
    const std::string good = Dir + "/good.log";
    const std::string refusal = "The Log File " + commit + " names the commit file " + commit +
                                " of the source file " + book +
                                ": the run log may not be written into it. Nothing was imported. Please select "
                                "another file.";
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "a loaded session" : "a session built in the wizard");
        TFakeServicesScope fake;
        RunPsql("truncate table " + Schema->Q("ORDERS"));
        std::filesystem::remove(Dir + "/orders_bad.csv");
        std::filesystem::remove(good);
        auto said = [&] {
            std::vector<std::string> texts;
            for (const auto& c : fake->CallsOf("MessageBox")) texts.push_back(c.Text);
            return texts;
        };
        std::vector<std::string> refused, afterGood;
        TModalDriver driver(60000);
        if (!loaded) FillSourceAndTarget(driver);
        driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
            auto* log = FindControl<QLineEdit>(dlg, "edtLogFile");
            if (!loaded) {
                log->setText(QString::fromStdString(commit));
                ClickButton(dlg, "btnNext");
            }
            refused = said();
            EXPECT_EQ(dlg->focusWidget(), log);
            log->setText(QString::fromStdString(good));
            afterGood = said();
            LaterClick(dlg, "btnNext");
        });
        driver.When("OutputDlg", [](QWidget* dlg) {
            When([dlg] { return FindControl<QPushButton>(dlg, "btnClose")->isEnabled(); }, [dlg] { dlg->close(); });
        });
        if (loaded) {
            const std::string session = Dir + "/s.xlf";
            WriteFileText(session, "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                                   "SourceFile=" + book + "\r\nSheet=Orders\r\nHeader=-1\r\nDestSchema=" +
                                       Schema->Name() + "\r\nDestTable=ORDERS\r\nLoadType=0\r\n" + Fields +
                                       "LoadRowsType=All\r\n"
                                       "ErrorsToAllow=0\r\nLogFile=" + commit + "\r\n");
            Open1To1Session(nullptr, session);
        } else {
            Run1To1Wizard(nullptr, "File");
        }
        EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
        EXPECT_EQ(refused, std::vector<std::string>(loaded ? 1 : 2, refusal));
        EXPECT_EQ(afterGood, refused);
        EXPECT_EQ(said(), refused);
        EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("ORDERS")), "295\n");
        EXPECT_NE(ReadFileText(good).find("295 records"), std::string::npos) << ReadFileText(good);
    }
}

// "btnNewTable" opens the create-table dialog with the workbook's columns and
// the types proposed from their values (a date-time with milliseconds is a
// timestamp); Cancel creates nothing. The dialog is
// opened by a queued click: its own modal loop must not run inside a step.
TEST_F(WizardDb, NewTableProposesColumnTypesFromTheWorkbook) {
    TFakeServicesScope fake;
    QStringList names, types;
    QString table;
    TModalDriver driver(30000);
    driver.When("OpenExcelDlg", [this](QWidget* dlg) {
        FindControl<QLineEdit>(dlg, "edtDataFile")
            ->setText(QString::fromStdString(std::string(SL2_SOURCE_DIR) + "/tests/ui/data/newtable/stamps.xlsx"));
        LaterClick(dlg, "btnNext");
    });
    driver.When("SetTableDlg", [this](QWidget* dlg) {
        Pick(FindControl<QComboBox>(dlg, "cbbDestSchema"), QString::fromStdString(Schema->Name()));
        LaterClick(dlg, "btnNewTable");
    });
    driver.When("CreateTableDlg", [&](QWidget* dlg) {
        auto* grid = FindControl<QTableWidget>(dlg, "grdColumns");
        for (int r = 0; r < grid->rowCount(); ++r) {
            names << Cell(grid, r, 0);
            types << Cell(grid, r, 1).toLower();
        }
        table = FindControl<QLineEdit>(dlg, "edtTableName")->text();
        LaterClick(dlg, "btnCancel");
    });
    driver.When("SetTableDlg", [](QWidget* dlg) {
        When([] { return FindTopLevel("CreateTableDlg") == nullptr; }, [dlg] { LaterClick(dlg, "btnCancel"); });
    });
    Run1To1Wizard(nullptr, "File");
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    EXPECT_EQ(names, QStringList({"ID", "LABEL", "STAMP"}));
    EXPECT_EQ(types, QStringList({"integer", "varchar(255)", "timestamp"}));
    EXPECT_EQ(table.toUpper(), "STAMPS");
    // Cancelled: no table beside ORDERS.
    EXPECT_EQ(RunPsql("select count(*) from information_schema.tables where table_schema = '" + Schema->Name() + "'"),
              "1\n");
}

// A sheet whose header repeats names ("Name" and "NAME", "Notes" twice): the
// new table gets a column for each sheet column, the field map gives each
// sheet column its own field, and every column's values land in their own
// column of the table.
TEST_F(WizardDb, NewTableFromRepeatedHeadersKeepsEveryColumn) {
    TFakeServicesScope fake;
    QStringList names, fields;
    TModalDriver driver(60000);
    driver.When("OpenExcelDlg", [](QWidget* dlg) {
        FindControl<QLineEdit>(dlg, "edtDataFile")
            ->setText(QString::fromStdString(std::string(SL2_SOURCE_DIR) + "/tests/ui/data/newtable/repeats.xlsx"));
        LaterClick(dlg, "btnNext");
    });
    driver.When("SetTableDlg", [this](QWidget* dlg) {
        Pick(FindControl<QComboBox>(dlg, "cbbDestSchema"), QString::fromStdString(Schema->Name()));
        LaterClick(dlg, "btnNewTable");
    });
    driver.When("CreateTableDlg", [&](QWidget* dlg) {
        auto* grid = FindControl<QTableWidget>(dlg, "grdColumns");
        for (int r = 0; r < grid->rowCount(); ++r) names << Cell(grid, r, 0);
        LaterClick(dlg, "btnOK");
    });
    driver.When("SqlMessageForm", [](QWidget* w) { w->close(); });
    driver.When("SetTableDlg", [&](QWidget* dlg) {
        When([] { return FindTopLevel("CreateTableDlg") == nullptr; }, [&, dlg] {
            auto* grid = FindControl<QTableWidget>(dlg, "grdFields");
            for (int r = 0; r < grid->rowCount(); ++r) fields << Cell(grid, r, 2);
            LaterClick(dlg, "btnNext");
        });
    });
    driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
        FindControl<QLineEdit>(dlg, "edtLogFile")->setText(QString::fromStdString(Dir + "/run.log"));
        LaterClick(dlg, "btnNext");
    });
    driver.When("OutputDlg", [](QWidget* dlg) {
        When([dlg] { return FindControl<QPushButton>(dlg, "btnClose")->isEnabled(); }, [dlg] { dlg->close(); });
    });
    Run1To1Wizard(nullptr, "File");
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    const QStringList expected = {"ID", "NAME", "NAME_001", "NOTES", "NOTES_001"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(RunPsql("select * from " + Schema->Q("REPEATS") + " order by \"ID\""),
              "1|name 1|upper 1|first note 1|second note 1\n"
              "2|name 2|upper 2|first note 2|second note 2\n"
              "3|name 3|upper 3|first note 3|second note 3\n");
    EXPECT_TRUE(Reports.empty()) << Reports.front();
}

// Close after a run asks whether to save the changed session; a window closed
// during a run stops the run and ends the wizard without asking.
TEST_F(WizardDb, CloseAsksToSaveAndAWindowCloseDuringARunStopsIt) {
    for (bool duringRun : {false, true}) {
        SCOPED_TRACE(duringRun ? "window closed during the run" : "Close after the run");
        TFakeServicesScope fake;
        fake->MessageAnswers.push_back(TMsgResult::No);
        RunPsql("truncate table " + Schema->Q("ORDERS"));
        TModalDriver driver(60000);
        FillSourceAndTarget(driver);
        driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
            FindControl<QLineEdit>(dlg, "edtLogFile")->setText(QString::fromStdString(Dir + "/run.log"));
            LaterClick(dlg, "btnNext");
        });
        driver.When("OutputDlg", [&](QWidget* dlg) {
            if (duringRun) {
                EXPECT_TRUE(FindControl<QPushButton>(dlg, "btnStop")->isEnabled()); // the run is on
                dlg->close();
                return;
            }
            When([dlg] { return FindControl<QPushButton>(dlg, "btnClose")->isEnabled(); },
                 [dlg] { LaterClick(dlg, "btnClose"); });
        });
        Run1To1Wizard(nullptr, "File");
        EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
        bool asked = false;
        for (const auto& c : fake->CallsOf("MessageBox")) asked |= c.Text.rfind("Save changed session now?", 0) == 0;
        EXPECT_EQ(asked, !duringRun);
        for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        const int rows = std::stoi(RunPsql("select count(*) from " + Schema->Q("ORDERS")));
        if (duringRun)
            EXPECT_LT(rows, 295);
        else
            EXPECT_EQ(rows, 295);
    }
}

// The local TCP ports of this process's open connections (at least "0", which
// no client uses): how the server's view of sessions tells ours from others'.
std::string OwnClientPorts() {
    std::set<std::string> sockets;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (!ec && target.rfind("socket:[", 0) == 0)
            sockets.insert(target.substr(8, target.size() - 9));
    }
    std::string ports = "0";
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const size_t colon = local.rfind(':');
            if (colon != std::string::npos && sockets.count(inode))
                ports += "," + std::to_string(std::stoi(local.substr(colon + 1), nullptr, 16));
        }
    }
    return ports;
}

// The server drops the wizard's connection between two runs: the second run
// logs on again by itself and loads every row, with no error shown.
TEST_F(WizardDb, AConnectionKilledOnTheServerIsReopenedBeforeTheNextRun) {
    TFakeServicesScope fake;
    int killed = -1;
    QString memo;
    TModalDriver driver(60000);
    FillSourceAndTarget(driver);
    driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
        FindControl<QLineEdit>(dlg, "edtLogFile")->setText(QString::fromStdString(Dir + "/run.log"));
        LaterClick(dlg, "btnNext");
    });
    driver.When("OutputDlg", [&](QWidget* dlg) {
        When([dlg] { return FindControl<QPushButton>(dlg, "btnBack")->isEnabled(); }, [&, dlg] {
            // The server ends this process's sessions: the wizard's. Other tests
            // share the server, so their sessions are left alone.
            RunPsql("truncate table " + Schema->Q("ORDERS"));
            killed = std::stoi(RunPsql("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                       "where pid <> pg_backend_pid() and datname = current_database() "
                                       "and client_port in (" + OwnClientPorts() + ")"));
            LaterClick(dlg, "btnBack");
        });
    });
    driver.When("PreviewSummaryDlg", [](QWidget* dlg) { LaterClick(dlg, "btnNext"); });
    driver.When("OutputDlg", [&](QWidget* dlg) {
        When([dlg] { return FindControl<QPushButton>(dlg, "btnClose")->isEnabled(); }, [&, dlg] {
            memo = FindControl<QPlainTextEdit>(dlg, "memOutput")->toPlainText();
            dlg->close(); // the window frame: no save question
        });
    });
    Run1To1Wizard(nullptr, "File");
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    EXPECT_GE(killed, 1);
    EXPECT_NE(memo.indexOf("295 records"), -1) << memo.toStdString();
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("ORDERS")), "295\n");
    EXPECT_TRUE(Reports.empty()) << Reports.front();
    EXPECT_TRUE(fake->CallsOf("MessageBox").empty()) << fake->CallsOf("MessageBox").front().Text;
}

// From a URL: five steps, no Back on the download step, and Next downloads the
// workbook and shows it on the source step.
TEST_F(WizardDb, UrlSourceDownloadsAndShowsTheWorkbook) {
    TFakeServicesScope fake;
    TPythonServer server("file_server.py", {Dir + "/orders.xlsx", Dir});
    TModalDriver driver(30000);
    driver.When("OpenUrlDlg", [&](QWidget* dlg) {
        FindControl<QLineEdit>(dlg, "edtUrl")->setText(QString::fromStdString(server.Url("export/orders.xlsx?x=1")));
        EXPECT_TRUE(FindControl<QLineEdit>(dlg, "edtSaveToFileName")->text().endsWith("/orders.xls"));
        FindControl<QLineEdit>(dlg, "edtSaveToFileName")->setText(QString::fromStdString(Dir + "/dl.xls"));
        ClickButton(dlg, "btnSaveFile");
        auto* bar = FindControl<QProgressBar>(dlg, "pgSaveFile");
        EXPECT_EQ(bar->value(), bar->maximum());
        LaterClick(dlg, "btnNext");
    });
    driver.When("OpenExcelDlg", [&](QWidget* dlg) {
        EXPECT_EQ(FindControl<QLineEdit>(dlg, "edtDataFile")->text().toStdString(), Dir + "/dl.xls");
        EXPECT_EQ(FindControl<QComboBox>(dlg, "cbbSheet")->currentText(), "Orders"); // read by content
        EXPECT_TRUE(FindControl<QPushButton>(dlg, "btnBack")->isVisible());
        LaterClick(dlg, "btnCancel");
    });
    Run1To1Wizard(nullptr, "Url", [](T1To1Wizard& w) {
        EXPECT_EQ(w.Dialogs().size(), 5u);
        EXPECT_EQ(w.Dialogs()[0]->WizardImage()->Captions(),
                  QStringList({"Url", "Source", "Target", "Summary", "Convert"}));
        EXPECT_FALSE(FindControl<QPushButton>(w.Dialogs()[0], "btnBack")->isVisibleTo(w.Dialogs()[0]));
    });
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    EXPECT_EQ(ReadFileText(Dir + "/dl.xls"), ReadFileText(Dir + "/orders.xlsx"));
}

// A session of a workbook from a URL opens at its download step; Next through
// the steps reaches a summary that names what the run reads: the URL with the
// sheet, as a file's summary names its sheet, and the copy the workbook was
// downloaded to (the run reads that copy); then the table written.
TEST_F(WizardDb, AUrlSessionsSummaryNamesTheUrlItsCopyAndTheTable) {
    TFakeServicesScope fake;
    TPythonServer server("file_server.py", {Dir + "/orders.xlsx", Dir});
    const std::string copy = Dir + "/dl.xlsx";
    const std::string url = server.Url("export/orders.xlsx?x=1");
    const std::string session = Dir + "/u.xlf";
    WriteFileText(session, "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                           "SourceStoreType=Url\r\nSourceFile=" + copy + "\r\nSourceUrl=" + url +
                               "\r\nSheet=Orders\r\nHeader=-1\r\nDestSchema=" + Schema->Name() +
                               "\r\nDestTable=ORDERS\r\nLoadType=0\r\n"
                               "DestFields=ID*INTEGER**|CUSTOMER*VARCHAR(40)**N/A|ORDER_DATE*DATE**|"
                               "AMOUNT*DECIMAL(12,2)**|QTY*INTEGER**|NOTE*VARCHAR(100)**\r\n"
                               "LoadRowsType=All\r\nErrorsToAllow=0\r\nLogFile=" + Dir + "/run.log\r\n");
    QString summary;
    TModalDriver driver(30000);
    driver.When("OpenUrlDlg", [&](QWidget* dlg) {
        EXPECT_EQ(FindControl<QLineEdit>(dlg, "edtUrl")->text().toStdString(), url);
        EXPECT_EQ(FindControl<QLineEdit>(dlg, "edtSaveToFileName")->text().toStdString(), copy);
        LaterClick(dlg, "btnNext");
    });
    // The copy fetched again is the session's own source, not a new one: the
    // steps after it show the session's sheet, table and field map as saved,
    // also on a second way through (Back to the download step, Next again).
    for (int pass = 1; pass <= 2; ++pass) {
        if (pass == 2) driver.When("OpenUrlDlg", [&](QWidget* dlg) { LaterClick(dlg, "btnNext"); });
        driver.When("OpenExcelDlg", [&](QWidget* dlg) {
            EXPECT_EQ(FindControl<QComboBox>(dlg, "cbbSheet")->currentText(), "Orders");
            EXPECT_TRUE(FindControl<QCheckBox>(dlg, "chkHeader")->isChecked());
            LaterClick(dlg, "btnNext");
        });
        driver.When("SetTableDlg", [&, pass](QWidget* dlg) {
            SCOPED_TRACE("way through " + std::to_string(pass));
            EXPECT_EQ(FindControl<QComboBox>(dlg, "cbbDestSchema")->currentText().toStdString(), Schema->Name());
            EXPECT_EQ(FindControl<QComboBox>(dlg, "cbbDestTable")->currentText(), "ORDERS");
            auto* grid = FindControl<QTableWidget>(dlg, "grdFields");
            ASSERT_EQ(grid->rowCount(), 6);
            EXPECT_EQ(Cell(grid, 1, 4), "N/A"); // the session's NULLIF of CUSTOMER
            if (const char* shots = std::getenv("SL2_SHOT_DIR"))
                dlg->grab().save(QString::fromLocal8Bit(shots) + "/SetTableDlg-url-session.png", "PNG");
            if (pass == 1) {
                LaterClick(dlg, "btnBack");
                return;
            }
            LaterClick(dlg, "btnNext");
        });
        if (pass == 1) driver.When("OpenExcelDlg", [&](QWidget* dlg) { LaterClick(dlg, "btnBack"); });
    }
    driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
        summary = FindControl<QPlainTextEdit>(dlg, "memSummary")->toPlainText();
        // SL2_SHOT_DIR=folder keeps a picture of the page as the session opens it.
        if (const char* shots = std::getenv("SL2_SHOT_DIR"))
            dlg->grab().save(QString::fromLocal8Bit(shots) + "/PreviewSummaryDlg-url-session.png", "PNG");
        Later([dlg] { dlg->close(); });
    });
    Open1To1Session(nullptr, session);
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    for (const auto& c : fake->CallsOf("MessageBox")) ADD_FAILURE() << c.Text;
    const QStringList lines = summary.split(QRegularExpression("\r?\n"));
    ASSERT_EQ(lines.size(), 2) << summary.toStdString();
    EXPECT_EQ(lines[0].toStdString(), "From : " + url + " sheet: Orders (downloaded to " + copy + ")");
    EXPECT_TRUE(lines[1].startsWith("To : DB: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QString::fromStdString(", Table: " + Schema->Name() + ".ORDERS")))
        << lines[1].toStdString();
    EXPECT_EQ(ReadFileText(copy), ReadFileText(Dir + "/orders.xlsx"));
}

// A saved session that the scheduler runs from the command line is not run
// in the window at the same moment, nor the other way round: the second run
// stops before it writes anything, naming the first run's process, and the
// workbook's rows land once. The first run waits at its first insert.
TEST_F(WizardDb, ASessionRunningFromTheCommandLineAndInTheWindowRunsOnce) {
    TFakeServicesScope fake;
    const std::string s = "\"" + Schema->Name() + "\"";
    RunPsql("create table " + s + ".gate (open integer);"
            "create function " + s + ".hold() returns trigger language plpgsql as $$ begin "
            "while not exists (select 1 from " + s + ".gate) loop perform pg_sleep(0.02); end loop; "
            "return new; end $$;"
            "create trigger hold before insert on " + Schema->Q("ORDERS") + " for each row execute function " + s +
            ".hold();");
    const std::string session = Dir + "/s.xlf";
    WriteFileText(session, "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" +
                               Dir + "/orders.xlsx\r\nSheet=Orders\r\nHeader=-1\r\nDestSchema=" + Schema->Name() +
                               "\r\nDestTable=ORDERS\r\nLoadType=0\r\n" + Fields +
                               "LoadRowsType=All\r\nErrorsToAllow=0\r\nLogFile=" + Dir + "/window.log\r\n");
    const std::string cli = "cd " + sl2test::Quote(Dir) + " && exec " + sl2test::Quote(sl2test::kExe) +
                            " session=" + sl2test::Quote(session) +
                            " logfile=cli.log db2_server=sl2test db2_protocol=Standard db2_username=" +
                            Env("SL2_TEST_PGUSER") + " db2_password= >cli.out 2>cli.err";
    auto started = [](const std::string& log) {
        return sl2test::WaitFor([&] { return ReadFileText(log).find("Start Convert") != std::string::npos; }, 60);
    };
    const std::string running = "The session " + session + " is being run already, by process ";
    for (bool windowFirst : {false, true}) {
        SCOPED_TRACE(windowFirst ? "the window runs first" : "the command line runs first");
        RunPsql("delete from " + s + ".gate; truncate table " + Schema->Q("ORDERS"));
        std::filesystem::remove(Dir + "/cli.log");
        std::filesystem::remove(Dir + "/window.log");
        QString memo;
        int cliStatus = -1;
        std::thread second;
        std::unique_ptr<sl2test::TBackgroundRun> first;
        if (windowFirst) {
            // The window waits inside its first insert: the command-line run
            // starts beside it, and the gate opens once it has ended.
            second = std::thread([&] {
                if (started(Dir + "/window.log")) cliStatus = sl2test::ExitStatus(std::system(cli.c_str()));
                RunPsql("insert into " + s + ".gate values (1)");
            });
        } else {
            first = std::make_unique<sl2test::TBackgroundRun>(cli);
            ASSERT_TRUE(started(Dir + "/cli.log")) << ReadFileText(Dir + "/cli.err");
        }
        TModalDriver driver(90000);
        driver.When("PreviewSummaryDlg", [](QWidget* dlg) { LaterClick(dlg, "btnNext"); });
        driver.When("OutputDlg", [&](QWidget* dlg) {
            When([dlg] { return FindControl<QPushButton>(dlg, "btnClose")->isEnabled(); }, [&, dlg] {
                memo = FindControl<QPlainTextEdit>(dlg, "memOutput")->toPlainText();
                dlg->close(); // the window frame: no save question
            });
        });
        Open1To1Session(nullptr, session);
        EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
        if (windowFirst) {
            second.join();
            EXPECT_EQ(cliStatus, 2) << ReadFileText(Dir + "/cli.err");
            EXPECT_NE(ReadFileText(Dir + "/cli.err").find(running + std::to_string(getpid()) + " ("), std::string::npos)
                << ReadFileText(Dir + "/cli.err");
            EXPECT_EQ(ReadFileText(Dir + "/cli.log").find("Start Convert"), std::string::npos);
            EXPECT_NE(memo.indexOf("295 records"), -1) << memo.toStdString();
        } else {
            EXPECT_NE(memo.indexOf(QString::fromStdString(running + std::to_string(first->Pid) + " (")), -1)
                << memo.toStdString();
            RunPsql("insert into " + s + ".gate values (1)");
            EXPECT_EQ(first->Wait(120), 1) << ReadFileText(Dir + "/cli.log");
        }
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\") from " + Schema->Q("ORDERS")), "295|295\n");
    }
}

// Cancel on the target step ends the whole wizard; nothing is written.
TEST_F(WizardDb, CancelOnTheTargetStepEndsTheWizard) {
    TFakeServicesScope fake;
    TModalDriver driver(30000);
    driver.When("OpenExcelDlg", [this](QWidget* dlg) {
        FindControl<QLineEdit>(dlg, "edtDataFile")->setText(QString::fromStdString(Dir + "/orders.xlsx"));
        LaterClick(dlg, "btnNext");
    });
    driver.When("SetTableDlg", [](QWidget* dlg) { LaterClick(dlg, "btnCancel"); });
    Run1To1Wizard(nullptr, "File");
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("ORDERS")), "0\n");
}

// Back from the convert step to the summary and Next runs the session again
// with the pages' current values; Stop and a window close end a run.
TEST_F(WizardDb, BackThenNextRerunsAndStopEndsTheRun) {
    TFakeServicesScope fake;
    int runs = 0;
    QString title, memo;
    TModalDriver driver(60000);
    FillSourceAndTarget(driver);
    driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
        FindControl<QLineEdit>(dlg, "edtLogFile")->setText(QString::fromStdString(Dir + "/run.log"));
        LaterClick(dlg, "btnNext");
    });
    driver.When("OutputDlg", [&](QWidget* dlg) {
        When([dlg] { return FindControl<QPushButton>(dlg, "btnBack")->isEnabled(); }, [&, dlg] {
            ++runs;
            LaterClick(dlg, "btnBack");
        });
    });
    driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
        // Second run: Part of the rows, appended after a replace would be
        // refused by the key, so switch the load type is not needed: Part 0 rows.
        Pick(FindControl<QComboBox>(dlg, "cbbConvertRows"), "Part");
        EXPECT_TRUE(FindControl<QSpinBox>(dlg, "edtConvertRows")->isVisible());
        FindControl<QSpinBox>(dlg, "edtConvertRows")->setValue(1000000);
        EXPECT_EQ(FindControl<QSpinBox>(dlg, "edtConvertRows")->value(), 1000000);
        LaterClick(dlg, "btnNext");
    });
    driver.When("OutputDlg", [&](QWidget* dlg) {
        // Stop as soon as the run is under way.
        ClickButton(dlg, "btnStop");
        title = dlg->windowTitle();
        When([dlg] { return FindControl<QPushButton>(dlg, "btnBack")->isEnabled(); }, [&, dlg] {
            ++runs;
            memo = FindControl<QPlainTextEdit>(dlg, "memOutput")->toPlainText();
            EXPECT_TRUE(FindControl<QPushButton>(dlg, "btnClose")->isEnabled());
            dlg->close(); // the window frame: never asks to save
        });
    });
    T1To1Wizard* wizard = nullptr;
    Run1To1Wizard(nullptr, "File", [&](T1To1Wizard& w) { wizard = &w; });
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(title, "Sheetlane2Convert Stop");
    EXPECT_NE(memo.indexOf("Stopped"), -1) << memo.toStdString();
    EXPECT_TRUE(fake->CallsOf("MessageBox").empty() ||
                fake->CallsOf("MessageBox")[0].Text.find("Save changed") == std::string::npos);
}

// A stopped run's window is titled "Sheetlane2Convert Stop" while it shows the
// stopped run; the next run gives it back its step title.
TEST_F(WizardDb, StopTitlesTheRunWindowUntilTheNextRun) {
    TFakeServicesScope fake;
    QString stepTitle, stopped, afterStop, rerun;
    TModalDriver driver(60000);
    FillSourceAndTarget(driver);
    driver.When("PreviewSummaryDlg", [&](QWidget* dlg) {
        FindControl<QLineEdit>(dlg, "edtLogFile")->setText(QString::fromStdString(Dir + "/run.log"));
        LaterClick(dlg, "btnNext");
    });
    driver.When("OutputDlg", [&](QWidget* dlg) {
        stepTitle = dlg->windowTitle();
        ClickButton(dlg, "btnStop");
        stopped = dlg->windowTitle();
        When([dlg] { return FindControl<QPushButton>(dlg, "btnBack")->isEnabled(); }, [&, dlg] {
            afterStop = dlg->windowTitle();
            LaterClick(dlg, "btnBack");
        });
    });
    driver.When("PreviewSummaryDlg", [&](QWidget* dlg) { LaterClick(dlg, "btnNext"); });
    driver.When("OutputDlg", [&](QWidget* dlg) {
        When([dlg] { return FindControl<QPushButton>(dlg, "btnBack")->isEnabled(); }, [&, dlg] {
            rerun = dlg->windowTitle();
            dlg->close();
        });
    });
    Run1To1Wizard(nullptr, "File");
    EXPECT_TRUE(driver.AllDone() && driver.Missed().isEmpty()) << driver.Missed().join(", ").toStdString();
    EXPECT_FALSE(stepTitle.isEmpty());
    EXPECT_NE(stepTitle, kStopTitle);
    EXPECT_EQ(stopped, "Sheetlane2Convert Stop");
    EXPECT_EQ(afterStop, "Sheetlane2Convert Stop");
    EXPECT_EQ(rerun, stepTitle);
}

} // namespace
