// The Office-drawing shape tree of one .xls sheet (a worksheet, a chart
// sheet, or an embedded chart with drawing objects of its own). It reads the
// sheet's drawing records together with the OBJ, TXO and chart records
// interleaved with them, makes each shape's interface, gives notes their
// NOTE records and renumbers picture references after the workbook is read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sheet/drawing/escher/UEscherShapes.h"
#include "sheet/drawing/escher/UShapeOutsideMso.h"
#include "sheet/drawing/xlschart/BIFF_RecordStorageChart5.h"

class TEscherGroup;
class TXc12Fonts;

// Deepest group nesting read; deeper raises.
constexpr int kMaxShapeDepth = 100;

class TEscherDrawing : public TChartDrawingBase {
public:
    // names: the workbook's defined names (macros of controls); warnings:
    // where what is kept instead of failing is reported (may be null).
    TEscherDrawing(TEscherGroup* group, const std::vector<std::string>* names, TXc12Fonts* fonts,
                   std::vector<std::string>* warnings = nullptr, int depth = 0);
    ~TEscherDrawing() override;

    // The stream stands at the body of the sheet's first MSODRAWING record in
    // CONTINUE mode. Raises "Error on reading shape #N\r" + the cause.
    void ReadMsoDrawing(TXLSStream& stream);
    // Raises "Can not find shape for note #%d" when no note shape has the id.
    void AttachNote(int32_t col, int32_t row, const std::string& author, uint16_t objectId, uint16_t options);
    // Asks for the note shape of that id to be brought into the cache: a
    // run of NOTE records calls it a few records ahead of AttachNote.
    void PrefetchNote(uint16_t objectId) const
    {
        if (objectId < FNotesById.size())
            if (const TShapeOutsideMsoNote* n = FNotesById[objectId])
                __builtin_prefetch(n, 1);
    }
    int32_t GetShapeCount() const { return FRoot->GetCount(); }
    // Picture references from BSE positions to store positions; a reference
    // to an entry the store dropped becomes 0 with a warning.
    void RemapBlipIds(const std::unordered_map<int32_t, int32_t>& positionById, std::vector<std::string>& warnings,
                      const std::string& where);
    void RemapBlipIds(const std::vector<int32_t>& ids);
    // True when renumbering with a store that kept BSE positions 0 ..
    // unchangedBelow - 1 where they were would change no shape: no shape has
    // a picture, or every picture reference read names one of those. Known
    // only for the shapes as read: once a shape is added it is false.
    bool BlipIdsUnchanged(size_t unchangedBelow) const { return FPibsKnown && FMaxPib <= unchangedBelow; }
    void Clear();
    uint32_t NextShapeId()
    {
        FPibsKnown = false; // a shape not read: its picture reference is not in FMaxPib
        return CurrentShapeId++;
    }
    uint32_t NextObjectId() { return ++HighestObjectId; }
    void DeleteShape(uint32_t spid);
    // A random text id that no shape of this drawing uses.
    uint32_t NewTextId();
    // Before a new shape: a drawing with shapes marks its cluster changed; an
    // empty one takes a new cluster from the drawing group and gives the
    // root group its id.
    void PrepareNewShape();
    // New top-level client-anchored shapes, each with its interface, anchor,
    // properties and OBJ sub-records.
    TShapeClientAnchor& NewTextBox();
    TShapeClientAnchor& NewBasicShape();
    TShapeClientAnchor& NewListBox();
    TShapeClientAnchor& NewComboBox();
    TShapeClientAnchor& NewAutoFilterComboBox();
    TShapeClientAnchor& NewButton();
    TShapeClientAnchor& NewNote();
    TShapeClientAnchor& NewAutoShape();
    TShapeClientAnchor& NewPicture();
    TShapeClientAnchor& NewRadioButton();
    TShapeClientAnchor& NewChart();
    TShapeClientAnchor& NewCheckBox();
    // The drawing as BIFF records: the first MSODRAWING record with the
    // drawing's head and its first shape, one MSODRAWING record per further
    // shape with the OBJ (and TXO) records after each, the solver records,
    // then a NOTE record per note. Raises "Unhandled excel version" unless
    // the stream is BIFF8; the drawing's shape count is set only once the
    // whole drawing is written.
    void WriteDrawing(TXLSStream& stream);
    // The BIFF index of the workbook's default font (the first run of a new note).
    uint16_t DefaultFontIndex() const { return 0; }
    TShapeGroupClientAnchor& Root() { return *FRoot; }

