/*
 * Reads, edits and writes the drawing of one sheet, a tree of shapes stored as Escher records
 * inside MSODRAWING and CONTINUE records, with OBJ and text records standing between the pieces.
 * Reading runs from the drawing header into a recursive walk over the shape containers, which
 * leaves the Escher data at each client data record to read the object and its text. NOTE data is
 * joined to its shape afterwards through an index by object id, so the shapes must be read first.
 * New shapes are built from a table of kinds, and writing measures the whole tree before it puts
 * out a byte.
 */
#include "sheet/drawing/escher/UEscherDrawing.h"

#include <algorithm>
#include <stdexcept>

#include "platform/UEncoding.h"
#include "sheet/drawing/escher/UEscherGroup.h"

namespace {
// These ids belong to the outer BIFF records; the MSO_ types used below belong to the Escher
// records inside them, and the two are never compared with each other.
constexpr uint16_t kMsoDrawing = 0x00EC, kContinue = 0x003C, kImData = 0x007F, kObj = 0x005D;

// Put together byte by byte, so neither the alignment of p nor the byte order of the machine
// matters: the bytes 5D 00 give 0x005D.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// True also when no record is open for continued reading. In both cases the next thing in the
// stream is a BIFF header, which is what the callers go on to peek at or read.
bool AtRecordEnd(const TXLSStream& s)
{
    return !s.ContinueReadActive() || s.ContinueReadPos() >= s.CurrentRecordLength();
}

// CONTINUE reading starts over in the record whose header was just read.
void Arm(TXLSStream& s)
{
    if (s.ContinueReadActive())
        s.ResetContinuePos();
    else
        s.BeginContinueRead();
}

void SkipBiffBody(TXLSStream& s, uint16_t length)
{
    // Compared in 64 bits and before the seek, so a false length is reported here and does not
    // leave the position behind the end.
    if (int64_t(length) > s.Size() - s.GetPosition())
        throw std::runtime_error("A record runs past the end of the stream");
    s.Seek(length, 1);
}

// A fixed-size body at the head of a drawing record; the rest is stepped over.
void ReadHead(TXLSStream& s, const TMSOHeader& r, void* into, size_t need, const char* what)
{
    // This test also keeps the subtraction below from wrapping, since both operands are unsigned.
    // An FDG of 12 bytes with a need of 8 is read for 8 bytes and skipped for 4.
    if (r.Length < need)
        throw std::runtime_error(std::string(what) + " record of " + std::to_string(r.Length) + " bytes is too short");
    MSOReadExact(s, into, need, what);
    MSOSkip(s, r.Length - need, what);
}

// Looks ahead without consuming anything. It works on plain stream positions, so continued reading
// must have ended before the call, as it has when ReadShapes gets to MakeInterface.
bool NextIsClientTextbox(TXLSStream& s)
{
    const int64_t pos = s.GetPosition();
    // Ten bytes are 4 of BIFF header and the first 6 of an Escher header. The Escher type stands
    // behind a 2-byte version and instance field, hence at offset 4 + 2 = 6.
    if (s.Size() - pos < 10)
        return false;
    uint8_t b[10];
    const bool ok = s.ReadPlain(b, 10) == 10;
    // The position is put back before the result is judged, so a short read restores it too.
    s.Seek(pos, 0);
    return ok && (Le16(b) == kMsoDrawing || Le16(b) == kContinue) && Le16(b + 6) == MSO_CLIENTTEXTBOX;
}
} // namespace

TEscherDrawing::TEscherDrawing(TEscherGroup* group, const std::vector<std::string>* names, TXc12Fonts* fonts,
                               std::vector<std::string>* warnings, int depth)
    : FGroup(group), FNames(names), FFonts(fonts), FWarnings(warnings), FDepth(depth),
      FRoot(std::make_unique<TShapeGroupClientAnchor>(this))
{
}

TEscherDrawing::~TEscherDrawing()
{
    // The shapes go first, while the other members still exist: groups hold a pointer to this
    // drawing, and shapes that were read were allocated from FShapeRoom.
    FRoot.reset();
    if (DrawingId != 0 && FGroup) {
        // An exception that leaves a destructor ends the program, so a refusal by the group stops
        // here.
        try {
            FGroup->RemoveDrawing(DrawingId);
        } catch (...) {
            // The group was cleared first: nothing to give back.
        }
    }
}

void TEscherDrawing::Warn(const std::string& text)
{
    // A hostile drawing may repeat one fault thousands of times: listed up to a bound.
    constexpr int32_t kMaxDrawingWarnings = 100;
    // The test is "greater than" so that one more call gets through after the hundredth warning.
    // That call raises FWarned to 101 and lists the closing line in place of its text; later calls
    // return here, so the list gains at most 101 entries.
    if (!FWarnings || FWarned > kMaxDrawingWarnings)
        return;
    ++FWarned;
    FWarnings->push_back(WarnPrefix + (FWarned > kMaxDrawingWarnings
                                           ? std::string("further warnings of this drawing are not listed")
                                           : text));
}

// Expects the stream to stand on the Escher data of the first MSODRAWING record, opened for
// continued reading by the caller.
void TEscherDrawing::ReadMsoDrawing(TXLSStream& stream)
{
    const TMSOHeader h = MSOReadHeader(stream);
    if (h.RecType != MSO_DGCONTAINER)
        throw std::runtime_error("Expected record missing: DGCONTAINER");
    // Both start over for each read: ReadObj raises the first to the largest object id it meets,
    // and the second numbers the shape named in an error message.
    HighestObjectId = 0;
    FShapeCounter = 0;
    try {
        const int64_t g = ReadDrawingHeader(stream);
        // g is the number of bytes that the patriarch's group still holds once its own shape
        // container is taken off, so the walk covers just its children.
        ReadShapes(stream, *FRoot, g, 0);
        // The solver container stands in an MSODRAWING record of its own.
        if (AtRecordEnd(stream) && stream.PeekRecordId() == kMsoDrawing) {
            TXLSRecordHeader bh;
            stream.ReadHeader(bh);
            Arm(stream);
            Solver = std::make_unique<TMSORecords>();
            int64_t left = bh.Length;
            // Walks the record flat. A container (version 15) costs only its 8 header bytes,
            // because its children follow as records of the same loop. A container with one rule
            // of 24 bytes makes a record of 40, and left goes 40, 32, 24, 0.
            while (left >= 8) {
                const TMSOHeader r = MSOReadHeader(stream);
                left -= 8;
                if (r.Version == 15) {
                    Solver->AddRecord(r, nullptr);
                    continue;
                }
                // Tested before the buffer is sized, because the 32-bit length could otherwise ask
                // for gigabytes that the stream does not hold.
                if (r.Length > MSOStreamLeft(stream))
                    throw std::runtime_error("A solver record of " + std::to_string(r.Length) +
                                             " bytes runs past the end of the stream");
                std::vector<uint8_t> body(r.Length);
                MSOReadExact(stream, body.data(), r.Length, "a solver record");
                Solver->AddRecord(r, std::move(body));
                left -= int64_t(r.Length);
            }
            // Fewer than 8 bytes cannot hold another header, so they are passed over as padding.
            if (left > 0)
                MSOSkip(stream, uint64_t(left), "the solver records");
        }
    } catch (const std::exception& e) {
        // Whatever standard exception was thrown becomes a runtime_error that names the shape
        // being read. The number is 0 when the header failed, before any shape was begun.
        throw std::runtime_error("Error on reading shape #" + std::to_string(FShapeCounter) + "\r" + e.what());
    }
}

