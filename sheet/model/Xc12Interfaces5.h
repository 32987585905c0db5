// What the workbook model needs of the readers' layers above it. The model
// keeps the parts it does not interpret (XML trees of pivot caches,
// connections, document properties, comment shapes) as XML text; the xlsx
// side parses them when it needs them. The package reader and the picture
// manager are owned by the model through these interfaces, which the xlsx
// layer implements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/XLSClassFactory5.h"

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

class TXpgStream;

// A chart part loaded into the chart document a drawing's graphic frame
// owns; the drawing library supplies it.
class TXc12ChartDocIntf {
public:
    virtual ~TXc12ChartDocIntf() = default;
    // The chart part's path in the package ("xl/charts/chart1.xml").
    virtual const std::string& GetPartName() const = 0;
};

// What the workbook model sees of one drawing object of a sheet drawing: the
// facts its walk of the anchors sorts by (the drawing reader fills them).
struct TXc12DrawingObjectInfo {
    enum TAnchor : uint8_t { daTwoCell, daOneCell, daAbsolute };
    enum TObject : uint8_t { doNone, doShape, doGroup, doGraphicFrame, doConnector, doPicture };
    uint8_t Anchor = daTwoCell;
    int32_t Index = 0;            // in its anchor kind's list
    uint8_t Object = doNone;
    bool Assigned = false;        // the object occurred in the part
    bool HasBlip = false;         // a picture whose blip occurred
    bool TextBox = false;         // a shape with cNvSpPr txBox="1"
    bool HasChart = false;        // a graphic frame holding a loaded chart
    const TXc12ChartDocIntf* Chart = nullptr; // that chart (owned by the frame), none otherwise
    bool HasPrstGeom = false;     // a shape whose spPr holds a preset geometry
    bool HasScene3D = false;      // a shape whose text body properties hold a 3-D scene
    bool HasId = false;
    uint32_t Id = 0;              // cNvPr id of the object (and of its group members, see MaxId)
    uint32_t MaxId = 0;           // the largest cNvPr id in the object, its group members included
    std::string Name;             // cNvPr name
    std::string ImagePart;        // the workbook picture the blip refers to, "" when none
    // The anchor's cells (from and, for a two-cell anchor, to) with their
    // offsets in EMU; zero for an absolute anchor.
    int32_t Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
    int64_t Col1Off = 0, Row1Off = 0, Col2Off = 0, Row2Off = 0;
};

// Where a picture added to a sheet drawing stands: two cells with offsets.
struct TXc12PictureAnchor {
    int32_t Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
    int64_t Col1Off = 0, Row1Off = 0, Col2Off = 0, Row2Off = 0;
};

// A worksheet's drawing document. The drawing library supplies it through
// the factory registered at start-up; without one a sheet keeps an empty
// document that cannot load.
class TXc12DrawingDocIntf : public TXLSClassObject {
public:
    // False for the empty document of a sheet when no drawing reader is
    // registered: its drawing part then stays among the unread parts.
    virtual bool CanLoad() const { return true; }
    // Reads a drawing part into the document; raises on failure (the tree
    // then stays as it was when the error occurred: the caller drops it).
    // sheetId: the Id under which the workbook refers to the worksheet part.
    virtual void LoadFromStream(TXpgStream& stream, const std::string& sheetId) = 0;
    // Back to an empty document (three empty anchor lists).
    virtual void Clear() = 0;
    virtual int32_t GetObjectCount() const = 0;
    virtual TXc12DrawingObjectInfo GetObjectInfo(int32_t index) const = 0;
    // The workbook's image list takes the picture under the name, and a new
    // two-cell anchor at the anchor holds a picture of it (non-visual id the
    // image's id + 1, named "Picture <id>", described by the image's name,
    // locked, stretched, preset geometry 4). Nothing is added when the
    // image list refuses it or the document cannot hold pictures. Returns the
    // new object's index (GetObjectInfo), -1 when nothing was added.
    virtual int32_t AddPicture(const std::string& name, std::string bytes, const TXc12PictureAnchor& anchor) { return -1; }
    // What the last load met that the reader left at its default (unknown
    // enumeration values, numbers out of range), once per kind; emptied.
    virtual std::vector<std::string> TakeWarnings() = 0;
};
using TXc12DrawingDocFactory = std::unique_ptr<TXc12DrawingDocIntf> (*)(TXc12GraphicManagerIntf* graphics);
void RegisterXc12DrawingDocFactory(TXc12DrawingDocFactory factory);
// A new document from the registered factory (an empty one without it).
std::unique_ptr<TXc12DrawingDocIntf> CreateXc12DrawingDoc(TXc12GraphicManagerIntf* graphics);

// The extended-properties document the file data owns (never loaded).
class TXc12DocPropsAppIntf {
public:
    virtual ~TXc12DocPropsAppIntf() = default;
    // Empties the tree and the root's attribute texts.
    virtual void Clear() = 0;
    // Appends name="value" to the root's attribute texts.
    virtual void AddAttribute(const std::string& name, const std::string& value) = 0;
    virtual std::vector<std::string> GetRootAttributes() const = 0;
};
using TXc12DocPropsAppFactory = std::unique_ptr<TXc12DocPropsAppIntf> (*)();
void RegisterXc12DocPropsAppFactory(TXc12DocPropsAppFactory factory);
std::unique_ptr<TXc12DocPropsAppIntf> CreateXc12DocPropsApp();

// Relationship types the model sorts kept parts by.
inline constexpr const char* XC12_REL_OFFICEDOC =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* XC12_REL_WORKSHEET =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char* XC12_REL_TABLE =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
