// A saved import job made of six parts, each saving itself into the session
// file's one section: convert type, source set, destination set, item map,
// rows selection and miscellaneous options.
#pragma once

#include "engine/URunFiles.h"
#include "engine/UTaskSession.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TConvertItem;
class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TConvertSessionObjectFactory;
class TConvertTypeOptions;
class TDataConvertModel;
class TDestOptions;
class TDestSetOptions;
class TItemMapOptions;
class TSourceOptions;
class TSourceSetOptions;

class TConvertSession : public TTaskSession {
    SL2_CLASS(TConvertSession)
    // Made only by the factory, which also applies the file setting. The
    // session owns the options; the factory must outlive the session.
    TConvertSession(TConvertSessionObjectFactory& factory, std::unique_ptr<TConvertTypeOptions> options);
    ~TConvertSession() override;

    void SaveToFile(const std::string& fileName) override;
    // Loads every part in order (each followed by its AfterLoad); an empty
    // convert type becomes the one registered for the file's extension.
    void LoadFromFile(const std::string& fileName) override;
    bool Equals(const TTaskSession& other) const override;
    void SaveModels(const std::string& fileName) override;
    bool IsEmpty() const override;
    std::unique_ptr<TTaskSession> CreateSameKind() const override;
    // "From : " + source text + CR LF + "To : " + destination text.
    std::string GetDescription() const override;

    int GetItemCount() const;
    // Configures the source and destination for item i and hands the parts of
    // the item to the run item. Raises "Log File can not set to Source Data
    // File." when the run log would be written into the source file.
    void ConfigOne(int itemIndex);
    bool IsItemToConvert() const;
    void AfterConvertOne(int itemIndex);
    std::string GetSourceItemName() const;
    std::string GetDestItemName() const;

    TConvertTypeOptions& GetConvertType() const { return *FConvertType; }
    TSourceSetOptions& GetSourceSet() const { return *FSourceSet; }
    TDestSetOptions& GetDestSet() const { return *FDestSet; }
    TItemMapOptions& GetItemMap() const { return *FItemMap; }
    TConvertRowsSelectOptions& GetRowsSelect() const { return *FRowsSelect; }
    TConvertMiscOptions& GetMisc() const { return *FMisc; }
    TSourceOptions& GetCurrentSource() const;
    TDestOptions& GetCurrentDest() const;
    TConvertItem& GetConvertItem() const { return *FConvertItem; }
    // The files a run of the session writes besides the run log `runLog`,
    // as each part's writers name them (TDataConvertModel::AddRunOutputs:
    // the SQL file with its date placeholders filled in and the earlier SQL
    // file it keeps as ".bak", each source's bad-rows and commit files, a
    // folder's moves and move journal), appended to `outputs`; the files it
    // reads (the session file, each source file, the session's log file
    // when another log is the run's), appended to `inputs`. A folder's items
    // are listed without the run's own files first: its logs (`runLog`, the
    // session's Log File) and its SQL file are never items.
    void AddRunFiles(const std::string& runLog, std::vector<TRunOutput>& outputs,
                     std::vector<TRunFile>& inputs) const;
    // Every file a run of the session with the run log `runLog` writes: the
    // run log first (when given, named by `runLogNames` as in RefuseOutputs),
    // then AddRunFiles's outputs.
    std::vector<TRunOutput> GetRunOutputs(const std::string& runLog, const std::string& runLogNames = "") const;
    // Why the run must not start (RefuseRunOutputs over AddRunFiles, the run
    // log `runLog` first among the outputs, named in a message by
    // `runLogNames`, "logfile=s.log" by default). "" when the run may start.
    std::string RefuseOutputs(const std::string& runLog, const std::string& runLogNames = "") const;
    // The other files the run that runs this session reads (a workspace
    // list and every session it lists): with the copies a save keeps of
    // each (".bak", ".saving"), never a folder's items. Rescanned at the
    // run's check (AddRunFiles).
    void SetRunInputs(std::vector<std::string> files) { FRunInputs = std::move(files); }
    TConvertSessionObjectFactory& GetFactory() const { return FFactory; }
    // The six parts in save and load order.
    const std::vector<TDataConvertModel*>& GetParts() const { return FParts; }

private:
    // Tells a folder source the run's own files (the logs, the SQL file, the
    // session file and its copies), so that they are never its items;
    // rescans when they changed.
    void KeepOwnFilesOutOfFolder(const std::string& runLog) const;

    TConvertSessionObjectFactory& FFactory;
    std::unique_ptr<TConvertTypeOptions> FConvertType;
    std::unique_ptr<TSourceSetOptions> FSourceSet;
    std::unique_ptr<TDestSetOptions> FDestSet;
    std::unique_ptr<TItemMapOptions> FItemMap;
    std::unique_ptr<TConvertRowsSelectOptions> FRowsSelect;
    std::unique_ptr<TConvertMiscOptions> FMisc;
    std::vector<TDataConvertModel*> FParts;
    std::unique_ptr<TConvertItem> FConvertItem;
    std::vector<std::string> FRunInputs; // SetRunInputs
};

// True when both paths name the same regular file: by device and inode where
// the file exists, else by the real path of its folder and its name (a link
// that points nowhere yet is followed to where it points), so that relative
// paths, symbolic links and hard links count. Two empty paths, or a device
// such as /dev/null named twice, are not the same file.
bool IsSameFilePath(const std::string& a, const std::string& b);

// The run log `logFile` as an output, named in messages by `names`
// ("logfile=s.log").
TRunOutput RunLogOutput(const std::string& names, const std::string& logFile);
// Why the run must not start: an output names one of `inputs` or an output
// before it (the Derived outputs come before the others). "" when none does.
// No output of a run may name its input or another output: the run would
// destroy what it reads, or mix two accounts in one file. `at`, when given,
// receives the index in `outputs` of the refused output.
std::string RefuseRunOutputs(const std::vector<TRunOutput>& outputs, const std::vector<TRunFile>& inputs,
                             size_t* at = nullptr);

// While one lives (on this thread), a session loads its keys only: no
// download, no workbook read, no table looked up. Enough to name the files
// a run would read and write before any of them is touched.
class TKeysOnlyLoad {
public:
    TKeysOnlyLoad();
    ~TKeysOnlyLoad();
    TKeysOnlyLoad(const TKeysOnlyLoad&) = delete;
    TKeysOnlyLoad& operator=(const TKeysOnlyLoad&) = delete;
    static bool Active();

private:
    bool FWas;
};
