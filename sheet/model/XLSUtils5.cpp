/*
 * Turns error codes into messages and supplies the helpers for text, checksums, units, lists and
 * in-memory reading used around the sheet model. Errors and warnings take their wording from one
 * code table, then are counted and, as the manager's flags say, stored, handed to a callback or
 * thrown. The text helpers work on UTF-8 and share one decoder, so malformed bytes are treated
 * alike wherever it is used. The lists report a bad index through one throwing function, and the
 * object list renumbers its items after an insertion or removal.
 */
#include "sheet/model/XLSUtils5.h"

#include "platform/UEncoding.h"

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

struct TCodeText {
    int32_t Code;
    const char* Text;
};

// Searched from the top, so the first row with a code wins and the order is otherwise free. A text
// has at most one %s, the only placeholder that gets filled.
const TCodeText CodeTexts[] = {
    {1002, "Unknown type of encryption%s"},
    {1003, "File is encrypted, password missing. If you think the file is unencrypted, try "
           "\"VelvetSweatshop\""},
    {1004, "File is encrypted, password is wrong."},
    {1005, "Direct write: Cell columna and row can not be the same as previous"},
    {2001, "XML read error: \"%s\""},
    {3001, "Can not find Defined Name \"%s\""},
    {3002, "Circular formula \"%s\""},
    {3003, "There is allready a sheet with name \"%s\""},
    {3004, "Invalid cell reference \"%s\""},
    {3005, "Invalid cell value"},
    {3006, "Unknown image type \"%s\""},
    {3007, "Unsupported image type \"%s\" Use JPEG or PNG images"},
    {3008, "Image error"},
    {3009, "Can not change part of a merged cell"},
    {3101, "Can not edit this shape as Text box"},
    {3102, "Can not edit this shape"},
    {4001, "Unknown error constant \"%s\""},
    {4002, "Invalid exponent value"},
    {4003, "Invalid fractional number"},
    {4004, "Missing end quote character"},
    {4005, "Invalid array constant"},
    {4006, "Error in formula"},
    {4007, "Missing right paranthesis"},
    {4008, "Invalid use of \"%s\""},
    {4009, "Missing expression after \"%s\""},
    {4010, "Invalid cell reference"},
    {4011, "Invalid sheet name"},
    {4012, "Invalid workbook name"},
    {4013, "Missing \"%s\""},
    {4014, "Invalid R1C1 reference"},
    {4015, "Missing operand"},
    {4016, "Uknown sheet name \"%s\""},
    {4017, "Uknown external sheet \"%s\""},
    {4018, "Invalid use of operator"},
    {4019, "Uknown name \"%s\""},
    {4020, "Missing argument for function \"%s\""},
    {4021, "To many arguments for function \"%s\""},
    {4022, "Array constant columns not the same on each row"},
    {4023, "Error in table \"%s\""},
    {4024, "Unknown table \"%s\""},
    {4025, "Unknown table columns \"%s\""},
    {4026, "Unknown table special \"%s\""},
    {4027, "Table \"%s\" is missing end bracket\""},
    {4028, "Invalid use of operator in table"},
    {4029, "Invalid combination if table specials"},
    {4030, "Table specials must be first in expression"},
    {4031, "Name text is empty"},
    {4032, "Name \"%s\" is allready defined"},
    {4033, "Invalid reference \"%s\" in hyperlink"},
    {4034, "Formula nests deeper than %s"},
    {5001, "Unknown built in name \"%s\""},
    {5002, "Can not find built in name \"%s\""},
    {6001, "Filename is missing in %s"},
    {6002, "No Grivet defined"},
    {6003, "Workbook not empty. Data will be discarded when changing filetype."},
    {6004, "%s can not be performed on multiple selected areas"},
    {6005, "Invalid simple tag \"%s\""},
    {7001, "Formula result in cell \"%s\" do not match."},
};

// Each entry is the effect of shifting one byte through the reflected CRC-32 polynomial. For i =
// 128, seven shifts bring the bit down to 1 and the eighth yields 0xEDB88320.
std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

const std::array<uint32_t, 256> CrcTable = MakeCrcTable();

// Decodes one code point at s[i]; advances i. Invalid bytes give U+FFFD and
// advance one byte.
uint32_t NextCodePoint(std::string_view s, size_t& i) { return NextUtf8CodePoint(s, i); }

} // namespace

