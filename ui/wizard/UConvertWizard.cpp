/*
 * Builds and drives a chain of step dialogs around one conversion session. Create makes the
 * dialogs first, then the package that is bound to their controls, then the session, and last the
 * configuration that joins the two. The step handlers work through that configuration, so they
 * count on Create having finished. Next handlers validate a page and swap dialogs inside one modal
 * loop, until the summary step starts the run. Subclasses supply the source steps, the step
 * captions and the binding of package parts to dialogs. The functions at the end each build a
 * wizard on the stack and block until its loop ends.
 */
#include "ui/wizard/UConvertWizard.h"

#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UDestSetOptions.h"
#include "engine/UFileDownloader.h"
#include "engine/UIterativeConverter.h"
#include "engine/USourceOptions.h"
#include "engine/USourceSetOptions.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UModalLoop.h"
#include "ui/wizard/UConvertExecute.h"
#include "ui/wizard/UConvertUIPackage.h"
#include "ui/wizard/UFieldMap.h"
#include "ui/wizard/UItemMap.h"
#include "ui/wizard/USetControllers.h"
#include "ui/wizard/USummaryPages.h"
#include "ui/wizard/UWizardForms.h"
#include "ui/wizard/UWizardObjects.h"

#include <QApplication>

#include <algorithm>
#include <stdexcept>

namespace {
// Turns a missing factory into an exception, so callers can chain on the result without a null
// test.
TConvertSessionObjectFactory& Factory() {
    TConvertSessionObjectFactory* f = CurrentSessionObjectFactory();
    if (!f) throw std::runtime_error("No session object factory");
    return *f;
}
} // namespace

// The configuration goes first: its controllers point into the package, the
// session and the dialogs.
TConvertWizard::~TConvertWizard() {
    FConfig.reset();
    FPackage.reset();
    FSession.reset();
    // The loop was given raw pointers to the dialogs, so it goes before they do.
    FLoop.reset();
    FDialogList.clear();
    FDialogs.clear();
}

// FDialogs owns the dialog and FDialogList keeps a plain pointer in the same order. The order of
// calls is the order of the steps: GoBack and the step captions both count on it.
TWizardDlg* TConvertWizard::AddDialog(std::unique_ptr<TWizardDlg> dlg) {
    TWizardDlg* raw = dlg.get();
    FDialogs.push_back(std::move(dlg));
    FDialogList.push_back(raw);
    return raw;
}

TWizardDlg* TConvertWizard::NewDialog(const std::string& itemType, const std::string& step) {
    // The factory wraps the dialog in a holder. The dialog is moved out of it, so the holder can
    // die here while the wizard keeps the form.
    auto holder = CheckedCast<TDialogHolder>(Factory().NewDialog(itemType, step), "TObject");
    return AddDialog(std::move(holder->Dialog));
}

// Appends one "name=description" line: AddStep("Target", "Set Target") adds "Target=Set Target"
// and a line break.
void TConvertWizard::AddStep(const std::string& name, const std::string& description) {
    FSteps += name + "=" + description + "\n";
}

