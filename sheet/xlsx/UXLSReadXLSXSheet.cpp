// The worksheet periphery of the xlsx reading driver: hyperlinks while the
// part is read, then views, protection, filters, conditional formats,
// validations, print settings and the smaller elements copied from the
// worksheet tree into the model's sheet; chart sheets and dialog sheets.
#include "sheet/xlsx/UXLSReadXLSX.h"

#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/model/Xc12Utils5.h"
#include "sheet/xlsx/UXpgStream.h"
#include "sheet/xlsx/gen/UXPGDocXLSX.h"

#include <stdexcept>

namespace {

constexpr size_t kMaxShown = 64; // characters of a bad reference shown in a warning
// The shift is done on a uint64_t and gives 67108864 bytes. The warning in ReadPrinterSettings
// turns the limit back into MiB with a shift right by 20, which prints 64, so a new limit should
// stay a whole number of MiB or that text will be rounded down.
constexpr uint64_t kKeptPartLimit = uint64_t(64) << 20; // printer settings kept for writing back

// Keeps a warning short whatever length of text the file holds: a text of 64 bytes comes back
// whole, while one of 65 comes back as its first 64 with three dots behind, 67 bytes in all.
std::string Shown(std::string_view s)
{
    return std::string(s.substr(0, kMaxShown)) + (s.size() > kMaxShown ? "..." : "");
}

// One reference (cell or area) inside the grid; false otherwise.
bool RefToArea(std::string_view text, TXc12AreaRec& area)
{
    // The coordinates start without a value and are read only behind a parse that reported
    // success, which the short-circuit in both conditions ensures. The caller's area is written
    // only once all checks have passed, so a call that returns false leaves it as it was.
    int32_t c1, r1, c2, r2;
    if (text.find(':') != std::string_view::npos) {
        if (!ParseAreaRef(text, c1, r1, r2, c2) || !IsValidArea(c1, r1, c2, r2))
            return false;
        area = MakeAreaRec(std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2));
        return true;
    }
    // A text without a colon is one cell. It becomes an area record as well, so callers handle
    // cells and ranges alike.
    if (!ParseCellRefIgnoreAbs(text, c1, r1) || !IsValidCell(c1, r1))
        return false;
    area = MakeCellAreaRec(c1, r1);
    return true;
}

} // namespace

// A reference text into an area; an empty text gives the cleared area
// (-1 everywhere), an invalid one too, with a warning naming what it was.
TXc12AreaRec TXLSReadXLSX::AreaOf(const std::string& text, const char* what)
{
    // Cleared before anything else, so that both early ways out return a defined record. An empty
    // text is an attribute that was not given and passes without a warning; only a text that is
    // there and fails is reported.
    TXc12AreaRec a;
    ClearAreaRec(a);
    if (text.empty())
        return a;
    if (!RefToArea(text, a)) {
        // RefToArea leaves the record alone when it fails; clearing it again keeps the promised
        // result independent of that.
        ClearAreaRec(a);
        Warn(SheetWhere() + what + " \"" + Shown(text) + "\" is not a valid reference; it is left out");
    }
    return a;
}

// An sqref (references separated by spaces) into an area list: the valid
// pieces are kept, the others reported once with their count.
void TXLSReadXLSX::ReadSqref(const std::string& text, TCellAreas& areas, const char* what)
{
    // The list is replaced, not added to. A text that is empty or holds only bad references
    // therefore leaves it empty, and callers that want to keep a default list must not call this
    // for an empty text, as ReadSelection takes care not to.
    areas.Clear();
    size_t bad = 0;
    std::string_view first;
    std::string_view s(text);
    size_t pos = 0;
    // Traced for "A1  C3" with two spaces: the first piece is 0 to 2 and pos becomes 3; the second
    // is empty and skipped, pos 4; the third finds no further space, so end is 6 and pos 7, which
    // ends the loop. Only a space separates pieces; another white-space byte stays part of its
    // piece.
    while (pos < s.size()) {
        size_t end = s.find(' ', pos);
        if (end == std::string_view::npos)
            end = s.size();
        std::string_view piece = s.substr(pos, end - pos);
        pos = end + 1;
        if (piece.empty())
            continue;
        TXc12AreaRec a;
        if (RefToArea(piece, a)) {
            // The counter in the else branch goes up for each bad piece, but its old value is 0
            // only once, so just the first bad text is remembered. That view points into the
            // caller's string, which outlives the warning below.
            areas.AddAreaRec(a);
        } else if (bad++ == 0) {
            first = piece;
        }
    }
    // One warning for the whole list: a list with thousands of bad pieces costs one message, not
    // thousands.
    if (bad)
        Warn(SheetWhere() + what + ": " + std::to_string(bad) + " reference(s) of the list are not valid (first \"" +
             Shown(first) + "\"); they are left out");
}

// The prefix of the warnings raised by the helpers here. Without a current sheet it is empty, so
// the same helpers also serve workbook-level elements, whose message then starts with the text the
// caller passes.
std::string TXLSReadXLSX::SheetWhere() const { return FSheet ? "Sheet \"" + FSheet->Name + "\": " : std::string(); }

// Looks up a differential format by its index in the style sheet. The styles must have been read
// before any caller runs, since an index is judged against the count held at that moment: with
// three formats, 0 to 2 are found and 3 gives a warning and null. Callers must be ready for null.
TXc12DXF* TXLSReadXLSX::DxfAt(int32_t id, const char* what)
{
    // A negative index means that no format was named, so it gives null without a warning.
    if (id < 0)
        return nullptr;
    TXc12DXFs* dxfs = FStyles.GetDXFs();
    if (id >= dxfs->Count()) {
        Warn(SheetWhere() + what + " names differential format " + std::to_string(id) + ", but the style sheet has " +
             std::to_string(dxfs->Count()) + "; it keeps no format");
        return nullptr;
    }
    // The item of the style sheet's own list is returned, not a copy made here; rules and colour
    // filters that store the pointer depend on that list staying in place.
    return dxfs->GetItems(id);
}

// hyperlink: the address is the relationship's target when r:id is given,
// else the location; the location is kept apart as well.
void TXLSReadXLSX::OnHyperlink(TCT_Hyperlink& h)
{
    // The reference is checked before anything is added to the sheet, so a bad one leaves no
    // half-filled hyperlink behind.
    TXc12AreaRec ref;
    if (h.Ref.empty() || !RefToArea(h.Ref, ref)) {
        Warn(SheetWhere() + "hyperlink \"" + Shown(h.Ref) + "\" has no valid reference; it is left out");
        return;
    }
    TXc12Hyperlink* l = FSheet->Hyperlinks.Add();
    l->Ref = ref;
    l->Location = DecodeXString(h.Location);
    l->Display = DecodeXString(h.Display);
    l->Tooltip = DecodeXString(h.Tooltip);
    std::string address;
    if (!h.RId.empty()) {
        // Relationship ids count only within the part that names them, so the lookup goes through
        // the sheet now open in the package. Having no current sheet is treated like an unknown
        // id: a warning, and the location takes over.
        TOPCItem* sheet = FOpc.CurrentSheet();
        TOPCItem* rel = sheet ? sheet->FindChildById(h.RId) : nullptr;
        if (rel) {
            address = rel->GetTarget();
            rel->Read = true; // the hyperlink holds it: not an unread part of the package
        }
        else
            Warn(SheetWhere() + "hyperlink at " + Shown(h.Ref) + " names the relationship \"" + Shown(h.RId) +
                 "\", which the sheet does not have; only its location is kept");
    }
    // Reached with an empty address in three cases: no r:id was given, its relationship was not
    // found, or the relationship has an empty target. A link inside the workbook is the usual
    // first case and ends with its location as address.
    if (address.empty())
        address = l->Location;
    l->SetAddress(address);
}

