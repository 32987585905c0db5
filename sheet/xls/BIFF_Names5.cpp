/*
 * Parses the SUPBOOK, EXTERNNAME, EXTERNSHEET and CRN records of a BIFF8 workbook into shared
 * tables, and turns sheets and names into table positions and back into text. EXTERNNAME and CRN
 * data attach to the SUPBOOK loaded last, so the loaders have to run in file order. An EXTERNSHEET
 * entry holds a position in the book list, and the methods that follow it test its range first.
 * Strings stay raw, a flag byte and then characters, until they are compared or shown. The
 * workbook's own names form a separate list, whose items reach back to it to check for duplicates.
 */
#include "sheet/xls/BIFF_Names5.h"

#include <algorithm>
#include <stdexcept>

#include "platform/UEncoding.h"
#include "sheet/xls/BIFF_Utils5.h"

namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Raises the loaders' common error for lengths that do not fit: Short("CRN", "fields") reads "CRN
// record is shorter than its fields say". It never returns, so the code after a call may count on
// the check having held.
[[noreturn]] void Short(const char* record, const char* what)
{
    throw std::runtime_error(std::string(record) + " record is shorter than its " + what + " say");
}

// A string body (flag byte, count characters) at `pos`; the raw string and the
// position after it. Checked against the record's length.
std::string ReadBody(const uint8_t* data, size_t len, size_t& pos, size_t count, const char* record)
{
    // This test comes first because data[pos] is read next, and len - pos would wrap around with
    // pos beyond len.
    if (pos >= len)
        Short(record, "string lengths");
    const bool wide = data[pos] & 1;
    // The flag byte counts too: 5 wide characters take 1 + 5 * 2 = 11 bytes, 5 narrow ones 6.
    const size_t bytes = 1 + count * (wide ? 2 : 1);
    if (bytes > len - pos)
        Short(record, "string lengths");
    // BiffBufferToRaw reduces the flag byte to 0 or 1, which lets RawChars and ShortName test for
    // exactly 1.
    std::string raw = BiffBufferToRaw(data + pos, len - pos, int32_t(count));
    pos += bytes;
    return raw;
}

// Splits a raw string into 16-bit units or single bytes without a code page, so the control codes
// of an encoded path reach DecodePath unchanged. A surrogate pair comes out as two entries.
std::vector<char32_t> RawChars(const std::string& raw)
{
    std::vector<char32_t> c;
    if (raw.empty())
        return c;
    const bool wide = raw[0] == 1;
    for (size_t i = 1; i < raw.size(); i += wide ? 2 : 1) {
        if (wide) {
            // An odd byte at the end of a wide string is dropped, as it has no second half to
            // read.
            if (i + 1 >= raw.size())
                break;
            c.push_back(char32_t(uint8_t(raw[i]) | (uint8_t(raw[i + 1]) << 8)));
        } else {
            c.push_back(char32_t(uint8_t(raw[i])));
        }
    }
    return c;
}

std::string RawFromText(const std::string& text) { return StringToBiffBuffer(text); }
std::string RawText(const std::string& raw) { return raw.empty() ? std::string() : RawBiffStringToText(raw); }

// Id and length go out low byte first. len counts the bytes after these four, so the caller has to
// add up its fields exactly.
void Header(std::vector<uint8_t>& r, uint16_t id, size_t len)
{
    r.push_back(uint8_t(id));
    r.push_back(uint8_t(id >> 8));
    r.push_back(uint8_t(len));
    r.push_back(uint8_t(len >> 8));
}
void Word(std::vector<uint8_t>& r, uint16_t v)
{
    r.push_back(uint8_t(v));
    r.push_back(uint8_t(v >> 8));
}
// The count byte holds characters without the flag byte: raw bytes 01 41 00 42 00 give (5 - 1) / 2
// = 2. An empty raw string writes just the count 0, with no flag byte.
void ShortName(std::vector<uint8_t>& r, const std::string& raw)
{
    const size_t chars = raw.empty() ? 0 : (raw[0] == 1 ? (raw.size() - 1) / 2 : raw.size() - 1);
    r.push_back(uint8_t(chars));
    r.insert(r.end(), raw.begin(), raw.end());
}

