// The workbook model's view of a worksheet's drawing: after the workbook is
// read it walks the anchors of the sheet's drawing document once and sorts
// them into images, text boxes, shapes, charts and word art, keeping the
// largest drawing-object id it met.
#pragma once

#include "sheet/model/Xc12Interfaces5.h"

#include <cstdint>
#include <vector>

// A chart frame of a two-cell anchor with the chart document it holds.
struct TXLSDrawingChart {
    TXc12DrawingObjectInfo Object;
    const TXc12ChartDocIntf* Chart = nullptr; // owned by the sheet's drawing document
};

class TXLSDrawing {
public:
    // doc: the worksheet's drawing document (not owned; may be null).
    explicit TXLSDrawing(TXc12DrawingDocIntf* doc) : FDoc(doc) {}
    // Sorts the anchors: a two-cell picture with a blip is an image, else a
    // text box, else a chart frame, else a preset-geometry shape; a one-cell
    // shape whose text body has a 3-D scene is word art; absolute anchors
    // only count for the ids.
    void AfterLoad();
    std::vector<TXc12DrawingObjectInfo> Images, TextBoxes, Shapes, WordArt;
    std::vector<TXLSDrawingChart> Charts;
    uint32_t MaxId = 1000; // the largest cNvPr id met, at least 1000

private:
    TXc12DrawingDocIntf* FDoc;
};
