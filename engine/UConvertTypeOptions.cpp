/*
 * Holds the type names that tell a session what it converts from and to, and moves them between
 * memory and one INI section. They come either from splitting the convert type at "To" or from the
 * section named by the session kind. Clone joins the two ways: types already stored win, and the
 * split fills only the gaps.
 */
#include "engine/UConvertTypeOptions.h"

#include "core/UStringUtil.h"

#include "core/UMyIniFile.h"

void TConvertTypeOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "ConvertType", ConvertType);
    ini.WriteString(section, "SourceType", SourceType);
    ini.WriteString(section, "DestType", DestType);
    ini.WriteString(section, "SourceStoreType", SourceStoreType);
    ini.UpdateFile();
}

void TConvertTypeOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    // A missing key reads as empty, so a load replaces all four fields and nothing of an earlier
    // load remains.
    ConvertType = ini.ReadString(section, "ConvertType", "");
    SourceType = ini.ReadString(section, "SourceType", "");
    DestType = ini.ReadString(section, "DestType", "");
    SourceStoreType = ini.ReadString(section, "SourceStoreType", "");
}

bool TConvertTypeOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TConvertTypeOptions*>(&other);
    return o && ConvertType == o->ConvertType && SourceType == o->SourceType && DestType == o->DestType &&
           SourceStoreType == o->SourceStoreType;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::FromConvertType(const std::string& convertType) {
    auto result = std::make_unique<TConvertTypeOptions>();
    result->ConvertType = convertType;
    // For "ExcelToTable" the match is at 5: the first 5 characters give "Excel" and the text from
    // 7 on gives "Table". Without a match only ConvertType is set.
    auto pos = convertType.find("To");
    if (pos != std::string::npos) {
        result->SourceType = convertType.substr(0, pos);
        result->DestType = convertType.substr(pos + 2);
    }
    return result;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::FromSessionFile(const std::string& fileName) {
    std::string kind = ReadSessionKind(fileName);
    if (kind.empty()) return nullptr;
    auto result = std::make_unique<TConvertTypeOptions>();
    result->LoadFromFile(fileName, kind);
    // The types are not derived from ConvertType here, so a section holding that key alone yields
    // nullptr.
    if (result->SourceType.empty() || result->DestType.empty()) return nullptr;
    return result;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Clone() const {
    auto result = std::make_unique<TConvertTypeOptions>(*this);
    if (result->SourceType.empty() || result->DestType.empty()) {
        auto derived = FromConvertType(ConvertType);
        if (result->SourceType.empty()) result->SourceType = derived->SourceType;
        if (result->DestType.empty()) result->DestType = derived->DestType;
    }
    return result;
}

std::string TConvertTypeOptions::StripSet(const std::string& type) {
    auto pos = type.find("Set");
    // "TableSet" gives "Table", but a plain "Table" gives an empty text, not itself.
    return pos == std::string::npos ? std::string() : type.substr(0, pos);
}

std::string TConvertTypeOptions::SetNoun(const std::string& type) {
    if (type == "TableSet") return "tables";
    if (type == "MongoCollectionSet") return "collections";
    return "files";
}

std::string TConvertTypeOptions::ConvertTypeText() const {
    return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
           ", SourceStoreType: " + SourceStoreType;
}

void TConvertTypeOptions::LoadSourceStoreType(const std::string& fileName) {
    std::string kind = ReadSessionKind(fileName);
    TMyIniFile ini(fileName);
    // Only this field changes; the other three keep their values.
    SourceStoreType = ini.ReadString(kind, "SourceStoreType", "");
}

std::string TConvertTypeOptions::ReadUnloadFileType(const std::string& fileName) {
    TMyIniFile ini(fileName);
    std::string result = ini.ReadString("Unload", "DestType", "");
    // The fallback comes before the CSV test, so "csv" from either key ends as "Txt". The
    // comparison with "SelectFile" is case-sensitive.
    if (result.empty() || result == "SelectFile") result = ini.ReadString("Unload", "FileType", "");
    if (LowerCase(result) == "csv") result = "Txt";
    return result;
}
