/*
 * Builds the main window and links its commands to the database facade, the form manager, the
 * object tree and the dialogs. Named actions are created first, and the menus, the toolbar and the
 * tree popup look them up by name, so one enabled state serves each place an action appears in.
 * The first show queues a logon; success enables the database actions and binds the tree, while a
 * logoff disables them, clears the tree and closes the children. Wizards and sessions are started
 * through the shared Launchers.
 */
#include "ui/main/UMainForm.h"

#include "app/UDBConvertApp.h"
#include "ui/main/UCurrentApp.h"
#include "app/USheetlane.h"
#include "core/USystemUtil.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/main/UDBConvertFormManager.h"
#include "ui/main/UDBFacade.h"
#include "ui/main/UDBInfoDlg.h"
#include "ui/main/UDBObjectView.h"
#include "ui/main/UDialogFactory.h"
#include "ui/main/ULoadOptionDlg.h"
#include "ui/main/UMDIPager.h"
#include "ui/main/USelectSourceFileTypeDlg.h"
#include "ui/main/UWorkspace.h"
#include "ui/notify/UWebSite.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Set at the end of the constructor, so it names the window built last, and nullptr while there is
// none.
TMainForm* gMainForm = nullptr;

// The actions that only work logged on (the logon action is the reverse).
const char* const LoggedOnActions[] = {"actLogoff",      "actQuery", "actOpen1To1Session", "actOpenNTo1Session",
                                       "actOpenSql",     "act1To1",  "actNTo1",            "actCreateBatchFile",
                                       "actSelectTask"};
} // namespace

TMainForm* MainForm() { return gMainForm; }

// One set of launchers serves all main windows. An entry that is not filled is an empty
// std::function, which throws when called, so the commands test it first.
TMainForm::TLaunchers& TMainForm::Launchers() {
    static TLaunchers l;
    return l;
}

TMainForm::TMainForm(QWidget* parent, TDBObjectFactory* factory) : QMainWindow(parent) {
    setObjectName("MainForm");
    setWindowTitle("Sheetlane2");
    resize(952, 666);
    // The order matters: BuildClient and the later steps look up actions from BuildActions, and
    // BuildToolBar attaches the menus pmWizard and pmSession that BuildClient makes.
    BuildActions();
    BuildClient();
    BuildMenus();
    BuildToolBar();
    statusBar()->setObjectName("StatusBar");

    // Creation, in order: dialog factory, database side and facade, form
    // manager, workspace, object view, about caption, caption, convert-type dialog.
    FDialogFactory = std::make_unique<TDialogFactory>(this);
    FFactory = factory;
    // Without a factory from the caller, the current application's destination factory is used.
    // With no application either, the pointer stays null.
    if (!FFactory)
        if (TDBConvertApp* app = CurrentAppOrNull()) FFactory = app->GetDestDBObjectFactory();
    FFacade = std::make_unique<TDBFacade>();
    FFacade->SetFactory(FFactory);
    FFormManager = std::make_unique<TDBConvertFormManager>(this, FMdi, pgcChild);
    FFormManager->SetFactory(FFactory);
    FWorkspace = std::make_unique<TWorkspace>(FFormManager.get());
    // The tree does not open data itself; it calls back here, so its menu and the window's own
    // action share one path.
    FObjectView = new TDBObjectView(tvDB, lblSchema, cbbSchema, pmTree, [this] { actViewTableDataExecute(); });
    Action("actAbout")->setText("About Sheetlane2");
    setWindowTitle("Sheetlane2");
    FConvertTypeDlg = std::make_unique<TSelectSourceFileTypeDlg>();
    // The window starts in the logged-off state; AfterLogon is what enables the database actions.
    DisableDBActions();
    UpdateWindowActions();
    connect(FMdi, &QMdiArea::subWindowActivated, this, [this] { UpdateWindowActions(); });

    // The difference of the two centres is the top left corner. On a free area of 1920 by 1080 at
    // the origin, a 952 by 666 window gets (959, 539) - (475, 332) = (484, 207).
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    gMainForm = this;
}

