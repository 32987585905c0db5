/*
 * Turns the stored cells of a loaded workbook model into display text, plain text, variants, dates
 * and formulas, and manages the sheet objects that do so. The workbook holds the model container
 * and one sheet object per model sheet; BuildSheets takes a filled container, while AddSheet makes
 * one when there is none. Sheet objects keep plain pointers into the container, so they are
 * dropped before it. A read locates the cell, switches on its type and hands numbers to the
 * workbook, which resolves each style to a cached format. Those caches fill inside const methods,
 * so PrepareConcurrentReads has to run before threads share the workbook.
 */
#include "sheet/model/XLSSheetData5.h"

#include "core/UStringUtil.h"

#include <climits>
#include <cmath>
#include <stdexcept>

#include "core/ULocale.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSFormulaService5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/model/Xc12DataSST5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {

// A code past the table reads as entry 0, so an unexpected byte in a cell still gives a text.
const char* ErrorText(uint8_t code)
{
    return code < Xc12CellErrorNames.size() ? Xc12CellErrorNames[code] : Xc12CellErrorNames[0];
}

} // namespace

// ---------------------------------------------------------------- worksheet

TXLSPrintSettings::TXLSPrintSettings(TXc12DataWorksheet* worksheet, uint8_t defaultPaperSize) : FWorksheet(worksheet)
{
    // Only a size of 0 is replaced, so a sheet's own choice stays. The mask keeps the low seven
    // bits of the default: 0x89 would be stored as 9.
    if (FWorksheet->PageSetup.PaperSize == 0)
        FWorksheet->PageSetup.PaperSize = defaultPaperSize & 0x7F;
}

// Wraps one model sheet. The helpers built here are given pointers into the worksheet, the style
// sheet or the model, so the model has to outlive this object. The index must be the sheet's
// position in the model: formula decoding, picture insertion and CalcDimensionsOnce rely on it.
TXLSWorksheet::TXLSWorksheet(TXLSWorkbook* workbook, int32_t index, TXc12DataWorksheet* worksheet, TXc12Manager* model)
    : FWorkbook(workbook), FIndex(index), FWorksheet(worksheet), FModel(model), FCells(worksheet->GetCells())
{
    TXc12DataStyleSheet* styles = model->GetStyleSheet();
    FRows = std::make_unique<TXLSRows>(styles, FCells);
    FColumns = std::make_unique<TXLSColumns>(&worksheet->Columns, styles, worksheet);
    FColumns->OnColumnChanged = [](TXc12DataWorksheet*, TXLSColumns*, int32_t, int32_t) {};
    FComments = std::make_unique<TXLSComments>(model, styles, &worksheet->Comments);
    FDrawing = std::make_unique<TXLSDrawing>(worksheet->Drawing.get());
    // The drawing's pictures go into the workbook's BIFF drawing of this sheet.
    FDrawing->PictureHook = [this](const TXLSPictureAnchor& anchor, double col2Offset, double row2Offset) {
        // FIndex is read through the captured object when the hook runs, so this object must stay
        // at its address; the workbook holds it by unique_ptr, and growth of the sheet list does
        // not move it.
        return FWorkbook->InsertBIFFPicture(anchor, FIndex, col2Offset, row2Offset);
    };
    FPrintSettings = std::make_unique<TXLSPrintSettings>(worksheet, model->DefaultPaperSize);
    if (worksheet->SheetViews.Count() > 0) {
        FView = worksheet->SheetViews.GetItems(0);
    } else {
        // A sheet without a stored view gets one that belongs to this object and is not added to
        // the model, so that FView is set before the pane takes an address inside it.
        FOwnedView = std::make_unique<TXc12SheetView>();
        FView = FOwnedView.get();
    }
    FPane = std::make_unique<TXLSPane>(&FView->Pane);
    FProtection = std::make_unique<TXLSSheetProtection>(&worksheet->SheetProtection);
    FSelectedAreas = std::make_unique<TXLSSelectedAreas>();
    FCellAreas = std::make_unique<TCellAreas>();
    FCell = std::make_unique<TXLSCell>(styles, FCells);
    FFormattedCell = std::make_unique<TXLSFormattedCell>();
    // FCell has to exist by now, because the range stores the plain pointer.
    FRange = std::make_unique<TXLSRange>(model, FCell.get());
}

