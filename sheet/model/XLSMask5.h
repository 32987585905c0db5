// The number-format engine: turns a numeric cell value and the cell's
// number-format code into the text the sheet shows, and reports the colour
// the format names for that value.
//
// A code is parsed once into up to four sections (positive, negative, zero,
// text), each a flat list of items; formatting walks the chosen section's
// items. Separators, month and day names come from the locale layer
// (core/ULocale.h) at formatting time, so one parsed mask serves any locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Item kinds of a parsed section. 0-33 are the engine's classic kinds; the
// ones after them carry what those cannot express (exponent marks, fraction
// bars, fixed denominators, sub-second digits).
enum TMaskKind : uint8_t {
    mkGeneral = 0,     // value as general text ("General"; "@" in a text section)
    mkChar = 1,        // literal character (Text holds its UTF-8 bytes)
    mkText = 2,        // literal text (quoted text, currency text, escaped character)
    mkDigitHash = 3,   // "#"
    mkDigitSpace = 4,  // "?"
    mkDigitZero = 5,   // "0"
    mkYear2 = 6,
    mkYear4 = 7,
    mkMonth = 8,
    mkMonth2 = 9,
    mkMonthShort = 10,
    mkMonthLong = 11,
    mkMonthLetter = 12,
    mkDay = 13,
    mkDay2 = 14,
    mkDayShort = 15,
    mkDayLong = 16,
    mkHour = 17,
    mkHour2 = 18,
    mkHour12 = 19,
    mkHour12_2 = 20,
    mkElapsedHours = 21,   // N = minimum digits
    mkMinute = 22,
    mkMinute2 = 23,
    mkElapsedMinutes = 24, // N = minimum digits
    mkSecond = 25,
    mkSecond2 = 26,
    mkElapsedSeconds = 27, // N = minimum digits
    mkAmPmUpper = 28,      // "AM/PM"
    mkAmPmLower = 29,      // "am/pm"
    mkAP = 30,             // "a/p"; Char 'A' writes "A"/"P", 'a' writes "a"/"p"
    mkDecimalPoint = 31,   // in a date section: N = sub-second digits that follow (0-3)
    mkPercent = 32,
    mkNumberStart = 33,    // where integer digits beyond the placeholders go
    mkExponent = 34,       // "E+"/"E-": Text is "E" or "e", Char is '+' or '-'
    mkFractionBar = 35,    // the "/" of a fraction
    mkDenominator = 36,    // fixed denominator digits; N = the denominator
};

struct TMaskData {
    TMaskKind Kind = mkChar;
    char32_t Char = 0;
    int N = 0;
    std::string Text;
};

class TMaskDataList {
public:
    TMaskData& Add(TMaskKind kind);
    TMaskData& Insert(size_t index, TMaskKind kind);
    const TMaskData& GetItems(size_t index) const { return Items[index]; }
    TMaskData& GetItems(size_t index) { return Items[index]; }
    size_t Count() const { return Items.size(); }
    bool Empty() const { return Items.empty(); }
    const TMaskData& Last() const { return Items.back(); }
    TMaskData& Last() { return Items.back(); }

    std::vector<TMaskData> Items;
};

// Section flags.
enum : uint32_t {
    msfText = 0x01,
    msfThousands = 0x02,
    msfDecimalPoint = 0x04,
    msfPercent = 0x08,
    msfExponent = 0x10,
    msfDateTime = 0x20,
    msfZeroSection = 0x40,
    msfFraction = 0x80,
    msfGeneral = 0x100,
    msfElapsed = 0x200,
    msfSystemTime = 0x400, // "[$-F400]": the section shows the locale's long time, whatever else it holds
    msfSystemDate = 0x800, // "[$-F800]": ... the locale's long date
};

enum TMaskCondOp : uint8_t { mcNone, mcLT, mcLE, mcGT, mcGE, mcEQ, mcNE };

struct TMaskSection {
    std::unique_ptr<TMaskDataList> Items; // nil for an empty section
    uint32_t Color = 0;                    // 0x00BBGGRR
    uint32_t Flags = 0;
    int DecimalIndex = -1;                 // item index of the decimal point, -1 for none
    int Decimals = 0;                      // placeholders after the decimal point
    int TrailingCommas = 0;                // 0-4; each divides by 1000
    int Percents = 0;                      // each multiplies by 100
    TMaskCondOp CondOp = mcNone;
    double CondValue = 0;
    int SubSecondDigits = 0;               // date sections: 0-3
    int IntPlaceholders = 0;               // number sections: placeholders before the point
    int FracPlaceholders = 0;              // ... between the point and the exponent
    int ExpPlaceholders = 0;               // ... after the exponent mark

    bool Given() const { return Items != nullptr; }
    bool IsText() const { return (Flags & msfText) != 0; }
    bool Matches(double x) const;
};

// The built-in number formats shown the way of the user's locale rather than
// by a code of their own: 2 for its date (id 14), 3 its time (20), 4 its date
// and time (22); 0 for every other id.
inline uint8_t LocaleFormatKind(int32_t id) { return id == 14 ? 2 : id == 20 ? 3 : id == 22 ? 4 : 0; }

