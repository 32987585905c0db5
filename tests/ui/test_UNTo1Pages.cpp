// The N-to-1 wizard's own pages without a database: the folder page's checks
// and preview, the first workbook shown on the first-file page, the per-item
// progress and grid outputers, the forms' control tables and keyboard, and
// the errors of the set-to-set classes that this program does not provide.
#include "ui/support/UiTestSupport.h"

#include "app/UStartup.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UFolderChoiceOptions.h"
#include "engine/UNItemSourceSetOptions.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UFormDump.h"
#include "ui/wizard/UConvertUIPackage.h"
#include "ui/wizard/UFolderChoicePage.h"
#include "ui/wizard/UGridBatchOutputer.h"
#include "ui/wizard/UItemMap.h"
#include "ui/wizard/UNItemConvertExecute.h"
#include "ui/wizard/UOpenFolderDlg.h"
#include "ui/wizard/UOutputAllDlg.h"
#include "ui/wizard/UProgressBatchOutputer.h"
#include "ui/wizard/UProgressConvertOutputer.h"
#include "ui/wizard/USetControllers.h"
#include "ui/wizard/UWizardForms.h"
#include "ui/wizard/UWizardObjects.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

void Registered() {
    static bool done = false;
    if (!done) RegisterStartupClasses();
    done = true;
}

std::string NewDir(const std::string& name) {
    static int n = 0;
    const std::string dir = UiTestRoot() + "/nto1-" + name + "-" + std::to_string(++n);
    fs::create_directories(dir);
    return dir;
}

void CopySamples(const std::string& to) {
    for (const char* f : {"a.xlsx", "b.xlsx", "c.xlsx", "notes.txt"})
        fs::copy_file(std::string(SL2_SOURCE_DIR) + "/tests/ui/data/nto1/" + f, to + "/" + f);
}

std::string LastMessage(TRecordingServices& fake) {
    auto calls = fake.CallsOf("MessageBox");
    return calls.empty() ? std::string() : calls.back().Text;
}

std::unique_ptr<TOpenFolderDlg> FactoryFolderDlg(TConvertSessionObjectFactory& f) {
    auto holder = CheckedCast<TDialogHolder>(f.NewDialog("ExcelSet", "SourceSet"), "TObject");
    std::unique_ptr<TOpenFolderDlg> dlg(qobject_cast<TOpenFolderDlg*>(holder->Dialog.release()));
    return dlg;
}

// The source set of a new N-to-1 session on its two steps, as the wizard binds them.
struct TSourceSetPages {
    TSheetlaneSessionObjectFactory Factory;
    std::unique_ptr<TNItemSourceSetOptions> Options;
    std::unique_ptr<TOpenFolderDlg> FolderDlg;
    std::unique_ptr<TOpenExcelDlg> FirstDlg;
    std::unique_ptr<TNItemSourceSetUIPackage> Package;
    std::unique_ptr<TNItemSourceSetController> Controller;
    int Changes = 0;

    TSourceSetPages() {
        Registered();
        SetCurrentSessionObjectFactory(&Factory);
        Options = std::make_unique<TNItemSourceSetOptions>(Factory, "Excel", "SetTypeNTo1");
        FolderDlg = FactoryFolderDlg(Factory);
        FirstDlg = std::make_unique<TOpenExcelDlg>();
        Package = std::make_unique<TNItemSourceSetUIPackage>("Excel", "SetTypeNTo1");
        Package->ChoicePackage->Bind(FolderDlg.get());
        Package->ItemSourcePackage->Bind(FirstDlg.get());
        Controller = std::make_unique<TNItemSourceSetController>("Excel", "SetTypeNTo1");
        Controller->OnChange = [this](QObject*) { ++Changes; };
        Controller->SetModel(Options.get());
        Controller->SetUIPackage(Package.get());
    }
    ~TSourceSetPages() {
        Controller.reset();
        SetCurrentSessionObjectFactory(nullptr);
    }
    template <class T>
    T* F(const char* name) { return FindControl<T>(FolderDlg.get(), name); }
    TFolderChoiceView* View() { return static_cast<TFolderChoiceView*>(Controller->ChoiceController()->GetView()); }
};

