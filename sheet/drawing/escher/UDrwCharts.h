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
class TEscherDrawing;
class TFormulaHandler;
class TXc12Fonts;

// BIFF8 formula tokens to text (the workbook's formula layer).
using TChartFormulaDecoder = std::function<std::string(const uint8_t* ptgs, size_t length)>;

// Frame effects: the GELFRAME record's property table and tertiary table.
// An update record is written from the tables (its body is released when
// loaded); the tables are shared with the record's update handler, so the
// record writes correctly whatever becomes of this object.
class TGelFrame {
public:
    struct TTables {
        TOPT Properties;
        TOPT Tertiary;
    };
    void Load(TChartRecord* rec);
    TOPT& Properties() { return FTables->Properties; }
    TOPT& Tertiary() { return FTables->Tertiary; }
    // The body from the tables: the OPT record, then the tertiary OPT record
    // when it holds entries.
    static std::vector<uint8_t> Body(const TTables& tables);
    TChartRecord* Rec = nullptr;

private:
    std::shared_ptr<TTables> FTables = std::make_shared<TTables>();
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

enum TSerieItemGeomtery : uint8_t {
    sigDefault, sigCylinder, sigPyramid, sigChoppedPyramid, sigCone, sigChoppedCone, sigLast
};
// CHART3DBARSHAPE codes (riser low byte, taper high byte) by geometry.
uint16_t GeomteryCode(TSerieItemGeomtery g);

class TXLSChartSerie {
public:
    void Load(TChartRecord* rec);
    // The setters raise "Property has no data" without the link and leave
    // the records as they were on any error.
    // Values also recounts the series' values from an area reference.
    void SetValues(const std::string& text);
    void SetValues2(const std::string& text) { SetLinkFormula(3, text); }
    void SetCategory(const std::string& text) { SetLinkFormula(2, text); }
    // A text in double quotes is a literal name (at most 255 characters),
    // kept in a SERIESTEXT record after the name link; anything else a formula.
    void SetSerieName(const std::string& value);
    // Nothing without a bar-shape record or for a value past sigChoppedCone.
    void SetGeomtery(TSerieItemGeomtery value);
    // true gives the series-wide data point the five default format records;
    // false changes nothing.
    void SetHasDefDataPoint(bool value);
    // Encodes and decodes the links; set by the collection.
    TFormulaHandler* Formulas = nullptr;
    // The link texts; "Property has no data" without the link.
    std::string GetValues(const TChartFormulaDecoder& decode) const { return Link(1, decode); }
    std::string GetCategory(const TChartFormulaDecoder& decode) const { return Link(2, decode); }
    std::string GetValues2(const TChartFormulaDecoder& decode) const { return Link(3, decode); }
    std::string GetSerieName(const TChartFormulaDecoder& decode) const;
    // The bar shape by its code; sigDefault without one or for a code outside
    // the table.
    TSerieItemGeomtery GetGeomtery() const;
    // The default data point's DATAFORMAT has more than two children.
    bool GetHasDefDataPoint() const { return DefDataPoint.Rec && DefDataPoint.Rec->Count() > 2; }
    TChartRecord* Rec = nullptr;
    int32_t Links[4] = {-1, -1, -1, -1}; // child positions of the BRAI records by link id
    TChartRecord* BarShape = nullptr;
    TDataPoint DefDataPoint;
    std::vector<std::unique_ptr<TDataPoint>> DataPoints;

private:
    std::string Link(int32_t id, const TChartFormulaDecoder& decode) const;
    TChartRecord& LinkRecord(int32_t id) const;
    // The formula tokens of a text (first 3-D area made of reference class).
    std::vector<uint8_t> Encode(const std::string& text) const;
    static void PutFormula(TChartRecord& brai, const std::vector<uint8_t>& tokens);
    void SetLinkFormula(int32_t id, const std::string& text);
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
    // Clears both bits, then sets those of value (other bits are ignored).
    void SetSheetOptions(uint16_t value);
    TShapeClientAnchor* Shape = nullptr;
    std::string Name;
    TFormulaHandler* Formulas = nullptr;
};

// SheetOptions bits.
constexpr uint16_t csoOnlyVisibleCells = 0x0002;
constexpr uint16_t csoDoNotSize = 0x0004;

class TDrwCharts {
public:
    // An embedded chart read with its shape: the item binds to the shape and
    // loads its objects; a failed load leaves the item without objects (the
    // record tree stays with the shape) and raises.
    TDrwChart* AddExistingShape(TShapeClientAnchor* shape, TChartRecord* root);
    // A new chart: a new chart shape of the sheet's drawing, whose record tree
    // is empty; the item has no Rec and no chart objects. Raises, adding
    // nothing, when the sheet has no drawing or the shape cannot be made.
    TDrwChart* Add();
    // The sheet's formula handler, given to every chart's series.
    TFormulaHandler* Formulas = nullptr;
    // The sheet's drawing, where new charts go.
    TEscherDrawing* Drawing = nullptr;
    int32_t Count() const { return int32_t(FItems.size()); }
    TDrwChart* GetItems(int32_t i) const { return FItems.at(size_t(i)).get(); }
    void Clear() { FItems.clear(); }

private:
    TDrwChart* NewItem();
    bool FLoading = false; // an existing shape is being added: no new shape
    std::vector<std::unique_ptr<TDrwChart>> FItems;
};
