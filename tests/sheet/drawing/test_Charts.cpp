// The chart documents: every corpus chart part against the ElementTree walk
// of tests/sheet/drawing/chart_oracle.py (and openpyxl where it reads the
// file), the committed fixtures, the binding's edge cases, chart sheets and
// the model's chart items, and charts that cannot be read.
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/drawing/gen/UXPGDocXLSXChart.h"
#include "sheet/model/XLSDrawing5.h"
#include "sheet/xlsx/UOPCContainer.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXc12GraphicManager.h"
#include "sheet/xlsx/UXpgSimpleDOM.h"
#include "sheet/xlsx/UXLSZipArchive.h"
#include "sheet/xlsx/UXpgStream.h"

#include "ChartDump.h"
#include "sheet/xlsx/XlsxDump.h"
#include "sheet/xlsx/XlsxFixtures.h"
#include "sheet/xlsx/XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

using xlsxtest::TLoaded;
using namespace xpgChart;

std::string Corpus(const std::string& rel) { return sl2test::CorpusDir() + "/" + rel; }
std::string Fixture(const std::string& name) { return std::string(SL2_TEST_DATA_DIR) + "/chart/" + name; }

// The arguments are pasted into the command text as they stand, so callers put the file name in
// single quotes themselves.
std::string Oracle(const std::string& args)
{
    return xlsxtest::RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/drawing/chart_oracle.py " + args);
}

// Element names the chart binding does not keep: none so far.
const std::set<std::string> kAllowed = {};

// What the walk says of one chart part: the text that charttest::Dump must equal, how often each
// element name occurs, and the node counts of the two style trees as one text.
struct TPart {
    std::string Dump;
    std::map<std::string, int> Counts;
    std::string Styles;
};

// Splits the walk's output by line starts: "== name" opens a part, "count name n" gives an element
// count, "styles " the node counts, and any other line belongs to the part's dump. A dump line
// that began with one of these words would be taken for the wrong thing.
std::map<std::string, TPart> ParseOracle(const std::string& text)
{
    std::map<std::string, TPart> parts;
    TPart* cur = nullptr;
    for (const std::string& line : xlsxtest::SplitLines(text)) {
        if (line.rfind("== ", 0) == 0) {
            // The pointer stays good while later parts are added, since a std::map does not move
            // its entries. A name met twice goes on filling the same entry.
            cur = &parts[line.substr(3)];
        } else if (!cur) {
            // Text before the first "== " line belongs to no part and is dropped.
            continue;
        } else if (line.rfind("count ", 0) == 0) {
            std::istringstream in(line.substr(6));
            std::string name;
            int n = 0;
            in >> name >> n;
            cur->Counts[name] = n;
        } else if (line.rfind("styles ", 0) == 0) {
            cur->Styles = line.substr(7);
        } else {
            // The line end is put back so that the text can be compared with a dump whole, last
            // line included.
            cur->Dump += line + "\n";
        }
    }
    return parts;
}

// Counts the node itself and everything below it: a node with two childless children gives 3.
int Nodes(const TXpgDOMNode* n)
{
    int c = 1;
    for (int i = 0; i < n->GetCount(); ++i)
        c += Nodes(n->GetItems(i));
    return c;
}

int TreeNodes(const std::unique_ptr<TXpgSimpleDOM>& t)
{
    // A chart without this style part counts 0, so a chart with neither gives "0 0" in the
    // comparison with the walk.
    if (!t || !t->Root())
        return 0;
    // The tree's root stands above the document element.
    int n = 0;
    for (int i = 0; i < t->Root()->GetCount(); ++i)
        n += Nodes(t->Root()->GetItems(i));
    return n;
}

using namespace xpgDrawing;

// Takes the group's own frames first and then goes down into nested groups, however deep they are.
void FramesOf(const TCT_GroupShape& g, std::vector<const TCT_GraphicalObjectFrame*>& out)
{
    for (const auto& f : g.GraphicFrameList)
        out.push_back(f.get());
    for (const auto& s : g.GrpSpList)
        FramesOf(*s, out);
}

// Every graphic frame of a drawing document, anchors and groups alike.
std::vector<const TCT_GraphicalObjectFrame*> Frames(const TXPGDocXLSXDrawing& doc)
{
    std::vector<const TCT_GraphicalObjectFrame*> out;
    // An anchor can hold a frame directly or somewhere inside a group, and both are looked at. The
    // collected pointers belong to the document, which must outlive the list.
    auto add = [&](const TEG_ObjectChoices& o) {
        if (o.GraphicFrame->IsAssigned())
            out.push_back(&*o.GraphicFrame);
        if (o.GrpSp->IsAssigned())
            FramesOf(o.GrpSp, out);
    };
    for (const auto& a : doc.Root.WsDr.TwoCellAnchorList)
        add(a->ObjectChoices);
    for (const auto& a : doc.Root.WsDr.OneCellAnchorList)
        add(a->ObjectChoices);
    for (const auto& a : doc.Root.WsDr.AbsoluteAnchorList)
        add(a->ObjectChoices);
    return out;
}

// The cast gives nullptr both when the frame has no document and when the document is of another
// kind, so callers take a null result as "no chart here".
const TXPGDocXLSXChart* ChartOf(const TCT_GraphicalObjectFrame& f)
{
    return dynamic_cast<const TXPGDocXLSXChart*>(f.Graphic->GraphicData->Chart->Document.get());
}

class Charts : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the registration is in place before any of
    // these tests loads a workbook.
    static void SetUpTestSuite() { RegisterSheetDrawing(); }
};

