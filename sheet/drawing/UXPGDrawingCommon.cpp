/*
 * Turns the text and tags of drawing parts into stored values and holds the hand-written hooks of
 * the generated DrawingML classes. The parsing helpers return false for text they do not accept,
 * so that the caller decides what stands instead. Enumeration names are resolved through two
 * process-wide indexes, which RegisterEnumNames must fill before the first lookup. While a part is
 * read, the hooks record colour transforms, link pictures and keep extension content, and the
 * reader can count each element the tree takes.
 */
#include "sheet/drawing/UXPGDrawingCommon.h"

#include "core/UStringUtil.h"
#include "sheet/drawing/gen/UXPGDocDocPropsApp.h"
#include "sheet/drawing/gen/UXPGDocDrawingML.h"
#include "sheet/xlsx/UXc12GraphicManager.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace {

// Succeeds only when the whole text is one 32-bit integer: "12a" and "2147483648" both fail and so
// end up as guide names in SetAdj. No blanks are trimmed here, unlike in XpgTryInt64.
bool ParseAdjNumber(std::string_view s, int32_t& v)
{
    if (s.empty())
        return false;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // from_chars takes a minus sign but no plus sign, so the plus is stepped over by hand. The b
    // != e test below keeps a lone "+" from passing.
    if (*b == '+')
        ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && b != e;
}

void SetAdj(std::string_view text, TXpgAdjValue& v)
{
    // Parsed into a local, because from_chars may already have stored a number when trailing text
    // makes the parse fail: "12a" leaves 12 here, and v must not see it.
    int32_t n = 0;
    if (ParseAdjNumber(text, n)) {
        v.Kind = 0;
        v.Value = n;
    } else if (!text.empty()) {
        // Value keeps whatever an earlier number left, just as Text survives a later number. Kind
        // alone tells which of the two is valid.
        v.Text.assign(text);
        v.Kind = 1;
    }
}

// Folds A to Z only and does not depend on the locale, so index keys and looked-up names fold
// alike on every machine.
std::string LowerAscii(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return r;
}

// The name index: lower-cased prefixed name -> ordinal. Filled once by
// RegisterEnumNames before any document exists, read-only afterwards.
std::unordered_map<std::string, int32_t>& EnumIndex()
{
    // A function-local static is built on first use, so code that runs during static
    // initialisation can reach the index too.
    static std::unordered_map<std::string, int32_t> index;
    return index;
}

// The same for the two base types of the extended properties ("stvbtI4").
std::unordered_map<std::string, int32_t>& DocPropsEnumIndex()
{
    static std::unordered_map<std::string, int32_t> index;
    return index;
}

} // namespace

void SetAdjCoordinate(std::string_view text, TXpgAdjValue& v) { SetAdj(text, v); }
void SetAdjAngle(std::string_view text, TXpgAdjValue& v) { SetAdj(text, v); }

double XpgNaN() { return std::numeric_limits<double>::quiet_NaN(); }

// Trims the four XML blanks at both ends, then wants the rest to be one integer: " +42 " gives 42,
// while "4 2" and a text of blanks fail. On failure v keeps its former value.
bool XpgTryInt64(std::string_view s, int64_t& v)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int64_t r = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), r);
    if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size())
        return false;
    v = r;
    return true;
}

// Nothing is trimmed, so " 1" is no boolean. On failure v is left alone, which lets a caller keep
// its own unset value.
bool XpgTryTriBool(std::string_view s, uint8_t& v)
{
    if (SameText(s, "true") || s == "1" || SameText(s, "t")) {
        v = 1;
        return true;
    }
    if (SameText(s, "false") || s == "0" || SameText(s, "f")) {
        v = 0;
        return true;
    }
    return false;
}

bool XpgTryDouble(std::string_view s, double& v) { return TryXmlStrToFloat(s, v); }

// --- arbitrary content --------------------------------------------------

TXPGBase* TXPGAnyElement::HandleElement(TXPGReader&) { return this; }

// HandleElement returns this same object for nested tags, so their attributes are appended here
// too, in document order. One name can therefore occur several times.
void TXPGAnyElement::HandleAttributes(TXPGReader& reader)
{
    auto& a = reader.Attributes();
    for (int i = 0; i < a.GetCount(); ++i)
        Attributes.emplace_back(std::string(a.NameView(i)), std::string(a.ValueView(i)));
}

