#include "db/USqlWriter.h"

#include "core/UStringUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/UCrc32.h"
#include "core/ULog.h"
#include "db/USqlCreator.h"
#include "db/UTableStruct.h"
#include "engine/URunFiles.h"
#include "platform/UOutputFile.h"

TSqlWriter::TSqlWriter() : SqlCreator(std::make_unique<TSqlCreator>())
{
    SqlCreator->LiteralValues = true;
    SqlCreator->CellPosition = [this] { return PositionText ? PositionText() : std::string(); };
}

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
    FCrc = 0;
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
    uint32_t crc = Crc32(0, HeldBytes());
    const size_t start = HeldBytes().size();
    WriteText(UnitEndLine(0, HeldOffset(), crc));
    crc = Crc32(crc, HeldBytes().substr(start));
    FlushUnit();
    FCrc = crc;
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
constexpr std::string_view kUnitCrc = ", CRC-32 of those bytes: ";
constexpr std::string_view kUnitBegin = "-- Sheetlane2: a unit of rows begins here; its rows: ";

} // namespace

namespace {
std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}
} // namespace

std::string TSqlWriter::UnitEndLine(int64_t rows, int64_t offset, uint32_t crc)
{
    return std::string(kUnitEnd) + std::to_string(rows) + ", bytes before this line: " + std::to_string(offset) +
           std::string(kUnitCrc) + Hex8(crc) + "\r\n";
}

std::string TSqlWriter::UnitBeginLine(int64_t rows, int64_t bytes)
{
    return std::string(kUnitBegin) + std::to_string(rows) + ", bytes of its statements: " + std::to_string(bytes) +
           "\r\n";
}

