// xlsdump: shows what the xls layers see in a workbook, one JSON object per line with
// keys in a fixed order, so that the peer scripts beside the xls tests print the same
// lines from other implementations.
//
//   xlsdump --cfb FILE                 every storage and stream: path, type, size
//   xlsdump --cat FILE STREAM          the stream's bytes ('/'-separated path) to stdout
//   xlsdump --records [--password PW] [--data] FILE
//                                      every record: substream, number, offset, id,
//                                      length (and its decrypted data as hex)
//   xlsdump --formulas [--password PW] FILE  every formula cell of the loaded workbook as
//                                    text (shared ones moved to the cell by the reader,
//                                    array members their array's formula), names and
//                                    sheets resolved, with whether the BIFF encoder
//                                    gives back the stored tokens; then every defined
//                                    name's text and kind
//   xlsdump --externs [--password PW] FILE   the SUPBOOK, EXTERNNAME and EXTERNSHEET
//                                    tables as the record reader fills them, one JSON
//                                    line each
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
//   xlsdump --with-drawings MODE ...  any mode with the drawing library registered
//   xlsdump --drawings [--password PW] FILE
//                                      the drawing objects: stored pictures (type, cRef,
//                                      size and CRC-32 of their file bytes), every shape
//                                      of every sheet drawing (spid, type, depth, anchor,
//                                      properties, OBJ sub-records, text, interface),
//                                      controls, chart sheets and embedded charts (record
//                                      ids with their depth), and the model's comments
//   xlsdump --dv [--password PW] FILE  data validations: sheet, ranges, type, operator,
//                                      style, formulas, prompt and error texts
//   xlsdump --cf [--password PW] FILE  conditional formats: sheet, ranges, per condition
//                                      its type, operator, formulas and blocks
//   xlsdump --filters [--password PW] FILE
//                                      autofilters: sheet, arrows, per column entry its
//                                      options and two conditions
//   xlsdump --vba [--password PW] FILE the VBA project read with keep-VBA on: code
//                                      page, then per module its name, stream, type,
//                                      attributes, source line count and MD5
//   xlsdump --layout [--password PW] FILE
//                                      per sheet: rows with a ROW record (height in
//                                      twips, hidden), column entries (width in the
//                                      stored 1/256 units, hidden), merged areas,
//                                      hyperlinks (addresses classified and escaped
//                                      as a read for an import leaves them), page
//                                      setup and margins
//
// --formulas, --externs, --sheets, --cells, --fmt, --styles, --names, --layout, --drawings, --dv, --cf,
// --filters and --vba read the file into the workbook model; the load's warnings go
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
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSClassFactory5.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12DataWorkbook5.h"
#include "sheet/model/Xc12DataWorksheet5.h"
#include "sheet/xls/formula/BIFFFormulaDecode5.h"
#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xls/BIFF_Names5.h"
#include "sheet/xls/formula/XLSBiffFormula.h"
#include "sheet/xls/formula/XLSFormulaTypes.h"
#include "sheet/xls/formula/XLSFormulaHandler.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_Utils5.h"
#include "sheet/xls/XLSRecordWalk.h"
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"

#include "sheet/model/Xc12DataComments5.h"
#include <zlib.h>
#include "sheet/xls/XLSVBA5.h"
#include "platform/MD5Unit.h"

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

// Appends one record as a JSON object without a line end; the caller adds that. With data set,
// r.Data must hold r.Length readable bytes, which become two hex digits each.
void FormatRecordJson(std::string& out, const TXLSRecordWalk::TRecord& r, bool data)
{
    static const char* const hex = "0123456789abcdef";
    out += "{\"substream\": " + std::to_string(r.Substream) + ", \"number\": " + std::to_string(r.Number) +
           ", \"offset\": " + std::to_string(r.Offset) + ", \"id\": " + std::to_string(r.Id) +
           ", \"length\": " + std::to_string(r.Length);
    if (data) {
        // The key is written even for a record of length zero, whose data is then an empty string.
        // Its absence therefore means that the data was not asked for, not that the record is
        // empty.
        out += ", \"data\": \"";
        for (uint16_t i = 0; i < r.Length; ++i) {
            // The high half of the byte goes first, so 0xB9 becomes b9.
            out += hex[r.Data[i] >> 4];
            out += hex[r.Data[i] & 0xF];
        }
        out += '"';
    }
    out += '}';
}

// The returned 2 becomes the exit status, since main passes it straight on. It tells a wrong
// command line from the 1 that main returns for a caught exception.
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
                 "       xlsdump --names [--password PW] FILE\n"
                 "       xlsdump --layout [--password PW] FILE\n"
                 "       xlsdump --drawings [--password PW] FILE\n"
                 "       xlsdump --dv|--cf|--filters|--vba [--password PW] FILE\n";
    return 2;
}