// The folder page's checks, each with its message and the control it focuses;
// a folder without a matching file is refused the same way after its preview.
TEST(FolderPage, RefusesEachIncompleteInputWithItsMessageAndFocus) {
    TFakeServicesScope fake;
    const std::string data = NewDir("data");
    CopySamples(data);
    const std::string empty = NewDir("empty");
    TSourceSetPages p;
    p.FolderDlg->show();
    QApplication::setActiveWindow(p.FolderDlg.get());
    struct TCase {
        const char* Name;
        std::string Folder, Filter;
        bool Move;
        std::string MoveTo;
        std::string Message;
        const char* Focus;
    } cases[] = {
        {"no folder", "", "*.xlsx", false, "", "Please select data folder.", "edtDataFolder"},
        {"move, no folder to move to", data, "*.xlsx", true, "", "Please select Move To Folder.", "edtMoveToFolder"},
        {"move to a missing folder", data, "*.xlsx", true, data + "/gone",
         "The Move To Folder \"" + data + "/gone\" not exists.", "edtMoveToFolder"},
        {"move into the data folder", data, "*.xlsx", true, data, "The Move To Folder can not same to Data Folder.",
         "edtMoveToFolder"},
        {"no matching file", empty, "*.xls", false, "", "No *.xls file in this folder.", "edtDataFolder"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        p.F<QLineEdit>("edtDataFolder")->setText(QString::fromStdString(c.Folder));
        p.F<QComboBox>("cbbFilter")->setEditText(QString::fromStdString(c.Filter));
        p.F<QCheckBox>("chkMoveFiles")->setChecked(c.Move);
        p.F<QLineEdit>("edtMoveToFolder")->setText(QString::fromStdString(c.MoveTo));
        p.F<QPushButton>("btnCancel")->setFocus();
        const size_t before = fake->CallsOf("MessageBox").size();
        EXPECT_FALSE(p.Controller->ValidateAll());
        EXPECT_EQ(fake->CallsOf("MessageBox").size(), before + 1);
        EXPECT_EQ(LastMessage(*fake), c.Message);
        EXPECT_EQ(QApplication::focusWidget(), p.F<QWidget>(c.Focus));
    }
    // Complete: valid, and the preview ran on the way.
    p.F<QCheckBox>("chkMoveFiles")->setChecked(false);
    p.F<QLineEdit>("edtDataFolder")->setText(QString::fromStdString(data));
    p.F<QComboBox>("cbbFilter")->setEditText("*.xlsx");
    EXPECT_TRUE(p.Controller->ValidateAll());
    EXPECT_EQ(p.F<QLabel>("lblFileCount")->text(), "Files : 3");
}

// Preview counts the folder's files and names the first; a change of folder,
// mask (typed) or subfolder box makes the count stale and shows the hint;
// another folder's preview loads its first workbook, and only that one, into
// the first-file page, whose file edit is disabled.
TEST(FolderPage, PreviewCountsAndLoadsTheFirstWorkbookOfAnotherFolder) {
    TFakeServicesScope fake;
    const std::string data = NewDir("data");
    CopySamples(data);
    const std::string other = NewDir("other");
    fs::copy_file(data + "/c.xlsx", other + "/z.xlsx");
    fs::copy_file(data + "/b.xlsx", other + "/y.xlsx");
    TSourceSetPages p;
    p.FolderDlg->show();
    auto* count = p.F<QLabel>("lblFileCount");
    auto* first = p.F<QLabel>("lblFirstFile");
    auto* hint = p.F<QWidget>("hintPreview");
    auto* file = FindControl<QLineEdit>(p.FirstDlg.get(), "edtDataFile");
    EXPECT_FALSE(file->isEnabled());

    p.F<QLineEdit>("edtDataFolder")->setText(QString::fromStdString(data));
    EXPECT_EQ(BalloonHintText(hint), "Click \"Preview\" button to see the chanage");
    p.F<QComboBox>("cbbFilter")->setEditText("*.xlsx"); // typed, not picked
    EXPECT_EQ(count->text(), "Files :");
    QTest::mouseClick(p.F<QPushButton>("btnPreview"), Qt::LeftButton);
    EXPECT_EQ(count->text(), "Files : 3");
    EXPECT_EQ(first->text().toStdString(), "First File : " + data + "/a.xlsx");
    EXPECT_EQ(BalloonHintText(hint), "");
    EXPECT_EQ(file->text().toStdString(), data + "/a.xlsx");
    EXPECT_EQ(FindControl<QComboBox>(p.FirstDlg.get(), "cbbSheet")->currentText(), "Data");
    EXPECT_EQ(p.Options->Choice->GetFirstItem(), data + "/a.xlsx");
    const int changes = p.Changes;
    EXPECT_GT(changes, 0);

    // A changed folder: the count is reset and the hint shows; nothing is saved yet.
    p.F<QLineEdit>("edtDataFolder")->setText(QString::fromStdString(other));
    EXPECT_EQ(count->text(), "Files :");
    EXPECT_EQ(first->text(), "First File :");
    EXPECT_EQ(BalloonHintText(hint), "Click \"Preview\" button to see the chanage");
    EXPECT_EQ(p.Changes, changes);
    EXPECT_EQ(file->text().toStdString(), data + "/a.xlsx");
    p.F<QCheckBox>("chkRecursive")->click();
    EXPECT_EQ(count->text(), "Files :");
    p.F<QCheckBox>("chkRecursive")->click();

    QTest::mouseClick(p.F<QPushButton>("btnPreview"), Qt::LeftButton);
    EXPECT_EQ(count->text(), "Files : 2");
    EXPECT_EQ(file->text().toStdString(), other + "/y.xlsx");
    EXPECT_GT(p.Changes, changes);
    EXPECT_TRUE(fake->CallsOf("MessageBox").empty());
}

// A count shown follows the move option and the folder to move to at once,
// as the run will take the files: a folder to move to inside the data folder
// is not counted. A folder not yet previewed is not counted by them.
TEST(FolderPage, CountFollowsTheMoveOptionAndFolder) {
    TFakeServicesScope fake;
    const std::string data = NewDir("data");
    CopySamples(data);
    fs::create_directories(data + "/done");
    fs::copy_file(data + "/a.xlsx", data + "/done/d.xlsx");
    const std::string elsewhere = NewDir("elsewhere");
    TSourceSetPages p;
    auto* count = p.F<QLabel>("lblFileCount");
    auto* move = p.F<QCheckBox>("chkMoveFiles");
    auto* moveTo = p.F<QLineEdit>("edtMoveToFolder");
    p.F<QLineEdit>("edtDataFolder")->setText(QString::fromStdString(data));
    p.F<QComboBox>("cbbFilter")->setEditText("*.xlsx");
    p.F<QCheckBox>("chkRecursive")->click();
    moveTo->setText(QString::fromStdString(data + "/done"));
    EXPECT_EQ(count->text(), "Files :");
    QTest::mouseClick(p.F<QPushButton>("btnPreview"), Qt::LeftButton);
    EXPECT_EQ(count->text(), "Files : 4");
    struct {
        bool Move;
        std::string MoveTo;
        const char* Count;
    } steps[] = {
        {true, data + "/done", "Files : 3"},
        {true, elsewhere, "Files : 4"},
        {true, data + "/done", "Files : 3"},
        {false, data + "/done", "Files : 4"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.MoveTo + (step.Move ? " (move)" : ""));
        move->setChecked(step.Move);
        moveTo->setText(QString::fromStdString(step.MoveTo));
        EXPECT_EQ(count->text(), step.Count);
    }
    // Another folder: stale until Preview, whatever the move box does.
    p.F<QLineEdit>("edtDataFolder")->setText(QString::fromStdString(elsewhere));
    move->setChecked(true);
    EXPECT_EQ(count->text(), "Files :");
    EXPECT_TRUE(fake->CallsOf("MessageBox").empty());
}

// A folder of 10,000 files: Preview counts them all and loads only the first
// workbook (bench_folderpreview measures how long that takes).
TEST(FolderPage, PreviewOfTenThousandFilesShowsTheCount) {
    TFakeServicesScope fake;
    const std::string big = NewDir("big");
    fs::copy_file(std::string(SL2_SOURCE_DIR) + "/tests/ui/data/nto1/a.xlsx", big + "/f00000.xlsx");
    for (int i = 1; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%05d.xlsx", i);
        std::ofstream(big + name) << "x";
    }
    TSourceSetPages p;
    p.F<QLineEdit>("edtDataFolder")->setText(QString::fromStdString(big));
    p.F<QComboBox>("cbbFilter")->setEditText("*.xlsx");
    QTest::mouseClick(p.F<QPushButton>("btnPreview"), Qt::LeftButton);
    EXPECT_EQ(p.F<QLabel>("lblFileCount")->text(), "Files : 10000");
    EXPECT_EQ(FindControl<QLineEdit>(p.FirstDlg.get(), "edtDataFile")->text().toStdString(), big + "/f00000.xlsx");
    EXPECT_TRUE(fake->CallsOf("MessageBox").empty());
}

// A loaded part shows on the page without a change notice; the saved page
// gives the part back, the two file-name boxes and the move box included.
TEST(FolderPage, LoadsAndSavesThePart) {
    TFakeServicesScope fake;
    const std::string data = NewDir("data");
    CopySamples(data);
    const std::string done = NewDir("done");
    TSourceSetPages p;
    auto& choice = static_cast<TFolderChoiceOptions&>(*p.Options->Choice);
    choice.DataFolder = data;
    choice.Filter = "*.xlsx";
    choice.MoveFiles = true;
    choice.MoveToFolder = done;
    choice.FileNameAsColumn = true;
    choice.WithoutExt = true;
    choice.AfterLoad();
    p.Controller->ChoiceController()->LoadSessionOptions();
    EXPECT_EQ(p.Changes, 0);
    EXPECT_EQ(p.F<QLabel>("lblFileCount")->text(), "Files : 3");
    EXPECT_EQ(p.F<QLabel>("lblFirstFile")->text().toStdString(), data + "/a.xlsx");
    EXPECT_TRUE(p.F<QLineEdit>("edtMoveToFolder")->isEnabled());
    EXPECT_TRUE(p.F<QCheckBox>("chkWithoutExt")->isEnabled());
    EXPECT_EQ(p.F<QComboBox>("cbbFilter")->currentText(), "*.xlsx");

    TFolderChoiceOptions saved;
    p.Controller->ChoiceController()->SetModel(&saved);
    p.Controller->ChoiceController()->SaveToModel();
    EXPECT_EQ(saved.DataFolder, data);
    EXPECT_EQ(saved.Filter, "*.xlsx");
    EXPECT_TRUE(saved.MoveFiles && saved.FileNameAsColumn && saved.WithoutExt);
    EXPECT_EQ(saved.MoveToFolder, done);
    EXPECT_TRUE(fake->CallsOf("MessageBox").empty());
}

// The folder edits browse with the services' folder dialog; the filters come
// from the factory's list, the first selected.
TEST(FolderPage, FolderEditsBrowseAndTheFiltersComeFromTheFactory) {
    TFakeServicesScope fake;
    TSheetlaneSessionObjectFactory factory;
    Registered();
    auto dlg = FactoryFolderDlg(factory);
    auto* filter = FindControl<QComboBox>(dlg.get(), "cbbFilter");
    QStringList items;
    for (int i = 0; i < filter->count(); ++i) items << filter->itemText(i);
    EXPECT_EQ(items, QStringList({"*.xls", "*.xlsx", "*.xlsb", "*.xlsm", "*.*"}));
    EXPECT_EQ(filter->currentText(), "*.xls");
    EXPECT_TRUE(filter->isEditable());
    fake->TextAnswers.push_back("/tmp/picked");
    ClickButton(dlg.get(), "btnBrowseDataFolder");
    EXPECT_EQ(FindControl<QLineEdit>(dlg.get(), "edtDataFolder")->text(), "/tmp/picked");
    EXPECT_EQ(fake->CallsOf("FolderName").size(), 1u);
    EXPECT_FALSE(FindControl<QPushButton>(dlg.get(), "btnBrowseMoveToFolder")->isEnabled());
    EXPECT_EQ(SplitFilterList("a;\"b;c\";d"), (std::vector<std::string>{"a", "b;c", "d"}));
}

// ---------------------------------------------------------------------------

// The executor's calls for three items, one of each status.
void RunItems(TBatchOutputer& o, const std::vector<std::pair<std::string, std::string>>& items) {
    o.Reset();
    o.SetItemCount(static_cast<int64_t>(items.size()));
    int64_t total = 0;
    for (const auto& [name, status] : items) {
        o.BeginItem(name);
        o.SetItemStatus(status);
        if (status != "Failed") {
            o.SetItemRows(4);
            total += 4;
        }
        o.SetItemDest("ORDERS");
    }
    o.Finish(total);
}

// On the convert form without "grdTables" the items are counted in "files" on
// "pbBatch": "Success" and "Partly" count, "Failed" does not; the total at the end.
TEST(BatchOutput, ProgressCountsDoneFilesAndTheTotal) {
    Registered();
    TSheetlaneSessionObjectFactory factory;
    SetCurrentSessionObjectFactory(&factory);
    TOutputAllDlg dlg;
    TNItemConvertExecuteUIPackage package;
    package.Bind(&dlg);
    EXPECT_FALSE(package.UsesGrid);
    TNItemConvertSessionExecuteController controller;
    controller.SetUIPackage(&package);
    auto* progress = dynamic_cast<TProgressBatchOutputer*>(controller.BatchOutputer());
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetMonitor().Unit, "files");
    RunItems(*progress, {{"a.xlsx", "Success"}, {"b.xlsx", "Failed"}, {"c.xlsx", "Partly"}});
    EXPECT_EQ(progress->Done, 2);
    EXPECT_EQ(FindControl<QProgressBar>(&dlg, "pbBatch")->value(), 2);
    EXPECT_EQ(FindControl<QProgressBar>(&dlg, "pbBatch")->maximum(), 3);
    const QString message = FindControl<QLabel>(&dlg, "lblBatchMessage")->text();
    EXPECT_TRUE(message.startsWith("2 files / 3 files    Elapsed: ")) << message.toStdString();
    EXPECT_TRUE(message.endsWith("    Total Records: 8")) << message.toStdString();
    EXPECT_EQ(FindControl<QLabel>(&dlg, "lblBatchPercent")->text(), "67 %");
    SetCurrentSessionObjectFactory(nullptr);
}

