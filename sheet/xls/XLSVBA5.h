// The VBA project of an .xls workbook (the "_VBA_PROJECT_CUR" storage of its
// compound file, MS-OVBA): the dir stream's records, each module's name, type,
// attributes and source lines, and a copy of the project's streams as (path,
// bytes). Read only when the workbook container is told to keep VBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sheet/xls/BIFF_Utils5.h"

class TCompoundFile;

struct TVBARecordData {
    uint16_t Id = 0;
    uint32_t Size = 0;
    std::vector<uint8_t> Data;
};

// Dir-stream records in the order read.
class TRecordStorageVBA {
public:
    void Add(uint16_t id, uint32_t size, const uint8_t* data);
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    const TVBARecordData& GetItems(int32_t index) const { return FItems.at(static_cast<size_t>(index)); }
    TVBARecordData& GetItems(int32_t index) { return FItems.at(static_cast<size_t>(index)); }
    void Clear() { FItems.clear(); }

private:
    std::vector<TVBARecordData> FItems;
};

class TVBAModule {
public:
    virtual ~TVBAModule() = default;
    std::string Name;
    std::string StreamName;  // as the dir stream names the module's stream
    uint8_t ModuleType = 0;  // 0 procedural, 1 document, class or designer
    uint32_t TextOffset = 0;
    TXLSValueWideStringList Attributes;
    TRecordStorageVBA Records;
};

class TVBAModuleSource : public TVBAModule {
public:
    // The module's text (UTF-8) split into lines; leading "Attribute" lines go to
    // the attribute list as the text after their first blank.
    void SetSource(const std::string& text);
    std::vector<std::string> Source;
};

struct TModuleData {
    std::string Name;
    std::vector<uint8_t> Data;
};

// Kept for a project writer; nothing in this system fills it.
class TXLSVBAProject {
public:
    void Clear()
    {
        Texts.clear();
        Modules.clear();
    }
    std::vector<std::string> Texts;
    std::vector<TModuleData> Modules;
};

class TXLSVBA {
public:
    // Reads the project below the root storage: 0 when there is no readable
    // project ("_VBA_PROJECT_CUR", "VBA" or "dir" missing), 1 when it was read.
    // A damaged dir stream or module raises; the holder is then empty again.
    int32_t ReadVBA(const TCompoundFile& root);
    void Clear();
    // MS-OVBA 2.4.1 decompression of data[start, end). Raises when a copy token
    // reaches before the start of its decompressed chunk.
    static std::vector<uint8_t> Decompress(const uint8_t* data, size_t start, size_t end);

    int32_t Count() const { return static_cast<int32_t>(FModules.size()); }
    TVBAModuleSource* Modules(int32_t index) const { return FModules.at(static_cast<size_t>(index)).get(); }
    TXLSVBAProject& Project() { return FProject; }
    TRecordStorageVBA& DirRecords() { return FDirRecords; }
    const std::vector<std::string>& ProjectLines() const { return FProjectLines; }
    const std::vector<uint8_t>& ProjectWM() const { return FProjectWM; }
    bool VBAPresent() const { return FVBAPresent; }
    int32_t Codepage() const { return FCodepage; }
    // Every stream of the project storage as ("_VBA_PROJECT_CUR/..." path, bytes).
    const std::vector<std::pair<std::string, std::string>>& KeptStreams() const { return FKept; }

private:
    void ParseDir(const std::vector<uint8_t>& dir, const TCompoundFile& cf, int32_t vbaStorage);

    std::vector<std::unique_ptr<TVBAModuleSource>> FModules;
    TXLSVBAProject FProject;
    std::vector<std::string> FProjectLines;
    std::vector<uint8_t> FProjectWM;
    TRecordStorageVBA FDirRecords;
    bool FVBAPresent = false;
    int32_t FCodepage = 1252;
    std::vector<std::pair<std::string, std::string>> FKept;
};