// One file through the hand-off into documents that count, each chart part
// against the walk: dump, element counts, style trees. Returns the dumps in
// part-name order.
std::string CompareWithWalk(const std::string& file, size_t* charts = nullptr)
{
    const auto expected = ParseOracle(Oracle("dump '" + file + "'"));
    std::vector<std::unique_ptr<TXc12SheetDrawingDoc>> docs;
    // Element counts by part name and then by element name. The documents fill it while they are
    // read, through the address handed over below, so it has to live through the whole load.
    std::map<std::string, std::map<std::string, int>> counts;
    TLoaded wb;
    TXLSReadXLSX reader(wb.Book);
    // The handler builds the drawing document itself, because the counter must be attached before
    // LoadFromStream runs: attached later it would see no elements. The document goes into docs
    // afterwards, as the chart pointers gathered below point into it.
    reader.OnLoadDrawing = [&](TXc12DataWorksheet&, TXpgStream& s, TOPC_XLSX& opc) {
        auto doc = std::make_unique<TXc12SheetDrawingDoc>(dynamic_cast<TXc12GraphicManager*>(wb.Book.GetGraphicManager()));
        doc->Document().Reader.ChartCounts = &counts;
        doc->LoadFromStream(s, opc.CurrentSheet()->GetId());
        // The files compared here must read without a single warning. A warning would mean that
        // something was left out or changed, even if the dump happened to agree.
        EXPECT_EQ(doc->TakeWarnings(), std::vector<std::string>());
        docs.push_back(std::move(doc));
    };
    reader.LoadFromFile(file);
    std::map<std::string, const TXPGDocXLSXChart*> loaded;
    // Keyed by part name, so several frames that show the same chart part make one entry, and the
    // sizes compared at the end count parts and not frames.
    for (const auto& d : docs)
        for (const TCT_GraphicalObjectFrame* f : Frames(d->Document()))
            if (const TXPGDocXLSXChart* c = ChartOf(*f))
                loaded[c->PartName] = c;
    std::string all;
    for (const auto& [name, part] : expected) {
        SCOPED_TRACE(name);
        auto it = loaded.find(name);
        // A part that was not loaded is recorded as a failure and the loop goes on, so the
        // remaining parts are still compared.
        if (it == loaded.end()) {
            ADD_FAILURE() << "not loaded";
            continue;
        }
        const std::string dump = charttest::Dump(*it->second);
        EXPECT_EQ(dump, part.Dump);
        all += dump;
        // Names in kAllowed are taken out of both sides before comparing. With that set empty the
        // counts must match exactly, which also catches an element that the dump does not print.
        std::map<std::string, int> want, got = counts[name];
        for (const auto& [k, n] : part.Counts)
            if (!kAllowed.count(k))
                want[k] = n;
        for (const auto& k : kAllowed)
            got.erase(k);
        EXPECT_EQ(got, want);
        // Both node counts are put in the walk's form, style tree first and colour tree second:
        // trees of 12 and 8 nodes give "12 8".
        EXPECT_EQ(std::to_string(TreeNodes(it->second->ChartStyle)) + " " + std::to_string(TreeNodes(it->second->ColorStyle)),
                  part.Styles);
    }
    // Each expected part was looked up above; equal sizes add the other direction, that no chart
    // was loaded which the walk does not know.
    EXPECT_EQ(loaded.size(), expected.size());
    // Adds to the caller's number instead of setting it, so a loop over files can keep one running
    // total.
    if (charts)
        *charts += loaded.size();
    return all;
}

// Through the ordinary load: no chart, style or colour-style part stays
// unread; two-cell chart frames of worksheets become the model's chart items,
// chart sheets hold their chart in an absolute anchor. Returns the number of
// chart items and chart-sheet charts.
std::pair<int, int> CheckModel(const std::string& file)
{
    TLoaded wb;
    wb.LoadFile(file);
    // The lists hold the parts that were saved without being read. A target with "charts/" in it
    // means a chart part, or a style part beside it, was not taken up by the drawing.
    auto unread = [&](const TXLSSavedFileDataList& l) {
        for (int32_t i = 0; i < l.Count(); ++i)
            EXPECT_EQ(l.GetItems(i).Target.find("charts/"), std::string::npos) << l.GetItems(i).Target;
    };
    unread(wb.FileData.RootParts());
    unread(wb.FileData.WorkbookParts());
    int items = 0, sheetCharts = 0;
    for (int32_t i = 0; i < wb.SheetCount(); ++i) {
        TXc12DataWorksheet& ws = wb.GetSheet(i);
        // A sheet may have no saved parts at all, in which case the pointer is null and there is
        // nothing to check.
        if (const TXLSSavedFileDataSheet* sp = wb.FileData.SheetParts(ws.RId))
            unread(sp->Other);
        // The chart items are looked at after AfterLoad has run over the sheet's drawing, the same
        // order that the other tests of this suite keep.
        TXLSDrawing walk(ws.Drawing.get());
        walk.AfterLoad();
        for (const TXLSDrawingChart& c : walk.Charts) {
            EXPECT_NE(c.Chart, nullptr);
            EXPECT_EQ(c.Object.Anchor, TXc12DrawingObjectInfo::daTwoCell);
            ++items;
        }
        // A chart sheet's chart is looked for among the drawing's objects, because the item list
        // checked above holds two-cell anchors and this one sits in an absolute anchor. There must
        // be exactly one.
        if (ws.IsChartSheet) {
            int found = 0;
            for (int32_t k = 0; k < ws.Drawing->GetObjectCount(); ++k) {
                const TXc12DrawingObjectInfo o = ws.Drawing->GetObjectInfo(k);
                if (o.Anchor == TXc12DrawingObjectInfo::daAbsolute && o.Chart) {
                    EXPECT_FALSE(o.Chart->GetPartName().empty());
                    ++found;
                }
            }
            EXPECT_EQ(found, 1) << ws.Name;
            sheetCharts += found;
        }
    }
    // Any warning with the word "chart" fails the check, whatever it says, so this function suits
    // files whose charts read without trouble.
    for (const std::string& w : wb.Warnings)
        EXPECT_EQ(w.find("chart"), std::string::npos) << w;
    return {items, sheetCharts};
}

// Types and series references as openpyxl reads them (ws._charts), per sheet
// in one order; "" when openpyxl cannot read the file.
std::string Peer(const std::string& file)
{
    // An unreadable file becomes an empty text, which lets the caller skip the comparison instead
    // of reporting a difference.
    const std::string theirs = Oracle("openpyxl '" + file + "'");
    return theirs == "unreadable\n" ? std::string() : theirs;
}

// Takes the first formula that is not empty, trying the number reference, the string reference and
// the multi-level one in that order. A source that holds only literal values has no formula and
// gives "-".
template <typename S> std::string Ref(const TXpgOwned<S>& s)
{
    if (!s)
        return "-";
    if (s->NumRef && !s->NumRef->F.empty())
        return s->NumRef->F;
    if constexpr (requires { s->StrRef; }) {
        if (s->StrRef && !s->StrRef->F.empty())
            return s->StrRef->F;
        if (s->MultiLvlStrRef && !s->MultiLvlStrRef->F.empty())
            return s->MultiLvlStrRef->F;
    }
    return "-";
}

// Only a name taken from a cell is shown: a literal name gives "tx=-" here, while the dump in
// charttest writes it with "v:". The line has to match the form in which openpyxl's series are
// printed.
template <typename S> std::string SerLine(const S& s)
{
    std::string line = "  ser tx=";
    line += s.SerShared.Tx && s.SerShared.Tx->StrRef ? s.SerShared.Tx->StrRef->F : "-";
    // A source that is absent adds nothing, but one that is present without a formula adds its
    // name with "-", for example " cat=-".
    auto add = [&](const char* name, const auto& src) {
        if (src)
            line += std::string(" ") + name + "=" + Ref(src);
    };
    if constexpr (requires { s.Cat; })
        add("cat", s.Cat);
    if constexpr (requires { s.Val; })
        add("val", s.Val);
    if constexpr (requires { s.XVal; })
        add("xVal", s.XVal);
    if constexpr (requires { s.YVal; })
        add("yVal", s.YVal);
    if constexpr (requires { s.BubbleSize; })
        add("bubbleSize", s.BubbleSize);
    return line + "\n";
}

