/*
 * Lets a user choose where converted output goes: one page edits a file name and an encoding, the
 * other a folder and an encoding. On each page a package finds the controls in a form, a view
 * reads and writes them, and a controller copies the values between the view and an options
 * object. SetModel and InitUI must both run before LoadFromModel or SaveToModel, which use the
 * options and the view without testing them. Loading mutes the view's events, so filling the
 * controls does not count as a user's change.
 */
#include "ui/wizard/UFileDestPages.h"

#include "core/UFileUtil.h"
#include "core/UStringUtil.h"
#include "core/USystemUtil.h"
#include "engine/UDestFileOptions.h"
#include "engine/UDestFolderOptions.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UServices.h"

#include <QComboBox>
#include <QLineEdit>

#include <filesystem>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Without the case-sensitive flag the whole text is matched in any case, so "utf-8" selects an
// item "UTF-8". A text not in the list goes into the edit line of an editable box; a fixed list
// keeps its current item.
void SelectByText(QComboBox* c, const std::string& text) {
    const int i = c->findText(Q(text), Qt::MatchFixedString);
    if (i >= 0) c->setCurrentIndex(i);
    else if (c->isEditable()) c->setEditText(Q(text));
}

} // namespace

std::string DefaultExportFolder() {
    // Only composes the path; the folder view's constructor is what creates the folder.
    return (std::filesystem::path(GetDocumentsFolder()) / "export_tables").string();
}

void TDestFileUIPackage::Bind(QWidget* form) {
    edtDataFile = qobject_cast<QLineEdit*>(FindComponentOrNil(form, "edtDataFile"));
    cbbEncoding = FindControl<QComboBox>(form, "cbbEncoding");
}

TDestFileView::TDestFileView(TDestFileUIPackage* package) : P(package) {
    AddControlEvent(P->cbbEncoding, "OnChange", [this](QObject* s) { DoChange(s); });
    if (P->edtDataFile) AddControlEvent(P->edtDataFile, "OnChange", [this](QObject* s) { DoChange(s); });
}

bool TDestFileView::Validate() {
    // A form without a file edit has no name to check, so the page passes.
    if (!P->edtDataFile) return true;
    const std::string name = GetFileName();
    if (TrimSpace(name).empty()) {
        ShowMessage(P->edtDataFile->window(), "Please input data file name.");
        P->edtDataFile->setFocus();
        return false;
    }
    // The error_code form of exists does not throw: a path that cannot be examined yields false
    // and goes on to the write attempt, whose error text is then shown. A path that exists passes
    // without a write attempt.
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) {
        const std::string error = TryWriteTextFile(name);
        if (!error.empty()) {
            ShowMessage(P->edtDataFile->window(), Q("Can not create data file \"" + name + "\" : " + error));
            P->edtDataFile->setFocus();
            return false;
        }
    }
    return true;
}

// Sets the extension, then the filter, then renames the file shown. Three types need their own
// extension, such as "SQL Loader File" giving "ctl"; otherwise the lower-case type is the
// extension itself, as "CSV" gives "csv". A type that is not in the filter table leaves FFilter
// unchanged.
void TDestFileView::SetFileType(const std::string& fileType) {
    const std::string t = LowerCase(fileType);
    if (t == "xls (excel)") FDefaultExt = "xls";
    else if (t == "xlsx (excel 2007)") FDefaultExt = "xlsx";
    else if (t == "sql loader file") FDefaultExt = "ctl";
    else FDefaultExt = t;
    struct TFilter { const char* Type; const char* Filter; };
    static const TFilter filters[] = {{"txt", "Text file (*.txt)|*.txt"},
                                      {"csv", "CSV file (*.csv)|*.csv"},
                                      {"tsv", "TSV file (*.tsv)|*.tsv"},
                                      {"sql", "Sql file (*.sql)|*.sql"},
                                      {"xls (excel)", "Excel file (*.xls)|*.xls"},
                                      {"html", "Html file (*.html)|*.html"},
                                      {"xml", "Xml file (*.xml)|*.xml"},
                                      {"sql loader file", "Control file (*.ctl)|*.ctl"},
                                      {"xlsx (excel 2007)", "Excel 2007 file (*.xlsx)|*.xlsx"}};
    for (const TFilter& f : filters)
        if (t == f.Type) FFilter = f.Filter;
    // A current name with an extension takes the new one.
    if (P->edtDataFile) {
        std::string name = GetFileName();
        // The last dot counts only after the last separator, so a dotted folder is not cut:
        // "/data.v1/out" has its dot at 5 and its slash at 8 and stays as it is. With "csv",
        // "/tmp/out.txt" has its dot at 8, keeps 9 characters and becomes "/tmp/out.csv".
        const size_t dot = name.rfind('.');
        const size_t slash = name.find_last_of("/\\");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            name = name.substr(0, dot + 1) + FDefaultExt;
            SetFileName(name);
        }
    }
}

