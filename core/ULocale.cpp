/*
 * Supplies the number, date and time settings that formatting and parsing share. FromProcessLocale
 * starts from the English profile and lays the C library's locale data over it, with strftime
 * formats translated into patterns. FormatSettings builds that profile on first use and then hands
 * out the current one through an atomic pointer, which SetFormatSettings can redirect. Replaced
 * profiles stay in a list, so a reference taken earlier remains valid but keeps showing the old
 * values.
 */
#include "core/ULocale.h"

#include <langinfo.h>
#include <locale.h>

#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const std::array<std::string, 12> kEnLongMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};
const std::array<std::string, 12> kEnShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<std::string, 7> kEnLongDays = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const std::array<std::string, 7> kEnShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Checks the byte shape only: a lead byte followed by the right number of 10xxxxxx bytes. A
// sequence cut off by the end of the text fails on the terminating zero, so the scan does not run
// past it. Overlong forms are not told apart.
bool IsValidUtf8(const char* s)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0)
            return false;
        ++p;
        for (int i = 0; i < extra; ++i, ++p)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

// Turns a strftime date or time format into the Windows-style pattern the parsers use.
// Returns an empty text for conversions we cannot express, so the caller keeps its default.
std::string StrftimeToPattern(const std::string& fmt)
{
    std::string out;
    // Literals are copied and conversions replaced one by one: "%d.%m.%Y" becomes "dd.MM.yyyy".
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%') {
            if (std::strchr("dMyhHmstgfFzK'\"", c))
                return {}; // a literal letter would read as a token
            out += c;
            continue;
        }
        if (++i >= fmt.size())
            return {};
        char k = fmt[i];
        if (k == 'E' || k == 'O' || k == '-' || k == '_' || k == '0') { // modifiers and glibc padding flags
            if (++i >= fmt.size())
                return {};
            k = fmt[i];
            if (fmt[i - 1] == '-' || fmt[i - 1] == '_') {
                // Unpadded forms.
                switch (k) {
                // Here continue goes on with the next character of the format and skips the switch
                // below. Letters without an unpadded form fall through to it, so "%-d" gives "d"
                // but "%-M" still gives "mm".
                case 'd': case 'e': out += "d"; continue;
                case 'm': out += "M"; continue;
                case 'H': case 'k': out += "H"; continue;
                case 'I': case 'l': out += "h"; continue;
                default: break;
                }
            }
        }
        switch (k) {
        case 'd': out += "dd"; break;
        case 'e': out += "d"; break;
        case 'm': out += "MM"; break;
        case 'Y': out += "yyyy"; break;
        case 'y': out += "yy"; break;
        case 'b': case 'h': out += "MMM"; break;
        case 'B': out += "MMMM"; break;
        case 'a': out += "ddd"; break;
        case 'A': out += "dddd"; break;
        case 'H': out += "HH"; break;
        case 'k': out += "H"; break;
        case 'I': out += "hh"; break;
        case 'l': out += "h"; break;
        case 'M': out += "mm"; break;
        case 'S': out += "ss"; break;
        case 'p': case 'P': out += "tt"; break;
        // Composite conversions are written out in full, so "%T" yields the same pattern as
        // "%H:%M:%S".
        case 'D': out += "MM/dd/yy"; break;
        case 'F': out += "yyyy-MM-dd"; break;
        case 'T': out += "HH:mm:ss"; break;
        case 'R': out += "HH:mm"; break;
        case 'r': out += "hh:mm:ss tt"; break;
        case '%': out += '%'; break;
        case 'Z': case 'z': break; // time zones do not appear in the patterns
        // One unknown conversion voids the whole pattern; a partly translated one would read dates
        // or times wrongly.
        default: return {};
        }
    }
    // Drop whitespace left behind by a removed zone.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The first separator character of a pattern (between two tokens), or empty.
std::string SeparatorOf(const std::string& pattern, const char* tokens)
{
    // Spaces are passed over as well as tokens, so "d. M. yyyy" gives "." and "HH:mm:ss tt" gives
    // ":". A pattern of tokens and spaces alone gives an empty text, and the caller keeps its
    // default.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (std::strchr(tokens, pattern[i]))
            continue;
        if (pattern[i] == ' ')
            continue;
        return std::string(1, pattern[i]);
    }
    return {};
}

std::string ShortTimeFromLong(const std::string& longTime)
{
    // Remove the seconds token and its leading separator.
    std::string out = longTime;
    size_t pos = out.find("ss");
    if (pos == std::string::npos)
        return out;
    // Walks back from "ss" to just after the nearest 'm', then erases from there through the
    // seconds. In "HH:mm:ss" the seconds start at 6 and the cut at 5, leaving "HH:mm"; "hh:mm:ss
    // tt" becomes "hh:mm tt". A pattern without seconds was returned unchanged above.
    size_t start = pos;
    while (start > 0 && out[start - 1] != 'm')
        --start;
    out.erase(start, pos + 2 - start);
    return out;
}

