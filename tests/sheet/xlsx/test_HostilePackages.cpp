// Hostile packages, one row each: a small generated fixture, loaded through
// the workbook component in a child process with a time limit, ending in its
// message or in a sound load. The child's peak memory is checked against a
// generous bound (the exact memory targets are the benchmarks' business).
#include "app/UWorkbookReaders.h"
#include "sheet/model/Grivet5.h"
#include "support/ZipBuilder.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ziptest::BuildZip;
using ziptest::MinimalWorkbook;
using ziptest::SheetXml;
using ziptest::TEntry;

constexpr uint64_t kMiB = uint64_t(1) << 20;

struct TOutcome {
    bool Ok = false;
    std::string Message;       // the load's error
    int32_t LastRow = -1, LastCol = -1;
    std::string A1;            // shown text of A1 (first 200 bytes)
    size_t A1Size = 0;
    double Seconds = 0;
    double PeakMiB = 0;        // the child's peak RSS (sanitizer overhead included)
    bool TimedOut = false;
};

// Loads the package in a child: a crash, a hang or a runaway allocation
// there fails the row instead of the whole test program.
TOutcome LoadInChild(const std::string& package, unsigned timeoutSeconds)
{
    xlsxtest::TTempDir dir;
    const std::string file = dir.Path + "/hostile.xlsx";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(package.data(), std::streamsize(package.size()));
    }
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(timeoutSeconds);
        std::string report;
        try {
            TGrivet5 book;
            book.LoadFromFile(file);
            report = "OK\n";
            if (book.GetCount() > 0) {
                TXLSWorksheet* s = book.GetItems(0);
                s->CalcDimensions();
                std::string a1;
                s->GetAsFmtString(0, 0, a1);
                report += std::to_string(s->GetLastRow()) + "\n" + std::to_string(s->GetLastCol()) + "\n" +
                          std::to_string(a1.size()) + "\n" + a1.substr(0, 200);
            }
        } catch (const std::exception& e) {
            report = std::string("ERR\n") + e.what();
        }
        ssize_t w = write(fds[1], report.data(), report.size());
        (void)w;
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        report.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    TOutcome o;
    o.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.PeakMiB = double(ru.ru_maxrss) / 1024.0;
    if (WIFSIGNALED(status)) {
        o.TimedOut = WTERMSIG(status) == SIGALRM;
        o.Message = "child ended by signal " + std::to_string(WTERMSIG(status));
        return o;
    }
    std::vector<std::string> lines = xlsxtest::SplitLines(report);
    if (lines.empty()) {
        o.Message = "child reported nothing (exit " + std::to_string(WEXITSTATUS(status)) + ")";
        return o;
    }
    if (lines[0] == "ERR") {
        o.Message = report.substr(4);
        return o;
    }
    o.Ok = true;
    if (lines.size() >= 4) {
        o.LastRow = std::stoi(lines[1]);
        o.LastCol = std::stoi(lines[2]);
        o.A1Size = std::stoul(lines[3]);
        const size_t at = report.find('\n', report.find('\n', report.find('\n', report.find('\n') + 1) + 1) + 1);
        o.A1 = at == std::string::npos ? std::string() : report.substr(at + 1);
    }
    return o;
}

std::string Cell(const std::string& ref, const std::string& attrs, const std::string& inner)
{
    return "<c r=\"" + ref + "\"" + attrs + ">" + inner + "</c>";
}

// A style sheet with one number format (id 164) used by cell style 1.
std::string StylesWithFormat(const std::string& code)
{
    return "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"" + code + "\"/></numFmts>"
           "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
           "<borders count=\"1\"><border/></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"2\"><xf numFmtId=\"0\" xfId=\"0\"/><xf numFmtId=\"164\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "</cellXfs></styleSheet>";
}

std::string OneRow(const std::string& cells) { return SheetXml("<row r=\"1\">" + cells + "</row>"); }

// The workbook part's relationships with the sheet's target replaced.
std::vector<TEntry> WithSheetTarget(std::vector<TEntry> e, const std::string& target)
{
    for (TEntry& x : e)
        if (x.Name == "xl/_rels/workbook.xml.rels") {
            const std::string from = "Target=\"worksheets/sheet1.xml\"";
            x.Data.replace(x.Data.find(from), from.size(), "Target=\"" + target + "\"");
        }
    return e;
}

std::vector<TEntry> WithEntry(std::vector<TEntry> e, TEntry extra)
{
    e.push_back(std::move(extra));
    return e;
}

