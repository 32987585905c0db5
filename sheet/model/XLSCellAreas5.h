// Rectangle lists of the worksheet model: overlapping areas (selections,
// conditional formats, validations, hyperlinks) and non-overlapping merged
// cells, with the block algebra that sheet edits need (copy, delete, clip,
// move), plus single cell references.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/model/XLSClassFactory5.h"
#include "sheet/model/Xc12Utils5.h"

class TCellArea : public TXLSClassObject {
public:
    virtual int32_t GetCol1() const = 0;
    virtual int32_t GetRow1() const = 0;
    virtual int32_t GetCol2() const = 0;
    virtual int32_t GetRow2() const = 0;
    virtual void SetCol1(int32_t v) = 0;
    virtual void SetRow1(int32_t v) = 0;
    virtual void SetCol2(int32_t v) = 0;
    virtual void SetRow2(int32_t v) = 0;
    void SetCell(int32_t col, int32_t row) { SetArea(col, row, col, row); }
    void SetArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
    bool Contains(int32_t col, int32_t row) const {
        return col >= GetCol1() && col <= GetCol2() && row >= GetRow1() && row <= GetRow2();
    }
    TXc12AreaRec AsRec() const { return MakeAreaRec(GetCol1(), GetRow1(), GetCol2(), GetRow2()); }
    void* Obj = nullptr; // associated object, not owned
};

class TCellAreaImpl : public TCellArea {
public:
    int32_t GetCol1() const override { return FCol1; }
    int32_t GetRow1() const override { return FRow1; }
    int32_t GetCol2() const override { return FCol2; }
    int32_t GetRow2() const override { return FRow2; }
    void SetCol1(int32_t v) override { FCol1 = v; }
    void SetRow1(int32_t v) override { FRow1 = v; }
    void SetCol2(int32_t v) override { FCol2 = v; }
    void SetRow2(int32_t v) override { FRow2 = v; }

private:
    int32_t FCol1 = 0, FRow1 = 0, FCol2 = 0, FRow2 = 0;
};

class TXc12MergedCell : public TCellArea {
public:
    int32_t GetCol1() const override { return Ref.Col1; }
    int32_t GetRow1() const override { return Ref.Row1; }
    int32_t GetCol2() const override { return Ref.Col2; }
    int32_t GetRow2() const override { return Ref.Row2; }
    void SetCol1(int32_t v) override { Ref.Col1 = v; }
    void SetRow1(int32_t v) override { Ref.Row1 = v; }
    void SetCol2(int32_t v) override { Ref.Col2 = v; }
    void SetRow2(int32_t v) override { Ref.Row2 = v; }
    TXc12AreaRec Ref;
};

class TBaseCellAreas : public TXLSClassObject {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TCellArea* GetItems(int32_t index) const;
    TCellArea* operator[](int32_t index) const { return GetItems(index); }
    TCellArea* Add();
    TCellArea* AddCell(int32_t col, int32_t row);
    TCellArea* AddArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
    TCellArea* AddAreaRec(const TXc12AreaRec& area);
    // A cell or an area reference (sheet prefix, "$", whole rows/columns);
    // nullptr and nothing added when the text is no reference.
    TCellArea* AddAreaText(std::string_view text);
    // Replaces the areas by those of a separator-separated reference list;
    // false when a piece is no reference (the valid pieces are kept).
    bool SetAreasText(std::string_view text);
    // The areas as a reference list ("A1:B2 C3").
    std::string GetAreasText() const;
    int32_t IndexOfArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const;
    int32_t IndexOfCell(int32_t col, int32_t row) const;
    bool Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const;
    void Delete(int32_t index);
    void Clear() { FItems.clear(); }

    virtual void CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs,
                           int32_t rowOffs) {}
    virtual void DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
    virtual TCellArea* ClipCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
    virtual void Move(int32_t colOffs, int32_t rowOffs) = 0;
    virtual void MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs,
                           int32_t rowOffs) = 0;

    char Separator = ' ';

protected:
    virtual std::unique_ptr<TCellArea> CreateArea() { return std::make_unique<TCellAreaImpl>(); }
    std::vector<std::unique_ptr<TCellArea>> FItems;
};

// Areas that may overlap.
class TCellAreas : public TBaseCellAreas {
public:
    TCellArea* GetLast() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    void CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs,
                   int32_t rowOffs) override;
    void DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
    TCellArea* ClipCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
    void Move(int32_t colOffs, int32_t rowOffs) override;
    void MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs,
                   int32_t rowOffs) override;

private:
    bool Extend(const TXc12AreaRec& r);
    void PlaceTarget(TXc12AreaRec t);
};

// Areas that never overlap (merged cells).
class TSolidCellAreas : public TBaseCellAreas {
public:
    void CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs,
                   int32_t rowOffs) override;
    void DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
    // Merges: the rectangle and every area meeting it become one area.
    TCellArea* ClipCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
    void Move(int32_t colOffs, int32_t rowOffs) override;
    void MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs,
                   int32_t rowOffs) override;
    bool Failure = false; // the last CopyCells refused to copy
};

class TXc12MergedCells : public TSolidCellAreas {
public:
    TXc12MergedCell* GetMerged(int32_t index) const { return static_cast<TXc12MergedCell*>(GetItems(index)); }
    // Makes the merged cells (kind 3); none: the model's own.
    TXLSClassFactory* Factory = nullptr;

protected:
    std::unique_ptr<TCellArea> CreateArea() override {
        return CreateByFactory<TXc12MergedCell>(Factory, xckMergedCell, this);
    }
};

struct TCellRef {
    int32_t Col = 0;
    int32_t Row = 0;
    // A1 text, "$" ignored; false (nothing changed) when it is no reference.
    bool SetRef(std::string_view text);
};

class TCellRefs {
public:
    // Appends a parsed reference; nullptr when the text is no reference.
    TCellRef* Add(std::string_view text);
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TCellRef* GetItems(int32_t index) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TCellRef>> FItems;
};

// Rectangle helpers of the area algebra.
bool IntersectAreas(const TXc12AreaRec& a, const TXc12AreaRec& b, TXc12AreaRec& out);
// False when the rectangle lies outside the sheet; else clipped to it.
bool ClipAreaToSheet(TXc12AreaRec& a);
// The up to four pieces left of an area around a block that meets it.
std::vector<TXc12AreaRec> SplitArea(const TXc12AreaRec& area, const TXc12AreaRec& block);
