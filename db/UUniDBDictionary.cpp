/*
 * Reads table and view names as rows of a metadata query on the dictionary's connection; both
 * listings share one routine and differ only in the type restriction they pass.
 */
#include "db/UUniDBDictionary.h"

#include "db/UDBUtil.h"
#include "db/UUniConnection.h"
#include "db/UUniMetaData.h"

std::string TUniDBDictionary::GetConnectionText() {
    // Without a connection the text is empty, so this can be called before one is set.
    return FConnection ? ConnectionDisplayText(*FConnection) : std::string();
}

std::vector<std::string> TUniDBDictionary::ListTables(const std::string& schema, const char* type) {
    TUniMetaData md(FConnection);
    md.MetaDataKind = "Tables";
    md.Restrictions["TABLE_CATALOG"] = GetDatabaseName();
    md.Restrictions["TABLE_SCHEMA"] = NormalizeName(schema);
    md.Restrictions["TABLE_TYPE"] = type;
    md.Open();
    std::vector<std::string> out;
    // Names keep the order of the rows; no rows give an empty list.
    for (; !md.Eof(); md.Next()) out.push_back(md.FieldAsString("TABLE_NAME"));
    return out;
}

std::vector<std::string> TUniDBDictionary::GetTables(const std::string& schema) { return ListTables(schema, "TABLE"); }
std::vector<std::string> TUniDBDictionary::GetViews(const std::string& schema) { return ListTables(schema, "VIEW"); }
