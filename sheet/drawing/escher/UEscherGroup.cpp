/*
 * Reads and maintains what the drawings of a workbook share: the picture store, the table of
 * drawing clusters, default shape properties and colour lists. ReadMsoDrawingGroup walks the
 * container and passes its records to readers; ReadBStore turns store entries into pictures, whose
 * bodies ReadBlip fills from inside the entry or from the record after it. Metafile data stays
 * compressed until GetData first needs it, and the identifier of a picture read from a file is
 * likewise computed on demand. Once the group is read, drawings attach to their clusters through
 * RegisterDrawing, while new ones get a cluster and a block of shape ids from AddDrawing.
 */
#include "sheet/drawing/escher/UEscherGroup.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <zlib.h>

#include "platform/UEncoding.h"
#include "sheet/drawing/escher/UMD4Hash.h"

namespace {
// Built byte by byte, so neither the host's byte order nor the alignment of p matters; the caller
// must have checked that the bytes are there.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
// Both writers append the low byte first, the order Le16 and Le32 read.
void Put16(std::string& b, uint16_t v) { b += char(v & 0xFF); b += char(v >> 8); }
void Put32(std::string& b, uint32_t v) { Put16(b, uint16_t(v)); Put16(b, uint16_t(v >> 16)); }

// The most a compressed metafile may inflate to, whatever its header claims.
constexpr uint32_t kMaxInflated = 256u << 20;

// BLIP record instances that carry a second 16-byte identifier (MS-ODRAW:
// the instance of each BLIP kind + 1).
bool HasSecondUid(uint16_t recType, uint16_t instance)
{
    // A wrong answer would shift the fields after the identifier by 16 bytes, so ReadBlip would
    // take its metafile header or tag from the wrong place. Types not listed count as having one
    // identifier.
    switch (recType) {
    case 0xF01A: return instance == 0x3D5;
    case 0xF01B: return instance == 0x217;
    case 0xF01C: return instance == 0x543;
    case 0xF01D: case 0xF02A: return instance == 0x46B || instance == 0x6E3;
    case 0xF01E: return instance == 0x6E1;
    case 0xF01F: return instance == 0x7A9;
    case 0xF029: return instance == 0x6E5;
    default: return false;
    }
}

// Inflates in one zlib stream, enlarging the output until the stream ends, the cap is reached or
// zlib fails. Output cut off at the size the header claims is kept; output cut off by kMaxInflated
// raises.
std::string Inflate(const std::string& in, uint32_t expected)
{
    // The header's size is the file's claim: the buffer grows with what
    // inflates (from a piece in proportion to the input), up to that size.
    const uint32_t cap = std::min(expected, kMaxInflated);
    std::string out;
    // With 1,000 bytes of input and 200,000 expected, the buffer starts at 4 * 1000 + 65536 =
    // 69,536 bytes, then grows to 139,072 and to 200,000. The 64-bit arithmetic keeps the product
    // from wrapping.
    out.resize(size_t(std::min<uint64_t>(cap, 4 * uint64_t(in.size()) + 65536)));
    z_stream z{};
    // Metafile BLIPs hold a zlib stream; a few writers store raw DEFLATE.
    const bool zlibHeader = in.size() >= 2 && (uint8_t(in[0]) & 0x0F) == 8 &&
                            ((uint8_t(in[0]) << 8) | uint8_t(in[1])) % 31 == 0;
    // 15 makes zlib expect its own header and trailer, -15 raw DEFLATE. A stream starting 78 9C
    // passes the test above: the low half of 0x78 is 8, and 0x789C = 30876 = 31 * 996.
    if (inflateInit2(&z, zlibHeader ? 15 : -15) != Z_OK)
        throw std::runtime_error("Can not start inflating a metafile picture");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    size_t produced = 0;
    int rc = Z_OK;
    for (;;) {
        // Set again on each pass because resize may have moved the buffer; produced says where the
        // output goes on.
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = uInt(out.size() - produced);
        rc = inflate(&z, Z_FINISH);
        produced = out.size() - z.avail_out;
        // Z_BUF_ERROR with a full buffer means more room is needed. With room left over it means
        // the input ran out, and a larger buffer would not help.
        if (rc != Z_BUF_ERROR || z.avail_out != 0 || out.size() >= cap)
            break;
        out.resize(size_t(std::min<uint64_t>(cap, 2 * uint64_t(out.size()))));
    }
    // Comes before the checks that raise, so zlib's state is released on those paths too.
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
        if (rc == Z_BUF_ERROR && z.avail_out == 0 && expected > kMaxInflated)
            throw std::runtime_error("A metafile picture inflates past " + std::to_string(kMaxInflated) + " bytes");
        if (rc != Z_BUF_ERROR || z.avail_out != 0 || produced == 0)
            throw std::runtime_error("A compressed metafile picture does not inflate (zlib error " + std::to_string(rc) + ")");
        // More data than the header claims: the claimed size is kept.
    }
    out.resize(produced);
    return out;
}
} // namespace

