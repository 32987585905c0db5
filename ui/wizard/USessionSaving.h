// Saving a wizard's session: the "Save Session" dialog with its file-name
// rules, the question before closing a changed session, and the "Create
// Batch File" dialog that writes the shell script running a saved session.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QPushButton;
class TConvertSession;
class TConvertSessionFormMapper;
class TFileNameEdit;
class TLogonBatchOptions;
class TLogonOption;

class TSessionSaveDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSessionSaveDlg(QWidget* parent = nullptr);
    // The checks of both save buttons; the edit gets the resulting name.
    bool CheckFileName();
    TFileNameEdit* SessionEdit() const { return FEdit; }
    QLabel* DescLabel() const { return FDesc; }
    bool Result = false;
    bool MakeBatch = false;

private:
    void SaveClicked(bool batch);
    TFileNameEdit* FEdit;
    QLabel* FDesc;
};

class TLogonBatchFileCreateDlg : public QDialog {
    Q_OBJECT
public:
    TLogonBatchFileCreateDlg(TLogonOption* sourceLogon, TLogonOption* destLogon, QWidget* parent = nullptr);
    ~TLogonBatchFileCreateDlg() override;
    // Proposes the log and script names beside the session file.
    void SetSessionFile(const std::string& sessionFile);
    bool Execute();
    TLogonBatchOptions& Options() { return *FOptions; }
    bool Result = false;

private:
    bool Collect();
    void ScheduleClicked();
    void OkClicked();
    std::unique_ptr<TLogonBatchOptions> FOptions;
    TFileNameEdit* FSession;
    TFileNameEdit* FLog;
    TFileNameEdit* FBatch;
};

// Shows a text file read-only: a script is looked at, never run, from here.
void ShowTextFile(QWidget* parent, const std::string& fileName);

class TLogonBatchFileCreator {
public:
    void Execute();
    void ExecuteFor(const std::string& sessionFile);
    std::string Mode;
    TLogonOption* SourceLogonOption = nullptr;
    TLogonOption* DestLogonOption = nullptr; // the destination's when not set
};

class TSessionManager {
public:
    bool AskSaveChanged(TConvertSession& session);
    // The save dialog; true when the session's file exists afterwards. A save
    // that fails shows the error and offers the dialog again.
    bool Save(TConvertSession& session);
    TLogonBatchFileCreator BatchFileCreator;
    // The last Save ended after a failed attempt (not after a success).
    bool LastSaveFailed = false;
};

// The application's session manager (with its batch-file creator).
TSessionManager& SessionManager();

class TConvertSessionSaveLoadAgent {
public:
    TConvertSessionSaveLoadAgent(TConvertSessionFormMapper& mapper) : FMapper(mapper) {}
    void SetSession(TConvertSession* session) { FSession = session; }
    // Whether the wizard may close; a save that fails keeps it open. An error
    // on the way is shown and keeps it open once; the close that follows goes
    // through even when it fails the same way.
    bool QuerySaveOnClose();
    bool SaveSession();
    void LoadSession(const std::string& fileName);

private:
    TConvertSessionFormMapper& FMapper;
    TConvertSession* FSession = nullptr;
    bool FCloseFailed = false; // the last close attempt ended in an error
};

// The folder "Sheetlane2" in the user's documents folder (created when missing).
std::string SessionFolder();
