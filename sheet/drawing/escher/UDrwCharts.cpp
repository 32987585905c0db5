/*
 * Builds an object view over a chart's record tree and writes edits back into the records
 * themselves. TDrwCharts creates the items; TDrwChart::Load walks the tree once and hands subtrees
 * to the series, plot area and frame loaders, which store pointers or child positions and copy
 * little. Getters decode record bytes on demand, and setters patch the same bytes, so there is no
 * separate save step. The exception is TGelFrame, whose tables replace the record body until an
 * update handler rebuilds it. Records must outlive the objects, and inserting a child means
 * correcting the stored positions.
 */
#include "sheet/drawing/escher/UDrwCharts.h"

#include <cstdio>
#include <stdexcept>

#include "sheet/drawing/escher/UEscherDrawing.h"
#include "sheet/drawing/escher/UEscherShapes.h"
#include "sheet/model/Xc12Utils5.h"
#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xls/BIFF_Utils5.h"
#include "sheet/xls/XLSStream5.h"

namespace {
// Reads a little-endian 16-bit value, so bytes 03 10 give 0x1003. A read past the end gives 0
// instead of failing, which lets the loaders probe short records without checking their length
// first; a caller can't tell a missing field from a stored zero.
uint16_t Le16(const std::vector<uint8_t>& d, size_t at) { return at + 2 <= d.size() ? uint16_t(d[at] | (d[at + 1] << 8)) : 0; }

enum : uint16_t {
    rSERIES = 0x1003, rDATAFORMAT = 0x1006, rLINEFORMAT = 0x1007, rMARKERFORMAT = 0x1009, rAREAFORMAT = 0x100A,
    rPIEFORMAT = 0x100B, rATTACHEDLABEL = 0x100C, rSERIESTEXT = 0x100D, rCHARTFORMAT = 0x1014, rLEGEND = 0x1015,
    rAXIS = 0x101D, rTICK = 0x101E, rVALUERANGE = 0x101F, rCATSERRANGE = 0x1020, rDEFAULTTEXT = 0x1024,
    rTEXT = 0x1025, rOBJECTLINK = 0x1027, rFRAME = 0x1032, rCHART3D = 0x103A, rAXISPARENT = 0x1041,
    rSHTPROPS = 0x1044, rPOS = 0x104F, rBRAI = 0x1051, rBARSHAPE = 0x105F, rCHART = 0x1002, rBOF = 0x0809,
};

// The record ids accepted as the first child of a CHARTFORMAT. TChartPlotArea::Load raises for any
// other id, so a new chart kind has to be admitted here first.
bool IsStyle(uint16_t id)
{
    return (id >= 0x1017 && id <= 0x101B) || id == 0x103E || id == 0x103F || id == 0x1040 || id == 0x1061;
}
} // namespace

// The property table is written even when it is empty, because Load insists that the first record
// is an OPT. Only the tertiary table may be left out.
std::vector<uint8_t> TGelFrame::Body(const TTables& tables)
{
    std::vector<uint8_t> b;
    tables.Properties.AppendTable(b, MSO_FOPT);
    if (tables.Tertiary.Count() > 0)
        tables.Tertiary.AppendTable(b, MSO_TERTIARYFOPT);
    return b;
}