void MSOSkip(TXLSStream& stream, uint64_t count, const char* what)
{
    // Reads through a fixed buffer, so a large count costs no memory: 10,000 bytes go as 4096,
    // 4096 and 1808. A count of 0 reads nothing.
    uint8_t scratch[4096];
    while (count > 0) {
        const size_t n = size_t(std::min<uint64_t>(count, sizeof scratch));
        MSOReadExact(stream, scratch, n, what);
        count -= n;
    }
}

std::string MSOUpperCase(const std::string& text)
{
    // Decodes UTF-8 one code point at a time and maps by range, covering ASCII, Latin-1, Latin
    // Extended-A, basic Greek and Cyrillic. Other letters stay as they are, so names differing
    // only in the case of such letters compare as different.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = uint8_t(text[i]);
        // The top bits of the lead byte give the sequence length. A stray continuation byte gets
        // length 1 and is caught below, as is a sequence cut off by the end of the text.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + n > text.size())
            n = 1;
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. C3 A9 gives (3 << 6) | 0x29 = 0xE9, which is written back as 0xC9.
        char32_t cp = n == 1 ? c : char32_t(c & (0x7F >> n));
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            const auto t = uint8_t(text[i + k]);
            ok = ok && (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Moves on by one byte, not n, so that a valid character right after a broken lead byte is
        // still decoded.
        if (!ok || (n == 1 && c >= 0x80)) {
            out += text[i]; // not UTF-8: kept as it stands
            ++i;
            continue;
        }
        // The exclusions are code points inside a range without a capital at that distance, such
        // as the division sign 0xF7 and final sigma 0x3C2. In 0x100 to 0x17F capitals and small
        // letters alternate: small letters are mostly odd (0x101 to 0x100) but even in 0x139 to
        // 0x148 and from 0x179 on (0x17E to 0x17D).
        if (cp >= 'a' && cp <= 'z')
            cp -= 32;
        else if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) || (cp >= 0x3B1 && cp <= 0x3CB && cp != 0x3C2) ||
                 (cp >= 0x430 && cp <= 0x44F))
            cp -= 32;
        else if (cp == 0xFF)
            cp = 0x178;
        else if (cp >= 0x450 && cp <= 0x45F)
            cp -= 80;
        else if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 &&
                 cp != 0x17F && ((cp >= 0x139 && cp <= 0x148) || cp >= 0x179 ? (cp & 1) == 0 : (cp & 1) == 1))
            cp -= 1;
        AppendUtf8(out, cp);
        i += n;
    }
    return out;
}

