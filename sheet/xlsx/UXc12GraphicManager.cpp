#include "sheet/xlsx/UXc12GraphicManager.h"

#include "core/UPrefetch.h"
#include "core/UStringUtil.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/xlsx/UXpgStream.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr int32_t kWarnUnknownImageType = 3006;
constexpr int32_t kWarnImageError = 3008;
// A picture larger than this is not kept (a claim, not a size to allocate).
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 30;

uint32_t Be16(std::string_view b, size_t i) { return uint32_t(uint8_t(b[i])) << 8 | uint8_t(b[i + 1]); }
uint32_t Be32(std::string_view b, size_t i) { return Be16(b, i) << 16 | Be16(b, i + 2); }
uint32_t Le16(std::string_view b, size_t i) { return uint32_t(uint8_t(b[i])) | uint32_t(uint8_t(b[i + 1])) << 8; }
uint32_t Le32(std::string_view b, size_t i) { return Le16(b, i) | Le16(b, i + 2) << 16; }
int32_t LeI32(std::string_view b, size_t i) { return int32_t(Le32(b, i)); }
int32_t LeI16(std::string_view b, size_t i) { return int16_t(uint16_t(Le16(b, i))); }

std::string ReadAll(TXpgStream& stream)
{
    // Read in pieces: the size an entry declares is the file's claim.
    std::string bytes;
    uint64_t declared = 0;
    if (!XpgReadRest(stream, kMaxImageBytes, bytes, declared)) {
        // Say what was found: an entry's size is its claim, and one that
        // claims more than it holds is no large picture.
        if (declared > kMaxImageBytes)
            throw std::runtime_error("The picture's entry declares " + std::to_string(declared) +
                                     " bytes, more than the 1 GiB a picture may have; it is not read");
        throw std::runtime_error("The picture holds more than 1 GiB");
    }
    return bytes;
}

bool MeasureJpeg(std::string_view b, int32_t& w, int32_t& h)
{
    if (b.size() <= 8 || uint8_t(b[0]) != 0xFF || uint8_t(b[1]) != 0xD8)
        return false;
    size_t pos = 2;
    // Every step moves forward by at least one byte, so the walk ends.
    while (pos + 2 <= b.size()) {
        if (uint8_t(b[pos]) != 0xFF)
            return false;
        uint8_t marker = uint8_t(b[pos + 1]);
        if (marker == 0xFF) { // fill byte: the next byte is the marker
            ++pos;
            continue;
        }
        pos += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9))
            continue; // a marker without a segment
        if (marker >= 0xC0 && marker <= 0xC3) {
            // Start of frame: length (2), precision (1), height (2), width (2).
            if (pos + 7 > b.size())
                return false;
            h = int32_t(Be16(b, pos + 3));
            w = int32_t(Be16(b, pos + 5));
            return true;
        }
        if (pos + 2 > b.size())
            return false;
        uint32_t len = Be16(b, pos);
        if (len < 2 || len > b.size() - pos)
            return false; // a segment that cannot be, or ends past the data
        pos += len;
    }
    return false;
}

// A bitmap file: "BM", then its DIB header (core or info) after 14 bytes.
bool MeasureBmp(std::string_view b, int32_t& w, int32_t& h)
{
    const auto* p = reinterpret_cast<const uint8_t*>(b.data());
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M')
        return false;
    const uint32_t header = uint32_t(p[14]) | (uint32_t(p[15]) << 8) | (uint32_t(p[16]) << 16) | (uint32_t(p[17]) << 24);
    int64_t width, height;
    if (header == 12) {
        width = p[18] | (p[19] << 8);
        height = p[20] | (p[21] << 8);
    } else if (header >= 40 && b.size() >= 26) {
        width = int32_t(uint32_t(p[18]) | (uint32_t(p[19]) << 8) | (uint32_t(p[20]) << 16) | (uint32_t(p[21]) << 24));
        height = int32_t(uint32_t(p[22]) | (uint32_t(p[23]) << 8) | (uint32_t(p[24]) << 16) | (uint32_t(p[25]) << 24));
        if (height < 0)
            height = -height; // top-down rows
    } else {
        return false;
    }
    if (width <= 0 || height <= 0 || width > 0x7FFFFF || height > 0x7FFFFF)
        return false;
    w = int32_t(width);
    h = int32_t(height);
    return true;
}

