// Column types of one database kind to those of another, through a common
// vocabulary of 23 type names.
#pragma once

#include <memory>
#include <string>

#include "db/UNamedValues.h"

class TDBHelper;

class TDBFieldTypeMap {
public:
    TDBFieldTypeMap();
    ~TDBFieldTypeMap();
    void SetSourceKind(const std::string& kind);
    // Also makes the destination's helper (made by name for the kind).
    void SetDestKind(const std::string& kind);
    // The SQL Server major version for an "mssql" destination (12 unless set).
    void SetServerMajorVersion(int version) { FServerMajor = version; }
    // Every type converted (or, between equal kinds, copied and fixed for the kind).
    TNamedValues ConvertTypeList(const TNamedValues& types) const;
    // The destination type of a source type text; empty without both kinds.
    std::string ConvertType(const std::string& sourceType) const;

    static std::string BaseTypeName(const std::string& type);

private:
    std::string AdjustTypeLength(const std::string& type) const;
    std::string SameKindFix(const std::string& type) const;

    TNamedValues FToCommon[8];
    TNamedValues FFromCommon[8];
    int FSource = -1;
    int FDest = -1;
    std::string FSourceKind, FDestKind, FSourceKey, FDestKey;
    std::unique_ptr<TDBHelper> FHelper;
    int FServerMajor = 12;
};
