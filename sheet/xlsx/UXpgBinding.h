// The element-binding framework under every generated binding: the element
// base class, owning lists, the reader that drives element objects from the
// XML callbacks, and the conversions of attribute values.
//
// Matching is namespace-aware: an element is taken when its namespace is the
// binding's (or when the document uses no namespace at all). Unknown elements
// are skipped with their whole subtree and reported once per name;
// mc:AlternateContent takes its first understood mc:Choice, else mc:Fallback.
#pragma once

#include "core/UPrefetch.h"
#include "core/UStringUtil.h"
#include "sheet/xlsx/UXpgReadXML.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

enum : uint8_t { xaElements = 1, xaAttributes = 2, xaContent = 4, xaRead = 8 };

class TXPGReader;

class TXPGBase {
public:
    virtual ~TXPGBase() = default;
    // The object that receives the child whose start tag is being read;
    // nullptr for an unknown child (skipped with its subtree and reported),
    // XpgConsumed() for a child that the parent has read whole (text children).
    virtual TXPGBase* HandleElement(TXPGReader& reader) { return nullptr; }
    virtual void HandleAttributes(TXPGReader& reader) {}
    virtual void AfterTag() {}
    // Number of set values of the element and its descendants.
    virtual int CheckAssigned() { return 1; }
    // True when the element occurred in the part.
    bool IsAssigned() const { return (Assigneds & xaRead) != 0; }
    uint8_t Assigneds = 0;
    // Whether a child kept in place in its owner (TXpgInline) is there; it
    // takes a byte the object's padding has anyway.
    bool XpgInlinePresent = false;
};

// Marks a child the parent has read whole: its subtree is skipped silently.
TXPGBase* XpgConsumed();
// Marks an unknown child whose children the parent reads as its own (a
// wrapper element): it is reported, and its content offered to the parent.
TXPGBase* XpgTransparent();

// An ordered list that owns its element objects.
template <typename T> class TXPGBaseObjectList {
public:
    TXPGBaseObjectList() = default;
    TXPGBaseObjectList(TXPGBaseObjectList&&) noexcept = default;
    TXPGBaseObjectList& operator=(TXPGBaseObjectList&&) noexcept = default;
    ~TXPGBaseObjectList() { Clear(); }
    T* Add()
    {
        FItems.push_back(std::make_unique<T>());
        return FItems.back().get();
    }
    T* GetItems(int i) const { return FItems.at(size_t(i)).get(); }
    int GetCount() const { return int(FItems.size()); }
    // The items go in order. A drawing may hold ten thousand of them, made
    // at scattered places of the heap: the items a few places ahead are
    // loaded meanwhile, and their parts held apart (XpgPrefetchParts, for the
    // classes that declare it) a stage later, so that each item's cache
    // misses overlap the freeing of the ones before.
    void Clear()
    {
        VisitLoadingAhead(
            FItems.size(), 4, [this](size_t i) { PrefetchBytes(FItems[i].get(), sizeof(T)); },
            [&items = FItems](size_t i) {
                if constexpr (requires(const T& t) { t.XpgPrefetchParts(); })
                    items[i]->XpgPrefetchParts();
                else
                    (void)items;
            },
            [this](size_t i) { FItems[i].reset(); });
        FItems.clear();
    }
    int CheckAssigned()
    {
        int n = 0;
        for (auto& it : FItems)
            n += it->CheckAssigned();
        Assigned = n > 0;
        return n;
    }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }
    bool Assigned = false;

private:
    std::vector<std::unique_ptr<T>> FItems;
};

// A child element that costs one pointer until it is used: made when its
// element is read or when a caller reaches it through a non-const owner.
// Through a const owner an absent child reads as one shared empty object,
// so reading never allocates. Clear drops it (it then reads as empty again).
template <typename T> class TXpgChild {
public:
    TXpgChild() = default;
    TXpgChild(const TXpgChild& other) : FItem(other.FItem ? std::make_unique<T>(*other.FItem) : nullptr) {}
    TXpgChild& operator=(const TXpgChild& other)
    {
        if (this != &other)
            FItem = other.FItem ? std::make_unique<T>(*other.FItem) : nullptr;
        return *this;
    }
    TXpgChild(TXpgChild&&) noexcept = default;
    TXpgChild& operator=(TXpgChild&&) noexcept = default;

    T* operator->() { return Create(); }
    const T* operator->() const { return FItem ? FItem.get() : &Empty(); }
    T& operator*() { return *Create(); }
    const T& operator*() const { return FItem ? *FItem : Empty(); }
    // Reading as a const reference makes nothing, even through a non-const owner.
    operator const T&() const { return **this; }
    T* Create()
    {
        if (!FItem)
            FItem = std::make_unique<T>();
        return FItem.get();
    }
    // The child when it has been made, else nullptr.
    T* Get() const { return FItem.get(); }
    bool Exists() const { return FItem != nullptr; }
    void Clear() { FItem.reset(); }
    int CheckAssigned() { return FItem ? FItem->CheckAssigned() : 0; }
    // What an absent child reads as.
    static const T& Empty()
    {
        static const T empty;
        return empty;
    }

private:
    std::unique_ptr<T> FItem;
};

