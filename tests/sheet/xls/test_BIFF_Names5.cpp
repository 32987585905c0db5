// Names and external references: loading bounded by the record, lookups, paths.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "sheet/xls/BIFF_Names5.h"
#include "sheet/xls/BIFF_Utils5.h"

namespace {
std::vector<uint8_t> B(std::initializer_list<int> v)
{
    std::vector<uint8_t> r;
    for (int x : v)
        r.push_back(uint8_t(x));
    return r;
}
} // namespace

TEST(BIFFNames, InternalSheetsAndRanges)
{
    TExternalNames x;
    EXPECT_EQ(x.FindOrAddInternalSheet(2, 3), 0);
    ASSERT_EQ(x.SupBooks().size(), 1u);
    EXPECT_EQ(x.SupBooks()[0]->TabCount, 3);
    EXPECT_EQ(x.SupBooks()[0]->Marker, SUPBOOK_SELF);
    EXPECT_EQ(x.SupBooks()[0]->GetSheetCount(), 0);
    EXPECT_EQ(x.SupBooks()[0]->GetDisplayPath(), "!");
    EXPECT_EQ(x.FindOrAddInternalSheet(2, 3), 0);
    EXPECT_EQ(x.FindOrAddInternalSheet(1, 3), 1);
    EXPECT_EQ(x.ExtSheets()[1].FirstSheet, 1);
    EXPECT_EQ(x.GetInternalSheet(1), 1);
    EXPECT_EQ(x.GetInternalSheet(7), -1);
    // An entry over sheets 1..3 does not stand for sheet 2 alone... but qualifies by range.
    TExternalNames y;
    y.SupBooks().AddInternalBook(4, SUPBOOK_SELF);
    y.ExtSheets().push_back({0, 1, 3});
    int32_t f, l;
    EXPECT_FALSE(y.GetExternSheetRange(0, f, l));
    y.AdjustForInsertedSheet(0);
    EXPECT_EQ(y.ExtSheets()[0].FirstSheet, 2);
    EXPECT_EQ(y.ExtSheets()[0].LastSheet, 4);
}

TEST(BIFFNames, ExternBookPaths)
{
    TExternalNames x;
    int32_t sb = -1, es = -1;
    EXPECT_FALSE(x.FindOrAddExternSheet("C:\\data\\", "book.xls", sb, es, "Prices"));
    EXPECT_EQ(sb, 0);
    EXPECT_EQ(es, 0);
    const TSupBook& b = *x.SupBooks()[0];
    EXPECT_EQ(b.GetPath(), "C:\\data\\book.xls");
    EXPECT_EQ(b.GetDisplayPath(), "C:\\data\\[book.xls]");
    int32_t si = -1, e2 = -1;
    EXPECT_TRUE(x.FindExternSheet("c:\\DATA\\", "BOOK.xls", si, e2, "prices"));
    EXPECT_EQ(e2, 0);
    EXPECT_EQ(x.GetAsString(0, -1), "'C:\\data\\[book.xls]Prices'!");
    // A path without a folder code still shows its file name in brackets.
    TSupBook bare;
    bare.Path = std::string("\x00\x01" "Book.xls", 10);
    bare.AddSheet(std::string("\x00Sheet1", 7));
    EXPECT_EQ(bare.GetDisplayPath(), "[Book.xls]");
    bare.Path = std::string("\x00\x01\x01" "DBook.xls", 12);
    EXPECT_EQ(bare.GetDisplayPath(), "D:\\[Book.xls]");
}

