#include "engine/UConvertSessionObjectFactory.h"

#include "support/SessionStandIns.h"
#include "engine/U1ItemSourceSetOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UNItemSourceSetOptions.h"
#include "engine/UDestSetOptions.h"
#include "engine/UItemMapOptions.h"
#include "engine/USheetlaneSessionObjectFactory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Named like the real table destination so that the cast error shows the text
// a user would see; internal to this file.
class TTableDestOptions : public TTestTableDestOptions {
    // The cast error prints this name: the "Bad" case expects "Real type: TTableDestOptions", so
    // renaming the class breaks that text.
    SL2_CLASS(TTableDestOptions)
};

// What a builder made: its class name and the texts it was given.
class TBuilt : public TObject {
    SL2_CLASS(TBuilt)
    std::string Name;
    std::vector<std::string> Texts;
};

// Registers under the given name a builder that makes a TBuilt in place of a real UI object. The
// lambda holds its own copy of the name, because it runs later, when the factory builds, and the
// parameter is gone by then.
void RegisterRecordingBuilder(const std::string& name) {
    TConvertSessionObjectFactory::RegisterBuilder(name, [name](const TBuildArgs& args) {
        auto b = std::make_unique<TBuilt>();
        b->Name = name;
        // Copied, so that the record does not depend on the arguments after the build call ends.
        b->Texts = args.Texts;
        return b;
    });
}

// This program's registrations plus a type whose source class is a destination
// part, and a source type shown through the special "show data" package.
class TTestFactory : public TSheetlaneSessionObjectFactory {
    SL2_CLASS(TTestFactory)
    TTestFactory() { Init(); }

protected:
    // The base call comes first and keeps the program's own types; the two rows after it only add
    // to them.
    void RegisterTypeClasses() override {
        TSheetlaneSessionObjectFactory::RegisterTypeClasses();
        // The class is given without its prefixes: the lookup goes by
        // "UTableDestOptionsImpostor.TTableDestOptionsImpostor", the name that SetUp registers.
        RegisterSourceClass("Bad", "SourceOptions", "TableDestOptionsImpostor");
        RegisterSourceClass("Shown", "SourceUIPackage", "ShowDataSourceUIPackage");
    }
};

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = MakeSessionTestDir();
        RegisterSessionStandIns();
        // Binds a source type's class name to a destination class, so that NewSourceOptions("Bad")
        // finds a class and fails only at the cast.
        TRttiUtil::RegisterRttiClassAs<TTableDestOptions>("UTableDestOptionsImpostor.TTableDestOptionsImpostor");
    }
    // gtest calls this after a failed ASSERT too, so the directory does not stay behind.
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::string Dir;
    TTestFactory Factory;
};

