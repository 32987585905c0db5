/*
 * Reads, holds and writes Office drawing records, whose fields are little-endian behind an 8-byte
 * header. TMSORecords keeps a flat list of headers and bodies, while TOPT keeps one property table
 * in a single block: 6-byte entries, then the extra data of complex entries in entry order. Its
 * changes of size go through Splice, which calls Reserve, so a pointer into the table is stale
 * after an insertion. Entry positions and extra data offsets are computed from FEntries and the
 * entries themselves, so both parts must change together. Output is built in a byte vector first
 * and then passed to the stream in one write.
 */
#include "sheet/drawing/escher/UMSORecords.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/UEncoding.h"

namespace {
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void Put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, uint16_t(v)); Put16(b, uint16_t(v >> 16)); }
} // namespace

void MSOPut16(std::vector<uint8_t>& out, uint16_t value) { Put16(out, value); }
void MSOPut32(std::vector<uint8_t>& out, uint32_t value) { Put32(out, value); }

void MSOPutHeader(std::vector<uint8_t>& out, uint8_t version, uint16_t instance, uint32_t length, uint16_t recType)
{
    // The version takes the low 4 bits and the instance the 12 above; higher bits are cut off.
    // Version 3 with instance 5 gives 0x0053.
    Put16(out, uint16_t((version & 0x0F) | (instance << 4)));
    Put16(out, recType);
    Put32(out, length);
}

void MSOReserveMore(std::vector<uint8_t>& out, size_t more)
{
    const size_t need = out.size() + more;
    // With 100 bytes held in a capacity of 100, asking for 10 more reserves 200, not 110.
    if (need > out.capacity())
        out.reserve(std::max(need, out.capacity() * 2));
}

std::string MSOUtf8ToUtf16Le(const std::string& text)
{
    std::string out;
    // Two output bytes for each input byte is the upper bound: ASCII reaches it, and so does a bad
    // byte replaced by U+FFFD.
    out.reserve(text.size() * 2);
    auto put = [&](uint32_t u) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = uint8_t(text[i]);
        // A stray continuation byte, or a sequence cut off by the end of the text, keeps these
        // defaults: one replacement character and a step of one byte, so the loop still advances.
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80)
            cp = c;
        else if ((c >> 5) == 6 && i + 1 < text.size())
            cp = ((c & 0x1Fu) << 6) | (uint8_t(text[i + 1]) & 0x3Fu), n = 2;
        else if ((c >> 4) == 14 && i + 2 < text.size())
            cp = ((c & 0x0Fu) << 12) | ((uint8_t(text[i + 1]) & 0x3Fu) << 6) | (uint8_t(text[i + 2]) & 0x3Fu), n = 3;
        else if ((c >> 3) == 30 && i + 3 < text.size())
            cp = ((c & 0x07u) << 18) | ((uint8_t(text[i + 1]) & 0x3Fu) << 12) | ((uint8_t(text[i + 2]) & 0x3Fu) << 6) |
                 (uint8_t(text[i + 3]) & 0x3Fu),
            n = 4;
        i += n;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair. U+1F600 leaves 0xF600, whose upper bits 0x3D give
            // 0xD83D and whose low ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

size_t MSOStreamLeft(const TXLSStream& stream)
{
    const int64_t left = stream.Size() - stream.GetPosition();
    // A position past the end counts as nothing left; a plain cast would turn the negative
    // difference into a huge size.
    return left > 0 ? size_t(left) : 0;
}

void MSOReadExact(TXLSStream& stream, void* buffer, size_t count, const char* what)
{
    if (count == 0)
        return;
    // The bytes left are compared first, so a request that is too long fails before any of it is
    // read.
    if (count > MSOStreamLeft(stream) || stream.ReadRecordData(buffer, int32_t(count)) != int32_t(count))
        throw std::runtime_error(std::string("The drawing data ends inside ") + what + " (" + std::to_string(count) +
                                 " bytes wanted)");
}