// Code 3001 with detail Foo gives: Can not find Defined Name "Foo". The detail is dropped when the
// text has no %s, and an unlisted code gives an empty string.
std::string TXLSErrorManager::ErrorCodeText(int32_t code, const std::string& detail) {
    for (const auto& ct : CodeTexts) {
        if (ct.Code != code) continue;
        std::string t = ct.Text;
        size_t p = t.find("%s");
        if (p != std::string::npos) t.replace(p, 2, detail);
        return t;
    }
    return {};
}

// May return normally, so callers must be ready to go on after reporting an error. It throws only
// when the message is neither saved to the list nor taken by the handler.
void TXLSErrorManager::Error(const std::string& text, int32_t code) {
    // Set ahead of the Mute test, so a muted error still leaves its code behind although it is not
    // counted.
    LastError = code;
    if (Mute) return;
    ++FErrors;
    std::string msg = "E" + std::to_string(code) + ": " + ErrorCodeText(code, text);
    if (SaveToList) FMessages.emplace_back(msg, code);
    // A set bit in Filter keeps the level from the handler; a filtered error then falls through to
    // the throw below unless it was saved.
    if (OnError && !(Filter & XLSErrorLevelBit(xelError))) {
        OnError(this, xelError, msg);
        return;
    }
    if (!SaveToList) throw std::runtime_error(msg);
}

// Unlike Error, this ignores Mute, leaves LastError alone and throws nothing itself.
void TXLSErrorManager::Warning(const std::string& text, int32_t code) {
    if (IgnoreXMLReadErrors && code == XLSERR_XML_READ) return;
    ++FWarnings;
    std::string msg = "W" + std::to_string(code) + ": " + ErrorCodeText(code, text);
    if (SaveToList) FMessages.emplace_back(msg, code);
    if (OnError && !(Filter & XLSErrorLevelBit(xelWarning))) OnError(this, xelWarning, msg);
}

// Positions are 1-based, but a miss gives -1, not 0: 'b' in "abc" gives 2.
int32_t CharPos(char c, std::string_view s) {
    size_t p = s.find(c);
    return p == std::string_view::npos ? -1 : static_cast<int32_t>(p + 1);
}

int32_t LastCharPos(char c, std::string_view s) {
    size_t p = s.rfind(c);
    return p == std::string_view::npos ? -1 : static_cast<int32_t>(p + 1);
}

// Cuts at the first c and drops it: "a!b!c" leaves "a" in head and "b!c" in s. Without a c, all of
// s moves to head and s becomes empty, the same result as when the only c is the last character.
void SplitAtChar(char c, std::string& s, std::string& head) {
    size_t p = s.find(c);
    if (p == std::string::npos) {
        head = std::move(s);
        s.clear();
    } else {
        head = s.substr(0, p);
        s.erase(0, p + 1);
    }
}

// The register is returned without the customary final inversion, so the result is the bitwise
// complement of the usual CRC-32: "123456789" gives 0x340BC6D9, not 0xCBF43926. Empty or null
// input gives -1, which has the same bits as the starting register.
int32_t CalcCrc32(const void* buffer, int64_t count) {
    if (count < 1 || buffer == nullptr) return -1;
    uint32_t crc = 0xFFFFFFFFu;
    auto p = static_cast<const uint8_t*>(buffer);
    for (int64_t i = 0; i < count; ++i) crc = CrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return static_cast<int32_t>(crc);
}

double EmuToCm(int64_t emu) { return static_cast<double>(emu) / 360000.0; }

// Rounds to the nearest unit, since a plain cast would lose one whenever the product lands just
// under a whole number. 2.54 cm gives 914400.
int64_t CmToEmu(double cm) { return static_cast<int64_t>(std::nearbyint(cm * 360000.0)); }

