/*
 * Decodes a worksheet's autofilter records into a list indexed by column entry, and takes that
 * list down again. LoadFromRecords fetches the arrow count, then has TAutoFilter::LoadFromRecord
 * decode each filter: two fixed ten-byte conditions, followed by their texts, all read through one
 * cursor. A failed load puts the list and the arrow count back as they were. Clear calls out to
 * the drop-down controls and the name list, so both must outlive it.
 */
#include "sheet/xls/BIFF_AutoFilter5.h"

#include "sheet/xls/BIFF_Names5.h"
#include "sheet/xls/BIFF_Utils5.h"

#include <cstring>

namespace {

constexpr int32_t kFilterDatabase = 0x0D;

// One DOPER (MS-XLS 2.5.69) at p; the characters of a text condition come from the
// text area, whose cursor moves on past them.
void ReadDoper(const uint8_t* p, TAutoFilterCondition& c, TBiffRecordCursor& texts)
{
    c.Comparison = p[1];
    switch (p[0]) {
    case 0x02: {
        const uint32_t rk = uint32_t(p[2]) | uint32_t(p[3]) << 8 | uint32_t(p[4]) << 16 | uint32_t(p[5]) << 24;
        c.Kind = afkNumber;
        c.Number = DecodeRK(rk);
        break;
    }
    case 0x04:
        c.Kind = afkNumber;
        // Bytes 2 to 9 hold the double, filling the ten-byte condition exactly; memcpy is used
        // because the address need not be aligned.
        std::memcpy(&c.Number, p + 2, 8);
        break;
    case 0x06: {
        c.Kind = afkText;
        const uint8_t count = p[6];
        const uint8_t option = texts.U8("A condition's text");
        // The count is in characters, and option bit 0 marks two-byte ones: 3 characters take 6
        // bytes with the bit set, otherwise 3.
        const size_t bytes = (option & 1) ? 2 * size_t(count) : size_t(count);
        texts.Need(bytes, "A condition's text");
        // Steps back one byte because the converter gets the option byte together with the
        // characters, hence bytes + 1.
        c.Text = BiffBufferToString(texts.Ptr() - 1, bytes + 1, count);
        texts.Take(bytes, "A condition's text");
        break;
    }
    case 0x08:
        c.Kind = p[2] != 0 ? afkError : afkBoolean;
        c.BoolErr = p[3];
        break;
    default:
        c.Kind = afkNone;
        break;
    }
}

} // namespace

void TAutoFilter::LoadFromRecord(const uint8_t* data, size_t length)
{
    TBiffRecordCursor c(data, length, "AUTOFILTER");
    ColumnEntry = c.U16("The column entry");
    Options = c.U16("The option word");
    const uint8_t* d1 = c.Take(10, "The first condition");
    const uint8_t* d2 = c.Take(10, "The second condition");
    // The texts lie in condition order behind both conditions, so the first must be decoded before
    // the second.
    ReadDoper(d1, Condition1, c);
    ReadDoper(d2, Condition2, c);
}

void TAutoFilters::LoadFromRecords(const TBiffRecordRef& first, const TBiffRecordRef* info,
                                   const std::vector<TBiffRecordRef>& filters)
{
    if (!FFilterDatabase && FNames)
        FFilterDatabase = FNames->FindBuiltIn(kFilterDatabase, FSheetNumber);
    const size_t before = FItems.size();
    const uint16_t arrowsBefore = FArrows;
    FReading = true;
    try {
        // The arrow count comes from the first record if that is the AUTOFILTERINFO, otherwise
        // from the one after the FILTERMODE.
        const TBiffRecordRef* arrows = first.Id == 0x009D ? &first : info;
        if (arrows) {
            if (arrows->Length < 2)
                throw std::runtime_error("The AUTOFILTERINFO record of " + std::to_string(arrows->Length) +
                                         " bytes is too short (2 needed)");
            FArrows = uint16_t(arrows->Data[0] | (arrows->Data[1] << 8));
        } else {
            FArrows = 0;
        }
        for (const TBiffRecordRef& r : filters) {
            auto f = std::make_unique<TAutoFilter>(this);
            f->LoadFromRecord(r.Data, r.Length);
            // Pads skipped columns with null so that position equals column entry: a first filter
            // for entry 2 is stored behind two nulls.
            while (FItems.size() < f->ColumnEntry)
                FItems.push_back(nullptr);
            FItems.push_back(std::move(f));
        }
    } catch (...) {
        FItems.resize(before);
        FArrows = arrowsBefore;
        FReading = false;
        throw;
    }
    FReading = false;
}

void TAutoFilters::Clear()
{
    for (const auto& f : FItems)
        // A filter whose control key was never set owns no control to remove.
        if (f && f->ControlKey != 0 && DeleteControlById)
            DeleteControlById(f->ControlKey);
    FItems.clear();
    if (FNames)
        FNames->DeleteBuiltIn(kFilterDatabase, FSheetNumber + 1);
    FFilterDatabase = nullptr;
    FArrows = 0;
}
