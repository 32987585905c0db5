/*
 * Builds the wizard's pages as filled widgets and registers each with a form shot name and a
 * callable that returns it. The callables put made-up values and rows of the sample workbook into
 * controls found by object name, so no user input or conversion run is needed. The preview summary
 * page and the output page come from shared lambdas that several shots reuse with different
 * arguments. Destination text is produced by the real options classes, which work through a
 * process-wide destination factory that is swapped in and put back around the call. Startup
 * classes have to be registered before the DB2 factory is made by name.
 */
#include "ui/wizard/UWizardShots.h"

#include "app/UStartup.h"
#include "core/USystemUtil.h"
#include "db/UDB2DBLogonOption.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UDestSchemaOptions.h"
#include "db/UDestTableOptions.h"
#include "db/USqlWriter.h"
#include "db/UTableDestOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertStatus.h"
#include "engine/UConvertTypeOptions.h"
#include "sheet/model/UAdaptiveExcelReader.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UFormShots.h"
#include "ui/framework/UServices.h"
#include "ui/wizard/UExcelSourcePage.h"
#include "ui/wizard/UFieldMap.h"
#include "ui/wizard/UProgressConvertOutputer.h"
#include "ui/wizard/USessionSaving.h"
#include "ui/wizard/USummaryPages.h"
#include "ui/wizard/UWizardForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <filesystem>