TXLSWorksheet::~TXLSWorksheet() = default;

void TXLSWorksheet::AfterLoad() { FDrawing->AfterLoad(); }

// Matches the exact type asked for, not a base or derived one. The result is still owned by this
// sheet or the model, and the caller must cast it back to the very type it named.
void* TXLSWorksheet::GetMemberOfClass(const std::type_info& type) const
{
    if (type == typeid(TXc12DataWorksheet))
        return FWorksheet;
    // Asking for TCellAreas yields the selected areas, not FCellAreas. The cast to the base comes
    // before the conversion to void*, since the caller will cast back to TCellAreas*.
    if (type == typeid(TCellAreas))
        return static_cast<TCellAreas*>(FSelectedAreas.get());
    if (type == typeid(TXLSColumns))
        return FColumns.get();
    if (type == typeid(TXLSRows))
        return FRows.get();
    return nullptr;
}

// Writes into the caller's string so that a loop over many cells can reuse one buffer; a missing
// cell leaves it empty.
void TXLSWorksheet::GetAsFmtString(int32_t col, int32_t row, std::string& text) const
{
    TXLSCellLocator l;
    if (!FCells || !FCells->FindCell(col, row, l)) {
        text.clear();
        return;
    }
    CellFmtText(l, col, row, text);
}

// The locator must come from a successful FindCell for this same column and row, because the
// formula branch looks the cell up again by its coordinates. Blank cells fall to the default case
// and keep the cleared text.
void TXLSWorksheet::CellFmtText(const TXLSCellLocator& l, int32_t col, int32_t row, std::string& text) const
{
    text.clear();
    const TXLSCellType type = FCells->CellType(l);
    // Relies on the formula types coming last in TXLSCellType. GetAsFormula applies the same
    // limit, so a cell that passes here is not refused there as being of the wrong type.
    if (FWorkbook->ShowFormulas && type >= xctFloatFormula) {
        text = GetAsFormula(col, row);
        return;
    }
    switch (type) {
    case xctBoolean: text = FCells->GetBoolean(l) ? Xc12BoolTrueText : Xc12BoolFalseText; break;
    case xctBooleanFormula: text = FCells->GetFormulaBoolean(l) ? Xc12BoolTrueText : Xc12BoolFalseText; break;
    case xctError: text = ErrorText(FCells->GetErrorCode(l)); break;
    case xctErrorFormula: text = ErrorText(FCells->GetFormulaError(l)); break;
    case xctString: {
        // The low five bits of the cell type tell how the cell is stored. Only the two
        // shared-string kinds have an index to look up; another kind gives empty text.
        const int32_t kind = l.CellType & 0x1F;
        if (kind == XLS_KIND_SST16 || kind == XLS_KIND_SST32)
            text.assign(FWorkbook->SSTView(FCells->GetSSTIndex(l))); // keeps the caller's buffer
        break;
    }
    case xctStringFormula: text = FCells->GetFormulaString(l); break;
    case xctFloat: FWorkbook->FormatNumber(FCells->GetNumber(l), FCells->GetStyle(l), text); break;
    case xctFloatFormula: FWorkbook->FormatNumber(FCells->GetFormulaNumber(l), FCells->GetStyle(l), text); break;
    default: break;
    }
}

// Succeeds only for a number, or a formula with a numeric result, whose format shows a date or
// time. A missing cell, text, or a plain number format returns false.
bool TXLSWorksheet::GetAsCellDate(int32_t col, int32_t row, TCellDate& date) const
{
    TXLSCellLocator l;
    if (!FCells || !FCells->FindCell(col, row, l))
        return false;
    double value = 0;
    switch (FCells->CellType(l)) {
    case xctFloat: value = FCells->GetNumber(l); break;
    case xctFloatFormula: value = FCells->GetFormulaNumber(l); break;
    default: return false;
    }
    long long shownMs = -1;
    // shownMs receives the time as the format displays it, or -1 when no mask supplies one, and is
    // passed on so that the conversion can take account of it.
    const uint8_t kind = FWorkbook->NumberDateKind(value, FCells->GetStyle(l), &shownMs);
    return kind != 0 && CellDateFromNumber(value, FWorkbook->GetDate1904(), kind == 2, date, kind == 1, shownMs);
}

