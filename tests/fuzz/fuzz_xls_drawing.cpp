// libFuzzer target: reads the input as an .xls workbook (a compound file or a
// plain BIFF8 stream) with the drawing library registered, so that the drawing
// group, the sheet drawings with their OBJ, TXO and NOTE records and the chart
// substreams are read; then copies notes into the model, writes every sheet
// drawing to memory, writes out every stored picture and writes every chart's
// record tree back to memory. Anything but a clean error or a warning is a find; each find
// is copied to tests/fuzz/regressions/xls_drawing/ and replayed by the ordinary
// tests.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/xls/XLSStream5.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        RegisterXLSDrawings();
        return true;
    }();
    (void)registered;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    TXLSErrorManager errors;
    TXc12Manager book(&errors);
    book.Clear();
    book.BeginLoad();
    TBIFF5 xls(&book);
    try {
        xls.LoadFromStream(&bytes);
        std::vector<std::string> warnings;
        if (auto* layer = dynamic_cast<TXLSDrawingLayer*>(xls.Drawings())) {
            layer->CopyToModel(book, warnings);
            // What was read writes again (form controls included), or raises.
            for (int32_t sheet = 0; sheet < xls.Sheets().Count(); ++sheet) {
                TXLSSheetDrawing* sd = layer->SheetDrawing(sheet);
                if (!sd)
                    continue;
                try {
                    TXLSStream out;
                    out.OpenMemory();
                    sd->Drawing->WriteDrawing(out);
                } catch (const std::runtime_error&) {
                }
            }
            for (int32_t i = 0; i < layer->Group().Count(); ++i) {
                try {
                    (void)layer->Group().GetMSOPicture(i)->SaveToStream();
                } catch (const std::runtime_error&) {
                }
            }
            TSheetCharts& charts = layer->ChartSheets();
            for (int32_t i = 0; i < charts.Count(); ++i) {
                TXLSStream out;
                out.OpenMemory();
                try {
                    charts.WriteChartSheet(i, out);
                } catch (const std::runtime_error&) {
                }
            }
            for (int32_t sheet = 0; sheet < 256; ++sheet)
                if (TXLSSheetDrawing* d = layer->SheetDrawing(sheet))
                    for (int32_t i = 0; i < d->Drawing->Root().GetCount(); ++i)
                        if (auto* c = dynamic_cast<TShapeOutsideMsoChart*>(d->Drawing->Root().GetItems(i)->Interface.get())) {
                            TXLSStream out;
                            out.OpenMemory();
                            try {
                                c->Write(out);
                            } catch (const std::runtime_error&) {
                            }
                        }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
