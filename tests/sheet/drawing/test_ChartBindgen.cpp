// The generator's features for the chart binding through a toy table: children
// made on first use, a member that reads its own start tag (the point store),
// integers and numbers that give 0 for other text, a flag that takes any word
// but false as true, a boolean that keeps its start value for other words, and
// enumeration values whose letter case does not matter.
#include "tests/data/drawing/bindgen/UXPGDocToyChart.cpp"
#include "sheet/xlsx/XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

std::string Slurp(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ChartBindgen, ToyOutputMatchesCommittedExpectation)
{
    xlsxtest::TTempDir tmp;
    xlsxtest::RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tools/bindgen/bindgen.py --out " + tmp.Path +
                         " --include-dir tests/data/drawing/bindgen " SL2_SOURCE_DIR "/tools/bindgen/toy/toy_chart.json");
    for (const char* f : {"UXPGDocToyChart.h", "UXPGDocToyChart.cpp"}) {
        SCOPED_TRACE(f);
        std::string produced = Slurp(tmp.Path + "/" + f);
        ASSERT_FALSE(produced.empty());
        EXPECT_EQ(produced, Slurp(std::string(SL2_TEST_DATA_DIR) + "/drawing/bindgen/" + f));
    }
}

struct TToyCase {
    const char* Name;
    const char* Body;
    int Value;       // -1: no value element
    uint8_t On;
    bool Keep;
    double Unit;     // NaN: not given
    uint8_t Pos;
    int Points;
    int Counted;     // CheckAssigned of the space
};

TEST(ChartBindgen, ToyReadsItsFeatures)
{
    const double nan = std::nan("");
    const TToyCase cases[] = {
        {"nothing made until it occurs", "", -1, 2, true, nan, 255, 0, 0},
        {"start values count nothing but the required unit", "<value val=\"150\"/><flags/>", 150, 2, true, nan, 255, 0, 1},
        {"a percentage gives 0", "<value val=\"50%\"/>", 0, 2, true, nan, 255, 0, 1},
        {"any word but false is true; other words keep the start",
         "<flags on=\"yes\" keep=\"maybe\" unit=\"1,5\" pos=\"OUTEND\"/>", -1, 1, true, 0.0, 1, 0, 3},
        {"false words", "<flags on=\"F\" keep=\"0\" unit=\"0.25\" pos=\"r\"/>", -1, 0, false, 0.25, 2, 0, 4},
        {"an unknown value keeps the start", "<flags pos=\"middle\"/>", -1, 2, true, nan, 255, 0, 1},
        {"points in document order, gaps kept",
         "<cache><count val=\"3\"/><pt idx=\"0\"><v>a</v></pt><pt idx=\"2\"><v>c</v></pt><pt idx=\"x\"/></cache>", -1, 2,
         true, nan, 255, 3, 6},
    };
    for (const TToyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string xml =
            std::string("<space xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">") + c.Body + "</space>";
        toyChart::TXPGDocToyChart doc;
        doc.Errors.SetBadValueHandler([](std::string_view, std::string_view, std::string_view) {});
        TXpgMemoryStream s = TXpgMemoryStream::View(xml);
        doc.LoadFromStream(s);
        ASSERT_TRUE(doc.Root.Space);
        const auto& sp = *doc.Root.Space;
        EXPECT_EQ(sp.Value ? sp.Value->Val : -1, c.Value);
        const toyChart::TToyC_Flags none;
        const toyChart::TToyC_Flags& f = sp.Flags ? *sp.Flags : none;
        EXPECT_EQ(f.On, c.On);
        EXPECT_EQ(f.Keep, c.Keep);
        if (std::isnan(c.Unit))
            EXPECT_TRUE(std::isnan(f.Unit));
        else
            EXPECT_EQ(f.Unit, c.Unit);
        EXPECT_EQ(f.Pos, c.Pos);
        EXPECT_EQ(sp.Cache ? sp.Cache->Pt.GetCount() : 0, c.Points);
        if (c.Points == 3) {
            EXPECT_EQ(sp.Cache->Pt.Idx(1), 2);
            EXPECT_EQ(sp.Cache->Pt.V(1), "c");
            EXPECT_EQ(sp.Cache->Pt.Idx(2), 0); // "x" is no integer
            EXPECT_EQ(sp.Cache->Pt.V(2), "");
        }
        EXPECT_EQ(doc.Root.Space->CheckAssigned(), c.Counted);
    }
}

} // namespace
