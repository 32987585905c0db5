/*
 * Saving, loading and comparing go to the contain part alone; ConfigItem has that part set up the
 * destination for one item at a time.
 */
#include "engine/UNItemDestSetOptions.h"

#include "engine/UConvertSessionObjectFactory.h"

TNItemDestSetOptions::TNItemDestSetOptions(TConvertSessionObjectFactory& factory, std::string destType)
    : TDestSetOptions(factory, std::move(destType)) {
    // Takes the type from the base's member, since the parameter destType has been moved from by
    // now.
    Contain = factory.NewDestSetContainOptions(DestType);
}

TNItemDestSetOptions::~TNItemDestSetOptions() = default;

void TNItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    Contain->SaveToFile(fileName, section);
}

void TNItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    Contain->LoadFromFile(fileName, section);
}

bool TNItemDestSetOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TNItemDestSetOptions*>(&other);
    return o && Contain->Equals(*o->Contain);
}

void TNItemDestSetOptions::ConfigItem(const TReferableItems& item) {
    // The contain part adjusts Dest first, so that AfterLoad runs with this item's settings.
    Contain->ConfigItem(*Dest, item);
    Dest->AfterLoad();
}
