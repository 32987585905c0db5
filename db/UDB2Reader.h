// The DB2 database reader: rows counted with the DB2 record counter, the
// count query for version 6 servers.
#pragma once

#include <memory>

#include "db/UUniDBReader.h"

class TDB2RecordCounter;

class TDB2Reader : public TUniDBReader {
    SL2_CLASS(TDB2Reader)
    TDB2Reader();
    ~TDB2Reader() override;
    void CountRows() override;
    void SetConnection(TUniConnection* connection) override;

private:
    std::unique_ptr<TDB2RecordCounter> FRecordCounter;
};
