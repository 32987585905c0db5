/*
 * Keeps records as raw blocks and builds the default list that a workbook or sheet storage starts
 * from. Defaults wait in FDefaults; SetDefaultRecord and PlaceInternal hand an id to PlaceDefault,
 * which copies the waiting entries up to that id into FItems, the list that is saved. FRefs points
 * at the block for each known id, first the waiting default and then its placed copy, so the
 * accessors work at either stage. A default still waiting is not written, so the closing 0x000A
 * has to be placed to bring in the rest.
 */
#include "sheet/xls/XLSRecordStorage5.h"

#include "sheet/xls/XLSStream5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

std::string HexId(const char* format, uint16_t id)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(id));
    return buf;
}

// Stores the low byte first whatever the host's byte order, and needs no alignment: 0x0600 becomes
// 00 06.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, static_cast<uint16_t>(v));
    Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// The position found doubles as the slot number in FRefs.
int SlotOf(const uint16_t* ids, int count, uint16_t id)
{
    for (int i = 0; i < count; ++i)
        if (ids[i] == id)
            return i;
    return -1;
}

// Writes 16 bytes, so the block behind d must have been made with that length.
void FillBOF(uint8_t* d, uint16_t type)
{
    Put16(d, 0x0600);
    Put16(d + 2, type);
    Put16(d + 4, 0x18AF);
    Put16(d + 6, 0x07CD);
    Put32(d + 8, 0x80C9);
    Put32(d + 12, 0x0106);
}

} // namespace

// An id's index here is the slot that the accessors name by number, such as Data(10) for 0x003D,
// so inserting an id shifts those numbers. The order of records in the file comes from the
// AddDefault calls instead.
const uint16_t kGlobalsDefaultIds[25] = {0x0809, 0x005C, 0x0042, 0x0161, 0x013D, 0x009C, 0x0019, 0x0012, 0x0013,
                                         0x01AF, 0x003D, 0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA, 0x8001,
                                         0x8002, 0x008C, 0x01C1, 0x8003, 0x8004, 0x8005, 0x000A};
const uint16_t kSheetDefaultIds[27] = {0x0809, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002B, 0x002A,
                                       0x0082, 0x0080, 0x0225, 0x0081, 0x8101, 0x8102, 0x8103, 0x0083, 0x0084,
                                       0x00A1, 0x0012, 0x0055, 0x0200, 0x8104, 0x8105, 0x023E, 0x8106, 0x000A};

// Blocks stay where they are because a full chunk is never resized: a new one is opened and the
// tail of the old one is left unused.
uint8_t* TRecordArena::Allocate(size_t size)
{
    // Rounds up to a multiple of 8: a record with 18 data bytes asks for 22 and takes 24.
    size = (size + 7) & ~size_t(7);
    if (FChunks.empty() || FUsed + size > FChunkSize) {
        // Chunks start at 4096 bytes and double up to 1 MiB; a request larger than that step gets
        // a chunk of exactly its own size.
        size_t chunk = std::max<size_t>(size, FChunks.empty() ? 4096 : std::min<size_t>(FChunkSize * 2, 1 << 20));
        FChunks.emplace_back(new uint8_t[chunk]);
        FChunkSize = chunk;
        FUsed = 0;
        FReserved += chunk;
    }
    uint8_t* p = FChunks.back().get() + FUsed;
    FUsed += size;
    return p;
}

void TRecordArena::Clear()
{
    FChunks.clear();
    FUsed = FChunkSize = FReserved = 0;
}

// Null data gives zeroed bytes. The block belongs to the arena but is in no list until the caller
// puts it in FItems.
uint8_t* TBaseRecordStorage::NewBlock(uint16_t id, uint16_t length, const void* data)
{
    uint8_t* b = FArena.Allocate(size_t(length) + 4);
    Put16(b, id);
    Put16(b + 2, length);
    if (length > 0) {
        if (data)
            std::memcpy(b + 4, data, length);
        else
            std::memset(b + 4, 0, length);
    }
    return b;
}

uint8_t* TBaseRecordStorage::Add(uint32_t header, const void* data)
{
    uint8_t* b = NewBlock(static_cast<uint16_t>(header), static_cast<uint16_t>(header >> 16), data);
    FItems.push_back(b);
    return b;
}

void TBaseRecordStorage::Clear()
{
    FItems.clear();
    FArena.Clear();
}

// Entries can be null through SetItems, so they are skipped here as in the other loops over
// FItems.
int32_t TBaseRecordStorage::Find(uint16_t id) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] && RecordItemId(FItems[i]) == id)
            return static_cast<int32_t>(i);
    return -1;
}

