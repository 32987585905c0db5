// The drawing objects of an .xls sheet as collections of items (text boxes,
// notes, basic shapes, auto shapes, pictures) bound to the client-anchored
// shapes of its drawing. The items keep nothing but a name: anchors, texts
// and picture references are the shapes'. A setter that raises leaves the
// item and its shape as they were.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheet/drawing/escher/UEscherDrawing.h"

class TDrwAnchor {
public:
    TDrwAnchor(TEscherDrawing* drawing, TShapeClientAnchor* shape, std::string name)
        : FDrawing(drawing), FShape(shape), FName(std::move(name)) {}
    virtual ~TDrwAnchor() = default;
    TShapeClientAnchor* Shape() const { return FShape; }
    const std::string& GetDisplayName() const { return FName; }
    int32_t GetCol1() const { return int32_t(FShape->Anchor.Col1); }
    int32_t GetCol2() const { return int32_t(FShape->Anchor.Col2); }
    int32_t GetRow1() const { return int32_t(FShape->Anchor.Row1); }
    int32_t GetRow2() const { return int32_t(FShape->Anchor.Row2); }
    // Columns and rows are stored in 16 bits: outside 0..65535 raises.
    void SetCol1(int32_t v) { FShape->Anchor.Col1 = Cell(v); }
    void SetCol2(int32_t v) { FShape->Anchor.Col2 = Cell(v); }
    void SetRow1(int32_t v) { FShape->Anchor.Row1 = Cell(v); }
    void SetRow2(int32_t v) { FShape->Anchor.Row2 = Cell(v); }
    double GetCol1Offset() const { return FShape->Anchor.Dx1 / 1024.0; }
    double GetCol2Offset() const { return FShape->Anchor.Dx2 / 1024.0; }
    double GetRow1Offset() const { return FShape->Anchor.Dy1 / 256.0; }
    double GetRow2Offset() const { return FShape->Anchor.Dy2 / 256.0; }
    // Clamped to 0..1, stored in 1/1024 of the column or 1/256 of the row,
    // rounded half to even.
    void SetCol1Offset(double v) { FShape->Anchor.Dx1 = Scaled(v, 1024); }
    void SetCol2Offset(double v) { FShape->Anchor.Dx2 = Scaled(v, 1024); }
    void SetRow1Offset(double v) { FShape->Anchor.Dy1 = Scaled(v, 256); }
    void SetRow2Offset(double v) { FShape->Anchor.Dy2 = Scaled(v, 256); }
    bool GetFlipHorizontal() const { return FShape->GetFlipH(); }
    bool GetFlipVertical() const { return FShape->GetFlipV(); }
    void SetFlipHorizontal(bool v) { FShape->SetFlipH(v); }
    void SetFlipVertical(bool v) { FShape->SetFlipV(v); }
    uint32_t GetSpId() const { return FShape->Spid; }
    // Whether the shape is resized with its cells (anchor flag fSize clear).
    void SetResizeWithCells(bool v) { FShape->Anchor.Flags = v ? (FShape->Anchor.Flags & ~2u) : (FShape->Anchor.Flags | 2u); }
    // What a new item does to its new shape; nothing here.
    virtual void AfterNew() {}
    int32_t Id = 0; // collection id

protected:
    static uint32_t Scaled(double v, int unit);
    static uint32_t Cell(int32_t v);
    TEscherDrawing* FDrawing;
    TShapeClientAnchor* FShape;
    std::string FName;
};

class TDrwCustom : public TDrwAnchor {
public:
    using TDrwAnchor::TDrwAnchor;
    // Adds a defined name for the macro to the workbook and an ftMacro
    // formula naming it to the shape's OBJ record.
    virtual void SetMacro(const std::string& macroName);
};

class TCustomDrwText : public TDrwCustom {
public:
    using TDrwCustom::TDrwCustom;
    // The shape's name property when set, else the item's own name.
    std::string GetName() const;
    void SetName(const std::string& name);
    std::string GetText() const;
    // Cut to its first 32767 UTF-16 characters (a surrogate pair is not
    // split); raises for a shape without a text interface.
    void SetText(const std::string& text);
    double GetMarginLeft() const { return Margin(0x0081); }
    double GetMarginTop() const { return Margin(0x0082); }
    double GetMarginRight() const { return Margin(0x0083); }
    double GetMarginBottom() const { return Margin(0x0084); }
    // Centimetres into EMU; nothing when the shape lacks the property.
    void SetMarginLeft(double cm) { SetMargin(0x0081, cm); }
    void SetMarginTop(double cm) { SetMargin(0x0082, cm); }
    void SetMarginRight(double cm) { SetMargin(0x0083, cm); }
    void SetMarginBottom(double cm) { SetMargin(0x0084, cm); }

private:
    double Margin(uint16_t id) const;
    void SetMargin(uint16_t id, double cm);
};

