/*
 * A query window that takes SQL from an editor, runs it, and shows either a grid of rows or a text
 * panel with messages and counts. Run times the work and calls Execute, which prepares the text,
 * classifies it, and sends it down the query path (FQuery) or the script path (FScript). Rows from
 * both paths end up in FQuery, and AfterOpen passes them on through FRecords and FModel to
 * SqlGrid. That chain shares data, so it has to be taken apart from the grid end: detach the
 * model, clear FRecords, then close or rerun FQuery. FRunning guards a run, because scripts
 * process events while they work.
 */
#include "ui/sql/USqlForm.h"

#include "core/ULog.h"
#include "core/UStringUtil.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBUtil.h"
#include "db/UUniConnection.h"
#include "db/UUniMetaData.h"
#include "platform/UOutputFile.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UModalLoop.h"
#include "ui/framework/UServices.h"
#include "ui/framework/USqlHighlighter.h"
#include "ui/sql/UDBGridModel.h"
#include "ui/sql/UDefinedValuesParser.h"
#include "ui/sql/UPanDBGrid.h"
#include "ui/sql/USqlMruList.h"
#include "ui/sql/UTextViewerForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

const char* const SqlFilter = "Sql file (*.sql)";

// A number of seconds as the default floating-point text: up to 15
// significant digits, no trailing zeros ("0.016", "2", "1.5").
QString SecondsText(double seconds) {
    // "%.15g" gives at most 15 digits plus a sign, a point and an exponent, so 64 bytes leave
    // ample room. 16 ms arrive here as 0.016 and print as "0.016"; 2000 ms arrive as 2.0 and print
    // as "2".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", seconds);
    return QString::fromLatin1(buf);
}

// Binary mode keeps the bytes as they are on disk. Throws when the file cannot be opened, so the
// caller's editor text is still untouched at that point.
std::string ReadWholeFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file \"" + fileName + "\"");
    std::ostringstream s;
    // For an empty file this insertion sets the fail bit of s, which is not checked, and the
    // result is then an empty string rather than an error.
    s << in.rdbuf();
    return s.str();
}

QToolButton* ToolButton(QToolBar* bar, const char* name, const QIcon& icon, const QString& hint) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

// addAction on the owner is what makes a shortcut work: Qt matches an action's keys through the
// widgets it has been added to. The owner is also the parent and deletes the action.
QAction* NewAction(QWidget* owner, const char* name, const QString& text) {
    auto* a = new QAction(text, owner);
    a->setObjectName(name);
    owner->addAction(a);
    return a;
}

} // namespace