// Reads everything up to the first real shape and fills the root from the patriarch's container.
// The result is the byte count left for the root's children: a group of 148 bytes whose own
// container has 40 leaves 148 - 48 = 100.
int64_t TEscherDrawing::ReadDrawingHeader(TXLSStream& stream)
{
    TMSOHeader h = MSOReadHeader(stream);
    if (h.RecType != MSO_FDG)
        throw std::runtime_error("Expected record missing: DG");
    uint8_t b[16];
    ReadHead(stream, h, b, 8, "FDG");
    ShapeCount = Le32(b);
    CurrentShapeId = Le32(b + 4);
    // The drawing's id is not in the FDG body but in the instance field of its header;
    // WriteDrawing puts it back there. From here on the group knows this drawing, and a non-zero
    // id is what later makes Clear and the destructor deregister it.
    DrawingId = h.Instance;
    if (FGroup)
        FGroup->RegisterDrawing(this, DrawingId, ShapeCount);
    h = MSOReadHeader(stream);
    if (h.RecType == MSO_FREGROUPITEMS) {
        // The count in the header is trusted only as far as the bytes reach: an instance of 5 with
        // a length of 14 gives 3 ids, and the 2 bytes left are skipped below.
        const uint32_t n = std::min<uint32_t>(h.Instance, h.Length / 4);
        for (uint32_t i = 0; i < n; ++i) {
            MSOReadExact(stream, b, 4, "FRegroupItems");
            RegroupItems.push_back(Le32(b));
        }
        MSOSkip(stream, h.Length - 4u * n, "FRegroupItems");
        h = MSOReadHeader(stream);
    }
    if (h.RecType != MSO_SPGRCONTAINER)
        throw std::runtime_error("Expected record missing: SPGRCONTAINER");
    int64_t g = h.Length;
    h = MSOReadHeader(stream);
    if (h.RecType != MSO_SPCONTAINER)
        throw std::runtime_error("Expected record missing: SPCONTAINER");
    // The 8 added here and below is the Escher header, which a record's Length does not include.
    g -= int64_t(h.Length) + 8;
    // Counts down what is left of the patriarch's container. FSPGR takes 24 and FSP 16 with their
    // headers, so a usual container of 40 ends at 0.
    int64_t own = h.Length;
    h = MSOReadHeader(stream);
    if (h.RecType != MSO_FSPGR)
        throw std::runtime_error("Expected record missing: SPGR");
    ReadHead(stream, h, b, 16, "FSPGR");
    for (int i = 0; i < 4; ++i)
        FRoot->Rect[i] = int32_t(Le32(b + 4 * i));
    own -= int64_t(h.Length) + 8;
    h = MSOReadHeader(stream);
    if (h.RecType != MSO_FSP)
        throw std::runtime_error("Expected record missing: SP");
    ReadHead(stream, h, b, 8, "FSP");
    own -= int64_t(h.Length) + 8;
    FRoot->Spid = Le32(b);
    FRoot->Flags = Le32(b + 4);
    FRoot->ShapeType = h.Instance;
    // Bit 0x4 marks the patriarch; PrepareNewShape sets it on a root made here, so that a written
    // drawing passes this test when read back.
    if (!(FRoot->Flags & 0x4))
        throw std::runtime_error("SP is not root");
    // Anything else in the patriarch's own container is stepped over.
    if (own > 0)
        MSOSkip(stream, uint64_t(own), "the patriarch's shape container");
    return g;
}

// Steps from a finished record to the next one that carries drawing data, passing over picture
// data records on the way. On return the stream is ready for an Escher header.
void TEscherDrawing::NextMsoDrawing(TXLSStream& stream)
{
    // A further round is needed only after an IMDATA record; every other header either returns or
    // throws.
    for (;;) {
        if (!AtRecordEnd(stream))
            throw std::runtime_error("Error while reading Shape: " +
                                     std::to_string(stream.CurrentRecordLength() - stream.ContinueReadPos()) +
                                     " bytes left in its MSODRAWING record");
        TXLSRecordHeader h;
        if (stream.ReadHeader(h) < 4)
            throw std::runtime_error("Expected record missing: MSODRAWING");
        if (h.Id == kContinue || h.Id == kMsoDrawing) {
            Arm(stream);
            return;
        }
        if (h.Id != kImData)
            throw std::runtime_error("Expected record missing: MSODRAWING");
        SkipBiffBody(stream, h.Length);
        // The CONTINUE records behind an IMDATA belong to it. They must be consumed here, or the
        // test above would take the first of them for drawing data.
        while (stream.PeekRecordId() == kContinue || stream.PeekRecordId() == kImData) {
            stream.ReadHeader(h);
            SkipBiffBody(stream, h.Length);
        }
        // The IMDATA family has no CONTINUE mode of its own.
        if (stream.ContinueReadActive())
            stream.EndContinueRead();
    }
}

