// Names and external references of a BIFF8 workbook: the SUPBOOK list with
// its sheets, cached CRN values and external names, the EXTERNSHEET table,
// and the BIFF-side list of the workbook's own names as formula tokens count
// them. Every count and length read from a record is checked against the
// record: a short record is a clear error, never a read past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TExtSheetData {
    int32_t SupBook = 0;
    uint16_t FirstSheet = 0, LastSheet = 0;
};
using TExtSheetList = std::vector<TExtSheetData>;

struct TCRNValue {
    uint8_t FirstCol = 0, LastCol = 0;
    uint16_t Row = 0;
    std::vector<uint8_t> Values; // undecoded, the record after its first 4 bytes
};
using TCRNList = std::vector<TCRNValue>;

struct TSupBookSheet {
    std::string Name; // raw string: flag byte, then the characters
    TCRNList CRNs;
};

class TExtName {
public:
    virtual ~TExtName() = default;
    uint16_t Options = 0;
    std::string Name; // raw string
    virtual int32_t GetKind() const = 0;
    // The EXTERNNAME record (id 0x0023) with its 4-byte header.
    virtual std::vector<uint8_t> WriteRecord() const = 0;
};
class TExtNameName : public TExtName {
public:
    std::vector<uint8_t> Definition;
    int32_t GetKind() const override { return 0; }
    std::vector<uint8_t> WriteRecord() const override;
};
class TExtNameDDE : public TExtName {
public:
    int32_t GetKind() const override { return 1; }
    std::vector<uint8_t> WriteRecord() const override;
};
class TExtNameOLE : public TExtName {
public:
    uint32_t StorageId = 0;
    int32_t GetKind() const override { return 2; }
    std::vector<uint8_t> WriteRecord() const override;
};

constexpr uint16_t SUPBOOK_SELF = 0x0401;
constexpr uint16_t SUPBOOK_ADDIN = 0x3A01;

class TSupBook {
public:
    uint16_t TabCount = 0;
    uint16_t Marker = 0;
    std::string Path; // raw string of the encoded virtual path
    std::vector<TSupBookSheet> Sheets;
    std::vector<std::unique_ptr<TExtName>> ExtNames;

    int32_t GetSheetCount() const { return int32_t(Sheets.size()); }
    void AddSheet(const std::string& rawName) { Sheets.push_back({rawName, {}}); }
    // The virtual path as a file path, and as formula text shows it.
    std::string GetPath() const;
    std::string GetDisplayPath() const;
};

class TSupBookList : public std::vector<std::unique_ptr<TSupBook>> {
public:
    // A one-sheet external book; a final "\" of the path is dropped.
    int32_t AddExternBook(const std::string& path, const std::string& file, const std::string& sheet);
    int32_t AddInternalBook(uint16_t tabCount, uint16_t marker);
};

class TExternalNames {
public:
    void LoadSupBook(const uint8_t* data, size_t len);
    void LoadExternName(const uint8_t* data, size_t len);
    void LoadExternSheet(const uint8_t* data, size_t len);
    // "No SUPBOOK for CRN", "Invalid SUPBOOK Sheet Index".
    void LoadCRN(int32_t sheetIndex, const uint8_t* data, size_t len);
    void Clear();
    void AdjustForInsertedSheet(int32_t position);

    int32_t FindOrAddInternalSheet(int32_t sheet, int32_t sheetCount);
    bool FindExternSheet(const std::string& path, const std::string& file, int32_t& sheetIndex,
                         int32_t& externSheet, const std::string& sheetName) const;
    bool FindExternName(const std::string& path, const std::string& file, int32_t& nameIndex,
                        int32_t& externSheet, const std::string& name) const;
    bool FindOrAddExternSheet(const std::string& path, const std::string& file, int32_t& supBook,
                              int32_t& externSheet, const std::string& sheetName);
    bool GetExternSheetRange(int32_t externSheet, int32_t& first, int32_t& last) const;
    // The entry's first sheet for a self reference; -1 otherwise.
    int32_t GetInternalSheet(int32_t externSheet) const;
    std::string GetAsString(int32_t externSheet, int32_t nameIndex) const;

    TExtSheetList& ExtSheets() { return FExtSheets; }
    TSupBookList& SupBooks() { return FSupBooks; }
    const TExtSheetList& ExtSheets() const { return FExtSheets; }
    const TSupBookList& SupBooks() const { return FSupBooks; }

private:
    TExtSheetList FExtSheets;
    TSupBookList FSupBooks;
};

class TInternalNames;

// The name of built-in name code 0 to 13 ("Print_Area", "_FilterDatabase", ...);
// nullptr for any other code.
const char* BuiltInNameText(int32_t code);

class TInternalName {
public:
    explicit TInternalName(TInternalNames* owner) : FOwner(owner) {}
    uint16_t SheetIndex = 0; // 0 workbook-wide, else sheet number + 1
    std::string Name;        // raw string; a built-in name is 0 and its code
    std::vector<uint8_t> Definition;
    uint16_t Options = 0;

    // A leading "_xlnm." makes a built-in name (options 0x0001 and 0x0020), held
    // as its code when the rest is a built-in name's text. Raises "Name is empty"
    // and, outside the updating state, "There is allready an area named <text>"
    // for a user-defined name the list already holds.
    void SetName(const std::string& text);
    void SetProcedure(bool on) { Options = uint16_t(on ? (Options | 8) : (Options & ~8)); }
    // The built-in code (0 to 13) of a name held as its code; 14 for any other.
    int32_t GetBuiltInCode() const;
    // The text of a user-defined name; empty for a built-in one.
    std::string GetName() const;
    // The name as formulas show it: a built-in one as "_xlnm." and its text.
    std::string GetText() const;
    bool IsBuiltInName() const { return (Options & 0x0020) != 0 || GetBuiltInCode() != 14; }

private:
    TInternalNames* FOwner;
};

class TInternalNames {
public:
    TInternalName* Add();
    int32_t Count() const { return int32_t(FItems.size()); }
    TInternalName* GetItems(int32_t index) const;
    // The user-defined name of that text, case-insensitive; -1 when none.
    int32_t Find(const std::string& text) const;
    // Any name, built-in ones by their "_xlnm." text; -1 when none.
    int32_t FindText(const std::string& text) const;
    TInternalName* FindBuiltIn(int32_t code, int32_t sheet) const;
    void DeleteBuiltIn(int32_t code, int32_t sheetIndex, const TInternalName* keep = nullptr);
    void Delete(int32_t index);
    void Clear() { FItems.clear(); }
    void Sort();
    // While a workbook loads, names are taken as the file has them, without the
    // duplicate check; it applies again once the load ends.
    void BeginUpdate() { Updating = true; }
    void EndUpdate() { Updating = false; }

    bool Updating = false;
    std::function<void(TInternalNames*, int32_t)> OnNamesChanged;

private:
    std::vector<std::unique_ptr<TInternalName>> FItems;
};