TMSOHeader MSOReadHeader(TXLSStream& stream)
{
    uint8_t raw[8];
    MSOReadExact(stream, raw, 8, "a drawing record header");
    TMSOHeader h;
    const uint16_t w = Le16(raw);
    h.Version = uint8_t(w & 0x0F);
    h.Instance = uint16_t(w >> 4);
    h.RecType = Le16(raw + 2);
    h.Length = Le32(raw + 4);
    return h;
}

// ---------------------------------------------------------------- TMSORecords

void TMSORecords::AddRecord(const TMSOHeader& header, std::vector<uint8_t>&& body)
{
    TItem& item = FItems.emplace_back();
    item.Header = header;
    // A container's body is dropped but its Length stays in the header, and AppendTo later writes
    // that Length unchanged.
    if (header.Version != 15 && header.Length > 0)
        item.Body = std::move(body);
}

void TMSORecords::AddRecord(const TMSOHeader& header, const uint8_t* body)
{
    TItem item;
    item.Header = header;
    if (header.Version != 15 && header.Length > 0 && body)
        item.Body.assign(body, body + header.Length);
    FItems.push_back(std::move(item));
}

uint64_t TMSORecords::GetTotalSize() const
{
    uint64_t n = 0;
    for (const TItem& i : FItems)
        n += i.Header.Version > 14 ? 8 : uint64_t(i.Header.Length) + 8;
    return n;
}

void TMSORecords::CopyTo(TMSORecords& target) const
{
    for (const TItem& i : FItems)
        target.AddRecord(i.Header, i.Body.empty() ? nullptr : i.Body.data());
}

void TMSORecords::AppendTo(std::vector<uint8_t>& out) const
{
    for (const TItem& i : FItems) {
        if (i.Header.Version >= 15) {
            MSOPutHeader(out, i.Header.Version, i.Header.Instance, i.Header.Length, i.Header.RecType);
            continue;
        }
        // The length written is the body held, so a record always reads back whole.
        MSOPutHeader(out, i.Header.Version, i.Header.Instance, uint32_t(i.Body.size()), i.Header.RecType);
        out.insert(out.end(), i.Body.begin(), i.Body.end());
    }
}

void TMSORecords::WriteRecords(TXLSStream& stream) const
{
    // Gathering the records first means one Write call for the whole list.
    std::vector<uint8_t> b;
    AppendTo(b);
    stream.Write(b.data(), int32_t(b.size()));
}

// ---------------------------------------------------------------- TOPT

TOPT& TOPT::operator=(const TOPT& other)
{
    if (this == &other)
        return *this;
    // Emptied before Reserve, so that a new block is not filled with old bytes about to be
    // replaced, and the table stays consistent if Reserve throws.
    FUsed = 0;
    FEntries = 0;
    Reserve(other.FUsed);
    if (other.FUsed)
        std::memcpy(FData, other.FData, other.FUsed);
    FUsed = other.FUsed;
    FEntries = other.FEntries;
    FCount = other.FCount;
    return *this;
}

TOPT::~TOPT()
{
    if (FData != FRoom)
        delete[] FData;
}

void TOPT::Reserve(uint64_t bytes)
{
    if (bytes <= FCap)
        return;
    if (bytes > 0xFFFFFFF0u)
        throw std::runtime_error("The shape property table is too large");
    // At least doubles, so repeated additions rarely reallocate: a 128-byte table that needs 134
    // grows to 256. The first heap block has at least 64 bytes.
    const uint64_t cap = std::min<uint64_t>(0xFFFFFFF0u, std::max<uint64_t>({bytes, 2 * uint64_t(FCap), 64}));
    auto* data = new uint8_t[cap];
    if (FUsed)
        std::memcpy(data, FData, FUsed);
    // FRoom belongs to the caller of the protected constructor, so only a block allocated here is
    // deleted.
    if (FData != FRoom)
        delete[] FData;
    FData = data;
    FCap = uint32_t(cap);
}

// The bytes given must lie outside this table, since Reserve may free the old block and the move
// may overwrite them. FEntries is left to the caller, who must adjust it when whole entries are
// inserted.
void TOPT::Splice(uint32_t offset, uint32_t count, const uint8_t* bytes, uint32_t size)
{
    Reserve(uint64_t(FUsed) - count + size);
    // Whatever follows the replaced range moves before the new bytes are copied in. Inserting 6
    // bytes at offset 12 of a 22-byte table moves the last 10 bytes to offset 18.
    const uint32_t tail = FUsed - offset - count;
    if (tail)
        std::memmove(FData + offset + size, FData + offset + count, tail);
    if (size)
        std::memcpy(FData + offset, bytes, size);
    FUsed = FUsed - count + size;
}

