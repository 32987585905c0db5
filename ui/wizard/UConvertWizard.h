// The import wizard: a chain of step forms in one modal loop over one
// session, built for one convert type by the session object factory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TConvertDlg;
class TConvertSession;
class TConvertTypeOptions;
class TConvertUIPackage;
class TConvertSessionViewConfiguration;
class TModalLoop;
class TOpenUrlDlg;
class TSummaryDlg;
class TWizardDlg;

class TConvertWizard {
public:
    virtual ~TConvertWizard();
    // Builds everything: dialogs, package, session, view configuration, steps.
    void Create(std::unique_ptr<TConvertTypeOptions> options);
    // Shows the first dialog and returns when the modal loop ends.
    void Run();
    void OpenSessionFile(const std::string& fileName);

    TConvertSession& Session() const { return *FSession; }
    TConvertSessionViewConfiguration& Configuration() const { return *FConfig; }
    const std::vector<TWizardDlg*>& Dialogs() const { return FDialogList; }
    TWizardDlg* DestDialog() const { return FDestDlg; }
    TSummaryDlg* SummaryDialog() const { return FSummaryDlg; }
    TConvertDlg* ConvertDialog() const { return FConvertDlg; }
    const std::string& Steps() const { return FSteps; }
    bool IsRunning() const { return FRunning; }
    // Ran the session (for tests): the last run's result.
    bool LastRunResult = false;
    int RunCount = 0;

protected:
    virtual void CreateSourceDialogs() = 0;
    virtual void CreateExtraDialogs() {}
    virtual void FillSteps() = 0;
    virtual void BindPackages() = 0;
    virtual void AfterSessionCreated() {}
    virtual void AfterPackageCreated() {}
    virtual void DestNext();
    virtual void ShowLoadedSession();

    TWizardDlg* AddDialog(std::unique_ptr<TWizardDlg> dlg);
    TWizardDlg* NewDialog(const std::string& itemType, const std::string& step);
    void AddStep(const std::string& name, const std::string& description);
    void ShowStep(TWizardDlg* show, TWizardDlg* hide);
    void ShowModal(TWizardDlg* dlg);

    std::unique_ptr<TConvertTypeOptions> FOptions; // until the session takes them
    std::unique_ptr<TConvertSession> FSession;
    std::unique_ptr<TConvertUIPackage> FPackage;
    std::unique_ptr<TConvertSessionViewConfiguration> FConfig;
    std::string FSteps;
    TWizardDlg* FDestDlg = nullptr;
    TSummaryDlg* FSummaryDlg = nullptr;
    TConvertDlg* FConvertDlg = nullptr;
    std::vector<std::unique_ptr<TWizardDlg>> FDialogs;
    std::vector<TWizardDlg*> FDialogList;
    std::unique_ptr<TModalLoop> FLoop;
    bool FClosing = false;
    bool FRunning = false;

private:
    void GoBack(TWizardDlg* dlg);
    void GoConvert();
    void RunConvert();
    void CloseOthers(TWizardDlg* dlg);
};

class T1To1Wizard : public TConvertWizard {
public:
    TOpenUrlDlg* UrlDialog() const { return FUrlDlg; }
    TWizardDlg* SourceDialog() const { return FSourceDlg; }

protected:
    void CreateSourceDialogs() override;
    void FillSteps() override;
    void BindPackages() override;
    void ShowLoadedSession() override;

private:
    bool IsUrl() const;
    void UrlNext();
    TOpenUrlDlg* FUrlDlg = nullptr;
    TWizardDlg* FSourceDlg = nullptr;
    // The URL and copy of the session opened, while the download step still
    // names them: its download is that session's source, not a new one.
    std::string FSessionUrl, FSessionFile;
};

// The N-to-1 wizard: the workbooks of a folder into one table. Its steps are
// the folder, the first workbook (for file sources), the target, the summary
// and the convert step.
class TNTo1Wizard : public TConvertWizard {
public:
    TWizardDlg* SourceSetDialog() const { return FSourceSetDlg; }
    TWizardDlg* FirstFileDialog() const { return FFirstFileDlg; }

protected:
    void CreateSourceDialogs() override;
    void FillSteps() override;
    void BindPackages() override;
    // Every item writes into the same destination.
    void AfterSessionCreated() override;

private:
    void SourceSetNext();
    bool FFileSource = false;
    TWizardDlg* FSourceSetDlg = nullptr;
    TWizardDlg* FFirstFileDlg = nullptr;
};

// The main window's "Import From 1 File To 1 Table": builds a 1-to-1
// wizard for a workbook from a file ("File") or a URL ("Url") and runs it.
// The hook, when given, sees the built wizard before it runs (tests).
void Run1To1Wizard(QWidget* parent, const std::string& sourceStoreType,
                   const std::function<void(T1To1Wizard&)>& beforeRun = {});
// "Open 1 To 1 Session": opens a saved .xlf at its summary (or URL) step;
// raises "Session File: "<file>" not exists." when the file is gone.
void Open1To1Session(QWidget* parent, const std::string& fileName,
                     const std::function<void(T1To1Wizard&)>& beforeRun = {});

// "Import From N Files To 1 Table": builds an N-to-1 wizard and runs it.
void RunNTo1Wizard(QWidget* parent, const std::function<void(TNTo1Wizard&)>& beforeRun = {});
// "Open N To 1 Session": opens a saved .xln at its summary step; a file that
// is gone raises as for 1-to-1 sessions.
void OpenNTo1Session(QWidget* parent, const std::string& fileName,
                     const std::function<void(TNTo1Wizard&)>& beforeRun = {});
