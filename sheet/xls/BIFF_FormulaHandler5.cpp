/*
 * Translates between formula text and BIFF8 tokens for one workbook, using the name tables and
 * sheet lists it holds. The record reader fills those tables through LoadExternRecord and
 * LoadName; after that, decoding asks NameText for each sheet prefix or name, while encoding calls
 * back into ExternSheet, FindAddIn and the internal names. ResolveNames uses the same state, so it
 * has to run once the records and sheet lists are in place. Encoding is not read-only: a reference
 * to a sheet can go through the find-or-add calls of the external names.
 */
#include "sheet/xls/BIFF_FormulaHandler5.h"

#include <exception>

#include "sheet/model/Xc12DataWorkbook5.h"
#include "sheet/xls/BIFF_Utils5.h"
#include "sheet/xls/formula/XLSBiffFormula.h"
#include "sheet/xls/formula/XLSFormulaEncoder.h"
#include "sheet/xls/formula/XLSFormulaDecoder.h"
#include "sheet/xls/formula/XLSFormulaTypes.h"

// The callbacks capture this, so they are bound to this object's address; a copied or moved
// handler would have an encoder still calling the old one.
TFormulaHandler::TFormulaHandler()
{
    FEncoder.OnFindName = [this](const std::string& name) { return FInternalNames.FindText(name); };
    FEncoder.OnExternSheet = [this](const std::string& path, const std::string& file, int32_t& sheetOrName,
                                    int32_t& externSheet, bool withSheet, const std::string& name,
                                    const std::string& sheet) {
        ExternSheet(path, file, sheetOrName, externSheet, withSheet, name, sheet);
    };
    FEncoder.OnFindAddIn = [this](const std::string& name, int32_t& nameIndex, int32_t& externSheet) {
        return FindAddIn(name, nameIndex, externSheet);
    };
}

// The search walks the EXTERNSHEET entries and not the books, because the caller needs an entry's
// index. The first match wins, ignoring letter case, and on false both outputs are left untouched.
// nameIndex is a zero-based position here, whereas NameText takes one that starts at 1.
bool TFormulaHandler::FindAddIn(const std::string& name, int32_t& nameIndex, int32_t& externSheet) const
{
    const std::string want = UpperCaseWide(name);
    const auto& books = FExternalNames.SupBooks();
    const auto& sheets = FExternalNames.ExtSheets();
    for (size_t e = 0; e < sheets.size(); ++e) {
        const int32_t b = sheets[e].SupBook;
        if (b < 0 || b >= int32_t(books.size()) || books[size_t(b)]->Marker != SUPBOOK_ADDIN)
            continue;
        const auto& names = books[size_t(b)]->ExtNames;
        for (size_t k = 0; k < names.size(); ++k)
            if (UpperCaseWide(RawBiffStringToText(names[k]->Name)) == want) {
                nameIndex = int32_t(k);
                externSheet = int32_t(e);
                return true;
            }
    }
    return false;
}

int32_t TFormulaHandler::EncodeFormula(const std::string& text, uint8_t operandClass, int32_t capacity,
                                       uint8_t* buffer)
{
    return FEncoder.Encode(text, operandClass, capacity, buffer);
}

// Three cases share this callback: a sheet of this workbook (path and file both empty), a sheet of
// another workbook, and a name in another workbook. Both outputs start at -1 and stay so when an
// own sheet or an external name is not found.
void TFormulaHandler::ExternSheet(const std::string& path, const std::string& file, int32_t& sheetOrName,
                                  int32_t& externSheet, bool withSheet, const std::string& name,
                                  const std::string& sheet)
{
    sheetOrName = -1;
    externSheet = -1;
    if (path.empty() && file.empty()) {
        int32_t count = 0;
        int32_t index = -1;
        if (SheetIndex) {
            index = SheetIndex(sheet, count);
        } else {
            count = int32_t(Sheets.size());
            const std::string want = UpperCaseWide(sheet);
            // The condition on index ends the loop at the first matching sheet.
            for (size_t i = 0; i < Sheets.size() && index < 0; ++i)
                if (UpperCaseWide(Sheets[i]) == want)
                    index = int32_t(i);
        }
        if (index >= 0) {
            externSheet = FExternalNames.FindOrAddInternalSheet(index, count);
            sheetOrName = index;
        }
        return;
    }
    if (withSheet) {
        int32_t s = -1, x = -1;
        if (FExternalNames.FindExternSheet(path, file, s, x, sheet)) {
            sheetOrName = s;
            externSheet = x;
            return;
        }
        // Reached only when the lookup above found no entry, so a known external sheet keeps its
        // existing index.
        int32_t book = -1;
        FExternalNames.FindOrAddExternSheet(path, file, book, x, sheet);
        sheetOrName = 0;
        externSheet = x;
        return;
    }
    int32_t n = -1, x = -1;
    if (FExternalNames.FindExternName(path, file, n, x, name)) {
        sheetOrName = n;
        externSheet = x;
    }
}