// Reads the children of one group. remaining counts the bytes of that group not yet accounted for,
// headers included, and has to end at exactly 0.
void TEscherDrawing::ReadShapes(TXLSStream& stream, TShapeGroup& group, int64_t remaining, int level)
{
    // Each nesting level is one recursive call, so the bound keeps a deeply nested file from using
    // up the call stack.
    if (level > kMaxShapeDepth)
        throw std::runtime_error("Shape groups nest deeper than " + std::to_string(kMaxShapeDepth) + " levels");
    while (remaining > 0) {
        ++FShapeCounter;
        if (!stream.ContinueReadActive())
            NextMsoDrawing(stream);
        TMSOHeader h = MSOReadHeader(stream);
        if (int64_t(h.Length) > remaining)
            return; // a group shorter than its shapes: the rest stays unread
        int64_t groupLen = h.Length;
        const bool isGroup = h.RecType == MSO_SPGRCONTAINER;
        // A group is a container whose first child is the shape container of the group itself.
        // With a group of 200 bytes and a shape container of 72, groupLen becomes 200 - 80 = 120,
        // the bytes of its children.
        if (isGroup) {
            h = MSOReadHeader(stream);
            groupLen -= int64_t(h.Length) + 8;
            if (groupLen < 0)
                throw std::runtime_error("A group's shape container is longer than the group");
        }
        // Takes off the shape container only. For a group, the children and the group's own header
        // follow after the recursion: 80 here and 128 there make the 200 + 8 bytes of the example.
        remaining -= int64_t(h.Length) + 8;
        if (h.RecType != MSO_SPCONTAINER)
            throw std::runtime_error("Expected record missing: SPCONTAINER");
        // Counts down the shape container and must reach 0, which shows that the records inside
        // add up to the container's length.
        int64_t len = h.Length;
        std::unique_ptr<TShape> shape;
        // Where the shape's anchor goes, known from its kind when it is made.
        TMSOObjCLIENTANCHOR* clientAnchor = nullptr;
        // At most one of the two anchor pointers is set, and only by the FSP record. An anchor
        // that comes earlier, or is of the wrong kind for the shape, finds null and is refused.
        int32_t* childAnchor = nullptr;
        // A group's FSPGR is read before the FSP that creates the shape, so its rectangle waits
        // here; without an FSPGR the zeros are used.
        int32_t rect[4] = {0, 0, 0, 0};
        // Records that this container itself ran on into another MSODRAWING record; the step to a
        // next record after the shape is then left out.
        bool entered = false;
        while (len > 0) {
            // A container may be spread over several MSODRAWING records, for example when an OBJ
            // record stands in its middle. The BIFF headers between the pieces are not part of
            // len.
            if (AtRecordEnd(stream) && stream.PeekRecordId() == kMsoDrawing) {
                TXLSRecordHeader bh;
                stream.ReadHeader(bh);
                Arm(stream);
                entered = true;
            } else if (!stream.ContinueReadActive()) {
                throw std::runtime_error("Expected record missing: MSODRAWING");
            }
            const TMSOHeader r = MSOReadHeader(stream);
            uint8_t b[18];
            switch (r.RecType) {
            case MSO_FSPGR:
                ReadHead(stream, r, b, 16, "FSPGR");
                for (int i = 0; i < 4; ++i)
                    rect[i] = int32_t(Le32(b + 4 * i));
                break;
            case MSO_FSP: {
                // A second FSP would replace the object that the anchor pointers point into.
                if (shape)
                    throw std::runtime_error("Two FSP records in one shape container");
                ReadHead(stream, r, b, 8, "FSP");
                const uint32_t flags = Le32(b + 4);
                // Bit 0x1 makes the shape a group and bit 0x2 a child of one. Children carry four
                // plain coordinates, the others a client anchor tied to cells, which gives the
                // four classes made here.
                if (flags & 0x1) {
                    std::unique_ptr<TShapeGroup> g;
                    if (flags & 0x2) {
                        std::unique_ptr<TShapeGroupChildAnchor> c(new (FShapeRoom) TShapeGroupChildAnchor(this));
                        // The pointer stays valid after the moves below, since they hand over
                        // ownership and leave the object where it is.
                        childAnchor = c->Child;
                        g = std::move(c);
                    } else {
                        std::unique_ptr<TShapeGroupClientAnchor> c(new (FShapeRoom) TShapeGroupClientAnchor(this));
                        clientAnchor = &c->Anchor;
                        g = std::move(c);
                    }
                    for (int i = 0; i < 4; ++i)
                        g->Rect[i] = rect[i];
                    shape = std::move(g);
                } else if (flags & 0x2) {
                    std::unique_ptr<TShapeChildAnchor> c(new (FShapeRoom) TShapeChildAnchor());
                    childAnchor = c->Child;
                    shape = std::move(c);
                } else {
                    std::unique_ptr<TShapeClientAnchor> c(new (FShapeRoom) TShapeClientAnchor());
                    clientAnchor = &c->Anchor;
                    shape = std::move(c);
                }
                shape->Spid = Le32(b);
                shape->Flags = flags;
                shape->ShapeType = r.Instance;
                break;
            }
            case MSO_FOPT:
            case MSO_TERTIARYFOPT:
                // The tables are stored in the shape itself, so they cannot come before the record
                // that creates it.
                if (!shape)
                    throw std::runtime_error("Property table before the shape's FSP record");
                if (r.RecType == MSO_FOPT) {
                    shape->Properties.ReadTable(stream, r.Length, r.Instance);
                    // Taken while the table is at hand: the remap after reading
                    // need not visit the shapes when no reference moves.
                    FMaxPib = std::max<size_t>(FMaxPib, size_t(std::max<int64_t>(shape->Properties.GetBlipId(), 0)));
                } else {
                    shape->Tertiary.ReadTable(stream, r.Length, r.Instance);
                }
                break;
            case MSO_CHILDANCHOR: {
                int32_t* into = childAnchor;
                if (!into)
                    throw std::runtime_error("CHILDANCHOR when shape not is ChildAnchor");
                ReadHead(stream, r, b, 16, "ChildAnchor");
                for (int i = 0; i < 4; ++i)
                    into[i] = int32_t(Le32(b + 4 * i));
                break;
            }
            case MSO_CLIENTANCHOR: {
                TMSOObjCLIENTANCHOR* into = clientAnchor;
                if (!into)
                    throw std::runtime_error("CLIENTANCHOR when shape not is ClientAnchor");
                // Read takes 18 bytes from the stream; the test also keeps the subtraction in the
                // skip from wrapping.
                if (r.Length < 18)
                    throw std::runtime_error("ClientAnchor record of " + std::to_string(r.Length) + " bytes is too short");
                into->Read(stream);
                MSOSkip(stream, r.Length - 18u, "ClientAnchor");
                break;
            }
            case MSO_CLIENTDATA:
                // The client data record is only a marker: what it stands for follows as a BIFF
                // record of its own, the OBJ.
                if (r.Length != 0)
                    throw std::runtime_error("Size of CLIENTDATA > 0");
                if (!shape)
                    throw std::runtime_error("CLIENTDATA before the shape's FSP record");
                // The OBJ header is a BIFF header, so reading across CONTINUE records has to end
                // before it. The loop opens the next MSODRAWING record again if the container goes
                // on.
                stream.EndContinueRead();
                ReadObj(stream, *shape);
                // The ClientTextbox read with the text belongs to this container.
                if (MakeInterface(stream, *shape) && len >= 16)
                    len -= 8;
                break;
            default: {
                if (!shape)
                    throw std::runtime_error("Drawing record before the shape's FSP record");
                if (!shape->Other)
                    shape->Other = std::make_unique<TMSORecords>();
                // Tested before the buffer is sized, as for the solver records.
                if (r.Length > MSOStreamLeft(stream))
                    throw std::runtime_error("A drawing record of " + std::to_string(r.Length) +
                                             " bytes runs past the end of the stream");
                std::vector<uint8_t> body(r.Length);
                MSOReadExact(stream, body.data(), r.Length, "a shape record");
                TMSOHeader kept = r;
                kept.Version = r.Version == 15 ? 0 : r.Version; // kept whole, children in its body
                shape->Other->AddRecord(kept, std::move(body));
                break;
            }
            }
            len -= int64_t(r.Length) + 8;
        }
        // Also catches a negative value, when a record claims more than its container had left.
        if (len != 0)
            throw std::runtime_error("Error while reading Shape. Length <> 0");
        if (!shape)
            throw std::runtime_error("Shape container without an FSP record");
        // AddChild takes the ownership, so the plain pointer is taken first; the object stays in
        // place in the tree.
        TShape* s = shape.get();
        group.AddChild(std::move(shape));
        // Only direct children of the root enter the note index. With two notes of the same id the
        // first one read keeps the entry, since replace is false.
        if (&group == FRoot.get())
            if (TShapeOutsideMsoNote* note = s->Interface ? s->Interface->AsNote() : nullptr)
                SetNoteById(s->ObjId(), note, false);
        // The shape is in the tree by now, but for a group the call comes before its children are
        // read.
        if (OnShapeRead)
            OnShapeRead(*this, *s);
        // For a group, remaining still includes its children here, so this is also the step into
        // the record that holds the first of them.
        if (remaining > 0 && !entered)
            NextMsoDrawing(stream);
        if (isGroup) {
            // Taken off before the recursion, which gets the same bytes as its own budget. The 8
            // is the header of the group container.
            remaining -= groupLen + 8;
            ReadShapes(stream, static_cast<TShapeGroup&>(*s), groupLen, level + 1);
            if (remaining > 0)
                NextMsoDrawing(stream);
        }
    }
    if (remaining != 0)
        throw std::runtime_error("Error while reading Shape. Group Length <> 0");
}

