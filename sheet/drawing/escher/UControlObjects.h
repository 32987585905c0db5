// The form controls of an .xls sheet as collections of items (list boxes,
// drop-down lists, buttons, check boxes, radio buttons) bound to the
// client-anchored control shapes of its drawing. An item keeps nothing but a
// name: source range, linked cell, text and macro are its shape's control
// interface's. New items ask the drawing for a new control shape.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sheet/drawing/escher/UDrawingObjects.h"

class TControlObjects;
class TFormulaHandler;

class TControlListBox : public TDrwAnchor {
public:
    TControlListBox(TEscherDrawing* drawing, TShapeClientAnchor* shape, std::string name, TControlObjects* owner)
        : TDrwAnchor(drawing, shape, std::move(name)), FOwner(owner) {}
    static TShapeClientAnchor& MakeShape(TEscherDrawing& d) { return d.NewListBox(); }
    TShapeControlListBox& Control() const { return static_cast<TShapeControlListBox&>(*FShape->Interface); }
    // $A$1:$B$10 (the sheet of a 3-D range not shown); the control's errors pass through.
    std::string GetSourceArea() const;
    // An A1 area, $ marks allowed; raises "Invalid area reference" for
    // anything else (a single cell too) and leaves the source as it was.
    void SetSourceArea(const std::string& area);
    // $B$2.
    std::string GetDestCell() const;
    // An A1 cell, $ marks allowed; raises "Invalid cell reference".
    void SetDestCell(const std::string& cell);

protected:
    TControlObjects* FOwner;
};

class TControlComboBox : public TControlListBox {
public:
    using TControlListBox::TControlListBox;
    static TShapeClientAnchor& MakeShape(TEscherDrawing& d) { return d.NewComboBox(); }
};

class TControlText : public TDrwAnchor {
public:
    TControlText(TEscherDrawing* drawing, TShapeClientAnchor* shape, std::string name, TControlObjects* owner)
        : TDrwAnchor(drawing, shape, std::move(name)), FOwner(owner) {}
    TShapeOutsideMsoBaseTextMacro& Control() const
    {
        return static_cast<TShapeOutsideMsoBaseTextMacro&>(*FShape->Interface);
    }
    const std::string& GetText() const { return Control().Text; }
    // At most 32767 characters are kept.
    void SetText(const std::string& text);

protected:
    TControlObjects* FOwner;
};

class TControlTextMacro : public TControlText {
public:
    using TControlText::TControlText;
    std::string GetMacroName() const { return Control().GetMacroName(); }
    // The workbook gets a defined name of that text marked as a macro (unless
    // one of that text exists) and an external-sheet entry for itself; the
    // control's macro then names it. Raises "Name is empty" for an empty
    // text, and without the workbook's formula handler.
    void SetMacroName(const std::string& name);
};

class TControlButton : public TControlTextMacro {
public:
    using TControlTextMacro::TControlTextMacro;
    static TShapeClientAnchor& MakeShape(TEscherDrawing& d) { return d.NewButton(); }
};

class TControlCheckBox : public TControlTextMacro {
public:
    using TControlTextMacro::TControlTextMacro;
    static TShapeClientAnchor& MakeShape(TEscherDrawing& d) { return d.NewCheckBox(); }
};

class TControlRadioButton : public TControlTextMacro {
public:
    using TControlTextMacro::TControlTextMacro;
    static TShapeClientAnchor& MakeShape(TEscherDrawing& d) { return d.NewRadioButton(); }
};

// A list of one kind of control item. Collection ids count from 0.
template <class T>
class TControlObjList : public TShapeItemList<T> {
public:
    TControlObjList(TControlObjects* owner, TEscherDrawing* drawing, const char* prefix)
        : TShapeItemList<T>(drawing, prefix), FOwner(owner) {}
    virtual ~TControlObjList() = default;
    // A new item with a new control shape of the drawing, named by its kind
    // and collection id.
    T* Add() { return AddNew(T::MakeShape(*this->FDrawing), this->FPrefix); }
    // An item bound to a shape read from the file; no shape is made.
    T* AddExistingShape(TShapeClientAnchor* shape)
    {
        FAddingExisting = true;
        T* item = Append(shape, this->FPrefix);
        FAddingExisting = false;
        return item;
    }
    bool AddingExistingShape() const { return FAddingExisting; }

protected:
    // The new shape goes again when its item can not be made.
    T* AddNew(TShapeClientAnchor& shape, const std::string& prefix)
    {
        try {
            return Append(&shape, prefix);
        } catch (...) {
            this->FDrawing->DeleteShape(shape.Spid);
            throw;
        }
    }
    T* Append(TShapeClientAnchor* shape, const std::string& prefix)
    {
        return this->Keep(this->FDrawing, shape, this->NextName(prefix), FOwner);
    }

    TControlObjects* FOwner;
    bool FAddingExisting = false;
};

using TControlListBoxes = TControlObjList<TControlListBox>;
using TControlButtons = TControlObjList<TControlButton>;
using TControlCheckBoxes = TControlObjList<TControlCheckBox>;
using TControlRadioButtons = TControlObjList<TControlRadioButton>;

class TControlComboBoxes : public TControlObjList<TControlComboBox> {
public:
    using TControlObjList<TControlComboBox>::TControlObjList;
    // While AutoFilter is set, an autofilter drop-down ("ComboBox Autofilter " + id).
    TControlComboBox* Add()
    {
        if (!AutoFilter)
            return TControlObjList<TControlComboBox>::Add();
        return AddNew(FDrawing->NewAutoFilterComboBox(), "ComboBox Autofilter ");
    }
    // New drop-downs are autofilter drop-downs while set.
    bool AutoFilter = false;
};

class TControlObjects {
public:
    // formulas: the workbook's names for macros (may be set later; null
    // makes MacroName writes raise).
    TControlObjects(TEscherDrawing* drawing, TFormulaHandler* formulas = nullptr);
    ~TControlObjects();
    // Every list with its shapes.
    void Clear();
    // Forgets the items without touching the drawing (it is cleared whole).
    void Forget();
    TEscherDrawing* Drawing() const { return FDrawing; }
    TFormulaHandler* Formulas = nullptr;
    TControlListBoxes ListBoxes;
    TControlComboBoxes ComboBoxes;
    TControlButtons Buttons;
    TControlCheckBoxes CheckBoxes;
    TControlRadioButtons RadioButtons;

private:
    TEscherDrawing* FDrawing;
};
