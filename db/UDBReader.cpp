/*
 * Describes a reader's source and names the file for its rejected rows, both from the table or
 * query fields set on the reader.
 */
#include "db/UDBReader.h"

#include "core/UStringUtil.h"

#include <cctype>

#include "core/UFileUtil.h"
#include "core/USystemUtil.h"

std::string TDBReader::GetSourceDesc() {
    // Any kind other than exactly "Table" is described as a query.
    if (SourceKind != "Table") return "From Query: " + Sql;
    return Schema.empty() ? "From Table: " + TableName : "From Table: " + Schema + "." + TableName;
}

std::string TDBReader::GetBadFileName() {
    std::string folder = GetDocumentsFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += "Sheetlane2";
    CreateDirectoryChain(folder);
    return folder + "/" + LowerCase(TableName) + "_bad.csv";
}
