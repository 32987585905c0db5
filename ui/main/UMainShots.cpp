/*
 * Builds sample windows for pictures and registers each with RegisterFormShot as a lambda that
 * returns a newly made widget. The pictures that need data share one database connection, opened
 * at the first request and reused afterwards. When no data source is set, the same lambdas still
 * produce windows, but leave out the steps that need a logon. Helpers in the unnamed namespace
 * bring the main window to its logged-on state and fill the create-table dialog with a made-up
 * ORDERS table.
 */
#include "ui/main/UMainShots.h"

#include "db/UDB2DBLogonOption.h"
#include "db/UDBDictionary.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableCreator.h"
#include "db/UTableInfo.h"
#include "db/UUniConnection.h"
#include "ui/framework/UFormShots.h"
#include "ui/main/UAboutBoxDialog.h"
#include "ui/main/UAppSettings.h"
#include "ui/main/UCreateTableDlg.h"
#include "ui/main/UDB2LogonForm.h"
#include "ui/main/UDBInfoDlg.h"
#include "ui/main/UDBConvertFormManager.h"
#include "ui/main/UMDIPager.h"
#include "ui/main/UMainForm.h"
#include "ui/main/URadioGroup.h"
#include "ui/main/UTabRenameDlg.h"
#include "ui/sql/UDBGridModel.h"
#include "ui/sql/UPanDBGrid.h"
#include "ui/sql/USqlForm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

namespace {

// An unset variable gives an empty string, because building a std::string from the null that
// getenv returns is undefined. Callers therefore can't tell unset from empty.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The logged-on database side of the pictures; nullptr without SL2_SHOT_DSN.
TDBObjectFactory* ShotDatabase() {
    // The static keeps ownership until the program ends, so callers borrow the pointer and must
    // not delete it. With no data source nothing is stored, and the next call reads the
    // environment again.
    static std::unique_ptr<TDBObjectFactory> factory;
    if (factory) return factory.get();
    if (Env("SL2_SHOT_DSN").empty()) return nullptr;
    factory = std::make_unique<TDBObjectFactory>("DB2");
    TDB2DBLogonOption option;
    option.Username = Env("SL2_SHOT_USER");
    option.Password = "unused";
    option.Database = Env("SL2_SHOT_DSN");
    option.Protocol = "Standard";
    option.Port = "50000";
    // The connection must receive the options before Connect is called, since Connect takes no
    // arguments.
    option.ApplyToConnection(*factory->GetConnection());
    factory->GetConnection()->Connect();
    return factory.get();
}

std::unique_ptr<QWidget> LoggedOnMain() {
    // The start dialog would wait, modal, for a click no picture gives.
    ShowLaunch = false;
    // Without a database this passes null, the same as the constructor's default argument, and the
    // logon steps below are skipped.
    auto form = std::make_unique<TMainForm>(nullptr, ShotDatabase());
    if (ShotDatabase()) {
        form->AfterLogon();
        QComboBox* schemas = form->SchemaList();
        const int i = schemas->findText("SALES");
        if (i >= 0) {
            schemas->setCurrentIndex(i);
            // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user.
            // Emitting it by hand runs whatever is connected to that signal, as a click on the
            // schema would.
            emit schemas->activated(i);
        }
        // Relies on the tree having a first root with a first child once AfterLogon has run. An
        // entry is selected only if that child has children of its own.
        QTreeWidgetItem* tables = form->Tree()->topLevelItem(0)->child(0);
        if (tables->childCount() > 0) form->Tree()->setCurrentItem(tables->child(0));
    }
    return form;
}

// Needs no database: the table is described in memory, and only the dictionary and the schema
// choice depend on a connection. The dialog keeps no claim on the creator here; ShotCreator's
// static owns it.
void FillOrders(TCreateTableDlg& dlg, TTableCreator* creator) {
    dlg.SetTableCreator(creator);
    if (TDBObjectFactory* db = ShotDatabase()) {
        dlg.SetDictionary(db->GetDictionary());
        dlg.SelectSchema("SALES");
    }
    TTableInfo info("SALES", "ORDERS");
    // Each row holds the name, type and default, then the values for NotNulls, PrimaryKeys and
    // AutoIncrements. ORDER_ID thus has "-1" in all three, while AMOUNT has "0" there and also "0"
    // as its default.
    const char* rows[][6] = {{"ORDER_ID", "integer", "", "-1", "-1", "-1"},
                             {"CUSTOMER", "varchar(60)", "", "-1", "0", "0"},
                             {"ORDERED_ON", "date", "current date", "-1", "0", "0"},
                             {"AMOUNT", "decimal(12,2)", "0", "0", "0", "0"},
                             {"NOTE", "clob", "", "0", "0", "0"}};
    for (const auto& r : rows) {
        // FieldNames carries the column order; the other lists are keyed by the column name, so
        // the same r[0] must be used for each.
        info.FieldNames.push_back(r[0]);
        info.Types.SetValue(r[0], r[1]);
        info.Defaults.SetValue(r[0], r[2]);
        info.NotNulls.SetValue(r[0], r[3]);
        info.PrimaryKeys.SetValue(r[0], r[4]);
        info.AutoIncrements.SetValue(r[0], r[5]);
    }
    // Columns and kind are joined by the index name, so both calls need the same key. The columns
    // go in as one comma-separated string.
    info.IndexColumns.SetValue("UX_ORDERS_CUSTOMER", "CUSTOMER,ORDERED_ON");
    info.IndexKinds.SetValue("UX_ORDERS_CUSTOMER", "UNIQUE");
    dlg.LoadTableInfo(info);
    // Chosen again after LoadTableInfo, so that SALES is the last schema selected whatever the
    // load did to it.
    if (ShotDatabase()) dlg.SelectSchema("SALES");
}

// One creator serves both create-table pictures and outlives their dialogs.
TTableCreator* ShotCreator() {
    static std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator("DB2");
    return creator.get();
}

} // namespace

