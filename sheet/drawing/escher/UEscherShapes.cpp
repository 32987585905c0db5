/*
 * Serializes spreadsheet shapes into drawing and OBJ records, copies them between drawings and
 * manages the memory they live in. Writing first computes a shape's size, because a container's
 * length stands before its contents, then collects the drawing bytes in a shared buffer that is
 * flushed before the OBJ record and the interface's part. Groups repeat this for their children,
 * so the size methods and the append methods must agree byte for byte. Copying goes through
 * AssignTo, where each class copies its base part first and then its own anchor or children.
 * Shapes come from the heap or from a drawing's blocks, and a hidden header in front of each one
 * tells delete which.
 */
#include "sheet/drawing/escher/UEscherShapes.h"

#include <cstddef>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define SL2_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define SL2_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Without AddressSanitizer both macros only evaluate their arguments, so variables used for
// nothing else raise no warnings.
#define SL2_POISON(p, n) ((void)(p), (void)(n))
#define SL2_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include "core/UPrefetch.h"
#include "sheet/drawing/escher/UEscherDrawing.h"
#include "sheet/drawing/escher/UShapeOutsideMso.h"

// ---------------------------------------------------------------- shape room

namespace {
// Each shape is preceded by 16 bytes naming the blocks it stands in (none
// for the heap), so delete finds where to give it back.
constexpr size_t kShapeHeader = 16;
constexpr size_t kFirstBlock = 4096, kLargestBlock = 65536;

// Rounds up to the next multiple of 16: 100 gives 112, and 112 stays 112. Since sizes are rounded
// this way, offsets inside a block stay multiples of 16.
size_t RoundUp16(size_t n) { return (n + 15) & ~size_t(15); }
} // namespace

TShapeBlocks::~TShapeBlocks()
{
    // A shape still alive would point into freed room: its blocks are
    // rather kept (a fault of the owner, shown by a leak checker).
    if (FLive == 0)
        FreeBlocks();
    else
        for (auto& b : FBlocks)
            (void)b.Bytes.release();
}

// Drops all blocks at once and resets the sizes, so the next Take starts again with a small block.
// It must run only when no object is left in the blocks.
void TShapeBlocks::FreeBlocks()
{
    // Give has marked freed room as forbidden to AddressSanitizer. The marks are lifted before the
    // memory returns to the allocator, which may hand it out again.
    for (const TBlock& b : FBlocks)
        SL2_UNPOISON(b.Bytes.get(), b.Size);
    FBlocks.clear();
    FSize = FUsed = 0;
}

// Hands out room from the end of the last block only; earlier blocks are not searched again. Each
// call must be matched by one Give, as the live count decides when the blocks are freed.
void* TShapeBlocks::Take(size_t size)
{
    const size_t need = RoundUp16(size);
    // With 4000 of 4096 bytes used, a need of 128 does not fit: a block of 8192 is opened and the
    // last 96 bytes of the old one stay unused.
    if (FBlocks.empty() || FUsed + need > FSize) {
        // Blocks grow from a few shapes' room, so a drawing of one note
        // does not hold a large block.
        const size_t next = FBlocks.empty() ? kFirstBlock : std::min(2 * FSize, kLargestBlock);
        // A request larger than the growth step gets a block of exactly its own size, so the room
        // always suffices for it.
        FSize = std::max(next, need);
        FBlocks.push_back(TBlock{std::unique_ptr<std::byte[]>(new std::byte[FSize]), FSize});
        FUsed = 0;
    }
    void* p = FBlocks.back().Bytes.get() + FUsed;
    FUsed += need;
    ++FLive;
    return p;
}

// Room is not reused one object at a time: it is only marked as gone, and the memory is released
// when the last live object leaves. A size of 0 marks nothing but still lowers the count.
void TShapeBlocks::Give(void* p, size_t size)
{
    SL2_POISON(p, RoundUp16(size));
    if (--FLive == 0)
        FreeBlocks();
}