uint8_t PictureTypeFromExtension(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    const size_t slash = fileName.find_last_of("/\\");
    // A dot before the last slash belongs to a folder name, so "a.b/pic" has no extension and ends
    // in the exception below.
    std::string ext = dot == std::string::npos || (slash != std::string::npos && slash > dot)
                          ? std::string()
                          : MSOUpperCase(fileName.substr(dot + 1));
    if (ext == "WMF") return msoblipWMF;
    if (ext == "EMF") return msoblipEMF;
    if (ext == "PICT") return msoblipPICT;
    if (ext == "JPG" || ext == "JPEG") return msoblipJPEG;
    if (ext == "PNG") return msoblipPNG;
    if (ext == "BMP") return msoblipDIB;
    throw std::runtime_error("Unknown picture type " + ext);
}

// ---------------------------------------------------------------- TMSOPicture

bool TMSOPicture::ReadBse(TXLSStream& stream, const TMSOHeader& header, uint64_t remaining)
{
    // Consumes exactly header.Length bytes whenever it returns, since ReadBStore subtracts that
    // much. True means the picture is complete and stays; false means the entry is dropped, unless
    // FAwaitsBlip is set.
    if (header.RecType != MSO_FBSE)
        throw std::runtime_error("Expected record missing: BSE");
    // The minimum of 36 also keeps the subtraction below from wrapping.
    if (header.Length < 36 || header.Length > remaining || header.Length > MSOStreamLeft(stream))
        throw std::runtime_error("BSE record of " + std::to_string(header.Length) + " bytes does not fit its store");
    uint8_t fbse[36];
    MSOReadExact(stream, fbse, 36, "a BSE record");
    uint64_t left = header.Length - 36u;
    const uint8_t cbName = fbse[33];
    Type = fbse[0];
    RefCount = Le32(fbse + 24);
    const uint32_t size = Le32(fbse + 20);
    if (cbName) {
        // cbName counts the bytes of a UTF-16 name (with its terminator).
        if (cbName > left)
            throw std::runtime_error("BSE name of " + std::to_string(cbName) + " bytes runs past its record");
        std::string raw(cbName, '\0');
        MSOReadExact(stream, raw.data(), cbName, "a BSE name");
        left -= cbName;
        Name = Utf16ToUtf8(raw, false);
        while (!Name.empty() && Name.back() == '\0')
            Name.pop_back();
    }
    FAwaitsBlip = false;
    // The count is tested as signed, so values from 0x80000000 up are treated as unused, like 0.
    // Fewer than 8 bytes can not hold a BLIP header.
    if (int32_t(RefCount) <= 0 || left < 8) {
        MSOSkip(stream, left, "a BSE record");
        // Some writers store the BLIP after its BSE, as the store's next
        // record, rather than inside it: the store hands that BLIP over.
        FAwaitsBlip = int32_t(RefCount) > 0 && Type != 0 && left == 0;
        return false;
    }
    const TMSOHeader blip = MSOReadHeader(stream);
    left -= 8;
    if (blip.RecType < MSO_BLIPFIRST || blip.RecType > MSO_BLIPLAST)
        throw std::runtime_error("Expected record missing: BLIP");
    // The BLIP may be shorter than the rest of the entry; the bytes after it are skipped below to
    // reach the next entry.
    if (blip.Length > left)
        throw std::runtime_error("Blip size in BSE don't match actually blip");
    (void)size;
    ReadBlip(stream, blip);
    MSOSkip(stream, left - blip.Length, "a BSE record");
    return Type != 0;
}

