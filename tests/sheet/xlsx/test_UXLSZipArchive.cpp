#include "sheet/xlsx/UXLSZipArchive.h"

#include "sheet/xlsx/GrivetZIP5.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// name \t size \t crc of every entry, as the reference script prints them.
std::string Listing(const std::string& file)
{
    TXpgFileStream fs(file);
    TXLSZipArchive zip;
    zip.OpenRead(fs);
    std::string out;
    for (int i = 0; i < zip.GetCount(); ++i) {
        const TXLSZipFile& e = zip.GetItems(i);
        std::string data = e.Extract();
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08x", unsigned(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
        out += e.GetFileName() + "\t" + std::to_string(data.size()) + "\t" + crc + "\n";
    }
    return out;
}

TEST(XLSZipArchive, CorpusParityAndRewrites)
{
    SL2_REQUIRE_CORPUS();
    xlsxtest::TTempDir tmp;
    auto files = xlsxtest::CorpusXlsxFiles();
    ASSERT_GT(files.size(), 100u);
    std::string quoted;
    for (const auto& rel : files)
        quoted += " '" + sl2test::CorpusDir() + "/" + rel + "'";
    const std::string all = xlsxtest::Oracle("zip" + quoted);
    // Rewritten copies of every file: streamed with data descriptors, with a
    // long comment, as ZIP64, and cut before the central directory.
    xlsxtest::Oracle("variants " + tmp.Path + quoted);
    size_t variants = 0;
    for (const auto& rel : files) {
        std::string file = sl2test::CorpusDir() + "/" + rel;
        SCOPED_TRACE(rel);
        size_t at = all.find("#### " + file + "\n");
        ASSERT_NE(at, std::string::npos);
        at += 6 + file.size();
        size_t next = all.find("#### ", at);
        std::string expected = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
        ASSERT_EQ(Listing(file), expected);
        std::string base = tmp.Path + "/" + std::filesystem::path(file).filename().string();
        for (const char* kind : {".stream.zip", ".comment.zip", ".zip64.zip", ".cut.zip"}) {
            SCOPED_TRACE(kind);
            // zipfile writes no folder entries: compare the files only.
            std::string want;
            for (const auto& line : xlsxtest::SplitLines(expected))
                if (line.find("/\t") == std::string::npos)
                    want += line + "\n";
            EXPECT_EQ(Listing(base + kind), want);
            ++variants;
        }
    }
    EXPECT_EQ(variants, 4 * files.size());
}

// A small archive built by hand: one stored and one deflated entry.
std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(uint16_t(v & 0xFFFF)) + Le16(uint16_t(v >> 16)); }

struct TEntrySpec {
    std::string Name;
    std::string Data;
    bool Deflate;
    uint16_t Flags = 0;
};

std::string Deflate(const std::string& s)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(s.size() + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    z.avail_in = uInt(s.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// usizeOverride != 0 writes that uncompressed size into both headers.
std::string BuildZip(const std::vector<TEntrySpec>& entries, uint32_t usizeOverride = 0, uint32_t crcXor = 0)
{
    std::string out, cd;
    for (const auto& e : entries) {
        std::string data = e.Deflate ? Deflate(e.Data) : e.Data;
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.Data.data()), uInt(e.Data.size()))) ^ crcXor;
        uint32_t usize = usizeOverride ? usizeOverride : uint32_t(e.Data.size());
        std::string common = Le16(e.Flags) + Le16(e.Deflate ? 8 : 0) + Le32(0) + Le32(crc) + Le32(uint32_t(data.size())) +
                             Le32(usize) + Le16(uint16_t(e.Name.size())) + Le16(0);
        uint32_t off = uint32_t(out.size());
        out += Le32(0x04034B50) + Le16(20) + common + e.Name + data;
        cd += Le32(0x02014B50) + Le16(20) + Le16(20) + common + Le16(0) + Le16(0) + Le16(0) + Le32(32) + Le32(off) + e.Name;
    }
    uint32_t cdOff = uint32_t(out.size());
    out += cd;
    out += Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(uint16_t(entries.size())) + Le16(uint16_t(entries.size())) +
           Le32(uint32_t(cd.size())) + Le32(cdOff) + Le16(0);
    return out;
}

std::string ReadEntry(const std::string& zipBytes, const std::string& name)
{
    TXpgMemoryStream s = TXpgMemoryStream::View(zipBytes);
    TXLSZipArchiveIntfXLS zip;
    zip.OpenRead(s);
    auto e = zip.OpenFile(name);
    std::string out;
    char buf[7]; // odd size: reads must still fill completely
    for (;;) {
        size_t n = e->Read(buf, sizeof buf);
        out.append(buf, n);
        if (n < sizeof buf)
            break;
    }
    return out;
}

