#include "db/USqlWriter.h"

#include "core/UStringUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/ULog.h"
#include "db/USqlCreator.h"
#include "db/UTableStruct.h"
#include "engine/URunFiles.h"

TSqlWriter::TSqlWriter() : SqlCreator(std::make_unique<TSqlCreator>()) { SqlCreator->LiteralValues = true; }

TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetTableStruct(TTableStruct* tableStruct)
{
    SqlCreator->SetTableStruct(tableStruct);
    ColumnNames = tableStruct ? tableStruct->FieldNames : std::vector<std::string>();
}

void TSqlWriter::BeforeWork()
{
    if (!SqlCreator->GetTableStruct())
        throw std::runtime_error("TSqlWriter.BeforeWork: no table structure");
    if (ColumnNames.empty())
        throw std::runtime_error("FieldNames is not init.");
    // The statement first: a structure that cannot give one leaves no file behind.
    Statement = SqlCreator->BuildWriteSql() + ";\r\n";
    FUnitRows = 0;
    FFileRows = 0;
    FDeleteWritten = false;
    FLoss = TWriteLoss();
    // The file of an earlier run (a killed one, say) is kept as ".bak": the
    // log says so, since a run resumed after a kill needs both files.
    std::error_code ec;
    const bool earlier = std::filesystem::is_regular_file(WorkFileName, ec);
    const bool earlierKept = earlier && std::filesystem::is_regular_file(WorkFileName + ".bak", ec);
    SetHolding(true);
    OpenFile();
    if (earlier) {
        LogRunNote(LOG_INFO, "The SQL file of an earlier run is kept as " + WorkFileName + ".bak" +
                                 (earlierKept ? " (in place of the copy kept there before)" : std::string()));
        CutBackToWholeUnit(WorkFileName + ".bak");
    }
    const bool replace = SqlCreator->GetTableStruct()->EmptiesTable();
    if (replace)
        WriteText(SqlCreator->GetDeleteSql() + ";\r\n");
    // The file's start is a unit of its own: from here on the file ends on
    // an end line, and a replace's "delete from" is in it before any line of
    // the log says to resume by appending.
    WriteText(UnitEndLine(0, HeldOffset()));
    FlushUnit();
    FDeleteWritten = replace;
    if (LowerCase(SqlCreator->WriteMode()) == "update") {
        // The statements run later, elsewhere: whether a key matches a row is
        // known only then. The run's log says so, so that nobody takes the
        // file's rows for updated ones.
        const std::string note = "The SQL file's updates are not checked against the table: an update whose key "
                                 "matches no row changes nothing when the file runs; the client that runs it reports "
                                 "each statement's row count";
        LogRunNote(LOG_INFO, note);
    }
}

namespace {
// Rows of one unit, as the database road commits them.
constexpr int64_t kUnitRows = 1000;
constexpr std::string_view kUnitEnd = "-- Sheetlane2: a whole unit ends here; rows in this file: ";

// The ASCII text of bytes written in the encoding (the end line is ASCII).
std::string AsciiOf(TFlatFileWriter::TEncodingKind kind, std::string_view bytes)
{
    if (kind != TFlatFileWriter::TEncodingKind::Utf16LE && kind != TFlatFileWriter::TEncodingKind::Utf16BE)
        return std::string(bytes);
    std::string out;
    const size_t low = kind == TFlatFileWriter::TEncodingKind::Utf16LE ? 0 : 1;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += bytes[i + 1 - low] == 0 ? bytes[i + low] : '?';
    return out;
}
} // namespace

std::string TSqlWriter::UnitEndLine(int64_t rows, int64_t offset)
{
    return std::string(kUnitEnd) + std::to_string(rows) + ", bytes before this line: " + std::to_string(offset) +
           "\r\n";
}

void TSqlWriter::CutBackToWholeUnit(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const TEncodingKind kind = KindOf(Encoding);
    std::string mark;
    Encode(kind, kUnitEnd, mark);
    const size_t unit = kind == TEncodingKind::Utf16LE || kind == TEncodingKind::Utf16BE ? 2 : 1;
    // The line's numbers and end follow the mark within this many bytes.
    const int64_t lineRoom = static_cast<int64_t>(64 * unit);
    const int64_t size = st.st_size;
    const int64_t chunk = 1 << 20;
    std::string buf;
    // From the file's end backwards: the last end line whose offset is its own.
    for (int64_t end = size; end > 0;) {
        const int64_t from = std::max<int64_t>(0, end - chunk);
        const int64_t to = std::min<int64_t>(size, end + static_cast<int64_t>(mark.size()) + lineRoom);
        buf.resize(static_cast<size_t>(to - from));
        if (::pread(fd, buf.data(), buf.size(), from) != static_cast<ssize_t>(buf.size()))
            return;
        for (size_t at = buf.rfind(mark, static_cast<size_t>(end - from)); at != std::string::npos;
             at = at == 0 ? std::string::npos : buf.rfind(mark, at - 1)) {
            const int64_t offset = from + static_cast<int64_t>(at);
            if (offset % static_cast<int64_t>(unit) != 0)
                continue;
            const std::string line = AsciiOf(kind, std::string_view(buf).substr(at + mark.size()));
            const size_t eol = line.find("\r\n");
            if (eol == std::string::npos)
                continue;
            const int64_t rows = std::atoll(line.c_str());
            const std::string expected = UnitEndLine(rows, offset).substr(kUnitEnd.size());
            if (line.compare(0, eol + 2, expected) != 0)
                continue;
            const int64_t whole = offset + static_cast<int64_t>(mark.size() + expected.size() * unit);
            if (whole >= size)
                return; // it ends on a whole unit
            if (::ftruncate(fd, whole) != 0) {
                LogRunNote(LOG_ERROR, path + " ends inside a unit of rows, and it could not be cut back to its last "
                                             "whole unit: " + std::strerror(errno));
                return;
            }
            LogRunNote(LOG_INFO, path + " ended inside a unit of rows (its run ended while writing it): it is cut "
                                        "back to its last whole unit, " + std::to_string(rows) + " rows (" +
                                        std::to_string(size - whole) + " bytes of the cut unit removed)");
            return;
        }
        end = from;
    }
}

