// The shapes of an .xls sheet drawing: every shape container (SpContainer)
// with the OBJ record that follows it. Groups own their children; the sheet
// drawing owns the root group. What a shape means to the workbook (text,
// note, picture, control, chart) is held by its interface object.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sheet/drawing/escher/UMSORecords.h"

class TEscherDrawing;
class TShapeOutsideMso;

// One OBJ sub-record: ft and its cb data bytes.
struct TObjSubRecord {
    uint16_t Ft = 0;
    std::vector<uint8_t> Data;
};

// The client anchor (OfficeArtClientAnchorSheet): cells and offsets.
struct TMSOObjCLIENTANCHOR {
    uint32_t Flags = 0, Col1 = 0, Dx1 = 0, Row1 = 0, Dy1 = 0, Col2 = 0, Dx2 = 0, Row2 = 0, Dy2 = 0;
    // Reads the 18-byte body; raises "Unhandled excel version" unless BIFF8.
    void Read(TXLSStream& stream);
    void Assign(TMSOObjCLIENTANCHOR& target) const { target = *this; }
};

class TShape {
public:
    TShape();
    virtual ~TShape();
    virtual bool IsGroup() const { return false; }
    bool GetFlipH() const { return (Flags & 0x40) != 0; }
    bool GetFlipV() const { return (Flags & 0x80) != 0; }
    void SetFlipH(bool) { Flags |= 0x40; }
    void SetFlipV(bool) { Flags |= 0x80; }
    void SetShapeType(uint32_t type);
    void AddMacroProperties();
    // The ftCmo object type and id; 0 without an ftCmo.
    uint16_t ObjType() const;
    uint16_t ObjId() const;

    uint32_t Spid = 0;
    uint32_t ShapeType = 0;
    uint32_t Flags = 0;
    TOPT Properties;
    TOPT Tertiary;
    std::unique_ptr<TMSORecords> Other;
    std::vector<TObjSubRecord> ObjRecords;
    std::unique_ptr<TShapeOutsideMso> Interface;
};

class TShapeClientAnchor : public TShape {
public:
    TMSOObjCLIENTANCHOR Anchor;
};

class TShapeChildAnchor : public TShape {
public:
    int32_t Child[4] = {0, 0, 0, 0};
};

class TShapeGroup : public TShape {
public:
    explicit TShapeGroup(TEscherDrawing* drawing) : FDrawing(drawing) {}
    bool IsGroup() const override { return true; }
    TShape* GetItems(int32_t i) const { return FChildren.at(size_t(i)).get(); }
    int32_t GetCount() const { return int32_t(FChildren.size()); }
    void AddChild(std::unique_ptr<TShape> child) { FChildren.push_back(std::move(child)); }
    void DeleteAt(int32_t i) { FChildren.erase(FChildren.begin() + i); }
    // Deletes the first child with that spid; nothing when none has it.
    void DeleteBySpId(uint32_t spid);
    void FreeChildren() { FChildren.clear(); }
    TEscherDrawing* Drawing() const { return FDrawing; }
    int32_t Rect[4] = {0, 0, 0, 0};

private:
    TEscherDrawing* FDrawing;
    std::vector<std::unique_ptr<TShape>> FChildren;
};

class TShapeGroupClientAnchor : public TShapeGroup {
public:
    using TShapeGroup::TShapeGroup;
    TMSOObjCLIENTANCHOR Anchor;
};

class TShapeGroupChildAnchor : public TShapeGroup {
public:
    using TShapeGroup::TShapeGroup;
    int32_t Child[4] = {0, 0, 0, 0};
};