TEST(XLSZipArchive, ReadsAndLooksUpIgnoringCase)
{
    std::string big(10000, 'z');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + (i * 7) % 26);
    std::string zip = BuildZip({{"xl/workbook.xml", "<workbook/>", false}, {"xl/big.xml", big, true}});
    EXPECT_EQ(ReadEntry(zip, "XL/Workbook.xml"), "<workbook/>");
    EXPECT_EQ(ReadEntry(zip, "xl/big.xml"), big);
    try {
        ReadEntry(zip, "xl/missing.xml");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can not find file xl/missing.xml in ZIP");
    }
    // Not a ZIP at all, and an empty stream: an empty archive, no error.
    for (std::string bytes : {std::string("hello, this is plain text and no archive at all"), std::string()}) {
        TXpgMemoryStream s(bytes);
        TXLSZipArchive a;
        EXPECT_NO_THROW(a.OpenRead(s));
        EXPECT_EQ(a.GetCount(), 0);
    }
}

TEST(XLSZipArchive, HostileArchivesFailClearly)
{
    const std::string data(5000, 'q');
    struct TCase {
        const char* Name;
        std::string Zip;
        const char* Expected; // part of the message
    };
    std::string badCount = BuildZip({{"a.xml", data, true}});
    badCount[badCount.size() - 12] = char(0xFF); // total entries 0xFF01: more than the directory can hold
    std::string badLocal = BuildZip({{"a.xml", data, true}});
    badLocal[0] = 'X';
    std::string cutData = BuildZip({{"a.xml", data, true}});
    const TCase cases[] = {
        {"encrypted", BuildZip({{"a.xml", data, true, 1}}), "is encrypted"},
        {"declared_4GB", BuildZip({{"a.xml", data, true}}, 0xFFFFFFF0u), "of its declared 4294967280 bytes"},
        {"declared_smaller", BuildZip({{"a.xml", data, true}}, 100), "more data than its declared size"},
        {"bad_crc", BuildZip({{"a.xml", data, true}}, 0, 0x1234), "wrong CRC-32"},
        {"stored_bad_crc", BuildZip({{"a.xml", data, false}}, 0, 1), "wrong CRC-32"},
        {"count_too_large", badCount, "File is not a valid ZIP file"},
        {"no_local_header", badLocal, "Unknown zip file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ReadEntry(c.Zip, "a.xml");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
        }
    }
    // Damaged deflate data and a cut archive: a clear error, never a crash.
    std::string garbled = BuildZip({{"a.xml", data, true}});
    for (size_t i = 36; i < 40; ++i) // inside the deflate data
        garbled[i] = char(0xA5);
    std::string cut = BuildZip({{"a.xml", data, true}}).substr(0, 45);
    for (const std::string* z : {&garbled, &cut}) {
        try {
            std::string got = ReadEntry(*z, "a.xml");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("a.xml"), std::string::npos) << (z == &cut ? "cut: " : "garbled: ") << e.what();
        }
    }
}

// What a reader gets from an entry, call by call: the bytes of each read (as
// a count and a CRC) until one raises (its message) or gives nothing.
std::vector<std::string> ReadTrace(const std::string& zipBytes, bool ahead, const std::vector<size_t>& pattern)
{
    std::vector<std::string> trace;
    try {
        TXpgMemoryStream s = TXpgMemoryStream::View(zipBytes);
        TXLSZipArchive zip;
        zip.OpenRead(s);
        auto e = ahead ? zip.GetItems(0).OpenAhead() : zip.GetItems(0).Open();
        std::vector<unsigned char> buf;
        for (size_t i = 0;; ++i) {
            const size_t want = pattern[std::min(i, pattern.size() - 1)];
            buf.resize(want);
            const size_t n = e->Read(buf.data(), want);
            trace.push_back(std::to_string(n) + ":" + std::to_string(crc32(0, buf.data(), uInt(n))));
            if (n == 0 && want > 0)
                break;
        }
    } catch (const std::runtime_error& e) {
        trace.push_back(std::string("raised: ") + e.what());
    }
    return trace;
}