// On a form with "grdTables": one row per item found by name (exact first,
// then ignoring case), an unknown item writes nothing, and the status cells
// are painted red, purple, green and olive.
TEST(BatchOutput, GridWritesFoundRowsAndColoursTheStatus) {
    QWidget form;
    form.setObjectName("GridForm");
    auto* grid = new QTableWidget(4, 6, &form);
    grid->setObjectName("grdTables");
    grid->resize(600, 200);
    const char* names[] = {"a.xlsx", "B.XLSX", "c.xlsx", "d.xlsx"};
    for (int r = 0; r < 4; ++r) grid->setItem(r, 1, new QTableWidgetItem(names[r]));
    grid->setItem(3, 4, new QTableWidgetItem("old"));
    TGridBatchOutputUIPackage package;
    package.Bind(&form);
    TGridBatchOutputer out(1, 4, 5, 2);
    out.BindGrid(package.grdTables);
    out.Reset();
    EXPECT_EQ(grid->item(3, 4)->text(), "");
    struct TRow {
        const char* Item;
        const char* Status;
        int Row;
    } rows[] = {{"a.xlsx", "Failed", 0}, {"b.xlsx", "Partly", 1}, {"c.xlsx", "Success", 2}, {"zz.xlsx", "Success", -1}};
    for (const TRow& r : rows) {
        out.BeginItem(r.Item);
        EXPECT_EQ(out.Row, r.Row) << r.Item;
        out.SetItemStatus(r.Status);
        out.SetItemRows(7);
        out.SetItemDest("T_" + std::string(r.Item));
    }
    // The unknown item wrote over no other item's row.
    EXPECT_EQ(grid->item(2, 4)->text(), "Success");
    EXPECT_EQ(grid->item(2, 2)->text(), "T_c.xlsx");
    EXPECT_EQ(grid->item(3, 4) ? grid->item(3, 4)->text() : QString(), "");
    EXPECT_EQ(grid->item(3, 2), nullptr);
    EXPECT_EQ(grid->item(1, 5)->text(), "7");

    form.show();
    const QImage shot = grid->viewport()->grab().toImage();
    auto colour = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 4));
        return shot.pixelColor(cell.topLeft() + QPoint(2, 2)).toRgb();
    };
    EXPECT_EQ(colour(0), QColor(255, 0, 0));
    EXPECT_EQ(colour(1), QColor(128, 0, 128));
    EXPECT_EQ(colour(2), QColor(0, 128, 0));
    EXPECT_EQ(colour(3), QColor(128, 128, 0)); // empty text: olive
}

