#include "sheet/drawing/xlschart/BIFF_RecordStorageChart5.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/xls/XLSStream5.h"

namespace {
void ReadBody(TXLSStream& stream, std::vector<uint8_t>& into, size_t length, bool clear)
{
    const size_t at = into.size();
    into.resize(at + length);
    if (length == 0)
        return;
    const int32_t got = clear ? stream.ReadUnencryptedData(into.data() + at, int32_t(length))
                              : stream.ReadRecordData(into.data() + at, int32_t(length));
    if (got != int32_t(length))
        throw std::runtime_error("The chart substream ends inside a record");
}
} // namespace

TXc12Font* ChartFontOf(TXc12Fonts* fonts, uint32_t biffIndex)
{
    if (!fonts || biffIndex == 4)
        return nullptr;
    const uint32_t model = biffIndex + 1;
    return model < uint32_t(fonts->Count()) ? fonts->GetItems(int32_t(model)) : nullptr;
}

TChartRecord::TChartRecord(TChartRecord* parent, uint16_t recId, size_t length, const uint8_t* data)
    : RecId(recId), Parent(parent)
{
    if (data)
        Data.assign(data, data + length);
    else
        Data.resize(length);
}

TChartRecord* TChartRecord::Append(std::unique_ptr<TChartRecord> r)
{
    r->Parent = this;
    FItems.push_back(std::move(r));
    return FItems.back().get();
}

TChartRecord* TChartRecord::InsertRecord(int32_t index, uint16_t recId, bool update, size_t length)
{
    std::unique_ptr<TChartRecord> r = update ? std::make_unique<TChartRecordUpdate>(this, recId, length, nullptr)
                                             : std::make_unique<TChartRecord>(this, recId, length, nullptr);
    TChartRecord* p = r.get();
    if (index < 0 || index >= Count())
        FItems.push_back(std::move(r));
    else
        FItems.insert(FItems.begin() + index, std::move(r));
    return p;
}

void TChartRecord::Resize(int64_t delta)
{
    const int64_t n = int64_t(Data.size()) + delta;
    Data.resize(n > 0 ? size_t(n) : 0);
}

TChartRecord* TChartRecord::FindRoot()
{
    TChartRecord* r = this;
    while (r->RecId != CHARTRECID_ROOT && r->Parent)
        r = r->Parent;
    return r;
}

TXc12Font* TChartRecord::FindFBI(TChartRecord& rec, uint16_t fontIndex)
{
    TChartRecord* root = rec.FindRoot();
    auto it = root->FFBI.find(fontIndex);
    return it == root->FFBI.end() ? nullptr : it->second;
}

uint64_t TChartRecord::TreeSize() const
{
    uint64_t n = 0;
    for (const auto& c : FItems)
        n += 1 + c->TreeSize();
    return n;
}

bool TChartRecord::ReadChartRecords(TChartRecord& rec, TXLSStream& stream, TXc12Fonts* fonts, int depth)
{
    for (;;) {
        TXLSRecordHeader h;
        if (stream.ReadHeader(h) < 4)
            throw std::runtime_error("The chart substream ends before its EOF");
        const int64_t left = stream.Size() - stream.GetPosition();
        if (int64_t(h.Length) > left)
            throw std::runtime_error("Chart record " + std::to_string(h.Id) + " of " + std::to_string(h.Length) +
                                     " bytes runs past the end of the stream");
        switch (h.Id) {
        case CHARTRECID_EOF: {
            auto r = std::make_unique<TChartRecord>(&rec, h.Id, 0, nullptr);
            ReadBody(stream, r->Data, h.Length, false);
            rec.Append(std::move(r));
            return true;
        }
        case CHARTRECID_END:
            stream.Seek(h.Length, 1);
            return false;
        case CHARTRECID_BEGIN: {
            stream.Seek(h.Length, 1);
            if (rec.Count() == 0)
                throw std::runtime_error("BEGIN record before any record of its block");
            if (depth + 1 > kMaxChartDepth)
                throw std::runtime_error("Chart records nest deeper than " + std::to_string(kMaxChartDepth) + " levels");
            if (ReadChartRecords(*rec.GetItems(rec.Count() - 1), stream, fonts, depth + 1))
                return true; // EOF ends the chart at any depth
            break;
        }
        case CHARTRECID_MSODRAWING: {
            if (h.Length <= 80) {
                stream.Seek(h.Length, 1);
                break;
            }
            rec.Append(std::make_unique<TChartRecord>(&rec, h.Id, h.Length, nullptr));
            TChartRecord* root = rec.FindRoot();
            if (!root->Owner)
                throw std::runtime_error("Chart record parent is not of excpected type");
            const int64_t body = stream.GetPosition();
            root->Owner->ReadChartDrawing(stream, h.Length);
            // The drawing reads on through the records of its shapes.
            if (stream.GetPosition() < body)
                stream.Seek(body + h.Length, 0);
            break;
        }
        case CHARTRECID_FONTX: {
            std::vector<uint8_t> b;
            ReadBody(stream, b, h.Length, false);
            const uint16_t index = b.size() >= 2 ? uint16_t(b[0] | (b[1] << 8)) : 0;
            auto r = std::make_unique<TChartRecord>(&rec, h.Id, 0, nullptr);
            r->Font = FindFBI(rec, index);
            if (!r->Font)
                r->Font = ChartFontOf(fonts, index);
            rec.Append(std::move(r));
            break;
        }
        case CHARTRECID_FBI: {
            auto r = std::make_unique<TChartRecord>(&rec, h.Id, 0, nullptr);
            ReadBody(stream, r->Data, h.Length, false);
            const uint16_t index = r->Data.size() >= 10 ? uint16_t(r->Data[8] | (r->Data[9] << 8)) : 0xFFFF;
            r->Font = ChartFontOf(fonts, index);
            TChartRecord* p = rec.Append(std::move(r));
            if (rec.RecId == CHARTRECID_ROOT && p->Data.size() >= 10) {
                // FindFBI looks among the root's FBI records by the font index they hold.
                const uint16_t own = uint16_t(p->Data[8] | (p->Data[9] << 8));
                rec.FFBI.emplace(own, p->Font);
            }
            break;
        }
        case CHARTRECID_GELFRAME: {
            auto r = std::make_unique<TChartRecordUpdate>(&rec, h.Id, 0, nullptr);
            ReadBody(stream, r->Data, h.Length, false);
            for (;;) {
                const uint16_t next = stream.PeekRecordId();
                if (next != CHARTRECID_GELFRAME && next != 0x003C)
                    break;
                TXLSRecordHeader c;
                stream.ReadHeader(c);
                if (int64_t(c.Length) > stream.Size() - stream.GetPosition())
                    throw std::runtime_error("A GELFRAME continuation runs past the end of the stream");
                ReadBody(stream, r->Data, c.Length, false);
            }
            rec.Append(std::move(r));
            break;
        }
        default: {
            auto r = std::make_unique<TChartRecord>(&rec, h.Id, 0, nullptr);
            ReadBody(stream, r->Data, h.Length, IsBOFRecordId(h.Id));
            rec.Append(std::move(r));
            break;
        }
        }
    }
}
