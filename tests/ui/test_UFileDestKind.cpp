// The file and folder destination pages and the source data grid as a build
// that registers them would use them: this test registers a destination type
// "TestFile" (its own export part and page) and a source type "Shown" that
// wraps the spreadsheet source, and reaches every page through the session
// object factory of a session kind of those types. This program's own
// registration is left as it is.
#include "ui/support/UiTestSupport.h"

#include "core/USystemUtil.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UDestSetOptions.h"
#include "engine/UFileDestOptions.h"
#include "engine/UFolderContainOptions.h"
#include "engine/UNItemDestSetOptions.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "sheet/model/UExcelSourceOptions.h"
#include "ui/framework/UFindComponent.h"
#include "ui/wizard/UFileDestController.h"
#include "ui/wizard/UFileDestUIPackage.h"
#include "ui/wizard/UFileViewerForm.h"
#include "ui/wizard/UFolderContainController.h"
#include "ui/wizard/UFolderContainUIPackage.h"
#include "ui/wizard/USetControllers.h"
#include "ui/wizard/UShowDataSource.h"
#include "ui/wizard/UWizardForms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The export part of "TestFile": the kind of file written ("txt", "csv", ...).
class TTestExportOptions : public TFileExportOptions {
    SL2_CLASS(TTestExportOptions)
    void CopySettings(const TFileExportOptions& other) override {
        // The other object must be of this same class. CheckedCast raises an error for any other,
        // so a wrong pairing of options is noticed at once.
        Kind = CheckedCast<const TTestExportOptions>(&other, "TFileExportOptions")->Kind;
    }
    // The writer and file methods do nothing because these tests check names, options and
    // notifications and never run an export.
    void CreateWriter() override {}
    void ConfigWriter() override {}
    // The kind doubles as the extension, so choosing "csv" on the export page turns query.txt into
    // query.csv.
    std::string GetExtension() const override { return Kind; }
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool Equals(const TDataConvertModel& other) const override {
        // Unlike the copy above, comparing with another class is allowed and simply gives false.
        auto* o = dynamic_cast<const TTestExportOptions*>(&other);
        return o && o->Kind == Kind;
    }
    // Empty in a new object. The controller below fills it from the text of the combo box.
    std::string Kind;
};

class TTestExportUIPackage : public TPartUIPackage {
    SL2_CLASS(TTestExportUIPackage)
    void Bind(QWidget* form) override { cbbKind = FindControl<QComboBox>(form, "cbbKind"); }
    // Belongs to the bound page, not to the package, and is null until Bind has run.
    QComboBox* cbbKind = nullptr;
};

class TTestExportView : public TDataConvertView {
    SL2_CLASS(TTestExportView)
    explicit TTestExportView(TTestExportUIPackage* p) : P(p) {
        AddControlEvent(P->cbbKind, "OnChange", [this](QObject* s) { DoChange(s); });
    }
    // Not owned. The package has to outlive the view, which is why TDestArea destroys its
    // controller first.
    TTestExportUIPackage* P;
};

// Records what the file and folder pages tell the export page.
class TTestExportController : public TFileExportController {
    SL2_CLASS(TTestExportController)
    void InitUI() override { SetView(std::make_unique<TTestExportView>(CastUIPackage<TTestExportUIPackage>())); }
    void SaveToModel() override {
        // The model must be this export class, since the cast is unchecked. The role table in the
        // factory below is what pairs the two.
        static_cast<TTestExportOptions*>(GetModel())->Kind =
            CastUIPackage<TTestExportUIPackage>()->cbbKind->currentText().toStdString();
    }
    void SetDestFileName(const std::string& fileName) override { DestFileNames.push_back(fileName); }
    void SourceChanged(TSourceOptions* source) override { Sources.push_back(source); }
    // Kept in order of arrival: tests read the last entry for the current name and the whole list
    // to prove that a name was told just once.
    std::vector<std::string> DestFileNames;
    // The addresses are compared and never followed, so a source may be gone by the time the list
    // is read.
    std::vector<TSourceOptions*> Sources;
};