// As the peer prints them: per chart its types and the series of all its
// groups, each sorted (the plot area keeps one list per type).
std::string OursLikePeer(const std::string& file)
{
    TLoaded wb;
    wb.LoadFile(file);
    std::string out;
    std::vector<std::string> sheets;
    for (int32_t i = 0; i < wb.SheetCount(); ++i) {
        TXc12DataWorksheet& ws = wb.GetSheet(i);
        auto* doc = dynamic_cast<TXc12SheetDrawingDoc*>(ws.Drawing.get());
        std::string text = "sheet " + ws.Name + "\n";
        std::vector<std::string> charts;
        for (const TCT_GraphicalObjectFrame* f : Frames(doc->Document())) {
            const TXPGDocXLSXChart* c = ChartOf(*f);
            // Frames without a chart, and charts without a plot area, are passed over and leave no
            // "chart" line.
            if (!c || !c->Root.ChartSpace || !c->Root.ChartSpace->Chart || !c->Root.ChartSpace->Chart->PlotArea)
                continue;
            const TCT_PlotArea& pa = *c->Root.ChartSpace->Chart->PlotArea;
            // A set, so each type is named once and in alphabetical order: two bar groups and a
            // line group give "barChart lineChart".
            std::set<std::string> types;
            std::vector<std::string> series;
            // Generic because each list holds groups of another type; SeriesOf finds the series
            // wherever that type keeps them.
            auto groups = [&](const char* name, const auto& list) {
                for (const auto& g : list) {
                    types.insert(name);
                    for (const auto& s : charttest::SeriesOf(*g))
                        series.push_back(SerLine(*s));
                }
            };
            groups("areaChart", pa.AreaChartList);
            groups("area3DChart", pa.Area3DChartList);
            groups("lineChart", pa.LineChartList);
            groups("line3DChart", pa.Line3DChartList);
            groups("stockChart", pa.StockChartList);
            groups("radarChart", pa.RadarChartList);
            groups("scatterChart", pa.ScatterChartList);
            groups("pieChart", pa.PieChartList);
            groups("pie3DChart", pa.Pie3DChartList);
            groups("doughnutChart", pa.DoughnutChartList);
            groups("barChart", pa.BarChartList);
            groups("bar3DChart", pa.Bar3DChartList);
            groups("ofPieChart", pa.OfPieChartList);
            groups("surfaceChart", pa.SurfaceChartList);
            groups("surface3DChart", pa.Surface3DChartList);
            groups("bubbleChart", pa.BubbleChartList);
            // This text is the block of one chart and hides the sheet's text of the same name,
            // which is only added to after the loop over the frames.
            std::string text = " chart";
            for (const auto& t : types)
                text += " " + t;
            text += "\n";
            // Sorted as finished lines, across all groups of the chart, so neither the order of
            // the groups nor that of the series within them can make a difference.
            std::sort(series.begin(), series.end());
            for (const auto& l : series)
                text += l;
            charts.push_back(text);
        }
        // Whole blocks are sorted, each beginning with its types. The sheets themselves keep the
        // workbook's order, so a chart on the wrong sheet still shows up as a difference.
        std::sort(charts.begin(), charts.end());
        for (const auto& c : charts)
            text += c;
        sheets.push_back(text);
    }
    for (const auto& s : sheets)
        out += s;
    return out;
}

// Gives the peer's text the chart order that OursLikePeer uses. Only whole blocks move; the lines
// within a block are left as they came, so they must already be sorted. Under "sheet A", a
// lineChart block followed by a barChart block comes out with the barChart block first.
std::string SortCharts(const std::string& text)
{
    // Per sheet, the chart blocks in one order.
    std::string out;
    std::vector<std::string> charts;
    std::string cur;
    // Closes the block still open, then writes the blocks of the sheet just ended in sorted order
    // and empties the list. It does nothing when no block was collected, so the call before the
    // first sheet is harmless.
    auto flush = [&] {
        if (!cur.empty())
            charts.push_back(cur);
        cur.clear();
        std::sort(charts.begin(), charts.end());
        for (const auto& c : charts)
            out += c;
        charts.clear();
    };
    for (const std::string& l : xlsxtest::SplitLines(text)) {
        if (l.rfind("sheet ", 0) == 0) {
            // The blocks of the sheet before have to be written ahead of this heading, or they
            // would end up under the wrong sheet.
            flush();
            out += l + "\n";
        } else if (l.rfind(" chart ", 0) == 0) {
            if (!cur.empty())
                charts.push_back(cur);
            cur = l + "\n";
        } else {
            // A line that begins neither a sheet nor a chart belongs to the open block and moves
            // with it when the blocks are sorted.
            cur += l + "\n";
        }
    }
    // No heading follows the last sheet, so its blocks would be lost without this call.
    flush();
    return out;
}

// Paths below the corpus folder. The lower bounds at the end of the corpus test rest on this list,
// so taking files out can make them fail.
const char* const kCorpusCharts[] = {
    "fidelity/poi_45540_classic_Header.xlsx", "fidelity/poi_45544.xlsx",        "fidelity/poi_47813.xlsx",
    "fidelity/poi_chart_sheet.xlsx",          "fidelity/poi_chartTitle_noTitle.xlsx", "fidelity/poi_DataTableCities.xlsx",
    "fidelity/poi_SimpleScatterChart.xlsx",   "misc/calamine_any_sheets.xlsx",  "misc/poi_56557.xlsx",
    "misc/poi_65016.xlsx"};

TEST_F(Charts, CorpusChartsEqualTheirWalkAndOpenpyxl)
{
    if (!xlsxtest::HaveCorpus())
        GTEST_SKIP() << "corpus not found";
    size_t charts = 0, compared = 0;
    int items = 0, sheetCharts = 0;
    for (const char* rel : kCorpusCharts) {
        SCOPED_TRACE(rel);
        // An empty result would mean that the file gave no chart to compare, and the comparison
        // would then have passed without testing anything.
        EXPECT_FALSE(CompareWithWalk(Corpus(rel), &charts).empty());
        const auto [i, s] = CheckModel(Corpus(rel));
        items += i;
        sheetCharts += s;
        const std::string theirs = Peer(Corpus(rel));
        // Files that openpyxl cannot read are left out here but were still checked against the
        // walk above.
        if (!theirs.empty()) {
            EXPECT_EQ(OursLikePeer(Corpus(rel)), SortCharts(theirs));
            ++compared;
        }
    }
    std::printf("chart parts %zu, chart items %d, chart-sheet charts %d, files compared with openpyxl %zu\n", charts, items,
                sheetCharts, compared);
    // Floors rather than exact numbers: they make sure that the loop really met charts, a chart
    // sheet and enough files readable by openpyxl.
    EXPECT_GE(charts, 10u);
    EXPECT_GT(sheetCharts, 0);
    EXPECT_GT(compared, 5u);
}