TMainForm::~TMainForm() {
    // Destroying an older window must not clear the pointer to a newer one.
    if (gMainForm == this) gMainForm = nullptr;
    // The children go before the managers that track them.
    FMdi->closeAllSubWindows();
    FConvertTypeDlg.reset();
    delete FObjectView;
    FObjectView = nullptr;
    FDialogFactory.reset();
    FFormManager.reset();
    FWorkspace.reset();
    FFacade.reset();
}

// Without a hint the tip is the text with its mnemonic marks removed, so "Cu&t" gives the tip
// "Cut". The object name is the key for Action().
QAction* TMainForm::NewAction(const char* name, const QString& text, const QString& hint) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    const QString tip = hint.isEmpty() ? QString(text).remove('&') : hint;
    a->setToolTip(tip);
    a->setStatusTip(tip);
    return a;
}

// An unknown name gives nullptr, and many callers use the result unchecked, so a renamed action
// must be renamed in each list and lookup that mentions it.
QAction* TMainForm::Action(const QString& name) const { return findChild<QAction*>(name); }

void TMainForm::BuildActions() {
    // Connects an action so that its function runs inside RunGuarded. The connection keeps its own
    // copy of the function and ends with the window.
    auto guarded = [this](QAction* a, std::function<void()> fn) {
        connect(a, &QAction::triggered, this, [fn = std::move(fn)] { RunGuarded(fn); });
    };
    guarded(NewAction("act1To1", "Import From 1 File To 1 Table"), [this] { act1To1Execute(); });
    guarded(NewAction("actNTo1", "Import From N Files To 1 Table"), [this] { actNTo1Execute(); });
    guarded(NewAction("actQuery", "Sql Query"), [this] { FFormManager->NewQuery(); });
    guarded(NewAction("actOpenSql", "Open Sql File"), [this] { actOpenSqlExecute(); });
    guarded(NewAction("actOpen1To1Session", "Open 1 To 1 Session"), [this] { actOpen1To1SessionExecute(); });
    guarded(NewAction("actOpenNTo1Session", "Open N To 1 Session"), [this] { actOpenNTo1SessionExecute(); });
    QAction* exit = NewAction("actExit", "Exit");
    exit->setShortcut(QKeySequence("Alt+F4"));
    guarded(exit, [this] { close(); });
    guarded(NewAction("actLogon", "Logon"), [this] { actLogonExecute(); });
    guarded(NewAction("actLogoff", "Logoff"), [this] { actLogoffExecute(); });
    guarded(NewAction("actDBInfo", "Database Information"), [this] {
        TDBInfoDlg dlg(this, FFactory);
        dlg.exec();
    });
    guarded(NewAction("actCreateBatchFile", "Create Batch File"), [this] {
        if (Launchers().CreateBatchFile) Launchers().CreateBatchFile(this);
    });
    guarded(NewAction("actScheduledTasks", "Scheduled Tasks"), [this] { FFormManager->ShowTaskList(); });
    guarded(NewAction("actSettings", "Settings"), [this] {
        // The application opens its own options dialog through its hook. The cast gives nullptr
        // when there is no application or it is of another type, and the dialog is then opened
        // directly for DB2.
        if (auto* app = dynamic_cast<TSheetlane*>(CurrentAppOrNull())) {
            app->CreateOptionsDialog();
        } else {
            TLoadOptionDlg dlg("DB2", this);
            dlg.exec();
        }
    });
    // Window commands.
    guarded(NewAction("actWindowArrange", "&Arrange"), [this] { ArrangeIcons(); });
    guarded(NewAction("actWindowCascade", "&Cascade"), [this] { FMdi->cascadeSubWindows(); });
    guarded(NewAction("actWindowClose", "C&lose"), [this] { FMdi->closeActiveSubWindow(); });
    guarded(NewAction("actWindowMinimizeAll", "&Minimize All"), [this] { MinimizeAll(); });
    guarded(NewAction("actWindowTileHorizontal", "Tile &Horizontally"), [this] { TileHorizontally(); });
    guarded(NewAction("actWindowTileVertical", "&Tile Vertically"), [this] { TileVertically(); });
    // Help.
    guarded(NewAction("actContent", "Content"),
            [this] { ShellOpenReported(this, QDir(QApplication::applicationDirPath()).filePath("help/index.html")); });
    guarded(NewAction("actShowLog", "Show Log"), [this] { FFormManager->ShowLog(); });
    guarded(NewAction("actOpenExceptionFile", "Open Exception File"),
            [this] { ShellOpenReported(this, QString::fromStdString(GetExceptionLogPath("Sheetlane2"))); });
    guarded(NewAction("actHomepage", "Homepage"),
            [this] { ShellOpenReported(this, QString::fromStdString(TWebSite::Load().HomePage)); });
    guarded(NewAction("actSupportEmail", "Support Email"),
            [this] { ShellOpenReported(this, QString::fromStdString(TWebSite::Load().Support)); });
    guarded(NewAction("actCheckUpdate", "Check Update"), [this] { FDialogFactory->CheckUpdate(); });
    guarded(NewAction("actAbout", "About"), [this] { FDialogFactory->ShowAbout(); });
    guarded(NewAction("actSelectTask", "Select Task"), [this] { FDialogFactory->ShowStartTask(); });
    guarded(NewAction("actViewTableData", "View Table Data"), [this] { actViewTableDataExecute(); });
    // The standard edit actions work on the focused control.
    const struct {
        const char* Name;
        const char* Text;
        QKeySequence Key;
        const char* Slot;
    } edits[] = {{"actEditCut", "Cu&t", QKeySequence("Ctrl+X"), "cut"},
                 {"actEditCopy", "&Copy", QKeySequence("Ctrl+C"), "copy"},
                 {"actEditPaste", "&Paste", QKeySequence("Ctrl+V"), "paste"},
                 {"actEditSelectAll", "Select &All", QKeySequence("Ctrl+A"), "selectAll"},
                 {"actEditUndo", "&Undo", QKeySequence("Ctrl+Z"), "undo"},
                 {"actEditDelete", "&Delete", QKeySequence("Del"), "delete"}};
    for (const auto& e : edits) {
        QAction* a = NewAction(e.Name, e.Text);
        a->setShortcut(e.Key);
        a->setShortcutContext(Qt::WindowShortcut);
        // These actions sit in no menu or toolbar of this window, and a shortcut works only for an
        // action that has been added to a widget.
        addAction(a);
        // The text is a string literal that lives as long as the program, so the lambda can keep
        // the pointer after the local table is gone.
        const char* slot = e.Slot;
        guarded(a, [this, slot] { EditCommand(slot); });
    }
    Action("actViewTableData")->setEnabled(false);
}

