/*
 * Turns formula text into BIFF8 token bytes in two passes. The tokenizer upper-cases the text
 * outside quotes and cuts it into a flat token list, choosing some types from the token just
 * before. The encoder then walks that list by recursive descent, one method per precedence level
 * from Comparison down to Primary, and writes each operator after its operands into the caller's
 * buffer. The methods share the read position FPos, the write position FWritten and the operand
 * class FClass, which Function changes for each argument. Sheets, defined names and add-in
 * functions are resolved through callbacks.
 */
#include "sheet/xls/formula/BIFFFormulaEncode5.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "sheet/model/XLSUtils5.h"
#include "sheet/xls/formula/XLSFuncNames.h"

namespace xlsbiff {

namespace {

// Indexed by the numeric value of TXLSTokenType, so the order here must follow the enum; a type
// inserted there without a name here shifts the names after it.
const char* const kTypeNames[] = {"",         "ttAdd",    "ttConcat",  "ttSub",        "ttMul",        "ttDiv",
                                  "ttPercent", "ttPower",  "ttGT",      "ttGE",         "ttLT",         "ttLE",
                                  "ttEQ",      "ttNE",     "ttParenL",  "ttParenR",     "ttSpace",      "ttListSep",
                                  "ttVectL",   "ttVectR",  "ttFunc",    "ttRef",        "ttArea",       "ttRef3d",
                                  "ttArea3d",  "ttRefX",   "ttAreaX",   "ttNumber",     "ttString",     "ttPath",
                                  "ttFile",    "ttName",   "ttNameX",   "ttSheetName",  "ttSheetNameX", "ttError"};

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters that may follow a cell reference.
bool EndsReference(char c)
{
    // The colon is in this set so that the first corner of A1:B2 is accepted, and the exclamation
    // mark so that a sheet called A1 can first be read as a cell.
    return std::strchr(" !\"#$%&'()*+-/:<=>[]^{},", c) != nullptr;
}

// Characters that end a name. "." is a name character (My.Name, STDEV.S) and
// so is every byte of a non-ASCII letter.
bool EndsName(char c)
{
    return std::strchr(" !\"#%&'()*+,-/<=>?[\\]^{}:;$", c) != nullptr;
}

// Characters that may follow a number.
bool EndsNumber(char c) { return std::strchr(" %)*+-/<=>^,&", c) != nullptr; }

} // namespace

// A value outside the table gives an empty string. The encoder prints these names for tokens that
// carry no text: the stray parenthesis in "1)" is reported as "Invalid symbol ttParenR".
const char* TokenTypeName(TXLSTokenType type)
{
    return size_t(type) < sizeof kTypeNames / sizeof kTypeNames[0] ? kTypeNames[type] : "";
}

void TXLSTokenizer::Add(TXLSTokenType type, std::string text)
{
    FTokens.push_back({std::move(text), type});
}

// With a handler set, FError stays false and tokenizing goes on after the handler returns, so each
// caller must still move p forward or leave it at the end of the text.
void TXLSTokenizer::Fail(int32_t number, const std::string& text)
{
    if (OnError)
        OnError(number, text);
    else
        FError = true;
}

// A cell reference at p: [$]letter[letter][$]digits, a column of at most IV
// and a row of 1 to 65536, followed by a character that may end it.
bool TXLSTokenizer::ReadCell(size_t& p, std::string& cell) const
{
    // Works on a copy of p and writes p and cell only on success, so after a false result the
    // caller can read the same characters again as a name.
    const size_t n = FText.size();
    size_t q = p;
    if (q < n && FText[q] == '$')
        ++q;
    if (q >= n || !IsUpper(FText[q]))
        return false;
    const char first = FText[q++];
    if (q < n && IsUpper(FText[q])) {
        // Two-letter columns stop at IV: "IV1" is a cell, while "IW1" and "JA1" fail here and are
        // read as names.
        if (first > 'I' || (first == 'I' && FText[q] > 'V'))
            return false;
        ++q;
    }
    if (q < n && FText[q] == '$')
        ++q;
    const size_t digits = q;
    uint32_t row = 0;
    // Six digits are enough to see that a row is above 65536, and stopping there keeps row from
    // overflowing on a long run of digits.
    while (q < n && IsDigit(FText[q]) && q - digits < 6)
        row = row * 10 + uint32_t(FText[q++] - '0');
    if (q == digits || row < 1 || row > 65536)
        return false;
    // A letter, dot or underscore after the digits makes the whole a name: "AB12X" is not the cell
    // AB12 followed by X. The end of the text also ends a reference.
    if (q < n && !EndsReference(FText[q]))
        return false;
    cell.assign(FText, p, q - p);
    p = q;
    return true;
}

// Reads a quoted sheet name, name or external reference and leaves p behind the closing
// apostrophe, or at the end of the text if there is none. The quoted text keeps its case, because
// Tokenize does not upper-case inside quotes.
void TXLSTokenizer::ReadQuoted(size_t& p)
{
    // p is on the apostrophe; a doubled apostrophe inside is one apostrophe.
    const size_t start = p++;
    std::string text;
    bool closed = false;
    while (p < FText.size()) {
        if (FText[p] == '\'') {
            if (p + 1 < FText.size() && FText[p + 1] == '\'') {
                text += '\'';
                p += 2;
                continue;
            }
            ++p;
            closed = true;
            break;
        }
        text += FText[p++];
    }
    if (!closed) {
        Fail(13, FOriginal.substr(start));
        return;
    }
    // An external reference: 'path[file]sheet'.
    const size_t open = text.find('[');
    const size_t close = open == std::string::npos ? std::string::npos : text.find(']', open);
    if (open != std::string::npos && close != std::string::npos) {
        if (close == open + 1) {
            Fail(14, FOriginal.substr(start));
            return;
        }
        // The path is added even when it is empty, so a quoted external reference starts with
        // ttPath and ttFile: 'C:\x\[Book.xls]Data' gives the path C:\x\, the file Book.xls and the
        // sheet Data. Without a sheet part, a name after the exclamation mark becomes a ttNameX.
        Add(ttPath, text.substr(0, open));
        Add(ttFile, text.substr(open + 1, close - open - 1));
        if (close + 1 < text.size())
            Add(ttSheetNameX, text.substr(close + 1));
        return;
    }
    if (text.find_first_of("*/?[\\]") != std::string::npos) {
        Fail(13, FOriginal.substr(start));
        return;
    }
    // Added as a plain name for now; an exclamation mark straight after it turns the token into a
    // ttSheetName.
    Add(ttName, std::move(text));
}

void TXLSTokenizer::ReadName(size_t& p)
{
    const size_t start = p;
    while (p < FText.size() && !EndsName(FText[p]))
        ++p;
    // Reached with a character that ends names but has no case of its own in Tokenize, such as a
    // semicolon or a colon with no cell after it. Returning here would leave p unmoved and loop
    // forever, hence the throw.
    if (p == start)
        throw std::runtime_error("Invalid name");
    // Directly after a path or file the name belongs to that other workbook; the encoder looks it
    // up through OnExternSheet instead of OnFindName.
    const TXLSTokenType prev = LastType();
    Add(prev == ttPath || prev == ttFile ? ttNameX : ttName, FText.substr(start, p - start));
}

void TXLSTokenizer::Tokenize(std::string_view text)
{
    FTokens.clear();
    FError = false;
    // Upper-casing changes single ASCII bytes in place, so an offset into FText is also valid in
    // FOriginal. Error texts and bracketed file names are cut from FOriginal to keep the case as
    // typed.
    FOriginal.assign(text);
    FText.assign(text);
    // Upper case outside double quotes and apostrophes.
    char quote = 0;
    for (char& c : FText) {
        if (quote) {
            if (c == quote)
                quote = 0; // a doubled quote closes and opens again: same state after
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    const size_t n = FText.size();
    size_t p = 0;
    while (p < n) {
        const char c = FText[p];
        switch (c) {
        // Each whitespace character becomes a token of its own, because the encoder counts them
        // for the space attribute. The token also separates neighbours: what follows no longer
        // sees the name or sheet before it as the last token.
        case ' ': case '\t': case '\r': case '\n': Add(ttSpace, " "); ++p; continue;
        case '%': Add(ttPercent); ++p; continue;
        case '&': Add(ttConcat); ++p; continue;
        case ')': Add(ttParenR); ++p; continue;
        case '*': Add(ttMul); ++p; continue;
        case '+': Add(ttAdd); ++p; continue;
        case '-': Add(ttSub); ++p; continue;
        case '/': Add(ttDiv); ++p; continue;
        case '^': Add(ttPower); ++p; continue;
        case '=': Add(ttEQ); ++p; continue;
        case ',': Add(ttListSep); ++p; continue;
        case '<':
            if (p + 1 < n && FText[p + 1] == '=') { Add(ttLE); p += 2; }
            else if (p + 1 < n && FText[p + 1] == '>') { Add(ttNE); p += 2; }
            else { Add(ttLT); ++p; }
            continue;
        case '>':
            if (p + 1 < n && FText[p + 1] == '=') { Add(ttGE); p += 2; }
            else { Add(ttGT); ++p; }
            continue;
        case '(':
            // Only a name directly before the parenthesis becomes a function, and that token then
            // stands for the opening parenthesis too. In "SUM (1)" the last token is a space, so a
            // name and a parenthesised group result.
            if (LastType() == ttName || LastType() == ttNameX)
                FTokens.back().Type = ttFunc;
            else
                Add(ttParenL);
            ++p;
            continue;
        case '"': {
            // A doubled double quote inside is one double quote.
            std::string s;
            size_t q = p + 1;
            bool closed = false;
            while (q < n) {
                if (FText[q] == '"') {
                    if (q + 1 < n && FText[q + 1] == '"') {
                        s += '"';
                        q += 2;
                        continue;
                    }
                    closed = true;
                    ++q;
                    break;
                }
                s += FText[q++];
            }
            if (!closed) {
                Fail(5, FOriginal);
                p = n;
                continue;
            }
            Add(ttString, std::move(s));
            p = q;
            continue;
        }
        case '#': {
            static const char* const errors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
            bool found = false;
            for (const char* e : errors) {
                const size_t len = std::strlen(e);
                if (FText.compare(p, len, e) == 0) {
                    Add(ttError, e);
                    p += len;
                    found = true;
                    break;
                }
            }
            if (!found) {
                size_t q = p + 1;
                while (q < n && (IsUpper(FText[q]) || FText[q] == '!' || FText[q] == '/' || FText[q] == '?'))
                    ++q;
                Fail(1, FOriginal.substr(p, q - p));
                p = q;
            }
            continue;
        }
        case '!': {
            const TXLSTokenType prev = LastType();
            // What stood before the exclamation mark was a sheet name after all, even if it looked
            // like a cell or an area, so its token is retyped. With a file token before it the
            // sheet is external: [Book1]Sheet1!A1 gives ttFile, ttSheetNameX, ttRefX. A
            // ttSheetNameX from ReadQuoted already has its type, and the mark is just passed over.
            if (prev == ttRef || prev == ttArea || prev == ttName || prev == ttNameX) {
                const bool x = prev == ttNameX || (FTokens.size() >= 2 && FTokens[FTokens.size() - 2].Type == ttFile);
                FTokens.back().Type = x ? ttSheetNameX : ttSheetName;
            } else if (prev != ttPath && prev != ttFile && prev != ttSheetNameX) {
                Fail(15, "");
            }
            ++p;
            continue;
        }
        case '\'':
            ReadQuoted(p);
            continue;
        case '[': {
            const size_t close = FText.find(']', p);
            if (close == std::string::npos) {
                Fail(14, FOriginal);
                p = n;
            } else if (close == p + 1) {
                Fail(14, FOriginal.substr(p));
                p = close + 1;
            } else {
                Add(ttFile, FOriginal.substr(p + 1, close - p - 1));
                p = close + 1;
            }
            continue;
        }
        case '{': case '}':
            // Array constants are not supported.
            FError = true;
            ++p;
            continue;
        case '.':
            // A number must start with a digit, so ".5" is refused here; this throws directly and
            // does not go through OnError.
            throw std::runtime_error("Illegal use of decimal separator");
        default:
            break;
        }
        if (IsDigit(c)) {
            size_t q = p;
            bool dot = false, bad = false;
            while (q < n && (IsDigit(FText[q]) || FText[q] == '.')) {
                if (FText[q] == '.') {
                    if (dot)
                        bad = true;
                    dot = true;
                }
                ++q;
            }
            // An exponent, as the decoders write large and small numbers.
            if (q < n && FText[q] == 'E') {
                // The E is taken only when a digit follows it, after an optional sign. In "12E" q
                // stays on the E, which cannot follow a number, so the text is reported as an
                // illegal number.
                size_t e = q + 1;
                if (e < n && (FText[e] == '+' || FText[e] == '-'))
                    ++e;
                if (e < n && IsDigit(FText[e])) {
                    while (e < n && IsDigit(FText[e]))
                        ++e;
                    q = e;
                }
            }
            // A second decimal point or an unexpected next character rejects the whole run up to
            // the next character that may follow a number, so "1.2.3" gives one error and not
            // several.
            if (bad || (q < n && !EndsNumber(FText[q]))) {
                size_t e = q;
                while (e < n && !EndsNumber(FText[e]))
                    ++e;
                Fail(12, FOriginal.substr(p, e - p));
                p = e;
                continue;
            }
            Add(ttNumber, FText.substr(p, q - p));
            p = q;
            continue;
        }
        if (c == '$' || IsUpper(c) || c == '_') {
            std::string cell;
            size_t q = p;
            if (ReadCell(q, cell)) {
                bool area = false;
                // If no valid cell follows the colon, q stays on it and the first cell is added
                // alone; the colon then ends in the throw of ReadName.
                if (q < n && FText[q] == ':') {
                    size_t r = q + 1;
                    std::string second;
                    if (ReadCell(r, second)) {
                        cell += ":" + second;
                        q = r;
                        area = true;
                    }
                }
                // The token directly before decides between a local, a 3D and an external
                // reference. A space after the exclamation mark breaks this link: the cell stays a
                // plain ttRef, and the encoder reports error 15 for the sheet.
                const TXLSTokenType prev = LastType();
                TXLSTokenType t = area ? ttArea : ttRef;
                if (prev == ttSheetName)
                    t = area ? ttArea3d : ttRef3d;
                else if (prev == ttSheetNameX)
                    t = area ? ttAreaX : ttRefX;
                Add(t, std::move(cell));
                p = q;
                continue;
            }
            // A dollar sign that starts no cell is skipped after the error, since ReadName would
            // throw on it.
            if (c == '$') {
                Fail(16, "");
                ++p;
                continue;
            }
        }
        ReadName(p);
    }
}

} // namespace xlsbiff

using namespace xlsbiff;

TEncodeFormula::TEncodeFormula()
{
    // Tokenizer errors take the same route as encoder errors. The lambda holds this pointer, so it
    // is valid only while the encoder stays at its address.
    FTokenizer.OnError = [this](int32_t number, const std::string& text) { Error(number, text); };
}

std::string TEncodeFormula::ErrorMessage(int32_t number, const std::string& text)
{
    static const char* const texts[] = {"",
                                        "Invalid constant %s",
                                        "Invalid symbol %s",
                                        "Closing paranthese missing in function",
                                        "Invalid function name %s",
                                        "Missing quote characther in string %s",
                                        "Strings can have max 255 characthers",
                                        "Unknown name %s",
                                        "Enclosing characther %s missing",
                                        "Invalid filename %s",
                                        "To many unary operators",
                                        "Missmatching parantheses",
                                        "Illegal number",
                                        "Illegal character in string %s",
                                        "Bad filename %s",
                                        "Invalid 3D name %s",
                                        "Invalid name %s",
                                        "Wrong number of arguments for function %s",
                                        "Empty formula"};
    if (number < 1 || number > 18)
        return "Error in formula";
    std::string s = texts[number];
    const size_t at = s.find("%s");
    if (at != std::string::npos)
        s.replace(at, 2, text);
    return s;
}

// Throws when no handler is set. A handler that returns lets the encoder continue, so the code
// after each call must still leave its state usable.
void TEncodeFormula::Error(int32_t number, const std::string& text)
{
    const std::string message = ErrorMessage(number, text);
    if (OnError) {
        OnError(*this, number, message);
        return;
    }
    throw std::runtime_error("Error in formula " + FText + "\r" + message);
}

// Every byte passes a capacity check here or in PutBytes, and overflow throws without going
// through OnError.
void TEncodeFormula::Put8(uint8_t v)
{
    if (FWritten + 1 > FCapacity)
        throw std::runtime_error("Formula buffer overflow.");
    FBuffer[FWritten++] = v;
}

// BIFF is little-endian: 0x1234 is written as 34 12.
void TEncodeFormula::Put16(uint16_t v)
{
    Put8(uint8_t(v));
    Put8(uint8_t(v >> 8));
}

void TEncodeFormula::PutBytes(const void* p, size_t n)
{
    if (size_t(FWritten) + n > size_t(FCapacity))
        throw std::runtime_error("Formula buffer overflow.");
    std::memcpy(FBuffer + FWritten, p, n);
    FWritten += int32_t(n);
}

// Looks past spaces without moving FPos, so FPos may still be on a space afterwards. Code that
// steps over the peeked token with a bare increment must call SkipSpaces first.
const TXLSToken* TEncodeFormula::Peek()
{
    size_t p = FPos;
    while (p < FEnd && (*FTokens)[p].Type == ttSpace)
        ++p;
    return p < FEnd ? &(*FTokens)[p] : nullptr;
}

const TXLSToken* TEncodeFormula::Take()
{
    while (FPos < FEnd && (*FTokens)[FPos].Type == ttSpace)
        ++FPos;
    return FPos < FEnd ? &(*FTokens)[FPos++] : nullptr;
}

// Consumes the run of spaces and classes it by the token behind it: 2 before an opening
// parenthesis, 4 before a closing one, otherwise 0. A caller that finds the spaces are not its own
// must put FPos back.
TEncodeFormula::TSpaces TEncodeFormula::SkipSpaces()
{
    TSpaces s;
    int32_t count = 0;
    while (FPos < FEnd && (*FTokens)[FPos].Type == ttSpace) {
        ++FPos;
        ++count;
    }
    // The space token has one byte for the count, so longer runs are cut to 255.
    s.Count = uint8_t(count > 255 ? 255 : count);
    if (FPos < FEnd) {
        const TXLSTokenType next = (*FTokens)[FPos].Type;
        s.Type = next == ttParenL ? 2 : next == ttParenR ? 4 : 0;
    }
    return s;
}

void TEncodeFormula::WriteSpaces(const TSpaces& s)
{
    if (s.Count == 0)
        return;
    // An attribute token of four bytes: id 0x19, the space flag 0x40, the kind of space and the
    // count.
    Put8(0x19);
    Put8(0x40);
    Put8(s.Type);
    Put8(s.Count);
}

// Returns the number of bytes written to buffer. If an OnError handler returns instead of
// throwing, that count covers whatever was written despite the error, so the caller has to note
// the failure in the handler. The text comes without a leading equals sign, which would be
// reported as a missing operand.
int32_t TEncodeFormula::Encode(const std::string& text, uint8_t operandClass, int32_t capacity, uint8_t* buffer)
{
    FText = text;
    FBuffer = buffer;
    // A null buffer gets capacity 0, so the first write throws instead of going through the
    // pointer.
    FCapacity = buffer ? capacity : 0;
    FWritten = 0;
    FLastToken = 0;
    FLastSheet = -1;
    FDepth = 0;
    // The class is added to a base id to form the token id: 0x20 reference, 0x40 value, 0x60
    // array. A cell, base 0x04, becomes 0x44 in the default value class.
    FClass = operandClass ? operandClass : 0x40;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        Error(18, "");
        return 0;
    }
    FTokenizer.Tokenize(text);
    // Because the constructor sets a handler on the tokenizer, Fail leaves this flag alone and
    // only a brace raises it, which is why the message can name vector constants.
    if (FTokenizer.Error())
        throw std::runtime_error("Error in formula " + text + "\rVector constants not supported.");
    FTokens = &FTokenizer.Tokens();
    FPos = 0;
    FEnd = FTokens->size();
    Comparison();
    // Nothing may follow the expression: a formula cut short is no success.
    const TXLSToken* rest = Take();
    if (rest)
        Error(2, rest->Text.empty() ? TokenTypeName(rest->Type) : rest->Text);
    return FWritten;
}

// The lowest precedence level and the entry point for parenthesised groups and function arguments.
// Each level reads its operand from the next tighter level and loops on its own operators, which
// makes them group to the left: "1<2" becomes 1E 01 00 1E 02 00 09.
void TEncodeFormula::Comparison()
{
    Concat();
    for (;;) {
        const size_t save = FPos;
        const TSpaces sp = SkipSpaces();
        const TXLSToken* t = Peek();
        uint8_t op = 0;
        if (t) {
            switch (t->Type) {
            case ttGT: op = 0x0D; break;
            case ttGE: op = 0x0C; break;
            case ttLT: op = 0x09; break;
            case ttLE: op = 0x0A; break;
            case ttEQ: op = 0x0B; break;
            case ttNE: op = 0x0E; break;
            default: break;
            }
        }
        if (!op) {
            // The spaces were not followed by an operator of this level, so they are given back.
            // An outer level or the closing parenthesis then finds and records them.
            FPos = save;
            return;
        }
        ++FPos;
        Concat();
        // The spaces in front of the operator are held back until its right operand is written,
        // because they must stand directly before the operator token. "1 + 2" has its first space
        // just before the 03.
        WriteSpaces(sp);
        Put8(op);
    }
}

void TEncodeFormula::Concat()
{
    Additive();
    for (;;) {
        const size_t save = FPos;
        const TSpaces sp = SkipSpaces();
        const TXLSToken* t = Peek();
        if (!t || t->Type != ttConcat) {
            FPos = save;
            return;
        }
        ++FPos;
        Additive();
        WriteSpaces(sp);
        Put8(0x08);
    }
}

// Looping instead of recursing on the right side keeps "8-3-2" as 8 3 - 2 -, which gives 3 and not
// 7.
void TEncodeFormula::Additive()
{
    Multiplicative();
    for (;;) {
        const size_t save = FPos;
        const TSpaces sp = SkipSpaces();
        const TXLSToken* t = Peek();
        if (!t || (t->Type != ttAdd && t->Type != ttSub)) {
            FPos = save;
            return;
        }
        const uint8_t op = t->Type == ttAdd ? 0x03 : 0x04;
        ++FPos;
        Multiplicative();
        WriteSpaces(sp);
        Put8(op);
    }
}

void TEncodeFormula::Multiplicative()
{
    Power();
    for (;;) {
        const size_t save = FPos;
        const TSpaces sp = SkipSpaces();
        const TXLSToken* t = Peek();
        if (!t || (t->Type != ttMul && t->Type != ttDiv)) {
            FPos = save;
            return;
        }
        const uint8_t op = t->Type == ttMul ? 0x05 : 0x06;
        ++FPos;
        Power();
        WriteSpaces(sp);
        Put8(op);
    }
}

// Powers group to the left as well: "2^3^2" is encoded as (2^3)^2, which is 64.
void TEncodeFormula::Power()
{
    Percent();
    for (;;) {
        const size_t save = FPos;
        const TSpaces sp = SkipSpaces();
        const TXLSToken* t = Peek();
        if (!t || t->Type != ttPower) {
            FPos = save;
            return;
        }
        ++FPos;
        Percent();
        WriteSpaces(sp);
        Put8(0x07);
    }
}

// The percent sign is postfix, so no operand is read after it and it can repeat: "50%%" writes
// 0x14 twice.
void TEncodeFormula::Percent()
{
    Unary();
    for (;;) {
        const size_t save = FPos;
        const TSpaces sp = SkipSpaces();
        const TXLSToken* t = Peek();
        if (!t || t->Type != ttPercent) {
            FPos = save;
            return;
        }
        ++FPos;
        WriteSpaces(sp);
        Put8(0x14);
    }
}

// Signs bind tighter than percent and power: "-2^2" becomes 1E 02 00 13 1E 02 00 07, the square of
// minus two, which is 4.
void TEncodeFormula::Unary()
{
    // Signs before the primary, applied innermost first after it.
    uint8_t signs[256];
    size_t count = 0;
    for (;;) {
        // Spaces before a sign are dropped. Those before the operand are given back by resetting
        // FPos, so that Primary can record them.
        const size_t save = FPos;
        SkipSpaces();
        const TXLSToken* t = Peek();
        if (!t || (t->Type != ttAdd && t->Type != ttSub)) {
            FPos = save;
            break;
        }
        if (count == sizeof signs) {
            Error(10, "");
            break;
        }
        // 0x12 is unary plus and 0x13 unary minus, distinct from the binary 0x03 and 0x04.
        signs[count++] = t->Type == ttAdd ? 0x12 : 0x13;
        ++FPos;
    }
    Primary();
    while (count > 0)
        Put8(signs[--count]);
}

void TEncodeFormula::Primary()
{
    const TSpaces lead = SkipSpaces();
    const TXLSToken* t = Take();
    if (!t) {
        Error(1, "");
        return;
    }
    if (t->Type == ttParenL) {
        // Nesting is bounded: a hostile text must not exhaust the stack.
        if (++FDepth > kMaxDepth)
            throw std::runtime_error("Error in formula " + FText + "\rFormula nested too deeply");
        Comparison();
        --FDepth;
        const TSpaces close = SkipSpaces();
        const TXLSToken* r = Peek();
        if (!r || r->Type != ttParenR) {
            Error(11, "");
            return;
        }
        ++FPos;
        // Both runs of spaces go directly before the parenthesis token 0x15, told apart by their
        // types 2 and 4. The token changes no value but keeps the parentheses when the formula is
        // turned back into text.
        WriteSpaces(lead);
        WriteSpaces(close);
        Put8(0x15);
        return;
    }
    Operand(*t, lead);
}

void TEncodeFormula::Operand(const TXLSToken& t, const TSpaces& lead)
{
    // Handled before the spaces are written, because Function writes them itself; writing them
    // here too would double them.
    if (t.Type == ttFunc) {
        Function(t, lead);
        return;
    }
    WriteSpaces(lead);
    switch (t.Type) {
    case ttRef:
    case ttArea:
        Reference(t, -1);
        return;
    case ttSheetName: {
        // Looks at the very next token without skipping spaces, since the reference must directly
        // follow its sheet.
        const TXLSToken* ref = FPos < FEnd ? &(*FTokens)[FPos] : nullptr;
        if (!ref || (ref->Type != ttRef3d && ref->Type != ttArea3d)) {
            Error(15, t.Text);
            return;
        }
        int32_t sheet = -1, xti = -1;
        // The callback sets sheet and xti; if there is none, both stay at -1 and the sheet is
        // reported as unknown.
        if (OnExternSheet)
            OnExternSheet("", "", sheet, xti, true, "", t.Text);
        if (sheet < 0 || xti < 0) {
            // An unknown sheet reads as a name, which no lookup knows either.
            Error(7, t.Text);
            return;
        }
        ++FPos;
        FLastSheet = sheet;
        Reference(*ref, xti);
        return;
    }
    case ttPath:
    case ttFile:
        External(t, lead);
        return;
    case ttName: {
        // TRUE and FALSE arrive from the tokenizer as names, so they are tested before the lookup
        // of defined names.
        if (t.Text == FTrue || t.Text == FFalse) {
            Put8(0x1D);
            Put8(t.Text == FTrue ? 1 : 0);
            return;
        }
        const int32_t index = OnFindName ? OnFindName(t.Text) : -1;
        if (index < 0) {
            Error(7, t.Text);
            return;
        }
        // OnFindName gives a zero-based index, while the token stores it from one: index 0 in
        // value class is 43 01 00 00 00.
        Put8(uint8_t(0x03 + FClass));
        Put16(uint16_t(index + 1));
        Put16(0);
        return;
    }
    case ttString:
        String(t.Text);
        return;
    case ttNumber:
        Number(t.Text);
        return;
    case ttError: {
        static const struct {
            const char* Text;
            uint8_t Code;
        } codes[] = {{"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
                     {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A}};
        for (const auto& c : codes)
            if (t.Text == c.Text) {
                Put8(0x1C);
                Put8(c.Code);
                return;
            }
        Error(1, t.Text);
        return;
    }
    default:
        // An operator, parenthesis or file name where an operand is due.
        Error(1, t.Text.empty() ? TokenTypeName(t.Type) : t.Text);
        return;
    }
}

// Expects a file, with or without a path before it, and then either a sheet and its reference or a
// name. The leading spaces were already written by Operand, so the second parameter goes unused.
bool TEncodeFormula::External(const TXLSToken& first, const TSpaces&)
{
    std::string path, file;
    const TXLSToken* t = &first;
    if (t->Type == ttPath) {
        path = t->Text;
        t = FPos < FEnd ? &(*FTokens)[FPos] : nullptr;
        if (!t || t->Type != ttFile) {
            Error(14, first.Text);
            return false;
        }
        ++FPos;
    }
    file = t->Text;
    const TXLSToken* next = FPos < FEnd ? &(*FTokens)[FPos] : nullptr;
    if (next && next->Type == ttSheetNameX) {
        ++FPos;
        const TXLSToken* ref = FPos < FEnd ? &(*FTokens)[FPos] : nullptr;
        if (!ref || (ref->Type != ttRefX && ref->Type != ttAreaX)) {
            Error(15, next->Text);
            return false;
        }
        int32_t sheet = -1, xti = -1;
        if (OnExternSheet)
            OnExternSheet(path, file, sheet, xti, true, "", next->Text);
        if (sheet < 0 || xti < 0) {
            Error(7, next->Text);
            return false;
        }
        ++FPos;
        FLastSheet = sheet;
        Reference(*ref, xti);
        return true;
    }
    if (next && next->Type == ttNameX) {
        ++FPos;
        int32_t name = -1, xti = -1;
        // With the sheet flag false the third argument brings back the index of an external name
        // instead of a sheet.
        if (OnExternSheet)
            OnExternSheet(path, file, name, xti, false, next->Text, "");
        if (name < 0 || xti < 0) {
            Error(7, next->Text);
            return false;
        }
        // The external name token is seven bytes: the id with its class, the xti, the name index
        // counted from one, and a zero word.
        Put8(uint8_t(0x19 + FClass));
        Put16(uint16_t(xti));
        Put16(uint16_t(name + 1));
        Put16(0);
        return true;
    }
    Error(9, file);
    return false;
}

// Encodes a cell or area, as a 3D token with its xti when externSheet is not negative. It does no
// range checks and relies on ReadCell having allowed only columns up to IV and rows 1 to 65536.
void TEncodeFormula::Reference(const TXLSToken& t, int32_t externSheet)
{
    struct TCell {
        uint16_t Row = 0, ColWord = 0;
    };
    auto parse = [](const std::string& s, size_t& p) {
        TCell c;
        bool colAbs = false, rowAbs = false;
        if (p < s.size() && s[p] == '$') {
            colAbs = true;
            ++p;
        }
        uint32_t col = 0;
        // Letters are base-26 digits from A = 1, so "IV" is 9 * 26 + 22 = 256, stored as column
        // 255.
        while (p < s.size() && IsUpper(s[p]))
            col = col * 26 + uint32_t(s[p++] - 'A' + 1);
        if (p < s.size() && s[p] == '$') {
            rowAbs = true;
            ++p;
        }
        uint32_t row = 0;
        while (p < s.size() && IsDigit(s[p]))
            row = row * 10 + uint32_t(s[p++] - '0');
        c.Row = uint16_t(row - 1);
        // The column word also carries the relative flags, bit 14 for the column and bit 15 for
        // the row, set when there is no dollar sign. "B3" gives row 2 and word 0xC001, "$B$3" the
        // same row and word 0x0001.
        c.ColWord = uint16_t(((col - 1) & 0x3FFF) | (colAbs ? 0 : 0x4000) | (rowAbs ? 0 : 0x8000));
        return c;
    };
    size_t p = 0;
    const TCell a = parse(t.Text, p);
    const bool area = p < t.Text.size() && t.Text[p] == ':';
    TCell b;
    if (area) {
        ++p;
        b = parse(t.Text, p);
    }
    if (externSheet < 0) {
        Put8(uint8_t((area ? 0x05 : 0x04) + FClass));
    } else {
        Put8(uint8_t((area ? 0x1B : 0x1A) + FClass));
        Put16(uint16_t(externSheet));
    }
    // An area stores both rows before both columns, not one corner after the other.
    if (area) {
        Put16(a.Row);
        Put16(b.Row);
        Put16(a.ColWord);
        Put16(b.ColWord);
    } else {
        Put16(a.Row);
        Put16(a.ColWord);
    }
}

void TEncodeFormula::Number(const std::string& text)
{
    double v = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale, so the decimal separator stays a point. The whole text must
    // be consumed, and a number too large for a double, such as 1E999, is reported as an error.
    const auto res = std::from_chars(text.data(), end, v);
    if (text.empty() || res.ec != std::errc() || res.ptr != end || !std::isfinite(v)) {
        Error(1, text);
        return;
    }
    // Whole numbers up to 65535 take the three-byte integer token, however they were typed: "1E3"
    // becomes 1E E8 03. Everything else, 65536 included, takes nine bytes with a double.
    if (v >= 0 && v <= 65535 && v == std::floor(v)) {
        Put8(0x1E);
        Put16(uint16_t(v));
        return;
    }
    Put8(0x1F);
    PutBytes(&v, 8);
}

void TEncodeFormula::String(const std::string& text)
{
    const std::u16string u = Xc12Utf8ToUtf16(text);
    // The limit counts UTF-16 units and not UTF-8 bytes, since that is the count stored in one
    // byte; a character outside the basic plane counts as two.
    if (u.size() >= 256) {
        Error(6, "");
        return;
    }
    Put8(0x17);
    Put8(uint8_t(u.size()));
    if (u.empty()) {
        Put8(0);
        return;
    }
    // The flag byte 1 marks 16-bit characters: "Hi" becomes 17 02 01 48 00 69 00.
    Put8(1);
    for (char16_t c : u)
        Put16(uint16_t(c));
}

// Writes the arguments first and the call token last. A function found by name only has its name
// token ahead of the arguments: MYFN(1), with the defined name at index 0, becomes 23 01 00 00 00
// 1E 01 00 42 02 FF 00.
void TEncodeFormula::Function(const TXLSToken& t, const TSpaces& lead)
{
    WriteSpaces(lead);
    const std::string& name = t.Text;
    const int32_t number = BiffFunctionByName(name);
    const auto& table = TExcelFunctions();
    bool userFunction = false;
    if (number >= 0) {
        // A table entry whose Min is 255 is refused in the same way as an unknown name.
        if (table[size_t(number)].Min == 255) {
            Error(4, name);
            return;
        }
    } else {
        // A function of no built-in number: a user-defined or add-in function,
        // known as a defined name; its name token goes before the arguments.
        const int32_t index = OnFindName ? OnFindName(name) : -1;
        int32_t addIn = -1, xti = -1;
        if (index >= 0) {
            Put8(0x23);
            Put16(uint16_t(index + 1));
            Put16(0);
        } else if (OnFindAddIn && OnFindAddIn(name, addIn, xti) && addIn >= 0 && xti >= 0) {
            // A function of an add-in: its external name.
            Put8(0x39);
            Put16(uint16_t(xti));
            Put16(uint16_t(addIn + 1));
            Put16(0);
        } else {
            Error(4, name);
            return;
        }
        userFunction = true;
    }
    int32_t count = 0;
    // The function token already stands for the opening parenthesis, so a closing one here means a
    // call without arguments, and count stays 0.
    const TXLSToken* next = Peek();
    if (next && next->Type == ttParenR) {
        Take();
    } else {
        for (;;) {
            // Set again for each argument, because a nested call leaves FClass at value. In a call
            // like F(G(A1),B1) the class of B1 would otherwise depend on the argument before it.
            FClass = number >= 0 ? BiffArgClass(number, count) : uint8_t(0x20);
            next = Peek();
            if (!next) {
                Error(3, "");
                break;
            }
            // A missing argument still counts and needs its own token: "F(1,)" has two arguments,
            // the second of them 0x16. The separator is left for the Take below.
            if (next->Type == ttListSep || next->Type == ttParenR) {
                SkipSpaces();
                Put8(0x16); // an empty argument
            } else {
                // Arguments and parentheses share one depth count, so a mix of both is bounded
                // too.
                if (++FDepth > kMaxDepth)
                    throw std::runtime_error("Error in formula " + FText + "\rFormula nested too deeply");
                Comparison();
                --FDepth;
            }
            ++count;
            next = Take();
            if (!next) {
                Error(3, "");
                break;
            }
            if (next->Type == ttParenR)
                break;
            if (next->Type != ttListSep) {
                Error(2, next->Text.empty() ? TokenTypeName(next->Type) : next->Text);
                break;
            }
        }
    }
    // After a call the operand class in force is value again.
    FClass = 0x40;
    if (userFunction) {
        // The call uses function number 0xFF, and the name token written first counts as an
        // argument, hence the one added to count.
        Put8(0x42);
        Put8(uint8_t(count + 1));
        Put16(0x00FF);
        return;
    }
    const TExcelFunction& f = table[size_t(number)];
    // The token 0x41 has no room for an argument count; a reader takes it from the function
    // number, so the count must match exactly.
    if (f.Min == f.Max) {
        if (count != f.Min) {
            Error(17, name);
            return;
        }
        Put8(0x41);
        Put16(uint16_t(number));
        return;
    }
    // Functions with a varying number of arguments use 0x42, which stores the count in front of
    // the function number.
    Put8(0x42);
    Put8(uint8_t(count));
    Put16(uint16_t(number));
}
