// Typed value lists: XML content that holds several values of one type
// (vectors in document properties, the attributes of a root element).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Lets a caller fill and read a list as text without knowing its item type. The delimiter is
// applied when text is split, so changing it leaves the items already held as they are.
class TBaseXpgList {
public:
    using TErrorEvent = std::function<void(TBaseXpgList&)>;
    virtual ~TBaseXpgList() = default;
    virtual std::string GetItemAsText(int i) const = 0;
    virtual void SetItemAsText(int i, const std::string& text) = 0;
    virtual void SetDelimiter(char c) { FDelimiter = c; }
    virtual std::string GetDelimitedText() const = 0;
    virtual void SetDelimitedText(const std::string& text) = 0;
    virtual int GetCount() const = 0;
    virtual void Clear() = 0;
    char Delimiter() const { return FDelimiter; }
    // Called by a typed list's SetDelimitedText once for each piece that does not convert. When it
    // is not set, such pieces are dropped silently. The string list takes any text and does not
    // call it.
    TErrorEvent OnError;

protected:
    char FDelimiter = ' ';
};

// A list of fixed-size values with its conversions (see the four aliases below).
template <typename T, typename Traits> class TItemXpgList : public TBaseXpgList {
public:
    // The conversion comes before the push, so a text that makes FromText raise leaves the list as
    // it was.
    void AddText(const std::string& text) { FItems.push_back(Traits::FromText(text)); }
    void Add(T value) { FItems.push_back(value); }
    // Returns a copy, because for bool the vector packs its items and has no bool to refer to. A
    // negative index becomes a huge size_t, so at() raises std::out_of_range for it as for one
    // past the end.
    T GetItems(int i) const { return FItems.at(size_t(i)); }
    std::string GetItemAsText(int i) const override { return Traits::ToText(FItems.at(size_t(i))); }
    void SetItemAsText(int i, const std::string& text) override { FItems.at(size_t(i)) = Traits::FromText(text); }
    std::string GetDelimitedText() const override
    {
        std::string out;
        for (size_t i = 0; i < FItems.size(); ++i) {
            if (i)
                out += ' ';
            out += Traits::ToDelimited(FItems[i]);
        }
        return out;
    }
    // Replaces the items. Bad pieces do not stop the split, so the list can end up shorter than
    // the number of pieces: for unsigned integers, "1 x 2" stores 1, calls OnError for x and then
    // stores 2.
    void SetDelimitedText(const std::string& text) override
    {
        FItems.clear();
        if (text.empty())
            return;
        size_t start = 0;
        for (;;) {
            // Two delimiters in a row make an empty piece, which goes through the conversion like
            // any other.
            size_t p = text.find(FDelimiter, start);
            std::string piece = text.substr(start, p == std::string::npos ? std::string::npos : p - start);
            T v{};
            if (Traits::TryFromText(piece, v))
                FItems.push_back(v);
            else if (OnError)
                OnError(*this);
            if (p == std::string::npos)
                break;
            start = p + 1;
        }
    }
    int GetCount() const override { return int(FItems.size()); }
    void Clear() override { FItems.clear(); }

private:
    std::vector<T> FItems;
};

// The two output forms differ in case: a single item reads "true", the same item in a delimited
// list "True".
struct TBoolXpgTraits {
    static bool FromText(const std::string& t);
    static bool TryFromText(const std::string& t, bool& v);
    static std::string ToText(bool v) { return v ? "true" : "false"; }
    static std::string ToDelimited(bool v) { return v ? "True" : "False"; }
};
struct TFloatXpgTraits {
    static double FromText(const std::string& t);
    static bool TryFromText(const std::string& t, double& v);
    static std::string ToText(double v);
    static std::string ToDelimited(double v) { return ToText(v); }
};
struct TLongwordXpgTraits {
    static uint32_t FromText(const std::string& t);
    static bool TryFromText(const std::string& t, uint32_t& v);
    static std::string ToText(uint32_t v) { return std::to_string(v); }
    static std::string ToDelimited(uint32_t v) { return std::to_string(v); }
};
// Dates are held as doubles. ToText writes one through XmlDateTimeToStr, whereas ToDelimited
// writes the bare number through XmlFloatToStr.
struct TDateTimeXpgTraits {
    static double FromText(const std::string& t);
    static bool TryFromText(const std::string& t, double& v);
    static std::string ToText(double v);
    static std::string ToDelimited(double v);
};

using TBooleanXpgList = TItemXpgList<bool, TBoolXpgTraits>;
using TExtendedXpgList = TItemXpgList<double, TFloatXpgTraits>;
using TLongwordXpgList = TItemXpgList<uint32_t, TLongwordXpgTraits>;
using TTDateTimeXpgList = TItemXpgList<double, TDateTimeXpgTraits>;

// Holds texts unchanged, so setting an item can fail only on its index. It overrides both
// delimited-text methods because its items, unlike numbers, may contain the delimiter.
class TStringXpgList : public TBaseXpgList {
public:
    void Add(const std::string& s) { FItems.push_back(s); }
    // name="value" followed by one space (the form a root element writes).
    void AddAttribute(const std::string& name, const std::string& value);
    const std::string& GetItems(int i) const { return FItems.at(size_t(i)); }
    std::string GetItemAsText(int i) const override { return FItems.at(size_t(i)); }
    void SetItemAsText(int i, const std::string& text) override { FItems.at(size_t(i)) = text; }
    // Items joined by the delimiter; an item holding the delimiter or a double
    // quote is quoted with doubled inner quotes.
    std::string GetDelimitedText() const override;
    void SetDelimitedText(const std::string& text) override;
    int GetCount() const override { return int(FItems.size()); }
    void Clear() override { FItems.clear(); }
    // Items joined by CR LF.
    std::string GetText() const;

private:
    std::vector<std::string> FItems;
};
