// The file and folder destination pages that session kinds writing files
// register (through a test-only form carrying the pages' named controls),
// and the file viewer's choice of colouring.
#include "ui/support/UiTestSupport.h"

#include "core/USystemUtil.h"
#include "engine/UDestFileOptions.h"
#include "engine/UDestFolderOptions.h"
#include "ui/wizard/UFileDestPages.h"
#include "ui/wizard/UFileViewerForm.h"
#include "ui/wizard/UShowDataSource.h"
#include "engine/USourceOptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// The page of a test-only file destination type: its named controls.
std::unique_ptr<QWidget> DestPage(bool withFile, bool withFolder) {
    // The page owns the controls created below as Qt children, so it must outlive a package that
    // was bound to it.
    auto w = std::make_unique<QWidget>();
    auto* l = new QVBoxLayout(w.get());
    if (withFile) {
        auto* e = new QLineEdit(w.get());
        e->setObjectName("edtDataFile");
        l->addWidget(e);
    }
    if (withFolder) {
        auto* e = new QLineEdit(w.get());
        e->setObjectName("edtDataFolder");
        l->addWidget(e);
    }
    auto* c = new QComboBox(w.get());
    c->setObjectName("cbbEncoding");
    // The order matters: the controller test picks index 2 and expects "Unicode".
    c->addItems({"ANSI", "UTF-8", "Unicode"});
    l->addWidget(c);
    return w;
}

// One view runs through all rows in turn, so each row starts from the state the row before it
// left. That is how the "json" row can show that an unknown type takes a new extension but keeps
// the control file filter of the "sql loader file" row.
TEST(DestFilePage, FileTypesGiveExtensionAndFilter) {
    auto page = DestPage(true, false);
    TDestFileUIPackage package;
    package.Bind(page.get());
    TDestFileView view(&package);
    struct TCase {
        const char* Type;
        const char* Ext;
        const char* Filter;
    };
    const TCase cases[] = {
        {"csv", "csv", "CSV file (*.csv)|*.csv"},
        {"TSV", "tsv", "TSV file (*.tsv)|*.tsv"},
        {"XLS (Excel)", "xls", "Excel file (*.xls)|*.xls"},
        {"xlsx (excel 2007)", "xlsx", "Excel 2007 file (*.xlsx)|*.xlsx"},
        {"sql loader file", "ctl", "Control file (*.ctl)|*.ctl"},
        {"json", "json", "Control file (*.ctl)|*.ctl"},  // unknown: the filter stays
        {"txt", "txt", "Text file (*.txt)|*.txt"},
    };
    package.edtDataFile->setText("/tmp/out.old");
    // The edit's text changes along with the type: "/tmp/out.old" becomes "/tmp/out.csv" on the
    // first pass, then "/tmp/out.tsv", and so on. Just the extension is replaced.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        view.SetFileType(c.Type);
        EXPECT_EQ(view.DefaultExt(), c.Ext);
        EXPECT_EQ(view.Filter(), c.Filter);
        EXPECT_EQ(view.GetFileName(), std::string("/tmp/out.") + c.Ext);
    }
}

