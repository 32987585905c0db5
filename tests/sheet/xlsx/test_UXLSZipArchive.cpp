#include "sheet/xlsx/UXLSZipArchive.h"

#include "sheet/xlsx/GrivetZIP5.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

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

} // namespace
