// What a workbook says about itself: its sheet list, defined names and the
// settings of the workbook part, each record carrying the element's defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sheet/model/XLSClassFactory5.h"
#include "sheet/model/Xc12Common5.h"
#include "sheet/model/Xc12FileData5.h"
#include "sheet/model/Xc12Utils5.h"

// Owning list of plain records with Add/GetItems/Count/Clear.
template <class T>
class TXc12RecordList {
public:
    T* Add() {
        FItems.push_back(std::make_unique<T>());
        return FItems.back().get();
    }
    T* GetItems(int32_t index) const {
        if (index < 0 || index >= Count()) RaiseListIndexError(index);
        return FItems[static_cast<size_t>(index)].get();
    }
    T* operator[](int32_t index) const { return GetItems(index); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    void Clear() { FItems.clear(); }
    void Delete(int32_t index) {
        GetItems(index);
        FItems.erase(FItems.begin() + index);
    }

protected:
    std::vector<std::unique_ptr<T>> FItems;
};

class TXc12FileVersion {
public:
    // Each setter keeps the old text when given an empty one.
    void SetAppName(const std::string& v) { if (!v.empty()) AppName = v; }
    void SetLastEdited(const std::string& v) { if (!v.empty()) LastEdited = v; }
    void SetLowestEdited(const std::string& v) { if (!v.empty()) LowestEdited = v; }
    void SetRupBuild(const std::string& v) { if (!v.empty()) RupBuild = v; }
    void SetCodeName(const std::string& v) { if (!v.empty()) CodeName = v; }
    void Clear() { *this = TXc12FileVersion(); }
    std::string AppName = "xl", LastEdited = "4", LowestEdited = "4", RupBuild = "5246", CodeName;
};

struct TXc12FileSharing {
    bool ReadOnlyRecommended = false;
    std::string UserName;
    int32_t ReservationPassword = 0;
    void Clear() { *this = TXc12FileSharing(); }
};

struct TXc12WorkbookPr {
    bool Date1904 = false;
    uint8_t ShowObjects = 0;
    bool ShowBorderUnselectedTables = true, FilterPrivacy = false, PromptedSolutions = false;
    bool ShowInkAnnotation = true, BackupFile = false, SaveExternalLinkValues = true;
    uint8_t UpdateLinks = 0;
    std::string CodeName;
    bool HidePivotFieldList = false, ShowPivotChartFilter = false, AllowRefreshQuery = false;
    bool PublishItems = false, CheckCompatibility = false, AutoCompressPictures = true;
    bool RefreshAllConnections = false;
    int32_t DefaultThemeVersion = 124226;
    void Clear() { *this = TXc12WorkbookPr(); }
};

struct TXc12WorkbookProtection {
    int32_t WorkbookPassword = 0, RevisionsPassword = 0;
    bool LockStructure = false, LockWindows = false, LockRevision = false;
    void Clear() { *this = TXc12WorkbookProtection(); }
};

struct TXc12BookView {
    uint8_t Visibility = 0;
    bool Minimized = false, ShowHorizontalScroll = true, ShowVerticalScroll = true, ShowSheetTabs = true;
    int32_t XWindow = 0, YWindow = 0, WindowWidth = 0, WindowHeight = 0;
    int32_t TabRatio = 600, FirstSheet = 0, ActiveTab = 0;
    bool AutoFilterDateGrouping = true;
};

class TXc12BookViews : public TXc12RecordList<TXc12BookView> {
public:
    // Empties the list; with addDefault one view with the defaults is added.
    void Reset(bool addDefault) {
        Clear();
        if (addDefault) Add();
    }
};

struct TXc12CalcPr {
    int32_t CalcId = 125725;
    uint8_t CalcMode = 1;
    bool FullCalcOnLoad = false;
    uint8_t RefMode = 0;
    bool Iterate = false;
    int32_t IterateCount = 100;
    double IterateDelta = 0.001;
    bool FullPrecision = true, CalcCompleted = true, CalcOnSave = true, ConcurrentCalc = true;
    int32_t ConcurrentManualCount = 0;
    bool ForceFullCalc = false;
    void Clear() { *this = TXc12CalcPr(); }
};

struct TXc12CustomWorkbookView {
    std::string Name, Guid;
    int32_t AutoUpdate = 0, MergeInterval = 0;
    bool ChangesSavedWin = false, OnlySync = false, PersonalView = false;
    bool IncludePrintSettings = true, IncludeHiddenRowCol = true, Maximized = false, Minimized = false;
    bool ShowHorizontalScroll = true, ShowVerticalScroll = true, ShowSheetTabs = true;
    int32_t XWindow = 0, YWindow = 0, WindowWidth = 0, WindowHeight = 0, TabRatio = 600, ActiveSheetId = 0;
    bool ShowFormulaBar = true, ShowStatusbar = true;
    uint8_t ShowComments = 1, ShowObjects = 0;
};
using TXc12CustomWorkbookViews = TXc12RecordList<TXc12CustomWorkbookView>;

struct TXc12SmartTagPr {
    bool Embed = false;
    uint8_t Show = 0;
    void Clear() { *this = TXc12SmartTagPr(); }
};
struct TXc12SmartTagType {
    std::string NamespaceUri, Name, Url;
};
using TXc12SmartTagTypes = TXc12RecordList<TXc12SmartTagType>;

struct TXc12WebPublishing {
    bool Css = true, Thicket = true, LongFileNames = true, Vml = false, AllowPng = false;
    uint8_t TargetScreenSize = 3;
    int32_t Dpi = 96, CodePage = 0;
    void Clear() { *this = TXc12WebPublishing(); }
};
struct TXc12FileRecoveryPr {
    bool AutoRecover = true, CrashSave = false, DataExtractLoad = false, RepairLoad = false;
};
using TXc12FileRecoveryPrs = TXc12RecordList<TXc12FileRecoveryPr>;
struct TXc12WebPublishObject {
    int32_t Id = 0;
    std::string DivId, SourceObject, DestinationFile, Title;
    bool AutoRepublish = false;
};
using TXc12WebPublishObjects = TXc12RecordList<TXc12WebPublishObject>;

class TXc12FunctionGroups {
public:
    void Add(const std::string& name) { Names.push_back(name); }
    void Clear() {
        Names.clear();
        BuiltInGroupCount = 16;
    }
    int32_t BuiltInGroupCount = 16;
    std::vector<std::string> Names;
};

struct TXc12Sheet {
    std::string Name;
    int32_t SheetId = -1;
    int32_t State = 0; // 0 visible, 1 hidden, 2 very hidden
    std::string RId;
};
using TXc12Sheets = TXc12RecordList<TXc12Sheet>;

constexpr uint8_t XC12_BUILTIN_NONE = 8;
extern const char* const Xc12BuiltInNames[8];

class TXc12DefinedName : public TXLSClassObject {
public:
    // Built-in "_xlnm." names keep only their code (unknown ones code 8);
    // the name text is then empty.
    void SetName(const std::string& text);
    const std::string& GetName() const { return FName; }
    void SetFormula(const std::string& text) { Definition = text; }
    // The definition text; the access layer decodes compiled definitions.
    virtual std::string GetDefinitionText() const { return Definition; }
    void SetCompiled(const uint8_t* tokens, int32_t length);
    // True when the compiled definition holds a binary workbook's tokens as
    // read (marker 255, or 254 and the length of the array constants' data
    // behind them) rather than the model's own tokens.
    bool HoldsFileTokens() const { return !Compiled.empty() && Compiled[0] >= 0xFE; }
    void Reset();

