// The xls stream layer: version detection, CONTINUE reading, memory writes.
#include <gtest/gtest.h>

#include <cstring>

#include "sheet/xls/XLSStream5.h"
#include "sheet/xls/XlsTestUtil.h"

using namespace xlstest;

namespace {

std::string Header(uint16_t id, uint16_t len)
{
    return std::string{static_cast<char>(id), static_cast<char>(id >> 8), static_cast<char>(len),
                       static_cast<char>(len >> 8)};
}

std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed) % 251);
    return s;
}

// A memory stream holding the bytes, positioned at 0.
void Load(TXLSStream& s, const std::string& bytes)
{
    s.OpenMemory();
    s.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.Seek(0, 0);
}

} // namespace

// The version comes from the stream's first BOF, whatever the container or the
// stream's name says.
TEST(XLSStream, VersionDetection)
{
    struct TCase {
        std::string File;
        TExcelVersion Version; // xvNone: refused
        const char* Stream;
        int XlrdVersion; // the peer's BIFF version (70 is its name for Excel 95's BIFF5); 0: not asked
    };
    std::vector<TCase> cases = {
        {Fixture("plain_biff2.xls"), xvExcel21, "", 20},
        {Fixture("plain_biff3.xls"), xvExcel30, "", 30},
        {Fixture("plain_biff4.xls"), xvExcel40, "", 40},
        {Fixture("plain_biff8.xls"), xvExcel97, "", 80},
        {Fixture("cfb_book_only.xls"), xvExcel50, "Book", 70},
        {Fixture("gn_biff7.xls"), xvExcel50, "Book", 50},
        {Fixture("cfb_upper_workbook.xls"), xvExcel97, "WORKBOOK", 80},
        {Fixture("lo_plain.xls"), xvExcel97, "Workbook", 80},
        {Fixture("cfb_no_workbook.xls"), xvNone, "", 0},
        {Fixture("not_a_workbook.xls"), xvNone, "", 0},
    };
    if (HaveCorpus())
        cases.push_back({std::string(SL2_CORPUS_DIR) + "/robustness/calamine_capitalized_wbook_stream.xls", xvExcel97,
                         "BOOK", 80});
    std::string files;
    for (const TCase& c : cases)
        if (c.XlrdVersion)
            files += " " + Quote(c.File);
    std::string xlrd = Sh(Peer() + " version" + files).Out;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        for (bool fromSource : {false, true}) {
            TXLSStream s;
            if (fromSource)
                s.SetSourceStream(ReadFile(c.File));
            if (c.Version == xvNone) {
                try {
                    s.OpenFile(c.File);
                    ADD_FAILURE() << "opened";
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "The file is not an Excel workbook");
                }
                continue;
            }
            EXPECT_EQ(s.OpenFile(c.File), c.Version);
            EXPECT_EQ(s.FileVersion(), c.Version);
            EXPECT_EQ(s.StreamName(), c.Stream);
        }
        if (c.XlrdVersion)
            EXPECT_NE(xlrd.find("\"file\": \"" + c.File + "\", \"biff_version\": " + std::to_string(c.XlrdVersion)),
                      std::string::npos)
                << xlrd;
    }
}

// An encrypted .xlsx is a compound file with an "EncryptedPackage" stream and
// no workbook stream: the message says what it is, from a file and from
// memory; the corpus's encrypted packages (standard and agile) do the same.
TEST(XLSStream, EncryptedWorkbookPackageIsNamed)
{
    std::vector<std::string> files = {Fixture("cfb_encrypted_package.xlsx")};
    if (HaveCorpus()) {
        for (const TCorpusFile& f : CorpusFiles("ooxml-encrypted"))
            files.push_back(f.Path);
        EXPECT_EQ(files.size(), 6u);
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        for (bool fromSource : {false, true}) {
            TXLSStream s;
            if (fromSource)
                s.SetSourceStream(ReadFile(file));
            try {
                s.OpenFile(file);
                ADD_FAILURE() << "opened";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()).rfind("The file is an encrypted workbook package (", 0), 0u) << e.what();
            }
        }
    }
}

