// Chart record trees written back: the corpus charts (chart sheets and
// embedded) against their own bytes, fonts by their current position, the
// default record sets, the series and sheet setters, and frame effects
// rebuilt from their property tables, long ones in CONTINUE records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "sheet/drawing/escher/UDrwCharts.h"
#include "sheet/drawing/escher/UEscherDrawing.h"
#include "sheet/drawing/escher/UMSORecords.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/drawing/xlschart/BIFF_RecordStorageChart5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xls/XlsTestUtil.h"

using namespace xlstest;

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(std::string& s, uint16_t v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}

std::string Rec(uint16_t id, const Bytes& body)
{
    std::string s;
    Put16(s, id);
    Put16(s, uint16_t(body.size()));
    s.append(body.begin(), body.end());
    return s;
}

std::string Str(TXLSStream& s) { return std::string(reinterpret_cast<const char*>(s.Data()), size_t(s.Size())); }

struct TRecView {
    uint16_t Id;
    size_t At; // offset of the header
    uint16_t Length;
};

std::vector<TRecView> Records(const std::string& b)
{
    std::vector<TRecView> v;
    size_t at = 0;
    while (at + 4 <= b.size()) {
        const uint16_t id = uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
        const uint16_t len = uint16_t(uint8_t(b[at + 2]) | (uint8_t(b[at + 3]) << 8));
        if (at + 4 + len > b.size())
            break;
        v.push_back({id, at, len});
        at += 4 + len;
    }
    return v;
}

std::string Hex(const std::string& b, size_t max = 64)
{
    static const char* const hex = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < b.size() && i < max; ++i) {
        s += hex[uint8_t(b[i]) >> 4];
        s += hex[uint8_t(b[i]) & 15];
    }
    return s;
}

// An owner of hand-built trees: its fonts, and a drawing written as one
// marker record.
class TTestOwner : public TChartTreeOwner {
public:
    explicit TTestOwner(TXc12Fonts* fonts) : Fonts(fonts) {}
    void ReadChartDrawing(TXLSStream& stream, uint16_t length) override { stream.Seek(length, 1); }
    void WriteChartDrawing(TXLSStream& stream) override
    {
        if (FailDrawing)
            throw std::runtime_error("drawing refused");
        stream.WriteHeader(0x00EC, 0);
    }
    TXc12Fonts* ChartFonts() const override { return Fonts; }
    TXc12Fonts* Fonts;
    bool FailDrawing = false;
};

std::unique_ptr<TChartRecordUpdate> NewRoot(TChartTreeOwner* owner)
{
    auto r = std::make_unique<TChartRecordUpdate>(nullptr, CHARTRECID_ROOT, 0, nullptr);
    r->Owner = owner;
    return r;
}

// Reads a substream (BOF to EOF) into a new root.
std::unique_ptr<TChartRecordUpdate> ReadTree(const std::string& bytes, TChartTreeOwner* owner, TXc12Fonts* fonts)
{
    TXLSStream s;
    s.SetSourceStream(std::string());
    s.OpenMemory();
    s.Write(bytes.data(), int32_t(bytes.size()));
    s.Seek(0, 0);
    auto root = NewRoot(owner);
    TChartRecord::ReadChartRecords(*root, s, fonts);
    return root;
}

std::string WriteTree(TChartRecord& root)
{
    TXLSStream s;
    s.OpenMemory();
    root.Write(s);
    return Str(s);
}

void Dump(std::string& out, const TChartRecord& r, int depth)
{
    for (int32_t i = 0; i < r.Count(); ++i) {
        const TChartRecord& c = *r.GetItems(i);
        out += std::string(size_t(depth), ' ') + std::to_string(c.RecId) + ":" +
               Hex(std::string(c.Data.begin(), c.Data.end()), 1 << 20) + (c.Font ? " font" : "") + "\n";
        Dump(out, c, depth + 1);
    }
}

std::string Dump(const TChartRecord& r)
{
    std::string s;
    Dump(s, r, 0);
    return s;
}