// Each element has its own heap object, so the returned pointer stays valid when the vector grows.
// Clear ends it.
TXPGAnyElement* TXPGAnyElements::Add(std::string name, std::string content)
{
    auto e = std::make_unique<TXPGAnyElement>();
    e->Name = std::move(name);
    e->Content = std::move(content);
    FItems.push_back(std::move(e));
    return FItems.back().get();
}

TXPGBase* TCT_OfficeArtExtension::HandleElement(TXPGReader& reader)
{
    return Elements.Add(reader.GetQualifiedName(), reader.GetContent());
}

void TCT_OfficeArtExtension::HandleAttributes(TXPGReader& reader)
{
    // An a:ext without a uri leaves the one stored before it, since the same object serves all
    // extensions of the list.
    const int i = reader.Attributes().Find("uri");
    if (i >= 0)
        Uri.assign(reader.Attributes().ValueView(i));
}

// The uri counts as one and each kept child as one: a uri with two children gives 3 and sets both
// flags. The flags are rebuilt on each call.
int TCT_OfficeArtExtension::CheckAssigned()
{
    Assigneds = 0;
    int n = !Uri.empty();
    if (n)
        Assigneds |= xaAttributes;
    if (Elements.GetCount() > 0)
        Assigneds |= xaElements;
    return n + Elements.GetCount();
}

void TCT_OfficeArtExtension::Clear()
{
    Uri.clear();
    Elements.Clear();
    Assigneds = 0;
}

TXPGBase* TCT_OfficeArtExtensionList::HandleElement(TXPGReader& reader)
{
    if (reader.LocalView() == "ext" && reader.InNs(nsDrawingML))
        return &Ext;
    return nullptr;
}

int TCT_OfficeArtExtensionList::CheckAssigned()
{
    Assigneds = 0;
    int n = Ext.CheckAssigned();
    if (n)
        Assigneds |= xaElements;
    return n;
}

void TCT_OfficeArtExtensionList::Clear()
{
    Ext.Clear();
    Assigneds = 0;
}

void TXPGDrawingReader::Accepted()
{
    if (!Counts)
        return;
    // The key's prefix comes from the namespace, not from the prefix the part declares, so parts
    // with other prefixes count under the same keys. A picture of the sheet drawing counts as
    // "xdr:pic", an element in a namespace not listed here as "?:name", and one in no namespace
    // under its bare name.
    const char* prefix = "?";
    switch (ElementNs()) {
    case nsDrawingML: prefix = "a"; break;
    case nsSpreadsheetDrawing: prefix = "xdr"; break;
    case nsChart: prefix = "c"; break;
    case nsNone: prefix = ""; break;
    default: break;
    }
    std::string key = prefix;
    if (!key.empty())
        key += ':';
    key += LocalView();
    ++(*Counts)[key];
}

// --- enumeration names -------------------------------------------------

const std::vector<TXpgEnumType>& XpgDrawingEnumTypes() { return xpgDrawing::UXPGDocDrawingMLEnumTypes(); }

// The prefix "stscv" and the value "accent1" give "stscvAccent1". The ordinal is not checked and
// must lie within 0 to Count - 1.
std::string XpgEnumEntryName(const TXpgEnumType& type, int ordinal)
{
    std::string v = type.Values[ordinal];
    const std::string_view name = type.Name;
    // ST_EditAs keeps the value's first letter as it is.
    if (name != "ST_EditAs" && !v.empty() && v[0] >= 'a' && v[0] <= 'z')
        v[0] = char(v[0] - 'a' + 'A');
    std::string entry = std::string(type.Prefix) + v;
    // Anchoring values spelt like alignment values carry a "1".
    if (name == "ST_TextAnchoringType" && (v == "Ctr" || v == "Just" || v == "Dist"))
        entry += "1";
    return entry;
}

namespace {
// Ordinals start at 0 again for each type, so only the type prefix keeps equal values of different
// types apart. Keys are lower-cased, so two names that differ only in case collide and throw.
void FillEnumIndex(std::unordered_map<std::string, int32_t>& index, const std::vector<TXpgEnumType>& types)
{
    for (const TXpgEnumType& t : types)
        for (int i = 0; i < t.Count; ++i)
            if (!index.emplace(LowerAscii(XpgEnumEntryName(t, i)), i).second)
                throw std::logic_error("enumeration name \"" + XpgEnumEntryName(t, i) + "\" is registered twice");
}
} // namespace

