#include "sheet/drawing/escher/UDrwCharts.h"

#include <cstdio>
#include <stdexcept>

#include "sheet/drawing/escher/UEscherShapes.h"
#include "sheet/xls/BIFF_Utils5.h"

namespace {
uint16_t Le16(const std::vector<uint8_t>& d, size_t at) { return at + 2 <= d.size() ? uint16_t(d[at] | (d[at + 1] << 8)) : 0; }

enum : uint16_t {
    rSERIES = 0x1003, rDATAFORMAT = 0x1006, rLINEFORMAT = 0x1007, rMARKERFORMAT = 0x1009, rAREAFORMAT = 0x100A,
    rPIEFORMAT = 0x100B, rATTACHEDLABEL = 0x100C, rSERIESTEXT = 0x100D, rCHARTFORMAT = 0x1014, rLEGEND = 0x1015,
    rAXIS = 0x101D, rTICK = 0x101E, rVALUERANGE = 0x101F, rCATSERRANGE = 0x1020, rDEFAULTTEXT = 0x1024,
    rTEXT = 0x1025, rOBJECTLINK = 0x1027, rFRAME = 0x1032, rCHART3D = 0x103A, rAXISPARENT = 0x1041,
    rSHTPROPS = 0x1044, rPOS = 0x104F, rBRAI = 0x1051, rBARSHAPE = 0x105F, rCHART = 0x1002, rBOF = 0x0809,
};

bool IsStyle(uint16_t id)
{
    return (id >= 0x1017 && id <= 0x101B) || id == 0x103E || id == 0x103F || id == 0x1040 || id == 0x1061;
}
} // namespace

void TGelFrame::Load(TChartRecord* rec)
{
    Rec = rec;
    Properties.Clear();
    const std::vector<uint8_t>& d = rec->Data;
    size_t at = 0;
    bool first = true;
    while (d.size() - at >= 8) {
        const uint16_t w = Le16(d, at), type = Le16(d, at + 2);
        const uint32_t len = uint32_t(Le16(d, at + 4)) | (uint32_t(Le16(d, at + 6)) << 16);
        if (first && type != MSO_FOPT)
            throw std::runtime_error("First MSO record in Gelframe is not OPT");
        first = false;
        if (len > d.size() - at - 8)
            break;
        if (type == MSO_FOPT)
            Properties.ReadFromBuffer(len, d.data() + at + 8, uint32_t(w >> 4));
        at += 8 + len;
    }
    // The table is the chart's copy of the effects; written back from it.
    if (rec->IsUpdate()) {
        static_cast<TChartRecordUpdate*>(rec)->OnUpdate = [this](TChartRecordUpdate& r) {
            const std::vector<uint8_t> b = Properties.SaveToBuffer(true);
            r.Data = b;
        };
        rec->Data.clear();
    }
}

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

void TXLSChartSerie::Load(TChartRecord* rec)
{
    Rec = rec;
    for (int32_t i = 0; i < rec->Count(); ++i) {
        TChartRecord* c = rec->GetItems(i);
        if (c->RecId == rDATAFORMAT) {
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
    const std::string text = BiffBufferToString(t.Data.data() + 3, t.Data.size() - 3, t.Data[2]);
    return text.empty() ? text : "\"" + text + "\"";
}

uint16_t TXLSChartSerie::GetGeomtery() const
{
    if (!BarShape)
        return 0;
    const uint16_t v = Le16(BarShape->Data, 0);
    switch (v) {
    case 0x0000: case 0x0001: case 0x0100: case 0x0200: case 0x0101: case 0x0201: return v;
    default: return 0;
    }
}

uint16_t TDrwChart::GetSheetOptions() const
{
    if (!ShtProps)
        throw std::runtime_error("Property has no data");
    return uint16_t(Le16(ShtProps->Data, 0) & 0x0006);
}

int32_t TChartStyle::StyleCode() const
{
    return Kind == 0x1017 ? 3 : Kind == 0x101A ? 1 : 0;
}

void TChartPlotArea::Load(TChartRecord* rec)
{
    Rec = rec;
    for (int32_t i = 0; i < rec->Count(); ++i) {
        TChartRecord* c = rec->GetItems(i);
        if (c->RecId == rCHARTFORMAT) {
            if (c->Count() == 0)
                throw std::runtime_error("Chart style record is missing");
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
            Style = std::move(s);
        } else if (c->RecId == rAXIS) {
            const uint16_t kind = Le16(c->Data, 0);
            TChartAxis* axis = kind == 0 ? &CategoryAxis : kind == 1 ? &ValueAxis : kind == 2 ? &SerieAxis : nullptr;
            if (!axis)
                throw std::runtime_error("Unknown axis type " + std::to_string(kind));
            axis->Rec = c;
            for (int32_t k = 0; k < c->Count(); ++k) {
                TChartRecord* g = c->GetItems(k);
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
            Series.back()->Load(c);
            break;
        case rDEFAULTTEXT: {
            if (i + 1 >= walk->Count() || walk->GetItems(i + 1)->RecId != rTEXT)
                throw std::runtime_error("Excpected Chart record missing: TEXT");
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

TDrwChart* TDrwCharts::AddExistingShape(TShapeClientAnchor* shape, TChartRecord* root)
{
    FItems.push_back(std::make_unique<TDrwChart>());
    TDrwChart* c = FItems.back().get();
    c->Shape = shape;
    c->Name = "Chart " + std::to_string(FItems.size() - 1);
    try {
        c->Load(root);
    } catch (...) {
        // The item stays, without objects: the tree is the chart's data.
        auto empty = std::make_unique<TDrwChart>();
        empty->Shape = shape;
        empty->Name = c->Name;
        empty->Rec = root;
        FItems.back() = std::move(empty);
        throw;
    }
    return FItems.back().get();
}