// Shared by sheet views and custom sheet views, which call it only when the pane element was
// there, so that a view without one keeps the model's defaults.
void TXLSReadXLSX::ReadPane(const TCT_Pane& src, TXc12Pane& dst)
{
    dst.XSplit = src.XSplit;
    dst.YSplit = src.YSplit;
    dst.TopLeftCell = AreaOf(src.TopLeftCell, "pane top-left cell");
    // A code above the accepted range is replaced without a warning, so the model holds none it
    // does not know: pane 7 becomes 3 and state 5 becomes 0. The other codes checked with <= in
    // this reader follow the same pattern, each with its own fallback.
    dst.ActivePane = src.ActivePane <= 3 ? src.ActivePane : 3;
    dst.State = src.State <= 2 ? src.State : 0;
}

// Fills one selection of a sheet view or of a custom view. Cell and reference list are touched
// only when the file gives them: AreaOf would turn a missing cell into the cleared area, and
// ReadSqref would empty the list, where the default of the model should stay.
void TXLSReadXLSX::ReadSelection(const TCT_Selection& src, TXc12Selection& dst)
{
    dst.Pane = src.Pane <= 3 ? src.Pane : 3;
    if (!src.ActiveCell.empty())
        dst.ActiveCell = AreaOf(src.ActiveCell, "selection active cell");
    dst.ActiveCellId = src.ActiveCellId;
    if (!src.Sqref.empty())
        ReadSqref(src.Sqref, dst.Refs, "selection");
}

void TXLSReadXLSX::ReadSheetViews(const TCT_SheetViews& src, TXc12SheetViews& dst)
{
    // The views of the file replace those the sheet already had. The caller comes here only if the
    // element was present, so a worksheet without it keeps its views.
    dst.Clear();
    for (const auto& v : src.SheetView) {
        TXc12SheetView* m = dst.Add();
        m->WindowProtection = v->WindowProtection;
        m->ShowFormulas = v->ShowFormulas;
        m->ShowGridLines = v->ShowGridLines;
        m->ShowRowColHeaders = v->ShowRowColHeaders;
        m->ShowZeros = v->ShowZeros;
        m->RightToLeft = v->RightToLeft;
        m->TabSelected = v->TabSelected;
        m->ShowRuler = v->ShowRuler;
        m->ShowOutlineSymbols = v->ShowOutlineSymbols;
        m->DefaultGridColor = v->DefaultGridColor;
        m->ShowWhiteSpace = v->ShowWhiteSpace;
        m->View = v->View <= 2 ? v->View : 0;
        // A missing cell gives the cleared area with -1 everywhere and no warning, which differs
        // from ReadSelection, where a missing cell keeps the default.
        m->TopLeftCell = AreaOf(v->TopLeftCell, "view top-left cell");
        m->ColorId = v->ColorId;
        m->ZoomScale = v->ZoomScale;
        m->ZoomScaleNormal = v->ZoomScaleNormal;
        m->ZoomScaleSheetLayoutView = v->ZoomScaleSheetLayoutView;
        m->ZoomScalePageLayoutView = v->ZoomScalePageLayoutView;
        m->WorkbookViewId = v->WorkbookViewId;
        if (v->Pane.IsAssigned())
            ReadPane(v->Pane, m->Pane);
        // The selections a new view may start with are dropped only when the file brings its own;
        // otherwise they would stay in front of those read, and a view without any would lose its
        // default.
        if (v->Selection.GetCount() > 0) {
            m->Selections.Clear();
            for (const auto& s : v->Selection)
                ReadSelection(*s, *m->Selections.Add());
        }
        for (const auto& p : v->PivotSelection) {
            TXc12PivotSelection* ps = m->PivotSelections.Add();
            ps->Pane = p->Pane <= 3 ? p->Pane : 3;
            ps->ShowHeader = p->ShowHeader;
            ps->Label = p->Label;
            ps->Data = p->Data;
            ps->Extendable = p->Extendable;
            ps->Count = p->Count;
            // An axis above 3 becomes 4, a value outside the four that are kept; the pivot area's
            // axis below is handled the same way.
            ps->Axis = p->Axis <= 3 ? p->Axis : 4;
            ps->Dimension = p->Dimension;
            ps->Start = p->Start;
            ps->Min = p->Min;
            ps->Max = p->Max;
            ps->ActiveRow = p->ActiveRow;
            ps->ActiveCol = p->ActiveCol;
            ps->PreviousRow = p->PreviousRow;
            ps->PreviousCol = p->PreviousCol;
            // Stored as the text of the relationship id; it is not resolved or checked here.
            ps->RId = p->RId;
            const TCT_PivotArea& a = p->PivotArea;
            TXc12PivotArea& pa = ps->PivotArea;
            pa.Field = a.Field;
            pa.Type = a.Type <= 6 ? a.Type : 1;
            pa.DataOnly = a.DataOnly;
            pa.LabelOnly = a.LabelOnly;
            pa.GrandRow = a.GrandRow;
            pa.GrandCol = a.GrandCol;
            pa.CacheIndex = a.CacheIndex;
            pa.Outline = a.Outline;
            pa.Offset = AreaOf(a.Offset, "pivot area offset");
            pa.CollapsedLevelsAreSubtotals = a.CollapsedLevelsAreSubtotals;
            pa.Axis = a.Axis <= 3 ? a.Axis : 4;
            pa.FieldPosition = a.FieldPosition;
            for (const auto& r : a.References.Reference) {
                TXc12PivotAreaReference* x = pa.References.Add();
                x->Field = r->Field;
                x->Selected = r->Selected;
                x->ByPosition = r->ByPosition;
                x->Relative = r->Relative;
                x->DefaultSubtotal = r->DefaultSubtotal;
                x->SumSubtotal = r->SumSubtotal;
                x->CountASubtotal = r->CountASubtotal;
                x->AvgSubtotal = r->AvgSubtotal;
                x->MaxSubtotal = r->MaxSubtotal;
                x->MinSubtotal = r->MinSubtotal;
                x->ProductSubtotal = r->ProductSubtotal;
                x->CountSubtotal = r->CountSubtotal;
                x->StdDevSubtotal = r->StdDevSubtotal;
                x->StdDevPSubtotal = r->StdDevPSubtotal;
                x->VarSubtotal = r->VarSubtotal;
                x->VarPSubtotal = r->VarPSubtotal;
                // Each item element is reduced to its value, so the list holds plain numbers in
                // the order of the file.
                for (const auto& i : r->X)
                    x->Items.push_back(i->V);
            }
        }
    }
}

