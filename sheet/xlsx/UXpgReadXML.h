// The callback XML reader of the spreadsheet reader, its attribute list, the
// sink for unknown content and the XML value conversions.
//
// The reader scans UTF-8 XML in chunks and reports start tags (with their
// attributes and, on request, their text: the element's own text, around the
// comments, processing instructions and child elements inside it), end tags,
// processing instructions and comments in document order. Names and values stay byte
// views into the chunk buffer until a callback asks for them; they are valid
// only during that callback.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TXpgStream;

// Namespaces the bindings know, resolved from xmlns declarations. A name in a
// namespace we do not know gets nsUnknown; a name outside any namespace nsNone.
enum TXpgNs : uint16_t {
    nsNone = 0,
    nsUnknown,
    nsSpreadsheetML, // SpreadsheetML main (transitional and strict)
    nsRelationships, // officeDocument relationships (r:id attributes)
    nsPackageRelationships,
    nsContentTypes,
    nsMarkupCompat, // mc:AlternateContent
    nsXml,          // the predefined xml: prefix
    nsDrawingML,
    nsSpreadsheetDrawing,
    nsChart,
    nsX14, // 2009 SpreadsheetML extensions
    nsX14ac,
    nsXr, // revision extensions
    nsExtendedProperties, // docProps/app.xml
    nsVariantTypes,       // vt: of the extended properties
    nsCount
};

// The id of a namespace URI (nsUnknown for any URI we do not know).
TXpgNs XpgNamespaceId(std::string_view uri);

// The general entities the internal subset of a part's document type
// declaration declares. An internal entity's replacement text (its value with
// the character references in it replaced and its line ends normalised) is
// what a reference to it reads as; references to other entities in it are
// expanded where it is used. An external entity (SYSTEM or PUBLIC) is never
// fetched nor read: a reference to one refuses the part.
struct TXpgEntity {
    std::string Text;      // replacement text
    bool External = false; // declared with SYSTEM or PUBLIC
    // Checked on first use: 1 while being checked (a reference back to it is
    // a loop), 2 checked; Size is then the bytes it expands to, Cost the
    // bytes of entity text a reference to it walks (its own and those of the
    // references in it that expand to something; 0 when it expands to
    // nothing, for it is then passed over). Both stop past the budget.
    mutable uint8_t State = 0;
    mutable uint64_t Size = 0;
    mutable uint64_t Cost = 0;
};

class TXpgEntities {
public:
    // References to entities nest at most this deep.
    static constexpr int kMaxDepth = 16;
    // The expansions of one part together (the bytes of entity text their
    // references walk) are at most kBytesPerByte for each byte the part holds,
    // and at least kFloorBytes: the work a part's entities cost stays in
    // proportion to the part, however many small parts a package holds.
    static constexpr uint64_t kBytesPerByte = 2;
    static constexpr uint64_t kFloorBytes = uint64_t(64) << 10;
    // The budget of a part that holds `bytes`.
    static uint64_t Budget(uint64_t bytes);
    // Parameter entities looked at to say why an entity is not declared.
    static constexpr size_t kMaxParameterWalk = 1024;
    void Clear()
    {
        FItems.clear();
        FParameters.clear();
        FParameterRefs.clear();
    }
    bool Empty() const { return FItems.empty(); }
    // The first declaration of a name binds; later ones are passed over.
    void Declare(std::string_view name, std::string text, bool external);
    const TXpgEntity* Find(std::string_view name) const;
    // Parameter entities are never expanded, so what their texts declare is
    // not declared for the document. Their declarations (the literal text,
    // as written) and the references to them in the internal subset are kept
    // only to say so when a reference finds no entity.
    void DeclareParameter(std::string_view name, std::string text, bool external);
    void NoteParameterReference(std::string_view name);
    // Why the entity `name` is not declared, after "The reference `&name;`
    // ": it is declared in the text of a parameter entity the internal subset
    // refers to (directly or through another), or such a parameter entity is
    // external, which is not read; else "names an entity that is not declared".
    std::string WhyUndeclared(std::string_view name) const;

private:
    std::map<std::string, TXpgEntity, std::less<>> FItems;
    std::map<std::string, TXpgEntity, std::less<>> FParameters;
    std::vector<std::string> FParameterRefs;
};