// This program's kinds plus the test-only types: "TestFile" and "Html" write
// files, "Shown" is the spreadsheet source with its sample rows in a grid.
class TTestKindFactory : public TSheetlaneSessionObjectFactory {
    SL2_CLASS(TTestKindFactory)
    TTestKindFactory() {
        // Run from this constructor's body, where virtual calls already reach the
        // RegisterTypeClasses override below. From a base class constructor they would stop at the
        // base version.
        Init();
        RegisterFileDestinationBuilders(this);
        // The current factory is a process-wide pointer to this object. Whoever creates the
        // factory has to set it back to null before the object goes away.
        SetCurrentSessionObjectFactory(this);
    }

protected:
    void RegisterTypeClasses() override {
        // The base call keeps the program's own kinds, which the tests need for the Excel side of
        // names such as "ExcelToTestFile".
        TSheetlaneSessionObjectFactory::RegisterTypeClasses();
        // Each type gets nine roles: three for the single file page, three for the export part and
        // three for the folder page used by set to set sessions. Class names are given without
        // their leading T, so "TestExportOptions" means TTestExportOptions.
        for (const char* type : {"TestFile", "Html"}) {
            RegisterDestClass(type, "DestUIPackage", "FileDestUIPackage");
            RegisterDestClass(type, "DestOptions", "FileDestOptions");
            RegisterDestClass(type, "DestController", "FileDestController");
            RegisterDestClass(type, "FileExportUIPackage", "TestExportUIPackage");
            RegisterDestClass(type, "FileExportOptions", "TestExportOptions");
            RegisterDestClass(type, "FileExportController", "TestExportController");
            RegisterDestClass(type, "DestSetContainUIPackage", "FolderContainUIPackage");
            RegisterDestClass(type, "DestSetContainOptions", "FolderContainOptions");
            RegisterDestClass(type, "DestSetContainController", "FolderContainController");
        }
        RegisterSourceClass("Shown", "SourceUIPackage", "ShowDataSourceUIPackage");
        RegisterSourceClass("Shown", "SourceController", "ShowDataSourceController");
        // The options are the spreadsheet's own, not a wrapper, so the grid page and the page
        // inside it can work on the same object.
        RegisterSourceClass("Shown", "SourceOptions", "ExcelSourceOptions");
        // The wrapped page is looked up under the type's name plus "_Origin". Without these two
        // entries "Shown" would have nothing to wrap.
        RegisterSourceClass("Shown_Origin", "SourceUIPackage", "ExcelSourceUIPackage");
        RegisterSourceClass("Shown_Origin", "SourceController", "ExcelSourceController");
    }
};

void Registered() {
    // Lives as long as the process, so the classes are registered once however many tests call
    // this.
    static bool done = false;
    if (done) return;  // the suite's main registered this program's classes
    RegisterFileDestinationPages();
    TRttiUtil::RegisterRttiClass<TTestExportOptions>();
    TRttiUtil::RegisterRttiClass<TTestExportUIPackage>();
    TRttiUtil::RegisterRttiClass<TTestExportController>();
    done = true;
}

// The destination page of the test kinds: the file or folder controls and the
// export part's kind.
std::unique_ptr<QWidget> DestPage(bool folder) {
    // The layout and the controls are children of this widget, so releasing the page frees them
    // all.
    auto w = std::make_unique<QWidget>();
    auto* l = new QVBoxLayout(w.get());
    auto* e = new QLineEdit(w.get());
    // Object names are how the packages find their controls. The folder page and the file page
    // differ here in this one name.
    e->setObjectName(folder ? "edtDataFolder" : "edtDataFile");
    l->addWidget(e);
    auto* c = new QComboBox(w.get());
    c->setObjectName("cbbEncoding");
    c->addItems({"ANSI", "UTF-8", "Unicode"});
    l->addWidget(c);
    auto* k = new QComboBox(w.get());
    k->setObjectName("cbbKind");
    // Qt selects the first item added to an empty combo box, so a new page starts at "txt", which
    // gives the default name query.txt.
    k->addItems({"txt", "csv", "xml"});
    l->addWidget(k);
    return w;
}

