#include "ui/wizard/UConvertExecute.h"

#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableDestOptions.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionExecutor.h"
#include "ui/framework/UFindComponent.h"
#include "ui/wizard/UProgressConvertOutputer.h"

#include <QApplication>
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
    // Only the destination side has a database here; a dropped connection is
    // reopened before the run.
    if (TDBObjectFactory* dest = TTableDestOptions::GetDestinationFactory())
        if (TDBLogon* logon = dest->GetLogon())
            if (!logon->EnsureConnected()) return false;
    FOutputer->SetLogFile(FSession->GetMisc().LogFile);
    FOutputer->Clear();
    FOutputer->Output("Converting...");
    return FExecutor->Execute();
}

void TConvertSessionExecuteController::Stop() {
    FExecutor->Stop();
    qApp->setProperty(kStopTitleProperty, "Sheetlane2Convert Stop");
}
