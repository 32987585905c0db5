// The dictionary with table and view lists from the catalog metadata and the
// connection text.
#pragma once

#include "db/UDBDictionary.h"

class TUniDBDictionary : public TDBDictionary {
    SL2_CLASS(TUniDBDictionary)
    std::string GetConnectionText() override;
    std::vector<std::string> GetTables(const std::string& schema) override;
    std::vector<std::string> GetViews(const std::string& schema) override;

protected:
    std::vector<std::string> ListTables(const std::string& schema, const char* type);
};