// Turns the control codes of the encoded path into separators. With display set and sheets in the
// book, the units 1, 1, C, Data, 3, Book.xls become C:\Data\[Book.xls]; without display the
// brackets are left out. A display path of a book without sheets takes the form App|Topic!.
std::string DecodePath(const TSupBook& b, bool display)
{
    std::vector<char32_t> c = RawChars(b.Path);
    std::string out;
    size_t i = 0;
    // A leading code below 3 yields no text of its own and is skipped, unless it is the whole
    // string.
    if (c.size() > 1 && c[0] < 3)
        i = 1;
    // For display with sheets: the last 2 or 3 opens the bracket of the file name.
    size_t lastSep = std::string::npos;
    if (display && !b.Sheets.empty())
        for (size_t k = i; k < c.size(); ++k) {
            // Code 1 takes the next character as its operand, so that one is stepped over and
            // cannot be mistaken for a separator.
            if (c[k] == 1) {
                ++k;
                continue;
            }
            if (c[k] == 2 || c[k] == 3)
                lastSep = k;
        }
    bool opened = false;
    for (; i < c.size(); ++i) {
        const char32_t ch = c[i];
        if (ch == 1) {
            if (i + 1 < c.size()) {
                ++i;
                // Code 1 before @ starts a network path with two backslashes; before another
                // character it gives a drive, so C becomes C:\.
                if (c[i] == 0x40)
                    out += "\\\\";
                else {
                    AppendUtf8(out, c[i]);
                    out += ":\\";
                }
            }
        } else if (ch == 2 || ch == 3) {
            if (!display)
                out += "\\";
            else if (b.Sheets.empty())
                out += "|";
            else if (i == lastSep) {
                // The file name begins after the last separator, so its bracket opens here; opened
                // makes sure it is closed once the rest has been copied.
                out += "\\[";
                opened = true;
            } else {
                out += "\\";
            }
        } else if (ch == 4) {
            // Code 4 goes up one folder; codes 5 to 8, tested next, add no text.
            out += "..\\";
        } else if (ch >= 5 && ch <= 8) {
        } else {
            AppendUtf8(out, ch);
        }
    }
    if (display && b.Sheets.empty())
        out += "!";
    if (opened)
        out += "]";
    // A path without a folder code (a bare file name, a drive and a name):
    // the file name still needs its brackets, or a sheet name would run into
    // it ('Book.xlsSheet1'!A1).
    if (display && !b.Sheets.empty() && !opened && !out.empty()) {
        // For the units 1, 1, C, Book.xls, out is C:\Book.xls here: the last backslash is at 2, so
        // the bracket goes in at 3 and gives C:\[Book.xls]. A path that ends in a backslash has no
        // file name and stays as it is.
        const size_t slash = out.find_last_of('\\');
        const size_t at = slash == std::string::npos ? 0 : slash + 1;
        if (at < out.size()) {
            out.insert(at, "[");
            out += "]";
        }
    }
    return out;
}

} // namespace

std::vector<uint8_t> TExtNameName::WriteRecord() const
{
    std::vector<uint8_t> r;
    // The fixed 9 bytes are 2 of options, 4 of zero, the name's count byte and the 2-byte formula
    // length. A 4-byte raw name and 3 bytes of tokens make a length of 16.
    Header(r, 0x0023, 9 + Name.size() + Definition.size());
    Word(r, Options);
    Word(r, 0);
    Word(r, 0);
    ShortName(r, Name);
    Word(r, uint16_t(Definition.size()));
    r.insert(r.end(), Definition.begin(), Definition.end());
    return r;
}

std::vector<uint8_t> TExtNameDDE::WriteRecord() const
{
    std::vector<uint8_t> r;
    // Without a formula the fixed part is 2 + 4 + 1 = 7 bytes.
    Header(r, 0x0023, 7 + Name.size());
    Word(r, Options);
    Word(r, 0);
    Word(r, 0);
    ShortName(r, Name);
    return r;
}