TEST_F(Charts, FixturesLoadAsTheirPartsRead)
{
    size_t charts = 0;
    EXPECT_FALSE(CompareWithWalk(Fixture("xlsxwriter_charts.xlsx"), &charts).empty());
    // The 17 chart parts split into the two numbers checked next: 16 in two-cell anchors on
    // worksheets and 1 on a chart sheet.
    EXPECT_EQ(charts, 17u);
    const auto [items, sheetCharts] = CheckModel(Fixture("xlsxwriter_charts.xlsx"));
    EXPECT_EQ(items, 16);
    EXPECT_EQ(sheetCharts, 1);
    EXPECT_EQ(OursLikePeer(Fixture("xlsxwriter_charts.xlsx")), SortCharts(Peer(Fixture("xlsxwriter_charts.xlsx"))));
    // openpyxl writes the chart namespace as the default namespace: it reads
    // like its prefixed twin.
    const std::string plain = CompareWithWalk(Fixture("openpyxl_charts.xlsx"));
    // These two searches show that the dump has content. Without them the comparison with the
    // prefixed twin could pass on two empty texts.
    EXPECT_NE(plain.find("barChart n=1"), std::string::npos);
    EXPECT_NE(plain.find("bubbleChart n=1"), std::string::npos);
    EXPECT_EQ(plain, CompareWithWalk(Fixture("prefixed_charts.xlsx")));
    // openpyxl anchors its charts to one cell: no chart items (those are two-cell).
    EXPECT_EQ(CheckModel(Fixture("openpyxl_charts.xlsx")), std::make_pair(0, 1));
    EXPECT_EQ(OursLikePeer(Fixture("openpyxl_charts.xlsx")), SortCharts(Peer(Fixture("openpyxl_charts.xlsx"))));
}

// --- the binding's edge cases --------------------------------------------------

struct TChartPart {
    TXPGDocXLSXChart Doc;
    // One entry for each value reported as invalid, in the order met, written as element,
    // attribute and value: "legendPos val=middle".
    std::vector<std::string> Bad;
};

// Wraps the body in a chartSpace element and reads it. The prefixed form declares c, a, r, mc and
// c14, while the plain form declares the chart namespace alone, so a body that uses another prefix
// needs the prefixed form.
std::unique_ptr<TChartPart> LoadChartXml(const std::string& body, bool prefixed = true)
{
    // Made on the heap because the handler below keeps its address: the part must stay at the same
    // place when it is returned.
    auto p = std::make_unique<TChartPart>();
    p->Doc.Errors.SetBadValueHandler([raw = p.get()](std::string_view e, std::string_view a, std::string_view v) {
        raw->Bad.push_back(std::string(e) + " " + std::string(a) + "=" + std::string(v));
    });
    const std::string xml =
        prefixed ? "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                   "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                   "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                   "xmlns:c14=\"http://schemas.microsoft.com/office/drawing/2007/8/2/chart\">" +
                       body + "</c:chartSpace>"
                 : "<chartSpace xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">" + body + "</chartSpace>";
    TXpgMemoryStream s = TXpgMemoryStream::View(xml);
    p->Doc.LoadFromStream(s);
    return p;
}

// For bodies that hold a chart with a plot area; the pointers on the way are followed without a
// test.
const TCT_PlotArea& Plot(const TChartPart& p) { return *p.Doc.Root.ChartSpace->Chart->PlotArea; }

// The shortest body around one bar group. Its content is then found at BarChartList.GetItems(0).
std::string Bar(const std::string& inner)
{
    return "<c:chart><c:plotArea><c:barChart>" + inner + "</c:barChart></c:plotArea></c:chart>";
}

struct TEdge {
    const char* Name;
    std::string Body;
    // Gets the part after it was read and makes the checks of its case; the loop at the end has
    // already made sure that there is a chart space.
    std::function<void(const TChartPart&)> Check;
    int Reports = 0;
};

