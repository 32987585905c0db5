#include "sheet/drawing/escher/UEscherDrawing.h"

#include <stdexcept>

#include "sheet/drawing/escher/UEscherGroup.h"

namespace {
constexpr uint16_t kMsoDrawing = 0x00EC, kContinue = 0x003C, kImData = 0x007F, kObj = 0x005D;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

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
    if (int64_t(length) > s.Size() - s.GetPosition())
        throw std::runtime_error("A record runs past the end of the stream");
    s.Seek(length, 1);
}

// A fixed-size body at the head of a drawing record; the rest is stepped over.
void ReadHead(TXLSStream& s, const TMSOHeader& r, void* into, size_t need, const char* what)
{
    if (r.Length < need)
        throw std::runtime_error(std::string(what) + " record of " + std::to_string(r.Length) + " bytes is too short");
    MSOReadExact(s, into, need, what);
    MSOSkip(s, r.Length - need, what);
}

bool NextIsClientTextbox(TXLSStream& s)
{
    const int64_t pos = s.GetPosition();
    if (s.Size() - pos < 10)
        return false;
    uint8_t b[10];
    const bool ok = s.ReadPlain(b, 10) == 10;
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
    FRoot.reset();
    if (DrawingId != 0 && FGroup) {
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
    if (!FWarnings || FWarned > kMaxDrawingWarnings)
        return;
    ++FWarned;
    FWarnings->push_back(WarnPrefix + (FWarned > kMaxDrawingWarnings
                                           ? std::string("further warnings of this drawing are not listed")
                                           : text));
}

void TEscherDrawing::ReadMsoDrawing(TXLSStream& stream)
{
    const TMSOHeader h = MSOReadHeader(stream);
    if (h.RecType != MSO_DGCONTAINER)
        throw std::runtime_error("Expected record missing: DGCONTAINER");
    HighestObjectId = 0;
    FShapeCounter = 0;
    try {
        const int64_t g = ReadDrawingHeader(stream);
        ReadShapes(stream, *FRoot, g, 0);
        // The solver container stands in an MSODRAWING record of its own.
        if (AtRecordEnd(stream) && stream.PeekRecordId() == kMsoDrawing) {
            TXLSRecordHeader bh;
            stream.ReadHeader(bh);
            Arm(stream);
            Solver = std::make_unique<TMSORecords>();
            int64_t left = bh.Length;
            while (left >= 8) {
                const TMSOHeader r = MSOReadHeader(stream);
                left -= 8;
                if (r.Version == 15) {
                    Solver->AddRecord(r, nullptr);
                    continue;
                }
                if (r.Length > MSOStreamLeft(stream))
                    throw std::runtime_error("A solver record of " + std::to_string(r.Length) +
                                             " bytes runs past the end of the stream");
                std::vector<uint8_t> body(r.Length);
                MSOReadExact(stream, body.data(), r.Length, "a solver record");
                Solver->AddRecord(r, body.data());
                left -= int64_t(r.Length);
            }
            if (left > 0)
                MSOSkip(stream, uint64_t(left), "the solver records");
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("Error on reading shape #" + std::to_string(FShapeCounter) + "\r" + e.what());
    }
}

int64_t TEscherDrawing::ReadDrawingHeader(TXLSStream& stream)
{
    TMSOHeader h = MSOReadHeader(stream);
    if (h.RecType != MSO_FDG)
        throw std::runtime_error("Expected record missing: DG");
    uint8_t b[16];
    ReadHead(stream, h, b, 8, "FDG");
    ShapeCount = Le32(b);
    CurrentShapeId = Le32(b + 4);
    DrawingId = h.Instance;
    if (FGroup)
        FGroup->RegisterDrawing(this, DrawingId, ShapeCount);
    h = MSOReadHeader(stream);
    if (h.RecType == MSO_FREGROUPITEMS) {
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
    g -= int64_t(h.Length) + 8;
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
    if (!(FRoot->Flags & 0x4))
        throw std::runtime_error("SP is not root");
    // Anything else in the patriarch's own container is stepped over.
    if (own > 0)
        MSOSkip(stream, uint64_t(own), "the patriarch's shape container");
    return g;
}

void TEscherDrawing::NextMsoDrawing(TXLSStream& stream)
{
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
        while (stream.PeekRecordId() == kContinue || stream.PeekRecordId() == kImData) {
            stream.ReadHeader(h);
            SkipBiffBody(stream, h.Length);
        }
        // The IMDATA family has no CONTINUE mode of its own.
        if (stream.ContinueReadActive())
            stream.EndContinueRead();
    }
}

void TEscherDrawing::ReadShapes(TXLSStream& stream, TShapeGroup& group, int64_t remaining, int level)
{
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
        if (isGroup) {
            h = MSOReadHeader(stream);
            groupLen -= int64_t(h.Length) + 8;
            if (groupLen < 0)
                throw std::runtime_error("A group's shape container is longer than the group");
        }
        remaining -= int64_t(h.Length) + 8;
        if (h.RecType != MSO_SPCONTAINER)
            throw std::runtime_error("Expected record missing: SPCONTAINER");
        int64_t len = h.Length;
        std::unique_ptr<TShape> shape;
        int32_t rect[4] = {0, 0, 0, 0};
        bool entered = false;
        while (len > 0) {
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
                if (shape)
                    throw std::runtime_error("Two FSP records in one shape container");
                ReadHead(stream, r, b, 8, "FSP");
                const uint32_t flags = Le32(b + 4);
                if (flags & 0x1) {
                    std::unique_ptr<TShapeGroup> g;
                    if (flags & 0x2)
                        g = std::make_unique<TShapeGroupChildAnchor>(this);
                    else
                        g = std::make_unique<TShapeGroupClientAnchor>(this);
                    for (int i = 0; i < 4; ++i)
                        g->Rect[i] = rect[i];
                    shape = std::move(g);
                } else if (flags & 0x2) {
                    shape = std::make_unique<TShapeChildAnchor>();
                } else {
                    shape = std::make_unique<TShapeClientAnchor>();
                }
                shape->Spid = Le32(b);
                shape->Flags = flags;
                shape->ShapeType = r.Instance;
                break;
            }
            case MSO_FOPT:
            case MSO_TERTIARYFOPT:
                if (!shape)
                    throw std::runtime_error("Property table before the shape's FSP record");
                (r.RecType == MSO_FOPT ? shape->Properties : shape->Tertiary).ReadTable(stream, r.Length, r.Instance);
                break;
            case MSO_CHILDANCHOR: {
                int32_t* into = nullptr;
                if (auto* c = dynamic_cast<TShapeChildAnchor*>(shape.get()))
                    into = c->Child;
                else if (auto* gc = dynamic_cast<TShapeGroupChildAnchor*>(shape.get()))
                    into = gc->Child;
                if (!into)
                    throw std::runtime_error("CHILDANCHOR when shape not is ChildAnchor");
                ReadHead(stream, r, b, 16, "ChildAnchor");
                for (int i = 0; i < 4; ++i)
                    into[i] = int32_t(Le32(b + 4 * i));
                break;
            }
            case MSO_CLIENTANCHOR: {
                TMSOObjCLIENTANCHOR* into = nullptr;
                if (auto* c = dynamic_cast<TShapeClientAnchor*>(shape.get()))
                    into = &c->Anchor;
                else if (auto* gc = dynamic_cast<TShapeGroupClientAnchor*>(shape.get()))
                    into = &gc->Anchor;
                if (!into)
                    throw std::runtime_error("CLIENTANCHOR when shape not is ClientAnchor");
                if (r.Length < 18)
                    throw std::runtime_error("ClientAnchor record of " + std::to_string(r.Length) + " bytes is too short");
                into->Read(stream);
                MSOSkip(stream, r.Length - 18u, "ClientAnchor");
                break;
            }
            case MSO_CLIENTDATA:
                if (r.Length != 0)
                    throw std::runtime_error("Size of CLIENTDATA > 0");
                if (!shape)
                    throw std::runtime_error("CLIENTDATA before the shape's FSP record");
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
                if (r.Length > MSOStreamLeft(stream))
                    throw std::runtime_error("A drawing record of " + std::to_string(r.Length) +
                                             " bytes runs past the end of the stream");
                std::vector<uint8_t> body(r.Length);
                MSOReadExact(stream, body.data(), r.Length, "a shape record");
                TMSOHeader kept = r;
                kept.Version = r.Version == 15 ? 0 : r.Version; // kept whole, children in its body
                shape->Other->AddRecord(kept, body.data());
                break;
            }
            }
            len -= int64_t(r.Length) + 8;
        }
        if (len != 0)
            throw std::runtime_error("Error while reading Shape. Length <> 0");
        if (!shape)
            throw std::runtime_error("Shape container without an FSP record");
        TShape* s = shape.get();
        group.AddChild(std::move(shape));
        if (&group == FRoot.get())
            if (auto* note = dynamic_cast<TShapeOutsideMsoNote*>(s->Interface.get()))
                FNotesById.emplace(s->ObjId(), note);
        if (OnShapeRead)
            OnShapeRead(*this, *s);
        if (remaining > 0 && !entered)
            NextMsoDrawing(stream);
        if (isGroup) {
            remaining -= groupLen + 8;
            ReadShapes(stream, static_cast<TShapeGroup&>(*s), groupLen, level + 1);
            if (remaining > 0)
                NextMsoDrawing(stream);
        }
    }
    if (remaining != 0)
        throw std::runtime_error("Error while reading Shape. Group Length <> 0");
}