TEST(BIFFNames, RecordsAreBoundedByTheirLength)
{
    TExternalNames x;
    // SUPBOOK: 1 sheet, encoded path: marker 1, volume D, down one folder, b
    auto sup = B({1, 0, 5, 0, 0, 1, 1, 'D', 3, 'b', 2, 0, 0, 'S', '1'});
    x.LoadSupBook(sup.data(), sup.size());
    EXPECT_EQ(x.SupBooks()[0]->GetPath(), "D:\\\\b");
    EXPECT_EQ(x.SupBooks()[0]->GetSheetCount(), 1);
    auto crn = B({1, 0, 5, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    x.LoadCRN(0, crn.data(), crn.size());
    EXPECT_EQ(x.SupBooks()[0]->Sheets[0].CRNs.size(), 1u);
    EXPECT_THROW(x.LoadCRN(1, crn.data(), crn.size()), std::runtime_error); // Invalid SUPBOOK Sheet Index
    auto ext = B({0, 0, 0, 0, 0, 0, 3, 0, 'A', 'b', 'c', 2, 0, 0x1E, 1});
    x.LoadExternName(ext.data(), ext.size());
    ASSERT_EQ(x.SupBooks()[0]->ExtNames.size(), 1u);
    EXPECT_EQ(x.SupBooks()[0]->ExtNames[0]->GetKind(), 0);
    auto es = B({1, 0, 0, 0, 0, 0, 0, 0});
    x.LoadExternSheet(es.data(), es.size());
    EXPECT_EQ(x.GetAsString(0, 1), "D:\\\\[b]Abc");
    // Counts and lengths that claim more than the record holds.
    const std::vector<std::vector<uint8_t>> bad = {
        B({5, 0, 4, 0, 0, 1, 'D', 3, 'b'}),            // SUPBOOK: 5 sheets, none there
        B({1, 0, 200, 0, 0, 'x'}),                      // SUPBOOK: path longer than the record
        B({1, 0}),                                      // SUPBOOK: too short
    };
    for (const auto& r : bad)
        EXPECT_THROW(x.LoadSupBook(r.data(), r.size()), std::runtime_error);
    auto es2 = B({9, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_THROW(x.LoadExternSheet(es2.data(), es2.size()), std::runtime_error);
    auto ext2 = B({0, 0, 0, 0, 0, 0, 50, 0, 'A'});
    EXPECT_THROW(x.LoadExternName(ext2.data(), ext2.size()), std::runtime_error);
    auto ext3 = B({0, 0, 0, 0, 0, 0, 1, 0, 'A', 200, 0, 1});
    EXPECT_THROW(x.LoadExternName(ext3.data(), ext3.size()), std::runtime_error);
    TExternalNames empty;
    EXPECT_THROW(empty.LoadCRN(0, crn.data(), crn.size()), std::runtime_error); // No SUPBOOK for CRN
}

TEST(BIFFNames, InternalNames)
{
    TInternalNames names;
    // "_xlnm." names are built-in: held by their code, no user-defined text;
    // formulas show them with their prefix.
    TInternalName* n = names.Add();
    n->SetName("_xlnm.Print_Area");
    EXPECT_EQ(n->GetName(), "");
    EXPECT_EQ(n->GetText(), "_xlnm.Print_Area");
    EXPECT_EQ(n->GetBuiltInCode(), 6);
    EXPECT_EQ(n->Options & 1, 1);
    EXPECT_EQ(names.Find("Print_Area"), -1);
    EXPECT_EQ(names.Find("_xlnm.Print_Area"), -1);
    EXPECT_EQ(names.FindText("_XLNM.print_area"), 0);
    TInternalName* filter = names.Add();
    filter->SetName("_xlnm._FilterDatabase");
    filter->SheetIndex = 2;
    EXPECT_EQ(filter->GetName(), "");
    EXPECT_EQ(names.FindBuiltIn(13, 1), filter);
    TInternalName* odd = names.Add();
    odd->SetName("_xlnm.Not_A_Built_In");
    EXPECT_EQ(odd->GetName(), "");
    EXPECT_EQ(odd->GetText(), "_xlnm.Not_A_Built_In");
    EXPECT_EQ(names.Find("Not_A_Built_In"), -1);
    EXPECT_THROW(names.Add()->SetName("_xlnm."), std::runtime_error);
    // A hidden user-defined name (the NAME record's flag 0x0001) stays user-defined.
    TInternalName* hidden = names.Add();
    hidden->Options = 0x0001;
    hidden->Name = StringToBiffBuffer("Hidden");
    EXPECT_EQ(hidden->GetName(), "Hidden");

    TInternalName* m = names.Add();
    m->SetName("Macro1");
    EXPECT_EQ(names.Find("MACRO1"), 5);
    EXPECT_THROW(names.Add()->SetName(""), std::runtime_error);
    // A list is not updating unless a load says so: a taken name raises, with the
    // system's own spelling; a built-in name is never taken as a user-defined one.
    try {
        names.Add()->SetName("macro1");
        ADD_FAILURE() << "a taken name was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "There is allready an area named macro1");
    }
    names.Add()->SetName("_xlnm.Print_Area");
    // Formulas name a name by its position: names keep theirs.
    names.Add()->SetName("Alpha");
    EXPECT_EQ(names.Find("alpha"), names.Count() - 1);
    EXPECT_EQ(names.Find("macro1"), 5);

    // While a load runs, names are taken as they come; after it, a taken name raises.
    TInternalNames loading;
    loading.BeginUpdate();
    loading.Add()->SetName("Zeta");
    loading.Add()->SetName("zeta");
    loading.EndUpdate();
    EXPECT_FALSE(loading.Updating);
    EXPECT_EQ(loading.Count(), 2);
    EXPECT_THROW(loading.Add()->SetName("ZETA"), std::runtime_error);

    TInternalName* b = names.Add();
    b->Name = std::string("\x00\x06", 2);
    b->SheetIndex = 1;
    EXPECT_EQ(b->GetBuiltInCode(), 6);
    EXPECT_EQ(names.FindBuiltIn(6, 0), b);
    int changed = 0;
    names.OnNamesChanged = [&](TInternalNames*, int32_t d) { changed += d; };
    names.DeleteBuiltIn(6, 1);
    EXPECT_EQ(names.FindBuiltIn(6, 0), nullptr);
    EXPECT_EQ(changed, -1);
}

#include "sheet/xls/BIFF_FormulaHandler5.h"

TEST(BIFFNames, HandlerDecodesNamesAndSheets)
{
    TFormulaHandler h;
    h.SheetName = [](int32_t i) { return i == 0 ? std::string("Sheet1") : std::string("My Sheet"); };
    h.ExternalNames().FindOrAddInternalSheet(1, 2);             // entry 0: sheet 1
    h.ExternalNames().ExtSheets().push_back({0, 0xFFFF, 0xFFFF}); // entry 1: a deleted sheet
    h.InternalNames().Add()->SetName("Rates");
    std::string s;
    auto ref3d = B({0x3A, 0, 0, 4, 0, 1, 0xC0});
    h.DecodeFormula(ref3d.data(), ref3d.size(), s);
    EXPECT_EQ(s, "'My Sheet'!B5");
    auto del = B({0x3A, 1, 0, 0, 0, 0, 0xC0});
    h.DecodeFormula(del.data(), del.size(), s);
    EXPECT_EQ(s, "#REF!!A1");
    auto name = B({0x23, 1, 0, 0, 0});
    h.DecodeFormula(name.data(), name.size(), s);
    EXPECT_EQ(s, "Rates");
    EXPECT_EQ(h.ExternSheetToSheet(0), 1);
}

#include "XlsTestUtil.h"

// A LibreOffice workbook whose formulas refer to another workbook: the tables
// the loaders build equal those a struct reader of the records sees.
TEST(BIFFNames, LibreOfficeExternalReferenceMatchesPeer)
{
    using namespace xlstest;
    const std::string f = Fixture("lo_extref.xls");
    TRun ours = Sh(Xlsdump() + " --externs " + Quote(f));
    TRun peer = Sh(Peer() + " externs " + Quote(f));
    ASSERT_EQ(ours.Code, 0);
    ASSERT_EQ(peer.Code, 0);
    EXPECT_EQ(ours.Out, peer.Out);
    EXPECT_NE(ours.Out.find("\"marker\": 1025"), std::string::npos);
    EXPECT_NE(ours.Out.find("\"externsheet\": 2, \"supbook\": 0, \"first\": 1"), std::string::npos);
}
