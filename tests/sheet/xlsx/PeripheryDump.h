// Prints the worksheet periphery and the workbook settings of a loaded
// container in the form of periphery_oracle.py's "dump" (see its
// normalisation notes).
#pragma once

#include "XlsxDump.h"

#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/xlsx/gen/UXPGDocXLSX.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace xlsxtest {

// Turns a loaded book into lines of tab-separated fields, a tag first and then mostly key=value
// pairs. Run walks the workbook, the worksheets and the chart sheets; the section methods pick the
// fields, the static helpers turn values into text, and everything gathers in FOut. The result is
// meant for comparison as text, so tags, key order, number format and the default tables are all
// part of the format and must change together with the reference.
class TPeripheryDump {
public:
    explicit TPeripheryDump(TXc12Manager& book) : FBook(book) {}

    // Worksheets come first and chart sheets after them, wherever they stand in the book; within
    // each group the book's order is kept. FOut is not emptied, so a second Run on the same object
    // would return the first text followed by the second. Use a new object for each dump.
    std::string Run()
    {
        Book();
        TXc12DataWorksheets& sheets = *FBook.GetWorksheets();
        for (int32_t i = 0; i < sheets.Count(); ++i)
            if (!sheets[i]->IsChartSheet)
                Sheet(*sheets[i]);
        for (int32_t i = 0; i < sheets.Count(); ++i)
            if (sheets[i]->IsChartSheet)
                Chartsheet(*sheets[i]);
        return FOut.str();
    }

private:
    static std::string B(bool v) { return v ? "1" : "0"; }
    // The wide parameter lets 32-bit fields, signed or unsigned, print with their own value:
    // 4294967295 does not turn into -1.
    static std::string I(int64_t v) { return std::to_string(v); }
    // A double as Python's repr writes it: the shortest digits, fixed notation
    // for decimal exponents from -4 to 15, else d.ddde-XX.
    static std::string D(double v)
    {
        if (v == 0)
            return std::signbit(v) ? "-0.0" : "0.0";
        char buf[64];
        // Without a precision to_chars gives the shortest digits that read back as the same
        // double, so 0.1 stays "1e-01". The value must be finite, because the text of an infinity
        // or NaN has no exponent to parse below.
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        std::string sci(buf, r.ptr);
        const size_t epos = sci.find('e');
        const int exp = std::stoi(sci.substr(epos + 1));
        std::string mant = sci.substr(0, epos);
        const bool neg = mant[0] == '-';
        if (neg)
            mant.erase(0, 1);
        // Sign, point and exponent are taken off, leaving the bare digits: 12.5 arrives as
        // "1.25e+01" and becomes digits "125" with exponent 1. The sign is put back at the end.
        std::string digits;
        for (char c : mant)
            if (c != '.')
                digits += c;
        std::string out;
        if (exp >= -4 && exp < 16) {
            // 0.075 has digits "75" and exponent -2, so one zero goes after the point.
            if (exp < 0) {
                out = "0." + std::string(size_t(-exp - 1), '0') + digits;
            } else if (size_t(exp) + 1 >= digits.size()) {
                // A whole number is filled up with zeros and gets ".0": 600 has digit "6" and
                // exponent 2, so two zeros are added and the result is "600.0".
                out = digits + std::string(size_t(exp) + 1 - digits.size(), '0') + ".0";
            } else {
                // The point falls inside the digits: "125" with exponent 1 splits after two digits
                // into "12.5".
                out = digits.substr(0, size_t(exp) + 1) + "." + digits.substr(size_t(exp) + 1);
            }
        } else {
            // The exponent has at least two digits and always a sign: 1e16 gives "1e+16" and
            // 0.00001 gives "1e-05". A single digit gets no point.
            out = digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + "e" + (exp < 0 ? "-" : "+") +
                  (std::abs(exp) < 10 ? "0" : "") + std::to_string(std::abs(exp));
        }
        return (neg ? "-" : "") + out;
    }
    // The table's length is taken from its type, so a value past its end gives an empty text and
    // not a read beyond the array.
    template <size_t N> static std::string E(const char* const (&names)[N], uint8_t v)
    {
        return v < N ? names[v] : "";
    }
    // Capital digits without leading zeros. Zero prints as "0", which is what the default tables
    // hold for an unset password.
    static std::string Hex(uint32_t v)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", v);
        return buf;
    }
    // A negative column or row stands for an unset cell and prints as nothing. The column comes
    // first in the arguments.
    static std::string Cell(int32_t col, int32_t row) { return col < 0 || row < 0 ? "" : FormatCellRef(col, row); }
    // The first corner decides whether the area is set. An area of one cell prints as a single
    // reference, "A1", and a larger one as "A1:B2".
    static std::string Area(const TXc12AreaRec& a)
    {
        if (a.Col1 < 0 || a.Row1 < 0)
            return "";
        std::string s = FormatCellRef(a.Col1, a.Row1);
        if (a.Col1 != a.Col2 || a.Row1 != a.Row2)
            s += ":" + FormatCellRef(a.Col2, a.Row2);
        return s;
    }
    // References are joined by single spaces, as in an sqref attribute. Each area is copied into a
    // record so that Area does the formatting; an empty list gives an empty text.
    static std::string Areas(const TBaseCellAreas& l)
    {
        std::string s;
        for (int32_t i = 0; i < l.Count(); ++i) {
            const TCellArea* a = l.GetItems(i);
            if (i)
                s += " ";
            s += Area(MakeAreaRec(a->GetCol1(), a->GetRow1(), a->GetCol2(), a->GetRow2()));
        }
        return s;
    }
    // The prefix tells the kinds apart, so theme colour 3 and indexed colour 3 differ. ARGB is
    // padded to eight digits: 0xFF0000 prints as "rgb:00FF0000". The tint is written for theme
    // colours alone, and an unknown or unset type prints as nothing.
    static std::string Color(const TXc12Color& c)
    {
        switch (c.ColorType) {
        case XC12_COLOR_ARGB: {
            char buf[16];
            std::snprintf(buf, sizeof buf, "rgb:%08X", c.ARGB);
            return buf;
        }
        case XC12_COLOR_THEME:
            return "theme:" + I(c.Index) + ":" + D(c.Tint);
        case XC12_COLOR_INDEXED:
            return "indexed:" + I(c.Index);
        case XC12_COLOR_AUTO:
            return "auto";
        default:
            return "";
        }
    }
    // No space after a font-size code, as the reference prints it.
    static std::string HfText(const std::string& t)
    {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            out += t[i];
            // The cast is needed because isdigit is undefined for negative values, which UTF-8
            // bytes can be where char is signed.
            if (t[i] == '&' && i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1]))) {
                size_t j = i + 1;
                while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])))
                    out += t[j++];
                if (j < t.size() && t[j] == ' ')
                    ++j;
                // Leaves i on the last character used, since the loop adds one. For "&12 Title"
                // the digits are copied, the space at 3 is passed over, j is 4 and i becomes 3, so
                // the next character read is the T and the result is "&12Title". Just one space is
                // dropped.
                i = j - 1;
            }
        }
        return out;
    }
    // Numbers are parsed and printed again through D, so "10" and "10.0" both give "10.0". Text
    // that is no number, such as a formula, is kept as it stands.
    static std::string CfVal(const std::string& v)
    {
        double d;
        if (!v.empty() && TryXmlStrToFloat(v, d))
            return D(d);
        return v;
    }

    void Line(const std::vector<std::string>& f)
    {
        for (size_t i = 0; i < f.size(); ++i)
            FOut << (i ? "\t" : "") << f[i];
        FOut << "\n";
    }
    using TFields = std::vector<std::pair<std::string, std::string>>;
    // Writes one line, or nothing when the fields equal the defaults. The comparison covers keys,
    // order and printed text, so a default table must list the same keys in the same order, with
    // values as the helpers print them: "0.7", not "0.70". If one field differs the whole line is
    // written. A null table means that the line is always written.
    void Single(const std::string& tag, const TFields& f, const TFields* defaults)
    {
        if (defaults && f == *defaults)
            return;
        std::vector<std::string> l{tag};
        for (const auto& [k, v] : f)
            l.push_back(k + "=" + v);
        Line(l);
    }
    // Finds the format by address and not by content, so two equal formats keep their own indexes.
    // A pointer that is not in the style sheet's list gives -1.
    int32_t DxfIndex(const TXc12DXF* dxf)
    {
        TXc12DXFs* l = FBook.GetStyleSheet()->GetDXFs();
        for (int32_t i = 0; i < l->Count(); ++i)
            if (l->GetItems(i) == dxf)
                return i;
        return -1;
    }

    void Book()
    {
        TXc12DataWorkbook& wb = *FBook.GetWorkbook();
        const TXc12CalcPr& c = wb.CalcPr;
        // No default table is passed, so this line appears for each book, even one with untouched
        // settings.
        Single("calc",
               {{"calcId", I(c.CalcId)}, {"calcMode", E(kSml_ST_CalcMode, c.CalcMode)},
                {"fullCalcOnLoad", B(c.FullCalcOnLoad)}, {"refMode", E(kSml_ST_RefMode, c.RefMode)},
                {"iterate", B(c.Iterate)}, {"iterateCount", I(c.IterateCount)}, {"iterateDelta", D(c.IterateDelta)},
                {"fullPrecision", B(c.FullPrecision)}, {"calcCompleted", B(c.CalcCompleted)},
                {"calcOnSave", B(c.CalcOnSave)}, {"concurrentCalc", B(c.ConcurrentCalc)},
                {"concurrentManualCount", I(c.ConcurrentManualCount)}, {"forceFullCalc", B(c.ForceFullCalc)}},
               nullptr);
        for (int32_t i = 0; i < wb.BookViews.Count(); ++i) {
            const TXc12BookView& v = *wb.BookViews[i];
            Line({"bookview", "visibility=" + E(kSml_ST_Visibility, v.Visibility), "minimized=" + B(v.Minimized),
                  "showHorizontalScroll=" + B(v.ShowHorizontalScroll), "showVerticalScroll=" + B(v.ShowVerticalScroll),
                  "showSheetTabs=" + B(v.ShowSheetTabs), "xWindow=" + I(v.XWindow), "yWindow=" + I(v.YWindow),
                  "windowWidth=" + I(v.WindowWidth), "windowHeight=" + I(v.WindowHeight), "tabRatio=" + I(v.TabRatio),
                  "firstSheet=" + I(v.FirstSheet), "activeTab=" + I(v.ActiveTab),
                  "autoFilterDateGrouping=" + B(v.AutoFilterDateGrouping)});
        }
        const TXc12WorkbookProtection& p = wb.WorkbookProtection;
        const TFields secDefault{{"workbookPassword", "0"}, {"revisionsPassword", "0"}, {"lockStructure", "0"},
                                 {"lockWindows", "0"}, {"lockRevision", "0"}};
        // The mask keeps the low 16 bits, so a value that was widened with its sign still prints
        // as four digits: -1 gives "FFFF".
        Single("security",
               {{"workbookPassword", Hex(uint32_t(p.WorkbookPassword) & 0xFFFF)},
                {"revisionsPassword", Hex(uint32_t(p.RevisionsPassword) & 0xFFFF)},
                {"lockStructure", B(p.LockStructure)}, {"lockWindows", B(p.LockWindows)},
                {"lockRevision", B(p.LockRevision)}},
               &secDefault);
        for (int32_t i = 0; i < wb.DefinedNames.Count(); ++i) {
            const TXc12DefinedName& n = *wb.DefinedNames.GetItems(i);
            std::string name = n.GetName();
            // Built-in names take their text from the table, so the index must be checked against
            // the limit first; other names use their own text.
            if (n.BuiltIn < XC12_BUILTIN_NONE) {
                name = Xc12BuiltInNames[n.BuiltIn];
                // These three are left out of the dump. Other built-in names are still written,
                // under their table name.
                if (name == "_xlnm.Print_Area" || name == "_xlnm.Print_Titles" || name == "_xlnm._FilterDatabase")
                    continue;
            }
            Line({"name", name, "localSheetId=" + I(n.LocalSheetId), "value=" + n.GetDefinitionText(),
                  "comment=" + n.Comment, "customMenu=" + n.CustomMenu, "description=" + n.Description,
                  "help=" + n.Help, "statusBar=" + n.StatusBar, "hidden=" + B(n.Hidden), "function=" + B(n.Function),
                  "vbProcedure=" + B(n.VbProcedure), "xlm=" + B(n.Xlm), "functionGroupId=" + I(n.FunctionGroupId),
                  "shortcutKey=" + n.ShortcutKey, "publishToServer=" + B(n.PublishToServer),
                  "workbookParameter=" + B(n.WorkbookParameter)});
        }
    }

    void Links(TXc12DataWorksheet& ws)
    {
        // Each cell of a hyperlink's area gets it (a later one wins), but for
        // the cells hidden by a merged range.
        auto hidden = [&](int32_t c, int32_t r) {
            // The first merged range that holds the cell decides. Its top left cell stays visible,
            // and the others count as hidden.
            for (int32_t i = 0; i < ws.MergedCells.Count(); ++i) {
                const TCellArea* a = ws.MergedCells.GetItems(i);
                if (c >= a->GetCol1() && c <= a->GetCol2() && r >= a->GetRow1() && r <= a->GetRow2())
                    return c != a->GetCol1() || r != a->GetRow1();
            }
            return false;
        };
        // The key is row first, then column, so the links come out row by row whatever their order
        // in the sheet. Assigning to an existing key is what lets a later link replace an earlier
        // one.
        std::map<std::pair<int32_t, int32_t>, const TXc12Hyperlink*> cells;
        for (int32_t i = 0; i < ws.Hyperlinks.Count(); ++i) {
            const TXc12Hyperlink* h = ws.Hyperlinks[i];
            const TXc12AreaRec& a = h->Ref;
            // The row count is widened before the multiplication: a full sheet of 1048576 by 16384
            // cells would overflow 32 bits.
            int64_t n = int64_t(a.Row2 - a.Row1 + 1) * (a.Col2 - a.Col1 + 1);
            // Larger areas are skipped as a whole, which keeps the map small. A link on one full
            // column, 1048576 rows, is already over the limit.
            if (n > 100000)
                continue;
            // A link on a single cell is kept even where a merged range hides that cell; the
            // hidden test applies to areas of several cells.
            for (int32_t r = a.Row1; r <= a.Row2; ++r)
                for (int32_t c = a.Col1; c <= a.Col2; ++c)
                    if ((a.Col1 == a.Col2 && a.Row1 == a.Row2) || !hidden(c, r))
                        cells[{r, c}] = h;
        }
        for (const auto& [pos, h] : cells) {
            // An address that just repeats the location is no outside target, so it prints as
            // empty.
            const std::string target = h->Address != h->Location ? h->Address : "";
            // The reference is that of the single cell, not of the link's whole area. The pair
            // holds the row first, hence second before first in the call.
            Line({"link", Cell(pos.second, pos.first), "ref=" + Cell(pos.second, pos.first), "target=" + target,
                  "location=" + h->Location, "display=" + h->Display, "tooltip=" + h->Tooltip});
        }
    }

    void Views(TXc12DataWorksheet& ws)
    {
        for (int32_t i = 0; i < ws.SheetViews.Count(); ++i) {
            const TXc12SheetView& v = *ws.SheetViews[i];
            Line({"view", "tabSelected=" + B(v.TabSelected), "zoomScale=" + I(v.ZoomScale),
                  "showGridLines=" + B(v.ShowGridLines), "showRowColHeaders=" + B(v.ShowRowColHeaders),
                  "showZeros=" + B(v.ShowZeros), "rightToLeft=" + B(v.RightToLeft), "showFormulas=" + B(v.ShowFormulas),
                  "view=" + E(kSml_ST_SheetViewType, v.View), "topLeftCell=" + Area(v.TopLeftCell),
                  "zoomScaleNormal=" + I(v.ZoomScaleNormal), "workbookViewId=" + I(v.WorkbookViewId)});
            // The pane line is built in full and then compared as text with that of an untouched
            // pane. A change to the fields or their format has to be made in both lists, or the
            // line would appear for every view.
            const TXc12Pane& p = v.Pane;
            std::vector<std::string> pane{"pane", "xSplit=" + D(p.XSplit), "ySplit=" + D(p.YSplit),
                                          "topLeftCell=" + Area(p.TopLeftCell),
                                          "activePane=" + E(kSml_ST_Pane, p.ActivePane),
                                          "state=" + E(kSml_ST_PaneState, p.State)};
            if (pane != std::vector<std::string>{"pane", "xSplit=0.0", "ySplit=0.0", "topLeftCell=", "activePane=topLeft",
                                                 "state=split"})
                Line(pane);
            if (v.Selections.Count() == 0) // a view without selection elements selects A1
                Line({"sel", "pane=topLeft", "activeCell=A1", "activeCellId=0", "sqref=A1"});
            for (int32_t k = 0; k < v.Selections.Count(); ++k) {
                const TXc12Selection& s = *v.Selections[k];
                Line({"sel", "pane=" + E(kSml_ST_Pane, s.Pane), "activeCell=" + Area(s.ActiveCell),
                      "activeCellId=" + I(s.ActiveCellId), "sqref=" + Areas(s.Refs)});
            }
        }
    }

    // The caller supplies the tag of the head line, while the conditions below it always use
    // "sortcond". Their dxfId is printed as stored, unlike the colour filter's, which is looked up
    // by pointer.
    void Sort(const std::string& tag, const TXc12SortState& st)
    {
        Line({tag, "ref=" + Area(st.Ref), "columnSort=" + B(st.ColumnSort), "caseSensitive=" + B(st.CaseSensitive),
              "sortMethod=" + E(kSml_ST_SortMethod, st.SortMethod)});
        for (int32_t i = 0; i < st.SortConditions.Count(); ++i) {
            const TXc12SortCondition& c = *st.SortConditions[i];
            Line({"sortcond", "ref=" + Area(c.Ref), "descending=" + B(c.Descending), "sortBy=" + E(kSml_ST_SortBy, c.SortBy),
                  "customList=" + c.CustomList, "dxfId=" + I(c.DxfId), "iconSet=" + E(kSml_ST_IconSetType, c.IconSet),
                  "iconId=" + I(c.IconId)});
        }
    }

    void AutoFilter(const TXc12AutoFilter& af)
    {
        // No reference and no columns means that the sheet has no filter, and the sort state is
        // then left out too. Columns without a reference are still written, after an empty ref.
        if (af.Ref.Col1 < 0 && af.FilterColumns.Count() == 0)
            return;
        Line({"autofilter", "ref=" + Area(af.Ref)});
        for (int32_t i = 0; i < af.FilterColumns.Count(); ++i) {
            const TXc12FilterColumn& c = *af.FilterColumns[i];
            // Written for each column, even one without criteria. The criteria follow on lines of
            // their own, so a reader ties them to the last fcol line.
            Line({"fcol", "colId=" + I(c.ColId), "hiddenButton=" + B(c.HiddenButton), "showButton=" + B(c.ShowButton)});
            const TXc12Filters& f = c.Filters;
            // Whether there is a value filter is judged from its content: a blank flag, a value, a
            // date group or a calendar type other than 0. Date groups are given by their number
            // alone.
            if (f.Blank || !f.Values.empty() || f.DateGroupItems.Count() > 0 || f.CalendarType != 0) {
                std::string values;
                for (size_t k = 0; k < f.Values.size(); ++k)
                    values += (k ? "|" : "") + f.Values[k];
                Line({"filters", "blank=" + B(f.Blank), "calendarType=" + E(kSml_ST_CalendarType, f.CalendarType),
                      "values=" + values, "dateGroups=" + I(f.DateGroupItems.Count())});
            }
            if (c.Top10.Present)
                Line({"top10", "top=" + B(c.Top10.Top), "percent=" + B(c.Top10.Percent), "val=" + D(c.Top10.Val),
                      "filterVal=" + D(c.Top10.FilterVal)});
            if (c.CustomFilters.Present) {
                std::vector<std::string> l{"custom", "and=" + B(c.CustomFilters.And),
                                           "op1=" + E(kSml_ST_FilterOperator, c.CustomFilters.First.Operator),
                                           "val1=" + c.CustomFilters.First.Value};
                // The second condition counts as unset when its value is empty and its operator is
                // 0; in that case its two fields are missing from the line, not empty.
                if (!c.CustomFilters.Second.Value.empty() || c.CustomFilters.Second.Operator != 0) {
                    l.push_back("op2=" + E(kSml_ST_FilterOperator, c.CustomFilters.Second.Operator));
                    l.push_back("val2=" + c.CustomFilters.Second.Value);
                }
                Line(l);
            }
            // Type 255 marks a column without a dynamic filter.
            if (c.DynamicFilter.Type != 255)
                Line({"dynamic", "type=" + E(kSml_ST_DynamicFilterType, c.DynamicFilter.Type),
                      "val=" + D(c.DynamicFilter.Val), "maxVal=" + D(c.DynamicFilter.MaxVal)});
            if (c.ColorFilter.Dxf)
                Line({"colorf", "dxfId=" + I(DxfIndex(c.ColorFilter.Dxf)), "cellColor=" + B(c.ColorFilter.CellColor)});
            if (c.IconFilter.IconId != -1)
                Line({"iconf", "iconSet=" + E(kSml_ST_IconSetType, c.IconFilter.IconSet), "iconId=" + I(c.IconFilter.IconId)});
        }
        // The sort state belongs to the filter as a whole, so it comes after the last column.
        const TXc12SortState& st = af.SortState;
        if (st.Ref.Col1 >= 0 || st.SortConditions.Count() > 0)
            Sort("afsort", st);
    }

    // Shared by colour scales, data bars and icon sets. The value goes through CfVal so that
    // different spellings of a number compare equal.
    static std::string Cfvo(const TXc12Cfvo& v)
    {
        return "cfvo=" + E(kSml_ST_CfvoType, v.Type) + "," + CfVal(v.Val) + "," + B(v.Gte);
    }

    void CondFormats(TXc12DataWorksheet& ws)
    {
        // The rules are gathered as finished lines and not written at once, because they are
        // sorted before output.
        std::vector<std::string> rules;
        for (int32_t i = 0; i < ws.ConditionalFormatting.Count(); ++i) {
            const TXc12ConditionalFormatting& cf = *ws.ConditionalFormatting[i];
            for (int32_t k = 0; k < cf.CfRules.Count(); ++k) {
                const TXc12CfRule& r = *cf.CfRules[k];
                std::string formulas;
                // Stops at the first empty formula or after three. The formulas are joined by a
                // bar, so "A1" and "B1" give "A1|B1".
                for (int f = 0; f < 3 && !r.Formulas[f].empty(); ++f)
                    formulas += (f ? "|" : "") + r.Formulas[f];
                std::vector<std::string> l{
                    "cf", "sqref=" + Areas(cf.Refs), "type=" + E(kSml_ST_CfType, r.Type),
                    "dxfId=" + I(r.Dxf ? DxfIndex(r.Dxf) : -1), "priority=" + I(r.Priority),
                    "stopIfTrue=" + B(r.StopIfTrue), "aboveAverage=" + B(r.AboveAverage), "percent=" + B(r.Percent),
                    "bottom=" + B(r.Bottom), "operator=" + E(kSml_ST_ConditionalFormattingOperator, r.Operator),
                    "text=" + r.Text, "timePeriod=" + E(kSml_ST_TimePeriod, r.TimePeriod), "rank=" + I(r.Rank),
                    "stdDev=" + I(r.StdDev), "equalAverage=" + B(r.EqualAverage), "formulas=" + formulas};
                if (r.ColorScale.Present) {
                    l.push_back("colorScale");
                    // The thresholds come first and the colours after them, two runs rather than
                    // pairs.
                    for (const auto& v : r.ColorScale.Cfvos)
                        l.push_back(Cfvo(v));
                    for (const auto& c : r.ColorScale.Colors)
                        l.push_back("color=" + Color(c));
                }
                if (r.DataBar.Present) {
                    const TXc12CfDataBar& d = r.DataBar;
                    // A bar without a colour of its own gives "color=" with nothing after it. The
                    // explicit std::string makes both branches of the choice the same type.
                    l.insert(l.end(), {"dataBar", "minLength=" + I(d.MinLength), "maxLength=" + I(d.MaxLength),
                                       "showValue=" + B(d.ShowValue), Cfvo(d.Min), Cfvo(d.Max),
                                       "color=" + (d.HasColor ? Color(d.Color) : std::string())});
                }
                if (r.IconSet.Present) {
                    const TXc12CfIconSet& s = r.IconSet;
                    l.insert(l.end(), {"iconSet", "iconSet=" + E(kSml_ST_IconSetType, s.IconSet),
                                       "showValue=" + B(s.ShowValue), "percent=" + B(s.Percent),
                                       "reverse=" + B(s.Reverse)});
                    for (const auto& v : s.Cfvos)
                        l.push_back(Cfvo(v));
                }
                std::string joined;
                // Joined with tabs just as Line does, so these lines look like the others; keep
                // the two in step.
                for (size_t j = 0; j < l.size(); ++j)
                    joined += (j ? "\t" : "") + l[j];
                rules.push_back(joined);
            }
        }
        // Makes the output independent of how the rules are spread over blocks in the model. The
        // order is that of the text, so with the earlier fields equal "priority=10" comes before
        // "priority=2".
        std::sort(rules.begin(), rules.end());
        for (const auto& r : rules)
            FOut << r << "\n";
    }

    // The validations keep the order of the model and are not sorted, so a different order in the
    // reference would show as a difference.
    void Validations(TXc12DataWorksheet& ws)
    {
        for (int32_t i = 0; i < ws.DataValidations.Count(); ++i) {
            const TXc12DataValidation& v = *ws.DataValidations[i];
            Line({"dv", "sqref=" + Areas(v.Sqref), "type=" + E(kSml_ST_DataValidationType, v.Type),
                  "operator=" + E(kSml_ST_DataValidationOperator, v.Operator),
                  "errorStyle=" + E(kSml_ST_DataValidationErrorStyle, v.ErrorStyle),
                  "imeMode=" + E(kSml_ST_DataValidationImeMode, v.ImeMode), "allowBlank=" + B(v.AllowBlank),
                  "showDropDown=" + B(v.ShowDropDown), "showInputMessage=" + B(v.ShowInputMessage),
                  "showErrorMessage=" + B(v.ShowErrorMessage), "errorTitle=" + v.ErrorTitle, "error=" + v.Error,
                  "promptTitle=" + v.PromptTitle, "prompt=" + v.Prompt, "formula1=" + v.Formula1,
                  "formula2=" + v.Formula2});
        }
    }

    void Print(TXc12DataWorksheet& ws)
    {
        const TXc12PageSetup& p = ws.PageSetup;
        const TFields psDefault{{"orientation", "default"}, {"paperSize", "1"}, {"scale", "100"}, {"fitToWidth", "1"},
                                {"fitToHeight", "1"}, {"firstPageNumber", "1"}, {"useFirstPageNumber", "0"},
                                {"pageOrder", "downThenOver"}, {"usePrinterDefaults", "1"}, {"blackAndWhite", "0"},
                                {"draft", "0"}, {"cellComments", "none"}, {"errors", "displayed"},
                                {"horizontalDpi", "600"}, {"verticalDpi", "600"}, {"copies", "1"}, {"fitToPage", "0"}};
        // A paper size of 0 is printed as 1 and so equals the default. FitToPage is read from the
        // sheet properties and not from the page setup, but is part of this line and of its
        // default.
        Single("pagesetup",
               {{"orientation", E(kSml_ST_Orientation, p.Orientation)}, {"paperSize", I(p.PaperSize ? p.PaperSize : 1)},
                {"scale", I(p.Scale)}, {"fitToWidth", I(p.FitToWidth)}, {"fitToHeight", I(p.FitToHeight)},
                {"firstPageNumber", I(p.FirstPageNumber)}, {"useFirstPageNumber", B(p.UseFirstPageNumber)},
                {"pageOrder", E(kSml_ST_PageOrder, p.PageOrder)}, {"usePrinterDefaults", B(p.UsePrinterDefaults)},
                {"blackAndWhite", B(p.BlackAndWhite)}, {"draft", B(p.Draft)},
                {"cellComments", E(kSml_ST_CellComments, p.CellComments)}, {"errors", E(kSml_ST_PrintError, p.Errors)},
                {"horizontalDpi", I(p.HorizontalDpi)}, {"verticalDpi", I(p.VerticalDpi)}, {"copies", I(p.Copies)},
                {"fitToPage", B(ws.SheetPr.PageSetupPr.FitToPage)}},
               &psDefault);
        const TXc12PrintOptions& o = ws.PrintOptions;
        const TFields poDefault{{"horizontalCentered", "0"}, {"verticalCentered", "0"}, {"headings", "0"},
                                {"gridLines", "0"}, {"gridLinesSet", "1"}};
        Single("printoptions",
               {{"horizontalCentered", B(o.HorizontalCentered)}, {"verticalCentered", B(o.VerticalCentered)},
                {"headings", B(o.Headings)}, {"gridLines", B(o.GridLines)}, {"gridLinesSet", B(o.GridLinesSet)}},
               &poDefault);
        const TXc12PageMargins& m = ws.PageMargins;
        // The defaults are written as D prints them: 0.75 has digits "75" and exponent -1, giving
        // "0.75". A margin that is off by one last digit of the double prints longer and brings
        // out the whole line.
        const TFields mDefault{{"left", "0.7"}, {"right", "0.7"}, {"top", "0.75"}, {"bottom", "0.75"},
                               {"header", "0.3"}, {"footer", "0.3"}};
        Single("margins",
               {{"left", D(m.Left)}, {"right", D(m.Right)}, {"top", D(m.Top)}, {"bottom", D(m.Bottom)},
                {"header", D(m.Header)}, {"footer", D(m.Footer)}},
               &mDefault);
        const TXc12HeaderFooter& h = ws.HeaderFooter;
        const TFields hfDefault{{"differentOddEven", "0"}, {"differentFirst", "0"}, {"scaleWithDoc", "1"},
                                {"alignWithMargins", "1"}, {"oddHeader", ""}, {"oddFooter", ""}, {"evenHeader", ""},
                                {"evenFooter", ""}, {"firstHeader", ""}, {"firstFooter", ""}};
        // All six texts go through HfText, so a space after a font size does not count as a
        // difference.
        Single("hf",
               {{"differentOddEven", B(h.DifferentOddEven)}, {"differentFirst", B(h.DifferentFirst)},
                {"scaleWithDoc", B(h.ScaleWithDoc)}, {"alignWithMargins", B(h.AlignWithMargins)},
                {"oddHeader", HfText(h.OddHeader)}, {"oddFooter", HfText(h.OddFooter)}, {"evenHeader", HfText(h.EvenHeader)},
                {"evenFooter", HfText(h.EvenFooter)}, {"firstHeader", HfText(h.FirstHeader)}, {"firstFooter", HfText(h.FirstFooter)}},
               &hfDefault);
        // Row and column breaks share one loop with the tag as the sole difference. Both lists
        // must have the same type, or the braced list of pairs would not compile.
        for (auto [tag, list] : {std::pair{"rowbrk", &ws.RowBreaks}, std::pair{"colbrk", &ws.ColBreaks}})
            for (int32_t i = 0; i < list->Count(); ++i) {
                const TXc12Break& b = *(*list)[i];
                Line({tag, "id=" + I(b.Id), "min=" + I(b.Min), "max=" + I(b.Max), "man=" + B(b.Man), "pt=" + B(b.Pt)});
            }
    }

    void Protection(TXc12DataWorksheet& ws)
    {
        const TXc12SheetProtection& p = ws.SheetProtection;
        // Not all flags are off by default: most of the actions start at 1, while the sheet,
        // object and scenario flags and the two select flags start at 0. A sheet with just these
        // values writes no line.
        const TFields def{{"sheet", "0"}, {"objects", "0"}, {"scenarios", "0"}, {"formatCells", "1"},
                          {"formatColumns", "1"}, {"formatRows", "1"}, {"insertColumns", "1"}, {"insertRows", "1"},
                          {"insertHyperlinks", "1"}, {"deleteColumns", "1"}, {"deleteRows", "1"},
                          {"selectLockedCells", "0"}, {"sort", "1"}, {"autoFilter", "1"}, {"pivotTables", "1"},
                          {"selectUnlockedCells", "0"}, {"password", "0"}};
        Single("protection",
               {{"sheet", B(p.Sheet)}, {"objects", B(p.Objects)}, {"scenarios", B(p.Scenarios)},
                {"formatCells", B(p.FormatCells)}, {"formatColumns", B(p.FormatColumns)}, {"formatRows", B(p.FormatRows)},
                {"insertColumns", B(p.InsertColumns)}, {"insertRows", B(p.InsertRows)},
                {"insertHyperlinks", B(p.InsertHyperlinks)}, {"deleteColumns", B(p.DeleteColumns)},
                {"deleteRows", B(p.DeleteRows)}, {"selectLockedCells", B(p.SelectLockedCells)}, {"sort", B(p.Sort)},
                {"autoFilter", B(p.AutoFilter)}, {"pivotTables", B(p.PivotTables)},
                {"selectUnlockedCells", B(p.SelectUnlockedCells)}, {"password", Hex(p.Password)}},
               &def);
    }

    // The order of the calls is the order of the sections in the output. Just the first line
    // carries the sheet's name, so the lines after it belong to that sheet until the next "sheet"
    // or "chartsheet" line.
    void Sheet(TXc12DataWorksheet& ws)
    {
        Line({"sheet", ws.Name});
        // No tab line is written for colour type 4; Chartsheet makes the same test, so change both
        // together.
        if (ws.SheetPr.TabColor.ColorType != 4)
            Line({"tab", Color(ws.SheetPr.TabColor)});
        for (int32_t i = 0; i < ws.MergedCells.Count(); ++i) {
            const TCellArea* a = ws.MergedCells.GetItems(i);
            Line({"merge", Area(MakeAreaRec(a->GetCol1(), a->GetRow1(), a->GetCol2(), a->GetRow2()))});
        }
        Links(ws);
        Views(ws);
        AutoFilter(ws.AutoFilter);
        Validations(ws);
        CondFormats(ws);
        Print(ws);
        Protection(ws);
    }

    void Chartsheet(TXc12DataWorksheet& ws)
    {
        Line({"chartsheet", ws.Name});
        const TXc12SheetPr& pr = ws.SheetPr;
        // One line for three properties, written when at least one of them differs from published,
        // no code name and no tab colour. The others are then printed as well, the tab as empty
        // text if it has no colour.
        if (!pr.Published || !pr.CodeName.empty() || pr.TabColor.ColorType != 4)
            Line({"cspr", "published=" + B(pr.Published), "codeName=" + pr.CodeName,
                  "tab=" + (pr.TabColor.ColorType != 4 ? Color(pr.TabColor) : std::string())});
        // A shorter form than Views: no pane or selections, but with zoomToFit.
        for (int32_t i = 0; i < ws.SheetViews.Count(); ++i) {
            const TXc12SheetView& v = *ws.SheetViews[i];
            Line({"csview", "tabSelected=" + B(v.TabSelected), "zoomScale=" + I(v.ZoomScale),
                  "workbookViewId=" + I(v.WorkbookViewId), "zoomToFit=" + B(v.ZoomToFit)});
        }
        const TXc12SheetProtection& p = ws.SheetProtection;
        // Written when one of the three is set. The Sheet flag appears here under the key
        // "content", where Protection calls it "sheet".
        if (p.Sheet || p.Objects || p.Password)
            Line({"csprotection", "content=" + B(p.Sheet), "objects=" + B(p.Objects), "password=" + Hex(p.Password)});
    }

    // Held by reference and not owned: the book must outlive this object.
    TXc12Manager& FBook;
    // Shared by all sections. Line writes to it, and CondFormats adds its sorted lines directly.
    std::ostringstream FOut;
};

} // namespace xlsxtest