bool MeasurePng(std::string_view b, int32_t& w, int32_t& h)
{
    static const char kSig[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
    if (b.size() < 24 || b.substr(0, 8) != std::string_view(kSig, 8))
        return false;
    uint32_t pw = Be32(b, 16), ph = Be32(b, 20);
    if (pw > uint32_t(std::numeric_limits<int32_t>::max()) || ph > uint32_t(std::numeric_limits<int32_t>::max()))
        return false; // beyond the format's own limit of 2^31 - 1
    w = int32_t(pw);
    h = int32_t(ph);
    return true;
}

int32_t Scale(int64_t extent, double unitsPerInch)
{
    double px = std::round(double(extent < 0 ? -extent : extent) * 96.0 / unitsPerInch);
    return px > double(std::numeric_limits<int32_t>::max()) ? -1 : int32_t(px);
}

// The frame of the header record, in 0.01 mm.
bool MeasureEmf(std::string_view b, int32_t& w, int32_t& h)
{
    if (b.size() < 44 || Le32(b, 0) != 1 || Le32(b, 40) != 0x464D4520)
        return false;
    int64_t fw = int64_t(LeI32(b, 32)) - LeI32(b, 24);
    int64_t fh = int64_t(LeI32(b, 36)) - LeI32(b, 28);
    w = Scale(fw, 2540.0);
    h = Scale(fh, 2540.0);
    return w >= 0 && h >= 0;
}

// The bounding box of the placeable header, in its own units per inch.
bool MeasureWmf(std::string_view b, int32_t& w, int32_t& h)
{
    if (b.size() < 22 || Le32(b, 0) != 0x9AC6CDD7)
        return false;
    uint32_t inch = Le16(b, 14);
    if (inch == 0)
        return false;
    w = Scale(int64_t(LeI16(b, 10)) - LeI16(b, 6), inch);
    h = Scale(int64_t(LeI16(b, 12)) - LeI16(b, 8), inch);
    return w >= 0 && h >= 0;
}

// "jpeg", "png", "emf", "wmf", "bmp"; nullptr for another type.
const char* ExtensionOf(uint8_t type)
{
    switch (type) {
    case xgitJPEG: return "jpeg";
    case xgitPNG: return "png";
    case xgitEMF: return "emf";
    case xgitWMF: return "wmf";
    case xgitBMP: return "bmp";
    default: return nullptr;
    }
}

// "Image<number>.<ext>" in buf (48 bytes).
std::string_view ImagePartName(char* buf, int64_t number, const char* ext)
{
    char* p = std::copy_n("Image", 5, buf);
    p = std::to_chars(p, buf + 26, number).ptr;
    *p++ = '.';
    while (*ext)
        *p++ = *ext++;
    return std::string_view(buf, size_t(p - buf));
}

} // namespace

void TXc12ImageIndex::Place(uint64_t slot)
{
    const size_t mask = FSlots.size() - 1;
    size_t i = uint32_t(slot >> 32) & mask;
    while (FSlots[i] != 0)
        i = (i + 1) & mask;
    FSlots[i] = slot;
}

void TXc12ImageIndex::Rebuild(size_t size)
{
    std::vector<uint64_t> old(size, 0);
    old.swap(FSlots);
    for (uint64_t slot : old)
        if (slot != 0)
            Place(slot);
}

void TXc12ImageIndex::Reserve(size_t count)
{
    size_t size = 64;
    while (size < 2 * (count + 1))
        size *= 2;
    if (size > FSlots.size())
        Rebuild(size);
}

void TXc12ImageIndex::Insert(uint32_t hash, int32_t position)
{
    // At most half full, so probes stay short and a free slot always exists.
    if ((FCount + 1) * 2 > FSlots.size())
        Rebuild(std::max<size_t>(64, FSlots.size() * 2));
    Place(uint64_t(hash) << 32 | (uint64_t(uint32_t(position)) + 1));
    ++FCount;
}

TXc12GraphicImage* TXc12GraphicImages::NewItem(std::string_view partName, uint32_t partHash)
{
    const size_t n = FItems.size();
    if (n % kBlock == 0)
        FBlocks.push_back(std::make_unique<TXc12GraphicImage[]>(kBlock));
    TXc12GraphicImage* img = &FBlocks.back()[n % kBlock];
    img->PartName.assign(partName.data(), partName.size());
    FItems.push_back(img);
    FByPart.Insert(partHash, int32_t(n));
    // "Image" digits "." ...: the number it could clash with.
    const std::string_view part = img->PartName;
    if (part.size() > 6 && part.compare(0, 5, "Image") == 0) {
        size_t i = 5;
        int64_t number = 0;
        while (i < part.size() && part[i] >= '0' && part[i] <= '9' && number < (int64_t(1) << 40))
            number = number * 10 + (part[i++] - '0');
        if (i > 5 && i < part.size() && part[i] == '.' && number > FMaxImageNumber)
            FMaxImageNumber = number;
    }
    return img;
}

