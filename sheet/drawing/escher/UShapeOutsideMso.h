// A shape's interface object: what the BIFF stream holds for a shape beside
// its drawing records. Texts and notes read their TXO record, embedded charts
// their chart substream, form controls take over their OBJ sub-records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sheet/drawing/escher/UEscherShapes.h"
#include "core/UInlineVector.h"
#include "sheet/drawing/xlschart/BIFF_RecordStorageChart5.h"

class TEscherDrawing;
class TEscherGroup;
class TXc12Fonts;

struct TRecTXORUN {
    uint16_t CharIndex = 0;
    uint16_t FontIndex = 0;
    uint32_t Reserved = 0;
};

class TShapeOutsideMsoBaseText;
class TShapeOutsideMsoNote;

class TShapeOutsideMso {
public:
    explicit TShapeOutsideMso(uint16_t objectId) : ObjectId(objectId) {}
    virtual ~TShapeOutsideMso() = default;
    // Made on the heap, or with new (blocks) T(...) in the room of the drawing
    // whose shape holds it (see TShapeBlocks).
    static void* operator new(size_t size) { return TShapeBlocks::New(size, nullptr); }
    static void* operator new(size_t size, TShapeBlocks& blocks) { return TShapeBlocks::New(size, &blocks); }
    static void operator delete(void* p, size_t size) { TShapeBlocks::Delete(p, size); }
    static void operator delete(void* p, TShapeBlocks&) { TShapeBlocks::Delete(p, 0); }
    // Reads what follows the OBJ record (TXO, chart substream); nothing here.
    virtual void Read(TXLSStream& stream, TEscherDrawing& drawing);
    // Takes over the OBJ sub-records; false leaves them with the shape.
    virtual bool ParseObjData(std::vector<TObjSubRecord>& records, TEscherDrawing& drawing);
    // Copies what the interface holds into a new interface of a copied
    // shape; raises "Can not assign this interface" for kinds that cannot.
    virtual void AssignTo(TShapeOutsideMso& target);
    // Writes what follows the shape's drawing records: its OBJ record when it
    // took the OBJ data over, and what follows the OBJ record (TXO, chart
    // substream). Raises for the kinds that cannot be written yet.
    virtual void Write(TXLSStream& stream);
    // The interface as a text (notes and controls with text too) or as a
    // note, or nullptr: a dynamic_cast's answer for paths over every shape.
    virtual TShapeOutsideMsoBaseText* AsText() { return nullptr; }
    virtual TShapeOutsideMsoNote* AsNote() { return nullptr; }
    bool OwnsObjData = false;
    uint16_t ObjectId = 0;
    uint16_t ObjFlags = 0;
};

class TShapeOutsideMsoBaseText : public TShapeOutsideMso {
public:
    explicit TShapeOutsideMsoBaseText(uint16_t objectId);
    void Read(TXLSStream& stream, TEscherDrawing& drawing) override;
    // WriteTextRecords (a control that writes its own OBJ record writes it first).
    void Write(TXLSStream& stream) override;
    // What follows the shape's OBJ record: the ClientTextbox record in an
    // MSODRAWING record of its own, the TXO record, the text in CONTINUE
    // records (UTF-16, a surrogate pair never split) and the runs. Raises,
    // writing nothing, for a text of more than 65535 UTF-16 units or a TXO
    // body shorter than its formula.
    void WriteTextRecords(TXLSStream& stream) const;
    // The target (a text interface) gets the TXO body, the text and the runs.
    void AssignTo(TShapeOutsideMso& target) override;
    TShapeOutsideMsoBaseText* AsText() override { return this; }
    void InitText();
    void SetText(const std::string& text) { Text = text; }
    // The TXO body as read: its 18 bytes in place, a formula after them on the heap.
    TInlineVector<uint8_t, 18> Txo;
    std::string Text; // UTF-8
    // A note's runs (its text's and the closing one, often one for its author) in place.
    TInlineVector<TRecTXORUN, 4> Runs;
    bool ReadClientTextbox = false; // the ClientTextbox record was read with the TXO
};

class TShapeOutsideMsoNote : public TShapeOutsideMsoBaseText {
public:
    using TShapeOutsideMsoBaseText::TShapeOutsideMsoBaseText;
    // The text part, then cell, options and author.
    void AssignTo(TShapeOutsideMso& target) override;
    TShapeOutsideMsoNote* AsNote() override { return this; }
    int32_t Col = 0, Row = 0;
    uint16_t Options = 0;
    std::string Author;
    bool Attached = false; // a NOTE record gave it its cell
};