std::string TXLSWorksheet::GetAsFmtString(int32_t col, int32_t row) const
{
    std::string s;
    GetAsFmtString(col, row, s);
    return s;
}

std::string TXLSWorksheet::GetAsString(int32_t col, int32_t row) const
{
    TXLSCellLocator l;
    if (!FCells || !FCells->FindCell(col, row, l))
        return {};
    std::string text;
    CellPlainText(l, col, row, text);
    return text;
}

// Differs from CellFmtText only for numbers, which ignore the cell's style: 45000 under a date
// format comes out as the general number text.
void TXLSWorksheet::CellPlainText(const TXLSCellLocator& l, int32_t col, int32_t row, std::string& text) const
{
    text.clear();
    const TXLSCellType type = FCells->CellType(l);
    if (FWorkbook->ShowFormulas && type >= xctFloatFormula) {
        text = GetAsFormula(col, row);
        return;
    }
    switch (type) {
    case xctBoolean: text = FCells->GetBoolean(l) ? Xc12BoolTrueText : Xc12BoolFalseText; break;
    case xctBooleanFormula: text = FCells->GetFormulaBoolean(l) ? Xc12BoolTrueText : Xc12BoolFalseText; break;
    case xctError: text = ErrorText(FCells->GetErrorCode(l)); break;
    case xctErrorFormula: text = ErrorText(FCells->GetFormulaError(l)); break;
    case xctString: {
        const int32_t kind = l.CellType & 0x1F;
        if (kind == XLS_KIND_SST16 || kind == XLS_KIND_SST32)
            text.assign(FWorkbook->SSTView(FCells->GetSSTIndex(l)));
        break;
    }
    case xctStringFormula: text = FCells->GetFormulaString(l); break;
    case xctFloat: GeneralNumberText(FCells->GetNumber(l), text); break;
    case xctFloatFormula: GeneralNumberText(FCells->GetFormulaNumber(l), text); break;
    default: break;
    }
}

// Missing and blank cells both give the integer 0, so a caller cannot tell them from each other by
// the result. Errors come back as their text, and ShowFormulas has no effect here.
TXLSVariant TXLSWorksheet::GetAsVariant(int32_t col, int32_t row) const
{
    TXLSCellLocator l;
    if (!FCells || !FCells->FindCell(col, row, l))
        return int32_t(0);
    switch (FCells->CellType(l)) {
    case xctBoolean: return FCells->GetBoolean(l);
    case xctBooleanFormula: return FCells->GetFormulaBoolean(l);
    case xctError: return std::string(ErrorText(FCells->GetErrorCode(l)));
    case xctErrorFormula: return std::string(ErrorText(FCells->GetFormulaError(l)));
    case xctString: return GetAsString(col, row);
    case xctStringFormula: return FCells->GetFormulaString(l);
    case xctFloat: return FCells->GetNumber(l);
    case xctFloatFormula: return FCells->GetFormulaNumber(l);
    default: return int32_t(0);
    }
}

