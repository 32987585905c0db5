// Office drawing records as the .xls drawing objects hold them: the 8-byte
// record header, a list of records kept as read (TMSORecords) and the shape
// property table (TOPT). Every length from the file is checked against what
// its record and the stream still hold before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sheet/xls/XLSStream5.h"

// Drawing record types the readers know (MS-ODRAW).
enum : uint16_t {
    MSO_DGGCONTAINER = 0xF000,
    MSO_BSTORECONTAINER = 0xF001,
    MSO_DGCONTAINER = 0xF002,
    MSO_SPGRCONTAINER = 0xF003,
    MSO_SPCONTAINER = 0xF004,
    MSO_FDGG = 0xF006,
    MSO_FBSE = 0xF007,
    MSO_FDG = 0xF008,
    MSO_FSPGR = 0xF009,
    MSO_FSP = 0xF00A,
    MSO_FOPT = 0xF00B,
    MSO_CLIENTTEXTBOX = 0xF00D,
    MSO_CHILDANCHOR = 0xF00F,
    MSO_CLIENTANCHOR = 0xF010,
    MSO_CLIENTDATA = 0xF011,
    MSO_CLSID = 0xF016,
    MSO_BLIPFIRST = 0xF018,
    MSO_BLIPLAST = 0xF117,
    MSO_FREGROUPITEMS = 0xF118,
    MSO_COLORMRU = 0xF11A,
    MSO_SPLITMENUCOLORS = 0xF11E,
    MSO_TERTIARYFOPT = 0xF122,
};

// Reads exactly count bytes through the stream (CONTINUE mode as set);
// raises naming what was being read when the stream ends first.
void MSOReadExact(TXLSStream& stream, void* buffer, size_t count, const char* what);
// A drawing record header (8 bytes).
TMSOHeader MSOReadHeader(TXLSStream& stream);
// Bytes the stream still holds after its position: the most any declared
// length can deliver, so no buffer is sized past it.
size_t MSOStreamLeft(const TXLSStream& stream);
// UTF-8 to UTF-16LE bytes (shape names and picture names are stored so).
std::string MSOUtf8ToUtf16Le(const std::string& text);

// Little-endian appends for records built in memory before they are written.
void MSOPut16(std::vector<uint8_t>& out, uint16_t value);
void MSOPut32(std::vector<uint8_t>& out, uint32_t value);
// A drawing record header (recVer, recInstance, recLen, recType) as 8 bytes.
void MSOPutHeader(std::vector<uint8_t>& out, uint8_t version, uint16_t instance, uint32_t length, uint16_t recType);
// Room for `more` bytes past the end, growing geometrically: a buffer that
// many shapes append to must not be reallocated to its exact size each time.
void MSOReserveMore(std::vector<uint8_t>& out, size_t more);

class TMSORecords {
public:
    struct TItem {
        TMSOHeader Header;
        std::vector<uint8_t> Body; // empty for a container
    };
    // A copy of one record; a container (version 15) keeps its header only.
    void AddRecord(const TMSOHeader& header, const uint8_t* body);
    // The same taking over a body of header.Length bytes read for it.
    void AddRecord(const TMSOHeader& header, std::vector<uint8_t>&& body);
    // Appends copies of all records, each header rebuilt from its fields.
    void CopyTo(TMSORecords& target) const;
    // Each record's header and, below version 15, its body, in order.
    void WriteRecords(TXLSStream& stream) const;
    void AppendTo(std::vector<uint8_t>& out) const;
    void Clear() { FItems.clear(); }
    // 8 for a container, recLen + 8 for any other record.
    uint64_t GetTotalSize() const;
    int32_t Count() const { return int32_t(FItems.size()); }
    const TItem& GetItems(int32_t i) const { return FItems.at(size_t(i)); }
    uint8_t GetVersion(int32_t i) const { return GetItems(i).Header.Version; }
    uint16_t GetInstance(int32_t i) const { return GetItems(i).Header.Instance; }
    uint16_t GetFBT(int32_t i) const { return GetItems(i).Header.RecType; }
    uint32_t GetLength(int32_t i) const { return GetItems(i).Header.Length; }
    const std::vector<uint8_t>& GetData(int32_t i) const { return GetItems(i).Body; }

private:
    std::vector<TItem> FItems;
};

