// The parts that hang off the package, the workbook and a sheet: content
// types, core properties, connections, pivot caches, external links, tables
// with their query tables, drawings with their images, the VML drawing,
// pivot tables and cell notes. None of them is needed for the cells: a part
// that is missing, truncated or malformed is left out with a warning that
// names it, and the load goes on.
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "platform/UEncoding.h"

#include "sheet/model/Xc12Utils5.h"
#include "sheet/xlsx/UXc12GraphicManager.h"
#include "sheet/xlsx/UXpgBoundedDOM.h"
#include "sheet/xlsx/UXpgSimpleDOM.h"
#include "sheet/xlsx/UXpgStream.h"
#include "sheet/xlsx/UXpgWriteXML.h"
#include "sheet/xlsx/gen/UXPGDocComments.h"
#include "sheet/xlsx/gen/UXPGDocXLSX.h"
#include "sheet/xlsx/gen/UXPGDocXLink.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr const char* kNsVml = "urn:schemas-microsoft-com:vml";
constexpr const char* kNsExcel = "urn:schemas-microsoft-com:office:excel";
// A prefix counts as the relationship prefix when it resolves to either URI: the first is the
// Transitional form of Office Open XML, the second the Strict form. RelIdOf tests both, so files
// of both kinds resolve.
constexpr const char* kNsRel[] = {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                                  "http://purl.oclc.org/ooxml/officeDocument/relationships"};

// Parts kept whole as their text (or bytes) for nothing but writing them back:
// the import reads none of them beyond a few fields. Past these sizes such a
// part is left out with a warning instead of being held in memory.
constexpr uint64_t kKeptTextLimit = uint64_t(64) << 20;
constexpr uint64_t kKeptBytesLimit = uint64_t(256) << 20; // pivot cache records: bytes, no tree

// The whole rest of a part's stream as one buffer; a part of more than limit
// bytes is refused before it is read (a package entry never yields more than
// its declared size) and, for a stream that cannot tell, while it is read.
std::string ReadBytes(TXpgStream& s, uint64_t limit = kKeptTextLimit)
{
    std::string out;
    uint64_t declared = 0;
    if (!XpgReadRest(s, limit, out, declared)) {
        // A nonzero declared size means the stream told its length up front, so the message gives
        // that number; zero means the limit was hit while reading, and the message says "more
        // than" instead. With the default limit, 64 << 20 is 67108864 bytes, which the shift by 20
        // turns back into 64 MiB. The throw is meant to land in Contained, which makes it a
        // warning.
        const std::string name = s.Name();
        throw std::runtime_error("the part" + (name.empty() ? std::string() : " \"" + name + "\"") + " holds " +
                                 (declared ? std::to_string(declared) : "more than " + std::to_string(limit)) +
                                 " bytes, more than the " + std::to_string(limit >> 20) + " MiB kept of such a part");
    }
    return out;
}

// The namespace URI bound to a prefix at a node ("" prefix: the default
// namespace), looked up in the xmlns attributes of the node and its ancestors.
const std::string* NamespaceOf(const TXpgDOMNode* node, std::string_view prefix)
{
    std::string key = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    // The walk goes outward from the node itself, so the nearest declaration wins, as XML scoping
    // asks. It depends on the Parent links being intact, which is why PlaceNoteShapes sets Parent
    // again on shapes it has detached.
    for (; node; node = node->Parent)
        if (const TXpgDOMAttribute* a = node->Attributes.Find(key))
            return &a->Value;
    // An undeclared prefix gives nullptr, which IsElement and RelIdOf both take as no match.
    return nullptr;
}

