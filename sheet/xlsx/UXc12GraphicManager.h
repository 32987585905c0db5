// The pictures of a workbook, each kept once: its bytes, type, part name, the
// relationship pairs (sheet Id, image Id) by which drawings refer to it, its
// size in pixels and its use count. The xlsx reader fills the list from each
// sheet's drawing; pictures are found by part name and file name through flat
// open-addressing indexes of item positions (an .xls workbook adds one picture
// per shape, so ten thousand of them must not cost ten thousand map nodes),
// and by relationship pair through a hash map.
#pragma once

#include "sheet/model/Xc12Interfaces5.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TXpgStream;
class TXLSErrorManager;
class TOPC_XLSX;
class TXPGChartDocBase;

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

// Positions of items under a 32-bit hash of their key, open addressing with
// linear probing; the caller compares the keys of the candidates it is given.
class TXc12ImageIndex {
public:
    // The position of the first item under `hash` that `same` accepts, or -1.
    template <typename Same> int32_t Find(uint32_t hash, Same&& same) const
    {
        if (FSlots.empty())
            return -1;
        const size_t mask = FSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint64_t slot = FSlots[i];
            if (slot == 0)
                return -1;
            if (uint32_t(slot >> 32) == hash && same(int32_t(uint32_t(slot) - 1)))
                return int32_t(uint32_t(slot) - 1);
        }
    }
    void Insert(uint32_t hash, int32_t position);
    // Starts loading the slot that a search or an insertion under `hash`
    // begins with (for writing), so that a caller working through many items
    // overlaps that cache miss with its work on the items before.
    void Prefetch(uint32_t hash) const
    {
        if (!FSlots.empty())
            __builtin_prefetch(&FSlots[hash & (FSlots.size() - 1)], 1);
    }
    // Room for `count` items in all, so that inserting them rebuilds nothing.
    void Reserve(size_t count);
    void Clear()
    {
        FSlots.clear();
        FCount = 0;
    }

private:
    void Place(uint64_t slot);
    void Rebuild(size_t size);
    std::vector<uint64_t> FSlots; // hash << 32 | position + 1; 0 is free
    size_t FCount = 0;
};

class TXc12GraphicImages {
public:
    explicit TXc12GraphicImages(TXLSErrorManager* errors) : FErrors(errors) {}
    TXc12GraphicImages(const TXc12GraphicImages&) = delete;
    TXc12GraphicImages& operator=(const TXc12GraphicImages&) = delete;
    ~TXc12GraphicImages();
    // An image part of the package. A part already in the list counts one use
    // more and becomes findable under this (owner, image) pair too.
    TXc12GraphicImage* AddFromPackage(TXpgStream& stream, const std::string& extension, const std::string& imageId,
                                      const std::string& ownerId, const std::string& partName);
    // A picture file: typed by its extension (warning 3006 and none when
    // unknown), measured (warning 3008 and none when that fails), named
    // "Image%d.%s"; the same file name (any case) is reused.
    TXc12GraphicImage* AddPicture(TXpgStream& stream, const std::string& fileName);
    // The same for a picture file's bytes that the caller hands over (kept
    // as they are, without a copy).
    TXc12GraphicImage* AddPicture(std::string bytes, const std::string& fileName);
    // What adding a picture file computes from its name before it touches
    // the list: its type, the key of its name in the file name index, and
    // the part name it takes when `ahead` pictures are added before it and
    // no name is skipped. A reader adding thousands of pictures computes them
    // a few pictures ahead, starts loading the index slots they lead to
    // (Prefetch) and hands them to AddPicture with the same file name: in a
    // large list every picture would otherwise wait for two cache misses.
    struct TPictureKeys {
        uint8_t Type = xgitUnknown;
        uint32_t FileHash = 0;
        int64_t PartNumber = 0; // "Image<PartNumber>.<ext>"
        uint32_t PartHash = 0;
        uint8_t PartLength = 0;
        char Part[39] = {}; // the part name's PartLength bytes
    };
    TPictureKeys PictureKeys(std::string_view fileName, int32_t ahead) const;
    void Prefetch(const TPictureKeys& keys) const;
    // AddPicture(bytes, fileName) with the keys PictureKeys gave for fileName
    // (computed at any time before: keys that no longer fit are not used).
    TXc12GraphicImage* AddPicture(std::string bytes, const std::string& fileName, const TPictureKeys& keys);
    TXc12GraphicImage* FindByRelation(const std::string& ownerId, const std::string& imageId) const;
    TXc12GraphicImage* FindByPartName(std::string_view name) const;
    TXc12GraphicImage* FindByFileName(const std::string& name) const;
    TXc12GraphicImage* GetItems(int32_t index) const { return FItems.at(size_t(index)); }
    int32_t Count() const { return int32_t(FItems.size()); }
    // Room for `count` images in all (a reader adding many pictures at once).
    void Reserve(int32_t count);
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
    // A new item at the end of the list, indexed under its part name (whose
    // hash is partHash).
    TXc12GraphicImage* NewItem(std::string_view partName, uint32_t partHash);
    TXc12GraphicImage* FindByFileName(std::string_view name, uint32_t hash) const;
    // A file name met again: its item, measured now if it was not yet.
    TXc12GraphicImage* Reused(TXc12GraphicImage* old);
    // Either AddPicture: the bytes are taken only for a picture not listed yet.
    TXc12GraphicImage* AddPictureBytes(const std::string& fileName, const TPictureKeys& keys,
                                       const std::function<std::string()>& bytes);
    // The item for bytes read from a picture file of a known type whose
    // name is not in the list yet; nullptr (warning 3008) when they do not
    // measure.
    TXc12GraphicImage* AddMeasured(std::string bytes, const std::string& fileName, const TPictureKeys& keys);

    TXLSErrorManager* FErrors;
    // Items live in blocks of kBlock that the list owns, so their addresses
    // stay put; FItems holds them in order.
    static constexpr size_t kBlock = 64;
    std::vector<std::unique_ptr<TXc12GraphicImage[]>> FBlocks;
    std::vector<TXc12GraphicImage*> FItems;
    TXc12ImageIndex FByPart;
    TXc12ImageIndex FByFile; // file name in any case, first kept
    // The largest n of a part name "Image<n>.<ext>" in the list: a picture
    // numbered above it takes its name without a search.
    int64_t FMaxImageNumber = 0;
    std::unordered_map<std::string, TXc12GraphicImage*> FByRelation; // owner Id + '\n' + image Id
};

class TXc12GraphicManager : public TXc12GraphicManagerIntf {
public:
    explicit TXc12GraphicManager(TXLSErrorManager* errors) : FImages(errors) {}
    void Clear() override
    {
        FImages.Clear();
        Package = nullptr;
        Charts.clear();
    }
    TXc12GraphicImages& Images() { return FImages; }
    // The package being read, for the drawing reader (not owned); set by the
    // xlsx reader while it reads drawings and cleared when the load ends.
    TOPC_XLSX* Package = nullptr;
    // The chart parts read so far in this load, by part name: every graphic
    // frame that names a part shares its one document, so that a part named by
    // thousands of frames is read once. A part that could not be read is here
    // with no document. Emptied when the load ends (the frames keep theirs).
    std::map<std::string, std::shared_ptr<TXPGChartDocBase>> Charts;

private:
    TXc12GraphicImages FImages;
};
