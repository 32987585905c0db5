// What the record reader hands to the drawing library: the drawing group, each
// sheet's drawing (with its OBJ, TXO and embedded-chart records), the NOTE
// records and the chart-sheet substreams. The drawing library supplies the
// implementation through a factory registered at start-up; without one the
// reader keeps those records raw, as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBIFF5;
class TXLSStream;
class TXc12Manager;

// A picture to insert into a sheet's drawing: the file it is read from and
// where it goes (cells from 0, offsets as fractions of the cell).
struct TBIFFPictureAnchor {
    std::string FileName;
    int32_t Col1 = 0;
    double Col1Offset = 0;
    int32_t Row1 = 0;
    double Row1Offset = 0;
    int32_t Col2 = 0;
    int32_t Row2 = 0;
};

// A NOTE record of a run that was not attached: its place in the run, where
// its header is in the workbook stream, its body's length, and why.
struct TXLSNoteFailure {
    size_t Index = 0;
    size_t Offset = 0;
    uint16_t Length = 0;
    std::string Message;
};

// A BIFF8 NOTE record's fields. The author is decoded only when its stored
// bytes differ from the last record's: a workbook's notes mostly share one.
class TXLSNoteDecoder {
public:
    // body: the record's body of at least 10 bytes.
    void Decode(const uint8_t* body, uint16_t length);
    uint16_t Row = 0, Col = 0, Options = 0, ObjectId = 0;
    const std::string& Author() const { return FAuthor; }

private:
    std::string FAuthorBytes, FAuthor;
};

class TXLSDrawingReader {
public:
    virtual ~TXLSDrawingReader() = default;
    // The stream stands at the body of an MSODRAWINGGROUP record, in CONTINUE
    // mode. Raises on failure; the caller then calls ClearGroup.
    virtual void ReadDrawingGroup(TXLSStream& stream) = 0;
    virtual void ClearGroup() = 0;
    // The stream stands at the body of a worksheet's first MSODRAWING record,
    // in CONTINUE mode; reads the drawing with its OBJ, TXO and chart records.
    // Raises on failure; the caller then calls DropSheetDrawing.
    virtual void ReadSheetDrawing(int32_t sheet, const std::string& sheetName, TXLSStream& stream) = 0;
    virtual void DropSheetDrawing(int32_t sheet) = 0;
    // The stream stands at the header of a BIFF8 NOTE record of the sheet,
    // of at least 10 bytes and whole in the stream. Reads it and every NOTE
    // record of at least 10 bytes right after it (a run; a record that does
    // not end within the stream ends it too), each decoded and attached to
    // the note shape of its object id, and leaves the stream after the run.
    // Returns the run's number of records. The ones that fail (no note shape
    // has the id) are appended to failures in run order with why; the others
    // are attached whatever fails around them.
    virtual size_t ReadNotes(int32_t sheet, TXLSStream& stream, std::vector<TXLSNoteFailure>& failures) = 0;
    // A chart sheet's substream: the BOF (body given) has been read, the stream
    // stands after it. Raises on failure; the caller then calls DropChartSheet
    // and skips the substream.
    virtual void ReadChartSheet(int32_t sheet, const std::string& name, TXLSStream& stream, const uint8_t* bof,
                                size_t bofLength) = 0;
    virtual void DropChartSheet(int32_t sheet) = 0;
    // Removes the sheet's drop-down control (combo box) of that key, with its
    // shape; nothing for key 0 or a key no control has. The sheet's autofilters
    // call it when they are cleared, before the drawings are.
    virtual void DeleteControlById(int32_t sheet, int32_t key) = 0;
    // After the whole workbook is read: picture references renumbered.
    virtual void AfterRead(std::vector<std::string>& warnings) = 0;
    // Into the workbook model: notes into comments, pictures into the
    // worksheets' drawings and the picture list.
    virtual void CopyToModel(TXc12Manager& book, std::vector<std::string>& warnings) = 0;
    virtual void Clear() = 0;
    // Stores the picture file in the drawing group and adds a picture of it
    // to the sheet's drawing at the anchor, the second corner's offsets given
    // apart. Raises on failure and leaves the drawings as they were.
    virtual void InsertPicture(const TBIFFPictureAnchor& anchor, int32_t sheet, double col2Offset,
                               double row2Offset);
};

using TXLSDrawingReaderFactory = std::unique_ptr<TXLSDrawingReader> (*)(TBIFF5& book);
void RegisterXLSDrawingReaderFactory(TXLSDrawingReaderFactory factory);
// A new reader from the registered factory; nullptr without one.
std::unique_ptr<TXLSDrawingReader> CreateXLSDrawingReader(TBIFF5& book);

// Inserts a picture into an xls-backed workbook's drawings (see
// TXLSDrawingReader::InsertPicture); false, doing nothing, when no xls
// workbook object (or no drawing library) is held.
bool InsertBIFFPicture(TBIFF5* xls, const TBIFFPictureAnchor& anchor, int32_t sheet, double col2Offset,
                       double row2Offset);