// The block already has the file's layout, so header and data go out in one write. A null entry
// writes nothing; an index out of range throws from at().
void TBaseRecordStorage::WriteRecord(int32_t index, TXLSStream& stream) const
{
    const uint8_t* item = GetItems(index);
    if (!item)
        return;
    stream.Write(item, 4 + RecordItemLength(item));
}

void TBaseRecordStorage::SaveToStream(TXLSStream& stream) const
{
    for (int32_t i = 0; i < Count(); ++i)
        WriteRecord(i, stream);
}

int64_t TBaseRecordStorage::GetTotalSize() const
{
    int64_t n = 0;
    for (const uint8_t* item : FItems)
        if (item)
            n += 4 + RecordItemLength(item);
    return n;
}

// Reuses the block when the new data fits the current length, else makes a new one with the same
// id and leaves the old one in the arena until Clear. Length is the only record of capacity: after
// shrinking from 10 to 4, growing to 8 takes a new block. With null data a reused block keeps its
// old bytes, while a new one is zeroed.
uint8_t* TBaseRecordStorage::Replace(int32_t index, uint16_t newLength, const void* data)
{
    uint8_t* old = GetItems(index);
    uint8_t* b = old && RecordItemLength(old) >= newLength ? old : NewBlock(old ? RecordItemId(old) : 0, newLength, nullptr);
    Put16(b + 2, newLength);
    // The data may lie inside the very block being rewritten, hence memmove.
    if (newLength > 0 && data)
        std::memmove(b + 4, data, newLength);
    SetItems(index, b);
    return b;
}

// Copies placed items only, not waiting defaults, and appends them after what the target holds.
// The target must be another storage, since Add would grow the list being looped over.
void TBaseRecordStorage::CopyTo(TBaseRecordStorage& target) const
{
    for (const uint8_t* item : FItems)
        if (item)
            target.Add(MakeRecordHeader(RecordItemId(item), RecordItemLength(item)), item + 4);
}

// Returns the start of the block, so data begins 4 bytes further on. Defaults have an arena of
// their own, apart from the placed records.
uint8_t* TRecordStorageDefault::AddDefault(uint16_t id, uint16_t length)
{
    uint8_t* b = FDefaultArena.Allocate(size_t(length) + 4);
    Put16(b, id);
    Put16(b + 2, length);
    std::memset(b + 4, 0, length);
    FDefaults.push_back(b);
    return b;
}

uint8_t* TRecordStorageDefault::AddDefaultWord(uint16_t id, uint16_t value)
{
    uint8_t* b = AddDefault(id, 2);
    Put16(b + 4, value);
    return b;
}

void TRecordStorageDefault::Clear()
{
    TRecordStorage::Clear();
    FDefaults.clear();
    FDefaultArena.Clear();
}

// In a fresh globals storage, placing 0x0042 first finds it at k = 2, so the defaults 0x0809 and
// 0x005C are added before it. If 0x005C then arrives, Find returns index 1 and its 112 bytes are
// overwritten there, keeping the order.
void TRecordStorageDefault::PlaceDefault(uint32_t header, const void* data)
{
    const auto id = static_cast<uint16_t>(header);
    const auto length = static_cast<uint16_t>(header >> 16);
    int32_t i = Find(id);
    if (i >= 0) {
        uint8_t* item = FItems[static_cast<size_t>(i)];
        // The overwrite happens in place, so the length must match the placed block.
        if (RecordItemLength(item) != length)
            throw std::runtime_error(HexId("Size missmatch on default record %.4X", id));
        if (data && length > 0)
            std::memcpy(item + 4, data, length);
        return;
    }
    size_t k = 0;
    while (k < FDefaults.size() && !(FDefaults[k] && RecordItemId(FDefaults[k]) == id))
        ++k;
    if (k == FDefaults.size())
        throw std::runtime_error(HexId("Excpected default record %.4X not found.", id));
    for (size_t j = 0; j <= k; ++j) {
        uint8_t* d = FDefaults[j];
        if (!d)
            continue;
        // The record asked for takes the caller's length, which may differ from its default's; the
        // accessors therefore check lengths before reading.
        uint8_t* placed = j < k ? Add(MakeRecordHeader(RecordItemId(d), RecordItemLength(d)), d + 4) : Add(header, data);
        SetDefaultReference(placed);
        // Null marks the default as placed, so a later call neither finds nor adds it again.
        FDefaults[j] = nullptr;
    }
}

// ---------------------------------------------------------------- globals