// CONTINUE mode takes each record's length from its own header.
TEST(XLSStream, ContinueReading)
{
    struct TCase {
        const char* Name;
        std::vector<std::pair<uint16_t, size_t>> Records; // id, length
        size_t Read;
        int32_t PosAfter;
    };
    const TCase cases[] = {
        {"8224 + 1776", {{0x00EB, 8224}, {0x003C, 8224}}, 10000, 1776},
        {"5000 + 5000", {{0x00EB, 5000}, {0x003C, 5000}}, 10000, 5000},
        {"three pieces", {{0x00EC, 100}, {0x003C, 50}, {0x00EB, 300}}, 400, 250},
        {"exactly one record", {{0x00EB, 300}}, 300, 300},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes, payload;
        unsigned seed = 1;
        for (auto [id, len] : c.Records) {
            std::string d = Pattern(len, seed++);
            bytes += Header(id, static_cast<uint16_t>(len)) + d;
            payload += d;
        }
        TXLSStream s;
        Load(s, bytes);
        TXLSRecordHeader h;
        ASSERT_EQ(s.ReadHeader(h), 4);
        s.BeginContinueRead();
        std::string got(c.Read, '\0');
        EXPECT_EQ(s.ReadRecordData(got.data(), static_cast<int32_t>(c.Read)), static_cast<int32_t>(c.Read));
        EXPECT_EQ(got, payload.substr(0, c.Read));
        EXPECT_EQ(s.ContinueReadPos(), c.PosAfter);
        EXPECT_THROW(s.StartContinueRead(), std::runtime_error);
        s.EndContinueRead();
        EXPECT_FALSE(s.ContinueReadActive());
    }
}

// The records a reader went through, counted from their headers as they are
// read: a header read again after a seek back counts once, a record stepped
// over by seeking past its header leaves no count, and the count answers
// for the end of the last record read or of the one before it only. Given
// ids, a header of another id leaves no count either.
TEST(XLSStream, RecordTally)
{
    // Records of 10, 0, 20 (continued in CONTINUE records of 5 and 7) and 3 bytes.
    const std::vector<std::pair<uint16_t, size_t>> records = {
        {0x00EC, 10}, {0x005D, 0}, {0x00EC, 20}, {0x003C, 5}, {0x003C, 7}, {0x01B6, 3}};
    std::string bytes;
    std::vector<size_t> ends;
    for (auto [id, len] : records) {
        bytes += Header(id, static_cast<uint16_t>(len)) + Pattern(len, 7);
        ends.push_back(bytes.size());
    }
    enum TStep { sHeader, sBody, sBodyContinued, sSeekBack, sSkipRecord };
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        std::vector<std::pair<size_t, int64_t>> Counts; // end of record (index), count; -1 none
        uint16_t Only[2] = {0, 0};
    };
    const TCase cases[] = {
        {"none read", {}, {{0, -1}}},
        {"two records", {sHeader, sBody, sHeader, sBody}, {{1, 2}, {0, 1}, {2, -1}}},
        {"continued data", {sHeader, sBody, sHeader, sBody, sHeader, sBodyContinued},
         {{4, 5}, {3, 4}, {2, -1}}},
        {"a header read again", {sHeader, sBody, sHeader, sSeekBack, sHeader, sBody}, {{1, 2}, {0, 1}}},
        {"a record seeked over", {sHeader, sBody, sSkipRecord, sHeader, sBody}, {{2, -1}, {0, -1}}},
        {"ids given, all met", {sHeader, sBody, sHeader, sBody}, {{1, 2}, {0, 1}}, {0x00EC, 0x005D}},
        {"another id met", {sHeader, sBody, sHeader, sBody}, {{1, -1}, {0, -1}}, {0x00EC, 0x003C}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TXLSStream s;
        Load(s, bytes);
        s.StartTally(c.Only[0], c.Only[1]);
        TXLSRecordHeader h{};
        int64_t at = 0;
        for (TStep step : c.Steps) {
            switch (step) {
            case sHeader:
                at = s.GetPosition();
                ASSERT_EQ(s.ReadHeader(h), 4);
                break;
            case sBody: s.Seek(h.Length, 1); break;
            case sBodyContinued: {
                // The rest of the record and all of its CONTINUE records.
                std::string d(20 + 5 + 7, '\0');
                s.BeginContinueRead();
                ASSERT_EQ(s.ReadRecordData(d.data(), int32_t(d.size())), int32_t(d.size()));
                s.EndContinueRead();
                break;
            }
            case sSeekBack: s.Seek(at, 0); break;
            case sSkipRecord: {
                const int64_t here = s.GetPosition();
                s.Seek(here + 2, 0);
                uint8_t len[2];
                s.ReadPlain(len, 2);
                s.Seek(here + 4 + (len[0] | (len[1] << 8)), 0);
                break;
            }
            }
        }
        for (auto [record, want] : c.Counts) {
            int64_t got = -1;
            if (!s.TallyTo(ends[record], got))
                got = -1;
            EXPECT_EQ(got, want) << "to the end of record " << record;
        }
        // The end of the last record counted agrees with the count to it.
        size_t end = 0;
        int64_t count = -1, to = -1;
        if (s.TallyEnd(end, count)) {
            EXPECT_TRUE(s.TallyTo(end, to));
            EXPECT_EQ(to, count);
        } else {
            EXPECT_FALSE(s.TallyTo(ends.back(), to));
        }
    }
    // Without StartTally nothing is counted.
    TXLSStream s;
    Load(s, bytes);
    TXLSRecordHeader h{};
    s.ReadHeader(h);
    int64_t n = 0;
    EXPECT_FALSE(s.TallyTo(ends[0], n));
}

