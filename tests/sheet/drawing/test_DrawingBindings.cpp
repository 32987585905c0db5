// The drawing bindings on small parts: the edge cases of colours, fills,
// effects, geometry, text and anchors, the enumeration table, the building
// operations of the picture copy, hostile drawings inside a workbook, the
// model's walk of the anchors and the extended-properties document.
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/model/XLSDrawing5.h"
#include "sheet/model/Xc12FileData5.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXc12GraphicManager.h"
#include "sheet/xlsx/UXpgStream.h"

#include "sheet/xlsx/XlsxDump.h"
#include "sheet/xlsx/XlsxFixtures.h"
#include "sheet/xlsx/XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <initializer_list>

namespace {

using namespace xpgDrawing;
using xlsxtest::TLoaded;
using xlsxtest::StoredPackage;

// These are the prefixes the XML fragments below use without declaring them, so a fragment has to
// end up under a root that carries this text. Nothing separates it from what follows: the callers
// add the space before it and the closing `>` after it.
const std::string kXdr = "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                         "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// Wraps one object in a two-cell anchor. `attrs` is pasted straight behind the element name, so it
// must start with a space, as in ` editAs="absolute"`. The eight marker numbers run from 1 to 8
// and all differ, so a value read into the wrong field can be told from the right one.
std::string Anchor(const std::string& object, const std::string& attrs = "")
{
    return "<xdr:twoCellAnchor" + attrs +
           "><xdr:from><xdr:col>1</xdr:col><xdr:colOff>2</xdr:colOff><xdr:row>3</xdr:row><xdr:rowOff>4</xdr:rowOff></xdr:from>"
           "<xdr:to><xdr:col>5</xdr:col><xdr:colOff>6</xdr:colOff><xdr:row>7</xdr:row><xdr:rowOff>8</xdr:rowOff></xdr:to>" +
           object + "<xdr:clientData/></xdr:twoCellAnchor>";
}

// `anchors` may be several anchors joined one after the other, of different kinds;
// ModelWalkSortsAnchors passes five.
std::string Part(const std::string& anchors) { return "<xdr:wsDr " + kXdr + ">" + anchors + "</xdr:wsDr>"; }

// `spPr` is the inner XML of the shape properties, while `txBody` is a complete element placed
// behind them, or nothing. The id is fixed at 2, so several shapes made here share it within a
// part.
std::string Sp(const std::string& spPr, const std::string& txBody = "")
{
    return "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"S\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>" + spPr + "</xdr:spPr>" +
           txBody + "</xdr:sp>";
}

// Loads a drawing part from bare XML, without a workbook or package around it. Relationship ids
// therefore stay plain text. Callers pass temporaries, as in `TDoc d(Part(...))`, and look at the
// document later, so what is read must not point into `xml`.
struct TDoc {
    // The null argument stands where PictureCopySequence passes its graphics manager. Without one,
    // a blip keeps its `r:embed` id but its `Image` stays null, which
    // EffectsHandlesUnderlinesAndSounds checks.
    TXc12SheetDrawingDoc Doc{nullptr};
    std::vector<std::string> Warnings;
    explicit TDoc(const std::string& xml)
    {
        TXpgMemoryStream s = TXpgMemoryStream::View(xml);
        Doc.LoadFromStream(s, "rId1");
        // The warnings are collected here, after the load, so that a test can ask for them at any
        // time and as often as it likes.
        Warnings = Doc.TakeWarnings();
    }
    // The result is const on purpose of reading: through a const owner, `->` on an absent child
    // answers from a shared empty object and makes nothing, so a check does not change the
    // document. The index counts two-cell anchors alone and must be in range, as nothing here
    // tests it.
    const TCT_TwoCellAnchor& A(int i = 0) { return *Doc.Document().Root.WsDr.TwoCellAnchorList.GetItems(i); }
    const TCT_Shape& S(int i = 0) { return A(i).ObjectChoices.Sp; }
};

class DrawingBindings : public ::testing::Test {
protected:
    // gtest calls this once before the first test of the suite, not before each test, so all of
    // them share the one registration.
    static void SetUpTestSuite() { RegisterSheetDrawing(); }
};

// Names are looked up as a type prefix joined to the value, with case ignored: `stscvAccent1` and
// `STSCVACCENT1` both give 4. The result is the position within its own type, so the same number
// turns up for unrelated names, such as 4 for `ststRect` too.
TEST_F(DrawingBindings, EnumerationTable)
{
    size_t total = 0;
    for (const auto& t : XpgDrawingEnumTypes())
        total += size_t(t.Count);
    // The two totals guard the table as a whole: a type added or lost changes the first, a value
    // added or lost in one type changes the second. A deliberate change to the table has to be
    // followed here.
    EXPECT_EQ(XpgDrawingEnumTypes().size(), 72u);
    EXPECT_EQ(total, 930u);
    const struct {
        const char* Name;
        int32_t Ordinal;
    } rows[] = {{"stscvAccent1", 4}, {"STSCVACCENT1", 4}, {"steaabsolute", 2}, {"steatwoCell", 0}, {"stpcvRed", 113},
                {"stscvWindowText", 8}, {"sttatCtr1", 1}, {"sttatCtr", 1}, {"sttatDist1", 4}, {"ststRect", 4}, {"ststVal", 4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(LookupEnumName(r.Name), r.Ordinal);
    }
    // An unknown name throws instead of returning a special ordinal, unlike LookupDocPropsEnumName
    // further down, which returns -1. ADD_FAILURE only records, so a lookup that wrongly returns
    // is reported and the test goes on.
    try {
        LookupEnumName("stpstoval");
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Can not find enum \"stpstoval\"");
    }
}

// Enumeration values of the drawing bindings in any letter case: the list's
// own spelling, upper case, lower case and a mixed one all read as the same
// value; a word that names none keeps the start value with a warning.
TEST_F(DrawingBindings, EnumerationsInAnyLetterCase)
{
    using TGet = std::function<int(TDoc&)>;
    // The `%s` sits in the font reference alone; the other three references are fixed. Each case's
    // XML may hold only one `%s`, because the replacement below fills the first one it finds.
    const std::string style = "<xdr:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"0\">"
                              "<a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/>"
                              "</a:effectRef><a:fontRef idx=\"%s\"><a:schemeClr val=\"lt1\"/></a:fontRef></xdr:style>";
    auto spWithStyle = "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"S\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr/>" + style +
                       "</xdr:sp>";
    // Each case ties one attribute to its list of names. The index in `Names` is the ordinal the
    // binding should store, `Count` is the length of that list, and `Get` fetches the stored value
    // as an int whatever the type of the field.
    const struct {
        const char* Name;
        std::string Xml; // %s: the value
        const char* const* Names;
        int Count;
        const char* Own;
        const char* Mixed;
        TGet Get;
    } cases[] = {
        {"editAs", Part(Anchor(Sp(""), " editAs=\"%s\"")), kDml_ST_EditAs, 3, "absolute", "Absolute",
         [](TDoc& d) { return int(d.A().EditAs); }},
        {"prstGeom", Part(Anchor(Sp("<a:prstGeom prst=\"%s\"><a:avLst/></a:prstGeom>"))), kDml_ST_ShapeType, 187, "rect", "Rect",
         [](TDoc& d) { return int(d.S().SpPr->Geometry.PrstGeom->Prst); }},
        {"prstClr", Part(Anchor(Sp("<a:solidFill><a:prstClr val=\"%s\"/></a:solidFill>"))), kDml_ST_PresetColorVal, 140, "red",
         "Red", [](TDoc& d) { return int(d.S().SpPr->FillProperties.SolidFill->ColorChoice.PrstClr->Val); }},
        {"schemeClr", Part(Anchor(Sp("<a:solidFill><a:schemeClr val=\"%s\"/></a:solidFill>"))), kDml_ST_SchemeColorVal, 17,
         "accent1", "Accent1", [](TDoc& d) { return int(d.S().SpPr->FillProperties.SolidFill->ColorChoice.SchemeClr->Val); }},
        {"fontRef", Part(Anchor(spWithStyle)), kDml_ST_FontCollectionIndex, 3, "minor", "Minor",
         [](TDoc& d) { return int(d.S().Style->FontRef->Idx); }},
        {"bodyPr anchor", Part(Anchor(Sp("", "<xdr:txBody><a:bodyPr anchor=\"%s\"/><a:p/></xdr:txBody>"))),
         kDml_ST_TextAnchoringType, 5, "ctr", "Ctr", [](TDoc& d) { return int(d.S().TxBody->BodyPr->Anchor); }},
        {"algn", Part(Anchor(Sp("", "<xdr:txBody><a:bodyPr/><a:p><a:pPr algn=\"%s\"/></a:p></xdr:txBody>"))),
         kDml_ST_TextAlignType, 7, "ctr", "Ctr", [](TDoc& d) { return int(d.S().TxBody->PList.GetItems(0)->PPr->Algn); }},
        {"u", Part(Anchor(Sp("", "<xdr:txBody><a:bodyPr/><a:p><a:r><a:rPr u=\"%s\"/><a:t>x</a:t></a:r></a:p></xdr:txBody>"))),
         kDml_ST_TextUnderlineType, 18, "sng", "Sng",
         [](TDoc& d) { return int(d.S().TxBody->PList.GetItems(0)->Runs.GetItems(0)->RPr->U); }},
        {"prstDash", Part(Anchor(Sp("<a:ln w=\"1\"><a:prstDash val=\"%s\"/></a:ln>"))), kDml_ST_PresetLineDashVal, 11, "dash",
         "Dash", [](TDoc& d) { return int(d.S().SpPr->Ln->LineDashProperties.PrstDash->Val); }},
        {"camera", Part(Anchor(Sp("<a:scene3d><a:camera prst=\"%s\"/><a:lightRig rig=\"threePt\" dir=\"t\"/></a:scene3d>"))),
         kDml_ST_PresetCameraType, 62, "orthographicFront", "OrthographicFRONT",
         [](TDoc& d) { return int(d.S().SpPr->Scene3d->Camera->Prst); }},
        {"lightRig", Part(Anchor(Sp("<a:scene3d><a:camera prst=\"orthographicFront\"/><a:lightRig rig=\"%s\" dir=\"t\"/></a:scene3d>"))),
         kDml_ST_LightRigType, 27, "threePt", "ThreePT", [](TDoc& d) { return int(d.S().SpPr->Scene3d->LightRig->Rig); }},
    };
    for (const auto& c : cases) {
        // The expected ordinal is searched for in the name list rather than written down:
        // `absolute` is found at 2 of the 3 editAs values, `rect` at 4 of the shape types. A name
        // that is not in the list leaves -1, which the assertion below rejects together with 0.
        int want = -1;
        for (int i = 0; i < c.Count; ++i)
            if (std::string_view(c.Names[i]) == c.Own)
                want = i;
        ASSERT_GT(want, 0) << c.Name; // not the start value
        std::string upper = c.Own, lower = c.Own;
        // The cast to an unsigned byte is needed because `toupper` and `tolower` are undefined for
        // negative arguments, and plain `char` may be signed.
        for (char& ch : upper)
            ch = char(std::toupper(uint8_t(ch)));
        for (char& ch : lower)
            ch = char(std::tolower(uint8_t(ch)));
        // Works on a copy, so `c.Xml` keeps its `%s` for the next spelling. A case without `%s`
        // would make `replace` throw `std::out_of_range`. The lambda returns by value, so the text
        // outlives the temporary it was built in.
        auto with = [&](const std::string& v) { return std::string(c.Xml).replace(c.Xml.find("%s"), 2, v); };
        for (const std::string& v : {std::string(c.Own), upper, lower, std::string(c.Mixed)}) {
            SCOPED_TRACE(std::string(c.Name) + " " + v);
            TDoc d(with(v));
            EXPECT_EQ(c.Get(d), want);
            // The message indexes the first warning, which exists only when the check fails; gtest
            // evaluates the streamed part in that case alone, so an empty list is never indexed.
            EXPECT_TRUE(d.Warnings.empty()) << d.Warnings[0];
        }
        // One letter too many, for example `absolutex`, makes a word outside the list. Since
        // `want` is above 0, a field left at its start value differs from it, and the single
        // warning shows that the word was noticed and not silently passed over.
        TDoc bad(with(std::string(c.Own) + "x"));
        EXPECT_NE(c.Get(bad), want) << c.Name;
        EXPECT_EQ(bad.Warnings.size(), 1u) << c.Name;
    }
}

// Three separate subjects: a shape with two fills and a shadow, a shape with a custom path and
// text, and a shape built in memory. In the first, the solid fill and the picture fill are both
// kept, so reading one fill does not drop an earlier one.
TEST_F(DrawingBindings, PartsEdgeCases)
{
    // schemeClr with lumMod/lumOff; a:tint; srgbClr hex; a:tile; outerShdw defaults.
    TDoc d(Part(Anchor(Sp("<a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod val=\"60000\"/><a:lumOff val=\"25000\"/>"
                          "</a:schemeClr></a:solidFill><a:effectLst><a:outerShdw blurRad=\"40000\"><a:srgbClr val=\"FF0000\">"
                          "<a:tint foo=\"1\" val=\"5\"/></a:srgbClr></a:outerShdw></a:effectLst>"
                          "<a:blipFill><a:tile tx=\"-12700\" ty=\"1099511627776\" sx=\"50000\" sy=\"x\" flip=\"xy\" "
                          "algn=\"ctr\"/></a:blipFill>"))) +
           "");
    const TCT_ShapeProperties& sp = d.S().SpPr;
    const TCT_SchemeColor& sc = sp.FillProperties.SolidFill->ColorChoice.SchemeClr;
    EXPECT_EQ(sc.Val, 4);
    // Colour transforms are kept as `name=value` text in document order and not applied to the
    // colour: `lumMod` with 60000 stays `lumMod=60000`.
    EXPECT_EQ(sc.ColorTransform.Transforms, (std::vector<std::string>{"lumMod=60000", "lumOff=25000"}));
    const TCT_OuterShadowEffect& sh = sp.EffectProperties.EffectLst->OuterShdw;
    EXPECT_TRUE(sh.IsAssigned());
    EXPECT_EQ(sh.BlurRad, 40000);
    // The XML gives only `blurRad`; this and the next two checks see the start values an outer
    // shadow has before its attributes are read. They are not all zero, so an object that is
    // reused must be reset to these values.
    EXPECT_EQ(sh.Sx, 100000);
    EXPECT_EQ(sh.Algn, 7); // b
    EXPECT_TRUE(sh.RotWithShape);
    EXPECT_EQ(sh.ColorChoice.SrgbClr->Val, 0xFF0000);
    // The transform is taken from the attribute called `val`, found by name. The unknown `foo` in
    // front of it is skipped and leaves no trace in the text.
    EXPECT_EQ(sh.ColorChoice.SrgbClr->ColorTransform.Transforms, (std::vector<std::string>{"tint=5"}));
    // a:tile: 64-bit offsets, a scale that is no number keeps its start value, flip and alignment by name.
    const TCT_TileInfoProperties& tile = sp.FillProperties.BlipFill->FillModeProperties.Tile;
    EXPECT_TRUE(tile.IsAssigned());
    EXPECT_FALSE(sp.FillProperties.BlipFill->FillModeProperties.Stretch->IsAssigned());
    EXPECT_EQ(tile.Tx, -12700);
    EXPECT_EQ(tile.Ty, int64_t(1) << 40);
    EXPECT_EQ(tile.Sx, 50000);
    // `sy="x"` leaves the field at its start value, which is 0 for a tile. The same-named scale of
    // the outer shadow starts at 100000, so the two must not be given a common default.
    EXPECT_EQ(tile.Sy, 0);
    EXPECT_EQ(tile.Flip, 3);
    EXPECT_EQ(tile.Algn, 4);

    // a:tile, a five-command path with a guide name, r/br/r, anchor dist, exact names (nag is not ang).
    TDoc g(Part(Anchor(
        Sp("<a:custGeom><a:pathLst><a:path w=\"100\" h=\"200\"><a:moveTo><a:pt x=\"0\" y=\"hd2\"/></a:moveTo>"
           "<a:lnTo><a:pt x=\"-5\" y=\"0\"/></a:lnTo><a:arcTo wR=\"w\" hR=\"10\" stAng=\"0\" swAng=\"cd4\"/>"
           "<a:cubicBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2\" y=\"2\"/><a:pt x=\"3\" y=\"3\"/></a:cubicBezTo><a:close/>"
           "</a:path></a:pathLst></a:custGeom><a:gradFill><a:lin nag=\"5\"/></a:gradFill>"
           "<a:xfrm><a:off x=\"1099511627776\" y=\"2\"><a:foo x=\"5\"/></a:off><a:ext cx=\"3\" cy=\"4\"/></a:xfrm>",
           "<xdr:txBody><a:bodyPr anchor=\"dist\"><a:scene3d><a:camera prst=\"orthographicFront\"/>"
           "<a:lightRig rig=\"threePt\" dir=\"t\"/></a:scene3d></a:bodyPr><a:p><a:r><a:t>x</a:t></a:r><a:br/>"
           "<a:r><a:t>y</a:t></a:r></a:p></xdr:txBody>"))));
    const TCT_Shape& s = g.S();
    // All drawing commands of a path go into one list, whatever their element, because their order
    // is the outline. Separate lists per element would lose it.
    const auto& cmds = s.SpPr->Geometry.CustGeom->PathLst->PathList.GetItems(0)->Commands;
    ASSERT_EQ(cmds.GetCount(), 5);
    // Kinds of `moveTo`, `lnTo`, `arcTo`, `cubicBezTo` and `close`, in the order the path gives
    // them. The number 3 is missing because the path uses five of the six commands the schema type
    // has.
    const uint8_t kinds[] = {0, 1, 2, 4, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cmds.GetItems(i)->Command, kinds[i]);
    // An adjustable coordinate says in `Kind` what it holds: 0 is a number in `Value`, 1 a guide
    // name in `Text`, and -1 means it was never given. So `hd2` yields kind 1 with its text, and
    // `-5` yields kind 0 with the value -5.
    const TCT_AdjPoint2D& pt = *cmds.GetItems(0)->PtList.GetItems(0);
    EXPECT_EQ(pt.Y.Kind, 1);
    EXPECT_EQ(pt.Y.Text, "hd2");
    EXPECT_EQ(cmds.GetItems(1)->PtList.GetItems(0)->X.Kind, 0);
    EXPECT_EQ(cmds.GetItems(1)->PtList.GetItems(0)->X.Value, -5);
    EXPECT_EQ(cmds.GetItems(2)->SwAng.Text, "cd4");
    EXPECT_EQ(cmds.GetItems(3)->PtList.GetCount(), 3);
    EXPECT_EQ(s.SpPr->FillProperties.GradFill->ShadeProperties.Lin->Ang, 0); // unset: nag is no ang
    EXPECT_EQ(s.SpPr->Xfrm->Off->X, int64_t(1) << 40);                       // 64 bits; a:foo's x is not a:off's
    EXPECT_EQ(s.TxBody->BodyPr->Anchor, 4);
    EXPECT_TRUE(s.TxBody->BodyPr->Scene3d->IsAssigned());
    const auto& runs = s.TxBody->PList.GetItems(0)->Runs;
    // Text runs and line breaks share one list, told apart by `Kind`, so the break stays between
    // the two runs: r, br, r gives the kinds 0, 1, 0, and the text `y` is at index 2.
    ASSERT_EQ(runs.GetCount(), 3);
    EXPECT_EQ(runs.GetItems(0)->Kind, 0);
    EXPECT_EQ(runs.GetItems(1)->Kind, 1);
    EXPECT_EQ(runs.GetItems(2)->T, "y");

    // CreatePrstGeom over custGeom: one geometry stays.
    TCT_Shape copy;
    // `copy` is not const, so each arrow on the way makes the missing child, and this one line
    // builds a custom geometry with one path in it.
    copy.SpPr->Geometry.CustGeom->PathLst->PathList.Add();
    TCT_PresetGeometry2D* prst = copy.SpPr->Geometry.CreatePrstGeom();
    prst->Prst = 4;
    // Reading through the non-const `copy` makes an empty custom geometry again if it is gone. The
    // check therefore counts paths: 0 shows that the path added above was dropped by
    // CreatePrstGeom, whereas testing here for existence after the arrows would show nothing.
    EXPECT_EQ(copy.SpPr->Geometry.CustGeom->PathLst->PathList.GetCount(), 0);
}

// Effect containers, picture effects, adjust handles, underlines, picture
// bullets and hyperlink sounds are read into their objects, not passed over.
TEST_F(DrawingBindings, EffectsHandlesUnderlinesAndSounds)
{
    // One shape carries all the cases. Its ids `rId9` and `rId2` lead to no relationship, as the
    // part is loaded alone, and must come through as text.
    TDoc d(Part(Anchor(
        "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"S\"><a:hlinkClick r:id=\"\"><a:snd r:embed=\"rId9\" name=\"c.wav\" "
        "builtIn=\"1\"/></a:hlinkClick></xdr:cNvPr><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>"
        "<a:custGeom><a:ahLst><a:ahXY gdRefX=\"adj1\" minX=\"0\" maxX=\"100000\"><a:pos x=\"0\" y=\"vc\"/></a:ahXY>"
        "<a:ahPolar gdRefAng=\"adj2\" minAng=\"0\" maxAng=\"21599999\"><a:pos x=\"hc\" y=\"0\"/></a:ahPolar>"
        "<a:ahXY gdRefY=\"adj3\" maxY=\"x9\"/></a:ahLst></a:custGeom>"
        "<a:blipFill><a:blip><a:alphaModFix amt=\"1\"/><a:lum bright=\"5\"/><a:alphaModFix amt=\"2\"/>"
        "<a:tint hue=\"120000\" amt=\"50000\"/><a:alphaBiLevel thresh=\"7\"/><a:alphaRepl a=\"8\"/><a:hsl hue=\"1\" sat=\"2\" lum=\"-3\"/>"
        "<a:clrChange useA=\"0\"><a:clrFrom><a:srgbClr val=\"FFFFFF\"/></a:clrFrom><a:clrTo><a:srgbClr val=\"000000\"/></a:clrTo></a:clrChange>"
        "<a:duotone><a:srgbClr val=\"000001\"/><a:prstClr val=\"red\"/><a:srgbClr val=\"000002\"/></a:duotone>"
        "<a:fillOverlay blend=\"screen\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:fillOverlay>"
        "<a:alphaMod><a:cont><a:alphaOutset rad=\"9\"/></a:cont></a:alphaMod><a:blur rad=\"4\" grow=\"0\"/></a:blip></a:blipFill>"
        "<a:effectDag name=\"dag\" type=\"tree\"><a:blur rad=\"100\"/><a:outerShdw blurRad=\"50000\" dist=\"23000\" dir=\"5400000\" "
        "algn=\"ctr\" rotWithShape=\"0\"/><a:blur rad=\"200\"/><a:cont><a:glow rad=\"300\"/></a:cont><a:effect ref=\"any text\"/>"
        "<a:blend blend=\"mult\"><a:cont><a:fill><a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill></a:fill></a:cont></a:blend>"
        "<a:xfrm tx=\"1099511627776\" sy=\"5\"/></a:effectDag></xdr:spPr>"
        "<xdr:txBody><a:bodyPr/><a:p><a:pPr><a:buBlip><a:blip r:embed=\"rId2\"/></a:buBlip></a:pPr>"
        "<a:r><a:rPr><a:uLnTx/><a:uFillTx/></a:rPr><a:t>a</a:t></a:r><a:r><a:rPr u=\"sng\"><a:uLn w=\"9525\"/>"
        "<a:uFill><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:uFill></a:rPr><a:t>b</a:t></a:r></a:p></xdr:txBody>"
        "</xdr:sp>")));
    const TCT_Shape& s = d.S();

    // A polar handle between two XY handles: two XY, one polar, each with its values.
    ASSERT_TRUE(s.SpPr->Geometry.CustGeom->AhLst);
    const TCT_AdjustHandleList& ah = *s.SpPr->Geometry.CustGeom->AhLst;
    // Handles are sorted into one list per kind, so the order between kinds is not kept: the third
    // handle of the XML is item 1 of the XY list. Within a list the document order holds.
    ASSERT_EQ(ah.AhXYList.GetCount(), 2);
    ASSERT_EQ(ah.AhPolarList.GetCount(), 1);
    EXPECT_EQ(ah.AhXYList.GetItems(0)->GdRefX, "adj1");
    EXPECT_EQ(ah.AhXYList.GetItems(0)->MaxX.Value, 100000);
    EXPECT_EQ(ah.AhXYList.GetItems(0)->Pos->Y.Text, "vc");
    EXPECT_EQ(ah.AhXYList.GetItems(1)->GdRefY, "adj3");
    // A limit may be a guide name as well as a number. `x9` does not read as a number, so it lands
    // in `Text`; the limit left out of the same handle stays unset with kind -1.
    EXPECT_EQ(ah.AhXYList.GetItems(1)->MaxY.Text, "x9");
    EXPECT_EQ(ah.AhXYList.GetItems(1)->MinY.Kind, -1);
    EXPECT_EQ(ah.AhPolarList.GetItems(0)->GdRefAng, "adj2");
    EXPECT_EQ(ah.AhPolarList.GetItems(0)->MaxAng.Value, 21599999);
    EXPECT_EQ(ah.AhPolarList.GetItems(0)->Pos->X.Text, "hc");

    // The picture effects: one object per kind, a second of a kind read into the first.
    const TCT_Blip& b = s.SpPr->FillProperties.BlipFill->Blip;
    EXPECT_EQ(b.AlphaModFix->Amt, 2);
    EXPECT_EQ(b.Lum->Bright, 5);
    // A child used as a condition is true when it exists. This comes first because `->` on an
    // absent child reads the shared empty object: a lost effect would otherwise show up as a wrong
    // number further down and not as missing.
    ASSERT_TRUE(b.Tint && b.AlphaBiLevel && b.AlphaRepl && b.Hsl && b.ClrChange && b.Duotone && b.FillOverlay && b.AlphaMod &&
                b.Blur);
    EXPECT_EQ(b.Tint->Hue, 120000); // hue and amt: same byte sum, both read
    EXPECT_EQ(b.Tint->Amt, 50000);
    EXPECT_EQ(b.AlphaBiLevel->Thresh, 7);
    EXPECT_EQ(b.AlphaRepl->A, 8);
    EXPECT_EQ(b.Hsl->Lum, -3);
    EXPECT_FALSE(b.ClrChange->UseA);
    EXPECT_EQ(b.ClrChange->ClrFrom->ColorChoice.SrgbClr->Val, 0xFFFFFF);
    EXPECT_TRUE(b.ClrChange->ClrTo->ColorChoice.SrgbClr->IsAssigned());
    EXPECT_EQ(b.Duotone->ColorChoice.SrgbClr->Val, 2); // two of one model: the second val
    // 113 is also what the enumeration table gives for `stpcvRed`. The preset colour has a child
    // of its own, so the two `srgbClr` elements around it overwrite each other but leave it alone.
    EXPECT_EQ(b.Duotone->ColorChoice.PrstClr->Val, 113);
    EXPECT_EQ(b.FillOverlay->Blend, 2); // screen
    EXPECT_EQ(b.FillOverlay->FillProperties.SolidFill->ColorChoice.SrgbClr->Val, 0x00FF00);
    // Inside a container the same kind of effect may occur more than once, so effects are lists
    // there, while a blip has a single object for each kind.
    ASSERT_EQ(b.AlphaMod->Cont->Effect.AlphaOutsetList.GetCount(), 1);
    EXPECT_EQ(b.AlphaMod->Cont->Effect.AlphaOutsetList.GetItems(0)->Rad, 9);
    EXPECT_EQ(b.Blur->Rad, 4);
    EXPECT_FALSE(b.Blur->Grow);
    // The XML has no `alphaCeiling`. This is the counterpart to the long assertion above: a child
    // that was not given must test as false.
    EXPECT_FALSE(b.AlphaCeiling);

    // The effect container: lists per kind in document order, nested containers.
    ASSERT_TRUE(s.SpPr->EffectProperties.EffectDag);
    const TCT_EffectContainer& dag = *s.SpPr->EffectProperties.EffectDag;
    EXPECT_EQ(dag.Name, "dag");
    EXPECT_EQ(dag.Type, 1); // tree
    const TEG_Effect& e = dag.Effect;
    // The two blurs stand on either side of a shadow in the XML. They stay in order in their own
    // list, but that they surrounded the shadow can no longer be seen from the lists.
    ASSERT_EQ(e.BlurList.GetCount(), 2);
    EXPECT_EQ(e.BlurList.GetItems(0)->Rad, 100);
    EXPECT_EQ(e.BlurList.GetItems(1)->Rad, 200);
    ASSERT_EQ(e.OuterShdwList.GetCount(), 1);
    const TCT_OuterShadowEffect& sh = *e.OuterShdwList.GetItems(0);
    EXPECT_EQ(sh.Dir, 5400000);
    EXPECT_EQ(sh.Algn, 4); // ctr
    EXPECT_FALSE(sh.RotWithShape);
    EXPECT_EQ(sh.Sx, 100000);
    EXPECT_EQ(sh.Kx, 0);
    ASSERT_EQ(e.ContList.GetCount(), 1);
    EXPECT_EQ(e.ContList.GetItems(0)->Effect.GlowList.GetCount(), 1);
    EXPECT_EQ(e.ContList.GetItems(0)->Type, 0); // sib
    ASSERT_EQ(e.EffectList.GetCount(), 1);
    EXPECT_EQ(e.EffectList.GetItems(0)->Ref, "any text");
    ASSERT_EQ(e.BlendList.GetCount(), 1);
    EXPECT_EQ(e.BlendList.GetItems(0)->Blend, 1); // mult
    // The blend holds a container in turn, so the way down to the colour is blend, container,
    // fill, solid fill. Effects can nest this way to further levels through the same TEG_Effect
    // type.
    const TEG_Effect& inner = e.BlendList.GetItems(0)->Cont->Effect;
    ASSERT_EQ(inner.FillList.GetCount(), 1);
    EXPECT_EQ(inner.FillList.GetItems(0)->FillProperties.SolidFill->ColorChoice.SrgbClr->Val, 0x123456);
    ASSERT_EQ(e.XfrmList.GetCount(), 1);
    EXPECT_EQ(e.XfrmList.GetItems(0)->Tx, int64_t(1) << 40);
    EXPECT_EQ(e.XfrmList.GetItems(0)->Sy, 5);
    // Within one element a given attribute and an absent one stand side by side: `sy="5"` is
    // stored as 5, while `sx`, not given, keeps its start value of 100000.
    EXPECT_EQ(e.XfrmList.GetItems(0)->Sx, 100000);
    EXPECT_TRUE(e.IsAssigned());

    // Underline follow-text marks, an underline line and fill, a picture bullet.
    const TCT_TextParagraph& p = *s.TxBody->PList.GetItems(0);
    ASSERT_TRUE(p.PPr->BuBlip);
    EXPECT_EQ(p.PPr->BuBlip->Blip->REmbed, "rId2");
    EXPECT_EQ(p.PPr->BuBlip->Blip->Image, nullptr); // no picture manager here
    const TCT_TextCharacterProperties& r0 = p.Runs.GetItems(0)->RPr;
    // These two elements are empty, so their presence is the whole information. The first run has
    // the marks and no line or fill of its own; the second has the line and fill instead.
    EXPECT_TRUE(r0.ULnTx && r0.UFillTx);
    EXPECT_FALSE(r0.ULn || r0.UFill);
    const TCT_TextCharacterProperties& r1 = p.Runs.GetItems(1)->RPr;
    ASSERT_TRUE(r1.ULn && r1.UFill);
    EXPECT_EQ(r1.ULn->W, 9525);
    EXPECT_EQ(r1.UFill->FillProperties.SolidFill->ColorChoice.SrgbClr->Val, 0xFF0000);

    // The hyperlink's sound.
    ASSERT_TRUE(s.NvSpPr->CNvPr->HlinkClick->Snd);
    EXPECT_EQ(s.NvSpPr->CNvPr->HlinkClick->Snd->REmbed, "rId9");
    EXPECT_EQ(s.NvSpPr->CNvPr->HlinkClick->Snd->Name, "c.wav");
    EXPECT_TRUE(s.NvSpPr->CNvPr->HlinkClick->Snd->BuiltIn);
}

// Every element class knows its schema type's child element kinds (a group
// counting as one) and attributes, also where the binding folds groups in.
TEST_F(DrawingBindings, SchemaCounts)
{
    // The expected numbers follow the schema, not the fields of the class. For a two-cell anchor,
    // `from`, `to`, the object group counted once and `clientData` make 4 elements, and `editAs`
    // is the 1 attribute.
    const struct {
        const char* Class;
        int32_t Elements, Attributes;
        int32_t WantElements, WantAttributes;
    } rows[] = {
        {"TEG_ColorChoice", TEG_ColorChoice::ElementCount, TEG_ColorChoice::AttributeCount, 6, 0},
        {"TEG_ColorTransform", TEG_ColorTransform::ElementCount, TEG_ColorTransform::AttributeCount, 28, 0},
        {"TCT_Blip", TCT_Blip::ElementCount, TCT_Blip::AttributeCount, 18, 3},
        {"TEG_Effect", TEG_Effect::ElementCount, TEG_Effect::AttributeCount, 30, 0},
        {"TCT_TextParagraphProperties", TCT_TextParagraphProperties::ElementCount, TCT_TextParagraphProperties::AttributeCount, 10, 11},
        {"TCT_TextCharacterProperties", TCT_TextCharacterProperties::ElementCount, TCT_TextCharacterProperties::AttributeCount, 13, 19},
        {"TCT_TextParagraph", TCT_TextParagraph::ElementCount, TCT_TextParagraph::AttributeCount, 3, 0},
        {"TCT_Path2D", TCT_Path2D::ElementCount, TCT_Path2D::AttributeCount, 6, 5},
        {"TCT_TwoCellAnchor", TCT_TwoCellAnchor::ElementCount, TCT_TwoCellAnchor::AttributeCount, 4, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Class);
        EXPECT_EQ(r.Elements, r.WantElements);
        EXPECT_EQ(r.Attributes, r.WantAttributes);
    }
}

// The picture copy's sequence builds a picture the walk sees.
TEST_F(DrawingBindings, PictureCopySequence)
{
    TXc12GraphicManager graphics(nullptr);
    // Just the eight bytes of the PNG signature, with no picture data behind them. That is enough
    // here, since the test compares the image's address and never decodes it.
    const std::string bytes("\x89PNG\r\n\x1A\n", 8);
    TXpgMemoryStream png = TXpgMemoryStream::View(bytes);
    TXc12GraphicImage* img = graphics.Images().AddFromPackage(png, "png", "rId1", "rId1", "../media/image1.png");
    // `graphics` is declared before `doc`, so it is destroyed after it. The picture below holds a
    // plain pointer to an image that comes from `graphics`.
    TXc12SheetDrawingDoc doc(&graphics);
    TCT_TwoCellAnchor* a = doc.Document().Root.WsDr.TwoCellAnchorList.Add();
    a->From->Col = 1;
    a->To->Col = 3;
    TCT_Picture* pic = a->ObjectChoices.CreatePic();
    // Clear has to come before the parts are made, because it drops the children an object has;
    // moved further down it would undo the steps above it.
    pic->Clear();
    TCT_PictureNonVisual* nv = pic->CreateNvPicPr();
    TCT_NonVisualDrawingProps* c = nv->CreateCNvPr();
    c->Id = 1;
    c->Name = "Picture 1";
    nv->CreateCNvPicPr()->CreatePicLocks()->NoChangeAspect = true;
    TCT_BlipFillProperties* bf = pic->CreateBlipFill();
    // The picture is linked by the image's address, with no relationship id set on the blip.
    bf->CreateBlip()->Image = img;
    bf->CreateStretch();
    pic->CreateSpPr()->Geometry.CreatePrstGeom()->Prst = 4;
    EXPECT_EQ(a->ObjectChoices.Pic->BlipFill->Blip->Image, img);
    EXPECT_STREQ(kDml_ST_ShapeType[a->ObjectChoices.Pic->SpPr->Geometry.PrstGeom->Prst], "rect");
    EXPECT_EQ(doc.GetObjectCount(), 1);
    // Only what the sequence made exists (read through const, nothing more is
    // made): the anchor's other objects and the picture's unused properties
    // cost a pointer each.
    const TEG_ObjectChoices& o = a->ObjectChoices;
    // `Get` returns the bare pointer without making the child, so null here means that the
    // sequence never touched it.
    for (const TXPGBase* absent : std::initializer_list<const TXPGBase*>{
             o.Sp.Get(), o.GrpSp.Get(), o.GraphicFrame.Get(), o.CxnSp.Get(), o.Pic->Style.Get(),
             o.Pic->SpPr->Xfrm.Get(), o.Pic->SpPr->Ln.Get(), o.Pic->SpPr->FillProperties.SolidFill.Get(),
             o.Pic->SpPr->Geometry.CustGeom.Get()})
        EXPECT_EQ(absent, nullptr);
    EXPECT_FALSE(o.Pic->SpPr->Ln->IsAssigned());
    // Asked again after the arrow in the line above: through a const owner the arrow answered
    // without making a line object.
    EXPECT_EQ(o.Pic->SpPr->Ln.Get(), nullptr);
    // The anchor's markers and the picture's non-visual, fill and shape
    // properties, which every picture has, are kept in place: the anchor and
    // the picture are all the sequence allocates.
    auto inside = [](const TXPGBase* made, const void* owner, size_t size) {
        // True when the child's address lies in the owner's own bytes, from its start up to but
        // not including its end. A child allocated separately fails this, and so does a null
        // pointer.
        const auto* p = reinterpret_cast<const char*>(made);
        const auto* o = static_cast<const char*>(owner);
        return made && p >= o && p < o + size;
    };
    for (const TXPGBase* made : {static_cast<const TXPGBase*>(a->From.Get()), static_cast<const TXPGBase*>(a->To.Get())})
        EXPECT_TRUE(inside(made, a, sizeof(TCT_TwoCellAnchor)));
    const TCT_Picture* p = o.Pic.Get();
    for (const TXPGBase* made : std::initializer_list<const TXPGBase*>{
             p->NvPicPr.Get(), p->NvPicPr->CNvPr.Get(), p->NvPicPr->CNvPicPr->PicLocks.Get(), p->BlipFill.Get(),
             p->BlipFill->Blip.Get(), p->BlipFill->FillModeProperties.Stretch.Get(), p->SpPr.Get(),
             p->SpPr->Geometry.PrstGeom.Get()})
        EXPECT_TRUE(inside(made, p, sizeof(TCT_Picture)));
    EXPECT_LT(sizeof(TCT_TwoCellAnchor) + sizeof(TCT_Picture), 1024u);
}

// A picture's fill is stretched: a tile goes, a stretch already there stays,
// with its fill rectangle, and a second call returns it again.
TEST_F(DrawingBindings, CreateStretchReplacesATileAndKeepsTheStretch)
{
    TCT_BlipFillProperties fill;
    fill.FillModeProperties.Tile.Create()->Sx = 100000;
    TCT_StretchInfoProperties* stretch = fill.CreateStretch();
    ASSERT_NE(stretch, nullptr);
    EXPECT_EQ(fill.FillModeProperties.Tile.Get(), nullptr);
    EXPECT_EQ(fill.FillModeProperties.Stretch.Get(), stretch);
    // A value that a new stretch would not have. CreateStretch can return the same address for a
    // stretch it has emptied, as PictureCopySequence shows the stretch to be kept in place, so
    // equal pointers alone would not prove that the contents survived.
    stretch->FillRect->L = 5000;
    EXPECT_EQ(fill.CreateStretch(), stretch);
    EXPECT_EQ(fill.FillModeProperties.Stretch->FillRect->L, 5000);
}

// A workbook whose one sheet (A1 = 7) has the given drawing part.
std::string Book(const std::string& drawing)
{
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto rels = [](const std::string& items) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items + "</Relationships>";
    };
    const std::string ns = xlsxtest::SmlNamespaces();
    std::vector<std::pair<std::string, std::string>> p = {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>")},
        {"xl/_rels/workbook.xml.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>")},
        {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>" +
                                         (drawing.empty() ? std::string() : "<drawing r:id=\"rId1\"/>") + "</worksheet>"},
    };
    // The sheet's `drawing` element, its relationships part and the drawing part go together. With
    // empty text all three are left out, which gives a valid sheet without a drawing and not one
    // with a broken link.
    if (!drawing.empty()) {
        p.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                     rels("<Relationship Id=\"rId1\" Type=\"" + rel + "drawing\" Target=\"../drawings/drawing1.xml\"/>")});
        p.push_back({"xl/drawings/drawing1.xml", drawing});
    }
    // The parts are stored uncompressed. HostileDrawingsCostOneWarning depends on it, as it
    // searches the finished package for a piece of the drawing's text and changes one byte there.
    return xlsxtest::StoredPackage(p);
}

