/*
 * Keeps the file page and the export page of a destination in step, so that both know the same
 * output name. A name typed on the file page is passed to the export page; a new file type chosen
 * on the export page goes back to the file page, which may change the name. Names set by code on
 * these paths are written with the file view's events off, then saved and passed on by hand. A new
 * source suggests a fresh name, and registration makes the pages buildable by class name.
 */
#include "ui/wizard/UFileDestController.h"

#include "core/UStringUtil.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UFileDestOptions.h"
#include "engine/UFileSourceOptions.h"
#include "ui/framework/UServices.h"
#include "ui/wizard/UFileDestUIPackage.h"
#include "ui/wizard/UFileViewerForm.h"
#include "ui/wizard/UFolderContainController.h"
#include "ui/wizard/UFolderContainUIPackage.h"
#include "ui/wizard/UShowDataSource.h"

#include <filesystem>
#include <stdexcept>

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    // An empty name is no file, so two empty names do not count as the same one.
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    // Asks the file system, so two different paths to one file match. It fails when a file does
    // not exist, as with an output not yet written, and then the normalized paths are compared.
    // The error code keeps both calls from throwing for such files.
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

} // namespace

TFileDestController::TFileDestController(std::string destType) : DestType(std::move(destType)) {
    TConvertSessionObjectFactory* f = CurrentSessionObjectFactory();
    if (!f) throw std::runtime_error("No session object factory");
    // The export page depends on the kind of destination, so the factory makes it; the file page
    // is the same for all kinds and is a plain member.
    FExport = CheckedCast<TFileExportController>(f->NewFileExportController(DestType), "TObject");
    AddSubController(&FFile);
    AddSubController(FExport.get());
    FFile.OnChange = [this](QObject* sender) { FileChanged(sender); };
    FExport->OnChange = [this](QObject* sender) { ExportChanged(sender); };
}

TFileDestController::~TFileDestController() = default;

void TFileDestController::SetModel(TDataConvertModel* model) {
    TDestController::SetModel(model);
    Options = CheckedCast<TFileDestOptions>(model, "TDataConvertModel");
    // Both pages work on parts of the one options object, so a change on either page is stored
    // there without copying.
    FFile.SetModel(&Options->DestFilePart);
    FExport->SetModel(Options->Export.get());
}

void TFileDestController::InitUIForSubControllers() {
    auto* p = CastUIPackage<TFileDestUIPackage>();
    FFile.SetUIPackage(&p->FilePackage);
    FExport->SetUIPackage(p->ExportPackage.get());
    // Only a destination without a file gets the first name: a loaded
    // session's file stays as it was saved.
    if (Options && Options->DestFilePart.DestFile.empty() && p->FilePackage.edtDataFile) {
        TDestFileView* v = FFile.FileView();
        // Muted, the suggestion does not reach FileChanged, so the next steps do its work:
        // SaveToModel first stores the name in the options, and only then can it be read from
        // there for the export page.
        v->DisableEvents();
        v->SuggestFileName("query");
        v->EnableEvents();
        FFile.SaveToModel();
        FExport->SetDestFileName(Options->DestFilePart.DestFile);
    }
}

void TFileDestController::FileChanged(QObject* sender) {
    // The export page gets the name before the change is announced, so listeners find both pages
    // agreeing.
    FExport->SetDestFileName(FFile.FileView()->GetFileName());
    ViewChanged(sender);
}

// The export page may change the kind of file written: the file page then
// takes its extension and filter. The change is saved and told either way.
void TFileDestController::ExportChanged(QObject* sender) {
    // An empty extension means the export page has no say in the file type, and the file page is
    // left alone.
    const std::string type = Options ? Options->Export->GetExtension() : std::string();
    if (!type.empty()) {
        TDestFileView* v = FFile.FileView();
        const std::string before = v->GetFileName();
        v->DisableEvents();
        v->SetFileType(type);
        v->EnableEvents();
        // Saves and passes the name on only if the new type really changed it, for example
        // "query.csv" turning into "query.txt".
        if (v->GetFileName() != before) {
            FFile.SaveToModel();
            FExport->SetDestFileName(v->GetFileName());
        }
    }
    ViewChanged(sender);
}

void TFileDestController::SourceChanged() {
    if (!SourceOptions || !FFile.GetView()) return;
    TDestFileView* v = FFile.FileView();
    std::string name = SourceOptions->GetItemName();
    if (SourceOptions->SetType == "SetTypeNTo1" && !SourceOptions->Caption.empty()) name = SourceOptions->Caption;
    v->SuggestFileName(name);
    // Never propose writing over the file the rows come from.
    if (auto* file = dynamic_cast<TFileSourceOptions*>(SourceOptions);
        file && SameFile(file->GetFileName(), v->GetFileName())) {
        ReplaceAll(name, "*", "_");
        v->SuggestFileName(name + "_1");
    }
    FExport->SetDestFileName(v->GetFileName());
    FExport->SourceChanged(SourceOptions);
}

void TFileDestController::View() {
    const std::string file = Options ? Options->GetFileName() : std::string();
    // SameText ignores case, so "excel" counts as "Excel" here.
    if (SameText(DestType, "Excel") || SameText(DestType, "Html")) {
        ShellOpenReported(nullptr, QString::fromStdString(file));
        return;
    }
    ShowFile(file);
}

void RegisterFileDestinationPages() {
    using F = TConvertSessionObjectFactory;
    // The builders below all pass the first build text to the constructor; at(0) throws if the
    // caller gave none.
    F::RegisterBuilder("TFileDestUIPackage", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TFileDestUIPackage>(a.Texts.at(0));
    });
    F::RegisterBuilder("TFileDestController", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TFileDestController>(a.Texts.at(0));
    });
    F::RegisterBuilder("TFolderContainUIPackage", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TFolderContainUIPackage>(a.Texts.at(0));
    });
    F::RegisterBuilder("TFolderContainController", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TFolderContainController>(a.Texts.at(0));
    });
    F::RegisterBuilder("TShowDataSourceUIPackage", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TShowDataSourceUIPackage>(a.Texts.at(0));
    });
    F::RegisterBuilder("TShowDataSourceController", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TShowDataSourceController>(a.Texts.at(0));
    });
}