void TEscherDrawing::ReadObj(TXLSStream& stream, TShape& shape)
{
    TXLSRecordHeader h;
    if (stream.ReadHeaderInContinue(h) < 4 || h.Id != kObj)
        throw std::runtime_error("Expected record missing: OBJ");
    if (int64_t(h.Length) > stream.Size() - stream.GetPosition())
        throw std::runtime_error("The OBJ record runs past the end of the stream");
    std::vector<uint8_t> body(h.Length);
    if (h.Length && stream.ReadRecordData(body.data(), h.Length) != h.Length)
        throw std::runtime_error("The OBJ record is truncated");
    shape.ObjRecords.clear();
    uint16_t ot = 0;
    size_t at = 0;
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
            if (ot == 0x12 || ot == 0x14)
                shape.ObjRecords.push_back(TObjSubRecord{});
            break;
        }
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
        if (sub.Ft == 0x15 && sub.Data.size() >= 4) {
            ot = Le16(sub.Data.data());
            const uint16_t id = Le16(sub.Data.data() + 2);
            if (id > HighestObjectId)
                HighestObjectId = id;
        }
        shape.ObjRecords.push_back(std::move(sub));
    }
}

bool TEscherDrawing::MakeInterface(TXLSStream& stream, TShape& shape)
{
    const uint16_t ot = shape.ObjType();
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
        shape.Interface = std::make_unique<TShapeOutsideMsoNote>(0);
        break;
    default:
        // A text without a text id still has its TXO when the file holds one.
        if (hasText || NextIsClientTextbox(stream))
            shape.Interface = std::make_unique<TShapeOutsideMsoBaseText>(0);
        break;
    }
    if (!shape.Interface)
        return false;
    if (takesObj && shape.Interface->ParseObjData(shape.ObjRecords, *this))
        shape.ObjRecords.clear();
    // Notes and controls keep their object id; notes are found by it.
    if (!takesObj)
        shape.Interface->ObjectId = shape.ObjId();
    shape.Interface->Read(stream, *this);
    auto* text = dynamic_cast<TShapeOutsideMsoBaseText*>(shape.Interface.get());
    return text && text->ReadClientTextbox;
}

