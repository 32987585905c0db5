// sheetdump: writes a workbook's sheets as UTF-8 CSV, for measuring how close
// the shown texts come to what the spreadsheet application shows.
//
//   sheetdump --as-shown [--password PW] FILE OUTDIR   shown texts, OUTDIR/<file name>.<n>.csv
//   sheetdump --plain FILE OUTDIR                      plain texts, same names
//   sheetdump --via-reader --sheet NAME|ALL [--header] FILE [OUTFILE]
//                                                      rows through the engine's row reader
//   sheetdump --sheets [--password PW] FILE             one line per sheet: n, name, state
//                                                      (visible, hidden or veryHidden)
//
// n is the sheet's 0-based position in the workbook's sheet list.

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ULocale.h"
#include "core/UThreadUtil.h"
#include "sheet/model/Grivet5.h"
#include "sheet/model/UAdaptiveExcelReader.h"
#include "sheet/model/UNativeExcelObject.h"
#include "sheet/model/XLSCellMMU5.h"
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

// Text is handed on once this much has gathered: a chunk of rows may show the
// same long text in every cell, so its size is bounded in bytes, not rows.
constexpr size_t kFlushBytes = size_t(1) << 20;

// The CSV text of rows [from, to) of a sheet, appended to out; lastCol is the
// last column written. Walks each row's cells in order instead of looking up
// every column. Whenever out holds kFlushBytes or more, flush(out) is called to
// take the text away (it leaves out empty).
template <class TFlush>
void FormatRows(const TXLSWorksheet& s, bool shown, int32_t from, int32_t to, int32_t lastCol, std::string& out,
                std::string& cell, TFlush&& flush)
{
    const TXLSCellMMU* cells = s.GetCells();
    if (!cells) {
        for (int32_t r = from; r < to; ++r) {
            out.append(static_cast<size_t>(std::max(lastCol, 0)), ',');
            out += "\r\n";
            if (out.size() >= kFlushBytes)
                flush(out);
        }
        return;
    }
    TXLSCellRowReader reader(*cells);
    TXLSCellLocator l;
    for (int32_t r = from; r < to; ++r) {
        int32_t commas = 0; // separators written so far: the column of the next field
        if (reader.SelectRow(r)) {
            for (int32_t c = 0; c <= lastCol && reader.NextCell(c, l); ++c) {
                if (c > lastCol)
                    break;
                if (shown)
                    s.CellFmtText(l, c, r, cell);
                else
                    s.CellPlainText(l, c, r, cell);
                if (!cell.empty()) {
                    out.append(static_cast<size_t>(c - commas), ',');
                    commas = c;
                    AppendCsvField(out, cell);
                    if (out.size() >= kFlushBytes)
                        flush(out);
                }
            }
        }
        out.append(static_cast<size_t>(std::max(lastCol - commas, 0)), ',');
        out += "\r\n";
        if (out.size() >= kFlushBytes)
            flush(out);
    }
}

