// The access layer over a read workbook: the sheets' members (row and column
// formatting objects, comments, merged cells, hyperlinks, validations, pane,
// protection, print settings), the workbook's members and the component's
// reads, walked over two small workbooks that tests/data/model/
// make_access_fixtures.py wrote (openpyxl, xlwt) and, for the xlsx one,
// against openpyxl's reading of it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sheet/drawing/escher/UDrawingObjects.h"
#include "sheet/drawing/escher/UEscherGroup.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/model/Grivet5.h"
#include "sheet/model/XLSAutofilter5.h"
#include "sheet/model/XLSClassFactory5.h"
#include "sheet/model/XLSCondFormat5.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSHyperlinks5.h"
#include "sheet/model/XLSMergedCells5.h"
#include "sheet/model/XLSValidate5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "support/XlsxBookReader.h"
#include "support/ZipBuilder.h"

#include <filesystem>

#include <unistd.h>

namespace {

const std::string kData = std::string(SL2_TEST_DATA_DIR) + "/model/";

// Columns and rows of an area, as "c1 r1 c2 r2".
std::string Area(const TXc12AreaRec& a)
{
    return std::to_string(a.Col1) + " " + std::to_string(a.Row1) + " " + std::to_string(a.Col2) + " " +
           std::to_string(a.Row2);
}

struct AccessLayer : ::testing::Test {
    static void SetUpTestSuite() { RegisterXlsxBookReader(); }
    void SetUp() override { TGrivet5::ClearCache(); }
};

// openpyxl's reading of access.xlsx: the fields of each line by its first field.
std::multimap<std::string, std::vector<std::string>> OpenpyxlReading()
{
    std::multimap<std::string, std::vector<std::string>> lines;
    std::ifstream in(kData + "access.xlsx.expected.tsv");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string f;
        while (std::getline(ss, f, '\t'))
            fields.push_back(f);
        if (line.back() == '\t')
            fields.emplace_back();
        lines.emplace(fields[0], fields);
    }
    return lines;
}

// What the fixtures' hyperlinks become: the address as written, the kind and
// the address and location after the model's treatment.
struct TLinkCase {
    const char* Cell;
    int32_t Row;
    const char* Written;
    int Kind;
    const char* Address;
    const char* Location;
};
const TLinkCase kLinks[] = {
    {"A5", 4, "https://example.com/a b?q=x y&k=v", 1, "https://example.com/a b?q=x%20y&k=v", ""},
    {"A6", 5, "mailto:ann@example.com", 1, "mailto:ann@example.com", ""},
    {"A7", 6, "C:\\docs\\a b.xls", 2, "file:///C:\\docs\\a%20b.xls", ""},
    {"A8", 7, "\\\\server\\share\\a b.xls", 3, "file:///\\\\server\\share\\a%20b.xls", ""},
    {"A9", 8, "Other!B2", 4, "Other!B2", "#Other!B2"},
};