void TXLSReadXLSX::ReadSortState(const TCT_SortState& src, TXc12SortState& dst)
{
    // Serves the worksheet's own sort state and the one nested in an autofilter. The reset comes
    // first, so nothing of an earlier state mixes with the new conditions, which are appended one
    // by one.
    dst.Reset();
    dst.ColumnSort = src.ColumnSort;
    dst.CaseSensitive = src.CaseSensitive;
    dst.SortMethod = src.SortMethod <= 2 ? src.SortMethod : 2;
    dst.Ref = AreaOf(src.Ref, "sort range");
    for (const auto& c : src.SortCondition) {
        TXc12SortCondition* m = dst.SortConditions.Add();
        m->Descending = c->Descending;
        m->SortBy = c->SortBy <= 3 ? c->SortBy : 0;
        m->Ref = AreaOf(c->Ref, "sort condition range");
        m->CustomList = DecodeXString(c->CustomList);
        // DxfAt is called here only for its check and its warning, since a sort condition keeps
        // the index and not the pointer. With two formats in the style sheet, index 1 is stored as
        // 1, while index 5 gives a warning and is stored as -1, the same value as a condition that
        // names none.
        m->DxfId = DxfAt(c->DxfId, "a sort condition") ? c->DxfId : -1;
        m->IconSet = c->IconSet <= 16 ? c->IconSet : 0;
        m->IconId = c->IconId;
    }
}

void TXLSReadXLSX::ReadAutoFilter(const TCT_AutoFilter& src, TXc12AutoFilter& dst)
{
    // Everything of an earlier filter goes first, as the columns below are appended. The same code
    // fills the worksheet's filter and the filter of each custom view.
    dst.Clear();
    dst.Ref = AreaOf(src.Ref, "autofilter range");
    for (const auto& c : src.FilterColumn) {
        TXc12FilterColumn* m = dst.FilterColumns.Add();
        m->ColId = c->ColId;
        m->HiddenButton = c->HiddenButton;
        m->ShowButton = c->ShowButton;
        // Copied without asking whether the element was there: without it the tree object's own
        // values are handed on, and the two loops below add nothing.
        m->Filters.Blank = c->Filters.Blank;
        m->Filters.CalendarType = c->Filters.CalendarType;
        for (const auto& f : c->Filters.Filter)
            m->Filters.Values.push_back(DecodeXString(f->Val));
        for (const auto& g : c->Filters.DateGroupItem) {
            TXc12DateGroupItem* d = m->Filters.DateGroupItems.Add();
            d->Year = g->Year;
            d->Month = g->Month;
            d->Day = g->Day;
            d->Hour = g->Hour;
            d->Minute = g->Minute;
            d->Second = g->Second;
            d->DateTimeGrouping = g->DateTimeGrouping <= 5 ? g->DateTimeGrouping : 0;
        }
        if (c->Top10.IsAssigned()) {
            // The flag tells a top-10 filter that was in the file from one whose fields merely
            // hold their defaults.
            m->Top10.Present = true;
            m->Top10.Top = c->Top10.Top;
            m->Top10.Percent = c->Top10.Percent;
            m->Top10.Val = c->Top10.Val;
            m->Top10.FilterVal = c->Top10.FilterVal;
        }
        // The model has room for two conditions, joined by the And flag. With none in the file
        // Present stays unset; with one only First is filled and Second keeps its defaults; a
        // third or later one is not read.
        const auto& cf = c->CustomFilters.CustomFilter;
        if (cf.GetCount() > 0) {
            m->CustomFilters.Present = true;
            m->CustomFilters.And = c->CustomFilters.And;
            m->CustomFilters.First.Operator = cf.GetItems(0)->Operator;
            m->CustomFilters.First.Value = DecodeXString(cf.GetItems(0)->Val);
            if (cf.GetCount() > 1) {
                m->CustomFilters.Second.Operator = cf.GetItems(1)->Operator;
                m->CustomFilters.Second.Value = DecodeXString(cf.GetItems(1)->Val);
            }
        }
        if (c->DynamicFilter.IsAssigned()) {
            m->DynamicFilter.Type = c->DynamicFilter.Type;
            m->DynamicFilter.Val = c->DynamicFilter.Val;
            m->DynamicFilter.MaxVal = c->DynamicFilter.MaxVal;
        }
        if (c->ColorFilter.IsAssigned()) {
            // Here the pointer is kept, not the index as in a sort condition. It is null when the
            // index is negative or past the end of the style sheet's list, and the colour filter
            // is then still filled in.
            m->ColorFilter.Dxf = DxfAt(c->ColorFilter.DxfId, "a colour filter");
            m->ColorFilter.CellColor = c->ColorFilter.CellColor;
        }
        if (c->IconFilter.IsAssigned()) {
            m->IconFilter.IconSet = c->IconFilter.IconSet;
            m->IconFilter.IconId = c->IconFilter.IconId;
        }
    }
    if (src.SortState.IsAssigned())
        ReadSortState(src.SortState, dst.SortState);
}

// One threshold of a colour scale, a data bar or an icon set. The value is handed on as the text
// the file has, without conversion to a number.
void TXLSReadXLSX::ReadCfvo(const TCT_Cfvo& src, TXc12Cfvo& dst)
{
    dst.Type = src.Type;
    dst.Val = src.Val;
    dst.Gte = src.Gte;
}

