// The shapes of an .xls sheet drawing: every shape container (SpContainer)
// with the OBJ record that follows it. Groups own their children; the sheet
// drawing owns the root group. What a shape means to the workbook (text,
// note, picture, control, chart) is held by its interface object.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "sheet/drawing/escher/UMSORecords.h"

class TEscherDrawing;
class TShapeOutsideMso;
class TShapeClientAnchor;

// The data bytes of one OBJ sub-record. The usual ones (ftCmo 18 bytes, ftNts
// 22, ftCf and ftPioGrbit 2) are kept inside the record, so a note or picture
// costs no heap block per sub-record; longer data (formulas, list data) goes
// to the heap. Reads like a byte vector and converts to one.
class TObjBytes {
public:
    static constexpr size_t kInline = 24;
    TObjBytes() = default;
    TObjBytes(const std::vector<uint8_t>& v) { assign(v.data(), v.data() + v.size()); }
    TObjBytes(std::initializer_list<uint8_t> v) { assign(v.begin(), v.end()); }
    TObjBytes(const TObjBytes& o) { assign(o.begin(), o.end()); }
    TObjBytes(TObjBytes&& o) noexcept { Steal(o); }
    TObjBytes& operator=(const TObjBytes& o)
    {
        if (this != &o)
            assign(o.begin(), o.end());
        return *this;
    }
    TObjBytes& operator=(TObjBytes&& o) noexcept
    {
        if (this != &o) {
            Free();
            Steal(o);
        }
        return *this;
    }
    ~TObjBytes() { Free(); }

    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    uint8_t* data() { return OnHeap() ? FStore.Heap : FStore.Inline; }
    const uint8_t* data() const { return OnHeap() ? FStore.Heap : FStore.Inline; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + FSize; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + FSize; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    const uint8_t& operator[](size_t i) const { return data()[i]; }
    void clear() { FSize = 0; }
    template <class It>
    void assign(It first, It last)
    {
        const size_t n = size_t(std::distance(first, last));
        if (n > UINT32_MAX)
            throw std::length_error("OBJ sub-record too long");
        if (n > Capacity()) {
            uint8_t* p = new uint8_t[n];
            Free();
            FStore.Heap = p;
            FCapacity = uint32_t(n);
        }
        std::copy(first, last, data());
        FSize = uint32_t(n);
    }
    operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }
    friend bool operator==(const TObjBytes& a, const TObjBytes& b)
    {
        return a.FSize == b.FSize && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    bool OnHeap() const { return FCapacity > kInline; }
    size_t Capacity() const { return OnHeap() ? FCapacity : kInline; }
    void Free()
    {
        if (OnHeap())
            delete[] FStore.Heap;
        FCapacity = 0;
        FSize = 0;
    }
    void Steal(TObjBytes& o)
    {
        FStore = o.FStore;
        FSize = o.FSize;
        FCapacity = o.FCapacity;
        o.FCapacity = 0;
        o.FSize = 0;
    }
    union Store {
        uint8_t Inline[kInline];
        uint8_t* Heap;
    } FStore{};
    uint32_t FSize = 0;
    uint32_t FCapacity = 0; // above kInline: the heap block's size
};

// One OBJ sub-record: ft and its cb data bytes.
struct TObjSubRecord {
    uint16_t Ft = 0;
    TObjBytes Data;
};

// The client anchor (OfficeArtClientAnchorSheet): cells and offsets.
struct TMSOObjCLIENTANCHOR {
    uint32_t Flags = 0, Col1 = 0, Dx1 = 0, Row1 = 0, Dy1 = 0, Col2 = 0, Dx2 = 0, Row2 = 0, Dy2 = 0;
    // Reads the 18-byte body; raises "Unhandled excel version" unless BIFF8.
    void Read(TXLSStream& stream);
    void Assign(TMSOObjCLIENTANCHOR& target) const { target = *this; }
    // A ClientAnchor record (recVer 0, length 18) and the nine fields as
    // 16-bit values; raises "Unhandled excel version" unless BIFF8.
    void Write(TXLSStream& stream) const;
    void AppendTo(std::vector<uint8_t>& out) const;
};

// Room for the shapes (and their notes' and texts' interfaces) a sheet drawing reads, in blocks the drawing owns: a
// drawing of thousands of notes and pictures takes a few dozen heap blocks
// for its shapes instead of one each, and frees them at once. A shape in the
// blocks is destroyed like any other (by its group); its room is given back
// when the last shape in the blocks is gone, so the blocks must outlive the
// shapes made in them.
class TShapeBlocks {
public:
    TShapeBlocks() = default;
    TShapeBlocks(const TShapeBlocks&) = delete;
    TShapeBlocks& operator=(const TShapeBlocks&) = delete;
    ~TShapeBlocks();
    // Room for an object of size bytes, 16-byte aligned.
    void* Take(size_t size);
    // An object of size bytes at p is gone.
    void Give(void* p, size_t size);
    size_t Live() const { return FLive; }
    // For a class's own operator new and delete: an object on the heap
    // (blocks nullptr) or in the blocks, preceded by a header naming them;
    // Delete gives it back where it came from.
    static void* New(size_t size, TShapeBlocks* blocks);
    static void Delete(void* p, size_t size);

private:
    void FreeBlocks();
    struct TBlock {
        std::unique_ptr<std::byte[]> Bytes;
        size_t Size;
    };
    std::vector<TBlock> FBlocks;
    size_t FSize = 0; // of the last block
    size_t FUsed = 0; // in the last block
    size_t FLive = 0;
};

class TShape {
public:
    TShape();
    virtual ~TShape();
    // Shapes are made on the heap, or in a drawing's blocks with
    // new (blocks) T(...); delete gives either back where it came from.
    static void* operator new(size_t size);
    static void* operator new(size_t size, TShapeBlocks& blocks);
    static void operator delete(void* p, size_t size);
    static void operator delete(void* p, TShapeBlocks& blocks);
    virtual bool IsGroup() const { return false; }
    // The shape as a client-anchored one, or nullptr: what a dynamic_cast
    // gives, without its cost on paths that visit every shape.
    virtual TShapeClientAnchor* AsClientAnchor() { return nullptr; }
    // Bytes the shape's drawing records take when written (a group: with its
    // children's).
    virtual uint64_t GetDataSize() const;
    // Writes the shape container, its OBJ record and what its interface adds.
    // record collects the drawing bytes of the current MSODRAWING record:
    // startsRecord begins a new one, otherwise the caller's bytes (the
    // drawing's header) stand before this shape's. The collected record is
    // written before the OBJ record, continued in CONTINUE records past 8224
    // bytes, and record is left empty.
    void Write(TXLSStream& stream, std::vector<uint8_t>& record, bool startsRecord) const
    {
        WriteSized(stream, record, startsRecord, GetDataSize());
    }
    // The same with the shape's GetDataSize computed by the caller.
    virtual void WriteSized(TXLSStream& stream, std::vector<uint8_t>& record, bool startsRecord, uint64_t size) const;
    // Copies the shape into an empty target of the same kind: spid 0, type,
    // flags, both property tables, kept records, OBJ sub-records, a new
    // interface of the same kind, a new text id (one the drawing does not
    // use, when given) and the anchor. Raises "Can not assign this interface"
    // for an interface that cannot be copied.
    virtual void AssignTo(TShape& target, TEscherDrawing* drawing = nullptr) const;
    bool GetFlipH() const { return (Flags & 0x40) != 0; }
    bool GetFlipV() const { return (Flags & 0x80) != 0; }
    void SetFlipH(bool value) { Flags = value ? (Flags | 0x40) : (Flags & ~0x40u); }
    void SetFlipV(bool value) { Flags = value ? (Flags | 0x80) : (Flags & ~0x80u); }
    void SetShapeType(uint32_t type);
    void AddMacroProperties();
    // The ftCmo object type and id; 0 without an ftCmo.
    uint16_t ObjType() const;
    uint16_t ObjId() const;

