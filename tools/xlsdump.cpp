// xlsdump: shows what the xls layers see in a workbook, one JSON object per line with
// keys in a fixed order, so that the peer scripts beside the xls tests print the same
// lines from other implementations.
//
//   xlsdump --cfb FILE                 every storage and stream: path, type, size
//   xlsdump --cat FILE STREAM          the stream's bytes ('/'-separated path) to stdout
//   xlsdump --records [--password PW] [--data] FILE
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
                 "       xlsdump --records [--password PW] [--data] FILE\n";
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

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "--cfb")
            return DumpCfb(args[1]);
        if (args.size() == 3 && args[0] == "--cat")
            return Cat(args[1], args[2]);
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
