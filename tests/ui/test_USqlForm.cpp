// The SQL window and its result grid: how texts are classified and DEFINE
// variables replaced, and (against the test database) queries, scripts,
// copies, the indicator column, row edits, and the windows the main window
// and the wizard open.
#include "ui/support/UiTestSupport.h"

#include "db/UDBObjectFactory.h"
#include "db/UDBDictionary.h"
#include "db/UDestSchemaOptions.h"
#include "db/UDestTableOptions.h"
#include "db/UTableDestOptions.h"
#include "db/UUniConnection.h"
#include "support/TestDb.h"
#include "ui/main/UAppSettings.h"
#include "ui/main/UDBConvertFormManager.h"
#include "ui/main/UMDIPager.h"
#include "ui/main/UMainForm.h"
#include "ui/sql/UDBGridModel.h"
#include "ui/sql/UDefinedValuesParser.h"
#include "ui/sql/UPanDBGrid.h"
#include "ui/sql/USqlForm.h"
#include "ui/sql/USqlMruList.h"
#include "ui/sql/UTextViewerForm.h"
#include "ui/wizard/UTableDestPages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QToolBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

namespace {

// Handling one event can post others, such as layout or repaint requests, so one round may not be
// enough. There is no waiting here: a timer that is not yet due stays pending.
void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// SL2_SQL_SHOTS=<folder> keeps pictures of the window as the tests leave it
// (docs/screenshots/sql/ is made this way, under xvfb-run).
void Shot(QWidget* w, const char* name) {
    const char* dir = std::getenv("SL2_SQL_SHOTS");
    // Without the variable, or with an empty one, nothing is saved and the window keeps its size.
    // With it, the test goes on with a window of 900 by 560.
    if (!dir || !*dir) return;
    w->resize(900, 560);
    Settle();
    w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

TEST(SqlText, ClassifiedAsQueryOrScript) {
    struct TCase {
        const char* Text;
        bool Query;
        bool NoCount;
    };
    const TCase cases[] = {
        {"  SELECT * FROM t", true, false},
        {"select a from t where b = ' pivot'", true, true},
        {"select * from t pivot (x)", true, true},
        {"PRAGMA table_info(t)", true, true},
        {"\n\tpragma x", true, true},
        {"insert into t values (1)", false, false},
        {"with x as (select 1) select * from x", false, false},
        {"selectx", true, false},
        {"", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TSqlTextClass k = ClassifySqlText(c.Text);
        EXPECT_EQ(k.Query, c.Query);
        EXPECT_EQ(k.NoRecordCount, c.NoCount);
    }
}

// Brackets go only when the provider is spelled exactly "Access" and the text has "select * from
// [" in lower case. Just the table's pair is removed: [My Table] loses its brackets while [a] in
// the condition keeps them. If the closing bracket is missing, the opening one still goes.
TEST(SqlText, BracketsGoOnlyForAccessSelectAll) {
    struct TCase {
        const char* Provider;
        const char* Text;
        const char* Result;
    };
    const TCase cases[] = {
        {"Access", "select * from [My Table] where [a] = 1", "select * from My Table where [a] = 1"},
        {"Access", "SELECT * FROM [T]", "SELECT * FROM [T]"},
        {"access", "select * from [T]", "select * from [T]"},
        {"DB2", "select * from [T]", "select * from [T]"},
        {"Access", "select * from [T", "select * from T"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Provider) + ": " + c.Text);
        EXPECT_EQ(SqlTextForProvider(c.Provider, c.Text), c.Result);
    }
}

TEST(DefinedValues, TokensSplitLikeACommandLine) {
    // The leading word has index 0 and is not counted, as with a program name and its arguments:
    // DEFINE a=1 b=2 has two tokens.
    EXPECT_EQ(CountTokens("DEFINE a=1 b=2"), 2);
    EXPECT_EQ(CountTokens("DEFINE"), 0);
    EXPECT_EQ(GetToken("DEFINE a=1  \t b=2", 2), "b=2");
    // Quotes hold "a b" together and are themselves dropped, so a defined value arrives without
    // them.
    EXPECT_EQ(GetToken("DEFINE x=\"a b\" y", 1), "x=a b");
    // An empty pair of quotes makes no token: DEFINE is still number 0 and z number 1.
    EXPECT_EQ(GetToken("\"\" DEFINE z", 1), "z");
    EXPECT_EQ(GetToken("DEFINE", 1), "");
    std::string token;
    // The result is the position just behind the token: two blanks and the two letters of "ab"
    // make 4.
    EXPECT_EQ(GetNextToken("  ab cd", 0, token), 4u);
    EXPECT_EQ(token, "ab");
}

// Names are matched as a whole: with a and ab defined, &&abc stays as it is. Blanks around the
// equals sign are dropped, so "tab = ORDERS" is kept as "tab=ORDERS". A replaced value is not
// looked at again, so a=&&a cannot loop.
TEST(DefinedValues, DefineLinesDefineAndGoVariablesReplacedByWholeName) {
    struct TCase {
        const char* Name;
        const char* Text;
        std::vector<std::string> Definitions;
        const char* Run;
    };
    const TCase cases[] = {
        {"define with a select", "DEFINE tab = ORDERS\nselect * from &&tab", {"tab=ORDERS"}, "select * from ORDERS"},
        {"two on one line", "DEFINE a=1 b=2\nselect &&a, &&b", {"a=1", "b=2"}, "select 1, 2"},
        {"a name alone defines nothing", "DEFINE x\nselect &&x", {"x"}, "select &&x"},
        {"undefined stays", "DEFINE a=1\nselect &&zz from t", {"a=1"}, "select &&zz from t"},
        {"a and ab independent", "DEFINE ab=2 a=1\nselect &&a, &&ab, &&abc", {"ab=2", "a=1"}, "select 1, 2, &&abc"},
        {"names ignore case, first wins", "DEFINE N=1\nDEFINE n=2\nselect &&n", {"N=1", "n=2"}, "select 1"},
        {"the word in a literal is text", "select 'UNDEFINED' from t", {}, "select 'UNDEFINED' from t"},
        {"value replaced once", "DEFINE a=&&a\nselect &&a", {"a=&&a"}, "select &&a"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string sql = c.Text;
        // The parser works on the string behind this pointer, so sql itself holds the text to run
        // at the end.
        TDefinedValuesParser p(&sql);
        // Collecting has to come first, since RemoveDefines takes out the very lines the
        // definitions are read from.
        p.CollectDefines();
        EXPECT_EQ(p.Definitions(), c.Definitions);
        p.RemoveDefines();
        p.ReplaceVariables();
        EXPECT_EQ(sql, c.Run);
    }
}

TEST(DefinedValues, PromptAsksSetValueAndCancelGivesEmpty) {
    TFakeServicesScope fake;
    // One answer for two prompts: the second finds the queue empty, which the fake treats as
    // Cancel.
    fake->TextAnswers = {"42"};
    EXPECT_EQ(TDefinedValuesParser::PromptValue(nullptr, "n"), "42");
    EXPECT_EQ(TDefinedValuesParser::PromptValue(nullptr, "n"), "");  // cancelled
    ASSERT_EQ(fake->CallsOf("InputBox").size(), 2u);
    EXPECT_EQ(fake->CallsOf("InputBox")[0].Title, "Set Value");
    EXPECT_EQ(fake->CallsOf("InputBox")[0].Text, "Enter value for \"n\"");
}

// --- against the test database ---

class SqlFormDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a connection string Schema and Factory stay null, so each test here has to begin
        // with SL2_REQUIRE_TEST_DB before it touches them.
        if (TestOdbcString().empty()) return;
        Schema = std::make_unique<TScratchSchema>("SL2SQ");
        // The factory is of the "DB2" kind, although the tables are made and checked through psql.
        // The connection is configured before Connect, which needs those settings.
        Factory = std::make_unique<TDBObjectFactory>("DB2");
        ConfigureTestConnection(*Factory->GetConnection());
        Factory->GetConnection()->Connect();
    }
    // The caller owns the window, but the factory stays with the fixture. The window must go
    // first, which a local variable in the test ensures.
    std::unique_ptr<TSqlForm> Form() {
        auto f = std::make_unique<TSqlForm>();
        f->SetDBObjectFactory(Factory.get());
        f->show();
        return f;
    }
    // Runs the text and returns the window.
    std::unique_ptr<TSqlForm> RunText(const std::string& text) {
        auto f = Form();
        f->SetSqlText(text);
        // Run works to its end before it returns, so the tests read the grid, the messages and the
        // status text straight afterwards.
        f->Run();
        return f;
    }
    std::string Q(const std::string& t) const { return Schema->Q(t); }
    // The three members are destroyed from the bottom up: the factory with its connection first,
    // then the scratch schema, and the fake services last, so they are still in place while the
    // others shut down.
    TFakeServicesScope Fake;
    std::unique_ptr<TScratchSchema> Schema;
    std::unique_ptr<TDBObjectFactory> Factory;
};

// Accepts plain and exponent forms such as 0.0123 and 1.2e-05. The first character must be a
// digit, so an empty text or a word does not pass.
const QRegularExpression Seconds("^[0-9][0-9.e+-]*$");

bool IsSeconds(const QString& s) { return Seconds.match(s).hasMatch(); }

TEST_F(SqlFormDbTest, AQueryShowsItsRowsCountAndSeconds) {
    SL2_REQUIRE_TEST_DB();
    RunPsql("create table " + Q("T") + " as select g as id, 'n' || g as name from generate_series(1, 2500) g");
    auto f = RunText("  SELECT * FROM " + Q("T"));
    EXPECT_TRUE(f->pnlGrid->isVisible());
    EXPECT_FALSE(f->pnlInfo->isVisible());
    const QString status = f->StatusPanel->text();
    ASSERT_TRUE(status.startsWith("2500 record(s)  ")) << status.toStdString();
    ASSERT_TRUE(status.endsWith(" second(s)")) << status.toStdString();
    // Cuts the seconds out of the status text: "2500 record(s)  " is 16 characters long and "
    // second(s)" is 10.
    EXPECT_TRUE(IsSeconds(status.mid(16, status.size() - 16 - 10))) << status.toStdString();
    f->SqlGrid->setCurrentIndex(f->GridModel()->index(2, 1));
    f->SqlGrid->Selection().SelectColumn(1);
    Shot(f.get(), "SqlForm_Grid");
    // Checks from outside that the table has the 2500 rows which the status text reported.
    EXPECT_EQ(RunPsql("select count(*) from " + Q("T")), "2500\n");
    // Rows come as the grid scrolls: one block first.
    EXPECT_EQ(f->GridModel()->rowCount(), static_cast<int>(TUniRecordSet::BlockRows));
    f->SqlGrid->scrollToBottom();
    Settle();
    // Scrolling down fetches at least one more block. How many rows follow is left open here,
    // unlike for the jump to the last row below.
    EXPECT_GT(f->GridModel()->rowCount(), static_cast<int>(TUniRecordSet::BlockRows));

    // A column fits the longest value the grid has shown, up to 200 pixels, as
    // rows come to the screen; a column the user sized keeps its width. Last,
    // by the navigator or Ctrl+End, goes to the last row of the whole result
    // and shows it.
    TPanDBGrid* g = f->SqlGrid;
    TDBGridModel* m = f->GridModel();
    // The last row must be the current one and its cell must lie wholly inside the viewport. Being
    // current alone would also hold for a row that is still out of sight.
    auto lastShown = [g, m] {
        const QRect cell = g->visualRect(m->index(m->rowCount() - 1, 0));
        return g->CurrentRow() == m->rowCount() - 1 && cell.isValid() && g->viewport()->rect().contains(cell);
    };
    // The wide values sit in rows 2499 and 2500, beyond the first block, so the first fit of the
    // columns cannot know them. The 300 letters are wider than the limit of 200 pixels, and column
    // u is there to be sized by hand.
    const std::string farDown = "select case when g = 2499 then 21730 else g % 10 end as v, "
                                "case when g = 2500 then repeat('w', 300) else 'n' end as t, 'u' as u "
                                "from generate_series(1, 2500) g order by g";
    for (const char* how : {"navigator", "Ctrl+End"}) {
        SCOPED_TRACE(how);
        // The query runs anew for each way, so both start from one block and freshly fitted
        // columns.
        f->SetSqlText(farDown);
        f->Run();
        Settle();
        ASSERT_EQ(m->rowCount(), static_cast<int>(TUniRecordSet::BlockRows));
        // Fitted to the one-digit values of the first block; it must have grown once 21730 came
        // into view.
        const int first = g->columnWidth(0);
        EXPECT_LT(g->columnWidth(1), 200);
        // Stands for a width set by the user, which the later fitting must leave alone.
        g->setColumnWidth(2, 77);
        if (std::string(how) == "navigator") {
            f->dbnvgr1->findChild<QAction*>("nbLast")->trigger();
        } else {
            // Also before any cell is current (a window not yet active).
            g->setFocus();
            g->selectionModel()->clearCurrentIndex();
            QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        }
        Settle();
        EXPECT_EQ(m->rowCount(), 2500);
        EXPECT_TRUE(lastShown());
        EXPECT_GT(g->columnWidth(0), first);
        // Index 2498 is the row with g = 2499, since g starts at 1. The column must be wide enough
        // for 21730 there.
        EXPECT_GE(g->columnWidth(0), g->sizeHintForIndex(m->index(2498, 0)).width());
        // The long text is cut off at the limit.
        EXPECT_EQ(g->columnWidth(1), 200);
        EXPECT_EQ(g->columnWidth(2), 77);
    }
    // The picture: Ctrl+End over 100,000 rows whose longer values lie far down
    // (only when pictures are taken: it fetches them all).
    if (const char* dir = std::getenv("SL2_SQL_SHOTS"); dir && *dir) {
        RunPsql("create table " + Q("BIG") + " as select g as id, "
                "case when g = 99996 then 21730 else g % 10 end as amount, "
                "case when g = 99994 then 'Nordlager, Teillieferung 2 von 3' "
                "when g = 99998 then 'Wiederholungsbestellung Nordlager, Rechnung 2024-117, Teillieferung 2 von 3, "
                "Lieferschein folgt' else 'n' end as note from generate_series(1, 100000) g");
        f->SetSqlText("select * from " + Q("BIG") + " order by id");
        f->Run();
        g->setFocus();
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(m->rowCount(), 100000);
        EXPECT_TRUE(lastShown());
        Shot(f.get(), "SqlForm_LastRow");
    }

    // " pivot" in the text: no count.
    f->SetSqlText("select * from " + Q("T") + " where name <> ' pivot'");
    // The word is inside a literal, but it still turns the count off. The rows appear as usual and
    // the status text has just the time.
    f->Run();
    EXPECT_TRUE(f->pnlGrid->isVisible());
    EXPECT_TRUE(f->StatusPanel->text().endsWith(" second(s)"));
    EXPECT_FALSE(f->StatusPanel->text().contains("record(s)")) << f->StatusPanel->text().toStdString();

    // A failing query: its message in red on the messages panel.
    f->SetSqlText("select * from " + Q("NOPE"));
    f->Run();
    EXPECT_TRUE(f->pnlInfo->isVisible());
    EXPECT_TRUE(f->memInfo->toPlainText().contains("NOPE")) << f->memInfo->toPlainText().toStdString();
    EXPECT_TRUE(f->memInfo->styleSheet().contains("red"));
}

TEST_F(SqlFormDbTest, AScriptReportsEveryThousandRowsAndItsTotal) {
    SL2_REQUIRE_TEST_DB();
    RunPsql("create table " + Q("S") + " (id integer primary key)");
    std::string script;
    // One row per statement, so the number of affected rows equals the number of statements run:
    // reports come after 1000 and 2000, and the final 2500 appears as the total.
    for (int i = 1; i <= 2500; ++i) script += "insert into " + Q("S") + " values (" + std::to_string(i) + ");\n";
    auto f = Form();
    QStringList progress;
    // The handler is called from within Run, while the script is still going, so it sees the
    // action in its disabled state.
    QObject::connect(f.get(), &TSqlForm::Progress, [&](const QString& l) {
        progress << l;
        EXPECT_TRUE(f->actRunSql->isEnabled() == false);  // no second run meanwhile
    });
    f->SetSqlText(script);
    f->Run();
    EXPECT_EQ(progress, QStringList({"Executing... 1000 Affected", "Executing... 2000 Affected"}));
    const QStringList lines = f->memInfo->toPlainText().split('\n');
    // The messages panel ends with the total and the time; the progress texts do not stay in it.
    ASSERT_EQ(lines.size(), 2) << f->memInfo->toPlainText().toStdString();
    EXPECT_EQ(lines[0], "2500 Affected");
    ASSERT_TRUE(lines[1].endsWith(" seconds. "));
    // " seconds. " with its two blanks and the full stop is 10 characters; what is left must be a
    // number.
    EXPECT_TRUE(IsSeconds(lines[1].chopped(10))) << lines[1].toStdString();
    EXPECT_TRUE(f->actRunSql->isEnabled());
    EXPECT_EQ(RunPsql("select count(*) from " + Q("S")), "2500\n");
}

TEST_F(SqlFormDbTest, AFailingThirdStatementStopsTheScriptInRed) {
    SL2_REQUIRE_TEST_DB();
    const std::string s = Q("S");
    RunPsql("create table " + s + " (id integer primary key)");
    auto f = RunText("insert into " + s + " values (1);\ninsert into " + s + " values (2);\ninsert into " + s +
                     " values (1);\ninsert into " + s + " values (4);\ninsert into " + s + " values (5);");
    EXPECT_TRUE(f->pnlInfo->isVisible());
    EXPECT_TRUE(f->memInfo->toPlainText().contains("duplicate key")) << f->memInfo->toPlainText().toStdString();
    EXPECT_TRUE(f->memInfo->styleSheet().contains("red"));
    // The third statement repeats key 1 and fails. Rows 1 and 2 are kept, so the script is not
    // undone as a whole, and the statements for 4 and 5 are not run.
    EXPECT_EQ(RunPsql("select id from " + s + " order by 1"), "1\n2\n");
    Shot(f.get(), "SqlForm_ScriptError");
}

TEST_F(SqlFormDbTest, VariablesMacrosSelectionSaveAndBytes) {
    SL2_REQUIRE_TEST_DB();
    // bytea as a var-bytes column (the driver's default makes it a long one).
    Factory->GetConnection()->Disconnect();
    // The option goes into the connect string, so it is set between Disconnect and Connect; on an
    // open connection it would come too late.
    Factory->GetConnection()->SetSpecificOption("ConnectString", TestOdbcString() + ";ByteaAsLongVarBinary=0");
    Factory->GetConnection()->Connect();
    const std::string t = "\"" + Schema->Name() + "\".t";  // a lower-case name: DEFINE values lose their quotes
    RunPsql("create table " + t + " (id integer, b bytea); insert into " + t + " values (1, '\\x0aff'), (2, null);");
    // DEFINE with a select shows the grid.
    auto f = RunText("DEFINE tab = t\nselect * from \"" + Schema->Name() + "\".&&tab order by id");
    ASSERT_TRUE(f->pnlGrid->isVisible()) << f->memInfo->toPlainText().toStdString();
    EXPECT_EQ(f->GridModel()->rowCount(), 2);
    // A var-bytes cell shows its hexadecimal text, also in the text viewer.
    EXPECT_EQ(f->GridModel()->Text(0, 1), "0AFF");
    // Makes sure the driver option took effect; otherwise the checks on the hexadecimal text would
    // test another field type.
    EXPECT_EQ(f->GridModel()->FieldType(1), ftVarBytes);
    {
        TModalDriver driver;
        QString shown;
        // The handler reads the viewer and closes it. It is registered before the click, because
        // the viewer opens during GridCellClick.
        driver.When("TextViewerForm", [&](QWidget* w) {
            shown = static_cast<TTextViewerForm*>(w)->memLog->toPlainText();
            Shot(w, "TextViewerForm");
            w->close();
        });
        f->GridCellClick(0, 1);
        EXPECT_EQ(shown, "0AFF");
    }

    // "&n" asks; Cancel gives an empty value.
    f->SetSqlText("select count(*) as c from " + t + " where 1 = 1 &n");
    // No text answer is queued, so the prompt counts as cancelled. With &n empty the condition is
    // just 1 = 1, and both rows are counted.
    f->Run();
    ASSERT_EQ(Fake->CallsOf("InputBox").size(), 1u);
    EXPECT_EQ(Fake->CallsOf("InputBox")[0].Text, "Enter value for \"n\"");
    EXPECT_TRUE(f->pnlGrid->isVisible()) << f->memInfo->toPlainText().toStdString();
    EXPECT_EQ(f->GridModel()->Text(0, 0), "2");

    // Only the selection runs.
    f->SetSqlText("select 1 as first_one;\nselect 2 as second_one");
    // textCursor() returns a copy, so the moves have no effect in the editor until setTextCursor.
    // The first move goes to the second line, and the second one keeps the anchor there and
    // thereby selects the line.
    QTextCursor c = f->edtSql->textCursor();
    c.movePosition(QTextCursor::NextBlock);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    f->edtSql->setTextCursor(c);
    EXPECT_EQ(f->GetSqlText(), "select 2 as second_one");
    f->Run();
    EXPECT_EQ(f->GridModel()->DisplayLabel(0), "second_one");

    // Save: the message and the recent-files list.
    const std::string file = UiTestRoot() + "/saved.sql";
    Fake->TextAnswers = {QString::fromStdString(file)};
    f->Save();
    // Save writes the whole text, although the second line is still selected and Run would take
    // just that.
    EXPECT_EQ(ReadFileText(file), "select 1 as first_one;\nselect 2 as second_one");
    ASSERT_FALSE(Fake->CallsOf("MessageBox").empty());
    EXPECT_EQ(Fake->CallsOf("MessageBox").back().Text, "Sql File \"" + file + "\" Saved");
    // A new list object finds the file at position 0, so the entry was stored and not just kept by
    // the window.
    EXPECT_EQ(TSqlMruList().Files().at(0), file);
    // A link at the name chosen (a dangling one, put in a shared folder) is
    // not written through: the save says so and makes nothing where it leads.
    const std::string planted = UiTestRoot() + "/planted.sql", target = UiTestRoot() + "/made-elsewhere";
    // The link's target does not exist. A save that simply opened the name for writing would
    // create the target file through the link.
    std::filesystem::create_symlink(target, planted);
    Fake->TextAnswers = {QString::fromStdString(planted)};
    try {
        f->Save();
        // Reached only when Save returned without an error, which must count as a failure.
        ADD_FAILURE() << "saved through a link";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot save Sql File \"" + planted +
                                             "\": it is a symbolic link, which is not followed");
    }
    // symlink_status does not follow links, so this would notice anything put at the target, even
    // another dangling link.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
    // Removes the link itself, not what it points to.
    std::filesystem::remove(planted);
    // An empty editor saves nothing.
    f->Clear();
    const size_t boxes = Fake->CallsOf("MessageBox").size();
    f->Save();
    // The number of boxes is unchanged, so the empty editor gives neither a "Saved" message nor an
    // error box.
    EXPECT_EQ(Fake->CallsOf("MessageBox").size(), boxes);
}

