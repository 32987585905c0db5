#include "engine/UItemMapOptions.h"

#include "support/SessionStandIns.h"
#include "engine/U1ItemDestSetOptions.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UNItemSourceSetOptions.h"
#include "engine/UNToNItemMapOptions.h"
#include "engine/USheetlaneSessionObjectFactory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ItemMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = MakeSessionTestDir();
        RegisterSessionStandIns();
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::string Dir;
    TSheetlaneSessionObjectFactory Factory;
};

TEST_F(ItemMapTest, SetToItemSharesOneDestinationAcrossItems) {
    // A count of 1 is the edge case: the only item is both FirstItem and LastItem, and MultiItem
    // is false although the source is a set.
    for (int count : {3, 1}) {
        SCOPED_TRACE(count);
        auto s = Factory.NewSession(TConvertTypeOptions::FromConvertType("ExcelSetToTable"));
        auto& set = dynamic_cast<TNItemSourceSetOptions&>(s->GetSourceSet());
        auto& choice = dynamic_cast<TTestFolderChoiceOptions&>(*set.Choice);
        // The paths are only listed; this test writes no workbook behind them.
        for (int i = 0; i < count; ++i) choice.Items.push_back(Dir + "/book" + std::to_string(i) + ".xlsx");
        ASSERT_EQ(s->GetItemCount(), count);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            // ConfigOne comes before the checks because they read the state of the current item,
            // which changes with i.
            s->ConfigOne(i);
            TDestOptions& dest = s->GetCurrentDest();
            EXPECT_TRUE(dest.SharedDest);
            EXPECT_EQ(dest.FirstItem, i == 0);
            EXPECT_EQ(dest.LastItem, i == count - 1);
            EXPECT_EQ(s->GetSourceItemName(), "book" + std::to_string(i) + ".xlsx");
            EXPECT_EQ(s->GetConvertItem().MultiItem, count > 1);
        }
    }
}

TEST_F(ItemMapTest, ItemToItemHasOneItemAndConfiguresNothing) {
    auto s = Factory.NewSession(TConvertTypeOptions::FromConvertType("ExcelToTable"));
    EXPECT_EQ(s->GetItemCount(), 1);
    s->ConfigOne(0);
    EXPECT_FALSE(s->GetCurrentDest().SharedDest);
    // Comparing with a newly made map of the same convert type shows that ConfigOne(0) left
    // nothing behind in the session's own map.
    EXPECT_TRUE(s->GetItemMap().Equals(*Factory.NewItemMapOptions(s->GetConvertType())));
}

TEST_F(ItemMapTest, SetSourceLoadsItsFirstItemAndColumnKeys) {
    std::string file = Dir + "/set.xln";
    WriteTestFile(file, "[Load]\r\nDataFolder=/in\r\nColumns=1|3\r\nMapColumns=1\r\n");
    auto s = Factory.LoadConvertSession(file);
    auto& set = dynamic_cast<TNItemSourceSetOptions&>(s->GetSourceSet());
    EXPECT_EQ(set.GetSourceText(), "/in");
    // The file counts columns from 1 and SelectedIndexes from 0, so Columns=1|3 becomes "0" and
    // "2".
    EXPECT_EQ(set.Source->SelectedIndexes, (std::vector<std::string>{"0", "2"}));
    EXPECT_TRUE(set.Source->MapColumns);
}

TEST_F(ItemMapTest, SetToSetSelectsByPositionAndNamesFiles) {
    // Without item-map sides from the product, the map is exercised through a
    // bare instance whose list is filled by hand.
    struct TSides : TConvertSessionObjectFactory {
        void RegisterExtensions() override {}
        void RegisterFileSettings() override {}
        void RegisterForms() override {}
        void RegisterTypeClasses() override {}
        std::unique_ptr<TItemMapSideOptions> NewItemMapSourceOptions(const std::string&) override {
            return std::make_unique<TNullSide>();
        }
        std::unique_ptr<TItemMapSideOptions> NewItemMapDestOptions(const std::string&) override {
            return std::make_unique<TNullSide>();
        }
        struct TNullSide : TItemMapSideOptions {
            void SaveToFile(const std::string&, const std::string&) override {}
            void LoadFromFile(const std::string&, const std::string&) override {}
            bool Equals(const TDataConvertModel&) const override { return true; }
        };
    } sides;
    sides.Init();
    TNToNItemMapOptions map(sides, *TConvertTypeOptions::FromConvertType("ExcelSetToTableSet"));
    // Two of three items are selected, so the valid positions are 0 and 1. ConfigItem(2) must
    // therefore fail even though Items has an element 2: the argument counts selected items, not
    // list entries.
    for (bool selected : {true, false, true}) {
        map.Items.push_back(std::make_unique<TItemMapItem>());
        map.Items.back()->Selected = selected;
    }
    EXPECT_EQ(map.GetItemCount(), 2);
    try {
        map.ConfigItem(2);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TNToNItemMapOptions.GetOriginIndex(2)");
    }
    struct TFolder : TDestSetContainOptions {
        void SaveToFile(const std::string&, const std::string&) override {}
        void LoadFromFile(const std::string&, const std::string&) override {}
        bool Equals(const TDataConvertModel&) const override { return true; }
        void ConfigItem(TDestOptions&, const TReferableItems&) override {}
        std::string GetFolder() const override { return ""; }
    } folder;
    // Both kinds of slash become underscores, so an item's name cannot be taken for a path into a
    // subfolder.
    EXPECT_EQ(folder.MakeFileName("a/b\\c"), "a_b_c");
}

} // namespace