// Adds rules to dst without clearing them, so it expects a fresh entry, which ReadSheetPeriphery
// gives it for each element. A format whose references are all bad is still kept, with an empty
// list.
void TXLSReadXLSX::ReadConditionalFormatting(const TCT_ConditionalFormatting& src, TXc12ConditionalFormatting& dst)
{
    dst.Pivot = src.Pivot;
    ReadSqref(src.Sqref, dst.Refs, "conditional format");
    for (const auto& r : src.CfRule) {
        TXc12CfRule* m = dst.CfRules.Add();
        m->Type = r->Type;
        // A rule whose format can not be found stays in the list with a null format, so the order
        // and priorities of the rules are those of the file.
        m->Dxf = DxfAt(r->DxfId, "a conditional-format rule");
        m->Priority = r->Priority;
        m->StopIfTrue = r->StopIfTrue;
        m->AboveAverage = r->AboveAverage;
        m->Percent = r->Percent;
        m->Bottom = r->Bottom;
        m->Operator = r->Operator;
        m->Text = DecodeXString(r->Text);
        m->TimePeriod = r->TimePeriod;
        m->Rank = r->Rank;
        m->StdDev = r->StdDev;
        m->EqualAverage = r->EqualAverage;
        // The model takes formulas at index 0 to 2; a fourth one is not read. The first bound
        // covers rules with fewer, whose other slots stay as they were.
        for (int i = 0; i < r->Formulas.GetCount() && i < 3; ++i)
            m->SerFormulas(i, r->Formulas.GetItems(i));
        if (r->ColorScale.IsAssigned()) {
            m->ColorScale.Present = true;
            // Each new entry is filled before the next is added, so no reference is held while the
            // list grows. Thresholds and colours go into two lists, each in the order of the file,
            // which is what matches a colour to its threshold.
            for (const auto& v : r->ColorScale.Cfvo)
                ReadCfvo(*v, m->ColorScale.Cfvos.emplace_back());
            for (const auto& c : r->ColorScale.Color)
                m->ColorScale.Colors.push_back(ConvertColor(*c));
        }
        if (r->DataBar.IsAssigned()) {
            TXc12CfDataBar& d = m->DataBar;
            d.Present = true;
            d.MinLength = r->DataBar.MinLength;
            d.MaxLength = r->DataBar.MaxLength;
            d.ShowValue = r->DataBar.ShowValue;
            // Position decides the meaning: the first threshold is the minimum, the second the
            // maximum. With fewer than two, the missing end keeps the model's default; further
            // ones are not read.
            if (r->DataBar.Cfvo.GetCount() > 0)
                ReadCfvo(*r->DataBar.Cfvo.GetItems(0), d.Min);
            if (r->DataBar.Cfvo.GetCount() > 1)
                ReadCfvo(*r->DataBar.Cfvo.GetItems(1), d.Max);
            if (r->DataBar.Color.IsAssigned()) {
                // Set only together with a colour, so a bar without one can be told from a bar
                // whose colour equals the default.
                d.HasColor = true;
                d.Color = ConvertColor(r->DataBar.Color);
            }
        }
        if (r->IconSet.IsAssigned()) {
            TXc12CfIconSet& s = m->IconSet;
            s.Present = true;
            s.IconSet = r->IconSet.IconSet;
            s.ShowValue = r->IconSet.ShowValue;
            s.Percent = r->IconSet.Percent;
            s.Reverse = r->IconSet.Reverse;
            for (const auto& v : r->IconSet.Cfvo)
                ReadCfvo(*v, s.Cfvos.emplace_back());
        }
    }
}

// Appends to dst without clearing it. A validation whose references are all bad is still added,
// with an empty list and one warning from ReadSqref.
void TXLSReadXLSX::ReadDataValidations(const TCT_DataValidations& src, TXc12DataValidations& dst)
{
    dst.DisablePrompts = src.DisablePrompts;
    dst.XWindow = src.XWindow;
    dst.YWindow = src.YWindow;
    for (const auto& v : src.DataValidation) {
        TXc12DataValidation* m = dst.Add();
        m->Type = v->Type;
        m->ErrorStyle = v->ErrorStyle;
        m->ImeMode = v->ImeMode;
        m->Operator = v->Operator;
        m->AllowBlank = v->AllowBlank;
        m->ShowDropDown = v->ShowDropDown;
        m->ShowInputMessage = v->ShowInputMessage;
        m->ShowErrorMessage = v->ShowErrorMessage;
        // The four texts shown to a user go through DecodeXString, whereas the two formulas
        // further down are copied as they stand.
        m->ErrorTitle = DecodeXString(v->ErrorTitle);
        m->Error = DecodeXString(v->Error);
        m->PromptTitle = DecodeXString(v->PromptTitle);
        m->Prompt = DecodeXString(v->Prompt);
        ReadSqref(v->Sqref, m->Sqref, "data validation");
        m->Formula1 = v->Formula1;
        m->Formula2 = v->Formula2;
    }
}

void TXLSReadXLSX::ReadPrintOptions(const TCT_PrintOptions& src, TXc12PrintOptions& dst)
{
    dst.HorizontalCentered = src.HorizontalCentered;
    dst.VerticalCentered = src.VerticalCentered;
    dst.Headings = src.Headings;
    dst.GridLines = src.GridLines;
    dst.GridLinesSet = src.GridLinesSet;
}

void TXLSReadXLSX::ReadPageMargins(const TCT_PageMargins& src, TXc12PageMargins& dst)
{
    dst.Left = src.Left;
    dst.Right = src.Right;
    dst.Top = src.Top;
    dst.Bottom = src.Bottom;
    dst.Header = src.Header;
    dst.Footer = src.Footer;
}

// Reads the binary part that a page setup refers to. No failure with a standard exception leaves
// this method: each ends in a warning, so that a damaged printer part costs only itself and not
// the sheet. OPC relationship ids belong to one part and only the id is passed on, so the sheet
// concerned must still be open in the package.
void TXLSReadXLSX::ReadPrinterSettings(const std::string& relId, TXc12PageSetup& dst)
{
    if (relId.empty())
        return;
    try {
        auto s = FOpc.OpenPrinterSettings(relId);
        if (!s) {
            Warn(SheetWhere() + "the page setup names the printer settings \"" + Shown(relId) +
                 "\", which the package does not have; they are left out");
            return;
        }
        // A printer's settings are a few KiB; past the bound of kept parts
        // they are left out, and what is held follows the bytes read.
        std::string bytes;
        // Stays 0 when no size is known, and the message then says "more than 67108864" in place
        // of an exact number. The exception thrown for a part over the limit is caught a few lines
        // below, so it ends in the same warning as a read error.
        uint64_t declared = 0;
        if (!XpgReadRest(*s, kKeptPartLimit, bytes, declared))
            throw std::runtime_error("the part \"" + s->Name() + "\" holds " +
                                     (declared ? std::to_string(declared) : "more than " + std::to_string(kKeptPartLimit)) +
                                     " bytes, more than the " + std::to_string(kKeptPartLimit >> 20) +
                                     " MiB kept of such a part");
        // Reached only after the part was read to its end within the limit, so the model never
        // receives a cut block.
        dst.SetPrinterSettings(bytes);
    } catch (const std::exception& e) {
        Warn(SheetWhere() + "the printer settings \"" + Shown(relId) + "\" can not be read; they are left out: " + e.what());
    }
}

void TXLSReadXLSX::ReadPageSetup(const TCT_PageSetup& src, TXc12PageSetup& dst)
{
    dst.PaperSize = src.PaperSize;
    dst.Scale = src.Scale;
    dst.FirstPageNumber = src.FirstPageNumber;
    dst.FitToWidth = src.FitToWidth;
    dst.FitToHeight = src.FitToHeight;
    dst.PageOrder = src.PageOrder;
    dst.Orientation = src.Orientation;
    dst.UsePrinterDefaults = src.UsePrinterDefaults;
    dst.BlackAndWhite = src.BlackAndWhite;
    dst.Draft = src.Draft;
    dst.CellComments = src.CellComments;
    dst.UseFirstPageNumber = src.UseFirstPageNumber;
    dst.Errors = src.Errors;
    dst.HorizontalDpi = src.HorizontalDpi;
    dst.VerticalDpi = src.VerticalDpi;
    dst.Copies = src.Copies;
    // Comes after the plain fields, and since its failures end as warnings, the page setup is
    // complete with or without the printer's block. Custom views come through here too, each with
    // the id of its own settings.
    ReadPrinterSettings(src.RId, dst);
}

