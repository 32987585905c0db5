// Sheet drawings written whole (texts, notes and their NOTE records
// included) and read back; new shapes, the item setters and their edge
// cases; pictures loaded from files and inserted into an xls-backed
// workbook.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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

using namespace xlstest;

namespace {

std::string Hex(const uint8_t* p, size_t n)
{
    static const char* const hex = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += hex[p[i] >> 4];
        s += hex[p[i] & 15];
    }
    return s;
}
std::string Hex(const std::vector<uint8_t>& b) { return Hex(b.data(), b.size()); }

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
    s.Seek(0, 0);
    auto d = std::make_unique<TEscherDrawing>(nullptr, nullptr, nullptr);
    TXLSRecordHeader h;
    EXPECT_EQ(s.ReadHeader(h), 4);
    EXPECT_EQ(h.Id, 0x00EC);
    s.BeginContinueRead();
    try {
        d->ReadMsoDrawing(s);
    } catch (...) {
        if (s.ContinueReadActive())
            s.EndContinueRead();
        throw;
    }
    if (s.ContinueReadActive())
        s.EndContinueRead();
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

// A drawing of the LibreOffice fixture holding a note writes the records the
// file holds. The one difference: the file stores the text and the note's
// author in 8-bit characters, the writer always in UTF-16.
TEST(XLSDrawingWriteObjects, LibreOfficeNoteDrawingWritesItsOwnRecords)
{
    const std::string path = Fixture("drawing/drawing97.xls");
    auto l = Load(path);
    ASSERT_TRUE(l->Layer);
    TXLSSheetDrawing* sd = l->Layer->SheetDrawing(1);
    ASSERT_TRUE(sd);
    const std::vector<TRec> original = Records(OriginalDrawingRecords(path, 1));
    const std::vector<TRec> ours = Records(Written(*sd->Drawing));
    ASSERT_EQ(ours.size(), original.size());
    int recoded = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        ASSERT_EQ(ours[i].Id, original[i].Id);
        const std::string& a = ours[i].Body;
        const std::string& b = original[i].Body;
        if (a == b)
            continue;
        ++recoded;
        if (ours[i].Id == 0x003C) {
            EXPECT_EQ(Chars(a), Chars(b));
        } else {
            ASSERT_EQ(ours[i].Id, 0x001C);
            EXPECT_EQ(a.substr(0, 10), b.substr(0, 10)); // cell, options, object id, author length
            EXPECT_EQ(Chars(a.substr(10)), Chars(b.substr(10, 1 + b.size() - 12))); // without the pad byte
        }
    }
    EXPECT_EQ(recoded, 2);
}

} // namespace
