/*
 * Forwards saving, loading and comparing to the single Dest.
 */
#include "engine/U1ItemDestSetOptions.h"

#include "engine/UConvertSession.h"

void T1ItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    Dest->SaveToFile(fileName, section);
}

void T1ItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    Dest->LoadFromFile(fileName, section);
    // A keys-only load stops after reading the keys, without the follow-up work of AfterLoad.
    if (!TKeysOnlyLoad::Active()) Dest->AfterLoad();
}

bool T1ItemDestSetOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const T1ItemDestSetOptions*>(&other);
    // The cast gives null for another model type, which then compares unequal.
    return o && Dest->Equals(*o->Dest);
}