// Stores the owning blocks, or null for the heap, in front of the object and returns the address
// behind that header. An object of 100 bytes asks Take for 116 and uses 128.
void* TShapeBlocks::New(size_t size, TShapeBlocks* blocks)
{
    // The header takes a full 16 bytes although a pointer is smaller, so that the object behind it
    // keeps the alignment of the room.
    auto* raw = static_cast<std::byte*>(blocks ? blocks->Take(size + kShapeHeader) : ::operator new(size + kShapeHeader));
    *reinterpret_cast<TShapeBlocks**>(raw) = blocks;
    return raw + kShapeHeader;
}

void TShapeBlocks::Delete(void* p, size_t size)
{
    if (!p)
        return;
    // Steps back to the start of the room. This holds only for pointers that came from New, as the
    // header is read without any check.
    std::byte* raw = static_cast<std::byte*>(p) - kShapeHeader;
    if (TShapeBlocks* blocks = *reinterpret_cast<TShapeBlocks**>(raw))
        blocks->Give(raw, size + kShapeHeader);
    else
        ::operator delete(raw);
}

void* TShape::operator new(size_t size) { return TShapeBlocks::New(size, nullptr); }
// The matching placement delete runs only when the constructor raises. A shape made this way is
// otherwise destroyed with plain delete, which finds the blocks through the header.
void* TShape::operator new(size_t size, TShapeBlocks& blocks) { return TShapeBlocks::New(size, &blocks); }
// The destructor is virtual, so size is that of the object's real class even when it is deleted
// through a TShape pointer.
void TShape::operator delete(void* p, size_t size) { TShapeBlocks::Delete(p, size); }
// A constructor raised: the room goes back (its size is not known here, and
// need not be: only the count matters).
void TShape::operator delete(void* p, TShapeBlocks&) { TShapeBlocks::Delete(p, 0); }

void TMSOObjCLIENTANCHOR::Read(TXLSStream& stream)
{
    if (stream.FileVersion() != xvExcel97)
        throw std::runtime_error("Unhandled excel version");
    uint8_t b[18];
    MSOReadExact(stream, b, 18, "a client anchor");
    // The order of this table is the order of the fields in the record and must match the list in
    // AppendTo. Each value is two bytes, low byte first: 0x2C 0x01 reads as 300.
    uint32_t* f[9] = {&Flags, &Col1, &Dx1, &Row1, &Dy1, &Col2, &Dx2, &Row2, &Dy2};
    for (int i = 0; i < 9; ++i)
        *f[i] = uint32_t(b[2 * i] | (b[2 * i + 1] << 8));
}

// Adds 26 bytes, an 8-byte header and nine 16-bit values; the size methods of the client-anchored
// classes count on this number. Only the low 16 bits of each field are written.
void TMSOObjCLIENTANCHOR::AppendTo(std::vector<uint8_t>& out) const
{
    MSOPutHeader(out, 0, 0, 18, MSO_CLIENTANCHOR);
    for (uint32_t v : {Flags, Col1, Dx1, Row1, Dy1, Col2, Dx2, Row2, Dy2})
        MSOPut16(out, uint16_t(v));
}

void TMSOObjCLIENTANCHOR::Write(TXLSStream& stream) const
{
    if (stream.FileVersion() != xvExcel97)
        throw std::runtime_error("Unhandled excel version");
    std::vector<uint8_t> b;
    AppendTo(b);
    stream.Write(b.data(), int32_t(b.size()));
}

// Adds 24 bytes, an 8-byte header and four 32-bit values, which the size methods of the
// child-anchored classes include.
void MSOAppendChildAnchor(std::vector<uint8_t>& out, const int32_t (&child)[4])
{
    MSOPutHeader(out, 0, 0, 16, MSO_CHILDANCHOR);
    for (int32_t v : child)
        MSOPut32(out, uint32_t(v));
}