namespace {

// One line of a kept SQL file that begins with the unit line's text.
struct TUnitLine {
    int64_t LineNo = 0;     // 1-based
    int64_t Offset = 0;     // bytes before the line
    int64_t End = 0;        // bytes up to and with the line's end
    std::string Text;       // the line as ASCII, without its end
    bool CrLf = false;      // ended by CR LF
    uint32_t CrcBefore = 0; // CRC-32 of the bytes before the line
    uint32_t CrcAfter = 0;  // ... and of those up to its end
    int64_t Statements = 0; // statements ended before the line, after the file's first unit line
    bool Unfinished = false; // a statement begun before the line has no ";" yet
};

// What the text of a kept SQL file holds, read as SQL: statements end at a
// ";" outside string literals, quoted names and comments; a unit line is a
// comment line of its own.
struct TSqlFileText {
    std::vector<TUnitLine> Units;
    int64_t Size = 0;
    int64_t TailStatements = 0; // whole statements after the last unit line
    bool TailUnfinished = false; // a statement after it without its ";"
    bool Read = false;
};

TSqlFileText ReadSqlFileText(int fd, TFlatFileWriter::TEncodingKind kind, std::string_view mark)
{
    TSqlFileText out;
    const bool wide = kind == TFlatFileWriter::TEncodingKind::Utf16LE || kind == TFlatFileWriter::TEncodingKind::Utf16BE;
    const bool bigEndian = kind == TFlatFileWriter::TEncodingKind::Utf16BE;
    const size_t step = wide ? 2 : 1;
    enum { Code, Quote, Name, LineComment, BlockComment } mode = Code;
    int64_t statements = 0;      // ended so far
    int64_t atFirstUnit = -1;    // ended before the first unit line
    bool unfinished = false;     // statement text since the last ";"
    bool dash = false, slash = false, star = false;
    bool lineInCode = true;      // the line began outside literals and comments
    int64_t lineNo = 1, lineOffset = 0;
    std::string line;            // the current line as ASCII, capped
    std::string buf(1 << 20, '\0');
    std::string carry;           // an odd byte of a wide file between two reads
    int64_t offset = 0;
    uint32_t crc = Crc32(0, {});  // of the bytes before crcAt
    int64_t crcAt = 0;
    uint32_t lineCrc = crc;       // of the bytes before the current line
    for (;;) {
        const ssize_t n = ::pread(fd, buf.data(), buf.size(), offset);
        if (n < 0)
            return out;
        if (n == 0)
            break;
        std::string joined = carry;
        joined.append(buf.data(), static_cast<size_t>(n));
        int64_t at = offset - static_cast<int64_t>(carry.size());
        const int64_t base = at; // the offset of joined's first byte
        // The checksum taken on to `upTo` (an offset within joined).
        auto crcTo = [&](int64_t upTo) {
            crc = Crc32(crc, std::string_view(joined).substr(static_cast<size_t>(crcAt - base),
                                                             static_cast<size_t>(upTo - crcAt)));
            crcAt = upTo;
        };
        size_t i = 0;
        for (; i + step <= joined.size(); i += step, at += static_cast<int64_t>(step)) {
            unsigned c = static_cast<unsigned char>(joined[i]);
            if (wide) {
                const unsigned d = static_cast<unsigned char>(joined[i + 1]);
                c = bigEndian ? (c << 8 | d) : (d << 8 | c);
            }
            // The byte-order mark is none of the text.
            if (at == 0 && (wide ? c == 0xFEFF : joined.compare(i, 3, "\xEF\xBB\xBF") == 0)) {
                if (!wide) {
                    i += 2;
                    at += 2;
                }
                lineOffset = at + static_cast<int64_t>(step);
                crcTo(lineOffset);
                lineCrc = crc;
                continue;
            }
            if (c != '\n' && line.size() < 256)
                line += c < 0x80 ? static_cast<char>(c) : '?';
            switch (mode) {
            case Code:
                if (dash) {
                    dash = false;
                    if (c == '-') {
                        mode = LineComment;
                        break;
                    }
                    unfinished = true; // a minus of the statement
                }
                if (slash) {
                    slash = false;
                    if (c == '*') {
                        mode = BlockComment;
                        star = false;
                        break;
                    }
                    unfinished = true;
                }
                if (c == '-') {
                    dash = true;
                } else if (c == '/') {
                    slash = true;
                } else if (c == '\'') {
                    mode = Quote;
                    unfinished = true;
                } else if (c == '"') {
                    mode = Name;
                    unfinished = true;
                } else if (c == ';') {
                    statements += unfinished ? 1 : 0;
                    unfinished = false;
                } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                    unfinished = true;
                }
                break;
            case Quote:
                if (c == '\'')
                    mode = Code; // a doubled quote leaves and enters again
                break;
            case Name:
                if (c == '"')
                    mode = Code;
                break;
            case LineComment:
                if (c == '\n')
                    mode = Code;
                break;
            case BlockComment:
                if (c == '/' && star)
                    mode = Code;
                star = c == '*';
                break;
            }
            if (c != '\n')
                continue;
            const int64_t end = at + static_cast<int64_t>(step);
            crcTo(end);
            if (lineInCode && line.compare(0, mark.size(), mark) == 0) {
                TUnitLine u;
                u.LineNo = lineNo;
                u.Offset = lineOffset;
                u.End = end;
                u.CrcBefore = lineCrc;
                u.CrcAfter = crc;
                u.CrLf = !line.empty() && line.back() == '\r';
                if (u.CrLf)
                    line.pop_back();
                u.Text = line;
                if (atFirstUnit < 0)
                    atFirstUnit = statements;
                u.Statements = statements - atFirstUnit;
                u.Unfinished = unfinished;
                out.Units.push_back(std::move(u));
            }
            line.clear();
            ++lineNo;
            lineOffset = end;
            lineCrc = crc;
            lineInCode = mode == Code && !dash && !slash;
        }
        crcTo(base + static_cast<int64_t>(i));
        carry.assign(joined, i, std::string::npos);
        offset += n;
    }
    out.Size = offset;
    const int64_t before = out.Units.empty() ? 0 : atFirstUnit + out.Units.back().Statements;
    out.TailStatements = statements - before;
    out.TailUnfinished = unfinished || dash || slash || mode == Quote || mode == Name || !carry.empty();
    out.Read = true;
    return out;
}

} // namespace

