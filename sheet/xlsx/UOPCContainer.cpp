/*
 * Reads and writes the part tree of an Open Packaging Conventions package, the ZIP container of
 * xlsx files. Opening loads the content types, then follows the relationships parts from the root,
 * making one TOPCItem per relationship, so a shared part can stand in the tree more than once. The
 * workbook layer opens streams by relationship id or type and marks them read; what stays unread
 * can be collected as parts to keep. In writing, Close adds the content types and relationships
 * last, from the finished tree. FState orders the calls: 0 is closed, 1 reading, 2 writing.
 */
#include "sheet/xlsx/UOPCContainer.h"
#include "platform/UEncoding.h"

#include "sheet/xlsx/gen/UXPGDocContentType.h"
#include "sheet/xlsx/gen/UXPGDocOPC.h"

#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace {

// Relationship trees are walked depth-first; these bounds keep a hostile
// package (deep chains, huge fan-out) from exhausting stack or memory.
constexpr int kMaxDepth = 64;
// Counts relationships over the whole package, not per part. A part shared by several sources is
// expanded again under each of them, so a small archive can still unfold into a very large tree,
// which the depth bound alone would not stop.
constexpr size_t kMaxItems = 200000;

const char* const kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
const char* const kPackageRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kOfficeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// What may stand before the short name in a relationship type: the transitional and strict office
// forms, the package form and a later Microsoft one. OPCRelTypeIs compares the whole head with
// these, so each must keep its closing slash.
const char* const kRelPrefixes[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/",
    "http://schemas.openxmlformats.org/package/2006/relationships/",
    "http://schemas.microsoft.com/office/2011/relationships/",
};

// Changes ASCII letters only and leaves other bytes alone, so UTF-8 names stay intact and the
// result does not depend on the locale. Relationship ids, relationships part names and file
// extensions are compared through it.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

std::string PercentDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        auto hex = HexDigitValue;
        // Decodes only a percent sign followed by two hex digits; any other percent sign is copied
        // as it stands. "a%20b" becomes "a b", while "50%" and "%zz" stay unchanged.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

bool OPCRelTypeIs(const std::string& type, const char* shortName)
{
    // The size test comes first because the last test reads the character before the suffix, which
    // does not exist when the type is no longer than the short name. That character must be a
    // slash, so "sheet" does not match a type ending in "/worksheet".
    size_t n = std::strlen(shortName);
    if (type.size() <= n || type.compare(type.size() - n, n, shortName) != 0 || type[type.size() - n - 1] != '/')
        return false;
    std::string head = type.substr(0, type.size() - n);
    for (const char* p : kRelPrefixes)
        if (head == p)
            return true;
    // core-properties lives under ".../metadata/" in both families.
    return std::strcmp(shortName, "core-properties") == 0 ? head.size() >= 9 && head.compare(head.size() - 9, 9, "metadata/") == 0
                                                        : false;
}

// Turns a relationship target into an entry name without a leading slash. A target that starts
// with a slash counts from the package root, any other from the folder of the source part. From
// "xl/worksheets/sheet1.xml", "../drawings/drawing1.xml" gives "xl/drawings/drawing1.xml", and
// "/xl/styles.xml" gives "xl/styles.xml".
std::string OPCResolvePath(const std::string& sourcePath, const std::string& targetIn)
{
    std::string target = targetIn;
    for (char& c : target)
        if (c == '\\')
            c = '/';
    std::string base;
    if (!target.empty() && target[0] == '/') {
        target.erase(0, 1);
    } else {
        size_t slash = sourcePath.rfind('/');
        base = slash == std::string::npos ? std::string() : sourcePath.substr(0, slash);
    }
    std::vector<std::string> segs;
    auto push = [&segs](const std::string& path) {
        size_t start = 0;
        while (start <= path.size()) {
            size_t slash = path.find('/', start);
            if (slash == std::string::npos)
                slash = path.size();
            std::string seg = path.substr(start, slash - start);
            if (seg == "..") {
                // A ".." with nothing left to remove is dropped, so a target can not climb above
                // the package root: "../../a.xml" from "xl/workbook.xml" gives "a.xml".
                if (!segs.empty())
                    segs.pop_back();
            } else if (!seg.empty() && seg != ".") {
                // Base and target go through the same segment list, which is why a ".." in the
                // target can take off folders of the base. Empty and "." segments vanish, so
                // doubled slashes do no harm.
                segs.push_back(seg);
            }
            start = slash + 1;
        }
    };
    push(base);
    push(target);
    std::string out;
    for (const auto& s : segs) {
        if (!out.empty())
            out += '/';
        out += s;
    }
    return out;
}