TEST_F(DrawingBindings, HostileDrawingsCostOneWarning)
{
    // Each round wraps the previous text once more, so the only anchor ends up in the innermost of
    // 50 fallbacks. The choices are empty, and finding 1 anchor means the reader went down all 50
    // levels.
    std::string nested = Anchor(Sp("<a:prstGeom prst=\"rect\"/>"));
    for (int i = 0; i < 50; ++i)
        nested = "<mc:AlternateContent><mc:Choice Requires=\"a14\"/><mc:Fallback>" + nested + "</mc:Fallback></mc:AlternateContent>";
    std::string crc = Book(Part(Anchor(Sp("<a:prstGeom prst=\"rect\"/>"))));
    // `prst="` is 6 characters long, so this hits the `r` and leaves `Xect`. The XML is still
    // well-formed and of the same length. Had the checksum been ignored, one anchor with an
    // unknown shape would remain; the case expects 0 anchors.
    crc[crc.find("prst=\"rect\"") + 6] = 'X'; // the stored part no longer matches its CRC
    const struct {
        const char* Name;
        std::string Bytes;
        int Anchors;   // the document after the load
        bool Fails;    // the part is dropped
        int Warnings;  // about the drawing
    } cases[] = {
        {"editAs none", Book(Part(Anchor(Sp(""), " editAs=\"none\""))), 1, false, 1},
        {"prst notAShape", Book(Part(Anchor(Sp("<a:prstGeom prst=\"notAShape\"/>")))), 1, false, 1},
        {"50 nested alternate contents", Book(Part(nested)), 1, false, 0},
        // What was read before the damage stays: the anchor the part breaks off in.
        {"malformed XML", Book("<xdr:wsDr " + kXdr + "><xdr:twoCellAnchor><xdr:from><xdr:co"), 1, true, 1},
        {"10,000-digit marker", Book(Part("<xdr:twoCellAnchor><xdr:from><xdr:col>" + std::string(10000, '9') +
                                          "</xdr:col></xdr:from></xdr:twoCellAnchor>")), 1, false, 1},
        {"a:off of 2^40", Book(Part(Anchor(Sp("<a:xfrm><a:off x=\"1099511627776\" y=\"0\"/></a:xfrm>")))), 1, false, 0},
        {"bad CRC", crc, 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TXpgMemoryStream s = TXpgMemoryStream::View(c.Bytes);
        TLoaded wb;
        ASSERT_NO_THROW(wb.LoadStream(s));
        ASSERT_EQ(wb.SheetCount(), 1);
        // The cell must be there whatever happened to the drawing: damage to the drawing may cost
        // the drawing but not the sheet's values.
        EXPECT_NE(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(0)).find("A1\tn\t7"), std::string::npos);
        EXPECT_EQ(wb.GetSheet(0).Drawing->GetObjectCount(), c.Anchors);
        int drawingWarnings = 0;
        std::string all;
        for (const auto& w : wb.Warnings) {
            all += w + "\n";
            // Counts only the warnings that mention the drawing; the comparison adds 0 or 1. All
            // texts are still gathered in `all`, so a failed count prints everything that was
            // reported.
            drawingWarnings += w.find("drawing") != std::string::npos;
        }
        EXPECT_EQ(drawingWarnings, c.Warnings) << all;
        if (c.Fails)
            EXPECT_NE(all.find("xl/drawings/drawing1.xml"), std::string::npos) << all;
    }
    // A sheet without a drawing part has an empty document and an empty walk.
    const std::string plain = Book("");
    TXpgMemoryStream s = TXpgMemoryStream::View(plain);
    TLoaded wb;
    wb.LoadStream(s);
    EXPECT_EQ(wb.GetSheet(0).Drawing->GetObjectCount(), 0);
    TXLSDrawing walk(wb.GetSheet(0).Drawing.get());
    walk.AfterLoad();
    EXPECT_TRUE(walk.Images.empty() && walk.TextBoxes.empty() && walk.Shapes.empty() && walk.WordArt.empty());
    // With no object to count, the walk reports 1000 and not 0, so MaxId is not simply the highest
    // id found.
    EXPECT_EQ(walk.MaxId, 1000u);
}

