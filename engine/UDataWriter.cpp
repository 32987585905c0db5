/*
 * Gives writers neutral defaults, so that one whose rows are final at Write needs to override
 * little. The work, record and commit steps do nothing, and the queries about uncommitted, unsent
 * or lost rows answer that there are none. A writer that gathers rows has to replace the flushing,
 * settling and resending methods, which have no effect here.
 */
#include "engine/UDataWriter.h"

TDataWriter::~TDataWriter() = default;

void TDataWriter::BeforeWork() {}
void TDataWriter::AfterWork() {}
void TDataWriter::NewRecord() {}
void TDataWriter::SetValue(int /*column*/, std::string_view /*value*/) {}
void TDataWriter::Write() {}
bool TDataWriter::TakesCellDate(int /*column*/) { return false; }
// The date is dropped here, and the text takes the ordinary SetValue path.
void TDataWriter::SetDateValue(int column, std::string_view text, const TCellDate& /*cell*/) { SetValue(column, text); }
std::string TDataWriter::GetDestDesc() { return std::string(); }
bool TDataWriter::EmptiesDestFirst() const { return false; }
bool TDataWriter::WritesByKey() const { return false; }

std::string TDataWriter::LossPlace() const { return "the table"; }
int64_t TDataWriter::DestRowsHeld() const { return -1; }
bool TDataWriter::UsesSourceTableStruct() { return true; }
void TDataWriter::InitBySourceTableStruct(TTableStruct* /*tableStruct*/) {}
bool TDataWriter::NeedsDateDetection() { return false; }
void TDataWriter::ReadSourceSample(const TSampleRows& /*sampleRows*/) {}
bool TDataWriter::SettlesDatesPerWriter() { return false; }

int64_t TDataWriter::GetUncommittedRows() { return 0; }

void TDataWriter::CommitWork() {}

TWriteLoss TDataWriter::TakeWriteLoss() { return {}; }

void TDataWriter::FlushRows() {}

void TDataWriter::SettleSentRows() {}

int64_t TDataWriter::TakeCommittedRows() { return 0; }

int64_t TDataWriter::UnsentRows() { return 0; }

void TDataWriter::ResendRows(bool) {}

std::string TDataWriter::GetDescription()
{
    return "DataWriter class " + std::string(ClassName()) + "\r\n Desc: " + GetDestDesc();
}

// Counted from GetFieldNames on each call, so the two cannot disagree.
int TDataWriter::GetFieldCount() { return static_cast<int>(GetFieldNames().size()); }