namespace {
constexpr uint16_t kMsoDrawingRec = 0x00EC, kObjRec = 0x005D;

bool HasTextInterface(const TShape& s)
{
    return dynamic_cast<const TShapeOutsideMsoBaseText*>(s.Interface.get()) != nullptr;
}

// A drawing record longer than a BIFF record goes on in CONTINUE records.
void WriteMsoDrawingRecord(TXLSStream& stream, std::vector<uint8_t>& record)
{
    // The length is passed on as a signed 32-bit number, so a larger record must be refused before
    // the cast.
    if (record.size() > 0x7FFFFFF0u)
        throw std::runtime_error("The drawing record is too large to write");
    stream.WriteContinuedRecord(kMsoDrawingRec, record.data(), int32_t(record.size()));
    record.clear();
}

void CheckSize(uint64_t size)
{
    // A container's 32-bit length must hold the shape.
    if (size > 0x7FFFFFF0u)
        throw std::runtime_error("The shape is too large to write");
}
} // namespace

void TShapeChildAnchor::AppendAnchor(std::vector<uint8_t>& out) const { MSOAppendChildAnchor(out, Child); }

// Constructor and destructor are defined here because the header only declares TShapeOutsideMso,
// and the unique_ptr holding it needs the complete type to destroy it.
TShape::TShape() = default;
TShape::~TShape() = default;

uint64_t TShape::OwnDataSize() const
{
    // The 40 bytes are the container header (8), the FSP record (16), the property table's header
    // (8) and the empty ClientData record (8). A text adds 8 for the ClientTextbox header its
    // interface writes.
    uint64_t n = Properties.GetSize() + (HasTextInterface(*this) ? 48 : 40);
    // A tertiary table is kept when it holds entries: its record counts too.
    if (Tertiary.Count() > 0)
        n += 8 + Tertiary.GetSize();
    if (Other)
        n += Other->GetTotalSize();
    return n;
}

uint64_t TShape::GetDataSize() const { return OwnDataSize(); }

// Uses the same conditions as OwnDataSize. A part written here but not counted there, or the
// reverse, would make the container's length wrong.
void TShape::AppendProperties(std::vector<uint8_t>& out) const
{
    Properties.AppendTable(out, MSO_FOPT);
    if (Tertiary.Count() > 0)
        Tertiary.AppendTable(out, MSO_TERTIARYFOPT);
    if (Other)
        Other->AppendTo(out);
}

// Keeps the order drawing record, OBJ record, interface data. An interface that owns its OBJ data
// writes that record itself, and ObjRecords is then ignored.
void TShape::FlushAndWriteObj(TXLSStream& stream, std::vector<uint8_t>& record) const
{
    WriteMsoDrawingRecord(stream, record);
    if (Interface && Interface->OwnsObjData) {
        Interface->Write(stream);
        return;
    }
    // Each sub-record takes a 4-byte head plus its data: one of 18 bytes and an empty one make 22
    // + 4 = 26. The limit checked below also keeps the 16-bit lengths from being cut.
    size_t len = 0;
    for (const TObjSubRecord& r : ObjRecords)
        len += 4 + r.Data.size();
    // The reader takes OBJ as one record, so it must fit in one.
    if (len > size_t(kBiff8MaxRecordData))
        throw std::runtime_error("The OBJ record of shape " + std::to_string(Spid) + " is longer than " +
                                 std::to_string(kBiff8MaxRecordData) + " bytes");
    std::vector<uint8_t> obj;
    obj.reserve(len);
    for (const TObjSubRecord& r : ObjRecords) {
        MSOPut16(obj, r.Ft);
        MSOPut16(obj, uint16_t(r.Data.size()));
        obj.insert(obj.end(), r.Data.begin(), r.Data.end());
    }
    stream.WriteHeader(kObjRec, uint16_t(obj.size()));
    stream.Write(obj.data(), int32_t(obj.size()));
    if (Interface)
        Interface->Write(stream);
}