// Gives the error text back instead of asserting, so that a table row can compare it whole. A call
// that throws nothing yields "(no exception)", which equals no expected text and so fails its row.
std::string MessageOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST_F(FactoryTest, ErrorTextsMatchExactly) {
    // A single source with a set as destination: each call in the table that gets these options
    // must refuse them.
    auto itemToSet = TConvertTypeOptions::FromConvertType("ExcelToTableSet");
    auto fileDest = TConvertTypeOptions::FromConvertType("ExcelToFile");
    // No store type is set, so the text ends with a blank after the last colon; the comparison is
    // exact and needs it.
    const std::string itemToSetText = "ConvertType: ExcelToTableSet, SourceType: Excel, DestType: TableSet, SourceStoreType: ";
    // Two lookup failures are told apart: "TryGetValue False" where the role has no table, as for
    // NoRole, and "Result Empty" where the table exists but holds no class for the type, as for
    // File/DestOptions. The message keeps the type as it was passed, so Csv shows as Csv although
    // it is looked up as Txt.
    struct Case {
        const char* name;
        std::function<void()> fn;
        std::string expected;
    } cases[] = {
        {"role without table", [&] { Factory.GetSourceTypeClass("Excel", "NoRole"); },
         "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: Excel/NoRole"},
        {"Csv is looked up as Txt", [&] { Factory.NewSourceOptions("Csv"); },
         "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: Csv/SourceOptions"},
        {"destination role without table", [&] { Factory.NewDestSetContainOptions("Table"); },
         "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: Table/DestSetContainOptions"},
        {"destination type without class", [&] { Factory.NewDestOptions("File"); },
         "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: File/DestOptions"},
        {"cast of a destination part to a source part", [&] { Factory.NewSourceOptions("Bad"); },
         "Cast Error: TObject to TSourceOptions, Real type: TTableDestOptions"},
        {"source set of item to set", [&] { Factory.NewSourceSetOptions(*itemToSet); },
         "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: " + itemToSetText},
        {"destination set of item to set", [&] { Factory.NewDestSetOptions(*itemToSet); },
         "TConvertSessionObjectFactory.NewDestSetOptions Error ConvertTypeOptions: " + itemToSetText},
        {"item map of item to set", [&] { Factory.NewItemMapOptions(*itemToSet); },
         "TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: " + itemToSetText},
        {"source area package of item to set", [&] { Factory.NewSourceAreaUIPackage(*itemToSet); },
         "TConvertSessionObjectFactory.NewSourceAreaUIPackage Error ConvertTypeOptions: " + itemToSetText},
        {"destination area package of item to set", [&] { Factory.NewDestAreaUIPackage(*itemToSet); },
         "TConvertSessionObjectFactory.NewDestAreaUIPackage Error ConvertTypeOptions: " + itemToSetText},
        {"source set controller of item to set", [&] { Factory.NewSourceSetController(*itemToSet); },
         "TConvertSessionObjectFactory.NewSourceSetController Error ConvertTypeOptions: " + itemToSetText},
        {"destination set controller of item to set", [&] { Factory.NewDestSetController(*itemToSet); },
         "TConvertSessionObjectFactory.NewDestSetController Error ConvertTypeOptions: " + itemToSetText},
        {"execute package of item to set", [&] { Factory.NewExecuteUIPackage(*itemToSet); },
         "TConvertSessionObjectFactory.NewExecuteUIPackage Error ConvertTypeOptions: " + itemToSetText},
        {"execute controller of item to set", [&] { Factory.NewExcuteController(*itemToSet); },
         "TConvertSessionObjectFactory.NewExcuteController Error ConvertTypeOptions: " + itemToSetText},
        {"item map package of item to set", [&] { Factory.NewItemMapUIPackage(*itemToSet); },
         "TConvertSessionObjectFactory.NewItemMapUIPackage Error ConvertTypeOptions: " + itemToSetText},
        {"field map controller of another destination", [&] { Factory.NewFieldMapController(*fileDest); },
         "TConvertSessionObjectFactory.NewFieldMapController Error ConvertTypeOptions: ConvertType: ExcelToFile, "
         "SourceType: Excel, DestType: File, SourceStoreType: "},
        {"unknown step", [&] { Factory.NewDialog("Excel", "Dest"); }, "Error ItemType/DlgType: Excel/Dest"},
        {"UI class nobody registered", [&] { Factory.NewSourceUIPackage("Excel"); },
         "Can not find class type: UExcelSourceUIPackage.TExcelSourceUIPackage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageOf(c.fn), c.expected);
    }
    // The item map package throws for these same options, while the controller is simply null, so
    // a caller has to test for it.
    EXPECT_EQ(Factory.NewItemMapController(*itemToSet), nullptr); // no page, no error
}

TEST_F(FactoryTest, SessionsOfAnUnregisteredKindOrAMissingFileFail) {
    std::string unknown = Dir + "/y.abc";
    // No section here names a known kind, so the source type stays empty and the message has
    // nothing before "/SourceOptions".
    WriteTestFile(unknown, "[Other]\r\n");
    EXPECT_EQ(MessageOf([&] { Factory.LoadSession(unknown); }),
              "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: /SourceOptions");
    // A missing file is reported as such, before any class lookup can fail on an empty type.
    std::string missing = Dir + "/missing.xlf";
    EXPECT_EQ(MessageOf([&] { Factory.LoadSession(missing); }),
              "Can not open session file " + missing + ":\nthe file does not exist");
}

TEST_F(FactoryTest, PartsByShape) {
    auto one = Factory.NewSourceSetOptions(*TConvertTypeOptions::FromConvertType("ExcelToTable"));
    EXPECT_NE(dynamic_cast<T1ItemSourceSetOptions*>(one.get()), nullptr);
    EXPECT_EQ(one->SourceType, "Excel");
    auto many = Factory.NewSourceSetOptions(*TConvertTypeOptions::FromConvertType("ExcelSetToTable"));
    auto* nset = dynamic_cast<TNItemSourceSetOptions*>(many.get());
    // An ASSERT, because the lines below go through this pointer.
    ASSERT_NE(nset, nullptr);
    EXPECT_EQ(nset->SourceType, "Excel"); // the set's classes are found under the item type
    // Compares the characters; EXPECT_EQ on two C strings would compare addresses.
    EXPECT_STREQ(nset->Source->ClassName(), "TTestExcelSourceOptions");
    EXPECT_STREQ(nset->Choice->ClassName(), "TTestFolderChoiceOptions");
    // A set-to-set session needs item-map sides that no product provides here.
    EXPECT_THROW(Factory.NewSession(TConvertTypeOptions::FromConvertType("ExcelSetToTableSet")), std::runtime_error);
}

TEST_F(FactoryTest, DialogsAndUiObjectsAreBuiltByName) {
    // Registered before the loop, since NewDialog finds its builder by class name at the time of
    // the call.
    for (const char* n : {"TPreviewSummaryDlg", "TSimpleSummaryDlg", "TOutputAllDlg", "TOutputDlg", "TOpenExcelDlg",
                          "TOpenFolderDlg", "TSetTableDlg", "TShowDataSourceUIPackage", "TTableFieldMapController"})
        RegisterRecordingBuilder(n);
    // The same step can give another dialog for another item type: Convert gives TOutputAllDlg for
    // ExcelSet but TOutputDlg for Excel. SourceFirst on a set opens the single-file dialog, and
    // the folder dialog is the one here that gets a text, its file patterns.
    struct Case {
        const char* itemType;
        const char* step;
        const char* built;
        std::vector<std::string> texts;
    } cases[] = {
        {"Table", "Summary", "TPreviewSummaryDlg", {}},
        {"Excel", "Summary", "TSimpleSummaryDlg", {}},
        {"ExcelSet", "Convert", "TOutputAllDlg", {}},
        {"Excel", "Convert", "TOutputDlg", {}},
        {"Excel", "Source", "TOpenExcelDlg", {}},
        {"ExcelSet", "SourceFirst", "TOpenExcelDlg", {}},
        {"ExcelSet", "SourceSet", "TOpenFolderDlg", {"*.xls;*.xlsx;*.xlsb;*.xlsm;*.*"}},
        {"Table", "Dest", "TSetTableDlg", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.itemType) + "/" + c.step);
        auto obj = Factory.NewDialog(c.itemType, c.step);
        auto* built = CheckedCast<TBuilt>(obj.get(), "TObject");
        EXPECT_EQ(built->Name, c.built);
        EXPECT_EQ(built->Texts, c.texts);
    }
    // The show-data package is told its data by a text made of the source type and "_Origin".
    auto shown = Factory.NewSourceUIPackage("Shown");
    EXPECT_EQ(CheckedCast<TBuilt>(shown.get(), "TObject")->Texts, std::vector<std::string>{"Shown_Origin"});
    auto fieldMap = Factory.NewFieldMapController(*TConvertTypeOptions::FromConvertType("ExcelToTable"));
    EXPECT_EQ(CheckedCast<TBuilt>(fieldMap.get(), "TObject")->Name, "TTableFieldMapController");
}