    std::string Comment, CustomMenu, Description, Help, StatusBar;
    int32_t LocalSheetId = -1;
    bool Hidden = false, Function = false, VbProcedure = false, Xlm = false;
    int32_t FunctionGroupId = 0;
    std::string ShortcutKey;
    bool PublishToServer = false, WorkbookParameter = false;
    uint8_t BuiltIn = XC12_BUILTIN_NONE;
    std::string Definition;
    uint8_t DefinitionKind = 0;
    int32_t RefSheet = 0, RefRow1 = 0, RefRow2 = 0, RefCol1 = 0, RefCol2 = 0;
    std::vector<uint8_t> Compiled;
    bool Deleted = false;
    uint8_t FileBuiltIn = 0;

private:
    std::string FName;
};

class TXc12DefinedNames : public TXLSClassObject {
public:
    // Makes the names (kind 1) with this list as their owner; none: the model's own.
    TXLSClassFactory* Factory = nullptr;
    TXc12DefinedName* Add(const std::string& name, int32_t localSheetId);
    TXc12DefinedName* AddBuiltIn(uint8_t code, int32_t localSheetId);
    // Local name of the sheet first (sheetIndex >= 0), then workbook-wide;
    // case-insensitive; -1 when none.
    int32_t Find(const std::string& name, int32_t sheetIndex);
    int32_t FindLocal(const std::string& name, int32_t sheetIndex) const;
    TXc12DefinedName* GetItems(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    void Clear();

private:
    TXc12DefinedName* TakeEntry();
    std::vector<std::unique_ptr<TXc12DefinedName>> FItems;
    std::unordered_map<std::string, int32_t> FIndex; // upper-cased workbook-wide names
    bool FIndexValid = false;
};

class TXc12DataWorkbook : public TXc12Data {
public:
    TXc12DataWorkbook();
    // Everything back to the defaults except date1904, showObjects and the OLE size.
    void Clear();
    // Clear, and date1904/showObjects too (between files).
    void ClearAll();

    TXc12FileVersion FileVersion;
    TXc12FileSharing FileSharing;
    TXc12WorkbookPr WorkbookPr;
    TXc12WorkbookProtection WorkbookProtection;
    TXc12BookViews BookViews;
    TXc12Sheets Sheets;
    TXc12FunctionGroups FunctionGroups;
    TXc12DefinedNames DefinedNames;
    TXc12CalcPr CalcPr;
    TXc12AreaRec OleSize;
    TXc12CustomWorkbookViews CustomWorkbookViews;
    TXLSPivotCacheDefinitions PivotCaches;
    TXc12SmartTagPr SmartTagPr;
    TXc12SmartTagTypes SmartTagTypes;
    TXc12WebPublishing WebPublishing;
    TXc12FileRecoveryPrs FileRecoveryPrs;
    TXc12WebPublishObjects WebPublishObjects;
    std::string Connections; // the connections part as XML text
    std::string UserName;
};