// Sends an edit command to whichever control has the focus; without one, nothing happens. The
// known text controls come first and other controls are asked by method name. The name must match
// a slot exactly, since invokeMethod finds it by text.
void TMainForm::EditCommand(const char* slot) {
    QWidget* w = QApplication::focusWidget();
    if (!w) return;
    // "delete" is a C++ keyword and so cannot be a slot name; each text control gets its own call
    // for it.
    const bool del = std::string(slot) == "delete";
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (del)
            e->del();
        else
            QMetaObject::invokeMethod(e, slot);
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        if (del)
            e->textCursor().deleteChar();
        else
            QMetaObject::invokeMethod(e, slot);
    } else if (auto* e = qobject_cast<QTextEdit*>(w)) {
        if (del)
            e->textCursor().deleteChar();
        else
            QMetaObject::invokeMethod(e, slot);
    } else if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) {
        if (del)
            c->lineEdit()->del();
        else
            QMetaObject::invokeMethod(c->lineEdit(), slot);
    } else if (!del && w->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0) {
        // Any other control that has the command (the result grid's copy,
        // paste and select all; a list's select all).
        QMetaObject::invokeMethod(w, slot);
    }
}

void TMainForm::BuildClient() {
    auto* client = new QWidget(this);
    client->setObjectName("pnlClient");
    auto* h = new QHBoxLayout(client);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    pnlBg = new QWidget(client);
    pnlBg->setObjectName("pnlBg");
    pnlBg->setFixedWidth(233);
    auto* bg = new QVBoxLayout(pnlBg);
    bg->setContentsMargins(2, 2, 0, 2);
    bg->setSpacing(2);
    pnlSchema = new QWidget(pnlBg);
    pnlSchema->setObjectName("pnlSchema");
    auto* sh = new QHBoxLayout(pnlSchema);
    sh->setContentsMargins(0, 0, 0, 0);
    lblSchema = new QLabel("&Schema", pnlSchema);
    lblSchema->setObjectName("lblSchema");
    cbbSchema = new QComboBox(pnlSchema);
    cbbSchema->setObjectName("cbbSchema");
    cbbSchema->setEnabled(false);
    // The buddy makes the label's mnemonic, Alt+S, move the focus to the schema list.
    lblSchema->setBuddy(cbbSchema);
    sh->addWidget(lblSchema);
    sh->addWidget(cbbSchema, 1);
    bg->addWidget(pnlSchema);
    tvDB = new QTreeWidget(pnlBg);
    tvDB->setObjectName("tvDB");
    tvDB->setHeaderHidden(true);
    tvDB->setIndentation(19);
    tvDB->setUniformRowHeights(true);
    bg->addWidget(tvDB, 1);
    h->addWidget(pnlBg);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    pgcChild = new QTabBar(client);
    pgcChild->setObjectName("pgcChild");
    pgcChild->setFixedHeight(25);
    pgcChild->setExpanding(false);
    pgcChild->setDocumentMode(true);
    pgcChild->setElideMode(Qt::ElideRight);
    // The strip is hidden while there are no children: the pager shows it with the first child and
    // hides it after the last one closes.
    pgcChild->hide();
    FMdi = new QMdiArea(client);
    FMdi->setObjectName("mdiClient");
    FMdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    right->addWidget(pgcChild);
    right->addWidget(FMdi, 1);
    h->addLayout(right, 1);
    setCentralWidget(client);

    // These menus hold the same action objects as the menu bar, so their entries turn grey with
    // the logon state without further code.
    pmWizard = new QMenu(this);
    pmWizard->setObjectName("pmWizard");
    pmWizard->addAction(Action("act1To1"));
    pmWizard->addAction(Action("actNTo1"));
    pmSession = new QMenu(this);
    pmSession->setObjectName("pmSession");
    pmSession->addAction(Action("actOpen1To1Session"));
    pmSession->addAction(Action("actOpenNTo1Session"));
    pmTree = new QMenu(this);
    pmTree->setObjectName("pmTree");
    pmTree->addSeparator();
    pmTree->addAction(Action("act1To1"));
    pmTree->addAction(Action("actNTo1"));
}

