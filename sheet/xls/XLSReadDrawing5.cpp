// The record reader's hand-off of drawing records to the drawing library:
// the drawing group, each worksheet's drawing (with the OBJ, TXO and chart
// records between its MSODRAWING records), NOTE records and chart sheets.
// A drawing that fails costs its objects and a warning: the reader goes back
// to where it began and steps over the drawing's records by their headers,
// so the sheet's cells and the later sheets still load.
#include "sheet/xls/XLSReadII5.h"

#include <cstdio>
#include <stdexcept>

#include "sheet/model/XLSComment5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/model/Xc12DataWorksheet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_Utils5.h"
#include "sheet/xls/XLSDrawingHooks.h"
#include "sheet/xls/XLSRecordStorage5.h"

namespace {
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

std::string Place(int64_t number, uint16_t id, size_t offset)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "record # %lld, %.4X Offs: %.8llX", static_cast<long long>(number),
                  static_cast<unsigned>(id), static_cast<unsigned long long>(offset));
    return buf;
}

bool InDrawingFamily(uint16_t id)
{
    // MSODRAWING, OBJ, TXO, CONTINUE, IMDATA
    return id == 0x00EC || id == 0x005D || id == 0x01B6 || id == 0x003C || id == 0x007F;
}
} // namespace

void TXLSReadII::CountRecordsTo(size_t from, size_t to)
{
    // Every record from `from` up to `to` by its header; FPos lands on the
    // first record boundary at or after `to`. The record at `from` is the one
    // the loop counts itself. The stream has counted the records whose headers
    // it read since StartTally: when they reach `to` they are not walked again.
    int64_t read = 0;
    if (FStream.TallyTo(to, read) && read > 0) {
        FRecordNumber += read - 1;
        FPos = to;
        return;
    }
    size_t at = from;
    int64_t n = 0;
    while (at < to && FSize - at >= 4) {
        const size_t next = at + 4 + Le16(FData + at + 2);
        if (next > FSize)
            break;
        at = next;
        ++n;
    }
    if (n > 0)
        FRecordNumber += n - 1;
    FPos = at;
}

void TXLSReadII::SkipDrawingFamily(size_t from, TBaseRecordStorage* into)
{
    size_t at = from;
    int64_t n = 0;
    int depth = 0;
    while (FSize - at >= 4) {
        const uint16_t id = Le16(FData + at);
        const uint16_t len = Le16(FData + at + 2);
        if (at + 4 + len > FSize)
            break;
        const bool chartBof = depth == 0 && !IsBOFRecordId(id) && DamagedChartBOFAt(at);
        if (depth == 0 && !InDrawingFamily(id) && !IsBOFRecordId(id) && !chartBof)
            break;
        // The family ends where the next sheet starts, whether this sheet or a
        // chart in it has its EOF or not; only a chart's BOF belongs to it.
        if (at != from && SheetStartsAt(at))
            break;
        if (depth == 0 && IsBOFRecordId(id) && (len < 4 || StartsNextSheet(at, Le16(FData + at + 6))))
            break;
        // An embedded chart's substream, BOF to its EOF by depth; one without an
        // EOF of its own ends before the worksheet's.
        if (chartBof)
            WarnDamagedChartBOF(id, at);
        if (IsBOFRecordId(id) || chartBof)
            ++depth;
        else if (id == 0x000A && depth == 1 && EndsOuterSubstream(at + 4 + len))
            break;
        else if (id == 0x000A && depth > 0)
            --depth;
        if (depth == 0)
            NoteChartObject(id, FData + at + 4, len, at);
        if (into)
            into->Add(MakeRecordHeader(id, len), FData + at + 4);
        at += 4 + len;
        ++n;
    }
    if (n > 0)
        FRecordNumber += n - 1;
    FPos = at;
}