// The size must be what GetDataSize returns for the shape in its present state, because it goes
// into the container header before the contents are appended.
void TShape::WriteSized(TXLSStream& stream, std::vector<uint8_t>& record, bool startsRecord, uint64_t size) const
{
    if (stream.FileVersion() != xvExcel97)
        throw std::runtime_error("Unhandled excel version");
    CheckSize(size);
    if (startsRecord)
        record.clear();
    MSOReserveMore(record, size_t(size));
    // The length leaves out the container's own 8 bytes. A client-anchored shape without text and
    // with 12 property bytes has size 40 + 12 + 26 = 78, so 70 is written.
    MSOPutHeader(record, 15, 0, uint32_t(size - 8), MSO_SPCONTAINER);
    MSOPutHeader(record, 2, uint16_t(ShapeType), 8, MSO_FSP);
    MSOPut32(record, Spid);
    MSOPut32(record, Flags);
    AppendProperties(record);
    AppendAnchor(record);
    MSOPutHeader(record, 0, 0, 0, MSO_CLIENTDATA);
    // A text's ClientTextbox record (the container's last 8 bytes) is written
    // by its interface after the OBJ record.
    FlushAndWriteObj(stream, record);
}

// Walks the whole subtree. Nested groups are summed again when they are written, since Write
// computes the size anew for each child.
uint64_t TShapeGroup::GetDataSize() const
{
    uint64_t n = GetHeaderSize();
    for (const auto& c : FChildren)
        n += c->GetDataSize();
    return n;
}

void TShapeGroup::WriteSized(TXLSStream& stream, std::vector<uint8_t>& record, bool startsRecord,
                             uint64_t size) const
{
    if (stream.FileVersion() != xvExcel97)
        throw std::runtime_error("Unhandled excel version");
    const uint64_t h = GetHeaderSize();
    CheckSize(size);
    if (startsRecord)
        record.clear();
    // The outer length covers the group's own shape container and all children, although the
    // children's bytes go out later in drawing records of their own.
    MSOPutHeader(record, 15, 0, uint32_t(size - 8), MSO_SPGRCONTAINER);
    // The header size includes the headers of both containers, hence minus 16. A client-anchored
    // group without text and with 12 property bytes has 52 + 58 = 110, so 94 is written.
    MSOPutHeader(record, 15, 0, uint32_t(h - 16), MSO_SPCONTAINER);
    MSOPutHeader(record, 1, 0, 16, MSO_FSPGR);
    for (int32_t v : Rect)
        MSOPut32(record, uint32_t(v));
    MSOPutHeader(record, 2, uint16_t(ShapeType), 8, MSO_FSP);
    MSOPut32(record, Spid);
    MSOPut32(record, Flags);
    AppendProperties(record);
    AppendAnchor(record);
    MSOPutHeader(record, 0, 0, 0, MSO_CLIENTDATA);
    FlushAndWriteObj(stream, record);
    // The buffer was emptied by the flush, so each child starts a new drawing record, which
    // follows the OBJ record and interface data of the shape before it.
    for (const auto& c : FChildren)
        c->Write(stream, record, true);
}

// Keeps the object type in the first OBJ sub-record in step with the shape type, low byte first.
// For shape types not listed here the stored object type stays as it was.
void TShape::SetShapeType(uint32_t type)
{
    ShapeType = type;
    if (ObjRecords.empty() || ObjRecords[0].Data.size() < 2)
        return;
    uint16_t ot = 0xFFFF;
    if (type == 1)
        ot = 2;
    else if (type == 3)
        ot = 3;
    else if (type == 13 || type == 20)
        ot = 1;
    if (ot != 0xFFFF) {
        ObjRecords[0].Data[0] = uint8_t(ot);
        ObjRecords[0].Data[1] = uint8_t(ot >> 8);
    }
}

