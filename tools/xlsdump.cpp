// xlsdump: shows what the xls layers see in a workbook, one JSON object per line with
// keys in a fixed order, so that the peer scripts beside the xls tests print the same
// lines from other implementations.
//
//   xlsdump --cfb FILE                 every storage and stream: path, type, size
//   xlsdump --cat FILE STREAM          the stream's bytes ('/'-separated path) to stdout
//   xlsdump --records [--password PW] [--data] FILE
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
//
// --sheets, --cells, --fmt, --styles and --names read the file into the workbook model; the load's warnings go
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
    TXc12IndexColorObjs& colours = *ss.GetIndexedColors();
    for (int32_t i = 8; i < colours.Count(); ++i) {
        const uint32_t rgb = colours.GetItems(i)->GetRGB();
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
        AppendJsonString(out, n.GetName());
        out += ", \"scope\": " + std::to_string(n.LocalSheetId) + ", \"hidden\": " + (n.Hidden ? "true" : "false") +
               ", \"builtin\": " + std::to_string(int(n.FileBuiltIn)) + "}\n";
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
        if (!args.empty() && (args[0] == "--records" || args[0] == "--sheets" || args[0] == "--cells" ||
                              args[0] == "--fmt" || args[0] == "--styles" || args[0] == "--names")) {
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
            return Records(file, havePassword ? &password : nullptr, data);
        }
        return Usage();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::cerr << "xlsdump: " << e.what() << "\n";
        return 1;
    }
}
