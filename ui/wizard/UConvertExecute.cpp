#include "ui/wizard/UConvertExecute.h"

#include "core/URunLock.h"
#include "core/UTimeText.h"
#include "engine/URunFiles.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableDestOptions.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionExecutor.h"
#include "ui/framework/UFindComponent.h"
#include "ui/wizard/UProgressConvertOutputer.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

void TOutputUIPackage::Bind(QWidget* form) {
    pbConvert = FindControl<QProgressBar>(form, "pbConvert");
    lblMessage = FindControl<QLabel>(form, "lblMessage");
    lblNotify = FindControl<QLabel>(form, "lblNotify");
    lblPercent = FindControl<QLabel>(form, "lblPercent");
    memOutput = FindControl<QPlainTextEdit>(form, "memOutput");
}

void TConvertExecuteUIPackage::Bind(QWidget* form) {
    Output.Bind(form);
    btnView = FindControl<QPushButton>(form, "btnView");
}

TConvertSessionExecuteController::TConvertSessionExecuteController()
    : FExecutor(std::make_unique<TConvertSessionExecutor>()), FOutputer(std::make_unique<TProgressConvertOutputer>()) {
    FExecutor->SetOutputer(FOutputer.get());
}

TConvertSessionExecuteController::~TConvertSessionExecuteController() {
    FOutputer.reset();
    FExecutor.reset();
}

void TConvertSessionExecuteController::SetSession(TConvertSession* session) {
    FSession = session;
    FExecutor->SetSession(session);
}

void TConvertSessionExecuteController::InitUI() {
    auto* p = CastUIPackage<TConvertExecuteUIPackage>();
    FOutputer->BindControls(p->Output.pbConvert, p->Output.lblMessage, p->Output.memOutput, p->Output.lblPercent,
                            p->Output.lblNotify);
}

bool TConvertSessionExecuteController::Execute() {
    RestoreTitle();
    // The names the check and the locks fill in are the names the run writes.
    TRunMoment moment;
    // Only the destination side has a database here; a dropped connection is
    // reopened before the run.
    if (TDBObjectFactory* dest = TTableDestOptions::GetDestinationFactory())
        if (TDBLogon* logon = dest->GetLogon())
            if (!logon->EnsureConnected()) return false;
    // Refused before the first line of the log is written: a Log File that
    // names the workbook or the session file would be appended to it.
    const std::string log = FSession->GetMisc().LogFile;
    if (const std::string refusal = FSession->RefuseOutputs(log, "The Log File " + log); !refusal.empty()) {
        FOutputer->SetLogFile("");
        FOutputer->Clear();
        FOutputer->Output(refusal);
        return false;
    }
    // A saved session may be running from the command line (a scheduled
    // run) at this moment, or another session writing this one's log, SQL
    // file or bad-rows files: running it here as well would import its rows
    // twice or mix two runs in one file. Locked before the log's first line;
    // the log's lock first, so that a refusal for another file can go into it.
    std::unique_ptr<TRunLock> logLock, running;
    try {
        if (!log.empty())
            logLock = std::make_unique<TRunLock>(std::vector<std::string>{},
                                                 std::vector<TLockedFile>{{log, "the Log File " + log}});
    } catch (const std::exception& e) {
        FOutputer->SetLogFile("");
        FOutputer->Clear();
        FOutputer->Output(e.what());
        return false;
    }
    FOutputer->SetLogFile(log);
    FOutputer->Clear();
    try {
        try {
            FSession->GetItemCount(); // a folder lists its workbooks
        } catch (const std::exception&) {
            // The run itself says why the session has no items.
        }
        std::vector<std::string> sessions;
        if (!FSession->GetFileName().empty()) sessions.push_back(FSession->GetFileName());
        running = std::make_unique<TRunLock>(sessions, RunFilesToLock(*FSession, log));
    } catch (const std::exception& e) {
        FOutputer->Output(e.what());
        return false;
    }
    FOutputer->Output("Converting...");
    return FExecutor->Execute();
}

void TConvertSessionExecuteController::Stop() {
    FExecutor->Stop();
    // The window the run shows in stands for the program in the task bar:
    // its title says that the run was stopped.
    auto* p = dynamic_cast<TConvertExecuteUIPackage*>(GetUIPackage());
    QWidget* window = p && p->Output.pbConvert ? p->Output.pbConvert->window() : nullptr;
    if (!window) return;
    if (FStoppedWindow != window) {
        RestoreTitle();
        FStoppedWindow = window;
        FTitleBefore = window->windowTitle();
    }
    window->setWindowTitle(kStopTitle);
}

void TConvertSessionExecuteController::RestoreTitle() {
    // A title something else has set since is left as it is.
    if (FStoppedWindow && FStoppedWindow->windowTitle() == kStopTitle) FStoppedWindow->setWindowTitle(FTitleBefore);
    FStoppedWindow = nullptr;
    FTitleBefore.clear();
}