// One attribute of the current start tag.
struct TXpgXmlAttribute {
    std::string_view RawName;  // as written, prefix included
    std::string_view RawValue; // between the quotes, not decoded
    std::string_view Local;    // name after the prefix
    uint16_t Ns = nsNone;      // resolved namespace of a prefixed name
    bool Decoded = false;      // Value holds the decoded text
    bool Owned = false;        // added without a reader: RawName/RawValue point into the strings below
    std::string Value;         // decoded value (filled on demand)
    std::string OwnName;
};

class TXpgXMLAttributeList {
public:
    int GetCount() const { return FCount; }
    // Name as written (prefix included).
    std::string GetAttributes(int i) const { return std::string(FItems[i].RawName); }
    std::string_view NameView(int i) const { return FItems[i].RawName; }
    std::string_view LocalView(int i) const { return FItems[i].Local; }
    uint16_t NsOf(int i) const { return FItems[i].Ns; }
    // Decoded value; the view lives until the next tag.
    std::string_view ValueView(int i);
    std::string GetValues(int i) { return std::string(ValueView(i)); }
    uint32_t GetHashA(int i) const;
    uint32_t GetHashB(int i) const;
    // name="value" with the decoded value.
    std::string GetNameValue(int i);
    // Index of the attribute with this local name outside any namespace (or in
    // the given one), -1 when absent.
    int Find(std::string_view local, uint16_t ns = nsNone) const;

    void Clear() { FCount = 0; }
    void Add(const std::string& name, const std::string& value);
    void AppendAttributes(TXpgXMLAttributeList& other, int n);
    // Used by the reader: the next slot for a raw attribute.
    TXpgXmlAttribute& NewRaw();
    void SetNs(int i, uint16_t ns) { FItems[i].Ns = ns; }
    // The entities the values' references may name (the reader's own).
    void SetEntities(const TXpgEntities* entities) { FEntities = entities; }
    // Where the values count their sequences that are no UTF-8.
    void SetBadUtf8Counter(size_t* counter) { FBadUtf8 = counter; }

private:
    std::vector<TXpgXmlAttribute> FItems;
    int FCount = 0;
    const TXpgEntities* FEntities = nullptr;
    size_t* FBadUtf8 = nullptr;
};

// Sink for unknown elements and attributes met by the bindings.
class TXpgPErrors {
public:
    using THandler = std::function<void(TXpgPErrors&)>;
    void SetErrorHandler(THandler handler) { FHandler = std::move(handler); }
    // kind 0: attribute, 1: element.
    void ReportUnknown(int kind, std::string_view name, int row);
    // A known attribute of the element with a value outside its type; the
    // binding keeps the attribute's default. Without a handler nothing happens.
    using TBadValueHandler = std::function<void(std::string_view element, std::string_view attribute, std::string_view value)>;
    void SetBadValueHandler(TBadValueHandler handler) { FBadValue = std::move(handler); }
    void ReportBadValue(std::string_view element, std::string_view attribute, std::string_view value)
    {
        if (FBadValue)
            FBadValue(element, attribute, value);
    }
    const std::string& LastMessage() const { return FLastMessage; }

private:
    std::string FLastMessage;
    THandler FHandler;
    TBadValueHandler FBadValue;
};

class TXpgReadXML {
public:
    TXpgReadXML();
    virtual ~TXpgReadXML();
    TXpgReadXML(const TXpgReadXML&) = delete;
    TXpgReadXML& operator=(const TXpgReadXML&) = delete;

    virtual void Clear();
    // Reads the stream from its position to its end; returns the bytes consumed.
    // Raises on XML that is not well-formed: tags that do not nest, a start
    // tag whose attributes are not white space, name, "=" and a quoted value
    // (white space around "=" allowed) without '<', each name once, a
    // reference XML does not define nor the document type declaration
    // declares, a prefix no namespace declaration binds, text outside the
    // root. A reference to an internal entity reads as its replacement text
    // (the expansions of one part together at most TXpgEntities::Budget of
    // the part's size, nesting at most TXpgEntities::kMaxDepth deep); one
    // whose text holds markup, refers back to itself or names an external
    // entity refuses the part. Comments end at "-->", a document type
    // declaration at its closing ">".
    virtual uint64_t Read(TXpgStream& stream);
    // The generic scan, for text made by hand: as Read, but the line breaks a
    // start tag's text begins with are dropped (a text of line breaks only is
    // none), and a reader's direct scan of the elements it knows is not used.
    virtual uint64_t ReadGeneric(TXpgStream& stream);