class TExcelMask {
public:
    TExcelMask() = default;
    explicit TExcelMask(std::string_view code) { SetMask(code); }
    TExcelMask(const TExcelMask&) = delete;
    TExcelMask& operator=(const TExcelMask&) = delete;

    // Parses the code into its sections, replacing any earlier parse. Never
    // fails: malformed parts end their section or become literals.
    void SetMask(std::string_view code);
    const std::string& GetMask() const { return FMask; }

    // Formats the value; afterwards GetColor() is the colour of the section
    // used. Serials become calendar dates in the 1900 system unless Date1904.
    void Format(double value, std::string& text);
    std::string Format(double value);

    // The same without touching the mask: usable on a shared cached mask.
    void FormatTo(double value, std::string& text, bool date1904, uint32_t* color = nullptr) const;

    uint32_t GetColor() const { return FColor; }
    bool GetDate1904() const { return FDate1904; }
    void SetDate1904(bool value) { FDate1904 = value; }
    const TMaskSection& GetSection(int index) const { return FSections[index]; }
    // True when the code formats every number as GeneralNumberText does
    // ("General" alone, any case): callers may skip the engine.
    bool IsPlainGeneral() const;
    // What the code shows the value as: 0 a number (or text), 1 a date (a
    // year, month or day part, with or without a time), 2 a duration (elapsed
    // hours, minutes or seconds), 3 a time of day alone.
    uint8_t DateKindOf(double value) const;
    // The instant a date or time section shows the value at, in milliseconds
    // from the value's 0: the value rounded as the section rounds it for its
    // text, to the second, or to the tenth, hundredth or thousandth of one
    // where the section shows that fraction (12:00:00.5 shows 12:00:01 under
    // hh:mm:ss, 12:00:00.500 under hh:mm:ss.000). -1 where the value's
    // section is no date or time one, or the value is negative.
    long long ShownMilliseconds(double value) const;

private:
    void ClearSections();
    TMaskData& AddItem(int section, TMaskKind kind);
    void ParseSection(int section, std::string_view text);
    int ChooseSection(double x) const; // -1: the general text
    void FormatDateTime(const TMaskSection& s, double x, std::string& text, bool date1904) const;
    void FormatNumber(const TMaskSection& s, double x, bool zero, std::string& text) const;
    void FormatFraction(const TMaskSection& s, double x, std::string& text) const;
    void FormatGeneralSection(const TMaskSection& s, double x, std::string& text) const;
    static void FormatSystem(bool time, double x, std::string& text, bool date1904);
    static double SystemSecond(double x);

    std::string FMask;
    TMaskSection FSections[4];
    uint32_t FColor = 0;
    bool FDate1904 = false;
};

// The general number text: at most 15 significant digits, the locale decimal
// separator, and "1.5E+20" / "1E-07" exponent form from 1E15 up and below 1E-5.
void GeneralNumberText(double value, std::string& text);
std::string GeneralNumberText(double value);

// A locale date/time pattern (M, d, yyyy, h, H, mm, ss, tt) as a number-format code.
std::string LocalePatternToFormatCode(const std::string& pattern);

// Parsed masks by format code, so a sheet parses each distinct code once.
// The cache is bounded: a file with absurdly many distinct codes empties it
// rather than growing without limit. A returned reference therefore stays
// valid only until the next Get of a code not yet cached.
class TExcelMaskCache {
public:
    explicit TExcelMaskCache(size_t limit = 4096) : FLimit(limit) {}
    const TExcelMask& Get(std::string_view code);
    size_t Count() const { return FMasks.size(); }
    void Clear();

private:
    struct THash {
        using is_transparent = void;
        // Eight bytes per step, inline: codes such as "$#,##0.00_);[Red]($#,##0.00)"
        // are hashed for every formatted value, and a byte-at-a-time hash
        // would cost a multiply per character.
        size_t operator()(std::string_view s) const
        {
            const char* p = s.data();
            size_t n = s.size();
            uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
            uint64_t w;
            for (; n >= 8; p += 8, n -= 8) {
                std::memcpy(&w, p, 8);
                h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
                h ^= h >> 29;
            }
            // The tail by whole loads (a byte-wise copy would stall the load
            // that follows it): the last eight bytes of a long code, else two
            // overlapping four-byte loads, else three single bytes.
            if (s.size() >= 8) {
                std::memcpy(&w, s.data() + s.size() - 8, 8);
            } else if (n >= 4) {
                uint32_t a, b;
                std::memcpy(&a, p, 4);
                std::memcpy(&b, p + n - 4, 4);
                w = a | (static_cast<uint64_t>(b) << 32);
            } else {
                w = n ? static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
                            static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16
                      : 0;
            }
            h = (h ^ w) * 0x94D049BB133111EBull;
            return static_cast<size_t>(h ^ (h >> 32));
        }
    };
    // A direct-mapped front for the map: most lookups end here, without the
    // map's bucket division and node walk. Keys point into the map's nodes.
    struct TSlot {
        size_t Hash = 0;
        const std::string* Key = nullptr;
        const TExcelMask* Mask = nullptr;
    };
    static constexpr size_t kSlots = 64;
    TSlot FSlots[kSlots];
    std::unordered_map<std::string, std::unique_ptr<TExcelMask>, THash, std::equal_to<>> FMasks;
    size_t FLimit;
};
