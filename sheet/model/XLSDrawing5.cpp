#include "sheet/model/XLSDrawing5.h"

#include <algorithm>

void TXLSDrawing::AfterLoad()
{
    Images.clear();
    TextBoxes.clear();
    Charts.clear();
    Shapes.clear();
    WordArt.clear();
    MaxId = 1000;
    if (!FDoc)
        return;
    for (int32_t i = 0, n = FDoc->GetObjectCount(); i < n; ++i) {
        TXc12DrawingObjectInfo o = FDoc->GetObjectInfo(i);
        MaxId = std::max(MaxId, o.MaxId);
        if (o.Anchor == TXc12DrawingObjectInfo::daTwoCell) {
            if (o.Object == TXc12DrawingObjectInfo::doPicture && o.Assigned && o.HasBlip)
                Images.push_back(std::move(o));
            else if (o.Object == TXc12DrawingObjectInfo::doShape && o.TextBox)
                TextBoxes.push_back(std::move(o));
            else if (o.Object == TXc12DrawingObjectInfo::doGraphicFrame && o.HasChart) {
                const TXc12ChartDocIntf* chart = o.Chart;
                Charts.push_back({std::move(o), chart});
            }
            else if (o.Object == TXc12DrawingObjectInfo::doShape && o.Assigned && o.HasPrstGeom)
                Shapes.push_back(std::move(o));
        } else if (o.Anchor == TXc12DrawingObjectInfo::daOneCell) {
            if (o.Object == TXc12DrawingObjectInfo::doShape && o.Assigned && o.HasScene3D)
                WordArt.push_back(std::move(o));
        }
    }
}
