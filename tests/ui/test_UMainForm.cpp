// The main window: the commands' enabled states through logon and logoff, the
// logon through the form against the test database, the MDI tab strip and
// the database object tree.
#include "ui/support/UiTestSupport.h"

#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniConnection.h"
#include "support/TestDb.h"
#include "ui/framework/UFindComponent.h"
#include "ui/main/UCreateTableDlg.h"
#include "ui/main/UDB2LogonForm.h"
#include "ui/main/UDBConvertFormManager.h"
#include "ui/main/UDBFacade.h"
#include "ui/main/UDBInfoDlg.h"
#include "ui/main/UDBObjectView.h"
#include "ui/main/UMDIPager.h"
#include "ui/main/UMainForm.h"
#include "ui/main/UProgramIcon.h"
#include "ui/main/URadioGroup.h"
#include "ui/main/UTabRenameDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace {

// An unset variable gives an empty string: getenv then returns null, and a std::string must not be
// built from a null pointer.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Every named action's and tool button's enabled state.
QJsonObject EnabledStates(const QWidget* form) {
    // The search goes through the whole tree of children. Nameless actions, such as separators,
    // are left out because they would all share the empty key. Tool buttons count only with a
    // "btn" name, so buttons that Qt makes inside its own widgets stay out of the table.
    QJsonObject o;
    for (const QAction* a : form->findChildren<QAction*>())
        if (!a->objectName().isEmpty()) o[a->objectName()] = a->isEnabled();
    for (const QToolButton* b : form->findChildren<QToolButton*>())
        if (b->objectName().startsWith("btn")) o[b->objectName()] = b->isEnabled();
    return o;
}

// Compares the form with a JSON table under tests/ui/data/main. With SL2_WRITE_FORM_TABLES set, a
// table that reads as empty is written from the current states first, so the comparison below then
// reads back what was just written. A table that already has content is not overwritten: to renew
// one, empty it first.
void ExpectStates(const QWidget* form, const char* file) {
    const std::string path = std::string(SL2_SOURCE_DIR) + "/tests/ui/data/main/" + file;
    const QJsonObject states = EnabledStates(form);
    if (std::getenv("SL2_WRITE_FORM_TABLES") && ReadJsonFile(path).isEmpty())
        WriteFileText(path, QJsonDocument(states).toJson().toStdString());
    EXPECT_EQ(states, ReadJsonFile(path)) << file << ":\n" << QJsonDocument(states).toJson().toStdString();
}

// Runs several passes because an event handled in one pass may post others. It does not wait for
// time to pass, so whatever depends on a timer that is not yet due needs qWait instead.
void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Fills the logon form for the test database's ODBC data source and connects.
void LogOnThroughForm(QWidget* w) {
    // The cast is unchecked. It holds because the driver is told to call this step for the window
    // named "DB2LogonForm".
    auto* form = static_cast<TDB2LogonForm*>(w);
    form->rgProtocol->SetItemIndex(1);
    form->ProtocolClick();
    form->edtServer->setEditText("sl2test");
    form->edtUsername->setText(QString::fromStdString(Env("SL2_TEST_PGUSER")));
    form->edtPassword->setText("unused");
    // A failed logon is turned into a test failure here and the form is closed, so that it does
    // not stay open waiting for input and the exception does not travel on into the driver.
    try {
        form->ConnectClick();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "logon failed: " << e.what();
        form->close();
    }
}

// A null node, which Folder returns when nothing matches, gives an empty list, so the two calls
// can be nested without a check between them.
QStringList Children(QTreeWidgetItem* node) {
    QStringList out;
    for (int i = 0; node && i < node->childCount(); ++i) out << node->child(i)->text(0);
    return out;
}

// Looks only at the direct children of the first top-level item, the schema. A table that is
// itself named "Views" sits one level deeper and is not taken for the folder. An empty tree gives
// null.
QTreeWidgetItem* Folder(QTreeWidget* tree, const QString& text) {
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == text) return root->child(i);
    return nullptr;
}

