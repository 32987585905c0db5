// The SQL window: an SQL editor over a result area that shows either the
// result grid or a messages panel. A text that begins with "select" or
// "pragma" opens as a query whose rows go to the grid as it scrolls; any other
// text runs as a script of statements. DEFINE variables are substituted and
// "&name" macros asked for before the text runs.
#pragma once

#include "db/UUniQuery.h"
#include "db/UUniRecordSet.h"
#include "db/UUniScript.h"

#include <QWidget>

#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class TDBGridModel;
class TDBObjectFactory;
class TDefinedValuesParser;
class TPanDBGrid;
class TSqlMruList;
class TTextViewerForm;

class TSqlForm : public QWidget {
    Q_OBJECT
public:
    explicit TSqlForm(QWidget* parent = nullptr);
    ~TSqlForm() override;

    void SetDBObjectFactory(TDBObjectFactory* factory);
    void SetSqlText(const std::string& text);
    void LoadSqlFile(const std::string& fileName);
    void Run();
    // As a normal window centred on the screen: runs the text, then shows modally.
    void RunModal();
    // The editor's selection when there is one, else its whole text.
    std::string GetSqlText() const;
    void ShowGrid();
    void ShowInfo();
    bool Running() const { return FRunning; }

    // Commands (also reachable through the controls).
    void Open();
    void Save();
    void Clear();
    void ChooseGridFont();
    void CopyGrid();
    void PasteGrid();
    void GridCellClick(int row, int column);
    void NavigatorClick(const QString& button);

    // Controls, by their names.
    QToolBar* ToolBar2;
    QToolButton *tbLoad, *tbSave, *tbClear, *tbRun, *btnWrap;
    QSplitter* Splitter1;
    QPlainTextEdit* edtSql;
    QMenu* pmEdit;
    QWidget* pnlGrid;
    QToolBar* dbnvgr1;
    TPanDBGrid* SqlGrid;
    QMenu* pmGrid;
    QWidget* pnlInfo;
    QPlainTextEdit* memInfo;
    QStatusBar* SqlStatusBar;
    QLabel* StatusPanel;
    QAction *actRunSql, *actClear, *actCopyGrid, *actPasteGrid;

    // What the last run did (for tests and the status bar).
    double Elapsed() const { return FElapsed; }
    int64_t TotalAffected() const { return FTotalAffected; }
    TUniQuery& Query() { return FQuery; }
    TUniRecordSet& Records() { return FRecords; }
    TDBGridModel* GridModel() const { return FModel; }
    TTextViewerForm* TextViewer() const { return FTextViewer; }
    bool QueryRecordCount() const { return FQuery.QueryRecordCount; }

signals:
    // The messages panel's progress line of a running script ("Executing... 1000 Affected").
    void Progress(const QString& line);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Execute(int depth);
    void OpenQuery();
    void AfterOpen();
    void AddInfo(const QString& line);
    void SetInfoColor(bool red);
    void SetBusy(bool busy);
    void UpdateNavigator();

    double FElapsed = 0;
    int64_t FTotalAffected = 0;
    int64_t FRecordCount = -1;  // of the open query, when counted
    std::string FScriptText;  // the SQL lines the DEFINE parser works on
    std::unique_ptr<TDefinedValuesParser> FParser;
    TDBObjectFactory* FFactory = nullptr;
    std::unique_ptr<TSqlMruList> FSqlFiles;
    TTextViewerForm* FTextViewer;  // owned through Qt
    TUniQuery FQuery;
    TUniScript FScript;
    TUniRecordSet FRecords;
    TDBGridModel* FModel;
    bool FRunning = false;
    bool FInfoRed = false;
};

// How the window runs a text (after its DEFINE lines, variables and macros):
// as a query when, trimmed and lower-cased, it begins with "select" or
// "pragma", else as a script; a query of "pragma" or holding " pivot" gets no
// record count.
struct TSqlTextClass {
    bool Query = false;
    bool NoRecordCount = false;
};
TSqlTextClass ClassifySqlText(std::string_view text);

// The text SetSqlText puts into the editor: for the provider named exactly
// "Access", a text beginning "select * from [" loses its first "[" and its
// first "]"; any other text and provider keep it as it is.
std::string SqlTextForProvider(const std::string& provider, std::string text);

// The object tree's, the form manager's and the wizard's way in: a new SQL
// window (parent: the MDI pager's area) for the factory.
TSqlForm* NewSqlForm(TDBObjectFactory* factory, QWidget* parent = nullptr);
