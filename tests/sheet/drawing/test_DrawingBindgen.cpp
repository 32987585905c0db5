// The generator's features for the drawing bindings through a toy table:
// namespaces per child, groups in the owner's switch, several names filling
// one ordered list, 64-bit, tri-state, NaN-unset, adjustable and unset
// enumeration values, element-content values, hooks and a namespace of its own.
#include "tests/data/drawing/bindgen/UXPGDocToyDrawing.cpp"

#include "sheet/xlsx/XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <type_traits>

namespace toyDrawing {

TXPGBase* TEG_Tint::HandleTint(TXPGReader& reader)
{
    if (reader.LocalView() != "tint" || !reader.InNs(nsDrawingML))
        return nullptr;
    const int i = reader.Attributes().Find("val");
    Tints.push_back(i < 0 ? std::string() : std::string(reader.Attributes().ValueView(i)));
    return XpgConsumed();
}

void TToy_Shape::AfterAttributes(TXPGReader&) { Hooked = true; }

} // namespace toyDrawing

namespace {

std::string Slurp(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DrawingBindgen, ToyOutputMatchesCommittedExpectation)
{
    xlsxtest::TTempDir tmp;
    xlsxtest::RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tools/bindgen/bindgen.py --out " + tmp.Path +
                         " --include-dir tests/data/drawing/bindgen " SL2_SOURCE_DIR "/tools/bindgen/toy/toy_drawing.json");
    for (const char* f : {"UXPGDocToyDrawing.h", "UXPGDocToyDrawing.cpp"}) {
        SCOPED_TRACE(f);
        std::string produced = Slurp(tmp.Path + "/" + f);
        ASSERT_FALSE(produced.empty());
        EXPECT_EQ(produced, Slurp(std::string(SL2_TEST_DATA_DIR) + "/drawing/bindgen/" + f));
    }
}