// Works in two ways: stored tokens are decoded by the formula layer, while stored text is returned
// with its leading external link number replaced by a file name. Raises when the cell is missing
// or holds no formula, so callers test the type first.
std::string TXLSWorksheet::GetAsFormula(int32_t col, int32_t row) const
{
    TXLSCellLocator l;
    if (!FCells || !FCells->FindCell(col, row, l) || FCells->CellType(l) < xctFloatFormula)
        throw std::runtime_error("Cell is missing/is of wrong type");
    if (FCells->IsFormulaCompiled(l)) {
        // Stored tokens (an .xls cell, a moved shared formula): the formula
        // layer decodes them for this sheet.
        TXc12Manager* book = FWorkbook->GetBook();
        std::unique_ptr<TXLSFormulaService> formulas = book ? CreateFormulaService(*book) : nullptr;
        if (!formulas)
            throw std::runtime_error("Formula is compiled");
        int32_t n = 0;
        const uint8_t* p = FCells->GetFormulaPtgs(l, n);
        std::string text;
        // A negative length is passed as 0, since a cast to size_t would turn it into a huge
        // count.
        formulas->DecodeFormula(FCells, FIndex, text, p, size_t(n > 0 ? n : 0));
        return text;
    }
    std::string text = FCells->GetFormulaText(l);
    if (text.size() > 2 && text[0] == '[') {
        const size_t close = text.find(']');
        if (close != std::string::npos && close >= 2) {
            int64_t n = -1;
            const std::string digits = text.substr(1, close - 1);
            // At most nine digits are accepted, so the value fits both stoll and the later int32_t
            // cast. A bracket that holds anything else, such as a file name, leaves the text
            // unchanged.
            if (!digits.empty() && digits.size() < 10 && digits.find_first_not_of("0123456789") == std::string::npos)
                n = std::stoll(digits);
            TXc12Manager* book = FWorkbook->GetBook();
            if (n > 0 && book) {
                // The file name of external link n (1-based); empty when there is none.
                TXc12DataXLinks& links = *book->GetXLinks();
                const std::string name = n <= links.Count() ? links[int32_t(n - 1)]->ExternalBook.Filename : std::string();
                // With "Book.xlsx" as link 1, "[1]Sheet1!A1" becomes "[Book.xlsx]Sheet1!A1"; if
                // the number exceeds the link count the brackets stay empty.
                text = "[" + name + "]" + text.substr(close + 1);
            }
        }
    }
    return text;
}

// Finds the smallest rectangle around the non-blank cells. It moves the row cursor kept in the
// cell store, so it must not be called from inside another walk over the same cells.
void TXLSWorksheet::CalcDimensions()
{
    if (!FCells)
        return;
    // Start values are inverted so that the first row found replaces all four. With no non-blank
    // cell they are stored as they stand, which leaves the first row and column above the last
    // ones.
    int32_t r1 = INT32_MAX, r2 = -2147483646, c1 = INT32_MAX, c2 = -2147483646;
    TXLSCellRowReader reader(*FCells);
    TXLSCellLocator l;
    if (FCells->BeginRows(0)) {
        do {
            const int32_t r = FCells->CurrentRow();
            // In a do-while loop, continue goes to the condition, so NextRow still advances past a
            // skipped row.
            if (!reader.SelectRow(r))
                continue;
            // The first non-blank cell from the left; the last one is most often the
            // row's last cell, which the row knows without a walk.
            int32_t first = 0;
            bool found = false;
            for (; reader.NextCell(first, l); ++first)
                if (FCells->CellType(l) != xctBlank) {
                    found = true;
                    break;
                }
            if (!found)
                continue; // blanks only
            int32_t last = -1;
            // The walk is needed only when the row ends in a blank. With a blank in column 1, a
            // value in 2 and a blank in 3, first is 2, the last cell is blank, and the walk from 3
            // finds nothing, so last stays 2.
            if (!reader.LastCell(last, l) || FCells->CellType(l) == xctBlank) {
                last = first;
                for (int32_t c = first + 1; reader.NextCell(c, l); ++c)
                    if (FCells->CellType(l) != xctBlank)
                        last = c;
            }
            if (first < c1) c1 = first;
            if (last > c2) c2 = last;
            if (r < r1) r1 = r;
            if (r > r2) r2 = r;
        } while (FCells->NextRow());
    }
    FCells->Dimension.Row1 = r1;
    FCells->Dimension.Row2 = r2;
    FCells->Dimension.Col1 = c1;
    FCells->Dimension.Col2 = c2;
}

// Measures the used area once per model sheet rather than once per sheet object.
void TXLSWorksheet::CalcDimensionsOnce()
{
    if (!FCells)
        return;
    TXc12Manager* book = FWorkbook ? FWorkbook->GetBook() : nullptr;
    TXc12DataWorksheets* sheets = book ? book->GetWorksheets() : nullptr;
    // The shared flag may be used only if the model sheet at this index really owns these cells;
    // otherwise the area is measured on each call.
    if (!sheets || FIndex < 0 || FIndex >= sheets->Count() || (*sheets)[FIndex]->GetCells() != FCells) {
        CalcDimensions();
        return;
    }
    // The flag lives in the model sheet, so concurrent callers wait for a single run. Later calls
    // keep the stored area even after edits; CalcDimensions itself measures again.
    std::call_once((*sheets)[FIndex]->UsedAreaOnce, [this] { CalcDimensions(); });
}