uint8_t TXc12GraphicImages::TypeFromName(std::string_view name)
{
    size_t dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
    if (SameText(ext, "jpg") || SameText(ext, "jpeg"))
        return xgitJPEG;
    if (SameText(ext, "png"))
        return xgitPNG;
    if (SameText(ext, "emf"))
        return xgitEMF;
    if (SameText(ext, "wmf"))
        return xgitWMF;
    if (SameText(ext, "bmp"))
        return xgitBMP;
    return xgitUnknown;
}

std::string TXc12GraphicImages::Extension(uint8_t type)
{
    if (const char* ext = ExtensionOf(type))
        return ext;
    throw std::runtime_error("Unknown image type");
}

bool TXc12GraphicImages::MeasureImage(std::string_view bytes, uint8_t type, int32_t& width, int32_t& height)
{
    int32_t w = 0, h = 0;
    bool ok = false;
    switch (type) {
    case xgitJPEG: ok = MeasureJpeg(bytes, w, h); break;
    case xgitPNG: ok = MeasurePng(bytes, w, h); break;
    case xgitEMF: ok = MeasureEmf(bytes, w, h); break;
    case xgitWMF: ok = MeasureWmf(bytes, w, h); break;
    case xgitBMP: ok = MeasureBmp(bytes, w, h); break;
    default: break;
    }
    if (ok) {
        width = w;
        height = h;
    }
    return ok;
}

TXc12GraphicImage* TXc12GraphicImages::AddFromPackage(TXpgStream& stream, const std::string& extension,
                                                      const std::string& imageId, const std::string& ownerId,
                                                      const std::string& partName)
{
    TXc12GraphicImage* img = FindByPartName(partName);
    if (img) {
        ++img->UseCount;
    } else {
        std::string bytes = ReadAll(stream);
        img = NewItem(partName, Fnv1a(partName));
        img->Bytes = std::move(bytes);
        img->OwnerId = ownerId;
        img->ImageId = imageId;
        img->ImageType = TypeFromName(extension);
    }
    FByRelation.emplace(ownerId + '\n' + imageId, img);
    return img;
}

TXc12GraphicImage* TXc12GraphicImages::AddPicture(TXpgStream& stream, const std::string& fileName)
{
    return AddPictureBytes(fileName, PictureKeys(fileName, 0), [&stream] {
        const uint64_t start = stream.Position();
        std::string bytes;
        try {
            bytes = ReadAll(stream);
            stream.Seek(start);
        } catch (const std::exception&) {
            bytes.clear();
        }
        return bytes;
    });
}

TXc12GraphicImage* TXc12GraphicImages::AddPicture(std::string bytes, const std::string& fileName)
{
    return AddPicture(std::move(bytes), fileName, PictureKeys(fileName, 0));
}

TXc12GraphicImage* TXc12GraphicImages::AddPicture(std::string bytes, const std::string& fileName,
                                                   const TPictureKeys& keys)
{
    return AddPictureBytes(fileName, keys, [&bytes] {
        if (bytes.size() > kMaxImageBytes)
            bytes.clear();
        return std::move(bytes);
    });
}

TXc12GraphicImages::TPictureKeys TXc12GraphicImages::PictureKeys(std::string_view fileName, int32_t ahead) const
{
    TPictureKeys keys;
    keys.Type = TypeFromName(fileName);
    keys.FileHash = Fnv1a(fileName, true);
    if (const char* ext = ExtensionOf(keys.Type)) {
        char name[48];
        keys.PartNumber = int64_t(Count()) + 1 + std::max(ahead, 0);
        const std::string_view part = ImagePartName(name, keys.PartNumber, ext);
        keys.PartHash = Fnv1a(part);
        keys.PartLength = uint8_t(part.size());
        std::copy(part.begin(), part.end(), keys.Part);
    }
    return keys;
}

void TXc12GraphicImages::Prefetch(const TPictureKeys& keys) const
{
    FByFile.Prefetch(keys.FileHash);
    if (keys.PartNumber > 0)
        FByPart.Prefetch(keys.PartHash);
}

