// xlsdump: shows what the xls layers see in a workbook, one JSON object per line with
// keys in a fixed order, so that the peer scripts beside the xls tests print the same
// lines from other implementations.
//
//   xlsdump --cfb FILE                 every storage and stream: path, type, size
//   xlsdump --cat FILE STREAM          the stream's bytes ('/'-separated path) to stdout
//   xlsdump --records [--password PW] [--data] FILE
//   xlsdump --formulas [--password PW] FILE  every FORMULA record's tokens as text
//                                    (shared ones: the SHRFMLA tokens based at the cell,
//                                    array members: the ARRAY record's),
//                                    names and sheets resolved, then every NAME's text
//   xlsdump --externs [--password PW] FILE   the SUPBOOK, EXTERNNAME and EXTERNSHEET
//                                    tables of the globals, one JSON line each
//                                      every record: substream, number, offset, id,
//                                      length (and its decrypted data as hex)
//   xlsdump --sheets [--password PW] FILE
//                                      the loaded sheet list: index, name, state, type
//   xlsdump --cells [--password PW] FILE
//                                      every cell of the loaded model: sheet, row,
//                                      column, kind, value, XF (-1: none)
//   xlsdump --fmt [--password PW] FILE every cell's displayed text with its XF and
//                                      number format code
//   xlsdump --styles [--password PW] FILE
//                                      fonts (BIFF index), number formats, XFs and
//                                      the palette as the model holds them
//   xlsdump --names [--password PW] FILE
//                                      defined names: name, scope, hidden, built-in code
//   xlsdump --layout [--password PW] FILE
//                                      per sheet: rows with a ROW record (height in
//                                      twips, hidden), column entries (width in the
//                                      stored 1/256 units, hidden), merged areas,
//                                      hyperlinks, page setup and margins
//
// --sheets, --cells, --fmt, --styles, --names and --layout read the file into the workbook model; the load's warnings go
// to stderr.
//
// Exit status 0 on success, 1 with the error on stderr otherwise.
#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/UCompoundFile.h"
#include "platform/UEncoding.h"
#include "sheet/model/XLSSheetData5.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xls/BIFF_Names5.h"
#include "sheet/xls/formula/XLSBiffFormula.h"
#include "sheet/xls/formula/XLSFormulaTypes.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_Utils5.h"
#include "sheet/xls/XLSRecordWalk.h"

#include <charconv>

namespace {

// A JSON string as Python's json.dumps writes it (ASCII only, \uXXXX in lower case).
void AppendJsonString(std::string& out, std::string_view text)
{
    static const char* const hex = "0123456789abcdef";
    auto escape = [&](char16_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(u >> shift) & 0xF];
    };
    out += '"';
    for (char16_t u : Xc12Utf8ToUtf16(text)) {
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20 || u > 0x7F)
                escape(u);
            else
                out += static_cast<char>(u);
        }
    }
    out += '"';
}

void FormatRecordJson(std::string& out, const TXLSRecordWalk::TRecord& r, bool data)
{
    static const char* const hex = "0123456789abcdef";
    out += "{\"substream\": " + std::to_string(r.Substream) + ", \"number\": " + std::to_string(r.Number) +
           ", \"offset\": " + std::to_string(r.Offset) + ", \"id\": " + std::to_string(r.Id) +
           ", \"length\": " + std::to_string(r.Length);
    if (data) {
        out += ", \"data\": \"";
        for (uint16_t i = 0; i < r.Length; ++i) {
            out += hex[r.Data[i] >> 4];
            out += hex[r.Data[i] & 0xF];
        }
        out += '"';
    }
    out += '}';
}

int Usage()
{
    std::cerr << "usage: xlsdump --cfb FILE\n"
                 "       xlsdump --cat FILE STREAM\n"
                 "       xlsdump --records [--password PW] [--data] FILE\n"
                 "       xlsdump --externs [--password PW] FILE\n"
                 "       xlsdump --formulas [--password PW] FILE\n"
                 "       xlsdump --sheets [--password PW] FILE\n"
                 "       xlsdump --cells [--password PW] FILE\n"
                 "       xlsdump --fmt [--password PW] FILE\n"
                 "       xlsdump --styles [--password PW] FILE\n"
                 "       xlsdump --names [--password PW] FILE\n";
    return 2;
}