bool TMSOPicture::ReadBlip(TXLSStream& stream, const TMSOHeader& blip)
{
    // Serves both a BLIP inside its entry and one stored after it, and consumes blip.Length bytes
    // when it succeeds.
    if (blip.RecType < MSO_BLIPFIRST || blip.RecType > MSO_BLIPLAST)
        throw std::runtime_error("Expected record missing: BLIP");
    // Checked before FData is sized, so a false length raises instead of reserving memory for
    // bytes the stream does not have.
    if (blip.Length > MSOStreamLeft(stream))
        throw std::runtime_error("BLIP record of " + std::to_string(blip.Length) + " bytes runs past the stream");
    FAwaitsBlip = false;
    BlipInstance = blip.Instance;
    uint64_t blipLeft = blip.Length;
    // Counts down what is left of the record, so no field can be read out of the record that
    // follows.
    auto take = [&](void* dst, size_t n, const char* what) {
        if (n > blipLeft)
            throw std::runtime_error(std::string("BLIP record too short for ") + what);
        MSOReadExact(stream, dst, n, what);
        blipLeft -= n;
    };
    take(Uid.data(), 16, "its identifier");
    // The second identifier is read just to step over it.
    if (HasSecondUid(blip.RecType, blip.Instance)) {
        uint8_t second[16];
        take(second, 16, "its second identifier");
    }
    if (blip.RecType >= 0xF01A && blip.RecType <= 0xF01C) {
        uint8_t mh[34];
        take(mh, 34, "its metafile header");
        // The metafile header gives the inflated size at offset 0, the stored size at 28 and the
        // compression flag at 32, where 0 means compressed. The stored bytes are kept as they are;
        // the inflated size goes to Inflate later as its limit.
        const uint32_t cbSize = Le32(mh);
        const uint32_t cbSave = Le32(mh + 28);
        if (cbSave > blipLeft)
            throw std::runtime_error("Metafile of " + std::to_string(cbSave) + " bytes runs past its BLIP record (" +
                                     std::to_string(blipLeft) + " bytes)");
        FData.assign(size_t(cbSave), '\0');
        take(FData.data(), cbSave, "the metafile");
        FCompressed = mh[32] == 0;
        FExpectedSize = cbSize;
    } else {
        // Other pictures have one tag byte, and the rest of the record is the picture.
        uint8_t tag;
        take(&tag, 1, "its tag");
        FData.assign(size_t(blipLeft), '\0');
        take(FData.data(), size_t(blipLeft), "the picture");
    }
    MSOSkip(stream, blipLeft, "a BLIP record");
    return Type != 0;
}

const std::string& TMSOPicture::GetData() const
{
    // Replaces the stored bytes with the inflated ones on the first call, though the method is
    // const. If Inflate raises, data and flag are unchanged and the next call tries again.
    if (FCompressed) {
        FData = Inflate(FData, FExpectedSize);
        FCompressed = false;
    }
    return FData;
}

std::string TMSOPicture::SaveToStream() const
{
    // A DIB is held without its 14-byte file header, which is rebuilt here; other types are
    // returned as held, so a WMF loaded with a placeable header comes back without it.
    const std::string& data = GetData();
    if (Type != msoblipDIB)
        return data;
    // The pixels follow the DIB header and its colour table.
    uint32_t offset = 14 + 40;
    if (data.size() >= 4) {
        const auto* d = reinterpret_cast<const uint8_t*>(data.data());
        const uint32_t headerSize = Le32(d);
        uint32_t colors = 0;
        // The 12-byte header has 3-byte colour entries: at 8 bits per pixel the pixels start at 14
        // + 12 + 3 * 256 = 794.
        if (headerSize == 12 && data.size() >= 12) {
            const uint16_t bits = Le16(d + 10);
            colors = bits <= 8 ? 1u << bits : 0;
            offset = 14 + 12 + 3 * colors;
        } else if (headerSize >= 40 && data.size() >= 40) {
            const uint16_t bits = Le16(d + 14);
            const uint32_t compression = Le32(d + 16);
            const uint32_t used = Le32(d + 32);
            // A used count of 0 means a full table for depths up to 8 bits. A 40-byte header at 8
            // bits, uncompressed, gives 14 + 40 + 4 * 256 = 1078.
            colors = used ? used : (bits <= 8 ? 1u << bits : 0);
            // Colour masks stand after the header only when it has 40 bytes; larger headers
            // contain them.
            uint32_t masks = (headerSize == 40 && (compression == 3 || compression == 6)) ? (compression == 3 ? 12 : 16) : 0;
            // Summed in 64 bits because the used count comes from the file and could wrap 32; the
            // result is then held to the end of the file.
            const uint64_t o = 14ull + headerSize + masks + 4ull * colors;
            offset = o > data.size() + 14 ? uint32_t(data.size() + 14) : uint32_t(o);
        }
    }
    std::string out = "BM";
    Put32(out, uint32_t(data.size() + 14));
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, offset);
    out += data;
    return out;
}