void TGelFrame::Load(TChartRecord* rec)
{
    // A record loaded before holds its effects in its handler's tables.
    if (rec->IsUpdate()) {
        // Running the handler refills Data from the older tables, since the previous load left it
        // empty. Without this a second load would parse nothing and lose the effects.
        auto& u = static_cast<TChartRecordUpdate&>(*rec);
        if (u.OnUpdate)
            u.OnUpdate(u);
    }
    // Fresh tables are filled here and put in FTables only after the loop, so an exception on the
    // way leaves this object with its former tables.
    auto tables = std::make_shared<TTables>();
    const std::vector<uint8_t>& d = rec->Data;
    size_t at = 0;
    bool first = true;
    // Each round needs a whole 8-byte header. The subtraction can't wrap, because at advances only
    // after the length check below has shown that the body fits. An empty body skips the loop and
    // yields empty tables without an error.
    while (d.size() - at >= 8) {
        const uint16_t w = Le16(d, at), type = Le16(d, at + 2);
        const uint32_t len = uint32_t(Le16(d, at + 4)) | (uint32_t(Le16(d, at + 6)) << 16);
        if (first && type != MSO_FOPT)
            throw std::runtime_error("First MSO record in Gelframe is not OPT");
        first = false;
        // A body that claims more bytes than remain ends the parse; the tables read up to that
        // point are kept.
        if (len > d.size() - at - 8)
            break;
        // The upper 12 bits of the first header word go along with the body; in the Office drawing
        // format they hold the number of properties in the table.
        if (type == MSO_FOPT)
            tables->Properties.ReadFromBuffer(len, d.data() + at + 8, uint32_t(w >> 4));
        else if (type == MSO_TERTIARYFOPT)
            tables->Tertiary.ReadFromBuffer(len, d.data() + at + 8, uint32_t(w >> 4));
        at += 8 + len;
    }
    Rec = rec;
    FTables = tables;
    // The tables are the chart's copy of the effects; written back from them.
    if (rec->IsUpdate()) {
        // The lambda owns a share of the tables, so edits made through Properties() or Tertiary()
        // reach the record when it is written. It captures no pointer to this object.
        static_cast<TChartRecordUpdate*>(rec)->OnUpdate = [tables](TChartRecordUpdate& r) { r.Data = Body(*tables); };
        // From here Data stays empty until the handler runs, so code that wants the bytes must
        // call OnUpdate first.
        rec->Data.clear();
    }
}

// Keeps pointers into the tree, except for the effects, which TGelFrame parses. If a kind of child
// occurs twice, the later one wins.
void TPaintFrame::Load(TChartRecord* rec)
{
    Rec = rec;
    for (int32_t i = 0; i < rec->Count(); ++i) {
        TChartRecord* c = rec->GetItems(i);
        if (c->RecId == rLINEFORMAT)
            LineFormat = c;
        else if (c->RecId == rAREAFORMAT)
            AreaFormat = c;
        else if (c->RecId == CHARTRECID_GELFRAME)
            GelFrame.Load(c);
    }
}

// Raises before touching any field when the record has no children. It may run again on the same
// record, as SetHasDefDataPoint does to pick up children added since.
void TDataPoint::Load(TChartRecord* rec)
{
    if (rec->Count() == 0)
        throw std::runtime_error("DATAFORMAT has no child records");
    Rec = rec;
    for (int32_t i = 0; i < rec->Count(); ++i) {
        TChartRecord* c = rec->GetItems(i);
        switch (c->RecId) {
        case rLINEFORMAT: LineFormat = c; break;
        case rAREAFORMAT: AreaFormat = c; break;
        case rMARKERFORMAT: MarkerFormat = c; break;
        case rPIEFORMAT: PieFormat = c; break;
        case rATTACHEDLABEL: AttachedLabel = c; break;
        default: break;
        }
    }
}

// Sorts the series' children into data points and links. Links holds child positions, not
// pointers, because a literal name is found as the sibling right after its BRAI; whatever inserts
// or removes children must therefore adjust Links.
void TXLSChartSerie::Load(TChartRecord* rec)
{
    Rec = rec;
    for (int32_t i = 0; i < rec->Count(); ++i) {
        TChartRecord* c = rec->GetItems(i);
        if (c->RecId == rDATAFORMAT) {
            // 0xFFFF in the first word marks the format of the whole series; any other value
            // belongs to a single point.
            if (Le16(c->Data, 0) == 0xFFFF) {
                DefDataPoint.Load(c);
                if (c->Count() > 0 && c->GetItems(0)->RecId == rBARSHAPE)
                    BarShape = c->GetItems(0);
            } else {
                DataPoints.push_back(std::make_unique<TDataPoint>());
                DataPoints.back()->Load(c);
            }
        } else if (c->RecId == rBRAI && !c->Data.empty() && c->Data[0] < 4) {
            Links[c->Data[0]] = i;
        }
    }
}