std::vector<uint8_t> TExtNameOLE::WriteRecord() const
{
    std::vector<uint8_t> r;
    Header(r, 0x0023, 7 + Name.size());
    Word(r, Options);
    // The 32-bit id fills the 4 bytes after the options, low word first: 0x00012345 is written as
    // 0x2345, then 0x0001.
    Word(r, uint16_t(StorageId));
    Word(r, uint16_t(StorageId >> 16));
    ShortName(r, Name);
    return r;
}

std::string TSupBook::GetPath() const { return DecodePath(*this, false); }
std::string TSupBook::GetDisplayPath() const { return DecodePath(*this, true); }

int32_t TSupBookList::AddExternBook(const std::string& path, const std::string& file, const std::string& sheet)
{
    auto b = std::make_unique<TSupBook>();
    b->TabCount = 1;
    std::string p = path;
    if (!p.empty() && p.back() == '\\')
        p.pop_back();
    // Path characters, the "down one folder" code 3, then the file name.
    std::string raw = RawFromText(p);
    // RawFromText gives 2-byte characters, so code 3 has to be added as the two bytes 03 00.
    raw += '\x03';
    raw += '\x00';
    std::string f = RawFromText(file);
    // The file name's own flag byte is left out, since raw already starts with one; a second would
    // shift the characters after it by a byte.
    raw.append(f.begin() + 1, f.end());
    b->Path = raw;
    b->AddSheet(RawFromText(sheet));
    push_back(std::move(b));
    return int32_t(size() - 1);
}

int32_t TSupBookList::AddInternalBook(uint16_t tabCount, uint16_t marker)
{
    auto b = std::make_unique<TSupBook>();
    b->TabCount = tabCount;
    b->Marker = marker;
    push_back(std::move(b));
    return int32_t(size() - 1);
}

// SUPBOOK (0x01AE): ctab, then a marker or the path length, path, sheet names.
void TExternalNames::LoadSupBook(const uint8_t* d, size_t len)
{
    if (len < 4)
        Short("SUPBOOK", "fields");
    auto b = std::make_unique<TSupBook>();
    b->TabCount = U16(d);
    const uint16_t second = U16(d + 2);
    // The word is tested for a marker first, so 0x0401 and 0x3A01 are never taken as path lengths.
    // A marked book gets neither a path nor sheet names.
    if (second == SUPBOOK_SELF || second == SUPBOOK_ADDIN) {
        b->Marker = second;
    } else {
        size_t pos = 4;
        b->Path = ReadBody(d, len, pos, second, "SUPBOOK");
        // Each sheet name: a 16-bit length and a body; the tab count is a claim.
        for (uint16_t i = 0; i < b->TabCount; ++i) {
            if (pos + 2 > len)
                Short("SUPBOOK", "sheet count and name lengths");
            const uint16_t n = U16(d + pos);
            pos += 2;
            b->AddSheet(ReadBody(d, len, pos, n, "SUPBOOK"));
        }
    }
    // The book joins the list only once it is fully read, so a record that raises leaves the list
    // as it was.
    FSupBooks.push_back(std::move(b));
}

