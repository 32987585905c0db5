// The workbook model's view of a worksheet's drawing: after the workbook is
// read it walks the anchors of the sheet's drawing document once and sorts
// them into images, text boxes, shapes, charts and word art, keeping the
// largest drawing-object id it met. Pictures can be added to it.
#pragma once

#include "sheet/model/Xc12Interfaces5.h"

#include "sheet/model/XLSUtils5.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TXLSDrawing;

// A picture to put into a sheet drawing: the file it is read from and where
// it goes (cells from 0, offsets as the BIFF drawing keeps them).
struct TXLSPictureAnchor {
    std::string FileName;
    int32_t Col1 = 0;
    double Col1Offset = 0;
    int32_t Row1 = 0;
    double Row1Offset = 0;
    int32_t Col2 = 0;
    double Col2Offset = 0;
    int32_t Row2 = 0;
    double Row2Offset = 0;
};

// One drawing object of the sheet: the anchored object as the drawing
// document describes it.
class TXLSDrawingObject {
public:
    TXLSDrawingObject(TXLSDrawing* drawing, TXc12DrawingObjectInfo object) : Object(std::move(object)), FDrawing(drawing) {}
    virtual ~TXLSDrawingObject() = default;
    TXLSDrawing* GetDrawing() const { return FDrawing; }
    uint32_t GetId() const { return Object.Id; }
    const std::string& GetName() const { return Object.Name; }

    TXc12DrawingObjectInfo Object;

protected:
    TXLSDrawing* FDrawing;
};

// An object between two cells (a two-cell anchor; word art stands in a
// one-cell anchor and keeps its second cell equal to the first).
class TXLSDrwTwoPosShape : public TXLSDrawingObject {
public:
    using TXLSDrawingObject::TXLSDrawingObject;
    // Slot 0: moves the object to the anchor's cells and offsets (EMU).
    virtual void SetAnchor(const TXc12PictureAnchor& anchor);
    TXc12PictureAnchor GetAnchor() const;
};

class TXLSDrawingImage : public TXLSDrwTwoPosShape {
public:
    using TXLSDrwTwoPosShape::TXLSDrwTwoPosShape;
    // The workbook picture the image shows.
    const std::string& GetImagePart() const { return Object.ImagePart; }
};

class TXLSDrawingShape : public TXLSDrwTwoPosShape {
public:
    using TXLSDrwTwoPosShape::TXLSDrwTwoPosShape;
};

class TXLSDrawingTextBox : public TXLSDrwTwoPosShape {
public:
    using TXLSDrwTwoPosShape::TXLSDrwTwoPosShape;
};

class TXLSDrawingWordArt : public TXLSDrwTwoPosShape {
public:
    using TXLSDrwTwoPosShape::TXLSDrwTwoPosShape;
};

// A chart frame of a two-cell anchor with the chart document it holds.
class TXLSDrawingChart : public TXLSDrwTwoPosShape {
public:
    TXLSDrawingChart(TXLSDrawing* drawing, TXc12DrawingObjectInfo object)
        : TXLSDrwTwoPosShape(drawing, std::move(object)), Chart(Object.Chart) {}
    const TXc12ChartDocIntf* Chart = nullptr; // owned by the sheet's drawing document
};

// An owning list of drawing objects of one class.
template <class T>
class TXLSDrawingObjectList {
public:
    explicit TXLSDrawingObjectList(TXLSDrawing* drawing) : FDrawing(drawing) {}
    T* Add(TXc12DrawingObjectInfo object) {
        FItems.push_back(std::make_unique<T>(FDrawing, std::move(object)));
        return FItems.back().get();
    }
    int32_t Count() const { return int32_t(FItems.size()); }
    size_t size() const { return FItems.size(); }
    bool empty() const { return FItems.empty(); }
    // Raises "List index out of bounds (n)" outside the list.
    T* GetItems(int32_t index) const;
    T* operator[](int32_t index) const { return GetItems(index); }
    void Clear() { FItems.clear(); }
    TXLSDrawing* GetDrawing() const { return FDrawing; }
    // Range-for over the objects.
    struct TIter {
        typename std::vector<std::unique_ptr<T>>::const_iterator It;
        const T& operator*() const { return **It; }
        TIter& operator++() { ++It; return *this; }
        bool operator!=(const TIter& o) const { return It != o.It; }
    };
    TIter begin() const { return {FItems.begin()}; }
    TIter end() const { return {FItems.end()}; }

private:
    TXLSDrawing* FDrawing;
    std::vector<std::unique_ptr<T>> FItems;
};

using TXLSDrawingObjects = TXLSDrawingObjectList<TXLSDrawingObject>;
using TXLSDrawingImages = TXLSDrawingObjectList<TXLSDrawingImage>;
using TXLSDrawingShapes = TXLSDrawingObjectList<TXLSDrawingShape>;
using TXLSDrawingWordArts = TXLSDrawingObjectList<TXLSDrawingWordArt>;
using TXLSDrawingTextBoxes = TXLSDrawingObjectList<TXLSDrawingTextBox>;
using TXLSDrawingCharts = TXLSDrawingObjectList<TXLSDrawingChart>;

// Puts a picture into the BIFF drawing of the sheet at an index; the hook
// the worksheet gives its drawing calls the workbook's InsertBIFFPicture.
using TXLSPictureHook =
    std::function<bool(const TXLSPictureAnchor& anchor, double col2Offset, double row2Offset)>;

class TXLSDrawing {
public:
    // doc: the worksheet's drawing document (not owned; may be null).
    explicit TXLSDrawing(TXc12DrawingDocIntf* doc) : FDoc(doc) {}
    TXLSDrawing(const TXLSDrawing&) = delete;
    TXLSDrawing& operator=(const TXLSDrawing&) = delete;
    // Sorts the anchors: a two-cell picture with a blip is an image, else a
    // text box, else a chart frame, else a preset-geometry shape; a one-cell
    // shape whose text body has a 3-D scene is word art; absolute anchors
    // only count for the ids.
    void AfterLoad();
    // The workbook's image list takes the picture bytes under the name
    // (nothing more when it refuses them); a new two-cell anchor at the BIFF
    // anchor's cells, its offsets rounded, holds a picture of it, which
    // becomes an image of this drawing. Returns the image, nullptr when refused.
    TXLSDrawingImage* AddPicture(const std::string& name, std::string bytes, const TXLSPictureAnchor& anchor);
    // The worksheet's hook into the workbook's BIFF drawing (Part of the
    // sheet's making); false when none is set.
    bool InsertBIFFPicture(const TXLSPictureAnchor& anchor, double col2Offset, double row2Offset) const {
        return PictureHook ? PictureHook(anchor, col2Offset, row2Offset) : false;
    }
    TXc12DrawingDocIntf* GetDocument() const { return FDoc; }

    TXLSDrawingImages Images{this};
    TXLSDrawingTextBoxes TextBoxes{this};
    TXLSDrawingShapes Shapes{this};
    TXLSDrawingWordArts WordArt{this};
    TXLSDrawingCharts Charts{this};
    uint32_t MaxId = 1000; // the largest cNvPr id met, at least 1000
    TXLSPictureHook PictureHook;

private:
    TXc12DrawingDocIntf* FDoc;
};

template <class T>
T* TXLSDrawingObjectList<T>::GetItems(int32_t index) const
{
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
    return FItems[size_t(index)].get();
}
