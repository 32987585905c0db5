/*
 * Loads the substream of each chart sheet into a record tree and writes it back, with the
 * collection acting as the owner that the tree calls for its drawing. While a sheet is read, the
 * drawing goes to the last chart in the list; while one is written, WriteIndex tells whose drawing
 * is wanted. The drawing's bytes are left to the two functions given to the constructor.
 */
#include "sheet/drawing/xlschart/USheetCharts.h"

#include <algorithm>
#include <stdexcept>

#include "sheet/xls/XLSStream5.h"

void TSheetCharts::ReadChartSheet(TXLSStream& stream, const std::string& name, int32_t sheetIndex, TXc12Fonts* fonts,
                                  const uint8_t* bof, size_t bofLength)
{
    FFonts = fonts;
    // Appended before its records are read, because ReadChartDrawing stores the drawing in the
    // last item.
    FItems.push_back(std::make_unique<TSheetChart>(name, sheetIndex));
    TSheetChart& chart = *FItems.back();
    chart.FRoot = std::make_unique<TChartRecordUpdate>(nullptr, CHARTRECID_ROOT, 0, nullptr);
    // Must be set before ReadChartRecords, which reaches ReadChartDrawing through the root's
    // owner.
    chart.FRoot->Owner = this;
    // The BOF just read heads the tree (at most its first 16 bytes).
    chart.FRoot->Append(std::make_unique<TChartRecord>(chart.FRoot.get(), BIFFRECID_BOF8,
                                                       std::min<size_t>(bofLength, 16), bof));
    TChartRecord::ReadChartRecords(*chart.FRoot, stream, fonts);
}

TSheetChart* TSheetCharts::FindBySheet(int32_t sheetIndex) const
{
    for (const auto& c : FItems)
        if (c->SheetIndex == sheetIndex)
            return c.get();
    return nullptr;
}

void TSheetCharts::Delete(int32_t sheetIndex)
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->SheetIndex == sheetIndex) {
            // Frees the chart's tree and drawing. Later charts move down one place, so their list
            // indexes change while their SheetIndex values stay.
            FItems.erase(FItems.begin() + long(i));
            return;
        }
}

void TSheetCharts::ReadChartDrawing(TXLSStream& stream, uint16_t length)
{
    if (FItems.empty() || !FReader)
        throw std::runtime_error("Chart record parent is not of excpected type");
    FItems.back()->AddDrawing(FReader(stream, length));
}

void TSheetCharts::WriteChartDrawing(TXLSStream& stream)
{
    if (WriteIndex < 0 || WriteIndex >= Count())
        throw std::runtime_error("No chart sheet is being written");
    TChartDrawingBase* d = FItems[size_t(WriteIndex)]->GetDrawing();
    if (!d)
        throw std::runtime_error("Chart sheet \"" + FItems[size_t(WriteIndex)]->Name +
                                 "\" has no drawing for its MSODRAWING record");
    if (!FWriter)
        throw std::runtime_error("Chart sheet drawings cannot be written here");
    FWriter(*d, stream);
}

void TSheetCharts::WriteChartSheet(int32_t index, TXLSStream& stream)
{
    if (index < 0 || index >= Count())
        throw std::runtime_error("Chart sheet index " + std::to_string(index) + " out of range");
    TSheetChart* c = GetSheetChart(index);
    // Restored on success and on error alike, so outside a write WriteChartDrawing finds -1 again
    // and raises.
    const int32_t was = WriteIndex;
    WriteIndex = index;
    try {
        c->Root()->Write(stream);
    } catch (...) {
        WriteIndex = was;
        throw;
    }
    WriteIndex = was;
}
