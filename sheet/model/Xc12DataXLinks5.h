// External links: other workbooks referred to by formulas (sheet names,
// defined names, cached values), DDE links and OLE links.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sheet/model/Xc12DataWorkbook5.h"

// A cached value: kind 0 none, 1 boolean, 2 error, 3 number, 4 text, 5 date
// (a serial of the workbook's date system in Number).
class TXc12XCellValue {
public:
    void SetAsNil(bool flag) {
        Clear();
        if (flag) Kind = 0;
    }
    void SetAsBoolean(bool v) { Clear(); Kind = 1; Byte = v ? 1 : 0; }
    void SetAsError(uint8_t code) { Clear(); Kind = 2; Byte = code; }
    void SetAsFloat(double v) { Clear(); Kind = 3; Number = v; }
    void SetAsString(const std::string& v) { Clear(); Kind = 4; Text = v; }
    void SetAsDate(double serial) { Clear(); Kind = 5; Number = serial; }
    uint8_t Kind = 3;
    uint8_t Byte = 0;
    std::string Text;
    double Number = 0;

private:
    void Clear() {
        Text.clear();
        Kind = 3;
        Number = 0;
        Byte = 0;
    }
};

struct TXc12XCell : TXc12XCellValue {
    int32_t Col = 0, Row = 0, ValueMetadata = 0;
    // A1 text, "$" ignored; false (unchanged) when it is no reference.
    bool SetRef(const std::string& ref) { return ParseCellRefIgnoreAbs(ref, Col, Row); }
};

struct TXc12XRow {
    int32_t Row = 0;
    TXc12RecordList<TXc12XCell> Cells;
    TXc12XCell* Add() { return Cells.Add(); }
};

struct TXc12XSheetData {
    int32_t SheetId = 0;
    bool RefreshError = false;
    TXc12RecordList<TXc12XRow> Rows;
    TXc12XRow* Add() { return Rows.Add(); }
};

struct TXc12XDefinedName {
    std::string Name, RefersTo;
    int32_t SheetId = 0;
};

struct TXc12XExternalBook {
    std::vector<std::string> SheetNames;
    TXc12RecordList<TXc12XDefinedName> DefinedNames;
    TXc12RecordList<TXc12XSheetData> SheetDataSet;
    std::string Filename;
    // Case-insensitive; -1 when the book does not list the sheet.
    int32_t FindSheet(const std::string& name) const;
};

struct TXc12DdeValue : TXc12XCellValue {};
struct TXc12DdeItem {
    std::string Name;
    bool Ole = false, Advise = false, PreferPic = false;
    TXc12RecordList<TXc12DdeValue> Values;
    int32_t Rows = 0, Cols = 0;
};
struct TXc12DdeLink {
    TXc12RecordList<TXc12DdeItem> Items;
    std::string DdeService, DdeTopic;
};
struct TXc12OleItem {
    std::string Name;
    bool Icon = false, Advise = false, PreferPic = false;
};
struct TXc12OleLink {
    TXc12RecordList<TXc12OleItem> Items;
    std::string Filename, ProgId;
};

struct TXc12ExternalLink {
    TXc12XExternalBook ExternalBook;
    TXc12DdeLink DdeLink;
    TXc12OleLink OleLink;
};

class TXc12DataXLinks : public TXc12RecordList<TXc12ExternalLink> {
public:
    // "1".."Count()" give that number back; otherwise the 0-based index of
    // the book with that file name (case-insensitive); -1 when none.
    int32_t FindBook(const std::string& text) const;
};
