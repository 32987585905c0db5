// xlsdump: shows what the xls layers see in a workbook, one JSON object per line with
// keys in a fixed order, so that the peer scripts beside the xls tests print the same
// lines from other implementations.
//
//   xlsdump --cfb FILE                 every storage and stream: path, type, size
//   xlsdump --cat FILE STREAM          the stream's bytes ('/'-separated path) to stdout
//   xlsdump --records [--password PW] [--data] FILE
//   xlsdump --externs [--password PW] FILE   the SUPBOOK, EXTERNNAME and EXTERNSHEET
//                                    tables of the globals, one JSON line each
//                                      every record: substream, number, offset, id,
//                                      length (and its decrypted data as hex)
//
// Exit status 0 on success, 1 with the error on stderr otherwise.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/UCompoundFile.h"
#include "platform/UEncoding.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/xls/BIFF_Names5.h"
#include "sheet/xls/BIFF_Utils5.h"
#include "sheet/xls/XLSRecordWalk.h"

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
                 "       xlsdump --externs [--password PW] FILE\n";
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

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "--cfb")
            return DumpCfb(args[1]);
        if (args.size() == 3 && args[0] == "--cat")
            return Cat(args[1], args[2]);
        if (!args.empty() && args[0] == "--externs") {
            if (args.size() == 2)
                return Externs(args[1], nullptr);
            if (args.size() == 4 && args[1] == "--password")
                return Externs(args[3], &args[2]);
            return Usage();
        }
        if (!args.empty() && args[0] == "--records") {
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
            return Records(file, havePassword ? &password : nullptr, data);
        }
        return Usage();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::cerr << "xlsdump: " << e.what() << "\n";
        return 1;
    }
}
