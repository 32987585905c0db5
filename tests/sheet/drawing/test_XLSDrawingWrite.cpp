// The write side of .xls drawing shapes: property tables and kept records as
// bytes, the sizes of empty shapes, records longer than one BIFF record, and
// the corpus drawings read, written to memory and read again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sheet/drawing/escher/UEscherDrawing.h"
#include "sheet/drawing/escher/UEscherShapes.h"
#include "sheet/drawing/escher/UMSORecords.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/XlsTestUtil.h"
#include "XLSDrawingTestSupport.h"

using namespace xlstest;

namespace {

// Copies the stream from its first byte to its full size, whatever the current position, so no
// Seek is needed before a comparison.
std::string StreamBytes(TXLSStream& s)
{
    return std::string(reinterpret_cast<const char*>(s.Data()), size_t(s.Size()));
}

// The declared count in brackets stands beside the entries actually held, so two tables give the
// same text only if both agree. Extra bytes follow their entry after a colon, and an entry without
// extra data adds nothing.
void DumpTable(std::string& out, const char* name, const TOPT& t)
{
    out += std::string(" ") + name + "[" + std::to_string(t.DeclaredCount()) + "]";
    for (int32_t i = 0; i < t.Count(); ++i)
        out += " " + std::to_string(t.GetItems(i).OpId) + "=" + std::to_string(t.GetItems(i).Op) +
               (t.GetExtra(i).empty() ? "" : ":" + Hex(t.GetExtra(i)));
}

// Everything a shape holds that its records carry.
void DumpShape(std::string& out, const std::string& ind, const TShape& s)
{
    // The interface is dumped only as present or absent. A difference inside it does not show
    // here, except through the OBJ records below.
    out += ind + "spid=" + std::to_string(s.Spid) + " type=" + std::to_string(s.ShapeType) +
           " flags=" + std::to_string(s.Flags) + " interface=" + (s.Interface ? "yes" : "no");
    // Plain and group shapes keep their anchors in separate classes, so each of the four is tried
    // by its own cast. The letters "a" and "c" tell a client anchor from a child anchor in the
    // text.
    if (auto* c = dynamic_cast<const TShapeClientAnchor*>(&s)) {
        const TMSOObjCLIENTANCHOR& a = c->Anchor;
        for (uint32_t v : {a.Flags, a.Col1, a.Dx1, a.Row1, a.Dy1, a.Col2, a.Dx2, a.Row2, a.Dy2})
            out += " a" + std::to_string(v);
    }
    if (auto* g = dynamic_cast<const TShapeGroupClientAnchor*>(&s)) {
        const TMSOObjCLIENTANCHOR& a = g->Anchor;
        for (uint32_t v : {a.Flags, a.Col1, a.Dx1, a.Row1, a.Dy1, a.Col2, a.Dx2, a.Row2, a.Dy2})
            out += " a" + std::to_string(v);
    }
    // Child coordinates are signed: the -5 of the nested leaf in the long-shape test must come out
    // as -5, not as a large unsigned number.
    if (auto* c = dynamic_cast<const TShapeChildAnchor*>(&s))
        for (int32_t v : c->Child)
            out += " c" + std::to_string(v);
    if (auto* c = dynamic_cast<const TShapeGroupChildAnchor*>(&s))
        for (int32_t v : c->Child)
            out += " c" + std::to_string(v);
    DumpTable(out, "opt", s.Properties);
    DumpTable(out, "tertiary", s.Tertiary);
    // Other is null for a shape that kept no unknown records. Version, instance, type and length
    // are dumped apart from the data because a container's length can be set while it has no data
    // of its own.
    if (s.Other)
        for (int32_t i = 0; i < s.Other->Count(); ++i)
            out += " rec" + std::to_string(s.Other->GetVersion(i)) + "," + std::to_string(s.Other->GetInstance(i)) +
                   "," + std::to_string(s.Other->GetFBT(i)) + "," + std::to_string(s.Other->GetLength(i)) + ":" +
                   Hex(s.Other->GetData(i));
    for (const TObjSubRecord& r : s.ObjRecords)
        out += " ft" + std::to_string(r.Ft) + ":" + Hex(r.Data);
    out += "\n";
    // A group's members are dumped two spaces deeper than the group, so a member that comes back
    // at another nesting level changes the text even if its own values are right.
    if (auto* g = dynamic_cast<const TShapeGroup*>(&s)) {
        out += ind + " rect";
        for (int32_t v : g->Rect)
            out += " " + std::to_string(v);
        out += "\n";
        for (int32_t i = 0; i < g->GetCount(); ++i)
            DumpShape(out, ind + "  ", *g->GetItems(i));
    }
}

// Lists the root's direct children only; members of groups are reached through their group. The
// pointers are borrowed and hold only while the drawing keeps its shapes.
std::vector<const TShape*> AllShapes(TEscherDrawing& d)
{
    std::vector<const TShape*> v;
    for (int32_t i = 0; i < d.Root().GetCount(); ++i)
        v.push_back(d.Root().GetItems(i));
    return v;
}

// The shapes are passed apart from the drawing so that a subset can be compared: the header values
// come from the drawing, the shape lines from the list. The root group's own id, flags and
// rectangle are not part of the text.
std::string DumpDrawing(TEscherDrawing& d, const std::vector<const TShape*>& shapes)
{
    std::string out = "dg=" + std::to_string(d.DrawingId) + " count=" + std::to_string(d.ShapeCount) +
                      " current=" + std::to_string(d.CurrentShapeId) + " regroup=" + std::to_string(d.RegroupItems.size());
    for (uint32_t v : d.RegroupItems)
        out += " " + std::to_string(v);
    out += "\n";
    for (const TShape* sh : shapes)
        DumpShape(out, "", *sh);
    if (d.Solver)
        for (int32_t i = 0; i < d.Solver->Count(); ++i)
            out += "solver " + std::to_string(d.Solver->GetFBT(i)) + ":" + Hex(d.Solver->GetData(i)) + "\n";
    return out;
}

// Looks through groups at every depth. One member with such an interface makes the whole top-level
// group count, since a group is written as a unit.
bool HasInterface(const TShape& s)
{
    // List, drop-down and scroll-bar controls write their OBJ records.
    if (s.Interface && !dynamic_cast<const TShapeControl*>(s.Interface.get()))
        return true;
    if (auto* g = dynamic_cast<const TShapeGroup*>(&s))
        for (int32_t i = 0; i < g->GetCount(); ++i)
            if (HasInterface(*g->GetItems(i)))
                return true;
    return false;
}

// The drawing's header records (DgContainer, FDG, FRegroupItems, the root
// group's own container) in the first MSODRAWING record, the first shape in
// the same record, every further shape in one of its own, then the solver
// records. The header is what the sheet drawing's own writer is to produce.
void WriteDrawingForTest(TEscherDrawing& d, TXLSStream& s, const std::vector<const TShape*>& list)
{
    // Container headers come before their contents, so every size has to be known before the first
    // byte goes out. The shapes report theirs through GetDataSize, and a group's figure includes
    // its members.
    TShapeGroupClientAnchor& root = d.Root();
    uint64_t shapes = 0;
    for (const TShape* sh : list)
        shapes += sh->GetDataSize();
    const uint64_t rootOwn = 8 + 24 + 16; // SpContainer, FSPGR, FSP
    // This total includes the group container's own 8-byte header, which is why 8 is taken off
    // again when that header is written. With an empty list it is 8 + 48 = 56.
    const uint64_t group = 8 + rootOwn + shapes;
    const uint64_t regroup = d.RegroupItems.empty() ? 0 : 8 + 4 * d.RegroupItems.size();
    const uint64_t solver = d.Solver ? d.Solver->GetTotalSize() : 0;
    std::vector<uint8_t> rec;
    // The 16 is the whole FDG record, 8 bytes of header and 8 of body. With no shapes, regroup
    // items or solver the length is 16 + 56 = 72, and rec ends up holding 80 bytes.
    MSOPutHeader(rec, 15, 0, uint32_t(16 + regroup + group + solver), MSO_DGCONTAINER);
    MSOPutHeader(rec, 0, uint16_t(d.DrawingId), 8, MSO_FDG);
    // Count and current id are copied from the drawing, not worked out from the list, so they read
    // back unchanged even when only some of the shapes are written.
    MSOPut32(rec, d.ShapeCount);
    MSOPut32(rec, d.CurrentShapeId);
    if (!d.RegroupItems.empty()) {
        MSOPutHeader(rec, 0, uint16_t(d.RegroupItems.size()), uint32_t(4 * d.RegroupItems.size()),
                     MSO_FREGROUPITEMS);
        for (uint32_t v : d.RegroupItems)
            MSOPut32(rec, v);
    }
    MSOPutHeader(rec, 15, 0, uint32_t(group - 8), MSO_SPGRCONTAINER);
    MSOPutHeader(rec, 15, 0, uint32_t(rootOwn - 8), MSO_SPCONTAINER);
    MSOPutHeader(rec, 1, 0, 16, MSO_FSPGR);
    for (int32_t v : root.Rect)
        MSOPut32(rec, uint32_t(v));
    MSOPutHeader(rec, 2, uint16_t(root.ShapeType), 8, MSO_FSP);
    MSOPut32(rec, root.Spid);
    MSOPut32(rec, root.Flags);
    // The flag is false for the first shape only, which therefore goes on in rec behind the header
    // bytes; later shapes start a record of their own.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->Write(s, rec, i > 0);
    // With no shape to carry the header bytes out, they are written here; otherwise they would be
    // lost.
    if (list.empty())
        s.WriteContinuedRecord(0x00EC, rec.data(), int32_t(rec.size()));
    // The solver bytes sit in a separate BIFF record, but the drawing container's length above
    // already counts them.
    if (d.Solver) {
        rec.clear();
        d.Solver->AppendTo(rec);
        s.WriteContinuedRecord(0x00EC, rec.data(), int32_t(rec.size()));
    }
}

// Reads into a fresh drawing with no picture store, so what it holds can come only from the
// stream.
std::unique_ptr<TEscherDrawing> ReadBack(TXLSStream& s, TXc12Fonts* fonts)
{
    auto d = std::make_unique<TEscherDrawing>(nullptr, nullptr, fonts);
    ReadDrawingFromStart(s, *d);
    return d;
}

TEST(XLSDrawingWrite, TablesAndKeptRecordsWriteTheirReadLayout)
{
    // The expected bytes show the id flags: AddValue with true turns 0x0104 into 0x4104, and
    // AddString turns 0x0380 into 0xC380 with a byte length as its value. "Ab" takes 6 bytes, two
    // 16-bit characters and a 16-bit zero. Extra data follows after the last entry, and apart from
    // the entry put in front the order is that of adding, not of id.
    TOPT t;
    t.AddValue(0x0080, 7, false);
    t.AddString(0x0380, "Ab");
    t.AddValue(0x0104, 3, true);
    t.AddValue(0x0004, 0, false); // rotation goes in front
    t.FixCount();
    TXLSStream s;
    s.OpenMemory();
    t.WriteTable(s);
    const std::string bytes = StreamBytes(s);
    // Header: count 4, version 3; recLen = 4 * 6 + 6 extra bytes.
    const std::vector<uint8_t> want = {0x43, 0x00, 0x0B, 0xF0, 30, 0, 0, 0,
                                       0x04, 0x00, 0, 0, 0, 0,
                                       0x80, 0x00, 7, 0, 0, 0,
                                       0x80, 0xC3, 6, 0, 0, 0,
                                       0x04, 0x41, 3, 0, 0, 0,
                                       'A', 0, 'b', 0, 0, 0};
    EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin(), bytes.end())), Hex(want));
    EXPECT_EQ(Hex(t.SaveToBuffer(true)), Hex(want));

    // The tertiary table carries its own record type; read back it is equal.
    std::vector<uint8_t> ter;
    t.AppendTable(ter, MSO_TERTIARYFOPT);
    EXPECT_EQ(ter[2] | (ter[3] << 8), MSO_TERTIARYFOPT);
    TOPT back;
    // ReadFromBuffer takes the body without its 8-byte header, so the entry count is passed in
    // from the upper 12 bits of the first word: 0x0043 >> 4 = 4.
    back.ReadFromBuffer(uint32_t(ter.size() - 8), ter.data() + 8, (ter[0] | (ter[1] << 8)) >> 4);
    std::string a, b;
    DumpTable(a, "t", t);
    DumpTable(b, "t", back);
    EXPECT_EQ(a, b);
    TOPT copy;
    t.CopyTo(copy);
    std::string c;
    DumpTable(c, "t", copy);
    EXPECT_EQ(a, c);

    // Kept records: a container writes its header only; copies rebuild headers.
    TMSORecords r;
    const uint8_t body[3] = {1, 2, 3};
    // Version 15 marks a container. Its length of 99 is kept as given although no data comes with
    // it, so the total size is 8 + 8 + 3 = 19 bytes.
    r.AddRecord(TMSOHeader{15, 0, 0xF00D, 99}, nullptr);
    r.AddRecord(TMSOHeader{2, 5, 0xF11E, 3}, body);
    TMSORecords rc;
    r.CopyTo(rc);
    TXLSStream s2;
    s2.OpenMemory();
    rc.WriteRecords(s2);
    EXPECT_EQ(s2.Size(), int64_t(r.GetTotalSize()));
    const std::string rb = StreamBytes(s2);
    // The first word packs instance and version: 5 << 4 | 2 = 0x52, stored low byte first as 5200.
    // The container's 99 appears as 63000000.
    EXPECT_EQ(Hex(std::vector<uint8_t>(rb.begin(), rb.end())),
              "0f000df063000000" "52001ef103000000010203");
}

