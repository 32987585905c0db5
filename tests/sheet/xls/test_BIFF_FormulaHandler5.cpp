// The BIFF workbook's formula handler as the record reader fills it: external
// references, names classified through the EXTERNSHEET table, cell formulas
// decoded with names and sheets resolved and compiled back to their tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XlsTestUtil.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/Xc12DataWorkbook5.h"
#include "sheet/model/Xc12DataWorksheet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/formula/BIFFFormulaDecode5.h"

namespace {

struct TLoadedXls {
    TXLSErrorManager Errors;
    TXc12Manager Book{&Errors};
    TBIFF5 Xls{&Book};
    explicit TLoadedXls(const std::string& file)
    {
        Book.Clear();
        Book.BeginLoad();
        Xls.SetFilename(file);
        Xls.LoadFromStream(nullptr);
        Book.EndLoad();
    }
    // The stored tokens of a formula cell.
    std::vector<uint8_t> Tokens(int32_t sheet, int32_t col, int32_t row)
    {
        TXLSCellMMU& c = *Book.GetWorksheets()->GetItems(sheet)->GetCells();
        TXLSCellLocator l;
        if (!c.FindCell(col, row, l) || !c.IsFormulaCompiled(l))
            return {};
        int32_t n = 0;
        const uint8_t* p = c.GetFormulaPtgs(l, n);
        return std::vector<uint8_t>(p, p + n);
    }
};

TEST(BIFFFormulaHandler, ReaderFillsExternalReferencesAndNames)
{
    TLoadedXls x(xlstest::Fixture("lo_extref.xls"));
    TFormulaHandler& h = x.Xls.Formulas();
    // The own workbook and the other file; three EXTERNSHEET entries.
    ASSERT_EQ(h.ExternalNames().SupBooks().size(), 2u);
    EXPECT_EQ(h.ExternalNames().ExtSheets().size(), 3u);
    EXPECT_EQ(h.Sheets, (std::vector<std::string>{"Main", "Two"}));
    // The defined name: its text decoded, one area of the first sheet.
    const TXc12DefinedNames& names = x.Book.GetWorkbook()->DefinedNames;
    const TXc12DefinedName* total = nullptr;
    for (int32_t i = 0; i < names.Count(); ++i)
        if (names.GetItems(i)->GetName() == "Total")
            total = names.GetItems(i);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->Definition, "Main!$A$1:$A$2");
    EXPECT_EQ(total->DefinitionKind, 2);
    EXPECT_EQ(total->RefSheet, 0);
    EXPECT_EQ(total->RefRow1 & 0xFFFFF, 0);
    EXPECT_EQ(total->RefRow2 & 0xFFFFF, 1);
    // Cell formulas decode with the other book (LibreOffice lists it without
    // sheets) and the own second sheet by name.
    std::string text;
    const std::vector<uint8_t> a1 = x.Tokens(0, 0, 0), a2 = x.Tokens(0, 0, 1);
    ASSERT_FALSE(a1.empty());
    ASSERT_FALSE(a2.empty());
    h.DecodeFormula(a1.data(), a1.size(), text);
    EXPECT_NE(text.find("other.xlsx"), std::string::npos) << text;
    h.DecodeFormula(a2.data(), a2.size(), text);
    EXPECT_NE(text.find("+Two!B2"), std::string::npos) << text;
    // Compiling finds the EXTERNSHEET entries the file has: the name's
    // definition gives back its stored tokens, Two!B2 the entry of sheet 2.
    std::vector<uint8_t> buf(1024);
    int32_t n = h.EncodeFormula(total->Definition, 0, int32_t(buf.size()), buf.data());
    EXPECT_TRUE(BiffTokensEqual(total->Compiled.data(), total->Compiled.size(), buf.data(), size_t(n)));
    n = h.EncodeFormula("Two!B2", 0, int32_t(buf.size()), buf.data());
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + n), (std::vector<uint8_t>{0x5A, 2, 0, 1, 0, 1, 0xC0}));
    // Nothing new was added to the tables by compiling what they hold.
    EXPECT_EQ(h.ExternalNames().SupBooks().size(), 2u);
    EXPECT_EQ(h.ExternalNames().ExtSheets().size(), 3u);
}

} // namespace
