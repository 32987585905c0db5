#include "sheet/drawing/escher/UXLSDrawingLayer.h"

#include <stdexcept>
#include <unordered_map>

#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSComment5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/model/Xc12DataWorkbook5.h"
#include "sheet/model/Xc12DataWorksheet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/model/Xc12Utils5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xlsx/UXc12GraphicManager.h"
#include "sheet/xlsx/UXpgStream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {
// Widths and heights for the anchor offsets: a column's width in characters
// of the default font (7 pixels each, 5 of padding); a row's own height, which
// its ROW record gave (they come before the drawing in the sheet), else the
// sheet's default height (15 points when none is given); 9525 EMU a pixel,
// 12700 a point.
int64_t ColumnEmu(const TXc12DataWorksheet& ws, uint32_t col)
{
    double width = ws.SheetFormatPr.DefaultColWidth > 0 ? ws.SheetFormatPr.DefaultColWidth
                                                        : ws.SheetFormatPr.BaseColWidth + 0.71;
    for (int32_t i = 0; i < ws.Columns.Count(); ++i) {
        const TXc12Column& c = *ws.Columns.GetItems(i);
        if (int64_t(col) >= c.Col1 && int64_t(col) <= c.Col2) {
            width = c.Width;
            break;
        }
    }
    return int64_t(std::llround(width * 7 + 5)) * 9525;
}

int64_t RowEmu(TXc12DataWorksheet& ws, uint32_t row)
{
    // Heights in twips, in the row header and in the sheet's format.
    double twips = ws.SheetFormatPr.DefaultRowHeight > 0 ? ws.SheetFormatPr.DefaultRowHeight : 300;
    if (row <= uint32_t(XLS_MAXROW))
        if (const uint8_t* h = ws.GetCells()->FindRowHeader(int32_t(row)))
            twips = h[XLS_ROWHDR_HEIGHT] | (h[XLS_ROWHDR_HEIGHT + 1] & 0x7F) << 8;
    return std::llround(twips * 635);
}

const char* PictureExtension(uint8_t type)
{
    switch (type) {
    case msoblipEMF: return "emf";
    case msoblipWMF: return "wmf";
    case msoblipJPEG: return "jpg";
    case msoblipPNG: return "png";
    case msoblipDIB: return "bmp";
    default: return nullptr;
    }
}
} // namespace

// ---------------------------------------------------------------- TXLSSheetDrawing

TXLSSheetDrawing::TXLSSheetDrawing(TEscherGroup* group, const std::vector<std::string>* names, TXc12Fonts* fonts,
                                   std::vector<std::string>* warnings, const std::string& sheetName)
    : Drawing(std::make_unique<TEscherDrawing>(group, names, fonts, warnings)),
      Objects(std::make_unique<TDrawingObjects>(Drawing.get())),
      Controls(std::make_unique<TControlObjects>(Drawing.get())),
      Charts(std::make_unique<TDrwCharts>())
{
    Charts->Drawing = Drawing.get();
    Drawing->WarnPrefix = "Sheet \"" + sheetName + "\": ";
    Drawing->OnShapeRead = [this](TEscherDrawing&, TShape& shape) { AddShape(shape); };
}

TXLSSheetDrawing::~TXLSSheetDrawing()
{
    // The items observe the shapes: they go first, the drawing frees the shapes once.
    Charts->Clear();
    Controls->Forget();
    Objects->Forget();
}