// ---------------------------------------------------------------------------

TOPCItem::TOPCItem(TOPCContainer* container, TOPCItem* parent)
    : Container(container), Parent(parent), Index(parent ? parent->GetCount() : -1)
{
}

// Gives the target in its relative form as the relationship names it, not the resolved path.
// SaveRelationships writes this text back; entry lookups need GetFullPath instead.
std::string TOPCItem::GetTarget() const { return TargetFolder.empty() ? TargetName : TargetFolder + "/" + TargetName; }

std::string TOPCItem::GetFolderPath() const
{
    size_t slash = FFullPath.rfind('/');
    return slash == std::string::npos ? std::string() : FFullPath.substr(0, slash);
}

// The relationships of a part lie in a "_rels" folder beside it: "xl/workbook.xml" has
// "xl/_rels/workbook.xml.rels". The root has no part of its own, so its name is fixed.
std::string TOPCItem::GetRelsPath() const
{
    if (!Parent)
        return "_rels/.rels";
    std::string folder = GetFolderPath();
    size_t slash = FFullPath.rfind('/');
    std::string name = slash == std::string::npos ? FFullPath : FFullPath.substr(slash + 1);
    return (folder.empty() ? std::string() : folder + "/") + "_rels/" + name + ".rels";
}

// Ids match without regard to ASCII letter case. The map holds positions in FChildren, so children
// may only be appended or cleared together; removing or reordering one would make the other ids
// point at the wrong items.
TOPCItem* TOPCItem::FindChildById(const std::string& id) const
{
    auto it = FById.find(Lower(id));
    return it == FById.end() ? nullptr : FChildren[size_t(it->second)].get();
}

std::string TOPCItem::GetChildTarget(const std::string& id) const
{
    TOPCItem* c = FindChildById(id);
    return c ? c->GetTarget() : std::string();
}

bool TOPCItem::FindChildrenByType(const char* type, std::vector<TOPCItem*>& list, bool clearFirst) const
{
    if (clearFirst)
        list.clear();
    for (const auto& c : FChildren)
        if (OPCRelTypeIs(c->RelType, type))
            list.push_back(c.get());
    // Tells whether the list holds anything at all. With clearFirst off, entries from an earlier
    // call also make this true, even when this call found nothing.
    return !list.empty();
}

TOPCItem* TOPCItem::FindSingleChildByType(const char* type) const
{
    std::vector<TOPCItem*> list;
    FindChildrenByType(type, list, true);
    // Two items of the type raise rather than letting the first win, since the caller could not
    // tell which of them is meant. None at all is no error and gives nullptr.
    if (list.size() > 1)
        throw std::runtime_error(std::string("OPC: only one item of type ") + type + " excpected");
    return list.empty() ? nullptr : list[0];
}

void TOPCItem::MarkReadRecursive()
{
    // Iterative: the tree may be deep.
    std::vector<TOPCItem*> todo{this};
    while (!todo.empty()) {
        TOPCItem* it = todo.back();
        todo.pop_back();
        it->Read = true;
        for (const auto& c : it->FChildren)
            todo.push_back(c.get());
    }
}

void TOPCItem::ClearChildren()
{
    // Destroys the whole subtree, so every TOPCItem pointer taken from below this item is invalid
    // afterwards.
    FChildren.clear();
    FById.clear();
}

void TOPCItem::SaveRelationships()
{
    TXLSZipArchiveIntf* zip = Container->Zip();
    // A part reached from two sources stands twice in the tree, with the
    // same relationships: its relationships part is written once.
    std::unordered_set<std::string> written;
    std::vector<const TOPCItem*> todo{this};
    while (!todo.empty()) {
        const TOPCItem* it = todo.back();
        todo.pop_back();
        // A part without children gets no relationships part, and LoadRelationships takes a
        // missing one as no children.
        if (it->FChildren.empty())
            continue;
        const std::string path = it->GetRelsPath();
        // A repeated path skips the children too, not only the writing: the item met first
        // supplies the relationships of the part. The comparison ignores ASCII letter case, so two
        // spellings of one name do not give two entries.
        if (!written.insert(Lower(path)).second)
            continue;
        TXPGDocOPC doc;
        if (!Container->RelsNamespace.empty())
            doc.Root.RootAttributes.AddAttribute("xmlns", Container->RelsNamespace);
        for (const auto& c : it->FChildren) {
            TCT_Relationship* r = doc.GetRelationships().Relationship.Add();
            r->Id = c->FId;
            r->Type = c->RelType;
            // Only an external target is stated. For an internal one the attribute is left unset,
            // which LoadRelationships reads as internal.
            if (c->TargetMode != 1)
                r->TargetMode = 0; // External
            r->Target = c->GetTarget();
        }
        TXpgMemoryStream bytes;
        doc.SaveToStream(bytes);
        zip->AddFile(path, bytes);
        // Pushed in reverse so that the stack gives the children back in their own order. External
        // targets are not parts of the package and have no relationships of their own.
        for (auto c = it->FChildren.rbegin(); c != it->FChildren.rend(); ++c)
            if ((*c)->TargetMode == 1)
                todo.push_back(c->get());
    }
}

