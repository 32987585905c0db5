// What the workbook model needs of the readers' layers above it. The model
// keeps the parts it does not interpret (XML trees of pivot caches,
// connections, document properties, comment shapes) as XML text; the xlsx
// side parses them when it needs them. The package reader and the picture
// manager are owned by the model through these interfaces, which the xlsx
// layer implements.
#pragma once

#include <string>
#include <vector>

// One package part as the package reader lists it.
struct TXc12PackagePart {
    bool Internal = true;      // target mode internal
    std::string Name;          // file name of the part
    std::string Folder;        // folder of the part, "" at the root
    std::string RelType;       // relationship type under which it hangs
    std::string ContentType;
    std::string ParentRelType; // relationship type of the parent part ("" for the package root)
    std::string ParentId;      // relationship id of the parent part in its own parent
    std::string Target() const { return Folder.empty() ? Name : Folder + "/" + Name; }
};

class TXc12PackageReader {
public:
    virtual ~TXc12PackageReader() = default;
    // Every part that no reader opened and that has a target.
    virtual void LoadUnreadItems(std::vector<TXc12PackagePart>& parts) = 0;
    // Forgets the part tree, the content types and the workbook part.
    virtual void Clear() = 0;
};

class TXc12GraphicManagerIntf {
public:
    virtual ~TXc12GraphicManagerIntf() = default;
    // Removes all pictures.
    virtual void Clear() = 0;
};

// Relationship types the model sorts kept parts by.
inline constexpr const char* XC12_REL_OFFICEDOC =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* XC12_REL_WORKSHEET =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char* XC12_REL_TABLE =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
