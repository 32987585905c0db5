/*
 * Turns the BIFF records of a chart substream into a tree of TChartRecord, writes such a tree
 * back, and fills trees from built-in default record lists. On reading, a BEGIN block becomes the
 * children of the record before it; on writing, BEGIN and END are produced again from the
 * children. In memory, font references are pointers to model fonts: reading resolves an index
 * through the root's FBI records first and the workbook's font list second, and writing computes
 * the index anew. The root caches its FBI records by index, and changes to its list either extend
 * that cache or mark it stale. Write checks the descendants before producing bytes, and the
 * writing steps rely on that check.
 */
#include "sheet/drawing/xlschart/BIFF_RecordStorageChart5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/xls/XLSStream5.h"

namespace {
// Appends to what the vector already holds, so a caller can join several record bodies by calling
// it repeatedly. The vector is grown before the read; on a short read it keeps the new size and
// the exception has to discard it.
void ReadBody(TXLSStream& stream, std::vector<uint8_t>& into, size_t length, bool clear)
{
    const size_t at = into.size();
    into.resize(at + length);
    if (length == 0)
        return;
    const int32_t got = clear ? stream.ReadUnencryptedData(into.data() + at, int32_t(length))
                              : stream.ReadRecordData(into.data() + at, int32_t(length));
    if (got != int32_t(length))
        throw std::runtime_error("The chart substream ends inside a record");
}
} // namespace

// The model list is one position ahead of the BIFF numbering: index 0 is position 1 and index 5 is
// position 6. Index 4 has no font, so position 5 is never returned. Gives nullptr without a list,
// for index 4 and for an index past the end, so callers must handle a missing font.
TXc12Font* ChartFontOf(TXc12Fonts* fonts, uint32_t biffIndex)
{
    if (!fonts || biffIndex == 4)
        return nullptr;
    const uint32_t model = biffIndex + 1;
    return model < uint32_t(fonts->Count()) ? fonts->GetItems(int32_t(model)) : nullptr;
}

// The inverse of ChartFontOf: position 6 gives 5, and position 0x10000 gives 0xFFFF, the largest
// index 16 bits hold. Positions 0 and 5 have no BIFF index and throw. The font must also still
// stand in its owner's list at the position it claims, since a stale Index would silently name
// another font.
uint16_t ChartBiffFontIndex(const TXc12Font& font)
{
    const int32_t model = font.Index;
    const bool listed = font.Owner && model >= 0 && model < font.Owner->Count() && font.Owner->GetItems(model) == &font;
    if (!listed || model < 1 || model == 5 || model > 0x10000)
        throw std::runtime_error("A chart font at position " + std::to_string(model) +
                                 " of the workbook's font list has no BIFF font index");
    return uint16_t(model - 1);
}

// Without data the body is length zero bytes, to be filled later. Setting Parent does not put the
// record into the parent's list; Append or InsertRecord does that.
TChartRecord::TChartRecord(TChartRecord* parent, uint16_t recId, size_t length, const uint8_t* data)
    : RecId(recId), Parent(parent)
{
    if (data)
        Data.assign(data, data + length);
    else
        Data.resize(length);
}

// Takes ownership and returns a pointer that stays valid while further records are added, because
// the list holds the records by pointer.
TChartRecord* TChartRecord::Append(std::unique_ptr<TChartRecord> r)
{
    r->Parent = this;
    FItems.push_back(std::move(r));
    TChartRecord* p = FItems.back().get();
    // A valid cache is extended here instead of being rebuilt. The font pointer is copied at this
    // moment, so an FBI record needs its Font and its body set before it is appended. A stale
    // cache is left alone, as the next FindFBI collects the record anyway.
    if (RecId == CHARTRECID_ROOT && p->RecId == CHARTRECID_FBI && FFBIValid && p->Data.size() >= 10)
        FFBI.emplace(uint16_t(p->Data[8] | (p->Data[9] << 8)), p->Font); // the first one stays
    return p;
}

// To be called after the index bytes of one of the root's FBI records change: the cache is keyed
// by those bytes and would go on answering for the old index. The rebuild waits for the next
// FindFBI.
void TChartRecord::FBIChanged()
{
    FindRoot()->FFBIValid = false;
}