// The members every sheet and workbook have, and the parts both fixtures hold.
void CheckCommonParts(TGrivet5& g, bool xls)
{
    ASSERT_EQ(g.GetCount(), 2);
    TXLSWorksheet* ws = g.SheetByName("data");
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(ws->GetIndex(), 1);
    EXPECT_EQ(ws->GetAsString(0, 2), "30");

    // Members by class.
    EXPECT_EQ(ws->MemberOf<TXc12DataWorksheet>(), ws->GetWorksheet());
    EXPECT_EQ(ws->MemberOf<TCellAreas>(), static_cast<TCellAreas*>(ws->GetSelectedAreas()));
    EXPECT_EQ(ws->MemberOf<TXLSColumns>(), ws->GetColumns());
    EXPECT_EQ(ws->MemberOf<TXLSRows>(), ws->GetRows());
    EXPECT_EQ(ws->MemberOf<TXLSPane>(), nullptr);
    ASSERT_EQ(ws->GetSelectedAreas()->Count(), 1);
    EXPECT_TRUE(ws->GetSelectedAreas()->GetItems(0)->Contains(0, 0));
    EXPECT_EQ(ws->GetCellAreas()->Count(), 0);
    ASSERT_NE(ws->GetRange(), nullptr);
    EXPECT_EQ(ws->GetRange()->GetCell(), ws->GetCell());
    ASSERT_NE(ws->GetFormattedCell(), nullptr);

    // Row 2 bold with a fill, column B italic and 20 characters wide.
    const TXc12XF* rowXF = ws->GetRows()->GetItems(1)->GetRowXF();
    ASSERT_NE(rowXF, nullptr);
    EXPECT_TRUE(rowXF->GetFont()->GetStyle() & FontStyleBit(xfsBold));
    EXPECT_FALSE(ws->GetRows()->GetItems(0)->GetRowXF()->GetFont()->GetStyle() & FontStyleBit(xfsBold));
    TXLSColumn* col = ws->GetColumns()->GetItems(1);
    ASSERT_NE(col->GetRecord(), nullptr);
    EXPECT_NEAR(col->GetRecord()->Width, 20.0, 0.72); // xlsx widths carry the padding
    ASSERT_NE(col->GetRecord()->Style, nullptr);
    EXPECT_TRUE(col->GetRecord()->Style->GetFont()->GetStyle() & FontStyleBit(xfsItalic));
    EXPECT_EQ(ws->GetColumns()->GetItems(0)->GetRecord(), nullptr);

    // Merged cells, made through the class factory.
    ASSERT_EQ(ws->GetMergedCells().Count(), 1);
    EXPECT_NE(dynamic_cast<TXLSMergedCell*>(ws->GetMergedCells().GetItems(0)), nullptr);
    EXPECT_EQ(Area(ws->GetMergedCells().GetItems(0)->AsRec()), "3 0 4 1");

    // Hyperlinks: classified and escaped as the model made them.
    ASSERT_EQ(ws->GetHyperlinks().Count(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        const TLinkCase& c = kLinks[i];
        SCOPED_TRACE(c.Cell);
        auto* h = dynamic_cast<TXLSHyperlink*>(ws->GetHyperlinks()[i]);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->GetCol1(), 0);
        EXPECT_EQ(h->GetRow1(), c.Row);
        EXPECT_EQ(h->GetRow2(), c.Row);
        EXPECT_EQ(h->GetKind(), c.Kind);
        EXPECT_EQ(h->GetKindCopy(), c.Kind);
        EXPECT_EQ(h->GetAddress(), c.Address);
        EXPECT_EQ(h->GetLocation(), c.Location);
        EXPECT_EQ(h->GetOwner(), &ws->GetHyperlinks());
    }

    // Frozen at B2.
    TXLSPane* pane = ws->GetPane();
    EXPECT_TRUE(pane->IsFrozen());
    EXPECT_EQ(pane->GetSplitColX(), 1);
    EXPECT_EQ(pane->GetSplitRowY(), 1);
    EXPECT_EQ(pane->GetLeftCol(), 1);
    EXPECT_EQ(pane->GetTopRow(), 1);
    EXPECT_EQ(pane->GetPane(), &ws->GetSheetView()->Pane);

    // Protected with "secret" (the stored hash of it).
    EXPECT_TRUE(ws->GetProtection()->GetProtected());
    EXPECT_EQ(ws->GetProtection()->GetPasswordHash(), 0xDAA7);

    // A4 landscape with a centred header and footer.
    TXLSPrintSettings* print = ws->GetPrintSettings();
    EXPECT_EQ(print->GetPaperSize(), 9);
    EXPECT_EQ(print->GetOrientation(), 2);
    // The xls reader keeps a sheet's one header and footer as the first-page texts.
    const TXc12HeaderFooter& hf = print->GetHeaderFooter();
    EXPECT_EQ(xls ? hf.FirstHeader : hf.OddHeader, "&CHead");
    EXPECT_EQ(xls ? hf.FirstFooter : hf.OddFooter, "&CFoot");

    // The workbook's members over the read model.
    ASSERT_NE(g.GetCmdFormat(), nullptr);
    EXPECT_EQ(g.GetCmdFormat()->GetStyleSheet(), g.GetBook()->GetStyleSheet());
    EXPECT_EQ(g.GetClipboard()->GetModel(), g.GetBook());
    EXPECT_FALSE(g.GetOptionsDialog()->Uncalced);
    EXPECT_EQ(g.GetOptionsDialog()->GetCalcMode(), g.GetBook()->GetWorkbook()->CalcPr.CalcMode);
    EXPECT_EQ(g.GetWorkbookData()->GetViews(), &g.GetBook()->GetWorkbook()->BookViews);
    EXPECT_EQ(g.GetErrorManager(), &g.GetErrors());
}

} // namespace

