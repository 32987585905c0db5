// The package layer of xlsx files: a ZIP archive whose parts are found
// through relationships. The container reads every relationships part into a
// tree of parts that mirrors the relationships, resolves each target against
// its source part's path, and hands out read streams of single parts.
// Its write side writes the content-types part and the relationships parts
// of a tree of parts, whose bytes the caller adds through the ZIP back end,
// and finishes the archive.
#pragma once

#include "sheet/model/Xc12Interfaces5.h"
#include "sheet/xlsx/GrivetZIP5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TOPCContainer;

// Relationship types by their last path segment ("worksheet", "styles", ...);
// the transitional and the strict URI of each match.
bool OPCRelTypeIs(const std::string& type, const char* shortName);
// Resolves a relationship target against the full path of its source part
// ("" for the package root): "../x" steps up, "/x" starts at the root.
std::string OPCResolvePath(const std::string& sourcePath, const std::string& target);

class TOPCItem {
public:
    TOPCItem(TOPCContainer* container, TOPCItem* parent);
    TOPCItem(const TOPCItem&) = delete;
    TOPCItem& operator=(const TOPCItem&) = delete;

    int GetCount() const { return int(FChildren.size()); }
    TOPCItem* GetItems(int i) const { return FChildren.at(size_t(i)).get(); }
    const std::string& GetId() const { return FId; }
    // The relationship target as written (folder + name).
    std::string GetTarget() const;
    // Path of the part inside the archive, without a leading "/".
    const std::string& GetFullPath() const { return FFullPath; }
    std::string GetFolderPath() const;
    std::string GetRelsPath() const;
    TOPCItem* FindChildById(const std::string& id) const;
    std::string GetChildTarget(const std::string& id) const;
    bool FindChildrenByType(const char* type, std::vector<TOPCItem*>& list, bool clearFirst) const;
    TOPCItem* FindSingleChildByType(const char* type) const;
    void MarkRead() { Read = true; }
    void MarkReadRecursive();
    void ResetOpenState() { OpenState = 0; }
    void ClearChildren();
    // Writes the relationships part of this part and of every part below it
    // that has children, each once, through the container's ZIP back end.
    void SaveRelationships();
    TOPCItem* AddChild(const std::string& id, const std::string& type, const std::string& target, uint8_t targetMode,
                       const std::string& content);

    TOPCContainer* Container;
    TOPCItem* Parent;
    int Index;
    uint8_t OpenState = 0;
    std::string TargetFolder, TargetName;
    std::string RelType;
    uint8_t TargetMode = 1; // 1 internal, 0 external
    std::string Content;
    bool Read = false;
    std::string ContentType;
    // Why this part's relationships part could not be read, empty when it
    // could: such a part has no children (a drawing or chart is then left out
    // by its reader, which says so).
    std::string RelsError;

private:
    friend class TOPCContainer;
    std::string FId;
    std::string FFullPath;
    std::vector<std::unique_ptr<TOPCItem>> FChildren;
    std::unordered_map<std::string, int> FById; // lower-case id -> first child
};

class TOPC_ContentTypes {
public:
    struct TEntry {
        bool IsDefault;
        std::string Key; // extension or part name
        std::string ContentType;
    };
    void AddDefault(const std::string& extension, const std::string& contentType);
    void AddOverride(std::string partName, const std::string& contentType);
    int FindDefault(const std::string& extension) const;
    int FindOverride(const std::string& partName) const;
    void Reset();
    void Clear() { FItems.clear(); }
    int GetCount() const { return int(FItems.size()); }
    const TEntry& GetItems(int i) const { return FItems.at(size_t(i)); }
    bool WorkbookSet = false;

private:
    std::vector<TEntry> FItems;
};

class TOPCContainer {
public:
    TOPCContainer();
    virtual ~TOPCContainer();
    TOPCContainer(const TOPCContainer&) = delete;
    TOPCContainer& operator=(const TOPCContainer&) = delete;