// An embedded chart: its substream as a record tree and its own drawing.
class TShapeOutsideMsoChart : public TShapeOutsideMso, public TChartTreeOwner {
public:
    TShapeOutsideMsoChart(uint16_t objectId, TXc12Fonts* fonts, TEscherGroup* group);
    ~TShapeOutsideMsoChart() override;
    void Read(TXLSStream& stream, TEscherDrawing& drawing) override;
    void ReadChartDrawing(TXLSStream& stream, uint16_t length) override;
    // The chart's own drawing, in the place of its MSODRAWING record.
    void WriteChartDrawing(TXLSStream& stream) override;
    TXc12Fonts* ChartFonts() const override { return FFonts; }
    // The chart substream, BOF to EOF, from the record tree.
    void Write(TXLSStream& stream) override;
    // The record tree is written to memory and read back into the target's
    // (which must be a chart interface, else "Wrong type of shape in
    // Assign"); the target keeps its own tree when that fails.
    void AssignTo(TShapeOutsideMso& target) override;
    TChartRecordUpdate* Root() const { return FRoot.get(); }
    TEscherDrawing* GetDrawing() const { return FDrawing.get(); }

private:
    std::unique_ptr<TChartRecordUpdate> FRoot;
    std::unique_ptr<TEscherDrawing> FDrawing;
    TXc12Fonts* FFonts;
    TEscherGroup* FGroup;
    TEscherDrawing* FReading = nullptr; // the sheet drawing reading this chart
};

// A new random text id (shape property 0x0080): never 0, which means "no
// text".
uint32_t NewTextId();

// ---------------------------------------------------------------- controls

class TInternalNames;

// OBJ sub-record types the controls use.
enum : uint16_t {
    ftEnd = 0x00, ftMacro = 0x04, ftCbls = 0x0A, ftRbo = 0x0B, ftSbs = 0x0C, ftSbsFmla = 0x0E, ftRboData = 0x11,
    ftCblsData = 0x12, ftLbsData = 0x13, ftCblsFmla = 0x14, ftCmo = 0x15
};

// The bytes of one OBJ sub-record for data (4 + its length), 0 when empty.
size_t GetSubRecordSize(const std::vector<uint8_t>& data);
// A sub-record header and the data; nothing for empty data.
void WriteSubRecord(std::vector<uint8_t>& out, uint16_t ft, const std::vector<uint8_t>& data);
// An OBJ record of those sub-records; raises when they do not fit in one record.
void WriteObjRecord(TXLSStream& stream, const std::vector<uint8_t>& subRecords);

// What every control keeps of its ftCmo sub-record beside ot, id and flags:
// the 12 bytes that follow them (zero for a new control; as read otherwise).
struct TControlCmo {
    std::vector<uint8_t> Rest = std::vector<uint8_t>(12, 0);
    void Take(const std::vector<uint8_t>& data);
    void Write(std::vector<uint8_t>& out, uint16_t ot, uint16_t objectId, uint16_t flags) const;
};

class TShapeControl : public TShapeOutsideMso {
public:
    explicit TShapeControl(uint16_t objectId) : TShapeOutsideMso(objectId) { OwnsObjData = true; }
    // Writes the OBJ record (ObjData) alone.
    void Write(TXLSStream& stream) override;
    // The target (a control of the same kind) gets what the OBJ record
    // carries but the object id; raises "Wrong type of shape in Assign".
    void AssignTo(TShapeOutsideMso& target) override;
    // The OBJ record's sub-records.
    virtual std::vector<uint8_t> ObjData() const = 0;
    // Sub-records no field of the control takes, kept as they stand.
    std::vector<TObjSubRecord> Kept;
    TControlCmo Cmo;
};

class TObjLBS {
public:
    virtual ~TObjLBS() = default;
    // The ftLbsData body's size: as read, or built from the fields.
    virtual size_t GetSize(bool asRead) const;
    // Reads the ftLbsData body; returns the bytes used.
    virtual size_t Read(const uint8_t* bytes, size_t length);
    // Appends the ftLbsData body: as read, or built from the fields.
    virtual void Write(std::vector<uint8_t>& out, bool asRead) const;
    std::vector<uint8_t> Body;
    std::vector<uint8_t> Formula; // source range tokens
    uint32_t Reserved = 0;
    uint8_t Pad = 0;
    uint16_t Lines = 10, Sel = 1, Flags = 8, IdEdit = 0;
};

class TObjLBSListBox : public TObjLBS {
public:
    size_t GetSize(bool asRead) const override;
    size_t Read(const uint8_t* bytes, size_t length) override;
    void Write(std::vector<uint8_t>& out, bool asRead) const override;
    bool HasSelection() const { return ((Flags >> 4) & 3) != 0; }
    std::vector<uint8_t> Selection;
};

class TObjLBSComboBox : public TObjLBS {
public:
    TObjLBSComboBox() { DropLines = 10; }
    size_t GetSize(bool asRead) const override;
    size_t Read(const uint8_t* bytes, size_t length) override;
    void Write(std::vector<uint8_t>& out, bool asRead) const override;
    uint16_t Style = 0, DropLines = 10, MinWidth = 0;
};

