// The DB2 writer: always one prepared statement per row.
#pragma once

#include "db/UUniDBWriter.h"

class TDB2Writer : public TUniDBWriter {
    SL2_CLASS(TDB2Writer)
    void SelectWriteStrategy() override { WriteStrategy = "one_by_one"; }
};

// Makes TDB2Writer creatable by its name ("UDB2Writer.TDB2Writer").
void RegisterDB2Writer();
