/*
 * Keeps a workbook's defined names and returns its settings to their defaults. Adding a name
 * reuses a slot marked as deleted before growing the list, and drops the validity of the lookup
 * index. The next workbook-wide search rebuilds that index, while names local to a sheet are found
 * by scanning. The workbook's constructor goes through the full clear, so a new object and a fully
 * cleared one share the same settings.
 */
#include "sheet/model/Xc12DataWorkbook5.h"

#include "core/UStringUtil.h"

#include <cstring>

// The position in this array is the code stored in BuiltIn, so the order must not change:
// _xlnm.Print_Area is 4. The size 8 equals XC12_BUILTIN_NONE, the first value that is no valid
// index.
const char* const Xc12BuiltInNames[8] = {
    "_xlnm.Consolidate_Area", "_xlnm.Extract",     "_xlnm.Database",    "_xlnm.Criteria",
    "_xlnm.Print_Area",       "_xlnm.Print_Titles", "_xlnm.Sheet_Title", "_xlnm._FilterDatabase"};

void TXc12DefinedName::SetName(const std::string& text) {
    FName = text;
    BuiltIn = XC12_BUILTIN_NONE;
    // An ordinary name keeps its text and the "none" code. The prefix test and the comparison
    // below are both case-sensitive.
    if (text.rfind("_xlnm.", 0) != 0) return;
    for (uint8_t i = 0; i < 8; ++i)
        if (text == Xc12BuiltInNames[i]) BuiltIn = i;
    FName.clear();
}

void TXc12DefinedName::SetCompiled(const uint8_t* tokens, int32_t length) {
    // A zero or negative length leaves the compiled form empty.
    Compiled.assign(tokens, tokens + (length > 0 ? length : 0));
}

void TXc12DefinedName::Reset() {
    FName.clear();
    Comment.clear();
    CustomMenu.clear();
    Description.clear();
    Help.clear();
    StatusBar.clear();
    LocalSheetId = -1;
    Hidden = Function = VbProcedure = Xlm = false;
    FunctionGroupId = 0;
    ShortcutKey.clear();
    PublishToServer = WorkbookParameter = false;
    BuiltIn = XC12_BUILTIN_NONE;
    Definition.clear();
    DefinitionKind = 0;
    RefSheet = RefRow1 = RefRow2 = RefCol1 = RefCol2 = 0;
    Compiled.clear();
    Deleted = false;
    FileBuiltIn = 0;
}

TXc12DefinedName* TXc12DefinedNames::TakeEntry() {
    // Invalidated here because both Add and AddBuiltIn pass through, and either may fill a slot
    // the old index knew under another name.
    FIndexValid = false;
    for (auto& n : FItems)
        if (n->Deleted) {
            // Reuse keeps the positions of the other names stable; the reset stops the old name's
            // fields from leaking into the new one.
            n->Reset();
            return n.get();
        }
    FItems.push_back(CreateByFactory<TXc12DefinedName>(Factory, xckName, this));
    return FItems.back().get();
}

TXc12DefinedName* TXc12DefinedNames::Add(const std::string& name, int32_t localSheetId) {
    TXc12DefinedName* n = TakeEntry();
    n->SetName(name);
    n->LocalSheetId = localSheetId;
    return n;
}

TXc12DefinedName* TXc12DefinedNames::AddBuiltIn(uint8_t code, int32_t localSheetId) {
    TXc12DefinedName* n = TakeEntry();
    n->BuiltIn = code;
    n->LocalSheetId = localSheetId;
    return n;
}

int32_t TXc12DefinedNames::FindLocal(const std::string& name, int32_t sheetIndex) const {
    std::string u = UpperCase(name);
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TXc12DefinedName* n = FItems[i].get();
        // Deleted entries still occupy a position and are counted by Count, so they are skipped
        // here and do not shift the index returned.
        if (!n->Deleted && n->LocalSheetId == sheetIndex && UpperCase(n->GetName()) == u) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t TXc12DefinedNames::Find(const std::string& name, int32_t sheetIndex) {
    if (sheetIndex >= 0) {
        int32_t i = FindLocal(name, sheetIndex);
        if (i >= 0) return i;
    }
    if (!FIndexValid) {
        FIndex.clear();
        for (size_t i = 0; i < FItems.size(); ++i) {
            const TXc12DefinedName* n = FItems[i].get();
            // emplace keeps the entry already present, so of two workbook-wide names that differ
            // only in case the earlier one is found.
            if (n->LocalSheetId == -1 && !n->Deleted) FIndex.emplace(UpperCase(n->GetName()), static_cast<int32_t>(i));
        }
        FIndexValid = true;
    }
    auto it = FIndex.find(UpperCase(name));
    return it == FIndex.end() ? -1 : it->second;
}

TXc12DefinedName* TXc12DefinedNames::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
}

void TXc12DefinedNames::Clear() {
    FItems.clear();
    FIndex.clear();
    FIndexValid = false;
}

TXc12DataWorkbook::TXc12DataWorkbook() { ClearAll(); }

void TXc12DataWorkbook::Clear() {
    UserName.clear();
    FileVersion.Clear();
    FileSharing.Clear();
    // Saved first because WorkbookPr.Clear replaces the whole record with a default one.
    bool date1904 = WorkbookPr.Date1904;
    uint8_t showObjects = WorkbookPr.ShowObjects;
    WorkbookPr.Clear();
    WorkbookPr.Date1904 = date1904;
    WorkbookPr.ShowObjects = showObjects;
    WorkbookProtection.Clear();
    // Leaves exactly one default view, so the list is not empty after a clear.
    BookViews.Reset(true);
    Sheets.Clear();
    FunctionGroups.Clear();
    DefinedNames.Clear();
    CalcPr.Clear();
    CustomWorkbookViews.Clear();
    PivotCaches.Clear();
    SmartTagPr.Clear();
    SmartTagTypes.Clear();
    WebPublishing.Clear();
    FileRecoveryPrs.Clear();
    WebPublishObjects.Clear();
    Connections.clear();
}

void TXc12DataWorkbook::ClearAll() {
    // Clear preserves the two fields set below, so they have to be reset separately.
    Clear();
    WorkbookPr.Date1904 = false;
    WorkbookPr.ShowObjects = 0;
}