// Reads one OBJ record and splits it into sub-records, each a 2-byte type, a 2-byte length and its
// data. Unknown content is kept as raw bytes, not dropped.
void TEscherDrawing::ReadObj(TXLSStream& stream, TShape& shape)
{
    TXLSRecordHeader h;
    if (stream.ReadHeaderInContinue(h) < 4 || h.Id != kObj)
        throw std::runtime_error("Expected record missing: OBJ");
    // Has to come before the resize and the read below, so that a false length is named as such.
    if (int64_t(h.Length) > stream.Size() - stream.GetPosition())
        throw std::runtime_error("The OBJ record runs past the end of the stream");
    // The body goes into the drawing's scratch buffer: no heap per shape.
    std::vector<uint8_t>& body = FScratch;
    body.resize(h.Length);
    if (h.Length && stream.ReadRecordData(body.data(), h.Length) != h.Length)
        throw std::runtime_error("The OBJ record is truncated");
    shape.ObjRecords.clear();
    shape.ObjRecords.reserve(4); // ftCmo, one or two more, ftEnd
    uint16_t ot = 0;
    size_t at = 0;
    // at never passes the end of the body, because cb was checked against rest, so the unsigned
    // difference cannot wrap. One to three stray bytes at the end are ignored.
    while (body.size() - at >= 4) {
        TObjSubRecord sub;
        sub.Ft = Le16(body.data() + at);
        size_t cb = Le16(body.data() + at + 2);
        at += 4;
        const size_t rest = body.size() - at;
        if (sub.Ft == 0x13) {
            // ftLbsData runs to the end of the record whatever its cb says.
            sub.Data.assign(body.begin() + long(at), body.end());
            at = body.size();
            shape.ObjRecords.push_back(std::move(sub));
            // The list data swallowed everything to the end of the record, an end marker included,
            // so an empty one is appended for list boxes (0x12) and combo boxes (0x14). The type
            // is known only if the ftCmo came first.
            if (ot == 0x12 || ot == 0x14)
                shape.ObjRecords.push_back(TObjSubRecord{});
            break;
        }
        // Type 0 is the end marker. It is kept in the list, and bytes behind it are not looked at.
        if (sub.Ft == 0) {
            shape.ObjRecords.push_back(std::move(sub));
            break;
        }
        if (sub.Ft < 0x04 || sub.Ft > 0x15 || cb > rest) {
            // Unknown or overlong: the rest of the record is kept as it stands.
            Warn("OBJ sub-record " + std::to_string(sub.Ft) + " of " + std::to_string(cb) +
                 " bytes is kept with the rest of its record as it stands");
            sub.Data.assign(body.begin() + long(at), body.end());
            at = body.size();
            shape.ObjRecords.push_back(std::move(sub));
            break;
        }
        sub.Data.assign(body.begin() + long(at), body.begin() + long(at + cb));
        at += cb;
        // The ftCmo starts with the object type and the object id: the bytes 19 00 05 00 describe
        // a note with id 5. The largest id is remembered because NewShape checks it for room
        // before it adds objects.
        if (sub.Ft == 0x15 && sub.Data.size() >= 4) {
            ot = Le16(sub.Data.data());
            const uint16_t id = Le16(sub.Data.data() + 2);
            if (id > HighestObjectId)
                HighestObjectId = id;
        }
        shape.ObjRecords.push_back(std::move(sub));
    }
}

// Picks the class for a shape's object by its OBJ type, hands it the sub-records and lets it read
// the records that follow. The result is true when that reading also consumed the text box header
// of the shape's container, which the caller must then take off its length.
bool TEscherDrawing::MakeInterface(TXLSStream& stream, TShape& shape)
{
    const uint16_t ot = shape.ObjType();
    // Taken from the properties, which is why the property table must have been read before the
    // client data.
    const bool hasText = shape.Properties.GetTextId() != 0;
    bool takesObj = false;
    switch (ot) {
    case 0x05:
        shape.Interface = std::make_unique<TShapeOutsideMsoChart>(0, FFonts, FGroup);
        break;
    case 0x07:
        shape.Interface = std::make_unique<TShapeControlButton>(0, FNames);
        takesObj = true;
        break;
    case 0x0B:
        shape.Interface = std::make_unique<TShapeControlCheckBox>(0, FNames);
        takesObj = true;
        break;
    case 0x0C:
        shape.Interface = std::make_unique<TShapeControlRadioButton>(0, FNames);
        takesObj = true;
        break;
    case 0x11:
        shape.Interface = std::make_unique<TShapeControlScrollBar>(0);
        takesObj = true;
        break;
    case 0x12:
        shape.Interface = std::make_unique<TShapeControlListBox>(0, false);
        takesObj = true;
        break;
    case 0x14:
        shape.Interface = std::make_unique<TShapeControlComboBox>(0);
        takesObj = true;
        break;
    case 0x19:
        // Notes and texts, read by the thousand, go into the drawing's room.
        shape.Interface.reset(new (FShapeRoom) TShapeOutsideMsoNote(0));
        break;
    // The look ahead is made only when the text id is 0. A shape without either sign of text gets
    // no interface object and keeps its OBJ records alone.
    default:
        // A text without a text id still has its TXO when the file holds one.
        if (hasText || NextIsClientTextbox(stream))
            shape.Interface.reset(new (FShapeRoom) TShapeOutsideMsoBaseText(0));
        break;
    }
    if (!shape.Interface)
        return false;
    // A control that could take over its sub-records holds them itself from here on, so the raw
    // copies go. If it declines, they stay with the shape.
    if (takesObj && shape.Interface->ParseObjData(shape.ObjRecords, *this))
        shape.ObjRecords.clear();
    // Notes and controls keep their object id; notes are found by it.
    if (!takesObj)
        shape.Interface->ObjectId = shape.ObjId();
    shape.Interface->Read(stream, *this);
    // Only texts can have consumed a text box header; for other objects the caller's count stays
    // as it is.
    auto* text = shape.Interface->AsText();
    return text && text->ReadClientTextbox;
}

