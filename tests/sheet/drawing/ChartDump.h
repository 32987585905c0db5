// A text dump of a chart document: style, title, the chart groups of each
// type with their axis ids and series (index, order, name, data sources with
// formulas and cached points), the axes and the legend position. The
// committed ElementTree walk (chart_oracle.py) prints the same from the part.
#pragma once

#include "sheet/drawing/gen/UXPGDocXLSXChart.h"

#include <string>

namespace charttest {

using namespace xpgChart;

// Gives "-" in two cases: the element did not occur, so its owner is null, or it occurred and Val
// still equals 2147483632. A val of 7 gives "7". The null test has to come first, as v->Val is
// read right after it.
inline std::string Int(const TXpgOwned<TCT_UnsignedInt>& v)
{
    return v && v->Val != 2147483632 ? std::to_string(v->Val) : std::string("-");
}

// The comparison with count guards the name table: a value at or past count gives "-" and does not
// index it. With count 5, Val 3 gives names[3] and 255 gives "-". The caller must pass the true
// length of names.
template <typename T> std::string Enum(const T& v, const char* const* names, int count)
{
    return v && v->Val < count ? std::string(names[v->Val]) : std::string("-");
}

// Writes one line for each stored point, not for each index up to ptCount, so a gap leaves no
// line. Points 0 and 2 with values a and c give "pt 0 a" and "pt 2 c". A point without an index is
// written with "-".
inline void Points(std::string& out, const std::string& ind, const TXpgChartPoints& p)
{
    for (int i = 0; i < p.GetCount(); ++i)
        out += ind + "pt " + (p.Idx(i) == TXpgChartPoints::kNoIndex ? std::string("-") : std::to_string(p.Idx(i))) + " " +
               std::string(p.V(i)) + "\n";
}

// A missing cache writes nothing, while one without points still writes its line with n=0. ptCount
// is the number the part declares and n the number of points held: a declared 3 with a gap gives
// "ptCount=3 n=2".
template <typename T> void Cache(std::string& out, const std::string& ind, const char* kind, const TXpgOwned<T>& d)
{
    if (!d)
        return;
    out += ind + kind + " ptCount=" + Int(d->PtCount) + " n=" + std::to_string(d->Pt.GetCount()) + "\n";
    Points(out, ind + " ", d->Pt);
}

// The order of output is fixed: multi-level reference, number reference, number literal, string
// reference, string literal. It does not follow the part's own order, so the walk has to print in
// this order too.
template <typename T> void Source(std::string& out, const std::string& ind, const char* name, const TXpgOwned<T>& s)
{
    if (!s)
        return;
    out += ind + name + "\n";
    const std::string i2 = ind + " ";
    // The test is made at compile time: for a source type without this member the block drops out
    // instead of failing to compile. The string members below are treated alike, so one template
    // serves both kinds of source.
    if constexpr (requires { s->MultiLvlStrRef; }) {
        if (const auto& m = s->MultiLvlStrRef) {
            out += i2 + "multiLvlStrRef f=" + m->F + "\n";
            if (const auto& mc = m->MultiLvlStrCache) {
                out += i2 + " lvls ptCount=" + Int(mc->PtCount) + "\n";
                // The levels carry no ptCount of their own in the dump. The cache's count stands
                // on the "lvls" line and each level gives just the number of points it holds.
                for (const auto& lvl : mc->LvlList) {
                    out += i2 + "  lvl n=" + std::to_string(lvl->Pt.GetCount()) + "\n";
                    Points(out, i2 + "   ", lvl->Pt);
                }
            }
        }
    }
    // The formula is written even when no cache came with it; Cache then adds nothing, so a
    // reference without cached points is a single line.
    if (const auto& n = s->NumRef) {
        out += i2 + "numRef f=" + n->F + "\n";
        Cache(out, i2 + " ", "numCache", n->NumCache);
    }
    Cache(out, i2, "numLit", s->NumLit);
    if constexpr (requires { s->StrRef; }) {
        if (const auto& r = s->StrRef) {
            out += i2 + "strRef f=" + r->F + "\n";
            Cache(out, i2 + " ", "strCache", r->StrCache);
        }
        Cache(out, i2, "strLit", s->StrLit);
    }
}

template <typename S> void Series(std::string& out, const std::string& ind, const S& s)
{
    std::string tx = "-";
    // A reference wins over a literal name, and the prefix tells them apart: "f:" before a
    // formula, "v:" before a literal. An empty literal stays "-", the same as no name at all.
    if (const auto& t = s.SerShared.Tx) {
        if (t->StrRef)
            tx = "f:" + t->StrRef->F;
        else if (!t->V.empty())
            tx = "v:" + t->V;
    }
    out += ind + "ser idx=" + Int(s.SerShared.Idx) + " order=" + Int(s.SerShared.Order) + " tx=" + tx + "\n";
    if constexpr (requires { s.Cat; })
        Source(out, ind + " ", "cat", s.Cat);
    if constexpr (requires { s.Val; })
        Source(out, ind + " ", "val", s.Val);
    if constexpr (requires { s.XVal; })
        Source(out, ind + " ", "xVal", s.XVal);
    if constexpr (requires { s.YVal; })
        Source(out, ind + " ", "yVal", s.YVal);
    if constexpr (requires { s.BubbleSize; })
        Source(out, ind + " ", "bubbleSize", s.BubbleSize);
}

// The series list of a chart group, wherever its type keeps it.
template <typename G> const auto& SeriesOf(const G& g)
{
    // Each branch may return a list of another type, because the branches not taken are discarded
    // before the return type is deduced. The last one is untested, so a group type that keeps its
    // series elsewhere fails to compile here. The result refers into g and must not outlive it.
    if constexpr (requires { g.SerList; })
        return g.SerList;
    else if constexpr (requires { g.AreaChartShared; })
        return g.AreaChartShared.SerList;
    else if constexpr (requires { g.LineChartShared; })
        return g.LineChartShared.SerList;
    else if constexpr (requires { g.PieChartShared; })
        return g.PieChartShared.SerList;
    else if constexpr (requires { g.BarChartShared; })
        return g.BarChartShared.SerList;
    else
        return g.SurfaceChartShared.SerList;
}

template <typename L> void Groups(std::string& out, const char* type, const L& list)
{
    // A type without groups leaves no line at all, so the dump lists just the types the plot area
    // holds.
    if (list.GetCount() == 0)
        return;
    out += std::string(type) + " n=" + std::to_string(list.GetCount()) + "\n";
    for (const auto& g : list) {
        std::string ids;
        // A group type without axis ids still gets "axIds=" with nothing after it. Ids 5 and 6
        // give "axIds=5,6".
        if constexpr (requires { g->AxIdList; })
            for (const auto& a : g->AxIdList)
                ids += (ids.empty() ? "" : ",") + std::to_string(a->Val);
        out += " group axIds=" + ids + "\n";
        for (const auto& s : SeriesOf(*g))
            Series(out, "  ", *s);
    }
}

template <typename L> void Axes(std::string& out, const char* kind, const L& list)
{
    for (const auto& ax : list) {
        // The id, crossing axis and position are read without a null test: they exist even for an
        // empty axis element, at their start values. Such an axis prints "id=- crossAx=- pos=-",
        // as its position 255 is not below 4.
        const TEG_AxShared& a = ax->AxShared;
        out += std::string(kind) + " id=" + (a.AxId->Val != 2147483632 ? std::to_string(a.AxId->Val) : "-") +
               " crossAx=" + (a.CrossAx->Val != 2147483632 ? std::to_string(a.CrossAx->Val) : "-") + " pos=" +
               (a.AxPos->Val < 4 ? xpgDrawing::kDml_ST_AxPos[a.AxPos->Val] : "-") + "\n";
    }
}

inline std::string Dump(const TXPGDocXLSXChart& doc)
{
    std::string out;
    const auto& cs = doc.Root.ChartSpace;
    out += "style=" + (cs && cs->Style && cs->Style->Val != 2147483632 ? std::to_string(cs->Style->Val) : "-") + "\n";
    // One null pointer covers both a missing chart space and a missing chart, so the code below
    // tests chart alone. A document with neither dumps as "style=-", "title=-" and "legend=-".
    const TCT_Chart* chart = cs ? cs->Chart.Get() : nullptr;
    if (!chart || !chart->Title) {
        out += "title=-\n";
    } else {
        std::string f = "-", t;
        if (const auto& tx = chart->Title->Tx) {
            if (tx->StrRef)
                f = tx->StrRef->F;
            if (tx->Rich) {
                // Runs of all paragraphs are joined with "|" and a paragraph's end leaves no mark
                // of its own. The flag is needed because t can still be empty after the first run:
                // an empty run and then "x" must give "|x". Runs of Kind 1 are left out.
                bool first = true;
                for (const auto& p : tx->Rich->PList)
                    for (const auto& r : p->Runs)
                        if (r->Kind != 1) {
                            t += (first ? "" : "|") + r->T;
                            first = false;
                        }
            }
        }
        out += "title f=" + f + " t=" + t + "\n";
    }
    if (chart && chart->PlotArea) {
        const TCT_PlotArea& pa = *chart->PlotArea;
        // Groups come out by type in this fixed order, so the part's order across types is lost:
        // bar, line, bar dumps as "lineChart n=1" and then "barChart n=2".
        Groups(out, "areaChart", pa.AreaChartList);
        Groups(out, "area3DChart", pa.Area3DChartList);
        Groups(out, "lineChart", pa.LineChartList);
        Groups(out, "line3DChart", pa.Line3DChartList);
        Groups(out, "stockChart", pa.StockChartList);
        Groups(out, "radarChart", pa.RadarChartList);
        Groups(out, "scatterChart", pa.ScatterChartList);
        Groups(out, "pieChart", pa.PieChartList);
        Groups(out, "pie3DChart", pa.Pie3DChartList);
        Groups(out, "doughnutChart", pa.DoughnutChartList);
        Groups(out, "barChart", pa.BarChartList);
        Groups(out, "bar3DChart", pa.Bar3DChartList);
        Groups(out, "ofPieChart", pa.OfPieChartList);
        Groups(out, "surfaceChart", pa.SurfaceChartList);
        Groups(out, "surface3DChart", pa.Surface3DChartList);
        Groups(out, "bubbleChart", pa.BubbleChartList);
        Axes(out, "valAx", pa.ValAxList);
        Axes(out, "catAx", pa.CatAxList);
        Axes(out, "dateAx", pa.DateAxList);
        Axes(out, "serAx", pa.SerAxList);
    }
    // No chart, no legend and a legend without a known position all print "-"; the dump does not
    // tell them apart.
    out += "legend=" +
           (chart && chart->Legend ? Enum(chart->Legend->LegendPos, xpgDrawing::kDml_ST_LegendPos, 5) : std::string("-")) +
           "\n";
    return out;
}

} // namespace charttest