TEST(XLSStream, ContinueErrorsAndPictureContinuation)
{
    {
        TXLSStream s;
        Load(s, Header(0x00EB, 100) + Pattern(100, 1) + Header(0x0203, 14) + Pattern(14, 2));
        TXLSRecordHeader h;
        s.ReadHeader(h);
        s.StartContinueRead();
        char buf[200];
        try {
            s.ReadRecordData(buf, 200);
            ADD_FAILURE() << "read past a non-continuation";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "CONTINUE record is missing");
        }
        try {
            s.StartContinueRead();
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "CONTINUE read active");
        }
    }
    {
        // A header/footer picture continuation: its 14-byte future-record header is
        // part of its length and never delivered.
        std::string first = Pattern(60, 3), second = Pattern(40, 4);
        TXLSStream s;
        Load(s, Header(0x0866, 60) + first + Header(0x0866, 54) + std::string(14, '\x7F') + second);
        TXLSRecordHeader h;
        s.ReadHeader(h);
        s.StartContinueRead();
        std::string got(100, '\0');
        EXPECT_EQ(s.ReadRecordData(got.data(), 100), 100);
        EXPECT_EQ(got, first + second);
        EXPECT_EQ(s.ContinueReadPos(), 54);
    }
    {
        // At the end of the data a read delivers fewer bytes without error.
        TXLSStream s;
        Load(s, Header(0x00EB, 10) + Pattern(10, 5));
        TXLSRecordHeader h;
        s.ReadHeader(h);
        s.StartContinueRead();
        char buf[50];
        EXPECT_EQ(s.ReadRecordData(buf, 50), 10);
        EXPECT_EQ(s.PeekRecordId(), 0);
    }
}