TEST(XLSDrawingWrite, EmptyShapesHaveTheirFixedSizes)
{
    TShapeClientAnchor client;
    TShapeChildAnchor child;
    // The two differ by 2 because a client anchor record takes 26 bytes and a child anchor record
    // 24.
    EXPECT_EQ(client.GetDataSize(), 66u);
    EXPECT_EQ(child.GetDataSize(), 64u);
    TShapeGroupClientAnchor group(nullptr);
    // This comes to 98, the figure the nested-group test uses again for its outer group.
    EXPECT_EQ(group.GetHeaderSize(), 66u + 58u - 26u);
    group.AddChild(std::make_unique<TShapeChildAnchor>());
    EXPECT_EQ(group.GetDataSize(), group.GetHeaderSize() + 64u);
    // A tertiary table with entries counts; an empty one does not.
    client.Tertiary.AddValue(0x0100, 1, false);
    // 8 bytes for the table's header and 6 for its single entry, 80 in all.
    EXPECT_EQ(client.GetDataSize(), 66u + 8u + 6u);
    // Flags: false clears what true set.
    client.SetFlipH(true);
    client.SetFlipV(true);
    client.SetFlipH(false);
    EXPECT_FALSE(client.GetFlipH());
    EXPECT_TRUE(client.GetFlipV());
    EXPECT_THROW(group.DeleteAt(5), std::exception);
}

