// The xlsx reading driver: opens the package, reads the style sheet, the
// shared strings, the workbook part and every sheet, and fills the workbook
// model (style sheet, shared-string table and one cell store per sheet).
//
// The model's workbook container is not there yet; TXLSXWorkbook holds what
// the driver fills beside the style sheet, the shared strings and the cell
// stores (sheets, defined names, columns, merged cells). It is meant to be
// replaced by the container once that exists.
#pragma once

#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12DataSST5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/model/Xc12FileData5.h"
#include "sheet/xlsx/UOPCContainer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TXpgStream;
class TCT_Rst;
class TCT_RPrElt;
class TCT_Font;
class TCT_Color;
class TCT_Cell;
class TCT_Row;
class TCT_Col;
class TCT_Stylesheet;
class TCT_Workbook;
class TCT_DefinedName;
class TCT_Fill;
class TCT_Border;
class TCT_BorderPr;
class TCT_CellAlignment;
class TCT_MergeCell;

struct TXLSXColumn {
    int32_t First = 0, Last = 0; // 0-based
    double Width = 0;
    int32_t Style = 0;
    int32_t OutlineLevel = 0;
    uint8_t Flags = 0; // 1 hidden, 2 best fit, 4 custom width, 8 phonetic, 16 collapsed
};

struct TXLSXSheet {
    std::string Name;
    int32_t SheetId = 0;
    uint8_t State = 0; // 0 visible, 1 hidden, 2 very hidden
    std::string RelId;
    bool Chartsheet = false;
    std::unique_ptr<TXLSCellMMU> Cells;
    std::vector<TXLSXColumn> Columns;
    std::vector<TXc12AreaRec> MergedCells;
    std::string Dimension;
    double DefaultColWidth = 0, DefaultRowHeight = 0;
};

struct TXLSXDefinedName {
    std::string Name;
    int32_t LocalSheetId = -1;
    std::string Formula;
    std::string Comment, Description;
    bool Hidden = false;
};

class TXLSXWorkbook {
public:
    TXLSXWorkbook();
    // Back to an empty workbook with the default style sheet.
    void Clear();
    TXLSXSheet* AddSheet();
    int32_t SheetCount() const { return int32_t(Sheets.size()); }
    TXLSXSheet& GetSheet(int32_t i) const { return *Sheets.at(size_t(i)); }

    TXc12DataStyleSheet StyleSheet;
    TXc12DataSST SST{&StyleSheet};
    TXLSErrorManager Errors;
    std::vector<std::unique_ptr<TXLSXSheet>> Sheets;
    std::vector<TXLSXDefinedName> Names;
    bool Date1904 = false;
    // The package as a whole: every part no step read, sorted by where it
    // hangs (type, path and content type only; its bytes stay in the file).
    TXc12FileData FileData;
    // What the last load met and worked around (bad references, unknown
    // error texts, dialog sheets, ...), each with the part and cell.
    std::vector<std::string> Warnings;
};

class TXLSReadXLSX {
public:
    explicit TXLSReadXLSX(TXLSXWorkbook& workbook);
    ~TXLSReadXLSX();
    // Reads the whole package. The workbook should be empty (Clear); on any
    // error it is cleared again so that no half-read workbook remains.
    void LoadFromStream(TXpgStream& stream);
    void LoadFromFile(const std::string& fileName);

    // Decodes ST_Xstring escapes: _xHHHH_ is that UTF-16 unit, _x005F_ an underscore.
    static std::string DecodeXString(std::string_view s);
    // An ISO 8601 date text as a serial of the workbook's date system; false
    // when it does not parse.
    static bool IsoDateToSerial(std::string_view text, bool date1904, double& serial);

private:
    void ReadStyles();
    void ReadSharedStrings();
    void ReadWorkbook();
    void ReadSheets();
    void ReadWorksheet(TXLSXSheet& sheet);

    void OnSharedString(TCT_Rst& rst);
    void ReadRichText(TCT_Rst& rst, std::string& text, TXc12DynFontRunArray& runs);
    void OnDefinedName(TCT_DefinedName& name);
    void OnRow(TCT_Row& row);
    void OnCol(TCT_Col& col);
    void OnCell(TCT_Cell& cell);
    void OnMergeCell(TCT_MergeCell& mc);
    void WritePlainValue(TCT_Cell& cell, int32_t col, int32_t row, int32_t style);
    bool SetCachedResult(TCT_Cell& cell, TXLSFormulaHelper& f);

    TXc12Color ConvertColor(const TCT_Color& c) const;
    void ApplyFont(const TCT_Font& src, TXc12Font& dst);
    TXc12Font* FontFromRunProperties(const TCT_RPrElt& rpr);
    void ApplyFill(const TCT_Fill& src, TXc12Fill& dst);
    void ApplyBorder(const TCT_Border& src, TXc12Border& dst);
    void ApplyBorderPr(const TCT_BorderPr& src, TXc12BorderPr& dst);
    void ApplyAlignment(const TCT_CellAlignment& src, TXc12CellAlignment& dst);
    void Warn(const std::string& text);
    std::string Where() const;

    struct TArea {
        int32_t Col1, Row1, Col2, Row2;
        int32_t MasterCol, MasterRow;
        bool IsArray; // else a data table
    };
    const TArea* FindArea(int32_t col, int32_t row);

    TXLSXWorkbook& FWb;
    TOPC_XLSX FOpc;
    TXLSXSheet* FSheet = nullptr;
    std::string FPart;              // the part being read, for messages
    std::vector<TArea> FAreas;      // array and data-table areas not yet passed
    std::vector<TArea> FDoneAreas;  // areas ending above the current row
    std::vector<int32_t> FActiveAreas; // areas covering FActiveRow
    int32_t FActiveRow = -1;
    int32_t FNextRow = 0;           // row of a row element without r
    int32_t FNextCol = 0;           // column of a c element without r
    int32_t FCurRow = -1;           // row of the row element being read
    TCT_Row* FRowObj = nullptr;     // the worksheet binding's reused row
    std::string FRich;              // scratch texts reused per cell
    std::string FScratch;
    TXc12DynFontRunArray FRuns;
    size_t FWarnings = 0;
};