TOPT::TEntry TOPT::GetItems(int32_t i) const
{
    if (i < 0 || uint32_t(i) >= FEntries)
        throw std::out_of_range("OPT entry " + std::to_string(i) + " of " + std::to_string(FEntries));
    const uint8_t* p = FData + 6 * size_t(i);
    return TEntry{Le16(p), Le32(p + 2)};
}

uint32_t TOPT::ExtraSize(uint32_t i) const
{
    // The top bit of the id marks a complex entry, and only then is the value a size. The index is
    // not checked here; callers pass one already known to be in range.
    const uint8_t* p = FData + 6 * size_t(i);
    return (Le16(p) & 0x8000) ? Le32(p + 2) : 0;
}

uint32_t TOPT::ExtraOffset(uint32_t i) const
{
    // Offsets are not stored but summed from the entries before i. With a simple entry, a complex
    // one of 10 bytes and then a third, the third's data starts at 18 + 10 = 28.
    uint32_t at = 6 * FEntries;
    for (uint32_t j = 0; j < i; ++j)
        at += ExtraSize(j);
    return at;
}

std::vector<uint8_t> TOPT::GetExtra(int32_t i) const
{
    GetItems(i); // the bounds
    const uint32_t at = ExtraOffset(uint32_t(i));
    return std::vector<uint8_t>(FData + at, FData + at + ExtraSize(uint32_t(i)));
}

void TOPT::ReadTable(TXLSStream& stream, uint32_t length, uint32_t count)
{
    // The whole table is in the stream: read it into memory first (bounded by
    // what the stream holds), then walk it as a buffer. A shape's table is a
    // few dozen bytes: it is read on the stack, no heap per shape.
    if (length > MSOStreamLeft(stream))
        throw std::runtime_error("Error when reading OPT items, Length <> 0");
    uint8_t local[512];
    std::vector<uint8_t> large;
    uint8_t* bytes = local;
    if (length > sizeof local) {
        large.resize(length);
        bytes = large.data();
    }
    MSOReadExact(stream, bytes, length, "a shape property table");
    ReadFromBuffer(length, bytes, count);
}

void TOPT::ReadFromBuffer(uint32_t length, const uint8_t* bytes, uint32_t count)
{
    // The 6-byte entries first; a complex entry's op is the size of its extra
    // data, which follows all entries in entry order. Entries beyond the
    // declared count are dropped, their extra bytes stepped over: the kept
    // entries are the first ones, so their extra data is the start of it. A
    // first pass checks the lengths and counts the entries, so nothing is
    // added when the table is malformed.
    int64_t remaining = length;
    size_t entries = 0;
    uint64_t keptExtra = 0;
    // Each round takes an entry and its extra data off the remaining length, which must end at
    // exactly zero. For 22 bytes holding a simple entry and a complex one of 10 bytes, it goes 22,
    // 16, 10, 0. The check for 6 remaining bytes keeps both reads inside the buffer, and the
    // signed 64-bit type lets an oversized op show up as a negative rest.
    for (size_t pos = 0; remaining > 0; pos += 6, ++entries) {
        if (remaining < 6)
            throw std::runtime_error("Error when reading OPT items, Length <> 0");
        remaining -= 6;
        const uint16_t opId = Le16(bytes + pos);
        const uint32_t op = Le32(bytes + pos + 2);
        if (opId & 0x8000) {
            remaining -= int64_t(op);
            if (entries < count)
                keptExtra += op;
        }
    }
    if (remaining != 0)
        throw std::runtime_error("Error when reading OPT items, Length <> 0");
    // The splices below may shift or free the very bytes being read, hence the test for a source
    // inside this table.
    if (FUsed && uintptr_t(bytes) >= uintptr_t(FData) && uintptr_t(bytes) < uintptr_t(FData) + FUsed) {
        // The table's own bytes (a copy into itself): read from a copy.
        const std::vector<uint8_t> own(bytes, bytes + length);
        ReadFromBuffer(length, own.data(), count);
        return;
    }
    const auto keep = uint32_t(std::min<size_t>(entries, count));
    const uint64_t size = uint64_t(FUsed) + 6 * uint64_t(keep) + keptExtra;
    Reserve(size);
    // Ours: entries, extra data; the new entries go between them, their extra data at the end.
    const uint32_t extraAt = 6 * FEntries;
    Splice(extraAt, 0, bytes, 6 * keep);
    // Extra data starts after all entries of the source, dropped ones included, so the skip uses
    // entries and not keep. FUsed already counts the entries inserted just before.
    Splice(FUsed, 0, bytes + 6 * entries, uint32_t(keptExtra));
    FEntries += keep;
    FCount = count;
}