// Builds the window from the top down, and some steps depend on earlier ones: the actions exist
// before the tool buttons that wrap them, and the model is in the grid before the signals that
// drive UpdateNavigator are connected. Qt parents own the widgets, so none of them is deleted by
// hand.
TSqlForm::TSqlForm(QWidget* parent) : QWidget(parent) {
    setObjectName("SqlForm");
    setWindowTitle("Query");
    QStyle* st = style();

    actRunSql = NewAction(this, "actRunSql", "Run");
    actRunSql->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
    // F8 and F5 work while the focus is in this form or one of its children, so several query
    // windows in one main window do not compete for the keys.
    actRunSql->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actRunSql->setToolTip("Execute");
    actRunSql->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
    actClear = NewAction(this, "actClear", "Clear");
    actClear->setToolTip("Clear Text");
    actClear->setIcon(st->standardIcon(QStyle::SP_DialogResetButton));
    connect(actRunSql, &QAction::triggered, this, [this] { RunGuarded([this] { Run(); }); });
    connect(actClear, &QAction::triggered, this, [this] { Clear(); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName("ToolBar2");
    ToolBar2->setOrientation(Qt::Vertical);
    ToolBar2->setIconSize(QSize(20, 20));
    tbLoad = ToolButton(ToolBar2, "tbLoad", st->standardIcon(QStyle::SP_DialogOpenButton), "Open Sql File");
    tbSave = ToolButton(ToolBar2, "tbSave", st->standardIcon(QStyle::SP_DialogSaveButton), "Save Sql");
    tbClear = ToolButton(ToolBar2, "tbClear", actClear->icon(), "Clear Text");
    tbClear->setDefaultAction(actClear);
    tbRun = ToolButton(ToolBar2, "tbRun", actRunSql->icon(), "Execute");
    // With a default action the button takes its icon, tip and enabled state from the action, so
    // SetBusy greys this button by disabling actRunSql alone.
    tbRun->setDefaultAction(actRunSql);
    btnWrap = ToolButton(ToolBar2, "btnWrap", st->standardIcon(QStyle::SP_FileDialogDetailedView), "Word Wrap");
    btnWrap->setCheckable(true);
    body->addWidget(ToolBar2);
    connect(tbLoad, &QToolButton::clicked, this, [this] { RunGuarded([this] { Open(); }); });
    connect(tbSave, &QToolButton::clicked, this, [this] { RunGuarded([this] { Save(); }); });

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    body->addWidget(Splitter1, 1);

    edtSql = new QPlainTextEdit(Splitter1);
    edtSql->setObjectName("edtSql");
    edtSql->setLineWrapMode(QPlainTextEdit::NoWrap);
    TSqlHighlighter::Attach(edtSql);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(13);
    edtSql->setFont(fixed);
    edtSql->setMinimumHeight(60);
    connect(btnWrap, &QToolButton::toggled, this, [this](bool on) {
        edtSql->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });

    // The editor's popup: the standard edit commands with their usual keys.
    pmEdit = new QMenu(this);
    pmEdit->setObjectName("pmEdit");
    // Slot is a member pointer of QPlainTextEdit without arguments, which lets one loop connect
    // the whole table. A command that takes arguments would not fit here.
    struct TEditItem { const char* Name; const char* Text; QKeySequence Key; void (QPlainTextEdit::*Slot)(); };
    const TEditItem items[] = {{"miCut", "Cut", QKeySequence::Cut, &QPlainTextEdit::cut},
                               {"miCopy", "Copy", QKeySequence::Copy, &QPlainTextEdit::copy},
                               {"miPaste", "Paste", QKeySequence::Paste, &QPlainTextEdit::paste},
                               {"miUndo", "Undo", QKeySequence::Undo, &QPlainTextEdit::undo},
                               {"miSelectAll", "Select All", QKeySequence::SelectAll, &QPlainTextEdit::selectAll}};
    for (const TEditItem& i : items) {
        QAction* a = pmEdit->addAction(i.Text);
        a->setObjectName(i.Name);
        a->setShortcut(i.Key);
        // The editor handles the keys itself; the menu only shows them.
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, edtSql, i.Slot);
    }
    edtSql->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edtSql, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmEdit->popup(edtSql->mapToGlobal(p)); });

    auto* results = new QWidget(Splitter1);
    results->setObjectName("pnlResult");
    auto* rl = new QVBoxLayout(results);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);

    pnlGrid = new QWidget(results);
    pnlGrid->setObjectName("pnlGrid");
    auto* gl = new QVBoxLayout(pnlGrid);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(0);
    dbnvgr1 = new QToolBar(pnlGrid);
    dbnvgr1->setObjectName("dbnvgr1");
    dbnvgr1->setIconSize(QSize(16, 16));
    // Name is more than an object name: NavigatorClick compares against it to choose the command,
    // and UpdateNavigator finds the action by it. Renaming a button means changing all three
    // places.
    struct TNavButton { const char* Name; const char* Hint; QStyle::StandardPixmap Icon; };
    const TNavButton nav[] = {{"nbFirst", "First record", QStyle::SP_MediaSkipBackward},
                              {"nbPrior", "Prior record", QStyle::SP_MediaSeekBackward},
                              {"nbNext", "Next record", QStyle::SP_MediaSeekForward},
                              {"nbLast", "Last record", QStyle::SP_MediaSkipForward},
                              {"nbInsert", "Insert record", QStyle::SP_FileDialogNewFolder},
                              {"nbDelete", "Delete record", QStyle::SP_TrashIcon},
                              {"nbEdit", "Edit record", QStyle::SP_FileDialogContentsView},
                              {"nbPost", "Post edit", QStyle::SP_DialogApplyButton},
                              {"nbCancel", "Cancel edit", QStyle::SP_DialogCancelButton},
                              {"nbRefresh", "Refresh data", QStyle::SP_BrowserReload}};
    for (const TNavButton& b : nav) {
        QAction* a = dbnvgr1->addAction(st->standardIcon(b.Icon), b.Hint);
        a->setObjectName(b.Name);
        // Captured by value in the lambda, which outlives the local array that b refers to.
        const QString name = b.Name;
        connect(a, &QAction::triggered, this, [this, name] { RunGuarded([this, name] { NavigatorClick(name); }); });
    }
    gl->addWidget(dbnvgr1);

    SqlGrid = new TPanDBGrid(pnlGrid);
    SqlGrid->setObjectName("SqlGrid");
    FModel = new TDBGridModel(this);
    FModel->setObjectName("GridModel");
    SqlGrid->SetModel(FModel);
    gl->addWidget(SqlGrid, 1);
    // The message also goes to the info text, but that panel is hidden while the grid shows, so
    // the box is what the user sees at once.
    FModel->OnFetchError = [this](const std::string& m) {
        AddInfo(QString::fromStdString(m));
        SetInfoColor(true);
        ShowError(this, QString::fromStdString(m));
    };
    // A failed edit keeps its row in edit and says why.
    SqlGrid->OnEditError = [this](const std::string& m) { ShowError(this, QString::fromStdString(m)); };
    connect(SqlGrid, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { RunGuarded([this, i] { GridCellClick(i.row(), i.column()); }); });
    // A view gets a new selection model whenever a model is set, so this connection has to come
    // after SetModel and would have to be made again if the grid were given another model.
    connect(SqlGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateNavigator(); });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { UpdateNavigator(); });
    connect(FModel, &QAbstractItemModel::dataChanged, this, [this] { UpdateNavigator(); });
    connect(FModel, &QAbstractItemModel::rowsInserted, this, [this] { UpdateNavigator(); });

    actCopyGrid = NewAction(SqlGrid, "actCopyGrid", "Copy");
    actCopyGrid->setToolTip("Copy From Grid");
    actCopyGrid->setShortcut(QKeySequence::Copy);
    // Limits the key to the moment when the grid itself has the focus, so Ctrl+C in the SQL editor
    // or in the info text still copies from there.
    actCopyGrid->setShortcutContext(Qt::WidgetShortcut);
    actPasteGrid = NewAction(SqlGrid, "actPasteGrid", "Paste");
    actPasteGrid->setToolTip("Paste To Grid");
    actPasteGrid->setShortcut(QKeySequence::Paste);
    actPasteGrid->setShortcutContext(Qt::WidgetShortcut);
    SqlGrid->OnCopy = [this] { RunGuarded([this] { CopyGrid(); }); };
    // Paste into a row that is not in edit says so, in a message box.
    auto paste = [this] {
        try {
            PasteGrid();
        } catch (const std::exception& e) {
            ShowError(this, QString::fromStdString(e.what()));
        }
    };
    SqlGrid->OnPaste = paste;
    connect(actCopyGrid, &QAction::triggered, this, [this] { RunGuarded([this] { CopyGrid(); }); });
    connect(actPasteGrid, &QAction::triggered, this, paste);
    pmGrid = new QMenu(this);
    pmGrid->setObjectName("pmGrid");
    QAction* font = pmGrid->addAction("Font");
    font->setObjectName("miFont");
    connect(font, &QAction::triggered, this, [this] { ChooseGridFont(); });
    pmGrid->addAction(actCopyGrid);
    pmGrid->addAction(actPasteGrid);
    SqlGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SqlGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmGrid->popup(SqlGrid->viewport()->mapToGlobal(p)); });

    pnlInfo = new QWidget(results);
    pnlInfo->setObjectName("pnlInfo");
    auto* il = new QVBoxLayout(pnlInfo);
    il->setContentsMargins(0, 0, 0, 0);
    memInfo = new QPlainTextEdit(pnlInfo);
    memInfo->setObjectName("memInfo");
    memInfo->setReadOnly(true);
    memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    il->addWidget(memInfo);

    rl->addWidget(pnlGrid, 1);
    rl->addWidget(pnlInfo, 1);
    Splitter1->addWidget(edtSql);
    Splitter1->addWidget(results);
    // Index 0 is the editor and 1 the results, in the order of the addWidget calls above. With
    // stretch 0 against 1, extra window height goes to the results and the editor keeps its size.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({150, 400});

    SqlStatusBar = new QStatusBar(this);
    SqlStatusBar->setObjectName("SqlStatusBar");
    SqlStatusBar->setSizeGripEnabled(false);
    StatusPanel = new QLabel(SqlStatusBar);
    StatusPanel->setObjectName("StatusPanel");
    SqlStatusBar->addWidget(StatusPanel, 1);
    outer->addWidget(SqlStatusBar);

    // The parser holds a pointer to FScriptText and edits it in place, so Execute must fill that
    // member before it calls the parser.
    FParser = std::make_unique<TDefinedValuesParser>(&FScriptText);
    FSqlFiles = std::make_unique<TSqlMruList>();
    FTextViewer = new TTextViewerForm(this);
    ShowInfo();
    // No record set is attached yet, so this disables the navigator buttons until the first result
    // arrives.
    UpdateNavigator();
    resize(760, 540);
}

