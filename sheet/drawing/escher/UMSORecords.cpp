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
    Put16(out, uint16_t((version & 0x0F) | (instance << 4)));
    Put16(out, recType);
    Put32(out, length);
}

void MSOReserveMore(std::vector<uint8_t>& out, size_t more)
{
    const size_t need = out.size() + more;
    if (need > out.capacity())
        out.reserve(std::max(need, out.capacity() * 2));
}

std::string MSOUtf8ToUtf16Le(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](uint32_t u) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = uint8_t(text[i]);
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
    return left > 0 ? size_t(left) : 0;
}

void MSOReadExact(TXLSStream& stream, void* buffer, size_t count, const char* what)
{
    if (count == 0)
        return;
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
    std::vector<uint8_t> b;
    AppendTo(b);
    stream.Write(b.data(), int32_t(b.size()));
}

// ---------------------------------------------------------------- TOPT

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
    // declared count are dropped, their extra bytes stepped over. A first
    // pass checks the lengths and counts the entries, so the table is
    // allocated once and nothing is added when it is malformed.
    int64_t remaining = length;
    size_t entries = 0;
    for (size_t pos = 0; remaining > 0; pos += 6, ++entries) {
        if (remaining < 6)
            throw std::runtime_error("Error when reading OPT items, Length <> 0");
        remaining -= 6;
        const uint16_t opId = Le16(bytes + pos);
        const uint32_t op = Le32(bytes + pos + 2);
        if ((opId & 0x8000) && op != 0)
            remaining -= int64_t(op);
    }
    if (remaining != 0)
        throw std::runtime_error("Error when reading OPT items, Length <> 0");
    FCount = count;
    const size_t keep = std::min<size_t>(entries, count);
    FItems.reserve(FItems.size() + keep);
    size_t at = 6 * entries; // the extra data
    for (size_t i = 0; i < entries; ++i) {
        const uint16_t opId = Le16(bytes + 6 * i);
        const uint32_t op = Le32(bytes + 6 * i + 2);
        const bool complex = (opId & 0x8000) && op != 0;
        if (i < keep) {
            TEntry& e = FItems.emplace_back();
            e.OpId = opId;
            e.Op = op;
            if (complex)
                SetExtra(e, std::vector<uint8_t>(bytes + at, bytes + at + op));
        }
        if (complex)
            at += op;
    }
}

const std::vector<uint8_t>& TOPT::ExtraOf(const TEntry& e) const
{
    static const std::vector<uint8_t> none;
    return e.ExtraSlot == kNoExtra ? none : FExtras[e.ExtraSlot];
}

void TOPT::SetExtra(TEntry& e, std::vector<uint8_t> bytes)
{
    if (e.ExtraSlot != kNoExtra) {
        FExtras[e.ExtraSlot] = std::move(bytes);
        return;
    }
    // A table's count has 12 bits: far fewer complex entries than slots.
    if (FExtras.size() >= kNoExtra)
        throw std::runtime_error("The shape property table has too many complex properties");
    e.ExtraSlot = uint16_t(FExtras.size());
    FExtras.push_back(std::move(bytes));
}

void TOPT::AddValue(uint16_t id, uint32_t value, bool isBlip)
{
    TEntry e;
    e.OpId = uint16_t(id | (isBlip ? 0x4000 : 0));
    e.Op = value;
    if (id == 0x0004)
        FItems.insert(FItems.begin(), e);
    else
        FItems.push_back(e);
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
} // namespace

void TOPT::AddString(uint16_t id, const std::string& text)
{
    TEntry e;
    e.OpId = uint16_t(id | 0xC000);
    std::vector<uint8_t> b = StringExtra(text);
    e.Op = uint32_t(b.size());
    SetExtra(e, std::move(b));
    FItems.push_back(e);
}

int32_t TOPT::IndexOfId(uint16_t id) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if ((FItems[i].OpId & 0x3FFF) == id)
            return int32_t(i);
    return -1;
}