class TShapeControlListBox : public TShapeControl {
public:
    TShapeControlListBox(uint16_t objectId, bool combo);
    bool ParseObjData(std::vector<TObjSubRecord>& records, TEscherDrawing& drawing) override;
    std::vector<uint8_t> ObjData() const override;
    // Raise "Unknown SBS formula." unless the linked cell is a PtgRef.
    void GetLinkedCell(int32_t& col, int32_t& row) const;
    void SetLinkedCell(int32_t col, int32_t row);
    // Raises "No source area assigned" / "Unknown LBS formula.".
    void GetSourceRange(int32_t& sheet, int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2) const;
    void SetSourceRange(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
    void MakeAutoFilter(bool flag);
    void ShiftMacroNameIndex(int32_t delta);
    // Raises "TShapeControlListBox: Assign not implemented".
    void AssignTo(TShapeOutsideMso& target) override;
    bool Combo = false;
    std::vector<uint8_t> Sbs;        // the 20-byte ftSbs body
    std::vector<uint8_t> LinkedCell; // PtgRef + row + col + pad, or empty
    std::vector<uint8_t> SbsFmla;    // as read
    std::unique_ptr<TObjLBS> List;
    std::vector<uint8_t> Macro;
    // False right after reading: the OBJ record is then written as read.
    bool Changed = false;
};

class TShapeControlComboBox : public TShapeControlListBox {
public:
    explicit TShapeControlComboBox(uint16_t objectId) : TShapeControlListBox(objectId, true) {}
    TObjLBSComboBox& ComboList() const { return static_cast<TObjLBSComboBox&>(*List); }
};

class TShapeControlScrollBar : public TShapeControl {
public:
    explicit TShapeControlScrollBar(uint16_t objectId) : TShapeControl(objectId) { ObjFlags = 0x6011; Sbs.assign(20, 0); }
    bool ParseObjData(std::vector<TObjSubRecord>& records, TEscherDrawing& drawing) override;
    std::vector<uint8_t> ObjData() const override;
    std::vector<uint8_t> Sbs, LinkedCell, SbsFmla, Macro;
};

// A text-bearing control with a macro: buttons, check boxes, radio buttons.
class TShapeOutsideMsoBaseTextMacro : public TShapeOutsideMsoBaseText {
public:
    TShapeOutsideMsoBaseTextMacro(uint16_t objectId, const std::vector<std::string>* names);
    bool ParseObjData(std::vector<TObjSubRecord>& records, TEscherDrawing& drawing) override;
    // The OBJ record, then the text records.
    void Write(TXLSStream& stream) override;
    // The target gets the text; a control of the same kind also what the
    // OBJ record carries but the object id.
    void AssignTo(TShapeOutsideMso& target) override;
    // The OBJ record's sub-records.
    std::vector<uint8_t> ObjData() const;
    // The defined name the macro formula names; empty when none.
    std::string GetMacroName() const;
    // The macro formula names the defined name of that text (case ignored)
    // through the external-sheet entry externSheet; raises "Can not find
    // Name <name>" when names has none. Later GetMacroName reads names.
    void SetMacroName(const std::string& name, const TInternalNames& names, uint16_t externSheet);
    void ShiftMacroNameIndex(int32_t delta);
    const std::vector<std::string>* Names() const { return FNames; }
    std::vector<uint8_t> Macro;
    std::vector<TObjSubRecord> Kept;
    TControlCmo Cmo;

protected:
    // The ftCmo object type.
    virtual uint16_t ObjType() const { return 0x07; }
    // The control's own sub-records between ftCmo and ftEnd, ftMacro among them.
    virtual void WriteOwn(std::vector<uint8_t>& out) const;
    // Takes a control's own sub-record; false when it is not one of them.
    virtual bool Take(const TObjSubRecord&) { return false; }
    const std::vector<std::string>* FNames;
    const TInternalNames* FInternalNames = nullptr;
};

class TShapeControlButton : public TShapeOutsideMsoBaseTextMacro {
public:
    TShapeControlButton(uint16_t objectId, const std::vector<std::string>* names)
        : TShapeOutsideMsoBaseTextMacro(objectId, names) { ObjFlags = 0x4011; }
};

class TShapeControlCheckBox : public TShapeOutsideMsoBaseTextMacro {
public:
    TShapeControlCheckBox(uint16_t objectId, const std::vector<std::string>* names)
        : TShapeOutsideMsoBaseTextMacro(objectId, names) { ObjFlags = 0x0011; Cbls.assign(12, 0); }
    std::vector<uint8_t> Cbls, CblsFmla, CblsData;
    // The linked cell of the ftCblsFmla formula (PtgRef); false when none.
    bool GetLinkedCell(int32_t& col, int32_t& row) const;

protected:
    uint16_t ObjType() const override { return 0x0B; }
    void WriteOwn(std::vector<uint8_t>& out) const override;
    bool Take(const TObjSubRecord& r) override;
};

class TShapeControlRadioButton : public TShapeControlCheckBox {
public:
    using TShapeControlCheckBox::TShapeControlCheckBox;
    std::vector<uint8_t> Rbo, RboData;

protected:
    uint16_t ObjType() const override { return 0x0C; }
    void WriteOwn(std::vector<uint8_t>& out) const override;
    bool Take(const TObjSubRecord& r) override;
};

// A new control interface of the kind of control (object id 0, the same
// names); nullptr when control is not a form control.
std::unique_ptr<TShapeOutsideMso> NewControlLike(const TShapeOutsideMso& control);