// Collects a finished line per entry together with its path, sorts by path and prints at the end.
// Directory order depends on how the file was written, so sorting is what makes two dumps
// comparable.
int DumpCfb(const std::string& file)
{
    TCompoundFile cf;
    cf.OpenFile(file);
    // Sorted by path (UTF-8 bytes order as code points), as the peer sorts them.
    std::vector<std::pair<std::string, std::string>> lines;
    // Entry 0 of a compound file's directory is the root storage, which has no path of its own to
    // list, so the loop starts at 1.
    for (int32_t i = 1; i < cf.EntryCount(); ++i) {
        const TCompoundFile::TEntry& e = cf.Entry(i);
        // Entries with a negative parent index have no place in the tree and so no path to print.
        // Types other than stream and storage are passed over as well.
        if (e.Parent < 0 || (e.Type != TCompoundFile::etStream && e.Type != TCompoundFile::etStorage))
            continue;
        std::string path = cf.EntryPath(i);
        std::string line = "{\"path\": ";
        AppendJsonString(line, path);
        line += e.Type == TCompoundFile::etStream ? ", \"type\": \"stream\"" : ", \"type\": \"storage\"";
        // A storage is printed with size 0 whatever its entry holds, so that both kinds of line
        // have the same keys.
        line += ", \"size\": " + std::to_string(e.Type == TCompoundFile::etStream ? e.Size : 0) + "}";
        lines.emplace_back(std::move(path), std::move(line));
    }
    // Pairs compare by their first member, so the path decides and the JSON line matters just for
    // equal paths. std::string compares bytes as unsigned values, which for UTF-8 is the order of
    // the code points.
    std::sort(lines.begin(), lines.end());
    // The sector size line is put in front after the sort, so it stays the first line whatever the
    // paths are.
    std::string out = "{\"sector_size\": " + std::to_string(cf.SectorSize()) + "}\n";
    for (const auto& l : lines)
        out += l.second + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Writes the stream's bytes with nothing added, neither JSON nor a final line end, so the output
// can be compared with the stream byte for byte.
int Cat(const std::string& file, const std::string& stream)
{
    TCompoundFile cf;
    cf.OpenFile(file);
    int32_t k = cf.FindPath(stream);
    // A negative index means that the path was not found. The exception ends in main, which prints
    // its text and returns 1, so standard output stays empty.
    if (k < 0)
        throw std::runtime_error("No stream \"" + stream + "\" in " + file);
    std::string bytes = cf.ReadStream(k);
    // The length is passed explicitly because a stream may contain zero bytes, at which a C string
    // function would stop.
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}

// Prints while the walk is running instead of collecting the whole output. The records read before
// a failure in the middle of a file are therefore still shown, followed by the error that main
// prints.
int Records(const std::string& file, const std::string* password, bool data)
{
    TXLSRecordWalk walk;
    walk.Open(file, password);
    std::string out;
    walk.Walk([&](const TXLSRecordWalk::TRecord& r) {
        // One string serves the whole walk; clearing it starts a new line without giving up the
        // memory it has gained.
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
            // The escape takes six characters and a closing zero, seven bytes in all, which fits
            // the eight of b. The unsigned char loop variable keeps bytes above 0x7F from turning
            // negative and landing in this branch.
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
// The model makes its list items through the workbook component's class
// factory, as a workbook read for an import does: hyperlink addresses are
// classified and escaped.
struct TLoaded {
    // The factory and the model refer to each other: Book receives the factory's address when it
    // is built, and the factory learns of Book here, once both exist.
    TLoaded() { Factory.SetModel(&Book); }
    // The order of the members matters. Errors and Factory are built before Book, which takes
    // their addresses, and destroyed after it; Xls, which is given a pointer to Book, comes last
    // and is destroyed first.
    TXLSErrorManager Errors;
    TXLSClassFactoryImpl Factory;
    TXc12Manager Book{&Errors, &Factory};
    // Stays alive after the load, because several modes read tables that they take from the record
    // reader and not from the model, such as the external names, the sheet types, the validations
    // and the VBA project.
    std::unique_ptr<TBIFF5> Xls;
};

// Fills l in a fixed order: password, empty model, BeginLoad, reader, EndLoad. A null password
// leaves the model's password settings alone. When reading fails, the exception is passed on and
// EndLoad is not reached, so l must not be dumped then.
void Load(TLoaded& l, const std::string& file, const std::string* password, bool keepVBA = false)
{
    if (password) {
        l.Book.Password = *password;
        // An empty password that was given explicitly differs from none at all: it also installs a
        // handler that returns without touching its arguments.
        if (password->empty())
            l.Book.OnPassword = [](const std::string&, std::string&) {};
    }
    l.Book.Clear();
    l.Book.BeginLoad();
    l.Xls = std::make_unique<TBIFF5>(&l.Book);
    l.Xls->SetFilename(file);
    l.Xls->SetKeepVBA(keepVBA);
    try {
        // No stream is handed over; the file was named through SetFilename above.
        l.Xls->LoadFromStream(nullptr);
    } catch (...) {
        // The warnings are printed on the failing path too, before the exception goes on. They
        // often tell what led to the error, and main prints the error itself after them.
        for (const auto& w : l.Xls->Warnings)
            std::cerr << "xlsdump: warning: " << w << "\n";
        throw;
    }
    l.Book.EndLoad();
    for (const auto& w : l.Xls->Warnings)
        std::cerr << "xlsdump: warning: " << w << "\n";
}

// Prints the SUPBOOK entries in table order, with the external names of each directly after it,
// then the EXTERNSHEET entries. The numbers printed as supbook and externname are the same index,
// which is also what an externsheet line's supbook value can be looked up by.
int Externs(const std::string& file, const std::string* password)
{
    // The tables as the record reader fills them while it loads the workbook.
    TLoaded l;
    Load(l, file, password);
    const TExternalNames& names = l.Xls->Formulas().ExternalNames();
    const auto& books = names.SupBooks();
    for (size_t i = 0; i < books.size(); ++i) {
        const TSupBook& b = *books[i];
        std::string o = "{\"supbook\": " + std::to_string(i) + ", \"tabs\": " + std::to_string(b.TabCount) +
                        ", \"marker\": " + std::to_string(b.Marker) + ", \"path\": [";
        // The first byte of a stored path tells the width of its characters: 1 means two bytes
        // each, another value one byte each. An empty path has no such byte, hence the test before
        // it is read.
        const bool wide = !b.Path.empty() && b.Path[0] == 1;
        // Starts behind the width byte and prints character codes instead of text, so control
        // characters in a path stay visible. The bytes 01 41 00 42 00 are read at k = 1 and k = 3
        // and give [65, 66]; 00 41 42 gives the same list in steps of one.
        for (size_t k = 1, n = 0; k < b.Path.size(); k += wide ? 2 : 1, ++n) {
            unsigned v = uint8_t(b.Path[k]);
            // The high byte is added if it is there. A two-byte path with an odd number of bytes
            // ends with a code made of its low byte alone instead of a read past the end.
            if (wide && k + 1 < b.Path.size())
                v |= unsigned(uint8_t(b.Path[k + 1])) << 8;
            o += (n ? ", " : "") + std::to_string(v);
        }
        o += "], \"sheets\": [";
        for (size_t k = 0; k < b.Sheets.size(); ++k)
            o += (k ? ", " : "") + JsonText(RawBiffStringToText(b.Sheets[k].Name));
        o += "]}";
        std::cout << o << "\n";
        // These lines carry the index of the book they belong to, since a name's position counts
        // within its own book.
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

// Every formula cell of the loaded workbook (shared ones moved to the cell by
// the reader, array members showing their array's formula), decoded by the
// workbook's BIFF formula handler with names and sheets resolved; then every
// defined name. "reencoded" tells whether the handler's encoder gives back
// the stored tokens (operand classes and attribute tokens aside; "stored" and
// "encoded" show both in hex when not); it is left out for a text the encoder
// does not take ("rejected" then holds why).
int Formulas(const std::string& file, const std::string* password)
{
    TLoaded l;
    Load(l, file, password);
    TFormulaHandler& h = l.Xls->Formulas();
    // Encodes a decoded text again and adds the outcome to the line, which is still open at this
    // point. p and n are the stored tokens. The text is encoded through the same handler that
    // holds the workbook's names and sheets, so references resolve as they did when decoding.
    auto check = [&](const uint8_t* p, size_t n, const std::string& text, std::string& line) {
        // A text that is empty or contains "Unknown" is not tried, and its line has no reencoded
        // key. That is different from false, which means that the encoder took the text and gave
        // other tokens.
        if (text.empty() || text.find("Unknown") != std::string::npos)
            return;
        std::vector<uint8_t> buf(8224);
        try {
            const int32_t k = h.EncodeFormula(text, 0, int32_t(buf.size()), buf.data());
            // The encoder returns the number of bytes it wrote. The buffer is cut to that length
            // so that the unused rest takes no part in the comparison or the hex dump.
            buf.resize(size_t(k));
            const bool same = BiffTokensEqual(p, n, buf.data(), buf.size());
            line += std::string(", \"reencoded\": ") + (same ? "true" : "false");
            if (!same) {
                auto hex = [](const uint8_t* b, size_t k) {
                    static const char* const digits = "0123456789abcdef";
                    std::string h;
                    for (size_t i = 0; i < k; ++i) {
                        h += digits[b[i] >> 4];
                        h += digits[b[i] & 15];
                    }
                    return h;
                };
                line += ", \"stored\": \"" + hex(p, n) + "\", \"encoded\": \"" + hex(buf.data(), buf.size()) + "\"";
            }
        } catch (const std::exception& e) {
            std::string m = e.what();
            // When the message contains a carriage return, just the part after the first one is
            // kept; otherwise the whole message is. A message of the form "A\rB" is printed as B.
            const size_t cr = m.find('\r');
            line += ", \"rejected\": " + JsonText(cr == std::string::npos ? m : m.substr(cr + 1));
        }
    };
    ForEachStoredCell(l.Book, [&](int32_t s, TXLSCellMMU& c, TXLSCellLocator loc) {
        // The comparison relies on the order of the cell type values: plain kinds lie below
        // xctFloatFormula, formula kinds from there on. A formula without compiled tokens has
        // nothing to decode and is left out.
        if (!loc.Item || c.CellType(loc) < xctFloatFormula || !c.IsFormulaCompiled(loc))
            return;
        // Taken before the anchor lookup below, because that lookup moves the position inside the
        // cell store. The printed cell name and the way back both need the original place.
        const int32_t row = c.CurrentRow(), col = c.CurrentCol();
        int32_t n = 0;
        const uint8_t* p = c.GetFormulaPtgs(loc, n);
        // A member of an array holds a seven-byte reference in place of tokens: the byte 0xB9, the
        // anchor's column in two bytes at offset 1 and its row in four bytes at offset 3. The
        // length is tested first so that these reads stay inside the data.
        if (p && n >= 7 && p[0] == 0xB9) {
            // An array member: the formula of the array's anchor cell.
            TXLSCellLocator anchor;
            const int32_t ac = GetU16(p + 1), ar = int32_t(GetU32(p + 3));
            // Cleared before the lookup, so that a missing anchor, or one without compiled tokens,
            // ends as "[no formula]" instead of having the reference bytes decoded as tokens.
            n = 0;
            p = nullptr;
            if (c.FindCell(ac, ar, anchor) && c.IsFormulaCompiled(anchor))
                p = c.GetFormulaPtgs(anchor, n);
            c.LocateCell(col, row, loc); // back to the walk's cell
        }
        std::string text;
        // A formula that cannot be decoded costs its own line and not the dump: the exception's
        // message takes the place of the text, and the walk goes on with the next cell.
        try {
            if (!p || n <= 0)
                text = "[no formula]";
            else
                h.DecodeFormula(p, size_t(n), text);
        } catch (const std::exception& e) {
            text = std::string("[error] ") + e.what();
        }
        std::string line = "{\"sheet\": " + std::to_string(s) + ", \"cell\": \"" +
                           XLSCellText(col, row, false, false) + "\", \"formula\": " + JsonText(text);
        // Both placeholders made above begin with a bracket, and a text that begins so is not
        // encoded again. p and n may by now be those of the array's anchor, so a member is
        // compared with its anchor's tokens.
        if (p && n > 0 && text.rfind("[", 0) != 0)
            check(p, size_t(n), text, line);
        std::cout << line << "}\n";
    });
    const TXc12DefinedNames& names = l.Book.GetWorkbook()->DefinedNames;
    for (int32_t i = 0; i < names.Count(); ++i) {
        const TXc12DefinedName& d = *names.GetItems(i);
        // The test keeps the index inside the table of built-in names. Here the table's text is
        // printed in full, while the --names mode drops its first six characters.
        const std::string name = d.BuiltIn < XC12_BUILTIN_NONE ? std::string(Xc12BuiltInNames[d.BuiltIn])
                                                                : d.GetName();
        std::string line = "{\"name\": " + JsonText(name) + ", \"formula\": " + JsonText(d.Definition) +
                           ", \"kind\": " + std::to_string(d.DefinitionKind);
        // A name is checked against tokens just when it holds those from the file; otherwise there
        // is nothing stored to compare with, and the line ends after the kind.
        if (d.HoldsFileTokens())
            check(d.Compiled.data(), d.Compiled.size(), d.Definition, line);
        std::cout << line << "}\n";
    }
    return 0;
}

// Indexed by the model's sheet state, 0 to 2. Sheets maps a larger value to entry 0 before it
// looks here.
const char* const kStates[3] = {"visible", "hidden", "veryhidden"};

// A type outside the four known ones is printed as "type" and its number, so an unusual file still
// gives a complete line and shows the value it holds.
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
    // Ordinal 0 stands for no error and gives -1, as does a value past the table. The others map
    // to the codes of the file format: ordinal 2 gives 0x07, printed as 7, which is #DIV/0!.
    static const int codes[9] = {-1, 0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2B};
    return e < 9 ? codes[e] : -1;
}

// Writes a double so that the peer scripts can read back exactly the same value.
void AppendNumber(std::string& out, double v)
{
    if (!std::isfinite(v)) {
        // As Python's json module writes them.
        out += std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
        return;
    }
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale: 0.1 stays 0.1, and 3.0 becomes 3. It adds no closing zero, so the end
    // comes from res.ptr. The shortest form of a double fits easily into 64 characters.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}


std::string Hex(const std::vector<uint8_t>& b)
{
    static const char* const hex = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += hex[c >> 4];
        s += hex[c & 0xF];
    }
    return s;
}

// Flattens the record tree into pairs of depth and record id, parents before their children; rec
// itself is not listed. For a root with the children A and C, where A has the child B, the pairs
// are [0, A], [1, B], [0, C]. The caller writes the opening bracket beforehand and the closing one
// afterwards.
void ChartTree(std::string& out, const TChartRecord& rec, int depth)
{
    for (int32_t i = 0; i < rec.Count(); ++i) {
        const TChartRecord& c = *rec.GetItems(i);
        // An entry ends in a closing bracket, so a last character of '[' means that the list is
        // still empty. This works across recursion levels without a shared counter.
        if (!out.empty() && out.back() != '[')
            out += ", ";
        out += "[" + std::to_string(depth) + ", " + std::to_string(c.RecId) + "]";
        ChartTree(out, c, depth + 1);
    }
}

// Appends one line for the shape, then the lines of its children with depth + 1, so that a reader
// can rebuild the tree from order and depth alone. where names the container the shape came from
// and is passed down to a group's members.
void DumpShape(std::string& out, int32_t sheet, const TShape& s, int depth, const std::string& where)
{
    out += "{\"kind\": \"shape\", \"where\": \"" + where + "\", \"sheet\": " + std::to_string(sheet) +
           ", \"depth\": " + std::to_string(depth) + ", \"spid\": " + std::to_string(s.Spid) +
           ", \"type\": " + std::to_string(s.ShapeType) + ", \"flags\": " + std::to_string(s.Flags);
    const TMSOObjCLIENTANCHOR* a = nullptr;
    // The anchor sits in two unrelated classes, one for single shapes and one for groups, so both
    // are tried. For other shapes a stays null and the line has no anchor key.
    if (auto* c = dynamic_cast<const TShapeClientAnchor*>(&s))
        a = &c->Anchor;
    else if (auto* g = dynamic_cast<const TShapeGroupClientAnchor*>(&s))
        a = &g->Anchor;
    if (a)
        out += ", \"anchor\": [" + std::to_string(a->Col1) + ", " + std::to_string(a->Dx1) + ", " +
               std::to_string(a->Row1) + ", " + std::to_string(a->Dy1) + ", " + std::to_string(a->Col2) + ", " +
               std::to_string(a->Dx2) + ", " + std::to_string(a->Row2) + ", " + std::to_string(a->Dy2) + "]";
    out += ", \"opt\": [";
    for (int32_t i = 0; i < s.Properties.Count(); ++i) {
        // A property is printed as id, value and the hex of its extra bytes; a property without
        // such bytes shows an empty string in third place.
        const TOPT::TEntry& e = s.Properties.GetItems(i);
        out += std::string(i ? ", " : "") + "[" + std::to_string(e.OpId) + ", " + std::to_string(e.Op) + ", \"" +
               Hex(s.Properties.GetExtra(i)) + "\"]";
    }
    out += "], \"obj\": [";
    for (size_t i = 0; i < s.ObjRecords.size(); ++i)
        out += std::string(i ? ", " : "") + std::to_string(s.ObjRecords[i].Ft);
    out += "]";
    std::string iface = "none";
    const TShapeOutsideMso* in = s.Interface.get();
    // The first match wins, so the general text class has to be tested last: a class derived from
    // it would otherwise be reported as plain text. A null interface fails each cast and leaves
    // "none".
    if (dynamic_cast<const TShapeOutsideMsoNote*>(in)) iface = "note";
    else if (dynamic_cast<const TShapeControlButton*>(in)) iface = "button";
    else if (dynamic_cast<const TShapeControlRadioButton*>(in)) iface = "radio";
    else if (dynamic_cast<const TShapeControlCheckBox*>(in)) iface = "checkbox";
    else if (dynamic_cast<const TShapeControlComboBox*>(in)) iface = "combobox";
    else if (dynamic_cast<const TShapeControlListBox*>(in)) iface = "listbox";
    else if (dynamic_cast<const TShapeControlScrollBar*>(in)) iface = "scrollbar";
    else if (dynamic_cast<const TShapeOutsideMsoChart*>(in)) iface = "chart";
    else if (dynamic_cast<const TShapeOutsideMsoBaseText*>(in)) iface = "text";
    out += ", \"interface\": \"" + iface + "\"";
    if (in)
        out += ", \"objid\": " + std::to_string(in->ObjectId);
    // Cast anew instead of going by the name found above, because more specific interfaces may
    // derive from the text class too and then also show their text.
    if (auto* t = dynamic_cast<const TShapeOutsideMsoBaseText*>(in)) {
        out += ", \"text\": ";
        AppendJsonString(out, t->Text);
    }
    if (auto* c = dynamic_cast<const TShapeOutsideMsoChart*>(in)) {
        std::string tree = "[";
        ChartTree(tree, *c->Root(), 0);
        out += ", \"chart\": " + tree + "]";
    }
    out += "}\n";
    // The line is closed before the members are visited, since they write lines of their own into
    // the same string.
    if (s.IsGroup()) {
        const auto& g = static_cast<const TShapeGroup&>(s);
        for (int32_t i = 0; i < g.GetCount(); ++i)
            DumpShape(out, sheet, *g.GetItems(i), depth + 1, where);
    }
    // An embedded chart can hold a drawing of its own. Its shapes follow the chart's line one
    // level deeper and are marked "chart", which tells them from shapes placed on the sheet
    // itself.
    if (auto* c = dynamic_cast<const TShapeOutsideMsoChart*>(in))
        if (TEscherDrawing* d = c->GetDrawing())
            for (int32_t i = 0; i < d->Root().GetCount(); ++i)
                DumpShape(out, sheet, *d->Root().GetItems(i), depth + 1, "chart");
}

int Drawings(const std::string& file, const std::string* password)
{
    // Both registrations have to come before the load, because the reader keeps drawings just when
    // the library is registered.
    RegisterSheetDrawing();
    RegisterXLSDrawings();
    TLoaded l;
    Load(l, file, password);
    std::vector<std::string> warnings;
    // Carries the drawings over into the model. It has to happen before the last part of this
    // function, which prints pictures and comments from the model and not from the drawing layer.
    if (l.Xls->Drawings())
        l.Xls->Drawings()->CopyToModel(l.Book, warnings);
    for (const auto& w : warnings)
        std::cerr << "xlsdump: warning: " << w << "\n";
    // Null when the reader has no drawings or they are of another class. The picture, shape,
    // control and chart lines are then left out, while the model's pictures and comments are still
    // printed.
    auto* layer = dynamic_cast<TXLSDrawingLayer*>(l.Xls->Drawings());
    // The workbook's sheet and external-sheet tables, for the chart links.
    TFormulaHandler links;
    std::vector<std::string> sheetNames;
    {
        // Goes through the file a second time, just to collect the tables that links needs for
        // turning chart references into text. The password is needed again because this walk opens
        // the file on its own.
        TXLSRecordWalk walk;
        walk.Open(file, password);
        const bool biff8 = l.Xls->GetVersion() >= xvExcel97;
        walk.Walk([&](const TXLSRecordWalk::TRecord& r) {
            // Substream 0 holds the workbook globals, where these tables are. For files before
            // Excel 97 the tables stay empty, because their records are laid out differently.
            if (r.Substream != 0 || !biff8)
                return;
            // A BOUNDSHEET record has the name's character count at offset 6 and the name from
            // offset 7, starting with its option byte. Eight bytes are the least that hold both,
            // which also keeps Length - 7 from wrapping around.
            if (r.Id == 0x0085 && r.Length >= 8)
                sheetNames.push_back(RawBiffStringToText(BiffBufferToRaw(r.Data + 7, r.Length - 7u, r.Data[6])));
            else if (r.Id == 0x01AE)
                links.ExternalNames().LoadSupBook(r.Data, r.Length);
            else if (r.Id == 0x0017)
                links.ExternalNames().LoadExternSheet(r.Data, r.Length);
        });
        // Called while chart formulas are decoded further down, so it refers to sheetNames outside
        // this block. An index outside the list gives #REF instead of a read past its end.
        links.SheetName = [&](int32_t i) {
            return i >= 0 && i < int32_t(sheetNames.size()) ? sheetNames[size_t(i)] : std::string("#REF");
        };
    }
    std::string out;
    if (layer) {
        TMSOPictures& g = layer->Group();
        for (int32_t i = 0; i < g.Count(); ++i) {
            const TMSOPicture& p = *g.GetMSOPicture(i);
            out += "{\"kind\": \"picture\", \"index\": " + std::to_string(i) + ", \"id\": " +
                   std::to_string(p.Id) + ", \"type\": " + std::to_string(p.Type) + ", \"cref\": " +
                   std::to_string(p.RefCount) + ", \"name\": ";
            AppendJsonString(out, p.Name);
            try {
                // The bytes are produced before anything is appended. If that fails, the line gets
                // an error key in place of size and crc and is still valid JSON.
                const std::string bytes = p.SaveToStream();
                // Zero is the starting value zlib prescribes for a new CRC-32; the sum is printed
                // in decimal.
                out += ", \"size\": " + std::to_string(bytes.size()) + ", \"crc\": " +
                       std::to_string(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
            } catch (const std::exception& e) {
                out += ", \"error\": ";
                AppendJsonString(out, e.what());
            }
            out += "}\n";
        }
        for (int32_t sheet = 0; sheet < l.Xls->Sheets().Count(); ++sheet) {
            if (TXLSSheetDrawing* d = layer->SheetDrawing(sheet)) {
                for (int32_t i = 0; i < d->Drawing->Root().GetCount(); ++i)
                    DumpShape(out, sheet, *d->Drawing->Root().GetItems(i), 0, "sheet");
                TControlObjects& c = *d->Controls;
                // Writes the keys that controls of the different kinds share, lets get append the
                // rest for entry i, and closes the line. get must begin its text with a comma and
                // leave the object open.
                auto control = [&](const char* kind, int32_t n, auto get) {
                    for (int32_t i = 0; i < n; ++i) {
                        out += "{\"kind\": \"" + std::string(kind) + "\", \"sheet\": " + std::to_string(sheet) +
                               ", \"index\": " + std::to_string(i);
                        get(i);
                        out += "}\n";
                    }
                };
                auto list = [&](TControlListBox& b) {
                    std::string src, dest;
                    // The two references are read in separate try blocks, so a failure in one does
                    // not hide the other; its message is printed in place of the cell text.
                    try { src = b.GetSourceArea(); } catch (const std::exception& e) { src = e.what(); }
                    try { dest = b.GetDestCell(); } catch (const std::exception& e) { dest = e.what(); }
                    out += ", \"source\": ";
                    AppendJsonString(out, src);
                    out += ", \"dest\": ";
                    AppendJsonString(out, dest);
                };
                control("listbox", c.ListBoxes.Count(), [&](int32_t i) { list(*c.ListBoxes.GetItems(i)); });
                control("combobox", c.ComboBoxes.Count(), [&](int32_t i) { list(*c.ComboBoxes.GetItems(i)); });
                auto textual = [&](TControlTextMacro& b) {
                    out += ", \"text\": ";
                    AppendJsonString(out, b.GetText());
                    out += ", \"macro\": ";
                    AppendJsonString(out, b.GetMacroName());
                    int32_t col, row;
                    // col and row have no value until GetLinkedCell returns true, so they are read
                    // behind that test. The pair is printed with the row first, unlike the
                    // argument order of the call. Buttons fail the cast and have no such key.
                    if (auto* cb = dynamic_cast<TShapeControlCheckBox*>(&b.Control()); cb && cb->GetLinkedCell(col, row))
                        out += ", \"linked\": [" + std::to_string(row) + ", " + std::to_string(col) + "]";
                };
                control("button", c.Buttons.Count(), [&](int32_t i) { textual(*c.Buttons.GetItems(i)); });
                // The series links of the embedded charts, as formula texts.
                const TChartFormulaDecoder decode = [&](const uint8_t* p, size_t n) {
                    std::string text;
                    links.DecodeFormula(p, n, text);
                    return text;
                };
                for (int32_t k = 0; k < d->Charts->Count(); ++k) {
                    const TDrwChart& chart = *d->Charts->GetItems(k);
                    for (size_t i = 0; i < chart.Series.size(); ++i) {
                        const TXLSChartSerie& serie = *chart.Series[i];
                        // The key goes out first, then the text. get runs completely before
                        // AppendJsonString writes its opening quote, so an exception leaves no
                        // half string behind and the error text can follow the key as its value.
                        auto field = [&](const char* key, auto get) {
                            out += std::string(", \"") + key + "\": ";
                            try {
                                AppendJsonString(out, get());
                            } catch (const std::exception& e) {
                                AppendJsonString(out, std::string("error: ") + e.what());
                            }
                        };
                        out += "{\"kind\": \"chartseries\", \"sheet\": " + std::to_string(sheet) + ", \"chart\": " +
                               std::to_string(k) + ", \"index\": " + std::to_string(i);
                        field("name", [&] { return serie.GetSerieName(decode); });
                        field("values", [&] { return serie.GetValues(decode); });
                        field("category", [&] { return serie.GetCategory(decode); });
                        out += "}\n";
                    }
                }
                // Check boxes come after the chart series, apart from the other controls. The
                // place is part of the output's line order, which a comparison with a peer's
                // output depends on.
                control("checkbox", c.CheckBoxes.Count(), [&](int32_t i) { textual(*c.CheckBoxes.GetItems(i)); });
            }
        }
        TSheetCharts& charts = layer->ChartSheets();
        for (int32_t i = 0; i < charts.Count(); ++i) {
            const TSheetChart& c = *charts.GetSheetChart(i);
            std::string tree = "[";
            ChartTree(tree, *c.Root(), 0);
            out += "{\"kind\": \"chartsheet\", \"sheet\": " + std::to_string(c.SheetIndex) + ", \"name\": ";
            AppendJsonString(out, c.Name);
            out += ", \"records\": " + tree + "]}\n";
            // A chart sheet can carry shapes of its own; these use the chart's SheetIndex as their
            // sheet number, not the position i in the list of charts.
            if (auto* d = dynamic_cast<TEscherDrawing*>(c.GetDrawing()))
                for (int32_t k = 0; k < d->Root().GetCount(); ++k)
                    DumpShape(out, c.SheetIndex, *d->Root().GetItems(k), 0, "chartsheet");
        }
    }
    // From here on the model is the source, so these lines appear even when there is no drawing
    // layer.
    TXc12DataWorksheets& ws = *l.Book.GetWorksheets();
    for (int32_t i = 0; i < ws.Count(); ++i) {
        // The pictures as the worksheet's xlsx drawing holds them.
        if (auto* doc = dynamic_cast<TXc12SheetDrawingDoc*>(ws[i]->Drawing.get())) {
            const auto& list = doc->Document().GetWsDr().TwoCellAnchorList;
            for (int k = 0; k < list.GetCount(); ++k) {
                const auto& a = *list.GetItems(k);
                // The same k is used for the anchor and for the object's details, so both must be
                // in the same order. Filtering or sorting the anchor list first would pair
                // pictures with the wrong names.
                const TXc12DrawingObjectInfo info = doc->GetObjectInfo(k);
                out += "{\"kind\": \"xlsxpicture\", \"sheet\": " + std::to_string(i) + ", \"part\": ";
                AppendJsonString(out, info.ImagePart);
                out += ", \"name\": ";
                AppendJsonString(out, info.Name);
                out += ", \"from\": [" + std::to_string(a.From->Col) + ", " + std::to_string(a.From->ColOff) + ", " +
                       std::to_string(a.From->Row) + ", " + std::to_string(a.From->RowOff) + "], \"to\": [" +
                       std::to_string(a.To->Col) + ", " + std::to_string(a.To->ColOff) + ", " +
                       std::to_string(a.To->Row) + ", " + std::to_string(a.To->RowOff) + "]}\n";
            }
        }
        TXc12Comments& cs = ws[i]->Comments;
        for (int32_t k = 0; k < cs.Count(); ++k) {
            const TXc12Comment& c = *cs.GetItems(k);
            out += "{\"kind\": \"comment\", \"sheet\": " + std::to_string(i) + ", \"row\": " +
                   std::to_string(c.GetRow()) + ", \"col\": " + std::to_string(c.GetCol()) + ", \"author\": ";
            // A comment without an author is printed with an empty string, so the key is present
            // in each comment line.
            AppendJsonString(out, c.GetAuthor() ? c.GetAuthor()->GetName() : std::string());
            out += ", \"text\": ";
            AppendJsonString(out, c.Text);
            out += "}\n";
        }
    }
    // The output is written in one piece at the end. An exception on the way leaves standard
    // output empty, in contrast to the modes that print line by line.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int Sheets(const std::string& file, const std::string* password)
{
    TLoaded l;
    Load(l, file, password);
    std::string out;
    TXc12DataWorksheets& ws = *l.Book.GetWorksheets();
    for (int32_t i = 0; i < ws.Count(); ++i) {
        const TXc12DataWorksheet& s = *ws[i];
        // The type is known to the record reader and not taken from the model, so both lists are
        // read at the same index. A model sheet beyond the reader's list counts as a worksheet.
        const uint8_t type = i < l.Xls->Sheets().Count() ? l.Xls->GetSheet(i)->SheetType : uint8_t(bstWorksheet);
        out += "{\"index\": " + std::to_string(i) + ", \"name\": ";
        AppendJsonString(out, s.Name);
        // States above 2 are shown as visible, which keeps the index inside kStates.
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
    std::string out;
    // Each cell's line is written as soon as it is complete, so the memory needed does not grow
    // with the number of cells.
    ForEachStoredCell(l.Book, [&](int32_t i, TXLSCellMMU& cells, const TXLSCellLocator& c) {
        out.clear();
        out += "{\"sheet\": " + std::to_string(i) + ", \"row\": " + std::to_string(cells.CurrentRow()) +
               ", \"col\": " + std::to_string(cells.CurrentCol()) + ", \"kind\": \"";
        // Collected apart from out, because kind and value come from the same case while the text
        // that closes the kind has to stand between them.
        std::string value;
        switch (cells.CellType(c)) {
        case xctBlank: out += "blank"; value = "null"; break;
        case xctFloat: out += "number"; AppendNumber(value, cells.GetNumber(c)); break;
        case xctString: out += "text"; AppendJsonString(value, cells.GetSSTText(c)); break;
        case xctBoolean: out += "boolean"; value = cells.GetBoolean(c) ? "true" : "false"; break;
        // The model keeps errors as ordinals; the conversion prints the codes of the file format.
        // The formula error case below does the same.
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
        // The model has one XF of its own at index 0, and the file's XFs follow it. Model index 16
        // is therefore printed as 15, and a cell that uses index 0 gives -1, for no XF from the
        // file.
        out += "\", \"value\": " + value + ", \"xf\": " + std::to_string(cells.GetStyle(c) - 1) + "}\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
    });
    return 0;
}

// Shows a cell as the workbook layer would display it. That layer is built over the loaded model,
// so text and format come from the same data.
int Fmt(const std::string& file, const std::string* password)
{
    TLoaded l;
    Load(l, file, password);
    TXLSWorkbook book;
    // The workbook wants a shared pointer, but the model is a member of l and is destroyed with
    // it. The empty deleter prevents a second destruction. book is declared after l and so goes
    // away first, while the model still exists.
    book.BuildSheets(std::shared_ptr<TXc12Manager>(&l.Book, [](TXc12Manager*) {}));
    TXc12DataStyleSheet& ss = *l.Book.GetStyleSheet();
    std::string out, text;
    ForEachStoredCell(l.Book, [&](int32_t i, TXLSCellMMU& cells, const TXLSCellLocator& c) {
        // The walk covers the model's sheets; a sheet that the workbook layer did not build has no
        // object to ask for the text, so its cells are left out.
        if (i >= book.GetCount())
            return;
        const int32_t style = cells.GetStyle(c);
        // Looked up with the model's own index, while the printed xf is one lower. An index
        // outside the list gives no format, shown below as id 0 with an empty code.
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
    });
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
    // Model index 0 is not a font of the file and is passed over. The printed number is m - 1, so
    // m = 4 is BIFF font 3, m = 5 would be the unused 4, and m = 6 is font 5.
    for (int32_t m = 1; m < fonts.Count(); ++m) {
        if (m == 5)
            continue;
        const TXc12Font& f = *fonts.GetItems(m);
        out += "{\"font\": " + std::to_string(m - 1) + ", \"name\": ";
        AppendJsonString(out, f.GetName());
        // The model holds points and the file format twentieths of a point: 11 becomes 220.
        // Rounding comes before the conversion to int, since a product just under a whole number
        // would otherwise lose one.
        out += ", \"height\": " + std::to_string(int(std::lround(f.GetSize() * 20))) +
               ", \"bold\": " + ((f.GetStyle() & FontStyleBit(xfsBold)) ? "true" : "false") +
               ", \"italic\": " + ((f.GetStyle() & FontStyleBit(xfsItalic)) ? "true" : "false") +
               ", \"colour\": " + std::to_string(f.GetColor().Index) + "}\n";
    }
    TXc12NumberFormats& nfs = *ss.GetNumFmts();
    // Built-in ids come first in rising order, followed by the custom ones. Ids without a format
    // are dropped in the loop below, so gaps in the built-in range do no harm.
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
        // The font's model index is shifted by one like the XF's own; -1 stands for an XF without
        // a font. A missing number format or fill is printed as 0.
        out += "{\"xf\": " + std::to_string(m - 1) + ", \"font\": " +
               std::to_string(x.GetFont() ? x.GetFont()->Index - 1 : -1) +
               ", \"format\": " + std::to_string(x.GetNumFmt() ? x.GetNumFmt()->GetId() : 0) +
               ", \"horizontal\": " + std::to_string(x.GetAlignment()->GetHorizAlignment()) +
               ", \"fill\": " + std::to_string(x.GetFill() ? int(x.GetFill()->GetPatternType()) : 0) + "}\n";
    }
    // The file's PALETTE when it has one, else the default palette the reader starts from.
    TXc12IndexColorObjs& colours = *ss.GetIndexedColors();
    // More than eight colours in the model mean that there is a palette to print, up to its own
    // length; otherwise the default table is printed up to index 63. The same test picks the
    // source inside the loop, and the two must stay alike.
    const int32_t count = colours.Count() > 8 ? colours.Count() : 64;
    // The first eight indexes are fixed colours that a PALETTE record does not cover, so the
    // listing starts at 8.
    for (int32_t i = 8; i < count; ++i) {
        const uint32_t rgb = colours.Count() > 8 ? colours.GetItems(i)->GetRGB() : Xc12IndexColorPalette[size_t(i)];
        // The lowest byte is printed first: the value 0x0080FF gives [255, 128, 0].
        out += "{\"colour\": " + std::to_string(i) + ", \"rgb\": [" + std::to_string(rgb & 0xFF) + ", " +
               std::to_string((rgb >> 8) & 0xFF) + ", " + std::to_string((rgb >> 16) & 0xFF) + "]}\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Lists the names in the order the model keeps them and does not decode their formulas; the
// --formulas mode prints those.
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
        // The printed builtin code is FileBuiltIn, a separate field from BuiltIn, which chose the
        // name above. The two should not be exchanged here.
        out += ", \"scope\": " + std::to_string(n.LocalSheetId) + ", \"hidden\": " + (n.Hidden ? "true" : "false") +
               ", \"builtin\": " + std::to_string(int(n.FileBuiltIn)) + "}\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Gives a JSON list of references such as ["B2", "D1:E4"]; without areas the result is [].
std::string AreasJson(const TBaseCellAreas97& areas)
{
    std::string out = "[";
    for (int32_t i = 0; i < areas.Count(); ++i) {
        const TCellArea97& a = *areas[i];
        if (i)
            out += ", ";
        out += "\"" + XLSCellText(a.Col1, a.Row1, false, false);
        // The second corner is added when it differs in column or row, so a single cell is B2 and
        // not B2:B2.
        if (a.Col1 != a.Col2 || a.Row1 != a.Row2)
            out += ":" + XLSCellText(a.Col2, a.Row2, false, false);
        out += "\"";
    }
    return out + "]";
}

// The same output as Hex, for bytes that are not in a vector, such as an MD5 digest or part of a
// record's data.
std::string HexOf(const uint8_t* p, size_t n)
{
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// The value's key depends on the kind: number, text, or value for booleans and errors. Other kinds
// have op and kind alone, so a reader must look at kind before asking for a value.
std::string CondJson(const TAutoFilterCondition& c)
{
    std::string out = "{\"op\": " + std::to_string(c.Comparison) + ", \"kind\": " + std::to_string(c.Kind);
    if (c.Kind == afkNumber) {
        out += ", \"number\": ";
        AppendNumber(out, c.Number);
    } else if (c.Kind == afkText) {
        out += ", \"text\": " + JsonText(c.Text);
    } else if (c.Kind == afkBoolean || c.Kind == afkError) {
        out += ", \"value\": " + std::to_string(c.BoolErr);
    }
    return out + "}";
}

// The BIFF side's validations, conditional formats, autofilters or VBA project.
int Periphery(const std::string& what, const std::string& file, const std::string* password)
{
    TLoaded l;
    // Keeping the VBA project is switched on just for the mode that prints it; the other modes
    // here load the file without it.
    Load(l, file, password, what == "--vba");
    std::string out;
    if (what == "--vba") {
        const TXLSVBA* vba = l.Xls->VBA();
        // This line is printed for a workbook without a project too, so that the output says so
        // instead of being empty.
        out += "{\"present\": " + std::string(vba->VBAPresent() ? "true" : "false") +
               ", \"codepage\": " + std::to_string(vba->Codepage()) + ", \"modules\": " +
               std::to_string(vba->Count()) + ", \"streams\": " + std::to_string(vba->KeptStreams().size()) + "}\n";
        for (int32_t i = 0; i < vba->Count(); ++i) {
            const TVBAModuleSource& m = *vba->Modules(i);
            // A line feed is put after each source line, including the last: the lines a and b are
            // hashed as "a\nb\n". A peer has to join its lines the same way to get the same MD5.
            std::string joined;
            for (const std::string& line : m.Source)
                joined += line + "\n";
            const auto md5 = MD5Digest(joined);
            out += "{\"module\": " + JsonText(m.Name) + ", \"stream\": " + JsonText(m.StreamName) +
                   ", \"type\": " + std::to_string(m.ModuleType) + ", \"attributes\": [";
            for (int32_t k = 0; k < m.Attributes.Count(); ++k)
                out += (k ? ", " : "") + JsonText(m.Attributes.GetItems(k).Text);
            out += "], \"lines\": " + std::to_string(m.Source.size()) + ", \"md5\": \"" +
                   HexOf(md5.data(), md5.size()) + "\"}\n";
        }
        // The project belongs to the workbook and not to a sheet, so this mode ends before the
        // loop over the sheets.
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    // These tables are read from the record reader's sheets, so the printed sheet number is an
    // index into its list.
    for (int32_t s = 0; s < l.Xls->Sheets().Count(); ++s) {
        TSheet& sheet = *l.Xls->GetSheet(s);
        if (what == "--dv") {
            const TDataValidations& dvs = sheet.DataValidations();
            for (int32_t i = 0; i < dvs.Count(); ++i) {
                const TDataValidation& v = *dvs[i];
                // Type, operator, style and flags are printed as the numbers they are held as,
                // which shows values that have no name here as well.
                out += "{\"sheet\": " + std::to_string(s) + ", \"ranges\": " + AreasJson(v.Areas()) +
                       ", \"type\": " + std::to_string(v.GetValidationType()) +
                       ", \"operator\": " + std::to_string(v.GetValidationOperator()) +
                       ", \"style\": " + std::to_string(v.GetValidationStyle()) +
                       ", \"flags\": " + std::to_string(v.RawFlags()) +
                       ", \"formula1\": " + JsonText(v.GetExpression1()) +
                       ", \"formula2\": " + JsonText(v.GetExpression2()) +
                       ", \"inputTitle\": " + JsonText(v.InputTitle) + ", \"inputMsg\": " + JsonText(v.InputMsg) +
                       ", \"errorTitle\": " + JsonText(v.ErrorTitle) + ", \"errorMsg\": " + JsonText(v.ErrorMsg) +
                       "}\n";
            }
        } else if (what == "--cf") {
            const TConditionalFormats& cfs = sheet.ConditionalFormats();
            for (int32_t i = 0; i < cfs.Count(); ++i) {
                const TConditionalFormat& f = *cfs[i];
                out += "{\"sheet\": " + std::to_string(s) + ", \"ranges\": " + AreasJson(f.Areas()) +
                       ", \"conditions\": [";
                // Conditions are counted from 1, as Condition expects, so the comma is added from
                // c = 2 on.
                for (int c = 1; c <= f.ConditionCount; ++c) {
                    const TCondFmtData& d = f.Condition(c);
                    // The type is the first byte of the condition's fixed part. Further down, the
                    // border and pattern blocks are printed as raw hex of 8 and 4 bytes, giving 16
                    // and 8 digits.
                    out += std::string(c > 1 ? ", " : "") + "{\"type\": " + std::to_string(d.Fixed()[0]) +
                           ", \"operator\": " + std::to_string(d.GetCompOperator()) +
                           ", \"formula1\": " + JsonText(d.GetFormula1()) +
                           ", \"formula2\": " + JsonText(d.GetFormula2()) +
                           ", \"font\": " + (d.FmtFont().Assigned() ? "true" : "false") +
                           ", \"bold\": " + ((d.FmtFont().GetFontStyle() & FontStyleBit(xfsBold)) ? "true" : "false") +
                           ", \"italic\": " +
                           ((d.FmtFont().GetFontStyle() & FontStyleBit(xfsItalic)) ? "true" : "false") +
                           ", \"color\": " + std::to_string(d.FmtFont().GetColor()) +
                           ", \"border\": \"" + HexOf(d.FmtBorder().Data().data(), 8) +
                           "\", \"pattern\": \"" + HexOf(d.FmtPattern().Data().data(), 4) + "\"}";
                }
                out += "]}\n";
            }
        } else {
            // The remaining mode is --filters, since main passes no other names to this function.
            // A new mode needs its own branch before this one.
            const TAutoFilters& af = sheet.AutoFilters();
            // A sheet without filter entries and without arrows gives no line. Arrows alone are
            // enough for one, because a filter without criteria is stored that way.
            if (af.Count() == 0 && af.Arrows() == 0)
                continue;
            out += "{\"sheet\": " + std::to_string(s) + ", \"arrows\": " + std::to_string(af.Arrows()) + "}\n";
            for (int32_t i = 0; i < af.Count(); ++i) {
                // The list may contain empty places, which are skipped; the printed entry is the
                // filter's ColumnEntry and not its position i.
                const TAutoFilter* f = af.GetItems(i);
                if (!f)
                    continue;
                out += "{\"sheet\": " + std::to_string(s) + ", \"entry\": " + std::to_string(f->ColumnEntry) +
                       ", \"options\": " + std::to_string(f->Options) + ", \"condition1\": " +
                       CondJson(f->Condition1) + ", \"condition2\": " + CondJson(f->Condition2) + "}\n";
            }
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

std::string Area(int32_t c1, int32_t r1, int32_t c2, int32_t r2)
{
    // Comparing the two finished texts is enough to tell a single cell, which is then written as
    // one reference.
    const std::string a = FormatCellRef(c1, r1), b = FormatCellRef(c2, r2);
    return a == b ? a : a + ":" + b;
}

int Layout(const std::string& file, const std::string* password)
{
    // Hyperlink locations are told from file names by compiling them.
    RegisterFormulaHandler();
    // The load comes after the registration above, because the hyperlinks are classified while the
    // file is being read.
    TLoaded l;
    Load(l, file, password);
    TXc12DataWorksheets& ws = *l.Book.GetWorksheets();
    std::string out;
    for (int32_t i = 0; i < ws.Count(); ++i) {
        TXc12DataWorksheet& s = *ws[i];
        // Shared start of the lines below; each adds a key of its own that tells what kind of line
        // it is.
        const std::string sheet = "{\"sheet\": " + std::to_string(i) + ", ";
        TXLSCellMMU& cells = *s.GetCells();
        // Goes through the full 65536 rows of the xls format and asks for each row's header. Rows
        // without one give no line, so the output lists just the rows that the file describes.
        for (int32_t r = 0; r < 65536; ++r) {
            const uint8_t* h = cells.FindRowHeader(r);
            if (!h)
                continue;
            // The height is stored in two bytes, low byte first: 0x2C and 0x01 give 44 + 256 = 300
            // twips, or 15 points. Bit 0 of the flags marks a hidden row.
            out += sheet + "\"row\": " + std::to_string(r) +
                   ", \"height\": " + std::to_string(h[XLS_ROWHDR_HEIGHT] | (h[XLS_ROWHDR_HEIGHT + 1] << 8)) +
                   ", \"hidden\": " + ((h[XLS_ROWHDR_FLAGS] & 1) ? "true" : "false") + "}\n";
        }
        // An entry covers the columns Col1 to Col2 with the same settings and is printed as such,
        // not split into single columns.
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
        // The list fixes the order of the margins. The six values have no keys in the output, so a
        // reader knows them by position alone.
        for (double v : {m.Left, m.Right, m.Top, m.Bottom, m.Header, m.Footer}) {
            // The text written so far ends in a bracket just before the first margin, so the
            // commas go between the values.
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

// Picks the mode from the first argument and returns that mode's result as the exit status. Errors
// reach this function as exceptions, so the modes need no error codes of their own.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // --with-drawings: every mode reads with the drawing library registered.
    if (!args.empty() && args[0] == "--with-drawings") {
        args.erase(args.begin());
        RegisterSheetDrawing();
        RegisterXLSDrawings();
    }
    try {
        // A wrong number of arguments does not match here and runs on to the usage text at the
        // end.
        if (args.size() == 2 && args[0] == "--cfb")
            return DumpCfb(args[1]);
        if (args.size() == 3 && args[0] == "--cat")
            return Cat(args[1], args[2]);
        // This mode and --externs take the password just between the mode and the file name. The
        // modes further down accept their options in free order.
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
                              args[0] == "--drawings" ||
                              args[0] == "--dv" || args[0] == "--cf" || args[0] == "--filters" ||
                              args[0] == "--vba" || args[0] == "--layout")) {
            std::string password;
            // havePassword keeps an empty password apart from a missing one. Load treats the two
            // differently, so testing password.empty() would not do.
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
                    // A second name that is not an option is refused instead of replacing the
                    // first.
                    return Usage();
                }
            }
            if (file.empty())
                return Usage();
            // Each mode gets a null pointer when no password was given, and otherwise the address
            // of the local string, which outlives the call.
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
            if (args[0] == "--drawings")
                return Drawings(file, havePassword ? &password : nullptr);
            if (args[0] == "--dv" || args[0] == "--cf" || args[0] == "--filters" || args[0] == "--vba")
                return Periphery(args[0], file, havePassword ? &password : nullptr);
            if (args[0] == "--layout")
                return Layout(file, havePassword ? &password : nullptr);
            // The one mode of the group that is not tested above is --records. A mode added to the
            // list at the top without a test of its own would end up here.
            return Records(file, havePassword ? &password : nullptr, data);
        }
        // Reached without arguments, with an unknown mode, or with a wrong argument count for
        // --cfb or --cat.
        return Usage();
    } catch (const std::exception& e) {
        // Standard output may be buffered while the error stream is not. Flushing first puts the
        // lines already dumped in front of the message when both go to the same place.
        std::fflush(stdout);
        std::cerr << "xlsdump: " << e.what() << "\n";
        return 1;
    }
}