void TRecordStorageGlobals::SetDefaultData()
{
    Clear();
    // Clear has just freed the blocks these slots point to.
    std::fill(std::begin(FRefs), std::end(FRefs), nullptr);
    FillBOF(AddDefault(0x0809, 16) + 4, 0x0005);
    AddDefault(0x005C, 112);
    AddDefaultWord(0x0042, 1200);
    AddDefaultWord(0x0161, 0);
    AddDefault(0x013D, 0);
    AddDefaultWord(0x009C, 14);
    AddDefaultWord(0x0019, 0);
    AddDefaultWord(0x0012, 0);
    AddDefaultWord(0x0013, 0);
    AddDefaultWord(0x01AF, 0);
    uint8_t* w = AddDefault(0x003D, 18) + 4;
    const uint16_t window1[9] = {100, 100, 10000, 7000, 0x0038, 0, 0, 1, 600};
    for (int i = 0; i < 9; ++i)
        Put16(w + 2 * i, window1[i]);
    AddDefaultWord(0x0040, 0);
    AddDefaultWord(0x008D, 0);
    AddDefaultWord(0x0022, 0);
    AddDefaultWord(0x000E, 1);
    AddDefaultWord(0x01B7, 0);
    AddDefaultWord(0x00DA, 0);
    AddDefault(0x8001, 0);
    AddDefault(0x8002, 0);
    uint8_t* c = AddDefault(0x008C, 4) + 4;
    Put16(c, 1);
    Put16(c + 2, 46);
    uint8_t* r = AddDefault(0x01C1, 8) + 4;
    Put16(r, 0x01C1);
    Put16(r + 2, 0);
    Put32(r + 4, 0xFFFFFF);
    AddDefault(0x8003, 0);
    AddDefault(0x8004, 0);
    AddDefault(0x8005, 0);
    AddDefault(0x000A, 0);
    for (uint8_t* d : FDefaults)
        SetDefaultReference(d);
    // Needs slot 1, so it comes after the loop that fills the slots.
    SetUserName("");
    // Fills the last 5 of the 112 data bytes, terminating zero included. It must follow
    // SetUserName, which overwrites the whole area.
    std::memcpy(FRefs[1] + 4 + 107, "5246", 5);
}

void TRecordStorageGlobals::SetUserName(const std::string& text)
{
    uint8_t* d = FRefs[1] ? FRefs[1] + 4 : nullptr;
    if (!d || RecordItemLength(FRefs[1]) < 112)
        return;
    std::memset(d, 0x20, 112);
    std::u16string units;
    for (size_t i = 0; i < text.size();) {
        // UTF-8 to UTF-16 (valid input assumed; a stray byte is taken as Latin-1).
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        size_t n = 1;
        // Each branch checks that the following bytes exist, so a sequence cut off at the end
        // falls back to single bytes. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size())
            cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F), n = 2;
        else if (c >= 0xE0 && c < 0xF0 && i + 2 < text.size())
            cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F), n = 3;
        else if (c >= 0xF0 && i + 3 < text.size())
            cp = ((c & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F),
            n = 4;
        i += n;
        // Splits into a surrogate pair: 0x1F600 leaves 0xF600, giving D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (cp >> 10));
            units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
    }
    // 54 units end at byte 3 + 108 = 111, within the 112; a 55th would not fit.
    size_t count = std::min<size_t>(units.size(), 54);
    Put16(d, static_cast<uint16_t>(count));
    d[2] = 1;
    for (size_t i = 0; i < count; ++i)
        Put16(d + 3 + 2 * i, units[i]);
}

void TRecordStorageGlobals::SetDefaultReference(uint8_t* item)
{
    int slot = SlotOf(kGlobalsDefaultIds, 25, RecordItemId(item));
    if (slot >= 0)
        FRefs[slot] = item;
}

void TRecordStorageGlobals::SetDefaultRecord(uint32_t header, const void* data)
{
    const auto id = static_cast<uint16_t>(header);
    // Placeholder ids in the table are kept out here, as PlaceInternal places them.
    if (id < 0x8000 && SlotOf(kGlobalsDefaultIds, 25, id) >= 0)
        PlaceDefault(header, data);
    else if ((id & 0xFF) == 0x09)
        PlaceDefault(header, data);
}

// Marks the spot of decoded records. A repeated call changes nothing, since the placeholder is
// found with the same zero length; other ids are ignored.
void TRecordStorageGlobals::PlaceInternal(uint16_t pseudoId)
{
    if (pseudoId >= 0x8001 && pseudoId <= 0x8005)
        PlaceDefault(MakeRecordHeader(pseudoId, 0), nullptr);
}

