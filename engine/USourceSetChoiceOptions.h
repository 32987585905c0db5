// The part that lists the items of an N-item source set (a folder of
// workbooks) and points the source part at one of them.
#pragma once

#include "engine/UDataConvertModel.h"
#include "engine/UMoveJournal.h"

#include <string>
#include <vector>

class TSourceOptions;

class TSourceSetChoiceOptions : public TDataConvertModel {
    SL2_CLASS(TSourceSetChoiceOptions)
    virtual std::string ItemNameOf(const std::string& path) const { return path; }
    virtual std::string PathOf(const std::string& itemName) const { return itemName; }
    virtual std::string GetFirstItem() = 0;
    virtual int GetItemCount() = 0;
    // Points the source part at item i.
    virtual void ConfigItem(TSourceOptions& source, int i) = 0;
    virtual int IndexOfItem(const std::string& name) = 0;
    // The set's item names (the list itself, not a copy).
    virtual const std::vector<std::string>& GetItemNames() = 0;
    virtual std::string GetSourceText() const = 0;
    virtual std::string MapDestName(const std::string& itemName) const { return itemName; }
    // As TSourceSetOptions::AfterConvertAll.
    virtual std::vector<std::string> AfterConvertAll(const std::vector<std::string>& names) { return {}; }
    // True when AfterConvertAll moves the source files.
    virtual bool MovesFiles() const { return false; }
    // As TSourceSetOptions::NoteCommitted, ForgetCommitted and MoveNotedEarlier.
    virtual void NoteCommitted(const std::vector<std::string>& files) {}
    virtual void ForgetCommitted(const std::vector<std::string>& files) {}
    virtual TMoveNotes MoveNotedEarlier(const std::string& loadType = {}) { return {}; }
    // Lines the run's log gives about the items: names the source left out (a
    // workbook's other names). None by default.
    virtual std::vector<std::string> ScanNotes() const { return {}; }
};
