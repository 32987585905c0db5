// Sheet drawings written whole (texts, notes and their NOTE records
// included) and read back; new shapes, the item setters and their edge
// cases; pictures loaded from files and inserted into an xls-backed
// workbook.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/UEncoding.h"
#include "sheet/drawing/escher/UDrawingObjects.h"
#include "sheet/drawing/escher/UEscherDrawing.h"
#include "sheet/drawing/escher/UEscherGroup.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xls/XlsTestUtil.h"
#include "XLSDrawingTestSupport.h"

using namespace xlstest;

namespace {

void DumpTable(std::string& out, const char* name, const TOPT& t)
{
    out += std::string(" ") + name + "[" + std::to_string(t.DeclaredCount()) + "]";
    for (int32_t i = 0; i < t.Count(); ++i)
        out += " " + std::to_string(t.GetItems(i).OpId) + "=" + std::to_string(t.GetItems(i).Op) +
               (t.GetExtra(i).empty() ? "" : ":" + Hex(t.GetExtra(i)));
}

void DumpAnchor(std::string& out, const TMSOObjCLIENTANCHOR& a)
{
    for (uint32_t v : {a.Flags, a.Col1, a.Dx1, a.Row1, a.Dy1, a.Col2, a.Dx2, a.Row2, a.Dy2})
        out += " a" + std::to_string(v);
}

// Everything a shape and its text or note interface hold that the records carry.
void DumpShape(std::string& out, const std::string& ind, const TShape& s)
{
    out += ind + "spid=" + std::to_string(s.Spid) + " type=" + std::to_string(s.ShapeType) +
           " flags=" + std::to_string(s.Flags);
    if (auto* c = dynamic_cast<const TShapeClientAnchor*>(&s))
        DumpAnchor(out, c->Anchor);
    if (auto* g = dynamic_cast<const TShapeGroupClientAnchor*>(&s))
        DumpAnchor(out, g->Anchor);
    if (auto* c = dynamic_cast<const TShapeChildAnchor*>(&s))
        for (int32_t v : c->Child)
            out += " c" + std::to_string(v);
    if (auto* c = dynamic_cast<const TShapeGroupChildAnchor*>(&s))
        for (int32_t v : c->Child)
            out += " c" + std::to_string(v);
    DumpTable(out, "opt", s.Properties);
    DumpTable(out, "tertiary", s.Tertiary);
    if (s.Other)
        for (int32_t i = 0; i < s.Other->Count(); ++i)
            out += " rec" + std::to_string(s.Other->GetFBT(i)) + ":" + Hex(s.Other->GetData(i));
    for (const TObjSubRecord& r : s.ObjRecords)
        out += " ft" + std::to_string(r.Ft) + ":" + Hex(r.Data);
    if (auto* t = dynamic_cast<const TShapeOutsideMsoBaseText*>(s.Interface.get())) {
        // The TXO body without its text and run lengths, which the writer
        // takes from the text and the runs.
        std::vector<uint8_t> txo = t->Txo;
        if (txo.size() >= 18) {
            txo.resize(18u + (txo[16] | (txo[17] << 8)));
            txo[10] = txo[11] = txo[12] = txo[13] = 0;
        }
        out += " txo=" + Hex(txo) + " text=" + t->Text + " runs";
        for (size_t i = 0; i < t->Runs.size(); ++i)
            out += " " + std::to_string(i + 1 == t->Runs.size() ? -1 : t->Runs[i].CharIndex) + "/" +
                   std::to_string(t->Runs[i].FontIndex) + "/" + std::to_string(t->Runs[i].Reserved);
        if (auto* n = dynamic_cast<const TShapeOutsideMsoNote*>(t))
            out += " note " + std::to_string(n->Col) + "," + std::to_string(n->Row) + "," +
                   std::to_string(n->Options) + "," + n->Author;
    } else if (s.Interface) {
        out += " interface";
    }
    out += "\n";
    if (auto* g = dynamic_cast<const TShapeGroup*>(&s)) {
        out += ind + " rect";
        for (int32_t v : g->Rect)
            out += " " + std::to_string(v);
        out += "\n";
        for (int32_t i = 0; i < g->GetCount(); ++i)
            DumpShape(out, ind + "  ", *g->GetItems(i));
    }
}

std::string DumpDrawing(TEscherDrawing& d)
{
    std::string out = "dg=" + std::to_string(d.DrawingId) + " count=" + std::to_string(d.ShapeCount) +
                      " current=" + std::to_string(d.CurrentShapeId) + " root=" + std::to_string(d.Root().Spid) +
                      "," + std::to_string(d.Root().Flags) + " regroup=" + std::to_string(d.RegroupItems.size());
    for (uint32_t v : d.RegroupItems)
        out += " " + std::to_string(v);
    out += "\n";
    for (int32_t i = 0; i < d.Root().GetCount(); ++i)
        DumpShape(out, "", *d.Root().GetItems(i));
    if (d.Solver)
        for (int32_t i = 0; i < d.Solver->Count(); ++i)
            out += "solver " + std::to_string(d.Solver->GetFBT(i)) + ":" + Hex(d.Solver->GetData(i)) + "\n";
    return out;
}

// Reads a drawing written by WriteDrawing, then its NOTE records.
std::unique_ptr<TEscherDrawing> ReadBack(TXLSStream& s)
{
    auto d = std::make_unique<TEscherDrawing>(nullptr, nullptr, nullptr);
    ReadDrawingFromStart(s, *d);
    TXLSRecordHeader h;
    while (s.GetPosition() + 4 <= s.Size()) {
        s.ReadHeader(h);
        std::vector<uint8_t> b(h.Length);
        if (h.Length)
            s.ReadRecordData(b.data(), h.Length);
        if (h.Id != 0x001C) {
            ADD_FAILURE() << "record " << h.Id << " after the drawing";
            continue;
        }
        auto w = [&](size_t at) { return uint16_t(b.at(at) | (b.at(at + 1) << 8)); };
        const uint16_t len = w(8);
        std::string author;
        if (len > 0) {
            EXPECT_EQ(b.at(10), 1);
            for (size_t i = 0; i < len; ++i)
                AppendUtf8(author, w(11 + 2 * i));
        }
        EXPECT_EQ(b.size(), 11u + 2u * len);
        d->AttachNote(w(2), w(0), author, w(6), w(4));
    }
    return d;
}

std::string Written(TEscherDrawing& d)
{
    TXLSStream s;
    s.OpenMemory();
    d.WriteDrawing(s);
    return std::string(reinterpret_cast<const char*>(s.Data()), size_t(s.Size()));
}

bool IsControlOrChart(const TShape& s)
{
    return s.Interface && (!dynamic_cast<const TShapeOutsideMsoBaseText*>(s.Interface.get()) ||
                           dynamic_cast<const TShapeOutsideMsoBaseTextMacro*>(s.Interface.get()));
}

struct TLoaded {
    TXLSErrorManager Errors;
    TXc12Manager Book{&Errors};
    std::unique_ptr<TBIFF5> Xls;
    TXLSDrawingLayer* Layer = nullptr;
};

std::unique_ptr<TLoaded> Load(const std::string& path)
{
    RegisterXLSDrawings();
    auto l = std::make_unique<TLoaded>();
    l->Book.Clear();
    l->Book.BeginLoad();
    l->Xls = std::make_unique<TBIFF5>(&l->Book);
    l->Xls->SetFilename(path);
    l->Xls->LoadFromStream(nullptr);
    l->Layer = dynamic_cast<TXLSDrawingLayer*>(l->Xls->Drawings());
    return l;
}

// The records of the sheet's drawing in the file: from its first MSODRAWING
// record through its last NOTE record, as they stand.
std::string OriginalDrawingRecords(const std::string& path, int32_t sheet)
{
    TXLSStream s;
    s.OpenFile(path);
    const uint8_t* p = s.Data();
    const int64_t size = s.Size();
    int32_t substream = -2, depth = 0;
    int64_t first = -1, last = -1;
    for (int64_t at = 0; at + 4 <= size;) {
        const uint16_t id = uint16_t(p[at] | (p[at + 1] << 8));
        const int64_t len = p[at + 2] | (p[at + 3] << 8);
        if (id == 0x0809 && depth++ == 0)
            ++substream;
        if (id == 0x000A)
            --depth;
        if (substream == sheet && depth == 1) {
            if (id == 0x00EC && first < 0)
                first = at;
            if (first >= 0 && (id == 0x00EC || id == 0x005D || id == 0x01B6 || id == 0x003C || id == 0x001C))
                last = at + 4 + len;
        }
        at += 4 + len;
    }
    if (first < 0)
        return {};
    return std::string(reinterpret_cast<const char*>(p + first), size_t(last - first));
}

// Every BIFF8 drawing of the corpus and the fixtures, written whole with
// its texts and notes and read back, dumps as it was read; form controls
// and charts are taken out of the drawing first when they can not be
// written yet.
TEST(XLSDrawingWriteObjects, DrawingsWithTextsAndNotesReadBackAsWritten)
{
    std::vector<std::string> files = {Fixture("drawing/drawing97.xls"), Fixture("drawing/base.xls")};
    if (HaveCorpus())
        for (const TCorpusFile& f : CorpusFiles("xls-BIFF8"))
            if (f.Password.empty())
                files.push_back(f.Path);
    int drawings = 0, whole = 0, texts = 0, notes = 0, reduced = 0;
    for (const std::string& path : files) {
        std::unique_ptr<TLoaded> l;
        try {
            l = Load(path);
        } catch (const std::exception&) {
            continue; // files the reader refuses are the reader's tests' business
        }
        if (!l->Layer)
            continue;
        for (int32_t sheet = 0; sheet < 256; ++sheet) {
            TXLSSheetDrawing* sd = l->Layer->SheetDrawing(sheet);
            if (!sd)
                continue;
            SCOPED_TRACE(path + " sheet " + std::to_string(sheet));
            ++drawings;
            TEscherDrawing& d = *sd->Drawing;
            std::string bytes;
            try {
                bytes = Written(d);
                ++whole;
            } catch (const std::exception& e) {
                // Only a control's or a chart's writer may be missing.
                bool other = false;
                for (int32_t i = 0; i < d.Root().GetCount(); ++i)
                    other = other || IsControlOrChart(*d.Root().GetItems(i));
                ASSERT_TRUE(other) << e.what();
                EXPECT_NE(std::string(e.what()).find("not supported"), std::string::npos) << e.what();
                sd->Charts->Clear();
                sd->Controls->Forget();
                for (int32_t i = d.Root().GetCount() - 1; i >= 0; --i)
                    if (IsControlOrChart(*d.Root().GetItems(i)))
                        d.Root().DeleteAt(i);
                ++reduced;
                if (d.Root().GetCount() == 0)
                    continue;
                bytes = Written(d);
            }
            for (int32_t i = 0; i < d.Root().GetCount(); ++i) {
                const TShapeOutsideMso* in = d.Root().GetItems(i)->Interface.get();
                notes += dynamic_cast<const TShapeOutsideMsoNote*>(in) != nullptr;
                texts += dynamic_cast<const TShapeOutsideMsoBaseText*>(in) != nullptr;
            }
            TXLSStream s;
            s.OpenMemory();
            s.Write(bytes.data(), int32_t(bytes.size()));
            std::unique_ptr<TEscherDrawing> back;
            try {
                back = ReadBack(s);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            EXPECT_EQ(DumpDrawing(*back), DumpDrawing(d));
        }
    }
    std::printf("drawings %d: written whole %d, without their controls or charts %d; texts %d (notes %d)\n", drawings,
                whole, reduced, texts, notes);
    EXPECT_GT(notes, 0);
    EXPECT_GT(texts, notes);
}

struct TRec {
    uint16_t Id;
    std::string Body;
};

std::vector<TRec> Records(const std::string& bytes)
{
    std::vector<TRec> v;
    for (size_t at = 0; at + 4 <= bytes.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        const size_t len = p[2] | (p[3] << 8);
        v.push_back({uint16_t(p[0] | (p[1] << 8)), bytes.substr(at + 4, len)});
        at += 4 + len;
    }
    return v;
}

// A string part as 8-bit or UTF-16 characters (option byte first).
std::string Chars(const std::string& b)
{
    std::string out;
    if (b.empty())
        return out;
    const bool wide = (b[0] & 1) != 0;
    for (size_t i = 1; i + (wide ? 1 : 0) < b.size(); i += wide ? 2 : 1)
        AppendUtf8(out, wide ? char32_t(uint8_t(b[i]) | (uint8_t(b[i + 1]) << 8)) : char32_t(uint8_t(b[i])));
    return out;
}

// The drawings of the LibreOffice fixtures write the records the files hold.
// The one difference: the files store texts and notes' authors in 8-bit
// characters where they fit, the writer always in UTF-16.
TEST(XLSDrawingWriteObjects, LibreOfficeDrawingsWriteTheirOwnRecords)
{
    int compared = 0;
    for (const char* name : {"drawing97.xls", "base.xls"}) {
        const std::string path = Fixture(std::string("drawing/") + name);
        auto l = Load(path);
        ASSERT_TRUE(l->Layer);
        for (int32_t sheet = 0; sheet < l->Xls->Sheets().Count(); ++sheet) {
            TXLSSheetDrawing* sd = l->Layer->SheetDrawing(sheet);
            if (!sd)
                continue;
            SCOPED_TRACE(std::string(name) + " sheet " + std::to_string(sheet));
            std::string written;
            try {
                written = Written(*sd->Drawing);
            } catch (const std::exception& e) {
                // A form control's or a chart's writer is missing.
                EXPECT_NE(std::string(e.what()).find("not supported"), std::string::npos) << e.what();
                continue;
            }
            const std::vector<TRec> original = Records(OriginalDrawingRecords(path, sheet));
            const std::vector<TRec> ours = Records(written);
            ASSERT_EQ(ours.size(), original.size());
            ++compared;
            for (size_t i = 0; i < ours.size(); ++i) {
                SCOPED_TRACE("record " + std::to_string(i));
                ASSERT_EQ(ours[i].Id, original[i].Id);
                const std::string& a = ours[i].Body;
                const std::string& b = original[i].Body;
                if (a == b)
                    continue;
                if (ours[i].Id == 0x003C) {
                    EXPECT_EQ(Chars(a), Chars(b));
                } else {
                    ASSERT_EQ(ours[i].Id, 0x001C);
                    EXPECT_EQ(a.substr(0, 10), b.substr(0, 10)); // cell, options, object id, author length
                    EXPECT_EQ(Chars(a.substr(10)), Chars(b.substr(10, 1 + b.size() - 12))); // without the pad byte
                }
            }
        }
    }
    EXPECT_GE(compared, 2);
}

// ---------------------------------------------------------------- new shapes and items

std::filesystem::path TempDir()
{
    return std::filesystem::temp_directory_path() / ("sl2_drawwrite_" + std::to_string(::getpid()));
}

// Removes the test's picture files when the test ends.
struct TTempFiles {
    ~TTempFiles()
    {
        std::error_code ec;
        std::filesystem::remove_all(TempDir(), ec);
    }
};

std::string TempFile(const std::string& name, const std::string& bytes)
{
    const auto dir = TempDir();
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(XLSDrawingWriteObjects, FirstNewShapeRegistersTheDrawing)
{
    TMSOPictures group;
    TEscherDrawing d(&group, nullptr, nullptr);
    TDrawingObjects objects(&d);
    TDrwText* t = objects.Texts.Add();
    EXPECT_EQ(t->GetDisplayName(), "Text 0");
    EXPECT_EQ(t->GetName(), "Text 0");
    ASSERT_EQ(group.Clusters().Count(), 1);
    EXPECT_EQ(group.Clusters().GetItems(0).DgId, 1u);
    EXPECT_TRUE(group.Clusters().GetItems(0).New);
    EXPECT_EQ(group.Clusters().CspSaved, 1u);
    EXPECT_EQ(group.Clusters().CdgSaved, 1u);
    std::string defaults;
    DumpTable(defaults, "defaults", group.DefaultProperties());
    EXPECT_EQ(defaults, " defaults[3] 191=524296 385=134217793 448=134217792");
    EXPECT_EQ(group.SplitMenuColors, (std::vector<uint32_t>{0x0800000D, 0x0800000C, 0x08000017, 0x100000F7}));
    EXPECT_EQ(d.DrawingId, 1u);
    EXPECT_EQ(d.Root().Spid, 1024u);
    EXPECT_EQ(d.Root().Flags, 5u);
    EXPECT_EQ(t->GetSpId(), 1025u);
    // The text box's interface and its OBJ record have the next two object ids.
    EXPECT_EQ(t->Shape()->ObjId(), 2);
    EXPECT_NE(t->Shape()->Properties.GetTextId(), 0u);
    // The second shape keeps the cluster; a second drawing gets the next.
    objects.Notes.Add();
    EXPECT_EQ(group.Clusters().Count(), 1);
    TEscherDrawing other(&group, nullptr, nullptr);
    other.NewPicture();
    EXPECT_EQ(other.DrawingId, 2u);
    EXPECT_EQ(other.Root().Spid, 2048u);
    // Text ids differ from one another.
    std::vector<uint32_t> ids;
    for (int i = 0; i < 200; ++i)
        ids.push_back(d.NewTextBox().Properties.GetTextId());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST(XLSDrawingWriteObjects, ItemSettersAndTheirEdges)
{
    TMSOPictures group;
    TEscherDrawing d(&group, nullptr, nullptr);
    TDrawingObjects objects(&d);
    TDrwText& t = *objects.Texts.Add();
    const TMSOObjCLIENTANCHOR& a = t.Shape()->Anchor;
    struct TOffset {
        void (TDrwAnchor::*Set)(double);
        double Value;
        const uint32_t TMSOObjCLIENTANCHOR::*Field;
        uint32_t Want;
    };
    const TOffset offsets[] = {
        {&TDrwAnchor::SetCol1Offset, 1.5, &TMSOObjCLIENTANCHOR::Dx1, 1024},
        {&TDrwAnchor::SetCol1Offset, -0.2, &TMSOObjCLIENTANCHOR::Dx1, 0},
        {&TDrwAnchor::SetRow1Offset, 0.5, &TMSOObjCLIENTANCHOR::Dy1, 128},
        {&TDrwAnchor::SetCol2Offset, 2.5 / 1024, &TMSOObjCLIENTANCHOR::Dx2, 2}, // halves to even
        {&TDrwAnchor::SetCol2Offset, 3.5 / 1024, &TMSOObjCLIENTANCHOR::Dx2, 4},
        {&TDrwAnchor::SetRow2Offset, 0.5 / 256, &TMSOObjCLIENTANCHOR::Dy2, 0},
        {&TDrwAnchor::SetRow2Offset, std::nan(""), &TMSOObjCLIENTANCHOR::Dy2, 0},
    };
    for (const TOffset& o : offsets) {
        (t.*o.Set)(o.Value);
        EXPECT_EQ(a.*o.Field, o.Want) << o.Value;
    }
    EXPECT_EQ(Message([&] { t.SetCol2(65536); }), "Cell position 65536 is out of range (0 to 65535)");
    t.SetRow2(9);
    EXPECT_EQ(t.GetRow2(), 9);
    t.SetFlipHorizontal(true);
    t.SetFlipHorizontal(false);
    EXPECT_FALSE(t.GetFlipHorizontal());

    // Texts: 32767 UTF-16 characters kept, a surrogate pair not split.
    t.SetText(std::string(32768, 'x'));
    EXPECT_EQ(t.GetText().size(), 32767u);
    t.SetText(std::string(32766, 'x') + "\xF0\x9F\x98\x80");
    EXPECT_EQ(t.GetText().size(), 32766u);
    TDrwText bare(&d, &d.NewAutoShape(), "Text 9"); // a text box read without a text id has no interface
    EXPECT_EQ(Message([&] { bare.SetText("x"); }).find("holds no text") != std::string::npos, true);
    // Margins: a missing property reads -1 EMU and is not written.
    EXPECT_DOUBLE_EQ(t.GetMarginLeft(), -1 / 360000.0);
    t.SetMarginLeft(2);
    EXPECT_DOUBLE_EQ(t.GetMarginLeft(), -1 / 360000.0);
    t.Shape()->Properties.AddValue(0x0081, 0, false);
    t.SetMarginLeft(0.25);
    EXPECT_EQ(t.Shape()->Properties.GetValueById(0x0081), 90000u);
    // Name: the item's own until the shape has a name property.
    t.SetName("Mine");
    EXPECT_EQ(t.GetName(), "Mine");
    EXPECT_EQ(t.Shape()->Properties.IndexOfId(0x0380), -1);

    // Notes take no macro; text boxes need the workbook's names for one.
    TDrwNote& n = *objects.Notes.Add();
    EXPECT_EQ(Message([&] { n.SetMacro("M"); }), "Notes can not have macros assigned");
    n.SetAlwaysVisible(true);
    EXPECT_EQ(n.Note().Options, 2);
    const std::vector<TObjSubRecord> before = t.Shape()->ObjRecords;
    EXPECT_NE(Message([&] { t.SetMacro("M"); }).find("defined names"), std::string::npos);
    EXPECT_EQ(t.Shape()->ObjRecords.size(), before.size());
    std::vector<std::string> names;
    d.AddMacroName = [&](const std::string& name) {
        names.push_back(name);
        return uint16_t(names.size() + 4);
    };
    t.SetMacro("Macro1");
    ASSERT_EQ(t.Shape()->ObjRecords.size(), before.size() + 1);
    EXPECT_EQ(t.Shape()->ObjRecords[1].Ft, 4);
    EXPECT_EQ(Hex(t.Shape()->ObjRecords[1].Data), "0700000000003900000500000000");
    EXPECT_EQ(t.Shape()->ObjRecords.back().Ft, 0);
    EXPECT_EQ(t.Shape()->Properties.GetValueById(0x03BF), 0x00080008u);
    t.SetMacro("Macro2"); // replaces the formula
    EXPECT_EQ(t.Shape()->ObjRecords.size(), before.size() + 1);
    EXPECT_EQ(Hex(t.Shape()->ObjRecords[1].Data), "0700000000003900000600000000");

    // Basic and auto shapes.
    TDrwBasic& b = *objects.Basics.Add();
    EXPECT_EQ(b.GetShapeType(), bstLine);
    b.SetShapeType(bstArrow);
    EXPECT_EQ(b.GetShapeType(), bstArrow);
    b.SetShapeType(bstEllipse);
    EXPECT_EQ(b.Shape()->ShapeType, 3u);
    EXPECT_EQ(b.Shape()->ObjType(), 3);
    EXPECT_EQ(b.Shape()->Properties.DeclaredCount(), 4u);
    TDrwAutoShape& s = *objects.AutoShapes.Add();
    s.SetShapeType(astQuadArrowCallout);
    EXPECT_EQ(s.Shape()->ShapeType, 83u);
    s.SetFillColor(0x0800000A);
    EXPECT_EQ(s.GetFillColor(), 0x0800000Au);
}

// OBJ sub-record data kept inside the record or on the heap reads, copies,
// moves and is replaced alike across the boundary between the two.
TEST(XLSDrawingWriteObjects, SubRecordDataInlineOrOnTheHeap)
{
    auto bytes = [](size_t n, uint8_t seed) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = uint8_t(seed + i);
        return v;
    };
    const size_t sizes[] = {0, 2, 18, 22, TObjBytes::kInline, TObjBytes::kInline + 1, 8300};
    for (size_t a : sizes)
        for (size_t b : sizes) {
            SCOPED_TRACE(std::to_string(a) + " then " + std::to_string(b));
            const std::vector<uint8_t> va = bytes(a, 1), vb = bytes(b, 7);
            TObjSubRecord r{0x15, va};
            EXPECT_EQ(std::vector<uint8_t>(r.Data), va);
            EXPECT_EQ(r.Data.size(), a);
            TObjSubRecord copy = r;
            r.Data.assign(vb.begin(), vb.end()); // replaced in place or moved to the heap
            EXPECT_EQ(std::vector<uint8_t>(r.Data), vb);
            EXPECT_EQ(std::vector<uint8_t>(copy.Data), va);
            TObjSubRecord moved = std::move(copy);
            EXPECT_EQ(std::vector<uint8_t>(moved.Data), va);
            EXPECT_TRUE(copy.Data.empty());
            moved = r; // copy over
            EXPECT_TRUE(moved.Data == r.Data);
            r.Data = TObjBytes(va);
            moved = std::move(r); // move over
            EXPECT_EQ(std::vector<uint8_t>(moved.Data), va);
            std::vector<TObjSubRecord> grown;
            for (int k = 0; k < 9; ++k) // the vector moves its records as it grows
                grown.push_back(TObjSubRecord{uint16_t(k), bytes(k % 2 ? a : b, uint8_t(k))});
            for (int k = 0; k < 9; ++k)
                EXPECT_EQ(std::vector<uint8_t>(grown[size_t(k)].Data), bytes(k % 2 ? a : b, uint8_t(k)));
        }
}

TEST(XLSDrawingWriteObjects, PicturesOfTheStore)
{
    TTempFiles cleanup;
    TMSOPictures group;
    TEscherDrawing d(&group, nullptr, nullptr);
    TDrawingObjects objects(&d);
    TDrwPicture& p = *objects.Pictures.Add();
    EXPECT_EQ(p.GetPictureId(), 0);
    EXPECT_EQ(p.GetPictureName(), "[???]");
    EXPECT_EQ(p.Shape()->Anchor.Flags, 2u); // not resized with the cells
    // Without stored pictures only the reference is set.
    p.SetPictureId(3);
    EXPECT_EQ(p.GetPictureId(), 3);

    const std::string png = TempFile("Bild-\xC3\x84.png", "\x89PNG....");
    const std::string jpg = TempFile("photo.JPEG", "\xFF\xD8\xFF\xE0....\xFF\xD9");
    group.AddPicture()->LoadFromFile(png);
    group.AddPicture()->LoadFromFile(jpg);
    EXPECT_EQ(group.GetMSOPicture(0)->Type, msoblipPNG);
    EXPECT_EQ(group.GetMSOPicture(1)->Type, msoblipJPEG);
    p.SetPictureId(2);
    EXPECT_EQ(p.GetPictureName(), "photo.JPEG");
    p.SetPictureId(0);
    EXPECT_EQ(p.GetPictureName(), "");
    EXPECT_EQ(Message([&] { p.SetPictureId(3); }), "Picture Id out of range.");
    EXPECT_EQ(Message([&] { p.SetPictureId(-1); }), "Picture Id out of range.");
    EXPECT_EQ(p.GetPictureId(), 0);
    // Names match whatever their case; the id is the store position.
    group.GetMSOPicture(0)->Id = 0; // as read from a file: the BSE position
    const std::string upper = (std::filesystem::path(png).parent_path() / "BILD-\xC3\xA4.PNG").string();
    p.SetPictureName(upper);
    EXPECT_EQ(p.GetPictureId(), 1);
    EXPECT_EQ(p.GetPictureName(), "Bild-\xC3\x84.png");
    EXPECT_EQ(Message([&] { p.SetPictureName("none.png"); }), "Can not find picture: none.png");
}

TEST(XLSDrawingWriteObjects, PictureFilesAndTheirEdges)
{
    TTempFiles cleanup;
    struct TType {
        const char* Name;
        int Want; // -1: raises
        const char* Error;
    };
    const TType types[] = {
        {"a.wmf", 3, ""}, {"a.EMF", 2, ""}, {"a.pict", 4, ""}, {"a.jpg", 5, ""}, {"a.Jpeg", 5, ""},
        {"a.png", 6, ""}, {"a.bmp", 7, ""}, {"x.gif", -1, "Unknown picture type GIF"},
        {"dir.v2/none", -1, "Unknown picture type "},
    };
    for (const TType& t : types) {
        if (t.Want >= 0)
            EXPECT_EQ(PictureTypeFromExtension(t.Name), t.Want) << t.Name;
        else
            EXPECT_EQ(Message([&] { PictureTypeFromExtension(t.Name); }), t.Error) << t.Name;
    }

    TMSOPictures group;
    std::string placeable(22, '\0');
    placeable[0] = char(0xD7), placeable[1] = char(0xCD), placeable[2] = char(0xC6), placeable[3] = char(0x9A);
    const std::string body = std::string("\x01\x00\x09\x00\x00\x03", 6) + "rest";
    struct TFile {
        std::string Name, Bytes;
        size_t Size;       // kept bytes; 0: raises
        const char* Error;
    };
    const TFile files[] = {
        {"placeable.wmf", placeable + body, body.size(), ""},
        {"plain.wmf", body, body.size(), ""},
        {"small.BMP", std::string(32767, 'b'), 32767 - 14, ""},
        {"large.bmp", std::string(32768, 'b'), 0, "Bitmap (BMP) pictures can be max 32767 bytes in size"},
        {"x.gif", "GIF89a", 0, "Unknown picture type GIF"},
        {"PLAIN.WMF", body, 0, "A picture with this name already exists."},
    };
    for (const TFile& f : files) {
        // The duplicate differs from plain.wmf only in case.
        const std::string path = TempFile(f.Name == "PLAIN.WMF" ? "plain.wmf" : f.Name, f.Bytes);
        std::string name = path;
        if (f.Name == "PLAIN.WMF")
            name.replace(name.size() - 9, 9, "PLAIN.WMF");
        TMSOPicture* p = group.AddPicture();
        const std::string error = Message([&] { p->LoadFromFile(name); });
        if (f.Size) {
            EXPECT_EQ(error, "(no error)") << f.Name;
            EXPECT_EQ(p->GetData().size(), f.Size) << f.Name;
        } else {
            EXPECT_EQ(error, f.Error) << f.Name;
            group.RemovePicture(p);
        }
    }
    EXPECT_EQ(group.Count(), 3);
    EXPECT_EQ(group.GetMSOPicture(0)->GetData(), body);
}

size_t ObjRecordsMacroIndex(const TShape& s)
{
    for (size_t i = 0; i < s.ObjRecords.size(); ++i)
        if (s.ObjRecords[i].Ft == 0x04)
            return i;
    return s.ObjRecords.size();
}

// A note drawing of an xls workbook gets a PNG, a sheet without a drawing a
// JPEG; written and read back, the new shapes refer to the stored pictures.
TEST(XLSDrawingWriteObjects, InsertBIFFPictureIntoAnXlsWorkbook)
{
    TTempFiles cleanup;
    auto l = Load(Fixture("drawing/drawing97.xls"));
    ASSERT_TRUE(l->Layer);
    TMSOPictures& group = l->Layer->Group();
    const int32_t stored = group.Count();
    // Every sheet of the fixture has a drawing: a new sheet has none.
    l->Xls->Sheets().Add();
    const int32_t bare = l->Xls->Sheets().Count() - 1;
    ASSERT_FALSE(l->Layer->SheetDrawing(bare));
    std::ifstream in(Fixture("drawing/pixel.png"), std::ios::binary);
    const std::string png = TempFile("pixel.png", std::string(std::istreambuf_iterator<char>(in), {}));
    const std::string jpg = TempFile("dot.jpg", "\xFF\xD8\xFF\xE0jpeg\xFF\xD9");

    TBIFFPictureAnchor at;
    at.FileName = png;
    at.Col1 = 2, at.Col1Offset = 0.25, at.Row1 = 3, at.Row1Offset = 0.5, at.Col2 = 4, at.Row2 = 8;
    EXPECT_FALSE(InsertBIFFPicture(nullptr, at, 1, 0.5, 0.25));
    ASSERT_TRUE(InsertBIFFPicture(l->Xls.get(), at, 1, 0.5, 0.25));
    TDrwPicture* p1 = l->Layer->LastInsertedPicture();
    at.FileName = jpg;
    ASSERT_TRUE(InsertBIFFPicture(l->Xls.get(), at, bare, 0, 1));
    TDrwPicture* p2 = l->Layer->LastInsertedPicture();
    ASSERT_EQ(group.Count(), stored + 2);
    EXPECT_EQ(group.GetMSOPicture(stored)->Type, msoblipPNG);
    EXPECT_EQ(group.GetMSOPicture(stored + 1)->Type, msoblipJPEG);
    EXPECT_EQ(p1->GetPictureId(), stored + 1);
    EXPECT_EQ(p2->GetPictureId(), stored + 2);
    EXPECT_EQ(p1->GetPictureName(), "pixel.png");
    const TMSOObjCLIENTANCHOR& a = p1->Shape()->Anchor;
    EXPECT_EQ(std::vector<uint32_t>({a.Flags, a.Col1, a.Dx1, a.Row1, a.Dy1, a.Col2, a.Dx2, a.Row2, a.Dy2}),
              std::vector<uint32_t>({2, 2, 256, 3, 128, 4, 512, 8, 64}));
    EXPECT_EQ(l->Layer->SheetDrawing(bare)->Objects->Pictures.Count(), 1);

    // A macro becomes a defined name of the workbook, marked a procedure.
    TInternalNames& names = l->Xls->Formulas().InternalNames();
    const int32_t count = names.Count();
    p2->SetMacro("OnClick");
    ASSERT_EQ(names.Count(), count + 1);
    EXPECT_EQ(names.GetItems(count)->GetName(), "OnClick");
    EXPECT_EQ(names.GetItems(count)->Options & 8, 8);
    const std::vector<uint8_t>& macro = p2->Shape()->ObjRecords.at(ObjRecordsMacroIndex(*p2->Shape())).Data;
    EXPECT_EQ(macro[9] | (macro[10] << 8), count + 1);

    // A failing insertion leaves store and drawings as they were.
    at.FileName = TempFile("x.gif", "GIF");
    EXPECT_EQ(Message([&] { InsertBIFFPicture(l->Xls.get(), at, 1, 0, 0); }), "Unknown picture type GIF");
    at.FileName = png;
    EXPECT_EQ(Message([&] { InsertBIFFPicture(l->Xls.get(), at, 1, 0, 0); }),
              "A picture with this name already exists.");
    EXPECT_EQ(group.Count(), stored + 2);
    EXPECT_EQ(l->Layer->SheetDrawing(1)->Objects->Pictures.Count(), 1);

    for (int32_t sheet : {1, bare}) {
        SCOPED_TRACE("sheet " + std::to_string(sheet));
        TEscherDrawing& d = *l->Layer->SheetDrawing(sheet)->Drawing;
        TXLSStream s;
        s.OpenMemory();
        d.WriteDrawing(s);
        auto back = ReadBack(s);
        EXPECT_EQ(DumpDrawing(*back), DumpDrawing(d));
        const TShape& last = *back->Root().GetItems(back->Root().GetCount() - 1);
        EXPECT_EQ(last.ShapeType, 75u);
        EXPECT_EQ(int64_t(last.Properties.GetBlipId()), sheet == 1 ? stored + 1 : stored + 2);
    }
}

// Writing refuses what its records can not hold and leaves the drawing as
// it was; a long UTF-16 text goes on in a second CONTINUE record.
TEST(XLSDrawingWriteObjects, TextWritingEdges)
{
    TEscherDrawing d(nullptr, nullptr, nullptr);
    TDrawingObjects objects(&d);
    TDrwText& t = *objects.Texts.Add();
    auto& text = static_cast<TShapeOutsideMsoBaseText&>(*t.Shape()->Interface);
    text.SetText(std::string(4112, 'y'));
    TXLSStream s;
    s.OpenMemory();
    d.WriteDrawing(s);
    std::vector<size_t> parts;
    for (const TRec& r : Records(std::string(reinterpret_cast<const char*>(s.Data()), size_t(s.Size()))))
        if (r.Id == 0x003C)
            parts.push_back(r.Body.size());
    EXPECT_EQ(parts, (std::vector<size_t>{1 + 2 * 4111, 1 + 2 * 1, 16}));
    EXPECT_EQ(ReadBack(s)->Root().GetCount(), 1);
    // More runs than one record holds go on in a second one.
    text.Runs.assign(1100, TRecTXORUN{});
    for (size_t i = 0; i < text.Runs.size(); ++i)
        text.Runs[i].CharIndex = uint16_t(i), text.Runs[i].FontIndex = uint16_t(i % 7);
    TXLSStream s1;
    s1.OpenMemory();
    d.WriteDrawing(s1);
    auto runs = ReadBack(s1);
    EXPECT_EQ(DumpDrawing(*runs), DumpDrawing(d));

    text.SetText(std::string(65536, 'z'));
    const uint32_t count = d.ShapeCount;
    TXLSStream s2;
    s2.OpenMemory();
    EXPECT_NE(Message([&] { d.WriteDrawing(s2); }).find("65535"), std::string::npos);
    EXPECT_EQ(d.ShapeCount, count);
    TXLSStream none; // not opened: no BIFF8 version
    EXPECT_EQ(Message([&] { d.WriteDrawing(none); }), "Unhandled excel version");

    // Copies: a text box gets a text id of its own, a chart no text.
    TShapeClientAnchor copy;
    t.Shape()->AssignTo(copy, &d);
    EXPECT_EQ(static_cast<TShapeOutsideMsoBaseText&>(*copy.Interface).Text, text.Text);
    EXPECT_NE(copy.Properties.GetTextId(), t.Shape()->Properties.GetTextId());
    EXPECT_EQ(copy.Spid, 0u);
    TDrwNote& n = *objects.Notes.Add();
    n.SetAuthor("Ann");
    n.SetCellRow(4);
    TShapeClientAnchor noteCopy;
    n.Shape()->AssignTo(noteCopy, &d);
    auto* copied = dynamic_cast<TShapeOutsideMsoNote*>(noteCopy.Interface.get());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->Author, "Ann");
    EXPECT_EQ(copied->Row, 4);
    TShapeOutsideMsoChart chart(0, nullptr, nullptr);
    EXPECT_EQ(Message([&] { chart.AssignTo(text); }), "Wrong type of shape in Assign");
    // A chart copies its record tree through memory: the copy writes the same bytes.
    TShapeOutsideMsoChart chartCopy(0, nullptr, nullptr);
    chart.Root()->AddDefaults(0);
    chart.AssignTo(chartCopy);
    TXLSStream c1, c2;
    c1.OpenMemory();
    c2.OpenMemory();
    chart.Write(c1);
    chartCopy.Write(c2);
    EXPECT_GT(c1.Size(), 0);
    EXPECT_EQ(Hex(c2.Data(), size_t(c2.Size())), Hex(c1.Data(), size_t(c1.Size())));
    TShapeGroupClientAnchor g(&d), into(&d);
    g.AddChild(std::make_unique<TShapeClientAnchor>());
    EXPECT_EQ(Message([&] { g.AssignTo(into); }), "ClientAnchor in ShapeGroup");
    EXPECT_EQ(into.GetCount(), 0);

    // The drawing's shape count holds every shape of the tree and the
    // patriarch: a group and its two members count three.
    text.SetText("short");
    auto group = std::make_unique<TShapeGroupClientAnchor>(&d);
    group->Flags = 0x201;
    for (int i = 0; i < 2; ++i) {
        auto child = std::make_unique<TShapeChildAnchor>();
        child->Flags = 0xA02;
        group->AddChild(std::move(child));
    }
    d.Root().AddChild(std::move(group));
    TXLSStream s3;
    s3.OpenMemory();
    d.WriteDrawing(s3);
    EXPECT_EQ(d.ShapeCount, 1u + 2u + 3u);
    EXPECT_EQ(ReadBack(s3)->ShapeCount, 6u);
}

// ---------------------------------------------------------------- golden bytes

// New shapes of the given kinds on an empty drawing of an empty workbook,
// written; a chart's substream (BOF to EOF) shows as "|chart|". The peer
// builds the same from the published tables of new shapes.
struct TNewShapes {
    std::string Ours, Peer;
};

TNewShapes NewShapes(const std::vector<std::string>& kinds)
{
    TMSOPictures group;
    TEscherDrawing d(&group, nullptr, nullptr);
    std::string args;
    for (const std::string& k : kinds) {
        TShapeClientAnchor* s = nullptr;
        if (k == "textbox") s = &d.NewTextBox();
        if (k == "basic") s = &d.NewBasicShape();
        if (k == "listbox") s = &d.NewListBox();
        if (k == "combobox") s = &d.NewComboBox();
        if (k == "autofilter") s = &d.NewAutoFilterComboBox();
        if (k == "button") s = &d.NewButton();
        if (k == "note") s = &d.NewNote();
        if (k == "autoshape") s = &d.NewAutoShape();
        if (k == "picture") s = &d.NewPicture();
        if (k == "radio") s = &d.NewRadioButton();
        if (k == "chart") {
            // A new chart's record tree is empty until it gets its defaults.
            s = &d.NewChart();
            static_cast<TShapeOutsideMsoChart&>(*s->Interface).Root()->AddDefaults(0);
        }
        if (k == "checkbox") s = &d.NewCheckBox();
        args += " " + k + (s->Properties.GetTextId() ? ":" + std::to_string(s->Properties.GetTextId()) : "");
    }
    TXLSStream st;
    st.OpenMemory();
    d.WriteDrawing(st);
    TNewShapes r;
    const std::string bytes(reinterpret_cast<const char*>(st.Data()), size_t(st.Size()));
    int depth = 0;
    for (const TRec& rec : Records(bytes)) {
        if (rec.Id == 0x0809 && depth++ == 0)
            r.Ours += "|chart|";
        if (depth == 0)
            r.Ours += Hex(reinterpret_cast<const uint8_t*>(&rec.Id), 2) +
                      Hex(std::vector<uint8_t>{uint8_t(rec.Body.size()), uint8_t(rec.Body.size() >> 8)}) +
                      Hex(reinterpret_cast<const uint8_t*>(rec.Body.data()), rec.Body.size());
        if (rec.Id == 0x000A)
            --depth;
    }
    const TRun peer = Sh("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/drawing/xls_drawing_peer.py newshapes" + args);
    EXPECT_EQ(peer.Code, 0);
    r.Peer = peer.Out.substr(0, peer.Out.find('\n'));
    // Read back, the drawing dumps as made.
    auto back = ReadBack(st);
    EXPECT_EQ(DumpDrawing(*back), DumpDrawing(d));
    return r;
}

TEST(XLSDrawingWriteObjects, NewShapesEqualThePeersBytes)
{
    const TNewShapes r = NewShapes({"textbox", "basic", "note", "autoshape", "picture", "note", "textbox"});
    EXPECT_EQ(r.Ours, r.Peer);
}

// The form controls write their OBJ records themselves.
TEST(XLSDrawingWriteObjects, NewControlShapesEqualThePeersBytes)
{
    const TNewShapes r = NewShapes({"listbox", "combobox", "autofilter", "button", "note", "radio", "checkbox",
                                    "textbox", "button"});
    EXPECT_EQ(r.Ours, r.Peer);
    // A new button's OBJ record: ftCmo and ftEnd, 26 bytes.
    EXPECT_NE(r.Ours.find("5d001a00150012000700"), std::string::npos);
}

// All twelve kinds of new shapes; the chart writes its substream itself.
TEST(XLSDrawingWriteObjects, TwelveNewShapesEqualThePeersBytes)
{
    const std::vector<std::string> kinds = {"textbox", "basic",     "listbox", "combobox", "autofilter", "button",
                                            "note",    "autoshape", "picture", "radio",    "chart",      "checkbox"};
    const TNewShapes r = NewShapes(kinds);
    EXPECT_EQ(r.Ours, r.Peer);
    // A new button's OBJ record: ftCmo and ftEnd.
    EXPECT_NE(r.Ours.find("5d001a0015001200070"), std::string::npos);
}

} // namespace

// Notes are found by their object id whether the ids are dense or far apart
// (the largest id, ids past what a few notes justify a table for), and a
// deleted note's id finds nothing.
TEST(XLSDrawingWriteObjects, NotesAreFoundByTheirObjectIdsDenseOrFarApart)
{
    const uint16_t ids[] = {1, 2, 3, 300, 40000, 65535, 4};
    TEscherDrawing d(nullptr, nullptr, nullptr);
    for (uint16_t id : ids) {
        TShapeClientAnchor& s = d.NewNote();
        ASSERT_GE(s.ObjRecords.size(), 1u);
        ASSERT_GE(s.ObjRecords[0].Data.size(), 4u);
        s.ObjRecords[0].Data[2] = uint8_t(id);
        s.ObjRecords[0].Data[3] = uint8_t(id >> 8);
        s.Interface->ObjectId = id;
        auto& note = dynamic_cast<TShapeOutsideMsoNote&>(*s.Interface);
        note.Attached = true;
        note.Row = id;
        note.Col = 1;
    }
    TXLSStream s;
    s.OpenMemory();
    d.WriteDrawing(s);
    s.Seek(0, 0);
    std::unique_ptr<TEscherDrawing> back = ReadBack(s);
    ASSERT_EQ(back->Root().GetCount(), int32_t(std::size(ids)));
    for (int32_t i = 0; i < back->Root().GetCount(); ++i) {
        SCOPED_TRACE(ids[i]);
        TShape& shape = *back->Root().GetItems(i);
        const auto* note = dynamic_cast<const TShapeOutsideMsoNote*>(shape.Interface.get());
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->Attached);
        EXPECT_EQ(note->Row, int32_t(ids[i]));
        EXPECT_EQ(shape.ObjId(), ids[i]);
    }
    for (uint16_t gone : {uint16_t(40000), uint16_t(2)}) {
        SCOPED_TRACE(gone);
        for (int32_t i = 0; i < back->Root().GetCount(); ++i)
            if (back->Root().GetItems(i)->ObjId() == gone) {
                back->DeleteShape(back->Root().GetItems(i)->Spid);
                break;
            }
        EXPECT_THROW(back->AttachNote(0, 0, "", gone, 0), std::runtime_error);
    }
    EXPECT_NO_THROW(back->AttachNote(5, 6, "x", 65535, 0));
    EXPECT_THROW(back->AttachNote(0, 0, "", 5, 0), std::runtime_error);
}

