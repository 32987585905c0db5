/*
 * Reads and edits an INI file as a list of text lines, so comments, blank lines and order survive
 * an edit. Public reads and writes take the lock, directly or through another method, and call
 * Refresh, which reloads the lines if the file on disk has changed; then they scan for the section
 * and key. Edits change the lines and end in Save, which rewrites the whole file with the mark and
 * line-end style found on loading. The private search methods work on line indexes, which hold
 * only until the lines are next changed or reloaded.
 */
#include "platform/UIniFile.h"

#include "platform/UAtomicFile.h"
#include "platform/UEncoding.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Returns a view into s, so the result is valid only while the caller's text lives. Only spaces
// and tabs are removed.
std::string_view Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because strncasecmp takes a single length for both views, which
    // need not end in a zero byte.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The section name of a header line, or false when the line is not a header.
bool HeaderName(const std::string& line, std::string_view& name)
{
    std::string_view t = Trim(line);
    if (t.empty() || t[0] != '[')
        return false;
    t.remove_prefix(1);
    size_t close = t.find(']');
    // Without a closing bracket the rest of the line is the name; with one, text after it is
    // ignored, so "[a] b" names section a.
    if (close != std::string_view::npos)
        t = t.substr(0, close);
    name = Trim(t);
    return true;
}

// Key and raw value of a "key=value" line; false for comments and other lines.
bool KeyLine(const std::string& line, std::string_view& key, std::string_view& value)
{
    std::string_view t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[')
        return false;
    // The first '=' splits the line, so a value may contain more of them: "a=b=c" is key a with
    // value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

std::string Dequote(std::string_view v)
{
    // Only a matching pair is removed, and only one: "'a'" becomes a, while a lone quote fails the
    // size test and stays.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// The text that reads back as the value: reading strips one pair of matching
// quotes, so a value that is itself quoted is written inside one more pair.
std::string StoredValue(const std::string& value)
{
    if (value.empty())
        return value;
    const char first = value.front(), last = value.back();
    // The value 'a' is stored as ''a'' and Dequote takes the outer pair off again. A lone quote
    // needs no wrapping, since Dequote leaves it alone.
    if (value.size() >= 2 && (first == '"' || first == '\'') && last == first)
        return first + value + first;
    return value;
}

bool HasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

} // namespace

// Accepts blanks around the number, one sign, and decimal, "$" or "0x" digits. On false, value is
// left untouched, so callers must test the result.
bool ParseIniInteger(const std::string& text, int32_t& value)
{
    std::string_view t = Trim(text);
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    // Catches blank text as well as a sign or "$" with nothing after it.
    if (t.empty())
        return false;
    uint64_t acc = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Checking after each digit keeps acc within 32 bits before the next multiplication, so
        // the 64-bit sum cannot overflow however long the text is.
        if (acc > 0xFFFFFFFFull)
            return false;
    }
    if (base == 16 && !neg) {
        // Hexadecimal spells the 32-bit pattern: $FFFFFFFF is -1.
        value = static_cast<int32_t>(static_cast<uint32_t>(acc));
        return true;
    }
    // The negative side reaches one further than the positive: -2147483648 has acc 0x80000000 and
    // is accepted. Negation is done in 64 bits because that magnitude does not fit int32_t. A
    // signed "-$10" also comes here and gives -16.
    if (neg) {
        if (acc > 0x80000000ull)
            return false;
        value = static_cast<int32_t>(-static_cast<int64_t>(acc));
        return true;
    }
    if (acc > 0x7FFFFFFFull)
        return false;
    value = static_cast<int32_t>(acc);
    return true;
}

// Returns the text as UTF-8 and reports what was found: bom for a leading mark, utf16 as 0 for
// none, 1 for little-endian and 2 for big-endian. Marks are tested before the zero-byte patterns,
// and bytes matching none of these are read as UTF-8 or Windows-1252.
std::string DecodeIniBytes(const std::string& fileName, std::string data, bool& bom, int& utf16)
{
    bom = false;
    utf16 = 0;
    if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bom = true;
        data.erase(0, 3);
    } else if (data.size() >= 2 && (data.compare(0, 2, "\xFF\xFE") == 0 || data.compare(0, 2, "\xFE\xFF") == 0)) {
        bom = true;
        utf16 = data[0] == '\xFF' ? 1 : 2;
        data.erase(0, 2);
    } else if (data.size() >= 4 && data[1] == '\0' && data[3] == '\0' && data[0] != '\0') {
        // UTF-16 without its mark: every character of a section header or a
        // key below U+0100 has a zero byte beside it.
        utf16 = 1;
    } else if (data.size() >= 4 && data[0] == '\0' && data[2] == '\0' && data[1] != '\0') {
        utf16 = 2;
    }
    if (utf16 == 0)
        return Utf8OrCp1252(data);
    // Tested once the mark is gone, when the rest must be whole two-byte units. Utf16ToUtf8 would
    // drop the odd byte without a word.
    if (data.size() % 2 != 0)
        throw std::runtime_error("The file " + fileName + " is saved as UTF-16 (" +
                                 (utf16 == 1 ? "little" : "big") +
                                 "-endian) but ends in the middle of a character: it is cut short.");
    return Utf16ToUtf8(data, utf16 == 2);
}

