/*
 * Checks destinations that write files: where their settings are read from, how the field map is
 * stored as text, what is handed to the writer, and how a folder set derives one file for each
 * item. A small text export stands in for the kind-specific half, and each destination owns one.
 * Tests configure a destination, save, load or prepare it, and then look at the destination and
 * its export. The fixture gives each test a fresh folder and points the home and configuration
 * variables there before anything reads them.
 */
#include "engine/UFileDestOptions.h"
#include "engine/UFileDateFormatMatcher.h"
#include "engine/UFolderContainOptions.h"

#include "core/ULocale.h"
#include "core/UMyIniFile.h"
#include "core/USystemUtil.h"
#include "engine/UTxtWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The kind-specific half a build would supply: a text writer with an extension.
class TTestTxtExport : public TFileExportOptions {
public:
    // Quote is the one setting this export stores, in the same section as the destination's own
    // keys.
    void SaveToFile(const std::string& f, const std::string& s) override { TMyIniFile(f).WriteString(s, "Quote", Quote); }
    void LoadFromFile(const std::string& f, const std::string& s) override { Quote = TMyIniFile(f).ReadString(s, "Quote", ""); }
    bool Equals(const TDataConvertModel& o) const override {
        // The pointer form of the cast gives null for another kind of model, which then compares
        // as unequal.
        auto* t = dynamic_cast<const TTestTxtExport*>(&o);
        return t && t->Quote == Quote;
    }
    // The reference form of the cast throws std::bad_cast when the other export is of a different
    // kind, so settings are copied only between exports of the same kind.
    void CopySettings(const TFileExportOptions& other) override { Quote = dynamic_cast<const TTestTxtExport&>(other).Quote; }
    void CreateWriter() override { Writer = std::make_unique<TTxtWriter>(); }
    // Counts its calls, so a test can tell that the writer was configured once and not twice.
    void ConfigWriter() override { ++Configured; }
    void SetSourceCaption(const std::string& caption) override { Caption = caption; }
    std::string GetExportDescription() const override { return "Text"; }
    std::string GetExtension() const override { return "txt"; }
    std::string Quote, Caption;
    int Configured = 0;
};

class FileDestOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings(TFormatSettings::EnUS());
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/sl2-filedest-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        // The default export folder is built from the documents folder. With these variables set
        // to the test folder and XDG_DOCUMENTS_DIR removed, the result does not depend on the
        // account that runs the tests.
        setenv("HOME", Dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        Session = (Dir / "s.xlf").string();
    }
    void TearDown() override { fs::remove_all(Dir); }
    static TFileDestOptions MakeDest() { return TFileDestOptions("Txt", std::make_unique<TTestTxtExport>()); }

    fs::path Dir;
    std::string Session;
};

TEST_F(FileDestOptionsTest, KeysWithLegacyFallbacks) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        const char* file;
        const char* encoding;
    };
    // Older sessions use DataFile and the 0 or 1 of UseUnicode in place of DestFile and Encoding.
    // With no key at all the encoding is still "ANSI" and the file name is empty.
    const Case cases[] = {
        {"current keys", {{"DestFile", "/out/a.txt"}, {"Encoding", "UTF-8"}}, "/out/a.txt", "UTF-8"},
        {"legacy unicode", {{"DataFile", "/out/b.txt"}, {"UseUnicode", "1"}}, "/out/b.txt", "Unicode"},
        {"legacy ansi", {{"DataFile", "/out/c.txt"}, {"UseUnicode", "0"}}, "/out/c.txt", "ANSI"},
        {"nothing", {}, "", "ANSI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the keys of the previous case would still be in the file, and a leftover
        // DestFile could hide the DataFile under test.
        fs::remove(Session);
        TMyIniFile ini(Session);
        for (const auto& [k, v] : c.keys) ini.WriteString("Convert", k, v);
        TDestFileOptions file;
        file.LoadFromFile(Session, "Convert");
        EXPECT_EQ(file.DestFile, c.file);
        EXPECT_EQ(file.Encoding, c.encoding);
    }
    TMyIniFile ini(Session);
    ini.WriteString("Convert", "DataFolder", "/legacy/folder");
    TDestFolderOptions folder;
    // The default is there as soon as the part is constructed, before any load.
    EXPECT_EQ(folder.DestFolder, GetDocumentsFolder() + "/export_tables");
    // rfind with position 0 can match only at the start, so this tests that the path begins with
    // the test folder.
    EXPECT_EQ(folder.DestFolder.rfind(Dir.string(), 0), 0u);
    folder.LoadFromFile(Session, "Convert");
    EXPECT_EQ(folder.DestFolder, "/legacy/folder");
}

