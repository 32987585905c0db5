// The record reader's handlers for what surrounds a sheet's cells: data
// validations (DVAL/DV), conditional formats (CONDFMT/CF), autofilters
// (FILTERMODE/AUTOFILTERINFO/AUTOFILTER) and the VBA project storage. None of them
// may cost the workbook its cells: a failure is a warning, the records involved are
// kept raw in the sheet's storage, and the loop goes on after them.
#include "sheet/xls/XLSReadII5.h"

#include "sheet/xls/BIFF5.h"
#include "sheet/xls/XLSRecordStorage5.h"
#include "sheet/xls/XLSVBA5.h"

#include <stdexcept>

namespace {

// Builds the list that the LoadFromRecords calls take, starting at index from, so a caller can
// leave out the leading records it passes separately.
std::vector<TBiffRecordRef> Refs(const std::vector<TXLSReadII::TRecord>& records, size_t from)
{
    std::vector<TBiffRecordRef> out;
    // The min keeps the unsigned subtraction from wrapping: with from 3 and two records it
    // reserves 2 - 2 = 0, not a huge size.
    out.reserve(records.size() - std::min(from, records.size()));
    for (size_t i = from; i < records.size(); ++i)
        out.push_back({records[i].Id, records[i].Data, records[i].Length});
    return out;
}

} // namespace

// Peeks before it reads, so the first record with another id stays in the stream for the record
// loop. When no such record follows, the list is left unchanged.
void TXLSReadII::TakeFollowing(uint16_t id, std::vector<TRecord>& into)
{
    uint16_t next;
    TRecord r;
    while (PeekId(next) && next == id) {
        // Counted before the read, so the number moves on even when NextRecord fails and ends the
        // run.
        ++FRecordNumber;
        if (!NextRecord(r))
            break;
        into.push_back(r);
    }
}

// The list must not be empty, because the warning takes its offset from the first record. The
// records go into the storage in stream order, each with a header rebuilt from its id and length.
void TXLSReadII::KeepPeripheryRaw(const std::vector<TRecord>& records, const std::string& what,
                                  const std::string& why)
{
    Warn("Sheet \"" + FSheet->GetName() + "\": " + what + " at offset " + std::to_string(records.front().Offset) +
         " can not be read (" + why + "); " + (records.size() > 1 ? "its records are" : "the record is") +
         " kept as they stand");
    for (const TRecord& r : records)
        FStorage->Add(MakeRecordHeader(r.Id, r.Length), r.Data);
}

void TXLSReadII::HandleDataValidations(const TRecord& r)
{
    // The handler stores the records itself when loading fails, so the request to keep this one
    // raw is withdrawn first.
    FKeepRaw = false;
    std::vector<TRecord> records{r};
    TakeFollowing(0x01BE, records);
    // With a DVAL the validations start at index 1; a lone DV is itself the first validation, so
    // they start at index 0.
    const bool withDVAL = r.Id == 0x01B2;
    const TBiffRecordRef dval{r.Id, r.Data, r.Length};
    try {
        // A DV met without its DVAL is read as a validation of its own.
        FSheet->DataValidations().LoadFromRecords(withDVAL ? &dval : nullptr, Refs(records, withDVAL ? 1 : 0),
                                                  [this](const std::string& w) {
                                                      Warn("Sheet \"" + FSheet->GetName() + "\": " + w);
                                                  });
    } catch (const std::exception& e) {
        KeepPeripheryRaw(records, "a data validation", e.what());
    }
}

void TXLSReadII::HandleCondFmt(const TRecord& r)
{
    FKeepRaw = false;
    std::vector<TRecord> records{r};
    TakeFollowing(0x01B1, records);
    try {
        const size_t used =
            FSheet->ConditionalFormats().LoadFromRecords({r.Id, r.Data, r.Length}, Refs(records, 1));
        // The CONDFMT sits at index 0, hence the + 1. With three CF records and used = 2, the list
        // holds four entries, 3 < 4, and the one at index 3 is kept raw.
        if (used + 1 < records.size()) {
            std::vector<TRecord> extra(records.begin() + std::ptrdiff_t(used + 1), records.end());
            KeepPeripheryRaw(extra, "a CF record beyond the count of its CONDFMT",
                             "the CONDFMT counts " + std::to_string(used));
        }
    } catch (const std::exception& e) {
        KeepPeripheryRaw(records, "a conditional format", e.what());
    }
}

void TXLSReadII::HandleAutoFilter(const TRecord& r)
{
    FKeepRaw = false;
    std::vector<TRecord> records{r};
    // Index of the first AUTOFILTER in the list: 1 after a single leading record, 2 once an
    // AUTOFILTERINFO has joined it. The value 2 later also decides whether infoRef is passed.
    size_t firstFilter = 1;
    uint16_t next;
    TRecord info;
    if (r.Id == 0x009B && PeekId(next) && next == 0x009D) {
        // The AUTOFILTERINFO that follows a FILTERMODE belongs to it.
        ++FRecordNumber;
        if (NextRecord(info)) {
            records.push_back(info);
            firstFilter = 2;
        }
    }
    TakeFollowing(0x009E, records);
    const TBiffRecordRef first{r.Id, r.Data, r.Length};
    const TBiffRecordRef infoRef{info.Id, info.Data, info.Length};
    try {
        FSheet->AutoFilters().LoadFromRecords(first, firstFilter == 2 ? &infoRef : nullptr,
                                              Refs(records, firstFilter));
    } catch (const std::exception& e) {
        KeepPeripheryRaw(records, "an autofilter", e.what());
    }
}

void TXLSReadII::ReadVBAProject()
{
    TXLSVBA* vba = FWorkbook.VBA();
    if (!vba)
        return;
    // Cleared before the storage is looked at, so a stream without one leaves an empty project,
    // not an earlier one.
    vba->Clear();
    if (!FStream.Storage())
        return;
    try {
        vba->ReadVBA(*FStream.Storage());
    } catch (const std::exception& e) {
        Warn(std::string("The VBA project can not be read (") + e.what() + "); it is left out");
    }
}
