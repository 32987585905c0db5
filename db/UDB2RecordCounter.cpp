/*
 * Runs its small statements on a query of its own, apart from the one the reader fetches with. The
 * server version it reads decides which way of counting the reader takes.
 */
#include "db/UDB2RecordCounter.h"

#include "db/UUniQuery.h"

TDB2RecordCounter::TDB2RecordCounter() : FQuery(std::make_unique<TUniQuery>()) {}
TDB2RecordCounter::~TDB2RecordCounter() = default;

void TDB2RecordCounter::SetConnection(TUniConnection* connection) { FQuery->SetConnection(connection); }

std::string TDB2RecordCounter::GetVersion() {
    if (!FVersion.empty()) return FVersion;
    try {
        FQuery->SetSQL("select VERSIONNUMBER from sysibm.sysversions");
        FQuery->Open();
        if (!FQuery->Eof() && FQuery->FieldCount() > 0) FVersion = FQuery->Fields(0).AsString();
        FQuery->Close();
    } catch (...) {
        FVersion.clear();
    }
    return FVersion;
}

bool TDB2RecordCounter::IsVersion6() {
    std::string v = GetVersion();
    // Only the first character counts: "6" and "6.1" match, "9" does not, and a version that could
    // not be read is treated as not 6.
    return !v.empty() && v[0] == '6';
}

int64_t TDB2RecordCounter::CountRows(const std::string& sql) {
    try {
        FQuery->SetSQL(CountSql(sql));
        FQuery->Open();
        int64_t n = FQuery->Eof() ? 0 : FQuery->Fields(0).AsLargeInt();
        FQuery->Close();
        return n;
    } catch (...) {
        return 0;
    }
}