void TXLSSheetDrawing::AddShape(TShape& shape)
{
    auto* s = shape.AsClientAnchor();
    if (!s)
        return;
    TShapeOutsideMso* i = s->Interface.get();
    switch (s->ShapeType) {
    case 75:
        Objects->Pictures.AddExistingShape(s);
        break;
    case 201:
        if (dynamic_cast<TShapeControlComboBox*>(i))
            Controls->ComboBoxes.AddExistingShape(s);
        else if (dynamic_cast<TShapeControlListBox*>(i))
            Controls->ListBoxes.AddExistingShape(s);
        else if (dynamic_cast<TShapeControlButton*>(i))
            Controls->Buttons.AddExistingShape(s);
        else if (dynamic_cast<TShapeControlCheckBox*>(i)) // radio buttons too: they are check boxes
            Controls->CheckBoxes.AddExistingShape(s);
        else if (auto* chart = dynamic_cast<TShapeOutsideMsoChart*>(i)) {
            try {
                Charts->AddExistingShape(s, chart->Root());
            } catch (const std::exception& e) {
                // The chart keeps its record tree; only its objects are missing.
                Drawing->Warn("the objects of chart shape " + std::to_string(s->Spid) + " are not read: " + e.what() +
                              "; its records are kept");
            }
        }
        break;
    case 202:
        if (i && i->AsNote())
            Objects->Notes.AddExistingShape(s);
        else
            Objects->Texts.AddExistingShape(s);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- TXLSDrawingLayer

TXLSDrawingLayer::TXLSDrawingLayer(TBIFF5& book)
    : FBook(book),
      FCharts([this](TXLSStream& stream, uint16_t) -> std::unique_ptr<TChartDrawingBase> {
          auto d = std::make_unique<TEscherDrawing>(&FGroup, nullptr, Fonts(), &FBook.Warnings);
          d->WarnPrefix = "A chart sheet's drawing: ";
          stream.BeginContinueRead();
          try {
              d->ReadMsoDrawing(stream);
          } catch (...) {
              stream.EndContinueRead();
              throw;
          }
          stream.EndContinueRead();
          return d;
      },
              [](TChartDrawingBase& drawing, TXLSStream& stream) {
                  auto* d = dynamic_cast<TEscherDrawing*>(&drawing);
                  if (!d)
                      throw std::runtime_error("A chart sheet's drawing of an unknown kind cannot be written");
                  d->WriteDrawing(stream);
              })
{
}

TXLSDrawingLayer::~TXLSDrawingLayer()
{
    // Sheet drawings give their clusters back to the group: they go first.
    FSheets.clear();
    FCharts.Clear();
}

TXc12Fonts* TXLSDrawingLayer::Fonts() const
{
    return FBook.Manager() ? FBook.Manager()->GetStyleSheet()->GetFonts() : nullptr;
}

TXLSSheetDrawing* TXLSDrawingLayer::SheetDrawing(int32_t sheet) const
{
    auto it = FSheets.find(sheet);
    return it == FSheets.end() ? nullptr : it->second.get();
}

void TXLSDrawingLayer::ReadDrawingGroup(TXLSStream& stream)
{
    FGroup.Clear();
    FGroup.ReadMsoDrawingGroup(stream);
}

void TXLSDrawingLayer::TakeNames()
{
    if (!FNamesTaken && FBook.Manager()) {
        // Control macros name defined names by their 1-based position.
        const TXc12DefinedNames& names = FBook.Manager()->GetWorkbook()->DefinedNames;
        for (int32_t i = 0; i < names.Count(); ++i)
            FNames.push_back(names.GetItems(i)->GetName());
        FNamesTaken = true;
    }
}

std::unique_ptr<TXLSSheetDrawing> TXLSDrawingLayer::NewSheetDrawing(const std::string& sheetName)
{
    TakeNames();
    auto d = std::make_unique<TXLSSheetDrawing>(&FGroup, &FNames, Fonts(), &FBook.Warnings, sheetName);
    d->Drawing->AddMacroName = [this](const std::string& name) { return AddMacroName(name); };
    d->Controls->Formulas = &FBook.Formulas();
    // Embedded charts encode their series' links with the workbook's names and sheets.
    d->Charts->Formulas = &FBook.Formulas();
    return d;
}

uint16_t TXLSDrawingLayer::AddMacroName(const std::string& name)
{
    TInternalNames& names = FBook.Formulas().InternalNames();
    // Shapes running one macro share its name: a second name of the same
    // text would be refused as taken.
    const int32_t existing = names.Find(name);
    if (existing >= 0) {
        FBook.Formulas().ExternalNames().FindOrAddInternalSheet(0xFFFE, 1);
        return uint16_t(existing + 1);
    }
    if (names.Count() >= 0xFFFF)
        throw std::runtime_error("The workbook has no room for another defined name");
    TInternalName* n = names.Add();
    try {
        n->SetName(name);
        n->SetProcedure(true);
        // The macro formula refers to the name through this workbook's entry.
        FBook.Formulas().ExternalNames().FindOrAddInternalSheet(0xFFFE, 1);
    } catch (...) {
        for (int32_t i = 0; i < names.Count(); ++i)
            if (names.GetItems(i) == n) {
                names.Delete(i);
                break;
            }
        throw;
    }
    FNames.push_back(name);
    return uint16_t(names.Count());
}

void TXLSDrawingLayer::ReadSheetDrawing(int32_t sheet, const std::string& sheetName, TXLSStream& stream)
{
    auto& slot = FSheets[sheet];
    slot = NewSheetDrawing(sheetName);
    slot->Drawing->ReadMsoDrawing(stream);
}

void TXLSDrawingLayer::InsertPicture(const TBIFFPictureAnchor& anchor, int32_t sheet, double col2Offset,
                                     double row2Offset)
{
    if (sheet < 0 || sheet >= FBook.Sheets().Count())
        throw std::runtime_error("Can not insert a picture: there is no sheet #" + std::to_string(sheet));
    for (int32_t v : {anchor.Col1, anchor.Row1, anchor.Col2, anchor.Row2})
        if (v < 0 || v > 0xFFFF)
            throw std::runtime_error("Can not insert a picture at cell position " + std::to_string(v));
    TMSOPicture* picture = FGroup.AddPicture();
    try {
        picture->LoadFromFile(anchor.FileName);
    } catch (...) {
        FGroup.RemovePicture(picture);
        throw;
    }
    TXLSSheetDrawing* sd = SheetDrawing(sheet);
    std::unique_ptr<TXLSSheetDrawing> created;
    if (!sd) {
        created = NewSheetDrawing(FBook.GetSheet(sheet)->GetName());
        sd = created.get();
    }
    TDrwPictures& pictures = sd->Objects->Pictures;
    const int32_t before = pictures.Count();
    try {
        TDrwPicture* p = pictures.Add();
        p->SetPictureName(picture->Name);
        p->SetCol1(anchor.Col1);
        p->SetCol1Offset(anchor.Col1Offset);
        p->SetRow1(anchor.Row1);
        p->SetRow1Offset(anchor.Row1Offset);
        p->SetCol2(anchor.Col2);
        p->SetRow2(anchor.Row2);
        p->SetCol2Offset(col2Offset);
        p->SetRow2Offset(row2Offset);
        FLastInserted = p;
    } catch (...) {
        if (pictures.Count() > before)
            pictures.DeleteAt(pictures.Count() - 1);
        FGroup.RemovePicture(picture);
        throw;
    }
    if (created)
        FSheets[sheet] = std::move(created);
}

void TXLSDrawingLayer::DropSheetDrawing(int32_t sheet)
{
    FSheets.erase(sheet);
}

void TXLSDrawingLayer::DeleteControlById(int32_t sheet, int32_t key)
{
    if (TXLSSheetDrawing* d = SheetDrawing(sheet))
        d->Controls->ComboBoxes.DeleteById(key);
}

size_t TXLSDrawingLayer::ReadNotes(int32_t sheet, TXLSStream& stream, std::vector<TXLSNoteFailure>& failures)
{
    TXLSSheetDrawing* d = SheetDrawing(sheet);
    // The records are parsed where they lie in the stream's bytes (once
    // final, in a stream still being decrypted), each attached a few records
    // behind its read: the note shapes lie far apart in a large drawing and
    // are asked for meanwhile.
    constexpr size_t kAhead = 8;
    if (stream.Encrypted())
        throw std::logic_error("NOTE records are read in place only from a decrypted stream");
    const uint8_t* data = stream.Data();
    const size_t size = size_t(stream.Size());
    size_t ready = 0;
    auto final = [&](size_t end) {
        if (end > ready)
            ready = stream.WaitReady(end);
        return end <= ready;
    };
    auto le16 = [&](size_t at) { return uint16_t(data[at] | data[at + 1] << 8); };
    size_t pos = size_t(stream.GetPosition());
    size_t ahead[kAhead]; // header offsets of the records read, not attached yet
    size_t read = 0, attached = 0;
    auto readOne = [&]() -> bool {
        if (pos > size || size - pos < 4 || !final(pos + 4))
            return false;
        const size_t length = le16(pos + 2);
        if (le16(pos) != 0x001C || length < 10 || length > size - pos - 4 || !final(pos + 4 + length))
            return false;
        ahead[read % kAhead] = pos;
        if (d)
            d->Drawing->PrefetchNote(le16(pos + 4 + 6));
        pos += 4 + length;
        ++read;
        return true;
    };
    auto attachOne = [&] {
        const size_t at = ahead[attached % kAhead];
        const size_t index = attached++;
        const uint16_t length = le16(at + 2);
        FNote.Decode(data + at + 4, length);
        if (!d) {
            failures.push_back({index, at, length,
                                "Can not find shape for note #" + std::to_string(FNote.ObjectId) +
                                    ": the sheet has no drawing"});
            return;
        }
        try {
            d->Drawing->AttachNote(FNote.Col, FNote.Row, FNote.Author(), FNote.ObjectId, FNote.Options);
        } catch (const std::exception& e) {
            failures.push_back({index, at, length, e.what()});
        }
    };
    for (;;) {
        if (read - attached == kAhead)
            attachOne();
        if (!readOne())
            break;
    }
    while (attached < read)
        attachOne();
    stream.Seek(int64_t(pos), 0);
    return read;
}

void TXLSDrawingLayer::ReadChartSheet(int32_t sheet, const std::string& name, TXLSStream& stream, const uint8_t* bof,
                                      size_t bofLength)
{
    FCharts.ReadChartSheet(stream, name, sheet, Fonts(), bof, bofLength);
}

void TXLSDrawingLayer::AfterRead(std::vector<std::string>& warnings)
{
    std::vector<std::string> quiet;
    std::vector<int32_t> ids;
    FGroup.GetPictureIds(ids);
    // Usually the store kept every BSE where it stood: then no reference
    // changes, and neither the map nor a walk over the shapes is needed.
    size_t same = 0;
    while (same < ids.size() && ids[same] == int32_t(same))
        ++same;
    std::unordered_map<int32_t, int32_t> positions;
    auto remap = [&](TEscherDrawing& d, const std::string& where) {
        if (d.BlipIdsUnchanged(same))
            return;
        if (positions.empty())
            for (size_t i = 0; i < ids.size(); ++i)
                positions.emplace(ids[i], int32_t(i));
        d.RemapBlipIds(positions, FGroupFailed ? quiet : warnings, where);
    };
    for (auto& [index, sheet] : FSheets) {
        const std::string& prefix = sheet->Drawing->WarnPrefix; // "Sheet "X": "
        remap(*sheet->Drawing, prefix.substr(0, prefix.size() - 2));
    }
    for (int32_t i = 0; i < FCharts.Count(); ++i)
        if (auto* d = dynamic_cast<TEscherDrawing*>(FCharts.GetSheetChart(i)->GetDrawing()))
            remap(*d, "Chart sheet \"" + FCharts.GetSheetChart(i)->Name + "\"");
}

void TXLSDrawingLayer::CopyToModel(TXc12Manager& book, std::vector<std::string>& warnings)
{
    TXc12DataWorksheets& sheets = *book.GetWorksheets();
    for (auto& [index, sheet] : FSheets) {
        if (index < 0 || index >= sheets.Count())
            continue;
        TXc12DataWorksheet& ws = *sheets.GetItems(index);
        TDrwNotes& notes = sheet->Objects->Notes;
        const int32_t count = notes.Count();
        ws.Comments.Reserve(ws.Comments.Count() + count);
        // Each note is a chain of places far apart in a large workbook: the
        // item, its shape, the shape's note, the note's text and the comment
        // index slot of its cell. Each is asked for a few notes ahead, the
        // next link once the one before it has had time to arrive.
        auto shapeOf = [&](int32_t i) { return notes.GetItems(i)->Shape(); };
        TXc12Font* noteFont = nullptr; // looked up with the first comment made
        for (int32_t i = 0; i < count; ++i) {
            if (i + 12 < count)
                __builtin_prefetch(notes.GetItems(i + 12));
            if (i + 8 < count)
                __builtin_prefetch(shapeOf(i + 8));
            if (i + 4 < count)
                __builtin_prefetch(shapeOf(i + 4)->Interface.get());
            if (i + 2 < count) {
                const TShapeOutsideMsoNote& ahead = notes.GetItems(i + 2)->Note();
                __builtin_prefetch(ahead.Text.data());
                ws.Comments.Prefetch(ahead.Col, ahead.Row);
            }
            TDrwNote& n = *notes.GetItems(i);
            const TShapeOutsideMsoNote& note = n.Note();
            if (!note.Attached) {
                warnings.push_back("Sheet \"" + ws.Name + "\": note shape " + std::to_string(n.GetSpId()) +
                                   " has no NOTE record naming its cell; it is not made a comment");
                continue;
            }
            if (!noteFont)
                noteFont = book.GetStyleSheet()->GetFonts()->AddNoteFont(false);
            AddPlainTextNote(ws.Comments, *book.GetStyleSheet(), note.Col, note.Row, note.Text, note.Author, noteFont);
        }
        CopyPictures(book, ws, *sheet, index + 1, warnings);
    }
}

using namespace xpgDrawing;

namespace {

// "Pict<sheet>_<picture>.<ext>", made without a formatted print: a workbook
// names one for each of its pictures.
void PictureName(std::string& name, int32_t sheetNumber, int32_t picture, const char* ext)
{
    char buf[48] = "Pict";
    char* p = std::to_chars(buf + 4, buf + 20, sheetNumber).ptr;
    *p++ = '_';
    p = std::to_chars(p, p + 16, picture).ptr;
    *p++ = '.';
    while (*ext && p < buf + sizeof buf)
        *p++ = *ext++;
    name.assign(buf, size_t(p - buf));
}

} // namespace

void TXLSDrawingLayer::CopyPictures(TXc12Manager& book, TXc12DataWorksheet& ws, TXLSSheetDrawing& sheet,
                                    int32_t sheetNumber, std::vector<std::string>& warnings)
{
    TDrwPictures& pictures = sheet.Objects->Pictures;
    if (pictures.Count() == 0)
        return;
    auto* doc = dynamic_cast<TXc12SheetDrawingDoc*>(ws.Drawing.get());
    if (!doc)
        return; // no drawing library for xlsx documents: the pictures stay with the xls objects
    auto* graphics = dynamic_cast<TXc12GraphicManager*>(book.GetGraphicManager());
    if (!graphics) {
        book.SetGraphicManager(std::make_unique<TXc12GraphicManager>(book.Errors()));
        graphics = static_cast<TXc12GraphicManager*>(book.GetGraphicManager());
    }
    TXc12GraphicImages& images = graphics->Images();
    images.Reserve(images.Count() + pictures.Count());
    // Each picture reads its item, its shape (anchor and property table), its
    // entry in the picture store and two slots of the image list's indexes:
    // scattered over the heap, and out of the cache in a large workbook. They
    // are loaded in stages a few pictures ahead, each stage reading what the
    // one before it loaded, so that the misses overlap the work on the
    // pictures before. What a stage finds (the store entry, the file name and
    // its keys in the image list) waits in a ring for the picture's turn.
    constexpr int32_t kAhead = 4;
    constexpr int32_t kRing = 16; // more than 2 * kAhead, a power of two
    struct TAhead {
        const TMSOPicture* Entry = nullptr; // nullptr: no picture of a kind the list takes
        const char* Ext = nullptr;
        std::string Name;
        TXc12GraphicImages::TPictureKeys Keys;
    };
    TAhead ring[kRing];
    const int32_t count = pictures.Count();
    auto findEntry = [&](int32_t k) {
        const int64_t id = pictures.GetItems(k)->GetPictureId();
        TAhead& a = ring[k % kRing];
        a.Entry = id <= 0 || id > FGroup.Count() ? nullptr : FGroup.GetMSOPicture(int32_t(id - 1));
        return a.Entry;
    };
    auto nameAndKeys = [&](int32_t k, int32_t ahead) {
        TAhead& a = ring[k % kRing];
        a.Ext = a.Entry ? PictureExtension(a.Entry->Type) : nullptr;
        if (!a.Ext)
            return;
        PictureName(a.Name, sheetNumber, k + 1, a.Ext);
        a.Keys = images.PictureKeys(a.Name, ahead);
        images.Prefetch(a.Keys);
    };
    for (int32_t k = 0; k < std::min(count, 2 * kAhead); ++k)
        findEntry(k);
    for (int32_t k = 0; k < std::min(count, kAhead); ++k)
        nameAndKeys(k, k);
    for (int32_t n = 0; n < count; ++n) {
        if (n + 4 * kAhead < count)
            __builtin_prefetch(pictures.GetItems(n + 4 * kAhead));
        if (n + 3 * kAhead < count) {
            const TShapeClientAnchor* s = pictures.GetItems(n + 3 * kAhead)->Shape();
            __builtin_prefetch(&s->Properties);
            __builtin_prefetch(reinterpret_cast<const char*>(&s->Properties) + 64);
            __builtin_prefetch(&s->Anchor);
        }
        if (n + 2 * kAhead < count)
            if (const TMSOPicture* e = findEntry(n + 2 * kAhead))
                __builtin_prefetch(e);
        if (n + kAhead < count)
            nameAndKeys(n + kAhead, kAhead);
        TDrwPicture& item = *pictures.GetItems(n);
        TAhead& ahead = ring[n % kRing];
        if (!ahead.Ext)
            continue;
        const TMSOPicture& pic = *ahead.Entry;
        const std::string& name = ahead.Name;
        // The image list keeps its own copy of the bytes, made once for each
        // store entry, whatever the number of shapes that draw it; a bitmap's
        // file (header and pixels) is made for it and handed over.
        TXc12GraphicImage*& image = FImageOfEntry[&pic];
        if (!image) {
            std::string bytes;
            try {
                if (pic.Type == msoblipDIB)
                    bytes = pic.SaveToStream();
                else
                    bytes.assign(pic.GetData());
            } catch (const std::exception& e) {
                warnings.push_back("Sheet \"" + ws.Name + "\": picture " + name + " is dropped: " + e.what());
                continue;
            }
            image = images.AddPicture(std::move(bytes), name, ahead.Keys);
            if (!image)
                continue; // refused (the error manager has its warning)
        }
        const int32_t imageIndex = [&] {
            const int32_t last = images.Count() - 1;
            if (last >= 0 && images.GetItems(last) == image)
                return last; // just added
            for (int32_t i = 0; i < images.Count(); ++i)
                if (images.GetItems(i) == image)
                    return i;
            return 0;
        }();
        const TMSOObjCLIENTANCHOR& a = item.Shape()->Anchor;
        TXc12PictureAnchor at;
        at.Col1 = int32_t(a.Col1);
        at.Col1Off = std::llround(item.GetCol1Offset() * double(ColumnEmu(ws, a.Col1)));
        at.Row1 = int32_t(a.Row1);
        at.Row1Off = std::llround(item.GetRow1Offset() * double(RowEmu(ws, a.Row1)));
        at.Col2 = int32_t(a.Col2);
        at.Col2Off = std::llround(item.GetCol2Offset() * double(ColumnEmu(ws, a.Col2)));
        at.Row2 = int32_t(a.Row2);
        at.Row2Off = std::llround(item.GetRow2Offset() * double(RowEmu(ws, a.Row2)));
        AddPictureAnchor(doc->Document().GetWsDr(), at, image, uint32_t(imageIndex + 2), image->FileName);
    }
}

void TXLSDrawingLayer::NamesChanged(int32_t delta)
{
    // Check boxes, radio buttons and combo boxes keep theirs.
    for (auto& [index, sheet] : FSheets) {
        TShapeGroup& root = sheet->Drawing->Root();
        for (int32_t i = 0; i < root.GetCount(); ++i) {
            TShapeOutsideMso* in = root.GetItems(i)->Interface.get();
            if (auto* button = dynamic_cast<TShapeControlButton*>(in))
                button->ShiftMacroNameIndex(delta);
            else if (auto* list = dynamic_cast<TShapeControlListBox*>(in); list && !list->Combo)
                list->ShiftMacroNameIndex(delta);
        }
    }
}

void TXLSDrawingLayer::Clear()
{
    FSheets.clear();
    FCharts.Clear();
    FGroup.Clear();
    FNames.clear();
    FNamesTaken = false;
    FGroupFailed = false;
    FImageOfEntry.clear();
}

void RegisterXLSDrawings()
{
    RegisterXLSDrawingReaderFactory(
        [](TBIFF5& book) -> std::unique_ptr<TXLSDrawingReader> { return std::make_unique<TXLSDrawingLayer>(book); });
}
