#include "engine/UConvertSession.h"

#include "core/ULog.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UDestSetOptions.h"
#include "engine/UFileSourceOptions.h"
#include "engine/UFolderChoiceOptions.h"
#include "engine/UNItemSourceSetOptions.h"
#include "engine/UItemMapOptions.h"
#include "engine/USourceSetOptions.h"
#include "platform/UFileId.h"
#include "platform/UOutputFile.h"

#include <algorithm>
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
    KeepOwnFilesOutOfFolder({});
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
    return {names, logFile, "the run log", "the run log " + logFile, {}, false, {}};
}

std::string RefuseRunOutputs(const std::vector<TRunOutput>& outputs, const std::vector<TRunFile>& inputs,
                             size_t* at) {
    // By key: a folder of thousands of workbooks has as many bad-rows files.
    std::unordered_map<std::string, size_t> inputAt;
    for (size_t k = 0; k < inputs.size(); ++k) {
        std::string key = FileKey(inputs[k].Path);
        if (!key.empty()) inputAt.emplace(std::move(key), k);
    }
    // The names the program makes first: a name the user gives that meets
    // one of them is the one to blame (and a run log so refused is not written).
    std::vector<size_t> order;
    order.reserve(outputs.size());
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < outputs.size(); ++i)
            if (outputs[i].Derived == (pass == 0)) order.push_back(i);
    std::unordered_map<std::string, std::vector<size_t>> outputAt;
    for (const size_t i : order) {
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
    // What stands at an output's name must be a regular file of the run's
    // own, or nothing: a link, a FIFO, a device or another account's hard
    // link put there (in a shared folder) is refused before a byte is
    // written. A log named /dev/stderr is the run's own stream. A folder is
    // no file anything is written into or through: its output fails as a
    // file that cannot be made (a bad-rows file goes to the fallback folder).
    // The move's files are never opened at their names (the journal and a
    // move's copy are written anew through a name of their own and renamed
    // into place, a moved workbook never replaces what is there), so what
    // stands there is replaced or named when the move meets it.
    for (const size_t i : order) {
        const TRunOutput& output = outputs[i];
        if (output.LockedWhenWritten || output.Path.empty()) continue;
        if (output.Group == "journal" || output.Group == "moving" || output.Group == "moved") continue;
        const std::string why = NotAnOutputFile(output.Path, output.What == "the run log");
        if (why.empty() || why == "it is a folder") continue;
        if (at) *at = i;
        std::string words = output.Words;
        if (!words.empty() && words[0] >= 'a' && words[0] <= 'z') words[0] = static_cast<char>(words[0] - 32);
        return words + " is no file the run may write: " + why + ". Nothing was imported.";
    }
    return {};
}

void TConvertSession::KeepOwnFilesOutOfFolder(const std::string& runLog) const {
    auto* set = dynamic_cast<TNItemSourceSetOptions*>(FSourceSet.get());
    auto* folder = set ? dynamic_cast<TFolderChoiceOptions*>(set->Choice.get()) : nullptr;
    if (!folder) return;
    // What the other parts write does not depend on the items: the SQL file
    // with its kept copies. The items' own outputs (bad-rows and commit
    // files) the scan knows by their names; the logs are named as they are.
    std::vector<TRunOutput> outputs;
    for (const TDataConvertModel* part : FParts)
        if (part != FSourceSet.get()) part->AddRunOutputs(outputs);
    std::vector<std::string> named, logs;
    for (const TRunOutput& output : outputs) named.push_back(output.Named.empty() ? output.Path : output.Named);
    for (const std::string& log : {runLog, FMisc->LogFile})
        if (!log.empty() && std::find(logs.begin(), logs.end(), log) == logs.end()) logs.push_back(log);
    // The session's own file, saved in its data folder, with the copy a save
    // keeps of it and the one a save is writing: no workbooks either.
    if (!FFileName.empty())
        for (const char* suffix : {"", ".bak", ".saving"}) logs.push_back(FFileName + suffix);
    // So are the workspace list that runs it and that list's other sessions.
    for (const std::string& input : FRunInputs)
        for (const char* suffix : {"", ".bak", ".saving"}) logs.push_back(input + suffix);
    folder->SetOwnOutputs(named, logs);
}

void TConvertSession::AddRunFiles(const std::string& runLog, std::vector<TRunOutput>& outputs,
                                  std::vector<TRunFile>& inputs) const {
    // The items are what the run will read: never the run's own files.
    KeepOwnFilesOutOfFolder(runLog);
    // Every writer names its files through its part.
    for (const TDataConvertModel* part : FParts) part->AddRunOutputs(outputs);
    const std::vector<std::string> sources = FSourceSet->GetSourceFiles();
    if (!FFileName.empty()) inputs.push_back({FFileName, "the session file " + FFileName});
    for (const std::string& source : sources) inputs.push_back({source, "the source file " + source});
    if (!IsSameFilePath(FMisc->LogFile, runLog))
        inputs.push_back({FMisc->LogFile, "the session's log file " + FMisc->LogFile});
}

std::vector<TRunOutput> TConvertSession::GetRunOutputs(const std::string& runLog, const std::string& runLogNames) const {
    std::vector<TRunOutput> outputs;
    if (!runLog.empty())
        outputs.push_back(RunLogOutput(runLogNames.empty() ? "logfile=" + runLog : runLogNames, runLog));
    std::vector<TRunFile> inputs;
    AddRunFiles(runLog, outputs, inputs);
    return outputs;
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
    item.FolderRun = item.MultiItem || dynamic_cast<TNItemSourceSetOptions*>(FSourceSet.get()) != nullptr;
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