// ---------------------------------------------------------------------------

// The set-to-set classes exist by name, but no factory of this program gives
// the item map its three sub-controllers; a batch package over a one-item
// execute package is refused with the full cast text.
TEST(SetToSet, ItemMapControllerRaisesTheFactoryErrorAndTheBatchPackageTheCastError) {
    Registered();
    TSheetlaneSessionObjectFactory factory;
    SetCurrentSessionObjectFactory(&factory);
    try {
        TConvertSessionObjectFactory::Build("TNToNItemMapController", {{"ExcelSetToTableSet", "ExcelSet", "TableSet"}, {}});
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Abstract Error: TConvertSessionObjectFactory.NewItemMapSourceController is not provided "
                               "by this program");
    }
    // An execute package of the one-item kind where the set kind belongs.
    TConvertSessionObjectFactory::RegisterBuilder("TNItemConvertExecuteUIPackage", [](const TBuildArgs&) -> std::unique_ptr<TObject> {
        return std::make_unique<TConvertExecuteUIPackage>();
    });
    auto setOptions = TConvertTypeOptions::FromConvertType("ExcelSetToTable");
    try {
        TBatchConvertUIPackage package(*setOptions);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cast Error: TPartUIPackage to TNItemConvertExecuteUIPackage, Real type: "
                               "TConvertExecuteUIPackage");
    }
    RegisterWizardClasses(); // the real builders again
    SetCurrentSessionObjectFactory(nullptr);
}