TOPCItem* TOPCItem::AddChild(const std::string& id, const std::string& type, const std::string& target, uint8_t targetMode,
                             const std::string& content)
{
    auto item = std::make_unique<TOPCItem>(Container, this);
    item->FId = id;
    item->RelType = type;
    item->TargetMode = targetMode;
    item->Content = content;
    // Mode 1 is a target inside the package, which gets a folder, a name and a resolved path. An
    // external target, such as a web address, is kept whole in TargetName and has no full path.
    if (targetMode == 1) {
        size_t slash = target.rfind('/');
        if (slash == std::string::npos) {
            item->TargetName = target;
        } else {
            item->TargetFolder = target.substr(0, slash);
            item->TargetName = target.substr(slash + 1);
        }
        item->FFullPath = OPCResolvePath(FFullPath, target);
        // Targets are URIs: a name that only exists percent-decoded is taken so.
        if (Container->Zip() && Container->Zip()->IndexOf(item->FFullPath) < 0) {
            std::string decoded = PercentDecode(item->FFullPath);
            if (decoded != item->FFullPath && Container->Zip()->IndexOf(decoded) >= 0)
                item->FFullPath = decoded;
        }
    } else {
        item->TargetName = target;
    }
    // The position is taken before the item is appended, so it is the index the item is about to
    // get. With a duplicate id emplace keeps the first entry: FindChildById finds the earlier
    // item, while the later one is still in FChildren for searches by type.
    FById.emplace(Lower(id), int(FChildren.size()));
    FChildren.push_back(std::move(item));
    return FChildren.back().get();
}

// ---------------------------------------------------------------------------

void TOPC_ContentTypes::AddDefault(const std::string& extension, const std::string& contentType)
{
    // The first entry for an extension wins and later ones are ignored, so a type that must differ
    // has to be added before the usual defaults. The comparison is case-sensitive here.
    if (FindDefault(extension) < 0)
        FItems.push_back({true, extension, contentType});
}

void TOPC_ContentTypes::AddOverride(std::string partName, const std::string& contentType)
{
    // Override keys are stored with a leading slash, unlike full paths, which have none.
    // FindOverride does not add it, so callers must, as ListUnreadItems does.
    if (partName.empty() || partName[0] != '/')
        partName.insert(0, "/");
    if (FindOverride(partName) < 0)
        FItems.push_back({false, partName, contentType});
}

int TOPC_ContentTypes::FindDefault(const std::string& extension) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].IsDefault && FItems[i].Key == extension)
            return int(i);
    return -1;
}

int TOPC_ContentTypes::FindOverride(const std::string& partName) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (!FItems[i].IsDefault && FItems[i].Key == partName)
            return int(i);
    return -1;
}

// Drops all overrides as well as the defaults, then sets the defaults a new package starts with.
// WorkbookSet has to be set beforehand, because it decides whether "vml" and "bin" or "bmp" are
// among them.
void TOPC_ContentTypes::Reset()
{
    FItems.clear();
    AddDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
    AddDefault("xml", "application/xml");
    if (WorkbookSet) {
        AddDefault("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing");
        AddDefault("bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings");
    }
    AddDefault("jpeg", "image/jpeg");
    AddDefault("png", "image/png");
    if (!WorkbookSet)
        AddDefault("bmp", "image/bmp");
    AddDefault("wmf", "image/x-wmf");
    AddDefault("emf", "image/x-emf");
}

// ---------------------------------------------------------------------------

TOPCContainer::TOPCContainer() : FRoot(std::make_unique<TOPCItem>(this, nullptr)) { FRoot->RelType = "__ROOT__"; }