namespace {

// One "key=title" line per step. SetSteps is given a zero-based position in this list: 0 is
// Source, 1 Target, 2 Summary and 3 Convert, so inserting a step means changing the numbers passed
// below.
const char* const FileSteps = "Source=Open Source\nTarget=Set Target\nSummary=Summary\nConvert=Convert Data\n";
// The URL route has one more step in front, so each later step sits one position higher than in
// FileSteps. Only the first page is shown with this list.
const char* const UrlSteps = "Url=Open Url\nSource=Config Source\nTarget=Set Target\nSummary=Summary\nConvert=Convert Data\n";

// Resolved against the current working directory at each call, and not checked for existence. The
// shots that read the workbook therefore depend on where the program is started, and the full path
// appears in their text.
std::string Sample() { return std::filesystem::absolute("samples/orders.xlsx").string(); }

// May be called from any shot, in any order: the first call does the registration and later ones
// return at once. The flag is set only after the registration returns, so one that throws is tried
// again next time.
void Registered() {
    static bool done = false;
    if (!done) RegisterStartupClasses();
    done = true;
}

template <class T>
T* C(QWidget* form, const char* name) {
    // Callers use the result without checking it, so each name and widget type passed here has to
    // match a control that the form really has.
    return FindControl<T>(form, name);
}

// Used both as source columns and as destination choices, so every row of the field map pairs a
// name with itself. The loop that fills the map counts to a literal 6 and treats index 1
// (CUSTOMER) and index 2 (ORDER_DATE) specially; keep those in step with this list.
const char* const Columns[] = {"ID", "CUSTOMER", "ORDER_DATE", "AMOUNT", "QTY", "NOTE"};

// The target page's field map for a picture, owned by the form it shows on.
struct TFieldMapShot : QObject {
    explicit TFieldMapShot(QObject* owner) : QObject(owner) {}
    TFieldMapUIPackage Package;
    // Holds a pointer to Package. Being declared after it, the view is destroyed first, while the
    // package still exists.
    std::unique_ptr<TTableFieldMapView> View;
};

// The session's destination as the wizard names it, for a data-source ("Standard")
// logon: user@datasource, without the host and port it never uses; a session
// that writes the SQL file `sqlFile` names that file.
std::string Destination(const std::string& sqlFile = "") {
    // Needed before the next line, which asks for a factory by the name "DB2".
    Registered();
    TDBObjectFactory factory("DB2");
    auto* option = dynamic_cast<TDB2DBLogonOption*>(factory.GetLogon()->GetLogonOption());
    // Plain fallback text when the logon has no DB2 option. It returns before the shared factory
    // is touched, so there is nothing to put back.
    if (!option) return "DEMO.ORDERS";
    option->Username = "db2inst1";
    option->Database = "SAMPLE";
    option->Protocol = "Standard";
    option->Hostname = "127.0.0.1";
    option->Port = "50000";
    // Hands the filled option to the factory's own connection, so the fields above must be set
    // first.
    option->ApplyToConnection(*factory.GetConnection());
    // The destination factory is shared by the whole process. The old pointer is kept so that the
    // call leaves the setting as it found it.
    TDBObjectFactory* before = TTableDestOptions::GetDestinationFactory();
    TTableDestOptions::SetDestinationFactory(&factory);
    std::string text;
    {
        // Lives in its own block so that it is destroyed while the factory is still set and alive;
        // the text is declared outside to outlast it.
        TTableDestOptions dest;
        dest.GetSchemaOptions().Schema = "DEMO";
        dest.GetTableOptions().DestTable = "ORDERS";
        dest.GetTableOptions().SaveToSqlFile = sqlFile;
        text = dest.GetDestDescription();
    }
    // Must happen before this function returns: the factory is a local, and the shared pointer
    // would otherwise be left pointing at a dead object.
    TTableDestOptions::SetDestinationFactory(before);
    return text;
}

// The form with the message it shows over it, where the modal box stands when
// it is shown, as one picture named `name`.
std::unique_ptr<QWidget> WithMessage(std::unique_ptr<QWidget> dlg, const std::string& text, const char* name) {
    // Form and message box are separate windows, so grabbing the form alone would not include the
    // box. Each is shown, given a turn of the event loop to finish its layout, and grabbed; the
    // two pictures are then joined by hand.
    dlg->show();
    QApplication::processEvents();
    const QPixmap form = dlg->grab();
    auto box = MakeMessageBox(dlg.get(), TMsgKind::Information, QString(), QString::fromStdString(text));
    // Laid out as when it is shown: its long line wrapped.
    box->show();
    QApplication::processEvents();
    const QPixmap message = box->grab();
    box->hide();
    // Takes the larger width and the larger height, so neither picture is cut off. With a form of
    // 600x400 and a message of 700x150 the canvas is 700x400, the form sits at the top left and
    // the message at (0, 125).
    QPixmap canvas(std::max(form.width(), message.width()), std::max(form.height(), message.height()));
    canvas.fill(QColor(236, 236, 236));
    QPainter painter(&canvas);
    painter.drawPixmap(0, 0, form);
    // Dims the form only: black at alpha 40 of 255 turns white into about 215. The message is
    // drawn afterwards and keeps its full brightness.
    painter.fillRect(QRect(QPoint(0, 0), form.size()), QColor(0, 0, 0, 40));
    painter.drawPixmap((canvas.width() - message.width()) / 2, (canvas.height() - message.height()) / 2, message);
    // Ended explicitly because the canvas is used below while the painter is still in scope.
    painter.end();
    dlg->hide();
    // The label takes the form's place as the returned widget. The form itself is destroyed when
    // this function ends, and only its picture lives on in the label.
    auto label = std::make_unique<QLabel>();
    label->setObjectName(name);
    label->setPixmap(canvas);
    label->setFixedSize(canvas.size());
    return label;
}

} // namespace