// The destination area of a session kind, bound as the wizard binds it.
struct TDestArea {
    // Declared first and therefore destroyed last, after the objects it created.
    TTestKindFactory Factory;
    std::unique_ptr<TConvertTypeOptions> Type;
    std::unique_ptr<TDestSetOptions> Options;
    std::unique_ptr<QWidget> Page;
    std::unique_ptr<TPartUIPackage> Package;
    std::unique_ptr<TDestSetController> Controller;
    int Changes = 0;

    // prepare runs on the new options before the page is bound (a loaded session).
    explicit TDestArea(const std::string& convertType, std::function<void(TDestSetOptions&)> prepare = {}) {
        // Must come before the factory is asked for anything, as it creates objects from class
        // names that have to be registered by then.
        Registered();
        Type = TConvertTypeOptions::FromConvertType(convertType);
        Options = Factory.NewDestSetOptions(*Type);
        // Options changed here are already in place when the controller first sees them, just as
        // after loading a saved session.
        if (prepare) prepare(*Options);
        Page = DestPage(Type->IsSetToSet());
        Package = CheckedCast<TPartUIPackage>(Factory.NewDestAreaUIPackage(*Type), "TObject");
        Package->Bind(Page.get());
        Controller = CheckedCast<TDestSetController>(Factory.NewDestSetController(*Type), "TObject");
        // Installed before the model and the page are attached, so a change reported while binding
        // would be counted. Tests that expect 0 rely on this.
        Controller->OnChange = [this](QObject*) { ++Changes; };
        // The model goes in before the package, so the controller already has its data when it
        // meets the page.
        Controller->SetModel(Options.get());
        Controller->SetUIPackage(Package.get());
    }
    ~TDestArea() {
        // The controller holds plain pointers to the options and the package, so it goes first,
        // while both still exist.
        Controller.reset();
        SetCurrentSessionObjectFactory(nullptr);
    }
    template <class T>
    T* C(const char* name) { return FindControl<T>(Page.get(), name); }
    TFileDestController* FileDest() { return CheckedCast<TFileDestController>(Controller->ItemDestController, "TDestController"); }
    TFileDestOptions* FileOptions() { return CheckedCast<TFileDestOptions>(Options->Dest.get(), "TDestOptions"); }
    // The export page is the second sub-controller of the file page as well as of the folder page,
    // so one helper serves both.
    TTestExportController* Export(TDataConvertController* parent) {
        return CheckedCast<TTestExportController>(parent->GetSubControllers().at(1), "TDataConvertController");
    }
};

// A file source named by its item (as a text source names its rows).
class TNamedFileSource : public TExcelSourceOptions {
    SL2_CLASS(TNamedFileSource)
    std::string GetItemName() const override { return ItemName; }
};

// The user picks an entry of a drop-down list.
void Pick(QComboBox* c, const char* text) {
    // Setting the index from code doesn't emit activated, which Qt reserves for a choice made by
    // the user. The next line adds it, so handlers that listen to that signal run as well.
    c->setCurrentIndex(c->findText(text));
    emit c->activated(c->currentIndex());
}

std::string Docs(const std::string& name) { return (fs::path(GetDocumentsFolder()) / name).string(); }