// Members are destroyed before ~QWidget deletes the child objects, so the grid and FModel outlive
// FRecords. Without the detach they would be left with a pointer to a destroyed record set.
TSqlForm::~TSqlForm() {
    // The grid reads the record set until it goes; detach it first.
    FModel->SetRecordSet(nullptr);
    FRecords.Clear();
}

TSqlTextClass ClassifySqlText(std::string_view text) {
    const std::string t = LowerCase(TrimSpace(text));
    TSqlTextClass c;
    const bool pragma = t.rfind("pragma", 0) == 0;
    c.Query = t.rfind("select", 0) == 0 || pragma;
    c.NoRecordCount = c.Query && (pragma || LowerCase(text).find(" pivot") != std::string::npos);
    return c;
}

TSqlForm* NewSqlForm(TDBObjectFactory* factory, QWidget* parent) {
    auto* f = new TSqlForm(parent);
    f->SetDBObjectFactory(factory);
    return f;
}

// Keeps the bare pointer, so the factory must outlive the form's use of it. A null factory is
// allowed: the query and the script then have no connection, and the other methods test FFactory
// before using it.
void TSqlForm::SetDBObjectFactory(TDBObjectFactory* factory) {
    FFactory = factory;
    TUniConnection* c = factory ? factory->GetConnection() : nullptr;
    FQuery.SetConnection(c);
    FScript.Connection = c;
    // Rows are fetched as the grid needs them (no "fetch all").
    FQuery.FetchRows = static_cast<int>(TUniRecordSet::BlockRows);
}