int DumpCfb(const std::string& file)
{
    TCompoundFile cf;
    cf.OpenFile(file);
    // Sorted by path (UTF-8 bytes order as code points), as the peer sorts them.
    std::vector<std::pair<std::string, std::string>> lines;
    for (int32_t i = 1; i < cf.EntryCount(); ++i) {
        const TCompoundFile::TEntry& e = cf.Entry(i);
        if (e.Parent < 0 || (e.Type != TCompoundFile::etStream && e.Type != TCompoundFile::etStorage))
            continue;
        std::string path = cf.EntryPath(i);
        std::string line = "{\"path\": ";
        AppendJsonString(line, path);
        line += e.Type == TCompoundFile::etStream ? ", \"type\": \"stream\"" : ", \"type\": \"storage\"";
        line += ", \"size\": " + std::to_string(e.Type == TCompoundFile::etStream ? e.Size : 0) + "}";
        lines.emplace_back(std::move(path), std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    std::string out = "{\"sector_size\": " + std::to_string(cf.SectorSize()) + "}\n";
    for (const auto& l : lines)
        out += l.second + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int Cat(const std::string& file, const std::string& stream)
{
    TCompoundFile cf;
    cf.OpenFile(file);
    int32_t k = cf.FindPath(stream);
    if (k < 0)
        throw std::runtime_error("No stream \"" + stream + "\" in " + file);
    std::string bytes = cf.ReadStream(k);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}

int Records(const std::string& file, const std::string* password, bool data)
{
    TXLSRecordWalk walk;
    walk.Open(file, password);
    std::string out;
    walk.Walk([&](const TXLSRecordWalk::TRecord& r) {
        out.clear();
        FormatRecordJson(out, r, data);
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    });
    return 0;
}

std::string JsonText(const std::string& s)
{
    std::string o = "\"";
    char b[8];
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += char(c);
        } else if (c < 0x20) {
            std::snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else {
            o += char(c);
        }
    }
    return o + "\"";
}

// The tables as the formula layer holds them: the globals' SUPBOOK, EXTERNNAME,
// EXTERNSHEET (and XCT/CRN) records fed through the loaders in file order.
int Externs(const std::string& file, const std::string* password)
{
    TXLSRecordWalk walk;
    walk.Open(file, password);
    TExternalNames names;
    int32_t xctSheet = -1;
    walk.Walk([&](const TXLSRecordWalk::TRecord& r) {
        if (r.Substream != 0)
            return;
        switch (r.Id) {
        case 0x01AE: names.LoadSupBook(r.Data, r.Length); break;
        case 0x0023: names.LoadExternName(r.Data, r.Length); break;
        case 0x0017: names.LoadExternSheet(r.Data, r.Length); break;
        case 0x0059: xctSheet = r.Length >= 4 ? int32_t(r.Data[2] | (r.Data[3] << 8)) : -1; break;
        case 0x005A: names.LoadCRN(xctSheet, r.Data, r.Length); break;
        default: break;
        }
    });
    const auto& books = names.SupBooks();
    for (size_t i = 0; i < books.size(); ++i) {
        const TSupBook& b = *books[i];
        std::string o = "{\"supbook\": " + std::to_string(i) + ", \"tabs\": " + std::to_string(b.TabCount) +
                        ", \"marker\": " + std::to_string(b.Marker) + ", \"path\": [";
        const bool wide = !b.Path.empty() && b.Path[0] == 1;
        for (size_t k = 1, n = 0; k < b.Path.size(); k += wide ? 2 : 1, ++n) {
            unsigned v = uint8_t(b.Path[k]);
            if (wide && k + 1 < b.Path.size())
                v |= unsigned(uint8_t(b.Path[k + 1])) << 8;
            o += (n ? ", " : "") + std::to_string(v);
        }
        o += "], \"sheets\": [";
        for (size_t k = 0; k < b.Sheets.size(); ++k)
            o += (k ? ", " : "") + JsonText(RawBiffStringToText(b.Sheets[k].Name));
        o += "]}";
        std::cout << o << "\n";
        for (const auto& n : b.ExtNames)
            std::cout << "{\"externname\": " << i << ", \"options\": " << n->Options
                      << ", \"name\": " << JsonText(RawBiffStringToText(n->Name)) << "}\n";
    }
    const auto& es = names.ExtSheets();
    for (size_t i = 0; i < es.size(); ++i)
        std::cout << "{\"externsheet\": " << i << ", \"supbook\": " << es[i].SupBook << ", \"first\": "
                  << es[i].FirstSheet << ", \"last\": " << es[i].LastSheet << "}\n";
    return 0;
}

// BIFF8 only: the records are copied so that shared formulas, whose SHRFMLA
// follows the first cell of the group, resolve after the substream.
int Formulas(const std::string& file, const std::string* password)
{
    TXLSRecordWalk walk;
    walk.Open(file, password);
    struct TRec {
        int32_t Sub;
        uint16_t Id;
        std::vector<uint8_t> Data;
    };
    std::vector<TRec> recs;
    walk.Walk([&](const TXLSRecordWalk::TRecord& r) {
        if (r.Id == 0x0006 || r.Id == 0x04BC || r.Id == 0x0221 || r.Id == 0x0018 || r.Id == 0x0085 || r.Id == 0x01AE ||
            r.Id == 0x0023 || r.Id == 0x0017)
            recs.push_back({r.Substream, r.Id, std::vector<uint8_t>(r.Data, r.Data + r.Length)});
    });
    TFormulaHandler h;
    std::vector<std::string> sheets;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> names;
    auto u16 = [](const std::vector<uint8_t>& d, size_t o) { return o + 2 <= d.size() ? uint16_t(d[o] | (d[o + 1] << 8)) : uint16_t(0); };
    for (const TRec& r : recs) {
        if (r.Sub != 0)
            continue;
        const auto& d = r.Data;
        if (r.Id == 0x0085 && d.size() >= 8)
            sheets.push_back(RawBiffStringToText(BiffBufferToRaw(d.data() + 7, d.size() - 7, d[6])));
        else if (r.Id == 0x01AE)
            h.ExternalNames().LoadSupBook(d.data(), d.size());
        else if (r.Id == 0x0023)
            h.ExternalNames().LoadExternName(d.data(), d.size());
        else if (r.Id == 0x0017)
            h.ExternalNames().LoadExternSheet(d.data(), d.size());
        else if (r.Id == 0x0018 && d.size() >= 15) {
            const uint16_t grbit = u16(d, 0), cce = u16(d, 4);
            const size_t cch = d[3];
            const bool wide = d[14] & 1;
            const size_t nameBytes = 1 + cch * (wide ? 2 : 1);
            if (14 + nameBytes > d.size())
                throw std::runtime_error("NAME record is shorter than its name length says");
            std::string raw = BiffBufferToRaw(d.data() + 14, d.size() - 14, int32_t(cch));
            TInternalName* n = h.InternalNames().Add();
            n->Name = raw;
            n->SheetIndex = u16(d, 8);
            std::string text = RawBiffStringToText(raw);
            if (grbit & 0x0020) {
                static const char* const builtIn[] = {"Consolidate_Area", "Auto_Open", "Auto_Close", "Extract",
                                                      "Database", "Criteria", "Print_Area", "Print_Titles",
                                                      "Recorder", "Data_Form", "Auto_Activate", "Auto_Deactivate",
                                                      "Sheet_Title", "_FilterDatabase"};
                const uint8_t code = raw.size() > 1 ? uint8_t(raw[1]) : 0xFF;
                text = code < 14 ? std::string("_xlnm.") + builtIn[code] : text;
                n->Name = StringToBiffBuffer(text);
            }
            const size_t at = 14 + nameBytes;
            const size_t len = std::min<size_t>(cce, d.size() - at);
            names.push_back({text, std::vector<uint8_t>(d.begin() + long(at), d.begin() + long(at + len))});
        }
    }
    h.SheetName = [&](int32_t i) {
        return i >= 0 && i < int32_t(sheets.size()) ? sheets[size_t(i)] : "#REF";
    };
    struct TShared {
        int32_t Sub, R1, R2, C1, C2;
        std::vector<uint8_t> Ptgs;
    };
    std::vector<TShared> shared;
    for (const TRec& r : recs)
        if (r.Id == 0x0221 && r.Data.size() >= 14) {
            // ARRAY: the formula of every member of an array formula.
            const auto& d = r.Data;
            const size_t cce = std::min<size_t>(u16(d, 12), d.size() - 14);
            shared.push_back({r.Sub, u16(d, 0), u16(d, 2), d[4], d[5], std::vector<uint8_t>(d.begin() + 14, d.begin() + long(14 + cce))});
        } else if (r.Id == 0x04BC && r.Data.size() >= 10) {
            const auto& d = r.Data;
            const size_t cce = std::min<size_t>(u16(d, 8), d.size() - 10);
            shared.push_back({r.Sub, u16(d, 0), u16(d, 2), d[4], d[5], std::vector<uint8_t>(d.begin() + 10, d.begin() + long(10 + cce))});
        }
    for (const TRec& r : recs) {
        if (r.Id != 0x0006 || r.Data.size() < 22)
            continue;
        const auto& d = r.Data;
        const int32_t row = u16(d, 0), col = u16(d, 2);
        const size_t cce = std::min<size_t>(u16(d, 20), d.size() - 22);
        std::vector<uint8_t> ptgs(d.begin() + 22, d.begin() + long(22 + cce));
        std::string text;
        try {
            if (!ptgs.empty() && ptgs[0] == 0x01 && ptgs.size() >= 5) {
                const int32_t mr = u16(ptgs, 1), mc = u16(ptgs, 3);
                const TShared* m = nullptr;
                for (const TShared& s : shared)
                    if (s.Sub == r.Sub && s.R1 == mr && s.C1 == mc)
                        m = &s;
                if (!m) {
                    text = "[no shared formula]";
                } else {
                    ptgs = m->Ptgs;
                    ConvertSharedFormula(true, ptgs.data(), ptgs.size(), row, col);
                    h.DecodeFormula(ptgs.data(), ptgs.size(), text);
                }
            } else {
                h.DecodeFormula(ptgs.data(), ptgs.size(), text);
            }
        } catch (const std::exception& e) {
            text = std::string("[error] ") + e.what();
        }
        std::cout << "{\"sheet\": " << r.Sub - 1 << ", \"cell\": \"" << XLSCellText(col, row, false, false)
                  << "\", \"formula\": " << JsonText(text) << "}\n";
    }
    for (const auto& [name, ptgs] : names) {
        std::string text;
        try {
            h.DecodeFormula(ptgs.data(), ptgs.size(), text);
        } catch (const std::exception& e) {
            text = std::string("[error] ") + e.what();
        }
        std::cout << "{\"name\": " << JsonText(name) << ", \"formula\": " << JsonText(text) << "}\n";
    }
    return 0;
}

const char* const kStates[3] = {"visible", "hidden", "veryhidden"};

std::string SheetTypeName(uint8_t type)
{
    switch (type) {
    case bstWorksheet: return "worksheet";
    case bstMacroSheet: return "macrosheet";
    case bstChart: return "chart";
    case bstVBModule: return "vbmodule";
    default: return "type" + std::to_string(type);
    }
}

// The BIFF code of a model error ordinal.
int ErrorOrdinalToCode(uint8_t e)
{
    static const int codes[9] = {-1, 0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2B};
    return e < 9 ? codes[e] : -1;
}

void AppendNumber(std::string& out, double v)
{
    if (!std::isfinite(v)) {
        // As Python's json module writes them.
        out += std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

struct TLoaded {
    TXLSErrorManager Errors;
    TXc12Manager Book{&Errors};
    std::unique_ptr<TBIFF5> Xls;
};

void Load(TLoaded& l, const std::string& file, const std::string* password)
{
    if (password) {
        l.Book.Password = *password;
        if (password->empty())
            l.Book.OnPassword = [](const std::string&, std::string&) {};
    }
    l.Book.Clear();
    l.Book.BeginLoad();
    l.Xls = std::make_unique<TBIFF5>(&l.Book);
    l.Xls->SetFilename(file);
    try {
        l.Xls->LoadFromStream(nullptr);
    } catch (...) {
        for (const auto& w : l.Xls->Warnings)
            std::cerr << "xlsdump: warning: " << w << "\n";
        throw;
    }
    l.Book.EndLoad();
    for (const auto& w : l.Xls->Warnings)
        std::cerr << "xlsdump: warning: " << w << "\n";
}

int Sheets(const std::string& file, const std::string* password)
{
    TLoaded l;
    Load(l, file, password);
    std::string out;
    TXc12DataWorksheets& ws = *l.Book.GetWorksheets();
    for (int32_t i = 0; i < ws.Count(); ++i) {
        const TXc12DataWorksheet& s = *ws[i];
        const uint8_t type = i < l.Xls->Sheets().Count() ? l.Xls->GetSheet(i)->SheetType : uint8_t(bstWorksheet);
        out += "{\"index\": " + std::to_string(i) + ", \"name\": ";
        AppendJsonString(out, s.Name);
        out += std::string(", \"state\": \"") + kStates[s.State < 3 ? s.State : 0] + "\", \"type\": \"" +
               SheetTypeName(type) + "\"}\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int Cells(const std::string& file, const std::string* password)
{
    TLoaded l;
    Load(l, file, password);
    TXc12DataWorksheets& ws = *l.Book.GetWorksheets();
    std::string out;
    for (int32_t i = 0; i < ws.Count(); ++i) {
        TXLSCellMMU& cells = *ws[i]->GetCells();
        if (!cells.BeginRows(0))
            continue;
        do {
            cells.ResetColumn();
            while (cells.NextCell()) {
                const TXLSCellLocator c = cells.CurrentCell();
                out.clear();
                out += "{\"sheet\": " + std::to_string(i) + ", \"row\": " + std::to_string(cells.CurrentRow()) +
                       ", \"col\": " + std::to_string(cells.CurrentCol()) + ", \"kind\": \"";
                std::string value;
                switch (cells.CellType(c)) {
                case xctBlank: out += "blank"; value = "null"; break;
                case xctFloat: out += "number"; AppendNumber(value, cells.GetNumber(c)); break;
                case xctString: out += "text"; AppendJsonString(value, cells.GetSSTText(c)); break;
                case xctBoolean: out += "boolean"; value = cells.GetBoolean(c) ? "true" : "false"; break;
                case xctError: out += "error"; value = std::to_string(ErrorOrdinalToCode(cells.GetErrorCode(c))); break;
                case xctFloatFormula: out += "formula-number"; AppendNumber(value, cells.GetFormulaNumber(c)); break;
                case xctStringFormula:
                    out += "formula-text";
                    AppendJsonString(value, cells.GetFormulaString(c));
                    break;
                case xctBooleanFormula:
                    out += "formula-boolean";
                    value = cells.GetFormulaBoolean(c) ? "true" : "false";
                    break;
                case xctErrorFormula:
                    out += "formula-error";
                    value = std::to_string(ErrorOrdinalToCode(cells.GetFormulaError(c)));
                    break;
                default: out += "none"; value = "null"; break;
                }
                out += "\", \"value\": " + value + ", \"xf\": " + std::to_string(cells.GetStyle(c) - 1) + "}\n";
                std::fwrite(out.data(), 1, out.size(), stdout);
            }
        } while (cells.NextRow());
    }
    return 0;
}

int Fmt(const std::string& file, const std::string* password)
{
    TLoaded l;
    Load(l, file, password);
    TXLSWorkbook book;
    book.BuildSheets(std::shared_ptr<TXc12Manager>(&l.Book, [](TXc12Manager*) {}));
    TXc12DataStyleSheet& ss = *l.Book.GetStyleSheet();
    TXc12DataWorksheets& ws = *l.Book.GetWorksheets();
    std::string out, text;
    for (int32_t i = 0; i < ws.Count() && i < book.GetCount(); ++i) {
        TXLSCellMMU& cells = *ws[i]->GetCells();
        if (!cells.BeginRows(0))
            continue;
        do {
            cells.ResetColumn();
            while (cells.NextCell()) {
                const TXLSCellLocator c = cells.CurrentCell();
                const int32_t style = cells.GetStyle(c);
                const TXc12NumberFormat* nf =
                    style >= 0 && style < ss.GetXFs()->Count() ? ss.GetXFs()->GetItems(style)->GetNumFmt() : nullptr;
                book.GetItems(i)->GetAsFmtString(cells.CurrentCol(), cells.CurrentRow(), text);
                out = "{\"sheet\": " + std::to_string(i) + ", \"row\": " + std::to_string(cells.CurrentRow()) +
                      ", \"col\": " + std::to_string(cells.CurrentCol()) + ", \"xf\": " + std::to_string(style - 1) +
                      ", \"format_id\": " + std::to_string(nf ? nf->GetId() : 0) + ", \"format\": ";
                AppendJsonString(out, nf ? nf->GetMask() : std::string());
                out += ", \"text\": ";
                AppendJsonString(out, text);
                out += "}\n";
                std::fwrite(out.data(), 1, out.size(), stdout);
            }
        } while (cells.NextRow());
    }
    return 0;
}

int Styles(const std::string& file, const std::string* password)
{
    TLoaded l;
    Load(l, file, password);
    TXc12DataStyleSheet& ss = *l.Book.GetStyleSheet();
    std::string out;
    // Fonts under their BIFF index: model font i + 1, index 4 never used.
    TXc12Fonts& fonts = *ss.GetFonts();
    for (int32_t m = 1; m < fonts.Count(); ++m) {
        if (m == 5)
            continue;
        const TXc12Font& f = *fonts.GetItems(m);
        out += "{\"font\": " + std::to_string(m - 1) + ", \"name\": ";
        AppendJsonString(out, f.GetName());
        out += ", \"height\": " + std::to_string(int(std::lround(f.GetSize() * 20))) +
               ", \"bold\": " + ((f.GetStyle() & FontStyleBit(xfsBold)) ? "true" : "false") +
               ", \"italic\": " + ((f.GetStyle() & FontStyleBit(xfsItalic)) ? "true" : "false") +
               ", \"colour\": " + std::to_string(f.GetColor().Index) + "}\n";
    }
    TXc12NumberFormats& nfs = *ss.GetNumFmts();
    std::vector<int32_t> ids;
    for (int32_t id = 0; id < TXc12NumberFormats::BuiltInCount; ++id)
        ids.push_back(id);
    for (int32_t id : nfs.CustomIds())
        ids.push_back(id);
    for (int32_t id : ids) {
        const TXc12NumberFormat* nf = nfs.Find(id);
        if (!nf)
            continue;
        out += "{\"format\": " + std::to_string(id) + ", \"text\": ";
        AppendJsonString(out, nf->GetMask());
        out += "}\n";
    }
    TXc12XFs& xfs = *ss.GetXFs();
    for (int32_t m = 1; m < xfs.Count(); ++m) {
        const TXc12XF& x = *xfs.GetItems(m);
        out += "{\"xf\": " + std::to_string(m - 1) + ", \"font\": " +
               std::to_string(x.GetFont() ? x.GetFont()->Index - 1 : -1) +
               ", \"format\": " + std::to_string(x.GetNumFmt() ? x.GetNumFmt()->GetId() : 0) +
               ", \"horizontal\": " + std::to_string(x.GetAlignment()->GetHorizAlignment()) +
               ", \"fill\": " + std::to_string(x.GetFill() ? int(x.GetFill()->GetPatternType()) : 0) + "}\n";
    }
    // The file's PALETTE when it has one, else the default palette the reader starts from.
    TXc12IndexColorObjs& colours = *ss.GetIndexedColors();
    const int32_t count = colours.Count() > 8 ? colours.Count() : 64;
    for (int32_t i = 8; i < count; ++i) {
        const uint32_t rgb = colours.Count() > 8 ? colours.GetItems(i)->GetRGB() : Xc12IndexColorPalette[size_t(i)];
        out += "{\"colour\": " + std::to_string(i) + ", \"rgb\": [" + std::to_string(rgb & 0xFF) + ", " +
               std::to_string((rgb >> 8) & 0xFF) + ", " + std::to_string((rgb >> 16) & 0xFF) + "]}\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int Names(const std::string& file, const std::string* password)
{
    TLoaded l;
    Load(l, file, password);
    const TXc12DefinedNames& names = l.Book.GetWorkbook()->DefinedNames;
    std::string out;
    for (int32_t i = 0; i < names.Count(); ++i) {
        const TXc12DefinedName& n = *names.GetItems(i);
        out += "{\"name\": ";
        // Built-in names the model keeps by their code: the code's text without "_xlnm.".
        AppendJsonString(out, n.BuiltIn < XC12_BUILTIN_NONE ? std::string(Xc12BuiltInNames[n.BuiltIn] + 6) : n.GetName());
        out += ", \"scope\": " + std::to_string(n.LocalSheetId) + ", \"hidden\": " + (n.Hidden ? "true" : "false") +
               ", \"builtin\": " + std::to_string(int(n.FileBuiltIn)) + "}\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}


std::string Area(int32_t c1, int32_t r1, int32_t c2, int32_t r2)
{
    const std::string a = FormatCellRef(c1, r1), b = FormatCellRef(c2, r2);
    return a == b ? a : a + ":" + b;
}

int Layout(const std::string& file, const std::string* password)
{
    TLoaded l;
    Load(l, file, password);
    TXc12DataWorksheets& ws = *l.Book.GetWorksheets();
    std::string out;
    for (int32_t i = 0; i < ws.Count(); ++i) {
        TXc12DataWorksheet& s = *ws[i];
        const std::string sheet = "{\"sheet\": " + std::to_string(i) + ", ";
        TXLSCellMMU& cells = *s.GetCells();
        for (int32_t r = 0; r < 65536; ++r) {
            const uint8_t* h = cells.FindRowHeader(r);
            if (!h)
                continue;
            out += sheet + "\"row\": " + std::to_string(r) +
                   ", \"height\": " + std::to_string(h[XLS_ROWHDR_HEIGHT] | (h[XLS_ROWHDR_HEIGHT + 1] << 8)) +
                   ", \"hidden\": " + ((h[XLS_ROWHDR_FLAGS] & 1) ? "true" : "false") + "}\n";
        }
        for (int32_t k = 0; k < s.Columns.Count(); ++k) {
            const TXc12Column& c = *s.Columns[k];
            out += sheet + "\"cols\": [" + std::to_string(c.Col1) + ", " + std::to_string(c.Col2) +
                   "], \"width\": " + std::to_string(std::lround(c.Width * 255)) +
                   ", \"hidden\": " + ((c.Options & 1) ? "true" : "false") + "}\n";
        }
        for (int32_t k = 0; k < s.MergedCells.Count(); ++k) {
            const TCellArea& a = *s.MergedCells.GetItems(k);
            out += sheet + "\"merge\": \"" + Area(a.GetCol1(), a.GetRow1(), a.GetCol2(), a.GetRow2()) + "\"}\n";
        }
        for (int32_t k = 0; k < s.Hyperlinks.Count(); ++k) {
            const TXc12Hyperlink& h = *s.Hyperlinks[k];
            out += sheet + "\"hyperlink\": \"" + Area(h.Ref.Col1, h.Ref.Row1, h.Ref.Col2, h.Ref.Row2) + "\", \"address\": ";
            AppendJsonString(out, h.Address);
            out += ", \"location\": ";
            AppendJsonString(out, h.Location);
            out += ", \"display\": ";
            AppendJsonString(out, h.Display);
            out += ", \"tooltip\": ";
            AppendJsonString(out, h.Tooltip);
            out += "}\n";
        }
        const TXc12PageSetup& p = s.PageSetup;
        const TXc12PageMargins& m = s.PageMargins;
        out += sheet + "\"setup\": {\"paperSize\": " + std::to_string(p.PaperSize) + ", \"scale\": " +
               std::to_string(p.Scale) + ", \"orientation\": " + std::to_string(p.Orientation) +
               ", \"fitToWidth\": " + std::to_string(p.FitToWidth) + ", \"fitToHeight\": " +
               std::to_string(p.FitToHeight) + ", \"fitToPage\": " + (s.SheetPr.PageSetupPr.FitToPage ? "true" : "false") +
               "}, \"margins\": [";
        for (double v : {m.Left, m.Right, m.Top, m.Bottom, m.Header, m.Footer}) {
            if (out.back() != '[')
                out += ", ";
            AppendNumber(out, v);
        }
        out += "], \"header\": ";
        AppendJsonString(out, s.HeaderFooter.FirstHeader);
        out += ", \"footer\": ";
        AppendJsonString(out, s.HeaderFooter.FirstFooter);
        out += "}\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "--cfb")
            return DumpCfb(args[1]);
        if (args.size() == 3 && args[0] == "--cat")
            return Cat(args[1], args[2]);
        if (!args.empty() && args[0] == "--formulas") {
            if (args.size() == 2)
                return Formulas(args[1], nullptr);
            if (args.size() == 4 && args[1] == "--password")
                return Formulas(args[3], &args[2]);
            return Usage();
        }
        if (!args.empty() && args[0] == "--externs") {
            if (args.size() == 2)
                return Externs(args[1], nullptr);
            if (args.size() == 4 && args[1] == "--password")
                return Externs(args[3], &args[2]);
            return Usage();
        }
        if (!args.empty() && (args[0] == "--records" || args[0] == "--sheets" || args[0] == "--cells" ||
                              args[0] == "--fmt" || args[0] == "--styles" || args[0] == "--names" ||
                              args[0] == "--layout")) {
            std::string password;
            bool havePassword = false, data = false;
            std::string file;
            for (size_t i = 1; i < args.size(); ++i) {
                if (args[i] == "--password" && i + 1 < args.size()) {
                    password = args[++i];
                    havePassword = true;
                } else if (args[i] == "--data") {
                    data = true;
                } else if (file.empty()) {
                    file = args[i];
                } else {
                    return Usage();
                }
            }
            if (file.empty())
                return Usage();
            if (args[0] == "--sheets")
                return Sheets(file, havePassword ? &password : nullptr);
            if (args[0] == "--cells")
                return Cells(file, havePassword ? &password : nullptr);
            if (args[0] == "--fmt")
                return Fmt(file, havePassword ? &password : nullptr);
            if (args[0] == "--styles")
                return Styles(file, havePassword ? &password : nullptr);
            if (args[0] == "--names")
                return Names(file, havePassword ? &password : nullptr);
            if (args[0] == "--layout")
                return Layout(file, havePassword ? &password : nullptr);
            return Records(file, havePassword ? &password : nullptr, data);
        }
        return Usage();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::cerr << "xlsdump: " << e.what() << "\n";
        return 1;
    }
}