TEST_F(Charts, EdgeCasesOfTheBinding)
{
    const std::vector<TEdge> cases = {
        {"gapWidth 150 is the start value: counts 0", Bar("<c:gapWidth val=\"150\"/>"),
         [](const TChartPart& p) {
             const auto& g = Plot(p).BarChartList.GetItems(0)->GapWidth;
             EXPECT_EQ(g->Val, 150);
             // Being present is not enough to count: a value equal to the start value 150 counts
             // 0, and the next case shows that 100 counts 1.
             EXPECT_EQ(g->CheckAssigned(), 0);
         }},
        {"gapWidth 100 counts 1", Bar("<c:gapWidth val=\"100\"/>"),
         [](const TChartPart& p) { EXPECT_EQ(Plot(p).BarChartList.GetItems(0)->GapWidth->CheckAssigned(), 1); }},
        {"barDir col counts 1 although it is the start value", Bar("<c:barDir val=\"col\"/>"),
         [](const TChartPart& p) {
             const auto& d = Plot(p).BarChartList.GetItems(0)->BarChartShared.BarDir;
             EXPECT_EQ(d->Val, 1);
             // The opposite of gapWidth: here a value equal to the start value does count. Code
             // that uses the count to decide whether an element has content has to expect both.
             EXPECT_EQ(d->CheckAssigned(), 1);
         }},
        {"dLblPos OUTEND finds outEnd", Bar("<c:dLbls><c:dLblPos val=\"OUTEND\"/></c:dLbls>"),
         [](const TChartPart& p) {
             // 6 is the place of outEnd among the label positions. The value was written in
             // capitals, so the lookup must not depend on letter case.
             EXPECT_EQ(Plot(p).BarChartList.GetItems(0)->BarChartShared.DLbls->GroupDLbls.DLblShared.DLblPos->Val, 6);
         }},
        {"hPercent 100% gives 0", "<c:chart><c:view3D><c:hPercent val=\"100%\"/></c:view3D></c:chart>",
         [](const TChartPart& p) { EXPECT_EQ(p.Doc.Root.ChartSpace->Chart->View3D->HPercent->Val, 0); }},
        {"overlap -50", Bar("<c:overlap val=\"-50\"/>"),
         [](const TChartPart& p) { EXPECT_EQ(Plot(p).BarChartList.GetItems(0)->Overlap->Val, -50); }},
        {"overlap 50% gives 0", Bar("<c:overlap val=\"50%\"/>"),
         [](const TChartPart& p) { EXPECT_EQ(Plot(p).BarChartList.GetItems(0)->Overlap->Val, 0); }},
        {"legendPos tr", "<c:chart><c:legend><c:legendPos val=\"tr\"/></c:legend></c:chart>",
         [](const TChartPart& p) { EXPECT_EQ(p.Doc.Root.ChartSpace->Chart->Legend->LegendPos->Val, 1); }},
        {"c14:style in the Choice, c:style 2 in the Fallback",
         "<mc:AlternateContent><mc:Choice Requires=\"c14\"><c14:style val=\"102\"/></mc:Choice>"
         "<mc:Fallback><c:style val=\"2\"/></mc:Fallback></mc:AlternateContent>",
         [](const TChartPart& p) { EXPECT_EQ(p.Doc.Root.ChartSpace->Style->Val, 2); }},
        {"a cache with idx 0 and 2 holds two points",
         Bar("<c:ser><c:val><c:numRef><c:f>S!$A$1:$A$3</c:f><c:numCache><c:ptCount val=\"3\"/>"
             "<c:pt idx=\"0\"><c:v>1.5E+3</c:v></c:pt><c:pt idx=\"2\"><c:v>7</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>"),
         [](const TChartPart& p) {
             const auto& c = Plot(p).BarChartList.GetItems(0)->BarChartShared.SerList.GetItems(0)->Val->NumRef->NumCache;
             EXPECT_EQ(c->PtCount->Val, 3);
             // Asserted, not just expected, as the lines below read the points at places 0 and 1.
             ASSERT_EQ(c->Pt.GetCount(), 2);
             EXPECT_EQ(c->Pt.Idx(0), 0);
             EXPECT_EQ(c->Pt.V(0), "1.5E+3");
             // The place in the store and the point's own index differ once there is a gap: the
             // second point held is at place 1 and has index 2. Nothing is filled in for index 1.
             EXPECT_EQ(c->Pt.Idx(1), 2);
             EXPECT_EQ(c->Pt.V(1), "7");
         }},
        {"val found by name after another attribute", Bar("<c:ser><c:idx foo=\"1\" val=\"7\"/></c:ser>"),
         [](const TChartPart& p) {
             // The value is looked up by its name, so the unknown attribute in front of it must
             // not be taken for it.
             EXPECT_EQ(Plot(p).BarChartList.GetItems(0)->BarChartShared.SerList.GetItems(0)->SerShared.Idx->Val, 7);
         },
         1},
        {"floor, sideWall, backWall and title are four members",
         "<c:chart><c:title/><c:floor><c:thickness val=\"1\"/></c:floor><c:sideWall><c:thickness val=\"2\"/></c:sideWall>"
         "<c:backWall><c:thickness val=\"3\"/></c:backWall></c:chart>",
         [](const TChartPart& p) {
             // The three walls share the child name thickness, and each is given another number so
             // that a value landing in the wrong member would be seen.
             const TCT_Chart& c = *p.Doc.Root.ChartSpace->Chart;
             EXPECT_TRUE(c.Title);
             EXPECT_EQ(c.Floor->Thickness->Val, 1);
             EXPECT_EQ(c.SideWall->Thickness->Val, 2);
             EXPECT_EQ(c.BackWall->Thickness->Val, 3);
         }},
        {"an unknown child of a series is skipped with its subtree",
         Bar("<c:ser><c:foo><c:idx val=\"9\"/></c:foo><c:idx val=\"1\"/><c:order val=\"4\"/></c:ser>"),
         [](const TChartPart& p) {
             const auto& s = *Plot(p).BarChartList.GetItems(0)->BarChartShared.SerList.GetItems(0);
             // The unknown element holds an idx of its own with 9. That one must not count for the
             // series, and reading has to go on at the right depth to find the idx and order that
             // follow.
             EXPECT_EQ(s.SerShared.Idx->Val, 1);
             EXPECT_EQ(s.SerShared.Order->Val, 4);
         }},
        {"an unknown child of a value element is skipped",
         Bar("<c:gapWidth val=\"80\"><c:overlap val=\"5\"/></c:gapWidth>"),
         [](const TChartPart& p) {
             EXPECT_EQ(Plot(p).BarChartList.GetItems(0)->GapWidth->Val, 80);
             // The overlap stood inside gapWidth. It must be dropped there and not end up as the
             // bar group's own, so that member has not been made.
             EXPECT_FALSE(Plot(p).BarChartList.GetItems(0)->Overlap);
         }},
        {"an unknown legend position keeps the start value, told once",
         "<c:chart><c:legend><c:legendPos val=\"middle\"/></c:legend></c:chart>",
         [](const TChartPart& p) {
             // The text "middle" is no legend position, so Val keeps 3. The handler hears of it
             // once, with the element, the attribute and the value as written.
             EXPECT_EQ(p.Doc.Root.ChartSpace->Chart->Legend->LegendPos->Val, 3); // r
             ASSERT_EQ(p.Bad.size(), 1u);
             EXPECT_EQ(p.Bad[0], "legendPos val=middle");
         }},
        {"booleans: TRUE and yes are true, F false, no value not given",
         "<c:date1904 val=\"TRUE\"/><c:roundedCorners val=\"yes\"/><c:chart><c:autoTitleDeleted val=\"F\"/>"
         "<c:plotVisOnly/></c:chart>",
         [](const TChartPart& p) {
             const TCT_ChartSpace& cs = *p.Doc.Root.ChartSpace;
             EXPECT_EQ(cs.Date1904->Val, 1);
             EXPECT_EQ(cs.RoundedCorners->Val, 1);
             EXPECT_EQ(cs.Chart->AutoTitleDeleted->Val, 0);
             // An element without a val leaves the third state: 2 is neither true (1) nor false
             // (0), and it counts as nothing assigned.
             EXPECT_EQ(cs.Chart->PlotVisOnly->Val, 2);
             EXPECT_EQ(cs.Chart->PlotVisOnly->CheckAssigned(), 0);
         }},
        {"a marker size without a value counts 0, with 5 it counts 1",
         "<c:chart><c:plotArea><c:lineChart><c:ser><c:marker><c:size/></c:marker></c:ser>"
         "<c:ser><c:marker><c:size val=\"5\"/></c:marker></c:ser></c:lineChart></c:plotArea></c:chart>",
         [](const TChartPart& p) {
             const auto& l = Plot(p).LineChartList.GetItems(0)->LineChartShared.SerList;
             // The size element exists in both series; only the one that was given a value counts.
             EXPECT_EQ(l.GetItems(0)->Marker->Size->CheckAssigned(), 0);
             EXPECT_EQ(l.GetItems(1)->Marker->Size->CheckAssigned(), 1);
         }},
        {"a plot area: bar, line, bar gives two bar groups and one line group",
         "<c:chart><c:plotArea><c:barChart/><c:lineChart/><c:barChart/><c:valAx><c:axId val=\"5\"/></c:valAx>"
         "<c:valAx/></c:plotArea></c:chart>",
         [](const TChartPart& p) {
             // The plot area keeps a list for each type, so the two bar groups stand together
             // although a line group came between them in the part.
             EXPECT_EQ(Plot(p).BarChartList.GetCount(), 2);
             EXPECT_EQ(Plot(p).LineChartList.GetCount(), 1);
             ASSERT_EQ(Plot(p).ValAxList.GetCount(), 2);
             const TEG_AxShared& a = Plot(p).ValAxList.GetItems(1)->AxShared;
             EXPECT_EQ(a.AxId->Val, 2147483632); // always present, at its start value
             EXPECT_EQ(a.AxPos->Val, 255);
         }},
        {"an extension keeps its content as any-elements",
         "<c:extLst><c:ext uri=\"{X}\"><c14:pivotOptions a=\"1\"><c14:dropZoneFilter b=\"2\"/></c14:pivotOptions></c:ext>"
         "</c:extLst>",
         [](const TChartPart& p) {
             const auto& e = *p.Doc.Root.ChartSpace->ExtLst->ExtList.GetItems(0);
             EXPECT_EQ(e.Uri, "{X}");
             ASSERT_EQ(e.Elements.GetCount(), 1);
             EXPECT_EQ(e.Elements.GetItems(0)->Attributes.size(), 2u);
         }},
        {"page setup without attributes; margins with '.' in every locale",
         "<c:printSettings><c:pageMargins l=\"0.7\" r=\"x\"/><c:pageSetup/>"
         "<c:headerFooter alignWithMargins=\"yes\" differentFirst=\"yes\"/></c:printSettings>",
         [](const TChartPart& p) {
             const TCT_PrintSettings& ps = *p.Doc.Root.ChartSpace->PrintSettings;
             EXPECT_EQ(ps.PageMargins->L, 0.7);
             // Text that is no number gives 0, while an attribute that is not there leaves NaN, as
             // the next line checks for the top margin. The two cases can thus be told apart
             // afterwards.
             EXPECT_EQ(ps.PageMargins->R, 0.0);
             EXPECT_TRUE(std::isnan(ps.PageMargins->T));
             // The page setup element has no attributes, so these three are its start values.
             EXPECT_EQ(ps.PageSetup->PaperSize, 1);
             EXPECT_EQ(ps.PageSetup->HorizontalDpi, 600);
             EXPECT_EQ(ps.PageSetup->Orientation, 0);
             EXPECT_TRUE(ps.HeaderFooter->AlignWithMargins);
             // Unlike roundedCorners in the case above, this flag is not turned on by "yes": not
             // every boolean in the binding reads words in the same way.
             EXPECT_FALSE(ps.HeaderFooter->DifferentFirst);
         }},
    };
    for (const TEdge& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case reads a new document with its own list of reports, so nothing carries over
        // from the case before.
        auto p = LoadChartXml(c.Body);
        ASSERT_TRUE(p->Doc.Root.ChartSpace);
        c.Check(*p);
    }
}

