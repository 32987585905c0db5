// The seam between the workbook component and the file readers. The readers
// live above this library (they fill the model), so the component cannot name
// them: each reader registers a load function here at start-up, and the
// component picks one by the file's content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TXc12Manager;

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