namespace {
// What follows a kept file's last unit line, when statements do.
enum class TTail { CutUnit, NotAUnit };

// The file's bytes from `from` to its end.
bool ReadFrom(int fd, int64_t from, int64_t to, std::string& out)
{
    out.assign(static_cast<size_t>(std::max<int64_t>(to - from, 0)), '\0');
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, from + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadNumber(std::string_view text, size_t& at, int64_t& value)
{
    const size_t from = at;
    value = 0;
    while (at < text.size() && at - from < 18 && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0');
    return at > from && (text[from] != '0' || at == from + 1);
}
} // namespace

void TSqlWriter::CutBackToWholeUnit(const std::string& path)
{
    std::string why;
    const int fd = OpenOutputFile(path, O_RDWR, 0, why);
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
    const TSqlFileText text = ReadSqlFileText(fd, kind, kUnitEnd);
    if (!text.Read || text.Units.empty())
        return; // no file of units: nothing to go by
    // A file of this version carries the checksum in every unit line; one an
    // earlier version wrote, in none (its lines are checked by their counts).
    const bool checked = text.Units.front().Text.find(kUnitCrc) != std::string::npos;
    const TUnitLine& last = text.Units.back();
    const int64_t lastRows = std::atoll(last.Text.c_str() + kUnitEnd.size());
    // What follows the last unit line. A run writes each unit whole with a
    // line before it naming its rows and bytes: a kill inside it leaves that
    // line and a part of what it names. Statements without that line, or
    // past what it names, were put there after the run.
    auto tailKind = [&]() {
        if (!checked)
            return TTail::CutUnit; // an earlier version's file: it has no begin lines
        std::string tail;
        if (!ReadFrom(fd, last.End, text.Size, tail))
            return TTail::NotAUnit;
        std::string mark, lineEnd;
        Encode(kind, kUnitBegin, mark);
        Encode(kind, "\r\n", lineEnd);
        if (tail.size() <= mark.size())
            return mark.compare(0, tail.size(), tail) == 0 ? TTail::CutUnit : TTail::NotAUnit;
        if (tail.compare(0, mark.size(), mark) != 0)
            return TTail::NotAUnit;
        const size_t eol = tail.find(lineEnd, mark.size());
        // The begin line as ASCII (each character of a wide file one code unit).
        const size_t width = lineEnd.size() / 2;
        std::string ascii;
        for (size_t k = 0; k + width <= (eol == std::string::npos ? tail.size() : eol); k += width) {
            const unsigned char c = static_cast<unsigned char>(
                width == 1 ? tail[k] : kind == TEncodingKind::Utf16BE ? tail[k + 1] : tail[k]);
            ascii += static_cast<char>(c);
        }
        if (eol == std::string::npos)
            return TTail::CutUnit; // cut inside that line: no statement of the unit is there
        int64_t rows = 0, bytes = 0;
        size_t at = kUnitBegin.size();
        if (!ReadNumber(ascii, at, rows) || rows <= 0)
            return TTail::NotAUnit;
        const std::string_view sep = ", bytes of its statements: ";
        if (ascii.compare(at, sep.size(), sep) != 0)
            return TTail::NotAUnit;
        at += sep.size();
        if (!ReadNumber(ascii, at, bytes) || at != ascii.size() || ascii + "\r\n" != UnitBeginLine(rows, bytes))
            return TTail::NotAUnit;
        const size_t unitStart = eol + lineEnd.size();
        if (text.TailStatements > rows)
            return TTail::NotAUnit;
        if (tail.size() - unitStart < static_cast<size_t>(bytes))
            return TTail::CutUnit;
        // Its statements are whole: the rest is the start of its end line.
        const size_t unitEnd = unitStart + static_cast<size_t>(bytes);
        const uint32_t crc = Crc32(last.CrcAfter, std::string_view(tail).substr(0, unitEnd));
        std::string expected;
        Encode(kind, UnitEndLine(lastRows + rows, last.End + static_cast<int64_t>(unitEnd), crc), expected);
        const std::string_view rest = std::string_view(tail).substr(unitEnd);
        return rest.size() < expected.size() && expected.compare(0, rest.size(), rest) == 0 ? TTail::CutUnit
                                                                                              : TTail::NotAUnit;
    };
    const bool tailText = text.TailStatements > 0 || text.TailUnfinished;
    const TTail tail = tailText ? tailKind() : TTail::CutUnit;
    std::string tailNote;
    if (tailText && tail == TTail::CutUnit)
        tailNote = " Its text after its last unit line (line " + std::to_string(last.LineNo) + ") is no whole unit (" +
                   std::to_string(text.TailStatements) + " statements" +
                   (text.TailUnfinished ? " and one cut short" : std::string()) +
                   "): its run ended while writing it; delete that text before running the file.";
    else if (tailText)
        tailNote = " Its text after its last unit line (line " + std::to_string(last.LineNo) + ") holds " +
                   std::to_string(text.TailStatements) + " statements" +
                   (text.TailUnfinished ? " and one without its \";\"" : std::string()) +
                   " that no unit of its run holds (no line of the run begins them, or they run past the unit "
                   "that line names): they were put there after the run; see that you want them run.";
    // Each unit line against what stands before it: its byte count, its
    // row count (the statements after the file's start), the checksum of
    // those bytes and its own form.
    const TUnitLine* lastGood = nullptr;
    for (const TUnitLine& u : text.Units) {
        const int64_t rows = std::atoll(u.Text.c_str() + kUnitEnd.size());
        std::string expected = UnitEndLine(rows, u.Offset, u.CrcBefore);
        if (!checked)
            expected = expected.substr(0, expected.find(kUnitCrc)) + "\r\n";
        const bool form = u.CrLf && u.Text == expected.substr(0, expected.size() - 2);
        const bool first = &u == &text.Units.front();
        if (form && !u.Unfinished && u.Statements == rows && (!first || rows == 0)) {
            lastGood = &u;
            continue;
        }
        // Changed after its run wrote it: cut back by its numbers, the file
        // would lose what the change left after it; left as it is, it is
        // run as the user made it, once the user has looked.
        // The line's own numbers: "rows in this file: R, bytes before this line: B".
        const size_t numbers = kUnitEnd.size() - std::string_view("rows in this file: ").size();
        const std::string says = u.Text.substr(std::min(u.Text.size(), numbers));
        std::string what = "the text before it holds " + std::to_string(u.Statements) + " statements after the file's start" +
                           (u.Unfinished ? " and one without its \";\"" : std::string()) + " and " +
                           std::to_string(u.Offset) + " bytes";
        if (checked)
            what += ", whose CRC-32 is " + Hex8(u.CrcBefore);
        if (!u.CrLf)
            what += ", and the line does not end with CR LF";
        const std::string since = lastGood ? "after line " + std::to_string(lastGood->LineNo) +
                                                 " (the last unit line that matches, " +
                                                 std::to_string(std::atoll(lastGood->Text.c_str() + kUnitEnd.size())) + " rows)"
                                           : std::string("from the file's start");
        const std::string message =
            path + " is left as it is: its unit line at line " + std::to_string(u.LineNo) + " (\"" + says +
            "\") does not match what stands before it (" + what +
            "): the file was changed after its run wrote it (a statement deleted or added, a value or a line end "
            "changed). Check the text " + since + " up to that line before running " + path +
            ": every row it holds is imported when it runs, so a row it holds beyond the log's last \"Committed\" "
            "line is imported twice (this run writes those rows again), and a row deleted from it is in no file." +
            tailNote;
        LogRunNote(LOG_ERROR, message);
        if (RunFailed)
            RunFailed(path + " does not match its unit lines: it is left as it is");
        return;
    }
    if (!tailText)
        return; // it ends on a whole unit (a comment or blank after it is kept)
    if (tail == TTail::NotAUnit) {
        // Cut back, the file would lose statements someone put there on purpose.
        const std::string message = path + " is left as it is: its unit lines match what stands before them, but its" +
                                    tailNote.substr(4) + " Check that text before running " + path +
                                    ": a row it adds that this run writes again is imported twice.";
        LogRunNote(LOG_ERROR, message);
        if (RunFailed)
            RunFailed(path + " holds statements after its last unit line that its run did not write: it is "
                                       "left as it is");
        return;
    }
    const int64_t rows = lastRows;
    if (::ftruncate(fd, last.End) != 0) {
        const std::string message = path + " ends inside a unit of rows, and it could not be cut back to its last whole unit: " +
                                    std::strerror(errno) + "; delete what follows line " + std::to_string(last.LineNo) +
                                    " before running it";
        LogRunNote(LOG_ERROR, message);
        if (RunFailed)
            RunFailed(message);
        return;
    }
    std::string cut = std::to_string(text.TailStatements) + " whole statements";
    if (text.TailStatements > 0)
        cut += " (rows " + std::to_string(rows + 1) + " to " + std::to_string(rows + text.TailStatements) + " of the file)";
    if (text.TailUnfinished)
        cut += " and a statement cut short";
    LogRunNote(LOG_INFO, path + " ended inside a unit of rows (its run ended while writing it): it is cut back to its last "
                                "whole unit, " + std::to_string(rows) + " rows (" + std::to_string(text.Size - last.End) +
                                " bytes of the cut unit removed: " + cut +
                                "; a run resumed from its log's last \"Committed\" line writes those rows again)");
}

void TSqlWriter::EndUnit()
{
    const int64_t rows = FUnitRows;
    FUnitRows = 0;
    if (rows == 0)
        return;
    // The rows the unit refused are put where a resumed run finds them
    // before the unit is in the file; when they cannot be, the unit is not
    // written at all and the run ends before it.
    if (BeforeCommit) {
        try {
            TUnitCommit unit;
            unit.Rows = rows;
            BeforeCommit(unit);
        } catch (...) {
            DropHeld();
            FLoss = TWriteLoss();
            FLoss.Lost = true;
            FLoss.HeldBack = true;
            throw;
        }
    }
    // The unit goes out whole with its first and last lines: a kill inside
    // it leaves the begin line and a part of what it names.
    PrependHeld(UnitBeginLine(rows, static_cast<int64_t>(HeldBytes().size())));
    uint32_t crc = Crc32(FCrc, HeldBytes());
    const size_t end = HeldBytes().size();
    WriteText(UnitEndLine(FFileRows + rows, HeldOffset(), crc));
    crc = Crc32(crc, HeldBytes().substr(end));
    try {
        FlushUnit();
    } catch (...) {
        FLoss.Lost = true;
        throw;
    }
    FCrc = crc;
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
    FRow.Reset(Statement, ColumnNames.size());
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
    // A NUL in the file would stop psql there, and every row after it with it.
    SqlCreator->CheckStorableText(column, value);
    // A single-byte file would hold "?" in place of what it cannot hold: the
    // row is refused instead, and the bad-rows file keeps it whole.
    const std::string lost = FirstUnencodable(KindOf(Encoding), value);
    if (!lost.empty())
        throw std::runtime_error("The character " + lost + " of field " + ColumnNames[static_cast<size_t>(column)] +
                                 " cannot be written in the SQL file's encoding " + Encoding + " (Windows-1252)");
    FRow.Set(*SqlCreator, column, value);
}

void TSqlWriter::Write()
{
    if (!FRecordOpen)
        throw std::runtime_error("TSqlWriter.Write: no record was started");
    WriteText(FRow.Take(*SqlCreator));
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