int32_t TXLSWorksheet::GetLastRow() const { return FCells ? FCells->Dimension.Row2 : -2147483646; }
int32_t TXLSWorksheet::GetLastCol() const { return FCells ? FCells->Dimension.Col2 : -2147483646; }

bool TXLSWorksheet::IsEmpty() const
{
    if (!FCells || !FCells->BeginRows(0))
        return true;
    FCells->ResetColumn();
    return !FCells->NextCell();
}

// ---------------------------------------------------------------- workbook

TXLSWorkbook::TXLSWorkbook(TComponent* owner) : TComponent(owner) {}
TXLSWorkbook::~TXLSWorkbook() = default;

TXLSWorksheet* TXLSWorkbook::GetItems(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        throw std::runtime_error("List index out of bounds (" + std::to_string(index) + ")");
    return FSheets[size_t(index)].get();
}

TXLSWorksheet* TXLSWorkbook::SheetByName(const std::string& name) const
{
    for (const auto& s : FSheets)
        if (SameText(s->GetName(), name))
            return s.get();
    return nullptr;
}

// Starts at the current sheet count, so with three sheets it tries "Sheet3" first and gives up
// after "Sheet1003".
std::string TXLSWorkbook::MakeUniqueSheetName() const
{
    for (int i = 0; i <= 1000; ++i) {
        const std::string name = "Sheet" + std::to_string(i + GetCount());
        if (!SheetByName(name))
            return name;
    }
    throw std::runtime_error("Can not create unique worksheet name");
}

namespace {
// A container with the error manager it reports to and the class factory it
// makes its objects with, in one allocation; the shared pointer hands out the
// container alone.
struct TOwnedBook {
    TOwnedBook() { Factory.SetModel(&Book); }
    // Member order matters: Book is constructed with the addresses of Errors and Factory, so they
    // must precede it, and they are destroyed after it.
    TXLSErrorManager Errors;
    TXLSClassFactoryImpl Factory;
    TXc12Manager Book{&Errors, &Factory};
};
} // namespace

std::shared_ptr<TXc12Manager> TXLSWorkbook::NewBook()
{
    auto owned = std::make_shared<TOwnedBook>();
    // The aliasing constructor points at Book but shares ownership of the whole block, so the
    // error manager and factory live as long as the last pointer to the container.
    return std::shared_ptr<TXc12Manager>(owned, &owned->Book);
}

// Ignores its arguments and reports false, meaning that no BIFF drawing took the picture.
bool TXLSWorkbook::InsertBIFFPicture(const TXLSPictureAnchor&, int32_t, double, double) { return false; }

// Appends a sheet to the model and wraps it. The name is settled before the model is touched, so
// running out of names adds no sheet. With two sheets present the first candidate is "Sheet3".
TXLSWorksheet* TXLSWorkbook::AddSheet()
{
    if (!FBook) {
        FBook = NewBook();
        InitMembers();
    }
    TXc12DataWorksheets& sheets = *FBook->GetWorksheets();
    // The name counts the new sheet already, as the model appends it before
    // naming it: the first sheet of an empty workbook is "Sheet1".
    std::string name;
    for (int i = 0; i <= 1000 && name.empty(); ++i) {
        std::string candidate = "Sheet" + std::to_string(i + sheets.Count() + 1);
        if (!SheetByName(candidate))
            name = std::move(candidate);
    }
    if (name.empty())
        throw std::runtime_error("Can not create unique worksheet name");
    BookChanging();
    TXc12DataWorksheet* ws = sheets.Add(-1);
    ws->Name = name;
    // GetCount() is evaluated before the push, so it is the index the new sheet will have.
    FSheets.push_back(std::make_unique<TXLSWorksheet>(this, GetCount(), ws, FBook.get()));
    return FSheets.back().get();
}