// Tests whether the text fits in code points below U+0100 without decoding it. C3 A9 (U+00E9)
// passes; E2 82 AC (U+20AC), a stray continuation byte or a cut-off pair fails. Empty text passes.
bool IsLatin1String(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Only the two-byte forms C2/C3 xx stay below U+0100.
        if ((b == 0xC2 || b == 0xC3) && i + 1 < s.size() &&
            (static_cast<uint8_t>(s[i + 1]) & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

int32_t ClampInt(int32_t value, int32_t minimum, int32_t maximum) {
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

// Two spaces per level. The test for n > 0 keeps a negative level from turning into a huge
// unsigned length.
std::string IndentString(int n) { return std::string(n > 0 ? static_cast<size_t>(2 * n) : 0, ' '); }

// Looks for the signature of a local file header, so an archive with no entries, which begins with
// its end record, gives false.
bool IsZipStream(const void* bytes, size_t size) {
    if (size < 4 || bytes == nullptr) return false;
    return std::memcmp(bytes, "PK\x03\x04", 4) == 0;
}

// Counts code points, not bytes or UTF-16 units: a character above U+FFFF counts once although it
// takes two units. An invalid byte counts as one.
size_t Xc12Utf8Length(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        NextCodePoint(s, i);
        ++n;
    }
    return n;
}

std::string Xc12Latin1ToUtf8(const void* bytes, size_t count) {
    std::string out;
    out.reserve(count);
    auto p = static_cast<const uint8_t*>(bytes);
    // A Latin-1 byte equals its code point, so it can be encoded directly; bytes from 0x80 up grow
    // to two, as E9 becomes C3 A9.
    for (size_t i = 0; i < count; ++i) AppendUtf8(out, p[i]);
    return out;
}

std::string Xc12Utf16ToUtf8(const char16_t* units, size_t count) { return Utf16ToUtf8(units, count); }

std::u16string Xc12Utf8ToUtf16(std::string_view s) { return Utf8ToUtf16(s); }

std::string Xc12Utf8ToLatin1(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = NextCodePoint(s, i);
        // Anything above U+00FF is lost as '?', including the U+FFFD that stands for an invalid
        // byte.
        out += static_cast<char>(cp < 256 ? cp : '?');
    }
    return out;
}

int32_t TIntegerList::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)];
}

int32_t TIntegerList::Pop() {
    // An empty list is reported as index -1.
    if (FItems.empty()) RaiseListIndexError(-1);
    int32_t v = FItems.back();
    FItems.pop_back();
    return v;
}

// Always throws; the index checks rely on it not returning, as they go straight on to the element
// access.
void RaiseListIndexError(int64_t index) {
    throw std::runtime_error("List index out of bounds (" + std::to_string(index) + ")");
}

// The item must not be null, since its Index is written before it is stored. Appending moves no
// other item, so no renumbering is needed.
int32_t TIndexObjectList::Add(std::unique_ptr<TIndexObject> item) {
    item->Index = Count();
    FItems.push_back(std::move(item));
    return Count() - 1;
}

void TIndexObjectList::Insert(int32_t index, std::unique_ptr<TIndexObject> item) {
    // An index equal to Count() is let through and appends; any other must name an existing
    // position. Inserting at 1 in a list of three moves old items 1 and 2 to 2 and 3.
    if (index != Count()) CheckIndex(index);
    FItems.insert(FItems.begin() + index, std::move(item));
    Renumber();
}

void TIndexObjectList::CheckIndex(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

TIndexObject* TIndexObjectList::GetItems(int32_t index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].get();
}

// Restores the rule that an item's Index equals its position, passing over empty slots. It walks
// the whole list, so repeated inserts or deletes cost time in proportion to its length.
void TIndexObjectList::Renumber() {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]) FItems[i]->Index = static_cast<int32_t>(i);
}

// Destroys the item, so pointers got earlier from GetItems for it become invalid.
void TIndexObjectList::Delete(int32_t index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
    Renumber();
}

// Hands ownership to the caller. The item keeps the Index it had in the list, as the renumbering
// no longer reaches it.
std::unique_ptr<TIndexObject> TIndexObjectList::Extract(int32_t index) {
    CheckIndex(index);
    std::unique_ptr<TIndexObject> item = std::move(FItems[static_cast<size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    Renumber();
    return item;
}

// Compares addresses and does not consult Index, so an item from another list gives -1.
int32_t TIndexObjectList::IndexOf(const TIndexObject* item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item) return static_cast<int32_t>(i);
    return -1;
}

// The block is not copied and must outlive the reading. A null pointer forces the size to 0, so
// Read stops before touching it.
void TPointerMemoryStream::SetPointer(const void* memory, size_t size) {
    FData = static_cast<const uint8_t*>(memory);
    FSize = memory ? size : 0;
    FPos = 0;
}

// Delivers what is left when less than count remains: at position 8 of 10 bytes, asking for 4
// returns 2. At the end it returns 0 and leaves the buffer untouched.
size_t TPointerMemoryStream::Read(void* buffer, size_t count) {
    if (FPos >= FSize) return 0;
    size_t n = std::min<uint64_t>(count, FSize - FPos);
    std::memcpy(buffer, FData + FPos, n);
    FPos += n;
    return n;
}

void TPointerMemoryStream::Seek(uint64_t position) {
    // The end itself is a valid position, from which Read returns 0. A refused seek leaves the
    // position as it was.
    if (position > FSize)
        throw std::runtime_error("Seek to " + std::to_string(position) +
                                 " is beyond the end of a memory block of " +
                                 std::to_string(FSize) + " bytes");
    FPos = position;
}