void TXLSReadXLSX::ReadHeaderFooter(const TCT_HeaderFooter& src, TXc12HeaderFooter& dst)
{
    dst.DifferentOddEven = src.DifferentOddEven;
    dst.DifferentFirst = src.DifferentFirst;
    dst.ScaleWithDoc = src.ScaleWithDoc;
    dst.AlignWithMargins = src.AlignWithMargins;
    dst.OddHeader = DecodeXString(src.OddHeader);
    dst.OddFooter = DecodeXString(src.OddFooter);
    dst.EvenHeader = DecodeXString(src.EvenHeader);
    dst.EvenFooter = DecodeXString(src.EvenFooter);
    dst.FirstHeader = DecodeXString(src.FirstHeader);
    dst.FirstFooter = DecodeXString(src.FirstFooter);
}

void TXLSReadXLSX::ReadPageBreaks(const TCT_PageBreak& src, TXc12PageBreaks& dst)
{
    // Callers pass the breaks without asking whether the element was there, so a sheet without
    // breaks ends up with an empty list, whatever dst held before.
    dst.Clear();
    for (const auto& b : src.Brk) {
        TXc12Break* m = dst.Add();
        m->Id = b->Id;
        m->Min = b->Min;
        m->Max = b->Max;
        m->Man = b->Man;
        m->Pt = b->Pt;
    }
}

void TXLSReadXLSX::ReadSheetProtection(const TCT_SheetProtection& p, TXc12SheetProtection& m)
{
    // Only the low 16 bits are kept, the width of the legacy password hash: 0x1CC1A would be
    // stored as 0xCC1A.
    m.Password = uint16_t(p.Password);
    m.Sheet = p.Sheet;
    m.Objects = p.Objects;
    m.Scenarios = p.Scenarios;
    m.FormatCells = p.FormatCells;
    m.FormatColumns = p.FormatColumns;
    m.FormatRows = p.FormatRows;
    m.InsertColumns = p.InsertColumns;
    m.InsertRows = p.InsertRows;
    m.InsertHyperlinks = p.InsertHyperlinks;
    m.DeleteColumns = p.DeleteColumns;
    m.DeleteRows = p.DeleteRows;
    m.SelectLockedCells = p.SelectLockedCells;
    m.Sort = p.Sort;
    m.AutoFilter = p.AutoFilter;
    m.PivotTables = p.PivotTables;
    m.SelectUnlockedCells = p.SelectUnlockedCells;
}

// Appends the custom views of the file to the sheet, using the same readers as the worksheet's own
// elements. Where an element is missing the guards keep the new view's defaults; the page breaks
// need no guard, as an empty source gives an empty list.
void TXLSReadXLSX::ReadCustomSheetViews(const TCT_CustomSheetViews& src, TXc12DataWorksheet& sheet)
{
    for (const auto& v : src.CustomSheetView) {
        TXc12CustomSheetView* m = sheet.CustomSheetViews.Add();
        m->Guid = v->Guid;
        m->Scale = v->Scale;
        m->ColorId = v->ColorId;
        m->ShowPageBreaks = v->ShowPageBreaks;
        m->ShowFormulas = v->ShowFormulas;
        m->ShowGridLines = v->ShowGridLines;
        m->ShowRowCol = v->ShowRowCol;
        m->OutlineSymbols = v->OutlineSymbols;
        m->ZeroValues = v->ZeroValues;
        m->FitToPage = v->FitToPage;
        m->PrintArea = v->PrintArea;
        m->Filter = v->Filter;
        m->ShowAutoFilter = v->ShowAutoFilter;
        m->HiddenRows = v->HiddenRows;
        m->HiddenColumns = v->HiddenColumns;
        m->State = v->State <= 2 ? v->State : 0;
        m->FilterUnique = v->FilterUnique;
        m->View = v->View <= 2 ? v->View : 0;
        m->ShowRuler = v->ShowRuler;
        m->TopLeftCell = AreaOf(v->TopLeftCell, "custom view top-left cell");
        if (v->Pane.IsAssigned())
            ReadPane(v->Pane, m->Pane);
        // A custom view holds a single selection, unlike a sheet view with its list, so there is
        // nothing to clear first.
        if (v->Selection.IsAssigned())
            ReadSelection(v->Selection, m->Selection);
        ReadPageBreaks(v->RowBreaks, m->RowBreaks);
        ReadPageBreaks(v->ColBreaks, m->ColBreaks);
        if (v->PageMargins.IsAssigned())
            ReadPageMargins(v->PageMargins, m->PageMargins);
        if (v->PrintOptions.IsAssigned())
            ReadPrintOptions(v->PrintOptions, m->PrintOptions);
        if (v->PageSetup.IsAssigned())
            ReadPageSetup(v->PageSetup, m->PageSetup);
        if (v->HeaderFooter.IsAssigned())
            ReadHeaderFooter(v->HeaderFooter, m->HeaderFooter);
        if (v->AutoFilter.IsAssigned())
            ReadAutoFilter(v->AutoFilter, m->AutoFilter);
    }
}

void TXLSReadXLSX::ReadWebPublishItems(const TCT_WebPublishItems& src, TXc12DataWorksheet& sheet)
{
    for (const auto& w : src.WebPublishItem) {
        TXc12WebPublishItem* m = sheet.WebPublishItems.Add();
        m->Id = w->Id;
        m->DivId = w->DivId;
        m->SourceType = w->SourceType;
        // Needed only for the check: the reference is handed over as text. When it is missing or
        // not a valid cell the item is still kept, with its SourceRef not set and no warning.
        int32_t c, r;
        if (!w->SourceRef.empty() && ParseCellRefIgnoreAbs(w->SourceRef, c, r) && IsValidCell(c, r))
            m->SourceRef.SetRef(w->SourceRef);
        m->SourceObject = w->SourceObject;
        m->DestinationFile = w->DestinationFile;
        m->Title = DecodeXString(w->Title);
        m->AutoRepublish = w->AutoRepublish;
    }
}