// Destroys the record with all its descendants, so pointers into that subtree become invalid. On
// the root the font cache is marked stale whatever the record was; deeper lists do not feed the
// cache.
void TChartRecord::DeleteRecord(int32_t index)
{
    if (index < 0 || index >= Count())
        throw std::runtime_error("Chart record index " + std::to_string(index) + " out of range");
    FItems.erase(FItems.begin() + index);
    if (RecId == CHARTRECID_ROOT)
        FFBIValid = false;
}

// An index outside the list, such as -1 or Count(), appends. The new body is length zero bytes,
// and update selects the kind of record that carries an OnUpdate hook. On the root the cache is
// marked stale rather than extended, because a record put before an existing FBI can change which
// one comes first for an index.
TChartRecord* TChartRecord::InsertRecord(int32_t index, uint16_t recId, bool update, size_t length)
{
    std::unique_ptr<TChartRecord> r = update ? std::make_unique<TChartRecordUpdate>(this, recId, length, nullptr)
                                             : std::make_unique<TChartRecord>(this, recId, length, nullptr);
    TChartRecord* p = r.get();
    if (index < 0 || index >= Count())
        FItems.push_back(std::move(r));
    else
        FItems.insert(FItems.begin() + index, std::move(r));
    if (RecId == CHARTRECID_ROOT)
        FFBIValid = false;
    return p;
}

// Adds zero bytes at the end or cuts bytes from the end. Cutting more than there is leaves an
// empty body: 10 bytes with a delta of -12 give 0.
void TChartRecord::Resize(int64_t delta)
{
    const int64_t n = int64_t(Data.size()) + delta;
    Data.resize(n > 0 ? size_t(n) : 0);
}

// Stops at the nearest record with the root id, or at the topmost one when there is none. A
// detached subtree therefore answers with its own top, and the result is never null.
TChartRecord* TChartRecord::FindRoot()
{
    TChartRecord* r = this;
    while (r->RecId != CHARTRECID_ROOT && r->Parent)
        r = r->Parent;
    return r;
}

// Looks among the root's direct children, wherever in the tree rec is. When two FBI records carry
// the same index the first one wins, here as in Append, and bodies under 10 bytes are passed over
// because they lack the index at bytes 8 and 9. The result is also nullptr when the FBI record was
// found but had no font itself.
TXc12Font* TChartRecord::FindFBI(TChartRecord& rec, uint16_t fontIndex)
{
    TChartRecord* root = rec.FindRoot();
    if (!root->FFBIValid) {
        root->FFBI.clear();
        for (const auto& c : root->FItems)
            if (c->RecId == CHARTRECID_FBI && c->Data.size() >= 10)
                root->FFBI.emplace(uint16_t(c->Data[8] | (c->Data[9] << 8)), c->Font);
        root->FFBIValid = true;
    }
    auto it = root->FFBI.find(fontIndex);
    return it == root->FFBI.end() ? nullptr : it->second;
}

// Counts the descendants without the record itself: a record with one child that has two children
// gives 1 + 2 = 3.
uint64_t TChartRecord::TreeSize() const
{
    uint64_t n = 0;
    for (const auto& c : FItems)
        n += 1 + c->TreeSize();
    return n;
}