void TSqlWriter::EndUnit()
{
    const int64_t rows = FUnitRows;
    FUnitRows = 0;
    if (rows == 0)
        return;
    WriteText(UnitEndLine(FFileRows + rows, HeldOffset()));
    try {
        FlushUnit();
    } catch (...) {
        FLoss.Lost = true;
        throw;
    }
    FFileRows += rows;
}

std::string TSqlWriter::LossPlace() const { return "the SQL file " + WorkFileName; }

void TSqlWriter::CommitWork() { EndUnit(); }

TWriteLoss TSqlWriter::TakeWriteLoss()
{
    TWriteLoss loss = std::move(FLoss);
    FLoss = TWriteLoss();
    return loss;
}

void TSqlWriter::AfterWork()
{
    if (SqlCreator->GetTableStruct())
        SqlCreator->NoteHeldDates();
    if (IsOpen()) {
        try {
            EndUnit();
        } catch (...) {
            CloseQuietly();
            throw;
        }
    }
    TFlatFileWriter::AfterWork();
}

void TSqlWriter::NewRecord()
{
    Line = Statement;
    FRecordOpen = true;
    SqlCreator->DropRowDates();
}

void TSqlWriter::SetValue(int column, std::string_view value)
{
    if (!IsOpen())
        throw std::runtime_error("TSqlWriter.SetValue: the file is not open (BeforeWork was not called or failed)");
    if (column < 0 || static_cast<size_t>(column) >= ColumnNames.size())
        throw std::runtime_error("TSqlWriter.SetValue: column " + std::to_string(column) + " beyond the " +
                                 std::to_string(ColumnNames.size()) + " fields");
    // A single-byte file would hold "?" in place of what it cannot hold: the
    // row is refused instead, and the bad-rows file keeps it whole.
    const std::string lost = FirstUnencodable(KindOf(Encoding), value);
    if (!lost.empty())
        throw std::runtime_error("The character " + lost + " of field " + ColumnNames[static_cast<size_t>(column)] +
                                 " cannot be written in the SQL file's encoding " + Encoding + " (Windows-1252)");
    Line = SqlCreator->ReplaceParamWithLiteral(Line, column, value);
}

void TSqlWriter::Write()
{
    if (!FRecordOpen)
        throw std::runtime_error("TSqlWriter.Write: no record was started");
    WriteText(Line);
    FRecordOpen = false;
    SqlCreator->KeepRowDates();
    if (++FUnitRows >= kUnitRows)
        EndUnit();
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct* tableStruct)
{
    TFlatFileWriter::InitBySourceTableStruct(tableStruct);
    if (tableStruct)
        SqlCreator->SetSourceFieldTypes(tableStruct->FieldTypes);
}

namespace {
bool HasFieldTypes(const TSqlCreator& creator)
{
    return creator.GetTableStruct() && !creator.GetTableStruct()->FieldTypes.empty();
}
} // namespace

bool TSqlWriter::NeedsDateDetection()
{
    return !HasFieldTypes(*SqlCreator) || SqlCreator->GetTableStruct()->NeedsDateDetection();
}

bool TSqlWriter::SettlesDatesPerWriter() { return HasFieldTypes(*SqlCreator); }

void TSqlWriter::ReadSourceSample(const TSampleRows& sampleRows)
{
    if (HasFieldTypes(*SqlCreator))
        SqlCreator->GetTableStruct()->ReadSourceSample(sampleRows);
    else
        SqlCreator->ReadSourceSampleForToFile(sampleRows);
}

bool TSqlWriter::TakesCellDate(int column) { return SqlCreator->IsDateColumn(column); }

void TSqlWriter::SetDateValue(int column, std::string_view text, const TCellDate& cell)
{
    SetValue(column, SqlCreator->CellDateText(column, text, cell, PositionText));
}

void TSqlWriter::AddRunOutputs(const std::string& fileName, std::vector<TRunOutput>& outputs)
{
    if (fileName.empty())
        return;
    const std::string sql = WorkFileNameOf(fileName);
    const std::string names = "SaveToSqlFile=" + fileName + (sql != fileName ? " (" + sql + ")" : std::string());
    outputs.push_back({names, sql, "the SQL file", "the SQL file " + sql, {}, false, fileName});
    // As OpenFile keeps it: only a regular file is kept.
    std::error_code ec;
    if (std::filesystem::is_regular_file(sql, ec))
        outputs.push_back({names + ", whose earlier file is kept as " + sql + ".bak,", sql + ".bak",
                           "the earlier SQL file", "the earlier SQL file kept as " + sql + ".bak", {}, true,
                           fileName + ".bak"});
}
