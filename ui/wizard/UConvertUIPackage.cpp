/*
 * Builds the pages of one convert session and ties them to it. A composite package makes one UI
 * part per wizard area, mostly through the current session object factory, and the view
 * configuration makes a controller for each area, gives it its piece of the session and then its
 * UI part. Change notices from the source, destination and field map controllers come back to the
 * view configuration, which passes them on to the areas that depend on them. Loading, saving and
 * validating run over the same controllers in their order of creation. The factory can make these
 * classes by name only after RegisterWizardClasses has run.
 */
#include "ui/wizard/UConvertUIPackage.h"

#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UDestSetOptions.h"
#include "engine/UItemMapOptions.h"
#include "engine/USourceSetOptions.h"
#include "ui/wizard/UConvertExecute.h"
#include "ui/wizard/UExcelSourcePage.h"
#include "ui/wizard/UFieldMap.h"
#include "ui/wizard/UFolderChoicePage.h"
#include "ui/wizard/UItemMap.h"
#include "ui/wizard/UNItemConvertExecute.h"
#include "ui/wizard/UOutputAllDlg.h"
#include "ui/wizard/USessionSaving.h"
#include "ui/wizard/USetControllers.h"
#include "ui/wizard/USummaryPages.h"
#include "ui/wizard/UTableDestPages.h"
#include "ui/wizard/UWizardForms.h"

#include <stdexcept>

namespace {
// Throws when no factory is current, so packages and view configurations can be constructed only
// while one is set.
TConvertSessionObjectFactory& Factory() {
    TConvertSessionObjectFactory* f = CurrentSessionObjectFactory();
    if (!f) throw std::runtime_error("No session object factory");
    return *f;
}

// Takes ownership of what the factory made and narrows it to a UI part; an object of another class
// is refused by the checked cast.
std::unique_ptr<TPartUIPackage> Part(std::unique_ptr<TObject> obj) { return CheckedCast<TPartUIPackage>(std::move(obj), "TObject"); }

// Hands ownership to the list and returns a plain typed pointer to the same object. The pointer
// stays good when the list grows, since only the unique_ptrs move. The cast comes first, so an
// object of the wrong class never enters the list.
template <class T>
T* Own(std::vector<std::unique_ptr<TDataConvertController>>& list, std::unique_ptr<TObject> obj) {
    std::unique_ptr<T> c = CheckedCast<T>(std::move(obj), "TObject");
    T* raw = c.get();
    list.push_back(std::move(c));
    return raw;
}
} // namespace

// Options is kept as a reference, so the caller's options object must outlive the package. The
// rows-select and misc parts are made directly because they are the same class for every convert
// type; the other six depend on the options and come from the factory.
TConvertUIPackage::TConvertUIPackage(const TConvertTypeOptions& options) : Options(options) {
    TConvertSessionObjectFactory& f = Factory();
    SourceArea = Part(f.NewSourceAreaUIPackage(options));
    DestArea = Part(f.NewDestAreaUIPackage(options));
    ItemMap = Part(f.NewItemMapUIPackage(options));
    FieldMap = Part(f.NewFieldMapUIPackage(options));
    Preview = Part(f.NewPreviewUIPackage(options));
    RowsSelect = std::make_unique<TConvertRowsSelectUIPackage>();
    Execute = Part(f.NewExecuteUIPackage(options));
    Misc = std::make_unique<TConvertMiscUIPackage>();
}

// Defined here because the header only forward-declares the part classes, and unique_ptr needs the
// complete types to delete them.
TConvertUIPackage::~TConvertUIPackage() = default;

// The base constructor has already made every part, so both can be cast here. A mismatch raises an
// error and no package results.
TBatchConvertUIPackage::TBatchConvertUIPackage(const TConvertTypeOptions& options) : TConvertUIPackage(options) {
    auto* execute = CheckedCast<TNItemConvertExecuteUIPackage>(Execute.get(), TPartUIPackage::StaticClassName());
    execute->GridBatch->ColumnConfig =
        CheckedCast<TItemMapUIPackage>(ItemMap.get(), TPartUIPackage::StaticClassName())->ColumnConfig;
}