// Reads records into rec until its block closes. True means EOF was met and ends all the levels
// above as well; false means END was met and the level above goes on with its next record. When it
// throws, the records appended so far stay in the tree.
bool TChartRecord::ReadChartRecords(TChartRecord& rec, TXLSStream& stream, TXc12Fonts* fonts, int depth)
{
    for (;;) {
        TXLSRecordHeader h;
        if (stream.ReadHeader(h) < 4)
            throw std::runtime_error("The chart substream ends before its EOF");
        // Tested before any body is handled, because the bodies of BEGIN, END and small drawing
        // records are skipped with Seek and never reach the length check in ReadBody.
        const int64_t left = stream.Size() - stream.GetPosition();
        if (int64_t(h.Length) > left)
            throw std::runtime_error("Chart record " + std::to_string(h.Id) + " of " + std::to_string(h.Length) +
                                     " bytes runs past the end of the stream");
        switch (h.Id) {
        case CHARTRECID_EOF: {
            auto r = std::make_unique<TChartRecord>(&rec, h.Id, 0, nullptr);
            ReadBody(stream, r->Data, h.Length, false);
            rec.Append(std::move(r));
            return true;
        }
        case CHARTRECID_END:
            stream.Seek(h.Length, 1);
            return false;
        case CHARTRECID_BEGIN: {
            stream.Seek(h.Length, 1);
            // The block belongs to the record appended last at this level, so with an empty list
            // there is nothing to hang its contents on.
            if (rec.Count() == 0)
                throw std::runtime_error("BEGIN record before any record of its block");
            // Each nested block costs one recursive call, so this limit also bounds the stack that
            // a deeply nested stream can use.
            if (depth + 1 > kMaxChartDepth)
                throw std::runtime_error("Chart records nest deeper than " + std::to_string(kMaxChartDepth) + " levels");
            if (ReadChartRecords(*rec.GetItems(rec.Count() - 1), stream, fonts, depth + 1))
                return true; // EOF ends the chart at any depth
            break;
        }
        case CHARTRECID_MSODRAWING: {
            // A drawing record of up to 80 bytes is skipped: it gets no place in the tree, the
            // owner is not asked to read it, and it is not written back.
            if (h.Length <= 80) {
                stream.Seek(h.Length, 1);
                break;
            }
            // The body stays zero bytes of the original length. The owner holds the drawing
            // itself, and this record marks the place among its siblings where WriteRecord asks
            // the owner to write it.
            rec.Append(std::make_unique<TChartRecord>(&rec, h.Id, h.Length, nullptr));
            TChartRecord* root = rec.FindRoot();
            if (!root->Owner)
                throw std::runtime_error("Chart record parent is not of excpected type");
            const int64_t body = stream.GetPosition();
            root->Owner->ReadChartDrawing(stream, h.Length);
            // The drawing reads on through the records of its shapes.
            if (stream.GetPosition() < body)
                stream.Seek(body + h.Length, 0);
            break;
        }
        case CHARTRECID_FONTX: {
            std::vector<uint8_t> b;
            ReadBody(stream, b, h.Length, false);
            // A body too short for an index counts as index 0. The lookup can only find FBI
            // records that were read before this one; otherwise the workbook's list decides.
            const uint16_t index = b.size() >= 2 ? uint16_t(b[0] | (b[1] << 8)) : 0;
            auto r = std::make_unique<TChartRecord>(&rec, h.Id, 0, nullptr);
            r->Font = FindFBI(rec, index);
            if (!r->Font)
                r->Font = ChartFontOf(fonts, index);
            // Kept beside the pointer because this record stores no body: if no font was found,
            // WriteRecord puts this number back unchanged.
            r->ReadFontIndex = index;
            rec.Append(std::move(r));
            break;
        }
        case CHARTRECID_FBI: {
            auto r = std::make_unique<TChartRecord>(&rec, h.Id, 0, nullptr);
            ReadBody(stream, r->Data, h.Length, false);
            // A body without an index falls back to 0xFFFF, which would need a font list of more
            // than 65536 entries to resolve, so the font normally stays null and the body is kept
            // as read.
            const uint16_t index = r->Data.size() >= 10 ? uint16_t(r->Data[8] | (r->Data[9] << 8)) : 0xFFFF;
            r->Font = ChartFontOf(fonts, index);
            if (r->Font)
                r->Font->Fixed = true; // the chart refers to it: it stays in the list
            rec.Append(std::move(r)); // FindFBI finds it among the root's FBI records
            break;
        }
        case CHARTRECID_GELFRAME: {
            auto r = std::make_unique<TChartRecordUpdate>(&rec, h.Id, 0, nullptr);
            ReadBody(stream, r->Data, h.Length, false);
            // Joins the following GELFRAME and 0x003C records into one body, so code working on it
            // sees one block of data whatever its size. The next id is only peeked at, which
            // leaves the first foreign record for the outer loop. Writing splits the body again.
            for (;;) {
                const uint16_t next = stream.PeekRecordId();
                if (next != CHARTRECID_GELFRAME && next != 0x003C)
                    break;
                TXLSRecordHeader c;
                stream.ReadHeader(c);
                if (int64_t(c.Length) > stream.Size() - stream.GetPosition())
                    throw std::runtime_error("A GELFRAME continuation runs past the end of the stream");
                ReadBody(stream, r->Data, c.Length, false);
            }
            rec.Append(std::move(r));
            break;
        }
        default: {
            auto r = std::make_unique<TChartRecord>(&rec, h.Id, 0, nullptr);
            // BOF records stay unencrypted even in an encrypted workbook, so their body is read
            // without decryption.
            ReadBody(stream, r->Data, h.Length, IsBOFRecordId(h.Id));
            rec.Append(std::move(r));
            break;
        }
        }
    }
}

