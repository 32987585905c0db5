/*
 * Joins a folder part with an export part, so that saving, loading and comparing go through both,
 * and ConfigItem combines them to set up a file destination for one item.
 */
#include "engine/UFolderContainOptions.h"

#include "engine/UFileDestOptions.h"

#include <stdexcept>

TFolderContainOptions::TFolderContainOptions(std::string fileKind, std::unique_ptr<TFileExportOptions> exportPart)
    : FileKind(std::move(fileKind)), Export(std::move(exportPart)) {
    // The message reads the member because the parameter has been moved from; the other methods
    // dereference Export unchecked and rely on this test.
    if (!Export) throw std::runtime_error("Folder destination \"" + FileKind + "\" has no export part");
}

TFolderContainOptions::~TFolderContainOptions() = default;

void TFolderContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    // Both parts use the same section, so their key names must not clash.
    Folder.SaveToFile(fileName, section);
    Export->SaveToFile(fileName, section);
}

void TFolderContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    Folder.LoadFromFile(fileName, section);
    Export->LoadFromFile(fileName, section);
}

bool TFolderContainOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TFolderContainOptions*>(&other);
    return o && Folder.Equals(o->Folder) && Export->Equals(*o->Export);
}

void TFolderContainOptions::ConfigItem(TDestOptions& dest, const TReferableItems& item) {
    auto* file = dynamic_cast<TFileDestOptions*>(&dest);
    if (!file)
        throw std::runtime_error(std::string("Cast Error: TDestOptions to TFileDestOptions, Real type: ") +
                                 dest.ClassName());
    const std::string ext = Export->GetExtension();
    // With DestFolder "out", file name "a" and extension "csv" this gives "out/a.csv"; an empty
    // extension adds no dot.
    file->DestFilePart.DestFile = Folder.DestFolder + "/" + MakeFileName(item.DestItemName) + (ext.empty() ? "" : "." + ext);
    file->DestFilePart.Encoding = Folder.Encoding;
    file->Export->CopySettings(*Export);
    // The caption differs per item, so it is set after the shared settings are copied.
    file->Export->SetSourceCaption(item.SourceCaption);
}