// One entry per line of psql output; the empty part after the last newline is dropped. Sorting
// here makes the order independent of the server's collation: a, b, Views becomes Views, a, b,
// because QString compares by character code and capitals come first. The tree's side goes through
// Sorted to get the same order.
QStringList PsqlList(const std::string& sql) {
    QStringList out = QString::fromStdString(RunPsql(sql)).split('\n', Qt::SkipEmptyParts);
    out.sort();
    return out;
}

// Takes the list by value, so the caller's list keeps its order.
QStringList Sorted(QStringList l) {
    l.sort();
    return l;
}

class MainFormTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the recorded calls start empty and a test
    // can count its message boxes from zero.
    TFakeServicesScope Fake;
};

TEST_F(MainFormTest, CancelledLogonLeavesTheLoggedOffCommands) {
    // Declared before the form, which is given a pointer to it: locals are destroyed in reverse
    // order, so the factory outlives the form.
    TDBObjectFactory factory("DB2");
    TModalDriver driver;
    // Set up before show(), because the logon form opens by itself once the main window is shown.
    driver.When("DB2LogonForm", [](QWidget* w) { w->close(); });
    TMainForm form(nullptr, &factory);
    form.show();
    // Waits at most 100 times 20 ms, about two seconds, and stops as soon as the driver has dealt
    // with the logon form.
    for (int i = 0; i < 100 && !driver.AllDone(); ++i) QTest::qWait(20);
    Settle();
    EXPECT_TRUE(driver.AllDone());
    EXPECT_EQ(form.windowTitle(), "Sheetlane2");
    ExpectStates(&form, "LoggedOff.json");
    EXPECT_FALSE(form.Facade()->IsConnected());
}

// The window's commands that open forms of other UI parts are connected at start-up;
// a command whose launcher is missing would silently do nothing.
TEST(MainFormLaunchers, BuiltFormsAreConnectedAtStartup) {
    // The launchers are read through the class, without building a window, so they must be
    // connected before any main form exists. Each check only tells whether a function is set; none
    // of them is called.
    const TMainForm::TLaunchers& l = TMainForm::Launchers();
    EXPECT_TRUE(static_cast<bool>(l.Run1To1));
    EXPECT_TRUE(static_cast<bool>(l.Open1To1Session));
    EXPECT_TRUE(static_cast<bool>(l.CreateBatchFile));
}

TEST_F(MainFormTest, MenusOpenByTheirMnemonics) {
    TMainForm form;
    form.show();
    // The key press below is meant for a window that is really on screen, so the test waits for it
    // to be exposed.
    QTest::qWaitForWindowExposed(&form);
    QTest::keyClick(&form, Qt::Key_H, Qt::AltModifier);
    Settle();
    auto* help = FindControl<QMenu>(&form, "mnuHelp");
    EXPECT_TRUE(help->isVisible());
    help->close();
    // The empty texts in the expected list are the separators, so the grouping of the items is
    // checked along with their order.
    QStringList items;
    for (QAction* a : help->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"Content", "", "Show Log", "Open Exception File", "", "Homepage", "Support Email", "",
                                  "Check Update", "About Sheetlane2"}));
}

// A child form for the tab strip.
QWidget* TestChild(const QString& name) {
    // The object name is what the tab tests read back from the active sub-window to tell one child
    // from another.
    auto* w = new QPlainTextEdit;
    w->setObjectName(name);
    return w;
}

TEST_F(MainFormTest, AMaximisedChildNamesTheProgramOnceAndShowsTheProgramsIcon) {
    TMainForm form;
    form.show();
    Settle();
    // The blank at the start of the title is kept all the way: the caption expected below has it
    // inside the brackets.
    form.FormManager()->Pager()->NewChild([] { return TestChild("Q"); }, " Query");
    Settle();
    QMdiSubWindow* sub = form.MdiArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->isMaximized());
    EXPECT_EQ(form.windowTitle(), "Sheetlane2 - [ Query]");
    // No display name that the platform would add once more: with another program
    // name the display name follows it.
    const QString name = QApplication::applicationName();
    // Qt returns the application name as the display name as long as no display name was set, so
    // "probe" coming back shows that none was.
    QApplication::setApplicationName("probe");
    EXPECT_EQ(QApplication::applicationDisplayName(), "probe");
    // The application object is shared by all tests of the process, so the name is put back.
    QApplication::setApplicationName(name);
    // The maximised child's system menu in the menu bar shows the program's icon.
    QWidget* corner = form.menuBar()->cornerWidget(Qt::TopLeftCorner);
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->isVisible());
    // The null check on this image matters: two missing icons would also compare as equal.
    const QImage ours = ProgramIcon().pixmap(16, 16).toImage();
    EXPECT_FALSE(ours.isNull());
    EXPECT_EQ(sub->windowIcon().pixmap(16, 16).toImage(), ours);
    EXPECT_EQ(QApplication::windowIcon().pixmap(16, 16).toImage(), ours);
}