void TShape::AddMacroProperties()
{
    Properties.AddValue(0x01BF, 0x00010001, false);
    Properties.AddValue(0x03BF, 0x00080008, false);
    Properties.FixCount();
}

uint16_t TShape::ObjType() const
{
    if (ObjRecords.empty() || ObjRecords[0].Ft != 0x15 || ObjRecords[0].Data.size() < 2)
        return 0;
    return uint16_t(ObjRecords[0].Data[0] | (ObjRecords[0].Data[1] << 8));
}

// Without a usable ftCmo of at least four data bytes the id comes from the interface, and is 0
// when there is none either.
uint16_t TShape::ObjId() const
{
    if (ObjRecords.empty() || ObjRecords[0].Ft != 0x15 || ObjRecords[0].Data.size() < 4)
        return Interface ? Interface->ObjectId : 0;
    return uint16_t(ObjRecords[0].Data[2] | (ObjRecords[0].Data[3] << 8));
}

// Looks at direct children only and does not descend into nested groups.
void TShapeGroup::DeleteBySpId(uint32_t spid)
{
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i]->Spid == spid) {
            FChildren.erase(FChildren.begin() + long(i));
            return;
        }
}

void TShape::AssignTo(TShape& target, TEscherDrawing* drawing) const
{
    // The copy gets no shape id here; whoever places it in a drawing must give it one, as the
    // group copy does for its children.
    target.Spid = 0;
    target.ShapeType = ShapeType;
    target.Flags = Flags;
    target.Properties.Clear();
    Properties.CopyTo(target.Properties);
    target.Tertiary.Clear();
    if (Tertiary.Count() > 0)
        Tertiary.CopyTo(target.Tertiary);
    target.Other.reset();
    if (Other) {
        target.Other = std::make_unique<TMSORecords>();
        Other->CopyTo(*target.Other);
    }
    target.ObjRecords = ObjRecords;
    // A source without an interface leaves the target's own interface in place.
    if (Interface) {
        // A form control copies into a control of its kind, under an object id of its own.
        std::unique_ptr<TShapeOutsideMso> copy = NewControlLike(*Interface);
        if (copy) {
            if (drawing)
                copy->ObjectId = uint16_t(drawing->NextObjectId());
        } else if (dynamic_cast<const TShapeOutsideMsoNote*>(Interface.get()))
            copy = std::make_unique<TShapeOutsideMsoNote>(0);
        else if (dynamic_cast<const TShapeOutsideMsoBaseText*>(Interface.get()))
            copy = std::make_unique<TShapeOutsideMsoBaseText>(0);
        else if (dynamic_cast<const TShapeOutsideMsoChart*>(Interface.get())) {
            // A chart is copied into the chart the target already has, so no new interface is
            // made. This check also ensures that the target's interface is not null when it is
            // dereferenced below.
            if (!dynamic_cast<TShapeOutsideMsoChart*>(target.Interface.get()))
                throw std::runtime_error("Can not assign a chart to a shape without a chart");
        } else {
            throw std::runtime_error("Can not assign this interface");
        }
        TShapeOutsideMso& into = copy ? *copy : *target.Interface;
        Interface->AssignTo(into);
        // The new interface replaces the target's only after it has been filled, so an exception
        // during the copy leaves the old one there.
        if (copy)
            target.Interface = std::move(copy);
    }
    // The property was copied along with the table and still holds the source's text id, so it is
    // replaced whenever it is present.
    if (target.Properties.IndexOfId(0x0080) >= 0)
        target.Properties.SetValueById(0x0080, drawing ? drawing->NewTextId() : NewTextId());
}

void TShapeClientAnchor::AssignTo(TShape& target, TEscherDrawing* drawing) const
{
    TShape::AssignTo(target, drawing);
    // A target of another kind still receives the common part but keeps its own anchor.
    if (auto* t = dynamic_cast<TShapeClientAnchor*>(&target))
        Anchor.Assign(t->Anchor);
}

