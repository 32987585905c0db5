/*
 * Registers sample forms under the "framework" area, each with a function that builds and fills
 * the form when it is called. The main window and the browser form need little or no data, while
 * the two error reports first write log lines and then prepare the dialog from a message. The
 * sample data is fixed text, so the shots need no database.
 */
#include "ui/main/UFrameworkShots.h"

#include "core/UDebugHelper.h"
#include "core/ULog.h"
#include "ui/framework/UFormShots.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/main/UMainForm.h"
#include "ui/notify/UExceptionReport.h"
#include "ui/notify/UExceptionReportDlg.h"
#include "ui/notify/UWebBrowserForm.h"

#include <QDir>
#include <QPixmap>

namespace {

// One step per line: the step's name, an equals sign and its description.
const char* const WizardSteps = "Source=Choose the workbook and the sheet\n"
                                "Destination=Choose the DB2 schema and table\n"
                                "Summary=Check the field map and the rows\n"
                                "Convert=Import the rows\n";

} // namespace

// The makers are lambdas, so registering builds no window; each call of a maker returns a new form
// owned by the caller.
void RegisterFrameworkFormShots() {
    RegisterFormShot({"framework", "MainForm", [] { return std::make_unique<TMainForm>(); }});
    RegisterFormShot({"framework", "WizardDlg", [] {
                          auto dlg = std::make_unique<TWizardDlg>();
                          dlg->SetSteps(WizardSteps, 1);
                          return dlg;
                      }});
    RegisterFormShot({"framework", "ExceptionReportDlg", [] {
                          // What the user meets after a failed insert in the main window.
                          TMainForm main;
                          // Showing the window queues its first logon on a zero timer tied to the
                          // window. The window is destroyed when this maker returns, which drops a
                          // call that is still waiting.
                          main.resize(640, 420);
                          main.show();
                          // The dialog gets the picture as a file path, so the picture can outlast
                          // the window it was taken from. A later run writes to the same name in
                          // the temporary directory.
                          const std::string shot = QDir::tempPath().toStdString() + "/formshot-screenshot.jpg";
                          CaptureRectToJpeg(&main, main.rect(), shot);
                          // The log is shared by the whole process, so lines left by an earlier
                          // form are removed before the sample lines are written.
                          TDebugHelper::ClearLog();
                          TLog::GetGlobalLogger()->Debug("Start sheetlane2");
                          TLog::GetGlobalLogger()->Debug("Logon DB2 SAMPLE at db2.example.invalid:50000");
                          TLog::GetGlobalLogger()->Error(
                              "Insert into SALES.ORDERS failed\r\n[23505] [IBM][CLI Driver][DB2/LINUXX8664] SQL0803N "
                              "One or more values in the INSERT statement are not valid.");
                          auto dlg = std::make_unique<TExceptionReportDlg>();
                          dlg->SetMessage("Insert into SALES.ORDERS failed\r\n[23505] [IBM][CLI Driver] SQL0803N");
                          dlg->SetScreenshot(shot);
                          // Prepare comes last, after the log lines, the message and the
                          // screenshot path are in place.
                          dlg->Prepare();
                          return dlg;
                      }});
    RegisterFormShot({"framework", "ExceptionReportDlg-Logon", [] {
                          // A logon through a data source that is not there: the log's
                          // long line wraps, so its whole cause shows.
                          TDebugHelper::ClearLog();
                          TLog::GetGlobalLogger()->Debug("Start sheetlane2");
                          TLog::GetGlobalLogger()->Error(
                              "Can not logon to sales@warehouse\r\n[IM002] [unixODBC][Driver Manager]Data source name "
                              "not found and no default driver specified");
                          auto dlg = std::make_unique<TExceptionReportDlg>();
                          dlg->SetMessage("Can not logon to sales@warehouse\r\n[IM002] [unixODBC][Driver Manager]Data "
                                          "source name not found and no default driver specified");
                          dlg->SetScreenshot("");
                          dlg->Prepare();
                          return dlg;
                      }});
    RegisterFormShot({"framework", "WebBrowserForm", [] {
                          // The page is handed over as HTML text, so the shot does not depend on a
                          // web site.
                          auto form = std::make_unique<TWebBrowserForm>();
                          form->SetHtml("<h2>Thank you for your report</h2>"
                                        "<p>The error <b>SQL0803N</b> means that a row with the same key is in the "
                                        "table already.</p><p>Choose the load type <i>Update</i> or <i>Upsert</i> "
                                        "on the destination page to change existing rows.</p>");
                          return form;
                      }});
}