TEST_F(MainFormTest, TabsFollowTheirChildren) {
    TMainForm form;
    form.show();
    Settle();
    TMDIPager* pager = form.FormManager()->Pager();
    QTabBar* tabs = form.ChildTabs();
    EXPECT_FALSE(tabs->isVisible());
    // The title gets a leading blank and the object name does not, so tab texts and children are
    // compared with different strings. Each new child becomes the current one, which puts the
    // third at index 2.
    for (const char* n : {"A", "B", "C"}) pager->NewChild([n] { return TestChild(n); }, QString(" ") + n);
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(pager->PageCount(), 3);
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(form.MdiArea()->activeSubWindow()->widget()->objectName(), "C");
    EXPECT_TRUE(FindControl<QAction>(&form, "actWindowCascade")->isEnabled());

    // Closing the first activates the last.
    tabs->setCurrentIndex(0);
    // A, B, C without A leaves B at 0 and C at 1, so the active tab must jump to the end and not
    // simply stay at index 0.
    pager->SubWindowOfTab(0)->close();
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), " C");
    EXPECT_EQ(form.MdiArea()->activeSubWindow()->widget()->objectName(), "C");

    // Closing a middle one activates the one before it.
    pager->NewChild([] { return TestChild("D"); }, " D");
    EXPECT_EQ(tabs->count(), 3);  // B, C, D
    tabs->setCurrentIndex(1);
    // C is closed from B, C, D. That leaves B at 0 and D at 1, and the step back to B is expected,
    // not the one on to D.
    pager->SubWindowOfTab(1)->close();
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), " B");
    EXPECT_EQ(form.MdiArea()->activeSubWindow()->widget()->objectName(), "B");

    // A right-click activates its tab before the menu opens.
    const QPoint p = tabs->tabRect(1).center();
    // The event carries the point twice: in the tab bar's own coordinates, to find the tab, and in
    // screen coordinates. B is current at this moment, so tab 1 becoming current is the work of
    // the click.
    QContextMenuEvent click(QContextMenuEvent::Mouse, p, tabs->mapToGlobal(p));
    QApplication::sendEvent(tabs, &click);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(pager->ClickedTab(), 1);
    EXPECT_EQ(form.MdiArea()->activeSubWindow()->widget()->objectName(), "D");
    EXPECT_TRUE(pager->PopupMenu()->isVisible());
    pager->PopupMenu()->close();

    // Rename keeps the blanks; a blank name changes nothing.
    for (const QString& name : {QString("  x  "), QString("   ")}) {
        // The driver is ready before RenameTab opens the dialog. The first round finds " D" and
        // enters "  x  "; the second finds "  x  " and enters three blanks, after which the old
        // name must still stand.
        TModalDriver driver;
        driver.When("TabRenameDlg", [name](QWidget* w) {
            auto* dlg = static_cast<TTabRenameDlg*>(w);
            EXPECT_EQ(dlg->lblCurrentName->text(), name == "  x  " ? " D" : "  x  ");
            dlg->edtNewName->setText(name);
            ClickButton(dlg, "OKBtn");
        });
        pager->RenameTab();
        EXPECT_TRUE(driver.AllDone());
        // The name is held in three places, the tab, the child and its sub-window, and all three
        // must agree.
        EXPECT_EQ(tabs->tabText(1), "  x  ");
        EXPECT_EQ(pager->ChildOfTab(1)->windowTitle(), "  x  ");
        EXPECT_EQ(pager->SubWindowOfTab(1)->windowTitle(), "  x  ");
    }

    // The Close item closes the clicked tab's child; the last close hides the strip.
    pager->CloseTab();
    // D was the clicked tab, so only B is left.
    EXPECT_EQ(tabs->count(), 1);
    form.FormManager()->CloseAll();
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_FALSE(tabs->isVisible());
    EXPECT_FALSE(FindControl<QAction>(&form, "actWindowCascade")->isEnabled());
    form.FormManager()->CloseAll();  // nothing to close
}