void RegisterEnumNames()
{
    // A second call must stop here: filling the index again would meet every name as a duplicate
    // and throw.
    if (!EnumIndex().empty())
        return;
    FillEnumIndex(EnumIndex(), XpgDrawingEnumTypes());
    FillEnumIndex(DocPropsEnumIndex(), xpgDocPropsApp::UXPGDocDocPropsAppEnumTypes());
}

int32_t LookupDocPropsEnumName(std::string_view name)
{
    auto& index = DocPropsEnumIndex();
    auto it = index.find(LowerAscii(name));
    return it == index.end() ? -1 : it->second;
}

int32_t LookupEnumName(std::string_view name)
{
    auto& index = EnumIndex();
    // find adds nothing for an unknown name, where operator[] would insert it with ordinal 0 and
    // make the next lookup succeed.
    auto it = index.find(LowerAscii(name));
    if (it == index.end())
        throw std::runtime_error("Can not find enum \"" + std::string(name) + "\"");
    return it->second;
}

// --- hooks of the generated DrawingML classes ----------------------------

namespace xpgDrawing {

namespace {
const char* const kTransformNames[] = {"tint",     "shade",    "comp",     "inv",    "gray",      "alpha",     "alphaOff",
                                       "alphaMod", "hue",      "hueOff",   "hueMod", "sat",       "satOff",    "satMod",
                                       "lum",      "lumOff",   "lumMod",   "red",    "redOff",    "redMod",    "green",
                                       "greenOff", "greenMod", "blue",     "blueOff", "blueMod",  "gamma",     "invGamma"};
} // namespace

// A transform child becomes "name=val" (val wherever it stands among the
// attributes; "name=" for the transforms without a value); its subtree is
// not read. Names are compared exactly, in the DrawingML namespace.
TXPGBase* TEG_ColorTransform::HandleTransform(TXPGReader& reader)
{
    if (!reader.InNs(nsDrawingML))
        return nullptr;
    const std::string_view n = reader.LocalView();
    for (const char* t : kTransformNames) {
        if (n != t)
            continue;
        // A lumMod with val 75000 is stored as "lumMod=75000". Entries are appended in document
        // order and repeats stay, since the result of colour transforms depends on their order.
        std::string text(n);
        text += '=';
        const int i = reader.Attributes().Find("val");
        if (i >= 0)
            text += reader.Attributes().ValueView(i);
        Transforms.push_back(std::move(text));
        Assigneds = xaRead;
        return XpgConsumed();
    }
    return nullptr;
}

// The picture r:embed names, registered by the xlsx reader under the
// worksheet part's Id and the image relationship's Id.
void TCT_Blip::ResolveImage(TXPGReader& reader)
{
    // With another kind of reader, no picture manager or no r:embed, Image stays as it was. The
    // sheet's Id is part of the lookup because relationship Ids are unique only within one part.
    auto* r = dynamic_cast<TXPGDrawingReader*>(&reader);
    if (!r || !r->Graphics || REmbed.empty())
        return;
    Image = r->Graphics->Images().FindByRelation(r->SheetId, REmbed);
}

TCT_Blip* TCT_BlipFillProperties::CreateBlip()
{
    // Create alone would hand back a blip that is already there, which CreateStretch relies on.
    // Clearing first ensures that nothing of the former blip carries over.
    Blip.Clear();
    return Blip.Create();
}

// A picture fills its frame stretched, never tiled; a stretch member that is
// there already (with its fill rectangle) is kept and returned.
TCT_StretchInfoProperties* TCT_BlipFillProperties::CreateStretch()
{
    FillModeProperties.Tile.Clear();
    return FillModeProperties.Stretch.Create();
}

TCT_PresetGeometry2D* TEG_Geometry::CreatePrstGeom()
{
    // DrawingML allows either a custom or a preset geometry, so making the preset one drops the
    // custom one.
    CustGeom.Clear();
    PrstGeom.Clear();
    return PrstGeom.Create();
}

TCT_PictureLocking* TCT_NonVisualPictureProperties::CreatePicLocks()
{
    PicLocks.Clear();
    return PicLocks.Create();
}

// Graphic data other than a chart reference (diagrams, pictures) is not kept.
TXPGBase* TCT_GraphicalObjectData::KeepOther(TXPGReader&) { return XpgConsumed(); }

} // namespace xpgDrawing