// Readers on hot paths take the current settings without a lock; a replaced profile is
// kept alive so references handed out earlier stay valid.
// "de_DE.UTF-8" -> "German (Germany)", the way the system names its locales; the raw
// name for pairs we do not know.
std::string DisplayLanguageName(const std::string& localeName)
{
    static const std::pair<const char*, const char*> languages[] = {
        {"en", "English"}, {"de", "German"}, {"fr", "French"}, {"es", "Spanish"}, {"it", "Italian"},
        {"nl", "Dutch"}, {"pt", "Portuguese"}, {"pl", "Polish"}, {"ja", "Japanese"}, {"zh", "Chinese"},
        {"sv", "Swedish"}, {"da", "Danish"}, {"fi", "Finnish"}, {"nb", "Norwegian Bokmal"}, {"cs", "Czech"},
        {"ru", "Russian"}, {"ko", "Korean"}, {"tr", "Turkish"}, {"hu", "Hungarian"}, {"el", "Greek"}};
    static const std::pair<const char*, const char*> territories[] = {
        {"US", "United States"}, {"GB", "United Kingdom"}, {"DE", "Germany"}, {"AT", "Austria"},
        {"CH", "Switzerland"}, {"FR", "France"}, {"CA", "Canada"}, {"ES", "Spain"}, {"IT", "Italy"},
        {"NL", "Netherlands"}, {"BE", "Belgium"}, {"PT", "Portugal"}, {"BR", "Brazil"}, {"PL", "Poland"},
        {"JP", "Japan"}, {"CN", "China"}, {"SE", "Sweden"}, {"DK", "Denmark"}, {"FI", "Finland"},
        {"NO", "Norway"}, {"CZ", "Czech Republic"}, {"RU", "Russia"}, {"AU", "Australia"}, {"IE", "Ireland"},
        {"MX", "Mexico"}, {"KR", "Korea"}, {"TR", "Turkey"}, {"HU", "Hungary"}, {"GR", "Greece"}, {"IN", "India"}};
    std::string base = localeName.substr(0, localeName.find_first_of(".@"));
    std::string lang = base.substr(0, base.find('_'));
    std::string terr = base.find('_') == std::string::npos ? std::string() : base.substr(base.find('_') + 1);
    const char* langName = nullptr;
    for (const auto& [code, name] : languages)
        if (lang == code)
            langName = name;
    if (!langName)
        return localeName;
    for (const auto& [code, name] : territories)
        if (terr == code)
            return std::string(langName) + " (" + name + ")";
    // The language is known but its territory is missing or not in the table: "en_ZA" shows as
    // "English".
    return langName;
}

// Settings points at the profile in force, which All owns. All is touched only under Lock, while
// Settings may be read without it. Each profile has its own heap block, so its address holds when
// the vector grows.
struct TCurrent {
    std::mutex Lock;
    std::atomic<const TFormatSettings*> Settings{nullptr};
    std::vector<std::unique_ptr<TFormatSettings>> All;
};

TCurrent& Current()
{
    // Never destroyed, so references to the settings still work during process exit.
    static TCurrent* current = new TCurrent();
    return *current;
}

} // namespace

TFormatSettings TFormatSettings::EnUS()
{
    // Only the names are filled in; separators, patterns and the rest keep the defaults of
    // TFormatSettings itself.
    TFormatSettings s;
    s.LongMonthNames = kEnLongMonths;
    s.ShortMonthNames = kEnShortMonths;
    s.LongDayNames = kEnLongDays;
    s.ShortDayNames = kEnShortDays;
    return s;
}