TEST_F(MainFormTest, AChildThatFailsToBuildShowsSystemError) {
    TMainForm form;
    form.show();
    Settle();
    // The exception of the builder does not leave NewChild: the caller gets null and the user one
    // message box. No half-made page may remain, so the page count and the tab strip are checked
    // as well.
    QWidget* child = form.FormManager()->Pager()->NewChild([]() -> QWidget* { throw std::runtime_error("no"); }, "x");
    EXPECT_EQ(child, nullptr);
    ASSERT_EQ(Fake->CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(Fake->CallsOf("MessageBox")[0].Title, "System Error");
    EXPECT_EQ(Fake->CallsOf("MessageBox")[0].Text, "Form create error, please send mail to support@sheetlane2.invalid!");
    EXPECT_EQ(form.FormManager()->GetPageCount(), 0);
    EXPECT_FALSE(form.ChildTabs()->isVisible());
}

// The test database with schema s1 (tables a, b and one named "Views", view v) and s2.
class MainFormDbTest : public MainFormTest {
protected:
    void SetUp() override {
        // Without a test database there is nothing to prepare. Otherwise both schemas are dropped
        // first, so that leftovers of an interrupted run do not make the create statements fail.
        // "Views" is quoted because PostgreSQL folds unquoted names to lower case.
        if (TestOdbcString().empty()) return;
        RunPsql("drop schema if exists s1 cascade; drop schema if exists s2 cascade; create schema s1; create schema s2;"
                "create table s1.a (id integer); create table s1.b (id integer); create table s1.\"Views\" (id integer);"
                "create view s1.v as select id from s1.a; create table s2.c (id integer);");
    }
    void TearDown() override {
        if (!TestOdbcString().empty()) RunPsql("drop schema if exists s1 cascade; drop schema if exists s2 cascade;");
    }
};

// A failed ASSERT in a helper leaves only the helper; the calling test goes on.
void ChooseSchema(TMainForm& form, const QString& schema) {
    QComboBox* list = form.SchemaList();
    const int i = list->findText(schema);
    ASSERT_GE(i, 0) << schema.toStdString();
    list->setCurrentIndex(i);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is emitted by hand.
    emit list->activated(i);
}

// An empty name selects the folder itself, which the test uses as a selection that is neither a
// table nor a view.
void Select(TMainForm& form, const QString& folder, const QString& name) {
    QTreeWidgetItem* f = Folder(form.Tree(), folder);
    ASSERT_NE(f, nullptr);
    if (name.isEmpty()) {
        form.Tree()->setCurrentItem(f);
        return;
    }
    for (int i = 0; i < f->childCount(); ++i)
        if (f->child(i)->text(0) == name) {
            form.Tree()->setCurrentItem(f->child(i));
            return;
        }
    FAIL() << "no " << name.toStdString();
}

TEST_F(MainFormDbTest, LogonBrowseDropLogoffAndLogonAgain) {
    SL2_REQUIRE_TEST_DB();
    // The factory must outlive the form and the information dialogs that get a pointer to it, so
    // it is declared first.
    TDBObjectFactory factory("DB2");
    TMainForm form(nullptr, &factory);
    {
        TModalDriver driver;
        driver.When("DB2LogonForm", LogOnThroughForm);
        form.show();
        // A real connection may take longer than a cancelled form, so this waits up to 250 times
        // 20 ms, about five seconds.
        for (int i = 0; i < 250 && !driver.AllDone(); ++i) QTest::qWait(20);
        Settle();
        ASSERT_TRUE(driver.AllDone());
    }
    ASSERT_TRUE(form.Facade()->IsConnected()) << Fake->Calls.size();
    EXPECT_EQ(form.windowTitle(), "Sheetlane2");
    ExpectStates(&form, "LoggedOn.json");

    // The tree lists what psql lists.
    ChooseSchema(form, "s1");
    EXPECT_EQ(form.Tree()->topLevelItem(0)->text(0), "s1");
    EXPECT_EQ(Sorted(Children(Folder(form.Tree(), "Tables"))),
              PsqlList("select table_name from information_schema.tables where table_schema = 's1' and "
                       "table_type = 'BASE TABLE'"));
    EXPECT_EQ(Children(Folder(form.Tree(), "Views")),
              PsqlList("select table_name from information_schema.views where table_schema = 's1'"));
    // The table named "Views" is a table and holds nothing.
    EXPECT_TRUE(Children(Folder(form.Tree(), "Tables")).contains("Views"));
    // Two children, the folders Tables and Views: the table of the same name adds no third one.
    EXPECT_EQ(form.Tree()->topLevelItem(0)->childCount(), 2);
    ChooseSchema(form, "s2");
    EXPECT_EQ(form.Tree()->topLevelItem(0)->text(0), "s2");
    EXPECT_EQ(Children(Folder(form.Tree(), "Tables")), QStringList{"c"});
    EXPECT_EQ(Children(Folder(form.Tree(), "Views")), QStringList{});
    ChooseSchema(form, "s1");

    // Messages without a fitting selection.
    TDBObjectView* view = form.ObjectView();
    // Three refusals in a row: Drop Table with nothing selected, then view data and view structure
    // with only the folder selected. The texts are compared as one list, so a missing or an
    // additional message box would show too.
    form.Tree()->setCurrentItem(nullptr);
    view->DropTable();
    Select(form, "Tables", "");
    form.actViewTableDataExecute();
    view->ViewTableStruct();
    std::vector<std::string> texts;
    for (const auto& c : Fake->CallsOf("MessageBox")) texts.push_back(c.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Please select a table.", "Please select a table or view.",
                                               "Please select a table."}));
    EXPECT_FALSE(view->DropTableItem()->isEnabled());
    Select(form, "Tables", "b");
    EXPECT_TRUE(view->DropTableItem()->isEnabled());
    EXPECT_EQ(view->GetSelectedTable(), "b");

    // Drop Table: Cancel runs nothing, OK drops.
    Fake->MessageAnswers.push_back(TMsgResult::Cancel);
    view->DropTable();
    EXPECT_EQ(Fake->Calls.back().Text, "Drop table b?");
    // The check asks the database through psql and not through the form's own connection, so it
    // sees what was really carried out. The expected text includes the newline that ends psql's
    // output.
    EXPECT_EQ(RunPsql("select count(*) from information_schema.tables where table_schema = 's1' and table_name = 'b'"),
              "1\n");
    Select(form, "Tables", "b");
    Fake->MessageAnswers.push_back(TMsgResult::OK);
    view->DropTable();
    EXPECT_EQ(RunPsql("select count(*) from information_schema.tables where table_schema = 's1' and table_name = 'b'"),
              "0\n");
    // The test does not refresh the tree itself: the drop has to do that.
    EXPECT_FALSE(Children(Folder(form.Tree(), "Tables")).contains("b"));

    // Create Table from the tree, then its structure.
    {
        TModalDriver driver;
        driver.When("CreateTableDlg", [](QWidget* w) {
            auto* dlg = static_cast<TCreateTableDlg*>(w);
            dlg->cbbSchema->setCurrentIndex(dlg->cbbSchema->findText("s1"));
            dlg->edtTableName->setText("NEW_T");
            dlg->InsertRow(dlg->grdColumns);
            dlg->grdColumns->item(0, TCreateTableDlg::colName)->setText("ID");
            dlg->grdColumns->item(0, TCreateTableDlg::colType)->setText("integer");
            // OK opens the result form: pressed after this step, so the driver sees it.
            QTimer::singleShot(0, dlg, [dlg] { ClickButton(dlg, "btnOK"); });
        });
        driver.When("SqlMessageForm", [](QWidget* w) { w->close(); });
        view->CreateTable();
        EXPECT_TRUE(driver.AllDone()) << driver.Missed().join(",").toStdString();
    }
    // The query matches NEW_T in capitals. PostgreSQL would have stored an unquoted name as new_t,
    // so a count of 1 also shows that the case was kept.
    EXPECT_EQ(RunPsql("select count(*) from information_schema.tables where table_schema = 's1' and table_name = 'NEW_T'"),
              "1\n");
    EXPECT_TRUE(Children(Folder(form.Tree(), "Tables")).contains("NEW_T"));
    Select(form, "Tables", "NEW_T");
    {
        // The rows and the flag are copied out while the dialog is open and judged after it has
        // closed.
        QStringList rows;
        bool viewOnly = false;
        TModalDriver driver;
        driver.When("CreateTableDlg", [&](QWidget* w) {
            auto* dlg = static_cast<TCreateTableDlg*>(w);
            viewOnly = dlg->ViewOnly();
            for (int r = 0; r < dlg->grdColumns->rowCount(); ++r)
                rows << dlg->grdColumns->item(r, 0)->text() + " " + dlg->grdColumns->item(r, 1)->text();
            dlg->OKClick();
        });
        view->ViewTableStruct();
        EXPECT_TRUE(driver.AllDone());
        EXPECT_TRUE(viewOnly);
        // The type as the test server's catalog names it.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_TRUE(rows[0].startsWith("ID ")) << rows[0].toStdString();
    }

    // The information dialog while logged on.
    {
        TDBInfoDlg info(&form, &factory);
        info.show();
        const QStringList lines = info.memInfo->toPlainText().split('\n');
        // Three lines of text and the empty part after the last newline make four.
        ASSERT_EQ(lines.size(), 4) << info.memInfo->toPlainText().toStdString();
        EXPECT_EQ(lines[0], "[Target DB]");
        EXPECT_EQ(lines[1], "DB Type: DB2");
        EXPECT_TRUE(lines[2].startsWith("Version: ")) << lines[2].toStdString();
        EXPECT_EQ(lines[3], "");
        info.btnCopyClick();
        EXPECT_EQ(QApplication::clipboard()->text(), info.memInfo->toPlainText());
    }

    // Logoff empties the tree and the schema list.
    FindControl<QAction>(&form, "actLogoff")->trigger();
    EXPECT_EQ(form.windowTitle(), "Sheetlane2 -- Not Logged On");
    EXPECT_EQ(form.Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(form.SchemaList()->count(), 0);
    EXPECT_FALSE(view->RefreshItem()->isEnabled());
    {
        // A new dialog, built after the logoff, so its text cannot be left over from the one
        // above.
        TDBInfoDlg info(&form, &factory);
        info.show();
        EXPECT_EQ(info.memInfo->toPlainText(), "");
    }

    // Logon again: still five menu items of the tree.
    {
        TModalDriver driver;
        driver.When("DB2LogonForm", [](QWidget* w) {
            // The last entry is chosen on this showing: connect as it is.
            auto* form = static_cast<TDB2LogonForm*>(w);
            // The first logon left this entry, user name and data source joined by "@". The server
            // is already filled in from it, and only the password is typed again.
            EXPECT_EQ(form->cbbRecentDatabases->currentText().toStdString(), Env("SL2_TEST_PGUSER") + "@sl2test");
            EXPECT_EQ(form->edtServer->currentText(), "sl2test");
            form->edtPassword->setText("unused");
            try {
                form->ConnectClick();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "logon failed: " << e.what();
                form->close();
            }
        });
        // No waiting loop is needed here: trigger() runs the logon before it returns, so the
        // driver must be done on the next line.
        FindControl<QAction>(&form, "actLogon")->trigger();
        ASSERT_TRUE(driver.AllDone());
    }
    EXPECT_TRUE(form.Facade()->IsConnected());
    // Counts the items by their "mi" names. Had the second logon added the tree's items once more,
    // there would be ten instead of five.
    int items = 0;
    for (QAction* a : form.TreeMenu()->actions())
        if (a->objectName().startsWith("mi")) ++items;
    EXPECT_EQ(items, 5);
    EXPECT_EQ(form.TreeMenu()->actions().size(), 8);  // five, a separator and the two imports
    factory.GetLogon()->Logoff();
}

} // namespace
