/*
 * Reads a compound file, which is a small file system of storages and streams packed into one
 * file, from disk or from memory. Each way of opening ends in OpenShared, which keeps the bytes
 * alive and runs Parse: the header gives the FAT, the FAT gives the directory, and the directory
 * links give the tree, so these steps can't change places. Lookups then return entry indices, and
 * stream reads follow a chain of sector ids through the FAT or, for small streams, the mini FAT.
 * The mini FAT is loaded by the first small read, so even const reads can change the object.
 * Damage is reported by an exception from Fail.
 */
#include "platform/UCompoundFile.h"

#include "platform/UEncoding.h"
#include "platform/UFileBytes.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Sector ids above this are markers, not positions; the end-of-chain and free marks both lie
// there.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
// The same bits as kFreeSect, but used for directory links, where it means that there is no entry.
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 512;
constexpr size_t kDirEntrySize = 128;
// Storages nest this deep at most; real files use two or three levels.
constexpr int kMaxStorageDepth = 64;

// Built byte by byte, so it works at any alignment and on any host byte order: the bytes FE FF
// give 0xFFFE.
uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not fit
// after a shift by 24.
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

// The size is tested first, so a shorter buffer is never compared past its end.
bool TCompoundFile::HasSignature(const void* data, size_t size)
{
    return size >= sizeof(kSignature) && std::memcmp(data, kSignature, sizeof(kSignature)) == 0;
}

// A file that can't be opened or holds fewer than 8 bytes gives false and no exception, because
// the read fails in both cases.
bool TCompoundFile::IsCompoundFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[8];
    if (!in.read(head, sizeof(head)))
        return false;
    return HasSignature(head, sizeof(head));
}

// Upper-cases one UTF-16 unit to one unit, for comparing names. Stored names and looked-up names
// both go through it, so a change here affects both sides alike. Units outside the ranges below
// come back unchanged.
char16_t TCompoundFile::UpperUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 0x20) : c;
    // 0xF7 is the division sign and has no upper case. 0xFF is left out because its upper case
    // lies outside this block.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs: upper case on the even unit, except in the two runs
        // that start on an odd one.
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // For example 0x101 is odd and becomes 0x100, while 0x13A, in a run that starts on an odd
        // unit, is even and becomes 0x139.
        bool isLower = oddUpper ? (c % 2 == 0) : (c % 2 == 1);
        // These have no partner one below: by parity alone 0x149 would become 0x148 and 0x17F
        // would become 0x17E, which are other letters.
        if (c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        return isLower ? static_cast<char16_t>(c - 1) : c;
    }
    // 0x3C2, the final sigma, is left out, since 0x20 below it there is no letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<char16_t>(c - 0x20);
    // This Cyrillic row lies 0x50 above its capitals, not 0x20: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 0x50);
    return c;
}

// Never returns. The callers rely on that: the code after a failed check uses the value as if it
// were in range.
void TCompoundFile::Fail(const std::string& why) const
{
    throw std::runtime_error("Damaged compound file: " + why);
}

void TCompoundFile::OpenFile(const std::string& path)
{
    std::shared_ptr<const TFileBytes> file = TFileBytes::Open(path);
    // Taken before the move on the next line, which leaves `file` null.
    const std::string_view view = file->View();
    OpenShared(std::move(file), view);
}

// Copies the bytes, so the caller may free its buffer after the call.
void TCompoundFile::OpenMemory(const void* data, size_t size)
{
    OpenBuffer(std::string(static_cast<const char*>(data), size));
}

void TCompoundFile::OpenBuffer(std::string bytes)
{
    // The string is moved to its final place before a view of it is taken, because moving a short
    // string can change the address of its characters.
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    const std::string_view view = *owned;
    OpenShared(std::move(owned), view);
}

// `bytes` must point into what `owner` keeps alive. The owner's type is erased, so a mapped or
// loaded file and a string are held alike.
void TCompoundFile::OpenShared(std::shared_ptr<const void> owner, std::string_view bytes)
{
    Close();
    FOwner = std::move(owner);
    FBytes = bytes;
    try {
        Parse();
    } catch (...) {
        // A failed parse leaves the object closed, not half filled, and the caller still gets the
        // original exception.
        Close();
        throw;
    }
}