void TMainForm::BuildMenus() {
    QMenuBar* mm = menuBar();
    mm->setObjectName("mmMain");
    // Adds a titled menu to the bar and names it, so that it can be found by object name.
    auto menu = [this, mm](const char* name, const QString& title) {
        QMenu* m = mm->addMenu(title);
        m->setObjectName(name);
        return m;
    };
    QMenu* file = menu("mnuFile", "&File");
    for (const char* a : {"act1To1", "actNTo1"}) file->addAction(Action(a));
    file->addSeparator();
    for (const char* a : {"actQuery", "actOpenSql"}) file->addAction(Action(a));
    file->addSeparator();
    for (const char* a : {"actOpen1To1Session", "actOpenNTo1Session"}) file->addAction(Action(a));
    file->addSeparator();
    file->addAction(Action("actExit"));
    QMenu* db = menu("mnuDatabase", "&Database");
    for (const char* a : {"actLogon", "actLogoff"}) db->addAction(Action(a));
    db->addSeparator();
    db->addAction(Action("actDBInfo"));
    QMenu* tools = menu("mnuTools", "&Tools");
    for (const char* a : {"actCreateBatchFile", "actScheduledTasks"}) tools->addAction(Action(a));
    QMenu* options = menu("mnuOptions", "&Options");
    options->addAction(Action("actSettings"));
    mnuWindow = menu("mnuWindow", "&Window");
    for (const char* a : {"actWindowArrange", "actWindowCascade", "actWindowClose", "actWindowMinimizeAll",
                          "actWindowTileHorizontal", "actWindowTileVertical"})
        mnuWindow->addAction(Action(a));
    // The children can change at any time, so the window list is built afresh just before the menu
    // opens.
    connect(mnuWindow, &QMenu::aboutToShow, this, [this] { FillWindowList(); });
    QMenu* help = menu("mnuHelp", "&Help");
    help->addAction(Action("actContent"));
    help->addSeparator();
    for (const char* a : {"actShowLog", "actOpenExceptionFile"}) help->addAction(Action(a));
    help->addSeparator();
    for (const char* a : {"actHomepage", "actSupportEmail"}) help->addAction(Action(a));
    help->addSeparator();
    for (const char* a : {"actCheckUpdate", "actAbout"}) help->addAction(Action(a));
}

