// The create-table dialog: its checks, the SQL view, the view-only mode and a
// table created in the test database.
#include "ui/support/UiTestSupport.h"

#include "db/UDBDictionary.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableCreator.h"
#include "db/UUniConnection.h"
#include "support/TestDb.h"
#include "ui/main/UCreateTableDlg.h"
#include "ui/main/USqlMessageForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QToolButton>

namespace {

// The defaults let a row name only what matters to it: {"A", "integer"} is a nullable column
// without default, key or identity, and {"A", "clob", "", true, true} is a NOT NULL primary key.
struct TColumn {
    const char* Name;
    const char* Type;
    const char* Default = "";
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoInc = false;
};
// Columns is the text of a single grid cell, not a list, so that a test can also put a blank
// there.
struct TIndex {
    const char* Name;
    const char* Columns;
    const char* Kind = "UNIQUE";
};

// Types a whole table definition into the dialog, cell by cell, as a user would. Both grids are
// emptied first, so it can run again on a dialog that is already filled.
void Fill(TCreateTableDlg& dlg, const char* table, const std::vector<TColumn>& columns,
          const std::vector<TIndex>& indexes = {}) {
    dlg.edtTableName->setText(table);
    dlg.grdColumns->setRowCount(0);
    dlg.grdIndexes->setRowCount(0);
    for (const TColumn& c : columns) {
        // Making the last row current keeps the rows in list order, which row numbers in messages
        // such as "Row: 2" depend on. On the empty grid this asks for row -1, which means no
        // current cell.
        dlg.grdColumns->setCurrentCell(dlg.grdColumns->rowCount() - 1, 0);
        dlg.InsertRow(dlg.grdColumns);
        // InsertRow must leave the new row current and its cells filled with items, because the
        // lines below write through item() without a null check.
        const int r = dlg.grdColumns->currentRow();
        dlg.grdColumns->item(r, TCreateTableDlg::colName)->setText(c.Name);
        dlg.grdColumns->item(r, TCreateTableDlg::colType)->setText(c.Type);
        dlg.grdColumns->item(r, TCreateTableDlg::colDefault)->setText(c.Default);
        // Not Null is set before the key and the identity, since unticking it takes both of those
        // away. Written after them, a change to unticked would undo what had just been set.
        dlg.grdColumns->item(r, TCreateTableDlg::colNotNull)->setCheckState(c.NotNull ? Qt::Checked : Qt::Unchecked);
        dlg.grdColumns->item(r, TCreateTableDlg::colPrimaryKey)->setCheckState(c.PrimaryKey ? Qt::Checked : Qt::Unchecked);
        dlg.grdColumns->item(r, TCreateTableDlg::colAutoInc)->setCheckState(c.AutoInc ? Qt::Checked : Qt::Unchecked);
    }
    for (const TIndex& i : indexes) {
        dlg.grdIndexes->setCurrentCell(dlg.grdIndexes->rowCount() - 1, 0);
        dlg.InsertRow(dlg.grdIndexes);
        const int r = dlg.grdIndexes->currentRow();
        dlg.grdIndexes->item(r, 0)->setText(i.Name);
        dlg.grdIndexes->item(r, 1)->setText(i.Columns);
        dlg.grdIndexes->item(r, 2)->setText(i.Kind);
    }
}

TEST(CreateTableDlg, RefusesWhatCannotBeCreated) {
    // One creator serves all the dialogs of this test. They get only its raw pointer, so it is
    // declared before them and is destroyed after them.
    std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator("DB2");
    // Each case breaks one rule and gives the exact message for it. Rows are counted from 1, a
    // name of blanks counts as missing, and a duplicate is reported in the spelling of the later
    // row: A, B, a gives "a" at row 1 and row 3.
    const struct {
        const char* Case;
        const char* Table;
        std::vector<TColumn> Columns;
        std::vector<TIndex> Indexes;
        std::string Message;
    } cases[] = {
        {"no table name", "  ", {{"A", "integer"}}, {}, "Please input Table Name"},
        {"no column", "T", {}, {}, "No Field, Please add"},
        {"no field name", "T", {{"A", "integer"}, {" ", "integer"}}, {}, "Please input Field Name, Row: 2"},
        {"no type", "T", {{"A", ""}}, {}, "Please select Data Type, Row: 1"},
        {"LOB primary key", "T", {{"A", "clob", "", true, true}}, {}, "can not set primary key to data type clob"},
        {"same name ignoring case", "T", {{"A", "integer"}, {"B", "integer"}, {"a", "integer"}}, {},
         "Duplicate column name \"a\" at row 1 and row 3"},
        {"no index name", "T", {{"A", "integer"}}, {{"", "A"}}, "Please input Index Name, Row: 1"},
        {"no index columns", "T", {{"A", "integer"}}, {{"IX", " "}}, "Please input Columns, Row: 1"},
        {"same index ignoring case", "T", {{"A", "integer"}}, {{"IX", "A"}, {"ix", "A"}},
         "Duplicate index name \"ix\" at row 1 and row 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // A new recorder for each case keeps the count below at the messages of that case alone.
        TFakeServicesScope fake;
        TCreateTableDlg dlg;
        dlg.SetTableCreator(creator.get());
        Fill(dlg, c.Table, c.Columns, c.Indexes);
        EXPECT_FALSE(dlg.ValidateInput());
        // Exactly one message means that the checks stop at the first problem. It is an ASSERT
        // because the next line reads element 0.
        ASSERT_EQ(fake->CallsOf("MessageBox").size(), 1u);
        EXPECT_EQ(fake->CallsOf("MessageBox")[0].Text, c.Message);
    }
    // The refused LOB key is unticked.
    TFakeServicesScope fake;
    TCreateTableDlg dlg;
    dlg.SetTableCreator(creator.get());
    Fill(dlg, "T", {{"A", "clob", "", true, true}});
    // The result was checked in the cases above; here the call matters only for what it does to
    // the grid.
    dlg.ValidateInput();
    EXPECT_EQ(dlg.grdColumns->item(0, TCreateTableDlg::colPrimaryKey)->checkState(), Qt::Unchecked);
    // Unticking Not Null unticks the key and the identity.
    Fill(dlg, "T", {{"A", "integer", "", true, true, true}});
    // No validation runs here: the change of the cell alone has to clear the other two boxes,
    // which Fill had ticked.
    dlg.grdColumns->item(0, TCreateTableDlg::colNotNull)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dlg.grdColumns->item(0, TCreateTableDlg::colPrimaryKey)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dlg.grdColumns->item(0, TCreateTableDlg::colAutoInc)->checkState(), Qt::Unchecked);
    // Deleting without a chosen row says so.
    dlg.grdColumns->setCurrentCell(-1, -1);
    dlg.DeleteRow(dlg.grdColumns);
    // The recorder still holds the message of the refused LOB key, so the newest one is taken.
    EXPECT_EQ(fake->CallsOf("MessageBox").back().Text, "Please select the COLUMN you want to delete.");
}

TEST(CreateTableDlg, LoadsColumnsAndSwitchesTypeModes) {
    std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator("DB2");
    TCreateTableDlg dlg;
    dlg.SetTableCreator(creator.get());
    EXPECT_EQ(dlg.cbbFieldType->itemText(0), "Auto Detect");
    TNamedValues columns;
    // The two names differ only in case, so they would collide as column names once put in upper
    // case.
    columns.Add("Name", "varchar(40)");
    columns.Add("NAME", "integer");
    dlg.SetColumnList(&columns);
    dlg.LoadColumnList();
    ASSERT_EQ(dlg.grdColumns->rowCount(), 2);
    EXPECT_EQ(dlg.grdColumns->item(0, 0)->text(), "NAME");
    // The first column keeps the plain name and the second must give way. Only the difference is
    // checked, not which new name it gets.
    EXPECT_NE(dlg.grdColumns->item(1, 0)->text(), "NAME");
    dlg.cbbFieldType->setCurrentIndex(dlg.cbbFieldType->findText("clob"));
    dlg.FieldTypeModeChanged();
    // A type chosen in the box replaces the type of the loaded columns, here the integer of the
    // second row.
    EXPECT_EQ(dlg.grdColumns->item(1, 1)->text(), "clob");
    dlg.cbbFieldType->setCurrentIndex(0);
    dlg.FieldTypeModeChanged();
    // Back at index 0, "Auto Detect", each column shows its type from the list again, so the
    // switch to clob must not have lost it.
    EXPECT_EQ(dlg.grdColumns->item(0, 1)->text(), "varchar(40)");
    EXPECT_EQ(dlg.grdColumns->item(1, 1)->text(), "integer");
}

TEST(CreateTableDlg, ViewSqlShowsTheStatementsAndViewOnlyOkJustCloses) {
    std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator("DB2");
    TFakeServicesScope fake;
    TCreateTableDlg dlg;
    dlg.SetTableCreator(creator.get());
    // A child widget reports isVisible() only while its window is shown, so the panel checks below
    // need the dialog on screen.
    dlg.show();
    Fill(dlg, "ORDERS", {{"ID", "integer", "", true, true, true}, {"NAME", "varchar(40)"}}, {{"UX_NAME", "NAME"}});
    dlg.actViewSql->trigger();
    EXPECT_EQ(dlg.btnView->text(), "View SQL");
    EXPECT_TRUE(dlg.pnlSql->isVisible());
    EXPECT_FALSE(dlg.pnlDesign->isVisible());
    const QString sql = dlg.memSql->toPlainText();
    // The keyword is compared without case, the names with it. The full statement is left open so
    // that its layout can change.
    EXPECT_TRUE(sql.contains("CREATE TABLE", Qt::CaseInsensitive)) << sql.toStdString();
    EXPECT_TRUE(sql.contains("ORDERS")) << sql.toStdString();
    EXPECT_TRUE(sql.contains("UX_NAME")) << sql.toStdString();
    dlg.actViewForm->trigger();
    EXPECT_EQ(dlg.btnView->text(), "View Form");
    EXPECT_TRUE(dlg.pnlDesign->isVisible());

    TCreateTableDlg view;
    // The mode is chosen before the dialog is shown, and the button check comes after show(), as
    // every button of an unshown dialog would count as invisible.
    view.SetViewOnly();
    view.SetTableCreator(creator.get());
    view.show();
    EXPECT_FALSE(view.btnInsertColumn->isVisible());
    view.OKClick();  // no rows, no table name: no check runs
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(view.Created());
    // The recorder covers both dialogs, so this also says that building the SQL view above raised
    // no message.
    EXPECT_TRUE(fake->CallsOf("MessageBox").empty());
}

TEST(CreateTableDlg, CreatesTheTableInTheDatabase) {
    SL2_REQUIRE_TEST_DB();
    // Declared first and so destroyed last, after the dialog, the creator and the factory that
    // work in this schema.
    TScratchSchema schema("SL2CT");
    TDBObjectFactory factory("DB2");
    ConfigureTestConnection(*factory.GetConnection());
    factory.GetConnection()->Connect();
    std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator("DB2");
    // The creator comes from a static factory call without a connection; the executor ties it to
    // the one opened above.
    creator->SetSqlExecutor(factory.GetSqlExecutor());
    TFakeServicesScope fake;
    TCreateTableDlg dlg;
    dlg.SetTableCreator(creator.get());
    dlg.SetDictionary(factory.GetDictionary());
    dlg.SelectSchema(schema.Name());
    ASSERT_EQ(dlg.cbbSchema->currentText().toStdString(), schema.Name());
    // Each column carries something to look for in the database: ID the key and the identity, NAME
    // a default and the unique index, DAY a plain NOT NULL.
    Fill(dlg, "ORDERS",
         {{"ID", "integer", "", true, true, true},
          {"NAME", "varchar(40)", "'none'"},
          {"DAY", "date", "", true}},
         {{"UX_NAME", "NAME"}});
    QString message;
    TModalDriver driver;
    // OKClick does not return while the message form is open, so the handler has to be registered
    // before it. It copies the text out and closes the form, which lets OKClick go on.
    driver.When("SqlMessageForm", [&message](QWidget* w) {
        message = static_cast<TSqlMessageForm*>(w)->lblMessage->text();
        w->close();
    });
    dlg.show();
    dlg.OKClick();
    // Without this a form that never appeared would show up only as an empty message.
    EXPECT_TRUE(driver.AllDone());
    EXPECT_EQ(message, "Table created.");
    EXPECT_TRUE(dlg.Created());
    EXPECT_FALSE(dlg.isVisible());
    // The table is read back through psql rather than the dialog's own connection, so the checks
    // do not rest on the code under test.
    const std::string d = RunPsqlTable("\\d " + schema.Q("ORDERS"));
    EXPECT_NE(d.find("generated"), std::string::npos) << d;  // identity
    EXPECT_NE(d.find("'none'"), std::string::npos) << d;     // default
    EXPECT_NE(d.find("PRIMARY KEY, btree (\"ID\")"), std::string::npos) << d;
    EXPECT_NE(d.find("UNIQUE, btree (\"NAME\")"), std::string::npos) << d;
    // A one-column unique index makes its column not null, as the creator builds it.
    EXPECT_EQ(RunPsql("select column_name, is_nullable, data_type from information_schema.columns where table_schema = '" +
                      schema.Name() + "' and table_name = 'ORDERS' order by ordinal_position"),
              "ID|NO|integer\nNAME|NO|character varying\nDAY|NO|date\n");
    factory.GetConnection()->Disconnect();
}

} // namespace
