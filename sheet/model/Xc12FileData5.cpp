#include "sheet/model/Xc12FileData5.h"

#include "core/ULog.h"

namespace {

const char* const DefaultCoreProperties =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<cp:coreProperties "
    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
    "  <dc:creator></dc:creator>\r\n"
    "  <cp:lastModifiedBy></cp:lastModifiedBy>\r\n"
    "  <dcterms:created xsi:type=\"dcterms:W3CDTF\">2000-01-01T12:00:00Z</dcterms:created>\r\n"
    "  <dcterms:modified xsi:type=\"dcterms:W3CDTF\">2000-01-01T12:00:00Z</dcterms:modified>\r\n"
    "</cp:coreProperties>";

const char* const AppPropertiesNs = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
const char* const VariantTypesNs = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";

} // namespace

TXLSSavedFileData* TXLSSavedFileDataList::Add(const TXc12PackagePart& part) {
    FItems.push_back({part.RelType, part.Target(), part.ContentType});
    return &FItems.back();
}

const TXLSSavedFileData& TXLSSavedFileDataList::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)];
}

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::Add() {
    auto d = std::make_unique<TXLSPivotCacheDefinition>();
    TXLSPivotCacheDefinition* raw = d.get();
    TIndexObjectList::Add(std::move(d));
    return raw;
}

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::FindByCacheId(int32_t cacheId) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (GetItems(i)->CacheId == cacheId) return GetItems(i);
    return nullptr;
}

TXLSPivotTable* TXLSPivotTables::Add() {
    FItems.push_back(std::make_unique<TXLSPivotTable>());
    return FItems.back().get();
}

TXLSPivotTable* TXLSPivotTables::AddForCache(TXLSPivotCacheDefinitions& caches, int32_t cacheId) {
    TXLSPivotTable* t = Add();
    t->Cache = caches.FindByCacheId(cacheId);
    if (t->Cache) t->Cache->IncUseCount();
    return t;
}

TXLSPivotTable* TXLSPivotTables::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
}

TXc12FileData::TXc12FileData() : FAppProperties(CreateXc12DocPropsApp()) {
    SetDefaultDocProps();
}

void TXc12FileData::ResetAppProperties() {
    FAppProperties->Clear();
    FAppProperties->AddAttribute("xmlns", AppPropertiesNs);
    FAppProperties->AddAttribute("xmlns:vt", VariantTypesNs);
}

void TXc12FileData::SetDefaultDocProps() {
    ResetAppProperties();
    CoreProperties = DefaultCoreProperties;
}

void TXc12FileData::AddSheetId(const std::string& rId) { FSheets.emplace(rId, nullptr); }

const TXLSSavedFileDataSheet* TXc12FileData::SheetParts(const std::string& rId) const {
    auto it = FSheets.find(rId);
    return it == FSheets.end() ? nullptr : it->second.get();
}

void TXc12FileData::CollectUnreadParts(const std::function<void(const std::string&)>& warn) {
    if (!FPackage) return;
    std::vector<TXc12PackagePart> parts;
    FPackage->LoadUnreadItems(parts);
    for (const TXc12PackagePart& p : parts) {
        if (!p.Internal) continue;
        if (p.Name == "calcChain.xml" || p.Name == "app.xml" || p.Name.rfind("printerSettings", 0) == 0) continue;
        if (p.ParentRelType == XC12_REL_WORKSHEET) {
            auto it = FSheets.find(p.ParentId);
            if (it != FSheets.end()) {
                if (!it->second) it->second = std::make_unique<TXLSSavedFileDataSheet>();
                if (p.RelType == XC12_REL_TABLE) it->second->Tables.Add(p);
                else it->second->Other.Add(p);
                continue;
            }
            // A part of a sheet the reader never registered stays on record.
            const std::string text = "Unknown OPC sheet id \"" + p.ParentId + "\": part \"" + p.Target() +
                                     "\" is kept with the package's root parts";
            if (warn) warn(text);
            else TLog::GetLogger("Global")->Warn(text);
            FRootParts.Add(p);
        } else if (p.ParentRelType == XC12_REL_OFFICEDOC) {
            FWorkbookParts.Add(p);
        } else {
            FRootParts.Add(p);
        }
    }
}

void TXc12FileData::Clear() {
    ContentTypes.clear();
    FRootParts.Clear();
    FWorkbookParts.Clear();
    FSheets.clear();
    if (FPackage) FPackage->Clear();
    SetDefaultDocProps();
}