    uint32_t Spid = 0;
    uint32_t ShapeType = 0;
    uint32_t Flags = 0;
    TShapeOPT Properties;
    TOPT Tertiary;
    std::unique_ptr<TMSORecords> Other;
    std::vector<TObjSubRecord> ObjRecords;
    std::unique_ptr<TShapeOutsideMso> Interface;

protected:
    // The size without an anchor: property tables, other records, FSP,
    // ClientData and, for a text, the ClientTextbox its interface writes.
    uint64_t OwnDataSize() const;
    // Property table, tertiary table when it holds entries, other records.
    void AppendProperties(std::vector<uint8_t>& out) const;
    // The anchor record of the shape's kind; none here.
    virtual void AppendAnchor(std::vector<uint8_t>&) const {}
    // The collected record, then the OBJ record and the interface's part.
    void FlushAndWriteObj(TXLSStream& stream, std::vector<uint8_t>& record) const;
};

class TShapeClientAnchor : public TShape {
public:
    TShapeClientAnchor* AsClientAnchor() override { return this; }
    uint64_t GetDataSize() const override { return OwnDataSize() + 26; }
    void AssignTo(TShape& target, TEscherDrawing* drawing = nullptr) const override;
    TMSOObjCLIENTANCHOR Anchor;

protected:
    void AppendAnchor(std::vector<uint8_t>& out) const override { Anchor.AppendTo(out); }
};

class TShapeChildAnchor : public TShape {
public:
    uint64_t GetDataSize() const override { return OwnDataSize() + 24; }
    void AssignTo(TShape& target, TEscherDrawing* drawing = nullptr) const override;
    int32_t Child[4] = {0, 0, 0, 0};

protected:
    void AppendAnchor(std::vector<uint8_t>& out) const override;
};

// A ChildAnchor record and its four values.
void MSOAppendChildAnchor(std::vector<uint8_t>& out, const int32_t (&child)[4]);

class TShapeGroup : public TShape {
public:
    explicit TShapeGroup(TEscherDrawing* drawing) : FDrawing(drawing) {}
    ~TShapeGroup() override;
    bool IsGroup() const override { return true; }
    // The group's own records without its children.
    virtual uint64_t GetHeaderSize() const = 0;
    uint64_t GetDataSize() const override;
    void WriteSized(TXLSStream& stream, std::vector<uint8_t>& record, bool startsRecord,
                    uint64_t size) const override;
    // Also the rectangle and every child, each a new shape with the next
    // shape id of the group's drawing; a client-anchored child raises
    // "ClientAnchor in ShapeGroup".
    void AssignTo(TShape& target, TEscherDrawing* drawing = nullptr) const override;
    TShape* GetItems(int32_t i) const { return FChildren.at(size_t(i)).get(); }
    int32_t GetCount() const { return int32_t(FChildren.size()); }
    void AddChild(std::unique_ptr<TShape> child) { FChildren.push_back(std::move(child)); }
    void DeleteAt(int32_t i)
    {
        FChildren.at(size_t(i)); // raises for an index out of range
        FChildren.erase(FChildren.begin() + i);
    }
    // Deletes the first child with that spid; nothing when none has it.
    void DeleteBySpId(uint32_t spid);
    // Frees the children in order.
    void FreeChildren();
    TEscherDrawing* Drawing() const { return FDrawing; }
    int32_t Rect[4] = {0, 0, 0, 0};

private:
    TEscherDrawing* FDrawing;
    std::vector<std::unique_ptr<TShape>> FChildren;
};

class TShapeGroupClientAnchor : public TShapeGroup {
public:
    using TShapeGroup::TShapeGroup;
    uint64_t GetHeaderSize() const override { return OwnDataSize() + 58; }
    void AssignTo(TShape& target, TEscherDrawing* drawing = nullptr) const override;
    TMSOObjCLIENTANCHOR Anchor;

protected:
    void AppendAnchor(std::vector<uint8_t>& out) const override { Anchor.AppendTo(out); }
};

class TShapeGroupChildAnchor : public TShapeGroup {
public:
    using TShapeGroup::TShapeGroup;
    uint64_t GetHeaderSize() const override { return OwnDataSize() + 56; }
    void AssignTo(TShape& target, TEscherDrawing* drawing = nullptr) const override;
    int32_t Child[4] = {0, 0, 0, 0};

protected:
    void AppendAnchor(std::vector<uint8_t>& out) const override { MSOAppendChildAnchor(out, Child); }
};