TFormatSettings TFormatSettings::DeDE()
{
    TFormatSettings s;
    s.DecimalSeparator = ",";
    s.ThousandSeparator = ".";
    s.DateSeparator = ".";
    s.TimeSeparator = ":";
    // The comma is the decimal mark here, so lists need another separator: "1,5;2,5" stays
    // readable as two numbers.
    s.ListSeparator = ";";
    s.ShortDatePattern = "dd.MM.yyyy";
    s.LongDatePattern = "dddd, d. MMMM yyyy";
    s.ShortTimePattern = "HH:mm";
    s.LongTimePattern = "HH:mm:ss";
    s.AMDesignator = "";
    s.PMDesignator = "";
    s.CurrencySymbol = "\u20ac";
    s.LongMonthNames = {"Januar", "Februar", "M\u00e4rz",     "April",   "Mai",      "Juni",
                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    s.ShortMonthNames = {"Jan", "Feb", "M\u00e4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    s.LongDayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    s.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    s.LanguageName = "German (Germany)";
    s.PaperSize = 9;
    return s;
}

TFormatSettings TFormatSettings::FromProcessLocale()
{
    // Whatever the locale does not supply in usable form keeps its English value from here.
    TFormatSettings s = EnUS();
    // The environment's choice, not whatever setlocale() the process has (or has not) called.
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(0));
    // Fails, for example, when the environment names a locale that is not installed; the English
    // profile is then the answer.
    if (loc == static_cast<locale_t>(0))
        return s;
    const char* timeName = nullptr;
    // Follows the C library's precedence: LC_ALL, then LC_TIME, then LANG. An empty LC_ALL or
    // LC_TIME counts as unset.
    const char* env = std::getenv("LC_ALL");
    if (!env || !*env)
        env = std::getenv("LC_TIME");
    if (!env || !*env)
        env = std::getenv("LANG");
    timeName = env ? env : "C";
    // These locales express no regional choice, so the English profile stands. The prefix test
    // also catches "C.UTF-8".
    if (std::strcmp(timeName, "C") == 0 || std::strcmp(timeName, "POSIX") == 0 || std::strncmp(timeName, "C.", 2) == 0) {
        freelocale(loc);
        return s;
    }
    const char* codeset = nl_langinfo_l(CODESET, loc);
    bool utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    auto take = [&](nl_item item, std::string& dest) {
        const char* v = nl_langinfo_l(item, loc);
        if (v && *v && (utf8 || IsValidUtf8(v)))
            dest = v;
    };
    std::string dec;
    take(RADIXCHAR, dec);
    if (!dec.empty())
        s.DecimalSeparator = dec;
    // Read without take, because an empty value matters here: it leads to the substitute below
    // instead of leaving the default, which could equal the decimal mark.
    const char* thou = nl_langinfo_l(THOUSEP, loc);
    if (thou && (utf8 || IsValidUtf8(thou))) {
        s.ThousandSeparator = thou;
        // A locale without a grouping character still needs one distinct from the decimal mark.
        if (s.ThousandSeparator.empty())
            s.ThousandSeparator = s.DecimalSeparator == "," ? "." : ",";
    }
    if (s.DecimalSeparator == ",")
        s.ListSeparator = ";";
    std::string dfmt, tfmt, ampm;
    take(D_FMT, dfmt);
    take(T_FMT_AMPM, ampm);
    take(T_FMT, tfmt);
    std::string datePattern = StrftimeToPattern(dfmt);
    // An untranslatable format leaves both the pattern and the separator at their defaults, so the
    // two still fit together.
    if (!datePattern.empty()) {
        s.ShortDatePattern = datePattern;
        std::string sep = SeparatorOf(datePattern, "dMy");
        if (!sep.empty())
            s.DateSeparator = sep;
    }
    std::string timePattern = StrftimeToPattern(tfmt);
    if (!timePattern.empty()) {
        s.LongTimePattern = timePattern;
        // Derived from the long pattern so that both agree on hour style and separator.
        s.ShortTimePattern = ShortTimeFromLong(timePattern);
        std::string sep = SeparatorOf(timePattern, "hHmst");
        if (!sep.empty())
            s.TimeSeparator = sep;
    }
    std::string am, pm;
    take(AM_STR, am);
    take(PM_STR, pm);
    // Unlike the names, these are replaced even when empty, so a locale without AM and PM texts
    // does not keep the default ones.
    s.AMDesignator = am;
    s.PMDesignator = pm;
    for (int i = 0; i < 12; ++i) {
        // Counts on the month items having consecutive values, as they do in glibc.
        take(static_cast<nl_item>(MON_1 + i), s.LongMonthNames[static_cast<size_t>(i)]);
        take(static_cast<nl_item>(ABMON_1 + i), s.ShortMonthNames[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < 7; ++i) {
        // DAY_1 is Sunday, which matches the order of the English day tables.
        take(static_cast<nl_item>(DAY_1 + i), s.LongDayNames[static_cast<size_t>(i)]);
        take(static_cast<nl_item>(ABDAY_1 + i), s.ShortDayNames[static_cast<size_t>(i)]);
    }
    s.LanguageName = DisplayLanguageName(timeName);
    // Letter paper is a North American habit; everyone else defaults to A4.
    if (std::strstr(timeName, "_US") || std::strstr(timeName, "_CA"))
        s.PaperSize = 1;
    else
        s.PaperSize = 9;
    freelocale(loc);
    return s;
}

std::string StrftimeToWindowsPattern(const std::string& format)
{
    return StrftimeToPattern(format);
}

const TFormatSettings& FormatSettings()
{
    TCurrent& c = Current();
    // The acquire pairs with the release in the stores below, so a thread that sees the pointer
    // also sees the finished profile behind it.
    if (const TFormatSettings* p = c.Settings.load(std::memory_order_acquire))
        return *p;
    std::lock_guard<std::mutex> guard(c.Lock);
    // Looks again under the lock: another thread may have built or set a profile while this one
    // waited, and going on would replace it with the locale's.
    if (const TFormatSettings* p = c.Settings.load(std::memory_order_acquire))
        return *p;
    c.All.push_back(std::make_unique<TFormatSettings>(TFormatSettings::FromProcessLocale()));
    c.Settings.store(c.All.back().get(), std::memory_order_release);
    return *c.All.back();
}

void SetFormatSettings(const TFormatSettings& settings)
{
    TCurrent& c = Current();
    std::lock_guard<std::mutex> guard(c.Lock);
    // Stores a copy, so the caller's object may go away afterwards. Each call adds a profile that
    // is never freed, so this suits rare changes rather than a switch per value.
    c.All.push_back(std::make_unique<TFormatSettings>(settings));
    c.Settings.store(c.All.back().get(), std::memory_order_release);
}