// Lets go of the bytes, so views from StreamPieces must not be used afterwards unless something
// else holds the owner. The sector sizes keep their old values until Parse sets them again.
void TCompoundFile::Close()
{
    FBytes = {};
    FOwner.reset();
    FFat.clear();
    FMiniFat.clear();
    FMiniStreamSectors.clear();
    FMiniLoaded = false;
    FEntries.clear();
    FChildren.clear();
    FUpperNames.clear();
    FLeft.clear();
    FRight.clear();
    FChild.clear();
    FSectorCount = 0;
}

// The header takes up the place of one whole sector, hence the + 1: with 512-byte sectors, sector
// 0 starts at 512 and sector 3 at 2048. There is no range check here, so the id must have been
// checked against FSectorCount.
const uint8_t* TCompoundFile::SectorPtr(uint32_t sector) const
{
    return reinterpret_cast<const uint8_t*>(FBytes.data()) + (static_cast<size_t>(sector) + 1) * FSectorSize;
}

// How much of a sector the file really holds. In a file of 1300 bytes with 512-byte sectors,
// sector 0 has 512 bytes, sector 1 has 276 and sector 2 has 0.
size_t TCompoundFile::SectorBytes(uint32_t sector) const
{
    size_t off = (static_cast<size_t>(sector) + 1) * FSectorSize;
    return off >= FBytes.size() ? 0 : std::min<size_t>(FSectorSize, FBytes.size() - off);
}

// Follows the links in `fat` from `start` and returns the ids in order. A positive `need` takes
// exactly that many and ignores what the chain holds beyond them; a negative one goes on to an end
// mark; zero gives an empty chain without looking at `start`. Valid ids lie below `limit`.
std::vector<uint32_t> TCompoundFile::Chain(const std::vector<uint32_t>& fat, uint32_t limit, uint32_t start,
                                           int64_t need, const char* what) const
{
    std::vector<uint32_t> chain;
    if (need == 0)
        return chain;
    // Refused before the reserve below, so a false size can't ask for a huge allocation.
    if (need > 0 && need > static_cast<int64_t>(limit))
        Fail(std::string(what) + " needs " + std::to_string(need) + " sectors but the file holds only " +
             std::to_string(limit));
    std::vector<bool> seen(limit, false);
    chain.reserve(need > 0 ? static_cast<size_t>(need) : 0);
    uint32_t s = start;
    while (need < 0 || static_cast<int64_t>(chain.size()) < need) {
        // An open-ended chain (the directory, the mini FAT) ends at any special id.
        if (s == kEndOfChain || (need < 0 && s > kMaxRegSect)) {
            // With a known length, an early end mark means lost data. Other special ids then fall
            // through to the range check, which refuses them.
            if (need < 0)
                break;
            Fail(std::string(what) + " ends after " + std::to_string(chain.size()) + " of " + std::to_string(need) +
                 " sectors");
        }
        // Must come before `seen[s]` and `fat[s]` are read. Both bounds are needed, as the table
        // can be shorter than the number of sectors.
        if (s >= limit || s >= fat.size())
            Fail(std::string(what) + " refers to sector " + std::to_string(s) + ", beyond the " +
                 std::to_string(std::min<size_t>(limit, fat.size())) + " sectors present");
        // An open-ended chain has no other bound: with each id allowed once, the loop ends after
        // at most `limit` steps.
        if (seen[s])
            Fail(std::string(what) + " runs in a cycle at sector " + std::to_string(s));
        seen[s] = true;
        chain.push_back(s);
        s = fat[s];
    }
    return chain;
}