void TOPT::AddValue(uint16_t id, uint32_t value, bool isBlip)
{
    // A value is never complex: only extra data makes an entry so.
    const auto opId = uint16_t((id & 0x7FFF) | (isBlip ? 0x4000 : 0));
    const uint8_t e[6] = {uint8_t(opId), uint8_t(opId >> 8), uint8_t(value), uint8_t(value >> 8),
                          uint8_t(value >> 16), uint8_t(value >> 24)};
    // Rotation stands first.
    Splice(id == 0x0004 ? 0 : 6 * FEntries, 0, e, 6);
    // FCount stays as it was, and it is what AppendTable writes; FixCount brings it in line after
    // entries are added.
    ++FEntries;
}

namespace {
// A string property's extra data: UTF-16LE and a terminator.
std::vector<uint8_t> StringExtra(const std::string& text)
{
    const std::string u16 = MSOUtf8ToUtf16Le(text);
    std::vector<uint8_t> b(u16.begin(), u16.end());
    b.push_back(0);
    b.push_back(0);
    return b;
}

void PutEntry(uint8_t* p, uint16_t opId, uint32_t op)
{
    p[0] = uint8_t(opId);
    p[1] = uint8_t(opId >> 8);
    p[2] = uint8_t(op);
    p[3] = uint8_t(op >> 8);
    p[4] = uint8_t(op >> 16);
    p[5] = uint8_t(op >> 24);
}
} // namespace

void TOPT::AddString(uint16_t id, const std::string& text)
{
    const std::vector<uint8_t> b = StringExtra(text);
    uint8_t e[6];
    // Sets the complex bit and bit 14. The size includes the two terminator bytes, so "AB" is
    // stored with 6.
    PutEntry(e, uint16_t(id | 0xC000), uint32_t(b.size()));
    Splice(6 * FEntries, 0, e, 6);
    ++FEntries;
    // The last entry's data belongs at the very end; FUsed is read after the entry itself has been
    // inserted.
    Splice(FUsed, 0, b.data(), uint32_t(b.size()));
}

int32_t TOPT::IndexOfId(uint16_t id) const
{
    // The first match wins. The two flag bits are masked off the stored id, so the id asked for
    // must come without them.
    for (uint32_t i = 0; i < FEntries; ++i)
        if ((Le16(FData + 6 * size_t(i)) & 0x3FFF) == id)
            return int32_t(i);
    return -1;
}

uint32_t TOPT::GetValueById(uint16_t id) const
{
    const int32_t i = IndexOfId(id);
    return i < 0 ? 0xFFFFFFFFu : Le32(FData + 6 * size_t(i) + 2);
}

void TOPT::SetValueById(uint16_t id, uint32_t value)
{
    const int32_t i = IndexOfId(id);
    if (i < 0)
        return;
    uint8_t* p = FData + 6 * size_t(i);
    // Overwriting a complex entry's size would misplace the extra data of every complex entry
    // after it.
    if (!(Le16(p) & 0x8000))
        PutEntry(p, Le16(p), value);
}