TEST_F(AccessLayer, XlsxWalkEqualsWhatWasWrittenAndOpenpyxlsReading)
{
    TGrivet5 g;
    g.LoadFromFile(kData + "access.xlsx");
    EXPECT_EQ(g.GetVersion(), xvExcel2007);
    CheckCommonParts(g, false);
    TXLSWorksheet* ws = g.SheetByName("Data");
    ASSERT_NE(ws, nullptr);
    const auto expected = OpenpyxlReading();

    // Hyperlinks as openpyxl reads them are the addresses written.
    auto links = expected.equal_range("hyperlink");
    int i = 0;
    for (auto it = links.first; it != links.second; ++it, ++i) {
        ASSERT_LT(i, 5);
        EXPECT_EQ(it->second[1], kLinks[i].Cell);
        EXPECT_EQ(it->second[2].empty() ? it->second[3] : it->second[2], kLinks[i].Written);
    }
    EXPECT_EQ(i, 5);
    EXPECT_EQ(expected.find("merged")->second[1], "D1:E2");

    // The comment on B2.
    TXLSComments* comments = ws->GetComments();
    ASSERT_EQ(comments->Count(), 1);
    const int32_t at = comments->IndexOf(1, 1);
    ASSERT_EQ(at, 0);
    const TXc12Comment* note = comments->GetItems(at)->GetComment();
    const auto& c = expected.find("comment")->second;
    ASSERT_NE(note->GetAuthor(), nullptr);
    EXPECT_EQ(note->GetAuthor()->GetName(), c[2]);
    EXPECT_EQ(note->Text, c[3]);

    // The defined name, compiled as one area of one sheet.
    ASSERT_EQ(g.GetNames().Items.size(), 1u);
    const auto& n = expected.find("name")->second;
    EXPECT_EQ(g.GetNames().Items[0].Name, n[1]);
    EXPECT_EQ("Data!" + std::string("$A$1:$A$3"), n[2]);
    EXPECT_EQ(g.GetNames().Items[0].Kind, 2);
    EXPECT_EQ(g.GetNames().Items[0].Sheet, 1);

    // Validations, made through the class factory.
    TXc12DataValidations& dv = ws->GetValidations();
    ASSERT_EQ(dv.Count(), 2);
    auto vals = expected.equal_range("validation");
    struct TDv { const char* Area; uint8_t Type; const char* F1; const char* F2; };
    const TDv want[] = {{"5 0 5 4", 1, "1", "10"}, {"6 0 6 0", 3, "\"red,green\"", ""}};
    i = 0;
    for (auto it = vals.first; it != vals.second; ++it, ++i) {
        SCOPED_TRACE(it->second[1]);
        auto* v = dynamic_cast<TXLSDataValidation*>(dv.GetItems(i));
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->Sqref.Count(), 1);
        EXPECT_EQ(Area(v->Sqref.GetItems(0)->AsRec()), want[i].Area);
        EXPECT_EQ(v->Type, want[i].Type);
        EXPECT_EQ(v->Formula1, it->second[4]);
        EXPECT_EQ(v->Formula1, want[i].F1);
        EXPECT_EQ(v->Formula2, it->second[5]);
        EXPECT_EQ(v->Formula2, want[i].F2);
        EXPECT_TRUE(v->Intersects(5, 0, 6, 2));
    }

    // Pane, protection and print settings as openpyxl reads them.
    EXPECT_EQ(expected.find("pane")->second[1], "B2");
    EXPECT_EQ(expected.find("protection")->second[2], "DAA7");
    EXPECT_EQ(expected.find("paper")->second[1], std::to_string(ws->GetPrintSettings()->GetPaperSize()));
    EXPECT_EQ(expected.find("paper")->second[2], "landscape");
    EXPECT_EQ("&C" + expected.find("header")->second[1], ws->GetPrintSettings()->GetHeaderFooter().OddHeader);
    ASSERT_EQ(ws->GetPrintSettings()->GetHorizPagebreaks().Count(), 1);
    EXPECT_EQ(std::to_string(ws->GetPrintSettings()->GetHorizPagebreaks()[0]->Id), expected.find("rowbreak")->second[1]);
    EXPECT_EQ(expected.find("row")->second[2], "1");
    EXPECT_EQ(expected.find("column")->second[3], "1");
}

