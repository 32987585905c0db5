// Chart sheets of an .xls workbook: each keeps its whole substream as a
// record tree whose root's owner is the collection, and the chart's own
// drawing when the substream holds one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheet/drawing/xlschart/BIFF_RecordStorageChart5.h"

class TSheetChart {
public:
    TSheetChart(std::string name, int32_t sheetIndex) : Name(std::move(name)), SheetIndex(sheetIndex) {}
    void AddDrawing(std::unique_ptr<TChartDrawingBase> drawing) { FDrawing = std::move(drawing); }
    TChartDrawingBase* GetDrawing() const { return FDrawing.get(); }
    TChartRecordUpdate* Root() const { return FRoot.get(); }

    std::string Name;
    int32_t SheetIndex = 0;

private:
    friend class TSheetCharts;
    std::unique_ptr<TChartRecordUpdate> FRoot;
    std::unique_ptr<TChartDrawingBase> FDrawing;
};

class TSheetCharts : public TChartTreeOwner {
public:
    // Reads a chart sheet's drawing (stream at the MSODRAWING body).
    using TDrawingReader = std::function<std::unique_ptr<TChartDrawingBase>(TXLSStream&, uint16_t length)>;
    // Writes a chart sheet's drawing in the place of its MSODRAWING record.
    using TDrawingWriter = std::function<void(TChartDrawingBase&, TXLSStream&)>;
    explicit TSheetCharts(TDrawingReader reader, TDrawingWriter writer = nullptr)
        : FReader(std::move(reader)), FWriter(std::move(writer))
    {
    }

    // The BOF (body given) has been read; reads the rest of the substream.
    void ReadChartSheet(TXLSStream& stream, const std::string& name, int32_t sheetIndex, TXc12Fonts* fonts,
                        const uint8_t* bof, size_t bofLength);
    TSheetChart* GetSheetChart(int32_t index) const { return FItems.at(size_t(index)).get(); }
    // The chart sheet of a BOUNDSHEET position; nullptr when none.
    TSheetChart* FindBySheet(int32_t sheetIndex) const;
    void Delete(int32_t sheetIndex);
    int32_t Count() const { return int32_t(FItems.size()); }
    void Clear() { FItems.clear(); }
    void ReadChartDrawing(TXLSStream& stream, uint16_t length) override;
    // The drawing of the chart sheet at the write index.
    void WriteChartDrawing(TXLSStream& stream) override;
    TXc12Fonts* ChartFonts() const override { return FFonts; }
    // Writes the chart sheet at index (its substream, BOF to EOF), with the
    // write index set to it meanwhile.
    void WriteChartSheet(int32_t index, TXLSStream& stream);
    // The chart sheet being written; -1 while none is.
    int32_t WriteIndex = -1;

private:
    TDrawingReader FReader;
    TDrawingWriter FWriter;
    TXc12Fonts* FFonts = nullptr;
    std::vector<std::unique_ptr<TSheetChart>> FItems;
};
