// The worksheet's plain rows read straight from the part's bytes.
//
// Almost every cell of a large sheet is <c r=".." s=".." t=".."><v>..</v></c>
// inside <row r=".." ...>. Through the element tree each costs a generic
// start tag (attribute list, namespace scope, name hashing) and a dispatch
// per element; here a row is checked whole first and then handed to the same
// row and cell handlers the tree calls, with the same values in the same
// binding objects. Anything this scan does not know as plain (a formula, an
// inline string, an entity, an unknown attribute or element, a comment,
// CDATA, a namespace declaration, a value that does not convert) leaves the
// whole row to the tree, so warnings and results stay those of the tree; so
// does anything not well-formed (an attribute without white space before it,
// a name with a byte no name holds, an attribute twice), which the tree's
// reader then refuses as it refuses it anywhere.
#include "sheet/xlsx/UXLSReadXLSX.h"

#include "sheet/xlsx/gen/UXPGDocXLSX.h"

namespace {

// A row longer than this is left to the tree rather than held whole.
constexpr size_t kMaxDirectRow = size_t(1) << 20;

// Byte classes of the scan, one lookup per byte.
enum : uint8_t { bcSpace = 1, bcNameEnd = 2, bcValueStop = 4, bcTextStop = 8, bcNameStart = 16, bcNameChar = 32 };
struct TByteClasses {
    uint8_t C[256] = {};
    constexpr TByteClasses()
    {
        for (char c : {' ', '\t', '\n', '\r'})
            C[uint8_t(c)] = bcSpace | bcNameEnd;
        for (char c : {'=', '>', '/'})
            C[uint8_t(c)] |= bcNameEnd;
        // Name bytes as the reader takes them.
        for (int c = 'a'; c <= 'z'; ++c)
            C[c] |= bcNameStart | bcNameChar;
        for (int c = 'A'; c <= 'Z'; ++c)
            C[c] |= bcNameStart | bcNameChar;
        for (int c = 0x80; c <= 0xFF; ++c)
            C[c] |= bcNameStart | bcNameChar;
        for (char c : {'_', ':'})
            C[uint8_t(c)] |= bcNameStart | bcNameChar;
        for (int c = '0'; c <= '9'; ++c)
            C[c] |= bcNameChar;
        for (char c : {'-', '.'})
            C[uint8_t(c)] |= bcNameChar;
        // A quote ends a value; a reference or white space the reader would
        // normalise, or a '<', makes it one this scan does not take.
        for (char c : {'"', '\'', '&', '<', '\t', '\n', '\r'})
            C[uint8_t(c)] |= bcValueStop;
        // A value's text ends at markup; a reference or a CR would be decoded.
        for (char c : {'<', '&', '\r'})
            C[uint8_t(c)] |= bcTextStop;
        // A byte of a multi-byte character: the reader checks that it is
        // UTF-8 and says where it is not. A value of a plain cell is ASCII.
        for (int c = 0x80; c <= 0xFF; ++c)
            C[c] |= bcValueStop | bcTextStop;
    }
};
constexpr TByteClasses kBytes;

inline bool Is(char c, uint8_t cls) { return (kBytes.C[uint8_t(c)] & cls) != 0; }
inline bool XmlSpace(char c) { return Is(c, bcSpace); }

inline const char* SkipSpace(const char* q, const char* end)
{
    while (q < end && Is(*q, bcSpace))
        ++q;
    return q;
}

enum class TTag { Ok, Cut, Odd };

// The name at q (behind '<') is exactly `name` (followed by white space, '>' or '/').
inline TTag NameIs(const char* q, const char* end, std::string_view name)
{
    if (size_t(end - q) <= name.size())
        return TTag::Cut;
    if (std::string_view(q, name.size()) != name)
        return TTag::Odd;
    const char c = q[name.size()];
    return XmlSpace(c) || c == '>' || c == '/' ? TTag::Ok : TTag::Odd;
}

// The attributes of a start tag from q (behind its name) to its '>' or
// "/>", each handed to on(name, value), which returns false for one it does
// not take. q moves behind the tag.
template <typename F> TTag ScanAttributes(const char*& q, const char* end, bool& empty, F&& on)
{
    empty = false;
    // The names taken so far: a name twice is the reader's to refuse.
    constexpr int kMaxNames = 16;
    std::string_view names[kMaxNames];
    int count = 0;
    for (;;) {
        const char* ws = q;
        q = SkipSpace(q, end);
        if (q >= end)
            return TTag::Cut;
        if (*q == '>') {
            ++q;
            return TTag::Ok;
        }
        if (*q == '/') {
            if (q + 1 >= end)
                return TTag::Cut;
            if (q[1] != '>')
                return TTag::Odd;
            empty = true;
            q += 2;
            return TTag::Ok;
        }
        if (q == ws || !Is(*q, bcNameStart) || count == kMaxNames)
            return TTag::Odd;
        const char* an = q;
        while (q < end && Is(*q, bcNameChar))
            ++q;
        if (q >= end)
            return TTag::Cut;
        const std::string_view name(an, size_t(q - an));
        for (int i = 0; i < count; ++i)
            if (names[i] == name)
                return TTag::Odd;
        names[count++] = name;
        q = SkipSpace(q, end);
        if (q >= end)
            return TTag::Cut;
        if (*q != '=')
            return TTag::Odd;
        q = SkipSpace(q + 1, end);
        if (q >= end)
            return TTag::Cut;
        if (*q != '"' && *q != '\'')
            return TTag::Odd;
        const char quote = *q++;
        const char* vs = q;
        for (;;) {
            while (q < end && !Is(*q, bcValueStop))
                ++q;
            if (q >= end)
                return TTag::Cut;
            if (*q == quote)
                break;
            if (*q != '"' && *q != '\'')
                return TTag::Odd; // not a value the reader hands on as written
            ++q;                  // the other quote: part of the value
        }
        const std::string_view value(vs, size_t(q - vs));
        ++q;
        if (!on(name, value))
            return TTag::Odd;
    }
}

// An attribute in another namespace than the element's: the tree leaves it
// to extensions. A namespace declaration is not one of them, nor a name whose
// prefix no declaration binds (the reader refuses that one).
inline bool ForeignAttribute(std::string_view name, const TXpgReadXML& reader)
{
    const size_t colon = name.find(':');
    return colon != std::string_view::npos && colon > 0 && name.compare(0, 5, "xmlns") != 0 &&
           reader.PrefixDeclared(name.substr(0, colon));
}

// The cell type as the binding reads it (a name of the list in any letter
// case), the usual one-letter names without walking the list.
inline bool CellType(std::string_view v, uint8_t& t)
{
    if (v.size() == 1) {
        switch (v[0]) {
        case 'b': t = 0; return true;
        case 'n': t = 1; return true;
        case 'd': t = 2; return true;
        case 'e': t = 3; return true;
        case 's': t = 4; return true;
        default: return false;
        }
    }
    return XpgTryEnumNoCase(v, kSml_ST_CellType, 7, t);
}

// Exactly "</name>" at q.
inline TTag EndTagIs(const char* q, const char* end, std::string_view name)
{
    const size_t n = name.size() + 3;
    if (size_t(end - q) < n)
        return TTag::Cut;
    if (q[0] != '<' || q[1] != '/' || std::string_view(q + 2, name.size()) != name || q[n - 1] != '>')
        return TTag::Odd;
    return TTag::Ok;
}

// The row element's attributes, converted as the binding converts them.
struct TRowAttributes {
    std::string_view R, Spans;
    int32_t S = 0;
    int32_t OutlineLevel = 0;
    double Ht = 0.0;
    bool CustomFormat = false, Hidden = false, CustomHeight = false, Collapsed = false, ThickTop = false,
         ThickBot = false, Ph = false;

