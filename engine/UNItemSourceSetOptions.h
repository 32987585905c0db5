// The source side of a set session: a choice part lists the items (the
// workbooks of a folder) and the one source part is pointed at each in turn.
#pragma once

#include "engine/USourceSetChoiceOptions.h"
#include "engine/USourceSetOptions.h"

class TNItemSourceSetOptions : public TSourceSetOptions {
    SL2_CLASS(TNItemSourceSetOptions)
    // setType is "SetTypeNTo1" or "SetTypeNToN"; the source part takes it too.
    TNItemSourceSetOptions(TConvertSessionObjectFactory& factory, std::string sourceType, std::string setType);
    ~TNItemSourceSetOptions() override;

    // The choice's keys, then the source part's.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    void AfterLoad() override { Choice->AfterLoad(); }
    std::vector<std::string> AfterConvertAll(const std::vector<std::string>& names) override {
        return Choice->AfterConvertAll(names);
    }
    bool MovesFiles() const override { return Choice && Choice->MovesFiles(); }
    void NoteCommitted(const std::vector<std::string>& files) override { Choice->NoteCommitted(files); }
    void ForgetCommitted(const std::vector<std::string>& files) override { Choice->ForgetCommitted(files); }
    TMoveNotes MoveNotedEarlier(const std::string& loadType = {}) override { return Choice->MoveNotedEarlier(loadType); }
    std::vector<std::string> ScanNotes() const override { return Choice->ScanNotes(); }
    std::vector<std::string> SettleLeftCommitFiles() override;
    void ConfigItem(int i) override;
    int GetItemCount() override { return Choice->GetItemCount(); }
    std::string GetSourceText() const override { return Choice->GetSourceText(); }
    // The path of every item of the last scan.
    std::vector<std::string> GetSourceFiles() const override;
    // The items' files, then the choice's own (a folder's moves).
    void AddRunOutputs(std::vector<TRunOutput>& outputs) const override;

    int GetItemIndex(const std::string& name) { return Choice->IndexOfItem(name); }
    const std::vector<std::string>& GetItemNames() { return Choice->GetItemNames(); }
    std::string MapDestName(const std::string& name) const { return Choice->MapDestName(name); }

    std::string SetType;
    std::unique_ptr<TSourceSetChoiceOptions> Choice;
};