    // Opens the package in the stream (not owned). On any failure the
    // container is closed again, so the next Open starts clean.
    virtual void Open(TXpgStream& stream, bool usePlatformZip = false);
    // Starts writing a package into the stream (not owned, empty). The parts'
    // bytes go through Zip(); the tree below Root() and ContentTypes are
    // written by Close.
    virtual void OpenForWrite(TXpgStream& stream, bool usePlatformZip = false);
    // While writing: the content-types part, the relationships parts from
    // the root down, and the archive's directory.
    virtual void Close();
    // "[Content_Types].xml" from ContentTypes, Overrides and Defaults in
    // list order.
    void WriteContentTypes();
    virtual void Clear();
    TOPCItem* Root() const { return FRoot.get(); }
    uint8_t State() const { return FState; }
    TOPCItem* OpenChildByIdAndType(TOPCItem* parent, const std::string& id, const char* type);
    TOPCItem* OpenSingleChildByType(TOPCItem* parent, const char* type);
    // `ahead`: the part is read from start to end (inflated ahead of the reads).
    std::unique_ptr<TXpgStream> OpenItemStream(TOPCItem* item, bool ahead = false);
    void CloseItem(TOPCItem* item);
    // Every part nobody read that has a target, with its content type set.
    // Only the part tree is walked: no part's bytes are read.
    void ListUnreadItems(std::vector<TOPCItem*>& list);
    TXLSZipArchiveIntf* Zip() const { return FZip.get(); }
    TOPC_ContentTypes ContentTypes;
    bool MarkReadOnOpen = false;
    // Written as the xmlns of every relationships part when not empty.
    std::string RelsNamespace;
    // Problems met while reading the package that did not stop it.
    std::vector<std::string> Warnings;

protected:
    void LoadRelationships(TOPCItem* item, int depth);

    uint8_t FState = 0;
    std::unique_ptr<TXLSZipArchiveIntf> FZip;
    std::unique_ptr<TOPCItem> FRoot;
    size_t FItemCount = 0;
};

class TOPC_XLSX : public TOPCContainer {
public:
    TOPC_XLSX();
    void Open(TXpgStream& stream, bool usePlatformZip = false) override;
    // While writing, the workbook part must have been added (AddWorkbook):
    // else "OPC Workbook is not open." and nothing is written yet.
    void Close() override;
    // While writing: the package's workbook part, the root's officeDocument
    // relationship `id` to `target`; open until Close.
    TOPCItem* AddWorkbook(const std::string& id, const std::string& target);
    void Clear() override;

    TOPCItem* WorkbookPart() const { return FWorkbook; }
    TOPCItem* CurrentSheet() const { return FCurrentSheet; }
    // Single optional parts: none (nullptr) when absent. `path`, when given,
    // receives the part's name in the package, for messages.
    std::unique_ptr<TXpgStream> OpenWorkbook();
    std::unique_ptr<TXpgStream> OpenStyles(std::string* path = nullptr);
    std::unique_ptr<TXpgStream> OpenSharedStrings(std::string* path = nullptr);
    std::unique_ptr<TXpgStream> OpenConnections();
    std::unique_ptr<TXpgStream> OpenCoreProperties();
    // The workbook's sheet part with that Id becomes the current sheet.
    std::unique_ptr<TXpgStream> OpenWorksheet(const std::string& id);
    void CloseWorksheet();
    bool IsChartsheet(const std::string& id) const;
    // The relationship type of the workbook's child with that Id ("" when none).
    std::string SheetRelType(const std::string& id) const;
    // Why the sheet part the workbook's relationship `id` names can not be
    // opened ("names the part \"<path>\", which the package does not hold",
    // or a target outside the package); empty when it can, or when the
    // workbook has no such relationship.
    std::string SheetPartProblem(const std::string& id) const;
    std::unique_ptr<TXpgStream> OpenComments(const std::string& sheetId, std::string* path = nullptr);
    std::string GetHyperlinkTarget(const std::string& sheetId, const std::string& relId);
    // The workbook's chart-sheet (or dialog-sheet) part with that Id becomes
    // the current sheet; raises when the Id names no such part.
    std::unique_ptr<TXpgStream> OpenChartsheet(const std::string& id);
    std::unique_ptr<TXpgStream> OpenDialogsheet(const std::string& id);
    // The printer-settings part with that Id under the current sheet; none
    // (nullptr) when the sheet has no such relationship or part.
    std::unique_ptr<TXpgStream> OpenPrinterSettings(const std::string& relId);