TEST_F(SqlFormDbTest, KeysRunTheTextAndEditIt) {
    SL2_REQUIRE_TEST_DB();
    auto f = Form();
    f->activateWindow();
    // Key shortcuts work in the active window, so the test stops here if the window does not
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    f->edtSql->setFocus();
    QTest::keyClicks(f->edtSql, "select 1 as one");
    // The editor's own keys: select all, cut, undo, copy, paste.
    QTest::keyClick(f->edtSql, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f->edtSql, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(f->edtSql->toPlainText(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "select 1 as one");
    QTest::keyClick(f->edtSql, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f->edtSql->toPlainText(), "select 1 as one");
    QTest::keyClick(f->edtSql, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f->edtSql, Qt::Key_C, Qt::ControlModifier);
    // Moves to the end and drops the selection. Otherwise the Return that follows would replace
    // the selected text instead of starting a second line.
    QTest::keyClick(f->edtSql, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(f->edtSql, Qt::Key_Return);
    QTest::keyClick(f->edtSql, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f->edtSql->toPlainText(), "select 1 as one\nselect 1 as one");
    // Back to one statement, since the editor now holds two lines that together are not valid SQL.
    f->SetSqlText("select 1 as one");
    // F8 and F5 run it.
    EXPECT_TRUE(f->actRunSql->shortcuts().contains(QKeySequence(Qt::Key_F8)));
    EXPECT_TRUE(f->actRunSql->shortcuts().contains(QKeySequence(Qt::Key_F5)));
    for (Qt::Key key : {Qt::Key_F8, Qt::Key_F5}) {
        // Emptied each time, so the text left by F8 cannot pass for the result of F5.
        f->StatusPanel->clear();
        QTest::keyClick(f->edtSql, key);
        Settle();
        EXPECT_TRUE(f->StatusPanel->text().endsWith(" second(s)")) << key;
    }
}

TEST_F(SqlFormDbTest, CopiesAndTheIndicatorColumn) {
    SL2_REQUIRE_TEST_DB();
    const std::string t = Q("T");
    // Row 3 has no mid value, which the row copy below uses to show how an empty field is copied.
    RunPsql("create table " + t + " (id integer, mid varchar(10), last varchar(10));"
            "insert into " + t + " select g, case when g = 3 then null else 'm' || g end, 'l' || g from generate_series(1, 12) g;");
    auto f = RunText("select * from " + t + " order by id");
    TPanDBGrid* g = f->SqlGrid;
    ASSERT_EQ(f->GridModel()->rowCount(), 12);
    g->grab();  // paints the indicator column
    EXPECT_EQ(g->verticalHeader()->count(), 12);
    EXPECT_EQ(f->GridModel()->headerData(0, Qt::Vertical).toInt(), 1);
    EXPECT_EQ(f->GridModel()->headerData(11, Qt::Vertical).toInt(), 12);
    // Twelve rows need two digits, which fit into the minimum width of 30.
    EXPECT_EQ(g->IndicatorWidth(), 30);

    // Nothing selected: the clipboard is not touched.
    QApplication::clipboard()->setText("untouched");
    f->CopyGrid();
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");

    // A row with an empty middle field, chosen by keyboard.
    g->setFocus();
    // Index 2 is the row with id 3, the one whose middle field is null.
    g->setCurrentIndex(f->GridModel()->index(2, 0));
    QTest::keyClick(g, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(g->Selection().Mode(), TDBGridSelectOptions::smRow);
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    // The null becomes an empty text between its two tabs, so the fields keep their places. A row
    // is copied without a header and without a line break at the end.
    EXPECT_EQ(QApplication::clipboard()->text(), "3\t\tl3");

    // A column: its label and values; the current row stays.
    g->setCurrentIndex(f->GridModel()->index(5, 0));
    // A real click on the header. The section's position already allows for scrolling, and 5
    // pixels to the right is inside the column.
    QTest::mouseClick(g->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g->horizontalHeader()->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(g->Selection().Mode(), TDBGridSelectOptions::smColumn);
    EXPECT_EQ(g->Selection().Column(), 2);
    f->CopyGrid();
    // The label comes first, and each line ends with CRLF, the last one too.
    std::string expected = "last\r\n";
    for (int i = 1; i <= 12; ++i) expected += "l" + std::to_string(i) + "\r\n";
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
    // Choosing a column must not move the current row, which was set to index 5 above.
    EXPECT_EQ(g->CurrentRow(), 5);

    // A cell by keyboard: the arrow moves and selects it.
    QTest::keyClick(g, Qt::Key_Left);
    EXPECT_EQ(g->Selection().Mode(), TDBGridSelectOptions::smCell);
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    // Index 5 is the row with id 6, and one step to the left of column 2 is mid, so the value is
    // "m6".
    EXPECT_EQ(QApplication::clipboard()->text(), "m6");

    // Everything, twice: as psql writes it, tab-separated with a header, CRLF.
    g->Selection().SelectAll();
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(g->Selection().Mode(), TDBGridSelectOptions::smAll);
    f->CopyGrid();
    // Unaligned output, a real tab made by printf as separator and no row count at the end. psql
    // prints null as an empty text, as the grid's copy does.
    QString psql = QString::fromStdString(RunPsqlFlags("select * from " + t + " order by id", "-A -F \"$(printf '\\t')\" -P footer=off"));
    psql.replace("\n", "\r\n");
    EXPECT_EQ(QApplication::clipboard()->text(), psql);

    // A new result resets the selection; 1000 rows widen the indicator to four digits.
    f->SetSqlText("select g from generate_series(1, 1000) g");
    f->Run();
    EXPECT_EQ(g->Selection().Mode(), TDBGridSelectOptions::smNone);
    g->scrollToBottom();
    g->grab();
    Settle();
    // The width is four digits times the point size plus 11, but at least 30. With a 9 point font
    // that is 4 * 9 + 11 = 47.
    int points = g->font().pointSize();
    // The width follows the record numbers painted, so the check of four digits makes sense only
    // if a row from 1000 on was reached.
    EXPECT_EQ(g->RecordNumber() >= 1000, true);
    EXPECT_EQ(g->IndicatorWidth(), std::max(30, 4 * points + 11));
    EXPECT_GE(g->verticalHeader()->width(), 4 * points + 11);
}

TEST_F(SqlFormDbTest, AKeyedTableIsEditedAndAKeylessOneIsReadOnly) {
    SL2_REQUIRE_TEST_DB();
    const std::string t = Q("K");
    // The quoted upper-case names are kept by the server as written, so key and column names match
    // those the grid works with.
    RunPsql("create table " + t + " (\"ID\" integer primary key, \"NAME\" varchar(20));"
            "insert into " + t + " values (1, 'one'), (2, 'two'), (3, 'three');");
    auto f = RunText("select * from " + t + " order by 1");
    TDBGridModel* m = f->GridModel();
    ASSERT_TRUE(m->CanModify()) << "not editable";
    // Finds a button of the navigator by its object name, to read whether it is enabled.
    // NavigatorClick takes the same names.
    auto nav = [&](const char* name) { return f->dbnvgr1->findChild<QAction*>(name); };
    EXPECT_TRUE(nav("nbEdit")->isEnabled());

    // Edit.
    f->SqlGrid->setCurrentIndex(m->index(0, 1));
    // No nbEdit comes before this: writing to a cell puts the row into edit by itself, as the
    // state on the next line shows.
    ASSERT_TRUE(m->setData(m->index(0, 1), "uno"));
    EXPECT_EQ(m->State(), TDBGridModel::dsEdit);
    f->NavigatorClick("nbPost");
    EXPECT_EQ(m->State(), TDBGridModel::dsBrowse);
    // Paste into a row in edit.
    QApplication::clipboard()->setText("pasted");
    f->SqlGrid->setCurrentIndex(m->index(1, 1));
    f->NavigatorClick("nbEdit");
    f->PasteGrid();
    f->NavigatorClick("nbPost");
    // Insert.
    f->SqlGrid->setCurrentIndex(m->index(2, 0));
    // The new row goes in at the current place, index 2, so row 'three' moves on to index 3.
    f->NavigatorClick("nbInsert");
    EXPECT_EQ(m->State(), TDBGridModel::dsInsert);
    m->SetFieldText(m->EditRow(), 0, "4");
    m->SetFieldText(m->EditRow(), 1, "four");
    f->NavigatorClick("nbPost");
    // Delete (confirmed).
    Fake->MessageAnswers = {TMsgResult::Yes};
    f->SqlGrid->setCurrentIndex(m->index(3, 0));
    // Guards the delete: if the inserted row had landed elsewhere, the wrong row would be removed.
    ASSERT_EQ(m->Text(3, 0), "3");
    f->NavigatorClick("nbDelete");
    EXPECT_EQ(RunPsql("select * from " + t + " order by 1"), "1|uno\n2|pasted\n4|four\n");

    // A duplicate key: the server's message, the row stays in edit.
    const size_t boxes = Fake->CallsOf("MessageBox").size();
    f->SqlGrid->setCurrentIndex(m->index(0, 0));
    f->NavigatorClick("nbEdit");
    // Changes key 1 to 2, which the pasted row already has, so the server must refuse the post.
    m->SetFieldText(0, 0, "2");
    f->NavigatorClick("nbPost");
    // The refusal is shown in a box and does not leave NavigatorClick as an exception.
    ASSERT_EQ(Fake->CallsOf("MessageBox").size(), boxes + 1);
    EXPECT_NE(Fake->CallsOf("MessageBox").back().Text.find("duplicate key"), std::string::npos);
    // The typed values are not lost, so the user can correct the key or cancel. Cancel then brings
    // back the old 1.
    EXPECT_EQ(m->State(), TDBGridModel::dsEdit);
    f->NavigatorClick("nbCancel");
    EXPECT_EQ(m->Text(0, 0), "1");
    // Still rows 1, 2 and 4: neither the refused post nor the cancel touched the table.
    EXPECT_EQ(RunPsql("select count(*) from " + t), "3\n");

    // Without a key the result is read-only.
    RunPsql("create table " + Q("N") + " (a integer); insert into " + Q("N") + " values (1);");
    f->SetSqlText("select * from " + Q("N"));
    f->Run();
    // m is still valid here: the window keeps its model and fills it with the new result.
    EXPECT_FALSE(m->CanModify());
    for (const char* n : {"nbEdit", "nbInsert", "nbDelete", "nbPost"}) EXPECT_FALSE(nav(n)->isEnabled()) << n;
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    f->SqlGrid->setCurrentIndex(m->index(0, 0));
    try {
        // Called directly, the paste throws. Through its action or key the same text is shown in a
        // message box.
        f->PasteGrid();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
    }
}

TEST_F(SqlFormDbTest, AComputedColumnIsReadOnlyAndAPostLeavesTheOtherColumnsAsTheyWere) {
    SL2_REQUIRE_TEST_DB();
    const std::string t = Q("P");
    RunPsql("create table " + t + " (\"ID\" integer primary key, \"NAME\" varchar(20), \"NOTE\" varchar(40), "
            "\"A\" integer);"
            "insert into " + t + " values (1, 'one', 'a long first note', 10), (2, 'two', 'second note here', 20);");
    // NOTE and A are expressions that carry the names of real columns. Matching by name alone
    // would take them for the table's own columns and write the computed values back.
    auto f = RunText("select \"ID\",\"NAME\", substr(\"NOTE\",1,6) as \"NOTE\", \"A\"+1 as \"A\" from " + t +
                     " order by 1");
    TDBGridModel* m = f->GridModel();
    ASSERT_TRUE(m->CanModify()) << f->memInfo->toPlainText().toStdString();
    ASSERT_EQ(m->Text(0, 2), "a long");
    // Columns 0 and 1 are plain, 2 and 3 computed, hence c < 2.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(bool(m->flags(m->index(0, c)) & Qt::ItemIsEditable), c < 2) << c;

    // NAME edited and posted: NOTE and A keep the table's values.
    f->SqlGrid->setCurrentIndex(m->index(0, 1));
    // Puts the row into edit, so the refusals below come from the column and not from the state of
    // the grid.
    ASSERT_TRUE(m->setData(m->index(0, 1), "uno"));
    EXPECT_FALSE(m->setData(m->index(0, 2), "x"));
    EXPECT_FALSE(m->setData(m->index(0, 3), "0"));
    try {
        // setData answers false for a computed column, while SetFieldText throws an error with the
        // field's name.
        m->SetFieldText(0, 2, "x");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Field 'NOTE' cannot be modified");
    }
    // A paste into the computed column says so and changes nothing.
    QApplication::clipboard()->setText("pasted");
    f->SqlGrid->setCurrentIndex(m->index(0, 2));
    const size_t boxes = Fake->CallsOf("MessageBox").size();
    // Triggered through the action, so the error ends in a message box instead of an exception.
    f->actPasteGrid->trigger();
    ASSERT_EQ(Fake->CallsOf("MessageBox").size(), boxes + 1);
    EXPECT_EQ(Fake->CallsOf("MessageBox").back().Text, "Field 'NOTE' cannot be modified");
    // The refused paste has not ended the edit; the change to NAME is still pending and can be
    // posted.
    f->NavigatorClick("nbPost");
    EXPECT_EQ(m->State(), TDBGridModel::dsBrowse);
    // Had the post written what the grid shows, the note would have shrunk to "a long" and A would
    // have risen from 10 to 11.
    EXPECT_EQ(RunPsql("select * from " + t + " order by 1"), "1|uno|a long first note|10\n2|two|second note here|20\n");
    EXPECT_EQ(m->Text(0, 1), "uno");
    EXPECT_EQ(m->Text(0, 2), "a long");
    // The grid keeps the computed values after the post: 10 + 1 is still 11.
    EXPECT_EQ(m->Text(0, 3), "11");

    // An insert writes the plain columns only.
    f->SqlGrid->setCurrentIndex(m->index(1, 0));
    f->NavigatorClick("nbInsert");
    m->SetFieldText(m->EditRow(), 0, "3");
    m->SetFieldText(m->EditRow(), 1, "three");
    f->NavigatorClick("nbPost");
    // NOTE and A are not part of the insert, so the server leaves them null, which psql prints as
    // two empty fields.
    EXPECT_EQ(RunPsql("select * from " + t + " where \"ID\" = 3"), "3|three||\n");
}

// Qt's own complaints while it lives (a key claimed twice does nothing and says so).
class TQtWarnings {
public:
    // Qt takes a plain function as handler, so the object is reached through the static Current.
    // It is set before the handler goes in, and there is room for one such object at a time.
    TQtWarnings() {
        Current = this;
        FPrevious = qInstallMessageHandler(&TQtWarnings::Handle);
    }
    ~TQtWarnings() {
        // The old handler returns before Current is cleared, so later messages no longer come
        // here.
        qInstallMessageHandler(FPrevious);
        Current = nullptr;
    }
    QStringList Messages;

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (Current) {
            Current->Messages << message;
            // Passed on as well as collected, so the messages still show up where they did before.
            if (Current->FPrevious) Current->FPrevious(type, context, message);
        }
    }
    static inline TQtWarnings* Current = nullptr;
    QtMessageHandler FPrevious = nullptr;
};

// In the main window, whose standard edit actions own Ctrl+C, Ctrl+V and Ctrl+A
// too: the keys reach the focused grid and the window's actions work on
// whatever holds the focus; a posted row shows its new value in every column
// of that field.
TEST_F(SqlFormDbTest, EditKeysWorkOnTheFocusedGridInTheMainWindowAndAPostRefreshesARepeatedColumn) {
    SL2_REQUIRE_TEST_DB();
    const std::string t = Q("K");
    RunPsql("create table " + t + " (\"ID\" integer primary key, \"NAME\" varchar(20));"
            "insert into " + t + " values (1, 'one'), (2, 'two'), (3, 'three');");
    ShowLaunch = false;
    TMainForm form(nullptr, Factory.get());
    // The fixture has already connected the factory, so the window is taken straight to its state
    // after a logon.
    form.AfterLogon();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Declared after the form and so destroyed before it. It collects from the opening of the
    // query window on, which covers all the key presses below.
    TQtWarnings warnings;
    form.OpenSqlAndRun("select \"ID\", \"NAME\", \"NAME\" as \"AGAIN\" from " + t + " order by 1");
    Settle();
    auto* f = dynamic_cast<TSqlForm*>(form.FormManager()->Pager()->ChildOfTab(0));
    ASSERT_NE(f, nullptr);
    TPanDBGrid* g = f->SqlGrid;
    TDBGridModel* m = f->GridModel();
    ASSERT_EQ(m->rowCount(), 3) << f->memInfo->toPlainText().toStdString();
    ASSERT_TRUE(m->CanModify());
    // NAME appears twice. The second column can't be edited, so two cells of one row cannot hold
    // different new values for the same field.
    EXPECT_FALSE(m->CanModifyColumn(2));
    g->setFocus();
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), g);
    // The click goes to the viewport, which is the widget that takes the mouse in a Qt item view,
    // and uses the middle of the cell's rectangle.
    auto clickCell = [&](int row, int column) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(m->index(row, column)).center());
    };

    // Ctrl+C copies the clicked cell.
    QApplication::clipboard()->setText("untouched");
    clickCell(0, 1);
    EXPECT_EQ(g->Selection().Mode(), TDBGridSelectOptions::smCell);
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "one");

    // Ctrl+V outside an edit says why and changes nothing.
    clickCell(1, 1);
    const size_t boxes = Fake->CallsOf("MessageBox").size();
    QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Fake->CallsOf("MessageBox").size(), boxes + 1);
    EXPECT_EQ(Fake->CallsOf("MessageBox").back().Text, "Dataset not in edit or insert mode");
    // The clipboard holds "one" at this point, so a paste that slipped through would be visible
    // here.
    EXPECT_EQ(m->Text(1, 1), "two");

    // Ctrl+V pastes into the row in edit; after Post the repeated column shows it too.
    f->NavigatorClick("nbEdit");
    g->setFocus();
    // The clipboard still holds "one" from the copy above, so NAME of row 2 goes from "two" to
    // "one".
    QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m->Text(1, 1), "one");
    EXPECT_EQ(m->Text(1, 2), "two");  // not yet posted
    f->NavigatorClick("nbPost");
    EXPECT_EQ(m->State(), TDBGridModel::dsBrowse);
    EXPECT_EQ(m->Text(1, 1), "one");
    EXPECT_EQ(m->Text(1, 2), "one");
    // Checked through data() as well, since that is what the view asks for when it paints.
    EXPECT_EQ(m->data(m->index(1, 2)).toString(), "one");
    // An inserted row shows its value in the repeated column as well.
    f->SqlGrid->setCurrentIndex(m->index(2, 0));
    f->NavigatorClick("nbInsert");
    m->SetFieldText(m->EditRow(), 0, "4");
    m->SetFieldText(m->EditRow(), 1, "four");
    f->NavigatorClick("nbPost");
    // The inserted row took index 2. Its third column was not typed in; it is filled from NAME by
    // the post.
    EXPECT_EQ(m->Text(2, 2), "four");
    Shot(f, "SqlForm_RepeatedColumn");
    EXPECT_EQ(RunPsql("select * from " + t + " order by 1"), "1|one\n2|one\n3|three\n4|four\n");

    // Ctrl+A selects everything, Ctrl+C copies it.
    g->setFocus();
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(g->Selection().Mode(), TDBGridSelectOptions::smAll);
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    // Row 4 stands before row 3 although the query sorts by ID: the inserted row stays where it
    // was put until the query runs again.
    EXPECT_EQ(QApplication::clipboard()->text(),
              "ID\tNAME\tAGAIN\r\n1\tone\tone\r\n2\tone\tone\r\n4\tfour\tfour\r\n3\tthree\tthree\r\n");

    // The window's own Copy and Select All act on the grid when it has the focus...
    QTest::mouseClick(g->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ(g->Selection().Mode(), TDBGridSelectOptions::smColumn);
    // The window's action has to find the focused grid by itself; nothing here tells it which
    // child to use.
    form.Action("actEditCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "ID\r\n1\r\n2\r\n4\r\n3\r\n");
    form.Action("actEditSelectAll")->trigger();
    EXPECT_EQ(g->Selection().Mode(), TDBGridSelectOptions::smAll);
    // ... and on the SQL text when it has (keys and actions alike).
    f->edtSql->setFocus();
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), f->edtSql);
    QTest::keyClick(f->edtSql, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f->edtSql, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), f->edtSql->toPlainText());
    QApplication::clipboard()->setText("select 2");
    form.Action("actEditPaste")->trigger();
    // The text was still selected from Ctrl+A, so the paste replaces it as a whole.
    EXPECT_EQ(f->edtSql->toPlainText(), "select 2");

    // Qt reports an "Ambiguous" shortcut when two active actions claim the same key, and then runs
    // neither. The window and the grid share three keys, so this shows that they do not collide.
    for (const QString& w : warnings.Messages) EXPECT_FALSE(w.contains("Ambiguous")) << w.toStdString();
}