TXc12GraphicImage* TXc12GraphicImages::AddPictureBytes(const std::string& fileName, const TPictureKeys& keys,
                                                        const std::function<std::string()>& bytes)
{
    // Keys of another name would index the picture where no search finds it.
    assert(keys.Type == TypeFromName(fileName) && keys.FileHash == Fnv1a(fileName, true));
    if (keys.Type == xgitUnknown) {
        if (FErrors)
            FErrors->Warning(fileName, kWarnUnknownImageType);
        return nullptr;
    }
    if (TXc12GraphicImage* old = FindByFileName(fileName, keys.FileHash))
        return Reused(old);
    return AddMeasured(bytes(), fileName, keys);
}

TXc12GraphicImage* TXc12GraphicImages::Reused(TXc12GraphicImage* old)
{
    if (old->Width == 0 && old->Height == 0 && !MeasureImage(old->Bytes, old->ImageType, old->Width, old->Height) &&
        FErrors)
        FErrors->Warning("", kWarnImageError);
    return old;
}

TXc12GraphicImage* TXc12GraphicImages::AddMeasured(std::string bytes, const std::string& fileName,
                                                    const TPictureKeys& keys)
{
    const uint8_t type = keys.Type;
    int32_t w = 0, h = 0;
    if (bytes.empty() || !MeasureImage(bytes, type, w, h)) {
        if (FErrors)
            FErrors->Warning("", kWarnImageError);
        return nullptr;
    }
    // "Image<n>.<ext>" with the first n from the count on that no part bears;
    // only numbers that some part name carries are searched.
    int64_t n = int64_t(Count()) + 1;
    const char* ext = ExtensionOf(type);
    char name[48];
    while (n <= FMaxImageNumber && FindByPartName(ImagePartName(name, n, ext)))
        ++n;
    // The keys' part name is this one when as many pictures were added in
    // between as they were computed for, and none was skipped.
    TXc12GraphicImage* img;
    if (n == keys.PartNumber) {
        img = NewItem(std::string_view(keys.Part, keys.PartLength), keys.PartHash);
    } else {
        const std::string_view partName = ImagePartName(name, n, ext);
        img = NewItem(partName, Fnv1a(partName));
    }
    img->Bytes = std::move(bytes);
    img->ImageType = type;
    img->FileName = fileName;
    img->Width = w;
    img->Height = h;
    FByFile.Insert(keys.FileHash, Count() - 1);
    return img;
}

TXc12GraphicImage* TXc12GraphicImages::FindByRelation(const std::string& ownerId, const std::string& imageId) const
{
    auto it = FByRelation.find(ownerId + '\n' + imageId);
    return it == FByRelation.end() ? nullptr : it->second;
}

TXc12GraphicImage* TXc12GraphicImages::FindByPartName(std::string_view name) const
{
    const int32_t i = FByPart.Find(Fnv1a(name), [&](int32_t p) { return FItems[size_t(p)]->PartName == name; });
    return i < 0 ? nullptr : FItems[size_t(i)];
}

TXc12GraphicImage* TXc12GraphicImages::FindByFileName(const std::string& name) const
{
    return FindByFileName(name, Fnv1a(name, true));
}

TXc12GraphicImage* TXc12GraphicImages::FindByFileName(std::string_view name, uint32_t hash) const
{
    // By an index: an .xls workbook adds thousands of pictures, one name each.
    const int32_t i = FByFile.Find(hash, [&](int32_t p) { return SameText(FItems[size_t(p)]->FileName, name); });
    return i < 0 ? nullptr : FItems[size_t(i)];
}

void TXc12GraphicImages::Reserve(int32_t count)
{
    if (count <= 0)
        return;
    FItems.reserve(size_t(count));
    FByPart.Reserve(size_t(count));
    FByFile.Reserve(size_t(count));
}

TXc12GraphicImages::~TXc12GraphicImages()
{
    Clear();
}

void TXc12GraphicImages::Clear()
{
    // The pictures' bytes go first, in list order: an .xls workbook's
    // thousands of pictures lie far apart in the heap, so the items a few
    // places ahead, then their bytes (beside which the heap keeps what it
    // needs to free them), are loaded while the ones before are freed.
    VisitLoadingAhead(
        FItems.size(), 4, [this](size_t i) { __builtin_prefetch(&FItems[i]->Bytes); },
        [this](size_t i) { __builtin_prefetch(FItems[i]->Bytes.data()); },
        [this](size_t i) { std::string().swap(FItems[i]->Bytes); });
    FItems.clear();
    FBlocks.clear();
    FByPart.Clear();
    FByFile.Clear();
    FByRelation.clear();
    FMaxImageNumber = 0;
}
