/*
 * Sorts the objects of a worksheet's drawing document into typed lists and adds pictures to it.
 * AfterLoad rebuilds the lists from the document, while AddPicture changes the document first and
 * then reads the new object back. Each list entry holds its own description of the object, and
 * SetAnchor and GetAnchor work on that.
 */
#include "sheet/model/XLSDrawing5.h"

#include <algorithm>
#include <cmath>

void TXLSDrwTwoPosShape::SetAnchor(const TXc12PictureAnchor& anchor)
{
    Object.Col1 = anchor.Col1, Object.Row1 = anchor.Row1, Object.Col2 = anchor.Col2, Object.Row2 = anchor.Row2;
    Object.Col1Off = anchor.Col1Off, Object.Row1Off = anchor.Row1Off;
    Object.Col2Off = anchor.Col2Off, Object.Row2Off = anchor.Row2Off;
}

TXc12PictureAnchor TXLSDrwTwoPosShape::GetAnchor() const
{
    TXc12PictureAnchor a;
    a.Col1 = Object.Col1, a.Row1 = Object.Row1, a.Col2 = Object.Col2, a.Row2 = Object.Row2;
    a.Col1Off = Object.Col1Off, a.Row1Off = Object.Row1Off, a.Col2Off = Object.Col2Off, a.Row2Off = Object.Row2Off;
    return a;
}

void TXLSDrawing::AfterLoad()
{
    // Clearing first keeps a repeated call from listing objects twice, but it frees the objects
    // handed out before.
    Images.Clear();
    TextBoxes.Clear();
    Charts.Clear();
    Shapes.Clear();
    WordArt.Clear();
    MaxId = 1000;
    if (!FDoc)
        return;
    for (int32_t i = 0, n = FDoc->GetObjectCount(); i < n; ++i) {
        TXc12DrawingObjectInfo o = FDoc->GetObjectInfo(i);
        // Taken before the sorting, so objects that end up in no list still raise the id.
        MaxId = std::max(MaxId, o.MaxId);
        if (o.Anchor == TXc12DrawingObjectInfo::daTwoCell) {
            // The first match wins: a text box that also has a preset geometry goes to TextBoxes,
            // not Shapes.
            if (o.Object == TXc12DrawingObjectInfo::doPicture && o.Assigned && o.HasBlip)
                Images.Add(std::move(o));
            else if (o.Object == TXc12DrawingObjectInfo::doShape && o.TextBox)
                TextBoxes.Add(std::move(o));
            else if (o.Object == TXc12DrawingObjectInfo::doGraphicFrame && o.HasChart)
                Charts.Add(std::move(o));
            else if (o.Object == TXc12DrawingObjectInfo::doShape && o.Assigned && o.HasPrstGeom)
                Shapes.Add(std::move(o));
        } else if (o.Anchor == TXc12DrawingObjectInfo::daOneCell) {
            if (o.Object == TXc12DrawingObjectInfo::doShape && o.Assigned && o.HasScene3D)
                WordArt.Add(std::move(o));
        }
    }
}

TXLSDrawingImage* TXLSDrawing::AddPicture(const std::string& name, std::string bytes, const TXLSPictureAnchor& anchor)
{
    if (!FDoc)
        return nullptr;
    TXc12PictureAnchor a;
    a.Col1 = anchor.Col1, a.Row1 = anchor.Row1, a.Col2 = anchor.Col2, a.Row2 = anchor.Row2;
    // llround goes to the nearest integer with halves away from zero, so 12.5 becomes 13.
    a.Col1Off = std::llround(anchor.Col1Offset), a.Row1Off = std::llround(anchor.Row1Offset);
    a.Col2Off = std::llround(anchor.Col2Offset), a.Row2Off = std::llround(anchor.Row2Offset);
    const int32_t index = FDoc->AddPicture(name, std::move(bytes), a);
    if (index < 0)
        return nullptr;
    TXc12DrawingObjectInfo o = FDoc->GetObjectInfo(index);
    // Must be read before o is moved into the list.
    MaxId = std::max(MaxId, o.MaxId);
    return Images.Add(std::move(o));
}