TEST_F(SqlFormDbTest, MainWindowOpensQueriesFilesAndTableData) {
    SL2_REQUIRE_TEST_DB();
    RunPsql("create table " + Q("T") + " (id integer); insert into " + Q("T") + " values (7);");
    ShowLaunch = false;
    TMainForm form(nullptr, Factory.get());
    form.AfterLogon();
    form.show();
    Settle();
    TDBConvertFormManager* fm = form.FormManager();
    // Three triggers must give three windows; an open query window is not used again.
    for (int i = 0; i < 3; ++i) form.findChild<QAction*>("actQuery")->trigger();
    ASSERT_EQ(form.ChildTabs()->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form.ChildTabs()->tabText(i), " Query");
    EXPECT_NE(dynamic_cast<TSqlForm*>(fm->Pager()->ChildOfTab(0)), nullptr);

    const std::string file = UiTestRoot() + "/open me.sql";
    WriteFileText(file, "select 1");
    fm->OpenSqlFile(file);
    EXPECT_EQ(form.ChildTabs()->tabText(3), " open me.sql");
    // The file's text is loaded into the editor, and the tab shows the file name without its
    // folder.
    EXPECT_EQ(static_cast<TSqlForm*>(fm->Pager()->ChildOfTab(3))->edtSql->toPlainText(), "select 1");

    // Table data from the tree.
    QComboBox* schemas = form.SchemaList();
    const int si = schemas->findText(QString::fromStdString(Schema->Name()));
    ASSERT_GE(si, 0);
    schemas->setCurrentIndex(si);
    // setCurrentIndex does not emit activated, which Qt sends just for a choice by the user.
    // Without this line the window would not learn of the new schema.
    emit schemas->activated(si);
    QTreeWidgetItem* found = nullptr;
    // The search is recursive, because the tables are not at the top level of the tree. If several
    // items match, the last one is taken.
    for (QTreeWidgetItem* i : form.Tree()->findItems("T", Qt::MatchExactly | Qt::MatchRecursive)) found = i;
    ASSERT_NE(found, nullptr);
    form.Tree()->setCurrentItem(found);
    // The tree's "View Table Data" (its popup item; a double click does the same).
    QAction* view = form.findChild<QAction*>("miViewTableData");
    ASSERT_NE(view, nullptr);
    view->trigger();
    Settle();
    ASSERT_EQ(form.ChildTabs()->count(), 5);
    // Three queries and the opened file hold tabs 0 to 3, so the table data is in tab 4.
    auto* data = static_cast<TSqlForm*>(fm->Pager()->ChildOfTab(4));
    EXPECT_TRUE(data->pnlGrid->isVisible()) << data->memInfo->toPlainText().toStdString();
    EXPECT_EQ(data->GridModel()->Text(0, 0), "7");

    // While a script runs, Run, Logoff and the window's close wait for it.
    RunPsql("create table " + Q("L") + " (id integer)");
    std::string script;
    // Progress comes once per 1000 rows, so 1000 inserts are just enough to call the handler
    // below.
    for (int i = 1; i <= 1000; ++i) script += "insert into " + Q("L") + " values (" + std::to_string(i) + ");\n";
    auto* busy = static_cast<TSqlForm*>(fm->Pager()->ChildOfTab(0));
    busy->SetSqlText(script);
    QAction* logoff = form.findChild<QAction*>("actLogoff");
    // Shows that the handler ran. Without Progress its three checks would be left out and the test
    // would pass for nothing.
    bool checked = false;
    QObject::connect(busy, &TSqlForm::Progress, [&] {
        checked = true;
        EXPECT_FALSE(logoff->isEnabled());
        EXPECT_FALSE(busy->actRunSql->isEnabled());
        // close() returns false when the window refuses it, which it must do while its own Run is
        // still on the stack.
        EXPECT_FALSE(busy->close());
    });
    busy->Run();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(logoff->isEnabled());
    EXPECT_TRUE(busy->actRunSql->isEnabled());

    // Logoff with the windows open closes them cleanly.
    form.findChild<QAction*>("actLogoff")->trigger();
    Settle();
    EXPECT_EQ(form.ChildTabs()->count(), 0);
    // The connection belongs to the fixture's factory, which outlives the form; logging off has to
    // disconnect it all the same.
    EXPECT_FALSE(Factory->GetConnection()->Connected());
}