int32_t TFormulaHandler::ExternSheetToModelSheet(uint16_t index) const
{
    const int32_t s = FExternalNames.GetInternalSheet(index);
    // 0xFFFE and 0xFFFF are special marks and not sheet positions; NameText gives them meanings of
    // their own.
    if (s < 0 || s >= 0xFFFE)
        return -1;
    if (s < int32_t(ModelSheets.size()))
        return ModelSheets[size_t(s)];
    // With no ModelSheets list the two numberings are taken as equal. With one, a sheet beyond its
    // end gives -1. For a list of 0, -1, 1 sheet 2 maps to model sheet 1, and sheet 1, a chart
    // sheet, to -1.
    return ModelSheets.empty() ? s : -1;
}

void TFormulaHandler::LoadExternRecord(uint16_t id, const uint8_t* data, size_t len)
{
    switch (id) {
    case 0x01AE: FExternalNames.LoadSupBook(data, len); break;      // SUPBOOK
    case 0x0023: FExternalNames.LoadExternName(data, len); break;   // EXTERNNAME
    case 0x0017: FExternalNames.LoadExternSheet(data, len); break;  // EXTERNSHEET
    // Other record ids are ignored without an error.
    default: break;
    }
}

void TFormulaHandler::LoadName(const uint8_t* d, size_t len)
{
    // Formula tokens count names by their NAME record's position, so every
    // record takes a place, also one whose name cannot be read.
    TInternalName* n = FInternalNames.Add();
    // Byte 14 is the last one read at a fixed offset, so 15 bytes are the least a readable record
    // has.
    if (len < 15)
        return;
    const uint16_t options = uint16_t(d[0] | (d[1] << 8));
    const size_t chars = d[3];
    n->SheetIndex = uint16_t(d[8] | (d[9] << 8));
    n->Options = options;
    const bool wide = (d[14] & 1) != 0;
    // The leading 1 is the flag byte before the characters. A narrow name of 5 characters takes 6
    // bytes, so its tokens start at offset 20; a wide one takes 11 and they start at 25.
    const size_t nameBytes = 1 + chars * (wide ? 2 : 1);
    if (chars == 0 || 14 + nameBytes > len)
        return;
    const std::string raw = BiffBufferToRaw(d + 14, len - 14, int32_t(chars));
    // For a built-in name the character after the flag byte is a code, which becomes its text
    // behind "_xlnm."; a code without a text keeps the raw name.
    if (options & 0x0020) {
        const char* text = BuiltInNameText(raw.size() > 1 ? uint8_t(raw[1]) : 0xFF);
        n->Name = text ? StringToBiffBuffer(std::string("_xlnm.") + text) : raw;
    } else {
        n->Name = raw;
    }
    const size_t at = 14 + nameBytes;
    const size_t cce = size_t(d[4] | (d[5] << 8));
    // A token length that runs past the record leaves the definition unset but keeps the name.
    if (at + cce <= len)
        n->Definition.assign(d + at, d + at + cce);
}

// Text that a name already has is kept; only an empty one is decoded. Classification works from
// the tokens, so it also runs for names whose decoding failed.
void TFormulaHandler::ResolveNames(TXc12DefinedNames& names)
{
    const auto externSheet = [this](uint16_t index) { return ExternSheetToModelSheet(index); };
    for (int32_t i = 0; i < names.Count(); ++i) {
        TXc12DefinedName* d = names.GetItems(i);
        if (!d || !d->HoldsFileTokens())
            continue;
        if (d->Definition.empty()) {
            try {
                DecodeFormula(d->Compiled.data(), d->Compiled.size(), d->Definition);
            } catch (const std::exception&) {
                // Tokens that do not decode keep an empty text; the tokens stay.
                d->Definition.clear();
            }
        }
        TXLSArea3D a;
        d->DefinitionKind = uint8_t(PtgsToArea3D(d->Compiled.data(), d->Compiled.size(), a, externSheet));
        d->RefSheet = a.Sheet, d->RefCol1 = a.Col1, d->RefRow1 = a.Row1, d->RefCol2 = a.Col2, d->RefRow2 = a.Row2;
    }
}