void TXLSReadII::HandleDrawingGroup(const TRecord& r)
{
    TXLSDrawingReader* drawings = FWorkbook.Drawings();
    if (!drawings || FVersion < xvExcel97 || FBoundIndex >= 0)
        return; // kept raw
    const size_t start = r.Offset;
    const int64_t number = FRecordNumber;
    FStream.Seek(int64_t(start), 0);
    FStream.StartTally(0x00EB, 0x003C);
    TXLSRecordHeader h;
    FStream.ReadHeader(h);
    FStream.BeginContinueRead();
    bool ok = true;
    try {
        drawings->ReadDrawingGroup(FStream);
    } catch (const std::exception& e) {
        ok = false;
        drawings->ClearGroup();
        Warn("The drawing group (" + Place(number, r.Id, start) + ") is not read; its pictures are dropped: " +
             e.what());
    }
    FStream.EndContinueRead();
    // The group's data ends with its family of records, whatever was read of
    // it. The records the drawing library read were counted as it read their
    // headers: a group of thousands of pictures spans hundreds of records far
    // apart, out of the caches, and they are not walked again.
    size_t at = start + 4 + r.Length;
    int64_t n = 0;
    size_t tallyEnd = 0;
    int64_t tallied = 0;
    if (ok && FStream.TallyEnd(tallyEnd, tallied) && tallied > 1 && tallyEnd > at && tallyEnd <= FSize) {
        at = tallyEnd;
        n = tallied - 1;
    }
    while (FSize - at >= 4) {
        const uint16_t id = Le16(FData + at);
        if (id != 0x003C && id != 0x00EB)
            break;
        const size_t next = at + 4 + Le16(FData + at + 2);
        if (next > FSize)
            break;
        if (!ok)
            FStorage->Add(MakeRecordHeader(id, Le16(FData + at + 2)), FData + at + 4);
        at = next;
        ++n;
    }
    FRecordNumber += n;
    FPos = at;
    FKeepRaw = !ok;
}

void TXLSReadII::HandleMsoDrawing(const TRecord& r)
{
    TXLSDrawingReader* drawings = FWorkbook.Drawings();
    if (!drawings || FVersion < xvExcel97 || !FWs || !FInSheet || FDrawingSheets.count(FBoundIndex))
        return; // kept raw
    FDrawingSheets.insert(FBoundIndex);
    if (!FSheetStartsSet) {
        // The drawing library reads embedded charts: none runs into a sheet.
        FSheetStartsSet = true;
        for (size_t at : ListedStarts())
            if (SheetStartsAt(at))
                FStream.SheetStarts.push_back(at);
    }
    const std::string name = FSheet ? FSheet->GetName() : std::string();
    const size_t start = r.Offset;
    const int64_t number = FRecordNumber;
    FStream.Seek(int64_t(start), 0);
    FStream.StartTally();
    TXLSRecordHeader h;
    FStream.ReadHeader(h);
    FStream.BeginContinueRead();
    try {
        drawings->ReadSheetDrawing(FBoundIndex, name, FStream);
    } catch (const std::exception& e) {
        // Where it failed, by record.
        const size_t failedAt = size_t(FStream.GetPosition());
        FStream.EndContinueRead();
        drawings->DropSheetDrawing(FBoundIndex);
        FDroppedDrawings.insert(FBoundIndex);
        size_t at = start;
        int64_t no = number;
        while (FSize - at >= 4) {
            const size_t next = at + 4 + Le16(FData + at + 2);
            if (next >= failedAt || next > FSize)
                break;
            at = next;
            ++no;
        }
        const uint16_t id = FSize - at >= 4 ? Le16(FData + at) : 0;
        std::string why = e.what();
        for (char& c : why)
            if (c == '\r')
                c = ' ';
        Warn("Sheet \"" + name + "\": its drawing objects are dropped (" + Place(no, id, at) + "): " + why +
             "; the drawing records are kept as they stand");
        SkipDrawingFamily(start, FStorage);
        FKeepRaw = false;
        return;
    }
    // A drawing may stop inside its last record: the reader goes on after it.
    size_t pos = size_t(FStream.GetPosition());
    if (FStream.ContinueReadActive() && FStream.ContinueReadPos() < FStream.CurrentRecordLength())
        pos += size_t(FStream.CurrentRecordLength() - FStream.ContinueReadPos());
    FStream.EndContinueRead();
    CountRecordsTo(start, pos);
    FKeepRaw = false;
}

