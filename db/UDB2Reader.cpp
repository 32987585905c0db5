/*
 * Chooses how a reader's rows are counted: version 6 servers get the counter's own count
 * statement, other servers the main query's record count, with that same statement as the fallback
 * when it raises.
 */
#include "db/UDB2Reader.h"

#include "db/UDB2RecordCounter.h"
#include "db/UUniQuery.h"

TDB2Reader::TDB2Reader() : FRecordCounter(std::make_unique<TDB2RecordCounter>()) {}
TDB2Reader::~TDB2Reader() = default;

void TDB2Reader::SetConnection(TUniConnection* connection) {
    TUniDBReader::SetConnection(connection);
    FRecordCounter->SetConnection(connection);
    // The version test runs a query of its own, so the counter must have the connection first.
    if (connection && FRecordCounter->IsVersion6()) FQuery->QueryRecordCount = false;
}

void TDB2Reader::CountRows() {
    if (FRecordCounter->IsVersion6()) {
        RowCount = FRecordCounter->CountRows(Sql);
        return;
    }
    try {
        RowCount = FQuery->RecordCount();
    } catch (const std::exception&) {
        RowCount = FRecordCounter->CountRows(Sql);
    }
}