// Returns the place of a note's pointer, or null when add is false and the id has no place. A
// place may itself hold null, so callers test both. The address is good only until the next call
// that adds, which may move the table.
TShapeOutsideMsoNote** TEscherDrawing::NoteSlot(uint16_t id, bool add)
{
    // Object ids are 16 bits and mostly dense from 1: a table indexed by id
    // finds a note with one access. The table grows only as far as the notes
    // it holds justify, so a few notes with ids far apart (a hostile file,
    // many sheets) cost a map entry each, not a table of 65536 slots.
    if (id < FNotesById.size())
        return &FNotesById[id];
    // The limit is 8 slots for each note, counting the one about to be added, and at least 256.
    // With 10 notes a new id of 300 goes to the map; with 40 it is below 8 * 41 = 328 and the
    // table grows.
    if (add && size_t(id) < std::max<size_t>(256, 8 * (FNotesCount + 1))) {
        // Capacity at least doubles, so notes arriving in rising id order do not move the table
        // once for each note.
        if (size_t(id) + 1 > FNotesById.capacity())
            FNotesById.reserve(std::max<size_t>(size_t(id) + 1, 2 * FNotesById.capacity()));
        FNotesById.resize(size_t(id) + 1, nullptr);
        return &FNotesById[id];
    }
    if (add)
        return &FNotesFar[id];
    // Uses find and not the index operator, so a mere lookup leaves no empty entry behind.
    auto it = FNotesFar.find(id);
    return it == FNotesFar.end() ? nullptr : &it->second;
}

void TEscherDrawing::SetNoteById(uint16_t id, TShapeOutsideMsoNote* note, bool replace)
{
    // With add set the result is never null, so it can be dereferenced at once.
    TShapeOutsideMsoNote*& slot = *NoteSlot(id, true);
    // FNotesCount is the number of filled places and so grows only when an empty one is taken, not
    // when a note replaces another.
    if (!slot)
        ++FNotesCount;
    if (replace || !slot)
        slot = note;
}

// Joins the data of a NOTE record to the shape read earlier, with the object id as the only link.
// A missing shape is an error here, not a warning.
void TEscherDrawing::AttachNote(int32_t col, int32_t row, const std::string& author, uint16_t objectId,
                                uint16_t options)
{
    TShapeOutsideMsoNote** slot = NoteSlot(objectId, false);
    TShapeOutsideMsoNote* found = slot ? *slot : nullptr;
    if (!found)
        throw std::runtime_error("Can not find shape for note #" + std::to_string(objectId));
    TShapeOutsideMsoNote& n = *found;
    n.Col = col;
    n.Row = row;
    n.Options = options;
    n.Author = author;
    n.Attached = true;
}

void TEscherDrawing::RemapShape(TShape& shape, const std::unordered_map<int32_t, int32_t>* positions,
                                std::vector<std::string>* warnings, const std::string& where)
{
    // For a group only the children are visited; a picture reference in the group's own properties
    // is left as it is.
    if (shape.IsGroup()) {
        auto& g = static_cast<TShapeGroup&>(shape);
        for (int32_t i = 0; i < g.GetCount(); ++i)
            RemapShape(*g.GetItems(i), positions, warnings, where);
        return;
    }
    const int64_t pib = shape.Properties.GetBlipId();
    if (pib <= 0)
        return; // no picture, or the reference "none"
    // References count from 1 and 0 means none, while the map counts positions from 0. A reference
    // of 3 looks up key 2; if that maps to 0, the shape gets reference 1.
    auto it = positions->find(int32_t(pib - 1));
    if (it == positions->end()) {
        // The absence of a warning list selects the strict mode, in which a lost picture ends the
        // operation. Otherwise the shape stays and only its reference is cleared.
        if (!warnings)
            throw std::runtime_error("Can not find Blip Id #" + std::to_string(pib));
        warnings->push_back(where + ": Can not find Blip Id #" + std::to_string(pib) +
                            "; the picture of shape " + std::to_string(shape.Spid) + " is dropped");
        shape.Properties.SetBlipId(0);
        return;
    }
    shape.Properties.SetBlipId(uint32_t(it->second + 1));
}

namespace {
// How many BSE positions from 0 on keep their place in the store.
size_t UnchangedBelow(const std::unordered_map<int32_t, int32_t>& positionById, size_t limit)
{
    // Stops at the first position that is missing or has moved: with 0 to 0, 1 to 1 and 2 to 5, a
    // limit of 3 gives 2.
    size_t n = 0;
    while (n < limit) {
        auto it = positionById.find(int32_t(n));
        if (it == positionById.end() || it->second != int32_t(n))
            break;
        ++n;
    }
    return n;
}
} // namespace

void TEscherDrawing::RemapBlipIds(const std::unordered_map<int32_t, int32_t>& positionById,
                                  std::vector<std::string>& warnings, const std::string& where)
{
    // FMaxPib is the highest reference met while reading, so positions beyond it concern no shape
    // and need no test. Once a shape was made by NewShape that maximum may be too low, and the
    // tree is walked.
    if (FPibsKnown && BlipIdsUnchanged(UnchangedBelow(positionById, FMaxPib)))
        return;
    RemapShape(*FRoot, &positionById, &warnings, where);
}

void TEscherDrawing::RemapBlipIds(const std::vector<int32_t>& ids)
{
    // Length of the leading run in which each entry equals its own index; only entries after it
    // can move a reference.
    size_t same = 0;
    while (same < ids.size() && ids[same] == int32_t(same))
        ++same;
    if (BlipIdsUnchanged(same))
        return;
    // Turns the list round: ids[i] is an old position and i the new one. The list 2, 0 makes
    // reference 3 into 1 and reference 1 into 2. If an old position is listed twice, the first
    // entry counts, as emplace does not overwrite.
    std::unordered_map<int32_t, int32_t> positions;
    for (size_t i = 0; i < ids.size(); ++i)
        positions.emplace(ids[i], int32_t(i));
    RemapShape(*FRoot, &positions, nullptr, std::string());
}

void TEscherDrawing::Clear()
{
    // The index holds plain pointers into the shapes, so it is emptied before the shapes are
    // freed.
    FNotesById.clear();
    FNotesFar.clear();
    FNotesCount = 0;
    FTextIds.clear();
    // Makes NewTextId collect the ids afresh from whatever the tree holds by then.
    FTextIdsGathered = false;
    FMaxPib = 0;
    FPibsKnown = true;
    FRoot->FreeChildren();
    Solver.reset();
    if (DrawingId != 0 && FGroup)
        FGroup->RemoveDrawing(DrawingId);
    // With the id at 0 the destructor does not deregister the drawing a second time.
    DrawingId = 0;
}