void TMainForm::BuildToolBar() {
    tlbMain = addToolBar("Main");
    tlbMain->setObjectName("tlbMain");
    tlbMain->setMovable(false);
    tlbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* st = style();
    // With an action, the button takes its text, tip and enabled state from the action, and the
    // icon is set on the action itself. Without one, the button gets only the icon, and the caller
    // adds the text and a drop-down menu.
    auto button = [this](const char* name, QAction* action, const QIcon& icon) {
        auto* b = new QToolButton(tlbMain);
        b->setObjectName(name);
        if (action) {
            action->setIcon(icon);
            b->setDefaultAction(action);
        } else {
            b->setIcon(icon);
        }
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tlbMain->addWidget(b);
        return b;
    };
    button("btnLogon", Action("actLogon"), st->standardIcon(QStyle::SP_DialogYesButton));
    button("btnLogoff", Action("actLogoff"), st->standardIcon(QStyle::SP_DialogNoButton));
    tlbMain->addSeparator();
    // This button has no action of its own. Its menu holds the shared import actions, which are
    // disabled while logged off.
    QToolButton* import = button("btnImport", nullptr, st->standardIcon(QStyle::SP_ArrowDown));
    import->setText("Import Excel");
    import->setToolTip("Import Excel");
    import->setMenu(pmWizard);
    import->setPopupMode(QToolButton::MenuButtonPopup);
    button("btnQuery", Action("actQuery"), st->standardIcon(QStyle::SP_FileDialogContentsView));
    QToolButton* session = button("btnOpenSession", nullptr, st->standardIcon(QStyle::SP_DialogOpenButton));
    session->setText("Open  Session");
    session->setToolTip("Open  Session");
    session->setMenu(pmSession);
    session->setPopupMode(QToolButton::MenuButtonPopup);
    tlbMain->addSeparator();
    QToolButton* tasks = button("btnTaskList", Action("actSelectTask"), st->standardIcon(QStyle::SP_FileDialogListView));
    // The helper has set text beside the icon; this button shows the icon alone.
    tasks->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// The logon action and the listed actions are kept opposite, so a second logon cannot be started
// from the menu or toolbar while logged on.
void TMainForm::EnableDBActions() {
    Action("actLogon")->setEnabled(false);
    for (const char* a : LoggedOnActions) Action(a)->setEnabled(true);
}

// Reads the same list as EnableDBActions, so a new action that needs a logon has to be entered
// only there.
void TMainForm::DisableDBActions() {
    Action("actLogon")->setEnabled(true);
    for (const char* a : LoggedOnActions) Action(a)->setEnabled(false);
}

void TMainForm::UpdateWindowActions() {
    // Minimized children count as well, so Arrange stays available when each child is an icon.
    const bool any = !FMdi->subWindowList().isEmpty();
    for (const char* a : {"actWindowArrange", "actWindowCascade", "actWindowClose", "actWindowMinimizeAll",
                          "actWindowTileHorizontal", "actWindowTileVertical"})
        Action(a)->setEnabled(any);
}

void TMainForm::FillWindowList() {
    // The entries of the last opening are removed, including their separator, which is kept in the
    // same list. The fixed window commands above them stay.
    for (QAction* a : FWindowList) {
        mnuWindow->removeAction(a);
        delete a;
    }
    FWindowList.clear();
    UpdateWindowActions();
    const QList<QMdiSubWindow*> children = FMdi->subWindowList(QMdiArea::CreationOrder);
    if (children.isEmpty()) return;
    FWindowList << mnuWindow->addSeparator();
    int n = 1;
    for (QMdiSubWindow* w : children) {
        // The number becomes the mnemonic: a second child titled " Query" appears as "&2 Query"
        // and can be chosen with the key 2.
        QAction* a = mnuWindow->addAction(QString("&%1 %2").arg(n++).arg(w->windowTitle().trimmed()));
        a->setCheckable(true);
        a->setChecked(w == FMdi->activeSubWindow());
        // The menu is refilled at each opening, so the window pointer comes from the list read for
        // that opening.
        connect(a, &QAction::triggered, this, [this, w] { FMdi->setActiveSubWindow(w); });
        FWindowList << a;
    }
}

namespace {
// Visible here means not minimized; the children come in the order they were created, which fixes
// their place when tiled.
QList<QMdiSubWindow*> Visible(QMdiArea* area) {
    QList<QMdiSubWindow*> out;
    for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder))
        if (!w->isMinimized()) out << w;
    return out;
}
} // namespace

