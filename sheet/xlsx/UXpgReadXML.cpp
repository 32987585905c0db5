#include "sheet/xlsx/UXpgReadXML.h"

#include "platform/UEncoding.h"

#include "sheet/xlsx/UXpgStream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <unordered_set>

namespace {

constexpr size_t kChunk = 32768;
// A buffer grown past this for a long token shrinks back once the token is handled.
constexpr size_t kShrinkAbove = size_t(4) << 20;
// How far behind a child element inside a text the reader looks for the
// text's end: a text whose element ends further on keeps its part before the
// child only.
constexpr size_t kMixedWindow = 65536;
// The walks behind children for the texts of one part together: at most this
// many times the part's bytes, and at least the floor.
constexpr uint64_t kAheadPerByte = 8;
constexpr uint64_t kAheadFloor = uint64_t(64) << 20;
// Up to this many attributes a start tag's names are checked one by one.
constexpr int kFewAttributes = 16;

// Character classes, one table lookup per byte on the hot path.
// Names: ASCII letters, '_' and ':' start one, digits, '-' and '.' may
// follow; every byte of a multi-byte UTF-8 character is taken as a name byte.
enum : uint8_t {
    ccSpace = 1,
    ccNameEnd = 2,
    ccNameStart = 4,
    ccDecodeText = 8,
    ccDecodeAttr = 16,
    ccNameChar = 32,
    ccValueStop = 64, // ends the plain run of an attribute value: a quote, '<' or '&'
    ccHigh = 128,     // a byte of a multi-byte UTF-8 character: checked when a text is decoded
};
struct TCharClasses {
    uint8_t C[256] = {};
    constexpr TCharClasses()
    {
        for (char c : {' ', '\t', '\n', '\r'})
            C[uint8_t(c)] = ccSpace | ccNameEnd;
        C[uint8_t('>')] = ccNameEnd;
        C[uint8_t('/')] = ccNameEnd;
        for (int c = 'a'; c <= 'z'; ++c)
            C[c] |= ccNameStart | ccNameChar;
        for (int c = 'A'; c <= 'Z'; ++c)
            C[c] |= ccNameStart | ccNameChar;
        for (int c = 0x80; c <= 0xFF; ++c)
            C[c] |= ccNameStart | ccNameChar | ccHigh;
        C[uint8_t('_')] |= ccNameStart | ccNameChar;
        C[uint8_t(':')] |= ccNameStart | ccNameChar;
        for (int c = '0'; c <= '9'; ++c)
            C[c] |= ccNameChar;
        C[uint8_t('-')] |= ccNameChar;
        C[uint8_t('.')] |= ccNameChar;
        for (char c : {'"', '\'', '<', '&'})
            C[uint8_t(c)] |= ccValueStop;
        C[uint8_t('&')] |= ccDecodeText | ccDecodeAttr;
        C[uint8_t('\r')] |= ccDecodeText | ccDecodeAttr;
        C[uint8_t('\n')] |= ccDecodeAttr;
        C[uint8_t('\t')] |= ccDecodeAttr;
    }
};
constexpr TCharClasses kClasses;

inline bool IsSpace(char c) { return kClasses.C[uint8_t(c)] & ccSpace; }
inline bool IsNameStart(char c) { return kClasses.C[uint8_t(c)] & ccNameStart; }
inline bool IsNameChar(char c) { return kClasses.C[uint8_t(c)] & ccNameChar; }

// A character XML allows in a document.
inline bool IsXmlChar(uint32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The length of the well-formed UTF-8 character at p (its first byte 0x80 or
// above), 0 when the bytes there are no UTF-8: a stray continuation byte, an
// overlong form, a surrogate half, a code point past U+10FFFF or a character
// cut short. `bad` then gets the length of the maximal part of a character
// there (at least 1), which is read as one U+FFFD.
inline size_t Utf8Char(const uint8_t* p, const uint8_t* end, size_t& bad)
{
    const uint8_t b0 = p[0];
    size_t n;
    uint8_t lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF)
        n = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0)
            lo = 0xA0; // overlong below U+0800
        else if (b0 == 0xED)
            hi = 0x9F; // U+D800 to U+DFFF: surrogate halves
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0)
            lo = 0x90; // overlong below U+10000
        else if (b0 == 0xF4)
            hi = 0x8F; // past U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    size_t k = 1;
    for (; k < n && p + k < end; ++k) {
        const uint8_t b = p[k];
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
            break;
    }
    if (k == n)
        return n;
    bad = k;
    return 0;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Appends the bytes, each sequence that is no UTF-8 as U+FFFD (counted in
// *bad when given).
void AppendCheckedUtf8(std::string& out, std::string_view raw, size_t* bad)
{
    const auto* b = reinterpret_cast<const uint8_t*>(raw.data());
    const size_t n = raw.size();
    size_t i = 0;
    while (i < n) {
        size_t plain = i;
        while (plain < n && b[plain] < 0x80)
            ++plain;
        size_t len = 0, cut = 0;
        while (plain < n && b[plain] >= 0x80 && (len = Utf8Char(b + plain, b + n, cut)) != 0)
            plain += len;
        out.append(raw.data() + i, plain - i);
        i = plain;
        if (i < n && b[i] >= 0x80) {
            out += kReplacement;
            if (bad)
                ++*bad;
            i += cut;
        }
    }
}

// True when the bytes are UTF-8 throughout.
bool IsUtf8(std::string_view raw)
{
    const auto* b = reinterpret_cast<const uint8_t*>(raw.data());
    const size_t n = raw.size();
    size_t cut = 0;
    for (size_t i = 0; i < n;) {
        if (b[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t len = Utf8Char(b + i, b + n, cut);
        if (!len)
            return false;
        i += len;
    }
    return true;
}

// A byte as a message shows it: printable ASCII as it is, others in hex.
std::string ShowByte(char c)
{
    if (uint8_t(c) >= 0x21 && uint8_t(c) < 0x7F)
        return std::string("`") + c + "`";
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%.2X", unsigned(uint8_t(c)));
    return buf;
}

// A budget of bytes as a message shows it, rounded down (what went past it
// went past the figure shown too).
std::string ShowBudget(uint64_t bytes)
{
    return bytes >= (uint64_t(1) << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

// Finds c in [p, end): markup is dense, so most hits are a few bytes away and
// a short inline scan beats the call; long runs go to memchr.
inline const char* FindByte(const char* p, const char* end, char c)
{
    const char* stop = end - p > 24 ? p + 24 : end;
    for (; p < stop; ++p)
        if (*p == c)
            return p;
    return p < end ? static_cast<const char*>(std::memchr(p, c, size_t(end - p))) : nullptr;
}

// Position of the prefix colon in a name. Names are short: an inline loop
// beats the library call of string_view::find.
inline size_t ColonPos(std::string_view s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == ':')
            return i;
    return std::string_view::npos;
}

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

struct TNsEntry {
    std::string_view Uri;
    TXpgNs Id;
};

const TNsEntry kNamespaces[] = {
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", nsSpreadsheetML},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", nsSpreadsheetML},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", nsRelationships},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", nsRelationships},
    {"http://schemas.openxmlformats.org/package/2006/relationships", nsPackageRelationships},
    {"http://schemas.openxmlformats.org/package/2006/content-types", nsContentTypes},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", nsMarkupCompat},
    {"http://www.w3.org/XML/1998/namespace", nsXml},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", nsDrawingML},
    {"http://purl.oclc.org/ooxml/drawingml/main", nsDrawingML},
    {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing", nsSpreadsheetDrawing},
    {"http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing", nsSpreadsheetDrawing},
    {"http://schemas.openxmlformats.org/drawingml/2006/chart", nsChart},
    {"http://purl.oclc.org/ooxml/drawingml/chart", nsChart},
    {"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main", nsX14},
    {"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac", nsX14ac},
    {"http://schemas.microsoft.com/office/spreadsheetml/2014/revision", nsXr},
    {"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties", nsExtendedProperties},
    {"http://purl.oclc.org/ooxml/officeDocument/extendedProperties", nsExtendedProperties},
    {"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes", nsVariantTypes},
    {"http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes", nsVariantTypes},
};

// The entry of the table that names the URI, -1 for a URI we do not know.
int NamespaceEntry(std::string_view uri)
{
    for (size_t i = 0; i < std::size(kNamespaces); ++i)
        if (kNamespaces[i].Uri == uri)
            return int(i);
    return -1;
}

} // namespace

TXpgNs XpgNamespaceId(std::string_view uri)
{
    const int e = NamespaceEntry(uri);
    return e < 0 ? nsUnknown : kNamespaces[e].Id;
}

// ---------------------------------------------------------------------------
// Text decoding

namespace {

// Decodes the reference between '&' and ';' (exclusive). False when it is not
// one we know, so the caller keeps the text literally.
bool DecodeReference(std::string_view ref, std::string& out)
{
    if (ref == "amp") { out += '&'; return true; }
    if (ref == "lt") { out += '<'; return true; }
    if (ref == "gt") { out += '>'; return true; }
    if (ref == "quot") { out += '"'; return true; }
    if (ref == "apos") { out += '\''; return true; }
    if (ref.size() < 2 || ref[0] != '#')
        return false;
    uint32_t cp = 0;
    const char* first = ref.data() + 1;
    const char* last = ref.data() + ref.size();
    int base = 10;
    if (*first == 'x') {
        base = 16;
        ++first;
    }
    while (last - first > 1 && *first == '0')
        ++first; // leading zeros are allowed
    if (first == last || last - first > 8)
        return false;
    auto r = std::from_chars(first, last, cp, base);
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    // Only characters XML allows (the reader refuses a reference to any other).
    if (!IsXmlChar(cp))
        return false;
    AppendUtf8(out, cp);
    return true;
}

} // namespace

namespace {

// The end of the run from `i` of bytes a decoder keeps as they are: none of
// `mask`'s classes, and whole UTF-8 characters. Where it stops at bytes that
// are no UTF-8, `cut` is how many of them make one U+FFFD.
inline size_t PlainRunEnd(const uint8_t* b, size_t i, size_t n, uint8_t mask, size_t& cut)
{
    size_t len = 0;
    for (;;) {
        while (i < n && !(kClasses.C[b[i]] & mask))
            ++i;
        if (i < n && b[i] >= 0x80 && (len = Utf8Char(b + i, b + n, cut)) != 0) {
            i += len;
            continue;
        }
        return i;
    }
}

void DecodeInto(std::string_view raw, size_t i, std::string& out, bool attribute, bool replacement,
                const TXpgEntities* entities, int depth, size_t* bad);

// Appends what a reference to a declared entity reads as: its replacement
// text, decoded in turn. Its line ends were normalised when it was declared,
// so a CR in it came from a character reference and stays (a space in an
// attribute value, as every white space character there). The reader has
// checked the text and its depth; the bound here only keeps a text it has
// not checked from recursing without end.
bool AppendEntity(std::string_view name, std::string& out, bool attribute, const TXpgEntities* entities, int depth,
                  size_t* bad)
{
    const TXpgEntity* e = entities ? entities->Find(name) : nullptr;
    if (!e || e->External || depth >= TXpgEntities::kMaxDepth)
        return false;
    if (e->State == 2 && e->Size == 0)
        return true; // checked: it expands to nothing, however many references it nests
    DecodeInto(e->Text, 0, out, attribute, true, entities, depth + 1, bad);
    return true;
}

void DecodeInto(std::string_view raw, size_t i, std::string& out, bool attribute, bool replacement,
                const TXpgEntities* entities, int depth, size_t* bad)
{
    const size_t n = raw.size();
    const uint8_t mask = (attribute ? ccDecodeAttr : ccDecodeText) | ccHigh;
    const auto* b = reinterpret_cast<const uint8_t*>(raw.data());
    for (; i < n; ++i) {
        // The bytes that stay as they are, in one piece: an entity's text is
        // appended once for each reference, so this runs per byte expanded.
        size_t cut = 0;
        const size_t plain = PlainRunEnd(b, i, n, mask, cut);
        out.append(raw.data() + i, plain - i);
        if (plain == n)
            break;
        i = plain;
        char c = raw[i];
        if (b[i] >= 0x80) {
            // Bytes that are no UTF-8 can reach no text as they are.
            out += kReplacement;
            if (bad)
                ++*bad;
            i += cut - 1;
        } else if (c == '&') {
            size_t semi = raw.find(';', i + 1);
            // The reader has checked every reference, leading zeros of a
            // character reference however many included.
            if (semi != std::string_view::npos) {
                const std::string_view ref = raw.substr(i + 1, semi - i - 1);
                if (DecodeReference(ref, out) || AppendEntity(ref, out, attribute, entities, depth, bad)) {
                    i = semi;
                    continue;
                }
            }
            out += '&';
        } else if (attribute && (c == '\r' || c == '\n' || c == '\t')) {
            out += ' ';
            if (c == '\r' && !replacement && i + 1 < n && raw[i + 1] == '\n')
                ++i;
        } else if (c == '\r' && !replacement) {
            out += '\n';
            if (i + 1 < n && raw[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
}

} // namespace

bool XpgDecodeText(std::string_view raw, std::string& out, bool attribute, const TXpgEntities* entities, size_t* bad)
{
    const size_t n = raw.size();
    // Fast test: nothing to do without '&', line-end/TAB characters or bytes
    // that are no UTF-8 (ASCII passes one table lookup a byte; a multi-byte
    // character is checked once).
    const uint8_t mask = (attribute ? ccDecodeAttr : ccDecodeText) | ccHigh;
    size_t cut = 0;
    const size_t i = PlainRunEnd(reinterpret_cast<const uint8_t*>(raw.data()), 0, n, mask, cut);
    if (i == n)
        return false;
    out.assign(raw.data(), i);
    DecodeInto(raw, i, out, attribute, false, entities, 0, bad);
    return true;
}

// ---------------------------------------------------------------------------
// Declared entities

void TXpgEntities::Declare(std::string_view name, std::string text, bool external)
{
    if (FItems.find(name) != FItems.end())
        return;
    TXpgEntity& e = FItems[std::string(name)];
    e.Text = std::move(text);
    e.External = external;
}

void TXpgEntities::DeclareParameter(std::string_view name, std::string text, bool external)
{
    if (FParameters.find(name) != FParameters.end())
        return;
    TXpgEntity& e = FParameters[std::string(name)];
    e.Text = std::move(text);
    e.External = external;
}

void TXpgEntities::NoteParameterReference(std::string_view name)
{
    // Enough to name the one that declares an entity: a subset of millions
    // of references is neither kept nor walked for a message.
    if (FParameterRefs.size() < kMaxParameterWalk &&
        std::find(FParameterRefs.begin(), FParameterRefs.end(), name) == FParameterRefs.end())
        FParameterRefs.emplace_back(name);
}

namespace {

// The text holds a declaration of the general entity `name` (not expanded:
// the declaration as written).
bool DeclaresEntity(std::string_view text, std::string_view name)
{
    for (size_t at = text.find("<!ENTITY"); at != std::string_view::npos; at = text.find("<!ENTITY", at + 8)) {
        size_t q = at + 8;
        if (q >= text.size() || !IsSpace(text[q]))
            continue;
        while (q < text.size() && IsSpace(text[q]))
            ++q;
        if (text.compare(q, name.size(), name) != 0)
            continue;
        q += name.size();
        if (q < text.size() && (IsSpace(text[q]) || text[q] == '"' || text[q] == '\''))
            return true;
    }
    return false;
}

} // namespace

std::string TXpgEntities::WhyUndeclared(std::string_view name) const
{
    // The parameter entities the subset reaches, each once: those it refers
    // to, then those their texts refer to. Only the failing reference gets
    // here, so the walk costs nothing on a part that reads.
    std::vector<std::string_view> reached(FParameterRefs.begin(), FParameterRefs.end());
    std::string_view external;
    for (size_t i = 0; i < reached.size(); ++i) {
        auto it = FParameters.find(reached[i]);
        if (it == FParameters.end())
            continue;
        const TXpgEntity& pe = it->second;
        if (pe.External) {
            if (external.empty())
                external = it->first;
            continue;
        }
        if (DeclaresEntity(pe.Text, name))
            return "names an entity declared through the parameter entity `%" + it->first +
                   ";`, which is not expanded";
        const std::string_view t = pe.Text;
        for (size_t p = t.find('%'); p != std::string_view::npos; p = t.find('%', p + 1)) {
            const size_t semi = t.find(';', p + 1);
            if (semi == std::string_view::npos)
                break;
            const std::string_view ref = t.substr(p + 1, semi - p - 1);
            if (!ref.empty() && reached.size() < kMaxParameterWalk &&
                std::find(reached.begin(), reached.end(), ref) == reached.end())
                reached.push_back(ref);
        }
    }
    if (!external.empty())
        return "names an entity that is not declared in the part; the external parameter entity `%" +
               std::string(external) + ";` that might declare it is not read";
    return "names an entity that is not declared";
}

uint64_t TXpgEntities::Budget(uint64_t bytes)
{
    // Far past any part a package can hold: kept below the top so that the
    // sizes checked against it (one past it at most) cannot wrap round.
    constexpr uint64_t kMost = uint64_t(1) << 60;
    return std::max(kFloorBytes, bytes >= kMost / kBytesPerByte ? kMost : bytes * kBytesPerByte);
}

const TXpgEntity* TXpgEntities::Find(std::string_view name) const
{
    if (FItems.empty())
        return nullptr;
    auto it = FItems.find(name);
    return it == FItems.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Attribute list

std::string_view TXpgXMLAttributeList::ValueView(int i)
{
    TXpgXmlAttribute& a = FItems[i];
    if (a.Owned || a.Decoded)
        return a.Value;
    if (XpgDecodeText(a.RawValue, a.Value, true, FEntities, FBadUtf8)) {
        a.Decoded = true;
        return a.Value;
    }
    return a.RawValue;
}

uint32_t TXpgXMLAttributeList::GetHashA(int i) const { return XpgNameHash(FItems[i].RawName); }
uint32_t TXpgXMLAttributeList::GetHashB(int i) const { return XpgNameHashRS(FItems[i].RawName); }

std::string TXpgXMLAttributeList::GetNameValue(int i)
{
    std::string s(FItems[i].RawName);
    s += "=\"";
    s += ValueView(i);
    s += '"';
    return s;
}

int TXpgXMLAttributeList::Find(std::string_view local, uint16_t ns) const
{
    for (int i = 0; i < FCount; ++i)
        if (FItems[i].Local == local && FItems[i].Ns == ns)
            return i;
    return -1;
}

TXpgXmlAttribute& TXpgXMLAttributeList::NewRaw()
{
    // Grows geometrically; slots are reused so their strings keep capacity.
    if (FCount == int(FItems.size()))
        FItems.resize(FItems.empty() ? 16 : FItems.size() * 2);
    TXpgXmlAttribute& a = FItems[FCount++];
    a.Decoded = false;
    a.Owned = false;
    a.Ns = nsNone;
    return a;
}

void TXpgXMLAttributeList::Add(const std::string& name, const std::string& value)
{
    TXpgXmlAttribute& a = NewRaw();
    a.Owned = true;
    a.OwnName = name;
    a.Value = value;
    a.RawName = a.OwnName;
    a.RawValue = a.Value;
    size_t colon = name.find(':');
    a.Local = colon == std::string::npos ? std::string_view(a.OwnName) : std::string_view(a.OwnName).substr(colon + 1);
}

void TXpgXMLAttributeList::AppendAttributes(TXpgXMLAttributeList& other, int n)
{
    for (int i = 0; i < n && i < other.FCount; ++i) {
        std::string name(other.FItems[i].RawName);
        std::string value(other.ValueView(i));
        Add(name, value);
    }
}

// ---------------------------------------------------------------------------
// Error sink

void TXpgPErrors::ReportUnknown(int kind, std::string_view name, int row)
{
    std::string msg = "Row " + std::to_string(row) + ": ";
    msg += kind == 0 ? "Unknown Attribute \"" : "Unknown Element \"";
    msg += name;
    msg += '"';
    FLastMessage = std::move(msg);
    if (FHandler)
        FHandler(*this);
}

// ---------------------------------------------------------------------------
// Hashes

uint32_t XpgNameHash(std::string_view name)
{
    uint32_t h = 0;
    for (unsigned char c : name)
        h += c;
    return h;
}

uint32_t XpgNameHashRS(std::string_view name)
{
    uint32_t h = 0, a = 63689;
    for (unsigned char c : name) {
        h = h * a + c;
        a *= 378551;
    }
    return h;
}

uint32_t TXpgReadXML::ElementNameHash() const { return XpgNameHash(FQName); }
uint32_t TXpgReadXML::ElementNameHashRS() const { return XpgNameHashRS(FQName); }

// ---------------------------------------------------------------------------
// Reader

TXpgReadXML::TXpgReadXML()
{
    FAttributes.SetEntities(&FEntities);
    FAttributes.SetBadUtf8Counter(&FBadUtf8);
}
TXpgReadXML::~TXpgReadXML() = default;

void TXpgReadXML::Clear() { FStop = false; }

namespace {
int64_t CountLines(const char* p, const char* end)
{
    int64_t n = 0;
    while (p < end && (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr) {
        ++n;
        ++p;
    }
    return n;
}
} // namespace

int64_t TXpgReadXML::Line() const
{
    return FBase && FBegin ? FLine + CountLines(FBase, FBegin) : FLine;
}

void TXpgReadXML::Fail(const std::string& what, const char* at) const
{
    uint64_t off = at && FBase ? FBufOffset + uint64_t(at - FBase) : FBufOffset;
    int64_t line = FBase && at ? FLine + CountLines(FBase, at) : FLine;
    throw std::runtime_error(what + " (line " + std::to_string(line + 1) + ", offset " + std::to_string(off) + ")");
}

// Moves the unconsumed tail to the front and reads more behind it. False at
// the end of the stream.
//
// A token that does not fit is scanned again from its '<' after each refill,
// so every refill reads at least a quarter of the tail it keeps: the tail
// grows by a quarter each time and the rescans of one long token add up to
// about five times its length (linear, not quadratic; the rescan is mostly a
// memchr over the text). The buffer is grown in place with realloc, which for
// large blocks remaps pages instead of copying them, so a long token costs
// about 1.25 times its length and never an old and a new buffer side by side.
bool TXpgReadXML::Fill()
{
    if (FEof)
        return false;
    if (FDirect) {
        FEof = true; // the whole text is in place already
        return false;
    }
    size_t keep = size_t(FEnd - FBegin);
    if (FBuf) {
        FLine += CountLines(FBuf.get(), FBegin);
        FBufOffset += uint64_t(FBegin - FBuf.get());
        if (keep && FBegin != FBuf.get())
            std::memmove(FBuf.get(), FBegin, keep);
    }
    const size_t want = std::max(kChunk, keep / 4);
    if (!FBuf || keep + want > FCap) {
        size_t newCap = std::max(2 * kChunk, keep + want);
        void* nb = std::realloc(FBuf.get(), newCap + 1);
        if (!nb)
            throw std::bad_alloc();
        (void)FBuf.release();
        FBuf.reset(static_cast<char*>(nb));
        FCap = newCap;
    }
    FBegin = FBase = FBuf.get();
    FEnd = FBegin + keep;
    // Fill the room there is, and at least `want` bytes even from a stream
    // that hands out short reads (else a long token is rescanned per piece).
    size_t n = 0;
    while (n < want) {
        size_t got = FStream->Read(FBuf.get() + keep + n, FCap - keep - n);
        if (got == 0) {
            FEof = true;
            break;
        }
        n += got;
    }
    FEnd += n;
    FBuf.get()[keep + n] = '\0';
    FConsumed += n;
    return n != 0;
}

// After a long token the buffer is mostly bytes already handled: the tail
// moves to the front and the buffer shrinks back, so that the token's bytes
// are not held any more while the elements after it are handled (the cell
// that stores a long text then holds it beside its binding's copy only, not
// beside the reader's too).
void TXpgReadXML::Shrink()
{
    const size_t keep = size_t(FEnd - FBegin);
    FLine += CountLines(FBuf.get(), FBegin);
    FBufOffset += uint64_t(FBegin - FBuf.get());
    if (keep)
        std::memmove(FBuf.get(), FBegin, keep);
    const size_t newCap = std::max(2 * kChunk, keep + kChunk);
    if (newCap < FCap) {
        if (void* nb = std::realloc(FBuf.get(), newCap + 1)) {
            (void)FBuf.release();
            FBuf.reset(static_cast<char*>(nb));
            FCap = newCap;
        }
    }
    FBegin = FBase = FBuf.get();
    FEnd = FBegin + keep;
    FBuf.get()[keep] = '\0';
}

uint16_t TXpgReadXML::ResolvePrefix(std::string_view prefix, bool forElement) const
{
    if (prefix.empty())
        return forElement ? FDefaultNs : uint16_t(nsNone);
    if (prefix == "xml")
        return nsXml;
    for (size_t i = FBindings.size(); i-- > 0;)
        if (FBindings[i].Prefix == prefix)
            return FBindings[i].Id;
    return nsUnknown;
}

uint16_t TXpgReadXML::NamespaceOfPrefix(std::string_view prefix) const { return ResolvePrefix(prefix, true); }

int TXpgReadXML::BindingOf(std::string_view prefix) const
{
    for (size_t i = FBindings.size(); i-- > 0;)
        if (FBindings[i].Prefix == prefix)
            return FBindings[i].Bound ? int(i) : -1;
    return -1;
}

std::string TXpgReadXML::ElementNamespaceUri() const
{
    if (FPrefix == "xml")
        return "http://www.w3.org/XML/1998/namespace";
    const int b = BindingOf(FPrefix);
    if (b < 0 || FBindings[size_t(b)].Id == nsNone)
        return std::string();
    const TNsBinding& nb = FBindings[size_t(b)];
    return nb.Id == nsUnknown ? nb.Uri : std::string(kNamespaces[nb.Entry].Uri);
}

// Each prefix the attribute lists, with the binding it has on this element;
// a prefix no declaration binds names no namespace and is passed over.
void TXpgReadXML::NoteIgnorable(std::string_view prefixes)
{
    size_t pos = 0;
    while (pos < prefixes.size()) {
        size_t sp = pos;
        while (sp < prefixes.size() && !IsSpace(prefixes[sp]))
            ++sp;
        if (sp > pos) {
            const int b = BindingOf(prefixes.substr(pos, sp - pos));
            if (b >= 0)
                FIgnorable.push_back({uint32_t(b), FDepth});
        }
        pos = sp + 1;
    }
}

bool TXpgReadXML::ElementIgnorable() const
{
    if (FIgnorable.empty() || FPrefix.empty())
        return false; // mc:Ignorable lists prefixes only: the default namespace is never ignorable
    const int b = BindingOf(FPrefix);
    if (b < 0)
        return false;
    const TNsBinding& el = FBindings[size_t(b)];
    for (const TIgnorable& ig : FIgnorable) {
        // The same declaration, or one of the same namespace in between.
        const TNsBinding& listed = FBindings[ig.Binding];
        if (listed.Id == el.Id && (el.Id != nsUnknown || listed.Uri == el.Uri))
            return true;
    }
    return false;
}

bool TXpgReadXML::PrefixDeclared(std::string_view prefix) const
{
    if (prefix.empty())
        return false; // ":name" is no prefixed name
    if (prefix == "xml")
        return true;
    for (size_t i = FBindings.size(); i-- > 0;)
        if (FBindings[i].Prefix == prefix)
            return FBindings[i].Bound;
    return false;
}

void TXpgReadXML::PushNamespaces()
{
    ++FDepth;
    const int n = FAttributes.GetCount();
    for (int i = 0; i < n; ++i) {
        std::string_view name = FAttributes.NameView(i);
        if (name.size() < 5 || name.compare(0, 5, "xmlns") != 0)
            continue;
        if (name.size() == 5 || name[5] == ':') {
            const std::string_view uri = FAttributes.ValueView(i);
            const int entry = NamespaceEntry(uri);
            TNsBinding& b = FBindings.emplace_back();
            b.Id = uint16_t(entry >= 0 ? kNamespaces[entry].Id : uri.empty() && name.size() == 5 ? nsNone : nsUnknown);
            b.Entry = uint8_t(entry >= 0 ? entry : 0);
            b.Depth = FDepth;
            b.Bound = name.size() == 5 || !uri.empty();
            if (b.Id == nsUnknown)
                b.Uri.assign(uri);
            if (name.size() == 5)
                FDefaultNs = b.Id;
            else
                b.Prefix.assign(name.substr(6));
        }
    }
}

void TXpgReadXML::PopNamespaces()
{
    while (!FIgnorable.empty() && FIgnorable.back().Depth >= FDepth)
        FIgnorable.pop_back();
    bool changed = false;
    while (!FBindings.empty() && FBindings.back().Depth >= FDepth) {
        changed = changed || FBindings.back().Prefix.empty();
        FBindings.pop_back();
    }
    if (changed) {
        FDefaultNs = nsNone;
        for (size_t i = FBindings.size(); i-- > 0;)
            if (FBindings[i].Prefix.empty()) {
                FDefaultNs = FBindings[i].Id;
                break;
            }
    }
    if (FDepth)
        --FDepth;
}

namespace {

// Walks the markup of an element from its child at p, up to the element's
// own end tag (or, with `firstChild`, to the end of that child), calling
// onText(from, to, kind) for each text (kind 0), CDATA section (1) and text
// cut by the limit (2) that lies directly in the element. Returns the position behind where it stopped, nullptr when
// the element (or child) does not end before limit. Children nest at any
// depth: the walk keeps a count, not a stack.
template <typename TOnText>
const char* WalkChildren(const char* p, const char* limit, bool firstChild, TOnText&& onText)
{
    const std::string_view rest(p, size_t(limit - p));
    size_t depth = 0;
    auto skipTo = [&](const char*& q, std::string_view closer) {
        const size_t at = rest.find(closer, size_t(q - p));
        if (at == std::string_view::npos)
            return false;
        q = p + at + closer.size();
        return true;
    };
    const char* q = p;
    while (q < limit) {
        if (*q != '<') {
            const char* te = static_cast<const char*>(std::memchr(q, '<', size_t(limit - q)));
            if (!te) {
                if (depth == 0)
                    onText(q, limit, 2);
                return nullptr;
            }
            if (depth == 0)
                onText(q, te, 0);
            q = te;
            continue;
        }
        if (limit - q < 2) {
            return nullptr;
        } else if (q[1] == '!' && limit - q >= 9 && std::memcmp(q, "<![CDATA[", 9) == 0) {
            const char* cs = q + 9;
            if (!skipTo(q, "]]>"))
                return nullptr;
            if (depth == 0)
                onText(cs, q - 3, 1);
        } else if (q[1] == '!' && limit - q >= 4 && std::memcmp(q, "<!--", 4) == 0) {
            if (!skipTo(q, "-->"))
                return nullptr;
        } else if (q[1] == '?') {
            if (!skipTo(q, "?>"))
                return nullptr;
        } else if (q[1] == '/') {
            const char* gt = FindByte(q + 2, limit, '>');
            if (!gt)
                return nullptr;
            q = gt + 1;
            if (depth == 0)
                return q; // the element's own end tag
            if (--depth == 0 && firstChild)
                return q;
        } else {
            // A start tag: its end is the first '>' outside a quoted value.
            char quote = 0;
            const char* r = q + 1;
            for (; r < limit; ++r) {
                if (quote) {
                    if (*r == quote)
                        quote = 0;
                } else if (*r == '"' || *r == '\'') {
                    quote = *r;
                } else if (*r == '>') {
                    break;
                }
            }
            if (r >= limit)
                return nullptr;
            q = r + 1;
            if (r[-1] != '/')
                ++depth;
            else if (depth == 0 && firstChild)
                return q;
        }
    }
    return nullptr;
}

// Any character other than XML white space.
bool HoldsNonSpace(const char* p, const char* end)
{
    for (; p < end; ++p)
        if (!IsSpace(*p))
            return true;
    return false;
}

// Text other than white space in [p, end) (a text and the comments,
// processing instructions and CDATA sections in it), the markup passed over
// but a CDATA section's text taken.
bool HoldsText(const char* p, const char* end)
{
    const std::string_view s(p, size_t(end - p));
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<') {
            const bool cdata = s.compare(i, 9, "<![CDATA[") == 0;
            const std::string_view closer = cdata ? "]]>" : s.compare(i, 4, "<!--") == 0 ? "-->" : "?>";
            const size_t close = s.find(closer, i + 1);
            if (close == std::string_view::npos)
                return false;
            if (cdata && HoldsNonSpace(p + i + 9, p + close))
                return true;
            i = close + closer.size() - 1;
        } else if (!IsSpace(s[i])) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string_view TXpgReadXML::ContentView()
{
    if (!FHasContent)
        return {};
    if (FMixedAt) {
        // The texts after the child elements, joined to the text before them.
        const char* child = FMixedAt;
        FMixedAt = nullptr;
        std::string tail;
        bool anyText = false;
        const bool whole = TextAfterChildren(child, tail, anyText);
        if (!whole) {
            // Only the text before the child is the element's. A container's
            // texts are its indentation: one cut where only white space was
            // met loses nothing that is told.
            const std::string_view before = FContentIsScratch ? std::string_view(FContentScratch) : FRawContent;
            if (FMixedWhole || anyText ||
                (FContentIsScratch ? HoldsNonSpace(before.data(), before.data() + before.size())
                                   : HoldsText(before.data(), before.data() + before.size())))
                ++FTextsCut;
        } else if (!tail.empty()) {
            std::string text(ContentView());
            // The generic scan's text begins after its line breaks.
            size_t from = 0;
            while (FGeneric && text.empty() && from < tail.size() && (tail[from] == '\r' || tail[from] == '\n'))
                ++from;
            text.append(tail, from);
            FContentScratch = std::move(text);
            FContentIsScratch = FContentDecoded = true;
        }
    }
    if (FContentIsScratch)
        return FContentScratch;
    if (!FContentDecoded) {
        FContentDecoded = true;
        if (XpgDecodeText(FRawContent, FContentScratch, false, &FEntities, &FBadUtf8)) {
            FContentIsScratch = true;
            return FContentScratch;
        }
    }
    return FRawContent;
}


void TXpgReadXML::CheckNameUtf8(std::string_view name, std::string_view element) const
{
    // A name is no text to mend: the elements and attributes are known by
    // their names, and a message would carry the bytes.
    if (!IsUtf8(name))
        Fail(element.empty() ? std::string("Bytes that are no UTF-8 in the name of an element")
                             : "Bytes that are no UTF-8 in the name of an attribute of `<" + std::string(element) + ">`",
             name.data());
}

bool TXpgReadXML::TextGoesOn(const char* after, const char* child, const char* end)
{
    // Text before the child, or text right behind the first child (when the
    // first child ends within the window): the element is a text with
    // children in it, not a container whose children are indented. What is
    // looked at is the same whether the part is read in place or in pieces:
    // the window behind the child is read before a tag is reported.
    if (HoldsText(after, child))
        return true;
    const char* limit = AheadLimit(child, end - child > std::ptrdiff_t(kMixedWindow) ? child + kMixedWindow : end);
    const char* behind = WalkChildren(child, limit, true, [](const char*, const char*, int) {});
    FAheadUsed += uint64_t((behind ? behind : limit) - child);
    if (!behind)
        return false;
    // Most often the next markup follows at once.
    while (behind < end && IsSpace(*behind))
        ++behind;
    return behind < end && *behind != '<';
}

bool TXpgReadXML::ElementEndsAhead(const char* child, const char* end)
{
    // The walks behind children count against the part's budget, each bounded
    // by what is left of it before it starts: past the budget a text is cut
    // (and said) rather than walked again and again.
    const char* limit = AheadLimit(child, end);
    const char* done = WalkChildren(child, limit, false, [](const char*, const char*, int) {});
    FAheadUsed += uint64_t((done ? done : limit) - child);
    return done || limit != end;
}

const char* TXpgReadXML::AheadLimit(const char* p, const char* end) const
{
    const uint64_t room = FAheadBudget - std::min(FAheadBudget, FAheadUsed);
    return uint64_t(end - p) > room ? p + room : end;
}

bool TXpgReadXML::TextAfterChildren(const char* p, std::string& out, bool& text)
{
    // Every text asks for the bytes behind its child once; deep nesting of
    // texts that each go on after a child would walk the same bytes again
    // for each level, so the walks of one part together are bounded.
    // A container's text (the indentation between its children) is looked
    // for within the window; a text that goes on behind its child to its
    // element's end, however long.
    const char* limit = AheadLimit(p, FMixedWhole || FEnd - p <= std::ptrdiff_t(kMixedWindow) ? FEnd : p + kMixedWindow);
    std::string piece;
    const char* done = WalkChildren(p, limit, false, [&](const char* from, const char* to, int kind) {
        text = text || HoldsNonSpace(from, to);
        if (kind == 2)
            return; // cut: the element does not end within the limit
        if (kind == 1) {
            AppendCheckedUtf8(out, std::string_view(from, size_t(to - from)), &FBadUtf8);
            return;
        }
        // Checked (and counted against the budget of expansions) now, before
        // it is decoded; the scan checks it again, but counts it once.
        const uint64_t next = FEntityNext;
        FCountingAhead = true;
        struct TAhead {
            bool& On;
            ~TAhead() { On = false; }
        } ahead{FCountingAhead};
        CheckReferences(from, to, true);
        FEntityNext = next;
        if (XpgDecodeText(std::string_view(from, size_t(to - from)), piece, false, &FEntities, &FBadUtf8))
            out += piece;
        else
            out.append(from, size_t(to - from));
    });
    FAheadUsed += size_t((done ? done : limit) - p);
    return done != nullptr;
}

void TXpgReadXML::ProcessingInstruction()
{
    if (FLocal != "xml")
        return;
    int i = FAttributes.Find("encoding");
    if (i < 0)
        return;
    std::string_view enc = FAttributes.ValueView(i);
    if (!EqualsNoCase(enc, "utf-8") && !EqualsNoCase(enc, "utf8"))
        throw std::runtime_error("Unsupported encoding of xml: \"" + std::string(enc) + "\". Must be utf-8");
}

uint64_t TXpgReadXML::Read(TXpgStream& stream)
{
    FGeneric = false;
    return Scan(stream);
}

uint64_t TXpgReadXML::ReadGeneric(TXpgStream& stream)
{
    FGeneric = true;
    struct TReset {
        bool& Generic;
        ~TReset() { Generic = false; }
    } reset{FGeneric};
    return Scan(stream);
}

uint64_t TXpgReadXML::Scan(TXpgStream& stream)
{
    FStream = &stream;
    FBuf.reset();
    FCap = 0;
    FBegin = FEnd = FBase = nullptr;
    FBufOffset = stream.Position();
    FDirect = false;
    FConsumed = 0;
    FEof = false;
    FLine = 0;
    FBadUtf8 = FTextsCut = 0;
    FBindings.clear();
    FIgnorable.clear();
    FDepth = 0;
    FDefaultNs = nsNone;
    FSeenRoot = false;
    FOpenNames.clear();
    FOpenEnds.clear();
    FRootClosed = false;
    FEntities.Clear();
    FEntityBytes = 0;
    FEntityNext = 0;
    FEntityAhead.clear();
    FCountingAhead = false;
    // What the part holds, not what it says it holds: an entry's declared size
    // is bounded by its compressed bytes.
    const uint64_t holds = stream.SizeBound();
    FEntityBudget = TXpgEntities::Budget(holds - std::min(holds, stream.Position()));
    FAheadUsed = 0;
    FAheadBudget = std::max<uint64_t>(kAheadFloor, kAheadPerByte * (holds - std::min(holds, stream.Position())));
    struct TRelease {
        TXpgReadXML* R;
        ~TRelease()
        {
            R->FBuf.reset();
            R->FBase = nullptr;
            R->FDirect = false;
            R->FCap = 0;
            R->FBegin = R->FEnd = nullptr;
            R->FStream = nullptr;
        }
    } release{this};

    std::string_view direct;
    if (stream.DirectView(direct)) {
        // Bytes in memory are scanned where they are, without a copy.
        FDirect = true;
        FBase = FBegin = direct.data();
        FEnd = direct.data() + direct.size();
        FConsumed = direct.size();
        FEof = true;
    } else {
        Fill();
    }
    if (!FBegin)
        return FConsumed;
    // A byte order mark: UTF-8 is skipped, UTF-16 cannot be read.
    if (FEnd - FBegin >= 2) {
        auto b0 = uint8_t(FBegin[0]), b1 = uint8_t(FBegin[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
            throw std::runtime_error("Unsupported encoding of xml: \"UTF-16\". Must be utf-8");
        if (FEnd - FBegin >= 3 && b0 == 0xEF && b1 == 0xBB && uint8_t(FBegin[2]) == 0xBF)
            FBegin += 3;
    }
    const char* p = FBegin;
    while (!FStop) {
        const char* lt = static_cast<const char*>(FindByte(p, FEnd, '<'));
        // The text up to the next markup: white space only outside the
        // root; inside it, text after an end tag, whose references are
        // checked as those of any text (one cut at the end of the bytes
        // read is checked again with more).
        const char* cut = nullptr;
        if (FRootClosed)
            CheckNothingAfterRoot(p, lt ? lt : FEnd);
        else if (!FSeenRoot)
            CheckNothingBeforeRoot(p, lt ? lt : FEnd);
        else if (p != lt)
            cut = CheckReferences(p, lt ? lt : FEnd, lt != nullptr);
        if (!lt) {
            FBegin = cut ? cut : FEnd;
            if (!Fill()) {
                if (cut)
                    Fail("A `&` that starts no reference", cut);
                break;
            }
            p = FBegin;
            continue;
        }
        FBegin = lt;
        if (FDirectScan && !FGeneric) {
            bool more = false;
            const size_t n = ScanDirect(lt, FEnd, more);
            if (n) {
                p = lt + n;
                FBegin = p;
                continue;
            }
            // An element cut at the end of the bytes read: offered again whole.
            if (more && !FEof && Fill()) {
                p = FBegin;
                continue;
            }
        }
        const char* next = lt;
        if (ScanTag(next) == TScan::NeedMore) {
            // A tag that asked for more than it needs (a text's window
            // behind a child) is scanned again once the end is known.
            const bool atEnd = FEof;
            if (!Fill() && atEnd)
                Fail("Unexpected end of file in XML", FBegin);
            p = FBegin;
            continue;
        }
        p = next;
        FBegin = p;
        if (!FDirect && FCap >= kShrinkAbove && size_t(FBegin - FBuf.get()) >= FCap / 2) {
            Shrink();
            p = FBegin;
        }
    }
    if (!FStop && !FOpenEnds.empty())
        Fail("Unexpected end of file in XML where `</" + std::string(OpenName(FOpenEnds.size() - 1)) +
                 ">` was expected",
             FEnd);
    return FConsumed;
}

std::string_view TXpgReadXML::OpenName(size_t i) const
{
    const uint32_t from = i ? FOpenEnds[i - 1] : 0;
    return std::string_view(FOpenNames.data() + from, FOpenEnds[i] - from);
}

// A start tag: an element after the root's end is a second root; a
// non-empty element is open until its end tag.
void TXpgReadXML::OpenElement(std::string_view qname, bool empty, const char* lt)
{
    if (FRootClosed)
        Fail("`<" + std::string(qname) + ">` after the end of the root element", lt);
    if (empty) {
        if (FOpenEnds.empty())
            FRootClosed = true;
        return;
    }
    if (FOpenNames.size() + qname.size() > UINT32_MAX)
        Fail("The element names nest deeper than the reader holds", lt);
    FOpenNames.append(qname);
    FOpenEnds.push_back(uint32_t(FOpenNames.size()));
}

// An end tag closes the innermost open element, which it must name.
void TXpgReadXML::CloseElement(std::string_view qname, const char* lt)
{
    if (FOpenEnds.empty())
        Fail("`</" + std::string(qname) + ">` where no element is open", lt);
    const std::string_view open = OpenName(FOpenEnds.size() - 1);
    if (open.size() != qname.size() || std::memcmp(open.data(), qname.data(), qname.size()) != 0)
        Fail("`</" + std::string(qname) + ">` where `</" + std::string(open) + ">` was expected", lt);
    FOpenEnds.pop_back();
    FOpenNames.resize(FOpenEnds.empty() ? 0 : FOpenEnds.back());
    FRootClosed = FOpenEnds.empty();
}

// Between the root's end and the end of the document only white space,
// comments and processing instructions may stand.
void TXpgReadXML::CheckNothingAfterRoot(const char* p, const char* end) const
{
    for (; p < end; ++p)
        if (!IsSpace(*p))
            Fail("Text after the end of the root element", p);
}

// Before the root: the XML declaration, comments, processing instructions,
// a document type declaration and white space, no text.
void TXpgReadXML::CheckNothingBeforeRoot(const char* p, const char* end) const
{
    for (; p < end; ++p)
        if (!IsSpace(*p))
            Fail("Text before the root element", p);
}

// The reference at amp ('&'): a character reference to a character XML
// allows, or a reference to one of the five entities XML defines or one the
// document type declaration declares (whose expansion is checked and counted
// against the part's budget). Returns the byte behind its ';', or nullptr
// when it runs into `end` (more bytes may complete it).
const char* TXpgReadXML::CheckReference(const char* amp, const char* end)
{
    const char* q = amp + 1;
    if (q >= end)
        return nullptr;
    if (*q == '#') {
        ++q;
        const bool hex = q < end && *q == 'x';
        if (hex)
            ++q;
        const char* digits = q;
        uint32_t cp = 0;
        for (; q < end; ++q) {
            const char c = *q;
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = uint32_t(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = uint32_t(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = uint32_t(c - 'A' + 10);
            else
                break;
            cp = std::min<uint32_t>(cp * (hex ? 16 : 10) + d, 0x110000); // past U+10FFFF is past
        }
        if (q >= end)
            return nullptr;
        if (*q != ';' || q == digits)
            Fail("A malformed character reference `" + std::string(amp, size_t(q + 1 - amp)) + "`", amp);
        if (!IsXmlChar(cp))
            Fail("The character reference `" + std::string(amp, size_t(q + 1 - amp)) +
                     "` names no character XML allows",
                 amp);
        return q + 1;
    }
    if (!IsNameStart(*q))
        Fail("A `&` that starts no reference", amp);
    const char* name = q;
    while (q < end && IsNameChar(*q))
        ++q;
    if (q >= end)
        return nullptr;
    if (*q != ';')
        Fail("A `&` that starts no reference (`" + std::string(amp, size_t(q - amp)) + "` without `;`)", amp);
    const std::string_view n(name, size_t(q - name));
    if (n == "amp" || n == "lt" || n == "gt" || n == "quot" || n == "apos")
        return q + 1;
    const TXpgEntity* e = FEntities.Find(n);
    if (!e)
        Fail("The reference `&" + std::string(n) + ";` " + FEntities.WhyUndeclared(n), amp);
    const uint64_t cost = CheckEntity(n, *e, 1, amp);
    // A text cut at the end of the bytes read is checked again with more:
    // each reference counts once.
    const uint64_t at = FBufOffset + uint64_t(amp - FBase);
    if (at >= FEntityNext) {
        FEntityNext = at + 1;
        // Counted ahead already, or when read ahead counted for the scan.
        const bool counted = FCountingAhead ? !FEntityAhead.insert(at).second : FEntityAhead.erase(at) != 0;
        if (!counted)
            FEntityBytes += cost;
        if (FEntityBytes > FEntityBudget)
            Fail("The references to entities declared in the document type declaration expand to more than " +
                     ShowBudget(FEntityBudget) + " of text",
                 amp);
    }
    return q + 1;
}

uint64_t TXpgReadXML::CheckEntity(std::string_view name, const TXpgEntity& e, int depth, const char* at)
{
    const std::string ref = "`&" + std::string(name) + ";`";
    if (e.External)
        Fail("The reference " + ref + " names an external entity, which is not read", at);
    if (e.State == 2)
        return e.Cost;
    if (e.State == 1)
        Fail("The entity " + ref + " refers to itself", at);
    if (depth > TXpgEntities::kMaxDepth)
        Fail("References to entities nest deeper than " + std::to_string(TXpgEntities::kMaxDepth) + " levels at " +
                 ref,
             at);
    e.State = 1;
    // Sizes past the budget are all alike: they stay there, so that nested
    // multiplications cannot wrap round.
    const uint64_t cap = FEntityBudget + 1;
    uint64_t size = 0;
    const std::string_view t = e.Text;
    uint64_t cost = t.size();
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '<')
            Fail("The entity " + ref + " holds markup, which is not expanded", at);
        if (t[i] != '&') {
            ++size;
            continue;
        }
        const size_t semi = t.find(';', i + 1);
        const std::string_view r = semi == std::string_view::npos ? t.substr(i + 1) : t.substr(i + 1, semi - i - 1);
        std::string decoded;
        if (semi == std::string_view::npos || r.empty())
            Fail("A `&` that starts no reference in the entity " + ref, at);
        if (r[0] == '#' || r == "amp" || r == "lt" || r == "gt" || r == "quot" || r == "apos") {
            if (!DecodeReference(r, decoded))
                Fail("A malformed reference `&" + std::string(r) + ";` in the entity " + ref, at);
            size += decoded.size();
        } else {
            bool nameOk = IsNameStart(r[0]);
            for (char c : r)
                nameOk = nameOk && IsNameChar(c);
            if (!nameOk)
                Fail("A `&` that starts no reference in the entity " + ref, at);
            const TXpgEntity* inner = FEntities.Find(r);
            if (!inner)
                Fail("The reference `&" + std::string(r) + ";` in the entity " + ref + " " + FEntities.WhyUndeclared(r),
                     at);
            // An entity that expands to nothing is passed over where it is
            // used: its reference costs the bytes of its name here alone.
            const uint64_t innerCost = CheckEntity(r, *inner, depth + 1, at);
            size += inner->Size;
            cost += innerCost;
        }
        size = std::min(size, cap);
        cost = std::min(cost, cap);
        i = semi;
    }
    e.Size = size;
    e.Cost = size == 0 ? 0 : cost;
    e.State = 2;
    return e.Cost;
}

// Checks every reference in the text [p, end). A reference that runs into
// `end` is an error when the text ends there (`bounded`); otherwise its '&'
// is returned, to be checked again with more bytes. nullptr: all checked.
const char* TXpgReadXML::CheckReferences(const char* p, const char* end, bool bounded)
{
    while (p < end) {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)));
        if (!amp)
            return nullptr;
        p = CheckReference(amp, end);
        if (!p) {
            if (bounded)
                Fail("A `&` that starts no reference", amp);
            return amp;
        }
    }
    return nullptr;
}

namespace {

// A quoted literal at q (a quote): its text; q moves behind the closing
// quote. False when it runs past end.
bool QuotedLiteral(const char*& q, const char* end, std::string_view& text)
{
    const char quote = *q;
    const char* close = static_cast<const char*>(std::memchr(q + 1, quote, size_t(end - q - 1)));
    if (!close)
        return false;
    text = std::string_view(q + 1, size_t(close - q - 1));
    q = close + 1;
    return true;
}

} // namespace

// <!DOCTYPE name (SYSTEM|PUBLIC ...)? ([ internal subset ])? >. The external
// subset is never read. In the internal subset, general entity declarations
// are taken (an internal one's value with its character references replaced
// and line ends normalised, references to entities kept for the place of
// use); every other declaration, comment and processing instruction is
// passed over, each with its quoted literals, so that a ">" or "]" in one
// does not end it.
TXpgReadXML::TScan TXpgReadXML::ScanDoctype(const char* lt, const char*& p)
{
    const char* const end = FEnd;
    const char* q = lt + 9;
    bool inSubset = false;
    struct TDecl {
        std::string Name;
        std::string Text;
        bool External;
        const char* At;
    };
    std::vector<TDecl> decls; // taken once the whole declaration is read
    std::vector<TDecl> parameters;
    std::vector<std::string_view> parameterRefs;
    auto skipSpace = [&] {
        while (q < end && IsSpace(*q))
            ++q;
    };
    auto name = [&]() -> std::string_view {
        const char* ns = q;
        while (q < end && IsNameChar(*q))
            ++q;
        return std::string_view(ns, size_t(q - ns));
    };
    for (;;) {
        skipSpace();
        if (q >= end)
            return TScan::NeedMore;
        const char c = *q;
        if (!inSubset) {
            if (c == '>')
                break;
            if (c == '[') {
                inSubset = true;
                ++q;
            } else if (c == '"' || c == '\'') {
                std::string_view lit;
                if (!QuotedLiteral(q, end, lit))
                    return TScan::NeedMore;
            } else if (IsNameChar(c)) {
                name();
                if (q >= end)
                    return TScan::NeedMore;
            } else {
                Fail("A stray " + ShowByte(c) + " in the document type declaration", q);
            }
            continue;
        }
        if (c == ']') {
            inSubset = false;
            ++q;
            continue;
        }
        if (c == '%') {
            // A parameter-entity reference: it is not expanded, so an entity
            // declared in its text is not declared for the document (kept to
            // say so).
            const char* semi = static_cast<const char*>(std::memchr(q, ';', size_t(end - q)));
            if (!semi)
                return TScan::NeedMore;
            if (parameterRefs.size() < TXpgEntities::kMaxParameterWalk)
                parameterRefs.emplace_back(q + 1, size_t(semi - q - 1));
            q = semi + 1;
            continue;
        }
        if (c != '<')
            Fail("A stray " + ShowByte(c) + " in the internal subset of the document type declaration", q);
        if (end - q < 4)
            return TScan::NeedMore;
        const std::string_view rest(q, size_t(end - q));
        if (rest.compare(0, 4, "<!--") == 0) {
            const size_t close = rest.find("-->", 4);
            if (close == std::string_view::npos)
                return TScan::NeedMore;
            q += close + 3;
            continue;
        }
        if (rest.compare(0, 2, "<?") == 0) {
            const size_t close = rest.find("?>", 2);
            if (close == std::string_view::npos)
                return TScan::NeedMore;
            q += close + 2;
            continue;
        }
        if (rest.compare(0, 2, "<!") != 0)
            Fail("Markup `<" + std::string(1, rest.size() > 1 ? rest[1] : ' ') +
                     "` that is no declaration in the internal subset of the document type declaration",
                 q);
        const char* declAt = q;
        const bool entity = rest.size() >= 9 && rest.compare(0, 8, "<!ENTITY") == 0 && IsSpace(rest[8]);
        q += 2;
        if (!entity) {
            // Any other declaration, to its '>' outside quoted literals.
            for (;;) {
                while (q < end && *q != '>' && *q != '"' && *q != '\'')
                    ++q;
                if (q >= end)
                    return TScan::NeedMore;
                if (*q == '>')
                    break;
                std::string_view lit;
                if (!QuotedLiteral(q, end, lit))
                    return TScan::NeedMore;
            }
            ++q;
            continue;
        }
        q = declAt + 8;
        skipSpace();
        bool parameter = false;
        if (q < end && *q == '%') {
            parameter = true;
            ++q;
            skipSpace();
        }
        const std::string_view ename = name();
        if (q >= end)
            return TScan::NeedMore;
        if (ename.empty() || !IsNameStart(ename[0]))
            Fail("An entity declaration without a name in the document type declaration", declAt);
        bool external = false;
        std::string_view value;
        bool haveValue = false;
        for (;;) {
            skipSpace();
            if (q >= end)
                return TScan::NeedMore;
            if (*q == '>')
                break;
            if (*q == '"' || *q == '\'') {
                std::string_view lit;
                if (!QuotedLiteral(q, end, lit))
                    return TScan::NeedMore;
                if (!external && !haveValue) {
                    value = lit;
                    haveValue = true;
                }
            } else if (IsNameChar(*q)) {
                const std::string_view word = name();
                if (q >= end)
                    return TScan::NeedMore;
                if (!haveValue && (word == "SYSTEM" || word == "PUBLIC"))
                    external = true;
            } else {
                Fail("A stray " + ShowByte(*q) + " in the declaration of the entity `" + std::string(ename) + "`", q);
            }
        }
        ++q; // behind '>'
        if (parameter) {
            parameters.push_back({std::string(ename), external ? std::string() : std::string(value), external, declAt});
            continue;
        }
        if (!external && !haveValue)
            Fail("The entity `" + std::string(ename) + "` is declared without a value", declAt);
        std::string text;
        if (!external) {
            // The replacement text: character references replaced, line
            // ends normalised; a parameter-entity reference may not stand in
            // an internal subset's entity value.
            text.reserve(value.size());
            for (size_t i = 0; i < value.size(); ++i) {
                const char v = value[i];
                if (v == '%')
                    Fail("A parameter-entity reference in the value of the entity `" + std::string(ename) + "`",
                         declAt);
                if (v == '\r') {
                    text += '\n';
                    if (i + 1 < value.size() && value[i + 1] == '\n')
                        ++i;
                    continue;
                }
                if (v == '&' && i + 1 < value.size() && value[i + 1] == '#') {
                    const size_t semi = value.find(';', i);
                    if (semi == std::string_view::npos ||
                        !DecodeReference(value.substr(i + 1, semi - i - 1), text))
                        Fail("A malformed character reference in the value of the entity `" + std::string(ename) +
                                 "`",
                             declAt);
                    i = semi;
                    continue;
                }
                text += v;
            }
        }
        decls.push_back({std::string(ename), std::move(text), external, declAt});
    }
    for (TDecl& d : decls)
        FEntities.Declare(d.Name, std::move(d.Text), d.External);
    for (TDecl& d : parameters)
        FEntities.DeclareParameter(d.Name, std::move(d.Text), d.External);
    for (std::string_view r : parameterRefs)
        FEntities.NoteParameterReference(r);
    p = q + 1;
    return TScan::Ok;
}

// Scans the markup at *p ('<'). On success *p moves behind what was consumed
// (behind the content of a start tag). NeedMore leaves everything untouched.
TXpgReadXML::TScan TXpgReadXML::ScanTag(const char*& p)
{
    const char* lt = p;
    const char* end = FEnd;
    if (end - lt < 2)
        return TScan::NeedMore;
    char c1 = lt[1];
    if (c1 == '/') {
        const char* gt = static_cast<const char*>(FindByte(lt + 2, end, '>'));
        if (!gt)
            return TScan::NeedMore;
        const char* ne = gt;
        while (ne > lt + 2 && IsSpace(ne[-1]))
            --ne;
        FQName = std::string_view(lt + 2, size_t(ne - lt - 2));
        size_t colon = ColonPos(FQName);
        FPrefix = colon == std::string_view::npos ? std::string_view() : FQName.substr(0, colon);
        FLocal = colon == std::string_view::npos ? FQName : FQName.substr(colon + 1);
        FNs = ResolvePrefix(FPrefix, true);
        FAttributes.Clear();
        FHasContent = false;
        FMixedAt = nullptr;
        FEmpty = false;
        FTagOffset = FBufOffset + uint64_t(lt - FBase);
        CloseElement(FQName, lt);
        EndTag();
        PopNamespaces();
        p = gt + 1;
        return TScan::Ok;
    }
    if (c1 == '!') {
        if (end - lt < 4)
            return TScan::NeedMore;
        if (lt[2] == '-' && lt[3] == '-') {
            std::string_view rest(lt + 4, size_t(end - lt - 4));
            size_t close = rest.find("-->");
            if (close == std::string_view::npos)
                return TScan::NeedMore;
            FComment = rest.substr(0, close);
            Comment();
            p = lt + 4 + close + 3;
            return TScan::Ok;
        }
        if (end - lt >= 9 && std::memcmp(lt, "<![CDATA[", 9) == 0) {
            // CDATA outside a start tag's content belongs to no element.
            std::string_view rest(lt + 9, size_t(end - lt - 9));
            size_t close = rest.find("]]>");
            if (close == std::string_view::npos)
                return TScan::NeedMore;
            if (FOpenEnds.empty())
                Fail("Text outside the root element", lt);
            p = lt + 9 + close + 3;
            return TScan::Ok;
        }
        if (end - lt < 9)
            return TScan::NeedMore;
        if (std::memcmp(lt, "<!DOCTYPE", 9) != 0)
            Fail("Markup `<!` that is no comment, CDATA section or document type declaration", lt);
        if (FSeenRoot)
            Fail("A document type declaration after the start of the root element", lt);
        return ScanDoctype(lt, p);
    }
    if (c1 == '?') {
        std::string_view rest(lt + 2, size_t(end - lt - 2));
        size_t close = rest.find("?>");
        if (close == std::string_view::npos)
            return TScan::NeedMore;
        const char* q = lt + 2;
        const char* qe = lt + 2 + close;
        const char* ns = q;
        while (q < qe && !IsSpace(*q))
            ++q;
        FQName = FLocal = std::string_view(ns, size_t(q - ns));
        FPrefix = {};
        FNs = nsNone;
        FAttributes.Clear();
        // Pseudo-attributes of the declaration.
        while (q < qe) {
            while (q < qe && IsSpace(*q))
                ++q;
            const char* an = q;
            while (q < qe && *q != '=' && !IsSpace(*q))
                ++q;
            std::string_view aname(an, size_t(q - an));
            while (q < qe && IsSpace(*q))
                ++q;
            if (q >= qe || *q != '=')
                break;
            ++q;
            while (q < qe && IsSpace(*q))
                ++q;
            if (q >= qe || (*q != '"' && *q != '\''))
                break;
            char quote = *q++;
            const char* vs = q;
            while (q < qe && *q != quote)
                ++q;
            TXpgXmlAttribute& a = FAttributes.NewRaw();
            a.RawName = a.Local = aname;
            a.RawValue = std::string_view(vs, size_t(q - vs));
            if (q < qe)
                ++q;
        }
        FHasContent = false;
        FMixedAt = nullptr;
        ProcessingInstruction();
        p = qe + 2;
        return TScan::Ok;
    }
    return ScanStartTag(lt, p);
}

TXpgReadXML::TScan TXpgReadXML::ScanStartTag(const char* lt, const char*& p)
{
    const char* end = FEnd;
    const char* q = lt + 1;
    if (q >= end)
        return TScan::NeedMore;
    if (!IsNameStart(*q))
        Fail("A `<` followed by " + ShowByte(*q) + ", not by a name", lt);
    const char* ns = q;
    uint8_t high = 0; // any byte of a multi-byte character in the name
    while (q < end && IsNameChar(*q))
        high |= uint8_t(*q++);
    if (q >= end)
        return TScan::NeedMore;
    std::string_view qname(ns, size_t(q - ns));
    if (!(kClasses.C[uint8_t(*q)] & ccNameEnd))
        Fail(ShowByte(*q) + " in the name of the element `<" + std::string(qname) + ">`", q);
    if (high & 0x80)
        CheckNameUtf8(qname, {});
    FAttributes.Clear();
    std::unordered_set<std::string_view> manyNames; // the names so far, once there are many
    bool empty = false;
    // Attributes: white space, a name, optional white space, "=", optional
    // white space, a quoted value without '<' whose references XML knows;
    // each name once.
    for (;;) {
        const char* ws = q;
        while (q < end && IsSpace(*q)) {
            ++q;
        }
        if (q >= end)
            return TScan::NeedMore;
        if (*q == '>')
            break;
        if (*q == '/') {
            if (q + 1 >= end)
                return TScan::NeedMore;
            if (q[1] != '>')
                Fail("A stray `/` in the start tag of `<" + std::string(qname) + ">`", q);
            empty = true;
            ++q;
            break;
        }
        if (!IsNameStart(*q))
            Fail("A stray " + ShowByte(*q) + " in the start tag of `<" + std::string(qname) + ">`", q);
        if (q == ws)
            Fail("No white space before the attribute at " + ShowByte(*q) + " in the start tag of `<" +
                     std::string(qname) + ">`",
                 q);
        const char* an = q;
        high = 0;
        while (q < end && IsNameChar(*q))
            high |= uint8_t(*q++);
        if (q >= end)
            return TScan::NeedMore;
        std::string_view aname(an, size_t(q - an));
        if (high & 0x80)
            CheckNameUtf8(aname, qname);
        while (q < end && IsSpace(*q)) {
            ++q;
        }
        if (q >= end)
            return TScan::NeedMore;
        if (*q != '=') {
            // A byte right behind the name that no name holds, or a name alone.
            if (q > an + aname.size() || (kClasses.C[uint8_t(*q)] & ccNameEnd))
                Fail("The attribute `" + std::string(aname) + "` of `<" + std::string(qname) +
                         ">` has no `=` and quoted value",
                     an);
            Fail(ShowByte(*q) + " in the name of the attribute `" + std::string(aname) + "` of `<" +
                     std::string(qname) + ">`, where `=` was expected",
                 q);
        }
        ++q;
        while (q < end && IsSpace(*q)) {
            ++q;
        }
        if (q >= end)
            return TScan::NeedMore;
        if (*q != '"' && *q != '\'') {
            if (*q == '=')
                Fail("A second `=` after the attribute `" + std::string(aname) + "` of `<" + std::string(qname) + ">`",
                     q);
            Fail("The value of the attribute `" + std::string(aname) + "` of `<" + std::string(qname) +
                     ">` is not quoted",
                 q);
        }
        const char quote = *q++;
        const char* vs = q;
        for (;;) {
            while (q < end && !(kClasses.C[uint8_t(*q)] & ccValueStop))
                ++q;
            if (q >= end)
                return TScan::NeedMore;
            if (*q == quote)
                break;
            if (*q == '<')
                Fail("A `<` in the value of the attribute `" + std::string(aname) + "` of `<" + std::string(qname) +
                         ">` (is its closing quote lost?)",
                     q);
            if (*q == '&') {
                const char* r = CheckReference(q, end);
                if (!r)
                    return TScan::NeedMore;
                q = r;
                continue;
            }
            ++q; // the other quote: part of the value
        }
        const char* ve = q++;
        // Each name once: a few names are compared one by one, many through a
        // set, so that a tag with a great many attributes costs no more than
        // its bytes.
        bool twice = false;
        const int taken = FAttributes.GetCount();
        if (taken < kFewAttributes) {
            for (int i = 0; i < taken && !twice; ++i)
                twice = FAttributes.NameView(i) == aname;
        } else {
            if (taken == kFewAttributes) {
                for (int i = 0; i < taken; ++i)
                    manyNames.insert(FAttributes.NameView(i));
            }
            twice = !manyNames.insert(aname).second;
        }
        if (twice)
            Fail("The attribute `" + std::string(aname) + "` twice in the start tag of `<" + std::string(qname) + ">`",
                 an);
        TXpgXmlAttribute& a = FAttributes.NewRaw();
        a.RawName = aname;
        a.RawValue = std::string_view(vs, size_t(ve - vs));
        size_t colon = ColonPos(aname);
        a.Local = colon == std::string_view::npos ? aname : aname.substr(colon + 1);
    }
    const char* gt = q; // at '>'
    const char* after = gt + 1;
    // Content: text (and CDATA sections) up to the next markup.
    const char* contentEnd = after;
    const char* textStart = after;
    bool hasContent = false;
    bool joined = false;           // CDATA, comments or processing instructions in the text
    const char* mixedAt = nullptr; // the first child element inside the text
    bool mixedWhole = false;       // and the text goes on behind it (see TextGoesOn)
    if (!empty) {
        const char* nl = static_cast<const char*>(FindByte(after, end, '<'));
        if (!nl) {
            if (!FEof)
                return TScan::NeedMore;
            nl = end;
        }
        CheckReferences(after, nl, true);
        // Comments, processing instructions and CDATA sections inside the
        // text are part of it (the text around them joined, a CDATA section's
        // text taken as it is), as an XML reader reads an element's text.
        for (;;) {
            if (nl < end && end - nl < 9 && !FEof && (nl + 1 >= end || nl[1] == '!' || nl[1] == '?'))
                return TScan::NeedMore; // cannot tell what the markup is yet
            if (nl >= end || nl + 1 >= end)
                break;
            std::string_view closer;
            size_t open = 0;
            if (end - nl >= 9 && std::memcmp(nl, "<![CDATA[", 9) == 0)
                closer = "]]>", open = 9;
            else if (end - nl >= 4 && std::memcmp(nl, "<!--", 4) == 0)
                closer = "-->", open = 4;
            else if (nl[1] == '?')
                closer = "?>", open = 2;
            else
                break;
            std::string_view rest(nl + open, size_t(end - nl - open));
            size_t close = rest.find(closer);
            if (close == std::string_view::npos) {
                if (FEof)
                    Fail("Unexpected end of file in XML", nl);
                return TScan::NeedMore;
            }
            joined = true;
            const char* after2 = nl + open + close + closer.size();
            const char* n2 = static_cast<const char*>(std::memchr(after2, '<', size_t(end - after2)));
            if (!n2) {
                if (!FEof)
                    return TScan::NeedMore;
                n2 = end;
            }
            CheckReferences(after2, n2, true);
            nl = n2;
        }
        // A child element inside the text: the text after it is the
        // element's too, found (when asked for) in the bytes read. At least
        // a window behind the child is read; a text that goes on after its
        // child (not the white space between the children of a container)
        // is read to the end of its element, however long.
        if (nl + 1 < end && nl[1] != '/') {
            if (!FEof && size_t(end - nl) < kMixedWindow)
                return TScan::NeedMore;
            mixedWhole = TextGoesOn(after, nl, end);
            if (mixedWhole && !FEof && !ElementEndsAhead(nl, end))
                return TScan::NeedMore;
            mixedAt = nl;
        }
        contentEnd = nl;
        if (FGeneric) {
            // The generic scan drops the line breaks the text begins with; a
            // text of line breaks only is none.
            while (textStart < contentEnd && (*textStart == '\r' || *textStart == '\n'))
                ++textStart;
        }
        hasContent = contentEnd > textStart || mixedAt;
    }
    // Everything is in the buffer: commit.
    OpenElement(qname, empty, lt);
    FQName = qname;
    size_t colon = ColonPos(qname);
    FPrefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
    FLocal = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    FEmpty = empty;
    FTagOffset = FBufOffset + uint64_t(lt - FBase);
    PushNamespaces();
    // A prefix must be bound by a declaration in scope: without one the
    // name is in no namespace the part can mean, and the element (a cell,
    // say) would be passed over as someone else's.
    if (!FPrefix.empty() && !PrefixDeclared(FPrefix))
        Fail("The prefix `" + std::string(FPrefix) + "` of the element `<" + std::string(qname) +
                 ">` is bound by no namespace declaration",
             lt);
    FNs = ResolvePrefix(FPrefix, true);
    for (int i = 0; i < FAttributes.GetCount(); ++i) {
        // A prefixed name: its local part is shorter than the whole.
        std::string_view an = FAttributes.NameView(i);
        size_t localSize = FAttributes.LocalView(i).size();
        if (localSize < an.size()) {
            const std::string_view prefix = an.substr(0, an.size() - localSize - 1);
            if (prefix != "xmlns" && !PrefixDeclared(prefix))
                Fail("The prefix `" + std::string(prefix) + "` of the attribute `" + std::string(an) + "` of `<" +
                         std::string(qname) + ">` is bound by no namespace declaration",
                     lt);
            const uint16_t ns = ResolvePrefix(prefix, false);
            FAttributes.SetNs(i, ns);
            if (ns == nsMarkupCompat && FAttributes.LocalView(i) == "Ignorable")
                NoteIgnorable(FAttributes.ValueView(i));
        } else if (an == "xmlns")
            FAttributes.SetNs(i, nsUnknown); // a namespace declaration, no element's attribute
    }
    FHasContent = hasContent;
    FMixedAt = mixedAt;
    FMixedWhole = mixedWhole;
    FContentDecoded = false;
    FContentIsScratch = false;
    if (hasContent) {
        if (joined) {
            // Join text and CDATA pieces, decoding only the text pieces;
            // comments and processing instructions are passed over.
            FContentScratch.clear();
            std::string piece;
            // The generic scan drops the line breaks the text begins with,
            // up to its first other character or CDATA section.
            bool leading = FGeneric, cdata = false;
            const char* r = textStart;
            while (r < contentEnd) {
                if (*r == '<') {
                    const bool isCdata = r[1] == '!' && r[2] == '[';
                    const std::string_view closer = isCdata ? "]]>" : r[1] == '!' ? "-->" : "?>";
                    const char* cs = r + (isCdata ? 9 : r[1] == '!' ? 4 : 2);
                    const char* ce = cs + std::string_view(cs, size_t(contentEnd - cs)).find(closer);
                    if (isCdata) {
                        AppendCheckedUtf8(FContentScratch, std::string_view(cs, size_t(ce - cs)), &FBadUtf8);
                        leading = false;
                        cdata = true;
                    }
                    r = ce + closer.size();
                } else {
                    const char* te = static_cast<const char*>(std::memchr(r, '<', size_t(contentEnd - r)));
                    if (!te)
                        te = contentEnd;
                    while (leading && r < te && (*r == '\r' || *r == '\n'))
                        ++r;
                    leading = leading && r == te;
                    std::string_view raw(r, size_t(te - r));
                    if (XpgDecodeText(raw, piece, false, &FEntities, &FBadUtf8))
                        FContentScratch += piece;
                    else
                        FContentScratch.append(raw);
                    r = te;
                }
            }
            FContentIsScratch = true;
            FContentDecoded = true;
            if (FContentScratch.empty() && !cdata && !mixedAt)
                FHasContent = false; // comments alone, or line breaks only in the generic scan: no text
        } else {
            FRawContent = std::string_view(textStart, size_t(contentEnd - textStart));
        }
    }
    FSeenRoot = true;
    BeginTag();
    if (empty) {
        FHasContent = false;
        FMixedAt = nullptr;
        FAttributes.Clear();
        EndTag();
        PopNamespaces();
    }
    p = hasContent ? contentEnd : after;
    return TScan::Ok;
}

std::string XpgTextLossText(size_t bad, size_t cut)
{
    std::string out;
    if (bad)
        out = "holds " +
              (bad == 1 ? std::string("a sequence of bytes that is no UTF-8")
                        : std::to_string(bad) + " sequences of bytes that are no UTF-8") +
              ", which no text can hold: read as U+FFFD";
    if (cut)
        out += (out.empty() ? "holds " : "; and holds ") +
               (cut == 1 ? std::string("a text that runs on too far behind a child element inside it")
                         : std::to_string(cut) + " texts that run on too far behind a child element inside them") +
               " to be read whole: the rest of the text is lost";
    return out;
}

std::string XpgUnshownTextLossText(size_t bad, size_t cut)
{
    return XpgTextLossText(bad, cut) + ", in a text that no cell shows";
}

// ---------------------------------------------------------------------------
// Value conversions

bool TryXmlStrToFloat(std::string_view text, double& value)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as 0, overflow as the largest value of its sign.
        value = 0;
        return r.ptr == text.data() + text.size();
    }
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        if (EqualsNoCase(text, "INF")) { value = HUGE_VAL; return true; }
        if (EqualsNoCase(text, "-INF")) { value = -HUGE_VAL; return true; }
        return false;
    }
    return true;
}

double XmlStrToFloat(std::string_view text)
{
    double v = 0;
    return TryXmlStrToFloat(text, v) ? v : 0.0;
}

std::string XmlFloatToStr(double value)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    return buf;
}

bool XmlStrToBool(std::string_view text)
{
    if (EqualsNoCase(text, "true") || text == "1" || EqualsNoCase(text, "t"))
        return true;
    if (EqualsNoCase(text, "false") || text == "0" || EqualsNoCase(text, "f"))
        return false;
    throw std::runtime_error("Invalid boolean value \"" + std::string(text) + "\"");
}

bool TryXmlStrToBool(std::string_view text, bool& value)
{
    if (EqualsNoCase(text, "true")) {
        value = true;
        return true;
    }
    if (EqualsNoCase(text, "false")) {
        value = false;
        return true;
    }
    return false;
}

bool TryXmlStrToInt(std::string_view text, int32_t& value)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool TryParseXmlInt(std::string_view text, int32_t& value) { return TryXmlStrToInt(text, value); }

int32_t XmlStrToIntDef(std::string_view text, int32_t def)
{
    if (!text.empty() && text.front() == '#') {
        uint32_t u = 0;
        std::string_view h = text.substr(1);
        auto r = std::from_chars(h.data(), h.data() + h.size(), u, 16);
        if (h.empty() || r.ec != std::errc() || r.ptr != h.data() + h.size())
            return def;
        return int32_t(u);
    }
    int32_t v = 0;
    return TryXmlStrToInt(text, v) ? v : def;
}

namespace {

// Days from 1899-12-30 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468 + 25569; // 1970-01-01 is day 25569
}

bool ParseDigits(std::string_view& s, size_t n, int& out)
{
    if (s.size() < n)
        return false;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    s.remove_prefix(n);
    return true;
}

} // namespace

bool TryXmlStrToDateTime(std::string_view s, double& value)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    double days = 0;
    bool any = false;
    if (!s.empty() && s.front() != 'T') {
        int y, mo, d;
        if (!ParseDigits(s, 4, y) || s.empty() || s.front() != '-')
            return false;
        s.remove_prefix(1);
        if (!ParseDigits(s, 2, mo) || s.empty() || s.front() != '-')
            return false;
        s.remove_prefix(1);
        if (!ParseDigits(s, 2, d))
            return false;
        static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1])
            return false;
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (mo == 2 && d == 29 && !leap)
            return false;
        days = double(DaysFromCivil(y, unsigned(mo), unsigned(d)));
        any = true;
    }
    if (!s.empty() && (s.front() == 'T' || s.front() == ' ')) {
        s.remove_prefix(1);
        int h, mi, sec = 0;
        double frac = 0;
        if (!ParseDigits(s, 2, h) || s.empty() || s.front() != ':')
            return false;
        s.remove_prefix(1);
        if (!ParseDigits(s, 2, mi))
            return false;
        if (!s.empty() && s.front() == ':') {
            s.remove_prefix(1);
            if (!ParseDigits(s, 2, sec))
                return false;
            if (!s.empty() && s.front() == '.') {
                size_t n = 1;
                while (n < s.size() && s[n] >= '0' && s[n] <= '9')
                    ++n;
                std::string digits("0");
                digits.append(s.substr(0, n));
                std::from_chars(digits.data(), digits.data() + digits.size(), frac);
                s.remove_prefix(n);
            }
        }
        if (h > 24 || mi > 59 || sec > 60 || (h == 24 && (mi || sec || frac > 0)))
            return false;
        days += (h * 3600.0 + mi * 60.0 + sec + frac) / 86400.0;
        any = true;
        // A zone designator is accepted and ignored: cells hold local times.
        if (!s.empty() && s.front() == 'Z')
            s.remove_prefix(1);
        else if (!s.empty() && (s.front() == '+' || s.front() == '-') && s.size() == 6 && s[3] == ':')
            s = {};
    }
    if (!any || !s.empty())
        return false;
    value = days;
    return true;
}

double XmlStrToDateTime(std::string_view text)
{
    double v = 0;
    return TryXmlStrToDateTime(text, v) ? v : 0.0;
}

std::string XmlDateTimeToStr(double value)
{
    int64_t days = int64_t(std::floor(value));
    int64_t secs = int64_t(std::llround((value - double(days)) * 86400.0));
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
    }
    // civil_from_days
    int64_t z = days - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%.2d-%.2dT%.2d:%.2d:%.2dZ", int(y), int(m), int(d), int(secs / 3600),
                  int(secs / 60 % 60), int(secs % 60));
    return buf;
}

std::string XmlStripPrefix(std::string_view name)
{
    size_t c = name.find(':');
    return std::string(c == std::string_view::npos ? name : name.substr(c + 1));
}

std::string XmlCollapseLineBreaks(std::string_view text)
{
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\t')
            continue;
        if (c == '\n') {
            out += ' ';
            if (i + 1 < text.size() && text[i + 1] == '\r')
                ++i;
        } else if (c == '\r') {
            out += ' ';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

namespace xpgPUtils {

int CharPos(char c, std::string_view s)
{
    size_t p = s.find(c);
    return p == std::string_view::npos ? -1 : int(p) + 1;
}

int LastCharPos(char c, std::string_view s)
{
    size_t p = s.rfind(c);
    return p == std::string_view::npos ? -1 : int(p) + 1;
}

void SplitAtChar(char c, std::string& s, std::string& head)
{
    size_t p = s.find(c);
    if (p == std::string::npos) {
        head = std::move(s);
        s.clear();
    } else {
        head = s.substr(0, p);
        s.erase(0, p + 1);
    }
}

} // namespace xpgPUtils
