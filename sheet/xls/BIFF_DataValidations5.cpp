/*
 * Turns the DV records of a BIFF sheet into validation objects and lets callers read or change
 * their formulas as text. LoadFromRecords copies the DVAL header, then appends one item per DV
 * record, and each item parses its own bytes through a cursor. Formulas stay BIFF8 tokens: reading
 * an expression decodes them on demand through the formula handler, and setting one encodes the
 * text into tokens. The handler is held by raw pointer in the collection and in its items, so it
 * has to outlive them or be replaced through SetFormulaHandler.
 */
#include "sheet/xls/BIFF_DataValidations5.h"

#include "platform/UEncoding.h"
#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xls/BIFF_Utils5.h"
#include "sheet/xls/formula/XLSBiffFormula.h"

#include <algorithm>
#include <cstring>

namespace {

// Blanks and control characters off both ends (a lone NUL, which writers put in
// for an empty text, goes too).
std::string TrimControl(const std::string& s)
{
    size_t b = 0, e = s.size();
    // The cast matters where char is signed: bytes from 0x80 up in UTF-8 text would be negative
    // there, compare as below a blank and be cut off.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// The count is in characters, so 5 characters take 5 bytes with flag 0 and 10 bytes with flag 1.
std::string ReadDVString(TBiffRecordCursor& c, const char* what)
{
    const uint16_t count = c.U16(what);
    if (count == 0)
        return {};
    const uint8_t flag = c.U8(what);
    if (flag != 0 && flag != 1)
        throw std::runtime_error("Unhandled string in DV");
    const size_t bytes = flag ? 2 * size_t(count) : size_t(count);
    const uint8_t* p = c.Take(bytes, what);
    const std::string text = flag ? Utf16ToUtf8(std::string_view(reinterpret_cast<const char*>(p), bytes), false)
                                  : WidenBytes(p, bytes, count);
    return TrimControl(text);
}

} // namespace

// The top left cell of the first area is passed on as the base cell, or column 0, row 0 when there
// is no area. Without a handler the name callback stays empty.
std::string DecodeAreaFormula(TFormulaHandler* handler, const std::vector<uint8_t>& tokens,
                              const TBaseCellAreas97* areas)
{
    if (tokens.empty())
        return {};
    int32_t col = 0, row = 0;
    if (areas && areas->Count() > 0) {
        col = areas->GetItems(0)->Col1;
        row = areas->GetItems(0)->Row1;
    }
    TXLSBiffNameCallback names;
    if (handler)
        names = [handler](int32_t kind, int32_t index, int32_t c, int32_t r, int32_t nameIndex) {
            return handler->NameText(kind, index, c, r, nameIndex);
        };
    std::string text;
    DecodeFormulaText(tokens.data(), tokens.size(), -1, text, ',', names, col, row);
    return text;
}

std::string TDataValidation::Decode(const std::vector<uint8_t>& tokens) const
{
    std::string text = DecodeAreaFormula(FHandler, tokens, &FAreas);
    // A list typed into the rule keeps its items apart with NUL characters.
    if (FType == vtList)
        std::replace(text.begin(), text.end(), '\0', ',');
    return text;
}

// Index 2 selects the second formula, any other value the first. Blank text clears the formula
// before the handler is looked at, so removal works without one.
void TDataValidation::SetExpression(int index, const std::string& text)
{
    std::vector<uint8_t>& f = index == 2 ? FFormula2 : FFormula1;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        f.clear();
        FAssigned = true;
        return;
    }
    if (!FHandler)
        throw std::runtime_error("The data validation has no formula handler to encode \"" + text + "\"");
    uint8_t buffer[512];
    // Encoding fills a local buffer and the member is replaced only at the end, which is what
    // keeps the old tokens when this throws.
    const int32_t n = FHandler->EncodeFormula(text, 0x20, int32_t(sizeof buffer), buffer);
    std::vector<uint8_t> tokens(buffer, buffer + n);
    // A typed-in list is one string whose items writers part with NUL characters
    // (the reading side turns them back into commas).
    if (FType == vtList && tokens.size() >= 3 && tokens[0] == 0x17 && size_t(tokens[1]) > 0) {
        const size_t count = tokens[1];
        const bool wide = tokens[2] & 1;
        // An exact size match shows that the string token is the whole formula; an expression that
        // merely starts with a string keeps its commas. For "a,b" in narrow form the tokens are 17
        // 03 00 61 2C 62, six bytes or 3 + 3, and 2C becomes 00.
        if (tokens.size() == 3 + count * (wide ? 2 : 1))
            for (size_t i = 0; i < count; ++i) {
                uint8_t* ch = &tokens[3 + i * (wide ? 2 : 1)];
                // In wide text the high byte must be zero too, or a character such as U+012C,
                // stored as 2C 01, would be damaged.
                if (ch[0] == ',' && (!wide || ch[1] == 0))
                    ch[0] = 0;
            }
    }
    f = std::move(tokens);
    FAssigned = true;
}

void TDataValidation::SetFormulaTokens(int index, const uint8_t* tokens, size_t length)
{
    std::vector<uint8_t>& f = index == 2 ? FFormula2 : FFormula1;
    f.assign(tokens, tokens + length);
    FAssigned = true;
}

