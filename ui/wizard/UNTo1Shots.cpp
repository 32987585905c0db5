/*
 * Registers three form shots of the N-to-1 wizard and builds the state each one shows. The first
 * two come from TPages, which sets up a real session with source options, both dialogs and their
 * controller, then clicks Preview on the sample folder. Take releases the wanted dialog and makes
 * the pages its child, so that destroying the form ends the session too. The convert step has no
 * session behind it: its lambda feeds fixed figures to a progress outputer and to the form's
 * controls.
 */
#include "ui/wizard/UNTo1Shots.h"

#include "app/UStartup.h"
#include "engine/UNItemSourceSetOptions.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UFormShots.h"
#include "ui/wizard/UFolderChoicePage.h"
#include "ui/wizard/UOpenFolderDlg.h"
#include "ui/wizard/UOutputAllDlg.h"
#include "ui/wizard/UProgressBatchOutputer.h"
#include "ui/wizard/USetControllers.h"
#include "ui/wizard/UWizardObjects.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>

namespace {

// One line per step. The number passed to SetSteps beside it counts from 0: 0 is Open Source, 1
// Source Config and 4 Convert.
const char* const Steps =
    "Open Source=Open Source Set\nSource Config=Config Source\nTarget=Set Target\nSummary=Summary\nConvert=Convert Data\n";

// The sample folder of three workbooks and a text file (tests/ui/data/nto1).
std::string SampleFolder() { return std::filesystem::absolute("tests/ui/data/nto1").string(); }

// The real folder and first-file pages of a new session, kept alive by the
// form that is shown.
struct TPages : QObject {
    // Members are destroyed in reverse order, so the package goes before the dialogs still owned
    // here, then the options, and the factory last. Keep the factory first when adding members.
    TSheetlaneSessionObjectFactory Factory;
    std::unique_ptr<TNItemSourceSetOptions> Options;
    std::unique_ptr<TOpenFolderDlg> FolderDlg;
    std::unique_ptr<TOpenExcelDlg> FirstDlg;
    std::unique_ptr<TNItemSourceSetUIPackage> Package;
    std::unique_ptr<TNItemSourceSetController> Controller;
    TPages() {
        // Static because each shot makes its own TPages, while the startup classes are to be
        // registered from here just once per process.
        static bool registered = false;
        if (!registered) RegisterStartupClasses();
        registered = true;
        // The current factory is a global that other classes read without being passed it, so it
        // is set before the options and pages are built.
        SetCurrentSessionObjectFactory(&Factory);
        Options = std::make_unique<TNItemSourceSetOptions>(Factory, "Excel", "SetTypeNTo1");
        auto holder = CheckedCast<TDialogHolder>(Factory.NewDialog("ExcelSet", "SourceSet"), "TObject");
        // The holder is a local, so its dialog is released into FolderDlg, which owns it from here
        // on.
        FolderDlg.reset(qobject_cast<TOpenFolderDlg*>(holder->Dialog.release()));
        FirstDlg = std::make_unique<TOpenExcelDlg>();
        FolderDlg->SetSteps(Steps, 0);
        FirstDlg->SetSteps(Steps, 1);
        Package = std::make_unique<TNItemSourceSetUIPackage>("Excel", "SetTypeNTo1");
        // The two halves of the package bind to different dialogs, because the folder and the
        // first file are separate steps. Both are bound before the controller gets the package.
        Package->ChoicePackage->Bind(FolderDlg.get());
        Package->ItemSourcePackage->Bind(FirstDlg.get());
        Controller = std::make_unique<TNItemSourceSetController>("Excel", "SetTypeNTo1");
        Controller->SetModel(Options.get());
        Controller->SetUIPackage(Package.get());
        // Stands in for a user: folder and filter are filled in before the click, so that Preview
        // finds them set. "*.xlsx" doesn't match the text file in the sample folder.
        FindControl<QLineEdit>(FolderDlg.get(), "edtDataFolder")->setText(QString::fromStdString(SampleFolder()));
        FindControl<QComboBox>(FolderDlg.get(), "cbbFilter")->setEditText("*.xlsx");
        FindControl<QPushButton>(FolderDlg.get(), "btnPreview")->click();
    }
    ~TPages() override {
        // Goes first, while the model and the package it was given still exist.
        Controller.reset();
        // Clears the global only if it still points to this object's factory. A second TPages may
        // have made its own factory current in the meantime, and that one must stay.
        if (CurrentSessionObjectFactory() == &Factory) SetCurrentSessionObjectFactory(nullptr);
    }
};

// The shown form owns the pages; the other dialog goes with them.
template <class Dlg>
std::unique_ptr<QWidget> Take(std::unique_ptr<Dlg> TPages::*which) {
    // The member pointer picks the dialog to show. It has to be released from its unique_ptr,
    // since the form will delete the pages as its child and would otherwise be deleted by them a
    // second time.
    auto* pages = new TPages;
    std::unique_ptr<QWidget> form((pages->*which).release());
    pages->setParent(form.get());
    return form;
}

} // namespace