TEST(XLSDrawingWrite, AnchorsNeedBiff8)
{
    TMSOObjCLIENTANCHOR a;
    a.Col1 = 3;
    a.Dy2 = 255;
    TXLSStream s;
    EXPECT_THROW(a.Write(s), std::runtime_error); // not opened: no BIFF8 version
    s.OpenMemory();
    a.Write(s);
    // An 8-byte header and nine 16-bit fields.
    ASSERT_EQ(s.Size(), 26);
    s.Seek(0, 0);
    // Read expects the stream to stand behind the header, so the header has to be consumed first.
    EXPECT_EQ(MSOReadHeader(s).RecType, MSO_CLIENTANCHOR);
    TMSOObjCLIENTANCHOR b;
    b.Read(s);
    EXPECT_EQ(b.Col1, 3u);
    EXPECT_EQ(b.Dy2, 255u);
}

// A shape longer than one BIFF record (a 20,000-byte name) and a tertiary
// table: CONTINUE records carry the rest, and both tables read back; nested
// groups read back with their members.
TEST(XLSDrawingWrite, LongShapesGoOnInContinueRecords)
{
    TEscherDrawing d(nullptr, nullptr, nullptr);
    d.DrawingId = 1;
    d.ShapeCount = 3;
    d.CurrentShapeId = 1027;
    d.Root().Spid = 1024;
    d.Root().Flags = 0x5;
    auto pic = std::make_unique<TShapeClientAnchor>();
    pic->Spid = 1025;
    pic->ShapeType = 75;
    pic->Flags = 0xA00;
    pic->Properties.AddValue(0x0104, 1, true);
    // With its closing zero the name takes 20,002 bytes, enough to push the first drawing record
    // past two full BIFF records of 8224 bytes.
    pic->Properties.AddString(0x0380, std::string(10000, 'n'));
    pic->Properties.FixCount();
    pic->Tertiary.AddValue(0x0300, 42, false);
    pic->Tertiary.FixCount();
    pic->Anchor.Col1 = 1;
    pic->Anchor.Row2 = 9;
    pic->ObjRecords = {{0x15, {8, 0, 1, 0, 0x11, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {0, {}}};
    auto second = std::make_unique<TShapeClientAnchor>();
    second->Spid = 1026;
    second->ShapeType = 1;
    // The sub-records are copied from pic here and for each shape below, so pic may be moved into
    // the root only after the last copy.
    second->ObjRecords = pic->ObjRecords;
    // A group holding a nested group with a child-anchored shape.
    auto group = std::make_unique<TShapeGroupClientAnchor>(&d);
    group->Spid = 1027;
    group->Flags = 0x201;
    group->Rect[2] = 500;
    group->Anchor.Col2 = 4;
    group->ObjRecords = pic->ObjRecords;
    auto inner = std::make_unique<TShapeGroupChildAnchor>(&d);
    inner->Spid = 1028;
    inner->Flags = 0x203;
    inner->Child[3] = 77;
    inner->ObjRecords = pic->ObjRecords;
    auto leaf = std::make_unique<TShapeChildAnchor>();
    leaf->Spid = 1029;
    leaf->ShapeType = 3;
    leaf->Flags = 0xA02;
    leaf->Child[0] = -5;
    leaf->Properties.AddValue(0x0181, 0x08000040, false);
    leaf->Properties.FixCount();
    leaf->ObjRecords = pic->ObjRecords;
    inner->AddChild(std::move(leaf));
    group->AddChild(std::move(inner));
    // Measured before the group is moved into the root, because the pointer is empty afterwards.
    // The last 6 bytes are the leaf's one property entry; the sum is 264.
    EXPECT_EQ(group->GetDataSize(), 98u + 96u + 64u + 6u); // two group headers, the leaf
    d.Root().AddChild(std::move(pic));
    d.Root().AddChild(std::move(second));
    d.Root().AddChild(std::move(group));

    TXLSStream s;
    s.OpenMemory();
    WriteDrawingForTest(d, s, AllShapes(d));
    // Every record length stays within a BIFF record.
    int continues = 0;
    // Walks the BIFF records by their 4-byte headers, id then length.
    for (int64_t at = 0; at + 4 <= s.Size();) {
        const uint8_t* p = s.Data() + at;
        const int len = p[2] | (p[3] << 8);
        EXPECT_LE(len, 8224);
        continues += (p[0] | (p[1] << 8)) == 0x003C;
        at += 4 + len;
    }
    // Both come from the long name: the first record and its two continuations hold up to 24,672
    // bytes, while the other shapes fit in one record each.
    EXPECT_EQ(continues, 2);
    auto back = ReadBack(s, nullptr);
    EXPECT_EQ(DumpDrawing(*back, AllShapes(*back)), DumpDrawing(d, AllShapes(d)));
}

TEST(XLSDrawingWrite, CorpusDrawingsReadBackAsWritten)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    RegisterXLSDrawings();
    int drawings = 0, written = 0, shapes = 0, groups = 0, tertiary = 0, other = 0, solvers = 0;
    for (const TCorpusFile& f : CorpusFiles("xls-BIFF8")) {
        // Load is given no password below, so protected workbooks are left out.
        if (!f.Password.empty())
            continue;
        TLoadedXls loaded;
        TXLSDrawingLayer* layer = nullptr;
        try {
            layer = loaded.Load(f.Path);
        } catch (const std::exception&) {
            continue; // files the reader refuses are the reader's tests' business
        }
        if (!layer)
            continue;
        for (int32_t sheet = 0; sheet < 256; ++sheet) {
            TXLSSheetDrawing* sd = layer->SheetDrawing(sheet);
            if (!sd || !sd->Drawing)
                continue;
            ++drawings;
            TEscherDrawing& d = *sd->Drawing;
            SCOPED_TRACE(f.Rel + " sheet " + std::to_string(sheet));
            // Every kind of shape writes, through its interface where it
            // has one: the whole drawing writes without error. The
            // shapes without any interface are written alone here.
            std::vector<const TShape*> plain;
            // Filtering works on top-level shapes, so a group is kept or left out whole. The list
            // may end up empty, and the drawing is then still written with its header alone.
            for (const TShape* sh : AllShapes(d))
                if (!HasInterface(*sh))
                    plain.push_back(sh);
            {
                TXLSStream all;
                all.OpenMemory();
                EXPECT_NO_THROW(WriteDrawingForTest(d, all, AllShapes(d)));
            }
            TXLSStream s;
            s.OpenMemory();
            WriteDrawingForTest(d, s, plain);
            std::unique_ptr<TEscherDrawing> back;
            try {
                back = ReadBack(s, nullptr);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            // The original is dumped with the same subset that was written, the copy with
            // everything it holds, so an extra or a missing shape shows up as a difference.
            EXPECT_EQ(DumpDrawing(*back, AllShapes(*back)), DumpDrawing(d, plain));
            ++written;
            for (const TShape* sh : plain) {
                ++shapes;
                groups += sh->IsGroup();
                tertiary += sh->Tertiary.Count() > 0;
                other += sh->Other != nullptr;
            }
            solvers += d.Solver != nullptr;
        }
    }
    std::printf("drawings %d, written and read back %d; top-level shapes %d (groups %d, with a tertiary table %d, "
                "with kept records %d); solver records %d\n",
                drawings, written, shapes, groups, tertiary, other, solvers);
    // A drawing that failed to read back was skipped before being counted, so it shows here as
    // well.
    EXPECT_EQ(written, drawings);
    // Makes sure the corpus really took a group through the round trip; without one, the
    // comparisons above would pass without testing nesting.
    EXPECT_GT(groups, 0);
}

} // namespace