void TMSOPicture::LoadFromStream(const std::string& bytes, const std::string& name, uint8_t type)
{
    // The size limit goes by the last four bytes of the name, in either letter case, while the
    // header to cut goes by type. The check precedes the assignments, so a refused bitmap leaves
    // the picture as it was.
    const std::string ext = name.size() >= 4 ? MSOUpperCase(name.substr(name.size() - 4)) : std::string();
    if (ext == ".BMP" && bytes.size() > 32767)
        throw std::runtime_error("Bitmap (BMP) pictures can be max 32767 bytes in size");
    size_t skip = 0;
    if (type == msoblipWMF) {
        // Only a placeable metafile carries the 22-byte header.
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
        if (bytes.size() >= 22 && Le32(b) == 0x9AC6CDD7u)
            skip = 22;
    } else if (type == msoblipDIB) {
        // Drops the file header that SaveToStream puts back.
        skip = 14;
    }
    Name = name;
    Type = type;
    RefCount = 0;
    // Input no longer than the header to cut gives empty data.
    FData = bytes.size() > skip ? bytes.substr(skip) : std::string();
    FCompressed = false;
    FExpectedSize = 0;
    FHaveIdentifier = false;
    // Must follow the assignment of FData and FCompressed, as the digest is taken over what
    // GetData returns.
    ComputeIdentifier();
}

void TMSOPicture::LoadFromFile(const std::string& fileName)
{
    // Names are compared as whole paths without regard to case. The picture itself is left out of
    // the search, so it can be loaded again under its own name; without a group there is no
    // search.
    const std::string key = MSOUpperCase(fileName);
    if (FGroup)
        for (int32_t i = 0; i < FGroup->Count(); ++i)
            if (FGroup->GetMSOPicture(i) != this && MSOUpperCase(FGroup->GetMSOPicture(i)->Name) == key)
                throw std::runtime_error("A picture with this name already exists.");
    const uint8_t type = PictureTypeFromExtension(fileName);
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw std::runtime_error("Can not open " + fileName + " for reading");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("Can not read " + fileName);
    LoadFromStream(bytes, fileName, type);
}

void TMSOPicture::ComputeIdentifier() const
{
    // The MD4 digest covers the inflated data, so a metafile gets the same identifier whether it
    // was stored compressed or not. It is separate from the Uid read from the file.
    const std::string& d = GetData();
    FIdentifier = TMD4Hash::Digest(d.data(), d.size());
    FHaveIdentifier = true;
}

const std::array<uint8_t, 16>& TMSOPicture::GetIdentifier() const
{
    if (!FHaveIdentifier)
        ComputeIdentifier();
    return FIdentifier;
}

// ---------------------------------------------------------------- TDGG

