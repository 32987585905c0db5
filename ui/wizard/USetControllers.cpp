/*
 * Wires the controllers of source and destination sets to the item and choice controllers inside
 * them. Constructors get these parts from the current session object factory, SetModel then hands
 * each part its piece of the set's options, and InitUIForSubControllers gives out the UI packages.
 * Changes in the parts travel up through OnChange callbacks. The one-item sets manage a single
 * item controller, while the N-item sets add a controller for choosing the sources or for the
 * destination's contents.
 */
#include "ui/wizard/USetControllers.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestSetOptions.h"
#include "engine/USourceSetOptions.h"
#include "engine/UNItemDestSetOptions.h"
#include "engine/UNItemSourceSetOptions.h"
#include "ui/framework/USourceUIPackage.h"

#include <stdexcept>

namespace {
// The constructors below dereference the factory at once, so a missing one becomes an exception
// here and not a null access. A session object factory must therefore be current before any of
// them is built.
TConvertSessionObjectFactory& Factory() {
    TConvertSessionObjectFactory* f = CurrentSessionObjectFactory();
    if (!f) throw std::runtime_error("No session object factory");
    return *f;
}
} // namespace

void TSourceSetController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    // Keeps the model under its set type, so that derived classes can reach the item options in
    // it. Their SetModel must call this one before they use SourceSet.
    SourceSet = CheckedCast<TSourceSetOptions>(model, "TDataConvertModel");
}

void TSourceSetController::SetSourceFile(const std::string& fileName) {
    // Does nothing for a set without an item controller, such as an N-item set whose source is not
    // a file type.
    if (ItemSourceController) ItemSourceController->SetSourceFile(fileName);
}

T1ItemSourceSetController::T1ItemSourceSetController(const std::string& itemType) : TSourceSetController(itemType) {
    FItem = CheckedCast<TSourceController>(Factory().NewSourceController(itemType), "TObject");
    // A plain alias for the base class; FItem remains the owner.
    ItemSourceController = FItem.get();
    AddSubController(FItem.get());
    // Passes a change in the item on as a change of the whole set, keeping the original sender.
    FItem->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

T1ItemSourceSetController::~T1ItemSourceSetController() = default;

void T1ItemSourceSetController::SetModel(TDataConvertModel* model) {
    TSourceSetController::SetModel(model);
    // SourceSet was set by the base call just above, so the order of these two lines matters.
    FItem->SetModel(SourceSet->Source.get());
}

// A one-item set has no package of its own kind: the item works directly on the set's package.
void T1ItemSourceSetController::InitUIForSubControllers() { FItem->SetUIPackage(GetUIPackage()); }

void TDestSetController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    DestSet = CheckedCast<TDestSetOptions>(model, "TDataConvertModel");
}