// ---------------------------------------------------------------- writing

namespace {
std::string RecordName(uint16_t id)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.4X", unsigned(id));
    return buf;
}
} // namespace

// Walks the descendants, not the record itself, and throws for what WriteRecord could not express.
// A size above 0xFFFF matters because the header has 16 bits for it: 65536 would be written as 0.
// FONTX and FBI need no size test, as at most 2 and 10 bytes of them are written.
void TChartRecord::CheckWritable(TChartTreeOwner* owner) const
{
    for (const auto& c : FItems) {
        switch (c->RecId) {
        case CHARTRECID_MSODRAWING:
            if (!owner)
                throw std::runtime_error("Chart record parent is not of excpected type");
            break;
        case CHARTRECID_FONTX:
        case CHARTRECID_FBI:
            // Called for its exception alone; WriteRecord computes the index again when it needs
            // it.
            if (c->Font)
                ChartBiffFontIndex(*c->Font);
            break;
        case CHARTRECID_GELFRAME:
            break; // continued past one record
        default:
            if (c->Data.size() > 0xFFFF)
                throw std::runtime_error("Chart record " + RecordName(c->RecId) + " of " +
                                         std::to_string(c->Data.size()) + " bytes is longer than a BIFF record");
            break;
        }
        c->CheckWritable(owner);
    }
}

// Needs a successful CheckWritable beforehand: the owner is used without a null test and sizes are
// cast to 16 bits. A record without children gets no BEGIN and END, so a block that was empty when
// read disappears on writing.
void TChartRecord::WriteRecord(TXLSStream& stream, TChartTreeOwner* owner)
{
    switch (RecId) {
    case CHARTRECID_MSODRAWING:
        owner->WriteChartDrawing(stream);
        break;
    case CHARTRECID_FONTX:
        stream.WriteHeader(CHARTRECID_FONTX, 2);
        stream.WriteWord(Font ? ChartBiffFontIndex(*Font) : ReadFontIndex);
        break;
    case CHARTRECID_FBI:
        // The font may have moved in the list since the body was filled, so the index bytes are
        // refreshed: a font now at position 7 is written as 06 00. Since the root's cache is keyed
        // by these bytes, a change under the root marks it stale. An FBI without a font keeps its
        // bytes.
        if (Font && Data.size() >= 10) {
            const uint16_t index = ChartBiffFontIndex(*Font);
            if (Data[8] != uint8_t(index) || Data[9] != uint8_t(index >> 8)) {
                Data[8] = uint8_t(index);
                Data[9] = uint8_t(index >> 8);
                if (Parent && Parent->RecId == CHARTRECID_ROOT)
                    FBIChanged();
            }
        }
        stream.WriteHeader(CHARTRECID_FBI, uint16_t(std::min<size_t>(Data.size(), 10)));
        stream.Write(Data.data(), int32_t(std::min<size_t>(Data.size(), 10)));
        break;
    case CHARTRECID_GELFRAME:
        // The hook runs before the size is looked at, so it may replace or resize the body. That
        // is also why the size limit for this record is tested here and not in CheckWritable.
        if (IsUpdate()) {
            auto& u = static_cast<TChartRecordUpdate&>(*this);
            if (u.OnUpdate)
                u.OnUpdate(u);
        }
        if (Data.size() > 0x7FFFFFFF)
            throw std::runtime_error("A GELFRAME record of " + std::to_string(Data.size()) + " bytes is too long");
        stream.WriteContinuedRecord(CHARTRECID_GELFRAME, Data.data(), int32_t(Data.size()));
        break;
    default:
        stream.WriteHeader(RecId, uint16_t(Data.size()));
        if (!Data.empty())
            stream.Write(Data.data(), int32_t(Data.size()));
        break;
    }
    if (!FItems.empty()) {
        stream.WriteHeader(CHARTRECID_BEGIN, 0);
        WriteChildren(stream, owner);
        stream.WriteHeader(CHARTRECID_END, 0);
    }
}