TEST(FileDestKind, PagesComeFromTheSessionKindAndStartAtQuery) {
    TDestArea a("ExcelToTestFile");
    EXPECT_STREQ(a.Package->ClassName(), "TFileDestUIPackage");
    TFileDestController* dest = a.FileDest();
    TTestExportController* exp = a.Export(dest);
    // A new destination is named "query" in the Documents folder, quietly.
    EXPECT_EQ(a.C<QLineEdit>("edtDataFile")->text().toStdString(), Docs("query.txt"));
    EXPECT_EQ(a.FileOptions()->GetFileName(), Docs("query.txt"));
    // A list of exactly one name: binding tells the export page the default once, not once for
    // each part that is set up.
    EXPECT_EQ(exp->DestFileNames, std::vector<std::string>{Docs("query.txt")});
    // Filling in the default isn't an edit by the user, so the session must not count as changed.
    EXPECT_EQ(a.Changes, 0);

    // The export page's kind gives the file its extension and filter; saved and told once.
    Pick(a.C<QComboBox>("cbbKind"), "csv");
    EXPECT_EQ(a.C<QLineEdit>("edtDataFile")->text().toStdString(), Docs("query.csv"));
    EXPECT_EQ(dest->FileController().FileView()->Filter(), "CSV file (*.csv)|*.csv");
    EXPECT_EQ(a.FileOptions()->GetFileName(), Docs("query.csv"));
    EXPECT_EQ(static_cast<TTestExportOptions*>(a.FileOptions()->Export.get())->Kind, "csv");
    EXPECT_EQ(exp->DestFileNames.back(), Docs("query.csv"));
    // The new kind alters the export options and the file name, yet it is reported as a single
    // change.
    EXPECT_EQ(a.Changes, 1);

    // Typing a name and choosing an encoding reach the options and the export page.
    a.C<QLineEdit>("edtDataFile")->setText(QString::fromStdString(UiTestRoot() + "/out.csv"));
    Pick(a.C<QComboBox>("cbbEncoding"), "UTF-8");
    EXPECT_EQ(a.FileOptions()->DestFilePart.DestFile, UiTestRoot() + "/out.csv");
    EXPECT_EQ(a.FileOptions()->DestFilePart.Encoding, "UTF-8");
    EXPECT_EQ(exp->DestFileNames.back(), UiTestRoot() + "/out.csv");
    // One change from the kind, one from the typed name and one from the encoding.
    EXPECT_EQ(a.Changes, 3);

    // An empty name is refused when the step is left.
    TFakeServicesScope fake;
    // Validation runs when the step is left, so clearing the box by itself is allowed and the
    // refusal comes from ValidateAll.
    a.C<QLineEdit>("edtDataFile")->clear();
    EXPECT_FALSE(a.Controller->ValidateAll());
    ASSERT_FALSE(fake->CallsOf("MessageBox").empty());
    EXPECT_EQ(fake->CallsOf("MessageBox").back().Text, "Please input data file name.");
}

TEST(FileDestKind, ALoadedSessionKeepsItsFile) {
    TDestArea a("ExcelToTestFile", [](TDestSetOptions& o) {
        auto* f = CheckedCast<TFileDestOptions>(o.Dest.get(), "TDestOptions");
        // Written straight into the options, before any page exists. The default "query" name must
        // not replace it when the page is bound.
        f->DestFilePart.DestFile = "/data/kept.csv";
        f->DestFilePart.Encoding = "Unicode";
    });
    a.Controller->LoadSessionOptions();
    EXPECT_EQ(a.C<QLineEdit>("edtDataFile")->text().toStdString(), "/data/kept.csv");
    EXPECT_EQ(a.C<QComboBox>("cbbEncoding")->currentText(), "Unicode");
    EXPECT_EQ(a.FileOptions()->GetFileName(), "/data/kept.csv");
    // Showing loaded values is no edit, so the counter stays at zero even though several controls
    // were filled.
    EXPECT_EQ(a.Changes, 0);
}