TEST(DrawingBindgen, ToyReadsItsFeatures)
{
    const std::string xml =
        "<sheet xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" big=\"1099511627776\" on=\"yes\" "
        "shade=\"none\" editAs=\"oneCell\"><col>7</col><off>-3</off>"
        "<a:moveTo w=\"5\"><a:pt x=\"g1\"/></a:moveTo><a:lnTo><a:pt x=\"-4\" ang=\"\"/></a:lnTo><a:moveTo/>"
        "<a:tint val=\"1\"/><a:solid x=\"2\"/><a:tint val=\"3\"/><grp><col>1</col></grp><col>8</col></sheet>";
    toyDrawing::TXPGDocToyDrawing doc;
    std::vector<std::string> bad;
    doc.Errors.SetBadValueHandler([&](std::string_view, std::string_view a, std::string_view v) {
        bad.push_back(std::string(a) + "=" + std::string(v));
    });
    TXpgMemoryStream s = TXpgMemoryStream::View(xml);
    doc.LoadFromStream(s);
    const auto& sh = doc.GetSheet();
    EXPECT_TRUE(sh.Hooked);
    EXPECT_EQ(sh.Big, int64_t(1) << 40);
    EXPECT_EQ(sh.On, 2);                 // "yes" is no boolean: unset, reported
    EXPECT_TRUE(std::isnan(sh.Scale));   // never given
    EXPECT_EQ(sh.Shade, 255);            // "none" is not a value of its type
    EXPECT_EQ(sh.EditAs, 1);
    EXPECT_EQ(sh.Col, 8);                // the last occurrence
    EXPECT_EQ(sh.Off, -3);
    ASSERT_EQ(sh.Steps.GetCount(), 3);
    EXPECT_EQ(sh.Steps.GetItems(1)->Kind, 1);
    EXPECT_EQ(sh.Steps.GetItems(0)->W, 5);
    EXPECT_EQ(sh.Steps.GetItems(0)->Pts.GetItems(0)->X.Kind, 1);
    EXPECT_EQ(sh.Steps.GetItems(1)->Pts.GetItems(0)->X.Value, -4);
    EXPECT_EQ(sh.Steps.GetItems(1)->Pts.GetItems(0)->Ang.Kind, -1); // empty text changes nothing
    EXPECT_EQ(sh.Fill.Tint.Tints, (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(sh.Fill.Solid->X.Value, 2);
    ASSERT_EQ(sh.Members.GetCount(), 1);
    EXPECT_EQ(sh.Members.GetItems(0)->Col, 1);
    EXPECT_EQ(bad, (std::vector<std::string>{"on=yes", "shade=none"}));
    // The schema type's counts: from the table, or as the table overrides them.
    EXPECT_EQ(toyDrawing::TToy_Step::ElementCount, 1);
    EXPECT_EQ(toyDrawing::TToy_Point::AttributeCount, 2);
    EXPECT_EQ(toyDrawing::TEG_Fill::ElementCount, 3);
}

// A child made on first use (Fill.Solid) and one kept in place with a flag
// (Origin) behave alike: read when present, absent and empty otherwise.
TEST(DrawingBindgen, ChildrenAreMadeOnFirstUse)
{
    const std::string xml = "<sheet xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:solid x=\"2\"/>"
                            "<origin x=\"2\"/><grp><col>1</col></grp></sheet>";
    auto check = [&](const char* name, auto child) {
        SCOPED_TRACE(name);
        toyDrawing::TXPGDocToyDrawing doc;
        TXpgMemoryStream s = TXpgMemoryStream::View(xml);
        doc.LoadFromStream(s);
        const toyDrawing::TToy_Shape& sheet = doc.GetSheet();
        ASSERT_EQ(sheet.Members.GetCount(), 1);
        ASSERT_NE(child(sheet).Get(), nullptr); // read
        EXPECT_TRUE(child(sheet).Exists());
        EXPECT_TRUE(child(sheet)->IsAssigned());
        EXPECT_EQ(child(sheet)->X.Value, 2);
        const toyDrawing::TToy_Shape& member = *sheet.Members.GetItems(0);
        // Absent: nothing made, and reading through a const owner makes nothing.
        EXPECT_EQ(child(member).Get(), nullptr);
        EXPECT_EQ(child(member)->X.Kind, -1);
        EXPECT_FALSE(child(member)->IsAssigned());
        EXPECT_EQ(child(member).Get(), nullptr);
        EXPECT_FALSE(child(member).Exists());
        EXPECT_EQ(sheet.Members.GetItems(0)->CheckAssigned(), 1); // its col alone

        // Written through a non-const owner, the child is made; the shared empty
        // default stays empty; a copy owns a child of its own; Clear drops it.
        toyDrawing::TToy_Shape& edited = *sheet.Members.GetItems(0);
        auto& e = const_cast<std::remove_cvref_t<decltype(child(edited))>&>(child(edited));
        e->X.Value = 5;
        e->X.Kind = 0;
        ASSERT_NE(e.Get(), nullptr);
        EXPECT_EQ(edited.CheckAssigned(), 2);
        EXPECT_EQ(TXpgChild<toyDrawing::TToy_Point>::Empty().X.Kind, -1);
        const auto copy = e;
        ASSERT_NE(copy.Get(), nullptr);
        EXPECT_NE(copy.Get(), e.Get());
        EXPECT_EQ(copy->X.Value, 5);
        edited.Clear();
        EXPECT_EQ(e.Get(), nullptr);
        EXPECT_EQ(child(edited)->X.Kind, -1); // empty again, not the old value
        EXPECT_EQ(copy->X.Value, 5);
    };
    check("made on first use", [](const toyDrawing::TToy_Shape& sh) -> const auto& { return sh.Fill.Solid; });
    check("kept in place", [](const toyDrawing::TToy_Shape& sh) -> const auto& { return sh.Origin; });
}

} // namespace