void TChartRecord::WriteChildren(TXLSStream& stream, TChartTreeOwner* owner)
{
    for (const auto& c : FItems)
        c->WriteRecord(stream, owner);
}

// Writes the descendants, not the record it is called on. The target stream receives one single
// Write at the end. The tree itself can change on the way, since FBI index bytes are refreshed and
// frame hooks run even if a later step throws.
void TChartRecord::Write(TXLSStream& stream)
{
    TChartTreeOwner* owner = FindRoot()->Owner;
    CheckWritable(owner);
    // Written to memory first, so that a failure (of the owner's drawing, a
    // frame's effects) leaves the caller's stream as it was.
    TXLSStream scratch;
    scratch.OpenMemory();
    WriteChildren(scratch, owner);
    if (scratch.Size() > 0x7FFFFFFF)
        throw std::runtime_error("The chart's records are too long to write");
    stream.Write(scratch.Data(), int32_t(scratch.Size()));
}

// ---------------------------------------------------------------- defaults

namespace {
using B = std::vector<uint8_t>;

// Ids that AddSet copies with their body as it stands. Records that need handling of their own use
// the CHARTRECID names instead.
enum : uint16_t {
    dBOF = 0x0809, dHEADER = 0x0014, dFOOTER = 0x0015, dHCENTER = 0x0083, dVCENTER = 0x0084, dSETUP = 0x00A1,
    dPRINTSIZE = 0x0033, dPROTECT = 0x0012, dUNITS = 0x1001, dCHART = 0x1002, dSCL = 0x00A0, dPLOTGROWTH = 0x1064,
    dFRAME = 0x1032, dLINEFORMAT = 0x1007, dAREAFORMAT = 0x100A, dSERIES = 0x1003, dBRAI = 0x1051,
    dDATAFORMAT = 0x1006, dBARSHAPE = 0x105F, dSERTOCRT = 0x1045, dSHTPROPS = 0x1044, dDEFAULTTEXT = 0x1024,
    dTEXT = 0x1025, dPOS = 0x104F, dAXESUSED = 0x1046, dAXISPARENT = 0x1041, dAXIS = 0x101D, dCATSERRANGE = 0x1020,
    dAXCEXT = 0x1062, dTICK = 0x101E, dVALUERANGE = 0x101F, dAXISLINEFORMAT = 0x1021, dPLOTAREA = 0x1035,
    dCHARTFORMAT = 0x1014, dBAR = 0x1017, dLINE = 0x1018, dPIE = 0x1019, dAREA = 0x101A, dSCATTER = 0x101B,
    dRADAR = 0x103E, dSURF = 0x103F, dCHARTFORMATLINK = 0x1022, dLEGEND = 0x1015, dSIINDEX = 0x1065,
    dPIEFORMAT = 0x100B, dMARKERFORMAT = 0x1009,
};

// Pads head with zero bytes up to n and never shortens it: kPos gives 4 bytes and gets 16 zeros
// after them.
B Zeros(size_t n, B head = {})
{
    head.resize(std::max(n, head.size()), 0);
    return head;
}

// Record bodies of the default sets.
const B kLineFormat = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x4F, 0x00};
const B kAreaFormat = {0xCC, 0xFF, 0xCC, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x09, 0x00};
const B kAreaFormatWhite = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x4E, 0x00, 0x4D, 0x00};
const B kMarkerFormat = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
                         0x01, 0x00, 0x4D, 0x00, 0x4D, 0x00, 0x3C, 0x00, 0x00, 0x00};
const B kPos = Zeros(20, {0x02, 0x00, 0x02, 0x00});
// TEXT: centred, transparent, automatic colour and position.
const B kText = Zeros(32, {0x02, 0x02, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0xB1, 0x00, 0x4D, 0x00});
const B kTick = {0x02, 0x00, 0x03, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                 0, 0, 0, 0, 0, 0, 0, 0, 0x23, 0x00, 0x4D, 0x00, 0x00, 0x00};
const B kDataFormatGroup = {0xFF, 0xFF, 0x00, 0x00, 0xFD, 0xFF, 0x00, 0x00};

