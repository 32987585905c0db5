// A text dump of a sheet's drawing document: the anchors of each kind in
// document order with their markers, the anchored objects (kind, cNvPr id,
// name and descr, picture part, preset geometry, text-box flag, transform,
// chart relationship), group members by kind and the a:t texts. The
// committed ElementTree walk (drawing_oracle.py) prints the same from the part.
#pragma once

#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/xlsx/UXc12GraphicManager.h"

#include <string>

namespace drawingtest {

using namespace xpgDrawing;

// The value 2147483632 prints as "-". The parameter is 64 bits wide so that large offsets go
// through the same function as row and column numbers.
inline std::string Num(int64_t v) { return v == 2147483632 ? std::string("-") : std::to_string(v); }

// A value at or past count gives "-" without touching the table, so count must be the table's true
// length.
inline std::string EnumName(const char* const* names, int count, uint8_t v)
{
    return v < count ? std::string(names[v]) : std::string("-");
}

// Appends to a line already begun and leaves ending it to the caller. Column 1 and row 2 without
// offsets, named "from", give " from=1,0,2,0": each offset follows its own column or row.
inline void Marker(std::string& out, const char* name, const TCT_Marker& m)
{
    out += std::string(" ") + name + "=" + Num(m.Col) + "," + Num(m.ColOff) + "," + Num(m.Row) + "," + Num(m.RowOff);
}

// Only the id turns into "-" when the properties are not assigned. Name and description are
// written as they are, so an empty one leaves nothing after its "=".
inline void CNvPr(std::string& out, const TCT_NonVisualDrawingProps& p)
{
    out += " id=" + (p.IsAssigned() ? std::to_string(p.Id) : std::string("-")) + " name=" + p.Name + " descr=" + p.Descr;
}

// An unassigned transform writes no line. In an assigned one the two halves are tested separately,
// so a transform with just an extent prints "off=-" and then the extent.
inline void Xfrm(std::string& out, const std::string& ind, const TCT_Transform2D& x)
{
    if (!x.IsAssigned())
        return;
    out += ind + "xfrm off=" + (x.Off->IsAssigned() ? std::to_string(x.Off->X) + "," + std::to_string(x.Off->Y) : "-") +
           " ext=" + (x.Ext->IsAssigned() ? std::to_string(x.Ext->Cx) + "," + std::to_string(x.Ext->Cy) : "-") + "\n";
}

inline void SpPr(std::string& out, const std::string& ind, const TCT_ShapeProperties& sp)
{
    // A shape without a preset geometry gets no "prst" line, while an assigned one with a value of
    // 187 or more prints "prst=-".
    if (sp.Geometry.PrstGeom->IsAssigned())
        out += ind + "prst=" + EnumName(kDml_ST_ShapeType, 187, sp.Geometry.PrstGeom->Prst) + "\n";
    Xfrm(out, ind, sp.Xfrm);
}

// Writes a line for each run, not for each paragraph: a text split into the runs "Ti" and "tle"
// gives two lines. Runs of Kind 1 are passed over.
inline void Texts(std::string& out, const std::string& ind, const TCT_TextBody& b)
{
    for (const auto& p : b.PList)
        for (const auto& r : p->Runs)
            if (r->Kind != 1)
                out += ind + "t=" + r->T + "\n";
}

inline void Group(std::string& out, const std::string& ind, const TCT_GroupShape& g);

inline void Shape(std::string& out, const std::string& ind, const TCT_Shape& s)
{
    out += ind + "sp";
    CNvPr(out, s.NvSpPr->CNvPr);
    out += std::string(" txBox=") + (s.NvSpPr->CNvSpPr->TxBox ? "1" : "0") + "\n";
    SpPr(out, ind + " ", s.SpPr);
    Texts(out, ind + " ", s.TxBody);
}

inline void Pic(std::string& out, const std::string& ind, const TCT_Picture& p)
{
    out += ind + "pic";
    CNvPr(out, p.NvPicPr->CNvPr);
    const TCT_Blip& b = p.BlipFill->Blip;
    // Three results: the part name when the picture's image is held, "?" when the blip names a
    // relationship but no image is held for it, and "-" when it names none.
    out += " image=" + (b.Image ? b.Image->PartName : std::string(b.IsAssigned() && !b.REmbed.empty() ? "?" : "-")) + "\n";
    SpPr(out, ind + " ", p.SpPr);
}

inline void Frame(std::string& out, const std::string& ind, const TCT_GraphicalObjectFrame& f)
{
    out += ind + "graphicFrame";
    CNvPr(out, f.NvGraphicFramePr->CNvPr);
    // HasChart is asked first because the chain of pointers to the relationship id is followed
    // without further tests.
    out += " chart=" + (f.HasChart() ? f.Graphic->GraphicData->Chart->RId : std::string("-")) + "\n";
    Xfrm(out, ind + " ", f.Xfrm);
}

inline void Connector(std::string& out, const std::string& ind, const TCT_Connector& c)
{
    out += ind + "cxnSp";
    CNvPr(out, c.NvCxnSpPr->CNvPr);
    out += "\n";
    SpPr(out, ind + " ", c.SpPr);
}

// Members are written kind by kind, so their order across kinds within the group is not in the
// dump. Nested groups recurse with one more space of indent, which is the only sign of depth.
inline void Group(std::string& out, const std::string& ind, const TCT_GroupShape& g)
{
    out += ind + "grpSp";
    CNvPr(out, g.NvGrpSpPr->CNvPr);
    out += "\n";
    for (const auto& s : g.SpList)
        Shape(out, ind + " ", *s);
    for (const auto& s : g.GrpSpList)
        Group(out, ind + " ", *s);
    for (const auto& s : g.GraphicFrameList)
        Frame(out, ind + " ", *s);
    for (const auto& s : g.CxnSpList)
        Connector(out, ind + " ", *s);
    for (const auto& s : g.PicList)
        Pic(out, ind + " ", *s);
}

// The members are asked whether they are assigned, not whether they are null. An anchor with none
// assigned leaves just its own anchor line.
inline void Objects(std::string& out, const TEG_ObjectChoices& o)
{
    if (o.Sp->IsAssigned())
        Shape(out, " ", o.Sp);
    if (o.GrpSp->IsAssigned())
        Group(out, " ", o.GrpSp);
    if (o.GraphicFrame->IsAssigned())
        Frame(out, " ", o.GraphicFrame);
    if (o.CxnSp->IsAssigned())
        Connector(out, " ", o.CxnSp);
    if (o.Pic->IsAssigned())
        Pic(out, " ", o.Pic);
}

// The anchors come out as all two-cell ones, then all one-cell ones, then all absolute ones. A
// part that mixes the kinds is therefore not dumped in its own order, and the walk has to group
// them likewise.
inline std::string Dump(const TXPGDocXLSXDrawing& doc)
{
    std::string out;
    const TCT_Drawing& d = doc.Root.WsDr;
    for (const auto& a : d.TwoCellAnchorList) {
        out += "twoCellAnchor editAs=" + EnumName(kDml_ST_EditAs, 3, a->EditAs);
        Marker(out, "from", a->From);
        Marker(out, "to", a->To);
        out += "\n";
        Objects(out, a->ObjectChoices);
    }
    for (const auto& a : d.OneCellAnchorList) {
        out += "oneCellAnchor";
        Marker(out, "from", a->From);
        out += " ext=" + std::to_string(a->Ext->Cx) + "," + std::to_string(a->Ext->Cy) + "\n";
        Objects(out, a->ObjectChoices);
    }
    for (const auto& a : d.AbsoluteAnchorList) {
        out += "absoluteAnchor pos=" + std::to_string(a->Pos->X) + "," + std::to_string(a->Pos->Y) +
               " ext=" + std::to_string(a->Ext->Cx) + "," + std::to_string(a->Ext->Cy) + "\n";
        Objects(out, a->ObjectChoices);
    }
    return out;
}

} // namespace drawingtest
