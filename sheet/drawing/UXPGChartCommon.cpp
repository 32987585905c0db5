#include "sheet/drawing/UXPGChartCommon.h"

#include "core/UStringUtil.h"
#include "sheet/drawing/gen/UXPGDocXLSXChart.h"
#include "sheet/xlsx/UOPCContainer.h"
#include "sheet/xlsx/UXc12GraphicManager.h"
#include "sheet/xlsx/UXpgBoundedDOM.h"
#include "sheet/xlsx/UXpgSimpleDOM.h"
#include "sheet/xlsx/UXpgStream.h"

#include <limits>
#include <stdexcept>

// --- points --------------------------------------------------------------

TXPGBase* TXpgChartPoints::Begin(TXPGReader& reader)
{
    TPoint p{kNoIndex, uint32_t(FArena.size()), 0};
    auto& a = reader.Attributes();
    for (int i = 0; i < a.GetCount(); ++i) {
        if (a.NsOf(i) != nsNone)
            continue;
        const std::string_view n = a.LocalView(i);
        if (n == "idx") {
            // A number that is no integer gives 0, as every chart integer does.
            if (!XpgTryInt(a.ValueView(i), p.Idx))
                p.Idx = 0;
        } else if (n == "formatCode") {
            FFormats.emplace_back(int(FPoints.size()), std::string(a.ValueView(i)));
        } else {
            reader.ReportUnknownAttribute(a.NameView(i));
        }
    }
    FPoints.push_back(p);
    return this;
}

TXPGBase* TXpgChartPoints::HandleElement(TXPGReader& reader)
{
    if (FPoints.empty() || reader.LocalView() != "v" || !reader.InNs(nsChart))
        return nullptr;
    const std::string_view v = reader.ContentView();
    // Offsets are 32-bit: a cache beyond 4 GiB of text is refused, not wrapped.
    if (FArena.size() + v.size() > std::numeric_limits<uint32_t>::max())
        throw std::runtime_error("a chart data cache holds more than 4 GiB of text");
    TPoint& p = FPoints.back();
    // A second c:v of one point replaces the first (its text stays in the arena).
    p.Off = uint32_t(FArena.size());
    p.Len = uint32_t(v.size());
    FArena.append(v);
    return XpgConsumed();
}

int TXpgChartPoints::CheckAssigned()
{
    // Each point counts its index and, when given, its value text.
    Assigneds = 0;
    int n = 0;
    for (const TPoint& p : FPoints)
        n += 1 + (p.Len > 0);
    if (n)
        Assigneds |= xaElements | xaAttributes;
    return n;
}

void TXpgChartPoints::Clear()
{
    FPoints.clear();
    FArena.clear();
    FFormats.clear();
    Assigneds = 0;
}

std::string TXpgChartPoints::FormatCode(int i) const
{
    for (const auto& [at, code] : FFormats)
        if (at == i)
            return code;
    return std::string();
}

size_t TXpgChartPoints::HeapBytes() const
{
    size_t n = FPoints.capacity() * sizeof(TPoint) + FArena.capacity() + FFormats.capacity() * sizeof(FFormats[0]);
    for (const auto& f : FFormats)
        n += f.second.capacity() > 15 ? f.second.capacity() : 0;
    return n;
}

// --- the chart document base ------------------------------------------------

TXPGChartDocBase::TXPGChartDocBase() = default;
TXPGChartDocBase::~TXPGChartDocBase() = default;

// The style parts are kept trees: bounded in bytes and elements.
TXpgSimpleDOM* TXPGChartDocBase::CreateChartStyle()
{
    ChartStyle = std::make_unique<TXpgBoundedDOM>();
    return ChartStyle.get();
}

TXpgSimpleDOM* TXPGChartDocBase::CreateColorStyle()
{
    ColorStyle = std::make_unique<TXpgBoundedDOM>();
    return ColorStyle.get();
}

// --- loading a chart at the c:chart start tag of a graphic frame ---------------

namespace {

std::string Clip(std::string_view s)
{
    std::string v(s.substr(0, 64));
    if (s.size() > 64)
        v += "...";
    return v;
}

} // namespace

