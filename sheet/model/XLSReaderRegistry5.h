// The seam between the workbook component and the file readers. The readers
// live above this library (they fill the model), so the component cannot name
// them: each reader registers a load function here at start-up, and the
// component picks one by the file's content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TXc12Manager;
struct TXLSPictureAnchor;

// What a file's first bytes say it is.
enum class TXLSFileKind : uint8_t {
    Unknown,
    Package,  // ZIP local-file signature "PK" 3 4
    Compound, // OLE2 compound file D0 CF 11 E0 A1 B1 1A E1
    Biff,     // a bare BIFF stream starting with a BOF record
};

TXLSFileKind SniffWorkbookBytes(const uint8_t* bytes, size_t count);

// A reader's load function: fills the workbook container from the file (the
// container is cleared first and left empty when the load fails) and appends
// what it met and worked around to `warnings`. Raises std::runtime_error with
// the reader's own text.
using TXLSBookReaderFn =
    std::function<void(const std::string& fileName, TXc12Manager& book, std::vector<std::string>& warnings)>;

// Package readers take ZIP content; the BIFF reader takes compound files and
// bare BIFF streams. A later registration replaces an earlier one.
void RegisterPackageReader(TXLSBookReaderFn fn);
void RegisterBiffReader(TXLSBookReaderFn fn);
// Empty function when none is registered.
TXLSBookReaderFn FindBookReader(TXLSFileKind kind);

// The BIFF reader's load from bytes already in memory (a compound file or a bare
// BIFF stream); the bytes may be taken over. Same contract as TXLSBookReaderFn.
using TXLSBookStreamReaderFn =
    std::function<void(std::string& bytes, TXc12Manager& book, std::vector<std::string>& warnings)>;
void RegisterBiffStreamReader(TXLSBookStreamReaderFn fn);
// Empty function when none is registered.
TXLSBookStreamReaderFn FindBiffStreamReader();

// The package reader's load from bytes already in memory (ZIP content); same
// contract as TXLSBookReaderFn.
void RegisterPackageStreamReader(TXLSBookStreamReaderFn fn);
// Empty function when none is registered.
TXLSBookStreamReaderFn FindPackageStreamReader();

// The .xls side of a read workbook (its BIFF sheets, drawing group and sheet
// drawings) that the workbook component may hold beside the model it filled.
// It refers to that model, so it must go before the model does.
class TXLSBiffWorkbook {
public:
    virtual ~TXLSBiffWorkbook() = default;
    // Stores the picture file that the anchor names in the drawing group and
    // adds a picture of it to the BIFF drawing of the sheet at the index: the
    // anchor's first column and row with their offsets, its second column and
    // row, and the offsets given for the second corner (offsets as fractions of
    // the cell). Raises on failure and leaves the drawings as they were.
    virtual void InsertPicture(const TXLSPictureAnchor& anchor, int32_t sheet, double col2Offset,
                               double row2Offset) = 0;
};

// The BIFF reader's load that hands back its xls workbook object instead of
// freeing it: from the bytes when given (they may be taken over), else from
// the file. Otherwise the contract of TXLSBookReaderFn.
using TXLSBiffKeepingReaderFn = std::function<std::unique_ptr<TXLSBiffWorkbook>(
    const std::string& fileName, std::string* bytes, TXc12Manager& book, std::vector<std::string>& warnings)>;
void RegisterBiffKeepingReader(TXLSBiffKeepingReaderFn fn);
// Empty function when none is registered.
TXLSBiffKeepingReaderFn FindBiffKeepingReader();
