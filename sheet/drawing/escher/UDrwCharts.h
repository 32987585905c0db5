// The chart object layer over a chart's record tree: series with their links
// (name, values, categories, bubble sizes), default texts and labels, the
// plot area with its axes and chart-group style, frames and their effects.
// The objects refer to records of the tree, which stays the chart's only
// data; an embedded chart's collection lives with its sheet's drawing
// objects, bound to the chart shapes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheet/drawing/escher/UMSORecords.h"
#include "sheet/drawing/xlschart/BIFF_RecordStorageChart5.h"

class TShapeClientAnchor;

// BIFF8 formula tokens to text (the workbook's formula layer).
using TChartFormulaDecoder = std::function<std::string(const uint8_t* ptgs, size_t length)>;

// Frame effects: the GELFRAME record's property table.
class TGelFrame {
public:
    void Load(TChartRecord* rec);
    TOPT Properties;
    TChartRecord* Rec = nullptr;
};

class TPaintFrame {
public:
    void Load(TChartRecord* rec);
    TChartRecord* Rec = nullptr;
    TChartRecord* LineFormat = nullptr;
    TChartRecord* AreaFormat = nullptr;
    TGelFrame GelFrame;
};

class TDataPoint {
public:
    void Load(TChartRecord* rec);
    TChartRecord* Rec = nullptr;
    TChartRecord *LineFormat = nullptr, *AreaFormat = nullptr, *MarkerFormat = nullptr, *PieFormat = nullptr,
                 *AttachedLabel = nullptr;
};

class TXLSChartSerie {
public:
    void Load(TChartRecord* rec);
    // The link texts; "Property has no data" without the link.
    std::string GetValues(const TChartFormulaDecoder& decode) const { return Link(1, decode); }
    std::string GetCategory(const TChartFormulaDecoder& decode) const { return Link(2, decode); }
    std::string GetValues2(const TChartFormulaDecoder& decode) const { return Link(3, decode); }
    std::string GetSerieName(const TChartFormulaDecoder& decode) const;
    // The bar shape (riser low byte, taper high byte); sigDefault 0 without one
    // or for a code outside the table.
    uint16_t GetGeomtery() const;
    // The default data point's DATAFORMAT has more than two children.
    bool GetHasDefDataPoint() const { return DefDataPoint.Rec && DefDataPoint.Rec->Count() > 2; }
    TChartRecord* Rec = nullptr;
    int32_t Links[4] = {-1, -1, -1, -1}; // child positions of the BRAI records by link id
    TChartRecord* BarShape = nullptr;
    TDataPoint DefDataPoint;
    std::vector<std::unique_ptr<TDataPoint>> DataPoints;

private:
    std::string Link(int32_t id, const TChartFormulaDecoder& decode) const;
};

class TChartText {
public:
    TChartRecord* Rec = nullptr;
    TXc12Font* Font = nullptr;
};

class TChartLabel {
public:
    TChartRecord* Rec = nullptr;
    TChartRecord *SeriesText = nullptr, *ObjectLink = nullptr, *Pos = nullptr, *Brai = nullptr;
};

class TChartAxis {
public:
    TChartRecord* Rec = nullptr;
    TChartRecord* Tick = nullptr;
    TChartRecord* Scaling = nullptr; // CATSERRANGE or VALUERANGE
};

// A chart group's style by its first CHARTFORMAT child.
class TChartStyle {
public:
    // 3 bar/column, 1 area, 0 the others.
    int32_t StyleCode() const;
    uint16_t Kind = 0; // BAR 0x1017, LINE 0x1018, ...
    TChartRecord* Rec = nullptr;
    TChartRecord *Legend = nullptr, *Chart3D = nullptr;
    TPaintFrame LegendFrame;
    TDataPoint DefDataPoint;
};

class TChartPlotArea {
public:
    void Load(TChartRecord* rec);
    TChartRecord* Rec = nullptr;
    TChartAxis CategoryAxis, SerieAxis, ValueAxis;
    std::unique_ptr<TChartStyle> Style;
    TPaintFrame Frame;
};

class TDrwChart {
public:
    // Loads the objects from the tree's root; raises with the quoted messages.
    void Load(TChartRecord* root);
    TChartRecord* Rec = nullptr;   // the root
    TChartRecord* Chart = nullptr; // its CHART record
    std::vector<std::unique_ptr<TXLSChartSerie>> Series;
    std::vector<std::unique_ptr<TChartLabel>> Labels;
    TChartText DefaultTextA, DefaultTextB;
    TPaintFrame Frame;
    TChartPlotArea PlotArea;
    TChartRecord* ShtProps = nullptr;
    // Bits 1 (only visible cells) and 2 (do not size) of the SHTPROPS flags;
    // "Property has no data" without the record.
    uint16_t GetSheetOptions() const;
    TShapeClientAnchor* Shape = nullptr;
    std::string Name;
};

class TDrwCharts {
public:
    // An embedded chart read with its shape: the item binds to the shape and
    // loads its objects; a failed load leaves the item without objects (the
    // record tree stays with the shape) and raises.
    TDrwChart* AddExistingShape(TShapeClientAnchor* shape, TChartRecord* root);
    int32_t Count() const { return int32_t(FItems.size()); }
    TDrwChart* GetItems(int32_t i) const { return FItems.at(size_t(i)).get(); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TDrwChart>> FItems;
};