// The SheetName and SheetIndex callbacks and the encoder's wiring stay, so the handler can be
// filled again at once.
void TFormulaHandler::Clear()
{
    FExternalNames.Clear();
    FInternalNames.Clear();
    Sheets.clear();
    ModelSheets.clear();
}

// Passes -1, -1 as the base cell, where DecodeAreaFormula passes a real one.
void TFormulaHandler::DecodeFormula(const uint8_t* ptgs, size_t len, std::string& text)
{
    DecodeFormulaText(ptgs, len, -1, text, ',',
                      [this](int32_t kind, int32_t index, int32_t col, int32_t row, int32_t nameIndex) {
                          return NameText(kind, index, col, row, nameIndex);
                      },
                      -1, -1);
}

// The SheetName callback takes precedence over the list; an index outside the list is shown as its
// number.
std::string TFormulaHandler::SheetText(int32_t sheet) const
{
    if (SheetName)
        return SheetName(sheet);
    if (sheet >= 0 && sheet < int32_t(Sheets.size()))
        return Sheets[size_t(sheet)];
    return std::to_string(sheet);
}

// Tokens count names from 1 and the table from 0, hence the nameIndex - 1 throughout: 3 reads item
// 2, and 0 becomes -1 and gives "#NAME?". For kind 2 a negative nameIndex asks for a sheet prefix
// such as "Jan!" instead of a name.
std::string TFormulaHandler::NameText(int32_t kind, int32_t index, int32_t col, int32_t row, int32_t nameIndex)
{
    auto internalName = [&](int32_t i) -> std::string {
        if (i < 0 || i >= FInternalNames.Count())
            return "#NAME?";
        return FInternalNames.GetItems(i)->GetText();
    };
    if (kind == 2) {
        if (index == 0xFFFF)
            return "#REF!!";
        if (index < 0 || index >= int32_t(FExternalNames.ExtSheets().size()))
            return "#REF!!";
        const TExtSheetData& e = FExternalNames.ExtSheets()[size_t(index)];
        const int32_t sheet = FExternalNames.GetInternalSheet(index);
        // A function of an add-in: the external name alone.
        if (e.SupBook >= 0 && e.SupBook < int32_t(FExternalNames.SupBooks().size()) &&
            FExternalNames.SupBooks()[size_t(e.SupBook)]->Marker == SUPBOOK_ADDIN && nameIndex >= 1) {
            const auto& names = FExternalNames.SupBooks()[size_t(e.SupBook)]->ExtNames;
            if (size_t(nameIndex - 1) < names.size())
                return RawBiffStringToText(names[size_t(nameIndex - 1)]->Name);
        }
        if (sheet == 0xFFFE)
            return internalName(nameIndex - 1);
        // Has to precede the nameIndex test below, or a name of another workbook would be looked
        // up among this workbook's own names.
        if (sheet < 0)
            return FExternalNames.GetAsString(index, nameIndex);
        if (nameIndex >= 0)
            return internalName(nameIndex - 1);
        if (sheet == 0xFFFF)
            return "#REF!!";
        std::string first = SheetText(sheet);
        // A range over several sheets gets both names, unless the last index is one of the special
        // marks.
        if (e.LastSheet != e.FirstSheet && e.LastSheet < 0xFFFE) {
            std::string last = SheetText(e.LastSheet);
            const std::string qf = XLSQuoteSheetName(first), ql = XLSQuoteSheetName(last);
            // The quoted forms serve only as a test of whether either name needs quotes. If so,
            // one pair encloses the whole range and inner apostrophes are doubled: It's and Mar
            // give 'It''s:Mar'!.
            if (qf == first && ql == last)
                return first + ":" + last + "!";
            std::string s = "'";
            for (char c : first + ":" + last) {
                s += c;
                if (c == '\'')
                    s += '\'';
            }
            return s + "'!";
        }
        return XLSQuoteSheetName(first) + "!";
    }
    if (kind == 4)
        return SheetText(index) + "!" + XLSCellText(col, row, false, false);
    // Kind 0 and any kind not handled above read the internal names.
    return internalName(nameIndex - 1);
}