// Drops the first pair of brackets, for Access and for text that begins exactly this way, in lower
// case. With "select * from [Orders]" the '[' at position 14 goes first, then the first ']' left
// in the text, giving "select * from Orders". Other text comes back unchanged.
std::string SqlTextForProvider(const std::string& provider, std::string text) {
    if (provider == "Access" && text.rfind("select * from [", 0) == 0) {
        text.erase(text.find('['), 1);
        const size_t close = text.find(']');
        if (close != std::string::npos) text.erase(close, 1);
    }
    return text;
}

// Without a factory the provider name is empty and the text goes in as given. setPlainText
// replaces the whole content and also clears the editor's undo history.
void TSqlForm::SetSqlText(const std::string& text) {
    const std::string provider = FFactory ? FFactory->GetProviderName() : std::string();
    edtSql->setPlainText(QString::fromStdString(SqlTextForProvider(provider, text)));
}

void TSqlForm::LoadSqlFile(const std::string& fileName) { SetSqlText(ReadWholeFile(fileName)); }

// A selection takes precedence, so the user can run one statement out of many. QTextCursor
// separates lines with U+2029 rather than a newline; without the replacement a selection of
// several lines would reach the parser and the database as one line. toPlainText already returns
// newlines.
std::string TSqlForm::GetSqlText() const {
    const QTextCursor c = edtSql->textCursor();
    if (c.hasSelection()) return c.selectedText().replace(QChar(0x2029), QChar('\n')).toStdString();
    return edtSql->toPlainText().toStdString();
}

void TSqlForm::ShowGrid() {
    pnlInfo->hide();
    pnlGrid->show();
}

void TSqlForm::ShowInfo() {
    pnlGrid->hide();
    pnlInfo->show();
}

void TSqlForm::AddInfo(const QString& line) { memInfo->appendPlainText(line); }

// The style sheet colours the whole text, not just the lines added after it. That is why Run and
// Execute set it back to black before new output.
void TSqlForm::SetInfoColor(bool red) {
    FInfoRed = red;
    memInfo->setStyleSheet(red ? "QPlainTextEdit { color: red; }" : "QPlainTextEdit { color: black; }");
}

// Run calls this in pairs, true and then false. The earlier state of actLogoff is kept in a
// dynamic property, so an action that was disabled before the run stays disabled after it. Two
// calls with true in a row would save the state this method had set itself; the FRunning test in
// Run prevents that. When the form is its own top-level window there is no main window to look in
// and the step is skipped.
void TSqlForm::SetBusy(bool busy) {
    FRunning = busy;
    actRunSql->setEnabled(!busy);
    // A logoff mid-run would pull the statement away: the main window's Logoff waits.
    if (QWidget* main = window(); main && main != this) {
        if (QAction* logoff = main->findChild<QAction*>("actLogoff")) {
            if (busy) {
                setProperty("sl2LogoffWasEnabled", logoff->isEnabled());
                logoff->setEnabled(false);
            } else if (property("sl2LogoffWasEnabled").isValid()) {
                logoff->setEnabled(property("sl2LogoffWasEnabled").toBool());
                // An invalid QVariant removes the property, so a further call with false leaves
                // actLogoff alone.
                setProperty("sl2LogoffWasEnabled", QVariant());
            }
        }
    }
}