// Separators, "*" and "|" become "_", and double quotes are dropped: A/B*"C" gives "a_b_c". Only
// the name is lower-cased; the folder keeps its case.
void TDestFileView::SuggestFileName(const std::string& name) {
    std::string clean;
    for (char c : name) {
        if (c == '*' || c == '\\' || c == '/' || c == '|') clean += '_';
        else if (c != '"') clean += c;
    }
    clean = LowerCase(clean);
    if (!P->edtDataFile) return;
    std::string folder;
    const std::string current = GetFileName();
    // Both branches leave a separator at the end of the folder, because the name is appended as
    // plain text: substr keeps the slash itself, and joining a path with "" adds one.
    const size_t slash = current.find_last_of("/\\");
    if (slash != std::string::npos) folder = current.substr(0, slash + 1);
    else folder = (std::filesystem::path(GetDocumentsFolder()) / "").string();
    SetFileName(folder + clean + "." + FDefaultExt);
}

std::string TDestFileView::GetFileName() const {
    return P->edtDataFile ? P->edtDataFile->text().toStdString() : std::string();
}

void TDestFileView::SetFileName(const std::string& name) {
    if (P->edtDataFile) P->edtDataFile->setText(Q(name));
}

std::string TDestFileView::GetEncoding() const { return P->cbbEncoding->currentText().toStdString(); }

void TDestFileView::SelectEncoding(const std::string& encoding) { SelectByText(P->cbbEncoding, encoding); }

void TDestFileController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    // Options points at the model passed in, not at a copy, so SaveToModel writes straight into
    // it.
    Options = CheckedCast<TDestFileOptions>(model, "TDataConvertModel");
}

void TDestFileController::InitUI() {
    SetView(std::make_unique<TDestFileView>(CastUIPackage<TDestFileUIPackage>()));
    // Options without a file name take the text already in the form, so a later LoadFromModel does
    // not blank the edit.
    if (Options && Options->DestFile.empty()) Options->DestFile = FileView()->GetFileName();
}

void TDestFileController::LoadFromModel() {
    TDestFileView* v = FileView();
    v->DisableEvents();
    v->SetFileName(Options->DestFile);
    v->SelectEncoding(Options->Encoding);
    v->EnableEvents();
}

void TDestFileController::SaveToModel() {
    Options->DestFile = FileView()->GetFileName();
    Options->Encoding = FileView()->GetEncoding();
}

void TDestFolderUIPackage::Bind(QWidget* form) {
    edtDataFolder = FindControl<QLineEdit>(form, "edtDataFolder");
    cbbEncoding = FindControl<QComboBox>(form, "cbbEncoding");
}

TDestFolderView::TDestFolderView(TDestFolderUIPackage* package) : P(package) {
    const std::string folder = DefaultExportFolder();
    std::error_code ec;
    // A failure is not reported, and the folder name is shown either way. The text is set before
    // the change events are attached, so this default does not raise one.
    std::filesystem::create_directories(folder, ec);
    SetFolder(folder);
    AddControlEvent(P->edtDataFolder, "OnChange", [this](QObject* s) { DoChange(s); });
    AddControlEvent(P->cbbEncoding, "OnChange", [this](QObject* s) { DoChange(s); });
}

std::string TDestFolderView::GetFolder() const { return P->edtDataFolder->text().toStdString(); }
void TDestFolderView::SetFolder(const std::string& folder) { P->edtDataFolder->setText(Q(folder)); }
std::string TDestFolderView::GetEncoding() const { return P->cbbEncoding->currentText().toStdString(); }
void TDestFolderView::SelectEncoding(const std::string& encoding) { SelectByText(P->cbbEncoding, encoding); }

void TDestFolderController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    Options = CheckedCast<TDestFolderOptions>(model, "TDataConvertModel");
}

void TDestFolderController::InitUI() {
    SetView(std::make_unique<TDestFolderView>(CastUIPackage<TDestFolderUIPackage>()));
}

void TDestFolderController::LoadFromModel() {
    TDestFolderView* v = FolderView();
    v->DisableEvents();
    v->SetFolder(Options->DestFolder);
    v->SelectEncoding(Options->Encoding);
    v->EnableEvents();
}

void TDestFolderController::SaveToModel() {
    Options->DestFolder = FolderView()->GetFolder();
    Options->Encoding = FolderView()->GetEncoding();
}