std::string ReadIniText(const std::string& fileName)
{
    std::string data;
    // A file that cannot be read gives empty text, the same result as an empty file.
    if (!TryReadWholeFile(fileName, data))
        return {};
    bool bom = false;
    int utf16 = 0;
    return DecodeIniBytes(fileName, std::move(data), bom, utf16);
}

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

TFileId TIniFile::StatFile() const
{
    return FileIdOf(FFileName);
}

void TIniFile::Refresh()
{
    // The identity is taken before the bytes are read. If the file changes in between, the stored
    // identity is the older one, so the next call sees a difference and reloads.
    TFileId id = StatFile();
    if (FHaveLoaded && id == FLoaded)
        return;
    FLines.clear();
    FBom = false;
    FUtf16 = TUtf16::No;
    FEol = "\r\n";
    std::string data;
    if (id.Exists && !TryReadWholeFile(FFileName, data))
        id.Exists = false;
    int utf16 = 0;
    std::string text;
    try {
        text = DecodeIniBytes(FFileName, std::move(data), FBom, utf16);
    } catch (...) {
        // The lines are already cleared at this point; dropping the loaded flag makes the next
        // call read the file again instead of taking the empty list as its content.
        FHaveLoaded = false;
        throw;
    }
    FUtf16 = utf16 == 0 ? TUtf16::No : utf16 == 1 ? TUtf16::Little : TUtf16::Big;
    // The first line feed decides for the whole file: in "a\r\nb" it follows '\r', so CRLF stays.
    // Text with no line feed keeps the CRLF default.
    size_t firstLf = text.find('\n');
    if (firstLf != std::string::npos && (firstLf == 0 || text[firstLf - 1] != '\r'))
        FEol.assign(1, '\n'); // keep the file's own line-end style
    size_t start = 0;
    // Splits at '\n' and drops one '\r' before it. "a\nb\n" gives two lines, not three, because
    // the loop stops once start reaches the end of the text.
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string::npos ? text.size() : lf;
        size_t cut = end;
        if (cut > start && text[cut - 1] == '\r')
            --cut;
        FLines.emplace_back(text, start, cut - start);
        if (lf == std::string::npos)
            break;
        start = lf + 1;
    }
    FLoaded = id;
    FHaveLoaded = true;
}

