/*
 * Keeps the naming and column state of a file destination. Table structures are read through one
 * registered function, and SetFileName turns the template into the path CreateFolder works on, so
 * it has to come first.
 */
#include "engine/UFileWriter.h"

#include <filesystem>

#include "core/UTimeText.h"

namespace {
TFileWriter::TStructReader GStructReader = nullptr;
} // namespace

void TFileWriter::RegisterStructReader(TStructReader reader) { GStructReader = reader; }

void TFileWriter::InitBySourceTableStruct(TTableStruct* tableStruct)
{
    TStructInfo info;
    if (!tableStruct || !GStructReader || !GStructReader(tableStruct, info))
        return;
    // Reached only when the reader succeeds; otherwise the earlier names and types stay.
    TableName = info.TableName;
    SourceFieldNames = info.FieldNames;
    FieldTypes.clear();
    for (const auto& [name, type] : info.FieldTypes)
        if (!name.empty())
            FieldTypes[name] = type;
}

void TFileWriter::SetSourceStruct(TTableStruct* tableStruct)
{
    SourceStruct = tableStruct;
    TStructInfo info;
    if (tableStruct && GStructReader && GStructReader(tableStruct, info))
        ColumnNames = info.FieldNames;
}

void TFileWriter::SetFileName(const std::string& name)
{
    FileNameTemplate = name;
    WorkFileName = WorkFileNameOf(name);
}

std::string TFileWriter::WorkFileNameOf(const std::string& name)
{
    return ReplaceDatePlaceholders(name);
}

void TFileWriter::CreateFolder()
{
    std::filesystem::path folder = std::filesystem::path(WorkFileName).parent_path();
    // A bare name such as "out.csv" has no folder to create.
    if (folder.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
}