TEST_F(Charts, NumbersUseTheDotInEveryLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the text that setlocale returns may be overwritten by the next call,
    // and the name is needed to go back.
    const std::string saved = old ? old : "C";
    // setlocale gives null when the locale is not installed. The checks then still run, but in the
    // locale that was set before, which is why the test prints a note at the end.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    auto p = LoadChartXml("<c:chart><c:plotArea><c:valAx><c:majorUnit val=\"0.5\"/><c:minorUnit val=\"1,5\"/></c:valAx>"
                          "</c:plotArea></c:chart>");
    // Set back before the first check, so that a failed assertion cannot leave the German locale
    // to the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
    const TCT_ValAx& ax = *Plot(*p).ValAxList.GetItems(0);
    EXPECT_EQ(ax.MajorUnit->Val, 0.5);
    // A comma is no decimal point even where the locale uses one: "1,5" is not read as 1.5 and not
    // as 1, but gives 0.
    EXPECT_EQ(ax.MinorUnit->Val, 0.0);
    if (!german)
        std::printf("de_DE.UTF-8 is not installed: read in the C locale only\n");
}

TEST_F(Charts, DefaultNamespaceReadsLikeThePrefixedPart)
{
    const std::string prefixed = "<c:chart><c:plotArea><c:pieChart><c:varyColors val=\"1\"/><c:ser><c:idx val=\"0\"/>"
                                 "<c:order val=\"0\"/><c:tx><c:v>Name</c:v></c:tx></c:ser></c:pieChart></c:plotArea>"
                                 "<c:legend><c:legendPos val=\"b\"/></c:legend></c:chart>";
    std::string plain = prefixed;
    // Makes the plain twin by cutting out each "c:", so that "<c:v>" becomes "<v>". The text may
    // hold "c:" only as the prefix, or its content would change too.
    for (size_t at; (at = plain.find("c:")) != std::string::npos;)
        plain.erase(at, 2);
    auto a = LoadChartXml(prefixed), b = LoadChartXml(plain, false);
    EXPECT_EQ(charttest::Dump(a->Doc), charttest::Dump(b->Doc));
    // Makes sure that the series was really read: two empty documents would have equal dumps as
    // well.
    EXPECT_NE(charttest::Dump(b->Doc).find("ser idx=0 order=0 tx=v:Name"), std::string::npos);
}

// --- charts that cannot be read ------------------------------------------------------

struct THostile {
    const char* File;
    bool HasChart;   // the frame still holds a chart
    const char* Why; // in the one warning
};

TEST_F(Charts, HostileChartsCostOneWarningEach)
{
    TLoaded base;
    base.LoadFile(Fixture("hostile_base.xlsx"));
    // The undamaged file gives the cells that every damaged one must still have, and it has to
    // load without warnings for the counts below to mean anything.
    const std::string cells = xlsxtest::DumpSheet(base.Book, base.GetSheet(0));
    EXPECT_EQ(base.Warnings, std::vector<std::string>());
    const THostile cases[] = {
        {"hostile_missing_rel.xlsx", false, "Can not find Chart"},
        {"hostile_wrong_rel_type.xlsx", false, "not of excpected type \"chart\""},
        {"hostile_malformed.xlsx", false, "xl/charts/chart1.xml"},
        {"hostile_truncated.xlsx", false, "xl/charts/chart1.xml"},
        {"hostile_bad_crc.xlsx", false, "xl/charts/chart1.xml"},
        {"hostile_unknown_enum.xlsx", true, "val=\"middle\""},
        {"hostile_missing_style.xlsx", true, "style part"},
        {"hostile_two_charts.xlsx", true, "second chart"},
    };
    for (const THostile& c : cases) {
        SCOPED_TRACE(c.File);
        TLoaded wb;
        // Damage to a chart must not stop the workbook from loading; without a loaded workbook the
        // rest of the case would have nothing to check.
        ASSERT_NO_THROW(wb.LoadFile(Fixture(c.File)));
        EXPECT_EQ(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(0)), cells);
        // One warning for the chart (a relationship turned into an image's
        // also gets the image reader's word about a picture it cannot measure).
        std::vector<std::string> charts;
        for (const std::string& w : wb.Warnings)
            if (w.find("the chart") != std::string::npos || w.find("chart \"") != std::string::npos)
                charts.push_back(w);
        // The comparison adds 1 when it is true: the file with the wrong relationship type must
        // have 1 + 1 = 2 warnings, each other file just the one about its chart.
        EXPECT_EQ(wb.Warnings.size(), charts.size() + (std::string(c.File) == "hostile_wrong_rel_type.xlsx"));
        ASSERT_EQ(charts.size(), 1u) << ::testing::PrintToString(wb.Warnings);
        // The warning has to lead a reader to the place: it names the sheet, the drawing part and
        // the reason.
        EXPECT_NE(charts[0].find("Sheet \"Cells\""), std::string::npos) << charts[0];
        EXPECT_NE(charts[0].find("xl/drawings/drawing1.xml"), std::string::npos) << charts[0];
        EXPECT_NE(charts[0].find(c.Why), std::string::npos) << charts[0];
        // An offset in the message is one in the chart's part, which the
        // message names last (not the drawing's being read).
        if (charts[0].find("offset ") != std::string::npos) {
            const std::string last = " (part \"xl/charts/chart1.xml\")";
            // The smaller of the two lengths keeps the start from going below zero. A message of
            // 10 characters starts at 0 and is compared whole, so it fails the check instead of
            // throwing.
            EXPECT_EQ(charts[0].substr(charts[0].size() - std::min(charts[0].size(), last.size())), last) << charts[0];
        }
        TXLSDrawing walk(wb.GetSheet(0).Drawing.get());
        walk.AfterLoad();
        // The text box beside the chart must survive in each case. The object count below stays at
        // 2 even where the chart is lost, because the frame remains without its chart.
        EXPECT_EQ(walk.TextBoxes.size(), 1u);
        EXPECT_EQ(walk.Charts.size(), c.HasChart ? 1u : 0u);
        EXPECT_EQ(wb.GetSheet(0).Drawing->GetObjectCount(), 2);
    }
}