// One property table (FOPT, tertiary FOPT, or the drawing group's defaults).
// Every shape has one: its entries are 6 bytes each (id, value), and only the
// few complex entries (names, vertices) hold extra data, whose size is their
// value. The table is held as the file stores it: the entries, then the
// extra data in entry order. TOPT keeps it on the heap; a TOPTInPlace keeps
// a typical shape's table in room of its own and goes to the heap only for a
// larger one.
class TOPT {
public:
    struct TEntry {
        uint16_t OpId = 0;
        uint32_t Op = 0;
    };
    TOPT() = default;
    TOPT(const TOPT& other) { *this = other; }
    TOPT& operator=(const TOPT& other);
    ~TOPT();
    // Reads a table of length body bytes declaring count properties.
    void ReadTable(TXLSStream& stream, uint32_t length, uint32_t count);
    // The same from memory: the entries followed by their extra data. The
    // entries are added after any the table holds.
    void ReadFromBuffer(uint32_t length, const uint8_t* bytes, uint32_t count);
    void AddValue(uint16_t id, uint32_t value, bool isBlip);
    void AddString(uint16_t id, const std::string& text);
    int32_t IndexOfId(uint16_t id) const;
    // 0xFFFFFFFF when the property is absent.
    uint32_t GetValueById(uint16_t id) const;
    // A complex entry's value is the size of its extra data: it is kept.
    void SetValueById(uint16_t id, uint32_t value);
    // UTF-8; empty when absent or without extra data.
    std::string GetString(uint16_t id) const;
    // The entry becomes complex, holding the text.
    void SetString(uint16_t id, const std::string& text);
    // The value of the first picture reference; -1 when none.
    int64_t GetBlipId() const;
    // Raises "Shape has no Blip Id" when there is none.
    void SetBlipId(uint32_t value);
    uint32_t GetTextId() const;
    uint16_t GetId(int32_t i) const { return GetItems(i).OpId & 0x3FFF; }
    uint32_t GetValue(int32_t i) const { return GetItems(i).Op; }
    void SetValue(int32_t i, uint32_t value);
    bool GetComplex(int32_t i) const { return (GetItems(i).OpId & 0x8000) != 0; }
    // The entry's extra data; empty when it has none.
    std::vector<uint8_t> GetExtra(int32_t i) const;
    uint64_t GetSize() const { return FUsed; }
    void FixCount() { FCount = FEntries; }
    uint32_t DeclaredCount() const { return FCount; }
    // The table as bytes: optionally an 8-byte header, then entries and extra data.
    std::vector<uint8_t> SaveToBuffer(bool withHeader) const;
    // Header (recVer 3, recInstance = declared count, recLen = GetSize, the
    // record type: FOPT, or TERTIARYFOPT for a tertiary table), entries, extra data.
    void WriteTable(TXLSStream& stream, uint16_t recType = MSO_FOPT) const;
    void AppendTable(std::vector<uint8_t>& out, uint16_t recType = MSO_FOPT) const;
    void CopyTo(TOPT& target) const;
    void Clear()
    {
        FUsed = 0;
        FEntries = 0;
    }
    int32_t Count() const { return int32_t(FEntries); }
    // Raises std::out_of_range for an index outside the table.
    TEntry GetItems(int32_t i) const;

protected:
    // A table starting in room of the caller's (room stays valid as long as the table).
    TOPT(uint8_t* room, uint32_t size) : FData(room), FRoom(room), FCap(size) {}

private:
    // Room for at least bytes in all, keeping what is held.
    void Reserve(uint64_t bytes);
    // Replaces count bytes at offset by the given ones (shifting what follows).
    void Splice(uint32_t offset, uint32_t count, const uint8_t* bytes, uint32_t size);
    // Where the entry's extra data starts, and its size.
    uint32_t ExtraOffset(uint32_t i) const;
    uint32_t ExtraSize(uint32_t i) const;
    uint8_t* FData = nullptr; // FRoom or the heap
    uint8_t* FRoom = nullptr;
    uint32_t FCap = 0;
    uint32_t FUsed = 0;    // bytes: 6 per entry, then the extra data
    uint32_t FEntries = 0;
    uint32_t FCount = 0;   // as declared by the header read
};

// A property table with room for a typical shape's (up to 128 bytes: about
// 20 entries, or fewer with a name): reading it costs no heap.
template <uint32_t N>
class TOPTInPlace : public TOPT {
public:
    TOPTInPlace() : TOPT(FBytes, N) {}
    TOPTInPlace(const TOPTInPlace& other) : TOPT(FBytes, N) { TOPT::operator=(other); }
    TOPTInPlace& operator=(const TOPTInPlace& other)
    {
        TOPT::operator=(other);
        return *this;
    }
    TOPTInPlace& operator=(const TOPT& other)
    {
        TOPT::operator=(other);
        return *this;
    }

private:
    uint8_t FBytes[N];
};
using TShapeOPT = TOPTInPlace<128>;