// In a BRAI record the token length is at bytes 6 and 7 and the tokens start at byte 8, so 11
// bytes of tokens need a record of at least 19. A missing link raises, while an empty or cut-off
// formula, or a missing decoder, gives an empty string. The id indexes Links unchecked and must be
// 0 to 3.
std::string TXLSChartSerie::Link(int32_t id, const TChartFormulaDecoder& decode) const
{
    if (Links[id] < 0)
        throw std::runtime_error("Property has no data");
    const TChartRecord& brai = *Rec->GetItems(Links[id]);
    const uint16_t n = Le16(brai.Data, 6);
    if (n == 0 || brai.Data.size() < 8u + n || !decode)
        return {};
    return decode(brai.Data.data() + 8, n);
}

// Byte 1 of the BRAI chooses the source: 1 means literal text, anything else a formula read
// through Link. A literal comes back in double quotes, the form by which SetSerieName tells it
// from a formula.
std::string TXLSChartSerie::GetSerieName(const TChartFormulaDecoder& decode) const
{
    if (Links[0] < 0)
        throw std::runtime_error("Property has no data");
    const TChartRecord& brai = *Rec->GetItems(Links[0]);
    if (brai.Data.size() < 2 || brai.Data[1] != 1)
        return Link(0, decode);
    // A literal: the SERIESTEXT right after the BRAI.
    if (Links[0] + 1 >= Rec->Count())
        return {};
    const TChartRecord& t = *Rec->GetItems(Links[0] + 1);
    if (t.RecId != rSERIESTEXT || t.Data.size() < 3)
        return {};
    // Byte 2 is the character count, and the string with its option byte starts at byte 3.
    const std::string text = BiffBufferToString(t.Data.data() + 3, t.Data.size() - 3, t.Data[2]);
    return text.empty() ? text : "\"" + text + "\"";
}

namespace {
// Indexed by TSerieItemGeomtery, so the order must follow the enum. The bytes are stored low
// first: 01 02 in the record read as 0x0201, which is entry 5, sigChoppedCone.
constexpr uint16_t kGeomteryCodes[sigLast] = {0x0000, 0x0001, 0x0100, 0x0200, 0x0101, 0x0201};
} // namespace

uint16_t GeomteryCode(TSerieItemGeomtery g)
{
    return g < sigLast ? kGeomteryCodes[g] : 0;
}

TSerieItemGeomtery TXLSChartSerie::GetGeomtery() const
{
    if (!BarShape)
        return sigDefault;
    const uint16_t v = Le16(BarShape->Data, 0);
    for (int g = 0; g < sigLast; ++g)
        if (kGeomteryCodes[g] == v)
            return TSerieItemGeomtery(g);
    return sigDefault;
}

void TXLSChartSerie::SetGeomtery(TSerieItemGeomtery value)
{
    if (!BarShape || (value & 0x7F) > sigChoppedCone)
        return;
    const uint16_t code = kGeomteryCodes[value & 0x7F];
    // A record too short for the code is grown first. Resize takes the change in length, not the
    // new length.
    if (BarShape->Data.size() < 2)
        BarShape->Resize(int64_t(2 - BarShape->Data.size()));
    BarShape->Data[0] = uint8_t(code);
    BarShape->Data[1] = uint8_t(code >> 8);
}

void TXLSChartSerie::SetHasDefDataPoint(bool value)
{
    // false has no records to take away: nothing changes.
    if (!value || value == GetHasDefDataPoint() || !DefDataPoint.Rec)
        return;
    DefDataPoint.Rec->AddDefaults(3);
    // Loading again makes the format pointers refer to the children just added.
    DefDataPoint.Load(DefDataPoint.Rec);
}

// The common entry of the link setters. The position is checked against the current child count
// before use, and a missing link raises before anything is encoded or changed.
TChartRecord& TXLSChartSerie::LinkRecord(int32_t id) const
{
    if (!Rec || Links[id] < 0 || Links[id] >= Rec->Count())
        throw std::runtime_error("Property has no data");
    return *Rec->GetItems(Links[id]);
}