TOPCContainer::~TOPCContainer() = default;

// The archive and FState are left alone; only the tree, the content types, the warnings and the
// relationship count go. The count must restart at zero, or a reused container would reach
// kMaxItems too early.
void TOPCContainer::Clear()
{
    FRoot->ClearChildren();
    ContentTypes.Clear();
    Warnings.clear();
    FItemCount = 0;
}

void TOPCContainer::Open(TXpgStream& stream, bool usePlatformZip)
{
    if (FState != 0)
        throw std::runtime_error("OPC is allready open");
    // There is one ZIP back end, our own; the flag chooses nothing else here.
    (void)usePlatformZip;
    FZip = std::make_unique<TXLSZipArchiveIntfXLS>();
    Clear();
    FState = 1;
    try {
        FZip->OpenRead(stream);
        if (FZip->IndexOf("[Content_Types].xml") >= 0) {
            TXPGDocContentType doc;
            try {
                auto s = FZip->OpenFile("[Content_Types].xml");
                doc.LoadFromStream(*s);
            } catch (const std::exception& e) {
                throw std::runtime_error("Can not read the content types part \"[Content_Types].xml\"\n" +
                                         std::string(e.what()));
            }
            for (const auto& d : doc.GetTypes().Default)
                ContentTypes.AddDefault(d->Extension, d->ContentType);
            for (const auto& o : doc.GetTypes().Override)
                ContentTypes.AddOverride(o->PartName, o->ContentType);
        } else {
            // Missing content types are only a warning, since parts are found through
            // relationships. Content types that are there but unreadable stop the opening.
            Warnings.push_back("The package has no [Content_Types].xml part");
        }
        LoadRelationships(FRoot.get(), 0);
    } catch (...) {
        // The state is already 1 here, so Close takes its reading branch and writes nothing. Clear
        // then removes a half-built tree, and the container can be opened again.
        Close();
        Clear();
        throw;
    }
}

// Reads the relationships part of each item taken from the stack and adds its targets as children;
// only internal targets are queued for reading in turn. Items are owned by their parents through
// pointers, so the raw pointers on the stack stay valid while the child lists grow.
void TOPCContainer::LoadRelationships(TOPCItem* root, int)
{
    // Depth-first over an explicit stack; a part already on the chain from the
    // root (a cycle) is kept but not descended into.
    std::vector<std::pair<TOPCItem*, int>> todo{{root, 0}};
    while (!todo.empty()) {
        auto [item, depth] = todo.back();
        todo.pop_back();
        std::string rels = item->GetRelsPath();
        if (FZip->IndexOf(rels) < 0)
            continue;
        TXPGDocOPC doc;
        // A TargetMode other than Internal or External (in any letter case)
        // reads as External: the target is not looked for in the package.
        doc.Errors.SetBadValueHandler([&](std::string_view, std::string_view attribute, std::string_view value) {
            Warnings.push_back("The relationship " + std::string(attribute) + " \"" + std::string(value) + "\" in \"" + rels +
                               "\" is read as External");
        });
        try {
            auto s = FZip->OpenFile(rels);
            doc.LoadFromStream(*s);
        } catch (const std::exception& e) {
            // Without the package's or the workbook's relationships no sheet
            // can be found. Any other part's damaged relationships cost only
            // the parts they name: the part keeps no children, and a drawing
            // or chart, which cannot be read without them, is left out by its
            // reader with a warning; for the others the package warns here.
            if (!item->Parent || OPCRelTypeIs(item->RelType, "officeDocument"))
                throw std::runtime_error("Can not read the relationships part \"" + rels + "\"\n" + e.what());
            std::string why = e.what();
            for (char& c : why)
                if (c == '\n' || c == '\r')
                    c = ' ';
            item->RelsError = "its relationships part \"" + rels + "\" can not be read: " + why;
            if (!OPCRelTypeIs(item->RelType, "drawing") && !OPCRelTypeIs(item->RelType, "chart"))
                Warnings.push_back("The relationships part \"" + rels + "\" can not be read; the parts it names are "
                                   "left out: " + why);
            continue;
        }
        std::vector<TOPCItem*> added;
        for (const auto& r : doc.GetRelationships().Relationship) {
            // Counted before the child is made and over all parts together, so the bound holds
            // however the relationships are spread. Going over it fails the whole opening instead
            // of giving a cut tree.
            if (++FItemCount > kMaxItems)
                throw std::runtime_error("The package has more than " + std::to_string(kMaxItems) +
                                         " relationships; it is not read");
            uint8_t mode = r->TargetMode == 0 ? 0 : 1; // 255 = not given: internal
            TOPCItem* child = item->AddChild(r->Id, r->Type, r->Target, mode, r->Content);
            if (mode != 1)
                continue;
            bool cycle = false;
            // Compares with the ancestors only, not with all parts seen so far. A sheet and
            // drawing that name each other are cut at the second sheet, while an image used by two
            // drawings is no cycle and is kept under both. The root is left out because it is not
            // a part.
            for (TOPCItem* a = item; a && a->Parent; a = a->Parent)
                if (a->GetFullPath() == child->GetFullPath()) {
                    cycle = true;
                    break;
                }
            if (cycle) {
                Warnings.push_back("Relationship cycle cut: \"" + child->GetFullPath() + "\" refers back to itself through \"" +
                                   rels + "\"");
                continue;
            }
            // The root has depth 0, so parts at depth 63 are still read, and a child at depth 64
            // stays in the tree but its own relationships are not.
            if (depth + 1 >= kMaxDepth) {
                Warnings.push_back("Relationship chain deeper than " + std::to_string(kMaxDepth) + " parts cut at \"" +
                                   child->GetFullPath() + "\"");
                continue;
            }
            added.push_back(child);
        }
        // Reversed so that the first child is taken from the stack first, and parts are read in
        // the order the relationships list them.
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            todo.push_back({*it, depth + 1});
    }
}