// Checks the header, collects the ids of the FAT sectors, joins those sectors into FFat and then
// builds the directory. The length test comes first because the fields are read at fixed offsets
// within the first 512 bytes.
void TCompoundFile::Parse()
{
    const auto* b = reinterpret_cast<const uint8_t*>(FBytes.data());
    if (FBytes.size() < kHeaderSize)
        Fail("the header is shorter than 512 bytes (the file has " + std::to_string(FBytes.size()) + ")");
    if (!HasSignature(b, FBytes.size()))
        Fail("the compound-file signature is missing");
    FMajor = Le16(b + 26);
    uint16_t byteOrder = Le16(b + 28);
    uint16_t sectorShift = Le16(b + 30);
    uint16_t miniShift = Le16(b + 32);
    if (byteOrder != 0xFFFE)
        Fail("the byte-order mark is " + std::to_string(byteOrder));
    // This also keeps the shift that computes FSectorSize in range.
    if (sectorShift != 9 && sectorShift != 12)
        Fail("the sector size 2^" + std::to_string(sectorShift) + " is neither 512 nor 4096");
    if (miniShift != 6)
        Fail("the mini sector size 2^" + std::to_string(miniShift) + " is not 64");
    FSectorSize = 1u << sectorShift;
    FMiniSectorSize = 1u << miniShift;
    // The mini-stream cutoff is fixed at 4096 by the format; a header claiming another
    // value is not followed (a huge one would send every stream to the mini stream).
    FMiniCutoff = 4096;
    // With 4096-byte sectors the 512 bytes checked above are not enough, and the subtraction below
    // would wrap around.
    if (FBytes.size() < FSectorSize)
        Fail("the header sector is shorter than " + std::to_string(FSectorSize) + " bytes");
    // Sectors present in the file; a short last sector still counts.
    size_t sectors = (FBytes.size() - FSectorSize + FSectorSize - 1) / FSectorSize;
    if (sectors > kMaxRegSect)
        Fail("the file is too large");
    // Rounded up: 1300 bytes with 512-byte sectors give (1300 - 512 + 511) / 512 = 2, the second
    // one cut short. Every later range check on sector ids rests on this count.
    FSectorCount = static_cast<uint32_t>(sectors);

    uint32_t fatSectors = Le32(b + 44);
    uint32_t dirStart = Le32(b + 48);
    uint32_t difatStart = Le32(b + 68);
    uint32_t difatSectors = Le32(b + 72);
    // The header's FAT sector count is not trusted (some writers leave garbage in its
    // high bytes): the DIFAT lists FAT sectors up to its first free or end marker, in
    // the header's 109 slots and then in the DIFAT chain, and never more than the
    // file has sectors.
    (void)fatSectors;
    std::vector<uint32_t> fatIds;
    bool ended = false;
    // The last of the 109 slots starts at 76 + 4 * 108 = 508 and so ends exactly at the end of the
    // 512-byte header.
    for (size_t i = 0; i < 109 && !ended; ++i) {
        uint32_t id = Le32(b + 76 + 4 * i);
        if (id == kFreeSect || id == kEndOfChain)
            ended = true;
        else
            fatIds.push_back(id);
    }
    // Reached only when all header slots are in use. With 512-byte sectors they cover 109 * 128 =
    // 13952 sectors, about 7 MB, so smaller files need no DIFAT chain.
    if (!ended && difatSectors > 0) {
        std::vector<bool> seen(FSectorCount, false);
        uint32_t s = difatStart;
        // The last word of a DIFAT sector is the id of the next one, which leaves 127 FAT ids in
        // 512 bytes and 1023 in 4096.
        uint32_t perSector = FSectorSize / 4 - 1;
        for (uint32_t k = 0; k < difatSectors && !ended && s <= kMaxRegSect; ++k) {
            // A cut sector is refused here, unlike in the FAT, because the link to the next one
            // sits in its last four bytes.
            if (s >= FSectorCount || SectorBytes(s) < FSectorSize)
                Fail("DIFAT sector " + std::to_string(s) + " lies beyond the end of the file");
            if (seen[s])
                Fail("the DIFAT chain runs in a cycle at sector " + std::to_string(s));
            seen[s] = true;
            const uint8_t* p = SectorPtr(s);
            for (uint32_t i = 0; i < perSector && !ended; ++i) {
                uint32_t id = Le32(p + 4 * i);
                if (id == kFreeSect || id == kEndOfChain)
                    ended = true;
                else
                    fatIds.push_back(id);
            }
            s = Le32(p + 4 * perSector);
        }
    }
    if (fatIds.size() > FSectorCount)
        Fail("the DIFAT lists " + std::to_string(fatIds.size()) + " FAT sectors in a file of " +
             std::to_string(FSectorCount) + " sectors");
    if (fatIds.empty())
        Fail("there is no FAT sector");

    // FAT: entries for sectors the file does not hold are dropped.
    uint32_t perFat = FSectorSize / 4;
    FFat.reserve(std::min<size_t>(static_cast<size_t>(fatIds.size()) * perFat, FSectorCount));
    for (uint32_t id : fatIds) {
        if (id >= FSectorCount)
            Fail("FAT sector " + std::to_string(id) + " lies beyond the " + std::to_string(FSectorCount) +
                 " sectors of the file");
        const uint8_t* p = SectorPtr(id);
        size_t avail = SectorBytes(id) / 4;
        // The position in FFat is the sector id, so the words a cut FAT sector lacks are filled
        // with free marks to keep later entries in place.
        for (size_t i = 0; i < perFat && FFat.size() < FSectorCount; ++i)
            FFat.push_back(i < avail ? Le32(p + 4 * i) : kFreeSect);
    }

    ReadDirectory(dirStart);
    WalkDirectory();
}