// The workbook's function groups, OLE size, custom views, smart-tag settings
// and web-publishing settings and objects.
void TXLSReadXLSX::ReadWorkbookPeriphery(TCT_Workbook& wb)
{
    TXc12DataWorkbook& m = FWorkbook;
    if (wb.FunctionGroups.IsAssigned()) {
        // Groups from the file replace those in the model. The count is set after the clearing, so
        // whatever Clear resets can not undo it.
        m.FunctionGroups.Clear();
        m.FunctionGroups.BuiltInGroupCount = wb.FunctionGroups.BuiltInGroupCount;
        for (const auto& g : wb.FunctionGroups.FunctionGroup)
            m.FunctionGroups.Add(DecodeXString(g->Name));
    }
    // The text starts with a capital because the warning has no sheet name in front of it when no
    // sheet is current.
    if (wb.OleSize.IsAssigned())
        m.OleSize = AreaOf(wb.OleSize.Ref, "The OLE size");
    // This list, the smart-tag types and the publish objects are appended without a clear, so
    // running the method twice on one workbook would enter them twice.
    for (const auto& v : wb.CustomWorkbookViews.CustomWorkbookView) {
        TXc12CustomWorkbookView* x = m.CustomWorkbookViews.Add();
        x->Name = DecodeXString(v->Name);
        x->Guid = v->Guid;
        x->AutoUpdate = v->AutoUpdate;
        x->MergeInterval = v->MergeInterval;
        x->ChangesSavedWin = v->ChangesSavedWin;
        x->OnlySync = v->OnlySync;
        x->PersonalView = v->PersonalView;
        x->IncludePrintSettings = v->IncludePrintSettings;
        x->IncludeHiddenRowCol = v->IncludeHiddenRowCol;
        x->Maximized = v->Maximized;
        x->Minimized = v->Minimized;
        x->ShowHorizontalScroll = v->ShowHorizontalScroll;
        x->ShowVerticalScroll = v->ShowVerticalScroll;
        x->ShowSheetTabs = v->ShowSheetTabs;
        x->XWindow = v->XWindow;
        x->YWindow = v->YWindow;
        x->WindowWidth = v->WindowWidth;
        x->WindowHeight = v->WindowHeight;
        x->TabRatio = v->TabRatio;
        x->ActiveSheetId = v->ActiveSheetId;
        x->ShowFormulaBar = v->ShowFormulaBar;
        x->ShowStatusbar = v->ShowStatusbar;
        // The two fallbacks differ: a code above 2 becomes 1 for comments but 0 for objects.
        x->ShowComments = v->ShowComments <= 2 ? v->ShowComments : 1;
        x->ShowObjects = v->ShowObjects <= 2 ? v->ShowObjects : 0;
    }
    if (wb.SmartTagPr.IsAssigned()) {
        m.SmartTagPr.Embed = wb.SmartTagPr.Embed;
        m.SmartTagPr.Show = wb.SmartTagPr.Show;
    }
    for (const auto& t : wb.SmartTagTypes.SmartTagType) {
        TXc12SmartTagType* x = m.SmartTagTypes.Add();
        x->NamespaceUri = t->NamespaceUri;
        x->Name = t->Name;
        x->Url = t->Url;
    }
    if (wb.WebPublishing.IsAssigned()) {
        TXc12WebPublishing& w = m.WebPublishing;
        w.Css = wb.WebPublishing.Css;
        w.Thicket = wb.WebPublishing.Thicket;
        w.LongFileNames = wb.WebPublishing.LongFileNames;
        w.Vml = wb.WebPublishing.Vml;
        w.AllowPng = wb.WebPublishing.AllowPng;
        w.TargetScreenSize = wb.WebPublishing.TargetScreenSize;
        w.Dpi = wb.WebPublishing.Dpi;
        w.CodePage = wb.WebPublishing.CodePage;
    }
    for (const auto& o : wb.WebPublishObjects.WebPublishObject) {
        TXc12WebPublishObject* x = m.WebPublishObjects.Add();
        x->Id = o->Id;
        x->DivId = o->DivId;
        x->SourceObject = o->SourceObject;
        x->DestinationFile = o->DestinationFile;
        x->Title = DecodeXString(o->Title);
        x->AutoRepublish = o->AutoRepublish;
    }
}