class TDrwText : public TCustomDrwText {
public:
    using TCustomDrwText::TCustomDrwText;
    static TShapeClientAnchor& MakeShape(TEscherDrawing& d) { return d.NewTextBox(); }
};

class TDrwNote : public TCustomDrwText {
public:
    using TCustomDrwText::TCustomDrwText;
    static TShapeClientAnchor& MakeShape(TEscherDrawing& d) { return d.NewNote(); }
    TShapeOutsideMsoNote& Note() const { return static_cast<TShapeOutsideMsoNote&>(*FShape->Interface); }
    int32_t GetCellCol() const { return Note().Col; }
    int32_t GetCellRow() const { return Note().Row; }
    const std::string& GetAuthor() const { return Note().Author; }
    bool GetAlwaysVisible() const { return (Note().Options & 0x0002) != 0; }
    void SetCellCol(int32_t v) { Note().Col = int32_t(Cell(v)); }
    void SetCellRow(int32_t v) { Note().Row = int32_t(Cell(v)); }
    void SetAuthor(const std::string& v) { Note().Author = v; }
    void SetAlwaysVisible(bool v) { Note().Options = uint16_t(v ? (Note().Options | 2) : (Note().Options & ~2)); }
    void SetMacro(const std::string&) override { throw std::runtime_error("Notes can not have macros assigned"); }
};

enum TBasicShapeType { bstLine, bstArrow, bstEllipse, bstRectangle };

class TDrwBasic : public TDrwCustom {
public:
    using TDrwCustom::TDrwCustom;
    static TShapeClientAnchor& MakeShape(TEscherDrawing& d) { return d.NewBasicShape(); }
    TBasicShapeType GetShapeType() const;
    // Sets the shape type (and the OBJ object type) and rebuilds the
    // shape's properties for it.
    void SetShapeType(TBasicShapeType type);
};

enum TAutoShapeType {
    astSun, astMoon, astLeftArrow, astDownArrow, astUpArrow, astLeftRightArrow, astUpDownArrow, astQuadArrow,
    astLeftArrowCallout, astRightArrowCallout, astUpArrowCallout, astDownArrowCallout, astLeftRightArrowCallout,
    astUpDownArrowCallout, astQuadArrowCallout
};

class TDrwAutoShape : public TDrwCustom {
public:
    using TDrwCustom::TDrwCustom;
    static TShapeClientAnchor& MakeShape(TEscherDrawing& d) { return d.NewAutoShape(); }
    // A shape type not in the table reads as astSun.
    TAutoShapeType GetShapeType() const;
    void SetShapeType(TAutoShapeType type);
    // 0xFFFFFFFF when the shape lacks the property; setting then changes nothing.
    uint32_t GetFillColor() const { return FShape->Properties.GetValueById(0x0181); }
    uint32_t GetLineColor() const { return FShape->Properties.GetValueById(0x01C0); }
    void SetFillColor(uint32_t v) { FShape->Properties.SetValueById(0x0181, v); }
    void SetLineColor(uint32_t v) { FShape->Properties.SetValueById(0x01C0, v); }
};

class TDrwPicture : public TDrwCustom {
public:
    using TDrwCustom::TDrwCustom;
    static TShapeClientAnchor& MakeShape(TEscherDrawing& d) { return d.NewPicture(); }
    // A new picture keeps its size when the cells are resized.
    void AfterNew() override { SetResizeWithCells(false); }
    // The picture reference (1-based store position); -1 when none.
    int64_t GetPictureId() const;
    // 0 empties the picture name; a position in the workbook's store names
    // the shape after that picture's file; outside 0..count raises "Picture
    // Id out of range.".
    void SetPictureId(int64_t id);
    std::string GetPictureName() const { return FShape->Properties.GetString(0x0105); }
    // The first stored picture of that name (case ignored) by its store
    // position; raises "Can not find picture: " + name.
    void SetPictureName(const std::string& name);
};