// ---------------------------------------------------------------- sheet

void TRecordStorageSheet::SetDefaultData()
{
    Clear();
    std::fill(std::begin(FRefs), std::end(FRefs), nullptr);
    FillBOF(AddDefault(0x0809, 16) + 4, 0x0010);
    AddDefaultWord(0x000D, 1);
    AddDefaultWord(0x000C, 100);
    AddDefaultWord(0x000F, 1);
    AddDefaultWord(0x0011, 0);
    const double delta = 0.001;
    std::memcpy(AddDefault(0x0010, 8) + 4, &delta, 8);
    AddDefaultWord(0x005F, 1);
    AddDefaultWord(0x002B, 0);
    AddDefaultWord(0x002A, 0);
    AddDefaultWord(0x0082, 1);
    AddDefault(0x0080, 8);
    // Offset 6 from the block start is data byte 2, after the 4-byte header.
    Put16(AddDefault(0x0225, 4) + 6, 255);
    AddDefaultWord(0x0081, 0x04C1);
    AddDefault(0x8101, 0);
    AddDefault(0x8102, 0);
    AddDefault(0x8103, 0);
    AddDefaultWord(0x0083, 0);
    AddDefaultWord(0x0084, 0);
    uint8_t* s = AddDefault(0x00A1, 34) + 4;
    const uint16_t setup[8] = {0, 100, 1, 1, 1, 0x06B6, 600, 600};
    // Eight words fill bytes 0 to 15, two doubles 16 to 31 and the last word 32 to 33, making up
    // the 34.
    for (int i = 0; i < 8; ++i)
        Put16(s + 2 * i, setup[i]);
    const double half = 0.5;
    std::memcpy(s + 16, &half, 8);
    std::memcpy(s + 24, &half, 8);
    Put16(s + 32, 0);
    AddDefaultWord(0x0012, 0);
    AddDefaultWord(0x0055, 8);
    AddDefault(0x0200, 14);
    AddDefault(0x8104, 0);
    AddDefault(0x8105, 0);
    uint8_t* w = AddDefault(0x023E, 18) + 4;
    Put16(w, 0x04B6);
    Put32(w + 6, 64);
    AddDefault(0x8106, 0);
    AddDefault(0x000A, 0);
    for (uint8_t* d : FDefaults)
        SetDefaultReference(d);
}

void TRecordStorageSheet::SetDefaultReference(uint8_t* item)
{
    int slot = SlotOf(kSheetDefaultIds, 27, RecordItemId(item));
    if (slot >= 0)
        FRefs[slot] = item;
}

void TRecordStorageSheet::SetDefaultRecord(uint32_t header, const void* data)
{
    const auto id = static_cast<uint16_t>(header);
    if (id < 0x8000 && SlotOf(kSheetDefaultIds, 27, id) >= 0)
        PlaceDefault(header, data);
    else if ((id & 0xFF) == 0x09)
        PlaceDefault((header & 0xFFFF0000u) | 0x0809u, data);
}

void TRecordStorageSheet::PlaceInternal(uint16_t pseudoId)
{
    if (pseudoId >= 0x8101 && pseudoId <= 0x8106)
        PlaceDefault(MakeRecordHeader(pseudoId, 0), nullptr);
}

// Slot 12 is 0x0081 in kSheetDefaultIds. A missing or too short record reads as 0.
uint16_t TRecordStorageSheet::GetWSBOOL() const
{
    const uint8_t* d = Data(12);
    return d && RecordItemLength(FRefs[12]) >= 2 ? static_cast<uint16_t>(d[0] | (d[1] << 8)) : 0;
}

// Writes into the referenced block. On a default still waiting, the value is carried along when a
// later record pulls it in, but is replaced if the file supplies its own 0x0081.
void TRecordStorageSheet::SetWSBOOL(uint16_t value)
{
    if (uint8_t* d = Data(12); d && RecordItemLength(FRefs[12]) >= 2)
        Put16(d, value);
}

uint16_t TRecordStorageSheet::GetDEFCOLWIDTH() const
{
    const uint8_t* d = Data(20);
    return d && RecordItemLength(FRefs[20]) >= 2 ? static_cast<uint16_t>(d[0] | (d[1] << 8)) : 0;
}

// Slot 20 is 0x0055; without room for two bytes the value is dropped silently.
void TRecordStorageSheet::SetDEFCOLWIDTH(uint16_t value)
{
    if (uint8_t* d = Data(20); d && RecordItemLength(FRefs[20]) >= 2)
        Put16(d, value);
}