// Copies every element of the worksheet tree besides cells, columns, rows,
// merged cells, hyperlinks, dimension and sheet format into the sheet.
void TXLSReadXLSX::ReadSheetPeriphery(TCT_Worksheet& ws, TXc12DataWorksheet& sheet)
{
    const TCT_SheetPr& pr = ws.SheetPr;
    // The guard used through this method: an element missing from the file leaves the model's
    // defaults alone, where copying would overwrite them with those of the tree. Nested elements
    // such as the tab colour are asked for separately, as they may be missing while their parent
    // is there.
    if (pr.IsAssigned()) {
        TXc12SheetPr& m = sheet.SheetPr;
        m.SyncHorizontal = pr.SyncHorizontal;
        m.SyncVertical = pr.SyncVertical;
        m.SyncRef = AreaOf(pr.SyncRef, "sync reference");
        m.TransitionEvaluation = pr.TransitionEvaluation;
        m.TransitionEntry = pr.TransitionEntry;
        m.Published = pr.Published;
        m.CodeName = pr.CodeName;
        m.FilterMode = pr.FilterMode;
        m.EnableFormatConditionsCalculation = pr.EnableFormatConditionsCalculation;
        if (pr.TabColor.IsAssigned())
            m.TabColor = ConvertColor(pr.TabColor);
        if (pr.OutlinePr.IsAssigned()) {
            m.OutlinePr.ApplyStyles = pr.OutlinePr.ApplyStyles;
            m.OutlinePr.SummaryBelow = pr.OutlinePr.SummaryBelow;
            m.OutlinePr.SummaryRight = pr.OutlinePr.SummaryRight;
            m.OutlinePr.ShowOutlineSymbols = pr.OutlinePr.ShowOutlineSymbols;
        }
        if (pr.PageSetUpPr.IsAssigned()) {
            m.PageSetupPr.AutoPageBreaks = pr.PageSetUpPr.AutoPageBreaks;
            m.PageSetupPr.FitToPage = pr.PageSetUpPr.FitToPage;
        }
    }
    if (ws.SheetViews.IsAssigned())
        ReadSheetViews(ws.SheetViews, sheet.SheetViews);
    // Copied without a guard, so a missing element sets the flag to the tree's own default.
    sheet.SheetCalcPrFullCalcOnLoad = ws.SheetCalcPr.FullCalcOnLoad;
    if (ws.SheetProtection.IsAssigned())
        ReadSheetProtection(ws.SheetProtection, sheet.SheetProtection);
    // Lists need no guard, since an empty one adds nothing. A range whose references are all bad
    // is still added, with its name and password.
    for (const auto& p : ws.ProtectedRanges.ProtectedRange) {
        TXc12ProtectedRange* m = sheet.ProtectedRanges.Add();
        m->Password = p->Password;
        ReadSqref(p->Sqref, m->Refs, "protected range");
        m->Name = p->Name;
        m->SecurityDescriptor = p->SecurityDescriptor;
    }
    // Asks for scenarios rather than for the element: one without any leaves the model's Current,
    // Show and references as they are.
    if (ws.Scenarios.Scenario.GetCount() > 0) {
        TXc12Scenarios& m = sheet.Scenarios;
        m.Current = ws.Scenarios.Current;
        m.Show = ws.Scenarios.Show;
        ReadSqref(ws.Scenarios.Sqref, m.Sqref, "scenarios");
        for (const auto& s : ws.Scenarios.Scenario) {
            TXc12Scenario* x = m.Add();
            x->Name = DecodeXString(s->Name);
            x->Locked = s->Locked;
            x->Hidden = s->Hidden;
            x->User = DecodeXString(s->User);
            x->Comment = DecodeXString(s->Comment);
            for (const auto& ic : s->InputCells) {
                int32_t col, row;
                const bool valid = ParseCellRefIgnoreAbs(ic->R, col, row) && IsValidCell(col, row);
                // Two failures meet in the null below: a reference that is not a valid cell, for
                // which AddRef is not even called, and an AddRef that returns nothing. Both lose
                // only this input cell; the scenario and its other cells stay.
                TXc12InputCell* c = valid ? x->AddRef(ic->R) : nullptr;
                if (!c) {
                    Warn(SheetWhere() + "scenario input cell \"" + Shown(ic->R) + "\" is not a valid reference; it is left out");
                    continue;
                }
                c->Deleted = ic->Deleted;
                c->Undone = ic->Undone;
                c->Val = DecodeXString(ic->Val);
                c->NumFmtId = ic->NumFmtId;
            }
        }
    }
    if (ws.AutoFilter.IsAssigned())
        ReadAutoFilter(ws.AutoFilter, sheet.AutoFilter);
    if (ws.SortState.IsAssigned())
        ReadSortState(ws.SortState, sheet.SortState);
    if (ws.DataConsolidate.IsAssigned()) {
        TXc12DataConsolidate& m = sheet.DataConsolidate;
        m.Function = ws.DataConsolidate.Function;
        m.StartLabels = ws.DataConsolidate.StartLabels;
        m.LeftLabels = ws.DataConsolidate.LeftLabels;
        m.TopLabels = ws.DataConsolidate.TopLabels;
        m.Link = ws.DataConsolidate.Link;
        for (const auto& r : ws.DataConsolidate.DataRefs.DataRef) {
            TXc12DataRef* d = m.DataRefs.Add();
            // A source given by a name has no reference; its empty text passes AreaOf without a
            // warning and leaves the cleared area beside the name.
            d->Ref = AreaOf(r->Ref, "consolidation reference");
            d->Name = r->Name;
            d->Sheet = r->Sheet;
            d->RId = r->RId;
        }
    }
    ReadCustomSheetViews(ws.CustomSheetViews, sheet);
    if (ws.PhoneticPr.IsAssigned()) {
        sheet.PhoneticPr.FontId = ws.PhoneticPr.FontId;
        sheet.PhoneticPr.Type = ws.PhoneticPr.Type;
        sheet.PhoneticPr.Alignment = ws.PhoneticPr.Alignment;
    }
    // Each element becomes an entry of its own in file order, even when two cover the same cells.
    // DxfAt is used on the way, so the styles must be loaded by now.
    for (const auto& cf : ws.ConditionalFormatting)
        ReadConditionalFormatting(*cf, *sheet.ConditionalFormatting.Add());
    if (ws.DataValidations.IsAssigned())
        ReadDataValidations(ws.DataValidations, sheet.DataValidations);
    if (ws.PrintOptions.IsAssigned())
        ReadPrintOptions(ws.PrintOptions, sheet.PrintOptions);
    if (ws.PageMargins.IsAssigned())
        ReadPageMargins(ws.PageMargins, sheet.PageMargins);
    // May open a second part of the package for the printer settings, so the worksheet's part must
    // not have been closed yet.
    if (ws.PageSetup.IsAssigned())
        ReadPageSetup(ws.PageSetup, sheet.PageSetup);
    if (ws.HeaderFooter.IsAssigned())
        ReadHeaderFooter(ws.HeaderFooter, sheet.HeaderFooter);
    ReadPageBreaks(ws.RowBreaks, sheet.RowBreaks);
    ReadPageBreaks(ws.ColBreaks, sheet.ColBreaks);
    for (const auto& p : ws.CustomProperties.CustomPr) {
        TXc12CustomProperty* m = sheet.CustomProperties.Add();
        m->Name = p->Name;
        m->RId = p->RId;
    }
    for (const auto& w : ws.CellWatches.CellWatch) {
        // The parsed numbers serve only as a check; the list is given the text.
        int32_t c, r;
        if (ParseCellRefIgnoreAbs(w->R, c, r) && IsValidCell(c, r))
            sheet.CellWatches.Add(w->R);
        else
            Warn(SheetWhere() + "watched cell \"" + Shown(w->R) + "\" is not a valid reference; it is left out");
    }
    for (const auto& e : ws.IgnoredErrors.IgnoredError) {
        TXc12IgnoredError* m = sheet.IgnoredErrors.Add();
        ReadSqref(e->Sqref, m->Refs, "ignored error");
        m->EvalError = e->EvalError;
        m->TwoDigitTextYear = e->TwoDigitTextYear;
        m->NumberStoredAsText = e->NumberStoredAsText;
        m->Formula = e->Formula;
        m->FormulaRange = e->FormulaRange;
        m->UnlockedFormula = e->UnlockedFormula;
        m->EmptyCellReference = e->EmptyCellReference;
        m->ListDataValidation = e->ListDataValidation;
        m->CalculatedColumn = e->CalculatedColumn;
    }
    for (const auto& t : ws.SmartTags.CellSmartTags) {
        TXc12CellSmartTags* m = sheet.SmartTags.Add();
        // Unlike a watched cell, an entry with a bad reference is kept with its tags, so the
        // warning does not say it is left out. The column and row are stored after a failed check
        // too, which is why they need a start value.
        int32_t c = -1, r = -1;
        if (!ParseCellRefIgnoreAbs(t->R, c, r) || !IsValidCell(c, r))
            Warn(SheetWhere() + "smart tag cell \"" + Shown(t->R) + "\" is not a valid reference");
        m->Cell.Col = c;
        m->Cell.Row = r;
        for (const auto& g : t->CellSmartTag) {
            TXc12CellSmartTag* x = m->Tags.Add();
            x->Type = g->Type;
            x->Deleted = g->Deleted;
            x->XmlBased = g->XmlBased;
            for (const auto& kv : g->CellSmartTagPr) {
                TXc12CellSmartTagPr* p = x->Properties.Add();
                p->Key = kv->Key;
                p->Val = kv->Val;
            }
        }
    }
    // Only the description of the object is taken. Its data stays in the package, reachable
    // through the relationship id; the controls below are treated alike.
    for (const auto& o : ws.OleObjects.OleObject) {
        TXc12OleObject* m = sheet.OleObjects.Add();
        m->ProgId = o->ProgId;
        m->DvAspect = o->DvAspect;
        m->Link = o->Link;
        m->OleUpdate = o->OleUpdate;
        m->AutoLoad = o->AutoLoad;
        m->ShapeId = o->ShapeId;
        m->RId = o->RId;
    }
    for (const auto& c : ws.Controls.Control) {
        TXc12Control* m = sheet.Controls.Add();
        m->ShapeId = c->ShapeId;
        m->RId = c->RId;
        m->Name = c->Name;
    }
    ReadWebPublishItems(ws.WebPublishItems, sheet);
}

