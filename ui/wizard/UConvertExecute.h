// The convert step: the output controls, and the controller that tests the
// destination logon and runs the session with its output in the step form.
#pragma once

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UPartUIPackage.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TConvertSession;
class TConvertSessionExecutor;
class TProgressConvertOutputer;

class TOutputUIPackage : public TPartUIPackage {
    SL2_CLASS(TOutputUIPackage)
    void Bind(QWidget* form) override;
    QProgressBar* pbConvert = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblNotify = nullptr;
    QLabel* lblPercent = nullptr;
    QPlainTextEdit* memOutput = nullptr;
};

class TConvertExecuteUIPackage : public TPartUIPackage {
    SL2_CLASS(TConvertExecuteUIPackage)
    void Bind(QWidget* form) override;
    TOutputUIPackage Output;
    QPushButton* btnView = nullptr;
};

class TConvertSessionExecuteController : public TDataConvertController {
    SL2_CLASS(TConvertSessionExecuteController)
    TConvertSessionExecuteController();
    ~TConvertSessionExecuteController() override;
    void SetSession(TConvertSession* session);
    void InitUI() override;
    // A run starts: a stopped run's title goes back to what it was.
    virtual bool Execute();
    // Stops the run and titles the step's window kStopTitle, which it keeps
    // while the stopped run is shown, until the next run starts.
    void Stop();
    TProgressConvertOutputer& Outputer() { return *FOutputer; }
    TConvertSessionExecutor& Executor() { return *FExecutor; }
    TConvertSession* Session() const { return FSession; }

private:
    TConvertSession* FSession = nullptr;
    std::unique_ptr<TConvertSessionExecutor> FExecutor;
    std::unique_ptr<TProgressConvertOutputer> FOutputer;
    void RestoreTitle();
    QPointer<QWidget> FStoppedWindow; // the window titled for a stopped run
    QString FTitleBefore;
};

// The title of the run's window once the run is stopped. Qt's application
// display name would instead be added to every window's title.
const char* const kStopTitle = "Sheetlane2Convert Stop";