void TDGG::ReadDgg(TXLSStream& stream, uint32_t length)
{
    // Consumes exactly length bytes, whatever number of entries the record claims.
    if (length < 16)
        throw std::runtime_error("FDGG record of " + std::to_string(length) + " bytes is too short");
    uint8_t head[16];
    MSOReadExact(stream, head, 16, "the FDGG record");
    SpIdMax = Le32(head);
    const uint32_t cidcl = Le32(head + 4);
    CspSaved = Le32(head + 8);
    CdgSaved = Le32(head + 12);
    // cidcl counts one more than the entries; the record's length bounds them.
    const uint64_t fit = (length - 16u) / 8u;
    // With a length of 40 and cidcl 3, three entries would fit but two are read, and the last 8
    // bytes are skipped. A cidcl of 0 gives none instead of wrapping.
    const uint64_t n = std::min<uint64_t>(cidcl > 0 ? cidcl - 1u : 0u, fit);
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t e[8];
        MSOReadExact(stream, e, 8, "a drawing cluster");
        TDGGData& d = AddEntry();
        d.DgId = Le32(e);
        d.CspIdCur = Le32(e + 4);
    }
    MSOSkip(stream, (length - 16u) - 8u * n, "the FDGG record");
}

TDGGData& TDGG::AddEntry()
{
    // Entries are allocated one by one, so the returned reference stays valid while the list
    // grows.
    FItems.push_back(std::make_unique<TDGGData>());
    return *FItems.back();
}

// ---------------------------------------------------------------- TEscherGroup

TMSOPicture* TEscherGroup::AddPicture()
{
    FItems.push_back(std::make_unique<TMSOPicture>(this));
    // The Id starts as the new number of pictures, 1 for the first; ReadBStore replaces it for the
    // entries it keeps. The store owns the picture, and the pointer stays valid until it is
    // removed.
    FItems.back()->Id = int32_t(FItems.size());
    return FItems.back().get();
}

void TEscherGroup::RemovePicture(const TMSOPicture* picture)
{
    // Finds the picture by address and destroys it; an unknown pointer changes nothing. Later
    // pictures move down one position but keep their Id.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == picture) {
            FItems.erase(FItems.begin() + long(i));
            return;
        }
}

void TEscherGroup::GetPictureIds(std::vector<int32_t>& ids) const
{
    // Appends in store order without clearing, so with an empty list passed in, ids[k] belongs to
    // the picture at position k.
    for (const auto& p : FItems)
        ids.push_back(p->Id);
}

void TEscherGroup::ReadMsoDrawingGroup(TXLSStream& stream)
{
    const TMSOHeader h = MSOReadHeader(stream);
    if (h.RecType != MSO_DGGCONTAINER)
        throw std::runtime_error("Expected record missing: DGGContainer");
    // Holds the container bytes still to read; the cases must subtract just what they consume, or
    // the next header is read from the wrong place.
    int64_t remaining = h.Length;
    while (remaining > 0) {
        if (remaining < 8)
            throw std::runtime_error("MSOHeader split in MSODRAWINGGROUP");
        const TMSOHeader r = MSOReadHeader(stream);
        remaining -= 8;
        // Containers pass here because an unknown one is entered, not skipped; the picture store
        // has its own check.
        if (r.Version != 15 && int64_t(r.Length) > remaining)
            throw std::runtime_error("Record " + std::to_string(r.RecType) + " of " + std::to_string(r.Length) +
                                     " bytes runs past MSODRAWINGGROUP");
        switch (r.RecType) {
        case MSO_BSTORECONTAINER:
            if (int64_t(r.Length) > remaining)
                throw std::runtime_error("The picture store runs past MSODRAWINGGROUP");
            ReadBStore(stream, r.Length);
            remaining -= r.Length;
            break;
        case MSO_FDGG:
            FClusters.ReadDgg(stream, r.Length);
            remaining -= r.Length;
            // Rounds down to a block of 1024: 3074 gives 3072, so the next new drawing starts at
            // 4096, past the ids in use.
            FNextClusterBase = FClusters.SpIdMax & ~1023u;
            break;
        case MSO_FOPT:
            FDefaults.ReadTable(stream, r.Length, r.Instance);
            remaining -= r.Length;
            break;
        case MSO_COLORMRU:
        case MSO_SPLITMENUCOLORS: {
            std::vector<uint32_t>& into = r.RecType == MSO_COLORMRU ? ColorMRU : SplitMenuColors;
            // A repeated record replaces the earlier list. The number read is the smaller of the
            // claimed count and what the body holds: 8 claimed in 18 bytes reads 4 and skips 2.
            into.clear();
            const uint32_t n = std::min<uint32_t>(r.Instance, r.Length / 4);
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t c[4];
                MSOReadExact(stream, c, 4, "a colour list");
                into.push_back(Le32(c));
            }
            MSOSkip(stream, r.Length - 4u * n, "a colour list");
            remaining -= r.Length;
            break;
        }
        default: {
            // CLSID and unknown records are kept as they stand, of any size
            // the group holds.
            if (r.Version == 15) {
                // Keeps just the header and leaves remaining alone, so the container's children
                // are read by this same loop.
                FOther.AddRecord(r, nullptr);
                break;
            }
            // Checked before the body is allocated, since the length comes from the file.
            if (r.Length > MSOStreamLeft(stream))
                throw std::runtime_error("A drawing group record runs past the end of the stream");
            std::vector<uint8_t> body(r.Length);
            MSOReadExact(stream, body.data(), r.Length, "a drawing group record");
            FOther.AddRecord(r, body.data());
            remaining -= r.Length;
            break;
        }
        }
    }
    // Reached when a record marked as a container, and so exempt from the check above, is handled
    // by a case that subtracts its length.
    if (remaining < 0)
        throw std::runtime_error("Error while reading MSODRAWINGGROUP. Length < 0");
}

