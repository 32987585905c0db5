/*
 * Turns the start and end tags met by the XML reader into a walk over a tree of element objects,
 * and converts attribute text to numbers, booleans and enumeration positions. BeginTag asks the
 * current element which object takes a child and makes that object current; EndTag restores the
 * parent from FStack. Subtrees that are not taken are only counted in FSkipDepth and leave the
 * stack alone. Reading starts by resetting this state, so frames left by an interrupted read
 * cannot reach the next one. The conversion functions keep no state.
 */
#include "sheet/xlsx/UXpgBinding.h"

#include "core/UStringUtil.h"

#include <charconv>
#include <stdexcept>
#include <string>

// Only the address matters: BeginTag compares with it and never makes this shared object current.
TXPGBase* XpgConsumed()
{
    static TXPGBase consumed;
    return &consumed;
}

void TXPGReader::Clear()
{
    TXpgReadXML::Clear();
    FStack.clear();
    FAltChosen.clear();
    FSkipDepth = 0;
    FTreeDepth = 0;
    FCurrent = FRoot;
}

TXPGBase* XpgTransparent()
{
    static TXPGBase transparent;
    return &transparent;
}

// FReported is left alone, so a name reported in one part stays silent when the same reader reads
// another.
void TXPGReader::ResetTree()
{
    FStack.clear();
    FAltChosen.clear();
    FSkipDepth = 0;
    FTreeDepth = 0;
    FCurrent = FRoot;
}

uint64_t TXPGReader::Read(TXpgStream& stream)
{
    ResetTree();
    return TXpgReadXML::Read(stream);
}

uint64_t TXPGReader::ReadGeneric(TXpgStream& stream)
{
    ResetTree();
    return TXpgReadXML::ReadGeneric(stream);
}

bool TXPGReader::Understands(uint16_t ns) const
{
    return ns == nsSpreadsheetML || ns == nsRelationships || ns == nsDrawingML || ns == nsSpreadsheetDrawing ||
           ns == nsChart || ns == nsPackageRelationships || ns == nsContentTypes;
}

// Every prefix in the space-separated Requires list must resolve to an understood namespace; one
// that does not rejects the whole Choice. A missing, empty or blank list is rejected too.
bool TXPGReader::ChoiceUnderstood()
{
    int i = Attributes().Find("Requires");
    if (i < 0)
        return false;
    std::string_view req = Attributes().ValueView(i);
    size_t pos = 0;
    bool any = false;
    while (pos < req.size()) {
        size_t sp = req.find(' ', pos);
        if (sp == std::string_view::npos)
            sp = req.size();
        std::string_view prefix = req.substr(pos, sp - pos);
        if (!prefix.empty()) {
            if (!Understands(NamespaceOfPrefix(prefix)))
                return false;
            any = true;
        }
        pos = sp + 1;
    }
    return any;
}

void TXPGReader::ReportUnknownElement(std::string_view name)
{
    if (!FErrors)
        return;
    // The letter keeps an element and an attribute of the same name apart in the shared set, so
    // each gets its own report.
    std::string key = "E";
    key += name;
    if (FReported.insert(key).second)
        FErrors->ReportUnknown(1, name, 0);
}

void TXPGReader::ReportUnknownAttribute(std::string_view name)
{
    if (!FErrors)
        return;
    std::string key = "A";
    key += name;
    if (FReported.insert(key).second)
        FErrors->ReportUnknown(0, name, 0);
}

void TXPGReader::ReportBadValue(std::string_view name, std::string_view value)
{
    if (FErrors)
        FErrors->ReportBadValue(LocalView(), name, value);
}

void TXPGReader::SetDirectScan(TXPGBase* owner, TDirectScan scan)
{
    // The scan is tested here because the next line moves it away. Without a scan the owner
    // becomes null, which also turns the direct scan off.
    FDirectOwner = scan ? owner : nullptr;
    FDirect = std::move(scan);
    FDirectScan = FDirectOwner != nullptr;
}

// The children of the owner only, in the namespace its bindings read: what
// the generic scan would hand to the owner's HandleElement.
size_t TXPGReader::ScanDirect(const char* p, const char* end, bool& more)
{
    if (FCurrent != FDirectOwner || FSkipDepth || !(DefaultNs() == nsSpreadsheetML || DefaultNs() == nsNone))
        return 0;
    return FDirect(p, end, more);
}

bool TXPGReader::Within(const TXPGBase* element) const
{
    if (FCurrent == element)
        return true;
    // Each frame holds the element that was current before its tag, so the frames together cover
    // all enclosing elements.
    for (const TFrame& f : FStack)
        if (f.Element == element)
            return true;
    return false;
}