void TEscherDrawing::AttachNote(int32_t col, int32_t row, const std::string& author, uint16_t objectId,
                                uint16_t options)
{
    auto it = FNotesById.find(objectId);
    if (it == FNotesById.end())
        throw std::runtime_error("Can not find shape for note #" + std::to_string(objectId));
    TShapeOutsideMsoNote& n = *it->second;
    n.Col = col;
    n.Row = row;
    n.Options = options;
    n.Author = author;
    n.Attached = true;
}

void TEscherDrawing::RemapShape(TShape& shape, const std::unordered_map<int32_t, int32_t>* positions,
                                std::vector<std::string>* warnings, const std::string& where)
{
    if (shape.IsGroup()) {
        auto& g = static_cast<TShapeGroup&>(shape);
        for (int32_t i = 0; i < g.GetCount(); ++i)
            RemapShape(*g.GetItems(i), positions, warnings, where);
        return;
    }
    const int64_t pib = shape.Properties.GetBlipId();
    if (pib <= 0)
        return; // no picture, or the reference "none"
    auto it = positions->find(int32_t(pib - 1));
    if (it == positions->end()) {
        if (!warnings)
            throw std::runtime_error("Can not find Blip Id #" + std::to_string(pib));
        warnings->push_back(where + ": Can not find Blip Id #" + std::to_string(pib) +
                            "; the picture of shape " + std::to_string(shape.Spid) + " is dropped");
        shape.Properties.SetBlipId(0);
        return;
    }
    shape.Properties.SetBlipId(uint32_t(it->second + 1));
}

void TEscherDrawing::RemapBlipIds(const std::unordered_map<int32_t, int32_t>& positionById,
                                  std::vector<std::string>& warnings, const std::string& where)
{
    RemapShape(*FRoot, &positionById, &warnings, where);
}

void TEscherDrawing::RemapBlipIds(const std::vector<int32_t>& ids)
{
    std::unordered_map<int32_t, int32_t> positions;
    for (size_t i = 0; i < ids.size(); ++i)
        positions.emplace(ids[i], int32_t(i));
    RemapShape(*FRoot, &positions, nullptr, std::string());
}

void TEscherDrawing::Clear()
{
    FNotesById.clear();
    FRoot->FreeChildren();
    Solver.reset();
    if (DrawingId != 0 && FGroup)
        FGroup->RemoveDrawing(DrawingId);
    DrawingId = 0;
}

void TEscherDrawing::DeleteShape(uint32_t spid)
{
    // A note shape leaves the note index with its shape.
    for (int32_t i = 0; i < FRoot->GetCount(); ++i) {
        const TShape& shape = *FRoot->GetItems(i);
        if (shape.Spid != spid)
            continue;
        auto it = FNotesById.find(shape.ObjId());
        if (it != FNotesById.end() && it->second == shape.Interface.get())
            FNotesById.erase(it);
        break;
    }
    FRoot->DeleteBySpId(spid);
    if (!FGroup || DrawingId == 0)
        return;
    if (FRoot->GetCount() > 0) {
        FGroup->MarkDrawingChanged(DrawingId);
    } else {
        FGroup->RemoveDrawing(DrawingId);
        DrawingId = 0;
    }
}