// A close request can arrive in the middle of a script through processEvents in Execute. Letting
// it pass would close FQuery while the script is still using it, so it is refused until the run
// ends.
void TSqlForm::closeEvent(QCloseEvent* event) {
    if (FRunning) {
        event->ignore();
        return;
    }
    // From the reader to the source: the model reads FRecords, and FRecords is attached to FQuery.
    FModel->SetRecordSet(nullptr);
    FRecords.Clear();
    FQuery.Close();
    QWidget::closeEvent(event);
}

void TSqlForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    edtSql->setFocus();
}

// Wraps one Execute with timing, busy state and the final report. Errors that Execute handles
// itself are already in the info text when it returns, so the report still follows them; other
// exceptions leave through here to the caller.
void TSqlForm::Run() {
    if (FRunning) return;
    SetBusy(true);
    // The destructor clears the busy state on every way out, exceptions included. Otherwise one
    // failed run would leave the Run action disabled and the window impossible to close.
    struct TDone {
        TSqlForm* F;
        ~TDone() { F->SetBusy(false); }
    } done{this};
    FElapsed = 0;
    FTotalAffected = 0;
    QElapsedTimer start;
    start.start();
    StatusPanel->clear();
    memInfo->setPlainText("Executing...");
    SetInfoColor(false);
    TDBDictionary* dict = FFactory ? FFactory->GetDictionary() : nullptr;
    FQuery.QueryRecordCount = dict && dict->CanQueryRecordCount(GetSqlText());
    Execute(0);
    // The "Executing..." line goes.
    QTextCursor c(memInfo->document()->firstBlock());
    // Removes the first line by position, not by its text, because a long script replaces it with
    // "Executing... 1000 Affected" and the like. Extending the selection to the next block takes
    // the line break too, so messages below move up without a blank line.
    c.select(QTextCursor::BlockUnderCursor);
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    if (FQuery.ReturnedRows()) {
        // The grid fits its columns itself (up to 200 pixels) as rows come.
        ShowGrid();
        QString status;
        if (FQuery.QueryRecordCount) {
            try {
                // OpenQuery has normally stored the count already. After a script it is still -1
                // and is fetched here. A failure is logged and the status then shows the time
                // alone, since the rows themselves are fine. A full status reads "25 record(s)
                // 0.016 second(s)".
                if (FRecordCount < 0) FRecordCount = FQuery.RecordCount();
                status = QString::number(FRecordCount) + " record(s)  ";
            } catch (const std::exception& e) {
                TLog::GetGlobalLogger()->Debug(std::string("Record count: ") + e.what());
            }
        }
        // The seconds since the run started (the query path has no script time).
        status += SecondsText(static_cast<double>(start.elapsed()) / 1000.0) + " second(s)";
        StatusPanel->setText(status);
    } else {
        // Kept in milliseconds and divided for display: 1500 prints as "1.5 seconds. ".
        FElapsed = static_cast<double>(start.elapsed());
        ShowInfo();
        AddInfo(QString::number(FTotalAffected) + " Affected");
        AddInfo(SecondsText(FElapsed / 1000.0) + " seconds. ");
    }
}

