// The autofilter of a sheet or a table, with its filter columns and sort
// state; records carry the defaults of their elements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sheet/model/XLSClassFactory5.h"
#include "sheet/model/Xc12DataWorkbook5.h"
#include "sheet/model/Xc12Utils5.h"

// Holds the criteria and sort settings of an autofilter as plain records that start out with their
// defaults. The filter owns a list of columns and one sort state; a column carries one record per
// filter kind side by side, and the sort state owns its conditions. Clearing the filter runs down
// the same path, and new columns come from the class factory.
class TXc12DXF;

struct TXc12DateGroupItem {
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    uint8_t DateTimeGrouping = 0;
};

struct TXc12Filters {
    bool Blank = false;
    uint8_t CalendarType = 0;
    std::vector<std::string> Values;
    TXc12RecordList<TXc12DateGroupItem> DateGroupItems;
    // Keep in step with the initialisers above: a new member must be reset here too.
    void Clear() {
        Blank = false;
        CalendarType = 0;
        Values.clear();
        DateGroupItems.Clear();
    }
};

struct TXc12Top10 {
    bool Present = false, Top = true, Percent = false;
    double Val = 0, FilterVal = 0;
};

struct TXc12CustomFilter {
    uint8_t Operator = 0;
    std::string Value;
};

struct TXc12CustomFilters {
    bool Present = false;
    TXc12CustomFilter First, Second;
    bool And = false;
};

struct TXc12DynamicFilter {
    uint8_t Type = 255; // none
    double Val = 0, MaxVal = 0;
};

struct TXc12ColorFilter {
    TXc12DXF* Dxf = nullptr;
    bool CellColor = true;
};

struct TXc12IconFilter {
    uint8_t IconSet = 0;
    int32_t IconId = -1;
};

struct TXc12FilterColumn : public TXLSClassObject {
    int32_t ColId = 0;
    bool HiddenButton = false, ShowButton = false;
    TXc12Filters Filters;
    TXc12Top10 Top10;
    TXc12CustomFilters CustomFilters;
    TXc12DynamicFilter DynamicFilter;
    TXc12ColorFilter ColorFilter;
    TXc12IconFilter IconFilter;
};
// Each column is made by the class factory (kind 11) with this list as its owner.
class TXc12FilterColumns : public TXc12RecordList<TXc12FilterColumn> {
public:
    // The list keeps ownership; the returned pointer stays good while the list grows, since FItems
    // holds pointers to the columns and not the columns themselves.
    TXc12FilterColumn* Add() {
        FItems.push_back(CreateByFactory<TXc12FilterColumn>(Factory, xckAutofilterColumn, this));
        return FItems.back().get();
    }
    TXLSClassFactory* Factory = nullptr; // not owned; none: the model's own columns
};

struct TXc12SortCondition {
    bool Descending = false;
    uint8_t SortBy = 0;
    TXc12AreaRec Ref = MakeCellAreaRec(0, 0);
    std::string CustomList;
    int32_t DxfId = -1;
    uint8_t IconSet = 0;
    int32_t IconId = 0;
};

struct TXc12SortState {
    bool ColumnSort = false, CaseSensitive = false;
    uint8_t SortMethod = 2;
    TXc12AreaRec Ref;
    TXc12RecordList<TXc12SortCondition> SortConditions;
    // Puts back the values the member initialisers give, so the two must change together; Ref has
    // no initialiser here and goes through ClearAreaRec.
    void Reset() {
        ColumnSort = CaseSensitive = false;
        SortMethod = 2;
        ClearAreaRec(Ref);
        SortConditions.Clear();
    }
};

struct TXc12AutoFilter : public TXLSClassObject {
    TXc12FilterColumns FilterColumns;
    TXc12SortState SortState;
    TXc12AreaRec Ref;
    // The Factory pointer in FilterColumns survives, so columns added after a clear still come
    // from the same factory.
    void Clear() {
        FilterColumns.Clear();
        SortState.Reset();
        ClearAreaRec(Ref);
    }
};
