// What the generated chart binding stands on beyond the drawing bindings:
// children made on their first occurrence, the compact point store of data
// caches and literals, case-insensitive enumeration values, and the chart
// document base with its two style trees.
#pragma once

#include "sheet/drawing/UXPGDrawingCommon.h"
#include "sheet/model/Xc12Interfaces5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TXpgSimpleDOM;

// An optional child element: none until its element first occurs, then one
// object that every later occurrence reads into.
template <typename T> class TXpgOwned {
public:
    T* Get() const { return FItem.get(); }
    T* operator->() const { return FItem.get(); }
    T& operator*() const { return *FItem; }
    explicit operator bool() const { return FItem != nullptr; }
    T* Create()
    {
        if (!FItem)
            FItem = std::make_unique<T>();
        return FItem.get();
    }
    void Clear() { FItem.reset(); }
    int CheckAssigned() { return FItem ? FItem->CheckAssigned() : 0; }

private:
    std::unique_ptr<T> FItem;
};

// The c:pt points of one cache, literal or level, in document order: the
// index and the value text of each, the texts in one arena (a cache of a
// million points costs two allocations, not two million). Indexes are kept
// as written: gaps stay gaps, duplicates stay.
class TXpgChartPoints : public TXPGBase {
public:
    static constexpr int32_t kNoIndex = 2147483632; // idx not given
    // A c:pt start tag: a new point with its idx (and formatCode) read by name;
    // returns the object that reads the point's c:v.
    TXPGBase* Begin(TXPGReader& reader);
    TXPGBase* HandleElement(TXPGReader& reader) override; // c:v of the open point
    int CheckAssigned() override;
    void Clear();
    int GetCount() const { return int(FPoints.size()); }
    int32_t Idx(int i) const { return FPoints.at(size_t(i)).Idx; }
    std::string_view V(int i) const
    {
        const TPoint& p = FPoints.at(size_t(i));
        return std::string_view(FArena).substr(p.Off, p.Len);
    }
    // A point's own number format (c:pt formatCode="..."), "" for most.
    std::string FormatCode(int i) const;
    // Bytes held for the points (arena and index capacity), for measurements.
    size_t HeapBytes() const;

private:
    struct TPoint {
        int32_t Idx;
        uint32_t Off;
        uint32_t Len;
    };
    std::vector<TPoint> FPoints;
    std::string FArena;
    std::vector<std::pair<int, std::string>> FFormats; // point -> formatCode, rare
};

// The chart document's own members beside its element tree: the chart part's
// name and the trees of its 2011 chart style and colour style parts.
class TXPGChartDocBase : public TXPGDocBase, public TXc12ChartDocIntf {
public:
    TXPGChartDocBase();
    ~TXPGChartDocBase() override;
    // A new empty tree in ChartStyle / ColorStyle (a tree made before is replaced).
    TXpgSimpleDOM* CreateChartStyle();
    TXpgSimpleDOM* CreateColorStyle();
    const std::string& GetPartName() const override { return PartName; }
    std::string PartName; // the chart part, "xl/charts/chart1.xml"
    std::string RelId;    // the relationship of the drawing part that names it
    std::unique_ptr<TXpgSimpleDOM> ChartStyle, ColorStyle;
};