// Fills FEntries, FUpperNames and the three link arrays, which share one index. Only raw links are
// stored here; parents and child lists come from WalkDirectory.
void TCompoundFile::ReadDirectory(uint32_t dirStart)
{
    // The length is left open, so the chain itself decides how many entries there are.
    std::vector<uint32_t> chain = Chain(FFat, FSectorCount, dirStart, -1, "the directory chain");
    if (chain.empty())
        Fail("the directory is empty");
    size_t perSector = FSectorSize / kDirEntrySize;
    size_t count = chain.size() * perSector;
    FEntries.resize(count);
    FUpperNames.resize(count);
    FLeft.assign(count, -1);
    FRight.assign(count, -1);
    FChild.assign(count, -1);
    // A link beyond the directory, or to the root (which is nobody's child), is read as
    // no link, as lenient readers do; a real loop is refused by the walk.
    auto link = [count](uint32_t v) { return v == kNoStream || v == 0 || v >= count ? -1 : static_cast<int32_t>(v); };
    for (size_t k = 0; k < chain.size(); ++k) {
        const uint8_t* sec = SectorPtr(chain[k]);
        // Entries that a cut last sector lacks stay empty.
        size_t present = SectorBytes(chain[k]) / kDirEntrySize;
        for (size_t j = 0; j < present; ++j) {
            const uint8_t* p = sec + j * kDirEntrySize;
            // The index follows the order of the chain, not the place in the file: with four
            // entries to a sector, the second entry of the third sector is 2 * 4 + 1 = 9. The
            // links count the same way.
            size_t idx = k * perSector + j;
            TEntry& e = FEntries[idx];
            uint8_t type = p[66];
            // An unknown type is read as empty: the walk doesn't list such an entry but still
            // follows its left and right links.
            e.Type = (type == etStorage || type == etStream || type == etRoot) ? static_cast<TEntryType>(type) : etEmpty;
            uint16_t nameLen = std::min<uint16_t>(Le16(p + 64), 64);
            // The length is in bytes and counts the closing zero: a four-letter name has 10, which
            // gives 10 / 2 - 1 = 4 units. Lengths 0 and 1 are caught, since the subtraction would
            // wrap.
            size_t units = nameLen >= 2 ? nameLen / 2 - 1 : 0;
            std::u16string name;
            for (size_t u = 0; u < units; ++u) {
                char16_t c = Le16(p + 2 * u);
                if (c == 0)
                    break;
                name += c;
            }
            // Converted from the raw bytes, so the name keeps its case for display and messages;
            // only the copy used for searching is upper-cased.
            e.Name = Utf16ToUtf8(std::string_view(reinterpret_cast<const char*>(p), name.size() * 2), false);
            for (char16_t& c : name)
                c = UpperUnit(c);
            FUpperNames[idx] = std::move(name);
            e.Start = Le32(p + 116);
            e.Size = Le32(p + 120);
            if (FSectorSize != 512)
                e.Size |= static_cast<uint64_t>(Le32(p + 124)) << 32; // 512-byte files use the low word only
            uint32_t l = Le32(p + 68), r = Le32(p + 72), c = Le32(p + 76);
            FLeft[idx] = link(l);
            FRight[idx] = link(r);
            FChild[idx] = link(c);
        }
    }
    // Entry 0 is where the walk starts, and its start and size also locate the mini stream.
    if (FEntries[0].Type != etRoot)
        Fail("the first directory entry is not the root storage");
}

