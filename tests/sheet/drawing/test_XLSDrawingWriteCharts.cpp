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
#include "sheet/drawing/escher/UEscherGroup.h"
#include "sheet/drawing/escher/UMSORecords.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/drawing/xlschart/BIFF_RecordStorageChart5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xls/XlsTestUtil.h"
#include "XLSDrawingTestSupport.h"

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
// less dropped (not those of the chart's own drawing, which its drawing
// reads), a GELFRAME and the GELFRAME and CONTINUE records after it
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
        if (r.Id == 0x00EC) {
            // The drawing reads on through the records of its shapes.
            n.Drawing = true;
            size_t last = i;
            while (last + 1 < recs.size() && (recs[last + 1].Id == 0x00EC || recs[last + 1].Id == 0x005D ||
                                              recs[last + 1].Id == 0x01B6 || recs[last + 1].Id == 0x003C))
                ++last;
            n.Bytes += sub.substr(r.At, recs[last].At + 4 + recs[last].Length - r.At);
            i = last;
            continue;
        }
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

struct TChartCounts {
    int Files = 0, Sheets = 0, Embedded = 0, Equal = 0, WithDrawing = 0, Small = 0, Gel = 0, Resplit = 0;
};

// Every chart of a workbook, written from its tree; as bytes in file order.
std::vector<std::string> WriteCharts(TXLSDrawingLayer& layer, TChartCounts& n)
{
    std::vector<std::string> written;
    auto write = [&](const std::function<void(TXLSStream&)>& w, const std::string& what, bool) {
        TXLSStream s;
        s.OpenMemory();
        try {
            w(s);
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": " << e.what();
            return;
        }
        written.push_back(Str(s));
    };
    TSheetCharts& charts = layer.ChartSheets();
    for (int32_t i = 0; i < charts.Count(); ++i, ++n.Sheets)
        write([&](TXLSStream& s) { charts.WriteChartSheet(i, s); }, "chart sheet " + std::to_string(i),
              charts.GetSheetChart(i)->GetDrawing() != nullptr);
    for (int32_t sheet = 0; sheet < 256; ++sheet) {
        TXLSSheetDrawing* sd = layer.SheetDrawing(sheet);
        if (!sd || !sd->Drawing)
            continue;
        std::vector<TShapeOutsideMsoChart*> list;
        for (int32_t i = 0; i < sd->Drawing->Root().GetCount(); ++i)
            CollectCharts(*sd->Drawing->Root().GetItems(i), list);
        for (TShapeOutsideMsoChart* c : list) {
            ++n.Embedded;
            write([&](TXLSStream& s) { c->Write(s); }, "embedded chart on sheet " + std::to_string(sheet),
                  c->GetDrawing() != nullptr);
        }
    }
    return written;
}

// Loads a workbook and writes its charts: each equals one of the originals
// (normalised), every original is met once. Returns what was written.
std::vector<std::string> CompareCharts(const std::string& path, TChartCounts& n)
{
    TXLSStream raw;
    try {
        raw.OpenFile(path);
    } catch (const std::exception&) {
        return {};
    }
    const std::vector<std::string> originals = ChartSubstreams(Str(raw));
    if (originals.empty())
        return {};
    TLoadedXls loaded;
    TXLSDrawingLayer* layer = nullptr;
    try {
        layer = loaded.Load(path);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
    if (!layer) {
        ADD_FAILURE() << "no drawing layer";
        return {};
    }
    ++n.Files;
    std::multiset<std::string> expected;
    for (const std::string& o : originals) {
        const TNormalised c = Normalise(o);
        n.Small += c.SmallDrawings;
        n.Gel += c.GelFrames;
        n.Resplit += c.Resplit;
        n.WithDrawing += c.Drawing;
        expected.insert(c.Bytes);
    }
    const std::vector<std::string> written = WriteCharts(*layer, n);
    EXPECT_EQ(written.size(), originals.size());
    for (const std::string& w : written) {
        auto it = expected.find(w);
        if (it == expected.end()) {
            // The nearest original by its first bytes, for the message.
            std::string diff;
            size_t best = 0;
            for (const std::string& e : expected) {
                size_t k = 0;
                while (k < e.size() && k < w.size() && e[k] == w[k])
                    ++k;
                if (k >= best) {
                    best = k;
                    diff = "differs at byte " + std::to_string(k) + " of " + std::to_string(e.size()) + ": want " +
                           Hex(e.substr(k, 24)) + ", wrote " + Hex(w.substr(k, 24));
                }
            }
            ADD_FAILURE() << "a written chart equals none of the originals; " << diff;
            continue;
        }
        expected.erase(it);
        ++n.Equal;
    }
    return written;
}

TEST(XLSDrawingWriteCharts, CorpusChartsWriteTheirOwnBytes)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    RegisterXLSDrawings();
    TChartCounts n;
    // The encrypted corpus workbooks hold no charts; their bytes would differ
    // by the encryption alone.
    for (const TCorpusFile& f : CorpusFiles("xls-BIFF8")) {
        SCOPED_TRACE(f.Rel);
        if (f.Password.empty())
            CompareCharts(f.Path, n);
    }
    std::printf("corpus files %d: chart sheets %d, embedded charts %d, byte-equal %d; with a drawing of their own "
                "%d; dropped small MSODRAWING records %d; GELFRAME blocks %d, split otherwise in the original %d\n",
                n.Files, n.Sheets, n.Embedded, n.Equal, n.WithDrawing, n.Small, n.Gel, n.Resplit);
    EXPECT_EQ(n.Equal, n.Sheets + n.Embedded);
    EXPECT_GT(n.WithDrawing, 0);
    EXPECT_GT(n.Sheets, 10);
    EXPECT_GT(n.Embedded, 10);
    EXPECT_GT(n.Gel, 0);
}

