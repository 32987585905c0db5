/*
 * Turns XML text into booleans, floats, unsigned integers and date-times and back for the typed
 * lists, and splits and joins the string list. Apart from the unsigned integers, the conversions
 * hand straight on to the XML reader's functions. The string list has its own splitting and
 * joining because its items may hold the delimiter, so it quotes such items and undoes the quoting
 * when it reads.
 */
#include "sheet/xlsx/UXpgValueLists.h"

#include "sheet/xlsx/UXpgReadXML.h"

#include <charconv>
#include <stdexcept>

bool TBoolXpgTraits::FromText(const std::string& t) { return XmlStrToBool(t); }
bool TBoolXpgTraits::TryFromText(const std::string& t, bool& v) { return TryXmlStrToBool(t, v); }

double TFloatXpgTraits::FromText(const std::string& t) { return XmlStrToFloat(t); }
bool TFloatXpgTraits::TryFromText(const std::string& t, double& v) { return TryXmlStrToFloat(t, v); }
std::string TFloatXpgTraits::ToText(double v) { return XmlFloatToStr(v); }

uint32_t TLongwordXpgTraits::FromText(const std::string& t)
{
    uint32_t v = 0;
    if (!TryFromText(t, v))
        throw std::runtime_error("\"" + t + "\" is not a valid integer value");
    return v;
}

// Use v only when the result is true: from_chars may already have stored the leading digits of a
// text that it does not read to the end.
bool TLongwordXpgTraits::TryFromText(const std::string& t, uint32_t& v)
{
    int32_t i = 0;
    if (TryParseXmlInt(t, i)) {
        v = uint32_t(i);
        return true;
    }
    // Values above the signed range are still valid unsigned integers.
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be digits that fit: 3000000000 is too large for int32_t but is taken
    // here, while 4294967296 is out of range and refused.
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

double TDateTimeXpgTraits::FromText(const std::string& t) { return XmlStrToDateTime(t); }
bool TDateTimeXpgTraits::TryFromText(const std::string& t, double& v) { return TryXmlStrToDateTime(t, v); }
std::string TDateTimeXpgTraits::ToText(double v) { return XmlDateTimeToStr(v); }
std::string TDateTimeXpgTraits::ToDelimited(double v) { return XmlFloatToStr(v); }

void TStringXpgList::AddAttribute(const std::string& name, const std::string& value)
{
    FItems.push_back(name + "=\"" + value + "\" ");
}

std::string TStringXpgList::GetDelimitedText() const
{
    std::string out;
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i)
            out += FDelimiter;
        const std::string& s = FItems[i];
        // With a comma as delimiter, the item a,b is written as "a,b", and the item a"b as "a""b".
        if (s.find(FDelimiter) != std::string::npos || s.find('"') != std::string::npos) {
            out += '"';
            for (char c : s) {
                if (c == '"')
                    out += '"';
                out += c;
            }
            out += '"';
        } else {
            out += s;
        }
    }
    return out;
}

void TStringXpgList::SetDelimitedText(const std::string& text)
{
    FItems.clear();
    size_t i = 0;
    const size_t n = text.size();
    if (n == 0)
        return;
    for (;;) {
        std::string item;
        if (i < n && text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Text between a closing quote and the next delimiter still belongs to the item:
            // "ab"cd gives abcd.
            while (i < n && text[i] != FDelimiter)
                item += text[i++];
        } else {
            while (i < n && text[i] != FDelimiter)
                item += text[i++];
        }
        FItems.push_back(std::move(item));
        if (i >= n)
            break;
        ++i; // the delimiter
        // A delimiter at the very end stands before one more, empty item. With a comma, a,"b,c",
        // gives three items: a, then b,c and an empty one.
        if (i == n) {
            FItems.emplace_back();
            break;
        }
    }
}

// The last item gets its CR LF too, so an empty list gives an empty string and one item gives one
// full line.
std::string TStringXpgList::GetText() const
{
    std::string out;
    for (const auto& s : FItems) {
        out += s;
        out += "\r\n";
    }
    return out;
}