// Starts with BEGIN, so it attaches to the last record of the list it is added to. In the group
// sets that is the legend, which receives a POS and a TEXT, the TEXT holding a POS and a BRAI.
std::vector<TDefaultRecord> Set1()
{
    return {{CHARTRECID_BEGIN, {}}, {dPOS, kPos},  {dTEXT, kText},           {CHARTRECID_BEGIN, {}},
            {dPOS, kPos},           {dBRAI, {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
            {CHARTRECID_END, {}},   {CHARTRECID_END, {}}};
}

// A complete chart as a flat list in file order, where BEGIN and END give the nesting. AddSet
// turns it into a tree, and the closing EOF ends it at all levels.
std::vector<TDefaultRecord> Set0()
{
    // The last two bytes, 0xF0 and 0xF1, tie each FBI entry to the FONTX entry with the same
    // number further down. They act as keys for FindFBI while the set is added; once fonts are
    // attached, WriteRecord replaces them with the fonts' real indexes.
    const B fbi = {0xC8, 0x1C, 0x28, 0x11, 0xC8, 0x00, 0x01, 0x00};
    B fbi0 = fbi, fbi1 = fbi;
    fbi0.insert(fbi0.end(), {0xF0, 0x00});
    fbi1.insert(fbi1.end(), {0xF1, 0x00});
    // SETUP: paper 0, scale 255, first page 1, fit 1 x 1, no printer data,
    // header and footer margins 0.5 inch, one copy.
    const B setup = {0x00, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x04, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, 0x01, 0x00};
    const B chart = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x01, 0x00, 0x00, 0x20, 0x01};
    const B valueRange = Zeros(42, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0x01});
    const B brai0 = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const B frame = {0x00, 0x00, 0x03, 0x00};
    return {
        {dBOF, {0x00, 0x06, 0x20, 0x00, 0xBB, 0x0D, 0xCC, 0x07, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00}},
        {dHEADER, {}},
        {dFOOTER, {}},
        {dHCENTER, {0x00, 0x00}},
        {dVCENTER, {0x00, 0x00}},
        {dSETUP, setup},
        {dPRINTSIZE, {0x03, 0x00}},
        {CHARTRECID_FBI, fbi0},
        {CHARTRECID_FBI, fbi1},
        {dPROTECT, {0x00, 0x00}},
        {dUNITS, {0x00, 0x00}},
        {dCHART, chart},
        {CHARTRECID_BEGIN, {}},
        {dSCL, {0x01, 0x00, 0x01, 0x00}},
        {dPLOTGROWTH, {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00}},
        {dFRAME, frame},
        {CHARTRECID_BEGIN, {}},
        {dLINEFORMAT, kLineFormat},
        {dAREAFORMAT, kAreaFormatWhite},
        {CHARTRECID_END, {}},
        {dSERIES, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {CHARTRECID_BEGIN, {}},
        {dBRAI, brai0}, // entry 22: set 2 starts here
        {dBRAI, {0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {dBRAI, {0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {dBRAI, {0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {dDATAFORMAT, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {CHARTRECID_BEGIN, {}},
        {dBARSHAPE, {0x00, 0x00}},
        {CHARTRECID_END, {}},
        {dSERTOCRT, {0x00, 0x00}},
        {CHARTRECID_END, {}},
        {dSHTPROPS, {0x0A, 0x00, 0x00, 0x00}},
        {dDEFAULTTEXT, {0x02, 0x00}},
        {dTEXT, kText},
        {CHARTRECID_BEGIN, {}},
        {dPOS, kPos},
        {CHARTRECID_FONTX, {0xF0, 0x00}},
        {dBRAI, brai0},
        {CHARTRECID_END, {}},
        {dDEFAULTTEXT, {0x03, 0x00}},
        {dTEXT, kText},
        {CHARTRECID_BEGIN, {}},
        {dPOS, kPos},
        {CHARTRECID_FONTX, {0xF1, 0x00}},
        {dBRAI, brai0},
        {CHARTRECID_END, {}},
        {dAXESUSED, {0x01, 0x00}},
        {dAXISPARENT, Zeros(18)},
        {CHARTRECID_BEGIN, {}},
        {dPOS, kPos},
        {dAXIS, Zeros(18)},
        {CHARTRECID_BEGIN, {}},
        {dCATSERRANGE, {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00}},
        {dAXCEXT, Zeros(18, {0, 0, 0, 0, 0x01, 0x00, 0, 0, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0xEF, 0x00})},
        {dTICK, kTick},
        {CHARTRECID_END, {}},
        {dAXIS, Zeros(18, {0x01, 0x00})},
        {CHARTRECID_BEGIN, {}},
        {dVALUERANGE, valueRange},
        {dTICK, kTick},
        {dAXISLINEFORMAT, {0x01, 0x00}},
        {dLINEFORMAT, kLineFormat},
        {CHARTRECID_END, {}},
        {dPLOTAREA, {}},
        {dFRAME, frame},
        {CHARTRECID_BEGIN, {}},
        {dLINEFORMAT, kLineFormat},
        {dAREAFORMAT, kAreaFormat},
        {CHARTRECID_END, {}},
        {dCHARTFORMAT, Zeros(20)},
        {CHARTRECID_BEGIN, {}},
        {dBAR, {0x00, 0x00, 0x96, 0x00, 0x00, 0x00}},
        {dCHARTFORMATLINK, Zeros(10)},
        {dLEGEND, Zeros(20, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x01, 0x1F, 0x00})},
        {CHARTDEF_SET1, {}},
        {CHARTRECID_END, {}},
        {CHARTRECID_END, {}},
        {CHARTRECID_END, {}},
        {dSIINDEX, {0x02, 0x00}},
        {dSIINDEX, {0x01, 0x00}},
        {dSIINDEX, {0x03, 0x00}},
        {CHARTRECID_EOF, {}},
    };
}

// Sets 4 and 8 to 10: a chart-group record, then the group's link, legend
// and default data point.
std::vector<TDefaultRecord> GroupSet(uint16_t id, B body)
{
    // The order matters: CHARTDEF_SET1 has to come straight after the legend, because its block
    // goes to the record before it. ShortGroupSet relies on the first four entries being the ones
    // to keep.
    return {{id, std::move(body)},
            {dCHARTFORMATLINK, Zeros(10)},
            {dLEGEND, Zeros(20, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x01, 0x1F, 0x00})},
            {CHARTDEF_SET1, {}},
            {dDATAFORMAT, kDataFormatGroup},
            {CHARTRECID_BEGIN, {}},
            {dBARSHAPE, {0x00, 0x00}},
            {dLINEFORMAT, kLineFormat},
            {dAREAFORMAT, kAreaFormat},
            {dPIEFORMAT, {0x00, 0x00}},
            {dMARKERFORMAT, kMarkerFormat},
            {CHARTRECID_END, {}}};
}

std::vector<TDefaultRecord> ShortGroupSet(uint16_t id, B body)
{
    std::vector<TDefaultRecord> s = GroupSet(id, std::move(body));
    // Keeps the group record, its link, the legend and the legend's contents, and drops the data
    // point block that starts with the fifth entry.
    s.resize(4);
    return s;
}

std::vector<std::vector<TDefaultRecord>> MakeSets()
{
    // The position in this list is the kind given to AddDefaults, so the sets cannot be reordered
    // without changing the callers.
    std::vector<std::vector<TDefaultRecord>> sets(kChartDefaultSets);
    sets[0] = Set0();
    sets[1] = Set1();
    sets[2] = sets[0]; // added from entry 22, the series' first BRAI
    sets[3] = {{dBARSHAPE, {0x00, 0x00}},
               {dLINEFORMAT, kLineFormat},
               {dAREAFORMAT, kAreaFormat},
               {dPIEFORMAT, {0x00, 0x00}},
               {dMARKERFORMAT, kMarkerFormat}};
    sets[4] = GroupSet(dAREA, {0x00, 0x00});
    sets[5] = ShortGroupSet(dBAR, {0x00, 0x00, 0x96, 0x00, 0x00, 0x00});
    sets[6] = ShortGroupSet(dLINE, {0x00, 0x00});
    sets[7] = ShortGroupSet(dPIE, {0x00, 0x00, 0x00, 0x00, 0x02, 0x00});
    sets[8] = GroupSet(dRADAR, {0x01, 0x00, 0x00, 0x00});
    sets[9] = GroupSet(dSCATTER, {0x64, 0x00, 0x01, 0x00, 0x00, 0x00});
    sets[10] = GroupSet(dSURF, {0x00, 0x00});
    return sets;
}
} // namespace

// The sets are built once, on the first call, from the constants above. A kind outside the list
// throws, a negative one too, as the cast makes it a huge position.
const std::vector<TDefaultRecord>& ChartDefaultSet(int kind)
{
    static const std::vector<std::vector<TDefaultRecord>> sets = MakeSets();
    return sets.at(size_t(kind));
}

// All nested calls share pos, so after a block the level above continues where the inner one
// stopped. False means EOF was added and no level may go on; true means an END or the end of the
// list. Pointers to new fonts go into made, so that the caller can take them back.
bool TChartRecord::AddSet(const std::vector<TDefaultRecord>& set, size_t& pos, TXc12Fonts* fonts,
                          std::vector<TXc12Font*>& made)
{
    for (; pos < set.size(); ++pos) {
        const TDefaultRecord& e = set[pos];
        switch (e.RecId) {
        case CHARTRECID_EOF:
            Append(std::make_unique<TChartRecord>(this, CHARTRECID_EOF, 0, nullptr));
            return false;
        case CHARTRECID_END:
            return true; // the level above steps over it
        case CHARTRECID_BEGIN: {
            ++pos;
            // Nested entries go to the record added last; with none, here.
            TChartRecord* into = FItems.empty() ? this : FItems.back().get();
            if (!into->AddSet(set, pos, fonts, made))
                return false;
            break;
        }
        case CHARTRECID_FONTX: {
            const uint16_t index = uint16_t(e.Body.at(0) | (e.Body.at(1) << 8));
            auto r = std::make_unique<TChartRecord>(this, CHARTRECID_FONTX, 0, nullptr);
            // There is no fallback to the workbook's list as in reading, since the number is a key
            // between entries of the set and not a real font index. If the FBI is missing or has
            // no font, the pointer stays null.
            r->Font = FindFBI(*this, index);
            r->ReadFontIndex = index;
            Append(std::move(r));
            break;
        }
        case CHARTRECID_FBI: {
            auto r = std::make_unique<TChartRecord>(this, CHARTRECID_FBI, e.Body.size(), e.Body.data());
            if (fonts) {
                // Position 5 stands for the unused BIFF index 4: a new font goes after it.
                if (fonts->Count() == 5)
                    made.push_back(fonts->Add());
                TXc12Font* f = fonts->Add();
                made.push_back(f);
                f->Fixed = true;
                r->Font = f;
            }
            Append(std::move(r));
            break;
        }
        case CHARTDEF_SET1: {
            // Set 1 is a list of its own and needs its own position; pos stays on the current
            // entry. The result can be ignored because set 1 contains no EOF.
            size_t at = 0;
            AddSet(ChartDefaultSet(1), at, fonts, made);
            break;
        }
        default:
            Append(std::make_unique<TChartRecord>(this, e.RecId, e.Body.size(), e.Body.data()));
            break;
        }
    }
    return true;
}

// An unknown kind does nothing. New fonts come from the root's owner; without an owner or a font
// list the records are added with null fonts.
void TChartRecord::AddDefaults(int kind)
{
    if (kind < 0 || kind >= kChartDefaultSets)
        return;
    TChartRecord* root = FindRoot();
    TXc12Fonts* fonts = root->Owner ? root->Owner->ChartFonts() : nullptr;
    const int32_t count = Count();
    std::vector<TXc12Font*> made;
    // Set 2 is the same list as set 0, entered inside the series block. AddSet then stops at the
    // END of that block, which adds the series' four BRAI, its DATAFORMAT with the BARSHAPE, and
    // SERTOCRT. Adding or removing an entry before this one in Set0 means changing the 22.
    size_t pos = kind == 2 ? 22 : 0;
    try {
        AddSet(ChartDefaultSet(kind), pos, fonts, made);
    } catch (...) {
        // Nothing added stays: the records, then the fonts made for them.
        while (Count() > count)
            DeleteRecord(Count() - 1);
        // Goes backwards and deletes a font only while it is the last of the list, so no other
        // font changes its position: fonts made at 5 and 6 go as 6, then 5. A font followed by one
        // that was added elsewhere stays. The records are removed first so that none is left
        // pointing to a deleted font.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (fonts && (*it)->Index == fonts->Count() - 1)
                fonts->Delete((*it)->Index);
        throw;
    }
}