// Fields are read strictly in record order, since where each one starts depends on the lengths
// before it. Members are filled along the way, so a throw leaves the item half loaded;
// LoadFromRecords then removes it.
void TDataValidation::LoadFromRecord(const uint8_t* data, size_t length, const TBiffWarn& warn)
{
    TBiffRecordCursor c(data, length, "DV");
    FRawFlags = c.U32("The option word");
    // Type is in bits 0 to 3, style in 4 to 6, operator in 20 to 23: 0x00300013 gives vtList (3),
    // vsWarning (1) and vopNotEqual (3).
    FType = TValidationType(FRawFlags & 0x0F);
    FStyle = TValidationStyle((FRawFlags >> 4) & 0x07);
    FOperator = TValidationOperator((FRawFlags >> 20) & 0x0F);
    InputTitle = ReadDVString(c, "The prompt title");
    ErrorTitle = ReadDVString(c, "The error title");
    InputMsg = ReadDVString(c, "The prompt text");
    ErrorMsg = ReadDVString(c, "The error text");
    for (std::vector<uint8_t>* f : {&FFormula1, &FFormula2}) {
        const uint16_t len = c.U16("A formula length");
        // Two bytes lie between the length and the tokens; without this skip the tokens would
        // start too early.
        c.Take(2, "A formula length");
        const uint8_t* p = c.Take(len, "A formula");
        f->assign(p, p + len);
    }
    const uint16_t count = c.U16("The range count");
    if (count > 4095) {
        if (warn)
            warn("A data validation lists " + std::to_string(count) +
                 " cell ranges, more than the 4095 a sheet allows; its ranges are left out");
        return;
    }
    // Checking the whole list up front, 8 bytes a range, makes a count the record cannot hold fail
    // before any range is added.
    c.Need(size_t(count) * 8, "The range list");
    FAreas.Reserve(size_t(FAreas.Count()) + count);
    for (uint16_t i = 0; i < count; ++i)
        FAreas.AddRef8(c.Take(8, "The range list"));
}

// The handler is not taken over, so the copied tokens are decoded through the target's own.
void TDataValidation::Assign(const TDataValidation& s)
{
    FAssigned = true;
    FRawFlags = s.FRawFlags;
    InputTitle = s.InputTitle;
    ErrorTitle = s.ErrorTitle;
    InputMsg = s.InputMsg;
    ErrorMsg = s.ErrorMsg;
    FFormula1 = s.FFormula1;
    FFormula2 = s.FFormula2;
    FType = s.FType;
    FStyle = s.FStyle;
    FOperator = s.FOperator;
    TBaseCellAreas97::Assign(FAreas, s.FAreas);
}

// ---------------------------------------------------------------- collection

void TDataValidations::SetFormulaHandler(TFormulaHandler* handler)
{
    FHandler = handler;
    for (auto& v : FItems)
        v->SetFormulaHandler(handler);
}

// The collection owns the item. The pointer stays good while further items are added, because the
// vector holds pointers and not the objects.
TDataValidation* TDataValidations::Add()
{
    FItems.push_back(std::make_unique<TDataValidation>(FHandler));
    return FItems.back().get();
}

void TDataValidations::ResetDVAL()
{
    std::memset(FDVAL, 0, sizeof FDVAL);
    std::memset(FDVAL + 10, 0xFF, 4); // no drop-down object yet
}

int32_t TDataValidations::DropDownObjectId() const
{
    // The bytes are little-endian and widened to unsigned before shifting, so a set top bit cannot
    // overflow a signed int. Four 0xFF bytes give -1.
    return int32_t(uint32_t(FDVAL[10]) | uint32_t(FDVAL[11]) << 8 | uint32_t(FDVAL[12]) << 16 |
                   uint32_t(FDVAL[13]) << 24);
}

void TDataValidations::Clear()
{
    TCollectionMoveCopy::Clear();
    ResetDVAL();
}

void TDataValidations::LoadFromRecords(const TBiffRecordRef* dval, const std::vector<TBiffRecordRef>& dvs,
                                       const TBiffWarn& warn)
{
    const int32_t before = Count();
    uint8_t saved[18];
    std::memcpy(saved, FDVAL, sizeof FDVAL);
    try {
        // Without a DVAL the expected count equals the number of records, so the check after the
        // loop cannot fail.
        size_t expected = dvs.size();
        if (dval) {
            if (dval->Length < 18)
                throw std::runtime_error("The DVAL record of " + std::to_string(dval->Length) +
                                         " bytes is too short (18 needed)");
            std::memcpy(FDVAL, dval->Data, 18);
            expected = uint32_t(FDVAL[14]) | uint32_t(FDVAL[15]) << 8 | uint32_t(FDVAL[16]) << 16 |
                       uint32_t(FDVAL[17]) << 24;
        }
        for (const TBiffRecordRef& r : dvs)
            Add()->LoadFromRecord(r.Data, r.Length, warn);
        // A DVAL count of 3 with two DV records throws here and both new items are dropped again;
        // a count of 2 with three records keeps all three.
        if (expected > dvs.size())
            throw std::runtime_error("Excpected record missing: DV");
    } catch (...) {
        Truncate(before);
        std::memcpy(FDVAL, saved, sizeof FDVAL);
        throw;
    }
}
