#include "engine/UNItemSourceSetOptions.h"

#include "engine/UConvertSessionObjectFactory.h"

#include <fstream>
#include <iterator>

TNItemSourceSetOptions::TNItemSourceSetOptions(TConvertSessionObjectFactory& factory, std::string sourceType,
                                               std::string setType)
    : TSourceSetOptions(factory, std::move(sourceType)), SetType(std::move(setType)) {
    Source->SetType = SetType;
    Choice = factory.NewSourceSetChoiceOptions(SourceType);
}

TNItemSourceSetOptions::~TNItemSourceSetOptions() = default;

void TNItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    Choice->SaveToFile(fileName, section);
    Source->SaveToFile(fileName, section);
}

void TNItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    Choice->LoadFromFile(fileName, section);
    bool loadSource = SetType == "SetTypeNTo1";
    if (!loadSource) {
        // A set-to-set session saved before the column choice existed has no
        // column keys; its source part then keeps its defaults.
        std::ifstream in(fileName, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        loadSource = text.find("MapColumns=") != std::string::npos;
    }
    if (loadSource) Source->LoadFromFile(fileName, section);
    Source->SetSourceName(Choice->GetFirstItem());
    Source->AfterLoad();
}

bool TNItemSourceSetOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TNItemSourceSetOptions*>(&other);
    return o && Choice->Equals(*o->Choice) && Source->Equals(*o->Source);
}

void TNItemSourceSetOptions::ConfigItem(int i) {
    Choice->ConfigItem(*Source, i);
    if (SetType == "SetTypeNToN") Source->ClearSelectionUnlessMapped();
    Source->AfterLoad();
}