TEST_F(FactoryTest, SessionFilesAreRecognisedByExactExtension) {
    // The test is exact in case and looks at the last extension of the file name: "a.xlf.bak"
    // fails, and so does "/d.xlf/a", where the dot belongs to a directory.
    struct Case {
        const char* name;
        bool isSession;
    } cases[] = {
        {"/d/a.xln", true}, {"/d/a.xlf", true}, {"/d/a.XLN", false},
        {"/d/a", false},    {"/d/a.xlf.bak", false}, {"/d.xlf/a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Factory.IsSessionFile(c.name), c.isSession);
    }
    // The two calls differ on case: IsSessionFile refuses "/d/a.XLN", yet ".XLN" still finds its
    // convert type here.
    EXPECT_EQ(Factory.GetConvertTypeOfExtension(".XLN"), "ExcelSetToTable"); // lookup ignores case
    EXPECT_EQ(Factory.GetFileSetting("ExcelSetToTable").MruSubKey, "NTo1SessionList");
    // An unknown convert type gives an empty setting, not an error.
    EXPECT_EQ(Factory.GetFileSetting("Nothing").Section, "");
    EXPECT_TRUE(TConvertSessionObjectFactory::IsFileSourceType("Excel"));
    EXPECT_FALSE(TConvertSessionObjectFactory::IsFileSourceType("excel"));
}

TEST_F(FactoryTest, UnregisteredSettingGivesTheConvertSection) {
    // A kind without a file setting saves into "Convert" and has no recent list.
    class TNoSettings : public TTestFactory {
    protected:
        void RegisterFileSettings() override {}
    };
    TNoSettings factory;
    // While the TTestFactory constructor ran Init, virtual calls could not reach TNoSettings. This
    // second call, on the finished object, reaches the empty override.
    factory.Init();
    auto s = factory.NewSession(TConvertTypeOptions::FromConvertType("ExcelToTable"));
    std::string file = Dir + "/c.xlf";
    s->SaveToFile(file);
    EXPECT_EQ(s->GetSectionName(), "Convert");
    // "[Convert]" has 9 characters and the line end 2, hence 11.
    EXPECT_EQ(ReadTestFile(file).substr(0, 11), "[Convert]\r\n");
    EXPECT_EQ(s->GetMruList().GetKey(), "");
}

} // namespace