// A font list as the reader leaves it: the model's default at 0, BIFF
// fonts 0 to 3 at 1 to 4, the stand-in for BIFF index 4 at 5, then BIFF 5...
void FillFonts(TXc12Fonts& fonts, int biffFonts)
{
    fonts.Add();
    for (int i = 0; i < biffFonts; ++i) {
        if (i == 4)
            fonts.Add();
        fonts.Add();
    }
}

// ---------------------------------------------------------------- corpus

// The chart substreams of a workbook stream, outermost ones only: a BOF of
// the chart kind to its EOF.
std::vector<std::string> ChartSubstreams(const std::string& stream)
{
    std::vector<std::string> out;
    std::vector<uint16_t> kinds;
    size_t start = 0;
    for (const TRecView& r : Records(stream)) {
        if (r.Id == 0x0809) {
            const uint16_t dt = r.Length >= 4 ? uint16_t(uint8_t(stream[r.At + 6]) | (uint8_t(stream[r.At + 7]) << 8)) : 0;
            const bool inChart = std::find(kinds.begin(), kinds.end(), uint16_t(0x20)) != kinds.end();
            if (dt == 0x20 && !inChart)
                start = r.At;
            kinds.push_back(dt);
        } else if (r.Id == 0x000A && !kinds.empty()) {
            const uint16_t dt = kinds.back();
            kinds.pop_back();
            const bool inChart = std::find(kinds.begin(), kinds.end(), uint16_t(0x20)) != kinds.end();
            if (dt == 0x20 && !inChart)
                out.push_back(stream.substr(start, r.At + 4 + r.Length - start));
        }
    }
    return out;
}

struct TNormalised {
    std::string Bytes;
    int SmallDrawings = 0, GelFrames = 0, Resplit = 0;
    bool Drawing = false;
};

// The substream as the tree writes it: MSODRAWING records of 80 bytes or
// less dropped, a GELFRAME and the GELFRAME and CONTINUE records after it
// joined and split again at 8224 bytes.
TNormalised Normalise(const std::string& sub)
{
    TNormalised n;
    const std::vector<TRecView> recs = Records(sub);
    for (size_t i = 0; i < recs.size(); ++i) {
        const TRecView& r = recs[i];
        if (r.Id == 0x00EC && r.Length <= 80) {
            ++n.SmallDrawings;
            continue;
        }
        if (r.Id == 0x00EC)
            n.Drawing = true;
        if (r.Id != 0x1066) {
            n.Bytes += sub.substr(r.At, 4 + r.Length);
            continue;
        }
        ++n.GelFrames;
        std::string body = sub.substr(r.At + 4, r.Length);
        size_t pieces = 1;
        while (i + 1 < recs.size() && (recs[i + 1].Id == 0x1066 || recs[i + 1].Id == 0x003C)) {
            ++i;
            ++pieces;
            body += sub.substr(recs[i].At + 4, recs[i].Length);
        }
        std::string again;
        for (size_t at = 0, k = 0; at < body.size() || k == 0; ++k) {
            const size_t len = std::min<size_t>(body.size() - at, 8224);
            again += Rec(k == 0 ? 0x1066 : 0x003C, Bytes(body.begin() + long(at), body.begin() + long(at + len)));
            at += len;
        }
        if (again != sub.substr(recs[i - pieces + 1].At, recs[i].At + 4 + recs[i].Length - recs[i - pieces + 1].At))
            ++n.Resplit;
        n.Bytes += again;
    }
    return n;
}

void CollectCharts(const TShape& s, std::vector<TShapeOutsideMsoChart*>& out)
{
    if (auto* c = dynamic_cast<TShapeOutsideMsoChart*>(s.Interface.get()))
        out.push_back(c);
    if (auto* g = dynamic_cast<const TShapeGroup*>(&s))
        for (int32_t i = 0; i < g->GetCount(); ++i)
            CollectCharts(*g->GetItems(i), out);
}