// Replaces the current workbook content with the given container; a null pointer just leaves the
// workbook empty. The parameter holds its own share, so clearing the old sheets cannot free the
// container even when it is the one already in use.
void TXLSWorkbook::BuildSheets(std::shared_ptr<TXc12Manager> book)
{
    ClearSheets();
    FBook = std::move(book);
    if (!FBook)
        return;
    InitMembers();
    FDate1904 = FBook->GetWorkbook()->WorkbookPr.Date1904;
    TXc12DataWorksheets& sheets = *FBook->GetWorksheets();
    const int32_t n = sheets.Count();
    FSheets.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        FSheets.push_back(std::make_unique<TXLSWorksheet>(this, i, sheets[i], FBook.get()));
    // The workbook is read: each sheet's drawing walks its anchors once.
    for (auto& sheet : FSheets)
        sheet->AfterLoad();
}

// Rebuilds the helpers that point into the container. The old ones are dropped first, so none is
// left referring to a previous container, and without a container they stay null. Must be called
// after each change of FBook.
void TXLSWorkbook::InitMembers()
{
    FCmdFormat.reset();
    FOptionsDialog.reset();
    FWorkbookData.reset();
    FClipboard.reset();
    if (!FBook)
        return;
    FCmdFormat = std::make_unique<TXLSCmdFormat>(FBook.get(), FBook->GetStyleSheet());
    TXc12DataWorkbook* wb = FBook->GetWorkbook();
    FOptionsDialog = std::make_unique<TXLSOptionsDialog>(&wb->CalcPr, &wb->WorkbookPr);
    FWorkbookData = std::make_unique<TXLSWorkbookData>(&wb->BookViews);
    FClipboard = std::make_unique<TXLSClipboard>(FBook.get());
}

// Takes things down in dependency order: sheets and helper state first, while the model they point
// into still exists, then the container.
void TXLSWorkbook::ClearSheets()
{
    FSheets.clear();
    if (FOptionsDialog)
        FOptionsDialog->ClearFlags();
    if (FCmdFormat)
        FCmdFormat->Reset();
    // Resolved formats hold plain pointers to the masks, so both caches are emptied together.
    FFmts.clear();
    FMasks.clear();
    FBook.reset();
    InitMembers(); // the members went with the container
    // Drops only the shortcut by address. The masks and their text key remain, so the next refresh
    // rebuilds them only if the patterns differ.
    FLocaleSettings = nullptr;
    FDate1904 = false;
}

// Returns a view, not a copy: callers copy the text before the string table can change or go away.
// An index outside the table, or no table, gives an empty view.
std::string_view TXLSWorkbook::SSTView(int32_t index) const
{
    TXc12DataSST* sst = FBook ? FBook->GetSST() : nullptr;
    if (!sst || index < 0 || index >= sst->Count())
        return {};
    return sst->GetItemView(index);
}

void TXLSWorkbook::RefreshLocaleMasks() const
{
    const TFormatSettings& fs = FormatSettings();
    // A published settings object never changes: the same one needs no key.
    if (FDateMask && &fs == FLocaleSettings)
        return;
    FLocaleSettings = &fs;
    // Joins the settings the masks depend on, so that a new settings object with the same patterns
    // does not force a rebuild.
    std::string key = fs.ShortDatePattern + '\n' + fs.LongTimePattern + '\n' + fs.AMDesignator + '\n' + fs.PMDesignator;
    if (FDateMask && key == FLocaleKey)
        return;
    FLocaleKey = std::move(key);
    const std::string date = LocalePatternToFormatCode(fs.ShortDatePattern);
    const std::string time = LocalePatternToFormatCode(fs.LongTimePattern);
    FDateMask = std::make_unique<TExcelMask>(date);
    FTimeMask = std::make_unique<TExcelMask>(time);
    FDateTimeMask = std::make_unique<TExcelMask>(date + " " + time);
}