// A large deflated entry (a worksheet) inflated on a thread of its own gives
// its reader the same bytes, and the same error or end at the same read, as
// inflating in place: for good data and for every way the data can break,
// with reads of several sizes and reads that end exactly where it breaks.
TEST(XLSZipArchive, InflatingAheadGivesTheSameReadsAsInPlace)
{
    // About 1.1 MB that deflates to more than OpenAhead's threshold: rows of
    // text with noise in them.
    std::string data;
    uint32_t seed = 12345;
    for (int row = 0; data.size() < 1100000; ++row) {
        data += "<row r=\"" + std::to_string(row) + "\"><c><v>";
        for (int i = 0; i < 40; ++i) {
            seed = seed * 1103515245u + 12345u;
            data += char('!' + (seed >> 16) % 90);
        }
        data += "</v></c></row>";
    }
    const std::string packed = Deflate(data);
    ASSERT_GE(packed.size(), TXLSZipFile::kAheadMinSize);
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    auto zipOf = [](const std::string& bytes, uint32_t crc, uint32_t declared) {
        const std::string name = "xl/worksheets/sheet1.xml";
        const std::string common = Le16(0) + Le16(8) + Le32(0) + Le32(crc) + Le32(uint32_t(bytes.size())) +
                                   Le32(declared) + Le16(uint16_t(name.size())) + Le16(0);
        std::string out = Le32(0x04034B50) + Le16(20) + common + name + bytes;
        const std::string cd =
            Le32(0x02014B50) + Le16(20) + Le16(20) + common + Le16(0) + Le16(0) + Le16(0) + Le32(32) + Le32(0) + name;
        const uint32_t cdOff = uint32_t(out.size());
        return out + cd + Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(1) + Le16(1) + Le32(uint32_t(cd.size())) +
               Le32(cdOff) + Le16(0);
    };
    auto flipped = [&packed](size_t at, unsigned char mask) {
        std::string p = packed;
        p[at] = char(p[at] ^ mask);
        return p;
    };
    const uint32_t size = uint32_t(data.size());
    struct TCase {
        std::string Name;
        std::string Zip;
    };
    std::vector<TCase> cases = {
        {"intact", zipOf(packed, crc, size)},
        {"deflate data cut short", zipOf(packed.substr(0, packed.size() * 3 / 5), crc, size)},
        {"wrong CRC", zipOf(packed, crc ^ 1, size)},
        {"declared one byte short", zipOf(packed, crc, size - 1)},
        {"declared far short", zipOf(packed, crc, size / 3)},
        {"declared one byte long", zipOf(packed, crc, size + 1)},
        {"archive ends inside the data", zipOf(packed, crc, size).substr(0, 30 + 24 + packed.size() / 2)},
        {"last byte damaged", zipOf(flipped(packed.size() - 1, 0xFF), crc, size)},
    };
    for (size_t at : {size_t(3), packed.size() / 7, packed.size() / 3, packed.size() / 2 + 11, packed.size() - 40})
        for (unsigned char mask : {0x01, 0x5A, 0xFF})
            cases.push_back({"byte " + std::to_string(at) + " ^ " + std::to_string(mask), zipOf(flipped(at, mask), crc, size)});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Where in-place reads of one byte stop giving bytes.
        std::vector<std::string> inPlace = ReadTrace(c.Zip, false, {4096});
        size_t before = 0;
        for (const std::string& t : inPlace)
            if (t.rfind("raised", 0) != 0)
                before += std::stoul(t);
        const size_t start = before >= 4096 ? before - 4096 : 0;
        const std::vector<std::string> fine = ReadTrace(c.Zip, false, {start, 1});
        size_t reach = 0;
        for (const std::string& t : fine)
            if (t.rfind("raised", 0) != 0)
                reach += std::stoul(t);
        std::vector<std::vector<size_t>> patterns = {{65536}, {4093}, {1000000, 7}, {start, 1}};
        for (size_t edge : {reach, reach + 1, reach > 0 ? reach - 1 : 0})
            if (edge > 0)
                patterns.push_back({edge, 1, 1, 1, 1000});
        for (const auto& pattern : patterns) {
            SCOPED_TRACE("first read " + std::to_string(pattern[0]));
            EXPECT_EQ(ReadTrace(c.Zip, true, pattern), ReadTrace(c.Zip, false, pattern));
        }
    }
}

// ---------------------------------------------------------------- writing

// The raw fields of the local header of the entry at index i of an archive
// just read.
struct TLocal {
    uint16_t Flags, Method;
    uint32_t Crc, CSize, USize;
};