void TEscherDrawing::DeleteShape(uint32_t spid)
{
    // A note shape leaves the note index with its shape.
    for (int32_t i = 0; i < FRoot->GetCount(); ++i) {
        // Must run before the deletion below, because the shape's object id and interface are
        // still needed. Only direct children of the root are searched, like those the index is
        // filled from.
        const TShape& shape = *FRoot->GetItems(i);
        if (shape.Spid != spid)
            continue;
        const uint16_t id = shape.ObjId();
        TShapeOutsideMsoNote** slot = NoteSlot(id, false);
        // The entry is emptied only if it points to this very shape. When two notes share an id,
        // deleting the one that is not in the index leaves the other to be found.
        if (slot && *slot && *slot == shape.Interface.get()) {
            *slot = nullptr;
            --FNotesCount;
        }
        break;
    }
    FRoot->DeleteBySpId(spid);
    if (!FGroup || DrawingId == 0)
        return;
    // A drawing without shapes gives its id back to the group; PrepareNewShape asks for a new one
    // when the next shape is made.
    if (FRoot->GetCount() > 0) {
        FGroup->MarkDrawingChanged(DrawingId);
    } else {
        FGroup->RemoveDrawing(DrawingId);
        DrawingId = 0;
    }
}

// ---------------------------------------------------------------- new shapes

namespace {
// The values are indexes into NewShapeKinds, so a new kind goes to the same position in both
// lists.
enum TNewKind : int {
    nkTextBox, nkBasicShape, nkListBox, nkComboBox, nkAutoFilterComboBox, nkButton, nkNote, nkAutoShape, nkPicture,
    nkRadioButton, nkChart, nkCheckBox
};

// How a property of a new shape gets its value.
enum TNewValue : uint8_t { nvValue, nvTextId, nvPicture, nvString };

// Value counts for plain values and the picture reference only; text ids and strings are supplied
// by NewShape.
struct TNewProperty {
    uint16_t Id;
    uint32_t Value;
    TNewValue Kind = nvValue;
};

// Template for one kind of new shape. Ot, ObjFlags and Extra are used only with Obj set; the kinds
// without it are controls whose object gets its id through its constructor.
struct TNewShapeKind {
    uint32_t Type;
    uint32_t Anchor[4]; // col1, row1, col2, row2
    std::vector<TNewProperty> Properties;
    bool Obj;           // the shape stores OBJ sub-records (an ftCmo, the extras, an ftEnd)
    uint16_t Ot, ObjFlags;
    std::vector<TObjSubRecord> Extra;
};

const std::vector<TNewProperty>& ListBoxProperties()
{
    static const std::vector<TNewProperty> p = {
        {0x007F, 0x01040104}, {0x00BF, 0x00080008}, {0x01C0, 0x08000040}, {0x01FF, 0x00100010}};
    return p;
}

const std::vector<TNewProperty>& RadioButtonProperties()
{
    static const std::vector<TNewProperty> p = {
        {0x007F, 0x01000100}, {0x0080, 0, nvTextId}, {0x0085, 1},          {0x008B, 2},
        {0x00BF, 0x001A0008}, {0x017F, 0x00290029},  {0x0181, 0x08000041}, {0x01BF, 0x00100000},
        {0x01C0, 0x08000040}, {0x01FF, 0x00080000}};
    return p;
}

// The shapes a drawing makes for new items, by TNewKind.
const std::vector<TNewShapeKind>& NewShapeKinds()
{
    // Built once, on first use, and then shared by all drawings; NewShape copies from it and never
    // changes it. The three equal list box rows keep the positions in step with TNewKind.
    static const std::vector<TNewShapeKind> kinds = {
        // text box
        {202, {1, 1, 3, 5},
         {{0x0080, 0, nvTextId}, {0x008B, 2}, {0x00BF, 0x00080008}, {0x0181, 0x08000041}, {0x01C0, 0x08000040}},
         true, 0x06, 0x6011, {}},
        // basic shape (a line)
        {20, {1, 1, 3, 5},
         {{0x00BF, 0x00080008}, {0x0144, 4}, {0x017F, 0x00010000}, {0x01BF, 0x00100000}, {0x01C0, 0x08000040},
          {0x01FF, 0x00100010}},
         true, 0x01, 0x6011, {}},
        // list box; the combo boxes take its shape, one row high
        {201, {3, 1, 5, 5}, ListBoxProperties(), false, 0, 0, {}},
        {201, {3, 1, 5, 5}, ListBoxProperties(), false, 0, 0, {}},
        {201, {3, 1, 5, 5}, ListBoxProperties(), false, 0, 0, {}},
        // button
        {201, {3, 1, 4, 2},
         {{0x007F, 0x01040104}, {0x0080, 0, nvTextId}, {0x0085, 1}, {0x008B, 2}, {0x00BF, 0x001A0008},
          {0x0181, 0x08000043}, {0x0183, 0x08000043}, {0x01BF, 0x00110011}, {0x01C0, 0x08000040},
          {0x03BF, 0x00080008}},
         false, 0, 0, {}},
        // note
        {202, {1, 1, 3, 5},
         {{0x0080, 0, nvTextId}, {0x008B, 2}, {0x00BF, 0x00080008}, {0x0158, 0}, {0x0181, 0x08000050},
          {0x0183, 0x08000050}, {0x0185, 0x100000F4}, {0x01BF, 0x00100010}, {0x01C3, 0x100000F4}, {0x0201, 0},
          {0x0203, 0x100000F4}, {0x023F, 0x00030003}, {0x03BF, 0x00020002}},
         true, 0x19, 0x4011, {{0x0D, std::vector<uint8_t>(22, 0)}}},
        // auto shape (a sun)
        {183, {1, 1, 2, 5}, {{0x00BF, 0x00080008}, {0x0181, 0x08000041}, {0x01C0, 0x08000040}}, true, 0x1E, 0x6011, {}},
        // picture
        {75, {1, 1, 3, 7}, {{0x0104, 0, nvPicture}, {0x0105, 0, nvString}}, true, 0x08, 0x6011,
         {{0x07, {0xFF, 0xFF}}, {0x08, {0, 0}}}},
        // radio button
        {201, {3, 1, 4, 2}, RadioButtonProperties(), false, 0, 0, {}},
        // chart
        {201, {2, 1, 8, 16},
         {{0x007F, 0x01040104}, {0x00BF, 0x00080008}, {0x0181, 0x0800004E}, {0x0183, 0x0800004D},
          {0x01BF, 0x00100010}, {0x01C0, 0x0800004D}, {0x01FF, 0x00100010}, {0x023F, 0x00020000}},
         true, 0x05, 0x6011, {}},
        // check box
        {201, {3, 1, 4, 2}, RadioButtonProperties(), false, 0, 0, {}},
    };
    return kinds;
}

// Descends into groups and also takes the group's own id, so the set covers the whole tree. An id
// of 0 means no text and is left out.
void GatherTextIds(const TShape& shape, std::unordered_set<uint32_t>& ids)
{
    if (const uint32_t id = shape.Properties.GetTextId())
        ids.insert(id);
    if (shape.IsGroup()) {
        const auto& g = static_cast<const TShapeGroup&>(shape);
        for (int32_t i = 0; i < g.GetCount(); ++i)
            GatherTextIds(*g.GetItems(i), ids);
    }
}

uint64_t CountShapes(const TShape& shape)
{
    // Starts at 1 for the shape itself, so a group with two plain children counts as 3.
    uint64_t n = 1;
    if (shape.IsGroup()) {
        const auto& g = static_cast<const TShapeGroup&>(shape);
        for (int32_t i = 0; i < g.GetCount(); ++i)
            n += CountShapes(*g.GetItems(i));
    }
    return n;
}
} // namespace