void TOPCContainer::OpenForWrite(TXpgStream& stream, bool usePlatformZip)
{
    if (FState != 0)
        throw std::runtime_error("OPC is allready open");
    // There is one ZIP back end, our own; the flag chooses nothing else here.
    (void)usePlatformZip;
    // Unlike Open, this does not clear the container: items and content types already in it go
    // into the new package. The state changes only after OpenWrite has succeeded, so a failure
    // there leaves the container closed.
    FZip = std::make_unique<TXLSZipArchiveIntfXLS>();
    FZip->OpenWrite(stream);
    FState = 2;
}

void TOPCContainer::WriteContentTypes()
{
    if (FState != 2 || !FZip)
        throw std::runtime_error("The OPC package is not open for writing");
    TXPGDocContentType doc;
    doc.Root.RootAttributes.AddAttribute("xmlns", kContentTypesNs);
    for (int i = 0; i < ContentTypes.GetCount(); ++i) {
        const TOPC_ContentTypes::TEntry& e = ContentTypes.GetItems(i);
        if (e.IsDefault) {
            TCT_Default* d = doc.GetTypes().Default.Add();
            d->Extension = e.Key;
            d->ContentType = e.ContentType;
        } else {
            TCT_Override* o = doc.GetTypes().Override.Add();
            o->PartName = e.Key;
            o->ContentType = e.ContentType;
        }
    }
    TXpgMemoryStream bytes;
    doc.SaveToStream(bytes);
    FZip->AddFileIn("", "[Content_Types].xml", bytes);
}

void TOPCContainer::Close()
{
    // Closing a package that was read, or one already closed, writes nothing and may be repeated.
    // The tree is kept for later lookups, but OpenItemStream refuses from here on.
    if (FState != 2) {
        if (FZip)
            FZip->Close();
        FState = 0;
        return;
    }
    try {
        // Both depend on everything the callers added, so they are written last, just before the
        // archive is finished.
        WriteContentTypes();
        FRoot->SaveRelationships();
        FZip->Close();
    } catch (...) {
        // The package can not be finished: the archive is dropped as it
        // stands, and the container is closed.
        FState = 0;
        FZip.reset();
        throw;
    }
    FState = 0;
}

// An unknown id gives nullptr, but a known id of another type raises. The item is left marked as
// open, and the caller ends that with CloseItem.
TOPCItem* TOPCContainer::OpenChildByIdAndType(TOPCItem* parent, const std::string& id, const char* type)
{
    TOPCItem* c = parent ? parent->FindChildById(id) : nullptr;
    if (!c)
        return nullptr;
    if (!OPCRelTypeIs(c->RelType, type))
        throw std::runtime_error(std::string("OPC Item is not of excpected type \"") + type + "\"");
    c->OpenState = 1;
    return c;
}

TOPCItem* TOPCContainer::OpenSingleChildByType(TOPCItem* parent, const char* type)
{
    TOPCItem* c = parent ? parent->FindSingleChildByType(type) : nullptr;
    if (c)
        c->OpenState = 1;
    return c;
}