TEST(XLSStream, MemoryWrites)
{
    TXLSStream s;
    s.OpenMemory();
    EXPECT_EQ(s.FileVersion(), xvExcel97);
    std::string data = Pattern(20000, 9);
    s.WriteContinuedRecord(0x00EB, data.data(), 20000);
    EXPECT_EQ(s.Size(), 20000 + 3 * 4);
    s.Seek(0, 0);
    std::vector<std::pair<uint16_t, uint16_t>> headers;
    std::string back;
    TXLSRecordHeader h;
    while (s.ReadHeader(h) == 4) {
        headers.emplace_back(h.Id, h.Length);
        std::string piece(h.Length, '\0');
        s.ReadRecordData(piece.data(), h.Length);
        back += piece;
    }
    EXPECT_EQ(headers, (std::vector<std::pair<uint16_t, uint16_t>>{{0x00EB, 8224}, {0x003C, 8224}, {0x003C, 3552}}));
    EXPECT_EQ(back, data);

    // Unicode strings: option 0 widens bytes, option 1 reads UTF-16.
    TXLSStream u;
    Load(u, std::string("\x00" "abc", 4) + std::string("\x01" "a\0\xE9\0", 5));
    std::string text;
    EXPECT_EQ(u.ReadUnicodeString(3, text), 4);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(u.ReadUnicodeString(2, text), 5);
    EXPECT_EQ(text, "a\xC3\xA9");
    EXPECT_EQ(u.PeekRecordId(), 0);

    // Split writes: the record being closed gets the limit as its length, and the
    // last CONTINUE keeps length 0 for its writer to patch.
    TXLSStream w;
    w.OpenMemory();
    w.WriteHeader(0x00EC, 0);
    w.SetRecordSizeLimit(100, 0);
    std::string body = Pattern(250, 11);
    EXPECT_EQ(w.Write(body.data(), 250), 0);
    EXPECT_EQ(w.Size(), 4 + 100 + 4 + 100 + 4 + 50);
    const uint8_t* b = w.Data();
    EXPECT_EQ(b[2] | (b[3] << 8), 100);
    EXPECT_EQ(b[104] | (b[105] << 8), 0x3C);
    EXPECT_EQ(b[106] | (b[107] << 8), 100);
    EXPECT_EQ(b[210] | (b[211] << 8), 0);
    EXPECT_EQ(w.WrittenBytes(), 50);

    TXLSStream m;
    m.OpenMemory();
    m.WriteMSOHeader({0x0F, 3, 0xF004, 0x12345678});
    m.WriteShortString(std::string("\x01" "A\0B\0", 5));
    m.WriteShortString("");
    const uint8_t want[] = {0x3F, 0x00, 0x04, 0xF0, 0x78, 0x56, 0x34, 0x12, 2, 1, 'A', 0, 'B', 0, 0};
    ASSERT_EQ(m.Size(), static_cast<int64_t>(sizeof(want)));
    EXPECT_EQ(std::memcmp(m.Data(), want, sizeof(want)), 0);

    // A stream opened for reading refuses writes.
    TXLSStream r;
    r.OpenFile(Fixture("plain_biff2.xls"));
    EXPECT_THROW(r.WriteByte(1), std::runtime_error);
}

#include "support/CfbBuilder.h"

// Two streams named "Workbook" in one storage, case aside: the first listed is
// read and a warning names the second.
TEST(XLSStream, SecondWorkbookStreamIsNamedInAWarning)
{
    using namespace cfbtest;
    std::string first = Header(0x0809, 16) + std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0') + Header(0x000A, 0);
    first.resize(4100, '\0');
    std::string second = first;
    second[100] = 'x';
    // Root's child "Workbook" (entry 1) with "WORKBOOK" (entry 2) at its right.
    TBuilt f = Build({{"Root Entry", 5, kNone, kNone, 1, ""},
                      {"Workbook", 2, kNone, 2, kNone, first},
                      {"WORKBOOK", 2, kNone, kNone, kNone, second}});
    TXLSStream s;
    s.SetSourceStream(f.Bytes);
    EXPECT_EQ(s.OpenFile("book.xls"), xvExcel97);
    EXPECT_EQ(s.StreamName(), "Workbook");
    ASSERT_EQ(s.OpenWarnings().size(), 1u);
    EXPECT_EQ(s.OpenWarnings()[0],
              "The compound file holds a second stream named \"WORKBOOK\" (4100 bytes); the first, \"Workbook\", is read");
}