struct TCase {
    const char* Name;
    std::function<std::string()> Package;
    unsigned TimeoutSeconds;
    double MaxPeakMiB;
    // Empty: the load must succeed and Check decide; else a part of the error.
    std::string Error;
    std::function<void(const TOutcome&)> Check;
};

std::vector<TCase> Cases()
{
    std::vector<TCase> c;
    // A long token: one inline string of 16 MiB. Linear in the token's
    // length (bench_xml_long_token measures the doublings).
    c.push_back({"inline string of 16 MiB", [] {
                     TEntry sheet = ziptest::RepeatedEntry(
                         "xl/worksheets/sheet1.xml",
                         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>",
                         std::string(kMiB, 'x'), 16,
                         "</t></is></c><c r=\"B1\"><v>7</v></c></row><row r=\"3\"><c r=\"C3\"><v>8</v></c></row>"
                         "</sheetData></worksheet>");
                     std::vector<TEntry> e = MinimalWorkbook("");
                     e.back() = sheet;
                     return BuildZip(e);
                 },
                 120, 240, "", [](const TOutcome& o) {
                     EXPECT_EQ(o.A1Size, 16 * kMiB);
                     EXPECT_EQ(o.LastRow, 2); // what follows the token is read too
                     EXPECT_EQ(o.LastCol, 2);
                     EXPECT_EQ(o.A1, std::string(200, 'x'));
                 }});
    // Fraction formats with a comma after the denominator's digits: no bytes
    // from outside the digits, the comma groups or scales as elsewhere.
    for (const char* code : {"??/?,????,", "# ?/?,???", "# ?/?,??? ??", "0 ??/?,?"}) {
        c.push_back({code, [code] { return BuildZip(MinimalWorkbook(OneRow(Cell("A1", " s=\"1\"", "<v>1.5</v>")), StylesWithFormat(code))); },
                     60, 256, "", [code](const TOutcome& o) {
                         EXPECT_EQ(o.A1.find('\0'), std::string::npos) << code;
                         EXPECT_FALSE(o.A1.empty()) << code;
                     }});
    }
    c.push_back({"two entries of one name", [] {
                     return BuildZip(WithEntry(MinimalWorkbook(OneRow(Cell("A1", "", "<v>1</v>"))),
                                               {"xl/worksheets/sheet1.xml", OneRow(Cell("A1", "", "<v>2</v>"))}));
                 },
                 60, 256, "two entries named \"xl/worksheets/sheet1.xml\"", nullptr});
    c.push_back({"two entries of one name, case apart", [] {
                     return BuildZip(WithEntry(MinimalWorkbook(OneRow(Cell("A1", "", "<v>1</v>"))),
                                               {"XL/Worksheets/Sheet1.xml", OneRow(Cell("A1", "", "<v>2</v>"))}));
                 },
                 60, 256, "two entries named \"XL/Worksheets/Sheet1.xml\"", nullptr});
    // 2 GiB inflated between two rows of the sheet: streamed, never held.
    c.push_back({"2 GiB bomb inside the sheet", [] {
                     TEntry sheet = ziptest::RepeatedEntry(
                         "xl/worksheets/sheet1.xml",
                         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                         "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                         std::string(kMiB, ' '), 2048, "<row r=\"2\"><c r=\"B2\"><v>2</v></c></row></sheetData></worksheet>");
                     std::vector<TEntry> e = MinimalWorkbook("");
                     e.back() = sheet;
                     return BuildZip(e);
                 },
                 300, 256, "", [](const TOutcome& o) {
                     EXPECT_EQ(o.A1, "1");
                     EXPECT_EQ(o.LastRow, 1);
                     EXPECT_EQ(o.LastCol, 1);
                 }});
    c.push_back({"2 GiB bomb beside the sheet", [] {
                     return BuildZip(WithEntry(MinimalWorkbook(OneRow(Cell("A1", "", "<v>1</v>"))),
                                               ziptest::RepeatedEntry("xl/media/bomb.bin", "", std::string(kMiB, '\0'), 2048, "")));
                 },
                 60, 256, "", [](const TOutcome& o) { EXPECT_EQ(o.A1, "1"); }});
    c.push_back({"declared size smaller than the data", [] {
                     std::vector<TEntry> e = MinimalWorkbook(OneRow(Cell("A1", "", "<v>1</v>")));
                     e.back().DeclaredSize = 10;
                     return BuildZip(e);
                 },
                 60, 256, "more data than its declared size of 10 bytes", nullptr});
    c.push_back({"declared size larger than the data", [] {
                     std::vector<TEntry> e = MinimalWorkbook(OneRow(Cell("A1", "", "<v>1</v>")));
                     e.back().DeclaredSize = 1 << 30;
                     return BuildZip(e);
                 },
                 60, 256, "ends after", nullptr});
    // "../" never leaves the package: the target resolves inside it, to a
    // part the package does not hold, which costs that sheet alone.
    c.push_back({"sheet target outside the package", [] {
                     return BuildZip(WithSheetTarget(MinimalWorkbook(OneRow(Cell("A1", "", "<v>1</v>"))),
                                                     "../../../../etc/passwd"));
                 },
                 60, 256, "", [](const TOutcome& o) {
                     EXPECT_EQ(o.A1, "");
                 }});
    c.push_back({"1,000,000-deep nesting", [] {
                     std::string deep;
                     deep.reserve(8 * 1000000);
                     for (int i = 0; i < 1000000; ++i)
                         deep += "<x>";
                     for (int i = 0; i < 1000000; ++i)
                         deep += "</x>";
                     return BuildZip(MinimalWorkbook(SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", deep)));
                 },
                 120, 512, "", [](const TOutcome& o) { EXPECT_EQ(o.A1, "1"); }});
    // Declared entities expand within bounds: a thousand bytes from three
    // levels read whole; a billion from nine are refused in time and memory.
    auto laughs = [](int levels) {
        std::string decl = "<!ENTITY l0 \"AAAAAAAAAA\">";
        for (int i = 1; i < levels; ++i) {
            decl += "<!ENTITY l" + std::to_string(i) + " \"";
            for (int k = 0; k < 10; ++k)
                decl += "&l" + std::to_string(i - 1) + ";";
            decl += "\">";
        }
        return "<?xml version=\"1.0\"?><!DOCTYPE worksheet [" + decl + "]>"
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
               "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&l" + std::to_string(levels - 1) +
               ";</t></is></c></row></sheetData></worksheet>";
    };
    c.push_back({"entity declarations expand", [laughs] { return BuildZip(MinimalWorkbook(laughs(3))); }, 60, 256, "",
                 [](const TOutcome& o) {
                     EXPECT_EQ(o.A1Size, 1000u);
                     EXPECT_EQ(o.A1, std::string(o.A1.size(), 'A'));
                 }});
    c.push_back({"billion laughs", [laughs] { return BuildZip(MinimalWorkbook(laughs(9))); }, 60, 256,
                 "expand to more than 64 KiB of text", nullptr});
    // Sizes a part declares are claims: what is held follows the bytes that
    // are there. Printer settings and a picture whose entries declare GiBs
    // but hold a few bytes, and the budget of entity expansions of a sheet
    // whose entry declares 4 GiB (twice what its few bytes can make, under
    // 1 MiB here, not twice 4 GiB).
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto sheetRels = [rel](const std::string& items) {
        return TEntry{"xl/worksheets/_rels/sheet1.xml.rels",
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
                          "</Relationships>"};
    };
    c.push_back({"printer settings declaring 2.4 GB (found by fuzzing)", [] {
                     std::ifstream in(SL2_SOURCE_DIR "/tests/fuzz/regressions/xlsx_load/printer-settings-declaring-2.4-GB.xlsx",
                                      std::ios::binary);
                     return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                 },
                 60, 256, "", nullptr});
    c.push_back({"printer settings declaring 3 GB", [sheetRels, rel] {
                     std::vector<TEntry> e = MinimalWorkbook(SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                                                                      "") );
                     e.back().Data.insert(e.back().Data.find("</worksheet>"),
                                          "<pageSetup xmlns:r=\"" + rel.substr(0, rel.size() - 1) + "\" r:id=\"rId1\"/>");
                     e.push_back(sheetRels("<Relationship Id=\"rId1\" Type=\"" + rel +
                                           "printerSettings\" Target=\"../printerSettings/printerSettings1.bin\"/>"));
                     TEntry bin{"xl/printerSettings/printerSettings1.bin", std::string(64, 'p')};
                     bin.DeclaredSize = int64_t(3000000000);
                     e.push_back(bin);
                     return BuildZip(e);
                 },
                 60, 256, "", [](const TOutcome& o) { EXPECT_EQ(o.A1, "1"); }});
    c.push_back({"picture declaring 1 GiB less a byte", [sheetRels, rel] {
                     std::vector<TEntry> e = MinimalWorkbook(SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", ""));
                     e.back().Data.insert(e.back().Data.find("</worksheet>"),
                                          "<drawing xmlns:r=\"" + rel.substr(0, rel.size() - 1) + "\" r:id=\"rId1\"/>");
                     e.push_back(sheetRels("<Relationship Id=\"rId1\" Type=\"" + rel +
                                           "drawing\" Target=\"../drawings/drawing1.xml\"/>"));
                     e.push_back({"xl/drawings/drawing1.xml",
                                  "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\"/>"});
                     e.push_back({"xl/drawings/_rels/drawing1.xml.rels",
                                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                  "<Relationship Id=\"rId1\" Type=\"" + rel + "image\" Target=\"../media/image1.png\"/>"
                                  "</Relationships>"});
                     TEntry png{"xl/media/image1.png", std::string(64, 'i')};
                     png.DeclaredSize = (int64_t(1) << 30) - 1;
                     e.push_back(png);
                     return BuildZip(e);
                 },
                 60, 256, "", [](const TOutcome& o) { EXPECT_EQ(o.A1, "1"); }});
    c.push_back({"billion laughs in a sheet declaring 4 GiB", [laughs] {
                     // Spaces after the row keep the part from ending (and its
                     // size from being checked) before the text is read.
                     std::string sheet = laughs(9);
                     sheet.insert(sheet.find("</sheetData>"), std::string(200000, ' '));
                     std::vector<TEntry> e = MinimalWorkbook(sheet);
                     e.back().DeclaredSize = int64_t(0xFFFFFFFFu);
                     return BuildZip(e);
                 },
                 60, 256, " KiB of text", nullptr});
    for (const char* style : {"-1", "999999"}) {
        c.push_back({style, [style] {
                         return BuildZip(MinimalWorkbook(OneRow(Cell("A1", std::string(" s=\"") + style + "\"", "<v>1.5</v>")),
                                                         StylesWithFormat("0.000")));
                     },
                     60, 256, "", [](const TOutcome& o) { EXPECT_EQ(o.A1, "1.5"); }});
    }
    c.push_back({"16,384 columns", [] {
                     std::string cells;
                     for (int col = 0; col < 16384; ++col) {
                         std::string ref;
                         for (int n = col + 1; n > 0; n = (n - 1) / 26)
                             ref.insert(ref.begin(), char('A' + (n - 1) % 26));
                         cells += Cell(ref + "1", "", "<v>" + std::to_string(col) + "</v>");
                     }
                     return BuildZip(MinimalWorkbook(OneRow(cells)));
                 },
                 60, 256, "", [](const TOutcome& o) {
                     EXPECT_EQ(o.LastCol, 16383);
                     EXPECT_EQ(o.A1, "0");
                 }});
    c.push_back({"full-grid dimension on an empty sheet", [] {
                     return BuildZip(MinimalWorkbook(SheetXml("", "<dimension ref=\"A1:XFD1048576\"/>")));
                 },
                 60, 256, "", [](const TOutcome& o) { EXPECT_EQ(o.A1, ""); }});
    return c;
}

TEST(HostilePackages, EachEndsInItsMessageWithinBounds)
{
    RegisterWorkbookReaders();
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const std::string package = c.Package();
        ASSERT_LT(package.size(), 8 * kMiB) << "fixtures stay small";
        const TOutcome o = LoadInChild(package, c.TimeoutSeconds);
        EXPECT_FALSE(o.TimedOut) << "no result within " << c.TimeoutSeconds << " s";
        EXPECT_LE(o.PeakMiB, c.MaxPeakMiB);
        if (c.Error.empty()) {
            EXPECT_TRUE(o.Ok) << o.Message;
            if (o.Ok && c.Check)
                c.Check(o);
        } else {
            EXPECT_FALSE(o.Ok);
            EXPECT_NE(o.Message.find(c.Error), std::string::npos) << o.Message;
        }
        std::printf("%-45s %-3s %7.2f s %8.1f MiB  %s\n", c.Name, o.Ok ? "ok" : "err", o.Seconds, o.PeakMiB,
                    o.Ok ? ("A1=" + o.A1.substr(0, 40)).c_str() : o.Message.substr(0, 100).c_str());
    }
}

} // namespace