TEST(DestFilePage, SuggestedNamesAndValidation) {
    // Records the message boxes that Validate raises, so that their number and text can be checked
    // below.
    TFakeServicesScope fake;
    auto page = DestPage(true, false);
    TDestFileUIPackage package;
    package.Bind(page.get());
    TDestFileView view(&package);
    view.SetFileType("csv");
    // With no name in the edit yet, the suggestion lands in the documents folder. The '*' and '/'
    // each turn into '_' and the extension comes from the file type, which must therefore be set
    // first.
    view.SuggestFileName("a*b/c");
    EXPECT_EQ(view.GetFileName(), (std::filesystem::path(GetDocumentsFolder()) / "a_b_c.csv").string());
    view.SetFileName(UiTestRoot() + "/x.csv");
    // Now the edit holds a path, so its folder is kept and just the name is replaced. The adjacent
    // '"' and '|' give a single '_', and the letters are lowered: Q"|R\S becomes q_r_s.
    view.SuggestFileName("Q\"|R\\S");
    EXPECT_EQ(view.GetFileName(), UiTestRoot() + "/q_r_s.csv");

    // A name of blanks counts as no name.
    view.SetFileName("  ");
    EXPECT_FALSE(view.Validate());
    // ASSERT stops the test here if no box was recorded, because the next line reads element 0.
    ASSERT_EQ(fake->CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(fake->CallsOf("MessageBox")[0].Text, "Please input data file name.");
    view.SetFileName(UiTestRoot() + "/no such folder/x.csv");
    EXPECT_FALSE(view.Validate());
    // rfind with position 0 yields 0 exactly when the text starts with the prefix. What follows
    // the colon is left unchecked.
    EXPECT_EQ(fake->CallsOf("MessageBox").back().Text.rfind("Can not create data file \"" + UiTestRoot() + "/no such folder/x.csv\" : ", 0), 0u);
    view.SetFileName(UiTestRoot() + "/made.csv");
    EXPECT_TRUE(view.Validate());

    // The controller moves the name and the encoding.
    TDestFileOptions options;
    options.DestFile = UiTestRoot() + "/a.csv";
    options.Encoding = "UTF-8";
    TDestFileController controller;
    controller.SetModel(&options);
    // Both the model and the package are set before the load, which copies from one to the other.
    controller.SetUIPackage(&package);
    controller.LoadFromModel();
    EXPECT_EQ(package.edtDataFile->text().toStdString(), options.DestFile);
    EXPECT_EQ(package.cbbEncoding->currentText(), "UTF-8");
    package.cbbEncoding->setCurrentIndex(2);
    // Index 2 was set by code, so the test saves by hand and does not count on that change being
    // noticed.
    controller.SaveToModel();
    EXPECT_EQ(options.Encoding, "Unicode");
}

// There is no LoadFromModel call here: setting the package on a controller with a fresh model is
// enough to fill the edit, and by then the folder exists on disk as well.
TEST(DestFolderPage, StartsInExportTablesUnderDocuments) {
    auto page = DestPage(false, true);
    TDestFolderUIPackage package;
    package.Bind(page.get());
    TDestFolderOptions options;
    TDestFolderController controller;
    controller.SetModel(&options);
    controller.SetUIPackage(&package);
    const std::string folder = (std::filesystem::path(GetDocumentsFolder()) / "export_tables").string();
    EXPECT_EQ(package.edtDataFolder->text().toStdString(), folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    package.edtDataFolder->setText("/tmp/elsewhere");
    controller.SaveToModel();
    EXPECT_EQ(options.DestFolder, "/tmp/elsewhere");
}

// A source that only holds column names and sample rows.
class TSampleSource : public TSourceOptions {
public:
    // The overrides do just enough to make the class concrete. The grid test works through the
    // inherited OriginNames and SampleRows, which it fills directly.
    std::string GetSourcePath() const override { return {}; }
    std::string GetItemName() const override { return {}; }
    void SetSourceName(const std::string&) override {}
    void SetParam(const std::string&, const std::string&) override {}
    // Clearing the result keeps a caller's earlier text from passing for a parameter value.
    void GetParam(const std::string&, std::string& result) const override { result.clear(); }
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool Equals(const TDataConvertModel&) const override { return false; }
};

TEST(SourceDataGrid, NamesThenNumberedSampleRows) {
    QTableWidget grid;
    QFont f = grid.font();
    // The expected column widths below are computed from this size, so it is fixed here and not
    // left to the system's default font.
    f.setPointSize(10);
    grid.setFont(f);
    TSampleSource source;
    TSourceDataGridMapper mapper;
    mapper.SetGrid(&grid);
    mapper.SetSourceOptions(&source);
    mapper.Refresh();  // nothing yet: 2 x 2
    EXPECT_EQ(grid.columnCount(), 2);
    EXPECT_EQ(grid.rowCount(), 2);
    source.OriginNames = {"id", "a long column name"};
    source.SampleRows = {{"1", "x"}, {"2", std::string(30, 'y')}};
    // The mapper holds on to the source, but the test refreshes again to bring the new names and
    // rows into the grid.
    mapper.Refresh();
    // Row 0 holds the names and column 0 the row numbers, so two names and two sample rows make a
    // grid of 3 x 3. ASSERT is used because item() returns null outside the grid.
    ASSERT_EQ(grid.columnCount(), 3);
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.item(0, 1)->text(), "id");
    EXPECT_EQ(grid.item(2, 0)->text(), "2");
    EXPECT_EQ(grid.item(2, 2)->text(), QString(30, 'y'));
    EXPECT_EQ(grid.columnWidth(1), 20);   // 10 points x 2 characters
    // The 18 characters of the name alone would ask for 180, so reaching the limit also shows that
    // the sample values are measured.
    EXPECT_EQ(grid.columnWidth(2), 200);  // 300 wanted, held at 200
}

TEST(FileViewer, ColoursByExtension) {
    struct TCase {
        const char* File;
        const char* Highlighter;
    };
    // "b.JSON" shows that the case of the extension does not matter. The csv row comes last on a
    // form that is used again for each file, so it also shows that the previous highlighter is
    // dropped.
    const TCase cases[] = {{"a.xml", "synXML"}, {"b.JSON", "synJS"}, {"c.sql", "synSQL"},
                           {"d.ini", "synINI"}, {"e.bat", "synBat"}, {"f.csv", ""}};
    TFileViewerForm form;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = UiTestRoot() + "/" + c.File;
        // Each file gets the same text, so the colouring can depend on nothing but the name.
        WriteFileText(path, "[s]\nk=v\n");
        form.LoadFile(path);
        EXPECT_EQ(form.HighlighterName(), c.Highlighter);
        EXPECT_EQ(form.edtFileContent->toPlainText(), "[s]\nk=v\n");
        EXPECT_EQ(form.windowTitle().toStdString(), path);
    }
    EXPECT_THROW(form.LoadFile(UiTestRoot() + "/missing.txt"), std::runtime_error);
    // SL2_SQL_SHOTS=<folder>: a picture of the viewer on a SQL file.
    if (const char* dir = std::getenv("SL2_SQL_SHOTS"); dir && *dir) {
        const std::string sql = UiTestRoot() + "/export.sql";
        WriteFileText(sql, "-- rows of ORDERS\ninsert into \"S\".\"ORDERS\" (\"ID\", \"NAME\") values (1, 'first');\n"
                           "insert into \"S\".\"ORDERS\" (\"ID\", \"NAME\") values (2, 'second');\n");
        form.LoadFile(sql);
        form.show();
        // Showing a form queues layout and paint work. A few rounds of the event loop let it run
        // before the picture is taken.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        // Environment values come in the local 8-bit encoding, hence the conversion before the
        // path is built.
        form.grab().save(QString::fromLocal8Bit(dir) + "/FileViewerForm.png");
    }
}

} // namespace