// Picture references read from a sheet renumbered by the store's BSE
// positions: unchanged when the store kept them where they were, shifted past
// a dropped entry, 0 with a warning when they name none; a shape added after
// reading is renumbered like the ones read.
TEST(XLSDrawingWriteObjects, PictureReferencesFollowTheStorePositions)
{
    TEscherDrawing d(nullptr, nullptr, nullptr);
    for (uint32_t pib : {1u, 2u, 3u, 0u})
        d.NewPicture().Properties.SetBlipId(pib);
    TXLSStream s;
    s.OpenMemory();
    d.WriteDrawing(s);
    const struct {
        const char* Name;
        std::vector<int32_t> Ids; // BSE position of each store entry
        int64_t Added;            // the picture reference of a shape added after reading; -1: none
        std::vector<int64_t> Want;
        size_t Warnings;
    } cases[] = {
        {"every entry kept", {0, 1, 2}, -1, {1, 2, 3, 0}, 0},
        {"more entries than references", {0, 1, 2, 3, 4}, -1, {1, 2, 3, 0}, 0},
        {"second entry dropped", {0, 2}, -1, {1, 0, 2, 0}, 1},
        {"first entry dropped", {1, 2}, -1, {0, 1, 2, 0}, 1},
        {"last reference past the store", {0, 1}, -1, {1, 2, 0, 0}, 1},
        {"empty store", {}, -1, {0, 0, 0, 0}, 3},
        {"added shape past the store", {0, 1, 2}, 5, {1, 2, 3, 0, 0}, 1},
        {"added shape shifted", {0, 2, 3}, 4, {1, 0, 2, 0, 3}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TEscherDrawing> back = ReadBack(s);
        if (c.Added >= 0)
            back->NewPicture().Properties.SetBlipId(uint32_t(c.Added));
        std::unordered_map<int32_t, int32_t> positions;
        for (size_t i = 0; i < c.Ids.size(); ++i)
            positions.emplace(c.Ids[i], int32_t(i));
        std::vector<std::string> warnings;
        back->RemapBlipIds(positions, warnings, "Sheet");
        std::vector<int64_t> got;
        for (int32_t i = 0; i < back->Root().GetCount(); ++i)
            got.push_back(back->Root().GetItems(i)->Properties.GetBlipId());
        EXPECT_EQ(got, c.Want);
        EXPECT_EQ(warnings.size(), c.Warnings);
        // The list overload raises where the other warns.
        std::unique_ptr<TEscherDrawing> again = ReadBack(s);
        if (c.Warnings == 0) {
            EXPECT_NO_THROW(again->RemapBlipIds(c.Ids));
        } else if (c.Added < 0) {
            EXPECT_THROW(again->RemapBlipIds(c.Ids), std::runtime_error);
        }
    }
}

// The shapes a drawing reads stand in room it holds in blocks. Deleting some,
// in any order, and clearing the rest destroys each shape once (the address
// checker watches the room given back); the blocks go when the last shape in
// them goes, and the drawing reads into fresh room after a clear.
TEST(XLSDrawingWriteObjects, ShapesInTheirDrawingsRoomAreDestroyedOnce)
{
    const struct {
        const char* Name;
        int Shapes;
        std::vector<int> Deleted; // positions as written, deleted one after the other
    } cases[] = {
        {"one shape", 1, {}},
        {"one shape deleted", 1, {0}},
        {"past the first block", 40, {0, 39, 17}},
        {"many blocks", 600, {599, 0, 300, 301, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TEscherDrawing d(nullptr, nullptr, nullptr);
        for (int i = 0; i < c.Shapes; ++i)
            (i % 2 ? d.NewPicture() : d.NewNote());
        TXLSStream s;
        s.OpenMemory();
        d.WriteDrawing(s);
        std::unique_ptr<TEscherDrawing> back = ReadBack(s);
        ASSERT_EQ(back->GetShapeCount(), c.Shapes);
        std::vector<uint32_t> spids;
        for (int32_t i = 0; i < back->Root().GetCount(); ++i)
            spids.push_back(back->Root().GetItems(i)->Spid);
        for (int at : c.Deleted)
            back->DeleteShape(spids.at(size_t(at)));
        EXPECT_EQ(back->GetShapeCount(), c.Shapes - int(c.Deleted.size()));
        if (!c.Deleted.empty() && c.Deleted[0] < c.Shapes - 1) {
            // The shapes after a deleted one keep their places and data.
            EXPECT_EQ(back->Root().GetItems(c.Deleted[0])->Spid, spids.at(size_t(c.Deleted[0]) + 1));
        }
        back->Clear();
        EXPECT_EQ(back->GetShapeCount(), 0);
        ReadDrawingFromStart(s, *back);
        EXPECT_EQ(back->GetShapeCount(), c.Shapes);
    }
    // The room itself: shapes made in it and deleted in any order.
    for (const size_t n : {1u, 13u, 14u, 600u}) {
        SCOPED_TRACE(n);
        TShapeBlocks room;
        for (int round = 0; round < 2; ++round) {
            std::vector<std::unique_ptr<TShape>> shapes;
            for (size_t i = 0; i < n; ++i) {
                shapes.emplace_back(i % 3 ? static_cast<TShape*>(new (room) TShapeClientAnchor())
                                          : new (room) TShapeGroupClientAnchor(nullptr));
                shapes.back()->Spid = uint32_t(i);
            }
            EXPECT_EQ(room.Live(), n);
            for (size_t i = 0; i < n; ++i)
                EXPECT_EQ(shapes[i]->Spid, i);
            for (size_t i = 1; i < n; i += 2)
                shapes[i].reset();
            EXPECT_EQ(room.Live(), n / 2 + n % 2);
            shapes.clear();
            EXPECT_EQ(room.Live(), 0u);
        }
    }
}