    // --- what a callback may ask about the tag being reported ---
    std::string_view LocalView() const { return FLocal; }
    std::string_view PrefixView() const { return FPrefix; }
    std::string_view QualifiedView() const { return FQName; }
    uint16_t ElementNs() const { return FNs; }
    std::string GetLocalName() const { return std::string(FLocal); }
    std::string GetQualifiedName() const { return std::string(FQName); }
    uint32_t ElementNameHash() const;
    uint32_t ElementNameHashRS() const;
    bool TagStartsWithC() const { return !FLocal.empty() && FLocal[0] == 'c'; }
    bool TagStartsWithV() const { return !FLocal.empty() && FLocal[0] == 'v'; }
    bool HasContent() const { return FHasContent; }
    // The element's decoded text: its text before, between and after its
    // children, comments and processing instructions (CDATA taken as it
    // is), at any depth of children. A text that goes on behind its first
    // child (or has text before it) is read to its element's end however
    // long; the texts of an element whose text does not (a container, its
    // children indented) are those within 64 KiB of its first child's start.
    // A text cut there, or past the budget of bytes walked behind children
    // that a part has, is counted by TextsCut(). Bytes that are no UTF-8 read
    // as U+FFFD, counted by BadUtf8().
    // The view lives during the callback.
    std::string_view ContentView();
    // Texts (ContentView) and attribute values handed out so far by this
    // read: the sequences of bytes that were no UTF-8 and read as U+FFFD,
    // and the texts cut behind a child element. A caller that takes a text
    // compares them before and after to say which of its values changed.
    size_t BadUtf8() const { return FBadUtf8; }
    size_t TextsCut() const { return FTextsCut; }
    std::string GetContent() { return std::string(ContentView()); }
    std::string_view CommentView() const { return FComment; }
    TXpgXMLAttributeList& Attributes() { return FAttributes; }
    bool IsEmptyElement() const { return FEmpty; }
    // 0-based line of the current tag (counted on request, for messages).
    int64_t Line() const;
    // Byte offset of the current tag in the stream (for messages).
    uint64_t TagOffset() const { return FTagOffset; }
    void SetStop(bool stop) { FStop = stop; }
    bool Stopped() const { return FStop; }
    // Namespace id bound to a prefix at the current position (nsUnknown if unbound).
    uint16_t NamespaceOfPrefix(std::string_view prefix) const;
    // A namespace declaration in scope binds the prefix ("xml" always is).
    bool PrefixDeclared(std::string_view prefix) const;
    // The URI of the current element's namespace as declared (empty in none),
    // for messages.
    std::string ElementNamespaceUri() const;
    // The current element's prefix names a namespace that an mc:Ignorable in
    // scope lists: a reader that does not know the element passes it over
    // without a word, as markup compatibility asks.
    bool ElementIgnorable() const;

protected:
    // Checks the encoding of the XML declaration.
    virtual void ProcessingInstruction();
    // A reader that knows some elements whole may take them over before the
    // generic scan (while FDirectScan is set): offered the bytes at a '<', it
    // returns how many it consumed (whole elements only, leaving the nesting
    // as it was), 0 to leave the markup to the generic scan; `more` says the
    // element at p ran past the bytes read so far.
    virtual size_t ScanDirect(const char* p, const char* end, bool& more)
    {
        (void)p, (void)end, (void)more;
        return 0;
    }
    // The namespace of an unprefixed element at the current position.
    uint16_t DefaultNs() const { return FDefaultNs; }
    bool FDirectScan = false;
    virtual void BeginTag() {}
    virtual void EndTag() {}
    virtual void Comment() {}

private:
    enum class TScan { Ok, NeedMore };
    uint64_t Scan(TXpgStream& stream);
    bool Fill();
    void Shrink();
    TScan ScanTag(const char*& p);
    TScan ScanStartTag(const char* lt, const char*& p);
    void PushNamespaces();
    void PopNamespaces();
    // Well-formedness: the names of the open elements, so that an end tag is
    // checked against the element it closes.
    void OpenElement(std::string_view qname, bool empty, const char* lt);
    void CloseElement(std::string_view qname, const char* lt);
    void CheckNothingAfterRoot(const char* p, const char* end) const;
    void CheckNothingBeforeRoot(const char* p, const char* end) const;
    // References: each must name a character XML allows or an entity that
    // XML defines or the document type declaration declares.
    const char* CheckReference(const char* amp, const char* end);
    const char* CheckReferences(const char* p, const char* end, bool bounded);
    // The bytes of entity text a reference to the entity walks (TXpgEntity::Cost); checks its text (once)
    // for markup, loops, depth and the references in it.
    uint64_t CheckEntity(std::string_view name, const TXpgEntity& e, int depth, const char* at);
    // The document type declaration at lt ('<!DOCTYPE'): its internal
    // subset's entity declarations are taken. NeedMore when it runs past the
    // bytes read; p moves behind it.
    TScan ScanDoctype(const char* lt, const char*& p);
    std::string_view OpenName(size_t i) const;
    // The texts after the child elements of the element whose first child
    // starts at p, decoded and appended to out, up to the element's end tag;
    // false when the element does not end within the window after p (or,
    // for a text that goes on, within the bytes read and the part's budget).
    // `text` tells whether any of them holds more than white space.
    bool TextAfterChildren(const char* p, std::string& out, bool& text);
    // The text of the element whose start tag ends at `after` goes on behind
    // its first child (at `child`), or stands before it: it is then read to
    // its element's end, however long; else (a container, its children
    // indented) within the window behind the child.
    bool TextGoesOn(const char* after, const char* child, const char* end);
    // The element whose first child is at `child` ends in the bytes read (or
    // the part's budget of walks behind children is spent): no more need be
    // read before its start tag is reported.
    bool ElementEndsAhead(const char* child, const char* end);
    // The end of a walk behind children from p: end, or where the part's
    // budget of such walks runs out.
    const char* AheadLimit(const char* p, const char* end) const;
    // Refuses a name whose bytes are no UTF-8 (an element's, or an
    // attribute's of `element`); asked for names with a byte above 0x7F.
    void CheckNameUtf8(std::string_view name, std::string_view element) const;
    uint16_t ResolvePrefix(std::string_view prefix, bool forElement) const;
    [[noreturn]] void Fail(const std::string& what, const char* at) const;