// EXTERNNAME (0x0023): options, 4 bytes, name (count byte at 6, body at 7),
// then for a plain name its formula tokens.
void TExternalNames::LoadExternName(const uint8_t* d, size_t len)
{
    if (FSupBooks.empty())
        throw std::runtime_error("EXTERNNAME record without a SUPBOOK before it");
    // 8 bytes reach the count at 6 and the flag byte at 7, the least that a record with an empty
    // name has.
    if (len < 8)
        Short("EXTERNNAME", "fields");
    const uint16_t options = U16(d);
    std::unique_ptr<TExtName> n;
    // Options 0 and 1 mean a plain name. Above that bit 0x0010 decides, so 0x0012 makes an OLE
    // item and 0x0002 a DDE item.
    if (options <= 1)
        n = std::make_unique<TExtNameName>();
    else if (options & 0x0010)
        n = std::make_unique<TExtNameOLE>();
    else
        n = std::make_unique<TExtNameDDE>();
    n->Options = options;
    size_t pos = 7;
    n->Name = ReadBody(d, len, pos, d[6], "EXTERNNAME");
    if (auto* nn = dynamic_cast<TExtNameName*>(n.get())) {
        // A plain name that ends right after its text is accepted with an empty Definition, while
        // a formula length larger than the bytes left raises.
        if (pos + 2 <= len) {
            const size_t cce = U16(d + pos);
            pos += 2;
            if (cce > len - pos)
                Short("EXTERNNAME", "formula length");
            nn->Definition.assign(d + pos, d + pos + cce);
        }
    }
    FSupBooks.back()->ExtNames.push_back(std::move(n));
}

// EXTERNSHEET (0x0017): count, then (SUPBOOK, first sheet, last sheet) words.
void TExternalNames::LoadExternSheet(const uint8_t* d, size_t len)
{
    if (len < 2)
        Short("EXTERNSHEET", "fields");
    const size_t n = U16(d);
    // One test of the whole table covers the reads in the loop: 2 entries need 2 * 6 = 12 bytes
    // after the count.
    if (n * 6 > len - 2)
        Short("EXTERNSHEET", "entry count");
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = d + 2 + 6 * i;
        // Entries are added behind those already there, so positions run on across several
        // records.
        FExtSheets.push_back({int32_t(U16(e)), U16(e + 2), U16(e + 4)});
    }
}

// CRN (0x005A): last column, first column, row, then the cached values.
void TExternalNames::LoadCRN(int32_t sheetIndex, const uint8_t* d, size_t len)
{
    if (FSupBooks.empty())
        throw std::runtime_error("No SUPBOOK for CRN");
    // sheetIndex counts within the sheet names of the SUPBOOK read last, not within the workbook.
    TSupBook& b = *FSupBooks.back();
    if (sheetIndex < 0 || sheetIndex >= b.GetSheetCount())
        throw std::runtime_error("Invalid SUPBOOK Sheet Index");
    if (len < 4)
        Short("CRN", "fields");
    TCRNValue v;
    v.LastCol = d[0];
    v.FirstCol = d[1];
    v.Row = U16(d + 2);
    if (len - 4 > 0xFFFF)
        Short("CRN", "value count");
    v.Values.assign(d + 4, d + len);
    b.Sheets[size_t(sheetIndex)].CRNs.push_back(std::move(v));
}

void TExternalNames::Clear()
{
    FExtSheets.clear();
    FSupBooks.clear();
}

// Shifts own-workbook entries that start at or after the inserted position: with position 2,
// sheets 2 to 3 become 3 to 4, and 0 to 1 stays. Entries of other books are passed over, as their
// sheets have not moved.
void TExternalNames::AdjustForInsertedSheet(int32_t position)
{
    for (TExtSheetData& e : FExtSheets) {
        if (e.SupBook < 0 || e.SupBook >= int32_t(FSupBooks.size()) || FSupBooks[size_t(e.SupBook)]->Marker != SUPBOOK_SELF)
            continue;
        if (e.FirstSheet >= 0xF000)
            continue;
        if (e.FirstSheet >= position) {
            ++e.FirstSheet;
            if (e.LastSheet >= position && e.LastSheet < 0xF000)
                ++e.LastSheet;
        }
    }
}

int32_t TExternalNames::FindOrAddInternalSheet(int32_t sheet, int32_t sheetCount)
{
    int32_t self = -1;
    for (size_t i = 0; i < FExtSheets.size(); ++i) {
        const TExtSheetData& e = FExtSheets[i];
        if (e.SupBook < 0 || e.SupBook >= int32_t(FSupBooks.size()) || FSupBooks[size_t(e.SupBook)]->Marker != SUPBOOK_SELF)
            continue;
        // Kept even when the sheets do not match, so that a new entry can share this book instead
        // of adding another internal one.
        self = e.SupBook;
        if (e.FirstSheet <= sheet && e.LastSheet >= sheet)
            return int32_t(i);
    }
    if (self < 0)
        self = FSupBooks.AddInternalBook(uint16_t(sheetCount), SUPBOOK_SELF);
    FExtSheets.push_back({self, uint16_t(sheet), uint16_t(sheet)});
    return int32_t(FExtSheets.size() - 1);
}

