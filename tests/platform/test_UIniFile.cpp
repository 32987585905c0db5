#include "core/UMyIniFile.h"
#include "platform/UEncoding.h"
#include "platform/UIniFile.h"

#include "../core/CoreTestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

struct TReadCase {
    const char* Name;
    const char* FileText;
    const char* Section;
    const char* Key;
    const char* Expected;
};

// What a reader sees: names ignore case, values are trimmed and lose one matching pair of
// quotes, CR LF and LF both work, a missing key gives the default.
TEST(IniFile, ReadsWithPrivateProfileRules)
{
    TTempHome home;
    const std::vector<TReadCase> cases = {
        {"plain", "[S]\nk=v\n", "S", "k", "v"},
        {"section and key ignore case", "[Source]\nSheet=a\n", "SOURCE", "sheet", "a"},
        {"blanks trimmed", "[ S ]\n  k  =   v w  \n", "S", "k", "v w"},
        {"single quotes stripped", "[S]\nSheet='Sheet 1'\n", "S", "Sheet", "Sheet 1"},
        {"double quotes stripped", "[S]\nk=\"x\"\n", "S", "k", "x"},
        {"only one pair stripped", "[S]\nk=''x''\n", "S", "k", "'x'"},
        {"unmatched quotes kept", "[S]\nk='x\"\n", "S", "k", "'x\""},
        {"lone quote kept", "[S]\nk='\n", "S", "k", "'"},
        {"CRLF lines", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "w"},
        {"first of duplicate keys", "[S]\nk=1\nk=2\n", "S", "k", "1"},
        {"value with equals sign", "[S]\nk=a=b\n", "S", "k", "a=b"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[S]\nk=\xC3\xA4\n", "S", "k", "\xC3\xA4"},
        {"CP1252 fallback", "[S]\nk=\xE4\x80\n", "S", "k", "\xC3\xA4\xE2\x82\xAC"},
        {"key in other section not seen", "[A]\nk=1\n[B]\nj=2\n", "B", "k", "<default>"},
        {"comment is not a key", "[S]\n;k=1\n", "S", ";k", "<default>"},
        {"missing section", "[S]\nk=1\n", "T", "k", "<default>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string file = home.Path(std::string("r.ini"));
        WriteBytes(file, c.FileText);
        TMyIniFile ini(file);
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<default>"), c.Expected);
    }
    TMyIniFile missing(home.Path("does-not-exist.ini"));
    EXPECT_EQ(missing.ReadString("S", "k", "d"), "d");
    EXPECT_FALSE(missing.SectionExists("S"));
}

// A file saved as UTF-16 (a Windows editor's "Unicode"), either byte order,
// with its mark or without, reads as its text and is written back in its own
// encoding; one cut inside a character is refused naming its encoding.
TEST(IniFile, Utf16FilesReadAndWriteInTheirOwnEncoding)
{
    TTempHome home;
    auto utf16 = [](const std::string& utf8, bool big, bool mark) {
        std::string out = mark ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char16_t u : Utf8ToUtf16(utf8)) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out += big ? hi : lo;
            out += big ? lo : hi;
        }
        return out;
    };
    const std::string text = "[Load]\r\nSourceFile=b\xC3\xA4r.xlsx\r\nLoadRows=5\r\n";
    const std::string written = "[Load]\r\nSourceFile=b\xC3\xA4r.xlsx\r\nLoadRows=7\r\n";
    for (const bool big : {false, true})
        for (const bool mark : {true, false}) {
            SCOPED_TRACE(std::string(big ? "big" : "little") + (mark ? " with its mark" : " without a mark"));
            const std::string file = home.Path("u.ini");
            WriteBytes(file, utf16(text, big, mark));
            TMyIniFile ini(file);
            EXPECT_EQ(ini.ReadString("Load", "SourceFile", ""), "b\xC3\xA4r.xlsx");
            ini.WriteInteger("Load", "LoadRows", 7);
            EXPECT_EQ(SlurpFile(file), utf16(written, big, mark));
            EXPECT_EQ(ReadIniText(file), written);
        }
    const std::string file = home.Path("cut.ini");
    WriteBytes(file, utf16(text, true, true) + "x");
    TMyIniFile ini(file);
    try {
        ini.ReadString("Load", "SourceFile", "");
        ADD_FAILURE() << "a cut UTF-16 file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("is saved as UTF-16 (big-endian) but ends in the middle of a character"),
                  std::string::npos)
            << e.what();
    }
}