void TConvertWizard::Create(std::unique_ptr<TConvertTypeOptions> options) {
    // Kept in the member first, because the virtual CreateSourceDialogs reads the options from
    // there.
    FOptions = std::move(options);
    FLoop = std::make_unique<TModalLoop>();
    CreateSourceDialogs();
    const std::string destStep = FOptions->IsSetToSet() ? "DestSet" : "Dest";
    FDestDlg = NewDialog(FOptions->DestType, destStep);
    CreateExtraDialogs();
    // The cast gives null when the factory returns another kind of form; the test below turns that
    // into an exception before a handler can use the pointer.
    FSummaryDlg = qobject_cast<TSummaryDlg*>(NewDialog(FOptions->DestType, "Summary"));
    FConvertDlg = qobject_cast<TConvertDlg*>(NewDialog(FOptions->SourceType, "Convert"));
    if (!FSummaryDlg || !FConvertDlg) throw std::runtime_error("The summary or convert step has the wrong form");

    FDestDlg->OnNext = [this](TWizardDlg*) { DestNext(); };
    FSummaryDlg->OnNext = [this](TWizardDlg*) { GoConvert(); };
    // Covers the dialogs registered so far, so each step has to be added before this loop to get
    // its Back and close handlers and its place in the modal loop.
    for (TWizardDlg* d : FDialogList) {
        d->OnBack = [this](TWizardDlg* dlg) { GoBack(dlg); };
        d->OnWizardClose = [this](TWizardDlg* dlg, TCloseAction&) { CloseOthers(dlg); };
        FLoop->Add(d);
    }
    // These handlers look FConfig up when they fire, not now: it is still null here and is set
    // near the end of Create.
    FConvertDlg->OnStop = [this](QObject*) { FConfig->Stop(); };
    FConvertDlg->OnSaveSession = [this](QObject*) { FConfig->SaveSession(); };
    FConvertDlg->OnCanClose = [this](QObject*, bool& mayClose) { mayClose = FConfig->QuerySaveOnClose(); };
    FConvertDlg->OnView = [this](QObject*) { FConfig->View(); };

    const TConvertTypeOptions& o = *FOptions;
    FPackage = CheckedCast<TConvertUIPackage>(Factory().NewConvertUIPackage(o), "TObject");
    AfterPackageCreated();
    // Binding comes before the configuration because a view may hook its controls as it is
    // constructed, as the spreadsheet page's view does, and needs them found by then.
    BindPackages();
    // The session takes the options over, so FOptions is null from here on and the reference taken
    // above must not be used again.
    FSession = Factory().NewSession(std::move(FOptions));
    AfterSessionCreated();
    FConfig = CheckedCast<TConvertSessionViewConfiguration>(Factory().NewViewConfiguration(FSession.get(), FPackage.get()),
                                                            "TObject");
    FillSteps();
    // Each dialog gets the whole caption text and its own index, so FillSteps must add one line
    // per dialog in dialog order. In a 1-to-1 wizard on a file, index 1 is the target dialog and
    // the second line is "Target=Set Target".
    for (size_t i = 0; i < FDialogList.size(); ++i) FDialogList[i]->SetSteps(FSteps, static_cast<int>(i));
}

// The new step appears before the old one is hidden, so the wizard has a visible window throughout
// the switch. When both are the same dialog nothing is hidden, or the step just shown would
// vanish.
void TConvertWizard::ShowStep(TWizardDlg* show, TWizardDlg* hide) {
    show->show();
    show->raise();
    show->activateWindow();
    if (hide && hide != show) hide->hide();
}

// Blocks until the modal loop ends; later steps are switched by ShowStep inside this same loop.
void TConvertWizard::ShowModal(TWizardDlg* dlg) {
    FLoop->Show(dlg);
    FLoop->Exec();
}

void TConvertWizard::Run() { ShowModal(FDialogList.front()); }

// Needs a wizard that Create has finished. The file is loaded into the session before a dialog is
// shown, and the call then blocks in the modal loop.
void TConvertWizard::OpenSessionFile(const std::string& fileName) {
    TLog::GetGlobalLogger()->Debug("Load session file: " + fileName);
    FConfig->LoadSessionFile(fileName);
    ShowLoadedSession();
}

// Starts at the summary instead of the first step. Back still reaches the earlier steps, since
// GoBack goes by the dialog list and not by the steps visited.
void TConvertWizard::ShowLoadedSession() {
    FSummaryDlg->ShowSession(FSession.get());
    ShowModal(FSummaryDlg);
}

void TConvertWizard::DestNext() {
    // The field map is checked only once the destination has passed; a failure in either keeps the
    // user on this step.
    if (!FConfig->DestSet->ValidateAll() || !FConfig->FieldMapC->ValidateAll()) return;
    // Saved before the summary is filled, because the summary is drawn from the session and not
    // from the page.
    FConfig->FieldMapC->SaveAndNotify();
    FSummaryDlg->ShowSession(FSession.get());
    ShowStep(FSummaryDlg, FDestDlg);
}