// path and file are joined as they are, so path has to bring its final backslash to match GetPath.
// sheetIndex is a position in the book's sheets, externSheet one in the EXTERNSHEET table; both
// stay untouched when the result is false.
bool TExternalNames::FindExternSheet(const std::string& path, const std::string& file, int32_t& sheetIndex,
                                     int32_t& externSheet, const std::string& sheetName) const
{
    const std::string want = UpperCaseWide(path + file), sheet = UpperCaseWide(sheetName);
    for (size_t i = 0; i < FExtSheets.size(); ++i) {
        const int32_t sb = FExtSheets[i].SupBook;
        if (sb < 0 || sb >= int32_t(FSupBooks.size()))
            continue;
        const TSupBook& b = *FSupBooks[size_t(sb)];
        if (UpperCaseWide(b.GetPath()) != want)
            continue;
        for (size_t s = 0; s < b.Sheets.size(); ++s)
            if (UpperCaseWide(RawText(b.Sheets[s].Name)) == sheet) {
                sheetIndex = int32_t(s);
                externSheet = int32_t(i);
                return true;
            }
    }
    return false;
}

// Searches like FindExternSheet, but among the book's external names. nameIndex comes back counted
// from 0, whereas GetAsString counts names from 1.
bool TExternalNames::FindExternName(const std::string& path, const std::string& file, int32_t& nameIndex,
                                    int32_t& externSheet, const std::string& name) const
{
    const std::string want = UpperCaseWide(path + file), n = UpperCaseWide(name);
    for (size_t i = 0; i < FExtSheets.size(); ++i) {
        const int32_t sb = FExtSheets[i].SupBook;
        if (sb < 0 || sb >= int32_t(FSupBooks.size()))
            continue;
        const TSupBook& b = *FSupBooks[size_t(sb)];
        if (UpperCaseWide(b.GetPath()) != want)
            continue;
        for (size_t k = 0; k < b.ExtNames.size(); ++k)
            if (UpperCaseWide(RawText(b.ExtNames[k]->Name)) == n) {
                nameIndex = int32_t(k);
                externSheet = int32_t(i);
                return true;
            }
    }
    return false;
}

// Returns true for an entry found and false for one added. supBook is set only when a book is
// added, so it says nothing after true. The match is against the display path, where the file name
// stands in brackets.
bool TExternalNames::FindOrAddExternSheet(const std::string& path, const std::string& file, int32_t& supBook,
                                          int32_t& externSheet, const std::string& sheetName)
{
    const std::string want = UpperCaseWide(path + file), sheet = UpperCaseWide(sheetName);
    for (size_t i = 0; i < FExtSheets.size(); ++i) {
        const int32_t sb = FExtSheets[i].SupBook;
        if (sb < 0 || sb >= int32_t(FSupBooks.size()))
            continue;
        const TSupBook& b = *FSupBooks[size_t(sb)];
        if (UpperCaseWide(b.GetDisplayPath()) != want)
            continue;
        for (const TSupBookSheet& s : b.Sheets)
            if (UpperCaseWide(RawText(s.Name)) == sheet) {
                externSheet = int32_t(i);
                return true;
            }
    }
    supBook = FSupBooks.AddExternBook(path, file, sheetName);
    // The new book has a single sheet, so its entry runs from sheet 0 to sheet 0.
    FExtSheets.push_back({supBook, 0, 0});
    externSheet = int32_t(FExtSheets.size() - 1);
    return false;
}