void TConvertUIPackage::Bind(QWidget* form) {
    for (TUIPackage* p : std::initializer_list<TUIPackage*>{SourceArea.get(), DestArea.get(), ItemMap.get(), FieldMap.get(),
                                                            Preview.get(), RowsSelect.get(), Execute.get(), Misc.get()})
        p->Bind(form);
}

void TConvertSessionFormMapper::LoadSessionOptions() {
    for (TDataConvertController* c : FControllers) c->LoadSessionOptions();
}

void TConvertSessionFormMapper::SaveSessionOptions() {
    for (TDataConvertController* c : FControllers) c->SaveSessionOptions();
}

// Stops at the first controller that refuses, so later ones are not asked. If the item map, third
// in order, returns false, the source and destination have been checked but the field map and
// everything after it have not.
bool TConvertSessionFormMapper::ValidateAll() {
    for (TDataConvertController* c : FControllers)
        if (!c->ValidateAll()) return false;
    return true;
}

// Works in stages that must keep their order: make all controllers, register them, hand out the
// session's parts, then attach the UI parts. The session and the package stay owned by the caller
// and must outlive this object. FormMapper is declared before Agent, so it exists when Agent is
// given it. If a cast fails midway, the controllers already made are freed with FControllers.
TConvertSessionViewConfiguration::TConvertSessionViewConfiguration(TConvertSession* session, TConvertUIPackage* package)
    : Agent(std::make_unique<TConvertSessionSaveLoadAgent>(FormMapper)), FSession(session), FPackage(package) {
    TConvertSessionObjectFactory& f = Factory();
    const TConvertTypeOptions& o = session->GetConvertType();
    SourceSet = Own<TSourceSetController>(FControllers, f.NewSourceSetController(o));
    // The handler reaches DestSet, ItemMapC, FieldMapC and PreviewC, which are still null at this
    // point. No model is set until all of them exist, so a notice raised while a model is being
    // set finds every target in place.
    SourceSet->OnChange = [this](QObject*) { SourceChanged(); };
    DestSet = Own<TDestSetController>(FControllers, f.NewDestSetController(o));
    DestSet->OnChange = [this](QObject*) { DestChanged(); };
    ItemMapC = Own<TItemMapController>(FControllers, f.NewItemMapController(o));
    FieldMapC = Own<TFieldMapController>(FControllers, f.NewFieldMapController(o));
    FieldMapC->OnChange = [this](QObject*) { FieldMapChanged(); };
    PreviewC = Own<TPreviewController>(FControllers, f.NewPreviewController(o));
    RowsSelectC = Own<TConvertRowsSelectController>(FControllers, std::make_unique<TConvertRowsSelectController>());
    ExecuteC = Own<TConvertSessionExecuteController>(FControllers, f.NewExcuteController(o));
    MiscC = Own<TConvertMiscController>(FControllers, std::make_unique<TConvertMiscController>());
    // Registration follows creation order, which thereby becomes the order of loading, saving and
    // validating: source, destination, item map, field map, preview, rows select, execute, misc.
    // The mapper holds plain pointers; FControllers owns the objects.
    for (auto& c : FControllers) FormMapper.Register(c.get());

    Agent->SetSession(session);
    SourceSet->SetModel(&session->GetSourceSet());
    DestSet->SetModel(&session->GetDestSet());
    DestSet->SetSourceSet(&session->GetSourceSet());
    ItemMapC->SetModel(&session->GetItemMap());
    FieldMapC->SetSourceOptions(session->GetSourceSet().Source.get());
    FieldMapC->SetDestOptions(session->GetDestSet().Dest.get());
    PreviewC->SetSourceOptions(session->GetSourceSet().Source.get());
    PreviewC->SetDestOptions(session->GetDestSet().Dest.get());
    RowsSelectC->SetModel(&session->GetRowsSelect());
    ExecuteC->SetSession(session);
    MiscC->SetModel(&session->GetMisc());
    MiscC->Session = session;

    SourceSet->SetUIPackage(package->SourceArea.get());
    DestSet->SetUIPackage(package->DestArea.get());
    ItemMapC->SetUIPackage(package->ItemMap.get());
    FieldMapC->SetUIPackage(package->FieldMap.get());
    FieldMapC->LoadDateFormatChoices();
    PreviewC->SetUIPackage(package->Preview.get());
    RowsSelectC->SetUIPackage(package->RowsSelect.get());
    // Gives the batch grid the item map's columns for a package of whatever class, before the
    // execute controller receives its part. Unlike the TBatchConvertUIPackage constructor, a pair
    // of other classes is no error here: the step is simply skipped.
    if (auto* nItem = dynamic_cast<TNItemConvertExecuteUIPackage*>(package->Execute.get()))
        if (auto* itemMap = dynamic_cast<TItemMapUIPackage*>(package->ItemMap.get()))
            nItem->GridBatch->ColumnConfig = itemMap->ColumnConfig;
    ExecuteC->SetUIPackage(package->Execute.get());
    MiscC->SetUIPackage(package->Misc.get());
}