// Five anchors go in and the four lists get one entry each, so one anchor is in no list. Its id
// can still count: the highest, 4000, is on the absolute anchor and becomes MaxId, above the 1200
// of the picture.
TEST_F(DrawingBindings, ModelWalkSortsAnchors)
{
    const std::string pic = "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"1200\" name=\"P\"/><xdr:cNvPicPr/></xdr:nvPicPr>"
                            "<xdr:blipFill><a:blip r:embed=\"rId9\"/></xdr:blipFill><xdr:spPr/></xdr:pic>";
    // Marked as a text box by `txBox="1"` alone; it has no text body, so the sorting can not
    // depend on there being text.
    const std::string box = "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"3\" name=\"T\"/><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr>"
                            "<xdr:spPr/></xdr:sp>";
    // A one-cell anchor, so the walk has to go beyond the two-cell list. Its shape differs from a
    // plain one by the 3-D scene in the body properties, and the body has no paragraph at all.
    const std::string art = "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col></xdr:from><xdr:ext cx=\"1\" cy=\"1\"/>" +
                            Sp("", "<xdr:txBody><a:bodyPr><a:scene3d><a:camera prst=\"orthographicFront\"/><a:lightRig "
                                   "rig=\"threePt\" dir=\"t\"/></a:scene3d></a:bodyPr></xdr:txBody>") +
                            "<xdr:clientData/></xdr:oneCellAnchor>";
    const std::string abs = "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"1\" cy=\"1\"/><xdr:sp><xdr:nvSpPr>"
                            "<xdr:cNvPr id=\"4000\" name=\"A\"/><xdr:cNvSpPr/></xdr:nvSpPr></xdr:sp></xdr:absoluteAnchor>";
    TDoc d(Part(Anchor(pic) + Anchor(box) + Anchor(Sp("<a:prstGeom prst=\"ellipse\"/>")) + art + abs));
    TXLSDrawing walk(&d.Doc);
    // The call comes after the document is read and before the lists are looked at. The walk was
    // given the address of `d.Doc`, so `d` has to live as long as it is used.
    walk.AfterLoad();
    EXPECT_EQ(walk.Images.size(), 1u);
    EXPECT_EQ(walk.TextBoxes.size(), 1u);
    EXPECT_EQ(walk.Shapes.size(), 1u);
    EXPECT_EQ(walk.WordArt.size(), 1u);
    EXPECT_EQ(walk.MaxId, 4000u);
}