// Prepares the text in stages (defines, variables, macros), classifies the result and runs it. A
// query is opened directly; anything else runs as a script. depth is 0 from Run and grows by one
// when the method calls itself to repeat without the record count.
void TSqlForm::Execute(int depth) {
    FScriptText = GetSqlText();
    FRecordCount = -1;
    // The log gets the text as typed, before variables and prompted macro values are put in.
    TLog::GetGlobalLogger()->Debug(FScriptText);
    SetInfoColor(false);
    // The text panel is in front while the work runs, so progress and errors can be seen; Run
    // brings the grid forward afterwards if rows came back.
    ShowInfo();
    TWaitCursor wait;
    // DEFINE lines define and go; then the variables and the macros.
    FParser->CollectDefines();
    FParser->RemoveDefines();
    FParser->ReplaceVariables();
    // Set here so that Macros() has a text to search; the script path sets it again below. Old
    // values are cleared first, and then each macro found is asked for.
    FScript.SQL = FScriptText;
    FScript.MacroValues.clear();
    for (const std::string& m : FScript.Macros()) FScript.MacroValues[m] = TDefinedValuesParser::PromptValue(this, m);
    const std::string text =
        FScript.MacroValues.empty() ? FScriptText : ReplaceScriptMacros(FScriptText, FScript.MacroValues);
    // Classified after the macros are replaced, since a macro may supply the word that decides,
    // such as the leading "select".
    const TSqlTextClass kind = ClassifySqlText(text);
    // The grid lets go of the old rows before the query runs again.
    FModel->SetRecordSet(nullptr);
    FRecords.Clear();
    if (!kind.Query) {
        TUniConnection* conn = FQuery.Connection();
        FScript.Connection = conn;
        // Rows returned by a script statement land in FQuery, so after the script the same
        // AfterOpen fills the grid as for a plain query.
        FScript.DataSet = &FQuery;
        FScript.SQL = text;
        // The macros are already replaced in text, so the values used for that are not handed to
        // the script.
        FScript.MacroValues.clear();
        FScript.AfterStatement = [this](const std::string&, bool returnedRows, int64_t affected) {
            if (returnedRows || affected <= 0) return;
            FTotalAffected += affected;
            // Refreshes when the running total is an exact multiple of 1000: a thousand single-row
            // inserts show one update, a step from 900 to 1500 shows none. processEvents repaints
            // the window but also lets clicks and close requests in, which is why FRunning is
            // tested in Run and closeEvent.
            if (FTotalAffected % 1000 == 0) {
                const QString line = "Executing... " + QString::number(FTotalAffected) + " Affected";
                memInfo->setPlainText(line);
                emit Progress(line);
                QApplication::processEvents();
            }
        };
        // Stops at the first failing statement. Rows changed by the statements before it stay in
        // FTotalAffected, so Run still reports them below the message.
        FScript.OnError = [this, conn](const std::string&, const std::string& message, TErrorAction& action) {
            AddInfo(QString::fromStdString(message));
            AddInfo(QString());
            SetInfoColor(true);
            action = eaAbort;
            if (conn) ReopenIfDbf(*conn);
        };
        FScript.Execute();
        if (FQuery.ReturnedRows()) AfterOpen();
        return;
    }
    FQuery.ParamCheck = false;
    FQuery.SetSQL(text);
    // Turns the count off where it does not apply; otherwise the dictionary's answer from Run
    // stands.
    if (kind.NoRecordCount) FQuery.QueryRecordCount = false;
    try {
        OpenQuery();
    } catch (const std::exception& e) {
        const std::string m = e.what();
        const std::string trimmed = TrimSpace(m);
        // This message gets one more try with the same statement. A second failure is thrown out
        // of this handler and reaches the caller of Run.
        if (trimmed == "Invalid expression") {
            OpenQuery();
        } else if (FQuery.QueryRecordCount && depth < 2 &&
                   (trimmed.rfind("23", 0) == 0 ||
                    trimmed.rfind("Cannot access field 'count(*)' as type Integer", 0) == 0)) {
            // Some statements open but fail when counted, so the run is repeated without the
            // count. The branch needs QueryRecordCount to be true and nothing in Execute sets it
            // again, so it is taken at most once per run; the depth test is a second limit. The
            // repeat starts from the editor text, so macros are asked for again.
            FQuery.QueryRecordCount = false;
            Execute(depth + 1);
        } else {
            AddInfo(QString::fromStdString(m));
            SetInfoColor(true);
            ShowInfo();
        }
    }
}

// Opens the SQL already set in FQuery, for Execute and for the navigator's refresh, which
// therefore ignores later changes in the editor. The count comes before AfterOpen, so when it
// fails the exception reaches Execute's retry before the grid holds anything. Does not catch
// errors itself.
void TSqlForm::OpenQuery() {
    FRecordCount = -1;
    FQuery.Execute();
    if (FQuery.QueryRecordCount && FQuery.ReturnedRows()) FRecordCount = FQuery.RecordCount();
    if (FQuery.ReturnedRows()) AfterOpen();
}

