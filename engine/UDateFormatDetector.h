// Names the date mask of a date text: an ordered table of 88 mask patterns,
// first match wins. The patterns are compiled once per process (JIT where the
// PCRE2 build has it); each detector keeps its own match data, so matching
// allocates nothing per value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

// One compiled regular expression (PCRE2 syntax, UTF-8 subjects; invalid
// UTF-8 simply does not match). Move-only.
class TRegex {
public:
    // Raises with the PCRE2 message and offset when the pattern does not compile.
    explicit TRegex(const std::string& pattern);
    ~TRegex();
    TRegex(TRegex&& other) noexcept;
    TRegex& operator=(TRegex&& other) noexcept;
    TRegex(const TRegex&) = delete;
    TRegex& operator=(const TRegex&) = delete;

    uint32_t CaptureCount() const;
    // The number of a named group, or -1.
    int GroupNumber(const char* name) const;
    const std::string& Pattern() const { return FPattern; }
    pcre2_real_code_8* Code() const { return FCode; }

private:
    pcre2_real_code_8* FCode = nullptr;
    std::string FPattern;
};

// Reusable match result for TRegex. Offsets are byte offsets into the subject.
class TRegexMatch {
public:
    explicit TRegexMatch(uint32_t groups = 32);
    ~TRegexMatch();
    TRegexMatch(const TRegexMatch&) = delete;
    TRegexMatch& operator=(const TRegexMatch&) = delete;

    // True when the regex matches the subject (searching, not anchored unless the pattern is).
    bool Match(const TRegex& regex, std::string_view subject);
    // Number of groups set by the last match, group 0 (the whole match) included.
    int Count() const { return FCount; }
    // False for a group that took no part in the match.
    bool Group(int n, size_t& start, size_t& length) const;
    std::string_view GroupText(int n) const;

private:
    pcre2_real_match_data_8* FData = nullptr;
    std::string_view FSubject;
    int FCount = 0;
};

// What a capture group of a mask pattern carries.
enum class TDateGroupRole : uint8_t {
    None,
    Year4,
    Year2,         // two-digit year of the 2000s
    Century,       // "19" or "20" of yyyymmdd
    YearInCentury, // the two digits after it
    Month,
    MonthName,
    Day,
    Hour,
    Minute,
    Second,
    Fraction, // Digits gives the width
    AmPm,
    ZoneHour,
    ZoneMinute,
    ZoneName // GMT, UTC
};

struct TDateGroup {
    TDateGroupRole Role = TDateGroupRole::None;
    uint8_t Digits = 0;
};

// One row of the detection table.
struct TDateMaskRow {
    std::string Mask;               // table form ("yyyy-mm-dd")
    TRegex Pattern;                 // detection pattern, "^...$"
    std::vector<TDateGroup> Groups; // one per capture group of Pattern
    // For masks with a zone offset: the same pattern with the zone in the
    // group "zone", so that the zone is removed only where the mask has it.
    std::unique_ptr<TRegex> ZonePattern;
    int ZoneGroup = -1;
};

// Trimmed, upper-cased (ASCII), and unquoted once from double then single
// quotes: the form in which date texts are matched against the table.
std::string NormalizeDateText(std::string_view value);

class TDateFormatDetector {
public:
    TDateFormatDetector();
    ~TDateFormatDetector();

    // Longest text that is tried at all (blanks and quotes included).
    static constexpr size_t kMaxDateText = 256;
    // The mask of the first row matching the normalised value, or "Cannot Detect".
    std::string DetectDateFormat(std::string_view value);
    // True when the normalised value matches the pattern of table row `row`.
    bool Fits(size_t row, std::string_view value);
    // The row's index for a table mask (ignoring case), or -1.
    static int FindRow(std::string_view mask);
    // The process-wide table in its fixed order (88 rows).
    static const std::vector<TDateMaskRow>& Rows();

    TRegexMatch& MatchData() { return FMatch; }

private:
    TRegexMatch FMatch;
};