std::unique_ptr<TXpgStream> TOPCContainer::OpenItemStream(TOPCItem* item, bool ahead)
{
    if (FState != 1 || !FZip)
        throw std::runtime_error("OPC package is not open");
    // Checked before the archive is asked, because an external target has no full path to look up.
    if (item->TargetMode != 1)
        throw std::runtime_error("The target \"" + item->GetTarget() + "\" lies outside the package");
    auto s = ahead ? FZip->OpenFileAhead(item->GetFullPath()) : FZip->OpenFile(item->GetFullPath());
    // Marked only after the stream was opened, so a part that failed to open still counts as
    // unread.
    if (MarkReadOnOpen)
        item->Read = true;
    return s;
}

void TOPCContainer::CloseItem(TOPCItem* item)
{
    if (item->OpenState != 1 && item->OpenState != 2)
        throw std::runtime_error("Close on not open OPC Item.");
    item->OpenState = 0;
}

// Appends to the list without clearing it, parents before their children. Children of an item
// already read are visited as well, so an unread image below a read drawing is found. The root is
// passed over because its TargetName is empty.
void TOPCContainer::ListUnreadItems(std::vector<TOPCItem*>& list)
{
    std::vector<TOPCItem*> todo{FRoot.get()};
    while (!todo.empty()) {
        TOPCItem* it = todo.back();
        todo.pop_back();
        if (!it->Read && !it->TargetName.empty()) {
            list.push_back(it);
            // The override for the part, else the default for its extension.
            int ct = ContentTypes.FindOverride("/" + it->GetFullPath());
            if (ct < 0) {
                const std::string& path = it->GetFullPath();
                size_t dot = path.rfind('.');
                // A dot counts only in the last segment: "a.b/c" has no extension. For
                // "xl/media/image1.PNG" the default for "PNG" is tried first, then the one for
                // "png".
                if (dot != std::string::npos && path.find('/', dot) == std::string::npos) {
                    ct = ContentTypes.FindDefault(path.substr(dot + 1));
                    if (ct < 0)
                        ct = ContentTypes.FindDefault(Lower(path.substr(dot + 1)));
                }
            }
            if (ct >= 0)
                it->ContentType = ContentTypes.GetItems(ct).ContentType;
        }
        for (int i = it->GetCount(); i-- > 0;)
            todo.push_back(it->GetItems(i));
    }
}

// ---------------------------------------------------------------------------

TOPC_XLSX::TOPC_XLSX()
{
    // A workbook package uses the workbook defaults in Reset, and marks parts read as their
    // streams are opened, so that LoadUnreadItems later returns only what no reader took.
    ContentTypes.WorkbookSet = true;
    MarkReadOnOpen = true;
    RelsNamespace = kPackageRelsNs;
}

TOPCItem* TOPC_XLSX::AddWorkbook(const std::string& id, const std::string& target)
{
    if (FState != 2)
        throw std::runtime_error("The OPC package is not open for writing");
    std::vector<TOPCItem*> list;
    if (FRoot->FindChildrenByType("officeDocument", list, true))
        throw std::runtime_error("More than one workbook in OPC");
    // The target is relative to the package root, so "xl/workbook.xml" is also the full path.
    // State 2 marks an item being written; Close sets it back to 0.
    FWorkbook = FRoot->AddChild(id, kOfficeDocumentType, target, 1, "");
    FWorkbook->OpenState = 2;
    return FWorkbook;
}

void TOPC_XLSX::Open(TXpgStream& stream, bool usePlatformZip)
{
    // Stands outside the try on purpose of order: when a package is already open this raises
    // before anything changes, and the handler below would otherwise close the package in use.
    TOPCContainer::Open(stream, usePlatformZip);
    try {
        FWorkbook = nullptr;
        std::vector<TOPCItem*> list;
        FRoot->FindChildrenByType("officeDocument", list, true);
        if (list.empty())
            throw std::runtime_error("Can not find workbook in OPC");
        if (list.size() > 1)
            throw std::runtime_error("More than one workbook in OPC");
        FWorkbook = list[0];
        // The calculation chain is counted as read although no stream is opened for it, which
        // keeps it out of the unread parts.
        if (FRoot->FindChildrenByType("calcChain", list, true))
            list[0]->MarkRead();
    } catch (...) {
        Close();
        Clear();
        throw;
    }
}