// Items of one kind bound to shapes of a sheet drawing and numbered by a
// collection id (0, 1, 2 ...); deleting an item deletes its shape. A sheet
// may hold tens of thousands of items: they are made in blocks the list owns, so
// reading and freeing them is a few allocations, not one per item. An item
// stays where it was made until it goes.
template <class T>
class TShapeItemList {
public:
    TShapeItemList(TEscherDrawing* drawing, const char* prefix) : FDrawing(drawing), FPrefix(prefix) {}
    ~TShapeItemList() { DestroyAll(); }
    TShapeItemList(const TShapeItemList&) = delete;
    TShapeItemList& operator=(const TShapeItemList&) = delete;
    // The drawing deletes the item's shape, then the item goes.
    void DeleteAt(int32_t index)
    {
        T* item = GetItems(index);
        FDrawing->DeleteShape(item->GetSpId());
        FItems.erase(FItems.begin() + index);
        item->~T(); // its block room stays unused until the list is emptied
    }
    // The item of that collection id; nothing for an id no item has, nor for
    // the unset key 0 an autofilter passes.
    void DeleteById(int32_t id)
    {
        if (id == 0)
            return;
        for (int32_t i = 0; i < Count(); ++i)
            if (FItems[size_t(i)]->Id == id) {
                DeleteAt(i);
                return;
            }
    }
    int32_t Count() const { return int32_t(FItems.size()); }
    T* GetItems(int32_t i) const { return FItems.at(size_t(i)); }
    T* operator[](int32_t i) const { return GetItems(i); }
    // The drawing deletes each item's shape, then the items go.
    void Clear()
    {
        for (T* i : FItems)
            FDrawing->DeleteShape(i->GetSpId());
        DestroyAll();
    }
    // Forgets the items without touching the drawing (it is cleared whole).
    void Forget() { DestroyAll(); }
    TEscherDrawing* Drawing() const { return FDrawing; }

protected:
    // The name the next item gets: its kind and collection id.
    std::string NextName(const std::string& prefix) const { return prefix + std::to_string(FNextId); }
    // Makes an item from the arguments and keeps it under the next collection id.
    template <class... A>
    T* Keep(A&&... args)
    {
        // Room first, so that keeping the made item cannot fail.
        if (FItems.size() == FItems.capacity())
            FItems.reserve(std::max<size_t>(16, 2 * FItems.capacity()));
        if (FBlocks.empty() || FUsed == kBlockItems) {
            FBlocks.push_back(std::unique_ptr<TBlock>(new TBlock)); // room only, not zeroed
            FUsed = 0;
        }
        T* item = ::new (static_cast<void*>(FBlocks.back()->Room + FUsed * sizeof(T))) T(std::forward<A>(args)...);
        ++FUsed;
        FItems.push_back(item);
        item->Id = FNextId++;
        return item;
    }
    int32_t NextId() const { return FNextId; }

    TEscherDrawing* FDrawing;
    std::string FPrefix;
    std::vector<T*> FItems; // the live items, in collection order

private:
    static constexpr size_t kBlockItems = 64;
    struct TBlock {
        alignas(T) unsigned char Room[kBlockItems * sizeof(T)];
    };
    void DestroyAll()
    {
        for (T* i : FItems)
            i->~T();
        FItems.clear();
        FBlocks.clear();
        FUsed = 0;
    }
    std::vector<std::unique_ptr<TBlock>> FBlocks;
    size_t FUsed = 0; // items made in the last block
    int32_t FNextId = 0;
};

template <class T>
class TDrwCollection : public TShapeItemList<T> {
public:
    using TShapeItemList<T>::TShapeItemList;
    T* AddExistingShape(TShapeClientAnchor* shape)
    {
        return this->Keep(this->FDrawing, shape, this->NextName(this->FPrefix));
    }
    // A new item with a new shape of the drawing.
    T* Add()
    {
        TShapeClientAnchor& shape = T::MakeShape(*this->FDrawing);
        T* item = AddExistingShape(&shape);
        item->AfterNew();
        return item;
    }
};

using TDrwTexts = TDrwCollection<TDrwText>;
using TDrwNotes = TDrwCollection<TDrwNote>;
using TDrwBasics = TDrwCollection<TDrwBasic>;
using TDrwAutoShapes = TDrwCollection<TDrwAutoShape>;
using TDrwPictures = TDrwCollection<TDrwPicture>;

class TDrawingObjects {
public:
    explicit TDrawingObjects(TEscherDrawing* drawing)
        : Texts(drawing, "Text "), Notes(drawing, "Note "), Basics(drawing, "Basic "),
          AutoShapes(drawing, "AutoShape "), Pictures(drawing, "Picture ") {}
    void Clear()
    {
        Texts.Clear();
        Notes.Clear();
        Basics.Clear();
        AutoShapes.Clear();
        Pictures.Clear();
    }
    void Forget()
    {
        Texts.Forget();
        Notes.Forget();
        Basics.Forget();
        AutoShapes.Forget();
        Pictures.Forget();
    }
    TDrwTexts Texts;
    TDrwNotes Notes;
    TDrwBasics Basics;
    TDrwAutoShapes AutoShapes;
    TDrwPictures Pictures;
};