    struct TNsBinding {
        std::string Prefix;
        uint16_t Id = nsNone;
        uint32_t Depth = 0;
        bool Bound = true; // false for xmlns:p="", which binds the prefix to nothing
        uint8_t Entry = 0; // the known namespace's entry in the table of URIs
        std::string Uri;   // kept for a namespace we do not know only (messages name it)
    };
    // A namespace an mc:Ignorable lists: the binding its prefix had there,
    // in scope to the end of the element that carries the attribute.
    struct TIgnorable {
        uint32_t Binding; // index into FBindings
        uint32_t Depth;
    };
    void NoteIgnorable(std::string_view prefixes);
    // Index of the binding in scope for a prefix ("" the default namespace), -1 for none.
    int BindingOf(std::string_view prefix) const;

    TXpgStream* FStream = nullptr;
    struct TFreeBuf {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, TFreeBuf> FBuf; // malloc'd: grown with realloc
    size_t FCap = 0;
    const char* FBase = nullptr;  // first byte of the scanned bytes (buffer or caller's memory)
    bool FDirect = false;         // scanning a memory stream in place
    const char* FBegin = nullptr; // first unconsumed byte
    const char* FEnd = nullptr;   // end of the bytes read
    uint64_t FBufOffset = 0;      // stream offset of FBuf[0]
    uint64_t FConsumed = 0;
    bool FEof = false;
    bool FStop = false;
    bool FGeneric = false; // the scan of ReadGeneric
    bool FSeenRoot = false;
    int64_t FLine = 0; // line breaks in the bytes already dropped from the buffer

