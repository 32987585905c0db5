// The pictures of a workbook, each kept once: its bytes, type, part name, the
// relationship pairs (sheet Id, image Id) by which drawings refer to it, its
// size in pixels and its use count. The xlsx reader fills the list from each
// sheet's drawing; pictures are found by part name and by relationship pair
// through hash maps.
#pragma once

#include "sheet/model/Xc12Interfaces5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TXpgStream;
class TXLSErrorManager;
class TOPC_XLSX;

// Bitmaps come from .xls picture stores (a DIB with its file header).
enum TXc12GraphicImageType : uint8_t { xgitJPEG = 0, xgitPNG = 1, xgitEMF = 2, xgitWMF = 3, xgitUnknown = 4, xgitBMP = 5 };

class TXc12GraphicImage {
public:
    std::string OwnerId;  // the Id under which the first sheet refers to its drawing
    std::string ImageId;  // the Id under which that drawing refers to the image
    int32_t UseCount = 1;
    uint8_t ImageType = xgitUnknown;
    std::string Bytes;
    std::string PartName; // as the relationship names it, or "Image%d.%s"
    std::string FileName; // pictures added from a file
    int32_t Width = 0, Height = 0; // pixels, 0 when not measured
};

class TXc12GraphicImages {
public:
    explicit TXc12GraphicImages(TXLSErrorManager* errors) : FErrors(errors) {}
    // An image part of the package. A part already in the list counts one use
    // more and becomes findable under this (owner, image) pair too.
    TXc12GraphicImage* AddFromPackage(TXpgStream& stream, const std::string& extension, const std::string& imageId,
                                      const std::string& ownerId, const std::string& partName);
    // A picture file: typed by its extension (warning 3006 and none when
    // unknown), measured (warning 3008 and none when that fails), named
    // "Image%d.%s"; the same file name (any case) is reused.
    TXc12GraphicImage* AddPicture(TXpgStream& stream, const std::string& fileName);
    TXc12GraphicImage* FindByRelation(const std::string& ownerId, const std::string& imageId) const;
    TXc12GraphicImage* FindByPartName(const std::string& name) const;
    TXc12GraphicImage* FindByFileName(const std::string& name) const;
    TXc12GraphicImage* GetItems(int32_t index) const { return FItems.at(size_t(index)).get(); }
    int32_t Count() const { return int32_t(FItems.size()); }
    void Clear();

    // By the text after the last "." (any case): jpg/jpeg, png, emf, wmf, bmp.
    static uint8_t TypeFromName(std::string_view name);
    // "jpeg", "png", "emf", "wmf", "bmp"; raises "Unknown image type" otherwise.
    static std::string Extension(uint8_t type);
    // Width and height in pixels from the picture's header; false when the
    // header does not give them (truncated, malformed, too large, no
    // placeable WMF header). Metafiles are sized at 96 dpi.
    static bool MeasureImage(std::string_view bytes, uint8_t type, int32_t& width, int32_t& height);

private:
    TXLSErrorManager* FErrors;
    std::vector<std::unique_ptr<TXc12GraphicImage>> FItems;
    std::unordered_map<std::string, TXc12GraphicImage*> FByPart;
    std::unordered_map<std::string, TXc12GraphicImage*> FByRelation; // owner Id + '\n' + image Id
    std::unordered_map<std::string, TXc12GraphicImage*> FByFile;     // lower-case file name, first kept
};

class TXc12GraphicManager : public TXc12GraphicManagerIntf {
public:
    explicit TXc12GraphicManager(TXLSErrorManager* errors) : FImages(errors) {}
    void Clear() override
    {
        FImages.Clear();
        Package = nullptr;
    }
    TXc12GraphicImages& Images() { return FImages; }
    // The package being read, for the drawing reader (not owned); set by the
    // xlsx reader while it reads drawings and cleared when the load ends.
    TOPC_XLSX* Package = nullptr;

private:
    TXc12GraphicImages FImages;
};
