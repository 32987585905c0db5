#include "engine/UConvertSession.h"

#include "core/ULog.h"
#include "core/UTimeText.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UDestSetOptions.h"
#include "engine/UFileReader.h"
#include "engine/UFileSourceOptions.h"
#include "engine/UFolderChoiceOptions.h"
#include "engine/UNItemSourceSetOptions.h"
#include "engine/UItemMapOptions.h"
#include "engine/USourceSetOptions.h"
#include "platform/UFileId.h"

#include <filesystem>
#include <stdexcept>
#include <unordered_map>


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
        if (!TKeysOnlyLoad::Active()) part->AfterLoad();
    }
    // A folder that holds the session's SQL file takes neither it nor its
    // kept copies for a workbook.
    const std::string sql = FDestSet->Dest ? FDestSet->Dest->GetOutputFile() : std::string();
    if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(FSourceSet.get()))
        if (auto* folder = dynamic_cast<TFolderChoiceOptions*>(set->Choice.get()))
            folder->SetOwnOutputs(sql.empty() ? std::vector<std::string>() : std::vector<std::string>{sql});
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

namespace {

namespace fs = std::filesystem;

// What a path names as a file: the device and inode of an existing regular
// file; for a path where no file stands yet, where one would be made.
struct TFileIdentity : TFileId {
    std::string Path;
};

TFileIdentity IdentityOf(const std::string& path) {
    TFileIdentity id;
    static_cast<TFileId&>(id) = FileIdOf(path);
    if (id.Exists) return id;
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) p = path;
    // A link that points nowhere yet: writing through it makes its target.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
    id.Path = ((ec ? p.parent_path() : folder) / p.filename()).lexically_normal().string();
    return id;
}

// One text per file, equal for the same file; "" for what is never the
// same file as another (a device, an empty path).
std::string FileKey(const std::string& path) {
    if (path.empty()) return {};
    const TFileIdentity id = IdentityOf(path);
    if (!id.Exists) return "p:" + id.Path;
    if (!id.Regular) return {};
    return "i:" + std::to_string(static_cast<uint64_t>(id.Dev)) + ":" + std::to_string(static_cast<uint64_t>(id.Ino));
}

} // namespace

bool IsSameFilePath(const std::string& a, const std::string& b) {
    const std::string key = FileKey(a);
    return !key.empty() && key == FileKey(b);
}

TRunOutput RunLogOutput(const std::string& names, const std::string& logFile) {
    return {names, logFile, "the run log", "the run log " + logFile, {}};
}

std::string RefuseRunOutputs(const std::vector<TRunOutput>& outputs, const std::vector<TRunFile>& inputs,
                             size_t* at) {
    // By key: a folder of thousands of workbooks has as many bad-rows files.
    std::unordered_map<std::string, size_t> inputAt;
    for (size_t k = 0; k < inputs.size(); ++k) {
        std::string key = FileKey(inputs[k].Path);
        if (!key.empty()) inputAt.emplace(std::move(key), k);
    }
    std::unordered_map<std::string, std::vector<size_t>> outputAt;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const TRunOutput& output = outputs[i];
        const std::string key = FileKey(output.Path);
        if (key.empty()) continue;
        const std::string* names = nullptr;
        if (auto in = inputAt.find(key); in != inputAt.end()) names = &inputs[in->second].Words;
        std::vector<size_t>& earlier = outputAt[key];
        for (size_t k = 0; k < earlier.size() && !names; ++k)
            if (output.Group.empty() || outputs[earlier[k]].Group != output.Group) names = &outputs[earlier[k]].Words;
        earlier.push_back(i);
        if (!names) continue;
        if (at) *at = i;
        return output.Names + " names " + *names + ": " + output.What +
               " may not be written into it. Nothing was imported.";
    }
    return {};
}

void TConvertSession::AddRunFiles(const std::string& runLog, std::vector<TRunOutput>& outputs,
                                  std::vector<TRunFile>& inputs) const {
    const std::vector<std::string> sources = FSourceSet->GetSourceFiles();
    // The bad-rows files first: a key that names one is what the message blames.
    for (const std::string& source : sources) {
        const std::string bad = TFileReader::BadFileNameOf(source);
        outputs.push_back({"The bad-rows file " + bad + " of the source file " + source, bad, "the rejected rows",
                           "the bad-rows file " + bad + " of the source file " + source, "bad-rows"});
    }
    const std::string sqlName = FDestSet->Dest ? FDestSet->Dest->GetOutputFile() : std::string();
    if (!sqlName.empty()) {
        // Filled in as the writer fills it: the name compared is the file written.
        const std::string sql = ReplaceDatePlaceholders(sqlName);
        const std::string names = "SaveToSqlFile=" + sqlName + (sql != sqlName ? " (" + sql + ")" : std::string());
        outputs.push_back({names, sql, "the SQL file", "the SQL file " + sql, {}});
        std::error_code ec;
        if (fs::is_regular_file(sql, ec))
            outputs.push_back({names + ", whose earlier file is kept as " + sql + ".bak,", sql + ".bak",
                               "the earlier SQL file", "the earlier SQL file kept as " + sql + ".bak", {}});
    }
    if (!FFileName.empty()) inputs.push_back({FFileName, "the session file " + FFileName});
    for (const std::string& source : sources) inputs.push_back({source, "the source file " + source});
    if (!IsSameFilePath(FMisc->LogFile, runLog))
        inputs.push_back({FMisc->LogFile, "the session's log file " + FMisc->LogFile});
}

std::string TConvertSession::RefuseOutputs(const std::string& runLog, const std::string& runLogNames) const {
    std::vector<TRunOutput> outputs;
    std::vector<TRunFile> inputs;
    if (!runLog.empty())
        outputs.push_back(RunLogOutput(runLogNames.empty() ? "logfile=" + runLog : runLogNames, runLog));
    AddRunFiles(runLog, outputs, inputs);
    return RefuseRunOutputs(outputs, inputs);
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

namespace {
thread_local bool GKeysOnly = false;
} // namespace

TKeysOnlyLoad::TKeysOnlyLoad() : FWas(GKeysOnly) { GKeysOnly = true; }

TKeysOnlyLoad::~TKeysOnlyLoad() { GKeysOnly = FWas; }

bool TKeysOnlyLoad::Active() { return GKeysOnly; }