// Joins the lines as UTF-8 first and re-encodes the result if the file was UTF-16. A file that was
// read as Windows-1252 is therefore written as UTF-8. Each line gets FEol, so a last line that had
// no line end gains one.
void TIniFile::Save()
{
    size_t total = FBom ? 3 : 0;
    for (const auto& l : FLines)
        total += l.size() + FEol.size();
    std::string out;
    out.reserve(total);
    if (FBom)
        out += "\xEF\xBB\xBF";
    for (const auto& l : FLines) {
        out += l;
        out += FEol;
    }
    if (FUtf16 != TUtf16::No) {
        // The three mark bytes are skipped, as the UTF-16 form gets its own mark below. The units
        // are a separate copy, so out can be cleared and reused.
        const std::u16string units = Utf8ToUtf16(std::string_view(out).substr(FBom ? 3 : 0));
        const bool big = FUtf16 == TUtf16::Big;
        out.clear();
        if (FBom)
            out += big ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t u : units) {
            // U+20AC splits into 20 and AC: big-endian writes 20 AC, little-endian AC 20.
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out += big ? hi : lo;
            out += big ? lo : hi;
        }
    }
    try {
        WriteFileAtomic(FFileName, out, false, FPrivate);
    } catch (...) {
        FHaveLoaded = false; // our lines no longer match the disk; reload next time
        throw;
    }
    // Records the identity of the file just written, so the next Refresh does not reload our own
    // change.
    FLoaded = StatFile();
    FHaveLoaded = true;
}

// Returns the line index of the first matching header, or -1. Where a name occurs twice, lookups
// use the first section only.
int TIniFile::FindSection(const std::string& section) const
{
    std::string_view want = Trim(section);
    for (size_t i = 0; i < FLines.size(); ++i) {
        std::string_view name;
        if (HeaderName(FLines[i], name) && EqualNoCase(name, want))
            return static_cast<int>(i);
    }
    return -1;
}

// Returns the index one past the section's last line: the next header, or the line count for the
// last section. Blank and comment lines before the next header count as part of this section.
int TIniFile::SectionEnd(int header) const
{
    for (size_t i = static_cast<size_t>(header) + 1; i < FLines.size(); ++i) {
        std::string_view name;
        if (HeaderName(FLines[i], name))
            return static_cast<int>(i);
    }
    return static_cast<int>(FLines.size());
}

// header must be an index from FindSection, not -1. The first matching key wins; value may be null
// when only the position matters, and is left unset when the key is absent.
int TIniFile::FindKey(int header, const std::string& key, std::string* value) const
{
    std::string_view want = Trim(key);
    int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        std::string_view k, v;
        if (KeyLine(FLines[static_cast<size_t>(i)], k, v) && EqualNoCase(k, want)) {
            if (value)
                *value = Dequote(v);
            return i;
        }
    }
    return -1;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    Refresh();
    int h = FindSection(section);
    if (h < 0)
        return def;
    std::string value;
    // The default stands in only for an absent key; "key=" with nothing after it returns an empty
    // string.
    if (FindKey(h, key, &value) < 0)
        return def;
    return value;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // Names that would not read back are refused before the lock is taken or the file is read, so
    // a refused call changes nothing. A key "a=b", for example, would come back as key a.
    auto refuse = [&](const char* why) {
        throw std::runtime_error("Cannot write key \"" + key + "\" of section \"" + section + "\" to \"" + FFileName +
                                 "\": " + why);
    };
    if (HasLineBreak(value))
        refuse("the value contains a line break");
    if (HasLineBreak(section) || section.find(']') != std::string::npos || Trim(section).empty())
        refuse("the section name is empty or contains a line break or ']'");
    std::string_view k = Trim(key);
    if (HasLineBreak(key) || k.empty() || key.find('=') != std::string::npos || k[0] == '[' || k[0] == ';' || k[0] == '#')
        refuse("the key name is empty, contains a line break or '=', or starts with '[', ';' or '#'");

    std::lock_guard<std::recursive_mutex> guard(FLock);
    Refresh();
    std::string line(k);
    line.push_back('=');
    line.append(StoredValue(value));
    int h = FindSection(section);
    if (h < 0) {
        // A new section goes at the end of the file, its header followed directly by its first
        // key.
        std::string header(1, '[');
        header.append(Trim(section));
        header.push_back(']');
        FLines.push_back(std::move(header));
        FLines.push_back(std::move(line));
    } else {
        int at = FindKey(h, key, nullptr);
        if (at >= 0) {
            // The whole line is compared, so "key = 1" differs from "key=1" and is rewritten in
            // the compact form, with the caller's spelling of the key.
            if (FLines[static_cast<size_t>(at)] == line)
                return; // unchanged: spare the disk a rewrite
            FLines[static_cast<size_t>(at)] = std::move(line);
        } else {
            // After the section's last non-blank line, so the blank line before the next
            // section stays where it was.
            int end = SectionEnd(h);
            int insert = end;
            while (insert > h + 1 && Trim(FLines[static_cast<size_t>(insert - 1)]).empty())
                --insert;
            FLines.insert(FLines.begin() + insert, std::move(line));
        }
    }
    Save();
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def)
{
    // An absent key reads as empty text, which does not parse, so absent, empty and malformed
    // values all give def.
    std::string s = ReadString(section, key, "");
    int32_t v;
    return ParseIniInteger(s, v) ? v : def;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

// Any integer other than 0 is true. Words such as "true" do not parse as integers and give def.
bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def)
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