// Shows the previous dialog in the list without validating or saving the page being left. From the
// summary of a 1-to-1 wizard on a file, index 2, it goes to the target, index 1. The first step
// and an unknown dialog are ignored.
void TConvertWizard::GoBack(TWizardDlg* dlg) {
    auto it = std::find(FDialogList.begin(), FDialogList.end(), dlg);
    if (it == FDialogList.end() || it == FDialogList.begin()) return;
    ShowStep(*(it - 1), dlg);
}

void TConvertWizard::GoConvert() {
    // A Log File that names a file the run reads is refused on the page
    // where it is chosen: the run does not start.
    FConfig->SaveAll();
    if (!FConfig->MiscC->CheckRunLog()) return;
    // The convert step is shown before the run starts, because the run occupies this call until it
    // ends and its Stop handler belongs to that dialog.
    ShowStep(FConvertDlg, FSummaryDlg);
    RunConvert();
}

// Runs the session inside the button's handler. The installed pump processes window events
// meanwhile, so Stop and close handlers can enter the wizard while this call is still on the
// stack; FRunning tells them so.
void TConvertWizard::RunConvert() {
    FConfig->SaveAll();
    FConvertDlg->BeforeConvert();
    FRunning = true;
    ++RunCount;
    // The clean-up sits in a destructor so that it also happens when Execute throws. FRunning is
    // cleared first, so the calls after it already see the run as over.
    struct TAfter {
        TConvertWizard* W;
        ~TAfter() {
            W->FRunning = false;
            W->FConvertDlg->AfterConvert();
            W->FConfig->ItemMapC->AfterRun();
            // The window was closed during the run: the run has stopped, and the
            // wizard ends with it.
            if (!W->FConvertDlg->isVisible() && !W->FClosing)
                for (TWizardDlg* d : W->FDialogList) d->hide();
        }
    } after{this};
    // If Execute throws, LastRunResult keeps the value of the run before, while RunCount has
    // already counted this one.
    LastRunResult = FConfig->Execute();
}

// Closing one dialog closes the whole chain. Each close() below can bring the closed dialog's own
// handler back here, and FClosing makes those nested calls return at once.
void TConvertWizard::CloseOthers(TWizardDlg* dlg) {
    if (FClosing) return;
    FClosing = true;
    // During a run this call comes from inside Execute, so the run is told to stop and RunConvert
    // finishes its clean-up afterwards.
    if (FRunning) FConfig->Stop();
    for (TWizardDlg* d : FDialogList)
        if (d != dlg) d->close();
    FClosing = false;
}

// ---------------------------------------------------------------------------

bool T1To1Wizard::IsUrl() const {
    // Works on both sides of the hand-over in Create: the dialogs are made while the options are
    // still here, the captions after the session has taken them.
    const TConvertTypeOptions& o = FSession ? FSession->GetConvertType() : *FOptions;
    return QString::fromStdString(o.SourceStoreType).compare("Url", Qt::CaseInsensitive) == 0;
}

void T1To1Wizard::CreateSourceDialogs() {
    if (IsUrl()) {
        auto url = std::make_unique<TOpenUrlDlg>();
        url->SourceType = FOptions->SourceType;
        // The typed pointer is taken before AddDialog receives the ownership.
        FUrlDlg = url.get();
        AddDialog(std::move(url));
        FUrlDlg->OnNext = [this](TWizardDlg*) { UrlNext(); };
    }
    FSourceDlg = NewDialog(FOptions->SourceType, "Source");
    // FDestDlg does not exist yet at this point; the handler reads the member when Next is
    // pressed.
    FSourceDlg->OnNext = [this](TWizardDlg*) {
        if (FConfig->SourceSet->ValidateAll()) ShowStep(FDestDlg, FSourceDlg);
    };
    // The front dialog is the URL step when there is one, otherwise the source step.
    FDialogList.front()->HideBackButton();
}