// ---------------------------------------------------------------------------

struct TFormCase {
    const char* Class;
    std::function<std::unique_ptr<QWidget>()> Make;
};

QJsonObject ByName(QJsonObject dump) {
    QJsonObject objects;
    for (const QJsonValue& v : dump["objects"].toArray()) objects[v.toObject()["name"].toString()] = v;
    dump["objects"] = objects;
    return dump;
}

// The dumps of the two step forms equal the committed transcriptions of their
// control tables (captions, items, the disabled move-to folder and extension box).
TEST(SetForms, DumpEqualsTheCommittedControlTable) {
    Registered();
    TSheetlaneSessionObjectFactory factory;
    std::vector<TFormCase> forms = {
        {"TOpenFolderDlg", [&] { return std::unique_ptr<QWidget>(FactoryFolderDlg(factory).release()); }},
        {"TOutputAllDlg", [] { return std::make_unique<TOutputAllDlg>(); }},
    };
    for (const TFormCase& f : forms) {
        const std::string file = std::string(SL2_SOURCE_DIR) + "/tests/ui/data/forms/" + (f.Class + 1) + ".json";
        SCOPED_TRACE(file);
        std::unique_ptr<QWidget> form = f.Make();
        EXPECT_STREQ(form->metaObject()->className(), f.Class);
        EXPECT_EQ(DuplicateComponentNames(form.get()), QStringList());
        form->show();
        if (std::getenv("SL2_WRITE_FORMS")) WriteFileText(file, DumpFormText(form.get()).toStdString());
        EXPECT_EQ(ByName(DumpForm(form.get())), ByName(ReadJsonFile(file))) << DumpFormText(form.get()).toStdString();
    }
}