    bool Take(std::string_view n, std::string_view v, const TXpgReadXML& reader)
    {
        if (n == "r")
            R = v;
        else if (n == "spans")
            Spans = v;
        else if (n == "s")
            return XpgTryInt(v, S);
        else if (n == "ht")
            Ht = XpgToDouble(v);
        else if (n == "customFormat")
            CustomFormat = XpgToBool(v);
        else if (n == "hidden")
            Hidden = XpgToBool(v);
        else if (n == "customHeight")
            CustomHeight = XpgToBool(v);
        else if (n == "outlineLevel")
            return XpgTryInt(v, OutlineLevel);
        else if (n == "collapsed")
            Collapsed = XpgToBool(v);
        else if (n == "thickTop")
            ThickTop = XpgToBool(v);
        else if (n == "thickBot")
            ThickBot = XpgToBool(v);
        else if (n == "ph")
            Ph = XpgToBool(v);
        else
            return ForeignAttribute(n, reader);
        return true;
    }

    void To(TCT_Row& row) const
    {
        row.R.assign(R);
        row.Spans.assign(Spans);
        row.S = S;
        row.CustomFormat = CustomFormat;
        row.Ht = Ht;
        row.Hidden = Hidden;
        row.CustomHeight = CustomHeight;
        row.OutlineLevel = OutlineLevel;
        row.Collapsed = Collapsed;
        row.ThickTop = ThickTop;
        row.ThickBot = ThickBot;
        row.Ph = Ph;
    }
};

} // namespace