// A chart sheet: its properties, views, protection, margins, header and
// footer and web-publish items; its drawing is left to the drawing reader.
void TXLSReadXLSX::ReadChartsheet(TXc12DataWorksheet& sheet)
{
    // A chart sheet holds no cells: a part that cannot be read costs its
    // settings only, not the workbook.
    sheet.IsChartSheet = 1;
    try {
        // In a method of its own so that, when it throws, its package part is closed before the
        // warning is made. The part is parsed in full before the first setting is copied, so a
        // parse error leaves the sheet's settings untouched.
        ReadChartsheetPart(sheet);
    } catch (const std::exception& e) {
        Warn("Chart sheet \"" + sheet.Name + "\" can not be read; its settings are left out: " + e.what());
    }
}

void TXLSReadXLSX::ReadChartsheetPart(TXc12DataWorksheet& sheet)
{
    auto s = FOpc.OpenChartsheet(sheet.RId);
    // Valid only after the open call, which makes the chart sheet the current one; the path is
    // what the text-loss report names.
    FPart = FOpc.CurrentSheet()->GetFullPath();
    // Closes the part on each way out, an exception included. Locals die in reverse order: the
    // document first, then this closer, and the stream last, so the part is closed while its
    // stream still exists. It is built only after opening succeeded, so a failed open closes
    // nothing.
    struct TCloser {
        TOPC_XLSX& Opc;
        ~TCloser() { Opc.CloseWorksheet(); }
    } closer{FOpc};
    TXPGDocXLSX doc;
    // Handlers must be in place and the text-loss record started before loading, as problems are
    // noted while the part is parsed; the report and the flush of bad values then follow directly.
    SetHandlers(doc);
    StartTextLoss();
    doc.LoadFromStream(*s);
    ReportTextLoss(doc.Reader, "Sheet \"" + sheet.Name + "\": the part \"" + FPart + "\"");
    if (FBadValueCount)
        FlushBadValues("Sheet \"" + sheet.Name + "\"");
    // A reference into the local document, so all that the sheet is to keep has to be copied
    // before this method returns.
    const TCT_Chartsheet& cs = doc.GetChartsheet();
    if (cs.SheetPr.IsAssigned()) {
        sheet.SheetPr.CodeName = cs.SheetPr.CodeName;
        sheet.SheetPr.Published = cs.SheetPr.Published;
        if (cs.SheetPr.TabColor.IsAssigned())
            sheet.SheetPr.TabColor = ConvertColor(cs.SheetPr.TabColor);
    }
    if (cs.SheetViews.IsAssigned()) {
        // Only these four settings are taken from a chart sheet's view; the other fields of a new
        // view keep the model's defaults.
        sheet.SheetViews.Clear();
        for (const auto& v : cs.SheetViews.SheetView) {
            TXc12SheetView* m = sheet.SheetViews.Add();
            m->TabSelected = v->TabSelected;
            m->ZoomScale = v->ZoomScale;
            m->WorkbookViewId = v->WorkbookViewId;
            m->ZoomToFit = v->ZoomToFit;
        }
    }
    if (cs.SheetProtection.IsAssigned()) {
        sheet.SheetProtection.Password = uint16_t(cs.SheetProtection.Password);
        // A chart sheet's content flag goes into the same Sheet flag that a worksheet's protection
        // uses, so readers of the model must look at IsChartSheet to know which is meant.
        sheet.SheetProtection.Sheet = cs.SheetProtection.Content;
        sheet.SheetProtection.Objects = cs.SheetProtection.Objects;
    }
    if (cs.PageMargins.IsAssigned())
        ReadPageMargins(cs.PageMargins, sheet.PageMargins);
    if (cs.PageSetup.IsAssigned()) {
        // A chart sheet has its own page-setup type with fewer fields, so ReadPageSetup can not
        // take it. Scale, fit to pages, page order, cell comments and error printing are not set
        // here and keep their defaults.
        TXc12PageSetup& p = sheet.PageSetup;
        p.PaperSize = cs.PageSetup.PaperSize;
        p.FirstPageNumber = cs.PageSetup.FirstPageNumber;
        p.Orientation = cs.PageSetup.Orientation;
        p.UsePrinterDefaults = cs.PageSetup.UsePrinterDefaults;
        p.BlackAndWhite = cs.PageSetup.BlackAndWhite;
        p.Draft = cs.PageSetup.Draft;
        p.UseFirstPageNumber = cs.PageSetup.UseFirstPageNumber;
        p.HorizontalDpi = cs.PageSetup.HorizontalDpi;
        p.VerticalDpi = cs.PageSetup.VerticalDpi;
        p.Copies = cs.PageSetup.Copies;
        // Must come before the closer runs, because the id is looked up while the chart sheet is
        // open in the package.
        ReadPrinterSettings(cs.PageSetup.RId, p);
    }
    if (cs.HeaderFooter.IsAssigned())
        ReadHeaderFooter(cs.HeaderFooter, sheet.HeaderFooter);
    ReadWebPublishItems(cs.WebPublishItems, sheet);
}

// A dialog sheet is read whole into its own tree, so that bad content is
// reported as for any sheet; the model keeps no dialog sheets.
void TXLSReadXLSX::ReadDialogsheet(TXc12DataWorksheet& sheet)
{
    // The closer and the document live inside this block, so the part is closed before the handler
    // adds its warning. Nothing is copied from the document into the sheet; loading it serves only
    // the reports.
    try {
        auto s = FOpc.OpenDialogsheet(sheet.RId);
        FPart = FOpc.CurrentSheet()->GetFullPath();
        struct TCloser {
            TOPC_XLSX& Opc;
            ~TCloser() { Opc.CloseWorksheet(); }
        } closer{FOpc};
        TXPGDocXLSX doc;
        SetHandlers(doc);
        StartTextLoss();
        doc.LoadFromStream(*s);
        ReportTextLoss(doc.Reader, "Sheet \"" + sheet.Name + "\": the part \"" + FPart + "\"");
        if (FBadValueCount)
            FlushBadValues("Sheet \"" + sheet.Name + "\"");
    } catch (const std::exception& e) {
        Warn("Dialog sheet \"" + sheet.Name + "\" can not be read: " + e.what());
    }
    // Given whether or not the part could be read, so a damaged dialog sheet gets two warnings:
    // the error, and this one that explains why the sheet is empty.
    Warn("Sheet \"" + sheet.Name + "\" is a dialogsheet part, which holds no cells to read; the sheet is empty");
}