// Writes the sheet's rows 0..last row as CSV. A large sheet is formatted in
// chunks of rows by a few threads while this thread writes the finished chunks
// in order; at most two chunks per thread are held at a time, each at most
// kFlushBytes and one cell: a thread whose chunk grows past that waits until
// the chunk is the next to be written and then writes its text itself.
void WriteSheetCsv(const TGrivet5& book, const TXLSWorksheet& s, bool shown, std::ostream& out)
{
    constexpr int32_t kChunkRows = 1024;
    const int32_t lastRow = s.GetLastRow(), lastCol = s.GetLastCol();
    if (lastRow < 0)
        return;
    const int32_t chunks = (lastRow + kChunkRows) / kChunkRows;
    const unsigned workers = std::min(UsableCores(), 8u);
    auto rowsOf = [&](int32_t k, int32_t& from, int32_t& to) {
        from = k * kChunkRows;
        to = std::min(lastRow + 1, from + kChunkRows);
    };
    auto write = [&out](std::string& text) {
        out.write(text.data(), std::streamsize(text.size()));
        text.clear();
    };
    auto writeAlone = [&] {
        std::string csv, cell;
        for (int32_t k = 0; k < chunks; ++k) {
            int32_t from, to;
            rowsOf(k, from, to);
            FormatRows(s, shown, from, to, lastCol, csv, cell, write);
            write(csv);
        }
    };
    if (chunks < 4 || workers < 2 || book.ShowFormulas) {
        writeAlone();
        return;
    }
    book.PrepareConcurrentReads();
    struct TSlot {
        std::string Text;
        int32_t Chunk = -1; // the chunk whose text is ready in it
    };
    const auto nslots = static_cast<int32_t>(2 * workers);
    std::vector<TSlot> slots(static_cast<size_t>(nslots));
    std::mutex lock;
    std::condition_variable changed;
    int32_t next = 0, written = 0;
    bool stop = false;
    std::exception_ptr error;
    struct TStopped {};
    auto work = [&] {
        std::string cell;
        for (;;) {
            int32_t k;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return stop || next >= chunks || next < written + nslots; });
                if (stop || next >= chunks)
                    return;
                k = next++;
            }
            // The slot is this thread's alone until its chunk is marked ready.
            TSlot& slot = slots[static_cast<size_t>(k % nslots)];
            // Text past the bound goes out at once, but only in its turn: while
            // `written` is k the writing thread waits for this chunk and does
            // not touch the stream.
            auto flushInTurn = [&](std::string& text) {
                {
                    std::unique_lock<std::mutex> guard(lock);
                    changed.wait(guard, [&] { return stop || written == k; });
                    if (stop)
                        throw TStopped{};
                }
                write(text);
            };
            try {
                int32_t from, to;
                rowsOf(k, from, to);
                slot.Text.clear();
                FormatRows(s, shown, from, to, lastCol, slot.Text, cell, flushInTurn);
            } catch (const TStopped&) {
                return;
            } catch (...) {
                std::lock_guard<std::mutex> guard(lock);
                if (!error)
                    error = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            std::lock_guard<std::mutex> guard(lock);
            slot.Chunk = k;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < workers && TryStartThread(pool, work); ++t) {
    }
    if (pool.empty()) { // no thread to be had: this one formats each chunk itself
        writeAlone();
        return;
    }
    for (int32_t k = 0; k < chunks; ++k) {
        TSlot& slot = slots[static_cast<size_t>(k % nslots)];
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return stop || slot.Chunk == k; });
            if (stop)
                break;
        }
        write(slot.Text);
        slot.Text.shrink_to_fit(); // a chunk of long texts leaves no large buffer behind
        std::lock_guard<std::mutex> guard(lock);
        slot.Chunk = -1;
        written = k + 1;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        changed.notify_all();
    }
    for (auto& t : pool)
        t.join();
    if (error)
        std::rethrow_exception(error);
}

int DumpSheets(const std::string& file, const std::string& outDir, bool shown, const std::string& password)
{
    TGrivet5 book;
    book.Password = password;
    book.KeepXlsWorkbook = false; // cell texts only
    book.LoadFromFile(file);
    PrintWarnings(book);
    fs::create_directories(outDir);
    for (int32_t i = 0; i < book.GetCount(); ++i) {
        TXLSWorksheet* s = book.GetItems(i);
        s->CalcDimensions();
        const fs::path path = fs::path(outDir) / (fs::path(file).filename().string() + "." + std::to_string(i) + ".csv");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("Can not create " + path.string());
        WriteSheetCsv(book, *s, shown, out);
        out.close();
        if (!out)
            throw std::runtime_error("Can not write " + path.string());
    }
    return 0;
}

int ListSheets(const std::string& file, const std::string& password)
{
    TGrivet5 book;
    book.Password = password;
    book.LoadFromFile(file);
    PrintWarnings(book);
    for (int32_t i = 0; i < book.GetCount(); ++i) {
        const TXc12DataWorksheet* ws = book.GetItems(i)->GetWorksheet();
        const char* state = ws->State == XC12_SHEET_VERYHIDDEN ? "veryHidden"
                            : ws->State == XC12_SHEET_HIDDEN   ? "hidden"
                                                               : "visible";
        std::cout << i << '\t' << ws->Name << '\t' << state << '\n';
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
                 "       sheetdump --via-reader --sheet NAME|ALL [--header] FILE [OUTFILE]\n"
                 "       sheetdump --sheets [--password PW] FILE\n";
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
        if (a == "--as-shown" || a == "--plain" || a == "--via-reader" || a == "--sheets")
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
        if (mode == "--sheets" && rest.size() == 1)
            return ListSheets(rest[0], password);
        if (mode == "--via-reader" && (rest.size() == 1 || rest.size() == 2))
            return DumpViaReader(rest[0], sheet, header, rest.size() == 2 ? rest[1] : std::string());
    } catch (const std::exception& e) {
        std::cerr << "sheetdump: " << e.what() << "\n";
        return 1;
    }
    return Usage();
}
