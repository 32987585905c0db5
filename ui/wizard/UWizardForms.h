// The step forms of the import wizard, laid out on the wizard dialog base:
// the spreadsheet source step, the URL download step, the target-table step,
// the two summary forms and the convert form. Apart from the URL step, which
// downloads the workbook itself, they only hold the named controls that the
// pages bind and pass their buttons to the wizard. The URL, target, summary
// and convert steps take their work areas from UOpenUrlDlg.ui, USetTableDlg.ui,
// UPreviewSummaryDlg.ui, USimpleSummaryDlg.ui and UOutputDlg.ui; the convert
// step's run buttons join the base's button bar.
#pragma once

#include "ui/framework/UConvertDlg.h"
#include "ui/framework/USummaryDlg.h"
#include "ui/framework/UWizardDlg.h"

#include <QLineEdit>
#include <QString>

#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class TFileDownloader;
class TGUIProgressMonitor;

// A file-name edit: typed text plus a browse button next to it (named
// "btnBrowse" + the edit's name without its "edt") that asks the dialog
// service for a file. Filter: "Title (*.a)|*.a" pairs as the session settings write them.
class TFileNameEdit : public QLineEdit {
    Q_OBJECT
public:
    TFileNameEdit(QWidget* parent, const QString& name, const QString& filter, bool save);
    // The edit of a .ui form, whose row also holds its browse button: Attach
    // binds that button and says what it asks for.
    explicit TFileNameEdit(QWidget* parent = nullptr);
    void Attach(QPushButton* browse, const QString& filter, bool save);
    QPushButton* BrowseButton() const { return FBrowse; }
    // The edit and its button in one row widget, for a layout.
    QWidget* Row() const { return FRow; }
    QString Filter;
    QString DefaultExt;
    bool Save = false;
    // Typed input off: the file comes only from the browse button.
    void SetTypingAllowed(bool allowed) { setReadOnly(!allowed); }

private:
    void Browse();
    QWidget* FRow = nullptr;
    QPushButton* FBrowse = nullptr;
};

// "Title (*.x,*.y)|*.x;*.y|..." as a Qt filter "Title (*.x *.y);;...;;All files (*)".
QString QtFileFilter(const QString& filter);

class TOpenExcelDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenExcelDlg(QWidget* parent = nullptr);
};

class TOpenUrlDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenUrlDlg(QWidget* parent = nullptr);
    ~TOpenUrlDlg() override;

    std::string SourceType = "Excel";
    std::string GetUrl() const;
    void SetUrl(const std::string& url);
    std::string GetSaveToFile() const;
    void SetSaveToFile(const std::string& fileName);
    // Inputs there, the file present and completely downloaded by this dialog
    // for the URL and file now entered (downloading again when not).
    bool CheckDownloaded();
    bool CheckInputs();
    void SaveFile();
    void StopSave();
    TFileDownloader& Downloader() { return *FDownloader; }

private:
    void UrlChanged();
    void ResetDownload();
    std::unique_ptr<TGUIProgressMonitor> FMonitor;
    std::unique_ptr<TFileDownloader> FDownloader;
    QLineEdit* FUrl;
    TFileNameEdit* FSaveTo;
    QPushButton* FSaveFile;
    QPushButton* FStop;
    QProgressBar* FBar;
    // The URL and file of the download this dialog finished; any change of
    // either makes the file stale.
    std::string FDoneUrl;
    std::string FDoneFile;
    bool FDownloading = false;
};

// The file name suggested for a downloaded URL: the text after its last "/",
// cut before "?", "a" when empty, without its extension.
std::string SuggestedDownloadName(const std::string& url);

class TSetTableDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSetTableDlg(QWidget* parent = nullptr);
};

class TPreviewSummaryDlg : public TSummaryDlg {
    Q_OBJECT
public:
    explicit TPreviewSummaryDlg(QWidget* parent = nullptr, bool withPreview = true);
    void ShowSession(TConvertSession* session) override;
};

class TSimpleSummaryDlg : public TPreviewSummaryDlg {
    Q_OBJECT
public:
    explicit TSimpleSummaryDlg(QWidget* parent = nullptr);
};

class TOutputDlg : public TConvertDlg {
    Q_OBJECT
public:
    explicit TOutputDlg(QWidget* parent = nullptr);
    void BeforeConvert() override;
    void AfterConvert() override;
    bool IsConverting() const { return FConverting; }
    // "Stop": OnStop, the line "Stopped", Close enabled.
    void StopClicked();
    void CloseClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool FConverting = false;
};

// Makes the forms creatable by the session object factory (NewDialog).
void RegisterWizardForms();
