// sheetdump: writes a workbook's sheets as UTF-8 CSV, for measuring how close
// the shown texts come to what the spreadsheet application shows.
//
//   sheetdump --as-shown [--password PW] FILE OUTDIR   shown texts, OUTDIR/<file name>.<n>.csv
//   sheetdump --plain FILE OUTDIR                      plain texts, same names
//   sheetdump --via-reader --sheet NAME|ALL [--header] FILE [OUTFILE]
//                                                      rows through the engine's row reader
//
// n is the sheet's 0-based position in the workbook's sheet list.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "sheet/model/Grivet5.h"
#include "sheet/model/UAdaptiveExcelReader.h"
#include "sheet/model/UNativeExcelObject.h"
#include "app/UWorkbookReaders.h"

namespace fs = std::filesystem;

namespace {

// True when the field holds a comma, a quote, CR or LF: eight bytes per step,
// the tail through a table.
bool NeedsQuotes(std::string_view v)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    auto hasByte = [](uint64_t w, uint64_t b) {
        const uint64_t x = w ^ (b * kOnes);
        return (x - kOnes) & ~x & kHighs;
    };
    const char* p = v.data();
    size_t n = v.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (hasByte(w, ',') | hasByte(w, '"') | hasByte(w, '\r') | hasByte(w, '\n'))
            return true;
    }
    static constexpr auto kSpecial = [] {
        std::array<bool, 256> t{};
        t[','] = t['"'] = t['\r'] = t['\n'] = true;
        return t;
    }();
    bool quote = false;
    for (; n > 0; ++p, --n)
        quote |= kSpecial[static_cast<unsigned char>(*p)];
    return quote;
}

void AppendCsvField(std::string& out, std::string_view v)
{
    if (!NeedsQuotes(v)) {
        out.append(v);
        return;
    }
    out += '"';
    for (char c : v) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// The load's warnings go to stderr, one per line, so that a hostile or damaged
// file never passes for a clean one.
void PrintWarnings(const TGrivet5& book)
{
    for (const auto& w : book.GetLoadWarnings())
        std::cerr << "sheetdump: warning: " << w << "\n";
}

int DumpSheets(const std::string& file, const std::string& outDir, bool shown, const std::string& password)
{
    TGrivet5 book;
    book.Password = password;
    book.LoadFromFile(file);
    PrintWarnings(book);
    fs::create_directories(outDir);
    std::string csv, cell;
    for (int32_t i = 0; i < book.GetCount(); ++i) {
        TXLSWorksheet* s = book.GetItems(i);
        s->CalcDimensions();
        const fs::path path = fs::path(outDir) / (fs::path(file).filename().string() + "." + std::to_string(i) + ".csv");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("Can not create " + path.string());
        // Written in pieces, so that a large sheet's text is never held whole.
        auto flush = [&] {
            out.write(csv.data(), std::streamsize(csv.size()));
            csv.clear();
        };
        csv.clear();
        const int32_t lastRow = s->GetLastRow(), lastCol = s->GetLastCol();
        for (int32_t r = 0; r <= lastRow; ++r) {
            for (int32_t c = 0; c <= lastCol; ++c) {
                if (c)
                    csv += ',';
                if (shown)
                    s->GetAsFmtString(c, r, cell);
                else
                    cell = s->GetAsString(c, r);
                AppendCsvField(csv, cell);
            }
            csv += "\r\n";
            if (csv.size() >= (1u << 20))
                flush();
        }
        flush();
        out.close();
        if (!out)
            throw std::runtime_error("Can not write " + path.string());
    }
    return 0;
}

int DumpViaReader(const std::string& file, const std::string& sheet, bool header, const std::string& outFile)
{
    TAdaptiveExcelReader reader;
    reader.SetFileName(file);
    reader.SetSheetName(sheet);
    reader.SetHeader(header);
    reader.Open();
    PrintWarnings(reader.GetNative().GetWorkbook());
    std::ofstream file_out;
    if (!outFile.empty()) {
        file_out.open(outFile, std::ios::binary | std::ios::trunc);
        if (!file_out)
            throw std::runtime_error("Can not create " + outFile);
    }
    std::ostream& out = outFile.empty() ? std::cout : file_out;
    // Written in pieces, so that a large sheet's text is never held whole.
    std::string csv;
    auto flush = [&] {
        out.write(csv.data(), std::streamsize(csv.size()));
        csv.clear();
    };
    const int n = reader.GetFieldCount();
    if (header) {
        for (int c = 0; c < n; ++c) {
            if (c)
                csv += ',';
            AppendCsvField(csv, reader.GetFieldName(c));
        }
        csv += "\r\n";
    }
    if (reader.GetRowCount() > 0) {
        reader.GotoIndex(1);
        while (reader.HasRow()) {
            for (int c = 0; c < n; ++c) {
                if (c)
                    csv += ',';
                AppendCsvField(csv, reader.GetFieldValue(c));
                if (csv.size() >= (1u << 20))
                    flush();
            }
            csv += "\r\n";
            reader.Next();
        }
    }
    flush();
    reader.Close();
    out.flush();
    if (!out)
        throw std::runtime_error("Can not write " + (outFile.empty() ? std::string("the output") : outFile));
    return 0;
}

int Usage()
{
    std::cerr << "usage: sheetdump --as-shown [--password PW] FILE OUTDIR\n"
                 "       sheetdump --plain FILE OUTDIR\n"
                 "       sheetdump --via-reader --sheet NAME|ALL [--header] FILE [OUTFILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string mode, sheet, password;
    bool header = false;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--as-shown" || a == "--plain" || a == "--via-reader")
            mode = a;
        else if (a == "--header")
            header = true;
        else if ((a == "--sheet" || a == "--password") && i + 1 < args.size())
            (a == "--sheet" ? sheet : password) = args[++i];
        else if (a.rfind("--", 0) == 0)
            return Usage();
        else
            rest.push_back(a);
    }
    // US dates and separators with the 24-hour long time: the profile of the
    // machines that saved the spreadsheets' own "as shown" texts, so the
    // system long time ("[$-F400]") and format 20 show as they do there.
    TFormatSettings profile = TFormatSettings::EnUS();
    profile.LongTimePattern = "HH:mm:ss";
    SetFormatSettings(profile);
    RegisterWorkbookReaders();
    try {
        if ((mode == "--as-shown" || mode == "--plain") && rest.size() == 2)
            return DumpSheets(rest[0], rest[1], mode == "--as-shown", password);
        if (mode == "--via-reader" && (rest.size() == 1 || rest.size() == 2))
            return DumpViaReader(rest[0], sheet, header, rest.size() == 2 ? rest[1] : std::string());
    } catch (const std::exception& e) {
        std::cerr << "sheetdump: " << e.what() << "\n";
        return 1;
    }
    return Usage();
}
