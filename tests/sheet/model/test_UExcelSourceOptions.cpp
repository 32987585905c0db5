// The workbook source part: its session keys, its reader configuration and
// the column names and samples it reads through that reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/ULocale.h"
#include "core/UMyIniFile.h"
#include "sheet/model/Grivet5.h"
#include "sheet/model/UAdaptiveExcelReader.h"
#include "sheet/model/UExcelSourceOptions.h"
#include "support/XlsxBookReader.h"

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(SL2_TEST_DATA_DIR) + "/source/";

class ExcelSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::EnUS());
        Dir = fs::temp_directory_path() / ("sl2_xlsrc_" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
        setenv("HOME", Dir.c_str(), 1);
        RegisterXlsxBookReader();
        RegisterExcelSourceClasses();
    }
    void TearDown() override { fs::remove_all(Dir); }
    fs::path Dir;
};

} // namespace

TEST_F(ExcelSource, SheetAndHeaderKeysRoundTrip)
{
    // A name in single quotes is stored in one more pair; loading removes the
    // pair the INI layer leaves, as sessions of quoted names were always read.
    struct TCase { const char* Sheet; const char* Stored; const char* Loaded; bool Header; const char* Caption; };
    const TCase cases[] = {
        {"Data$", "Data$", "Data$", true, "Data"},
        {"'Quoted'", "''Quoted''", "Quoted", false, "Quoted"},
        {"All", "All", "All", true, ""}, // ALL mode leaves the caption alone
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sheet);
        const std::string file = (Dir / "s.xlf").string();
        fs::remove(file);
        TExcelSourceOptions a;
        a.FileName = kData + "four_sheets.xlsx";
        a.SetSheet(c.Sheet);
        a.Header = c.Header;
        a.SaveToFile(file, "Source");
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find(std::string("Sheet=") + c.Stored);
        ASSERT_NE(at, std::string::npos) << text;
        const char after = text[at + 6 + std::string(c.Stored).size()];
        EXPECT_TRUE(after == '\r' || after == '\n') << text;
        EXPECT_NE(text.find(std::string("Header=") + (c.Header ? "-1" : "0")), std::string::npos) << text;

        TExcelSourceOptions b;
        b.LoadFromFile(file, "Source");
        EXPECT_EQ(b.Sheet, c.Loaded);
        EXPECT_EQ(b.Header, c.Header);
        EXPECT_EQ(a.Equals(b), std::string(c.Sheet) == c.Loaded);
        if (*c.Caption)
            EXPECT_EQ(b.Caption, c.Caption);
    }
    TExcelSourceOptions a, b;
    a.Sheet = "x";
    b.Sheet = "X";
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(TRttiUtil::IsRegistered("UExcelSourceOptions.TExcelSourceOptions"));
}

// Header, MapColumns and Columns values that cannot be read fail the load
// (file, section, key, value, what is allowed); readable ones load.
TEST_F(ExcelSource, UnreadableValuesFailTheLoad)
{
    const std::string file = (Dir / "v.xlf").string();
    const std::string flag = "an integer, 0 for no and any other integer (1 or -1) for yes";
    const std::string columns = "source column numbers counted from 1, joined by \"|\"";
    struct TCase { const char* Key; const char* Value; std::string Allowed; };
    const TCase bad[] = {
        {"Header", "true", flag},    {"Header", "yes", flag},      {"MapColumns", "on", flag},
        {"Columns", "0", columns},   {"Columns", "a|b", columns},  {"Columns", "1|-2", columns},
        {"Columns", "1.5", columns}, {"Columns", "1||2", columns}, {"Columns", "$1F", columns},
        // Beyond the 32-bit range, though its bits spell -1.
        {"Header", "0xFFFFFFFF", flag}, {"MapColumns", "$100000000", flag},
    };
    for (const TCase& c : bad) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Value);
        std::ofstream(file, std::ios::trunc) << "[Load]\r\n" << c.Key << "=" << c.Value << "\r\n";
        TExcelSourceOptions part;
        try {
            part.LoadFromFile(file, "Load");
            FAIL() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Session file \"" + file + "\", section [Load], key \"" + c.Key +
                                                 "\": the value \"" + c.Value + "\" cannot be used; allowed: " +
                                                 c.Allowed + ".");
        }
    }
    std::ofstream(file, std::ios::trunc) << "[Load]\r\nHeader=1\r\nMapColumns=-1\r\nColumns=3|1\r\n";
    TExcelSourceOptions part;
    part.LoadFromFile(file, "Load");
    EXPECT_TRUE(part.Header);
    EXPECT_TRUE(part.MapColumns);
    EXPECT_EQ(part.SelectedIndexes, (std::vector<std::string>{"2", "0"}));
}

TEST_F(ExcelSource, ConfiguresItsReaderAndReadsSamples)
{
    TExcelSourceOptions s;
    s.SetFileName(kData + "four_sheets.xlsx");
    s.SetSheet("C");
    s.Header = true;
    EXPECT_EQ(s.GetSourcePath(), kData + "four_sheets.xlsx sheet: C");
    s.AfterLoad();
    EXPECT_EQ(s.OriginNames, (std::vector<std::string>{"ID", "Name", "Amount"}));
    ASSERT_EQ(s.SampleRows.size(), 2u);
    EXPECT_EQ(s.SampleRows[1][1], "c3");

    // A folder session falls back to the first sheet when the workbook lacks
    // the configured one; a missing file fails with the file reader's text.
    s.SetType = "SetTypeNToN";
    s.SetSheet("Missing");
    s.ConfigDataReader();
    EXPECT_EQ(s.GetExcelReader()->GetSheetName(), "A");
    EXPECT_EQ(s.Caption, "A");
    s.SetFileName((Dir / "gone.xlsx").string());
    EXPECT_THROW(s.ConfigDataReader(), std::runtime_error);
}