// Maps a style index to its format kind and caches the answer: 0 not resolved yet, 1 general, 2
// date, 3 time and 4 date with time by the locale's patterns, 5 the format's own mask.
const TXLSWorkbook::TFmt& TXLSWorkbook::ResolveStyle(int32_t style) const
{
    static const TFmt general{1, nullptr};
    TXc12DataStyleSheet* ss = FBook ? FBook->GetStyleSheet() : nullptr;
    if (!ss)
        return general;
    TXc12XFs* xfs = ss->GetXFs();
    // A style beyond the cell formats (a damaged file) reads as the first one.
    if (style < 0 || style >= xfs->Count())
        style = 0;
    if (xfs->Count() == 0)
        return general;
    // Grows straight to the full number of cell formats, so references handed out earlier stay
    // valid until that number itself grows.
    if (size_t(style) >= FFmts.size())
        FFmts.resize(size_t(xfs->Count()));
    TFmt& f = FFmts[size_t(style)];
    if (f.Kind != 0)
        return f;
    const TXc12NumberFormat* nf = xfs->GetItems(style)->GetNumFmt();
    const int32_t id = nf ? nf->GetId() : 0;
    // The locale kinds are tested first, so for those format ids the stored mask text is not used.
    if (const uint8_t locale = LocaleFormatKind(id)) f.Kind = locale;
    else if (nf && !nf->GetMask().empty()) {
        // Styles with the same code share one mask. It is held by unique_ptr, so the pointer kept
        // in the format stays good as the map grows.
        auto it = FMasks.find(nf->GetMask());
        if (it == FMasks.end())
            it = FMasks.emplace(nf->GetMask(), std::make_unique<TExcelMask>(nf->GetMask())).first;
        f.Mask = it->second.get();
        // "General" written out as a code formats as the general text: no engine walk.
        f.Kind = f.Mask->IsPlainGeneral() ? 1 : 5;
    } else
        f.Kind = 1;
    return f;
}

// Fills the locale masks and each style's format up front, so that later reads find them ready
// instead of writing to the caches. It has to be repeated if the locale settings or the cell
// formats change.
void TXLSWorkbook::PrepareConcurrentReads() const
{
    RefreshLocaleMasks();
    TXc12DataStyleSheet* ss = FBook ? FBook->GetStyleSheet() : nullptr;
    const int32_t n = ss ? ss->GetXFs()->Count() : 0;
    for (int32_t i = 0; i < n; ++i)
        ResolveStyle(i);
}

// Returns 0 when the value is not shown as a date or time. Locale date and date-time formats give
// 1 and locale time gives 3; a mask decides for itself from the value. shownMs may be null, which
// also saves refreshing the locale masks.
uint8_t TXLSWorkbook::NumberDateKind(double value, int32_t style, long long* shownMs) const
{
    const TFmt& f = ResolveStyle(style);
    const TExcelMask* shows = nullptr;
    uint8_t kind = 0;
    switch (f.Kind) {
    case 2:
    case 3:
    case 4:
        // Negative, infinite and NaN values are no dates under the locale formats.
        kind = !(std::isfinite(value) && value >= 0) ? 0 : f.Kind == 3 ? 3 : 1;
        if (kind && shownMs) {
            RefreshLocaleMasks();
            shows = f.Kind == 2 ? FDateMask.get() : f.Kind == 3 ? FTimeMask.get() : FDateTimeMask.get();
        }
        break;
    case 5:
        kind = f.Mask->DateKindOf(value);
        shows = f.Mask;
        break;
    default: break;
    }
    if (shownMs)
        *shownMs = kind != 0 && shows ? shows->ShownMilliseconds(value) : -1;
    return kind;
}

// Kinds 2 to 4 refresh the locale masks before each use, so a change of settings shows in the next
// text.
void TXLSWorkbook::FormatNumber(double value, int32_t style, std::string& text) const
{
    const TFmt& f = ResolveStyle(style);
    switch (f.Kind) {
    case 2: RefreshLocaleMasks(); FDateMask->FormatTo(value, text, FDate1904); break;
    case 3: RefreshLocaleMasks(); FTimeMask->FormatTo(value, text, FDate1904); break;
    case 4: {
        // For example, 45000 shows the date alone and 45000.5 the date and time; a value that is
        // not finite goes to the combined mask.
        RefreshLocaleMasks();
        // The time is left out for a whole day number.
        const bool whole = std::isfinite(value) && value == std::floor(value);
        (whole ? *FDateMask : *FDateTimeMask).FormatTo(value, text, FDate1904);
        break;
    }
    case 5: f.Mask->FormatTo(value, text, FDate1904); break;
    default: GeneralNumberText(value, text); break;
    }
}
