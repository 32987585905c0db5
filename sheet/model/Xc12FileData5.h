// The model's handle on an xlsx package as a whole: the package reader, the
// content types and document properties, and a record of every package part
// that no reader consumed (type, path, content type). Also the workbook's
// pivot caches and a worksheet's pivot tables, kept as XML text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Interfaces5.h"

// One kept part. Its bytes stay in the package; nothing on the import road
// reads them.
struct TXLSSavedFileData {
    std::string RelType;
    std::string Target;
    std::string ContentType;
};

class TXLSSavedFileDataList {
public:
    TXLSSavedFileData* Add(const TXc12PackagePart& part);
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    const TXLSSavedFileData& GetItems(int32_t index) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<TXLSSavedFileData> FItems;
};

struct TXLSSavedFileDataSheet {
    TXLSSavedFileDataList Other;
    TXLSSavedFileDataList Tables;
};

class TXLSPivotCacheDefinition : public TIndexObject {
public:
    std::string Definition; // the pivot cache definition part, XML text
    int32_t CacheId = 0;
    std::string Records;    // raw bytes of the records part
    void IncUseCount() { ++UseCount; }
};

class TXLSPivotCacheDefinitions : public TIndexObjectList {
public:
    TXLSPivotCacheDefinition* Add();
    TXLSPivotCacheDefinition* FindByCacheId(int32_t cacheId) const;
    TXLSPivotCacheDefinition* GetItems(int32_t index) const {
        return static_cast<TXLSPivotCacheDefinition*>(TIndexObjectList::GetItems(index));
    }
};

struct TXLSPivotTable {
    TXLSPivotCacheDefinition* Cache = nullptr; // not owned
    std::string Definition;                    // the pivot table part, XML text
};

class TXLSPivotTables {
public:
    TXLSPivotTable* Add();
    // Adds a table and links it to the cache with that id (use count + 1);
    // no link and no count change when no cache has the id.
    TXLSPivotTable* AddForCache(TXLSPivotCacheDefinitions& caches, int32_t cacheId);
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TXLSPivotTable* GetItems(int32_t index) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TXLSPivotTable>> FItems;
};

class TXc12FileData {
public:
    TXc12FileData();

    // The package reader of the current read (set by the xlsx reader).
    void SetPackage(std::unique_ptr<TXc12PackageReader> package) { FPackage = std::move(package); }
    TXc12PackageReader* GetPackage() const { return FPackage.get(); }

    void AddSheetId(const std::string& rId);
    // Sorts every unread internal part into the root, workbook or sheet
    // lists (calcChain.xml, app.xml and printerSettings* are dropped). A part
    // under an unregistered sheet id is kept in the root list with a warning,
    // which goes to the sink when one is given, else to the global log.
    void CollectUnreadParts(const std::function<void(const std::string&)>& warn = nullptr);
    void Clear();
    void SetDefaultDocProps();

    const TXLSSavedFileDataList& RootParts() const { return FRootParts; }
    const TXLSSavedFileDataList& WorkbookParts() const { return FWorkbookParts; }
    // The kept parts of a registered sheet, nullptr when none were kept.
    const TXLSSavedFileDataSheet* SheetParts(const std::string& rId) const;

    std::string ContentTypes;   // the content-types part, XML text
    // The extended properties: a document that holds the two namespace
    // declarations and is never loaded (docProps/app.xml is not read).
    TXc12DocPropsAppIntf& AppProperties() { return *FAppProperties; }
    std::string CoreProperties; // the core properties, XML text
    bool PlatformZip = false;

private:
    void ResetAppProperties();
    std::unique_ptr<TXc12DocPropsAppIntf> FAppProperties;
    std::unique_ptr<TXc12PackageReader> FPackage;
    TXLSSavedFileDataList FRootParts;
    TXLSSavedFileDataList FWorkbookParts;
    std::map<std::string, std::unique_ptr<TXLSSavedFileDataSheet>> FSheets; // registered ids
};
