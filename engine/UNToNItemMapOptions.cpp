/*
 * Maps the selected items of a source set onto destinations, one item per ConfigItem call. Both
 * sides point at the map's own Items list, so they see its entries as they change. The source and
 * destination sets must be attached first: ConfigItem points the source set at the item, has the
 * destination side resolve the name, stores it in the item and hands it to the destination set.
 */
#include "engine/UNToNItemMapOptions.h"

#include "core/ULog.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UDestSetOptions.h"
#include "engine/UNItemSourceSetOptions.h"

#include <stdexcept>
#include <strings.h>

std::string TItemMapSideOptions::DestNameAt(int position) {
    if (!Items || position < 0 || position >= static_cast<int>(Items->size())) return {};
    return (*Items)[static_cast<size_t>(position)]->DestName;
}

TNToNItemMapOptions::TNToNItemMapOptions(TConvertSessionObjectFactory& factory, const TConvertTypeOptions& options) {
    SourceSide = factory.NewItemMapSourceOptions(options.SourceType);
    DestSide = factory.NewItemMapDestOptions(options.DestType);
    SourceSide->Items = &Items;
    DestSide->Items = &Items;
}

TNToNItemMapOptions::~TNToNItemMapOptions() = default;

void TNToNItemMapOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    SourceSide->SaveToFile(fileName, section);
    DestSide->SaveToFile(fileName, section);
}

void TNToNItemMapOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    SourceSide->LoadFromFile(fileName, section);
    DestSide->LoadFromFile(fileName, section);
}

bool TNToNItemMapOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TNToNItemMapOptions*>(&other);
    if (!o || Items.size() != o->Items.size()) return false;
    // Items are compared position by position, so the same items in another order make the maps
    // unequal.
    for (size_t i = 0; i < Items.size(); ++i)
        if (!Items[i]->Equals(*o->Items[i])) return false;
    return DestSide->Equals(*o->DestSide);
}

void TNToNItemMapOptions::SetSourceSet(TSourceSetOptions* set) {
    TItemMapOptions::SetSourceSet(set);
    SourceSide->SetSourceSet(set);
    DestSide->SetSourceSet(set);
}

void TNToNItemMapOptions::SetDestSet(TDestSetOptions* set) {
    TItemMapOptions::SetDestSet(set);
    DestSide->SetDestSet(set);
}

int TNToNItemMapOptions::GetItemCount() {
    int n = 0;
    for (const auto& item : Items)
        if (item->Selected) ++n;
    return n;
}

void TNToNItemMapOptions::ConfigItem(int i) {
    int k = -1;
    // Here i counts selected items only: with items selected yes, no, yes, i = 1 skips position 1
    // and gives k = 2. A negative i, or one not below GetItemCount(), leaves k at -1.
    for (int pos = 0, seen = 0; pos < static_cast<int>(Items.size()); ++pos) {
        if (!Items[static_cast<size_t>(pos)]->Selected) continue;
        if (seen++ == i) {
            k = pos;
            break;
        }
    }
    if (k < 0) throw std::runtime_error("TNToNItemMapOptions.GetOriginIndex(" + std::to_string(i) + ")");
    auto* sourceSet = dynamic_cast<TNItemSourceSetOptions*>(SourceSet);
    if (!sourceSet || !DestSet)
        throw std::runtime_error("TNToNItemMapOptions.ConfigItem: the item map has no set source or destination set");
    TItemMapItem& item = *Items[static_cast<size_t>(k)];
    std::string source = item.SourceName;
    std::string dest = DestSide->DestNameAt(k);
    sourceSet->ConfigItem(sourceSet->GetItemIndex(source));
    // The placeholder, in any letter case, gives way to the name the source set maps for this
    // source before the side resolves it.
    if (strcasecmp(dest.c_str(), "To Be Created") == 0) dest = sourceSet->MapDestName(source);
    // A failed resolve is logged and does not stop the item: the assignment never happens, so dest
    // keeps its unresolved name.
    try {
        dest = DestSide->ResolveDestName(dest);
    } catch (const std::exception& e) {
        TLog::GetGlobalLogger()->Error(e.what());
    }
    // Stored so that the default DestNameAt returns this name, not the placeholder, when the item
    // is configured again.
    item.DestName = dest;
    DestSet->ConfigItem(TReferableItems{dest, sourceSet->Source->Caption});
    DestSet->Dest->ExportFlag = true;
    DestSide->ItemConfigured(source);
}