void TCompoundFile::WalkDirectory()
{
    // Each storage's children form a binary tree over the left and right links; its
    // colours are not trusted, so the walk uses its own stack and allows every entry
    // once, which ends loops and bounds the work by the entry count.
    size_t count = FEntries.size();
    FChildren.assign(count, {});
    std::vector<bool> used(count, false);
    used[0] = true;
    FEntries[0].Parent = -1;
    // Storages still to be listed, each with its depth; the root has depth 0, so depth 64 is
    // accepted and 65 refused.
    std::vector<std::pair<int32_t, int>> storages{{0, 0}};
    std::vector<int32_t> stack;
    while (!storages.empty()) {
        auto [storage, depth] = storages.back();
        storages.pop_back();
        if (depth > kMaxStorageDepth)
            Fail("storages nest deeper than " + std::to_string(kMaxStorageDepth) + " levels");
        stack.clear();
        int32_t node = FChild[static_cast<size_t>(storage)];
        // This reference stays valid through the loop because FChildren got its full size above
        // and only the inner lists grow.
        std::vector<int32_t>& kids = FChildren[static_cast<size_t>(storage)];
        while (node >= 0 || !stack.empty()) {
            // Goes left as far as possible, then lists the node, then turns right: a node 2 with
            // left 1 and right 3 gives 1, 2, 3. Thus children come out in the order of the tree.
            while (node >= 0) {
                if (used[static_cast<size_t>(node)])
                    Fail("directory entry " + std::to_string(node) + " is reached twice (a loop in the directory)");
                used[static_cast<size_t>(node)] = true;
                stack.push_back(node);
                node = FLeft[static_cast<size_t>(node)];
            }
            node = stack.back();
            stack.pop_back();
            TEntry& e = FEntries[static_cast<size_t>(node)];
            if (e.Type == etRoot)
                Fail("directory entry " + std::to_string(node) + " is a second root");
            if (e.Type != etEmpty) {
                e.Parent = storage;
                kids.push_back(node);
                // Only a storage's child link is followed; one found in a stream entry is ignored.
                if (e.Type == etStorage)
                    storages.push_back({node, depth + 1});
            }
            node = FRight[static_cast<size_t>(node)];
        }
    }
}

// An index out of range, a negative one included, raises std::out_of_range.
const std::vector<int32_t>& TCompoundFile::Children(int32_t storage) const
{
    return FChildren.at(static_cast<size_t>(storage));
}

// Compares the name without regard to case against each child in turn, so it doesn't depend on the
// tree being sorted. The first match wins; an unknown name or a bad storage index gives -1. A
// stream has no children, so a search in it also gives -1.
int32_t TCompoundFile::Find(int32_t storage, std::string_view name) const
{
    if (storage < 0 || static_cast<size_t>(storage) >= FChildren.size())
        return -1;
    std::u16string want;
    for (char16_t c : Utf8ToUtf16(name))
        want += UpperUnit(c);
    for (int32_t k : FChildren[static_cast<size_t>(storage)])
        if (FUpperNames[static_cast<size_t>(k)] == want)
            return k;
    return -1;
}

// Looks up one piece after another, each inside the entry found before. Empty pieces are skipped,
// so "/A//B" equals "A/B" and an empty path gives Root. An entry whose own name contains a slash
// can't be reached this way.
int32_t TCompoundFile::FindPath(std::string_view path) const
{
    int32_t cur = Root;
    while (!path.empty()) {
        size_t p = path.find('/');
        std::string_view piece = path.substr(0, p);
        path = p == std::string_view::npos ? std::string_view() : path.substr(p + 1);
        if (piece.empty())
            continue;
        cur = Find(cur, piece);
        if (cur < 0)
            return -1;
    }
    return cur;
}

