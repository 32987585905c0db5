// A saved import job made of six parts, each saving itself into the session
// file's one section: convert type, source set, destination set, item map,
// rows selection and miscellaneous options.
#pragma once

#include "engine/UTaskSession.h"

#include <memory>
#include <string>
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
    // Why the run must not start (RefuseOutputFile): the destination's file
    // names the session file, a source file, the session's log file or the
    // run log `runLog`. "" when the run may start.
    std::string RefuseOutputs(const std::string& runLog) const;
    TConvertSessionObjectFactory& GetFactory() const { return FFactory; }
    // The six parts in save and load order.
    const std::vector<TDataConvertModel*>& GetParts() const { return FParts; }

private:
    TConvertSessionObjectFactory& FFactory;
    std::unique_ptr<TConvertTypeOptions> FConvertType;
    std::unique_ptr<TSourceSetOptions> FSourceSet;
    std::unique_ptr<TDestSetOptions> FDestSet;
    std::unique_ptr<TItemMapOptions> FItemMap;
    std::unique_ptr<TConvertRowsSelectOptions> FRowsSelect;
    std::unique_ptr<TConvertMiscOptions> FMisc;
    std::vector<TDataConvertModel*> FParts;
    std::unique_ptr<TConvertItem> FConvertItem;
};

// True when both paths name the same file once made absolute and normalised;
// two empty paths are not the same file.
bool IsSameFilePath(const std::string& a, const std::string& b);

// A file the run reads, or writes besides the output being checked, with
// the words that name it in a message ("the source file book.xlsx").
struct TRunFile {
    std::string Path;
    std::string Words;
};
// Why the output `key`=`output` (the run log "logfile", the SQL file
// "SaveToSqlFile") must not be written: it names one of `files`. "" when it
// names none. No output of a run may name its input: the run would destroy
// what it reads.
std::string RefuseOutputFile(const std::string& key, const std::string& output, const std::string& outputWords,
                             const std::vector<TRunFile>& files);