uint32_t TOPT::GetValueById(uint16_t id) const
{
    const int32_t i = IndexOfId(id);
    return i < 0 ? 0xFFFFFFFFu : FItems[size_t(i)].Op;
}

void TOPT::SetValueById(uint16_t id, uint32_t value)
{
    if (const int32_t i = IndexOfId(id); i >= 0)
        FItems[size_t(i)].Op = value;
}

std::string TOPT::GetString(uint16_t id) const
{
    const int32_t i = IndexOfId(id);
    if (i < 0)
        return {};
    const TEntry& e = FItems[size_t(i)];
    const std::vector<uint8_t>& extra = ExtraOf(e);
    // op below 2 names no characters (the terminator alone or less).
    if (extra.empty() || e.Op < 2)
        return {};
    size_t chars = (size_t(e.Op) - 2) / 2;
    chars = std::min(chars, extra.size() / 2);
    std::string s = Utf16ToUtf8(std::string(reinterpret_cast<const char*>(extra.data()), chars * 2), false);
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
    TEntry& e = FItems[size_t(i)];
    std::vector<uint8_t> b = StringExtra(text);
    const auto size = uint32_t(b.size());
    SetExtra(e, std::move(b));
    e.Op = size;
}

int64_t TOPT::GetBlipId() const
{
    for (const TEntry& e : FItems)
        if ((e.OpId & 0x4000) && !(e.OpId & 0x8000))
            return e.Op;
    return -1;
}

void TOPT::SetBlipId(uint32_t value)
{
    for (TEntry& e : FItems)
        if ((e.OpId & 0x4000) && !(e.OpId & 0x8000)) {
            e.Op = value;
            return;
        }
    throw std::runtime_error("Shape has no Blip Id");
}

uint32_t TOPT::GetTextId() const
{
    const int32_t i = IndexOfId(0x0080);
    return i < 0 ? 0 : FItems[size_t(i)].Op;
}

void TOPT::SetValue(int32_t i, uint32_t value)
{
    TEntry& e = FItems.at(size_t(i));
    if (e.OpId & 0x8000)
        throw std::runtime_error("OPT value is complex");
    e.Op = value;
}

uint64_t TOPT::GetSize() const
{
    uint64_t n = 6 * uint64_t(FItems.size());
    for (const TEntry& e : FItems)
        n += ExtraOf(e).size();
    return n;
}

std::vector<uint8_t> TOPT::SaveToBuffer(bool withHeader) const
{
    std::vector<uint8_t> b;
    AppendTable(b, MSO_FOPT);
    if (!withHeader)
        b.erase(b.begin(), b.begin() + 8);
    return b;
}

void TOPT::AppendTable(std::vector<uint8_t>& out, uint16_t recType) const
{
    const uint64_t size = GetSize();
    // The declared count has 12 bits in the header, the length 32.
    if (size > 0x7FFFFFF0u || FCount > 0x0FFF)
        throw std::runtime_error("The shape property table is too large to write");
    MSOReserveMore(out, 8 + size_t(size));
    MSOPutHeader(out, 3, uint16_t(FCount), uint32_t(size), recType);
    for (const TEntry& e : FItems) {
        Put16(out, e.OpId);
        // A complex entry's op is the size of its extra data as written, so
        // the table always reads back whole.
        Put32(out, (e.OpId & 0x8000) ? uint32_t(ExtraOf(e).size()) : e.Op);
    }
    for (const TEntry& e : FItems) {
        const std::vector<uint8_t>& extra = ExtraOf(e);
        out.insert(out.end(), extra.begin(), extra.end());
    }
}

void TOPT::WriteTable(TXLSStream& stream, uint16_t recType) const
{
    std::vector<uint8_t> b;
    AppendTable(b, recType);
    stream.Write(b.data(), int32_t(b.size()));
}

void TOPT::CopyTo(TOPT& target) const
{
    const std::vector<uint8_t> b = SaveToBuffer(false);
    target.ReadFromBuffer(uint32_t(b.size()), b.data(), uint32_t(FItems.size()));
}