void TShapeChildAnchor::AssignTo(TShape& target, TEscherDrawing* drawing) const
{
    TShape::AssignTo(target, drawing);
    if (auto* t = dynamic_cast<TShapeChildAnchor*>(&target))
        std::copy(std::begin(Child), std::end(Child), t->Child);
}

void TShapeGroup::AssignTo(TShape& target, TEscherDrawing* drawing) const
{
    TShape::AssignTo(target, drawing);
    auto* t = dynamic_cast<TShapeGroup*>(&target);
    if (!t)
        return;
    std::copy(std::begin(Rect), std::end(Rect), t->Rect);
    // The target's own drawing takes precedence over the argument, so the children get ids from
    // the drawing they will belong to.
    TEscherDrawing* into = t->Drawing() ? t->Drawing() : drawing;
    // The children are copied whole before the target takes any.
    std::vector<std::unique_ptr<TShape>> copies;
    for (const auto& c : FChildren) {
        std::unique_ptr<TShape> n;
        if (dynamic_cast<const TShapeGroupClientAnchor*>(c.get()))
            n = std::make_unique<TShapeGroupClientAnchor>(into);
        else if (dynamic_cast<const TShapeGroupChildAnchor*>(c.get()))
            n = std::make_unique<TShapeGroupChildAnchor>(into);
        else if (dynamic_cast<const TShapeChildAnchor*>(c.get()))
            n = std::make_unique<TShapeChildAnchor>();
        else if (dynamic_cast<const TShapeClientAnchor*>(c.get()))
            throw std::runtime_error("ClientAnchor in ShapeGroup");
        else
            throw std::runtime_error("Dont know how to Copy this shape");
        c->AssignTo(*n, into);
        // The id must be set after AssignTo, which resets it to 0. In a nested group the inner
        // children are numbered first, then the group itself.
        if (into)
            n->Spid = into->NextShapeId();
        copies.push_back(std::move(n));
    }
    // The old children go only now, so an exception while copying leaves the target's list of
    // children unchanged.
    t->FreeChildren();
    for (auto& n : copies)
        t->AddChild(std::move(n));
}

TShapeGroup::~TShapeGroup()
{
    FreeChildren();
}

void TShapeGroup::FreeChildren()
{
    // A sheet may hold ten thousand shapes, far apart from what they hold on
    // the heap (OBJ sub-records, interface): the shapes a few places ahead,
    // then those parts, are loaded while the ones before are freed.
    VisitLoadingAhead(
        FChildren.size(), 4, [this](size_t i) { PrefetchBytes(FChildren[i].get(), sizeof(TShapeClientAnchor)); },
        [this](size_t i) {
            // Reads the shape itself, so it pays off only after the step before has loaded it.
            // Children must not be null, whereas a null interface is harmless because a prefetch
            // is only a hint.
            const TShape& s = *FChildren[i];
            __builtin_prefetch(s.ObjRecords.data());
            __builtin_prefetch(s.Interface.get());
        },
        [this](size_t i) { FChildren[i].reset(); });
    // The slots are all null by now; clearing them lets the group be filled again or freed a
    // second time.
    FChildren.clear();
}

void TShapeGroupClientAnchor::AssignTo(TShape& target, TEscherDrawing* drawing) const
{
    TShapeGroup::AssignTo(target, drawing);
    if (auto* t = dynamic_cast<TShapeGroupClientAnchor*>(&target))
        Anchor.Assign(t->Anchor);
}

void TShapeGroupChildAnchor::AssignTo(TShape& target, TEscherDrawing* drawing) const
{
    TShapeGroup::AssignTo(target, drawing);
    if (auto* t = dynamic_cast<TShapeGroupChildAnchor*>(&target))
        std::copy(std::begin(Child), std::end(Child), t->Child);
}