TConvertSessionViewConfiguration::~TConvertSessionViewConfiguration() = default;

// The destination hears of a new source first. If it raises its own change notice while handling
// this, DestChanged runs nested, before the item map and field map get their SourceChanged. Rows
// select, execute and misc are not told.
void TConvertSessionViewConfiguration::SourceChanged() {
    DestSet->SourceChanged();
    ItemMapC->SourceChanged();
    FieldMapC->SourceChanged();
    PreviewC->SourceChanged();
}

// The preview is not told directly; it follows through FieldMapChanged when the field map
// controller raises its own notice.
void TConvertSessionViewConfiguration::DestChanged() {
    ItemMapC->DestChanged();
    FieldMapC->DestChanged();
}

void TConvertSessionViewConfiguration::FieldMapChanged() { PreviewC->FieldMapChanged(); }

// Goes straight to the form mapper, whereas loading a session file, saving the session and the
// question on closing go through Agent, which works with the same mapper.
void TConvertSessionViewConfiguration::SaveAll() { FormMapper.SaveSessionOptions(); }
void TConvertSessionViewConfiguration::LoadSessionFile(const std::string& fileName) { Agent->LoadSession(fileName); }
// Runs the session as it stands: neither SaveAll nor ValidateAll is called here, so a caller that
// wants the pages' current entries used must see to that first. The call is virtual, so a batch
// session's controller can run in its own way.
bool TConvertSessionViewConfiguration::Execute() { return ExecuteC->Execute(); }
void TConvertSessionViewConfiguration::Stop() { ExecuteC->Stop(); }
bool TConvertSessionViewConfiguration::SaveSession() { return Agent->SaveSession(); }
bool TConvertSessionViewConfiguration::QuerySaveOnClose() { return Agent->QuerySaveOnClose(); }
void TConvertSessionViewConfiguration::View() { DestSet->View(); }

// ---------------------------------------------------------------------------