void TXLSReadII::HandleNote(const TRecord& r)
{
    if (!FWs)
        return; // kept raw
    const uint8_t* d = r.Data;
    if (FVersion >= xvExcel97) {
        if (!FWorkbook.Drawings())
            return;
        if (r.Length < 10) {
            Warn("NOTE record of " + std::to_string(r.Length) + " bytes at offset " + std::to_string(r.Offset) +
                 " is too short; it is kept as it stands");
            return;
        }
        if (!FDroppedDrawings.empty() && FDroppedDrawings.count(FBoundIndex))
            return; // the sheet's drawing was dropped with its warning; the note stays raw
        ReadNotes(r);
        return;
    }
    // Before BIFF8 a note holds its text itself; a longer text goes on in
    // NOTE records of row 0xFFFF.
    if (r.Length < 6)
        return;
    const uint16_t row = Le16(d), col = Le16(d + 2);
    if (row == 0xFFFF) {
        FKeepRaw = false; // a continuation without its note: nothing to attach it to
        return;
    }
    size_t total = Le16(d + 4);
    std::string raw(reinterpret_cast<const char*>(d + 6), std::min<size_t>(total, r.Length - 6u));
    uint16_t id;
    while (raw.size() < total && PeekId(id) && id == 0x001C && FSize - FPos >= 10 && Le16(FData + FPos + 4) == 0xFFFF) {
        TRecord c;
        ++FRecordNumber;
        NextRecord(c);
        if (c.Length < 6)
            break;
        const size_t part = std::min<size_t>(Le16(c.Data + 4), c.Length - 6u);
        raw.append(reinterpret_cast<const char*>(c.Data + 6), std::min(part, total - raw.size()));
    }
    AddPlainTextNote(FWs->Comments, *FManager.GetStyleSheet(), col, row,
                     Text8(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()), std::string());
    FKeepRaw = false;
}

void TXLSReadII::ReadNotes(const TRecord& r)
{
    // The drawing library reads the run of NOTE records from this one on
    // itself, as it reads a drawing's OBJ and TXO records: the record loop
    // does not walk their headers too.
    FStream.Seek(int64_t(r.Offset), 0);
    FNoteFailures.clear();
    const size_t count = FWorkbook.Drawings()->ReadNotes(FBoundIndex, FStream, FNoteFailures);
    const size_t end = size_t(FStream.GetPosition());
    if (count == 0 || end <= r.Offset || end > FSize)
        return; // nothing read: the record stays raw, the loop goes on after it
    const int64_t first = FRecordNumber;
    FRecordNumber += int64_t(count) - 1;
    FPos = end;
    FKeepRaw = false; // unless the drawing library refuses it, below
    // The records it refused are kept raw after the run, in run order.
    for (const TXLSNoteFailure& f : FNoteFailures) {
        if (f.Index >= count || f.Offset < r.Offset || f.Offset + 4 + f.Length > end)
            continue;
        const uint8_t* d = FData + f.Offset + 4;
        Warn("Sheet \"" + (FSheet ? FSheet->GetName() : std::string()) + "\": the note of cell " +
             std::to_string(Le16(d + 2)) + "," + std::to_string(Le16(d)) + " (" +
             Place(first + int64_t(f.Index), 0x001C, f.Offset) + ") is not read: " + f.Message +
             "; the record is kept as it stands");
        FStorage->Add(MakeRecordHeader(0x001C, f.Length), d);
    }
}

bool TXLSReadII::HandleChartSheet(const TRecord& bof, const std::string& name)
{
    TXLSDrawingReader* drawings = FWorkbook.Drawings();
    if (!drawings || FVersion < xvExcel97)
        return false;
    const size_t after = FPos;
    const int64_t number = FRecordNumber;
    FStream.Seek(int64_t(after), 0);
    FStream.StartTally();
    try {
        drawings->ReadChartSheet(FBoundIndex, name, FStream, bof.Data, bof.Length);
    } catch (const std::exception& e) {
        if (FStream.ContinueReadActive())
            FStream.EndContinueRead();
        drawings->DropChartSheet(FBoundIndex);
        std::string why = e.what();
        for (char& c : why)
            if (c == '\r')
                c = ' ';
        Warn("Chart sheet \"" + name + "\" (" + Place(number, bof.Id, bof.Offset) +
             ") is kept as it stands; its records are not read: " + why);
        FPos = after;
        return false;
    }
    // Every record of the substream up to its EOF belongs to the chart.
    CountRecordsTo(after, size_t(FStream.GetPosition()));
    ++FRecordNumber;
    return true;
}