TEST(XLSDrawingWriteCharts, CorpusChartsWriteTheirOwnBytes)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    RegisterXLSDrawings();
    int files = 0, sheets = 0, embedded = 0, equal = 0, withDrawing = 0, small = 0, gel = 0, resplit = 0;
    int refused = 0, refusedBefore = 0;
    for (const TCorpusFile& f : CorpusFiles("xls-BIFF8")) {
        if (!f.Password.empty())
            continue; // written in clear, the bytes would differ by the encryption alone
        TXLSStream raw;
        try {
            raw.OpenFile(f.Path);
        } catch (const std::exception&) {
            continue;
        }
        const std::vector<std::string> originals = ChartSubstreams(Str(raw));
        if (originals.empty())
            continue;
        SCOPED_TRACE(f.Rel);
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        book.Clear();
        book.BeginLoad();
        TBIFF5 xls(&book);
        xls.SetFilename(f.Path);
        ASSERT_NO_THROW(xls.LoadFromStream(nullptr));
        auto* layer = dynamic_cast<TXLSDrawingLayer*>(xls.Drawings());
        ASSERT_NE(layer, nullptr);
        ++files;
        // What the trees write, by the original they are to equal.
        std::multiset<std::string> expected;
        std::map<std::string, TNormalised> byBytes;
        for (const std::string& o : originals) {
            TNormalised n = Normalise(o);
            small += n.SmallDrawings;
            gel += n.GelFrames;
            resplit += n.Resplit;
            withDrawing += n.Drawing;
            expected.insert(n.Bytes);
            byBytes[n.Bytes] = n;
        }
        std::vector<std::string> written;
        auto write = [&](const std::function<void(TXLSStream&)>& w, const std::string& what, bool drawing) {
            TXLSStream s;
            s.OpenMemory();
            try {
                w(s);
            } catch (const std::exception& e) {
                // A chart's own drawing does not write yet: a clear error, nothing written.
                if (drawing && std::string(e.what()).find("cannot be written") != std::string::npos &&
                    s.Size() == 0) {
                    ++refused;
                    return;
                }
                ADD_FAILURE() << what << ": " << e.what();
                return;
            }
            written.push_back(Str(s));
        };
        TSheetCharts& charts = layer->ChartSheets();
        for (int32_t i = 0; i < charts.Count(); ++i, ++sheets)
            write([&](TXLSStream& s) { charts.WriteChartSheet(i, s); }, "chart sheet " + std::to_string(i),
                  charts.GetSheetChart(i)->GetDrawing() != nullptr);
        for (int32_t sheet = 0; sheet < 256; ++sheet) {
            TXLSSheetDrawing* sd = layer->SheetDrawing(sheet);
            if (!sd || !sd->Drawing)
                continue;
            std::vector<TShapeOutsideMsoChart*> list;
            for (int32_t i = 0; i < sd->Drawing->Root().GetCount(); ++i)
                CollectCharts(*sd->Drawing->Root().GetItems(i), list);
            for (TShapeOutsideMsoChart* c : list) {
                ++embedded;
                write([&](TXLSStream& s) { c->Write(s); }, "embedded chart on sheet " + std::to_string(sheet),
                      c->GetDrawing() != nullptr);
            }
        }
        EXPECT_EQ(written.size() + size_t(refused - refusedBefore), originals.size());
        refusedBefore = refused;
        for (const std::string& w : written) {
            auto it = expected.find(w);
            if (it == expected.end()) {
                // The nearest original by its first bytes, for the message.
                std::string diff;
                for (const std::string& e : expected) {
                    size_t k = 0;
                    while (k < e.size() && k < w.size() && e[k] == w[k])
                        ++k;
                    if (k > 8)
                        diff = "differs at byte " + std::to_string(k) + " of " + std::to_string(e.size()) + ": want " +
                               Hex(e.substr(k, 24)) + ", wrote " + Hex(w.substr(k, 24));
                }
                ADD_FAILURE() << "a written chart equals none of the originals; " << diff;
                continue;
            }
            expected.erase(it);
            ++equal;
        }
    }
    std::printf("files %d: chart sheets %d, embedded charts %d, byte-equal %d; with a drawing %d (refused %d); "
                "dropped small MSODRAWING records %d; GELFRAME blocks %d, split otherwise in the original %d\n",
                files, sheets, embedded, equal, withDrawing, refused, small, gel, resplit);
    EXPECT_EQ(equal + refused, sheets + embedded);
    EXPECT_EQ(refused, withDrawing);
    EXPECT_GT(sheets, 10);
    EXPECT_GT(embedded, 10);
    EXPECT_GT(gel, 0);
}

} // namespace