// Lists key names in file order. A repeated key, compared without case, appears once in its first
// spelling, matching FindKey, which also takes the first.
std::vector<std::string> TIniFile::ReadSection(const std::string& section)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    Refresh();
    std::vector<std::string> keys;
    int h = FindSection(section);
    if (h < 0)
        return keys;
    int end = SectionEnd(h);
    for (int i = h + 1; i < end; ++i) {
        std::string_view k, v;
        if (!KeyLine(FLines[static_cast<size_t>(i)], k, v))
            continue;
        bool dup = false;
        for (const auto& seen : keys)
            if (EqualNoCase(seen, k)) {
                dup = true;
                break;
            }
        if (!dup)
            keys.emplace_back(k);
    }
    return keys;
}

std::vector<std::string> TIniFile::ReadSections()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    Refresh();
    std::vector<std::string> out;
    for (const auto& l : FLines) {
        std::string_view name;
        if (!HeaderName(l, name))
            continue;
        // Sections with the same name are listed once, since a lookup by that name reaches only
        // the first of them.
        bool dup = false;
        for (const auto& seen : out)
            if (EqualNoCase(seen, name)) {
                dup = true;
                break;
            }
        if (!dup)
            out.emplace_back(name);
    }
    return out;
}

std::vector<std::string> TIniFile::ReadSectionValues(const std::string& section)
{
    // ReadSection and ReadString lock again, which works because the mutex is recursive. Holding
    // it here keeps other threads using this object from changing the lines between the calls.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    std::vector<std::string> out;
    // Values come through ReadString, so they are listed without their surrounding quotes.
    for (const auto& k : ReadSection(section))
        out.push_back(k + "=" + ReadString(section, k, ""));
    return out;
}

bool TIniFile::SectionExists(const std::string& section)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    Refresh();
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    Refresh();
    int h = FindSection(section);
    return h >= 0 && FindKey(h, key, nullptr) >= 0;
}

// Removes each header together with everything up to the next one, comments included, and saves
// once at the end. If no section matches, the file is not written.
void TIniFile::EraseSection(const std::string& section)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    Refresh();
    bool changed = false;
    // Duplicate headers of the same name all go: none of them may survive the erase.
    for (int h = FindSection(section); h >= 0; h = FindSection(section)) {
        int end = SectionEnd(h);
        // Erasing shifts the later lines, so the loop searches again from the top instead of
        // reusing an index. Each pass removes at least the header, so it ends.
        FLines.erase(FLines.begin() + h, FLines.begin() + end);
        changed = true;
    }
    if (changed)
        Save();
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    Refresh();
    int h = FindSection(section);
    if (h < 0)
        return;
    int at = FindKey(h, key, nullptr);
    if (at < 0)
        return;
    // Takes out the single line FindKey reported; the early returns above leave the file unwritten
    // when there is nothing to delete.
    FLines.erase(FLines.begin() + at);
    Save();
}
