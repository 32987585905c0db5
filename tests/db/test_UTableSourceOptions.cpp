// Session keys and texts of a database-table source.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "db/UDB2Registration.h"
#include "db/UTableSourceOptions.h"

namespace {

// Checks how a table source is read from a session section, saved again and put into words. Write
// puts a section into the fixture's temporary directory, the options load it, and the tests
// compare the schema part, the table part and the list of selected names. The first test covers
// old and new key names and a round trip; the second covers the caption and path texts. None of
// them opens a connection.
class TTableSourceOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/sl2srcXXXXXX";
        Dir = mkdtemp(tmpl);
        RegisterDB2DatabaseRoles();
        RegisterDB2ConversionRoles();
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::string Write(const std::string& text) {
        const std::string f = Dir + "/s.xlf";
        std::ofstream(f) << text;
        return f;
    }
    std::string Dir;
};

TEST_F(TTableSourceOptionsTest, LegacyKeysAndSelectedFields) {
    struct TCase { const char* Section; const char* Text; const char* Schema; const char* Table; size_t Selected; };
    // The second case holds both key names with different values, and the Source keys win. The
    // last two show that a selection is read in an unload section, whatever its case and under
    // either key, but ignored in a load section.
    const TCase cases[] = {
        {"Load", "[Load]\nSchema=S\nTable=T\n", "S", "T", 0},
        {"Load", "[Load]\nSourceSchema=A\nSchema=S\nSourceTable=B\nTable=T\n", "A", "B", 0},
        {"Unload", "[Unload]\nSourceSchema=S\nSourceTable=T\nSelectedFields=\"A\",B\n", "S", "T", 2},
        {"UNLOAD", "[UNLOAD]\nSourceTable=T\nUnloadFields=X\n", "", "T", 1},
        {"Load", "[Load]\nSourceTable=T\nSelectedFields=A,B\n", "", "T", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TTableSourceOptions o;
        o.LoadFromFile(Write(c.Text), c.Section);
        EXPECT_EQ(o.SchemaPart.Schema, c.Schema);
        EXPECT_EQ(o.TablePart.Table, c.Table);
        // The schema is held in both parts, and loading has to fill both.
        EXPECT_EQ(o.TablePart.Schema, c.Schema);
        EXPECT_EQ(o.SelectedNames.size(), c.Selected);
    }
    TTableSourceOptions o;
    o.LoadFromFile(Write("[Unload]\nSelectedFields=\"A\",B\n"), "Unload");
    // The quotes around A belong to the list format and not to the name.
    EXPECT_EQ(o.SelectedNames, (std::vector<std::string>{"A", "B"}));

    // Round trip and equality.
    o.SchemaPart.Schema = "S";
    o.SchemaPart.ShowViews = true;
    o.TablePart.Table = "T";
    o.SaveToFile(Dir + "/out.xlf", "Load");
    TTableSourceOptions back;
    back.LoadFromFile(Dir + "/out.xlf", "Load");
    EXPECT_TRUE(back.SchemaPart.Equals(o.SchemaPart));
    EXPECT_TRUE(back.TablePart.Equals(o.TablePart));
    // ShowViews was set on the schema part alone before saving, yet the table part must have it
    // after loading.
    EXPECT_TRUE(back.TablePart.ShowViews);
}

TEST_F(TTableSourceOptionsTest, Texts) {
    TTableSourceOptions o;
    o.SchemaPart.Schema = "S";
    o.SetSourceName("T");
    EXPECT_EQ(o.GetItemName(), "T");
    EXPECT_EQ(o.Caption, "T");
    // Compares the text from the table on; what stands before it describes the database and is not
    // checked here.
    EXPECT_EQ(o.GetSourcePath().substr(o.GetSourcePath().find(", Table:")), ", Table: S.T");
    // A schema of blanks counts as none, so the table stands without a leading dot.
    o.SchemaPart.Schema = " ";
    EXPECT_EQ(o.GetSourcePath().substr(o.GetSourcePath().find(", Table:")), ", Table: T");
}

}  // namespace
