// The source side of a session: one source part (item to item) or a set of
// items read one after another through the same source part.
#pragma once

#include "engine/UDataConvertModel.h"
#include "engine/UMoveJournal.h"
#include "engine/USourceOptions.h"

#include <memory>
#include <string>
#include <vector>

class TConvertSessionObjectFactory;

class TSourceSetOptions : public TDataConvertModel {
    SL2_CLASS(TSourceSetOptions)
    // The source part is made by the factory for the source type.
    TSourceSetOptions(TConvertSessionObjectFactory& factory, std::string sourceType);
    ~TSourceSetOptions() override;

    // Names of the items that succeeded in a run. Returns what could not be
    // done with them (a workbook not moved), one text each; empty when all went.
    virtual std::vector<std::string> AfterConvertAll(const std::vector<std::string>& names) { return {}; }
    // True when AfterConvertAll moves the source files.
    virtual bool MovesFiles() const { return false; }
    // Files whose rows are all committed and that AfterConvertAll is to move:
    // recorded on disk before the move, so that a run ended in between leaves
    // the move to the next run instead of an import of the same rows again.
    // Raises when the record cannot be written.
    virtual void NoteCommitted(const std::vector<std::string>& files) {}
    // Files noted by NoteCommitted that are not to be moved after all.
    virtual void ForgetCommitted(const std::vector<std::string>& files) {}
    // Before the items are counted: moves the files an earlier run noted and
    // did not get to move (they are not imported again); what was done.
    virtual TMoveNotes MoveNotedEarlier(const std::string& loadType = {}) { return {}; }
    // Lines the run's log gives about the items: names the source left out (a
    // workbook's other names). None by default.
    virtual std::vector<std::string> ScanNotes() const { return {}; }
    // Before the items run: the commit files of workbooks that are no longer
    // among the source's (moved or renamed away after a run was killed in
    // their last unit's commit) are settled; the warnings of those that do
    // not check out.
    virtual std::vector<std::string> SettleLeftCommitFiles() { return {}; }
    virtual void ConfigItem(int i) = 0;
    virtual int GetItemCount() = 0;
    virtual std::string GetSourceText() const = 0;
    // The files a run reads: the file source's file (none for another kind
    // of source).
    virtual std::vector<std::string> GetSourceFiles() const;
    // Each source file's bad-rows and commit files (TBadFileCreator).
    void AddRunOutputs(std::vector<TRunOutput>& outputs) const override;

    std::string SourceType;
    std::unique_ptr<TSourceOptions> Source;
};