TLocal LocalOf(const std::string& zipBytes, const TXLSZipEntryInfo& e)
{
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(zipBytes[at]) | uint8_t(zipBytes[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    const size_t h = size_t(e.LocalHeaderOffset);
    return {u16(h + 6), u16(h + 8), u32(h + 14), u32(h + 18), u32(h + 22)};
}

// Entries added from streams and written through compression streams read
// back byte for byte; an empty source gives a stored entry with sizes and
// CRC-32 0; local and central headers agree.
TEST(XLSZipArchive, WritesEntriesThatReadBack)
{
    std::string big;
    for (int i = 0; i < 30000; ++i)
        big += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7 % 1000) + "</v></c>";
    TXpgMemoryStream out;
    {
        TXLSZipArchive zip;
        zip.OpenWrite(out);
        EXPECT_EQ(zip.Mode(), 2);
        TXpgMemoryStream a(std::string("<workbook/>")), empty, tail(std::string("0123456789"));
        zip.AddFile("xl/workbook.xml", a);
        zip.AddFile("xl/empty.bin", empty);
        tail.Seek(4); // from the source's position to its end
        zip.AddFile("tail.txt", tail);
        TCompressionStream& s = zip.CreateFile("xl/worksheets/sheet1.xml");
        for (size_t at = 0; at < big.size(); at += 1000) // in pieces, as a writer gives them
            s.Write(big.data() + at, std::min<size_t>(1000, big.size() - at));
        EXPECT_EQ(s.Position(), big.size());
        zip.CloseFile(s);
        zip.Close();
        EXPECT_EQ(zip.Mode(), 0);
    }
    const std::string bytes(out.Bytes());
    TXpgMemoryStream in = TXpgMemoryStream::View(bytes);
    TXLSZipArchive zip;
    zip.OpenRead(in);
    EXPECT_FALSE(zip.Scanned()); // the end record was written and found
    const struct {
        const char* Name;
        std::string Data;
        uint16_t Method;
    } want[] = {{"xl/workbook.xml", "<workbook/>", 8},
                {"xl/empty.bin", "", 0},
                {"tail.txt", "456789", 8},
                {"xl/worksheets/sheet1.xml", big, 8}};
    ASSERT_EQ(zip.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].Name);
        const TXLSZipFile& e = zip.GetItems(i);
        EXPECT_EQ(e.GetFileName(), want[i].Name);
        EXPECT_EQ(e.Info().Method, want[i].Method);
        EXPECT_EQ(e.Extract(), want[i].Data);
        EXPECT_EQ(e.Info().Crc32, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(want[i].Data.data()), uInt(want[i].Data.size()))));
        EXPECT_EQ(e.Info().ExternalAttributes, 32u);
        const TLocal l = LocalOf(bytes, e.Info());
        EXPECT_EQ(l.Flags, 0);
        EXPECT_EQ(l.Method, e.Info().Method);
        EXPECT_EQ(l.Crc, e.Info().Crc32);
        EXPECT_EQ(l.CSize, e.Info().CompressedSize);
        EXPECT_EQ(l.USize, e.Info().UncompressedSize);
    }
    EXPECT_EQ(zip.GetItems(1).Info().CompressedSize, 0u);
    EXPECT_EQ(zip.GetItems(1).Info().Crc32, 0u);
    EXPECT_LT(zip.GetItems(3).Info().CompressedSize, big.size() / 4); // deflated
}

