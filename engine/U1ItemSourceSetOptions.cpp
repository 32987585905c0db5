/*
 * Forwards saving, loading and comparing to the single Source.
 */
#include "engine/U1ItemSourceSetOptions.h"

#include "engine/UConvertSession.h"

void T1ItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    Source->SaveToFile(fileName, section);
}

void T1ItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    Source->LoadFromFile(fileName, section);
    // Skipped in a keys-only load, which ends once the keys are read.
    if (!TKeysOnlyLoad::Active()) Source->AfterLoad();
}

bool T1ItemSourceSetOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const T1ItemSourceSetOptions*>(&other);
    // A model of another type casts to null and so compares unequal.
    return o && Source->Equals(*o->Source);
}