TEST_F(AccessLayer, XlsWalkEqualsWhatWasWritten)
{
    TGrivet5 g;
    g.LoadFromFile(kData + "access.xls");
    EXPECT_EQ(g.GetVersion(), xvExcel97);
    CheckCommonParts(g, true);
    // xlwt writes no notes, names or validations.
    TXLSWorksheet* ws = g.SheetByName("Data");
    EXPECT_EQ(ws->GetComments()->Count(), 0);
    EXPECT_TRUE(g.GetNames().Items.empty());
    EXPECT_EQ(ws->GetValidations().Count(), 0);
}

TEST_F(AccessLayer, ComponentReadsStreamsAndChangesVersion)
{
    // A new component: one sheet "Sheet1" of an xlsx workbook, with its members.
    TGrivet5 g;
    EXPECT_EQ(g.GetVersion(), xvExcel2007);
    ASSERT_EQ(g.GetCount(), 1);
    EXPECT_EQ(g.GetItems(0)->GetName(), "Sheet1");
    EXPECT_NE(g.GetItems(0)->GetPrintSettings(), nullptr);
    EXPECT_EQ(g.GetItems(0)->GetPrintSettings()->GetPaperSize(), g.GetBook()->DefaultPaperSize & 0x7F);
    EXPECT_NE(g.GetCmdFormat(), nullptr);
    EXPECT_EQ(g.AddSheet()->GetName(), "Sheet2");
    EXPECT_EQ(g.GetBook()->GetWorksheets()->Count(), 2);
    EXPECT_FALSE(g.InsertBIFFPicture(TXLSPictureAnchor{}, 0, 0, 0));
    EXPECT_FALSE(g.GetOnFunction());

    // An .xls file handed over as a stream said to be a package is still
    // read as .xls when the content is tested; a package is read as one.
    for (const char* name : {"access.xls", "access.xlsx"}) {
        SCOPED_TRACE(name);
        std::ifstream in(kData + name, std::ios::binary);
        g.LoadFromStream(in, true);
        EXPECT_EQ(g.GetVersion(), std::string(name) == "access.xls" ? xvExcel97 : xvExcel2007);
        ASSERT_EQ(g.GetCount(), 2);
        EXPECT_EQ(g.GetItems(1)->GetHyperlinks().Count(), 5);
    }
    // Untested content goes to the package reader, which names the problem.
    std::ifstream xls(kData + "access.xls", std::ios::binary);
    EXPECT_THROW(g.LoadFromStream(xls, false), std::runtime_error);

    // Becoming an Excel 97 workbook empties it (warning 6003) into one empty sheet.
    g.LoadFromFile(kData + "access.xlsx");
    const int32_t warnings = g.GetErrors().WarningCount();
    g.SetVersion(xvExcel97);
    EXPECT_EQ(g.GetVersion(), xvExcel97);
    EXPECT_EQ(g.GetErrors().WarningCount(), warnings + 1);
    ASSERT_EQ(g.GetCount(), 1);
    EXPECT_EQ(g.GetItems(0)->GetName(), "Sheet1");
    EXPECT_TRUE(g.GetItems(0)->IsEmpty());
    g.SetVersion(xvExcel2007);
    EXPECT_EQ(g.GetVersion(), xvExcel2007);
    EXPECT_EQ(g.GetBook()->GetVersion(), xvExcel2007);

    // A direct read with a cell event makes the component read the file
    // itself (not from the cache), firing the event.
    int cells = 0;
    g.DirectRead = true;
    g.OnReadCell = [&cells](TXLSEventCell&) { ++cells; };
    g.LoadFromFile(kData + "access.xls");
    EXPECT_GT(cells, 0);
}

