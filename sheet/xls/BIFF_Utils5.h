// Small shared routines of the BIFF side: RK numbers, error codes and their texts,
// the string forms of BIFF records, the clipping of areas to the BIFF8 grid and the
// wide-string lists of the VBA project storage. Texts are UTF-8.
//
// Every routine that reads a string body takes the bytes available behind the pointer
// and never reads past them: a count from the file is a claim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TCodepageDecoder;

// MS-XLS RkNumber: bit 1 set: a signed 30-bit integer; clear: the upper 30 bits of a
// double; bit 0 set: divided by 100.
double DecodeRK(uint32_t rk);
// BIFF error code to the TXc12CellError ordinal (0 = unknown).
int32_t ErrorCodeToIndex(uint8_t code);
// BIFF error code to its text; "#???" for an unknown code.
std::string ErrorCodeToText(uint8_t code);
// The text of an error-code index; entry 0 is "_ERROR_ERROR_".
const std::string& ErrorIndexText(int32_t index);

// A string body (option byte, then count characters: UTF-16 units when bit 0 of the
// option is set, else bytes widened one to one) to text; count <= 0 gives "".
// The UTF-16 surrogate halves without their pair among `count` units: each
// becomes U+FFFD in the text, as no UTF-8 text can hold it.
size_t CountLoneSurrogates(const char16_t* units, size_t count);
// The same over `count` little-endian units at `bytes`.
size_t CountLoneSurrogates16LE(const uint8_t* bytes, size_t count);
// The warning that names what holds such halves: "<what> holds a lone
// UTF-16 surrogate half ...: read as U+FFFD in "<text>"".
std::string LoneSurrogateWarning(const std::string& what, size_t count, std::string_view text);
std::string BiffBufferToString(const uint8_t* body, size_t avail, int32_t count);
// count bytes widened one to one (no option byte).
std::string WidenBytes(const uint8_t* bytes, size_t avail, int32_t count);
// The body as a raw string (2 * count + 1 bytes for UTF-16, count + 1 otherwise)
// decoded by RawBiffStringToText.
std::string ReadShortBiffString(const uint8_t* body, size_t avail, int32_t count,
                                const TCodepageDecoder* codepage = nullptr);
// Raw string (option byte first) to text: option 0: the bytes after it in the 8-bit
// code page (1252 without a decoder); option 1: UTF-16 units after it; anything else:
// the whole raw string, first byte included, in the 8-bit code page.
std::string RawBiffStringToText(std::string_view raw, const TCodepageDecoder* codepage = nullptr);
// The body as a raw string with its option byte normalised to 0 or 1.
std::string BiffBufferToRaw(const uint8_t* body, size_t avail, int32_t count);
// Option byte 1 and the text's UTF-16LE units (no count).
std::string StringToBiffBuffer(std::string_view text);
// UTF-16LE characters before the first NUL of byteCount bytes; byteCount <= 0 gives "".
std::string WideTextFromBytes(const uint8_t* bytes, size_t avail, int32_t byteCount);
// Upper case by the Unicode rules, for case-insensitive compares of BIFF names.
std::string UpperCaseWide(std::string_view text);
// Clips an area to the BIFF8 grid (256 columns, 65536 rows); false, nothing changed,
// when the area lies wholly outside.
bool ClipToSheet(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2);
uint16_t ClipColorIndex(uint16_t index);

// An ordered list of texts, each with an object reference, firing its change event
// unless updates are held back.
class TXLSWideStringList {
public:
    struct TItem {
        std::string Text;
        void* Object = nullptr;
    };
    virtual ~TXLSWideStringList() = default; // frees the entries without firing the event

    int32_t Add(std::string_view text);
    // The text after the first space when there is one at position 2 or later
    // (trimmed); else the text unchanged.
    int32_t AddAfterSpace(std::string_view text);
    void Clear();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    const TItem& GetItems(int32_t index) const { return FItems.at(static_cast<size_t>(index)); }
    TItem& GetItems(int32_t index) { return FItems.at(static_cast<size_t>(index)); }

    std::function<void(TXLSWideStringList*)> OnChange;

protected:
    void Changed();

private:
    std::vector<TItem> FItems;
    int32_t FUpdateCount = 0;
};

class TXLSValueWideStringList : public TXLSWideStringList {
public:
    char NameValueSeparator = '=';
};