    void Warn(const std::string& text);
    // A buffer the readers reuse for record bodies they hold only while they
    // read them; its contents are undefined between uses.
    std::vector<uint8_t>& Scratch() { return FScratch; }
    std::vector<std::string>* Warnings() const { return FWarnings; }
    int Depth() const { return FDepth; }
    TEscherGroup* Group() const { return FGroup; }
    TXc12Fonts* Fonts() const { return FFonts; }
    const std::vector<std::string>* Names() const { return FNames; }

    std::function<void(TEscherDrawing&, TShape&)> OnShapeRead;
    // Adds a defined name for a macro (marked a macro procedure) to the
    // workbook and returns its 1-based index; set by the workbook's layer.
    std::function<uint16_t(const std::string&)> AddMacroName;
    std::string WarnPrefix; // put before each warning (the sheet's name)
    uint32_t DrawingId = 0;
    uint32_t ShapeCount = 0, CurrentShapeId = 0;
    std::vector<uint32_t> RegroupItems;
    std::unique_ptr<TMSORecords> Solver;
    uint32_t HighestObjectId = 0;

private:
    int64_t ReadDrawingHeader(TXLSStream& stream);
    void ReadShapes(TXLSStream& stream, TShapeGroup& group, int64_t remaining, int level);
    void NextMsoDrawing(TXLSStream& stream);
    void ReadObj(TXLSStream& stream, TShape& shape);
    // Makes the shape's interface from its OBJ type; true when it read the
    // shape's ClientTextbox record.
    bool MakeInterface(TXLSStream& stream, TShape& shape);
    void RemapShape(TShape& shape, const std::unordered_map<int32_t, int32_t>* positions,
                    std::vector<std::string>* warnings, const std::string& where);

    TEscherGroup* FGroup;
    const std::vector<std::string>* FNames;
    TXc12Fonts* FFonts;
    std::vector<std::string>* FWarnings;
    int FDepth;
    // The room of the shapes read; before FRoot, so it outlives them.
    TShapeBlocks FShapeRoom;
    std::unique_ptr<TShapeGroupClientAnchor> FRoot;
    int32_t FShapeCounter = 0;
    // The highest picture reference of the shapes read (0: none), valid
    // while FPibsKnown: RemapBlipIds skips the shapes when it changes none.
    size_t FMaxPib = 0;
    bool FPibsKnown = true;
    int32_t FWarned = 0;
    // Note interfaces of top-level shapes by object id; nullptr where none:
    // a table for the ids up to a bound set by the number of notes, a map
    // for ids beyond it.
    std::vector<TShapeOutsideMsoNote*> FNotesById;
    std::unordered_map<uint16_t, TShapeOutsideMsoNote*> FNotesFar;
    size_t FNotesCount = 0;
    std::unordered_set<uint32_t> FTextIds; // in use, gathered at the first NewTextId
    bool FTextIdsGathered = false;
    std::vector<uint8_t> FScratch; // an OBJ record's body while it is read
    TShapeClientAnchor& NewShape(int kind);
    // Records a note by its object id; an id already taken keeps its note
    // unless replace.
    void SetNoteById(uint16_t id, TShapeOutsideMsoNote* note, bool replace);
    // The slot of the note with that id (holding nullptr when it has none);
    // add makes one where there is no slot, otherwise that gives nullptr.
    TShapeOutsideMsoNote** NoteSlot(uint16_t id, bool add);
};
