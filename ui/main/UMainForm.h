// The program's main window: the tool bar "tlbMain", the menu "mmMain", the
// object tree on the left ("pnlBg" with "pnlSchema" and "tvDB") and, to the
// right, the tab strip "pgcChild" above the MDI area of the SQL windows.
// Every database command follows the logon state.
#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QTabBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;
class TDBDictionary;
class TDBFacade;
class TDBObjectFactory;
class TDBObjectView;
class TDBConvertFormManager;
class TDialogFactory;
class TSelectSourceFileTypeDlg;
class TWorkspace;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // factory: the destination database side; by default the application's.
    explicit TMainForm(QWidget* parent = nullptr, TDBObjectFactory* factory = nullptr);
    ~TMainForm() override;

    void EnableDBActions();
    void DisableDBActions();

    // The commands (also called by the start dialog).
    void actLogonExecute();
    // What a successful logon changes: commands, tree, caption.
    void AfterLogon();
    void actLogoffExecute();
    void act1To1Execute();
    void actNTo1Execute();
    void actOpen1To1SessionExecute();
    void actOpenNTo1SessionExecute();
    void actOpenSqlExecute();
    void actViewTableDataExecute();
    void Open1To1Session(const std::string& file);
    void OpenNTo1Session(const std::string& file);
    void OpenSqlFile(const std::string& file);
    void OpenSqlAndRun(const std::string& sql);

    // The wizards, the batch-file creator and the start dialog come from other
    // parts of the UI, which install their launchers here.
    struct TLaunchers {
        std::function<void(TMainForm*, const std::string& sourceStoreType)> Run1To1;
        std::function<void(TMainForm*)> RunNTo1;
        std::function<void(TMainForm*, const std::string& file)> Open1To1Session;
        std::function<void(TMainForm*, const std::string& file)> OpenNTo1Session;
        std::function<void(TMainForm*)> CreateBatchFile;
    };
    static TLaunchers& Launchers();

    // The action of that object name; nullptr when none.
    QAction* Action(const QString& name) const;
    TDBObjectView* ObjectView() const { return FObjectView; }
    TDBConvertFormManager* FormManager() const { return FFormManager.get(); }
    TDialogFactory* DialogFactory() const { return FDialogFactory.get(); }
    TDBFacade* Facade() const { return FFacade.get(); }
    TSelectSourceFileTypeDlg* ConvertTypeDialog() const { return FConvertTypeDlg.get(); }
    QMdiArea* MdiArea() const { return FMdi; }
    QTabBar* ChildTabs() const { return pgcChild; }
    QTreeWidget* Tree() const { return tvDB; }
    QComboBox* SchemaList() const { return cbbSchema; }
    QMenu* TreeMenu() const { return pmTree; }

    // The Window menu's own arrangements.
    void TileHorizontally();
    void TileVertically();
    void ArrangeIcons();
    void MinimizeAll();

signals:
    // The window was closed (the close was not refused).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAction* NewAction(const char* name, const QString& text, const QString& hint = {});
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildClient();
    void FirstShow();
    void UpdateWindowActions();
    void FillWindowList();
    void EditCommand(const char* slot);

    QToolBar* tlbMain;
    QWidget* pnlBg;
    QWidget* pnlSchema;
    QLabel* lblSchema;
    QComboBox* cbbSchema;
    QTreeWidget* tvDB;
    QTabBar* pgcChild;
    QMdiArea* FMdi;
    QMenu* pmWizard;
    QMenu* pmSession;
    QMenu* pmTree;
    QMenu* mnuWindow;
    QList<QAction*> FWindowList;

    std::unique_ptr<TDialogFactory> FDialogFactory;
    std::unique_ptr<TDBConvertFormManager> FFormManager;
    std::unique_ptr<TWorkspace> FWorkspace;
    std::unique_ptr<TDBFacade> FFacade;
    TDBObjectFactory* FFactory = nullptr;
    TDBDictionary* FDictionary = nullptr;
    TDBObjectView* FObjectView = nullptr; // a child of the tree
    std::unique_ptr<TSelectSourceFileTypeDlg> FConvertTypeDlg;
    bool FShown = false;
};

// The main window while it runs (the main window's global variable); nullptr otherwise.
TMainForm* MainForm();