TEST(FileDestKind, SourceNamesTheFileButNeverTheSourceItself) {
    TDestArea a("ExcelToTestFile");
    // Sets the extension for the whole table: each expected name ends in .csv whatever the
    // source's own extension is.
    Pick(a.C<QComboBox>("cbbKind"), "csv");
    TFileDestController* dest = a.FileDest();
    TTestExportController* exp = a.Export(dest);
    TNamedFileSource source;
    struct TCase {
        const char* Name;
        // Names are put in lower case and cleaned for the file system: "Orders*2024" becomes
        // orders_2024, and the quotes of the caption All "Orders" are dropped. In the last row
        // "Report" would give report.csv in the Documents folder, which is the source itself, so
        // _1 is added.
        std::string File, Item, SetType, Caption, Want;
    } cases[] = {
        {"item name", UiTestRoot() + "/in.xlsx", "Orders*2024", "SetType1To1", "", Docs("orders_2024.csv")},
        {"shared by all items: the caption", UiTestRoot() + "/a.xlsx", "a", "SetTypeNTo1", "All \"Orders\"",
         Docs("all orders.csv")},
        {"the source file itself gets _1", Docs("report.csv"), "Report", "SetType1To1", "", Docs("report_1.csv")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        source.FileName = c.File;
        source.ItemName = c.Item;
        source.SetType = c.SetType;
        source.Caption = c.Caption;
        // One source object is reused with new values, so its address stays the same.
        // SourceChanged is what makes the page read them again.
        dest->SetSourceOptions(&source);
        dest->SourceChanged();
        EXPECT_EQ(a.FileOptions()->GetFileName(), c.Want);
        EXPECT_EQ(exp->DestFileNames.back(), c.Want);
        ASSERT_FALSE(exp->Sources.empty());
        EXPECT_EQ(exp->Sources.back(), &source);
    }
}

TEST(FileDestKind, ViewShowsTheWrittenFile) {
    TFakeServicesScope fake;
    {
        // Each area makes its factory the current one and clears that pointer at the end. The
        // blocks keep the two areas from overlapping, or the end of one would unset the factory of
        // the other.
        TDestArea a("ExcelToTestFile");
        // The export kind is still "txt" here, yet the viewer picks its SQL colours, so the file's
        // own name decides and not the export page.
        const std::string file = UiTestRoot() + "/written.sql";
        WriteFileText(file, "insert into t values (1);\n");
        a.C<QLineEdit>("edtDataFile")->setText(QString::fromStdString(file));
        TModalDriver driver;
        QString title, text, colour;
        driver.When("FileViewerForm", [&](QWidget* w) {
            auto* form = static_cast<TFileViewerForm*>(w);
            title = form->windowTitle();
            text = form->edtFileContent->toPlainText();
            colour = form->HighlighterName();
            // Ends the modal viewer and lets View return. Title, text and colours are copied
            // before that.
            form->reject();
        });
        a.Controller->View();
        EXPECT_TRUE(driver.AllDone());
        EXPECT_EQ(title.toStdString(), file);
        EXPECT_EQ(text, "insert into t values (1);\n");
        EXPECT_EQ(colour, "synSQL");
        // A text file is shown inside the program and never handed to the desktop.
        EXPECT_TRUE(fake->Opened.empty());
    }
    {
        // "Html" files open in the desktop's program; when nothing can open
        // one, or it is missing, the user is told which.
        TDestArea a("ExcelToHtml");
        const std::string page = UiTestRoot() + "/page.html";
        WriteFileText(page, "<p>1</p>\n");
        a.C<QLineEdit>("edtDataFile")->setText(QString::fromStdString(page));
        a.Controller->View();
        ASSERT_EQ(fake->Opened.size(), 1u);
        EXPECT_EQ(fake->Opened[0].toStdString(), page);
        EXPECT_TRUE(fake->CallsOf("MessageBox").empty());
        // From here on the fake reports that no program could open the file, while still recording
        // the attempt.
        fake->ShellOpenStatus = 3;
        a.Controller->View();
        ASSERT_EQ(fake->CallsOf("MessageBox").size(), 1u);
        EXPECT_EQ(fake->CallsOf("MessageBox")[0].Text,
                  "There is no application associated with the given filename extension.\n" + page);
        a.C<QLineEdit>("edtDataFile")->setText(QString::fromStdString(page + ".gone"));
        a.Controller->View();
        ASSERT_EQ(fake->CallsOf("MessageBox").size(), 2u);
        EXPECT_EQ(fake->CallsOf("MessageBox")[1].Text, "The specified file was not found.\n" + page + ".gone");
        // Still two, from the two attempts on the existing page. The missing file is noticed
        // before the desktop is asked at all.
        EXPECT_EQ(fake->Opened.size(), 2u);
    }
}

// A page without its required controls and a package of another class are
// refused with the framework's errors.
TEST(FileDestKind, MissingControlsAndWrongPackagesRaise) {
    TTestKindFactory factory;
    Registered();
    QWidget bare;
    for (const char* role : {"file", "folder"}) {
        SCOPED_TRACE(role);
        const bool folder = std::string(role) == "folder";
        auto package = CheckedCast<TPartUIPackage>(
            folder ? factory.NewDestSetContainUIPackage("TestFile") : factory.NewDestUIPackage("TestFile"), "TObject");
        // The empty widget has none of the required controls, and binding has to fail here rather
        // than leave null pointers for later.
        EXPECT_THROW(package->Bind(&bare), std::runtime_error);
        auto controller = CheckedCast<TDataConvertController>(
            folder ? factory.NewDestSetContainController("TestFile") : factory.NewDestController("TestFile"), "TObject");
        TTestExportUIPackage wrong;
        try {
            // A valid package, but of the export page. The controller has to check the class
            // itself, because the parameter type accepts any package.
            controller->SetUIPackage(&wrong);
            // Reached only when nothing was thrown, so a missing error can't pass unnoticed.
            ADD_FAILURE() << "a package of another class was taken";
        } catch (const std::runtime_error& e) {
            // The message names the declared type, the wanted class and the real one, in that
            // order, and the wanted class changes with the role.
            EXPECT_EQ(std::string(e.what()), std::string("Cast Error: TPartUIPackage to ") +
                                                 (folder ? "TFolderContainUIPackage" : "TFileDestUIPackage") +
                                                 ", Real type: TTestExportUIPackage");
        }
    }
    SetCurrentSessionObjectFactory(nullptr);
}

TEST(FolderDestKind, SetToSetSessionsGetTheFolderPage) {
    // "Set" after both type names asks for a set to set session: many items go to many files, so
    // the page offers a folder instead of a file.
    TDestArea a("ExcelSetToTestFileSet");
    EXPECT_STREQ(a.Package->ClassName(), "TNItemDestSetUIPackage");
    // The folder part is the first sub-controller here. The export page sits one level deeper,
    // under the folder part.
    auto* contain = CheckedCast<TFolderContainController>(a.Controller->GetSubControllers().at(0), "TDataConvertController");
    auto* options = CheckedCast<TFolderContainOptions>(static_cast<TNItemDestSetOptions*>(a.Options.get())->Contain.get(),
                                                      "TDestSetContainOptions");
    EXPECT_EQ(a.C<QLineEdit>("edtDataFolder")->text().toStdString(), Docs("export_tables"));
    // The default folder has to exist on disk once the page is bound, not just be named in the
    // box.
    EXPECT_TRUE(fs::is_directory(Docs("export_tables")));

    a.C<QLineEdit>("edtDataFolder")->setText(QString::fromStdString(UiTestRoot() + "/outdir"));
    Pick(a.C<QComboBox>("cbbEncoding"), "UTF-8");
    Pick(a.C<QComboBox>("cbbKind"), "xml");
    EXPECT_EQ(options->Folder.DestFolder, UiTestRoot() + "/outdir");
    EXPECT_EQ(options->Folder.Encoding, "UTF-8");
    EXPECT_EQ(static_cast<TTestExportOptions*>(options->Export.get())->Kind, "xml");
    // One change each for folder, encoding and kind. The default folder filled in at the start
    // adds none.
    EXPECT_EQ(a.Changes, 3);

    TExcelSourceOptions source;
    contain->SourceChanged(&source);
    TTestExportController* exp = a.Export(contain);
    // The folder page passes a new source on to its export page exactly once, and none arrived
    // there while binding.
    ASSERT_EQ(exp->Sources.size(), 1u);
    EXPECT_EQ(exp->Sources[0], &source);

    // Loading shows the saved folder.
    options->Folder.DestFolder = "/data/saved";
    // The options were changed behind the page's back, so the box still shows the earlier folder
    // until this call reads them again.
    a.Controller->LoadSessionOptions();
    EXPECT_EQ(a.C<QLineEdit>("edtDataFolder")->text().toStdString(), "/data/saved");
}

TEST(ShowDataSourceKind, GridFollowsTheWrappedSpreadsheetPage) {
    TFakeServicesScope fake;
    TTestKindFactory factory;
    Registered();
    auto options = factory.NewSourceOptions("Shown");
    auto package = CheckedCast<TShowDataSourceUIPackage>(factory.NewSourceUIPackage("Shown"), "TObject");
    // The package for "Shown" creates the inner one itself, through the "Shown_Origin" entries of
    // the factory.
    EXPECT_STREQ(package->Wrapped->ClassName(), "TExcelSourceUIPackage");
    TOpenExcelDlg form;
    // The spreadsheet form has no grid of its own, so one is added as a child under the name that
    // the package looks for. The form owns it.
    auto* grid = new QTableWidget(&form);
    grid->setObjectName("grdData");
    QFont f = grid->font();
    // Column widths are worked out from the font size, so a fixed size makes the width checked
    // below the same on all machines.
    f.setPointSize(10);
    grid->setFont(f);
    package->Bind(&form);
    EXPECT_EQ(package->grdData, grid);

    auto controller = CheckedCast<TShowDataSourceController>(factory.NewSourceController("Shown"), "TObject");
    EXPECT_STREQ(controller->Wrapped()->ClassName(), "TExcelSourceController");
    int changes = 0;
    controller->OnChange = [&](QObject*) { ++changes; };
    controller->SetModel(options.get());
    controller->SetUIPackage(package.get());
    // Choosing the file is the whole trigger: the wrapped page reads the workbook and the grid is
    // filled from its names and sample rows.
    controller->SetSourceFile(std::string(SL2_SOURCE_DIR) + "/tests/ui/data/nto1/a.xlsx");

    // The sheet's names, then its three rows numbered from 1.
    EXPECT_GE(changes, 1);
    // Five columns are the row number plus the sheet's four names, and the four rows below are the
    // names plus three data rows. Data therefore starts at row 1, column 1.
    ASSERT_EQ(grid->columnCount(), 5);
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(0, 1)->text(), "ID");
    EXPECT_EQ(grid->item(0, 4)->text(), "ORDER_DATE");
    EXPECT_EQ(grid->item(1, 0)->text(), "1");
    EXPECT_EQ(grid->item(3, 0)->text(), "3");
    EXPECT_EQ(grid->item(1, 1)->text(), "1");
    EXPECT_EQ(grid->item(2, 2)->text(), "Customer 2 & Co");
    // "Customer 2 & Co" has 15 characters, which makes it the text that sets the width of this
    // column.
    EXPECT_EQ(grid->columnWidth(2), 150);  // 10 points x 15 characters
    EXPECT_EQ(fake->CallsOf("MessageBox").size(), 0u);

    // Without "grdData" the wrapped page still works and nothing is drawn.
    TOpenExcelDlg plain;
    auto package2 = CheckedCast<TShowDataSourceUIPackage>(factory.NewSourceUIPackage("Shown"), "TObject");
    package2->Bind(&plain);
    // The grid is optional, unlike the required controls of the file and folder pages: its absence
    // gives a null pointer and no error.
    EXPECT_EQ(package2->grdData, nullptr);
    auto options2 = factory.NewSourceOptions("Shown");
    auto controller2 = CheckedCast<TShowDataSourceController>(factory.NewSourceController("Shown"), "TObject");
    controller2->SetModel(options2.get());
    controller2->SetUIPackage(package2.get());
    controller2->SetSourceFile(std::string(SL2_SOURCE_DIR) + "/tests/ui/data/nto1/b.xlsx");
    // With no grid to look at, the names and sample rows stored in the options show that the
    // workbook was read all the same.
    EXPECT_EQ(options2->OriginNames.size(), 4u);
    EXPECT_EQ(options2->SampleRows.size(), 4u);
    // Cleared while the factory still exists, so the current factory never points to a destroyed
    // object.
    SetCurrentSessionObjectFactory(nullptr);
}

} // namespace