namespace xpgDrawing {

// The chart part is read while the drawing waits at this tag, by a reader of
// its own. Whatever goes wrong (relationship missing or of another type, a
// part that is not there, malformed or truncated XML, a bad CRC) leaves the
// frame without a chart and costs one warning; the drawing reads on. A style
// or colour-style part that fails is left out with a warning and the chart
// still loads. A part that could not be read stays among the unread parts.
void TCT_ChartReference::LoadChart(TXPGReader& reader)
{
    auto* r = dynamic_cast<TXPGDrawingReader*>(&reader);
    auto warn = [r](const std::string& text) {
        if (r && r->Warnings)
            r->Warnings->push_back(text);
    };
    if (Document) {
        // One chart per frame: a second c:chart keeps the first one's.
        warn("the graphic frame names a second chart (\"" + Clip(RId) + "\"); the chart \"" + Document->PartName +
             "\" is kept");
        RId = Document->RelId;
        return;
    }
    if (RId.empty() || !r || !r->Graphics || !r->Graphics->Package)
        return; // no relationship, or no package to find it in
    TOPC_XLSX& opc = *r->Graphics->Package;
    auto doc = std::make_shared<xpgChart::TXPGDocXLSXChart>();
    doc->RelId = RId;
    std::string part = "\"" + Clip(RId) + "\"";
    std::vector<std::pair<TOPCItem*, bool>> opened; // parts marked read here, with their former mark
    // A part read before (or found unreadable) for another frame is not read
    // again: the frames share its document.
    std::shared_ptr<TXPGChartDocBase>* shared = nullptr;
    try {
        TOPCItem* item = opc.GetChartPart(RId);
        doc->PartName = item->GetFullPath();
        part = "\"" + doc->PartName + "\"";
        auto [at, isNew] = r->Graphics->Charts.try_emplace(doc->PartName);
        if (!isNew) {
            Document = at->second;
            return;
        }
        shared = &at->second;
        // Its style parts are named by its relationships only: a chart
        // without them is left out as one whose own part is damaged.
        if (!item->RelsError.empty())
            throw std::runtime_error(item->RelsError);
        opened.emplace_back(item, item->Read);
        // The style parts go into trees before the chart itself.
        for (int i = 0; i < item->GetCount(); ++i) {
            TOPCItem* rel = item->GetItems(i);
            const bool style = OPCRelTypeIs(rel->RelType, "chartStyle");
            if (!style && !OPCRelTypeIs(rel->RelType, "chartColorStyle"))
                continue;
            const bool wasRead = rel->Read;
            try {
                std::unique_ptr<TXpgStream> s =
                    style ? opc.OpenChartStyle(item, rel->GetId()) : opc.OpenChartColorStyle(item, rel->GetId());
                TXpgSimpleDOM* tree = style ? doc->CreateChartStyle() : doc->CreateColorStyle();
                tree->Read(*s);
                opened.emplace_back(rel, wasRead); // unread again should the chart fail
            } catch (const std::exception& e) {
                (style ? doc->ChartStyle : doc->ColorStyle).reset();
                rel->Read = wasRead;
                // Named last as the part the error's offset is in.
                warn("the chart " + part + ": its " + (style ? "style" : "colour style") + " part \"" +
                     rel->GetFullPath() + "\" is left out: " + e.what() + " (part \"" + rel->GetFullPath() + "\")");
            }
        }
        item->ResetOpenState();
        std::unique_ptr<TXpgStream> s = opc.OpenChart(RId);
        if (r->ChartCounts)
            doc->Reader.Counts = &(*r->ChartCounts)[doc->PartName];
        // An enumeration value a later edition added keeps its start value,
        // told once per kind.
        std::vector<std::string> bad;
        doc->Errors.SetBadValueHandler([&bad, &part](std::string_view element, std::string_view attribute,
                                                     std::string_view value) {
            // Named last as the part that holds the value (not the drawing being read).
            std::string text = "the chart " + part + ": the value <" + std::string(element) + "> " +
                               std::string(attribute) + "=\"" + Clip(value) +
                               "\" is not valid; the start value is kept (part " + part + ")";
            for (const std::string& b : bad)
                if (b == text)
                    return;
            bad.push_back(std::move(text));
        });
        doc->LoadFromStream(*s);
        // The reader takes a part that stops between tags as it is; a chart
        // cut short is no chart.
        if (doc->Reader.OpenTags() > 0)
            throw std::runtime_error("the part ends inside " + std::to_string(doc->Reader.OpenTags()) +
                                     " open element(s): it is cut short");
        for (std::string& b : bad)
            warn(b);
        if (doc->Reader.BadUtf8() || doc->Reader.TextsCut())
            warn("the chart " + part + " " + XpgUnshownTextLossText(doc->Reader.BadUtf8(), doc->Reader.TextsCut()) +
                 " (part " + part + ")");
        item->ResetOpenState();
    } catch (const std::exception& e) {
        for (auto& [it, wasRead] : opened) {
            it->Read = wasRead;
            it->ResetOpenState();
        }
        warn("the chart " + part + " is left out: " + e.what() +
             (doc->PartName.empty() ? std::string() : " (part \"" + doc->PartName + "\")"));
        return;
    }
    *shared = doc;
    Document = std::move(doc);
}

} // namespace xpgDrawing

namespace xpgChart {

// Every child of a c:ext, whatever its name, is kept as it stands: its name,
// text and the attributes of it and of its descendants.
TXPGBase* TCT_Extension::KeepAny(TXPGReader& reader)
{
    return Elements.Add(reader.GetQualifiedName(), reader.GetContent());
}

} // namespace xpgChart