// Connects an open FQuery to the grid. Attach comes first because ColumnNames is needed to build
// the update statements. If the text is not a select of one table, the table is not found or the
// dictionary fails, no update statements are set and the rows are still shown.
void TSqlForm::AfterOpen() {
    FRecords.Attach(&FQuery);
    // A select of one table whose result holds a whole key is editable.
    if (TDBDictionary* dict = FFactory ? FFactory->GetDictionary() : nullptr) {
        if (std::optional<TSelectTable> table = SingleSelectTable(FQuery.SQL())) {
            try {
                // The dictionary takes names as the catalog stores them.
                const std::string schema =
                    table->Schema.empty() ? dict->GetCurrentSchema() : TUniMetaData::CatalogName(table->Schema);
                std::unique_ptr<TTableInfo> info = dict->GetTableInfo(schema, TUniMetaData::CatalogName(table->Table));
                if (info) FRecords.SetUpdateSql(TUniUpdateSql::Build(dict->Helper(), *table, FRecords.ColumnNames(), *info));
            } catch (const std::exception& e) {
                TLog::GetGlobalLogger()->Debug(std::string("The result stays read-only: ") + e.what());
            }
        }
    }
    // The first block is read before the model gets the record set, so the grid starts with rows
    // and with editing already decided. Later blocks come through fetchMore.
    FRecords.FetchMore(TUniRecordSet::BlockRows);
    FModel->SetRecordSet(&FRecords);
}

// Derives each button's state afresh from the model and the current row, so it can be called at
// any time and in any order. CurrentRow is -1 when there is none: with 0 rows, -1 < -1 is false
// and Next stays off. On the last of the loaded rows Next and Last remain enabled while more can
// be fetched. Insert does not require rows, so an empty table can get its first record.
void TSqlForm::UpdateNavigator() {
    const bool open = FModel->Active();
    const int row = SqlGrid->CurrentRow();
    const int rows = FModel->rowCount();
    const auto state = FModel->State();
    const bool editing = state == TDBGridModel::dsEdit || state == TDBGridModel::dsInsert;
    const bool modify = FModel->CanModify();
    auto set = [this](const char* name, bool on) {
        if (QAction* a = dbnvgr1->findChild<QAction*>(name)) a->setEnabled(on);
    };
    set("nbFirst", open && row > 0);
    set("nbPrior", open && row > 0);
    set("nbNext", open && (row < rows - 1 || FModel->canFetchMore(QModelIndex())));
    set("nbLast", open && (row < rows - 1 || FModel->canFetchMore(QModelIndex())));
    set("nbInsert", open && modify);
    set("nbDelete", open && modify && rows > 0);
    set("nbEdit", open && modify && !editing && rows > 0);
    set("nbPost", open && editing);
    set("nbCancel", open && editing);
    set("nbRefresh", open);
}

// Carries out one button by its object name. A missing current cell counts as row 0 and column 0.
// Moving to another row while editing also posts the edit, as it does with the keyboard.
void TSqlForm::NavigatorClick(const QString& button) {
    if (!FModel->Active()) return;
    const int row = std::max(0, SqlGrid->CurrentRow());
    const int column = std::max(0, SqlGrid->currentIndex().column());
    auto go = [this, column](int r) {
        // Positions outside the loaded rows are ignored, so Prior on row 0, which asks for -1,
        // does nothing.
        if (r >= 0 && r < FModel->rowCount())
            SqlGrid->selectionModel()->setCurrentIndex(FModel->index(r, column), QItemSelectionModel::ClearAndSelect);
    };
    try {
        if (button == "nbFirst") go(0);
        else if (button == "nbPrior") go(row - 1);
        else if (button == "nbNext") {
            // On the last loaded row the next block is fetched first. With 100 rows loaded and row
            // 99 current, go(100) moves if the fetch brought a row and otherwise stays put.
            if (row + 1 >= FModel->rowCount()) FModel->fetchMore(QModelIndex());
            go(row + 1);
        } else if (button == "nbLast") {
            SqlGrid->GoToLast();
        } else if (button == "nbInsert") {
            FModel->Insert(SqlGrid->CurrentRow() < 0 ? 0 : row);
            go(FModel->EditRow());
        } else if (button == "nbDelete") {
            if (FModel->rowCount() > 0 && Confirm(this, "Delete record?")) FModel->Delete(row);
        } else if (button == "nbEdit") {
            FModel->Edit(row);
        } else if (button == "nbPost") {
            FModel->Post();
        } else if (button == "nbCancel") {
            FModel->Cancel();
        } else if (button == "nbRefresh") {
            // Detached in the same order as before a run, because OpenQuery executes FQuery again.
            // If that fails the grid stays empty and the error is shown.
            FModel->SetRecordSet(nullptr);
            FRecords.Clear();
            OpenQuery();
        }
    } catch (const std::exception& e) {
        // The row stays as it was (in edit when the post failed): say why.
        ShowError(this, QString::fromStdString(e.what()));
    }
    // Reached after a failure too, since the handler above does not rethrow.
    UpdateNavigator();
    SqlGrid->viewport()->update();
    // The vertical header draws the mark for the current, edited or inserted row, which can change
    // without the current cell moving.
    SqlGrid->verticalHeader()->viewport()->update();
}

