// The drawing objects of an .xls sheet as collections of items (text boxes,
// notes, pictures) bound to the client-anchored shapes of its drawing. The
// items keep nothing but a name: anchors, texts and picture references are
// the shapes'.
#pragma once

#include <cstdint>
#include <memory>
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
    double GetCol1Offset() const { return FShape->Anchor.Dx1 / 1024.0; }
    double GetCol2Offset() const { return FShape->Anchor.Dx2 / 1024.0; }
    double GetRow1Offset() const { return FShape->Anchor.Dy1 / 256.0; }
    double GetRow2Offset() const { return FShape->Anchor.Dy2 / 256.0; }
    void SetCol1Offset(double v) { FShape->Anchor.Dx1 = Scaled(v, 1024); }
    void SetCol2Offset(double v) { FShape->Anchor.Dx2 = Scaled(v, 1024); }
    void SetRow1Offset(double v) { FShape->Anchor.Dy1 = Scaled(v, 256); }
    void SetRow2Offset(double v) { FShape->Anchor.Dy2 = Scaled(v, 256); }
    bool GetFlipHorizontal() const { return FShape->GetFlipH(); }
    bool GetFlipVertical() const { return FShape->GetFlipV(); }
    uint32_t GetSpId() const { return FShape->Spid; }
    int32_t Id = 0; // collection id

protected:
    static uint32_t Scaled(double v, int unit);
    TEscherDrawing* FDrawing;
    TShapeClientAnchor* FShape;
    std::string FName;
};

class TCustomDrwText : public TDrwAnchor {
public:
    using TDrwAnchor::TDrwAnchor;
    // The shape's name property when set, else the item's own name.
    std::string GetName() const;
    std::string GetText() const;
    void SetText(const std::string& text);
    double GetMarginLeft() const { return Margin(0x0081); }
    double GetMarginTop() const { return Margin(0x0082); }
    double GetMarginRight() const { return Margin(0x0083); }
    double GetMarginBottom() const { return Margin(0x0084); }

private:
    double Margin(uint16_t id) const;
};

class TDrwText : public TCustomDrwText {
public:
    using TCustomDrwText::TCustomDrwText;
};

class TDrwNote : public TCustomDrwText {
public:
    using TCustomDrwText::TCustomDrwText;
    TShapeOutsideMsoNote& Note() const { return static_cast<TShapeOutsideMsoNote&>(*FShape->Interface); }
    int32_t GetCellCol() const { return Note().Col; }
    int32_t GetCellRow() const { return Note().Row; }
    const std::string& GetAuthor() const { return Note().Author; }
    bool GetAlwaysVisible() const { return (Note().Options & 0x0002) != 0; }
    void SetMacro(const std::string&) { throw std::runtime_error("Notes can not have macros assigned"); }
};

class TDrwPicture : public TDrwAnchor {
public:
    using TDrwAnchor::TDrwAnchor;
    // The picture reference (1-based store position); -1 when none.
    int64_t GetPictureId() const;
    std::string GetPictureName() const { return FShape->Properties.GetString(0x0105); }
};

template <class T>
class TDrwCollection {
public:
    TDrwCollection(TEscherDrawing* drawing, const char* prefix) : FDrawing(drawing), FPrefix(prefix) {}
    T* AddExistingShape(TShapeClientAnchor* shape)
    {
        FItems.push_back(std::make_unique<T>(FDrawing, shape, FPrefix + std::to_string(FNextId)));
        FItems.back()->Id = FNextId++;
        return FItems.back().get();
    }
    // The drawing deletes the item's shape, then the item goes.
    void DeleteAt(int32_t index)
    {
        T* item = GetItems(index);
        FDrawing->DeleteShape(item->GetSpId());
        FItems.erase(FItems.begin() + index);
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
    T* GetItems(int32_t i) const { return FItems.at(size_t(i)).get(); }
    // The drawing deletes each item's shape, then the items go.
    void Clear()
    {
        for (auto& i : FItems)
            FDrawing->DeleteShape(i->GetSpId());
        FItems.clear();
    }
    // Forgets the items without touching the drawing (it is cleared whole).
    void Forget() { FItems.clear(); }

private:
    TEscherDrawing* FDrawing;
    std::string FPrefix;
    std::vector<std::unique_ptr<T>> FItems;
    int32_t FNextId = 0;
};

using TDrwTexts = TDrwCollection<TDrwText>;
using TDrwNotes = TDrwCollection<TDrwNote>;
using TDrwPictures = TDrwCollection<TDrwPicture>;

class TDrawingObjects {
public:
    explicit TDrawingObjects(TEscherDrawing* drawing)
        : Texts(drawing, "Text "), Notes(drawing, "Note "), Pictures(drawing, "Picture ") {}
    void Clear()
    {
        Texts.Clear();
        Notes.Clear();
        Pictures.Clear();
    }
    void Forget()
    {
        Texts.Forget();
        Notes.Forget();
        Pictures.Forget();
    }
    TDrwTexts Texts;
    TDrwNotes Notes;
    TDrwPictures Pictures;
};
