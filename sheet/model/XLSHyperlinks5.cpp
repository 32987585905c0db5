/*
 * Sorts each hyperlink address into one of four kinds and rewrites it as an escaped URL. Setting
 * an address leads through AddressChanged to ParseAddress, which tests web, network, file and mail
 * forms first and asks the list's probe only about what remains.
 */
#include "sheet/model/XLSHyperlinks5.h"

#include "core/UStringUtil.h"

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    // Only s is lower-cased, so the prefix must be given in lower case.
    const std::string p(prefix);
    return s.size() >= p.size() && LowerCase(s.substr(0, p.size())) == p;
}

// A drive letter with colon, or the server and share of a network path.
bool HasDrive(const std::string& s)
{
    if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
        return true;
    return s.size() > 2 && (s[0] == '\\' || s[0] == '/') && s[1] == s[0];
}

} // namespace

// Escaping twice gives the same text as once, because a '%' followed by two hex digits is kept: "a
// b" gives "a%20b" and stays so, while "50%" gives "50%25".
std::string EscapeURL(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case ' ': out += "%20"; break;
        case '#': out += "%23"; break;
        case '$': out += "%24"; break;
        case '%':
            // An escape sequence already stays as it is.
            out += (i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) ? "%" : "%25";
            break;
        case '&': out += "%26"; break;
        case '+': out += "%2B"; break;
        case ',': out += "%2C"; break;
        case ';': out += "%3B"; break;
        case '=': out += "%3D"; break;
        case '@': out += "%40"; break;
        case '[': out += "%5B"; break;
        case ']': out += "%5D"; break;
        case '^': out += "%5E"; break;
        case '`': out += "%60"; break;
        case '{': out += "%7B"; break;
        case '}': out += "%7D"; break;
        case '~': out += "%7E"; break;
        case 127: out += "%7F"; break;
        default: out += c; break;
        }
    }
    return out;
}

bool HasScheme(const std::string& text)
{
    // Only letters may precede "://", so a scheme containing a digit or '+' is not recognised.
    const std::string s = LowerCase(text);
    size_t i = 0;
    while (i < s.size() && s[i] >= 'a' && s[i] <= 'z')
        ++i;
    return i < s.size() && s.compare(i, 3, "://") == 0;
}

void TXLSHyperlink::AddressChanged()
{
    TXc12Hyperlink::AddressChanged();
    ParseAddress(Address);
}

void TXLSHyperlink::ParseAddress(const std::string& address)
{
    // AddressChanged passes the Address member itself, so the work is done on a copy and the
    // member is replaced at the end.
    std::string a = address;
    uint8_t kind;
    if (HasScheme(a) || StartsWithNoCase(a, "www.")) {
        kind = 1;
        const size_t q = a.rfind('?');
        if (q == std::string::npos) {
            a = EscapeURL(a);
        } else {
            const std::string base = a.substr(0, q);
            std::string query = a.substr(q + 1), rebuilt;
            // Splits the query at '&' and escapes only what follows the last '=' of a piece, which
            // keeps the separators: "q=a b&r=1" becomes "q=a%20b&r=1". A piece without '=' is
            // escaped whole.
            while (true) {
                const size_t amp = query.find('&');
                const std::string piece = query.substr(0, amp);
                const size_t eq = piece.rfind('=');
                rebuilt += eq == std::string::npos ? EscapeURL(piece) : piece.substr(0, eq) + "=" + EscapeURL(piece.substr(eq + 1));
                if (amp == std::string::npos)
                    break;
                rebuilt += '&';
                query.erase(0, amp + 1);
            }
            a = base + "?" + rebuilt;
        }
    } else if (a.size() >= 2 && a[0] == '\\' && a[1] == '\\') {
        kind = 3;
        // This branch precedes HasDrive, which also accepts two backslashes and would give kind 2.
        a = "file:///" + EscapeURL(a);
    } else if (StartsWithNoCase(a, "file:///") || HasDrive(a)) {
        kind = 2;
        if (!StartsWithNoCase(a, "file:///"))
            a = "file:///" + EscapeURL(a);
    } else if (StartsWithNoCase(a, "mailto:")) {
        kind = 1;
    } else {
        // Both the pointer and the function it points to may be empty, and calling an empty
        // std::function throws.
        if (FProbe && *FProbe && (*FProbe)(a)) {
            kind = 4;
            Location = "#" + a;
        } else {
            a = EscapeURL(a);
            kind = 2;
        }
    }
    Address = std::move(a);
    HyperlinkType = kind;
    HyperlinkEnc = kind;
}

TXLSHyperlink* TXLSHyperlinks::Add()
{
    // The hyperlink keeps the address of Probe, so a probe assigned later also serves existing
    // hyperlinks, and the list must stay in place while they use it.
    FItems.push_back(std::make_unique<TXLSHyperlink>(this, &Probe));
    return static_cast<TXLSHyperlink*>(FItems.back().get());
}