void RegisterWizardClasses() {
    using F = TConvertSessionObjectFactory;
    // Adapts a maker without parameters to the builder signature, ignoring the build arguments.
    // The returned lambda holds its own copy of the maker, so it stays usable after this function
    // returns.
    auto plain = [](auto make) {
        return [make](const TBuildArgs&) -> std::unique_ptr<TObject> { return make(); };
    };
    // The role classes of the source type "Excel" and the destination type
    // "Table", made by their qualified names.
    TRttiUtil::RegisterRttiClass<TExcelSourceUIPackage>();
    TRttiUtil::RegisterRttiClass<TExcelSourceController>();
    TRttiUtil::RegisterRttiClass<TTableDestUIPackage>();
    TRttiUtil::RegisterRttiClass<TTableDestController>();
    // The shapes' classes.
    F::RegisterBuilder("T1ItemSourceSetController", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        // The at() calls in these builders throw std::out_of_range when the caller passes too few
        // arguments, instead of reading past the end.
        return std::make_unique<T1ItemSourceSetController>(a.Texts.at(0));
    });
    F::RegisterBuilder("T1ItemDestSetController", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<T1ItemDestSetController>(a.Texts.at(0));
    });
    F::RegisterBuilder("TConvertExecuteUIPackage", plain([] { return std::make_unique<TConvertExecuteUIPackage>(); }));
    F::RegisterBuilder("TConvertSessionExecuteController",
                       plain([] { return std::make_unique<TConvertSessionExecuteController>(); }));
    F::RegisterBuilder("TNullItemMapUIPackage", plain([] { return std::make_unique<TNullItemMapUIPackage>(); }));
    F::RegisterBuilder("TItemMapUIPackage", plain([] { return std::make_unique<TItemMapUIPackage>(); }));
    F::RegisterBuilder("TNullItemMapController", plain([] { return std::make_unique<TNullItemMapController>(); }));
    F::RegisterBuilder("TGridPreviewUIPackage", plain([] { return std::make_unique<TGridPreviewUIPackage>(); }));
    F::RegisterBuilder("TGridPreviewController", plain([] { return std::make_unique<TGridPreviewController>(); }));
    F::RegisterBuilder("TNullPreviewController", plain([] { return std::make_unique<TNullPreviewController>(); }));
    // The base part itself can be asked for by name, and it passes the cast in Part like the
    // derived ones.
    F::RegisterBuilder("TPartUIPackage", plain([] { return std::make_unique<TPartUIPackage>(); }));
    F::RegisterBuilder("TFieldMapUIPackage", plain([] { return std::make_unique<TFieldMapUIPackage>(); }));
    F::RegisterBuilder("TTableFieldMapController", plain([] { return std::make_unique<TTableFieldMapController>(); }));
    F::RegisterBuilder("TNullFieldMapController", plain([] { return std::make_unique<TNullFieldMapController>(); }));
    F::RegisterBuilder("TConvertUIPackage", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TConvertUIPackage>(*CheckedCast<TConvertTypeOptions>(a.Objects.at(0), "TObject"));
    });
    // The argument order is fixed: session first, package second. A TBatchConvertUIPackage fits
    // the second place as well, being derived from TConvertUIPackage.
    F::RegisterBuilder("TConvertSessionViewConfiguration", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TConvertSessionViewConfiguration>(
            CheckedCast<TConvertSession>(a.Objects.at(0), "TObject"),
            CheckedCast<TConvertUIPackage>(a.Objects.at(1), "TObject"));
    });
    RegisterWizardForms();

    // The set shapes: folder sources, set destinations, item maps, batch output.
    TRttiUtil::RegisterRttiClass<TFolderChoiceUIPackage>();
    TRttiUtil::RegisterRttiClass<TFolderChoiceController>();
    F::RegisterBuilder("TNItemSourceSetUIPackage", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TNItemSourceSetUIPackage>(a.Texts.at(0), a.Texts.at(1));
    });
    F::RegisterBuilder("TNItemSourceSetController", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TNItemSourceSetController>(a.Texts.at(0), a.Texts.at(1));
    });
    F::RegisterBuilder("TNItemDestSetUIPackage", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TNItemDestSetUIPackage>(a.Texts.at(0));
    });
    F::RegisterBuilder("TNItemDestSetController", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TNItemDestSetController>(a.Texts.at(0));
    });
    F::RegisterBuilder("TNItemConvertExecuteUIPackage",
                       plain([] { return std::make_unique<TNItemConvertExecuteUIPackage>(); }));
    F::RegisterBuilder("TNItemConvertSessionExecuteController",
                       plain([] { return std::make_unique<TNItemConvertSessionExecuteController>(); }));
    // Takes three texts, where the set source classes take two and the set destination classes
    // one; they are matched by position only, so a caller must keep their order.
    F::RegisterBuilder("TNToNItemMapController", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TNToNItemMapController>(a.Texts.at(0), a.Texts.at(1), a.Texts.at(2));
    });
    F::RegisterBuilder("TBatchConvertUIPackage", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        return std::make_unique<TBatchConvertUIPackage>(*CheckedCast<TConvertTypeOptions>(a.Objects.at(0), "TObject"));
    });
    RegisterSetWizardForms();
}