// The forms are made inside the callables, and each call makes a new one that the caller owns. A
// suffix after a dash in the name marks another state of the same form.
void RegisterWizardFormShots() {
    RegisterFormShot({"wizard", "OpenExcelDlg", [] {
                          Registered();
                          auto dlg = std::make_unique<TOpenExcelDlg>();
                          dlg->SetSteps(FileSteps, 0);
                          dlg->HideBackButton();
                          TAdaptiveExcelReader reader;
                          // Loaded first just to list the sheets; the same reader is set up again
                          // below with a file, sheet and header flag and opened for its rows.
                          reader.LoadFile(Sample());
                          C<QLineEdit>(dlg.get(), "edtDataFile")->setText(QString::fromStdString(Sample()));
                          auto* sheet = C<QComboBox>(dlg.get(), "cbbSheet");
                          sheet->addItem("All");
                          for (const std::string& s : reader.GetSheetNames()) sheet->addItem(QString::fromStdString(s));
                          // Index 0 is the "All" entry, so 1 is the workbook's first sheet. The
                          // reader below opens "Orders" by name, so that sheet has to come first
                          // for the box and the grid to agree.
                          sheet->setCurrentIndex(1);
                          C<QCheckBox>(dlg.get(), "chkHeader")->setChecked(true);
                          reader.SetFileName(Sample());
                          reader.SetSheetName("Orders");
                          reader.SetHeader(true);
                          reader.Open();
                          C<QLabel>(dlg.get(), "lblRows")->setText(QString::number(reader.GetRowCount()) + " Rows");
                          // The row count and the grid are both taken from the open reader, so
                          // they come before Close.
                          FillPreviewGrid(C<QTableWidget>(dlg.get(), "grdSheet"), reader, 10, true);
                          reader.Close();
                          return dlg;
                      }});
    RegisterFormShot({"wizard", "OpenUrlDlg", [] {
                          auto dlg = std::make_unique<TOpenUrlDlg>();
                          dlg->SetSteps(UrlSteps, 0);
                          dlg->HideBackButton();
                          dlg->SetUrl("https://reports.example.invalid/export/orders.xlsx?month=12");
                          auto* bar = C<QProgressBar>(dlg.get(), "pgSaveFile");
                          // The range is set before the value because QProgressBar ignores a value
                          // outside its range, and 3145728 is far above the default maximum of
                          // 100. The percentage and byte texts below are typed in by hand and must
                          // be changed along with it.
                          bar->setMaximum(3145728);
                          bar->setValue(3145728);
                          C<QLabel>(dlg.get(), "lblPercent")->setText("100 %");
                          C<QLabel>(dlg.get(), "lblMessage")
                              ->setText("3145728 bytes / 3145728 bytes    Elapsed: 00:00:02    Remaining: 00:00:00");
                          return dlg;
                      }});
    RegisterFormShot({"wizard", "SetTableDlg", [] {
                          auto dlg = std::make_unique<TSetTableDlg>();
                          dlg->SetSteps(FileSteps, 1);
                          C<QComboBox>(dlg.get(), "cbbDestSchema")->addItems({"DEMO", "SALES"});
                          C<QComboBox>(dlg.get(), "cbbDestTable")->addItems({"CUSTOMERS", "ORDERS"});
                          C<QComboBox>(dlg.get(), "cbbDestTable")->setCurrentIndex(1);
                          // The grid as the target page fills it: its own view, kept by the form.
                          auto* map = new TFieldMapShot(dlg.get());
                          // The package is bound to the form's controls before the view is built
                          // on it.
                          map->Package.Bind(dlg.get());
                          map->View = std::make_unique<TTableFieldMapView>(&map->Package);
                          TTableFieldMapView& v = *map->View;
                          v.SetDestFieldChoices(std::vector<std::string>(std::begin(Columns), std::end(Columns)));
                          v.SetRowCount(6);
                          for (int r = 0; r < 6; ++r) {
                              v.SetRowChecked(r, true);
                              v.SetRowSourceColumn(r, Columns[r]);
                              v.PutRowDestField(r, Columns[r]);
                              // Only row 2, ORDER_DATE, gets a date format; on the next line row
                              // 1, CUSTOMER, gets "N/A" where the others show "NULL".
                              v.SetRowDateFormat(r, r == 2 ? "YYYY-MM-DD" : "");
                              v.SetRowValue(r, r == 1 ? "N/A" : "NULL");
                          }
                          return dlg;
                      }});
    // Shared by the three preview summary shots. It captures nothing, so the callables can hold it
    // by copy after this function has returned. A given SQL file goes into the destination text,
    // while the log file goes only into its edit box.
    auto summary = [](const std::string& logFile, const std::string& sqlFile = "") {
        Registered();
        auto dlg = std::make_unique<TPreviewSummaryDlg>();
        dlg->SetSteps(FileSteps, 2);
        C<QPlainTextEdit>(dlg.get(), "memSummary")
            ->setPlainText(
                QString::fromStdString("From : " + Sample() + " sheet: Orders\r\nTo : " + Destination(sqlFile)));
        C<QLineEdit>(dlg.get(), "edtLogFile")->setText(QString::fromStdString(logFile));
        TAdaptiveExcelReader reader;
        reader.SetFileName(Sample());
        reader.SetSheetName("Orders");
        reader.SetHeader(true);
        reader.Open();
        FillPreviewGrid(C<QTableWidget>(dlg.get(), "grdPreview"), reader, 10, true);
        reader.Close();
        return dlg;
    };
    RegisterFormShot({"wizard", "PreviewSummaryDlg", [summary] {
                          return summary(GetAppDataSubfolder("Sheetlane2") + "20241212.log");
                      }});
    // A Log File that names the workbook: the page's message over the page,
    // where the modal box stands when it is shown.
    RegisterFormShot({"wizard", "PreviewSummaryDlg-log-refused", [summary] {
                          // The log and the source are given the same path, which is what brings
                          // about the refusal. Each path travels with the words that name it in
                          // the message.
                          const std::string refusal = RefuseRunOutputs(
                              {RunLogOutput("The Log File " + Sample(), Sample())}, {{Sample(), "the source file " + Sample()}});
                          return WithMessage(summary(Sample()), refusal + " Please select another file.",
                                             "PreviewSummaryDlg-log-refused");
                      }});
    // A saved session whose SQL file names the workbook: the summary names the
    // SQL file, and the message the key and the file where it is changed.
    RegisterFormShot({"wizard", "PreviewSummaryDlg-sql-refused", [summary] {
                          const std::string log = GetAppDataSubfolder("Sheetlane2") + "20241212.log";
                          const std::string session = "/home/user/Documents/Sheetlane2/orders_sql.xlf";
                          // The log gets an ordinary name here, so the SQL file is the one output
                          // that clashes with the workbook.
                          std::vector<TRunOutput> outputs{RunLogOutput("The Log File " + log, log)};
                          TSqlWriter::AddRunOutputs(Sample(), outputs);
                          // Receives the position of the refused entry in the outputs list.
                          // WhereToChange is then given that entry, so the list must not be
                          // changed or reordered between the two calls.
                          size_t at = 0;
                          const std::string refusal =
                              RefuseRunOutputs(outputs, {{session, "the session file " + session},
                                                         {Sample(), "the source file " + Sample()}}, &at);
                          return WithMessage(summary(log, Sample()),
                                             refusal + " " + WhereToChange(outputs[at], session,
                                                                           *TConvertTypeOptions::FromConvertType("ExcelToTable")),
                                             "PreviewSummaryDlg-sql-refused");
                      }});
    // The target is a CSV file, so the text is written out here and no destination factory is
    // involved. No preview grid is filled either.
    RegisterFormShot({"wizard", "SimpleSummaryDlg", [] {
                          auto dlg = std::make_unique<TSimpleSummaryDlg>();
                          dlg->SetSteps(FileSteps, 2);
                          C<QPlainTextEdit>(dlg.get(), "memSummary")
                              ->setPlainText(QString::fromStdString("From : " + Sample() +
                                                                    " sheet: Orders\r\nTo : /home/user/orders.csv"));
                          C<QLineEdit>(dlg.get(), "edtLogFile")
                              ->setText(QString::fromStdString(GetAppDataSubfolder("Sheetlane2") + "20241212.log"));
                          return dlg;
                      }});
    // One builder for both states of the page: the steps, the bar's range and the first error
    // lines are common, and the flag picks a run in progress or a finished one.
    auto output = [](bool done) {
        auto dlg = std::make_unique<TOutputDlg>();
        dlg->SetSteps(FileSteps, 3);
        auto* bar = C<QProgressBar>(dlg.get(), "pbConvert");
        bar->setMaximum(300);
        auto* memo = C<QPlainTextEdit>(dlg.get(), "memOutput");
        memo->appendPlainText("Converting...");
        memo->appendPlainText("Row 41, Field QTY: can not convert \"twelve\" to INTEGER");
        memo->appendPlainText("Row 99, Field ORDER_DATE: can not convert \"2024-02-30\" to DATE");
        if (!done) {
            dlg->BeforeConvert();
            // 180 of the 300 set as maximum is the 60 % written below; the labels are typed in, so
            // change all of them together.
            bar->setValue(180);
            C<QLabel>(dlg.get(), "lblPercent")->setText("60 %");
            C<QLabel>(dlg.get(), "lblMessage")
                ->setText("180 records / 300 records    Elapsed: 00:00:01    Remaining: 00:00:01");
        } else {
            // With the two lines above these make five refused rows, matching ErrorRows below.
            memo->appendPlainText("Row 177, Field QTY: can not convert \"twelve\" to INTEGER");
            memo->appendPlainText("Row 213, Field ORDER_DATE: can not convert \"2024-02-30\" to DATE");
            memo->appendPlainText("Row 260, Field QTY: can not convert \"twelve\" to INTEGER");
            dlg->AfterConvert();
            // The end as the run's outputer shows it: every row read, five refused.
            TConvertStatus status;
            TProgressConvertOutputer out;
            out.BindControls(bar, C<QLabel>(dlg.get(), "lblMessage"), memo, C<QLabel>(dlg.get(), "lblPercent"),
                             C<QLabel>(dlg.get(), "lblNotify"));
            out.SetStatus(&status);
            // The total and the start time are in place before DoStart; the results are filled in
            // between DoStart and DoEnd, in the order of a real run.
            status.Total = 300;
            status.StartTick = TConvertStatus::Now() - 2000; // a run of two seconds
            out.DoStart();
            // 295 converted and 5 refused add up to the total of 300. Keep the three numbers and
            // the error lines in the memo consistent.
            status.Converted = 295;
            status.ErrorRows = 5;
            status.SourceDesc = "From File: orders.xlsx Sheet Orders";
            status.DestDesc = "To Table: DEMO.ORDERS";
            // Repeats the last error line of the memo, row 260.
            status.ErrorText = "Row 260, Field QTY: can not convert \"twelve\" to INTEGER";
            out.DoEnd();
        }
        return dlg;
    };
    RegisterFormShot({"wizard", "OutputDlg-running", [output] { return output(false); }});
    RegisterFormShot({"wizard", "OutputDlg-done", [output] { return output(true); }});
    RegisterFormShot({"wizard", "SessionSaveDlg", [] {
                          auto dlg = std::make_unique<TSessionSaveDlg>();
                          dlg->SessionEdit()->setText("/home/user/Documents/Sheetlane2/orders.xlf");
                          // Destination() does the class registration itself, so this shot needs
                          // no call of its own.
                          dlg->DescLabel()->setText(QString::fromStdString(
                              "Save Session (From : /home/user/orders.xlsx sheet: Orders  To : " + Destination() + ")"));
                          return dlg;
                      }});
    RegisterFormShot({"wizard", "LogonBatchFileCreateDlg", [] {
                          auto dlg = std::make_unique<TLogonBatchFileCreateDlg>(nullptr, nullptr);
                          dlg->SetSessionFile("/home/user/Documents/Sheetlane2/orders.xlf");
                          // The source is a workbook, so there is no source database logon to
                          // show.
                          dlg->findChild<QWidget*>("pnlSourceDB")->setVisible(false);
                          C<QLabel>(dlg.get(), "lblDestDBType")->setText("DB2 (Target DB)");
                          // Fixed text, not built from the logon used by Destination(); the
                          // password is just asterisks.
                          C<QLabel>(dlg.get(), "lblDestDBOptionString")
                              ->setText("server=\"SAMPLE\" hostname=\"db2.example.invalid\" port=\"50000\" "
                                        "username=\"db2inst1\" password=\"******\"");
                          return dlg;
                      }});
}