// The failures of the write side, each with its message; a failed call
// leaves the archive usable.
TEST(XLSZipArchive, WriteFailures)
{
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    TXpgMemoryStream out;
    TXLSZipArchive zip;
    zip.OpenWrite(out);
    TXpgMemoryStream a(std::string("abc")), b(std::string("def"));
    zip.AddFile("xl/a.xml", a);
    b.Seek(0);
    EXPECT_EQ(message([&] { zip.AddFile("XL\\A.xml", b); }), "Duplicate file \"XL/A.xml\" in Zip");
    TCompressionStream& s = zip.CreateFile("xl/b.xml");
    s.Write("bbb", 3);
    EXPECT_EQ(message([&] { zip.CreateFile("xl/c.xml"); }), "There is an active zip");
    EXPECT_EQ(message([&] { zip.AddFile("xl/c.xml", b); }), "There is an active zip");
    TXpgMemoryStream other;
    EXPECT_EQ(message([&] { zip.CloseFile(other); }), "Stream is not TCompressionStream");
    EXPECT_EQ(message([&] { s.Read(nullptr, 0); }), "A compression stream is only written, not read");
    zip.CloseFile(s);
    EXPECT_EQ(message([&] { zip.CloseFile(s); }), "Stream is not TCompressionStream"); // gone with its entry
    EXPECT_EQ(message([&] { zip.AddFile("C:/", b); }), "A ZIP entry needs a name (\"C:/\" leaves none)");
    // An entry still open when the archive is closed is finished first.
    TCompressionStream& last = zip.CreateFile("xl/last.xml");
    last.Write("zz", 2);
    zip.Close();
    TXpgMemoryStream in = TXpgMemoryStream::View(out.Bytes());
    TXLSZipArchive read;
    read.OpenRead(in);
    ASSERT_EQ(read.GetCount(), 3);
    EXPECT_EQ(read.GetItems(1).Extract(), "bbb");
    EXPECT_EQ(read.GetItems(2).Extract(), "zz");
    // Entry streams of an archive being read are not written into.
    EXPECT_EQ(message([&] { read.GetItems(0).Open()->Write("x", 1); }), "Not implemented, write");
    // An archive is written into an empty stream only: bytes left behind the
    // end record would be taken for the archive's end.
    TXpgMemoryStream used(std::string("old bytes"));
    EXPECT_EQ(message([&] { TXLSZipArchive().OpenWrite(used); }),
              "A ZIP archive is written into an empty stream; this one holds 9 bytes");
    EXPECT_EQ(message([&] { TXLSZipArchive().AddFile("a", b); }), "The ZIP archive is not open for writing (adding a file)");
}

// Names as the archive stores them, and the back end's folder and name joins.
TEST(XLSZipArchive, WrittenEntryNames)
{
    const struct {
        const char* Given;
        bool StorePaths;
        const char* Stored;
    } names[] = {
        {"xl/worksheets/sheet1.xml", true, "xl/worksheets/sheet1.xml"},
        {"xl\\media\\image1.png", true, "xl/media/image1.png"},
        {"C:\\work\\book\\xl\\styles.xml", true, "work/book/xl/styles.xml"},
        {"//server/share/xl/styles.xml", true, "xl/styles.xml"},
        {"\\\\server\\share\\styles.xml", true, "styles.xml"},
        {"xl/worksheets/sheet1.xml", false, "sheet1.xml"},
        {"[Content_Types].xml", false, "[Content_Types].xml"},
    };
    for (const auto& n : names) {
        TXLSZipArchive zip;
        zip.StorePaths = n.StorePaths;
        EXPECT_EQ(zip.WriteName(n.Given), n.Stored) << n.Given;
    }
    // The back end: CreateFile splits a path at its last "/", a "/" at the
    // start leaves it whole; CreateFileIn and AddFileIn drop one "/" between.
    TXpgMemoryStream out;
    {
        TXLSZipArchiveIntfXLS backEnd;
        backEnd.OpenWrite(out);
        for (const char* path : {"xl/worksheets/sheet1.xml", "/app.xml", "[Content_Types].xml", "/docProps/app.xml"}) {
            TXpgStream& s = backEnd.CreateFile(path);
            s.Write(path, std::strlen(path));
            backEnd.CloseFile(s);
        }
        TXpgMemoryStream styles(std::string("<styleSheet/>"));
        styles.Seek(5); // the back end adds the whole stream
        backEnd.AddFileIn("xl/", "/styles.xml", styles);
        TXpgMemoryStream app(std::string("<a/>"));
        backEnd.AddFile("docProps/core.xml", app);
        TXpgStream& s = backEnd.CreateFileIn("", "/x.xml");
        try {
            backEnd.CloseFile(app);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Stream is not TCompressionStream");
        }
        backEnd.CloseFile(s);
        EXPECT_EQ(backEnd.IndexOf("XL/STYLES.XML"), 4); // found while writing too
        backEnd.Close();
    }
    TXpgMemoryStream in = TXpgMemoryStream::View(out.Bytes());
    TXLSZipArchive zip;
    zip.OpenRead(in);
    std::vector<std::string> got;
    for (int i = 0; i < zip.GetCount(); ++i)
        got.push_back(zip.GetItems(i).GetFileName());
    EXPECT_EQ(got, (std::vector<std::string>{"xl/worksheets/sheet1.xml", "app.xml", "[Content_Types].xml",
                                             "/docProps/app.xml", "xl/styles.xml", "docProps/core.xml", "x.xml"}));
    EXPECT_EQ(zip.GetItems(0).Extract(), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(zip.GetItems(4).Extract(), "<styleSheet/>");
}

} // namespace