void TMainForm::TileHorizontally() {
    const QList<QMdiSubWindow*> ws = Visible(FMdi);
    // With no child to tile, the division below would be by zero.
    if (ws.isEmpty()) return;
    const QRect r = FMdi->viewport()->rect();
    // Whole pixels are shared out: a height of 500 for 3 children gives 166 each, at 0, 166 and
    // 332, and the last 2 pixels stay free.
    const int h = r.height() / static_cast<int>(ws.size());
    for (int i = 0; i < ws.size(); ++i) {
        // The pager shows its children maximized, so each one goes back to the normal state before
        // it gets its own place and size.
        ws[i]->showNormal();
        ws[i]->setGeometry(0, i * h, r.width(), h);
    }
}

// The same steps as TileHorizontally with the width divided: 900 pixels for 3 children gives
// columns of 300 at 0, 300 and 600, each of full height.
void TMainForm::TileVertically() {
    const QList<QMdiSubWindow*> ws = Visible(FMdi);
    if (ws.isEmpty()) return;
    const QRect r = FMdi->viewport()->rect();
    const int w = r.width() / static_cast<int>(ws.size());
    for (int i = 0; i < ws.size(); ++i) {
        ws[i]->showNormal();
        ws[i]->setGeometry(i * w, 0, w, r.height());
    }
}

void TMainForm::ArrangeIcons() {
    // Minimized children line up along the bottom edge.
    const QRect r = FMdi->viewport()->rect();
    int x = 0;
    for (QMdiSubWindow* w : FMdi->subWindowList(QMdiArea::CreationOrder)) {
        // Children that are open keep their place and size.
        if (!w->isMinimized()) continue;
        const QSize s = w->size();
        if (x + s.width() > r.width()) x = 0;
        // The position is the top left corner, so the child's own height is taken off to rest it
        // on the bottom edge: 600 high with an icon of 30 gives 570.
        w->move(x, r.height() - s.height());
        x += s.width();
    }
}

void TMainForm::MinimizeAll() {
    for (QMdiSubWindow* w : FMdi->subWindowList()) w->showMinimized();
    // This comes after the loop because ArrangeIcons moves only children that are already
    // minimized.
    ArrangeIcons();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A show event can come again, for example after the window was hidden, but the logon and the
    // start dialog belong to the first one only.
    if (FShown) return;
    FShown = true;
    // The logon runs after the window is on the screen.
    QTimer::singleShot(0, this, [this] { RunGuarded([this] { FirstShow(); }); });
}