// Encodes into a buffer of the largest record size, then trims it to the length the handler
// reports; a negative result counts as no tokens. It changes no record, so callers run it before
// they write, and its exceptions leave the tree as it was.
std::vector<uint8_t> TXLSChartSerie::Encode(const std::string& text) const
{
    if (!Formulas)
        throw std::runtime_error("The chart has no formula handler to encode \"" + text + "\"");
    std::vector<uint8_t> tokens(static_cast<size_t>(kBiff8MaxRecordData));
    const int32_t n = Formulas->EncodeFormula(text, 0, int32_t(tokens.size()), tokens.data());
    tokens.resize(size_t(std::max(n, 0)));
    // A 3-D area of value class becomes one of reference class.
    if (!tokens.empty() && tokens[0] == 0x5B)
        tokens[0] = 0x3B;
    // The BRAI record holds them with its 8 bytes, in one record.
    if (tokens.size() > size_t(kBiff8MaxRecordData) - 8)
        throw std::runtime_error("The formula \"" + text + "\" is too long for a chart link");
    return tokens;
}

// Resizes the BRAI to its 8 fixed bytes plus the tokens: with 11 tokens bytes, an 8-byte record
// grows by 11 to 19. Byte 1 becomes 2 for a formula and 1 for none, the value GetSerieName tests
// for a literal.
void TXLSChartSerie::PutFormula(TChartRecord& brai, const std::vector<uint8_t>& tokens)
{
    brai.Resize(int64_t(8 + tokens.size()) - int64_t(brai.Data.size()));
    std::copy(tokens.begin(), tokens.end(), brai.Data.begin() + 8);
    brai.Data[6] = uint8_t(tokens.size());
    brai.Data[7] = uint8_t(tokens.size() >> 8);
    brai.Data[1] = tokens.empty() ? 1 : 2;
}

void TXLSChartSerie::SetLinkFormula(int32_t id, const std::string& text)
{
    TChartRecord& brai = LinkRecord(id);
    PutFormula(brai, Encode(text));
}

void TXLSChartSerie::SetValues(const std::string& text)
{
    TChartRecord& brai = LinkRecord(1);
    const std::vector<uint8_t> tokens = Encode(text);
    // The count from the text the tokens stand for, before anything changes.
    std::string decoded;
    if (!tokens.empty())
        Formulas->DecodeFormula(tokens.data(), tokens.size(), decoded);
    int32_t col1 = 0, row1 = 0, row2 = 0, col2 = 0;
    const bool area = ParseAreaRef(decoded, col1, row1, row2, col2);
    PutFormula(brai, tokens);
    // The value count in bytes 6 and 7 of the SERIES record is renewed only when the formula
    // decodes to an area; 3 rows by 2 columns give 6. For other formulas the old count stays.
    if (area && Rec->Data.size() >= 8) {
        const uint16_t count = uint16_t(int64_t(row2 - row1 + 1) * int64_t(col2 - col1 + 1));
        Rec->Data[6] = uint8_t(count);
        Rec->Data[7] = uint8_t(count >> 8);
    }
}

void TXLSChartSerie::SetSerieName(const std::string& value)
{
    TChartRecord& brai = LinkRecord(0);
    // Without an opening quote the text is a formula. A SERIESTEXT left from an earlier literal
    // stays in the tree, but byte 1 of the link is then 2 for a non-empty formula, so GetSerieName
    // ignores it.
    if (value.empty() || value[0] != '"') {
        PutFormula(brai, Encode(value));
        return;
    }
    std::string text = value.substr(1);
    if (!text.empty() && text.back() == '"')
        text.pop_back();
    const std::string body = StringToBiffBuffer(text); // option byte 1, then UTF-16LE
    // Counts UTF-16 units, so a character outside the basic plane counts as two. The limit exists
    // because the record stores the count in one byte.
    const size_t units = (body.size() - 1) / 2;
    if (units > 255)
        throw std::runtime_error("A series name is limited to 255 characters; this one has " + std::to_string(units));
    const int32_t at = Links[0] + 1;
    TChartRecord* t = at < Rec->Count() && Rec->GetItems(at)->RecId == rSERIESTEXT ? Rec->GetItems(at) : nullptr;
    if (!t) {
        t = Rec->InsertRecord(at, rSERIESTEXT, false, 0);
        // The insertion moved every later child down by one. With links at 0, 1 and 2 and the text
        // inserted at 1, they become 0, 2 and 3. Absent links are -1 and never reach at, which is
        // at least 1.
        for (int32_t& link : Links)
            if (link >= at)
                ++link;
    }
    const size_t keep = std::min<size_t>(t->Data.size(), 2); // the first 16-bit value stays
    // The record is built whole and then moved in: for "Sales" it has 3 bytes, the option byte and
    // 10 bytes of text, 14 in all.
    std::vector<uint8_t> d(3 + body.size(), 0);
    std::copy(t->Data.begin(), t->Data.begin() + long(keep), d.begin());
    d[2] = uint8_t(units);
    std::copy(body.begin(), body.end(), d.begin() + 3);
    t->Data = std::move(d);
    // The link holds the literal now: a formula it held before would contradict it.
    PutFormula(brai, {});
}