void TEscherGroup::ReadBStore(TXLSStream& stream, uint32_t length)
{
    uint64_t left = length;
    // Counts the entries read, dropped ones included, because picture references name positions in
    // the file. If the middle one of three is empty, the two kept have Ids 0 and 2 but stand at
    // store positions 0 and 1.
    int32_t next = 0;
    // The last entry, kept in the store while the BLIP stored after it is
    // awaited; it goes when the next record is not a BLIP, or the store
    // fails to read.
    TMSOPicture* awaiting = nullptr;
    auto dropAwaiting = [&] {
        if (awaiting)
            RemovePicture(awaiting);
        awaiting = nullptr;
    };
    try {
        while (left > 0) {
            if (left < 8)
                throw std::runtime_error("MSOHeader split in the picture store");
            const TMSOHeader h = MSOReadHeader(stream);
            left -= 8;
            if (h.Length > left)
                throw std::runtime_error("A picture store entry of " + std::to_string(h.Length) + " bytes runs past its store");
            if (h.RecType >= MSO_BLIPFIRST && h.RecType <= MSO_BLIPLAST) {
                if (awaiting) {
                    awaiting->ReadBlip(stream, h);
                    awaiting = nullptr; // kept
                } else {
                    // A BLIP of no entry (one whose BSE is empty or unused).
                    MSOSkip(stream, h.Length, "a BLIP record");
                }
                left -= h.Length;
                continue;
            }
            // A record that is not a BLIP ends the wait, since a body must directly follow its
            // entry.
            dropAwaiting();
            TMSOPicture* p = AddPicture();
            bool kept = false;
            try {
                kept = p->ReadBse(stream, h, left + 0);
            } catch (...) {
                // The half-read picture is the last item, so this removes just that one; pictures
                // completed earlier stay in the store.
                FItems.pop_back();
                throw;
            }
            left -= h.Length;
            if (kept) {
                p->Id = next;
            } else if (p->AwaitsBlip()) {
                p->Id = next;
                awaiting = p;
            } else {
                FItems.pop_back();
            }
            ++next;
        }
    } catch (...) {
        dropAwaiting();
        throw;
    }
    // The store may end while an entry still waits; without a body it is not kept.
    dropAwaiting();
}

