#include "engine/UNItemSourceSetOptions.h"

#include "core/ULog.h"

#include "engine/UBadFileCreator.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UFolderChoiceOptions.h"
#include "platform/UIniFile.h"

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
        const std::string text = ReadIniText(fileName);
        loadSource = text.find("MapColumns=") != std::string::npos;
    }
    if (loadSource) Source->LoadFromFile(fileName, section);
    // The first workbook only gives the part its columns for display; every
    // item reads its own workbook again when it runs. An empty folder has no
    // first workbook, and one that cannot be read fails its own item, not the
    // whole session.
    const std::string first = Choice->GetFirstItem();
    if (first.empty() || TKeysOnlyLoad::Active()) return;
    Source->SetSourceName(first);
    try {
        Source->AfterLoad();
    } catch (const std::exception& e) {
        TLog::GetGlobalLogger()->Warn("The first workbook of the folder cannot be read; its item will fail: " +
                                      std::string(e.what()));
    }
    // Every workbook goes into the one table through the one field map:
    // each is compared with the workbook the map was made from (the first,
    // or the stored column names when it cannot be read).
    Source->MapSourceColumns.clear();
    if (SetType == "SetTypeNTo1")
        Source->MapSourceColumns = !Source->OriginNames.empty() ? Source->OriginNames : Source->SelectedNames;
}

bool TNItemSourceSetOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TNItemSourceSetOptions*>(&other);
    return o && Choice->Equals(*o->Choice) && Source->Equals(*o->Source);
}

std::vector<std::string> TNItemSourceSetOptions::GetSourceFiles() const {
    std::vector<std::string> files;
    if (!Choice) return files;
    for (const std::string& name : Choice->GetItemNames()) files.push_back(Choice->PathOf(name));
    return files;
}

std::vector<std::string> TNItemSourceSetOptions::SettleLeftCommitFiles() {
    auto* folder = dynamic_cast<TFolderChoiceOptions*>(Choice.get());
    if (!folder || folder->DataFolder.empty()) return {};
    const TFolderScanner& scanner = folder->Scanner;
    return TBadFileCreator::SettleLeftCommitFiles(
        {folder->DataFolder}, folder->Recursive,
        [&scanner](const std::string& name) { return scanner.MatchesPattern(name); }, GetSourceFiles());
}

void TNItemSourceSetOptions::AddRunOutputs(std::vector<TRunOutput>& outputs) const {
    TSourceSetOptions::AddRunOutputs(outputs);
    if (Choice) Choice->AddRunOutputs(outputs);
}

void TNItemSourceSetOptions::ConfigItem(int i) {
    Choice->ConfigItem(*Source, i);
    if (SetType == "SetTypeNToN") Source->ClearSelectionUnlessMapped();
    Source->AfterLoad();
}