T1ItemDestSetController::T1ItemDestSetController(const std::string& itemType) : TDestSetController(itemType) {
    FItem = CheckedCast<TDestController>(Factory().NewDestController(itemType), "TObject");
    ItemDestController = FItem.get();
    AddSubController(FItem.get());
    FItem->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

T1ItemDestSetController::~T1ItemDestSetController() = default;

// The item sees only the source's item options, not the set around them. The set is dereferenced,
// so it must not be null.
void T1ItemDestSetController::SetSourceSet(TSourceSetOptions* sourceSet) {
    TDestSetController::SetSourceSet(sourceSet);
    FItem->SetSourceOptions(sourceSet->Source.get());
}

void T1ItemDestSetController::SetModel(TDataConvertModel* model) {
    TDestSetController::SetModel(model);
    // Reads DestSet, which the base call above has just filled.
    FItem->SetModel(DestSet->Dest.get());
}

void T1ItemDestSetController::InitUIForSubControllers() { FItem->SetUIPackage(GetUIPackage()); }
void T1ItemDestSetController::SourceChanged() { FItem->SourceChanged(); }
void T1ItemDestSetController::View() { FItem->View(); }

// ---------------------------------------------------------------------------

TNItemSourceSetUIPackage::TNItemSourceSetUIPackage(std::string itemType, std::string setType)
    : ItemType(std::move(itemType)), SetType(std::move(setType)) {
    ChoicePackage = CheckedCast<TPartUIPackage>(Factory().NewSourceSetChoiceUIPackage(ItemType), "TObject");
    // Only file sources get an item package. The controller makes the same test on its item type,
    // so package and controller must be built for the same type, or FItem would be given a null
    // package.
    if (TConvertSessionObjectFactory::IsFileSourceType(ItemType)) {
        auto item = CheckedCast<TSourceUIPackage>(Factory().NewSourceUIPackage(ItemType), "TObject");
        // Set while the package is still held as a TSourceUIPackage, before it moves into the
        // member.
        item->SetType = SetType;
        ItemSourcePackage = std::move(item);
    }
}

TNItemSourceSetUIPackage::~TNItemSourceSetUIPackage() = default;

void TNItemSourceSetUIPackage::Bind(QWidget* form) {
    ChoicePackage->Bind(form);
    if (ItemSourcePackage) ItemSourcePackage->Bind(form);
}

TNItemSourceSetController::TNItemSourceSetController(const std::string& itemType, std::string setType)
    : TSourceSetController(itemType), SetType(std::move(setType)),
      FFileSource(TConvertSessionObjectFactory::IsFileSourceType(itemType)) {
    FChoice = CheckedCast<TDataConvertController>(Factory().NewSourceSetChoiceController(itemType), "TObject");
    AddSubController(FChoice.get());
    FChoice->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    if (FFileSource) {
        // Replaces the handler set above: for file sources a new choice loads the first file into
        // the item controller and does not report a view change itself. Other source types keep
        // the first handler and have no FItem.
        FChoice->OnChange = [this](QObject*) { FirstFileChanged(); };
        FItem = CheckedCast<TSourceController>(Factory().NewSourceController(itemType), "TObject");
        FItem->SetSetType(SetType);
        ItemSourceController = FItem.get();
        AddSubController(FItem.get());
        FItem->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    }
}

TNItemSourceSetController::~TNItemSourceSetController() {
    // The alias is cleared before its target is destroyed, so the base destructor, which runs
    // later, finds null and not a dangling pointer.
    ItemSourceController = nullptr;
    FItem.reset();
    FChoice.reset();
}

void TNItemSourceSetController::SetModel(TDataConvertModel* model) {
    TSourceSetController::SetModel(model);
    // Set before the choice gets its model, because FirstFileChanged reads NSourceSet when the
    // choice reports a change.
    NSourceSet = CheckedCast<TNItemSourceSetOptions>(model, "TDataConvertModel");
    FChoice->SetModel(NSourceSet->Choice.get());
    if (FItem) FItem->SetModel(NSourceSet->Source.get());
}

void TNItemSourceSetController::InitUIForSubControllers() {
    auto* p = CastUIPackage<TNItemSourceSetUIPackage>();
    FChoice->SetUIPackage(p->ChoicePackage.get());
    if (FItem) FItem->SetUIPackage(p->ItemSourcePackage.get());
}

void TNItemSourceSetController::SaveChoice() { FChoice->SaveAndNotify(); }

// Only the first workbook is loaded, never the folder's others.
void TNItemSourceSetController::FirstFileChanged() {
    // FItem is null for sources that are not files, and NSourceSet is null until SetModel has run.
    // With a.xlsx and b.xlsx chosen in that order, only a.xlsx is passed on.
    if (FItem && NSourceSet) FItem->SetSourceFile(NSourceSet->Choice->GetFirstItem());
}

TNItemDestSetUIPackage::TNItemDestSetUIPackage(std::string itemType) : ItemType(std::move(itemType)) {
    ContainPackage = CheckedCast<TPartUIPackage>(Factory().NewDestSetContainUIPackage(ItemType), "TObject");
}

TNItemDestSetUIPackage::~TNItemDestSetUIPackage() = default;

void TNItemDestSetUIPackage::Bind(QWidget* form) { ContainPackage->Bind(form); }

TNItemDestSetController::TNItemDestSetController(const std::string& itemType) : TDestSetController(itemType) {
    FContain = CheckedCast<TDestSetContainController>(Factory().NewDestSetContainController(itemType), "TObject");
    AddSubController(FContain.get());
    FContain->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    // Unlike the contents controller, this item is not added as a sub-controller and has no
    // OnChange handler. It is reached only through the direct calls in SetModel and View and
    // through ItemDestController.
    FItem = CheckedCast<TDestController>(Factory().NewDestController(itemType), "TObject");
    ItemDestController = FItem.get();
}

TNItemDestSetController::~TNItemDestSetController() {
    // The same order as in the source set's destructor: first the alias, then the owners.
    ItemDestController = nullptr;
    FItem.reset();
    FContain.reset();
}

void TNItemDestSetController::SetModel(TDataConvertModel* model) {
    TDestSetController::SetModel(model);
    NDestSet = CheckedCast<TNItemDestSetOptions>(model, "TDataConvertModel");
    FContain->SetModel(NDestSet->Contain.get());
    FItem->SetModel(NDestSet->Dest.get());
}

void TNItemDestSetController::InitUIForSubControllers() {
    // Only the contents controller receives a package; the N-item destination package holds none
    // for FItem.
    FContain->SetUIPackage(CastUIPackage<TNItemDestSetUIPackage>()->ContainPackage.get());
}

void TNItemDestSetController::SourceChanged() {
    // Until a source set is assigned there is nothing to report, so an early call is ignored.
    if (SourceSet) FContain->SourceChanged(SourceSet->Source.get());
}

void TNItemDestSetController::View() { FItem->View(); }