// The result tells whether the entry names a single sheet; first and last are filled in either
// way.
bool TExternalNames::GetExternSheetRange(int32_t externSheet, int32_t& first, int32_t& last) const
{
    if (externSheet < 0 || externSheet >= int32_t(FExtSheets.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(externSheet) + ")");
    first = FExtSheets[size_t(externSheet)].FirstSheet;
    last = FExtSheets[size_t(externSheet)].LastSheet;
    return first == last;
}

int32_t TExternalNames::GetInternalSheet(int32_t externSheet) const
{
    // An unknown position gives -1 here, where GetExternSheetRange raises.
    if (externSheet < 0 || externSheet >= int32_t(FExtSheets.size()))
        return -1;
    const TExtSheetData& e = FExtSheets[size_t(externSheet)];
    if (e.SupBook < 0 || e.SupBook >= int32_t(FSupBooks.size()) || FSupBooks[size_t(e.SupBook)]->Marker != SUPBOOK_SELF)
        return -1;
    return e.FirstSheet;
}

// A negative nameIndex asks for the sheet prefix, such as 'C:\Data\[Book.xls]Sheet1'!. From 1 up
// it picks an external name; 0 or a number past the last name puts #NAME? after the display path.
std::string TExternalNames::GetAsString(int32_t externSheet, int32_t nameIndex) const
{
    if (externSheet < 0 || externSheet >= int32_t(FExtSheets.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(externSheet) + ")");
    const TExtSheetData& e = FExtSheets[size_t(externSheet)];
    if (e.SupBook < 0 || e.SupBook >= int32_t(FSupBooks.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(e.SupBook) + ")");
    const TSupBook& b = *FSupBooks[size_t(e.SupBook)];
    const std::string disp = b.GetDisplayPath();
    if (nameIndex < 0) {
        std::string sheet;
        if (e.FirstSheet < 256 && e.FirstSheet < b.Sheets.size())
            sheet = RawText(b.Sheets[e.FirstSheet].Name);
        return "'" + disp + sheet + "'!";
    }
    if (nameIndex < 1 || nameIndex > int32_t(b.ExtNames.size()))
        return disp + "#NAME?";
    return disp + RawText(b.ExtNames[size_t(nameIndex - 1)]->Name);
}

void TInternalName::SetName(const std::string& in)
{
    std::string text = in;
    bool builtIn = false;
    // The prefix has to match in case; the rest is compared without regard to it.
    if (text.compare(0, 6, "_xlnm.") == 0) {
        text.erase(0, 6);
        builtIn = true;
    }
    if (text.empty())
        throw std::runtime_error("Name is empty");
    int32_t code = -1;
    if (builtIn) {
        // For Print_Area the loop stops at code 6, and the name is stored as the bytes 00 06. A
        // rest that is not in the table leaves code at -1 and is stored as text with its prefix.
        for (int32_t c = 0; c < 14 && code < 0; ++c)
            if (UpperCaseWide(text) == UpperCaseWide(BuiltInNameText(c)))
                code = c;
    } else if (FOwner && !FOwner->Updating && FOwner->Find(text) >= 0) {
        // Built-in names never clash with user-defined ones: Find sees only the latter.
        throw std::runtime_error("There is allready an area named " + text);
    }
    if (builtIn) {
        // 0x0020 is the NAME record's built-in flag, which names read from the file carry.
        Options |= 0x0021;
        Name = code >= 0 ? std::string{'\0', char(code)} : StringToBiffBuffer("_xlnm." + text);
    } else {
        // Without clearing the bit, a built-in name given a user-defined text would still count as
        // built-in, and GetName would stay empty.
        Options &= uint16_t(~0x0020u);
        Name = StringToBiffBuffer(text);
    }
    // Formula tokens and control macros name a name by its position: the list
    // keeps every name where it was added.
}

int32_t TInternalName::GetBuiltInCode() const
{
    // Flag byte 0 and one code byte: no user-defined name is a single control character.
    if (Name.size() == 2 && Name[0] == '\0' && uint8_t(Name[1]) < 14)
        return uint8_t(Name[1]);
    return 14;
}

std::string TInternalName::GetName() const
{
    if (Name.empty() || IsBuiltInName())
        return {};
    return RawBiffStringToText(Name);
}

std::string TInternalName::GetText() const
{
    const int32_t code = GetBuiltInCode();
    if (code != 14)
        return std::string("_xlnm.") + BuiltInNameText(code);
    return Name.empty() ? std::string() : RawBiffStringToText(Name);
}

// The item gets this list as its owner so that SetName can look for duplicates. The vector holds
// pointers, so the returned one stays valid while the list grows.
TInternalName* TInternalNames::Add()
{
    FItems.push_back(std::make_unique<TInternalName>(this));
    return FItems.back().get();
}

TInternalName* TInternalNames::GetItems(int32_t index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[size_t(index)].get();
}

int32_t TInternalNames::Find(const std::string& text) const
{
    const std::string u = UpperCaseWide(text);
    // Built-in names have an empty GetName and empty text never matches, so they cannot be found
    // here.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (UpperCaseWide(FItems[i]->GetName()) == u && !u.empty())
            return int32_t(i);
    return -1;
}

const char* BuiltInNameText(int32_t code)
{
    // A name's place in the table is its code, which names carry as a byte, so the order has to
    // stay.
    static const char* const builtIn[14] = {"Consolidate_Area", "Auto_Open", "Auto_Close", "Extract",
                                            "Database", "Criteria", "Print_Area", "Print_Titles",
                                            "Recorder", "Data_Form", "Auto_Activate", "Auto_Deactivate",
                                            "Sheet_Title", "_FilterDatabase"};
    return code >= 0 && code < 14 ? builtIn[code] : nullptr;
}

namespace {

// A built-in name is held either as its code (0 and the code) or, as the record
// reader keeps it, by its text "_xlnm.<name>" with the built-in option.
bool IsBuiltIn(const TInternalName& n, int32_t code)
{
    if (n.Name.size() == 2 && uint8_t(n.Name[1]) == code)
        return true;
    const char* text = BuiltInNameText(code);
    return text && (n.Options & 0x0020) && RawBiffStringToText(n.Name) == std::string("_xlnm.") + text;
}

} // namespace

// sheet counts from 0, with -1 for workbook-wide names, since SheetIndex is one higher.
// DeleteBuiltIn takes the SheetIndex value itself.
TInternalName* TInternalNames::FindBuiltIn(int32_t code, int32_t sheet) const
{
    for (const auto& n : FItems)
        if (n->SheetIndex == sheet + 1 && IsBuiltIn(*n, code))
            return n.get();
    return nullptr;
}

// Removes at most the first name that fits and returns at once, because n refers to a destroyed
// item after Delete. The item passed as keep is spared.
void TInternalNames::DeleteBuiltIn(int32_t code, int32_t sheetIndex, const TInternalName* keep)
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TInternalName& n = *FItems[i];
        if (&n != keep && n.SheetIndex == sheetIndex && IsBuiltIn(n, code)) {
            Delete(int32_t(i));
            return;
        }
    }
}

void TInternalNames::Delete(int32_t index)
{
    // Called only for its range check, which raises before erase could get a bad position.
    GetItems(index);
    FItems.erase(FItems.begin() + index);
    // The handler runs after the removal and sees the shortened list, where the names behind the
    // removed one have moved down by one.
    if (OnNamesChanged)
        OnNamesChanged(this, -1);
}

// Compares GetText, so _xlnm.Print_Area finds a name held as code 6, which Find passes over.
int32_t TInternalNames::FindText(const std::string& text) const
{
    const std::string u = UpperCaseWide(text);
    for (size_t i = 0; i < FItems.size(); ++i)
        if (!u.empty() && UpperCaseWide(FItems[i]->GetText()) == u)
            return int32_t(i);
    return -1;
}

// Orders by the bytes of the text, so case counts. Built-in names compare as empty, come first and
// keep their order among themselves. An index taken before the sort may point to another name
// afterwards.
void TInternalNames::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto& a, const auto& b) { return a->GetName() < b->GetName(); });
}