TEST_F(FileDestOptionsTest, FieldMapRoundTripAndBadEntries) {
    auto dest = MakeDest();
    dest.DestFilePart.DestFile = "/out/x_#yyyy#.txt";
    dest.DestFilePart.Encoding = "UTF-8";
    dest.AddItem({"Id", "", "", false});
    dest.AddItem({"Born", "yyyy-mm-dd", "", false});
    dest.AddItem({"Note", "", "N/A", false});
    dest.SaveToFile(Session, "Convert");
    // Each entry has four parts joined by "*": the name, a part left empty here, the date format
    // and the value. Born therefore has two stars before its format and one after it.
    EXPECT_EQ(TMyIniFile(Session).ReadString("Convert", "Fields", ""), "Id***|Born**yyyy-mm-dd*|Note***N/A");

    auto back = MakeDest();
    back.LoadFromFile(Session, "Convert");
    back.LoadFromFile(Session, "Convert"); // loading again does not double the map
    EXPECT_TRUE(back.Equals(dest));
    EXPECT_EQ(back.FieldCount(), 3);
    EXPECT_EQ(back.GetDateFormat(1), "yyyy-mm-dd");
    EXPECT_EQ(back.GetValue(2), "N/A");
    // Loading also passes the file name on to the export, with the #yyyy# placeholder still
    // unexpanded.
    EXPECT_EQ(back.Export->FileName, "/out/x_#yyyy#.txt");
    EXPECT_EQ(back.GetItemName(), "x_#yyyy#.txt");

    // The first entry is well formed and the second has two parts instead of four. A loader that
    // filled the map as it went would already have replaced the old items when it met the error.
    TMyIniFile(Session).WriteString("Convert", "Fields", "Id***|Broken*x");
    try {
        back.LoadFromFile(Session, "Convert");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TFileDestOptions.LoadFromFile, Parse Fields Error.");
    }
    EXPECT_EQ(back.FieldCount(), 3); // the map read before stays whole

    // "|" separates entries in the stored text, so this name would read back as two. Saving
    // refuses it instead of writing a list that cannot be restored.
    dest.AddItem({"a|b", "", "", false});
    EXPECT_THROW(dest.SaveToFile(Session, "Convert"), std::runtime_error);
}

TEST_F(FileDestOptionsTest, PrepareDataWriterHandsTheKindsWriterOn) {
    auto dest = MakeDest();
    dest.DestFilePart.DestFile = (Dir / "out.txt").string();
    dest.DestFilePart.Encoding = "UTF-8";
    dest.ExportFlag = true;
    dest.AddItem({"Id", "", "", true});
    dest.AddItem({"Born", "yyyy-mm-dd", "-", false});
    dest.PrepareDataWriter();
    // Points into the destination, which keeps ownership, so it must not be used after FreeParts
    // below.
    auto* writer = dynamic_cast<TFileWriter*>(dest.Writer.get());
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->GetEncoding(), "UTF-8");
    EXPECT_EQ(writer->GetWorkFileName(), (Dir / "out.txt").string());
    const auto& exp = static_cast<TTestTxtExport&>(*dest.Export);
    EXPECT_EQ(exp.Configured, 1);
    EXPECT_TRUE(exp.ExportFlag);
    EXPECT_EQ(exp.FieldNames, (std::vector<std::string>{"Id", "Born"}));
    // Field names, date masks and null values run in parallel, one entry per item, with an empty
    // string where an item has none. NumericFields is different: it lists the names of flagged
    // items only, here just Id.
    EXPECT_EQ(exp.DateMasks, (std::vector<std::string>{"", "yyyy-mm-dd"}));
    EXPECT_EQ(exp.NumericFields, (std::vector<std::string>{"Id"}));
    EXPECT_EQ(exp.NullIfValues, (std::vector<std::string>{"", "-"}));
    EXPECT_EQ(dest.GetDestDescription(), "File: " + (Dir / "out.txt").string() + " Text");
    dest.FreeParts();
    EXPECT_EQ(dest.Writer, nullptr);
}

TEST_F(FileDestOptionsTest, FolderSetPlacesEachItemInItsOwnFile) {
    TFolderContainOptions set("Txt", std::make_unique<TTestTxtExport>());
    set.Folder.DestFolder = "/exports";
    set.Folder.Encoding = "Unicode";
    static_cast<TTestTxtExport&>(*set.Export).Quote = "\"";
    auto dest = MakeDest();
    // The item's name becomes the file name and its second text the caption. The slash turns into
    // an underscore, since it would otherwise name a subfolder: "/exports", "sales/2024" and the
    // extension "txt" give "/exports/sales_2024.txt". Encoding and the export's own settings are
    // copied from the set.
    set.ConfigItem(dest, {"sales/2024", "Sales 2024"});
    EXPECT_EQ(dest.GetFileName(), "/exports/sales_2024.txt");
    EXPECT_EQ(dest.DestFilePart.Encoding, "Unicode");
    EXPECT_EQ(static_cast<TTestTxtExport&>(*dest.Export).Quote, "\"");
    EXPECT_EQ(static_cast<TTestTxtExport&>(*dest.Export).Caption, "Sales 2024");
    EXPECT_EQ(set.GetFolder(), "/exports");

    set.SaveToFile(Session, "Convert");
    TFolderContainOptions back("Txt", std::make_unique<TTestTxtExport>());
    back.LoadFromFile(Session, "Convert");
    EXPECT_TRUE(back.Equals(set));
}

TEST_F(FileDestOptionsTest, MatcherOffersOnlyRealDateMasks) {
    auto dest = MakeDest();
    ASSERT_NE(dest.Matcher, nullptr);
    EXPECT_TRUE(dest.Matcher->IsEnabled());
    EXPECT_TRUE(dest.Matcher->IsDateField("anything"));
    struct Case {
        std::vector<std::vector<std::string>> rows;
        const char* mask;
    };
    // The matcher accepts the field whatever it is called, so the values alone decide. An empty
    // cell does not spoil a column of dates, and a column without rows gives no mask.
    const Case cases[] = {
        {{{"2020-01-31"}, {""}}, "yyyy-mm-dd"},
        {{{"40000"}}, ""},   // a serial number is more likely a number
        {{{"201901"}}, ""},  // so are six digits
        {{{"xyz"}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(dest.Matcher->DetectMask(0, c.rows), c.mask);
    }
}

} // namespace