TEST_F(AccessLayer, DrawingTakesAPicture)
{
    TGrivet5 g;
    g.LoadFromFile(kData + "access.xlsx");
    TXLSDrawing* d = g.GetItems(1)->GetDrawing();
    ASSERT_NE(d, nullptr);
    // A 1x1 PNG.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                          "\0\0\0\rIDATx\x9c" "c\xf8\x0f\0\0\x01\x01\0\x05\x18\xd8N\0\0\0\0IEND\xae" "B`\x82",
                          67);
    TXLSPictureAnchor at;
    at.Col1 = 1, at.Row1 = 2, at.Col1Offset = 10.4, at.Col2 = 3, at.Row2 = 5, at.Row2Offset = 20.6;
    TXLSDrawingImage* image = d->AddPicture("dot.png", png, at);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(d->Images.Count(), 1);
    EXPECT_EQ(d->Images[0], image);
    EXPECT_EQ(image->GetDrawing(), d);
    const TXc12PictureAnchor a = image->GetAnchor();
    EXPECT_EQ(a.Col1, 1);
    EXPECT_EQ(a.Row1, 2);
    EXPECT_EQ(a.Col1Off, 10);
    EXPECT_EQ(a.Col2, 3);
    EXPECT_EQ(a.Row2, 5);
    EXPECT_EQ(a.Row2Off, 21);
    EXPECT_EQ(image->GetName(), "Picture " + std::to_string(image->GetId()));
    EXPECT_TRUE(image->Object.HasBlip);
    // The walk of the document finds it again.
    d->AfterLoad();
    EXPECT_EQ(d->Images.Count(), 1);
    // A picture the image list refuses (no known type) adds nothing.
    EXPECT_EQ(d->AddPicture("dot.gif", "GIF89a", at), nullptr);
    EXPECT_EQ(d->Images.Count(), 1);
    // The sheet's drawing hands BIFF pictures to the workbook, which holds no xls object.
    EXPECT_FALSE(d->InsertBIFFPicture(at, 0, 0));
}