    // Parts hanging off the current sheet, drawing and table part, and the
    // workbook's pivot caches and external links. A lookup by Id raises when
    // the Id is missing (or names a part of another type); a stream opened
    // here raises when the package lacks the part's entry.
    std::unique_ptr<TXpgStream> OpenDrawing(const std::string& id); // becomes the current drawing part
    // The same without reading the part: its bytes are left to whoever reads
    // the drawing, and a drawing nobody reads stays listed as unread.
    TOPCItem* OpenDrawingPart(const std::string& id);
    // The workbook's worksheet or chart sheet part with that Id becomes the
    // current sheet part without being read; CloseWorksheet closes it.
    TOPCItem* OpenSheetPart(const std::string& id);
    void CloseDrawing();
    TOPCItem* CurrentDrawing() const { return FCurrentDrawing; }
    std::unique_ptr<TXpgStream> OpenTable(const std::string& id); // becomes the current table part
    void CloseTable();
    TOPCItem* CurrentTable() const { return FCurrentTable; }
    std::unique_ptr<TXpgStream> OpenVmlDrawing(const std::string& id);
    // The query table of the current table part, none when it has none.
    std::unique_ptr<TXpgStream> OpenQueryTable();
    bool GetPivotTableIds(std::vector<std::string>& list) const;
    // Marks the pivot table and every part below it (its records) read.
    std::unique_ptr<TXpgStream> OpenPivotTable(const std::string& id);
    std::unique_ptr<TXpgStream> OpenPivotCacheDefinition(const std::string& id);
    std::unique_ptr<TXpgStream> OpenPivotCacheRecords(const std::string& definitionId, const std::string& recordsId);
    std::unique_ptr<TXpgStream> OpenExternalLink(const std::string& id);
    // The target of a relationship of the external-link part with that Id
    // ("" when either is missing).
    std::string GetExternalLinkTarget(const std::string& linkId, const std::string& relId) const;
    bool GetImageIds(std::vector<std::string>& list) const;
    // The image's stream; target receives the relationship's target as written.
    std::unique_ptr<TXpgStream> OpenImage(const std::string& id, std::string& target);
    // Charts of the current drawing part, for the drawing reader.
    TOPCItem* GetChartPart(const std::string& id);
    std::unique_ptr<TXpgStream> OpenChart(const std::string& id);
    std::unique_ptr<TXpgStream> OpenChartStyle(TOPCItem* chartPart, const std::string& id);
    std::unique_ptr<TXpgStream> OpenChartColorStyle(TOPCItem* chartPart, const std::string& id);

private:
    std::unique_ptr<TXpgStream> OpenSingle(TOPCItem* parent, const char* type, std::string* path = nullptr);
    std::unique_ptr<TXpgStream> OpenChild(TOPCItem* parent, const std::string& id, const char* type, const char* what);
    std::unique_ptr<TXpgStream> OpenSheetOfType(const std::string& id, const char* type);
    TOPCItem* FWorkbook = nullptr;
    TOPCItem* FCurrentSheet = nullptr;
    TOPCItem* FCurrentDrawing = nullptr;
    TOPCItem* FCurrentTable = nullptr;
};

// The model's view of an open container: lists the parts nobody read with
// their relationship, path, content type and parent, without reading any
// part's bytes. The container is not owned and must outlive the reader.
class TOPCPackageReader : public TXc12PackageReader {
public:
    explicit TOPCPackageReader(TOPCContainer& container) : FContainer(container) {}
    void LoadUnreadItems(std::vector<TXc12PackagePart>& parts) override;
    void Clear() override { FContainer.Clear(); }

private:
    TOPCContainer& FContainer;
};