void TOPC_XLSX::Close()
{
    const bool writing = FState == 2;
    // Checked first: a package without its workbook is not written at all,
    // and the caller may still add it.
    if (writing && !FWorkbook)
        throw std::runtime_error("OPC Workbook is not open.");
    // Kept in a local because the members are reset before the base class closes, so none of them
    // stays set if that raises. The item itself outlives the closing, as the tree is not cleared.
    TOPCItem* workbook = FWorkbook;
    FWorkbook = nullptr;
    FCurrentSheet = nullptr;
    FCurrentDrawing = nullptr;
    FCurrentTable = nullptr;
    TOPCContainer::Close();
    if (writing)
        CloseItem(workbook);
}

void TOPC_XLSX::Clear()
{
    // The four pointers lead into the tree that has just been destroyed, so they must be reset
    // with it.
    TOPCContainer::Clear();
    FWorkbook = nullptr;
    FCurrentSheet = nullptr;
    FCurrentDrawing = nullptr;
    FCurrentTable = nullptr;
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenSingle(TOPCItem* parent, const char* type, std::string* path)
{
    TOPCItem* it = OpenSingleChildByType(parent, type);
    if (!it)
        return nullptr;
    // The path is handed out before the part is looked for, so a caller that gets nullptr for a
    // missing part still learns its name. When there is no such relationship the path is left
    // untouched.
    if (path)
        *path = it->GetFullPath();
    // The item is released at once, since the returned stream is all the caller needs; no
    // CloseItem may follow, as it would raise.
    it->OpenState = 0;
    if (it->TargetMode != 1 || Zip()->IndexOf(it->GetFullPath()) < 0) {
        Warnings.push_back(std::string("The ") + type + " part \"" + it->GetFullPath() + "\" is missing from the package");
        return nullptr;
    }
    return OpenItemStream(it);
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenWorkbook()
{
    TOPCItem* it = OpenSingleChildByType(FRoot.get(), "officeDocument");
    if (!it)
        return nullptr;
    FWorkbook = it;
    it->OpenState = 0;
    // There is no check for a missing part as in OpenSingle: nothing can be read without the
    // workbook, so its absence raises instead of adding a warning.
    return OpenItemStream(it);
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenStyles(std::string* path) { return OpenSingle(FWorkbook, "styles", path); }
std::unique_ptr<TXpgStream> TOPC_XLSX::OpenSharedStrings(std::string* path)
{
    return OpenSingle(FWorkbook, "sharedStrings", path);
}
std::unique_ptr<TXpgStream> TOPC_XLSX::OpenConnections() { return OpenSingle(FWorkbook, "connections"); }
std::unique_ptr<TXpgStream> TOPC_XLSX::OpenCoreProperties() { return OpenSingle(FRoot.get(), "core-properties"); }

std::string TOPC_XLSX::SheetRelType(const std::string& id) const
{
    TOPCItem* c = FWorkbook ? FWorkbook->FindChildById(id) : nullptr;
    return c ? c->RelType : std::string();
}

// The text starts with a verb, for the caller to put a subject before it. An unknown id also gives
// an empty text, so an empty result alone does not prove that the sheet exists; SheetRelType tells
// the two apart.
std::string TOPC_XLSX::SheetPartProblem(const std::string& id) const
{
    const TOPCItem* c = FWorkbook ? FWorkbook->FindChildById(id) : nullptr;
    if (!c)
        return {};
    if (c->TargetMode != 1)
        return "names the target \"" + c->GetTarget() + "\", which lies outside the package";
    if (!Zip() || Zip()->IndexOf(c->GetFullPath()) < 0)
        return "names the part \"" + c->GetFullPath() + "\", which the package does not hold";
    return {};
}

bool TOPC_XLSX::IsChartsheet(const std::string& id) const { return OPCRelTypeIs(SheetRelType(id), "chartsheet"); }

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenWorksheet(const std::string& id)
{
    TOPCItem* c = FWorkbook ? FWorkbook->FindChildById(id) : nullptr;
    if (!c || !(OPCRelTypeIs(c->RelType, "worksheet") || OPCRelTypeIs(c->RelType, "chartsheet")))
        throw std::runtime_error("Can not find worksheet in OPC");
    c->OpenState = 1;
    // Remembered for OpenPrinterSettings, whose ids are relative to this sheet, and for
    // CloseWorksheet, which releases the item. Opening another sheet replaces it without releasing
    // the first.
    FCurrentSheet = c;
    return OpenItemStream(c, true);
}

void TOPC_XLSX::CloseWorksheet()
{
    if (FCurrentSheet)
        CloseItem(FCurrentSheet);
    FCurrentSheet = nullptr;
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenComments(const std::string& sheetId, std::string* path)
{
    TOPCItem* sheet = FWorkbook ? FWorkbook->FindChildById(sheetId) : nullptr;
    if (!sheet)
        return nullptr;
    return OpenSingle(sheet, "comments", path);
}

// An unknown sheet raises, while an unknown relationship id gives an empty text. External targets
// come back whole, because AddChild does not split them.
std::string TOPC_XLSX::GetHyperlinkTarget(const std::string& sheetId, const std::string& relId)
{
    TOPCItem* sheet = FWorkbook ? FWorkbook->FindChildById(sheetId) : nullptr;
    if (!sheet)
        throw std::runtime_error("Can not find worksheet in OPC");
    return sheet->GetChildTarget(relId);
}

// Accepts just the one type asked for, where OpenWorksheet takes worksheets and chartsheets alike.
// It sets the current sheet in the same way, so CloseWorksheet ends it too.
std::unique_ptr<TXpgStream> TOPC_XLSX::OpenSheetOfType(const std::string& id, const char* type)
{
    TOPCItem* c = FWorkbook ? FWorkbook->FindChildById(id) : nullptr;
    if (!c || !OPCRelTypeIs(c->RelType, type))
        throw std::runtime_error(std::string("Can not find ") + type + " in OPC");
    c->OpenState = 1;
    FCurrentSheet = c;
    return OpenItemStream(c, true);
}

std::unique_ptr<TXpgStream> TOPC_XLSX::OpenChartsheet(const std::string& id) { return OpenSheetOfType(id, "chartsheet"); }
std::unique_ptr<TXpgStream> TOPC_XLSX::OpenDialogsheet(const std::string& id) { return OpenSheetOfType(id, "dialogsheet"); }

// Works only between opening and closing a sheet, as the id is looked up among the current sheet's
// relationships. Printer settings are optional, so a wrong type, an external target or a missing
// entry gives nullptr without a warning.
std::unique_ptr<TXpgStream> TOPC_XLSX::OpenPrinterSettings(const std::string& relId)
{
    TOPCItem* c = FCurrentSheet ? FCurrentSheet->FindChildById(relId) : nullptr;
    if (!c || !OPCRelTypeIs(c->RelType, "printerSettings") || c->GetTarget().empty() || c->TargetMode != 1)
        return nullptr;
    if (!FZip || FZip->IndexOf(c->GetFullPath()) < 0)
        return nullptr;
    c->OpenState = 1;
    auto s = OpenItemStream(c);
    c->OpenState = 0;
    return s;
}

// ---------------------------------------------------------------------------

namespace {

// The model sorts parts by the transitional relationship URIs; strict
// packages name the same relationships under another prefix.
std::string ModelRelType(const std::string& type)
{
    if (OPCRelTypeIs(type, "officeDocument"))
        return XC12_REL_OFFICEDOC;
    if (OPCRelTypeIs(type, "worksheet"))
        return XC12_REL_WORKSHEET;
    if (OPCRelTypeIs(type, "table"))
        return XC12_REL_TABLE;
    return type;
}

} // namespace

// Call this after the readers are done, since each stream they open takes its part off the list. A
// part reached through two unread relationships comes out twice, each time with its own parent.
void TOPCPackageReader::LoadUnreadItems(std::vector<TXc12PackagePart>& parts)
{
    std::vector<TOPCItem*> items;
    FContainer.ListUnreadItems(items);
    TXLSZipArchiveIntf* zip = FContainer.Zip();
    for (const TOPCItem* it : items) {
        TXc12PackagePart p;
        p.Internal = it->TargetMode == 1;
        const std::string& path = it->GetFullPath();
        // A relationship to a part the archive does not hold keeps nothing.
        if (p.Internal && (!zip || zip->IndexOf(path) < 0))
            continue;
        size_t slash = path.rfind('/');
        p.Name = slash == std::string::npos ? path : path.substr(slash + 1);
        p.Folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        p.RelType = ModelRelType(it->RelType);
        p.ContentType = it->ContentType;
        if (it->Parent) {
            // The parent's type goes through the same mapping as the part's own, so the two can be
            // matched in a strict package too. For parts directly under the root it is the
            // "__ROOT__" marker, which passes through unchanged.
            p.ParentRelType = ModelRelType(it->Parent->RelType);
            p.ParentId = it->Parent->GetId();
        }
        parts.push_back(std::move(p));
    }
}