void T1To1Wizard::UrlNext() {
    if (!FUrlDlg->CheckDownloaded()) return;
    ShowStep(FSourceDlg, FUrlDlg);
    // Both the URL and the local copy must match what the session was opened with. An empty
    // FSessionFile means no opened session is being followed.
    if (!FSessionFile.empty() && FUrlDlg->GetUrl() == FSessionUrl && FUrlDlg->GetSaveToFile() == FSessionFile) {
        // The opened session's own workbook, fetched again: the page reads
        // the fresh copy with the session's sheet and header, and the steps
        // after it keep the session's table and field map, as a session of a
        // file keeps them.
        FConfig->SourceSet->LoadSessionOptions();
        return;
    }
    // Another URL or copy is another source: the next steps propose for it.
    FSessionUrl.clear();
    FSessionFile.clear();
    FConfig->SourceSet->SetSourceFile(FUrlDlg->GetSaveToFile());
    // Stored under the parameter name that ShowLoadedSession reads back.
    FSession->GetSourceSet().Source->SetParam("Url", FUrlDlg->GetUrl());
}

// The lines follow the dialogs of CreateSourceDialogs: five steps with a URL, four with a file.
void T1To1Wizard::FillSteps() {
    if (IsUrl()) {
        AddStep("Url", "Open Url");
        AddStep("Source", "Config Source");
    } else {
        AddStep("Source", "Open Source");
    }
    AddStep("Target", "Set Target");
    AddStep("Summary", "Summary");
    AddStep("Convert", "Convert Data");
}

void T1To1Wizard::BindPackages() {
    FPackage->SourceArea->Bind(FSourceDlg);
    FPackage->DestArea->Bind(FDestDlg);
    // The target dialog hosts two parts, the destination and the field map, which is why DestNext
    // validates both.
    FPackage->FieldMap->Bind(FDestDlg);
    FPackage->RowsSelect->Bind(FSummaryDlg);
    FPackage->Misc->Bind(FSummaryDlg);
    FPackage->Preview->Bind(FSummaryDlg);
    FPackage->Execute->Bind(FConvertDlg);
}

// A URL session starts at the download step instead of the summary, so that its workbook can be
// fetched again.
void T1To1Wizard::ShowLoadedSession() {
    if (!IsUrl()) {
        TConvertWizard::ShowLoadedSession();
        return;
    }
    std::string url, file;
    FSession->GetSourceSet().Source->GetParam("Url", url);
    FSession->GetSourceSet().Source->GetParam("DataFile", file);
    FUrlDlg->SetUrl(url);
    FUrlDlg->SetSaveToFile(file);
    // Remembered so that UrlNext can tell this session's own download from a new source.
    FSessionUrl = url;
    FSessionFile = file;
    ShowModal(FUrlDlg);
}

// ---------------------------------------------------------------------------

void TNTo1Wizard::CreateSourceDialogs() {
    // Kept in a member because FillSteps must make the same choice later: the first-file dialog
    // and its caption exist together or not at all.
    FFileSource = TConvertSessionObjectFactory::IsFileSourceType(TConvertTypeOptions::StripSet(FOptions->SourceType));
    FSourceSetDlg = NewDialog(FOptions->SourceType, "SourceSet");
    FSourceSetDlg->OnNext = [this](TWizardDlg*) { SourceSetNext(); };
    if (FFileSource) {
        FFirstFileDlg = NewDialog(FOptions->SourceType, "SourceFirst");
        FFirstFileDlg->OnNext = [this](TWizardDlg*) {
            if (FConfig->SourceSet->ValidateAll()) ShowStep(FDestDlg, FFirstFileDlg);
        };
    }
    FSourceSetDlg->HideBackButton();
}

void TNTo1Wizard::SourceSetNext() {
    auto* set = CheckedCast<TNItemSourceSetController>(FConfig->SourceSet, TSourceSetController::StaticClassName());
    // The choice is stored before it is validated, so a failed check leaves it stored but stays on
    // this step. Item 0 is configured only after the check has passed.
    set->SaveChoice();
    if (!set->ValidateAll()) return;
    FSession->GetSourceSet().ConfigItem(0);
    set->SaveAndNotify();
    // Without a file source there is no first-file dialog, and the wizard goes straight to the
    // target.
    ShowStep(FFirstFileDlg ? FFirstFileDlg : FDestDlg, FSourceSetDlg);
}

void TNTo1Wizard::FillSteps() {
    AddStep("Open Source", "Open Source Set");
    if (FFileSource) AddStep("Source Config", "Config Source");
    AddStep("Target", "Set Target");
    AddStep("Summary", "Summary");
    AddStep("Convert", "Convert Data");
}

