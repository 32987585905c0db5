// The spreadsheet reader's numbered error and warning reporter and the small
// utilities that the model, both readers and the drawing side share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum TXLSErrorLevel : uint8_t { xelMessage, xelHint, xelWarning, xelError, xelFatal, xelDebug };
using TXLSErrorLevels = uint8_t; // bit n = TXLSErrorLevel n

constexpr TXLSErrorLevels XLSErrorLevelBit(TXLSErrorLevel level) {
    return static_cast<TXLSErrorLevels>(1u << level);
}

class TXLSErrorManager;
using TXLSErrorEvent = std::function<void(TXLSErrorManager* sender, TXLSErrorLevel level,
                                          const std::string& text)>;

// Error codes the system reports (texts in ErrorCodeText).
constexpr int32_t XLSERR_XML_READ = 2001;
constexpr int32_t XLSERR_INVALID_SHEET_NAME = 4011;
constexpr int32_t XLSWARN_WORKBOOK_NOT_EMPTY = 6003;

class TXLSErrorManager {
public:
    TXLSErrorManager() = default;

    // Reports an error: raises std::runtime_error with "E<code>: <text>"
    // unless the message list or the event takes it. When muted only the
    // last error code is set.
    void Error(const std::string& text, int32_t code);
    // Reports a warning; never raises.
    void Warning(const std::string& text, int32_t code);

    // The fixed text of a code, the detail put in for "%s"; "" for an unknown code.
    static std::string ErrorCodeText(int32_t code, const std::string& detail);

    TXLSErrorEvent OnError;
    TXLSErrorLevels Filter = XLSErrorLevelBit(xelDebug);
    bool SaveToList = false;
    bool Mute = false;           // true: reports only set LastError
    bool IgnoreXMLReadErrors = true;
    int32_t LastError = 0;

    int32_t HintCount() const { return FHints + FWarnings + FErrors + FFatals; }
    int32_t WarningCount() const { return FWarnings + FErrors + FFatals; }
    int32_t ErrorCount() const { return FErrors + FFatals; }
    int32_t FatalCount() const { return FFatals; }
    // Collected messages with their codes (filled when SaveToList is set).
    const std::vector<std::pair<std::string, int32_t>>& Messages() const { return FMessages; }
    void ClearMessages() { FMessages.clear(); }

private:
    int32_t FHints = 0;
    int32_t FWarnings = 0;
    int32_t FErrors = 0;
    int32_t FFatals = 0;
    std::vector<std::pair<std::string, int32_t>> FMessages;
};

// 1-based position of the first c in s; -1 when absent or s is empty.
int32_t CharPos(char c, std::string_view s);
// 1-based position of the last c in s; -1 when absent.
int32_t LastCharPos(char c, std::string_view s);
// head = s before the first c, s keeps what follows; without c head = s, s = "".
void SplitAtChar(char c, std::string& s, std::string& head);
// CRC-32 register (reflected 0xEDB88320, start 0xFFFFFFFF, no final inversion);
// -1 for a count below 1.
int32_t CalcCrc32(const void* buffer, int64_t count);
double EmuToCm(int64_t emu);
int64_t CmToEmu(double cm);
// True when every code point of the UTF-8 text is below 256 (also for "").
bool IsLatin1String(std::string_view s);
int32_t ClampInt(int32_t value, int32_t minimum, int32_t maximum);
std::string IndentString(int n);
// True when the bytes start with a ZIP local header "PK\3\4".
bool IsZipStream(const void* bytes, size_t size);

// UTF-8 helpers of the model (the model's texts are UTF-8).
// Number of code points; invalid bytes count one each.
size_t Xc12Utf8Length(std::string_view s);
// Latin-1 bytes to UTF-8.
std::string Xc12Latin1ToUtf8(const void* bytes, size_t count);
// UTF-16 code units to UTF-8 (lone surrogates become U+FFFD).
std::string Xc12Utf16ToUtf8(const char16_t* units, size_t count);
std::u16string Xc12Utf8ToUtf16(std::string_view s);
// UTF-8 to Latin-1 bytes; only valid when IsLatin1String holds.
std::string Xc12Utf8ToLatin1(std::string_view s);

class TIntegerList {
public:
    void Add(int32_t value) { FItems.push_back(value); }
    int32_t GetItems(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    int32_t Pop();
    void Clear() { FItems.clear(); }

private:
    std::vector<int32_t> FItems;
};

class TIndexObject {
public:
    virtual ~TIndexObject() = default;
    // The member object of a given kind; the base has none.
    virtual void* GetPartByClass(int classId) { return nullptr; }
    int32_t Index = 0;    // position in its list, kept current by the list
    int32_t UseCount = 0; // raised and lowered by the owners
};

// Owning list whose items know their position.
class TIndexObjectList {
public:
    virtual ~TIndexObjectList() = default;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Appends and returns the position.
    int32_t Add(std::unique_ptr<TIndexObject> item);
    // Inserts at index (0 to Count()); the items from there on move up one.
    void Insert(int32_t index, std::unique_ptr<TIndexObject> item);
    TIndexObject* GetItems(int32_t index) const;
    void Delete(int32_t index);
    std::unique_ptr<TIndexObject> Extract(int32_t index);
    virtual void Clear() { FItems.clear(); }
    int32_t IndexOf(const TIndexObject* item) const;

protected:
    void Renumber();
    void CheckIndex(int32_t index) const;
    std::vector<std::unique_ptr<TIndexObject>> FItems;
};

// Raises the list index error every model list uses for a bad index.
[[noreturn]] void RaiseListIndexError(int64_t index);

// A read-only stream over memory it does not own.
class TPointerMemoryStream {
public:
    void SetPointer(const void* memory, size_t size);
    size_t Read(void* buffer, size_t count);
    void Seek(uint64_t position);
    uint64_t Position() const { return FPos; }
    uint64_t Size() const { return FSize; }
    const uint8_t* Memory() const { return FData; }

private:
    const uint8_t* FData = nullptr;
    size_t FSize = 0;
    uint64_t FPos = 0;
};