TEST(XLSDrawingWriteCharts, FixtureChartsWriteTheirOwnBytes)
{
    RegisterXLSDrawings();
    TChartCounts n;
    std::vector<std::string> base;
    // The LibreOffice fixtures and a twin whose FONTX names no font (kept as read).
    for (const char* f : {"base.xls", "drawing97.xls", "mutant_fontx_999.xls"}) {
        SCOPED_TRACE(f);
        const std::vector<std::string> w = CompareCharts(Fixture(std::string("drawing/") + f), n);
        if (std::string(f) == "base.xls")
            base = w;
    }
    EXPECT_EQ(n.Files, 3);
    EXPECT_EQ(n.Equal, 3);
    EXPECT_EQ(n.Sheets + n.Embedded, 3);
    // The encrypted twin of base.xls writes base's chart, in clear.
    TLoadedXls loaded;
    TXLSDrawingLayer* layer = nullptr;
    ASSERT_NO_THROW(layer = loaded.Load(Fixture("drawing/encrypted.xls")));
    ASSERT_NE(layer, nullptr);
    TChartCounts e;
    EXPECT_EQ(WriteCharts(*layer, e), base);
    EXPECT_EQ(e.Sheets + e.Embedded, 1);
}

TEST(XLSDrawingWriteCharts, FontsAreWrittenByTheirCurrentPosition)
{
    const Bytes fbiBody = {0xC8, 0x1C, 0x28, 0x11, 0xC8, 0x00, 0x01, 0x00, 0x05, 0x00};
    auto fontx = [](uint16_t i) { return Rec(0x1026, {uint8_t(i), uint8_t(i >> 8)}); };
    const std::string bof = Rec(0x0809, {0x00, 0x06, 0x20, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::string eof = Rec(0x000A, {});
    // FBI of BIFF font 5; FONTX naming it, FONTX 6 (no FBI: the list's font),
    // FONTX 3 and FONTX 200 (outside the list: kept as read).
    const std::string sub = bof + Rec(0x1060, fbiBody) + fontx(5) + fontx(6) + fontx(3) + fontx(200) + eof;
    auto expect = [&](uint16_t fbi, uint16_t a, uint16_t b, uint16_t c) {
        Bytes f = fbiBody;
        f[8] = uint8_t(fbi);
        return bof + Rec(0x1060, f) + fontx(a) + fontx(b) + fontx(c) + fontx(200) + eof;
    };
    struct TCase {
        const char* Name;
        int32_t InsertAt; // model position of a new font; -1 none
        bool Fails;
        uint16_t Fbi, A, B, C;
    };
    const TCase cases[] = {
        {"as read", -1, false, 5, 5, 6, 3},
        {"a font between BIFF 5 and 6", 7, false, 5, 5, 7, 3},
        {"a font before BIFF 5", 6, false, 6, 6, 7, 3},
        {"a font at the end", 12, false, 5, 5, 6, 3},
        // BIFF 3 (model 4) would move to model 5, which stands for the unused index 4.
        {"a font before BIFF 0", 1, true, 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TXc12Fonts fonts;
        FillFonts(fonts, 10);
        ASSERT_EQ(fonts.Count(), 12);
        TTestOwner owner(&fonts);
        auto root = ReadTree(sub, &owner, &fonts);
        ASSERT_EQ(root->Count(), 7);
        EXPECT_EQ(root->GetItems(1)->Font, fonts.GetItems(6));
        EXPECT_TRUE(fonts.GetItems(6)->Fixed);
        EXPECT_EQ(root->GetItems(2)->Font, fonts.GetItems(6)); // by the FBI
        EXPECT_EQ(root->GetItems(3)->Font, fonts.GetItems(7));
        EXPECT_EQ(root->GetItems(5)->Font, nullptr);
        if (c.InsertAt >= 0)
            fonts.Insert(c.InsertAt, std::make_unique<TXc12Font>(&fonts));
        TXLSStream s;
        s.OpenMemory();
        if (c.Fails) {
            EXPECT_THROW(root->Write(s), std::runtime_error);
            EXPECT_EQ(s.Size(), 0); // nothing half written
            continue;
        }
        root->Write(s);
        EXPECT_EQ(Hex(Str(s), 1 << 20), Hex(expect(c.Fbi, c.A, c.B, c.C), 1 << 20));
    }
}

TEST(XLSDrawingWriteCharts, DefaultSetsAddTheirRecords)
{
    const Bytes line = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x4F, 0x00};
    const Bytes area = {0xCC, 0xFF, 0xCC, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x09, 0x00};
    const Bytes marker = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
                          0x01, 0x00, 0x4D, 0x00, 0x4D, 0x00, 0x3C, 0x00, 0x00, 0x00};
    auto hex = [](const Bytes& b) { return Hex(std::string(b.begin(), b.end()), 1 << 20); };
    struct TCase {
        int Kind;
        uint16_t On; // record the set is added to
        std::string Dump;
    };
    const TCase cases[] = {
        {3, 0x1006,
         "4191:0000\n4103:" + hex(line) + "\n4106:" + hex(area) + "\n4107:0000\n4105:" + hex(marker) + "\n"},
        {11, 0x1006, ""},
        {-1, 0x1006, ""},
        // The children of a series: four links, the series-wide data point, SERTOCRT.
        {2, 0x1003,
         "4177:0001000000000000\n4177:0102000000000000\n4177:0202000000000000\n4177:0301000000000000\n"
         "4102:ffff000000000000\n 4191:0000\n4165:0000\n"},
        // A bar group with its link and legend, the legend's text from set 1.
        {5, 0x1014,
         "4119:000096000000\n4130:00000000000000000000\n4117:0000000000000000000000000000000003011f00\n"
         " 4175:0200020000000000000000000000000000000000\n"
         " 4133:020201000000000000000000000000000000000000000000b1004d0000000000\n"
         "  4175:0200020000000000000000000000000000000000\n  4177:0001000000000000\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        auto root = NewRoot(nullptr);
        TChartRecord* on = root->InsertRecord(-1, c.On, false, 8);
        on->AddDefaults(c.Kind);
        EXPECT_EQ(Dump(*on), c.Dump);
    }
    // Set 0 is a whole bar chart: 83 entries (set 1 counted as one), written
    // as a substream that reads back to the same tree, its texts' FONTX
    // records naming the fonts of its two FBI records.
    EXPECT_EQ(ChartDefaultSet(0).size(), 83u);
    EXPECT_EQ(ChartDefaultSet(1).size(), 8u);
    for (int k : {4, 8, 9, 10})
        EXPECT_EQ(ChartDefaultSet(k).size(), 12u) << k;
    for (int k : {5, 6, 7})
        EXPECT_EQ(ChartDefaultSet(k).size(), 4u) << k;
    TXc12Fonts fonts;
    FillFonts(fonts, 4); // five items: the first new font would take position 5
    TTestOwner owner(&fonts);
    auto root = NewRoot(&owner);
    root->AddDefaults(0);
    EXPECT_EQ(fonts.Count(), 8); // the stand-in at 5, the two FBI fonts at 6 and 7
    ASSERT_GT(root->Count(), 8);
    EXPECT_EQ(root->GetItems(0)->RecId, 0x0809);
    EXPECT_EQ(root->GetItems(root->Count() - 1)->RecId, 0x000A);
    EXPECT_EQ(root->GetItems(7)->Font, fonts.GetItems(6));
    EXPECT_EQ(root->GetItems(8)->Font, fonts.GetItems(7));
    const std::string bytes = WriteTree(*root);
    auto back = ReadTree(bytes, &owner, &fonts);
    EXPECT_EQ(Dump(*back), Dump(*root)); // the FBI bodies now hold BIFF 5 and 6
    EXPECT_EQ(WriteTree(*back), bytes);
    TDrwChart chart;
    ASSERT_NO_THROW(chart.Load(back.get()));
    ASSERT_EQ(chart.Series.size(), 1u);
    EXPECT_EQ(chart.DefaultTextA.Font, fonts.GetItems(6));
    EXPECT_EQ(chart.DefaultTextB.Font, fonts.GetItems(7));
    ASSERT_NE(chart.PlotArea.Style, nullptr);
    EXPECT_EQ(chart.PlotArea.Style->Kind, 0x1017);
    EXPECT_EQ(chart.Labels.size(), 0u);
}

TEST(XLSDrawingWriteCharts, SeriesAndSheetSettersEditTheirRecords)
{
    TXc12Fonts fonts;
    FillFonts(fonts, 6);
    TTestOwner owner(&fonts);
    auto root = NewRoot(&owner);
    root->AddDefaults(0);
    TFormulaHandler formulas;
    formulas.Sheets = {"Sheet1", "Data"};
    TDrwChart chart;
    chart.Formulas = &formulas;
    chart.Load(root.get());
    ASSERT_EQ(chart.Series.size(), 1u);
    TXLSChartSerie& serie = *chart.Series[0];
    auto decode = [&](const uint8_t* p, size_t n) {
        std::string t;
        formulas.DecodeFormula(p, n, t);
        return t;
    };
    auto count = [&] { return serie.Rec->Data[6] | (serie.Rec->Data[7] << 8); };

    struct TValues {
        const char* Text;
        const char* Reads;
        int Count;
        uint8_t FirstToken;
    };
    // Tokens of value class, but a 3-D area of reference class.
    for (const TValues& v : {TValues{"A1:A10", "A1:A10", 10, 0x45}, TValues{"$B$2:$D$3", "$B$2:$D$3", 6, 0x45},
                             TValues{"Data!$B$2:$B$5", "Data!$B$2:$B$5", 4, 0x3B}, TValues{"A7", "A7", 1, 0x44}}) {
        SCOPED_TRACE(v.Text);
        serie.SetValues(v.Text);
        EXPECT_EQ(serie.GetValues(decode), v.Reads);
        EXPECT_EQ(count(), v.Count);
        const TChartRecord& brai = *serie.Rec->GetItems(serie.Links[1]);
        EXPECT_EQ(brai.Data[1], 2);
        EXPECT_EQ(brai.Data[8], v.FirstToken);
        EXPECT_EQ(brai.Data.size(), 8u + (brai.Data[6] | (brai.Data[7] << 8)));
    }
    serie.SetCategory("Data!$A$2:$A$5");
    EXPECT_EQ(serie.GetCategory(decode), "Data!$A$2:$A$5");
    EXPECT_EQ(count(), 1); // only Values recounts
    serie.SetValues2("C1:C3");
    EXPECT_EQ(serie.GetValues2(decode), "C1:C3");

    // A quoted name: a SERIESTEXT goes in after the name link, the other
    // links move up and still read.
    ASSERT_EQ(serie.Links[0], 0);
    ASSERT_EQ(serie.Links[1], 1);
    const int32_t children = serie.Rec->Count();
    serie.SetSerieName("\"Sales\"");
    EXPECT_EQ(serie.Rec->Count(), children + 1);
    EXPECT_EQ(serie.Rec->GetItems(1)->RecId, 0x100D);
    EXPECT_EQ(Hex(std::string(serie.Rec->GetItems(1)->Data.begin(), serie.Rec->GetItems(1)->Data.end())),
              "00000501530061006c0065007300");
    EXPECT_EQ(serie.Links[1], 2);
    EXPECT_EQ(serie.Links[2], 3);
    EXPECT_EQ(serie.GetSerieName(decode), "\"Sales\"");
    EXPECT_EQ(Hex(std::string(serie.Rec->GetItems(0)->Data.begin(), serie.Rec->GetItems(0)->Data.end())),
              "0001000000000000"); // a literal link, no formula
    EXPECT_EQ(serie.GetValues(decode), "A7");
    EXPECT_EQ(serie.GetCategory(decode), "Data!$A$2:$A$5");
    // Again: the same SERIESTEXT takes the new text; a missing closing quote is fine.
    serie.SetSerieName("\"North");
    EXPECT_EQ(serie.Rec->Count(), children + 1);
    EXPECT_EQ(serie.GetSerieName(decode), "\"North\"");
    // 255 characters fit; 256 are refused and change nothing.
    serie.SetSerieName("\"" + std::string(255, 'x') + "\"");
    EXPECT_EQ(serie.GetSerieName(decode), "\"" + std::string(255, 'x') + "\"");
    const std::string before = Dump(*root);
    try {
        serie.SetSerieName("\"" + std::string(256, 'x') + "\"");
        ADD_FAILURE() << "a 256-character name was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "A series name is limited to 255 characters; this one has 256");
    }
    EXPECT_EQ(Dump(*root), before);
    // A formula name: the link becomes a reference.
    serie.SetSerieName("Data!$A$1");
    EXPECT_EQ(serie.GetSerieName(decode), "Data!$A$1");
    EXPECT_EQ(serie.Rec->GetItems(0)->Data[1], 2);
    serie.SetSerieName("\"Back\"");
    EXPECT_EQ(serie.GetSerieName(decode), "\"Back\"");
    EXPECT_EQ(serie.Rec->GetItems(0)->Data.size(), 8u);

    // Geometry: the bar shape's code, both ways; past sigChoppedCone nothing.
    ASSERT_NE(serie.BarShape, nullptr);
    for (auto [g, code] : {std::pair{sigPyramid, 0x0100}, std::pair{sigChoppedCone, 0x0201},
                           std::pair{sigCylinder, 0x0001}, std::pair{sigLast, 0x0001}}) {
        serie.SetGeomtery(g);
        EXPECT_EQ(serie.BarShape->Data[0] | (serie.BarShape->Data[1] << 8), code) << int(g);
    }
    serie.SetGeomtery(sigPyramid);
    EXPECT_EQ(serie.GetGeomtery(), sigPyramid);

    // The default data point: false changes nothing, true adds the five
    // format records once.
    ASSERT_NE(serie.DefDataPoint.Rec, nullptr);
    EXPECT_FALSE(serie.GetHasDefDataPoint());
    serie.SetHasDefDataPoint(false);
    EXPECT_EQ(serie.DefDataPoint.Rec->Count(), 1);
    serie.SetHasDefDataPoint(true);
    EXPECT_EQ(serie.DefDataPoint.Rec->Count(), 6);
    EXPECT_TRUE(serie.GetHasDefDataPoint());
    EXPECT_EQ(serie.DefDataPoint.MarkerFormat, serie.DefDataPoint.Rec->GetItems(5));
    serie.SetHasDefDataPoint(true);
    serie.SetHasDefDataPoint(false);
    EXPECT_EQ(serie.DefDataPoint.Rec->Count(), 6);

    // Sheet options: bits 1 and 2 of SHTPROPS, the others kept.
    ASSERT_NE(chart.ShtProps, nullptr);
    EXPECT_EQ(chart.GetSheetOptions(), csoOnlyVisibleCells);
    chart.SetSheetOptions(csoDoNotSize);
    EXPECT_EQ(chart.GetSheetOptions(), csoDoNotSize);
    EXPECT_EQ(chart.ShtProps->Data[0], 0x0C); // fManSerAlloc stays
    chart.SetSheetOptions(0xFFFF);
    EXPECT_EQ(chart.GetSheetOptions(), csoOnlyVisibleCells | csoDoNotSize);

    // All of it writes and reads back.
    const std::string bytes = WriteTree(*root);
    auto back = ReadTree(bytes, &owner, &fonts);
    EXPECT_EQ(Dump(*back), Dump(*root));

    // Without the link or the record: "Property has no data", nothing changed.
    TChartRecord* bare = root->GetItems(11)->InsertRecord(-1, 0x1003, false, 12);
    TXLSChartSerie empty;
    empty.Formulas = &formulas;
    empty.Load(bare);
    const std::string unchanged = Dump(*root);
    for (const std::function<void()>& f : std::vector<std::function<void()>>{
             [&] { empty.SetValues("A1:A3"); }, [&] { empty.SetCategory("A1"); },
             [&] { empty.SetValues2("A1"); }, [&] { empty.SetSerieName("\"x\""); }}) {
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Property has no data");
        }
    }
    empty.SetGeomtery(sigCone); // no bar shape: nothing
    EXPECT_EQ(empty.GetGeomtery(), sigDefault);
    EXPECT_EQ(Dump(*root), unchanged);
    TDrwChart none;
    EXPECT_THROW(none.SetSheetOptions(csoDoNotSize), std::runtime_error);
    // A formula the encoder refuses leaves the link as it was.
    const std::string values = serie.GetValues(decode);
    EXPECT_THROW(serie.SetValues("SUM(("), std::exception);
    EXPECT_EQ(serie.GetValues(decode), values);
}

// A GELFRAME body: an OPT record of the properties, optionally a tertiary one.
std::string GelBody(const std::vector<std::pair<uint16_t, uint32_t>>& props, const std::string& complexData,
                    const std::vector<std::pair<uint16_t, uint32_t>>& tertiary)
{
    auto table = [](uint16_t type, const std::vector<std::pair<uint16_t, uint32_t>>& p, const std::string& extra) {
        std::string t;
        for (auto [id, op] : p) {
            Put16(t, id);
            Put16(t, uint16_t(op));
            Put16(t, uint16_t(op >> 16));
        }
        t += extra;
        std::string h;
        Put16(h, uint16_t(0x3 | (p.size() << 4)));
        Put16(h, type);
        Put16(h, uint16_t(t.size()));
        Put16(h, uint16_t(t.size() >> 16));
        return h + t;
    };
    std::string b = table(0xF00B, props, complexData);
    if (!tertiary.empty())
        b += table(0xF122, tertiary, "");
    return b;
}

TEST(XLSDrawingWriteCharts, FrameEffectsWriteTheirTablesAndContinue)
{
    const std::string bof = Rec(0x0809, {0x00, 0x06, 0x20, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::string eof = Rec(0x000A, {});
    const std::string longData(70000 - 8 - 12, 'g');
    struct TCase {
        const char* Name;
        std::string Body;
        int Properties, Tertiary;
    };
    const TCase cases[] = {
        {"an OPT", GelBody({{0x0180, 1}, {0x0181, 0x08000004}}, "", {}), 2, 0},
        {"an OPT and a tertiary OPT", GelBody({{0x0180, 1}}, "", {{0x0380, 7}, {0x0381, 9}}), 1, 2},
        {"70,000 bytes", GelBody({{0x0180, 1}, {0x8190, uint32_t(longData.size())}}, longData, {}), 2, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Written by the BIFF writer: a GELFRAME, then CONTINUE records.
        TXLSStream in;
        in.OpenMemory();
        in.Write(bof.data(), int32_t(bof.size()));
        in.WriteContinuedRecord(0x1066, c.Body.data(), int32_t(c.Body.size()));
        in.Write(eof.data(), int32_t(eof.size()));
        const std::string original = Str(in);
        EXPECT_EQ(Records(original).size(), 3 + (c.Body.size() - 1) / 8224);
        auto root = ReadTree(original, nullptr, nullptr);
        ASSERT_EQ(root->Count(), 3);
        TChartRecord* gel = root->GetItems(1);
        ASSERT_TRUE(gel->IsUpdate());
        EXPECT_EQ(gel->Data.size(), c.Body.size()); // one record, the pieces joined
        // The chart's frame effects take the tables over and release the body.
        TGelFrame frame;
        frame.Load(gel);
        EXPECT_TRUE(gel->Data.empty());
        EXPECT_EQ(frame.Properties().Count(), c.Properties);
        EXPECT_EQ(frame.Tertiary().Count(), c.Tertiary);
        // Written from the tables: the same bytes, the same pieces.
        EXPECT_EQ(WriteTree(*root), original);
        // An edited table is what the next write holds.
        frame.Properties().SetValueById(0x0180, 5);
        auto again = ReadTree(WriteTree(*root), nullptr, nullptr);
        TGelFrame back;
        back.Load(again->GetItems(1));
        EXPECT_EQ(back.Properties().GetValueById(0x0180), 5u);
        EXPECT_EQ(back.Tertiary().Count(), c.Tertiary);
        if (c.Tertiary)
            EXPECT_EQ(back.Tertiary().GetValueById(0x0381), 9u);
    }
    // A GELFRAME, a CONTINUE and a second GELFRAME are one record, written
    // back as one GELFRAME record (it fits).
    {
        const std::string body = GelBody({{0x0180, 1}, {0x0181, 2}, {0x0182, 3}}, "", {{0x0380, 7}});
        auto piece = [&](size_t from, size_t to) { return Bytes(body.begin() + long(from), body.begin() + long(to)); };
        const std::string three =
            Rec(0x1066, piece(0, 10)) + Rec(0x003C, piece(10, 20)) + Rec(0x1066, piece(20, body.size()));
        auto tree = ReadTree(bof + three + eof, nullptr, nullptr);
        ASSERT_EQ(tree->Count(), 3);
        EXPECT_EQ(tree->GetItems(1)->Data.size(), body.size());
        EXPECT_EQ(WriteTree(*tree), bof + Rec(0x1066, piece(0, body.size())) + eof);
    }
    // A body that does not start with an OPT is refused and kept.
    const std::string bad = GelBody({{0x0180, 1}}, "", {}).replace(2, 2, "\x22\xF1");
    auto root = ReadTree(bof + Rec(0x1066, Bytes(bad.begin(), bad.end())) + eof, nullptr, nullptr);
    TGelFrame frame;
    EXPECT_THROW(frame.Load(root->GetItems(1)), std::runtime_error);
    EXPECT_EQ(root->GetItems(1)->Data.size(), bad.size());
    // A frame object gone before its record is written: the record still
    // writes its effects.
    const std::string good = bof + Rec(0x1066, [] {
                                 const std::string b = GelBody({{0x0180, 3}}, "", {{0x0380, 4}});
                                 return Bytes(b.begin(), b.end());
                             }()) + eof;
    auto tree = ReadTree(good, nullptr, nullptr);
    {
        TGelFrame gone;
        gone.Load(tree->GetItems(1));
    }
    EXPECT_EQ(WriteTree(*tree), good);
}

// A chart whose record tree breaks a rule of the object layer is refused with
// the message that names the rule, one case each; the tree stays as read.
TEST(XLSDrawingWriteCharts, ChartObjectsRefuseTheirDamagedTrees)
{
    const std::string bof = Rec(0x0809, {0x00, 0x06, 0x20, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::string begin = Rec(0x1033, {}), end = Rec(0x1034, {});
    auto block = [&](const std::string& head, const std::string& children) { return head + begin + children + end; };
    const std::string axisParent = Rec(0x1041, Bytes(18, 0));
    const std::string chartFormat = Rec(0x1014, Bytes(20, 0));
    const std::string notOpt = GelBody({{0x0180, 1}}, "", {}).replace(2, 2, "\x22\xF1");
    struct TCase {
        const char* Name;
        std::string Chart; // the CHART block's children; no tree at all when "-"
        const char* Error;
    };
    const TCase cases[] = {
        {"no tree", "-", "Can not find CHART record."},
        {"a DEFAULTTEXT last in its block", Rec(0x1024, {2, 0}), "Excpected Chart record missing: TEXT"},
        {"a DEFAULTTEXT before a FRAME", Rec(0x1024, {3, 0}) + block(Rec(0x1032, Bytes(4, 0)), ""),
         "Excpected Chart record missing: TEXT"},
        {"a series-wide DATAFORMAT without children",
         block(Rec(0x1003, Bytes(12, 0)), Rec(0x1006, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0})),
         "DATAFORMAT has no child records"},
        {"a CHARTFORMAT without children", block(axisParent, chartFormat), "Chart style record is missing"},
        {"a CHARTFORMAT whose first child is no style", block(axisParent, block(chartFormat, Rec(0x1001, {0, 0}))),
         "Unknown chart style 1001"},
        {"an AXIS of type 3", block(axisParent, Rec(0x101D, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
         "Unknown axis type 3"},
        {"a GELFRAME that starts with another record than an OPT",
         block(Rec(0x1032, Bytes(4, 0)), Rec(0x1066, Bytes(notOpt.begin(), notOpt.end()))),
         "First MSO record in Gelframe is not OPT"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool none = c.Chart == "-";
        const std::string bytes = bof + block(Rec(0x1002, Bytes(16, 0)), none ? "" : c.Chart) + Rec(0x000A, {});
        auto root = ReadTree(bytes, nullptr, nullptr);
        TDrwChart chart;
        try {
            chart.Load(none ? nullptr : root.get());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.Error);
        }
        ASSERT_GT(root->Count(), 1); // the tree stays as read: BOF, CHART, EOF
        EXPECT_EQ(root->GetItems(1)->RecId, 0x1002);
    }
    // The intact twin of each block loads.
    const std::string whole = bof +
                              block(Rec(0x1002, Bytes(16, 0)),
                                    Rec(0x1024, {2, 0}) + Rec(0x1025, Bytes(26, 0)) +
                                        block(axisParent, block(chartFormat, Rec(0x1017, Bytes(6, 0))) +
                                                              Rec(0x101D, Bytes(18, 0)))) +
                              Rec(0x000A, {});
    auto root = ReadTree(whole, nullptr, nullptr);
    TDrwChart chart;
    ASSERT_NO_THROW(chart.Load(root.get()));
    ASSERT_NE(chart.PlotArea.Style, nullptr);
    EXPECT_EQ(chart.PlotArea.Style->Kind, 0x1017);
    EXPECT_NE(chart.DefaultTextA.Rec, nullptr);
}

TEST(XLSDrawingWriteCharts, AFailedWriteWritesNothing)
{
    TXc12Fonts fonts;
    FillFonts(fonts, 6);
    TTestOwner owner(&fonts);
    auto root = NewRoot(&owner);
    root->AddDefaults(0);
    // An MSODRAWING placeholder is the owner's drawing.
    root->GetItems(11)->InsertRecord(0, CHARTRECID_MSODRAWING, false, 100);
    const std::string bytes = WriteTree(*root);
    EXPECT_NE(bytes.find(Rec(0x00EC, {})), std::string::npos);
    struct TCase {
        const char* Name;
        std::function<void()> Break;
    };
    const TCase cases[] = {
        {"the drawing fails", [&] { owner.FailDrawing = true; }},
        {"a record longer than a BIFF record", [&] { root->GetItems(3)->Resize(70000); }},
        {"a font without a BIFF index", [&] { fonts.Insert(1, std::make_unique<TXc12Font>(&fonts)); }},
        {"no owner", [&] { root->Owner = nullptr; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Break();
        TXLSStream s;
        s.OpenMemory();
        s.WriteHeader(0x0001, 0);
        EXPECT_THROW(root->Write(s), std::runtime_error);
        EXPECT_EQ(s.Size(), 4);
    }
}

void MinFontPosition(const TChartRecord& r, int32_t& low, int& fontRecords)
{
    for (int32_t i = 0; i < r.Count(); ++i) {
        const TChartRecord& c = *r.GetItems(i);
        if ((c.RecId == CHARTRECID_FONTX || c.RecId == CHARTRECID_FBI) && c.Font) {
            low = std::min(low, c.Font->Index);
            ++fontRecords;
        }
        MinFontPosition(c, low, fontRecords);
    }
}

TEST(XLSDrawingWriteCharts, AFontInsertedBeforeACorpusChartsFontsMovesTheirIndexes)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    RegisterXLSDrawings();
    for (const char* file : {"fidelity/poi_49581.xls", "fidelity/poi_44861.xls", "fidelity/poi_12843-1.xls"}) {
        SCOPED_TRACE(file);
        TLoadedXls loaded;
        TXLSDrawingLayer* layer = nullptr;
        ASSERT_NO_THROW(layer = loaded.Load(std::string(SL2_CORPUS_DIR) + "/" + file));
        ASSERT_NE(layer, nullptr);
        TXc12Fonts& fonts = *loaded.Book.GetStyleSheet()->GetFonts();
        // Every chart without a drawing of its own, as a writer.
        std::vector<std::function<void(TXLSStream&)>> writers;
        std::vector<TChartRecord*> roots;
        TSheetCharts& charts = layer->ChartSheets();
        for (int32_t i = 0; i < charts.Count(); ++i)
            if (!charts.GetSheetChart(i)->GetDrawing()) {
                writers.push_back([&charts, i](TXLSStream& s) { charts.WriteChartSheet(i, s); });
                roots.push_back(charts.GetSheetChart(i)->Root());
            }
        for (int32_t sheet = 0; sheet < 256; ++sheet)
            if (TXLSSheetDrawing* sd = layer->SheetDrawing(sheet)) {
                std::vector<TShapeOutsideMsoChart*> list;
                for (int32_t i = 0; i < sd->Drawing->Root().GetCount(); ++i)
                    CollectCharts(*sd->Drawing->Root().GetItems(i), list);
                for (TShapeOutsideMsoChart* c : list)
                    if (!c->GetDrawing()) {
                        writers.push_back([c](TXLSStream& s) { c->Write(s); });
                        roots.push_back(c->Root());
                    }
            }
        int32_t low = fonts.Count();
        int fontRecords = 0;
        for (TChartRecord* r : roots)
            MinFontPosition(*r, low, fontRecords);
        ASSERT_GT(fontRecords, 0);
        ASSERT_GE(low, 6) << "the charts use the first fonts";
        auto writeAll = [&] {
            std::string all;
            for (auto& w : writers) {
                TXLSStream s;
                s.OpenMemory();
                w(s);
                all += Str(s);
            }
            return all;
        };
        const std::string before = writeAll();
        // A font at the position of the charts' first font: every FONTX and
        // FBI index from there on is one higher, nothing else changes.
        fonts.Insert(low, std::make_unique<TXc12Font>(&fonts));
        const std::string after = writeAll();
        std::string want = before;
        int moved = 0;
        for (const TRecView& r : Records(before)) {
            const size_t at = r.Id == 0x1026 && r.Length == 2 ? r.At + 4 : r.Id == 0x1060 && r.Length == 10 ? r.At + 12 : 0;
            if (!at)
                continue;
            const uint16_t index = uint16_t(uint8_t(want[at]) | (uint8_t(want[at + 1]) << 8));
            if (index + 1 >= low) {
                want[at] = char(uint8_t(index + 1));
                want[at + 1] = char(uint8_t((index + 1) >> 8));
                ++moved;
            }
        }
        EXPECT_GT(moved, 0);
        EXPECT_EQ(after.size(), want.size());
        EXPECT_TRUE(after == want);
    }
}

TEST(XLSDrawingWriteCharts, AChartsDrawingIsWrittenInItsPlace)
{
    const std::string bof = Rec(0x0809, {0x00, 0x06, 0x20, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::string units = Rec(0x1001, {0x00, 0x00});
    const std::string eof = Rec(0x000A, {});
    struct TCase {
        size_t Length;
        bool Kept;
    };
    for (const TCase c : {TCase{80, false}, TCase{81, true}, TCase{0, false}}) {
        SCOPED_TRACE(c.Length);
        TTestOwner owner(nullptr);
        auto root = ReadTree(bof + Rec(0x00EC, Bytes(c.Length, 0x0F)) + units + eof, &owner, nullptr);
        ASSERT_EQ(root->Count(), c.Kept ? 4 : 3);
        // The owner's drawing (here one marker record) stands where the record was.
        EXPECT_EQ(WriteTree(*root), bof + (c.Kept ? Rec(0x00EC, {}) : "") + units + eof);
    }
    // A placeholder in a tree without an owner cannot be written.
    auto orphan = ReadTree(bof + units + eof, nullptr, nullptr);
    orphan->InsertRecord(1, 0x00EC, false, 100);
    try {
        WriteTree(*orphan);
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Chart record parent is not of excpected type");
    }
}

// Reads a sheet drawing written to memory; its charts load into the collection.
std::unique_ptr<TEscherDrawing> ReadDrawingBack(TXLSStream& s, TMSOPictures& group, TXc12Fonts* fonts,
                                                TDrwCharts& charts)
{
    auto d = std::make_unique<TEscherDrawing>(&group, nullptr, fonts);
    d->OnShapeRead = [&](TEscherDrawing&, TShape& shape) {
        auto* anchored = dynamic_cast<TShapeClientAnchor*>(&shape);
        if (auto* c = anchored ? dynamic_cast<TShapeOutsideMsoChart*>(anchored->Interface.get()) : nullptr)
            charts.AddExistingShape(anchored, c->Root());
    };
    ReadDrawingFromStart(s, *d);
    return d;
}

TEST(XLSDrawingWriteCharts, ANewChartIsAShapeOfTheSheetDrawing)
{
    TMSOPictures group;
    TXc12Fonts fonts;
    FillFonts(fonts, 6);
    TEscherDrawing d(&group, nullptr, &fonts);
    TFormulaHandler formulas;
    TDrwCharts charts;
    charts.Formulas = &formulas;
    // Without a drawing nothing is added.
    EXPECT_THROW(charts.Add(), std::runtime_error);
    EXPECT_EQ(charts.Count(), 0);
    charts.Drawing = &d;
    TDrwChart* c = charts.Add();
    ASSERT_EQ(charts.Count(), 1);
    EXPECT_EQ(c->Name, "Chart 0");
    EXPECT_EQ(c->Rec, nullptr);
    EXPECT_TRUE(c->Series.empty());
    ASSERT_EQ(d.Root().GetCount(), 1);
    auto* shape = dynamic_cast<TShapeClientAnchor*>(d.Root().GetItems(0));
    ASSERT_EQ(c->Shape, shape);
    EXPECT_EQ(shape->ShapeType, 201);
    auto* iface = dynamic_cast<TShapeOutsideMsoChart*>(shape->Interface.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->Root()->Count(), 0);
    // Written before it has any records, the new chart is refused: its OBJ
    // would be followed by no substream and the drawing would not read back.
    {
        TXLSStream early;
        early.OpenMemory();
        EXPECT_THROW(d.WriteDrawing(early), std::runtime_error);
    }
    // Given the default bar chart and a name for its series, the new chart is
    // written inside the sheet's drawing and read back with it.
    iface->Root()->AddDefaults(0);
    TDrwChart loaded;
    loaded.Formulas = &formulas;
    loaded.Load(iface->Root());
    loaded.Series[0]->SetSerieName("\"Sales\"");
    loaded.Series[0]->SetValues("B1:B4");
    TXLSStream s;
    s.OpenMemory();
    d.WriteDrawing(s);
    TDrwCharts back;
    back.Formulas = &formulas;
    auto again = ReadDrawingBack(s, group, &fonts, back);
    ASSERT_EQ(back.Count(), 1);
    ASSERT_EQ(back.GetItems(0)->Series.size(), 1u);
    auto decode = [&](const uint8_t* p, size_t n) {
        std::string t;
        formulas.DecodeFormula(p, n, t);
        return t;
    };
    EXPECT_EQ(back.GetItems(0)->Series[0]->GetSerieName(decode), "\"Sales\"");
    EXPECT_EQ(back.GetItems(0)->Series[0]->GetValues(decode), "B1:B4");
    EXPECT_EQ(Dump(*back.GetItems(0)->Rec), Dump(*iface->Root()));
}

} // namespace