void TNTo1Wizard::BindPackages() {
    auto* source = CheckedCast<TNItemSourceSetUIPackage>(FPackage->SourceArea.get(), TPartUIPackage::StaticClassName());
    source->ChoicePackage->Bind(FSourceSetDlg);
    // Needs both the dialog, made only for file sources, and a package for the single item.
    if (FFirstFileDlg && source->ItemSourcePackage) source->ItemSourcePackage->Bind(FFirstFileDlg);
    FPackage->DestArea->Bind(FDestDlg);
    FPackage->FieldMap->Bind(FDestDlg);
    FPackage->RowsSelect->Bind(FSummaryDlg);
    FPackage->Misc->Bind(FSummaryDlg);
    FPackage->Preview->Bind(FSummaryDlg);
    FPackage->Execute->Bind(FConvertDlg);
}

// Runs before the view configuration is made, so the flag is already set when that is built.
void TNTo1Wizard::AfterSessionCreated() { FSession->GetDestSet().Dest->SharedDest = true; }

// ---------------------------------------------------------------------------

namespace {
void InstallPumps() {
    // The run loop and the download let the window's events through (at the
    // engine's 30 ms pump), so Stop and window moves work during a run.
    TIterativeConverter::SetMessagePump([] { QApplication::processEvents(); });
    TFileDownloader::SetMessagePump([] { QApplication::processEvents(); });
}

// A session file that is gone (a stale recent entry) would load as an empty
// session without a word, and go back to the top of the recent list.
void RequireSessionFile(const std::string& fileName) {
    if (!FileExists(fileName)) throw std::runtime_error("Session File: \"" + fileName + "\" not exists.");
}
} // namespace

void Run1To1Wizard(QWidget* parent, const std::string& sourceStoreType,
                   const std::function<void(T1To1Wizard&)>& beforeRun) {
    InstallPumps();
    auto options = TConvertTypeOptions::FromConvertType("ExcelToTable");
    // Set before Create, which decides by it whether the chain starts with a URL step.
    options->SourceStoreType = sourceStoreType;
    T1To1Wizard wizard;
    wizard.Create(std::move(options));
    if (beforeRun) beforeRun(wizard);
    wizard.Run();
    if (parent) {
        parent->raise();
        parent->activateWindow();
    }
}

void Open1To1Session(QWidget* parent, const std::string& fileName, const std::function<void(T1To1Wizard&)>& beforeRun) {
    // Checked before a dialog is built, so a missing file raises without a wizard having been
    // made.
    RequireSessionFile(fileName);
    InstallPumps();
    auto options = TConvertTypeOptions::FromConvertType("ExcelToTable");
    // The store type is read ahead of the session itself, because the dialogs are made in Create
    // and the rest of the file is loaded only afterwards.
    options->LoadSourceStoreType(fileName);
    T1To1Wizard wizard;
    wizard.Create(std::move(options));
    if (beforeRun) beforeRun(wizard);
    wizard.OpenSessionFile(fileName);
    if (parent) {
        parent->raise();
        parent->activateWindow();
    }
}

void RunNTo1Wizard(QWidget* parent, const std::function<void(TNTo1Wizard&)>& beforeRun) {
    InstallPumps();
    TNTo1Wizard wizard;
    wizard.Create(TConvertTypeOptions::FromConvertType("ExcelSetToTable"));
    if (beforeRun) beforeRun(wizard);
    wizard.Run();
    if (parent) {
        parent->raise();
        parent->activateWindow();
    }
}

void OpenNTo1Session(QWidget* parent, const std::string& fileName, const std::function<void(TNTo1Wizard&)>& beforeRun) {
    RequireSessionFile(fileName);
    InstallPumps();
    TNTo1Wizard wizard;
    // The store type is not read ahead here: the N-to-1 dialogs depend on the source type alone.
    wizard.Create(TConvertTypeOptions::FromConvertType("ExcelSetToTable"));
    if (beforeRun) beforeRun(wizard);
    wizard.OpenSessionFile(fileName);
    if (parent) {
        parent->raise();
        parent->activateWindow();
    }
}