uint16_t TDrwChart::GetSheetOptions() const
{
    if (!ShtProps)
        throw std::runtime_error("Property has no data");
    return uint16_t(Le16(ShtProps->Data, 0) & 0x0006);
}

void TDrwChart::SetSheetOptions(uint16_t value)
{
    if (!ShtProps)
        throw std::runtime_error("Property has no data");
    if (ShtProps->Data.size() < 2)
        ShtProps->Resize(int64_t(2 - ShtProps->Data.size()));
    // Bits outside the mask survive: flags 0x000B with value 0x0004 become 0x000D.
    const uint16_t v = uint16_t((Le16(ShtProps->Data, 0) & ~0x0006) | (value & 0x0006));
    ShtProps->Data[0] = uint8_t(v);
    ShtProps->Data[1] = uint8_t(v >> 8);
}

int32_t TChartStyle::StyleCode() const
{
    return Kind == 0x1017 ? 3 : Kind == 0x101A ? 1 : 0;
}

// Reads one AXISPARENT subtree. An unknown style or axis type raises and stops the load of the
// whole chart.
void TChartPlotArea::Load(TChartRecord* rec)
{
    Rec = rec;
    for (int32_t i = 0; i < rec->Count(); ++i) {
        TChartRecord* c = rec->GetItems(i);
        if (c->RecId == rCHARTFORMAT) {
            if (c->Count() == 0)
                throw std::runtime_error("Chart style record is missing");
            // The first child decides the style, so its position in the CHARTFORMAT matters.
            const uint16_t kind = c->GetItems(0)->RecId;
            if (!IsStyle(kind)) {
                char buf[48];
                std::snprintf(buf, sizeof buf, "Unknown chart style %.4X", unsigned(kind));
                throw std::runtime_error(buf);
            }
            auto s = std::make_unique<TChartStyle>();
            s->Kind = kind;
            s->Rec = c;
            for (int32_t k = 0; k < c->Count(); ++k) {
                TChartRecord* g = c->GetItems(k);
                if (g->RecId == rDATAFORMAT && Le16(g->Data, 4) > 0xF000)
                    s->DefDataPoint.Load(g);
                else if (g->RecId == rLEGEND) {
                    s->Legend = g;
                    for (int32_t m = 0; m < g->Count(); ++m)
                        if (g->GetItems(m)->RecId == rFRAME)
                            s->LegendFrame.Load(g->GetItems(m));
                } else if (g->RecId == rCHART3D)
                    s->Chart3D = g;
            }
            // Stored only once it is fully read. If there are several CHARTFORMAT records, the
            // last one remains in Style.
            Style = std::move(s);
        } else if (c->RecId == rAXIS) {
            const uint16_t kind = Le16(c->Data, 0);
            TChartAxis* axis = kind == 0 ? &CategoryAxis : kind == 1 ? &ValueAxis : kind == 2 ? &SerieAxis : nullptr;
            if (!axis)
                throw std::runtime_error("Unknown axis type " + std::to_string(kind));
            axis->Rec = c;
            for (int32_t k = 0; k < c->Count(); ++k) {
                TChartRecord* g = c->GetItems(k);
                // The scaling record depends on the axis: the value axis takes VALUERANGE, the
                // other two CATSERRANGE.
                if (g->RecId == rTICK)
                    axis->Tick = g;
                else if ((kind != 1 && g->RecId == rCATSERRANGE) || (kind == 1 && g->RecId == rVALUERANGE))
                    axis->Scaling = g;
            }
        } else if (c->RecId == rFRAME) {
            Frame.Load(c);
        }
    }
}