// A relationships part that cannot be read costs the part it belongs to, as
// damage to that part itself does: a chart's (naming its style parts) the
// chart, a drawing's (naming its pictures and charts) the drawing, each with
// one warning naming the relationships part; the cells are read whole.
TEST_F(Charts, DamagedRelationshipsCostTheirChartOrDrawing)
{
    TLoaded base;
    base.LoadFile(Fixture("hostile_base.xlsx"));
    // The cells of the undamaged file are the measure here as well: damage in a relationships part
    // must not change them.
    const std::string cells = xlsxtest::DumpSheet(base.Book, base.GetSheet(0));
    const struct {
        const char* File;
        int Objects;      // drawing objects left on the sheet
        size_t Charts;    // charts among them
        const char* Why;  // in the one warning
    } cases[] = {
        {"chart_rels_cut.xlsx", 2, 0,
         "the chart \"xl/charts/chart1.xml\" is left out: its relationships part \"xl/charts/_rels/chart1.xml.rels\" "
         "can not be read: Unexpected end of file in XML"},
        {"drawing_rels_cut.xlsx", 0, 0,
         "Sheet \"Cells\": the drawing \"rId1\" can not be read and is left out: xl/drawings/drawing1.xml: its "
         "relationships part \"xl/drawings/_rels/drawing1.xml.rels\" can not be read: Unexpected end of file in XML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TLoaded wb;
        ASSERT_NO_THROW(wb.LoadFile(std::string(SL2_TEST_DATA_DIR) + "/xlsx/damaged/" + c.File));
        EXPECT_EQ(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(0)), cells);
        // Asserted, since the next line reads the first warning. One damaged relationships part
        // must give one message, not one for each thing it would have named.
        ASSERT_EQ(wb.Warnings.size(), 1u) << ::testing::PrintToString(wb.Warnings);
        EXPECT_NE(wb.Warnings[0].find(c.Why), std::string::npos) << wb.Warnings[0];
        // The sheet keeps a drawing object even when the drawing itself was left out; it is then
        // just empty.
        ASSERT_TRUE(wb.GetSheet(0).Drawing);
        EXPECT_EQ(wb.GetSheet(0).Drawing->GetObjectCount(), c.Objects);
        // With the whole drawing left out there is no text box or chart to look for.
        if (c.Objects == 0)
            continue;
        TXLSDrawing walk(wb.GetSheet(0).Drawing.get());
        walk.AfterLoad();
        EXPECT_EQ(walk.TextBoxes.size(), 1u);
        EXPECT_EQ(walk.Charts.size(), c.Charts);
    }
}

// A chart part that many graphic frames name is read once: every frame has its
// chart, and it is the same document; a part that cannot be read costs one
// warning, not one for each frame.
TEST_F(Charts, FramesNamingOneChartPartShareItsDocument)
{
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "/sl2_chart_frames.xlsx";
    // The generator writes the workbook, and its first number, 3, is the number of frames expected
    // below. Its exit status is asserted because all that follows reads the file it made.
    ASSERT_EQ(std::system(("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/data/bounds/gen_bounds.py chart-frames '" + file +
                           "' 3 5")
                              .c_str()),
              0);
    TLoaded wb;
    wb.LoadFile(file);
    EXPECT_EQ(wb.Warnings, std::vector<std::string>());
    auto* doc = dynamic_cast<TXc12SheetDrawingDoc*>(wb.GetSheet(0).Drawing.get());
    ASSERT_NE(doc, nullptr);
    const auto frames = Frames(doc->Document());
    ASSERT_EQ(frames.size(), 3u);
    const TXPGDocXLSXChart* first = ChartOf(*frames[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->PartName, "xl/charts/chart1.xml");
    for (const TCT_GraphicalObjectFrame* f : frames) {
        EXPECT_TRUE(f->HasChart());
        // Compares addresses, not contents: three equal copies of the chart would fail here.
        EXPECT_EQ(ChartOf(*f), first);
    }
    TXLSDrawing walk(wb.GetSheet(0).Drawing.get());
    walk.AfterLoad();
    // Sharing the document does not merge the items: each frame still gives a chart item of its
    // own.
    EXPECT_EQ(walk.Charts.size(), 3u);
    std::remove(file.c_str());
}

} // namespace

// A cached value, a formula and a series name read whole around a comment, a
// processing instruction or an element the binding leaves out inside them.
TEST_F(Charts, TextsReadWholeAroundMarkup)
{
    // Three things that can split a text in two: a comment, a processing instruction and a foreign
    // element. The last also has text of its own, which must not get into the result.
    for (const std::string inside : {"<!-- c -->", "<?p x?>", "<x:b xmlns:x=\"urn:other\">dropped</x:b>"}) {
        SCOPED_TRACE(inside);
        // The chart's title too, a rich text as a drawing's.
        std::string chart = Bar("<c:ser><c:tx><c:v>Na" + inside + "me</c:v></c:tx><c:val><c:numRef><c:f>S!$A$1:" + inside +
                                "$A$2</c:f><c:numCache><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>1" + inside +
                                "5</c:v></c:pt><c:pt idx=\"1\"><c:v>" + inside + "7</c:v></c:pt></c:numCache></c:numRef>"
                                "</c:val></c:ser>");
        // Bar makes only the plot area, so the title is put in right after the opening chart tag,
        // ahead of the plot area.
        chart.insert(std::string("<c:chart>").size(), "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Ti" + inside +
                                                           "tle</a:t></a:r></a:p></c:rich></c:tx></c:title>");
        auto p = LoadChartXml(chart);
        const auto& title = p->Doc.Root.ChartSpace->Chart->Title->Tx->Rich->PList.GetItems(0)->Runs;
        // The markup inside the text must not break the run in two: one run is expected, and it
        // holds both halves.
        ASSERT_EQ(title.GetCount(), 1);
        EXPECT_EQ(title.GetItems(0)->T, "Title");
        const auto& ser = *Plot(*p).BarChartList.GetItems(0)->BarChartShared.SerList.GetItems(0);
        EXPECT_EQ(ser.SerShared.Tx->V, "Name");
        EXPECT_EQ(ser.Val->NumRef->F, "S!$A$1:$A$2");
        const auto& c = ser.Val->NumRef->NumCache;
        ASSERT_EQ(c->Pt.GetCount(), 2);
        // The markup stood between "1" and "5", so a reader that kept only the first or the last
        // piece would give "1" or "5".
        EXPECT_EQ(c->Pt.V(0), "15");
        // Here the markup comes before any text, which must not make the value end up empty.
        EXPECT_EQ(c->Pt.V(1), "7");
    }
}

