// "Create Table" of the database object tree: the create-table dialog with
// empty grids for a new table of the factory's database.
#pragma once

#include <string>

class TDBObjectFactory;

class TNewTableCreator {
public:
    explicit TNewTableCreator(TDBObjectFactory* factory) : Factory(factory) {}
    // Shows the dialog; true when a table was created (its name in TableName).
    bool Execute();

    TDBObjectFactory* Factory; // not owned
    std::string TableName;     // the table created last
};