// Accepts two tree shapes. If the root's first child is a BOF, the children of the first CHART
// record are walked; otherwise, or when no CHART is found, the root's own children are walked and
// Chart stays null.
void TDrwChart::Load(TChartRecord* root)
{
    if (!root)
        throw std::runtime_error("Can not find CHART record.");
    Rec = root;
    TChartRecord* walk = root;
    if (root->Count() > 0 && root->GetItems(0)->RecId == rBOF)
        for (int32_t i = 0; i < root->Count(); ++i)
            if (root->GetItems(i)->RecId == rCHART) {
                walk = Chart = root->GetItems(i);
                break;
            }
    for (int32_t i = 0; i < walk->Count(); ++i) {
        TChartRecord* c = walk->GetItems(i);
        switch (c->RecId) {
        case rSERIES:
            Series.push_back(std::make_unique<TXLSChartSerie>());
            // Load doesn't need the handler, but Encode raises without it, so each series gets it
            // here.
            Series.back()->Formulas = Formulas;
            Series.back()->Load(c);
            break;
        case rDEFAULTTEXT: {
            if (i + 1 >= walk->Count() || walk->GetItems(i + 1)->RecId != rTEXT)
                throw std::runtime_error("Excpected Chart record missing: TEXT");
            // Advancing i consumes the TEXT that belongs to this DEFAULTTEXT, even when its number
            // is neither 2 nor 3. Otherwise the next round would add it to Labels.
            TChartRecord* text = walk->GetItems(++i);
            const uint16_t which = Le16(c->Data, 0);
            TChartText* into = which == 2 ? &DefaultTextA : which == 3 ? &DefaultTextB : nullptr;
            if (into) {
                into->Rec = text;
                for (int32_t k = 0; k < text->Count(); ++k)
                    if (text->GetItems(k)->RecId == CHARTRECID_FONTX)
                        into->Font = text->GetItems(k)->Font;
            }
            break;
        }
        case rTEXT: {
            auto l = std::make_unique<TChartLabel>();
            l->Rec = c;
            for (int32_t k = 0; k < c->Count(); ++k) {
                TChartRecord* g = c->GetItems(k);
                if (g->RecId == rSERIESTEXT) l->SeriesText = g;
                else if (g->RecId == rOBJECTLINK) l->ObjectLink = g;
                else if (g->RecId == rPOS) l->Pos = g;
                else if (g->RecId == rBRAI) l->Brai = g;
            }
            Labels.push_back(std::move(l));
            break;
        }
        case CHARTRECID_FONTX:
            ++i; // it and the record after it
            break;
        case rFRAME:
            Frame.Load(c);
            break;
        case rAXISPARENT:
            PlotArea.Load(c);
            break;
        case rSHTPROPS:
            ShtProps = c;
            break;
        default:
            break;
        }
    }
}

// Names count from the current size, so the first item is "Chart 0". The shape is made before the
// item is stored, so a failure there leaves the list unchanged.
TDrwChart* TDrwCharts::NewItem()
{
    auto c = std::make_unique<TDrwChart>();
    c->Name = "Chart " + std::to_string(FItems.size());
    c->Formulas = Formulas;
    if (!FLoading) {
        if (!Drawing)
            throw std::runtime_error("The sheet has no drawing to add a chart to");
        c->Shape = &Drawing->NewChart();
    }
    FItems.push_back(std::move(c));
    return FItems.back().get();
}

TDrwChart* TDrwCharts::Add()
{
    return NewItem();
}

TDrwChart* TDrwCharts::AddExistingShape(TShapeClientAnchor* shape, TChartRecord* root)
{
    FLoading = true;
    TDrwChart* c;
    try {
        c = NewItem();
    } catch (...) {
        // The flag must be cleared on the error path too, or a later Add would create an item
        // without a shape.
        FLoading = false;
        throw;
    }
    FLoading = false;
    c->Shape = shape;
    try {
        c->Load(root);
    } catch (...) {
        // The item stays, without objects: the tree is the chart's data.
        auto empty = std::make_unique<TDrwChart>();
        empty->Shape = shape;
        empty->Name = c->Name;
        empty->Rec = root;
        empty->Formulas = Formulas;
        // Replacing the item destroys the half-loaded chart that c points to, so its name has to
        // be copied before this line.
        FItems.back() = std::move(empty);
        throw;
    }
    return FItems.back().get();
}