// A read .xls workbook keeps its xls workbook object for as long as the
// component lives: a picture given to a sheet's drawing lands in that sheet's
// BIFF drawing, at the anchor's first corner with its offsets and its second
// corner with the offsets given. Whether the model came from the load cache
// or not; an xlsx workbook and a component that lets the object go have none.
TEST_F(AccessLayer, PictureGoesIntoTheBiffDrawingOfAReadXls)
{
    const std::string drawing97 = std::string(SL2_TEST_DATA_DIR) + "/xls/drawing/drawing97.xls";
    const std::string dir = ::testing::TempDir() + "/sl2_biff_picture_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string png = dir + "/dot.png";
    {
        std::ofstream out(png, std::ios::binary);
        out << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                           "\0\0\0\rIDATx\x9c" "c\xf8\x0f\0\0\x01\x01\0\x05\x18\xd8N\0\0\0\0IEND\xae" "B`\x82",
                           67);
    }
    TXLSPictureAnchor at;
    at.FileName = png;
    at.Col1 = 2, at.Col1Offset = 0.25, at.Row1 = 3, at.Row1Offset = 0.5, at.Col2 = 4, at.Row2 = 8;

    struct Case {
        const char* name;
        std::string file;
        bool keep;
        const char* cachedBy; // the component that read the file first: "keeping", "freeing" or nullptr
        bool inserted;
    } cases[] = {
        {"read xls", drawing97, true, nullptr, true},
        {"xls from the cache of a keeping read", drawing97, true, "keeping", true},
        {"xls cached by a read that let it go", drawing97, true, "freeing", true},
        {"xls read by a component that lets it go", drawing97, false, nullptr, false},
        {"xlsx", kData + "access.xlsx", true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGrivet5::ClearCache();
        TGrivet5 first;
        if (c.cachedBy) {
            first.KeepXlsWorkbook = std::string(c.cachedBy) == "keeping";
            first.LoadFromFile(c.file);
        }
        TGrivet5 g;
        g.KeepXlsWorkbook = c.keep;
        g.LoadFromFile(c.file);
        ASSERT_GE(g.GetCount(), 2);
        TXLSDrawing* d = g.GetItems(1)->GetDrawing();
        ASSERT_NE(d, nullptr);
        auto* xls = dynamic_cast<TBIFF5*>(g.GetXlsWorkbook());
        EXPECT_EQ(xls != nullptr, c.inserted);
        if (!c.inserted) {
            EXPECT_FALSE(d->InsertBIFFPicture(at, 0.5, 0.25));
            continue;
        }
        auto* layer = dynamic_cast<TXLSDrawingLayer*>(xls->Drawings());
        ASSERT_NE(layer, nullptr);
        const int32_t stored = layer->Group().Count();
        const int32_t pictures = layer->SheetDrawing(1) ? layer->SheetDrawing(1)->Objects->Pictures.Count() : 0;
        ASSERT_TRUE(d->InsertBIFFPicture(at, 0.5, 0.25));
        ASSERT_EQ(layer->Group().Count(), stored + 1);
        EXPECT_EQ(layer->Group().GetMSOPicture(stored)->Type, msoblipPNG);
        ASSERT_NE(layer->SheetDrawing(1), nullptr);
        const TDrwPictures& list = layer->SheetDrawing(1)->Objects->Pictures;
        ASSERT_EQ(list.Count(), pictures + 1);
        const TDrwPicture& p = *list.GetItems(list.Count() - 1);
        EXPECT_EQ(p.GetPictureId(), stored + 1);
        EXPECT_EQ(std::vector<double>({double(p.GetCol1()), p.GetCol1Offset(), double(p.GetRow1()), p.GetRow1Offset(),
                                       double(p.GetCol2()), p.GetCol2Offset(), double(p.GetRow2()), p.GetRow2Offset()}),
                  std::vector<double>({2, 0.25, 3, 0.5, 4, 0.5, 8, 0.25}));
        // A picture that cannot be read raises and leaves the drawing as it was.
        TXLSPictureAnchor gif = at;
        gif.FileName = dir + "/dot.gif";
        std::ofstream(gif.FileName, std::ios::binary) << "GIF89a";
        EXPECT_THROW(d->InsertBIFFPicture(gif, 0, 0), std::runtime_error);
        EXPECT_EQ(layer->Group().Count(), stored + 1);
        EXPECT_EQ(list.Count(), pictures + 1);
        // The changed workbook is no longer served from the cache.
        TGrivet5 later;
        later.LoadFromFile(c.file);
        EXPECT_NE(later.GetXlsWorkbook(), g.GetXlsWorkbook());
        // Clearing the component lets the object go.
        g.Clear(1);
        EXPECT_EQ(g.GetXlsWorkbook(), nullptr);
        EXPECT_FALSE(g.InsertBIFFPicture(at, 0, 0, 0));
    }
    std::filesystem::remove_all(dir);
}

// Every cell of the array formula A1:A2 = {B1:B2*2} of an xlsx workbook reads
// as that formula (a spreadsheet writes the member A2 with its value only).
TEST_F(AccessLayer, ArrayFormulaMembersOfAnXlsxReadTheirFormula)
{
    const std::string rows = "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A2\">B1:B2*2</f><v>2</v></c>"
                             "<c r=\"B1\"><v>1</v></c></row>"
                             "<row r=\"2\"><c r=\"A2\"><v>4</v></c><c r=\"B2\"><v>2</v></c></row>";
    const std::string path = ::testing::TempDir() + "/sl2_array_" + std::to_string(::getpid()) + ".xlsx";
    std::ofstream(path, std::ios::binary) << ziptest::BuildZip(ziptest::MinimalWorkbook(ziptest::SheetXml(rows)));
    TGrivet5 g;
    g.LoadFromFile(path);
    std::filesystem::remove(path);
    TXLSWorksheet* s = g.GetItems(0);
    EXPECT_EQ(s->GetAsFormula(0, 0), "B1:B2*2");
    EXPECT_EQ(s->GetAsFormula(0, 1), "B1:B2*2");
    EXPECT_EQ(s->GetAsFmtString(0, 1), "4");
}