uint32_t TEscherDrawing::NewTextId()
{
    // The tree is walked only on the first request. After that the set stays complete through the
    // insert below, as each id handed out is added to it.
    if (!FTextIdsGathered) {
        GatherTextIds(*FRoot, FTextIds);
        FTextIdsGathered = true;
    }
    for (;;) {
        const uint32_t id = ::NewTextId();
        // insert reports whether the id was new. One that a shape of this drawing already uses is
        // thrown away and the next is tried.
        if (FTextIds.insert(id).second)
            return id;
    }
}

// Has to run before a shape id is taken: for an empty drawing it sets the counter that new shapes
// are numbered from.
void TEscherDrawing::PrepareNewShape()
{
    FPibsKnown = false; // a shape not read: its picture reference is not in FMaxPib
    if (FRoot->GetCount() > 0) {
        if (FGroup)
            FGroup->MarkDrawingChanged(DrawingId);
        return;
    }
    // An empty drawing gets its id and its first shape id from the group. A drawing that has
    // shapes is already registered and is only marked as changed.
    if (FGroup) {
        uint32_t dgId = 0, first = 0;
        FGroup->AddDrawing(this, dgId, first);
        DrawingId = dgId;
        CurrentShapeId = first;
    } else if (CurrentShapeId == 0) {
        // A drawing outside a workbook numbers its shapes from the first cluster.
        CurrentShapeId = 1024;
    }
    // 0x1 for a group and 0x4 for the patriarch, the bits that reading tests for.
    FRoot->Flags = 0x5;
    // The root takes the first id itself: without a group it becomes 1024, and the counter stands
    // at 1025 for the shapes.
    FRoot->Spid = CurrentShapeId++;
}

// Builds a shape from its row in the table, adds it to the root and returns it. The table access
// is checked, so an unknown kind throws before the drawing has been touched.
TShapeClientAnchor& TEscherDrawing::NewShape(int kind)
{
    const TNewShapeKind& k = NewShapeKinds().at(size_t(kind));
    // Object ids are 16-bit: a new shape takes up to two.
    if (HighestObjectId + 2 > 0xFFFF)
        throw std::runtime_error("The drawing has no object id left for a new shape");
    PrepareNewShape();
    auto shape = std::make_unique<TShapeClientAnchor>();
    shape->ShapeType = k.Type;
    switch (kind) {
    case nkTextBox:
    case nkNote: {
        std::unique_ptr<TShapeOutsideMsoBaseText> t;
        if (kind == nkNote)
            t = std::make_unique<TShapeOutsideMsoNote>(uint16_t(NextObjectId()));
        else
            t = std::make_unique<TShapeOutsideMsoBaseText>(uint16_t(NextObjectId()));
        t->InitText();
        // Only after InitText, as the first run is written to here.
        if (kind == nkNote)
            t->Runs[0].FontIndex = DefaultFontIndex();
        shape->Interface = std::move(t);
        break;
    }
    case nkListBox:
        shape->Interface = std::make_unique<TShapeControlListBox>(uint16_t(NextObjectId()), false);
        break;
    case nkComboBox:
    case nkAutoFilterComboBox: {
        auto c = std::make_unique<TShapeControlComboBox>(uint16_t(NextObjectId()));
        if (kind == nkAutoFilterComboBox)
            c->MakeAutoFilter(true);
        shape->Interface = std::move(c);
        break;
    }
    case nkButton:
    case nkRadioButton:
    case nkCheckBox: {
        std::unique_ptr<TShapeOutsideMsoBaseTextMacro> c;
        const char* text = "Button";
        if (kind == nkButton)
            c = std::make_unique<TShapeControlButton>(uint16_t(NextObjectId()), FNames);
        else if (kind == nkRadioButton)
            c = std::make_unique<TShapeControlRadioButton>(uint16_t(NextObjectId()), FNames), text = "RadioButton";
        else
            c = std::make_unique<TShapeControlCheckBox>(uint16_t(NextObjectId()), FNames), text = "CheckBox";
        c->InitText();
        c->SetText(text);
        shape->Interface = std::move(c);
        break;
    }
    case nkChart:
        shape->Interface = std::make_unique<TShapeOutsideMsoChart>(uint16_t(NextObjectId()), FFonts, FGroup);
        break;
    // Lines, auto shapes and pictures have no object behind them and keep a null Interface, which
    // the code below allows for.
    default:
        break;
    }
    shape->Spid = NextShapeId();
    shape->Flags = 0x0A00;
    shape->Anchor.Col1 = k.Anchor[0];
    shape->Anchor.Row1 = k.Anchor[1];
    shape->Anchor.Col2 = k.Anchor[2];
    shape->Anchor.Row2 = k.Anchor[3];
    // The combo boxes share the list box row of the table, which is four rows high; here 1 to 5
    // becomes 1 to 2.
    if (kind == nkComboBox || kind == nkAutoFilterComboBox)
        shape->Anchor.Row2 = shape->Anchor.Row1 + 1;
    for (const TNewProperty& p : k.Properties) {
        switch (p.Kind) {
        case nvValue: shape->Properties.AddValue(p.Id, p.Value, false); break;
        case nvTextId: shape->Properties.AddValue(p.Id, NewTextId(), false); break;
        // The reference starts at 0, which RemapShape treats as no picture.
        case nvPicture: shape->Properties.AddValue(p.Id, p.Value, true); break;
        case nvString: shape->Properties.AddString(p.Id, "[?\?\?]"); break;
        }
    }
    // Called once the last property is in the table.
    shape->Properties.FixCount();
    if (k.Obj) {
        const uint16_t id = uint16_t(NextObjectId());
        // The same layout that ReadObj takes apart: type, id and flags, low byte first, and zeros
        // up to 18 bytes. For a note the type gives 19 00 and the flags 11 40.
        TObjSubRecord cmo{0x15, std::vector<uint8_t>(18, 0)};
        cmo.Data[0] = uint8_t(k.Ot);
        cmo.Data[1] = uint8_t(k.Ot >> 8);
        cmo.Data[2] = uint8_t(id);
        cmo.Data[3] = uint8_t(id >> 8);
        cmo.Data[4] = uint8_t(k.ObjFlags);
        cmo.Data[5] = uint8_t(k.ObjFlags >> 8);
        shape->ObjRecords.push_back(std::move(cmo));
        for (const TObjSubRecord& r : k.Extra)
            shape->ObjRecords.push_back(r);
        shape->ObjRecords.push_back(TObjSubRecord{});
        // Texts and notes are found and written by the id their OBJ record carries.
        if (shape->Interface && !shape->Interface->OwnsObjData)
            shape->Interface->ObjectId = id;
    }
    TShapeClientAnchor* s = shape.get();
    FRoot->AddChild(std::move(shape));
    // The cast gives null for other objects and for shapes without one. Unlike in reading, a new
    // note takes over an entry that its id may already have.
    if (auto* note = dynamic_cast<TShapeOutsideMsoNote*>(s->Interface.get()))
        SetNoteById(s->ObjId(), note, true);
    return *s;
}