TEST_F(DrawingBindings, ExtendedPropertiesDeclarations)
{
    TXc12FileData fd;
    const std::vector<std::string> decl = {
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" ",
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\" "};
    EXPECT_EQ(fd.AppProperties().GetRootAttributes(), decl);
    // Clearing twice checks both ways this can go wrong: the declarations must not vanish with the
    // contents, and must not be added a second time. The vectors are compared whole, so order and
    // the space ending each entry count too.
    fd.Clear();
    EXPECT_EQ(fd.AppProperties().GetRootAttributes(), decl);
    fd.Clear();
    EXPECT_EQ(fd.AppProperties().GetRootAttributes(), decl);
    ASSERT_NE(dynamic_cast<TXc12DocPropsAppDoc*>(&fd.AppProperties()), nullptr);
}

} // namespace

namespace {

// One line of the text compared with the script's output in ExtendedPropertiesReadAsElementTree.
// The name, `=`, the value and the line end must match what the script prints.
std::string Field(const std::string& name, const std::string& value) { return name + "=" + value + "\n"; }

// The extended-properties binding reads the vector and array base types in
// any letter case, and its name table holds both types, case ignored.
TEST_F(DrawingBindings, ExtendedPropertiesBaseTypesInAnyLetterCase)
{
    const std::string head = "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                             "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><HeadingPairs>";
    for (const char* v : {"i4", "I4"}) {
        for (const char* a : {"decimal", "DECIMAL", "Decimal"}) {
            SCOPED_TRACE(std::string(v) + " " + a);
            const std::string xml = head + "<vt:vector size=\"1\" baseType=\"" + v + "\"><vt:variant><vt:array lBounds=\"0\" "
                                    "uBounds=\"0\" baseType=\"" + a + "\"><vt:decimal>1.5</vt:decimal></vt:array></vt:variant>"
                                    "</vt:vector></HeadingPairs></Properties>";
            xpgDocPropsApp::TXPGDocDocPropsApp doc;
            int bad = 0;
            // Set before the load, because it is called while values are read. A spelling the
            // binding does not know would raise the count, even if the field happened to hold the
            // expected number.
            doc.Errors.SetBadValueHandler([&](std::string_view, std::string_view, std::string_view) { ++bad; });
            TXpgMemoryStream s = TXpgMemoryStream::View(xml);
            doc.LoadFromStream(s);
            const auto& vec = doc.GetProperties().HeadingPairs->Vector;
            EXPECT_EQ(vec->BaseType, 3);
            ASSERT_EQ(vec->Variant.GetCount(), 1);
            EXPECT_EQ(vec->Variant.GetItems(0)->Array->BaseType, 11);
            EXPECT_EQ(bad, 0);
        }
    }
    // Vector and array types are looked up separately: `Cf` is 20 among the vector types but
    // unknown among the array types. The prefix is required, so a bare `i4` gives -1, and so does
    // a name from the drawing table such as `stscvAccent1`.
    const struct {
        const char* Name;
        int32_t Ordinal; // -1: not in the table
    } rows[] = {{"stvbtI4", 3},      {"STVBTI4", 3},       {"stvbti4", 3},        {"stvbtVariant", 0}, {"stvbtCf", 20},
                {"stabtDecimal", 11}, {"stabtdecimal", 11}, {"STABTERROR", 16},    {"stabtVariant", 0}, {"stabtCf", -1},
                {"stvbtInt", -1},     {"i4", -1},           {"stscvAccent1", -1}};
    for (const auto& r : rows)
        EXPECT_EQ(LookupDocPropsEnumName(r.Name), r.Ordinal) << r.Name;
}

// The extended-properties binding reads every corpus docProps/app.xml as
// ElementTree does (the workbook never loads it; the binding can).
TEST_F(DrawingBindings, ExtendedPropertiesReadAsElementTree)
{
    if (!xlsxtest::HaveCorpus())
        GTEST_SKIP() << "corpus not found";
    size_t read = 0;
    for (const std::string& rel : xlsxtest::CorpusXlsxFiles()) {
        SCOPED_TRACE(rel);
        const std::string file = sl2test::CorpusDir() + "/" + rel;
        const std::string want =
            xlsxtest::RunCommand("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/drawing/drawing_oracle.py app '" + file + "'");
        // Files for which the script prints nothing are passed over and do not count towards
        // `read`.
        if (want.empty())
            continue;
        std::string bytes = xlsxtest::RunCommand("unzip -p '" + file + "' docProps/app.xml");
        xpgDocPropsApp::TXPGDocDocPropsApp doc;
        TXpgMemoryStream s = TXpgMemoryStream::View(bytes);
        doc.LoadFromStream(s);
        const auto& p = doc.GetProperties();
        // The whole text is compared at once, so the fields must be added in the order in which
        // the script prints them.
        std::string got = Field("Application", p.Application) + Field("AppVersion", p.AppVersion) + Field("Company", p.Company) +
                          Field("Manager", p.Manager) + Field("Template", p.Template) + Field("HyperlinkBase", p.HyperlinkBase);
        // Only the first entry names `std::pair`; it sets the element type of the list, and the
        // braces behind it are converted to that type.
        for (auto [n, v] : {std::pair{"DocSecurity", p.DocSecurity}, {"Pages", p.Pages}, {"Words", p.Words},
                            {"Characters", p.Characters}, {"Lines", p.Lines}, {"Paragraphs", p.Paragraphs},
                            {"TotalTime", p.TotalTime}, {"CharactersWithSpaces", p.CharactersWithSpaces}})
            got += Field(n, std::to_string(v));
        // Flattens a vector to one line, its direct strings first and then its variants, joined by
        // `|`. A variant with the text `Worksheets` followed by one with the number 3 gives
        // `lpstr:Worksheets|i4:3`.
        auto vec = [](const xpgDocPropsApp::TCT_Vector& v) {
            std::string out;
            auto add = [&](const std::string& s) { out += (out.empty() ? "" : "|") + s; };
            for (int i = 0; i < v.Lpstr.GetCount(); ++i)
                add("lpstr:" + v.Lpstr.GetItems(i));
            for (const auto& var : v.Variant) {
                if (!var->Lpstr.empty())
                    add("lpstr:" + var->Lpstr);
                // A variant's 0 or empty text looks the same as a field that was never set, so
                // neither is written. Direct strings of the vector are added even when empty.
                if (var->I4 != 0)
                    add("i4:" + std::to_string(var->I4));
            }
            return out;
        };
        got += Field("TitlesOfParts", vec(p.TitlesOfParts->Vector));
        got += Field("HeadingPairs", vec(p.HeadingPairs->Vector));
        EXPECT_EQ(got, want);
        ++read;
    }
    // Without this the test would pass if every file had been skipped above.
    EXPECT_GT(read, 20u);
}

} // namespace

// A run's text reads whole around a comment, a processing instruction or an
// element the binding leaves out inside it, as an XML reader reads it.
TEST_F(DrawingBindings, RunTextsReadWholeAroundMarkup)
{
    // Each piece is put into the middle of the first text and at the start of the second, so both
    // joining and starting late are covered. The word `dropped` belongs to a foreign element and
    // must not appear in the result, while the text on both sides of it must.
    for (const char* inside : {"<!-- c -->", "<?p x?>", "<x:b xmlns:x=\"urn:other\">dropped</x:b>"}) {
        SCOPED_TRACE(inside);
        TDoc d(Part(Anchor(Sp("", std::string("<xdr:txBody><a:bodyPr/><a:p><a:r><a:t>Smith") + inside +
                                      ", John</a:t></a:r><a:r><a:t>" + inside + "abc</a:t></a:r></a:p></xdr:txBody>"))));
        const auto& runs = d.S().TxBody->PList.GetItems(0)->Runs;
        ASSERT_EQ(runs.GetCount(), 2);
        EXPECT_EQ(runs.GetItems(0)->T, "Smith, John");
        EXPECT_EQ(runs.GetItems(1)->T, "abc");
    }
}
