// The drawing group of an .xls workbook (MSODRAWINGGROUP): the picture store
// shared by all sheets, the drawing-cluster table and the default shape
// properties. Pictures keep their bytes as stored: a compressed metafile is
// inflated, and the MD4 identifier computed, only when asked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sheet/drawing/escher/UMSORecords.h"

class TEscherGroup;
class TEscherDrawing;

// BLIP types (MS-ODRAW MSOBLIPTYPE).
enum : uint8_t { msoblipERROR = 0, msoblipEMF = 2, msoblipWMF = 3, msoblipPICT = 4, msoblipJPEG = 5, msoblipPNG = 6, msoblipDIB = 7 };

class TMSOPicture {
public:
    explicit TMSOPicture(TEscherGroup* group) : FGroup(group) {}
    // Reads one BSE entry whose header has been read (at most remaining bytes
    // of the store); false for an empty entry, and for an entry whose BLIP is
    // stored after it (AwaitsBlip).
    bool ReadBse(TXLSStream& stream, const TMSOHeader& header, uint64_t remaining);
    // A filled entry (type and references set) without a BLIP inside its BSE:
    // its picture is the BLIP that follows the BSE in the store.
    bool AwaitsBlip() const { return FAwaitsBlip; }
    // Reads the picture of a BLIP record whose header has been read; raises
    // when the record is no BLIP or runs past its own length or the stream.
    // True when the entry has a type.
    bool ReadBlip(TXLSStream& stream, const TMSOHeader& blip);
    // The picture file's bytes: a metafile inflated (without placeable
    // header), a DIB preceded by a bitmap file header. Raises when a
    // compressed metafile does not inflate.
    std::string SaveToStream() const;
    // The bytes as kept: metafiles inflated, bitmaps without file header.
    const std::string& GetData() const;
    // A picture file's bytes: a WMF loses its placeable header (22 bytes
    // after the key 0x9AC6CDD7), a DIB its 14-byte file header. Raises
    // "Bitmap (BMP) pictures can be max 32767 bytes in size" for a larger
    // .bmp; the picture is unchanged when it raises.
    void LoadFromStream(const std::string& bytes, const std::string& name, uint8_t type);
    // Raises "A picture with this name already exists." when another picture
    // of the store bears the name (case ignored), and for an unknown type
    // or an unreadable file.
    void LoadFromFile(const std::string& fileName);
    const std::array<uint8_t, 16>& GetIdentifier() const;
    void ComputeIdentifier() const;

    uint8_t Type = 0;
    uint32_t RefCount = 0;
    std::string Name;
    int32_t Id = 0;
    std::array<uint8_t, 16> Uid{}; // the BLIP's own identifier as stored
    uint16_t BlipInstance = 0;

private:
    TEscherGroup* FGroup;
    mutable std::string FData;
    mutable bool FCompressed = false;  // FData holds the DEFLATE stream until asked
    uint32_t FExpectedSize = 0;        // a compressed metafile's cbSize
    mutable std::array<uint8_t, 16> FIdentifier{};
    mutable bool FHaveIdentifier = false;
    bool FAwaitsBlip = false;
};

struct TDGGData {
    uint32_t DgId = 0;
    uint32_t CspIdCur = 0;
    TEscherDrawing* Drawing = nullptr;
    bool New = false;
};

class TDGG {
public:
    // The FDGG body of length bytes (at least 16): head, then cluster entries.
    void ReadDgg(TXLSStream& stream, uint32_t length);
    TDGGData& AddEntry();
    int32_t Count() const { return int32_t(FItems.size()); }
    TDGGData& GetItems(int32_t i) { return *FItems.at(size_t(i)); }
    void Delete(int32_t i) { FItems.erase(FItems.begin() + i); }
    void Clear() { FItems.clear(); SpIdMax = CspSaved = CdgSaved = 0; }
    uint32_t SpIdMax = 0, CspSaved = 0, CdgSaved = 0;

private:
    std::vector<std::unique_ptr<TDGGData>> FItems;
};

class TEscherGroup {
public:
    TEscherGroup() = default;
    virtual ~TEscherGroup() = default;
    // The stream stands at the body of MSODRAWINGGROUP in CONTINUE mode.
    void ReadMsoDrawingGroup(TXLSStream& stream);
    TMSOPicture* GetMSOPicture(int32_t index) const { return FItems.at(size_t(index)).get(); }
    int32_t Count() const { return int32_t(FItems.size()); }
    // A new empty picture with id count + 1, appended.
    TMSOPicture* AddPicture();
    // Takes a picture out of the store and frees it (a picture that failed to load).
    void RemovePicture(const TMSOPicture* picture);
    void GetPictureIds(std::vector<int32_t>& ids) const;
    void RegisterDrawing(TEscherDrawing* drawing, uint32_t dgId, uint32_t shapeCount);
    // Drawing id and first shape id of a drawing that gets its first new shape.
    void AddDrawing(TEscherDrawing* drawing, uint32_t& dgId, uint32_t& firstShapeId);
    void MarkDrawingChanged(uint32_t dgId);
    void RemoveDrawing(uint32_t dgId);
    uint32_t NextClusterBase();
    void Clear();

    TDGG& Clusters() { return FClusters; }
    TOPT& DefaultProperties() { return FDefaults; }
    std::vector<uint32_t> SplitMenuColors, ColorMRU;
    TMSORecords& OtherRecords() { return FOther; }

private:
    void ReadBStore(TXLSStream& stream, uint32_t length);
    std::vector<std::unique_ptr<TMSOPicture>> FItems;
    TDGG FClusters;
    TOPT FDefaults;
    TMSORecords FOther;
    uint32_t FNextClusterBase = 0;
};

// The picture store as the workbook creates it.
class TMSOPictures : public TEscherGroup {};

// Type by file extension: WMF 3, EMF 2, PICT 4, JPG/JPEG 5, PNG 6, BMP 7;
// raises "Unknown picture type " + extension otherwise.
uint8_t PictureTypeFromExtension(const std::string& fileName);
// Upper case for name comparisons: ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic letters.
std::string MSOUpperCase(const std::string& text);
// Skips count bytes through the stream (CONTINUE mode as set).
void MSOSkip(TXLSStream& stream, uint64_t count, const char* what);
