#include "engine/UFileWriter.h"

#include <ctime>
#include <filesystem>

namespace {
TFileWriter::TStructReader GStructReader = nullptr;

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
}

std::string Two(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}
} // namespace

void TFileWriter::RegisterStructReader(TStructReader reader) { GStructReader = reader; }

void TFileWriter::InitBySourceTableStruct(TTableStruct* tableStruct)
{
    TStructInfo info;
    if (!tableStruct || !GStructReader || !GStructReader(tableStruct, info))
        return;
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

std::string TFileWriter::FillDatePlaceholders(const std::string& name)
{
    if (name.find('#') == std::string::npos)
        return name;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::string result = name;
    ReplaceAll(result, "#yyyy#", std::to_string(tm.tm_year + 1900));
    ReplaceAll(result, "#mm#", Two(tm.tm_mon + 1));
    ReplaceAll(result, "#dd#", Two(tm.tm_mday));
    ReplaceAll(result, "#hh#", Two(tm.tm_hour));
    ReplaceAll(result, "#mi#", Two(tm.tm_min));
    ReplaceAll(result, "#ss#", Two(tm.tm_sec));
    return result;
}

void TFileWriter::SetFileName(const std::string& name)
{
    FileNameTemplate = name;
    WorkFileName = FillDatePlaceholders(name);
}

void TFileWriter::CreateFolder()
{
    std::filesystem::path folder = std::filesystem::path(WorkFileName).parent_path();
    if (folder.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
}