void TEscherGroup::RegisterDrawing(TEscherDrawing* drawing, uint32_t dgId, uint32_t shapeCount)
{
    // Attaches a drawing to the entry that already carries its id, keeping the entry's shape id
    // counter; shapeCount is used just when the table lacks the id and an entry is added.
    for (int32_t i = 0; i < FClusters.Count(); ++i) {
        TDGGData& d = FClusters.GetItems(i);
        if (d.DgId == dgId) {
            d.Drawing = drawing;
            d.New = false;
            return;
        }
    }
    TDGGData& d = FClusters.AddEntry();
    d.DgId = dgId;
    d.CspIdCur = shapeCount;
    d.Drawing = drawing;
    // Raises the saved count to the number of entries but does not lower a larger one.
    if (FClusters.CdgSaved < uint32_t(FClusters.Count()))
        FClusters.CdgSaved = uint32_t(FClusters.Count());
}

void TEscherGroup::AddDrawing(TEscherDrawing* drawing, uint32_t& dgId, uint32_t& firstShapeId)
{
    // The first cluster of an empty table replaces the default properties and menu colours;
    // drawings added later leave them alone.
    if (FClusters.Count() == 0) {
        FDefaults.Clear();
        FDefaults.AddValue(0x00BF, 0x00080008, false);
        FDefaults.AddValue(0x0181, 0x08000041, false);
        FDefaults.AddValue(0x01C0, 0x08000040, false);
        FDefaults.FixCount();
        SplitMenuColors = {0x0800000D, 0x0800000C, 0x08000017, 0x100000F7};
        FClusters.CspSaved = 1;
    }
    // The next drawing id; past the ids in use when a drawing was removed.
    uint32_t id = uint32_t(FClusters.Count()) + 1;
    // Scans again after a change because the raised id may match an entry already passed. With ids
    // 1 and 3 in use the search starts at 3, moves to 4 and needs a second pass to confirm it.
    for (bool taken = true; taken;) {
        taken = false;
        for (int32_t i = 0; i < FClusters.Count(); ++i)
            if (FClusters.GetItems(i).DgId == id) {
                ++id;
                taken = true;
            }
    }
    TDGGData& d = FClusters.AddEntry();
    d.New = true;
    d.DgId = id;
    d.Drawing = drawing;
    dgId = d.DgId;
    firstShapeId = NextClusterBase();
    ++FClusters.CdgSaved;
}

void TEscherGroup::MarkDrawingChanged(uint32_t dgId)
{
    // The drawing must have been registered or added before; an unknown id raises.
    for (int32_t i = 0; i < FClusters.Count(); ++i)
        if (FClusters.GetItems(i).DgId == dgId) {
            FClusters.GetItems(i).New = true;
            return;
        }
    throw std::runtime_error("Can not update FIDCL for DgId #" + std::to_string(dgId));
}

void TEscherGroup::RemoveDrawing(uint32_t dgId)
{
    // An empty table is accepted silently, so a drawing can be removed after Clear; in a table
    // with entries an unknown id raises. The block base is not lowered, so the removed drawing's
    // shape ids are not handed out again.
    if (FClusters.Count() == 0)
        return;
    for (int32_t i = 0; i < FClusters.Count(); ++i)
        if (FClusters.GetItems(i).DgId == dgId) {
            FClusters.Delete(i);
            if (FClusters.CdgSaved > 0)
                --FClusters.CdgSaved;
            return;
        }
    throw std::runtime_error("Can not delete FIDCL for DgId #" + std::to_string(dgId));
}

uint32_t TEscherGroup::NextClusterBase()
{
    // Steps first, so the field holds the base of the last block given out; from 0 the first block
    // starts at 1024.
    FNextClusterBase += 1024;
    return FNextClusterBase;
}

void TEscherGroup::Clear()
{
    // Destroys the pictures, which ends the pointers AddPicture gave out, and restarts shape ids
    // at the first block.
    FClusters.Clear();
    FDefaults.Clear();
    SplitMenuColors.clear();
    ColorMRU.clear();
    FOther.Clear();
    FItems.clear();
    FNextClusterBase = 0;
}