// Registering builds nothing: the session and the dialogs are made when a lambda is called.
void RegisterNTo1FormShots() {
    RegisterFormShot({"wizard", "OpenFolderDlg", [] { return Take(&TPages::FolderDlg); }});
    RegisterFormShot({"wizard", "OpenExcelDlg-first-file", [] { return Take(&TPages::FirstDlg); }});
    RegisterFormShot({"wizard", "OutputAllDlg", [] {
                          auto dlg = std::make_unique<TOutputAllDlg>();
                          dlg->SetSteps(Steps, 4);
                          const std::string folder = SampleFolder();
                          // Local to the lambda; the bar and labels keep what it wrote after it is
                          // gone.
                          TProgressBatchOutputer items;
                          items.BindControls(FindControl<QProgressBar>(dlg.get(), "pbBatch"),
                                             FindControl<QLabel>(dlg.get(), "lblBatchMessage"), "files",
                                             FindControl<QLabel>(dlg.get(), "lblBatchPercent"),
                                             FindControl<QLabel>(dlg.get(), "lblBatchNotify"));
                          // Zeroes the count of finished items and takes the start time, so it
                          // comes before the first item.
                          items.Reset();
                          items.SetItemCount(3);
                          auto* memo = FindControl<QPlainTextEdit>(dlg.get(), "memOutput");
                          memo->appendPlainText("Converting...");
                          int rows[] = {3, 4, 5};
                          const char* names[] = {"a.xlsx", "b.xlsx", "c.xlsx"};
                          for (int i = 0; i < 3; ++i) {
                              // The order within an item matters for the display: the status
                              // raises the count, but the bar moves only once the destination is
                              // known. It therefore advances at SetItemDest, to 1, 2 and 3 of 3.
                              items.BeginItem(names[i]);
                              items.SetItemStatus("Success");
                              items.SetItemRows(rows[i]);
                              items.SetItemDest("SALES.ORDERS");
                              memo->appendPlainText(QString::fromStdString(
                                  std::to_string(rows[i]) + " records,    Elapsed: 00:00:00.    From File: " + folder +
                                  "/" + names[i] + " Sheet Data,    To Table: SALES.ORDERS.    "));
                          }
                          // 12 is the sum of the three row counts, 3 + 4 + 5.
                          items.Finish(12);
                          auto* bar = FindControl<QProgressBar>(dlg.get(), "pbConvert");
                          // The lower bar belongs to one item, so it shows the 5 records of the
                          // last file, c.xlsx, not the total of 12.
                          bar->setMaximum(5);
                          bar->setValue(5);
                          FindControl<QLabel>(dlg.get(), "lblPercent")->setText("100 %");
                          FindControl<QLabel>(dlg.get(), "lblMessage")
                              ->setText(QString::fromStdString("5 records,    Elapsed: 00:00:00.    From File: " + folder +
                                                               "/c.xlsx Sheet Data,    To Table: SALES.ORDERS.    "));
                          dlg->AfterConvert();
                          return std::unique_ptr<QWidget>(std::move(dlg));
                      }});
}
