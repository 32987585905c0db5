// A chart substream (BOF to EOF) kept as a tree of records: the records
// between BEGIN and END become the children of the record before the BEGIN;
// FONTX and FBI refer to fonts of the workbook's list; GELFRAME with the
// records continuing it becomes one record; an MSODRAWING longer than 80
// bytes becomes a placeholder whose drawing the tree's owner reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TXLSStream;
class TXc12Font;
class TXc12Fonts;
class TChartRecord;

enum : uint16_t {
    CHARTRECID_ROOT = 0xFFFA,
    CHARTRECID_BEGIN = 0x1033,
    CHARTRECID_END = 0x1034,
    CHARTRECID_FONTX = 0x1026,
    CHARTRECID_FBI = 0x1060,
    CHARTRECID_GELFRAME = 0x1066,
    CHARTRECID_MSODRAWING = 0x00EC,
    CHARTRECID_EOF = 0x000A,
};

// The object that owns a chart's tree: it reads the chart's own drawing when
// the substream holds one (the stream stands at the MSODRAWING body), writes
// that drawing in the place of its MSODRAWING record, and names the font list
// that new FBI records add their fonts to.
class TChartTreeOwner {
public:
    virtual ~TChartTreeOwner() = default;
    virtual void ReadChartDrawing(TXLSStream& stream, uint16_t length) = 0;
    virtual void WriteChartDrawing(TXLSStream& stream) = 0;
    virtual TXc12Fonts* ChartFonts() const = 0;
};

// A chart's own drawing, as the chart objects hold it (the sheet drawing of
// the drawing library derives from it).
class TChartDrawingBase {
public:
    virtual ~TChartDrawingBase() = default;
};

// A font index of a FONTX or FBI record as the workbook model numbers its
// fonts (as the style reader does: i -> i + 1, index 4 absent); nullptr when
// outside the list.
TXc12Font* ChartFontOf(TXc12Fonts* fonts, uint32_t biffIndex);
// The inverse: the BIFF index of a font by its current position in the
// model's list (position i + 1 -> i). Raises for a font that has none (the
// model's own default at position 0, position 5 that stands for the unused
// BIFF index 4, a font outside any list).
uint16_t ChartBiffFontIndex(const TXc12Font& font);

// One entry of a default record set: a record id and its body. Ids
// CHARTRECID_BEGIN/END nest, CHARTRECID_EOF ends the set, CHARTDEF_SET1
// inserts set 1.
struct TDefaultRecord {
    uint16_t RecId;
    std::vector<uint8_t> Body;
};
constexpr uint16_t CHARTDEF_SET1 = 0xF001;
constexpr int kChartDefaultSets = 11;
// Default set number kind (0 to 10).
const std::vector<TDefaultRecord>& ChartDefaultSet(int kind);

class TChartRecord {
public:
    TChartRecord(TChartRecord* parent, uint16_t recId, size_t length, const uint8_t* data);
    virtual ~TChartRecord() = default;
    TChartRecord(const TChartRecord&) = delete;
    TChartRecord& operator=(const TChartRecord&) = delete;

    uint16_t RecId = 0;
    // The body; a FONTX record holds none and refers to Font instead; an FBI
    // holds its 10 bytes and refers to Font.
    std::vector<uint8_t> Data;
    TXc12Font* Font = nullptr;
    TChartRecord* Parent = nullptr;
    // A root's owner (the chart-sheet collection or the chart shape's interface).
    TChartTreeOwner* Owner = nullptr;

    size_t Length() const { return Data.size(); }
    int32_t Count() const { return int32_t(FItems.size()); }
    TChartRecord* GetItems(int32_t i) const { return FItems.at(size_t(i)).get(); }
    TChartRecord* Append(std::unique_ptr<TChartRecord> r);
    TChartRecord* InsertRecord(int32_t index, uint16_t recId, bool update, size_t length);
    // Removes the child at index (and its descendants).
    void DeleteRecord(int32_t index);
    void Resize(int64_t delta);
    TChartRecord* FindRoot();
    virtual bool IsUpdate() const { return false; }
    // The index a FONTX record read when no font of the list had it; written
    // back as it was.
    uint16_t ReadFontIndex = 0;

    // Writes the children, with their descendants, as BIFF records: BEGIN and
    // END around every child that has children, FONTX and FBI with the BIFF
    // index of their font's current position, GELFRAME rebuilt by its update
    // handler and continued past 8224 bytes, an MSODRAWING placeholder as the
    // owner's drawing. Either the whole tree is written or, on an error,
    // nothing.
    void Write(TXLSStream& stream);
    // Appends default set number kind (0 to 10; any other kind adds nothing).
    // Either the whole set is added or, on an error, nothing.
    void AddDefaults(int kind);

    // Reads records into rec's children until its END, or the substream's EOF
    // (returns true then, at any depth). depth counts BEGIN nesting.
    static bool ReadChartRecords(TChartRecord& rec, TXLSStream& stream, TXc12Fonts* fonts, int depth = 0);
    // The font of the root's first FBI record with that font index; nullptr when none.
    static TXc12Font* FindFBI(TChartRecord& rec, uint16_t fontIndex);
    // Records of the tree, the root not counted.
    uint64_t TreeSize() const;

private:
    void WriteChildren(TXLSStream& stream, TChartTreeOwner* owner);
    void WriteRecord(TXLSStream& stream, TChartTreeOwner* owner);
    // Checks what the writing could refuse, before anything is written.
    void CheckWritable(TChartTreeOwner* owner) const;
    // Adds set entries from pos on; false once an EOF entry ended the adding.
    bool AddSet(const std::vector<TDefaultRecord>& set, size_t& pos, TXc12Fonts* fonts,
                std::vector<TXc12Font*>& made);
    void FBIChanged();

    std::vector<std::unique_ptr<TChartRecord>> FItems;
    // root only: first FBI per font index, rebuilt when an FBI record of the
    // root changes
    std::unordered_map<uint16_t, TXc12Font*> FFBI;
    bool FFBIValid = true;
};

class TChartRecordUpdate : public TChartRecord {
public:
    using TChartRecord::TChartRecord;
    bool IsUpdate() const override { return true; }
    std::function<void(TChartRecordUpdate&)> OnUpdate;
};

// Deepest BEGIN nesting read; deeper raises.
constexpr int kMaxChartDepth = 100;
