/*
 * Checks how a convert type such as "ExcelSetToTable" is split into source and destination types,
 * and how a session file tells its kind and types. The first tests work on text alone; the
 * SessionKindTest fixture writes small ini files into a directory that it removes afterwards.
 * Reading a session depends on its kind: a file whose sections name no known kind gives no
 * options, even with both types present.
 */
#include "engine/UConvertTypeOptions.h"

#include "support/SessionStandIns.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ConvertTypeOptions, FromConvertTypeSplitsAtTheFirstTo) {
    // "TxtToTopic" shows why the first "To" counts: splitting at the last one would give "TxtTo"
    // and "pic". The shape follows from a "Set" ending on either side, so "Excel", with both types
    // empty, still counts as item to item.
    struct Case {
        const char* convertType;
        const char* source;
        const char* dest;
        bool itemToItem, setToItem, setToSet;
    } cases[] = {
        {"ExcelToTable", "Excel", "Table", true, false, false},
        {"ExcelSetToTable", "ExcelSet", "Table", false, true, false},
        {"ExcelSetToTableSet", "ExcelSet", "TableSet", false, false, true},
        {"TxtToTopic", "Txt", "Topic", true, false, false}, // only the first "To" splits
        {"Excel", "", "", true, false, false},              // no "To": both empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.convertType);
        auto o = TConvertTypeOptions::FromConvertType(c.convertType);
        EXPECT_EQ(o->ConvertType, c.convertType);
        EXPECT_EQ(o->SourceType, c.source);
        EXPECT_EQ(o->DestType, c.dest);
        EXPECT_EQ(o->SourceStoreType, "");
        EXPECT_EQ(o->IsItemToItem(), c.itemToItem);
        EXPECT_EQ(o->IsSetToItem(), c.setToItem);
        EXPECT_EQ(o->IsSetToSet(), c.setToSet);
    }
}

TEST(ConvertTypeOptions, SetHelpers) {
    EXPECT_EQ(TConvertTypeOptions::StripSet("ExcelSet"), "Excel");
    // A type that is no set gives an empty text, not the type itself.
    EXPECT_EQ(TConvertTypeOptions::StripSet("Excel"), "");
    // Both endings go, not just the last one.
    EXPECT_EQ(TConvertTypeOptions::StripSet("ExcelSetSet"), "Excel");
    // "files" is also the answer for a name that matches no other noun, as "tableset" shows below.
    EXPECT_EQ(TConvertTypeOptions::SetNoun("ExcelSet"), "files");
    EXPECT_EQ(TConvertTypeOptions::SetNoun("TableSet"), "tables");
    EXPECT_EQ(TConvertTypeOptions::SetNoun("MongoCollectionSet"), "collections");
    EXPECT_EQ(TConvertTypeOptions::SetNoun("tableset"), "files"); // with case
    EXPECT_FALSE(TConvertTypeOptions::IsSetType("Excelset"));
}

TEST(ConvertTypeOptions, ConvertTypeTextAndCloneFillEmptyTypes) {
    TConvertTypeOptions o;
    o.ConvertType = "ExcelSetToTable";
    o.DestType = "Other";
    // The text shows the fields as they stand; the empty source type is not filled in from the
    // convert type here.
    EXPECT_EQ(o.ConvertTypeText(), "ConvertType: ExcelSetToTable, SourceType: , DestType: Other, SourceStoreType: ");
    auto c = o.Clone();
    EXPECT_EQ(c->SourceType, "ExcelSet");
    EXPECT_EQ(c->DestType, "Other"); // a set type is kept
    // The clone took "ExcelSet" from the convert type while the original's source type is still
    // empty, so they differ until the next line sets it.
    EXPECT_FALSE(c->Equals(o));
    o.SourceType = "ExcelSet";
    EXPECT_TRUE(o.Clone()->Equals(o));
}

class SessionKindTest : public ::testing::Test {
protected:
    void SetUp() override { Dir = MakeSessionTestDir(); }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    // Writes the text under Dir and returns the full path, so that a case can carry its file
    // inline. A repeated name replaces the earlier content, which lets the loops reuse one file
    // name.
    std::string File(const std::string& name, const std::string& text) {
        std::string path = Dir + "/" + name;
        WriteTestFile(path, text);
        return path;
    }
    std::string Dir;
};

TEST_F(SessionKindTest, KindIsTestedInAFixedOrderWhateverTheSectionOrder) {
    // Load wins over an earlier [Convert], and so does Export. Section names match in any case,
    // but the kind comes back in its fixed spelling: "[LOAD]" gives "Load".
    struct Case {
        const char* name;
        const char* text;
        const char* kind;
    } cases[] = {
        {"load", "[Load]\r\nConvertType=ExcelToTable\r\n", "Load"},
        {"convert before load", "[Convert]\r\nA=1\r\n[LOAD]\r\nB=2\r\n", "Load"},
        {"unload", "[x]\r\n[Unload]\r\n", "Unload"},
        {"import", "[import]\r\n", "Import"},
        {"export before convert", "[Convert]\r\n[Export]\r\n", "Export"},
        {"convert", "[Convert]\r\n", "Convert"},
        {"no kind", "[TargetDB]\r\nHostname=h\r\n", ""},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TDataConvertModel::ReadSessionKind(File("k.ini", c.text)), c.kind);
    }
    // A missing file gives the same empty kind as a file without a known section; nothing is
    // thrown.
    EXPECT_EQ(TDataConvertModel::ReadSessionKind(Dir + "/missing.xlf"), "");
}

TEST_F(SessionKindTest, FromSessionFileNeedsBothTypes) {
    auto full = TConvertTypeOptions::FromSessionFile(
        File("a.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceStoreType=S\r\n"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->ConvertTypeText(), "ConvertType: ExcelToTable, SourceType: Excel, DestType: Table, SourceStoreType: S");
    // The missing DestType is not derived from ConvertType, as Clone would do; the result is empty
    // instead.
    EXPECT_FALSE(TConvertTypeOptions::FromSessionFile(File("b.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\n")));
    EXPECT_FALSE(TConvertTypeOptions::FromSessionFile(File("c.xlf", "[Other]\r\nSourceType=Excel\r\nDestType=Table\r\n")));
}

TEST_F(SessionKindTest, UnloadFileTypeFallsBackToFileTypeAndMapsCsv) {
    // DestType is taken first; "SelectFile" stands for no choice and passes on to FileType. The
    // Csv mapping comes last and ignores case, so SelectFile with "csv" ends as "Txt".
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[Unload]\r\nDestType=Xml\r\nFileType=Json\r\n", "Xml"},
        {"[Unload]\r\nDestType=SelectFile\r\nFileType=csv\r\n", "Txt"},
        {"[Unload]\r\nFileType=Json\r\n", "Json"},
        {"[Unload]\r\nDestType=CSV\r\n", "Txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TConvertTypeOptions::ReadUnloadFileType(File("u.ini", c.text)), c.expected);
    }
}

} // namespace