void RegisterMainFormShots() {
    RegisterFormShot({"main", "MainForm_LoggedOff", [] {
                          auto form = std::make_unique<TMainForm>();
                          form->setWindowTitle("Sheetlane2 -- Not Logged On");
                          return form;
                      }});
    RegisterFormShot({"main", "MainForm_LoggedOn", [] { return LoggedOnMain(); }});
    // A maximised SQL window: the program's icon leads the menu bar, the title (in the
    // .json) names the program once. With a database, an editable result whose
    // computed column is read-only (shaded), one row in edit.
    RegisterFormShot({"main", "MainForm_SqlWindow", [] {
                          auto form = LoggedOnMain();
                          auto* main = static_cast<TMainForm*>(form.get());
                          // trigger does nothing on a disabled action, and the database commands
                          // follow the logon state, so the action is enabled first to open a
                          // window even without a database.
                          main->findChild<QAction*>("actQuery")->setEnabled(true);
                          main->findChild<QAction*>("actQuery")->trigger();
                          auto* sql = dynamic_cast<TSqlForm*>(main->FormManager()->Pager()->ChildOfTab(0));
                          if (sql && ShotDatabase()) {
                              sql->SetSqlText("select \"ID\", \"NAME\", \"CITY\", substr(\"NOTE\", 1, 12) as \"NOTE\"\n"
                                              "from \"SALES\".\"CUSTOMERS\" order by 1");
                              sql->Run();
                              TDBGridModel* m = sql->GridModel();
                              // Row 1 exists only with at least two rows. Model indexes start at
                              // zero, so index(1, 1) is the second row's NAME, and the order by
                              // keeps that row the same between runs on the same data.
                              if (m->rowCount() > 1) {
                                  sql->SqlGrid->setCurrentIndex(m->index(1, 1));
                                  m->setData(m->index(1, 1), "Harbour Supplies Ltd");
                              }
                          }
                          return form;
                      }});
    RegisterFormShot({"main", "DB2LogonForm", [] {
                          auto form = std::make_unique<TDB2LogonForm>();
                          form->SetFormUseMode(TFormUseMode::fumSingleLogon);
                          form->cbbRecentDatabases->addItem("db2inst1@db2.example.invalid:50000:SAMPLE");
                          form->edtUsername->setText("db2inst1");
                          form->edtPassword->setText("secret");
                          form->edtHostname->setText("db2.example.invalid");
                          return form;
                      }});
    RegisterFormShot({"main", "CreateTableDlg", [] {
                          auto dlg = std::make_unique<TCreateTableDlg>();
                          FillOrders(*dlg, ShotCreator());
                          return dlg;
                      }});
    RegisterFormShot({"main", "CreateTableDlg_Sql", [] {
                          auto dlg = std::make_unique<TCreateTableDlg>();
                          FillOrders(*dlg, ShotCreator());
                          // Comes after FillOrders, so the SQL view is opened on a dialog that
                          // already holds the table.
                          dlg->ViewSql();
                          return dlg;
                      }});
    RegisterFormShot({"main", "DBInfoDlg", [] { return std::make_unique<TDBInfoDlg>(nullptr, ShotDatabase()); }});
    RegisterFormShot({"main", "AboutBox", [] {
                          TAboutBoxDialog about;
                          about.ProductName = "Sheetlane2";
                          about.Notice = "Imports spreadsheets into DB2 tables.";
                          about.Comments = "Copyright (c) Tarnwick. All rights reserved.";
                          about.HyperType = "Homepage:";
                          // The about object dies when the lambda returns, while the form lives on
                          // with the caller. release hands the form over to a pointer of the base
                          // type QWidget.
                          return std::unique_ptr<QWidget>(about.MakeForm().release());
                      }});
    RegisterFormShot({"main", "TabRenameDlg", [] {
                          auto dlg = std::make_unique<TTabRenameDlg>();
                          dlg->lblCurrentName->setText(" Query");
                          dlg->edtNewName->setText("Orders of May");
                          return dlg;
                      }});
}