void TSqlForm::Open() {
    const QString file = Services().OpenFileName(this, "Open", QString(), SqlFilter);
    if (file.isEmpty()) return;
    LoadSqlFile(file.toStdString());
    // Added after loading, so a file that could not be read does not enter the list.
    FSqlFiles->AddFile(file.toStdString());
}

// Writes the whole editor text as UTF-8, even when part of it is selected. An empty editor or a
// cancelled dialog ends it quietly; a failed write throws with the system's reason.
void TSqlForm::Save() {
    if (edtSql->toPlainText().isEmpty()) return;
    QString file = Services().SaveFileName(this, "Save", QString(), SqlFilter);
    if (file.isEmpty()) return;
    // "report" becomes "report.sql", while "report.txt" keeps its name.
    if (QFileInfo(file).suffix().isEmpty()) file += ".sql";
    // As every file the program writes: never through a link at its name (a
    // dangling one in a shared folder would make a file where it leads), only
    // into a regular file.
    const QByteArray text = edtSql->toPlainText().toUtf8();
    const std::string path = file.toStdString();
    std::string why;
    const int fd = OpenOutputFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, why);
    // write may take fewer bytes than offered: of 10000 bytes it may accept 4096, and the next
    // round offers the remaining 5904. An interrupted call is repeated, and a result of 0 counts
    // as an I/O error so the loop cannot spin. When the open failed, fd is negative and the loop
    // is skipped.
    for (qsizetype done = 0; fd >= 0 && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = std::strerror(n < 0 ? errno : EIO);
            break;
        }
        done += n;
    }
    // Some file systems report a failed write as late as close, so its result counts as well. An
    // earlier write error is kept, being the first cause.
    if (fd >= 0 && ::close(fd) != 0 && why.empty())
        why = std::strerror(errno);
    if (!why.empty())
        throw std::runtime_error("Cannot save Sql File \"" + path + "\": " + why);
    FSqlFiles->AddFile(file.toStdString());
    ShowMessage(this, "Sql File \"" + file + "\" Saved");
}

void TSqlForm::Clear() { edtSql->clear(); }

void TSqlForm::ChooseGridFont() {
    QFont f = SqlGrid->font();
    if (Services().ChooseFont(this, f)) SqlGrid->setFont(f);
}

void TSqlForm::CopyGrid() {
    TWaitCursor wait;
    SqlGrid->CopyToClipboard();
}

// Puts the clipboard text into the current field of a row being edited or inserted; posting the
// row is a separate step. Throws in other states, and the paste handler set up in the constructor
// shows that in a box.
void TSqlForm::PasteGrid() {
    const auto state = FModel->State();
    if (state != TDBGridModel::dsEdit && state != TDBGridModel::dsInsert)
        throw std::runtime_error("Dataset not in edit or insert mode");
    const QModelIndex i = SqlGrid->currentIndex();
    if (!i.isValid()) return;
    FModel->SetFieldText(i.row(), i.column(), QApplication::clipboard()->text().toStdString());
}

// Long text and binary fields do not fit a grid cell, so a click opens their text in the viewer,
// one window reused for each click. Other field types do nothing.
void TSqlForm::GridCellClick(int row, int column) {
    if (!FModel->Active() || row < 0 || column < 0) return;
    const TFieldType t = FModel->FieldType(column);
    if (t == ftMemo || t == ftWideMemo || t == ftVarBytes) FTextViewer->ShowText(QString::fromStdString(FModel->Text(row, column)));
}

// Turns the form into a separate application-modal window, runs the query, then shows the window
// with the outcome already in it. After setParent(nullptr) no parent deletes the form, so the
// caller has to. If Run throws, the window is not shown.
void TSqlForm::RunModal() {
    setParent(nullptr);
    setWindowFlags(Qt::Window);
    setWindowModality(Qt::ApplicationModal);
    // Subtracting the form's own centre gives its top-left corner: on a free area of 1920 x 1080
    // at the origin and a form of 760 x 540, (959, 539) - (379, 269) = (580, 270).
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    hide();
    Run();
    TModalLoop loop;
    loop.Show(this);
    loop.Exec();
}