// A child element kept inside its owner, for children that (nearly) every
// owner has: it saves the allocation TXpgChild makes and behaves as TXpgChild
// does. Absent until read or reached through a non-const
// owner; through a const owner an absent child reads as the shared empty
// object; Clear makes it absent and empty again.
template <typename T> class TXpgInline {
public:
    T* operator->() { return Create(); }
    const T* operator->() const { return Exists() ? &FItem : &Empty(); }
    T& operator*() { return *Create(); }
    const T& operator*() const { return Exists() ? FItem : Empty(); }
    operator const T&() const { return **this; }
    T* Create()
    {
        FItem.XpgInlinePresent = true;
        return &FItem;
    }
    // The child when it is present, else nullptr.
    T* Get() const { return Exists() ? const_cast<T*>(&FItem) : nullptr; }
    bool Exists() const { return FItem.XpgInlinePresent; }
    void Clear()
    {
        if (!Exists())
            return;
        std::destroy_at(&FItem);
        std::construct_at(&FItem);
    }
    int CheckAssigned() { return Exists() ? FItem.CheckAssigned() : 0; }
    static const T& Empty() { return TXpgChild<T>::Empty(); }

private:
    T FItem; // its XpgInlinePresent says whether the child is there
};

// Drives a tree of element objects from the XML callbacks.
class TXPGReader : public TXpgReadXML {
public:
    // The element objects of a tree nest at most this deep. Only a schema
    // type that holds itself (a group shape in a group shape) can go deeper
    // than a few dozen levels; a part that nests further is refused, so that
    // no walk over a tree, nor its destructor, depends on the file for its
    // depth of stack.
    static constexpr uint32_t kMaxTreeDepth = 256;
    TXPGReader(TXPGBase* root, TXpgPErrors* errors) : FRoot(root), FCurrent(root), FErrors(errors) {}
    void Clear() override;
    uint64_t Read(TXpgStream& stream) override;
    uint64_t ReadGeneric(TXpgStream& stream) override;
    // The element's namespace is the binding's, or the document uses none.
    bool InNs(uint16_t ns) const { return ElementNs() == ns || ElementNs() == nsNone; }
    // Reports an unknown attribute (once per name).
    void ReportUnknownAttribute(std::string_view name);
    // Reports a known attribute whose value is not of its type (every time:
    // the caller says which element it was).
    void ReportBadValue(std::string_view name, std::string_view value);
    // Namespaces whose mc:Choice content the bindings read.
    virtual bool Understands(uint16_t ns) const;
    // While `owner` is the element being read (and nothing is skipped), its
    // children are offered to `scan` first, as ScanDirect describes: a caller
    // may read the children it knows whole without the tree. An empty scan
    // ends it.
    using TDirectScan = std::function<size_t(const char* p, const char* end, bool& more)>;
    void SetDirectScan(TXPGBase* owner, TDirectScan scan);
    // Told of each element the tree does not take (before its subtree is
    // skipped), with the element that stays current: a caller that must not
    // lose content silently says what went. `inRead`: the element lies
    // directly in one its parent read whole (a value's or a text's element,
    // whose text then ends at it, or an extension list's entry). Elements
    // that markup compatibility passes over (a Choice not taken) are not told.
    using TUnknownElement = std::function<void(const TXPGBase& parent, bool inRead)>;
    void SetUnknownElementHandler(TUnknownElement handler) { FOnUnknown = std::move(handler); }
    // The element is the current one or one of the elements it lies in.
    bool Within(const TXPGBase* element) const;

protected:
    void BeginTag() override;
    void EndTag() override;
    size_t ScanDirect(const char* p, const char* end, bool& more) override;
    // An element was taken by the tree (called after its attributes), or read
    // whole by its parent.
    virtual void Accepted() {}

private:
    void ResetTree();
    void ReportUnknownElement(std::string_view name);
    bool ChoiceUnderstood();

    // fkElement: the child is an object of its own, one level deeper in the
    // tree; fkSame: the current element took the child itself.
    enum : uint8_t { fkElement, fkSame, fkTransparent };
    struct TFrame {
        TXPGBase* Element;
        uint8_t Kind;
    };
    TXPGBase* FRoot;
    TXPGBase* FCurrent;
    TXpgPErrors* FErrors;
    std::vector<TFrame> FStack;
    std::vector<bool> FAltChosen; // one per open mc:AlternateContent
    uint32_t FSkipDepth = 0;
    bool FSkipRead = false; // the element skipped is one its parent read whole
    uint32_t FTreeDepth = 0; // element objects open below the root
    std::unordered_set<std::string> FReported;
    TXPGBase* FDirectOwner = nullptr;
    TDirectScan FDirect;
    TUnknownElement FOnUnknown;
};

// --- attribute value conversions (never raise; the fallback as commented) ---
int32_t XpgToInt(std::string_view s);      // 0 when not an integer
uint32_t XpgToUInt(std::string_view s);    // 0 when not an unsigned integer
int32_t XpgToHex(std::string_view s);      // ARGB "FF00FF00" -> its 32 bits; 0 when not hex
double XpgToDouble(std::string_view s);    // "." separator; 0 when not a number
bool XpgToBool(std::string_view s);        // true for true/1/t (any case), else false
bool XpgToBoolVal(std::string_view s);     // false only for false/0/f (any case), else true
// Ordinal of the text in the value list, ignoring case; 0 when absent.
uint8_t XpgEnumLookup(std::string_view s, const char* const* names, int count);
// The strict forms: false, and v unchanged, when the text is not of the type
// (an integer out of range, a value not in the list).
bool XpgTryInt(std::string_view s, int32_t& v);
bool XpgTryUInt(std::string_view s, uint32_t& v);
// The value whose name is exactly the text.
bool XpgTryEnum(std::string_view s, const char* const* names, int count, uint8_t& v);
// The value whose name is the text in any letter case, as the bindings read
// enumerations ("S", "VeryHidden" and "SOLID" name s, veryHidden and solid).
// The list's own spelling, which nearly every file writes, is tried first.
bool XpgTryEnumNoCase(std::string_view s, const char* const* names, int count, uint8_t& v);

// Case key of a name: its FNV-1a hash with its length; the generated switches use it.
constexpr uint32_t XpgKey(std::string_view s)
{
    return Fnv1a(s) ^ (uint32_t(s.size()) << 26);
}
