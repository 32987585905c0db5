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

class TXLSCellMMU;
class TXc12DataStyleSheet;
class TXc12DataSST;

// What a file's first bytes say it is.
enum class TXLSFileKind : uint8_t {
    Unknown,
    Package,  // ZIP local-file signature "PK" 3 4
    Compound, // OLE2 compound file D0 CF 11 E0 A1 B1 1A E1
    Biff,     // a bare BIFF stream starting with a BOF record
};

TXLSFileKind SniffWorkbookBytes(const uint8_t* bytes, size_t count);

// A loaded workbook as the access layer sees it: sheets with their cell
// stores, the style sheet, the shared strings and the date system. Owned by
// whoever holds the pointer; the access layer only reads it.
class TXLSLoadedBook {
public:
    virtual ~TXLSLoadedBook() = default;
    virtual int32_t SheetCount() const = 0;
    virtual std::string SheetName(int32_t index) const = 0;
    // nullptr for a sheet without cells (a chart sheet).
    virtual TXLSCellMMU* SheetCells(int32_t index) const = 0;
    virtual TXc12DataStyleSheet* StyleSheet() const = 0;
    virtual TXc12DataSST* SST() const = 0;
    virtual bool Date1904() const = 0;
    // The file name of external link n (1-based); empty when there is none.
    virtual std::string ExternalBookName(int32_t) const { return {}; }
    struct TDefinedName {
        std::string Name, Definition;
        int32_t LocalSheet = -1;
    };
    virtual std::vector<TDefinedName> DefinedNames() const { return {}; }
};

// Reads a whole file; raises std::runtime_error with the reader's own text.
using TXLSBookReaderFn = std::function<std::unique_ptr<TXLSLoadedBook>(const std::string& fileName)>;

// Package readers take ZIP content; the BIFF reader takes compound files and
// bare BIFF streams. A later registration replaces an earlier one.
void RegisterPackageReader(TXLSBookReaderFn fn);
void RegisterBiffReader(TXLSBookReaderFn fn);
// Empty function when none is registered.
TXLSBookReaderFn FindBookReader(TXLSFileKind kind);