// Climbs from the entry to the root, putting each parent's name in front. The root's name is left
// out, so index 0 gives an empty path, as does a negative index.
std::string TCompoundFile::EntryPath(int32_t index) const
{
    std::string path;
    // Parents are set by the walk, which never revisits an entry, so this ends.
    for (int32_t k = index; k > 0; k = FEntries.at(static_cast<size_t>(k)).Parent)
        path = path.empty() ? FEntries[static_cast<size_t>(k)].Name : FEntries[static_cast<size_t>(k)].Name + "/" + path;
    return path;
}

std::string TCompoundFile::ReadStream(int32_t index) const
{
    std::string out;
    ReadStream(index, out);
    return out;
}

// Prepares the reading of small streams, which lie in 64-byte pieces inside one larger stream that
// belongs to the root entry. FMiniLoaded is set last, so a load that raised is tried again by the
// next read.
void TCompoundFile::LoadMiniStream() const
{
    if (FMiniLoaded)
        return;
    const auto* b = reinterpret_cast<const uint8_t*>(FBytes.data());
    const TEntry& root = FEntries[0];
    // This also keeps the sector count below from turning negative in the cast, which Chain would
    // take for an open-ended chain.
    if (root.Size > FBytes.size())
        Fail("the mini stream claims " + std::to_string(root.Size) + " bytes, more than the file holds");
    uint64_t rootSectors = (root.Size + FSectorSize - 1) / FSectorSize;
    FMiniStreamSectors = Chain(FFat, FSectorCount, root.Start, static_cast<int64_t>(rootSectors), "the mini stream");
    // Rounded down: a mini stream of 1000 bytes has 15 whole mini sectors. Since FMiniFat gets no
    // more entries than that, each valid mini sector id falls within FMiniStreamSectors.
    uint64_t miniSectors = root.Size / FMiniSectorSize;
    uint32_t miniFatStart = Le32(b + 60);
    std::vector<uint32_t> chain = Chain(FFat, FSectorCount, miniFatStart, -1, "the mini FAT chain");
    FMiniFat.clear();
    FMiniFat.reserve(std::min<uint64_t>(miniSectors, static_cast<uint64_t>(chain.size()) * (FSectorSize / 4)));
    for (uint32_t s : chain) {
        const uint8_t* p = SectorPtr(s);
        size_t avail = SectorBytes(s) / 4;
        for (size_t i = 0; i < avail && FMiniFat.size() < miniSectors; ++i)
            FMiniFat.push_back(Le32(p + 4 * i));
    }
    FMiniLoaded = true;
}

// The checks shared by ReadStream and StreamPieces. False means an empty stream, whose start
// sector must not be followed; true means there is data, and `what` then names the stream for
// error messages. A bad index or an entry that is no stream raises without the "Damaged" prefix.
bool TCompoundFile::CheckStream(int32_t index, std::string& what) const
{
    if (index < 0 || static_cast<size_t>(index) >= FEntries.size())
        throw std::runtime_error("Compound-file entry " + std::to_string(index) + " does not exist");
    const TEntry& e = FEntries[static_cast<size_t>(index)];
    if (e.Type != etStream)
        throw std::runtime_error("Compound-file entry \"" + e.Name + "\" is not a stream");
    if (e.Size == 0)
        return false;
    what = "stream \"" + e.Name + "\"";
    // No stream holds more bytes than the file: checked first, so that no size
    // arithmetic below can wrap and no allocation exceeds the file.
    if (e.Size > FBytes.size())
        Fail(what + " claims " + std::to_string(e.Size) + " bytes, more than the file holds");
    return true;
}