void TXPGReader::BeginTag()
{
    if (FSkipDepth) {
        // Depth 1 means a direct child of the skipped element; deeper descendants are not told one
        // by one.
        if (FSkipDepth == 1 && FSkipRead && FOnUnknown)
            FOnUnknown(*FCurrent, true);
        ++FSkipDepth;
        return;
    }
    if (ElementNs() == nsMarkupCompat) {
        std::string_view n = LocalView();
        if (n == "AlternateContent") {
            FAltChosen.push_back(false);
            FStack.push_back({FCurrent, fkTransparent});
            return;
        }
        if (!FAltChosen.empty() && (n == "Choice" || n == "Fallback")) {
            // Only the innermost AlternateContent counts. Once a branch is taken, later ones are
            // skipped, a Fallback included.
            bool take = !FAltChosen.back() && (n == "Fallback" || ChoiceUnderstood());
            if (take) {
                FAltChosen.back() = true;
                FStack.push_back({FCurrent, fkTransparent});
            } else {
                FSkipDepth = 1;
                FSkipRead = false;
            }
            return;
        }
    }
    TXPGBase* child = FCurrent->HandleElement(*this);
    if (child == XpgTransparent()) {
        ReportUnknownElement(QualifiedView());
        // Wrappers nest as deep as element objects may; deeper ones are skipped.
        if (FStack.size() < kMaxTreeDepth) {
            FStack.push_back({FCurrent, fkTransparent});
            return;
        }
        // Now handled as an unknown child: the name is not reported twice, but the handler is told
        // and the subtree is skipped.
        child = nullptr;
    }
    if (!child || child == XpgConsumed()) {
        if (!child) {
            ReportUnknownElement(QualifiedView());
            if (FOnUnknown)
                FOnUnknown(*FCurrent, false);
        } else {
            Accepted();
        }
        FSkipDepth = 1;
        FSkipRead = child != nullptr;
        return;
    }
    if (child != FCurrent && FTreeDepth >= kMaxTreeDepth)
        throw std::runtime_error("the element <" + std::string(QualifiedView()) + "> lies deeper than " +
                                 std::to_string(kMaxTreeDepth) + " levels of elements");
    FStack.push_back({FCurrent, child != FCurrent ? fkElement : fkSame});
    // When the parent takes the child itself, its flags must survive and the tree gets no deeper.
    // For a separate object the flags are set before HandleAttributes, which may add to them.
    if (child != FCurrent) {
        child->Assigneds = xaRead;
        ++FTreeDepth;
    }
    FCurrent = child;
    if (Attributes().GetCount() > 0)
        child->HandleAttributes(*this);
    Accepted();
}

void TXPGReader::EndTag()
{
    // For a skipped element with one child the depth runs 1, 2, 1, 0, and the tag that brings it
    // to 0 has no frame to pop.
    if (FSkipDepth) {
        --FSkipDepth;
        return;
    }
    if (FStack.empty())
        return; // a stray end tag: nothing to close
    TFrame f = FStack.back();
    FStack.pop_back();
    // Choice, Fallback and wrapper elements also end here, but only AlternateContent pushed an
    // FAltChosen entry, so only it pops one.
    if (f.Kind == fkTransparent) {
        if (ElementNs() == nsMarkupCompat && LocalView() == "AlternateContent" && !FAltChosen.empty())
            FAltChosen.pop_back();
        return;
    }
    if (f.Kind == fkElement)
        --FTreeDepth;
    // The frame holds the parent, so AfterTag runs on the parent once a child it took has closed,
    // not on the child. Skipped children and those read whole do not trigger it.
    FCurrent = f.Element;
    FCurrent->AfterTag();
}

int32_t XpgToInt(std::string_view s)
{
    int32_t v = 0;
    return TryXmlStrToInt(s, v) ? v : 0;
}

uint32_t XpgToUInt(std::string_view s)
{
    uint32_t v = 0;
    // from_chars accepts no plus sign. "+5" gives 5, while "-1", "12a" and 4294967296 give 0.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty()) ? v : 0;
}

int32_t XpgToHex(std::string_view s)
{
    // Parsed unsigned because eight digits can exceed the int32_t range: "FF00FF00" is 4278255360
    // and returns as -16711936 with the same bits. A ninth significant digit overflows and gives
    // 0.
    uint32_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty()) ? int32_t(v) : 0;
}

double XpgToDouble(std::string_view s) { return XmlStrToFloat(s); }

bool XpgToBool(std::string_view s) { return SameText(s, "true") || s == "1" || SameText(s, "t"); }

bool XpgToBoolVal(std::string_view s) { return !(SameText(s, "false") || s == "0" || SameText(s, "f")); }

namespace {
int EnumIndexNoCase(std::string_view s, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        if (SameText(s, names[i]))
            return i;
    return -1;
}
} // namespace

uint8_t XpgEnumLookup(std::string_view s, const char* const* names, int count)
{
    const int i = EnumIndexNoCase(s, names, count);
    // 0 is also the position of the first name, so callers that must tell a miss from it need
    // XpgTryEnum or XpgTryEnumNoCase.
    return i < 0 ? 0 : uint8_t(i);
}

bool XpgTryInt(std::string_view s, int32_t& v)
{
    int32_t r = 0;
    if (!TryXmlStrToInt(s, r))
        return false;
    v = r;
    return true;
}

bool XpgTryUInt(std::string_view s, uint32_t& v)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    uint32_t r = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), r);
    if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size())
        return false;
    v = r;
    return true;
}

bool XpgTryEnum(std::string_view s, const char* const* names, int count, uint8_t& v)
{
    for (int i = 0; i < count; ++i)
        if (s == names[i]) {
            // The position is stored in one byte, so a list may hold at most 256 names.
            v = uint8_t(i);
            return true;
        }
    return false;
}

bool XpgTryEnumNoCase(std::string_view s, const char* const* names, int count, uint8_t& v)
{
    // The exact pass also decides between names that differ only in case: with "d" and "D" listed,
    // "D" finds its own position, not that of "d".
    if (XpgTryEnum(s, names, count, v))
        return true;
    const int i = EnumIndexNoCase(s, names, count);
    if (i < 0)
        return false;
    v = uint8_t(i);
    return true;
}
