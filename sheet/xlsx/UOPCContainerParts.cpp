// The lookups of the parts that hang off a sheet, a drawing, a table or the
// workbook: drawings, VML drawings, tables with their query tables, pivot
// tables and caches, external links, images and charts.
#include "sheet/xlsx/UOPCContainer.h"

#include "sheet/xlsx/UXpgStream.h"

#include <stdexcept>

// Finds child parts by relationship id and type under a parent, then hands back a read stream of
// the part, or for some lookups the part itself. The parents are state shared by the methods: the
// workbook part, the current sheet, the current drawing and the current table. So a sheet must be
// current before its drawings, tables or pivot tables are asked for, and a drawing before its
// images and charts. A failed lookup by id raises, while the query table lookup returns nullptr
// and the id lists return false when nothing is there.
std::unique_ptr<TXpgStream> TOPC_XLSX::OpenChild(TOPCItem* parent, const std::string& id, const char* type,
                                                 const char* what)
{
    TOPCItem* it = OpenChildByIdAndType(parent, id, type);
    if (!it)
        throw std::runtime_error(std::string("Can not find ") + what + " in OPC");
    // No close method here covers a part opened this way, so its open mark is dropped at once.
    it->OpenState = 0;
    return OpenItemStream(it);
}

TOPCItem* TOPC_XLSX::OpenDrawingPart(const std::string& id)
{
    TOPCItem* it = OpenChildByIdAndType(FCurrentSheet, id, "drawing");
    if (!it)
        throw std::runtime_error("Can not find Drawing in OPC");
    // Set only after the check: an id that is not found leaves the previous drawing current.
    FCurrentDrawing = it;
    return it;
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenDrawing(const std::string& id)
{
    return OpenItemStream(OpenDrawingPart(id));
}

TOPCItem* TOPC_XLSX::OpenSheetPart(const std::string& id)
{
    TOPCItem* c = FWorkbook ? FWorkbook->FindChildById(id) : nullptr;
    // Two types are accepted, so the part is found by id alone and its type tested here; a dialog
    // sheet's id raises.
    if (!c || !(OPCRelTypeIs(c->RelType, "worksheet") || OPCRelTypeIs(c->RelType, "chartsheet")))
        throw std::runtime_error("Can not find worksheet in OPC");
    // This lookup bypasses OpenChildByIdAndType, so the open mark is set by hand.
    c->OpenState = 1;
    FCurrentSheet = c;
    return c;
}

void TOPC_XLSX::CloseDrawing()
{
    // A part whose mark is already 0 is not closed again, but the pointer is dropped either way,
    // so a second call does nothing.
    if (FCurrentDrawing && FCurrentDrawing->OpenState != 0)
        CloseItem(FCurrentDrawing);
    FCurrentDrawing = nullptr;
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenTable(const std::string& id)
{
    TOPCItem* it = OpenChildByIdAndType(FCurrentSheet, id, "table");
    if (!it)
        throw std::runtime_error("Can not find Table in OPC");
    // The table becomes current before its stream is opened: if opening raises, it stays current
    // until CloseTable.
    FCurrentTable = it;
    return OpenItemStream(it);
}

void TOPC_XLSX::CloseTable()
{
    if (FCurrentTable && FCurrentTable->OpenState != 0)
        CloseItem(FCurrentTable);
    FCurrentTable = nullptr;
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenVmlDrawing(const std::string& id)
{
    TOPCItem* it = OpenChildByIdAndType(FCurrentSheet, id, "vmlDrawing");
    if (!it)
        throw std::runtime_error("Can not find VmlDrawing " + id + " in OPC");
    it->OpenState = 0;
    return OpenItemStream(it);
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenQueryTable()
{
    if (!FCurrentTable)
        return nullptr;
    // A table has at most one query table; it hangs off the table part.
    std::vector<TOPCItem*> list;
    if (!FCurrentTable->FindChildrenByType("queryTable", list, true))
        return nullptr;
    // Should the table list several, the first is opened and the others are passed over.
    return OpenItemStream(list[0]);
}

bool TOPC_XLSX::GetPivotTableIds(std::vector<std::string>& list) const
{
    std::vector<TOPCItem*> items;
    if (FCurrentSheet)
        FCurrentSheet->FindChildrenByType("pivotTable", items, true);
    // Ids are appended to what the caller passed in, and the result tells whether the whole list
    // is non-empty: pass an empty list to learn about this sheet alone.
    for (TOPCItem* it : items)
        list.push_back(it->GetId());
    return !list.empty();
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenPivotTable(const std::string& id)
{
    TOPCItem* it = OpenChildByIdAndType(FCurrentSheet, id, "pivotTable");
    if (!it)
        throw std::runtime_error("Can not find pivotTable " + id + " in OPC");
    it->OpenState = 0;
    auto s = OpenItemStream(it);
    // Comes after the open, so a stream that raises leaves the parts below unmarked.
    it->MarkReadRecursive();
    return s;
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenPivotCacheDefinition(const std::string& id)
{
    TOPCItem* it = OpenChildByIdAndType(FWorkbook, id, "pivotCacheDefinition");
    if (!it)
        throw std::runtime_error("Can not find pivotCacheDefintion " + id + " in OPC");
    it->OpenState = 0;
    return OpenItemStream(it);
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenPivotCacheRecords(const std::string& definitionId,
                                                             const std::string& recordsId)
{
    TOPCItem* def = OpenChildByIdAndType(FWorkbook, definitionId, "pivotCacheDefinition");
    if (!def)
        throw std::runtime_error("Can not find pivotCacheDefintion " + definitionId + " in OPC");
    def->OpenState = 0;
    // The records hang off the cache definition, not the workbook, so recordsId is resolved among
    // the definition's own relationships.
    TOPCItem* rec = OpenChildByIdAndType(def, recordsId, "pivotCacheRecords");
    if (!rec)
        throw std::runtime_error("Can not find pivotCacheRecords " + recordsId + " in OPC");
    rec->OpenState = 0;
    // The records are copied whole into the cache definition, never parsed: the
    // part stays listed among the unread ones, as every part nobody interprets is.
    const bool wasRead = rec->Read;
    auto stream = OpenItemStream(rec);
    // Puts back the earlier value instead of false, so records already marked read keep their
    // mark.
    rec->Read = wasRead;
    return stream;
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenExternalLink(const std::string& id)
{
    return OpenChild(FWorkbook, id, "externalLink", "ExternalLink");
}

std::string TOPC_XLSX::GetExternalLinkTarget(const std::string& linkId, const std::string& relId) const
{
    // Looks up by id only, without a type test, and opens nothing.
    TOPCItem* link = FWorkbook ? FWorkbook->FindChildById(linkId) : nullptr;
    return link ? link->GetChildTarget(relId) : std::string();
}

bool TOPC_XLSX::GetImageIds(std::vector<std::string>& list) const
{
    std::vector<TOPCItem*> items;
    if (FCurrentDrawing)
        FCurrentDrawing->FindChildrenByType("image", items, true);
    for (TOPCItem* it : items)
        list.push_back(it->GetId());
    return !list.empty();
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenImage(const std::string& id, std::string& target)
{
    TOPCItem* it = OpenChildByIdAndType(FCurrentDrawing, id, "image");
    if (!it)
        throw std::runtime_error("Can not find Image in OPC");
    it->OpenState = 0;
    // Filled before the stream is opened, so the caller has the target even when opening raises.
    target = it->GetTarget();
    return OpenItemStream(it);
}

// Returns the part without opening its bytes and leaves OpenState alone; the part can serve as the
// parent for the two chart style lookups.
TOPCItem* TOPC_XLSX::GetChartPart(const std::string& id)
{
    TOPCItem* it = OpenChildByIdAndType(FCurrentDrawing, id, "chart");
    if (!it)
        throw std::runtime_error("Can not find Chart in OPC");
    return it;
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenChart(const std::string& id)
{
    TOPCItem* it = GetChartPart(id);
    it->OpenState = 0;
    return OpenItemStream(it);
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenChartStyle(TOPCItem* chartPart, const std::string& id)
{
    return OpenChild(chartPart, id, "chartStyle", "Chart Style");
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenChartColorStyle(TOPCItem* chartPart, const std::string& id)
{
    return OpenChild(chartPart, id, "chartColorStyle", "Chart Color Style");
}
