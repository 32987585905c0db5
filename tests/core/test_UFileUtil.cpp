/*
 * Feeds small files, written into a temporary folder, to the file helpers and compares names,
 * texts, sizes, encodings, line counts and previews with fixed expectations. Within a test the
 * cases mostly reuse one file name, so a case has to write its bytes before it calls the helper.
 * The format settings live outside the fixture and change the size texts, which is why they are
 * set before the tests run and put back after a switch. Loaded text is expected as UTF-8 with CR
 * LF breaks, whatever the encoding of the file.
 */
#include "core/UFileUtil.h"

#include "core/UBlockTextReader.h"
#include "core/UCharsetUtil.h"
#include "core/ULocale.h"
#include "core/UTxtFileLineCounter.h"

#include "CoreTestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// GoogleTest builds a new fixture object for each test, so no test depends on files left by an
// earlier one.
class FileUtilTest : public ::testing::Test {
protected:
    void SetUp() override { SetFormatSettings(TFormatSettings::EnUS()); }
    TTempHome Home;
};

TEST_F(FileUtilTest, NamesLoseOnlyTheFinalExtension)
{
    struct TCase {
        const char* Path;
        const char* NoExt;
    };
    // Only a dot in the last path part starts an extension: "/dir.v2/noext" keeps its whole name.
    // In "/x/.hidden" that dot is the first character, so nothing remains of the name.
    const std::vector<TCase> cases = {
        {"/data/data.xls.backup.xls", "data.xls.backup"},
        {"data.xlsx", "data"},
        {"noext", "noext"},
        {"/dir.v2/noext", "noext"},
        {"archive.tar.gz", "archive.tar"},
        {"/x/.hidden", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(ExtractFileNameNoExt(c.Path), c.NoExt);
    }
    // Unlike ExtractFileNameNoExt this keeps the folder, and the dot in "/a.b/" is not taken for
    // an extension.
    EXPECT_EQ(RemoveFileExt("/a.b/c.xls.bak"), "/a.b/c.xls");
    EXPECT_EQ(RemoveFileExt("/a.b/c"), "/a.b/c");
    // The folder comes back with its final slash, and the extension with its dot and its original
    // case.
    EXPECT_EQ(ExtractFilePath("/a/b.xls"), "/a/");
    EXPECT_EQ(ExtractFileExt("/a/b.XLS"), ".XLS");
}

TEST_F(FileUtilTest, TextFilesSizesAndTimes)
{
    std::string file = Home.Path("t.txt");
    // The writer ends the text with CR LF if it has no final break. Called with just a name,
    // TryWriteTextFile replaces the old content by a single break.
    WriteTextFile("a\r\nb", file);
    EXPECT_EQ(SlurpFile(file), "a\r\nb\r\n");
    EXPECT_EQ(TryWriteTextFile(file), "");
    EXPECT_EQ(SlurpFile(file), "\r\n");
    // The Try form reports a failure as a returned text that names the path; an empty return means
    // success.
    std::string err = TryWriteTextFile(Home.Path("missing/dir/t.txt"));
    EXPECT_NE(err.find("missing/dir/t.txt"), std::string::npos) << err;
    // An empty file name is accepted quietly, unlike a path whose folder is missing.
    EXPECT_NO_THROW(WriteTextFile("x", ""));

    struct TLoad {
        const char* Name;
        std::string Bytes, Text;
    };
    // Texts with zero bytes need an explicit length, or the string would end at the first zero.
    // The literal is split after \xFE because the following "a" would otherwise be read as another
    // hex digit of the escape.
    const std::vector<TLoad> loads = {
        {"LF lines gain CR LF and a final break", "a\nb", "a\r\nb\r\n"},
        {"UTF-8 BOM", "\xEF\xBB\xBFx\xC3\xA4", "x\xC3\xA4\r\n"},
        {"UTF-16 LE", std::string("\xFF\xFE" "a\0\n\0b\0", 8), "a\r\nb\r\n"},
        {"UTF-16 BE", std::string("\xFE\xFF\0a\0\r\0\n", 8), "a\r\n"},
        {"CP1252 fallback", "\x80 \xE9", "\xE2\x82\xAC \xC3\xA9\r\n"},
        {"empty", "", ""},
    };
    for (const auto& l : loads) {
        SCOPED_TRACE(l.Name);
        WriteBytes(file, l.Bytes);
        EXPECT_EQ(LoadTextFile(file), l.Text);
    }
    // A missing file throws, so it can be told from an empty one, which loads as "".
    EXPECT_THROW(LoadTextFile(Home.Path("nope.txt")), std::runtime_error);

    struct TSize {
        size_t Bytes;
        const char* Text;
    };
    // The unit changes exactly at 1024 and at 1024 * 1024: 1023 stays in bytes, while 1536 / 1024
    // gives 1.500 KB. The leading spaces of the MB text belong to the result.
    for (const TSize& s : {TSize{0, "0 Bytes"}, TSize{1023, "1023 Bytes"}, TSize{1024, "1.000 KB"},
                           TSize{1536, "1.500 KB"}, TSize{1048576, "   1.000 MB"}}) {
        SCOPED_TRACE(s.Bytes);
        WriteBytes(file, std::string(s.Bytes, 'x'));
        EXPECT_EQ(FormatFileSize(file), s.Text);
        EXPECT_EQ(GetFileSize32(file), static_cast<int32_t>(s.Bytes));
    }
    // The decimal separator follows the settings in force at the time of the call, so the same
    // 1536 bytes now read with a comma.
    SetFormatSettings(TFormatSettings::DeDE());
    WriteBytes(file, std::string(1536, 'x'));
    EXPECT_EQ(FormatFileSize(file), "1,500 KB");
    SetFormatSettings(TFormatSettings::EnUS());
    EXPECT_THROW(GetFileSize32(Home.Path("nope")), std::runtime_error);

    // Modified time: a date-time value near now; a missing file gives 1 January 1601.
    double now = 25569.0 + static_cast<double>(time(nullptr)) / 86400.0;
    // 25569 is the day number of 1 January 1970 counted from 30 December 1899, and the seconds
    // since then are divided by 86400 to get days. The tolerance of one day also covers any offset
    // between local time and UTC.
    EXPECT_LT(std::fabs(GetFileModifiedTime(file) - now), 1.0);
    EXPECT_LT(std::fabs(GetFileModifiedTime(Home.Path("nope")) - (-109205.0)), 1.0);

    // The missing parents "a" and "a/b" are created along the way.
    CreateDirectoryChain(Home.Path("a/b/c"));
    EXPECT_TRUE(DirectoryExists(Home.Path("a/b/c")));
}

TEST_F(FileUtilTest, EncodingDetectionAndLineCounts)
{
    std::string file = Home.Path("enc.txt");
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Encoding;
        int64_t Lines;
    };
    // A last line without a break still counts, but zero bytes after the last break do not start a
    // new line. Without a BOM, zeros in the second byte of each pair mean little endian ("a\0")
    // and zeros in the first byte big endian ("\0a").
    const std::vector<TCase> cases = {
        {"empty", "", "UTF-8", 0},
        {"two chars no break", "ab", "UTF-8", 1},
        {"two lines with LF", "a\nb\n", "UTF-8", 2},
        {"last line without break", "a\nb", "UTF-8", 2},
        {"zero after final LF", std::string("a\n\0", 3), "UTF-8", 1},
        {"only a zero byte", std::string("\0", 1), "UTF-8", 0},
        {"UTF-8 BOM", "\xEF\xBB\xBF" "a\n", "UTF-8", 1},
        {"UTF-16 LE BOM", std::string("\xFF\xFE" "a\0\n\0b\0", 8), "Unicode", 2},
        {"UTF-16 BE BOM", std::string("\xFE\xFF\0a\0\n", 6), "Unicode Big Endian", 1},
        {"UTF-16 LE without BOM", std::string("a\0b\0\n\0", 6), "Unicode", 1},
        {"UTF-16 BE without BOM", std::string("\0a\0b", 4), "Unicode Big Endian", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(file, c.Bytes);
        EXPECT_EQ(DetectFileEncoding(file), c.Encoding);
        EXPECT_EQ(GetFileLineCount(file), c.Lines);
    }
    // Here a missing file is no error: it has no lines and no BOM, whereas GetFileSize32 and
    // LoadTextFile throw.
    EXPECT_EQ(GetFileLineCount(Home.Path("nope")), 0);
    EXPECT_EQ(ReadFileBOM(Home.Path("nope")), "");
    std::istringstream stream("abc");
    stream.seekg(1);
    // Positions count from 1, so 3 is the last byte of "abc". A position past the end gives 0, and
    // the stream's own read position is still 1 afterwards, even after that failed read.
    EXPECT_EQ(ReadByteAt(stream, 3), 'c');
    EXPECT_EQ(ReadByteAt(stream, 9), 0);
    EXPECT_EQ(stream.tellg(), 1);
}

// A line crossing a block boundary comes back once, whole, also when a multi-byte
// character or a UTF-16 line break straddles the boundary.
TEST_F(FileUtilTest, BlockReaderLinesCrossBlocks)
{
    const size_t block = TBlockTextReader::BlockSize;
    struct TCase {
        const char* Name;
        bool Utf16;
    };
    // The long line is measured in characters, so the block size is halved for UTF-16, where an
    // "x" takes two bytes; its length in bytes stays close to one block in both encodings.
    for (const TCase& c : {TCase{"UTF-8", false}, TCase{"UTF-16 LE", true}}) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> expected;
        std::string text;
        // Lines of varying length so that breaks land on both sides of the block edge.
        std::string bigLine(block / (c.Utf16 ? 2 : 1) - 3, 'x');
        bigLine += "\xC3\xA4\xC3\xA4z"; // two 2-byte characters across the edge
        // The empty entry checks that two breaks in a row give an empty line, and the last entry
        // is written without a break.
        expected = {"first", bigLine, "", "last line"};
        for (size_t i = 0; i < expected.size(); ++i)
            text += expected[i] + (i + 1 < expected.size() ? "\r\n" : "");
        std::string bytes;
        if (c.Utf16) {
            bytes = "\xFF\xFE";
            // Only ASCII and U+00E4 occur: encode by hand.
            for (size_t i = 0; i < text.size(); ++i) {
                unsigned char ch = static_cast<unsigned char>(text[i]);
                // 0xC3 occurs in this text only as the first byte of U+00E4. The pair C3 A4
                // becomes the little-endian unit E4 00, and the extra step of i skips the A4.
                if (ch == 0xC3) {
                    bytes += '\xE4';
                    bytes += '\0';
                    ++i;
                } else {
                    bytes += static_cast<char>(ch);
                    bytes += '\0';
                }
            }
        } else {
            bytes = text;
        }
        std::string file = Home.Path("block.txt");
        WriteBytes(file, bytes);
        TBlockTextReader reader;
        reader.Open(file);
        // Without a BOM the reader calls the encoding "Ansi", although the text is UTF-8 and its
        // lines are expected back unchanged.
        EXPECT_EQ(reader.EncodingName, c.Utf16 ? "Unicode" : "Ansi");
        std::vector<std::string> got;
        while (reader.HasMoreLines()) {
            reader.ReadLine();
            // CurrentLine belongs to the reader and changes with the next ReadLine, so the text is
            // copied here.
            got.push_back(reader.CurrentLine);
        }
        // This has to stop the test on a mismatch, since the loop below indexes got by the
        // positions of expected.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(got[i] == expected[i]) << "line " << i << " length " << got[i].size();
    }
    TBlockTextReader missing;
    EXPECT_THROW(missing.Open(Home.Path("nope")), std::runtime_error);
}