    std::string_view FQName, FPrefix, FLocal, FComment;
    uint16_t FNs = nsNone;
    bool FEmpty = false;
    bool FHasContent = false;
    std::string_view FRawContent;
    const char* FMixedAt = nullptr; // a child element inside the text, not looked behind yet
    bool FMixedWhole = false;       // and its text goes on behind it: read to the element's end
    uint64_t FAheadUsed = 0;        // bytes walked behind children in this part
    uint64_t FAheadBudget = 0;      // and at most
    size_t FBadUtf8 = 0;            // see BadUtf8()
    size_t FTextsCut = 0;           // see TextsCut()
    std::string FContentScratch; // CDATA pieces, decoded text
    bool FContentIsScratch = false;
    bool FContentDecoded = false;
    uint64_t FTagOffset = 0;

    TXpgXMLAttributeList FAttributes;
    // The qualified names of the open elements, back to back, and where each
    // ends: the buffer moves while reading, so the names are copied. Both
    // keep their capacity, so opening an element allocates nothing once the
    // deepest nesting has been seen.
    std::string FOpenNames;
    std::vector<uint32_t> FOpenEnds;
    bool FRootClosed = false; // the root element has ended: only white space, comments and PIs may follow
    TXpgEntities FEntities; // by the internal subset of the document type declaration
    uint64_t FEntityBytes = 0;  // the expansions of this part so far
    uint64_t FEntityBudget = 0; // and at most
    uint64_t FEntityNext = 0;   // stream offset from which a reference is counted (not again when rescanned)
    // References counted ahead of the scan, in the text after a child element
    // decoded when asked for: the scan does not count them again when it gets there.
    std::set<uint64_t> FEntityAhead;
    bool FCountingAhead = false;
    std::vector<TNsBinding> FBindings;
    std::vector<TIgnorable> FIgnorable;
    uint32_t FDepth = 0;
    uint16_t FDefaultNs = nsNone;
};

// --- name hashes ---
uint32_t XpgNameHash(std::string_view name);
uint32_t XpgNameHashRS(std::string_view name);

// --- text decoding ---
// Decodes entities and character references and normalises line ends as an
// XML parser does; attribute values also turn TAB, CR and LF into spaces.
// References to the declared entities read as their replacement text.
// Bytes that are no UTF-8 (a stray or missing continuation byte, an overlong
// form, a surrogate half, a code point past U+10FFFF) read as U+FFFD, one for
// each maximal part of a character, counted in *bad when given.
// Returns false (out untouched) when the text needs no decoding.
bool XpgDecodeText(std::string_view raw, std::string& out, bool attribute, const TXpgEntities* entities = nullptr,
                   size_t* bad = nullptr);

// What a warning says after naming a value, a part or a place, of the
// counts of TXpgReadXML::BadUtf8 and TXpgReadXML::TextsCut met there ("holds
// ... read as U+FFFD"; "... the rest of the text is lost").
std::string XpgTextLossText(size_t bad, size_t cut);
// The same for a text that no cell shows (a comment, a sheet's or a font's
// name, a drawing's text): told, but no value of a cell changed.
std::string XpgUnshownTextLossText(size_t bad, size_t cut);

// --- value conversions ---
double XmlStrToFloat(std::string_view text);
bool TryXmlStrToFloat(std::string_view text, double& value);
std::string XmlFloatToStr(double value);
bool XmlStrToBool(std::string_view text);
bool TryXmlStrToBool(std::string_view text, bool& value);
int32_t XmlStrToIntDef(std::string_view text, int32_t def);
bool TryXmlStrToInt(std::string_view text, int32_t& value);
bool TryParseXmlInt(std::string_view text, int32_t& value);
// ISO 8601 date and time ("2024-01-31", "2024-01-31T12:30:00Z", "T12:30:00")
// as a day number since 1899-12-30; 0 when it does not convert.
double XmlStrToDateTime(std::string_view text);
bool TryXmlStrToDateTime(std::string_view text, double& value);
std::string XmlDateTimeToStr(double value);
std::string XmlStripPrefix(std::string_view name);
std::string XmlCollapseLineBreaks(std::string_view text);

namespace xpgPUtils {
int CharPos(char c, std::string_view s);
int LastCharPos(char c, std::string_view s);
void SplitAtChar(char c, std::string& s, std::string& head);
} // namespace xpgPUtils