// A chart's style part that does not parse is left out with the chart kept;
// the warning's offset is in the style part, which it names last.
TEST_F(Charts, DamagedStylePartNamesItsOwnPart)
{
    TXpgFileStream in(Fixture("hostile_base.xlsx"));
    TXLSZipArchive zip;
    zip.OpenRead(in);
    std::vector<std::pair<std::string, std::string>> parts;
    // All parts of the good file are taken over unchanged, so the style added below is the only
    // cause of a warning.
    for (int i = 0; i < zip.GetCount(); ++i)
        parts.push_back({zip.GetItems(i).GetFileName(), zip.GetItems(i).Extract()});
    // Ties the chart to its style part. The target is relative to the chart's own folder, so
    // "style1.xml" means xl/charts/style1.xml.
    parts.push_back({"xl/charts/_rels/chart1.xml.rels",
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"http://schemas.microsoft.com/office/2011/relationships/chartStyle\" "
                     "Target=\"style1.xml\"/></Relationships>"});
    // A bare "<" inside an attribute value is not allowed in XML, so this part fails to parse
    // while the chart's own part stays well formed.
    parts.push_back({"xl/charts/style1.xml", "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/"
                                             "chartStyle\" id=\"201\"><cs:axisTitle x=\"<\"/></cs:chartStyle>"});
    const std::string pkg = xlsxtest::StoredPackage(parts);
    TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
    TLoaded wb;
    ASSERT_NO_THROW(wb.LoadStream(s));
    ASSERT_EQ(wb.Warnings.size(), 1u) << ::testing::PrintToString(wb.Warnings);
    const std::string& w = wb.Warnings[0];
    EXPECT_NE(w.find("its style part \"xl/charts/style1.xml\" is left out: "), std::string::npos) << w;
    EXPECT_NE(w.find("offset "), std::string::npos) << w;
    const std::string last = " (part \"xl/charts/style1.xml\")";
    // The warning must end with the style part's name. The smaller length keeps the start at 0 or
    // above when the warning is shorter than that ending.
    EXPECT_EQ(w.substr(w.size() - std::min(w.size(), last.size())), last) << w;
    TXLSDrawing walk(wb.GetSheet(0).Drawing.get());
    walk.AfterLoad();
    // The chart is still there: losing its style costs the looks it describes, not the chart.
    EXPECT_EQ(walk.Charts.size(), 1u);
}

// Every warning about a chart or its drawing names the part that holds what
// it tells of: a chart's invalid value and its bytes that are no UTF-8 name
// the chart part, the drawing's bytes the drawing part, both with the sheet.
TEST_F(Charts, WarningsNameThePartThatHoldsWhatTheyTell)
{
    TXpgFileStream in(Fixture("hostile_base.xlsx"));
    TXLSZipArchive zip;
    zip.OpenRead(in);
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 0; i < zip.GetCount(); ++i) {
        std::string data = zip.GetItems(i).Extract();
        const std::string name = zip.GetItems(i).GetFileName();
        if (name == "xl/charts/chart1.xml") {
            const size_t at = data.find("<c:barDir val=\"col\"/>");
            // Asserted, so that a changed fixture stops the test here rather than leaving a part
            // without the damage that is tested for.
            ASSERT_NE(at, std::string::npos);
            // 21 is the length of the barDir element searched for, which is thus replaced whole.
            // "diagonal" is no bar direction and gives the first of the warnings looked for below.
            data.replace(at, 21, "<c:barDir val=\"diagonal\"/><c:varyColors val=\"0\"/>");
            // Searched for after the replacement above, so that the place found is right for the
            // text as it now stands.
            const size_t chart = data.find("<c:chart>");
            ASSERT_NE(chart, std::string::npos);
            // 9 is the length of "<c:chart>", so the title goes in right behind it. The byte FF
            // cannot occur in UTF-8, and the escape ends before the "x", which is no hexadecimal
            // digit.
            data.insert(chart + 9, "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>T\xFFx</a:t></a:r></a:p></c:rich></c:tx></c:title>");
        } else if (name == "xl/drawings/drawing1.xml") {
            const size_t at = data.find("name=\"TextBox 2\"");
            ASSERT_NE(at, std::string::npos);
            // 16 is the length of the searched name attribute. Neither C0 nor a lone AF can begin
            // a character in UTF-8, so the two bytes count as 2 sequences in the warning checked
            // below.
            data.replace(at, 16, "name=\"TextBox \xC0\xAF\"");
        }
        parts.push_back({name, data});
    }
    const std::string pkg = xlsxtest::StoredPackage(parts);
    TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
    TLoaded wb;
    ASSERT_NO_THROW(wb.LoadStream(s));
    // All warnings in one text, shown when a check fails and searched as a whole at the end.
    std::string all;
    for (const std::string& w : wb.Warnings)
        all += w + "\n";
    // Gives the first warning that holds the piece, or an empty text when there is none; hence the
    // comparisons with "" before a result is looked at.
    auto with = [&](const std::string& piece) {
        for (const std::string& w : wb.Warnings)
            if (w.find(piece) != std::string::npos)
                return w;
        return std::string();
    };
    const std::string chart = " (part \"xl/charts/chart1.xml\")";
    auto endsWithChart = [&](const std::string& w) {
        // The length is tested first: for a shorter text the subtraction would wrap around and
        // compare would throw.
        return w.size() >= chart.size() && w.compare(w.size() - chart.size(), chart.size(), chart) == 0;
    };
    const std::string bar = with("val=\"diagonal\" is not valid");
    ASSERT_NE(bar, "") << all;
    EXPECT_TRUE(endsWithChart(bar)) << bar;
    // The chart is read while its drawing is being read, so the drawing's part could be named by
    // mistake; it must not appear in this warning.
    EXPECT_EQ(bar.find("(part \"xl/drawings/drawing1.xml\")"), std::string::npos) << bar;
    const std::string chartBytes = with("the chart \"xl/charts/chart1.xml\" holds a sequence of bytes that is no UTF-8");
    ASSERT_NE(chartBytes, "") << all;
    EXPECT_TRUE(endsWithChart(chartBytes)) << chartBytes;
    const std::string drawingBytes = with("its text holds 2 sequences of bytes that are no UTF-8");
    ASSERT_NE(drawingBytes, "") << all;
    EXPECT_EQ(drawingBytes.rfind("Sheet \"", 0), 0u) << drawingBytes;
    EXPECT_NE(drawingBytes.find("(part \"xl/drawings/drawing1.xml\")"), std::string::npos) << drawingBytes;
    // The third warning was checked for its sheet above; here the two about the chart must begin
    // with the sheet as well.
    for (const std::string& w : {bar, chartBytes})
        EXPECT_EQ(w.rfind("Sheet \"", 0), 0u) << w;
    // The warnings tell of the bad byte without repeating it, so the messages do not carry it on.
    EXPECT_EQ(all.find("\xFF"), std::string::npos) << all;
}
