#include "sheet/drawing/escher/UEscherShapes.h"

#include <stdexcept>

#include "sheet/drawing/escher/UShapeOutsideMso.h"

void TMSOObjCLIENTANCHOR::Read(TXLSStream& stream)
{
    if (stream.FileVersion() != xvExcel97)
        throw std::runtime_error("Unhandled excel version");
    uint8_t b[18];
    MSOReadExact(stream, b, 18, "a client anchor");
    uint32_t* f[9] = {&Flags, &Col1, &Dx1, &Row1, &Dy1, &Col2, &Dx2, &Row2, &Dy2};
    for (int i = 0; i < 9; ++i)
        *f[i] = uint32_t(b[2 * i] | (b[2 * i + 1] << 8));
}

TShape::TShape() = default;
TShape::~TShape() = default;

void TShape::SetShapeType(uint32_t type)
{
    ShapeType = type;
    if (ObjRecords.empty() || ObjRecords[0].Data.size() < 2)
        return;
    uint16_t ot = 0xFFFF;
    if (type == 1)
        ot = 2;
    else if (type == 3)
        ot = 3;
    else if (type == 13 || type == 20)
        ot = 1;
    if (ot != 0xFFFF) {
        ObjRecords[0].Data[0] = uint8_t(ot);
        ObjRecords[0].Data[1] = uint8_t(ot >> 8);
    }
}

void TShape::AddMacroProperties()
{
    Properties.AddValue(0x01BF, 0x00010001, false);
    Properties.AddValue(0x03BF, 0x00080008, false);
    Properties.FixCount();
}

uint16_t TShape::ObjType() const
{
    if (ObjRecords.empty() || ObjRecords[0].Ft != 0x15 || ObjRecords[0].Data.size() < 2)
        return 0;
    return uint16_t(ObjRecords[0].Data[0] | (ObjRecords[0].Data[1] << 8));
}

uint16_t TShape::ObjId() const
{
    if (ObjRecords.empty() || ObjRecords[0].Ft != 0x15 || ObjRecords[0].Data.size() < 4)
        return Interface ? Interface->ObjectId : 0;
    return uint16_t(ObjRecords[0].Data[2] | (ObjRecords[0].Data[3] << 8));
}

void TShapeGroup::DeleteBySpId(uint32_t spid)
{
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i]->Spid == spid) {
            FChildren.erase(FChildren.begin() + long(i));
            return;
        }
}