std::string TOPT::GetString(uint16_t id) const
{
    const int32_t i = IndexOfId(id);
    if (i < 0)
        return {};
    const uint32_t size = ExtraSize(uint32_t(i));
    // op below 2 names no characters (the terminator alone or less).
    if (size < 2)
        return {};
    // The terminator is left out and an odd last byte is ignored: sizes 6 and 7 both give 2
    // characters, or 4 bytes.
    const size_t chars = (size_t(size) - 2) / 2;
    std::string s = Utf16ToUtf8(std::string(reinterpret_cast<const char*>(FData + ExtraOffset(uint32_t(i))), chars * 2),
                                false);
    // Some writers count the terminator into the text.
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

void TOPT::SetString(uint16_t id, const std::string& text)
{
    const int32_t i = IndexOfId(id);
    if (i < 0)
        return;
    const std::vector<uint8_t> b = StringExtra(text);
    // Offset and old size come from the entry as it stands, so this must run before the entry is
    // rewritten. A simple entry has size 0, and the text is then inserted where its data belongs
    // in entry order.
    Splice(ExtraOffset(uint32_t(i)), ExtraSize(uint32_t(i)), b.data(), uint32_t(b.size()));
    // Taken after the splice, which may have moved the table to a new block.
    uint8_t* p = FData + 6 * size_t(i);
    // Text is extra data: the entry is complex whatever it was read as.
    PutEntry(p, uint16_t(Le16(p) | 0x8000), uint32_t(b.size()));
}

int64_t TOPT::GetBlipId() const
{
    for (uint32_t i = 0; i < FEntries; ++i) {
        const uint8_t* p = FData + 6 * size_t(i);
        // Bit 14 must be set and the complex bit clear, so entries made by AddString are passed
        // over. The 64-bit result keeps -1 distinct from any stored value.
        if ((Le16(p) & 0xC000) == 0x4000)
            return Le32(p + 2);
    }
    return -1;
}

void TOPT::SetBlipId(uint32_t value)
{
    for (uint32_t i = 0; i < FEntries; ++i) {
        uint8_t* p = FData + 6 * size_t(i);
        if ((Le16(p) & 0xC000) == 0x4000) {
            PutEntry(p, Le16(p), value);
            return;
        }
    }
    throw std::runtime_error("Shape has no Blip Id");
}

uint32_t TOPT::GetTextId() const
{
    const int32_t i = IndexOfId(0x0080);
    return i < 0 ? 0 : Le32(FData + 6 * size_t(i) + 2);
}

void TOPT::SetValue(int32_t i, uint32_t value)
{
    // Also checks the index, so the write below stays inside the entries.
    const TEntry e = GetItems(i);
    if (e.OpId & 0x8000)
        throw std::runtime_error("OPT value is complex");
    PutEntry(FData + 6 * size_t(i), e.OpId, value);
}

std::vector<uint8_t> TOPT::SaveToBuffer(bool withHeader) const
{
    std::vector<uint8_t> b;
    AppendTable(b, MSO_FOPT);
    // Dropping the 8 header bytes leaves the layout that ReadFromBuffer takes.
    if (!withHeader)
        b.erase(b.begin(), b.begin() + 8);
    return b;
}

void TOPT::AppendTable(std::vector<uint8_t>& out, uint16_t recType) const
{
    // The declared count has 12 bits in the header, the length 32. Each
    // complex entry's op is the size of its extra data as held, so the table
    // always reads back whole.
    if (FUsed > 0x7FFFFFF0u || FCount > 0x0FFF)
        throw std::runtime_error("The shape property table is too large to write");
    // The limit checked above leaves room for these 8 bytes within int32_t, which WriteTable needs
    // for its length.
    MSOReserveMore(out, 8 + size_t(FUsed));
    MSOPutHeader(out, 3, uint16_t(FCount), FUsed, recType);
    out.insert(out.end(), FData, FData + FUsed);
}

void TOPT::WriteTable(TXLSStream& stream, uint16_t recType) const
{
    std::vector<uint8_t> b;
    AppendTable(b, recType);
    stream.Write(b.data(), int32_t(b.size()));
}

void TOPT::CopyTo(TOPT& target) const
{
    // Adds to what the target holds rather than replacing it. The count passed is the number of
    // entries held, so the target's declared count becomes that and not this table's FCount.
    target.ReadFromBuffer(FUsed, FData, FEntries);
}