TEST_F(FileUtilTest, Previews)
{
    std::string file = Home.Path("p.txt");
    // A one-line file of 200 kB: its first 100,000 characters and the three-dot tail.
    WriteBytes(file, std::string(200000, 'a'));
    EXPECT_EQ(GetFilePreviewText(file, GetFileLineCount(file)), std::string(100000, 'a') + "\r\n\r\n...\r\n\r\n\r\n");

    // 150 lines: the first 80, the gap, the last 20.
    std::string text, head, tail;
    for (int i = 1; i <= 150; ++i) {
        std::string line = "line " + std::to_string(i) + "  ";
        text += line + "\n";
        std::string trimmed = "line " + std::to_string(i);
        if (i <= 80)
            head += trimmed + "\r\n";
        if (i > 130)
            tail += line + "\r\n";
    }
    WriteBytes(file, text);
    EXPECT_EQ(GetFileLineCount(file), 150);
    EXPECT_EQ(GetFilePreviewText(file, 150), head + "\r\n\r\n...\r\n\r\n\r\n" + tail);

    WriteBytes(file, "a  \nb\n");
    // A file short enough to be shown whole has no gap, but is still trimmed and given CR LF
    // breaks.
    EXPECT_EQ(GetFilePreviewText(file, 2), "a\r\nb\r\n");
    // The last two lines come back with a final break added; a count of 0 returns the text as it
    // is, with no break added.
    EXPECT_EQ(LastLines("a\r\nb\r\nc", 2), "b\r\nc\r\n");
    EXPECT_EQ(LastLines("a\r\nb", 0), "a\r\nb");
    EXPECT_EQ(ReadFileTail(Home.Path("nope"), 10), "");
    WriteBytes(file, std::string("abc\0def", 7));
    // The last 6 of the 7 bytes are "bc", a zero and "def"; the result ends before the zero.
    EXPECT_EQ(ReadFileTail(file, 6), "bc");
}

} // namespace
