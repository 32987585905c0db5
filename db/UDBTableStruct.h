// The destination flavour of the table structure: bound to the destination's
// database object factory and filled from the live table.
#pragma once

#include <string>

#include "db/UTableStruct.h"

class TDBObjectFactory;

class TDBTableStruct : public TTableStruct {
    SL2_CLASS(TDBTableStruct)
    // Keeps the factory and takes its provider name as the kind.
    void SetFactory(TDBObjectFactory* factory);
    TDBObjectFactory* GetFactory() const { return FFactory; }
    // DBTypes, TableColumns, FieldNames and FieldTypes from the table
    // Schema.TableName; database errors pass through.
    void FillStruct();
    void FetchFieldNamesAndTypes(const std::string& sql);

private:
    TDBObjectFactory* FFactory = nullptr;
};