// Splits at the first colon: "v:shape" gives "shape", and a name without a colon comes back whole.
// The result is a view into the argument, so the caller's string must outlive it.
std::string_view LocalOf(std::string_view qname)
{
    size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// The counterpart of LocalOf: "v:shape" gives "v", and a name without a colon gives an empty view,
// which NamespaceOf reads as a request for the default namespace.
std::string_view PrefixOf(std::string_view qname)
{
    size_t colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

// True when the node's name is that local name in that namespace, whatever
// its prefix.
bool IsElement(const TXpgDOMNode& node, const char* ns, std::string_view local)
{
    // The cheap comparison of local names comes first, so that the walk up the ancestors is made
    // only for nodes whose name already fits.
    if (LocalOf(node.Name) != local)
        return false;
    const std::string* uri = NamespaceOf(&node, PrefixOf(node.Name));
    return uri && *uri == ns;
}

// Looks at direct children only and returns the first match in document order; later elements of
// the same name are ignored. The pointer belongs to the tree and lives no longer than it does.
const TXpgDOMNode* ChildElement(const TXpgDOMNode& node, const char* ns, std::string_view local)
{
    for (int i = 0; i < node.GetCount(); ++i)
        if (IsElement(*node.GetItems(i), ns, local))
            return node.GetItems(i);
    return nullptr;
}

// The first element child of the document root; nullptr for an empty document.
TXpgDOMNode* DocumentElement(TXpgSimpleDOM& dom)
{
    TXpgDOMNode* root = dom.Root();
    return root && root->GetCount() > 0 ? root->GetItems(0) : nullptr;
}

// The value of the relationship-namespace attribute "id" of an element.
std::string RelIdOf(const TXpgDOMNode& node)
{
    for (int i = 0; i < node.Attributes.GetCount(); ++i) {
        const TXpgDOMAttribute& a = node.Attributes.GetItems(i);
        // An attribute without a prefix is in no namespace, whatever the default namespace is, so
        // a plain "id" is passed over here. With xmlns:rel bound to one of the two URIs, "rel:id"
        // is accepted just as "r:id" is.
        if (LocalOf(a.Name) != "id" || PrefixOf(a.Name).empty())
            continue;
        const std::string* uri = NamespaceOf(&node, PrefixOf(a.Name));
        if (uri && (*uri == kNsRel[0] || *uri == kNsRel[1]))
            return a.Value;
    }
    // The conventional spelling is the last resort, for a document that uses r:id without a
    // declaration that matched above.
    return node.Attributes.GetValue("r:id");
}

// Strips blanks and control characters at both ends before converting, because the items of a VML
// anchor are commonly written with a space after the comma: " 15" reads as 15. The cast to uint8_t
// keeps bytes of 0x80 and up from comparing as negative and being stripped as blanks.
bool ParseInt(std::string_view s, int32_t& v)
{
    while (!s.empty() && uint8_t(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= ' ')
        s.remove_suffix(1);
    return TryXmlStrToInt(s, v);
}

// A VML colour: "#rrggbb" as hexadecimal, anything else as a decimal number;
// the note's default background when neither reads.
uint32_t VmlColor(std::string_view s)
{
    uint32_t v = 0;
    if (s.empty())
        return 0xFFFFE1;
    if (s.front() == '#') {
        s.remove_prefix(1);
        // Eight hexadecimal digits fill the 32 bits of v exactly, so anything longer is refused
        // before the loop could overflow.
        if (s.empty() || s.size() > 8)
            return 0xFFFFE1;
        for (char c : s) {
            int d = HexDigitValue(c);
            if (d < 0)
                return 0xFFFFE1;
            // Shifts the digits read so far by one hexadecimal place and adds the next: "#1F" goes
            // from 1 to 1 * 16 + 15 = 31. The first digit ends up highest, so "#FFFFE1" gives
            // 0xFFFFE1.
            v = v * 16 + uint32_t(d);
        }
        return v;
    }
    int32_t d = 0;
    // Negative numbers and text that is no number, a colour name for example, end at the default
    // background.
    return ParseInt(s, d) && d >= 0 ? uint32_t(d) : 0xFFFFE1;
}

// Accepts true, 1, t, false, 0 and f without regard to ASCII case, so "TRUE" and "True" both read
// as true. Blanks are not stripped. When nothing matches, the result is false and v keeps the
// value the caller gave it, so the return value must be tested before v is used.
bool ParseBoolText(std::string_view s, bool& v)
{
    auto is = [s](const char* t) {
        if (s.size() != std::strlen(t))
            return false;
        for (size_t i = 0; i < s.size(); ++i)
            if ((s[i] >= 'A' && s[i] <= 'Z' ? char(s[i] + 32) : s[i]) != t[i])
                return false;
        return true;
    };
    // The comma expression sets v and then returns true for "was readable"; the returned value is
    // not the boolean that was read.
    if (is("true") || is("1") || is("t"))
        return v = true, true;
    if (is("false") || is("0") || is("f"))
        return v = false, true;
    return false;
}

// Keeps warnings short when a file holds a huge value: up to 64 bytes are shown whole, while a
// value of 70 bytes becomes its first 64 followed by "...".
std::string Shown(std::string_view s) { return std::string(s.substr(0, 64)) + (s.size() > 64 ? "..." : ""); }

} // namespace

// ---------------------------------------------------------------------------

bool TXLSReadXLSX::Contained(const std::string& what, const std::string& part, const std::function<void()>& read)
{
    // FPart is the part that messages are told against. It is saved and put back on both ways out,
    // so calls can nest, as the records inside a pivot cache do, and a read function may set FPart
    // to a more exact path without harming its caller.
    const std::string saved = FPart;
    FPart = part;
    // The package tells of a relationship whose part is missing only in its
    // own warnings (the part then reads as absent).
    const size_t known = FOpc.Warnings.size();
    // Only exceptions derived from std::exception become a warning; anything else passes through.
    // The result tells the caller whether read ran to its end, not whether it found anything: a
    // read that returns early because its part is absent also counts as success.
    try {
        read();
        for (size_t i = known; i < FOpc.Warnings.size(); ++i)
            Warn(what + ": " + FOpc.Warnings[i]);
        FPart = saved;
        return true;
    } catch (const std::exception& e) {
        // Line breaks in the message become spaces, so that a warning stays on one line.
        std::string msg = e.what();
        for (char& c : msg)
            if (c == '\n' || c == '\r')
                c = ' ';
        Warn(what + " can not be read and is left out: " + msg);
        FPart = saved;
        return false;
    }
}

// Has to be called after a document object is made and before it loads, since the handlers act
// during the parse. They capture the error manager and this reader by pointer, so the document
// must not outlive either; the callers here keep it as a local.
void TXLSReadXLSX::SetErrorHandlers(TXpgPErrors& errors)
{
    // Without an error manager no handler for XML errors is installed, but bad attribute values
    // still go through Warn.
    if (TXLSErrorManager* em = FManager.Errors())
        errors.SetErrorHandler([em](TXpgPErrors& e) { em->Warning(e.LastMessage(), XLSERR_XML_READ); });
    errors.SetBadValueHandler([this](std::string_view element, std::string_view attribute, std::string_view value) {
        Warn("The attribute value <" + std::string(element) + "> " + std::string(attribute) + "=\"" + Shown(value) +
             "\" is not valid; the attribute's default is used");
    });
}

// Content types, core properties and connections, kept as their XML text.
void TXLSReadXLSX::ReadPackageParts()
{
    FVml.reset(); // a failed earlier load may have left its sheet's drawing
    // Later steps find the graphics manager through this same cast. When the manager is missing or
    // of another type, a new one takes its place here, before a sheet's drawing asks for it.
    auto* graphics = dynamic_cast<TXc12GraphicManager*>(FManager.GetGraphicManager());
    if (!graphics)
        FManager.SetGraphicManager(std::make_unique<TXc12GraphicManager>(FManager.Errors()));
    TXc12FileData& fd = *FManager.GetFileData();
    auto keep = [this](std::unique_ptr<TXpgStream> s, std::string& target) {
        if (!s)
            return;
        std::string text = ReadBytes(*s);
        // Only a well-formed part is kept. The scan builds no tree: a tree of
        // every element could take many times the part's bytes.
        TXpgReadXML check;
        // The view reads the bytes of text in place, so text must stay untouched until the check
        // is over. It is moved to the target only afterwards, and if the check throws, the target
        // keeps what it had.
        TXpgMemoryStream view = TXpgMemoryStream::View(text);
        check.Read(view);
        target = std::move(text);
    };
    Contained("The content types", "[Content_Types].xml", [&] {
        // The index is asked first, so that a package without this entry passes in silence instead
        // of raising a warning.
        if (FOpc.Zip() && FOpc.Zip()->IndexOf("[Content_Types].xml") >= 0)
            keep(FOpc.Zip()->OpenFile("[Content_Types].xml"), fd.ContentTypes);
    });
    Contained("The core properties", "core-properties", [&] { keep(FOpc.OpenCoreProperties(), fd.CoreProperties); });
    Contained("The connections", "connections", [&] { keep(FOpc.OpenConnections(), FWorkbook.Connections); });
}

void TXLSReadXLSX::ReleasePackage()
{
    if (auto* graphics = dynamic_cast<TXc12GraphicManager*>(FManager.GetGraphicManager())) {
        // ReadDrawing lends the manager a plain pointer to this reader's package. It has to be
        // cleared before the package goes away, or the manager, which belongs to the file's data
        // and stays, would point at a dead object.
        graphics->Package = nullptr;
        graphics->Charts.clear(); // the frames hold their charts
    }
}

// ---------------------------------------------------------------------------
// Workbook: external links and pivot caches

void TXLSReadXLSX::ReadWorkbookParts(TCT_Workbook& wb)
{
    // External links are added in the order the workbook lists them, which gives them the
    // positions that formulas count by. Pivot caches have to be in place before the sheets are
    // read, because ReadPivotTables looks its cache up by number.
    for (const auto& ref : wb.ExternalReferences.ExternalReference)
        ReadExternalLink(ref->RId);
    for (const auto& pc : wb.PivotCaches.PivotCache)
        ReadPivotCache(*pc);
}

// The definition is kept as XML text, the records part as one byte buffer:
// neither is interpreted.
void TXLSReadXLSX::ReadPivotCache(TCT_PivotCache& pc)
{
    const std::string what = "The pivot cache " + std::to_string(pc.CacheId) + " (relationship \"" + pc.RId + "\")";
    std::string definition, records;
    bool ok = Contained(what, "pivotCacheDefinition " + pc.RId, [&] {
        auto s = FOpc.OpenPivotCacheDefinition(pc.RId);
        definition = ReadBytes(*s);
        // The tree serves only to find the relationship id of the records on the document element;
        // what is kept is the text. Reading it also proves the definition well-formed, since a
        // failure leaves the whole cache out.
        TXpgBoundedDOM dom;
        TXpgMemoryStream view = TXpgMemoryStream::View(definition);
        dom.Read(view);
        TXpgDOMNode* doc = DocumentElement(dom);
        std::string recordsId = doc ? RelIdOf(*doc) : std::string();
        // The records have a containment of their own: if they fail, records stays empty and the
        // outer read still succeeds, so the cache is kept with its definition alone. A definition
        // without a relationship id has no records to look for.
        if (!recordsId.empty())
            Contained(what + ": its records", "pivotCacheRecords " + recordsId, [&] {
                auto r = FOpc.OpenPivotCacheRecords(pc.RId, recordsId);
                records = ReadBytes(*r, kKeptBytesLimit);
            });
    });
    if (!ok)
        return;
    // The cache is added only once its definition has been read, so a failed one leaves no
    // half-filled entry. A pivot table that names it later gets the warning about an unknown cache
    // in ReadPivotTables.
    TXLSPivotCacheDefinition* def = FWorkbook.PivotCaches.Add();
    def->CacheId = pc.CacheId;
    def->Definition = std::move(definition);
    def->Records = std::move(records);
}

void TXLSReadXLSX::ReadExternalLink(const std::string& rId)
{
    // A link that cannot be read still takes its place: formulas refer to
    // external books by position.
    TXc12ExternalLink* link = FManager.GetXLinks()->Add();
    const std::string what = "The external link \"" + rId + "\"";
    Contained(what, "externalLink " + rId, [&] {
        auto s = FOpc.OpenExternalLink(rId);
        xpgXLink::TXPGDocXLink doc;
        SetErrorHandlers(doc.Errors);
        // StartTextLoss and ReportTextLoss bracket the load, so what is reported belongs to this
        // part and is told under its name.
        StartTextLoss();
        doc.LoadFromStream(*s);
        ReportTextLoss(doc.Reader, what);
        xpgXLink::TCT_ExternalLink& x = doc.GetExternalLink();
        // Cached dates are turned into serial numbers in the date system of the workbook being
        // loaded. The same day has a different serial under the 1900 and the 1904 system.
        const bool date1904 = FWorkbook.WorkbookPr.Date1904;
        if (x.ExternalBook.IsAssigned()) {
            xpgXLink::TCT_ExternalBook& b = x.ExternalBook;
            TXc12XExternalBook& m = link->ExternalBook;
            // The XML holds only a relationship id; the file name comes from that relationship,
            // looked up among those of the link part and not of the workbook.
            m.Filename = FOpc.GetExternalLinkTarget(rId, b.RId);
            for (const auto& n : b.SheetNames.SheetName)
                m.SheetNames.push_back(n->Val);
            for (const auto& n : b.DefinedNames.DefinedName) {
                TXc12XDefinedName* d = m.DefinedNames.Add();
                d->Name = n->Name;
                d->RefersTo = n->RefersTo;
                d->SheetId = n->SheetId;
            }
            for (const auto& sd : b.SheetDataSet.SheetData) {
                TXc12XSheetData* ms = m.SheetDataSet.Add();
                ms->SheetId = sd->SheetId;
                ms->RefreshError = sd->RefreshError;
                for (const auto& r : sd->Row) {
                    TXc12XRow* mr = ms->Add();
                    // The file counts rows from 1 and the model from 0, so r="5" is stored as 4.
                    mr->Row = r->R - 1;
                    for (const auto& c : r->Cell) {
                        TXc12XCell* mc = mr->Add();
                        const std::string at = what + ", sheet " + std::to_string(sd->SheetId) + " cell \"" + Shown(c->R) + "\"";
                        if (!mc->SetRef(c->R))
                            Warn(at + ": the reference is no cell");
                        mc->ValueMetadata = c->Vm;
                        // The cell starts as nil, so the branches below that only warn, and the
                        // types without a value, leave it empty rather than undefined.
                        mc->SetAsNil(true);
                        // An empty text is a real value only for a string cell (type 4), where it
                        // stores the empty string. For the other types it means that nothing was
                        // cached, and the cell stays nil without a warning.
                        if (c->V.empty() && c->T != 4)
                            continue;
                        switch (c->T) {
                        case 0: { // b
                            bool v = false;
                            if (ParseBoolText(c->V, v))
                                mc->SetAsBoolean(v);
                            else
                                Warn(at + ": the cached value \"" + Shown(c->V) + "\" is no boolean; it is left out");
                            break;
                        }
                        case 1: { // n
                            double v = 0;
                            // A text that converts to NaN is refused like one that is no number,
                            // so the model holds no NaN in these cells.
                            if (TryXmlStrToFloat(c->V, v) && !std::isnan(v))
                                mc->SetAsFloat(v);
                            else
                                Warn(at + ": the cached value \"" + Shown(c->V) + "\" is no number; it is left out");
                            break;
                        }
                        case 2: { // e
                            TXc12CellError e = ErrorTextToCellError(c->V);
                            if (e != errUnknown)
                                mc->SetAsError(uint8_t(e));
                            else
                                Warn(at + ": the cached value \"" + Shown(c->V) + "\" is no error value; it is left out");
                            break;
                        }
                        case 4: // str
                            mc->SetAsString(DecodeXString(c->V));
                            break;
                        case 6: { // d
                            double serial = 0;
                            const TIsoDate read = IsoDateToSerial(c->V, date1904, serial);
                            if (read == TIsoDate::Serial) {
                                // Only a text that reads as a date inside the range of the date
                                // system becomes a serial. In the other cases the warning names
                                // the cause and the original text is stored as a string, so the
                                // value is not lost.
                                mc->SetAsDate(serial);
                            } else {
                                Warn(at + ": the cached date \"" + Shown(c->V) +
                                     (read == TIsoDate::BeforeFirstDay ? "\" lies before the first day of the workbook's date system"
                                      : read == TIsoDate::AfterLastDay ? "\" lies after the last moment a date shows"
                                                                        : "\" does not read as a date") +
                                     "; its text is kept");
                                mc->SetAsString(c->V);
                            }
                            break;
                        }
                        default: // s and inlineStr carry no cached value here
                            break;
                        }
                    }
                }
            }
        }
        if (x.DdeLink.IsAssigned()) {
            xpgXLink::TCT_DdeLink& d = x.DdeLink;
            link->DdeLink.DdeService = d.DdeService;
            link->DdeLink.DdeTopic = d.DdeTopic;
            for (const auto& it : d.DdeItems.DdeItem) {
                TXc12DdeItem* mi = link->DdeLink.Items.Add();
                mi->Name = it->Name;
                mi->Ole = it->Ole;
                mi->Advise = it->Advise;
                mi->PreferPic = it->PreferPic;
                mi->Rows = it->Values.Rows;
                mi->Cols = it->Values.Cols;
                // A value is added for each entry even when it cannot be read, because the list
                // has to fill the Rows by Cols grid by position. Dropping one would shift those
                // after it, so an unreadable boolean or number is stored as nil.
                for (const auto& v : it->Values.Value) {
                    TXc12DdeValue* mv = mi->Values.Add();
                    double num = 0;
                    bool b = false;
                    switch (v->T) {
                    case 0: mv->SetAsNil(true); break;
                    case 1:
                        if (ParseBoolText(v->Val, b))
                            mv->SetAsBoolean(b);
                        else
                            mv->SetAsNil(true), Warn(what + ": the DDE value \"" + Shown(v->Val) + "\" is no boolean; it is left out");
                        break;
                    case 2:
                        if (TryXmlStrToFloat(v->Val, num))
                            mv->SetAsFloat(num);
                        else
                            mv->SetAsNil(true), Warn(what + ": the DDE value \"" + Shown(v->Val) + "\" is no number; it is left out");
                        break;
                    case 3: mv->SetAsError(uint8_t(ErrorTextToCellError(v->Val))); break;
                    default: mv->SetAsString(DecodeXString(v->Val)); break;
                    }
                }
            }
        }
        if (x.OleLink.IsAssigned()) {
            xpgXLink::TCT_OleLink& o = x.OleLink;
            link->OleLink.Filename = FOpc.GetExternalLinkTarget(rId, o.RId);
            link->OleLink.ProgId = o.ProgId;
            for (const auto& it : o.OleItems.OleItem) {
                TXc12OleItem* mi = link->OleLink.Items.Add();
                mi->Name = it->Name;
                mi->Icon = it->Icon;
                mi->Advise = it->Advise;
                mi->PreferPic = it->PreferPic;
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Sheet parts

void TXLSReadXLSX::ReadSheetParts(TXc12DataWorksheet& sheet, TCT_Worksheet& ws)
{
    // The order matters for the VML drawing: it is parsed here into FVml and waits there until
    // ReadComments shares its shapes out among the notes. ReadComments must therefore run after
    // this method for the same sheet.
    for (const auto& tp : ws.TableParts.TablePart)
        ReadTable(sheet, tp->RId);
    if (!ws.Drawing.RId.empty())
        ReadDrawing(sheet, ws.Drawing.RId);
    if (!ws.LegacyDrawing.RId.empty())
        ReadLegacyDrawing(sheet, ws.LegacyDrawing.RId);
    ReadPivotTables(sheet);
}

void TXLSReadXLSX::ReadTable(TXc12DataWorksheet& sheet, const std::string& rId)
{
    const std::string what = "Sheet \"" + sheet.Name + "\": the table \"" + rId + "\"";
    // The table is built apart from the sheet and moved in only after a successful read, so a
    // damaged table part leaves no half-filled table behind.
    auto table = std::make_unique<TXc12Table>();
    bool ok = Contained(what, "table " + rId, [&] {
        // Closes the package's current table on every way out, exceptions included. It is declared
        // before the stream and so destroyed after it: the stream is gone by the time the table is
        // closed.
        struct TClose {
            TOPC_XLSX& Opc;
            ~TClose() { Opc.CloseTable(); }
        } close{FOpc};
        auto s = FOpc.OpenTable(rId);
        // From here on warnings name the real path of the part instead of its relationship id;
        // Contained puts the old name back.
        FPart = FOpc.CurrentTable()->GetFullPath();
        TXPGDocXLSX doc;
        SetErrorHandlers(doc.Errors);
        StartTextLoss();
        doc.LoadFromStream(*s);
        ReportTextLoss(doc.Reader, what + " (part \"" + FPart + "\")");
        TCT_Table& t = doc.GetTable();
        TXc12Table& m = *table;
        m.Id = t.Id;
        m.Name = t.Name;
        m.DisplayName = t.DisplayName;
        m.Comment = t.Comment;
        int32_t c1, r1, c2, r2;
        if (ParseAreaRef(t.Ref, c1, r1, r2, c2) && IsValidArea(c1, r1, c2, r2))
            m.Ref = MakeAreaRec(c1, r1, c2, r2);
        else
            throw std::runtime_error("its ref \"" + Shown(t.Ref) + "\" is no area");
        // The value 255 is stored as 0, so it does not reach the model. The columns treat their
        // totals function and XML data type the same way.
        m.TableType = t.TableType == 255 ? 0 : t.TableType;
        m.HeaderRowCount = t.HeaderRowCount;
        m.InsertRow = t.InsertRow;
        m.InsertRowShift = t.InsertRowShift;
        m.TotalsRowCount = t.TotalsRowCount;
        m.TotalsRowShown = t.TotalsRowShown;
        m.Published = t.Published;
        m.HeaderRowDxfId = t.HeaderRowDxfId;
        m.DataDxfId = t.DataDxfId;
        m.TotalsRowDxfId = t.TotalsRowDxfId;
        m.HeaderRowBorderDxfId = t.HeaderRowBorderDxfId;
        m.TableBorderDxfId = t.TableBorderDxfId;
        m.TotalsRowBorderDxfId = t.TotalsRowBorderDxfId;
        m.HeaderRowCellStyle = t.HeaderRowCellStyle;
        m.DataCellStyle = t.DataCellStyle;
        m.TotalsRowCellStyle = t.TotalsRowCellStyle;
        m.ConnectionId = t.ConnectionId;
        for (const auto& c : t.TableColumns.TableColumn) {
            TXc12TableColumn* mc = m.Columns.Add();
            mc->Id = c->Id;
            mc->UniqueName = c->UniqueName;
            mc->Name = DecodeXString(c->Name);
            mc->TotalsRowFunction = c->TotalsRowFunction == 255 ? 0 : c->TotalsRowFunction;
            mc->TotalsRowLabel = DecodeXString(c->TotalsRowLabel);
            mc->QueryTableFieldId = c->QueryTableFieldId;
            mc->HeaderRowDxfId = c->HeaderRowDxfId;
            mc->DataDxfId = c->DataDxfId;
            mc->TotalsRowDxfId = c->TotalsRowDxfId;
            mc->HeaderRowCellStyle = c->HeaderRowCellStyle;
            mc->DataCellStyle = c->DataCellStyle;
            mc->TotalsRowCellStyle = c->TotalsRowCellStyle;
            if (c->CalculatedColumnFormula.IsAssigned()) {
                mc->CalculatedColumnFormula.Array = c->CalculatedColumnFormula.Array;
                mc->CalculatedColumnFormula.Formula = c->CalculatedColumnFormula.Content;
            }
            if (c->TotalsRowFormula.IsAssigned()) {
                mc->TotalsRowFormula.Array = c->TotalsRowFormula.Array;
                mc->TotalsRowFormula.Formula = c->TotalsRowFormula.Content;
            }
            if (c->XmlColumnPr.IsAssigned()) {
                mc->XmlColumnPr.MapId = c->XmlColumnPr.MapId;
                mc->XmlColumnPr.XPath = c->XmlColumnPr.Xpath;
                mc->XmlColumnPr.Denormalized = c->XmlColumnPr.Denormalized;
                mc->XmlColumnPr.XmlDataType = c->XmlColumnPr.XmlDataType == 255 ? 0 : c->XmlColumnPr.XmlDataType;
            }
        }
        // A table keeps its own filter and sort beside the sheet's.
        if (t.AutoFilter.IsAssigned())
            ReadAutoFilter(t.AutoFilter, m.AutoFilter);
        if (t.SortState.IsAssigned())
            ReadSortState(t.SortState, m.SortState);
        if (t.TableStyleInfo.IsAssigned()) {
            m.StyleInfo.Name = t.TableStyleInfo.Name;
            m.StyleInfo.ShowFirstColumn = t.TableStyleInfo.ShowFirstColumn;
            m.StyleInfo.ShowLastColumn = t.TableStyleInfo.ShowLastColumn;
            m.StyleInfo.ShowRowStripes = t.TableStyleInfo.ShowRowStripes;
            m.StyleInfo.ShowColumnStripes = t.TableStyleInfo.ShowColumnStripes;
        }
        // The query table is opened without an id, as belonging to the current table, so this has
        // to happen before the guard closes that table. Its containment is separate: a damaged
        // query table costs only its text, and the table itself is still kept.
        Contained(what + ": its query table", "queryTable", [&] {
            auto q = FOpc.OpenQueryTable();
            if (!q)
                return;
            std::string text = ReadBytes(*q);
            TXpgReadXML check; // well-formed, or not kept
            TXpgMemoryStream view = TXpgMemoryStream::View(text);
            check.Read(view);
            m.QueryTable = std::move(text);
        });
    });
    if (ok)
        *sheet.Tables.Add() = std::move(*table);
}

void TXLSReadXLSX::ReadDrawing(TXc12DataWorksheet& sheet, const std::string& rId)
{
    Contained("Sheet \"" + sheet.Name + "\": the drawing \"" + rId + "\"", "drawing " + rId, [&] {
        struct TClose {
            TOPC_XLSX& Opc;
            ~TClose() { Opc.CloseDrawing(); }
        } close{FOpc};
        TOPCItem* part = FOpc.OpenDrawingPart(rId);
        FPart = part->GetFullPath();
        // Checked before anything is read, so that a drawing whose entry is not in the package
        // gives one clear message with its path, and no images are loaded for it.
        if (part->TargetMode != 1 || !FOpc.Zip() || FOpc.Zip()->IndexOf(part->GetFullPath()) < 0)
            throw std::runtime_error("the package has no part \"" + part->GetFullPath() + "\"");
        // Its pictures and charts are found through its relationships only.
        if (!part->RelsError.empty())
            throw std::runtime_error(part->GetFullPath() + ": " + part->RelsError);
        auto* graphics = dynamic_cast<TXc12GraphicManager*>(FManager.GetGraphicManager());
        if (graphics)
            graphics->Package = &FOpc;
        // Images come before the drawing, so the graphics manager already holds the pictures when
        // the drawing reader runs. They are filed under the id of the open sheet, or under the
        // sheet's own relationship id when none is open.
        ReadDrawingImages(FOpc.CurrentSheet() ? FOpc.CurrentSheet()->GetId() : sheet.RId, sheet.Name);
        // The drawing itself (anchors, shapes, charts) goes to the drawing
        // reader, whose errors are contained here alike.
        if (OnLoadDrawing) {
            auto s = FOpc.OpenItemStream(part);
            OnLoadDrawing(sheet, *s, FOpc);
        } else if (sheet.Drawing && sheet.Drawing->CanLoad()) {
            auto s = FOpc.OpenItemStream(part);
            try {
                sheet.Drawing->LoadFromStream(*s, FOpc.CurrentSheet() ? FOpc.CurrentSheet()->GetId() : sheet.RId);
            } catch (const std::exception& e) {
                // The objects read before the damage stay as read (the last
                // one may lack what came after it); a later read starts afresh.
                for (const std::string& w : sheet.Drawing->TakeWarnings())
                    Warn("Sheet \"" + sheet.Name + "\": the drawing \"" + part->GetFullPath() + "\": " + w);
                // The warnings gathered so far are passed on first, then the error is thrown again
                // with the part's path in front, for the surrounding Contained to report.
                throw std::runtime_error(part->GetFullPath() + ": " + e.what());
            }
            for (const std::string& w : sheet.Drawing->TakeWarnings())
                Warn("Sheet \"" + sheet.Name + "\": the drawing \"" + part->GetFullPath() + "\": " + w);
        }
    });
}

// A chart sheet's chart sits in its drawing, found through the sheet's
// relationships (the chart sheet part itself is not read here).
void TXLSReadXLSX::ReadChartsheetDrawing(TXc12DataWorksheet& sheet)
{
    std::vector<std::string> ids;
    Contained("Chart sheet \"" + sheet.Name + "\"", "chartsheet " + sheet.RId, [&] {
        TOPCItem* part = FOpc.OpenSheetPart(sheet.RId);
        FOpc.CloseWorksheet();
        std::vector<TOPCItem*> drawings;
        part->FindChildrenByType("drawing", drawings, true);
        // The ids are copied as strings, because the sheet is opened again for each drawing below.
        // Collecting them first also lets one drawing fail without stopping the others.
        for (TOPCItem* d : drawings)
            ids.push_back(d->GetId());
    });
    for (const std::string& id : ids) {
        Contained("Chart sheet \"" + sheet.Name + "\"", "chartsheet " + sheet.RId, [&] {
            // ReadDrawing looks its id up among the relationships of the open sheet, so the sheet
            // has to be open around the call. The guard is made after the opening and therefore
            // closes only a sheet that was really opened.
            FOpc.OpenSheetPart(sheet.RId);
            struct TClose {
                TOPC_XLSX& Opc;
                ~TClose() { Opc.CloseWorksheet(); }
            } close{FOpc};
            ReadDrawing(sheet, id);
        });
    }
}

void TXLSReadXLSX::ReadDrawingImages(const std::string& sheetId, const std::string& sheetName)
{
    // Named as every warning about the drawing is: its sheet and its part.
    const std::string drawing = "Sheet \"" + sheetName + "\": the drawing \"" + FPart + "\": ";
    // Without a graphics manager of this type there is nowhere to put the images, and they are
    // skipped without a warning.
    auto* graphics = dynamic_cast<TXc12GraphicManager*>(FManager.GetGraphicManager());
    if (!graphics)
        return;
    std::vector<std::string> ids;
    FOpc.GetImageIds(ids);
    for (const std::string& id : ids) {
        Contained(drawing + "the image \"" + id + "\"", FPart, [&] {
            std::string target;
            auto s = FOpc.OpenImage(id, target);
            // What is told of the picture is in its own part.
            if (TOPCItem* image = FOpc.CurrentDrawing() ? FOpc.CurrentDrawing()->FindChildById(id) : nullptr)
                FPart = image->GetFullPath();
            size_t slash = target.rfind('/');
            size_t dot = target.rfind('.');
            // The extension counts only when the last dot lies in the file name.
            // "xl/media/image1.png" gives "png"; for "xl/a.b/image1" the dot comes before the last
            // slash, so the extension is empty.
            std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string()
                                                                                                      : target.substr(dot + 1);
            TXc12GraphicImages& images = graphics->Images();
            // Asked before the image is added, since afterwards the name would be found in either
            // case. A picture shared by several drawings is thus measured, and complained of, only
            // the first time it arrives.
            const bool known = images.FindByPartName(target) != nullptr;
            TXc12GraphicImage* img = images.AddFromPackage(*s, ext, id, sheetId, target);
            if (known)
                return;
            // Measured once when it arrives, so that a picture without a
            // readable size is told at load time.
            if (img->ImageType == xgitUnknown)
                Warn(drawing + "the image \"" + target + "\" is of a type that is not measured");
            else if (!TXc12GraphicImages::MeasureImage(img->Bytes, img->ImageType, img->Width, img->Height)) {
                if (TXLSErrorManager* errors = FManager.Errors())
                    errors->Warning(target, 3008); // "Image error"
                // The image stays in the collection even when its size cannot be read; only the
                // warnings tell of it.
                Warn(drawing + "the image \"" + target + "\" has no readable size (" +
                     (img->Bytes.empty() ? std::string("it is empty") : std::to_string(img->Bytes.size()) + " bytes") + ")");
            }
        });
    }
}

void TXLSReadXLSX::ReadLegacyDrawing(TXc12DataWorksheet& sheet, const std::string& rId)
{
    Contained("Sheet \"" + sheet.Name + "\": the VML drawing \"" + rId + "\"", "vmlDrawing " + rId, [&] {
        auto s = FOpc.OpenVmlDrawing(rId);
        auto dom = std::make_shared<TXpgBoundedDOM>();
        dom->Read(*s);
        // Assigned only after the parse has succeeded, so a damaged drawing does not leave a
        // partial tree in FVml.
        FVml = std::move(dom);
    });
}

void TXLSReadXLSX::ReadPivotTables(TXc12DataWorksheet& sheet)
{
    std::vector<std::string> ids;
    FOpc.GetPivotTableIds(ids);
    for (const std::string& id : ids) {
        std::string text;
        // The number -1 stands for a pivot table that names no cache, either because the attribute
        // is absent or because the document is empty.
        int32_t cacheId = -1;
        bool ok = Contained("Sheet \"" + sheet.Name + "\": the pivot table \"" + id + "\"", "pivotTable " + id, [&] {
            auto s = FOpc.OpenPivotTable(id);
            text = ReadBytes(*s);
            TXpgBoundedDOM dom;
            TXpgMemoryStream view = TXpgMemoryStream::View(text);
            dom.Read(view);
            if (TXpgDOMNode* doc = DocumentElement(dom))
                cacheId = doc->Attributes.GetIntValue("cacheId", -1);
        });
        if (!ok)
            continue;
        // The table is linked to a cache already in the workbook. If none has that number, the
        // table is still kept with its definition, its Cache stays null, and the warning below
        // says so.
        TXLSPivotTable* pt = sheet.PivotTables.AddForCache(FWorkbook.PivotCaches, cacheId);
        pt->Definition = std::move(text);
        if (!pt->Cache)
            Warn("Sheet \"" + sheet.Name + "\": the pivot table \"" + id + "\" names the pivot cache " +
                 std::to_string(cacheId) + ", which the workbook does not have");
    }
}

// ---------------------------------------------------------------------------
// Notes

void TXLSReadXLSX::OnComment(TCT_Comment& c)
{
    // Called by the parser for each note while ReadComments is loading the part, so it relies on
    // FSheet being set. A note whose reference names no cell is dropped alone, and the rest go on.
    int32_t col = 0, row = 0;
    if (!ParseCellRefIgnoreAbs(c.Ref, col, row)) {
        Warn("Sheet \"" + FSheet->Name + "\": the note at \"" + Shown(c.Ref) + "\" names no cell; it is left out");
        return;
    }
    TXc12Comment* n = FSheet->Comments.Add(col, row);
    ReadRichText(c.Text, n->Text, FRuns);
    n->Runs.assign(FRuns.begin(), FRuns.end());
    n->Guid = c.Guid;
    // Only the index is stored for now; ReadComments turns it into an author once the whole part
    // is read.
    n->SetAuthorId(c.AuthorId);
    // The two lists grow together, so entry k of one belongs to entry k of the other. The
    // reference is kept as written in the file, for the warning about an unknown author.
    FNewNotes.push_back(n);
    FNoteRefs.push_back(c.Ref);
}

void TXLSReadXLSX::ReadComments(TXc12DataWorksheet& sheet)
{
    // This is the state OnComment works with; it must be set, and the lists emptied, before the
    // load begins.
    FSheet = &sheet;
    FNewNotes.clear();
    FNoteRefs.clear();
    TXc12Comments& notes = sheet.Comments;
    Contained("Sheet \"" + sheet.Name + "\": the comments", "comments", [&] {
        std::string part;
        auto s = FOpc.OpenComments(sheet.RId, &part);
        // What is told of the notes names their own part.
        if (!part.empty())
            FPart = part;
        if (!s)
            return;
        TXPGDocComments doc;
        SetErrorHandlers(doc.Errors);
        doc.GetComments().CommentList.OnComment = [this](TCT_Comment& c) { OnComment(c); };
        try {
            StartTextLoss();
            doc.LoadFromStream(*s);
            ReportTextLoss(doc.Reader, "Sheet \"" + sheet.Name + "\": the comments");
        } catch (...) {
            // A damaged part gives no notes at all, not the first few.
            notes.Clear();
            FNewNotes.clear();
            FNoteRefs.clear();
            throw;
        }
        TStringXpgList& names = doc.GetComments().Authors.Author;
        std::vector<TXc12Author*> authors;
        // The vector keeps the part's own order, so an author id indexes it directly: with two
        // authors listed, ids 0 and 1 are valid and 2 gives the warning below.
        for (int i = 0; i < names.GetCount(); ++i)
            authors.push_back(notes.GetAuthors()->AddAuthor(DecodeXString(names.GetItems(i))));
        for (size_t k = 0; k < FNewNotes.size(); ++k) {
            TXc12Comment* n = FNewNotes[k];
            int32_t id = n->GetAuthorId();
            if (id >= 0 && size_t(id) < authors.size()) {
                n->SetAuthor(authors[size_t(id)]);
            } else {
                Warn("Sheet \"" + sheet.Name + "\": the note at \"" + Shown(FNoteRefs[k]) + "\" names author " +
                     std::to_string(id) + ", which the part does not list; the note has no author");
                n->SetAuthor(nullptr);
            }
        }
    });
    FNewNotes.clear();
    FNoteRefs.clear();
    // Runs even when the comments are absent or failed: without notes no shape is taken out and
    // the drawing is kept whole. Otherwise the text is written after the note shapes have left, so
    // it holds only the remaining ones. FVml is then released, or the next sheet would inherit
    // this drawing.
    if (FVml) {
        PlaceNoteShapes(sheet);
        if (TXpgDOMNode* root = FVml->Root(); root && root->GetCount() > 0)
            sheet.LegacyDrawing = XpgDocumentToXml(*root);
        FVml.reset();
    }
}

// Each note shape of the VML drawing moves to its note: its fill colour, its
// anchor and the shape itself as text. Shapes without a note stay.
void TXLSReadXLSX::PlaceNoteShapes(TXc12DataWorksheet& sheet)
{
    TXpgDOMNode* doc = DocumentElement(*FVml);
    if (!doc || sheet.Comments.Count() == 0)
        return;
    // The namespace declarations in scope at the drawing's document element
    // go with every shape taken out, so that its text reads alone.
    std::vector<std::pair<std::string, std::string>> nsDecls;
    // The walk starts at the document element and goes outward, and the first declaration of a
    // name is the one kept, so an inner binding hides an outer one of the same prefix.
    for (TXpgDOMNode* n = doc; n; n = n->Parent)
        for (int i = 0; i < n->Attributes.GetCount(); ++i) {
            const TXpgDOMAttribute& a = n->Attributes.GetItems(i);
            if (a.Name == "xmlns" || a.Name.compare(0, 6, "xmlns:") == 0) {
                bool seen = false;
                for (const auto& d : nsDecls)
                    seen = seen || d.first == a.Name;
                if (!seen)
                    nsDecls.emplace_back(a.Name, a.Value);
            }
        }
    // The children are taken out once and the kept ones put back in order, so
    // that taking many shapes costs no shifting.
    std::vector<std::unique_ptr<TXpgDOMNode>> children = doc->TakeChildren();
    for (auto& child : children) {
        TXpgDOMNode& shape = *child;
        shape.Parent = doc; // namespace lookups walk up through the drawing
        TXc12Comment* note = nullptr;
        const TXpgDOMNode* data = nullptr;
        int32_t col = -1, row = -1;
        // A shape belongs to a note only if it is a VML shape with Excel client data that gives a
        // column and a row, both readable and not negative, and if the sheet has a note at that
        // cell. Failing one of these, note stays null and the shape goes back to the drawing.
        if (IsElement(shape, kNsVml, "shape") && (data = ChildElement(shape, kNsExcel, "ClientData"))) {
            const TXpgDOMNode* c = ChildElement(*data, kNsExcel, "Column");
            const TXpgDOMNode* r = ChildElement(*data, kNsExcel, "Row");
            if (c && r && ParseInt(c->Text, col) && ParseInt(r->Text, row) && col >= 0 && row >= 0)
                note = sheet.Comments.Find(col, row);
        }
        if (!note) {
            doc->AdoptChild(std::move(child));
            continue;
        }
        std::string fill = shape.Attributes.GetValue("fillcolor");
        if (!fill.empty())
            note->FillColor = VmlColor(fill);
        // The box used where the anchor gives nothing: column and offset of the left edge, row and
        // offset of the top, then the same for right and bottom. For column 2, row 5 it is 3, 15,
        // 4, 10, 5, 31, 8, 9. In row 0 the top stays at 0 instead of becoming -1.
        const int32_t defaults[8] = {col + 1, 15, row > 0 ? row - 1 : 0, 10, col + 3, 31, row + 3, 9};
        std::string anchor;
        if (const TXpgDOMNode* a = ChildElement(*data, kNsExcel, "Anchor"))
            anchor = a->Text;
        size_t pos = 0;
        for (int k = 0; k < 8; ++k) {
            int32_t v = defaults[k];
            // Reads the comma-separated items one at a time, an unreadable or empty one leaving
            // its default. After the last item pos is set to one past the size, which ends the
            // reading. For the cell above, "4, 20, 6" gives 4, 20, 6, and the remaining five
            // numbers stay 10, 5, 31, 8, 9.
            if (pos <= anchor.size()) {
                size_t comma = anchor.find(',', pos);
                std::string_view item = std::string_view(anchor).substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                int32_t parsed = 0;
                if (ParseInt(item, parsed))
                    v = parsed;
                pos = comma == std::string::npos ? anchor.size() + 1 : comma + 1;
            }
            note->BoxAnchor[k] = v;
        }
        // The shape is stored as text with the collected declarations, so its node is no longer
        // needed and is freed with the children list when the method ends. If two shapes name the
        // same cell, the later one replaces the earlier.
        note->SetShape(XpgNodeToXml(shape, nsDecls));
    }
}