// The size alone decides where the data lies: below 4096 bytes in mini sectors, otherwise in whole
// sectors. If a later sector turns out to be cut short, the exception leaves `out` with the bytes
// read so far.
void TCompoundFile::ReadStream(int32_t index, std::string& out) const
{
    out.clear();
    std::string what;
    if (!CheckStream(index, what))
        return;
    const TEntry& e = FEntries[static_cast<size_t>(index)];
    if (e.Size < FMiniCutoff) {
        LoadMiniStream();
        // For example 130 bytes need (130 + 63) / 64 = 3 mini sectors, of which the last gives 2
        // bytes.
        uint64_t need = (e.Size + FMiniSectorSize - 1) / FMiniSectorSize;
        std::vector<uint32_t> chain = Chain(FMiniFat, static_cast<uint32_t>(FMiniFat.size()), e.Start,
                                            static_cast<int64_t>(need), what.c_str());
        out.reserve(static_cast<size_t>(e.Size));
        for (uint32_t m : chain) {
            uint64_t off = static_cast<uint64_t>(m) * FMiniSectorSize;
            // Turns a place in the mini stream into a file sector: with 512-byte sectors, mini
            // sector 9 is at 576, so it lies 64 bytes into the mini stream's second sector. Since
            // 64 divides both sector sizes, a mini sector never spans two sectors.
            uint32_t big = FMiniStreamSectors.at(static_cast<size_t>(off / FSectorSize));
            size_t in = static_cast<size_t>(off % FSectorSize);
            size_t take = static_cast<size_t>(std::min<uint64_t>(FMiniSectorSize, e.Size - out.size()));
            if (SectorBytes(big) < in + take)
                Fail(what + " runs past the end of the file");
            out.append(reinterpret_cast<const char*>(SectorPtr(big)) + in, take);
        }
        return;
    }
    uint64_t need = (e.Size + FSectorSize - 1) / FSectorSize;
    if (need > FSectorCount)
        Fail(what + " claims " + std::to_string(e.Size) + " bytes, more than the file holds");
    std::vector<uint32_t> chain = Chain(FFat, FSectorCount, e.Start, static_cast<int64_t>(need), what.c_str());
    out.reserve(static_cast<size_t>(e.Size));
    for (uint32_t s : chain) {
        // Full sectors until the rest is smaller: 5000 bytes in 512-byte sectors take nine full
        // ones and 392 bytes of the tenth.
        size_t take = static_cast<size_t>(std::min<uint64_t>(FSectorSize, e.Size - out.size()));
        if (SectorBytes(s) < take)
            Fail(what + " runs past the end of the file");
        out.append(reinterpret_cast<const char*>(SectorPtr(s)), take);
    }
}

// Gives a stream as views into the file's bytes, without copying; joined in order they are its
// content. False means that the stream is too small for this and has to be read with ReadStream,
// while an empty stream gives true and no pieces. The views last only as long as the bytes' owner.
bool TCompoundFile::StreamPieces(int32_t index, std::vector<std::string_view>& pieces) const
{
    pieces.clear();
    std::string what;
    if (!CheckStream(index, what))
        return true;
    const TEntry& e = FEntries[static_cast<size_t>(index)];
    if (e.Size < FMiniCutoff)
        return false; // mini sectors: assembled from the mini stream
    uint64_t need = (e.Size + FSectorSize - 1) / FSectorSize;
    if (need > FSectorCount)
        Fail(what + " claims " + std::to_string(e.Size) + " bytes, more than the file holds");
    std::vector<uint32_t> chain = Chain(FFat, FSectorCount, e.Start, static_cast<int64_t>(need), what.c_str());
    // The last sector may be cut short by the file's end.
    const size_t lastTake = static_cast<size_t>(e.Size - (static_cast<uint64_t>(chain.size()) - 1) * FSectorSize);
    // `chain` can't be empty here, as a stream of at least 4096 bytes needs at least one sector.
    if (SectorBytes(chain.back()) < lastTake)
        Fail(what + " runs past the end of the file");
    // Sectors that follow one another in the file make one piece.
    size_t first = 0;
    // Runs one step past the last sector so that the final run is also stored.
    for (size_t k = 1; k <= chain.size(); ++k) {
        if (k < chain.size() && chain[k] == chain[k - 1] + 1)
            continue;
        // Only the run that ends the stream can be partial. With 5000 bytes in sectors 5 to 9 and
        // 20 to 24, the pieces have 5 * 512 = 2560 and 4 * 512 + 392 = 2440 bytes.
        const size_t bytes = k == chain.size() ? (k - first - 1) * FSectorSize + lastTake : (k - first) * FSectorSize;
        pieces.emplace_back(reinterpret_cast<const char*>(SectorPtr(chain[first])), bytes);
        first = k;
    }
    return true;
}