TEST_F(SqlFormDbTest, TheWizardsViewShowsTheTableModally) {
    SL2_REQUIRE_TEST_DB();
    RunPsql("create table " + Q("W") + " (id integer); insert into " + Q("W") + " values (5), (6);");
    // This pointer is static and would outlast the test, while the factory goes with the fixture.
    // The TReset below clears it in its destructor, so it is cleared also when a check ends the
    // test early.
    TTableDestOptions::SetDestinationFactory(Factory.get());
    struct TReset {
        ~TReset() { TTableDestOptions::SetDestinationFactory(nullptr); }
    } reset;
    TTableDestOptions options;
    options.GetSchemaOptions().Schema = Schema->Name();
    options.GetTableOptions().DestTable = "W";
    TTableDestController controller;
    controller.Options = &options;
    TModalDriver driver;
    bool modal = false;
    // Starts at -1 so that a handler that did not run can be told from a grid without rows.
    int rows = -1;
    driver.When("SqlForm", [&](QWidget* w) {
        auto* f = static_cast<TSqlForm*>(w);
        // Read inside the handler, because the window exists only while View() runs. Either form
        // of modality is accepted.
        modal = f->isModal() || f->windowModality() == Qt::ApplicationModal;
        rows = f->GridModel()->rowCount();
        f->close();
    });
    // Returns once the window is closed, so the handler must be registered before and has to close
    // the window itself.
    controller.View();
    EXPECT_TRUE(driver.AllDone());
    EXPECT_TRUE(modal);
    EXPECT_EQ(rows, 2);
}

} // namespace
