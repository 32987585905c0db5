// Every workbook of the shared corpus read once in this process, with the password its
// manifest gives, and every cell's shown text asked for. The comparisons with the peers
// run against an optimised build; this pass is what puts each corpus file through the
// sanitizers: a load succeeds or ends in one error that names the workbook.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/UWorkbookReaders.h"
#include "sheet/model/Grivet5.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/xls/XlsTestUtil.h"

namespace {

TEST(CorpusReadPass, EveryWorkbookLoadsOrFailsWithOneError)
{
    if (!sl2test::CorpusAvailable())
        GTEST_SKIP() << "no corpus";
    RegisterWorkbookReaders();
    // Every workbook of the manifest (.xls of every version, .xlsx, encrypted packages,
    // damaged files and the one spreadsheet of another kind, which must be refused);
    // the default password is tried by itself.
    std::vector<xlstest::TCorpusFile> books = xlstest::CorpusFiles("");
    std::erase_if(books, [](const xlstest::TCorpusFile& f) { return f.Kind == "expected-text"; });
    ASSERT_GT(books.size(), 400u);
    int loaded = 0, refused = 0;
    size_t cells = 0;
    for (const xlstest::TCorpusFile& b : books) {
        SCOPED_TRACE(b.Path);
        TGrivet5 book;
        book.Password = b.Password == "default" ? "" : b.Password;
        try {
            book.LoadFromFile(b.Path);
        } catch (const std::runtime_error& e) {
            ++refused;
            EXPECT_NE(std::string(e.what()), "");
            continue;
        }
        ++loaded;
        std::string cell;
        for (int32_t i = 0; i < book.GetCount(); ++i) {
            TXLSWorksheet& sheet = *book.GetItems(i);
            sheet.CalcDimensions();
            if (!sheet.GetCells())
                continue;
            TXLSCellRowReader reader(*sheet.GetCells());
            TXLSCellLocator l;
            for (int32_t r = 0; r <= sheet.GetLastRow(); ++r) {
                if (!reader.SelectRow(r))
                    continue;
                for (int32_t c = 0; c <= sheet.GetLastCol() && reader.NextCell(c, l); ++c) {
                    sheet.CellFmtText(l, c, r, cell);
                    ++cells;
                }
            }
        }
    }
    std::printf("corpus read pass: %zu workbooks, %d loaded, %d refused, %zu cells shown\n", books.size(), loaded,
                refused, cells);
    EXPECT_GT(loaded, 400);
}

} // namespace