void TMainForm::FirstShow() {
    // Triggering the action runs the logon before trigger returns, so the next line sees its
    // result. After a logon that was cancelled or failed, the start dialog is not shown.
    if (!FFacade->IsConnected()) Action("actLogon")->trigger();
    if (FFacade->IsConnected()) FDialogFactory->ShowStartTaskOnce();
}

void TMainForm::actLogonExecute() {
    // When the facade reports no logon, the window keeps its logged-off state.
    if (!FFacade->Logon()) return;
    AfterLogon();
}

// Brings the window to the logged-on state. FFactory is used without a test, so a logon must have
// succeeded with a factory set. FDictionary gets its value here and is needed by
// actViewTableDataExecute.
void TMainForm::AfterLogon() {
    EnableDBActions();
    FDictionary = FFactory->GetDictionary();
    FObjectView->Bind(FFactory);
    setWindowTitle("Sheetlane2");
}

void TMainForm::actLogoffExecute() {
    // A logoff that did not take place changes nothing: the actions, the tree and the child
    // windows stay as they are.
    if (!FFacade->Logoff()) return;
    DisableDBActions();
    FObjectView->Clear();
    setWindowTitle("Sheetlane2 -- Not Logged On");
    FFormManager->CloseAll();
}

void TMainForm::act1To1Execute() {
    // The dialog object is kept between runs, so the flag of an earlier OK is cleared; otherwise
    // closing the dialog would start the wizard with the old choice.
    FConvertTypeDlg->Accepted = false;
    FConvertTypeDlg->HideFormat();
    FConvertTypeDlg->exec();
    if (!FConvertTypeDlg->Accepted) return;
    if (Launchers().Run1To1) Launchers().Run1To1(this, FConvertTypeDlg->GetSourceFrom().toStdString());
    // Brings the main window back to the front once the launcher has returned.
    raise();
}

void TMainForm::actNTo1Execute() {
    if (Launchers().RunNTo1) Launchers().RunNTo1(this);
    raise();
}

void TMainForm::actOpen1To1SessionExecute() {
    const QString file =
        Services().OpenFileName(this, "Open", QString(), "1 To 1 Excel Import Session (*.xlf);;All files (*)");
    // An empty name means that the file dialog was cancelled.
    if (!file.isEmpty()) Open1To1Session(file.toStdString());
}

void TMainForm::actOpenNTo1SessionExecute() {
    const QString file =
        Services().OpenFileName(this, "Open", QString(), "N To 1 Excel Import Session (*.xln);;All files (*)");
    if (!file.isEmpty()) OpenNTo1Session(file.toStdString());
}

void TMainForm::actOpenSqlExecute() {
    const QString file = Services().OpenFileName(this, "Open", QString(), "Sql File (*.sql);;All files (*)");
    if (!file.isEmpty()) OpenSqlFile(file.toStdString());
}

// Kept apart from the file dialog, so that a session whose path is already known can be opened
// without asking.
void TMainForm::Open1To1Session(const std::string& file) {
    if (Launchers().Open1To1Session) Launchers().Open1To1Session(this, file);
    raise();
}

void TMainForm::OpenNTo1Session(const std::string& file) {
    if (Launchers().OpenNTo1Session) Launchers().OpenNTo1Session(this, file);
    raise();
}

void TMainForm::OpenSqlFile(const std::string& file) { FFormManager->OpenSqlFile(file); }

void TMainForm::OpenSqlAndRun(const std::string& sql) { FFormManager->OpenSqlAndRun(sql); }

// Builds a select statement for the chosen table or view in the schema shown in the list and runs
// it in a new SQL window. It needs the dictionary set by AfterLogon; with nothing selected it only
// tells the user.
void TMainForm::actViewTableDataExecute() {
    const std::string name = FObjectView->GetSelectedObject();
    if (name.empty()) {
        ShowMessage(this, "Please select a table or view.");
        return;
    }
    OpenSqlAndRun(FDictionary->GetSelectAllSql(cbbSchema->currentText().toStdString(), name));
}

void TMainForm::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // RunGui ends its event loop on this signal, since closing the last window does not end it
    // there. A refused close must therefore not send it.
    if (event->isAccepted()) emit Closed();
}