// Keyboard: Tab follows the layout, Enter means Next, Esc means Cancel.
TEST(SetForms, TabFollowsTheLayoutEnterIsNextEscIsCancel) {
    Registered();
    TSheetlaneSessionObjectFactory factory;
    auto dlg = FactoryFolderDlg(factory);
    // As the folder page enables them with their boxes.
    FindControl<QCheckBox>(dlg.get(), "chkMoveFiles")->setChecked(true);
    FindControl<QLineEdit>(dlg.get(), "edtMoveToFolder")->setEnabled(true);
    FindControl<QCheckBox>(dlg.get(), "chkWithoutExt")->setEnabled(true);
    int next = 0, closed = 0;
    dlg->OnNext = [&](TWizardDlg*) { ++next; };
    dlg->OnWizardClose = [&](TWizardDlg*, TCloseAction&) { ++closed; };
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    auto* start = FindControl<QLineEdit>(dlg.get(), "edtDataFolder");
    start->setFocus();
    QStringList order;
    for (int i = 0; i < 12; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order.join(" "), QStringList({"edtDataFolder", "btnBrowseDataFolder", "cbbFilter", "chkRecursive", "btnPreview",
                                  "chkMoveFiles", "edtMoveToFolder", "btnBrowseMoveToFolder", "chkFileNameAsColumn",
                                  "chkWithoutExt", "btnNext", "btnCancel"}).join(" "));
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_EQ(next, 1);
    QTest::keyClick(start, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

} // namespace
