#include "engine/UConvertSession.h"

#include "core/ULog.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UDestSetOptions.h"
#include "engine/UFileSourceOptions.h"
#include "engine/UItemMapOptions.h"
#include "engine/USourceSetOptions.h"

#include <filesystem>
#include <stdexcept>

TConvertSession::TConvertSession(TConvertSessionObjectFactory& factory, std::unique_ptr<TConvertTypeOptions> options)
    : FFactory(factory), FConvertType(std::move(options)) {
    if (!FConvertType) throw std::runtime_error("TConvertSession: no convert-type options");
    FSourceSet = factory.NewSourceSetOptions(*FConvertType);
    FDestSet = factory.NewDestSetOptions(*FConvertType);
    FItemMap = factory.NewItemMapOptions(*FConvertType);
    FRowsSelect = std::make_unique<TConvertRowsSelectOptions>();
    FMisc = std::make_unique<TConvertMiscOptions>();
    FItemMap->SetSourceSet(FSourceSet.get());
    FItemMap->SetDestSet(FDestSet.get());
    FParts = {FConvertType.get(), FSourceSet.get(), FDestSet.get(), FItemMap.get(), FRowsSelect.get(), FMisc.get()};
    FConvertItem = std::make_unique<TConvertItem>();
}

TConvertSession::~TConvertSession() = default;

void TConvertSession::SaveToFile(const std::string& fileName) { TTaskSession::SaveToFile(fileName); }

void TConvertSession::SaveModels(const std::string& fileName) {
    if (FSectionName.empty()) FSectionName = "Convert";
    for (TDataConvertModel* part : FParts) part->SaveToFile(fileName, FSectionName);
}

void TConvertSession::LoadFromFile(const std::string& fileName) {
    TTaskSession::LoadFromFile(fileName);
    if (FSectionName.empty()) FSectionName = "Convert";
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(fileName, ec);
    std::string readName = ec ? fileName : full.string();
    for (TDataConvertModel* part : FParts) {
        part->LoadFromFile(readName, FSectionName);
        part->AfterLoad();
    }
    if (FConvertType->ConvertType.empty())
        FConvertType->ConvertType =
            FFactory.GetConvertTypeOfExtension(std::filesystem::path(fileName).extension().string());
}

bool TConvertSession::Equals(const TTaskSession& other) const {
    auto* o = dynamic_cast<const TConvertSession*>(&other);
    if (!o || o->FParts.size() != FParts.size()) return false;
    for (size_t i = 0; i < FParts.size(); ++i)
        if (!FParts[i]->Equals(*o->FParts[i])) return false;
    return true;
}

bool TConvertSession::IsEmpty() const {
    if (!FFileName.empty()) return false;
    if (FDestSet->GetDestText().empty()) return true;
    return GetItemCount() == 0;
}

std::unique_ptr<TTaskSession> TConvertSession::CreateSameKind() const {
    return FFactory.NewSession(FConvertType->Clone());
}

std::string TConvertSession::GetDescription() const {
    return "From : " + FSourceSet->GetSourceText() + "\r\nTo : " + FDestSet->GetDestText();
}

int TConvertSession::GetItemCount() const { return FItemMap->GetItemCount(); }

TSourceOptions& TConvertSession::GetCurrentSource() const { return *FSourceSet->Source; }

TDestOptions& TConvertSession::GetCurrentDest() const { return *FDestSet->Dest; }

bool IsSameFilePath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec1, ec2;
    auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec1), ec1);
    auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec2), ec2);
    if (ec1 || ec2) return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
    return pa == pb;
}

std::string RefuseOutputFile(const std::string& key, const std::string& output, const std::string& outputWords,
                             const std::vector<TRunFile>& files) {
    for (const TRunFile& file : files)
        if (IsSameFilePath(file.Path, output))
            return key + "=" + output + " names " + file.Words + ": " + outputWords +
                   " may not be written into it. Nothing was imported.";
    return {};
}

std::string TConvertSession::RefuseOutputs(const std::string& runLog) const {
    const std::string output = FDestSet->Dest ? FDestSet->Dest->GetOutputFile() : std::string();
    if (output.empty()) return {};
    std::vector<TRunFile> files;
    if (!FFileName.empty()) files.push_back({FFileName, "the session file " + FFileName});
    for (const std::string& source : FSourceSet->GetSourceFiles())
        files.push_back({source, "the source file " + source});
    files.push_back({FMisc->LogFile, "the session's log file " + FMisc->LogFile});
    files.push_back({runLog, "the run log " + runLog});
    return RefuseOutputFile("SaveToSqlFile", output, "the SQL file", files);
}

void TConvertSession::ConfigOne(int itemIndex) {
    FItemMap->ConfigItem(itemIndex);
    TLogger* log = TLog::GetGlobalLogger();
    if (log->Accepts(LOG_DEBUG))
        for (TDataConvertModel* part : FParts) log->Debug(part->GetDescription());
    TConvertItem& item = *FConvertItem;
    item.MultiItem = GetItemCount() > 1;
    item.Source = &GetCurrentSource();
    item.Dest = &GetCurrentDest();
    item.RowsSelect = FRowsSelect.get();
    item.Misc = FMisc.get();
    // The source file itself is compared (not a description with a sheet name
    // appended), so that a run log can never be appended into the workbook.
    if (auto* fileSource = dynamic_cast<TFileSourceOptions*>(item.Source))
        if (IsSameFilePath(fileSource->GetFileName(), FMisc->LogFile))
            throw std::runtime_error("Log File can not set to Source Data File.");
}

bool TConvertSession::IsItemToConvert() const { return GetCurrentDest().IsItemToConvert(); }

void TConvertSession::AfterConvertOne(int itemIndex) { FItemMap->AfterConvertOne(itemIndex); }

std::string TConvertSession::GetSourceItemName() const { return GetCurrentSource().GetItemName(); }

std::string TConvertSession::GetDestItemName() const { return GetCurrentDest().GetItemName(); }