size_t TXLSReadXLSX::ScanRows(const TXpgReadXML& reader, const char* p, const char* end, bool& more)
{
    const char* const start = p;
    const char* done = p; // behind the last row handed on
    more = false;
    for (;;) {
        const char* rowStart = SkipSpace(done, end);
        const char* q = rowStart;
        // The outcome of the row: Cut when its end lies past the bytes read.
        TTag state = TTag::Ok;
        auto cutOrOdd = [&](TTag t) {
            state = t;
            return t != TTag::Ok;
        };
        if (q >= end || *q != '<')
            break;
        if (cutOrOdd(NameIs(q + 1, end, "row")))
            goto stop;
        {
            q += 4;
            TRowAttributes ra;
            bool rowEmpty = false;
            if (cutOrOdd(ScanAttributes(q, end, rowEmpty, [&](std::string_view n, std::string_view v) {
                    return ra.Take(n, v, reader);
                })))
                goto stop;
            FDirectCells.clear();
            while (!rowEmpty) {
                q = SkipSpace(q, end);
                if (q >= end) {
                    state = TTag::Cut;
                    goto stop;
                }
                if (q[0] != '<') {
                    state = TTag::Odd;
                    goto stop;
                }
                if (q + 1 < end && q[1] == '/') {
                    if (cutOrOdd(EndTagIs(q, end, "row")))
                        goto stop;
                    q += 6;
                    break;
                }
                if (cutOrOdd(NameIs(q + 1, end, "c")))
                    goto stop;
                q += 2;
                TDirectCell cell;
                bool cellEmpty = false;
                if (cutOrOdd(ScanAttributes(q, end, cellEmpty, [&](std::string_view n, std::string_view v) {
                        if (n == "r") {
                            cell.R = v;
                            return true;
                        }
                        if (n == "s")
                            return XpgTryInt(v, cell.S);
                        if (n == "t")
                            return CellType(v, cell.T);
                        return ForeignAttribute(n, reader);
                    })))
                    goto stop;
                if (!cellEmpty) {
                    // The value, if any, then the cell's end.
                    bool seenValue = false;
                    for (;;) {
                        q = SkipSpace(q, end);
                        if (q + 1 >= end) {
                            state = TTag::Cut;
                            goto stop;
                        }
                        if (q[0] != '<') {
                            state = TTag::Odd;
                            goto stop;
                        }
                        if (q[1] == '/') {
                            if (cutOrOdd(EndTagIs(q, end, "c")))
                                goto stop;
                            q += 4;
                            break;
                        }
                        if (seenValue || end - q < 3) {
                            state = seenValue ? TTag::Odd : TTag::Cut;
                            goto stop;
                        }
                        if (q[1] != 'v' || q[2] != '>') {
                            state = TTag::Odd;
                            goto stop;
                        }
                        q += 3;
                        const char* vs = q;
                        while (q < end && !Is(*q, bcTextStop))
                            ++q;
                        if (q >= end) {
                            state = TTag::Cut;
                            goto stop;
                        }
                        if (*q != '<') {
                            state = TTag::Odd; // a reference or a CR the reader would decode
                            goto stop;
                        }
                        cell.V = std::string_view(vs, size_t(q - vs));
                        if (cutOrOdd(EndTagIs(q, end, "v")))
                            goto stop;
                        q += 4;
                        seenValue = true;
                    }
                }
                FDirectCells.push_back(cell);
            }
            // The whole row is plain: handed on as the tree hands it.
            TCT_Row& row = *FRowObj;
            row.Clear();
            row.Assigneds = xaRead;
            ra.To(row);
            TCT_Cell& c = row.C;
            for (const TDirectCell& d : FDirectCells) {
                c.Assigneds = xaRead;
                c.R.assign(d.R);
                c.S = d.S;
                c.T = d.T;
                c.V.assign(d.V);
                if (row.OnCell)
                    row.OnCell(c);
                // Cleared as the tree clears it after each cell. Its formula
                // and inline text were never set here and stay clear, unless
                // an inline-string cell's handler took the text out.
                if (d.T == 6) {
                    c.Clear();
                } else {
                    c.R.clear();
                    c.S = 0;
                    c.T = 1;
                    c.V.clear();
                }
                c.Assigneds = 0;
            }
            if (FSheetDataObj->OnRow)
                FSheetDataObj->OnRow(row);
            row.Assigneds = 0;
            ++DirectRowsRead;
            done = q;
            continue;
        }
    stop:
        // A row cut at the end of the bytes read is offered again with more
        // when it is the first one; one that grew too long goes to the tree.
        if (state == TTag::Cut && done == start && size_t(end - rowStart) < kMaxDirectRow)
            more = true;
        break;
    }
    return size_t(done - start);
}
