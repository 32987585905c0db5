// Cell-area items of the access layer: conditional formats and data
// validations follow sheet edits through their areas (a validation ignores a
// clip), refuse Assign, and lists make their own items; merged cells too.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sheet/model/XLSCondFormat5.h"
#include "sheet/model/XLSMergedCells5.h"
#include "sheet/model/XLSValidate5.h"
#include "sheet/model/Xc12DataSST5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {

template <class Item>
void CheckSlots(Item& item, TCellAreas& areas, const std::string& afterClip) {
    areas.SetAreasText("B2:C3 E5");
    EXPECT_TRUE(item.Intersects(2, 2, 9, 9));   // meets B2:C3 at C3
    EXPECT_TRUE(item.Intersects(4, 4, 4, 4));   // E5
    EXPECT_FALSE(item.Intersects(3, 0, 3, 3));  // column D
    item.Move(1, 1);
    EXPECT_EQ(areas.GetAreasText(), "C3:D4 F6");
    item.MoveCells(5, 5, 5, 5, 0, 2); // F6 moves down two rows
    EXPECT_EQ(areas.GetAreasText(), "C3:D4 F8");
    item.DeleteCells(5, 7, 5, 7);
    EXPECT_EQ(areas.GetAreasText(), "C3:D4");
    item.CopyCells(2, 2, 3, 3, 4, 0); // C3:D4 copied four columns right
    EXPECT_TRUE(areas.Intersects(6, 2, 7, 3));
    EXPECT_FALSE(areas.Intersects(4, 2, 5, 3));
    areas.SetAreasText("B2:C3 E5");
    item.ClipCells(1, 1, 1, 1);
    EXPECT_EQ(areas.GetAreasText(), afterClip);
}

TEST(CellAreaItems, SlotsGoToTheAreas) {
    TXLSDataValidation dv;
    CheckSlots(dv, dv.Sqref, "B2:C3 E5"); // a validation ignores the clip
    TXLSConditionalFormat cf(nullptr, {}, nullptr);
    CheckSlots(cf, cf.Refs, "B2");
}

TEST(CellAreaItems, AssignIsNotImplemented) {
    TXLSDataValidation dv;
    TXLSConditionalFormat cf(nullptr, {}, nullptr);
    for (auto f : {+[](TXLSDataValidation& d, TXLSConditionalFormat&) { d.Assign(TXc12DataValidation()); },
                   +[](TXLSDataValidation&, TXLSConditionalFormat& c) { c.Assign(TXc12ConditionalFormatting()); }}) {
        try {
            f(dv, cf);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Assign not implemented");
        }
    }
}

TEST(CellAreaItems, ListsMakeTheirOwnItems) {
    TXc12DataStyleSheet styles;
    TXc12DataSST sst{&styles};
    TXc12DataWorksheet ws(&styles, &sst, 0);
    TXLSConditionalFormats cfs(nullptr, [](const std::string&) { return true; }, &ws);
    TXLSConditionalFormat* cf = cfs.Add();
    EXPECT_EQ(cf->GetWorksheet(), &ws);
    EXPECT_TRUE(cf->GetFormulas()("1"));
    EXPECT_EQ(cfs[0], cf);
    static_cast<TXc12ConditionalFormattings&>(cfs).Add(); // a plain one through the model
    EXPECT_EQ(cfs.Count(), 2);
    EXPECT_EQ(cfs[1], nullptr);

    TXLSDataValidations dvs;
    TXLSDataValidation* dv = dvs.Add();
    dv->Sqref.AddCell(0, 0);
    EXPECT_EQ(dvs[0], dv);
    dvs.Clear();
    EXPECT_EQ(dvs.Count(), 0);

    TXLSMergedCells merged;
    merged.AddArea(0, 0, 1, 1);
    ASSERT_NE(merged.GetMergedCell(0), nullptr);
    EXPECT_NE(dynamic_cast<TXLSMergedCell*>(merged.GetItems(0)), nullptr);
    EXPECT_EQ(merged.GetMergedCell(0)->Ref.Col2, 1);
}

} // namespace
