// Base of destinations that write a file: file name (with date placeholders),
// encoding and column names.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/UFieldType.h"
#include "engine/UDataWriter.h"

class TFileWriter : public TDataWriter {
    SL2_CLASS(TFileWriter)
    // What a file writer needs of a table structure. The structure class lives
    // in the database layer above this one, which fills this in at start-up.
    struct TStructInfo {
        std::string TableName;
        std::vector<std::string> FieldNames;
        std::vector<std::pair<std::string, TFieldType>> FieldTypes; // entries with a name only
    };
    using TStructReader = bool (*)(TTableStruct* tableStruct, TStructInfo& info);
    static void RegisterStructReader(TStructReader reader);

    const std::vector<std::string>& GetFieldNames() override { return ColumnNames; }
    std::string GetDestDesc() override { return "To File: " + WorkFileName; }
    void InitBySourceTableStruct(TTableStruct* tableStruct) override;
    virtual void SetSourceStruct(TTableStruct* tableStruct);

    void SetColumnNames(const std::vector<std::string>& names) { ColumnNames = names; }
    void SetEncoding(const std::string& name) { Encoding = name; }
    const std::string& GetEncoding() const { return Encoding; }
    // Stores the template and fills "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#".
    void SetFileName(const std::string& name);
    // The file written for the name `name` (date placeholders filled in for now).
    static std::string WorkFileNameOf(const std::string& name);
    const std::string& GetWorkFileName() const { return WorkFileName; }
    // Creates the missing folders of WorkFileName; failures are left to the open.
    void CreateFolder();

protected:
    std::string TableName;
    std::map<std::string, TFieldType> FieldTypes;
    std::string Encoding;
    std::string FileNameTemplate;
    std::string WorkFileName;
    std::vector<std::string> ColumnNames;
    std::vector<std::string> SourceFieldNames;
    TTableStruct* SourceStruct = nullptr; // not owned
};
