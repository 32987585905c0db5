// Base of a saved job: its file name, file kind (filter, extension, section),
// its recently-used list and the ".bak" copy written before a save.
#pragma once

#include "engine/UMruList.h"
#include "engine/URttiUtil.h"
#include "engine/USessionFileSetting.h"

#include <memory>
#include <string>

class TTaskSession : public TObject {
    SL2_CLASS(TTaskSession)
    TTaskSession();
    ~TTaskSession() override;

    // Copies the file to name + ".bak", adds it to the recently-used list and
    // writes every part (SaveModels). A file that cannot be written raises; the
    // previous file is then left as it was.
    virtual void SaveToFile(const std::string& fileName);
    // Sets the file name and adds it to the recently-used list.
    virtual void LoadFromFile(const std::string& fileName);
    virtual bool Equals(const TTaskSession& other) const = 0;
    virtual void SaveModels(const std::string& fileName) = 0;
    virtual bool IsEmpty() const = 0;
    virtual std::unique_ptr<TTaskSession> CreateSameKind() const = 0;
    virtual std::string GetDescription() const = 0;

    // The list's key becomes "Software\Tarnwick\Sheetlane2\" + the MRU subkey.
    void ApplyFileSetting(const TSessionFileSetting& setting);
    // True without a file name; otherwise true when the file, loaded into a
    // fresh session of the same kind, differs from this one.
    bool IsModified() const;
    // The file name, or the description when there is none.
    std::string GetCaption() const;

    TMruList& GetMruList() { return FMru; }
    const std::string& GetFileName() const { return FFileName; }
    const std::string& GetFileFilter() const { return FFileFilter; }
    const std::string& GetDefaultExt() const { return FDefaultExt; }
    const std::string& GetSectionName() const { return FSectionName; }
    void SetSectionName(const std::string& s) { FSectionName = s; }

protected:
    TMruList FMru;
    std::string FFileFilter;
    std::string FDefaultExt;
    std::string FSectionName;
    std::string FFileName;
};
