// The first part of every session: the convert type ("ExcelToTable") and the
// source and destination types derived from it, which decide the classes that
// play the session's other parts.
#pragma once

#include "engine/UDataConvertModel.h"

#include <memory>
#include <string>

class TConvertTypeOptions : public TDataConvertModel {
    SL2_CLASS(TConvertTypeOptions)
    std::string ConvertType;
    std::string SourceType;
    std::string DestType;
    std::string SourceStoreType; // saved and loaded; nothing in this program sets it

    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;

    // Source type = text before the first "To", destination type = text after
    // it; both empty when there is no "To".
    static std::unique_ptr<TConvertTypeOptions> FromConvertType(const std::string& convertType);
    // Options loaded from the file's session-kind section; nullptr when the file
    // has no such section or it lacks a source or destination type.
    static std::unique_ptr<TConvertTypeOptions> FromSessionFile(const std::string& fileName);
    // A copy whose empty source or destination type is filled from the convert type.
    std::unique_ptr<TConvertTypeOptions> Clone() const;

    bool IsItemToItem() const { return !IsSetType(SourceType) && !IsSetType(DestType); }
    bool IsSetToItem() const { return IsSetType(SourceType) && !IsSetType(DestType); }
    bool IsSetToSet() const { return IsSetType(SourceType) && IsSetType(DestType); }

    // A type naming a set contains "Set" (with case).
    static bool IsSetType(const std::string& type) { return type.find("Set") != std::string::npos; }
    // The text before the first "Set"; empty when there is none.
    static std::string StripSet(const std::string& type);
    // "tables", "collections" or "files": the noun of a set's items in run summaries.
    static std::string SetNoun(const std::string& type);

    std::string ConvertTypeText() const;
    void LoadSourceStoreType(const std::string& fileName);
    // Of the section "Unload": DestType, or FileType when that is empty or
    // "SelectFile"; "CSV" in any case becomes "Txt".
    static std::string ReadUnloadFileType(const std::string& fileName);
};