// The shape returned here and by the functions below belongs to the drawing; the reference ends
// when the shape is deleted or the drawing is cleared.
TShapeClientAnchor& TEscherDrawing::NewTextBox() { return NewShape(nkTextBox); }
TShapeClientAnchor& TEscherDrawing::NewBasicShape() { return NewShape(nkBasicShape); }
TShapeClientAnchor& TEscherDrawing::NewListBox() { return NewShape(nkListBox); }
TShapeClientAnchor& TEscherDrawing::NewComboBox() { return NewShape(nkComboBox); }
TShapeClientAnchor& TEscherDrawing::NewAutoFilterComboBox() { return NewShape(nkAutoFilterComboBox); }
TShapeClientAnchor& TEscherDrawing::NewButton() { return NewShape(nkButton); }
TShapeClientAnchor& TEscherDrawing::NewNote() { return NewShape(nkNote); }
TShapeClientAnchor& TEscherDrawing::NewAutoShape() { return NewShape(nkAutoShape); }
TShapeClientAnchor& TEscherDrawing::NewPicture() { return NewShape(nkPicture); }
TShapeClientAnchor& TEscherDrawing::NewRadioButton() { return NewShape(nkRadioButton); }
TShapeClientAnchor& TEscherDrawing::NewChart() { return NewShape(nkChart); }
TShapeClientAnchor& TEscherDrawing::NewCheckBox() { return NewShape(nkCheckBox); }

// ---------------------------------------------------------------- writing

void TEscherDrawing::WriteDrawing(TXLSStream& stream)
{
    if (stream.FileVersion() != xvExcel97)
        throw std::runtime_error("Unhandled excel version");
    // An 8-byte header and 4 bytes for each id. An empty list writes no record at all and so
    // counts 0.
    const uint64_t regroup = RegroupItems.empty() ? 0 : 8 + 4 * uint64_t(RegroupItems.size());
    // One pass over the shapes: each one's size, computed once, and the NOTE
    // records, built before anything is written (an author too long fails
    // first).
    const int32_t n = FRoot->GetCount();
    // Kept because each size is needed twice, for the lengths in the containers, which come first
    // in the stream, and again when the shape is written.
    std::vector<uint64_t> sizes(size_t(n), 0);
    // count starts at 1 for the patriarch, which the loop does not visit.
    uint64_t shapes = 0, count = 1;
    std::vector<uint8_t> notes;
    for (int32_t i = 0; i < n; ++i) {
        const TShape& s = *FRoot->GetItems(i);
        sizes[size_t(i)] = s.GetDataSize();
        shapes += sizes[size_t(i)];
        // The shape count of the drawing: every shape of the tree and the patriarch.
        count += s.IsGroup() ? CountShapes(s) : 1;
        auto* note = dynamic_cast<const TShapeOutsideMsoNote*>(s.Interface.get());
        if (!note)
            continue;
        const std::u16string author = Utf8ToUtf16(note->Author);
        // The 11 fixed bytes are row, column, options, object id and author length at 2 each, and
        // one flag byte. An author of 3 characters makes 17 bytes. Characters outside the basic
        // plane count as two units.
        if (2 * author.size() + 11 > size_t(kBiff8MaxRecordData))
            throw std::runtime_error("The author of a note is longer than a NOTE record holds");
        MSOPut16(notes, 0x001C);
        MSOPut16(notes, uint16_t(2 * author.size() + 11));
        MSOPut16(notes, uint16_t(note->Row));
        MSOPut16(notes, uint16_t(note->Col));
        MSOPut16(notes, note->Options);
        MSOPut16(notes, s.ObjId());
        MSOPut16(notes, uint16_t(author.size()));
        // The flag is 1 when 16-bit units follow; an empty author has no characters and writes 0.
        notes.push_back(author.empty() ? 0 : 1);
        for (char16_t c : author)
            MSOPut16(notes, uint16_t(c));
    }
    const uint64_t solver = Solver ? Solver->GetTotalSize() : 0;
    // 72 is made of 16 for the FDG record, 8 for the group container's header and 48 for the
    // patriarch's shape container, each with its headers.
    const uint64_t total = 72 + regroup + shapes + solver;
    // The sizes are handed on as signed 32-bit numbers, and the count of regroup items goes into
    // the 12-bit instance field of an Escher header.
    if (total > 0x7FFFFFF0u || RegroupItems.size() > 0xFFF || notes.size() > 0x7FFFFFF0u)
        throw std::runtime_error("The drawing is too large to write");

    std::vector<uint8_t> rec;
    MSOPutHeader(rec, 15, 0, uint32_t(total), MSO_DGCONTAINER);
    MSOPutHeader(rec, 0, uint16_t(DrawingId), 8, MSO_FDG);
    MSOPut32(rec, uint32_t(count));
    MSOPut32(rec, CurrentShapeId);
    if (!RegroupItems.empty()) {
        MSOPutHeader(rec, 0, uint16_t(RegroupItems.size()), uint32_t(4 * RegroupItems.size()), MSO_FREGROUPITEMS);
        for (uint32_t v : RegroupItems)
            MSOPut32(rec, v);
    }
    // 48 is the patriarch's shape container with its header: 8 + 40, where the 40 are FSPGR with
    // 24 and FSP with 16. The solver lies outside this group and is counted only in the outermost
    // length.
    MSOPutHeader(rec, 15, 0, uint32_t(48 + shapes), MSO_SPGRCONTAINER);
    MSOPutHeader(rec, 15, 0, 40, MSO_SPCONTAINER);
    MSOPutHeader(rec, 1, 0, 16, MSO_FSPGR);
    for (int32_t v : FRoot->Rect)
        MSOPut32(rec, uint32_t(v));
    MSOPutHeader(rec, 2, uint16_t(FRoot->ShapeType), 8, MSO_FSP);
    MSOPut32(rec, FRoot->Spid);
    MSOPut32(rec, FRoot->Flags);
    // The headers gathered in rec go out with the first shape, the one for which the flag is
    // false. The sizes must be those counted above, or the containers' lengths would not match.
    for (int32_t i = 0; i < n; ++i)
        FRoot->GetItems(i)->WriteSized(stream, rec, i > 0, sizes[size_t(i)]);
    // Without a shape nothing has written the gathered headers yet.
    if (n == 0)
        stream.WriteContinuedRecord(kMsoDrawing, rec.data(), int32_t(rec.size()));
    // The solver gets an MSODRAWING record of its own, which is where ReadMsoDrawing looks for it.
    if (Solver) {
        rec.clear();
        Solver->AppendTo(rec);
        stream.WriteContinuedRecord(kMsoDrawing, rec.data(), int32_t(rec.size()));
    }
    // The NOTE records (headers included) in one write.
    if (!notes.empty())
        stream.WriteRaw(notes.data(), int32_t(notes.size()));
    // Set only at the end, so a write that throws leaves the old count in place.
    ShapeCount = uint32_t(count);
}