TEST_F(AccessLayer, ClassFactoryMakesEveryKind)
{
    TXLSErrorManager errors;
    TXLSClassFactoryImpl factory;
    TXc12Manager model(&errors, &factory);
    factory.SetModel(&model);
    TXc12Hyperlinks owner;
    struct TCase {
        int32_t Kind;
        bool (*IsRight)(TXLSClassObject*);
    };
    const TCase cases[] = {
        {xckNames, [](TXLSClassObject* o) { return dynamic_cast<TXc12DefinedNames*>(o) != nullptr; }},
        {xckName, [](TXLSClassObject* o) { return dynamic_cast<TXc12DefinedName*>(o) != nullptr; }},
        {xckMergedCells, [](TXLSClassObject* o) { return dynamic_cast<TXLSMergedCells*>(o) != nullptr; }},
        {xckMergedCell, [](TXLSClassObject* o) { return dynamic_cast<TXLSMergedCell*>(o) != nullptr; }},
        {xckHyperlinks, [](TXLSClassObject* o) { return dynamic_cast<TXLSHyperlinks*>(o) != nullptr; }},
        {xckHyperlink, [](TXLSClassObject* o) { return dynamic_cast<TXLSHyperlink*>(o) != nullptr; }},
        {xckDataValidations, [](TXLSClassObject* o) { return dynamic_cast<TXLSDataValidations*>(o) != nullptr; }},
        {xckDataValidation, [](TXLSClassObject* o) { return dynamic_cast<TXLSDataValidation*>(o) != nullptr; }},
        {xckConditionalFormat, [](TXLSClassObject* o) { return dynamic_cast<TXLSConditionalFormat*>(o) != nullptr; }},
        {xckConditionalFormats, [](TXLSClassObject* o) { return dynamic_cast<TXLSConditionalFormats*>(o) != nullptr; }},
        {xckAutofilter, [](TXLSClassObject* o) { return dynamic_cast<TXLSAutofilter*>(o) != nullptr; }},
        {xckAutofilterColumn, [](TXLSClassObject* o) { return dynamic_cast<TXLSAutofilterColumn*>(o) != nullptr; }},
        {xckDrawingDoc, [](TXLSClassObject* o) { return dynamic_cast<TXc12DrawingDocIntf*>(o) != nullptr; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        std::unique_ptr<TXLSClassObject> made = factory.CreateAClass(c.Kind, c.Kind == xckHyperlink ? &owner : nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(c.IsRight(made.get()));
    }
    EXPECT_EQ(factory.CreateAClass(13, nullptr), nullptr);
    EXPECT_EQ(factory.CreateAClass(-1, nullptr), nullptr);
    // The hyperlink remembers its owner; the model's lists make their items through the factory.
    auto link = factory.CreateAClass(xckHyperlink, &owner);
    EXPECT_EQ(static_cast<TXLSHyperlink*>(link.get())->GetOwner(), &owner);
    TXc12DataWorksheet* ws = model.GetWorksheets()->Add(-1);
    EXPECT_NE(dynamic_cast<TXLSHyperlink*>(ws->Hyperlinks.Add()), nullptr);
    EXPECT_NE(dynamic_cast<TXLSDataValidation*>(ws->DataValidations.Add()), nullptr);
    EXPECT_NE(dynamic_cast<TXLSConditionalFormat*>(ws->ConditionalFormatting.Add()), nullptr);
    EXPECT_NE(dynamic_cast<TXLSMergedCell*>(ws->MergedCells.Add()), nullptr);
    EXPECT_NE(dynamic_cast<TXLSAutofilterColumn*>(ws->AutoFilter.FilterColumns.Add()), nullptr);
    // Without a factory the model keeps its own classes.
    TXc12Manager plain(&errors);
    TXc12DataWorksheet* bare = plain.GetWorksheets()->Add(-1);
    EXPECT_EQ(dynamic_cast<TXLSHyperlink*>(bare->Hyperlinks.Add()), nullptr);
}