TEST(IniFile, IntegersAndBooleans)
{
    TTempHome home;
    std::string file = home.Path("n.ini");
    WriteBytes(file, "[N]\ndec=42\nneg=-7\nhex=0x1F\ndollar=$ff\nbad=12a\nbig=4294967296\nyes=1\nno=0\n");
    TMyIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("N", "dec", 0), 42);
    EXPECT_EQ(ini.ReadInteger("N", "neg", 0), -7);
    EXPECT_EQ(ini.ReadInteger("N", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("N", "dollar", 0), 255);
    EXPECT_EQ(ini.ReadInteger("N", "bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("N", "big", -1), -1);
    EXPECT_EQ(ini.ReadInteger("N", "missing", 9), 9);
    EXPECT_TRUE(ini.ReadBool("N", "yes", false));
    EXPECT_FALSE(ini.ReadBool("N", "no", true));
    EXPECT_TRUE(ini.ReadBool("N", "missing", true));
    ini.WriteBool("N", "flag", true);
    ini.WriteInteger("N", "count", -12);
    EXPECT_EQ(ini.ReadString("N", "flag", ""), "1");
    EXPECT_EQ(ini.ReadInteger("N", "count", 0), -12);
}

// Writing keeps everything we do not own where it was: an existing key is replaced in
// place, a new key lands at the end of its section (before the blank line), a new section
// at the end; comments and foreign sections stay.
TEST(IniFile, WritesKeepLayoutAndForeignContent)
{
    TTempHome home;
    std::string file = home.Path("layout.ini");
    WriteBytes(file,
               "; written by hand\r\n"
               "[Source]\r\n"
               "File=a.xls\r\n"
               "; the sheet to read\r\n"
               "Sheet='One'\r\n"
               "\r\n"
               "[Foreign]\r\n"
               "x = 1\r\n"
               "odd line without equals\r\n");
    TMyIniFile ini(file);
    ini.WriteString("source", "FILE", "b.xls");
    ini.WriteString("Source", "Header", "1");
    ini.WriteString("Dest", "Table", "T1");
    EXPECT_EQ(SlurpFile(file),
              "; written by hand\r\n"
              "[Source]\r\n"
              "FILE=b.xls\r\n"
              "; the sheet to read\r\n"
              "Sheet='One'\r\n"
              "Header=1\r\n"
              "\r\n"
              "[Foreign]\r\n"
              "x = 1\r\n"
              "odd line without equals\r\n"
              "[Dest]\r\n"
              "Table=T1\r\n");

    EXPECT_EQ(ini.ReadSection("SOURCE"), (std::vector<std::string>{"FILE", "Sheet", "Header"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Source", "Foreign", "Dest"}));
    EXPECT_EQ(ini.ReadSectionValues("Source"), (std::vector<std::string>{"FILE=b.xls", "Sheet=One", "Header=1"}));
    EXPECT_TRUE(ini.ValueExists("foreign", "X"));

    ini.DeleteKey("Source", "sheet");
    ini.EraseSection("foreign");
    EXPECT_FALSE(ini.SectionExists("Foreign"));
    EXPECT_FALSE(ini.ValueExists("Source", "Sheet"));
    EXPECT_EQ(SlurpFile(file),
              "; written by hand\r\n[Source]\r\nFILE=b.xls\r\n; the sheet to read\r\nHeader=1\r\n\r\n[Dest]\r\nTable=T1\r\n");
}

// A line break in a value would split it into a foreign line; it is refused and the file
// keeps its old content.
TEST(IniFile, RefusesWhatTheFormatCannotHold)
{
    TTempHome home;
    std::string file = home.Path("refuse.ini");
    WriteBytes(file, "[S]\nk=old\n");
    TMyIniFile ini(file);
    struct TBad {
        const char* Name;
        std::string Section, Key, Value;
    };
    const std::vector<TBad> bad = {
        {"LF in value", "S", "k", "a\nb"},
        {"CR in value", "S", "k", "a\rb"},
        {"equals in key", "S", "a=b", "v"},
        {"empty key", "S", "", "v"},
        {"bracket in section", "S]x", "k", "v"},
        {"LF in section", "S\nT", "k", "v"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.Name);
        EXPECT_THROW(ini.WriteString(b.Section, b.Key, b.Value), std::runtime_error);
        EXPECT_EQ(SlurpFile(file), "[S]\nk=old\n");
    }
    TMyIniFile noFolder(home.Path("no/such/folder/x.ini"));
    try {
        noFolder.WriteString("S", "k", "v");
        FAIL() << "writing into a missing folder must raise";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no/such/folder/x.ini"), std::string::npos) << e.what();
    }
}

// Two objects on one file see each other's writes, as the private-profile functions did.
TEST(IniFile, ObjectsOnOneFileAgree)
{
    TTempHome home;
    std::string file = home.Path("shared.ini");
    TMyIniFile a(file), b(file);
    a.WriteString("S", "k", "1");
    EXPECT_EQ(b.ReadString("S", "k", ""), "1");
    b.WriteString("S", "j", "2");
    a.WriteString("S", "k", "3");
    EXPECT_EQ(b.ReadSectionValues("S"), (std::vector<std::string>{"k=3", "j=2"}));
}

// Every value we write reads back unchanged, also one that begins and ends with
// a quote (written inside one more pair, since reading strips one).
TEST(IniFile, QuotedValuesReadBackUnchanged)
{
    TTempHome home;
    const std::string file = home.Path("quotes.ini");
    const char* const values[] = {"\"abc\"", "'Sheet 1'", "''", "\"\"", "\"a\" b \"c\"", "'x\"", "\"", "'",
                                  "\"\"quoted twice\"\"", "plain"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        TMyIniFile(file).WriteString("S", "K", value);
        EXPECT_EQ(TMyIniFile(file).ReadString("S", "K", "<missing>"), value);
    }
    TMyIniFile(file).WriteString("S", "K", "'Sheet 1'");
    EXPECT_NE(SlurpFile(file).find("K=''Sheet 1''"), std::string::npos) << SlurpFile(file);
}

// Writing a file never changes the process's umask; a new file gets the mode
// the umask gives, a replaced file keeps its own.
TEST(IniFile, WritingLeavesTheUmaskAlone)
{
    TTempHome home;
    const mode_t saved = ::umask(027);
    const std::string file = home.Path("mode.ini");
    TMyIniFile(file).WriteString("S", "K", "v");
    const mode_t after = ::umask(saved);
    EXPECT_EQ(after, 027);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    TMyIniFile(file).WriteString("S", "K", "w");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(::umask(saved), saved);
}

// The file we write reads back key-for-key in an independent INI reader, long values
// included.
TEST(IniFile, RoundTripThroughConfigparser)
{
    TTempHome home;
    std::string file = home.Path("round.ini");
    WriteBytes(file, "; kept comment\n[Foreign]\nalpha=1\n");
    std::string big(300000, 'x');
    big[0] = 'A';
    big[big.size() - 1] = 'Z';
    {
        TMyIniFile ini(file);
        ini.WriteString("Session", "Kind", "ExcelToDB2");
        ini.WriteString("Session", "Sheet", "'Sheet 1'");
        ini.WriteString("Session", "Long", big);
        ini.WriteString("Fields", "Name", "CUSTOMER_NAME");
        ini.WriteString("Session", "Unicode", "Gr\xC3\xBC\xC3\x9F" "e");
        ini.WriteString("Fields", "Empty", "");
    }
    TMyIniFile reread(file);
    EXPECT_EQ(reread.ReadString("Session", "Long", ""), big);
    EXPECT_EQ(reread.ReadString("Session", "Sheet", ""), "'Sheet 1'");

    int rc = 0;
    std::string out = RunShell("/usr/bin/python3 " SL2_TEST_DATA_DIR "/core/ini_dump.py '" + file + "'", rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "Foreign\talpha\t1:1\n"
                   "Session\tKind\t10:ExcelToDB2\n"
                   "Session\tSheet\t11:''Sheet 1''\n"
                   "Session\tLong\t300000:A" + std::string(39, 'x') + "\n"
                   "Session\tUnicode\t5:Gr\xC3\xBC\xC3\x9F" "e\n"
                   "Fields\tName\t13:CUSTOMER_NAME\n"
                   "Fields\tEmpty\t0:\n");
    EXPECT_EQ(SlurpFile(file).rfind("; kept comment\n", 0), 0u);
}

} // namespace
