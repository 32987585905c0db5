// Every workbook of the shared corpus read once in this process, with the password its
// manifest gives, and every cell's shown text asked for. The comparisons with the peers
// run against an optimised build; this pass is what puts each corpus file through the
// sanitizers: a load succeeds or ends in one error that names the workbook.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/UWorkbookReaders.h"
#include "sheet/model/Grivet5.h"
#include "sheet/model/XLSCellMMU5.h"
#include "support/CorpusDir.h"

namespace {

struct TBook {
    std::string Path;
    std::string Password;
};

// Every workbook of the manifest (.xls of every version, .xlsx, encrypted packages,
// damaged files and the one spreadsheet of another kind, which must be refused);
// the default password is tried by itself.
std::vector<TBook> CorpusBooks()
{
    std::vector<TBook> out;
    std::ifstream in(sl2test::CorpusDir() + "/manifest.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (f.size() < 6 || f[4] == "expected-text")
            continue;
        out.push_back({sl2test::CorpusDir() + "/" + f[0], f[5] == "default" ? "" : f[5]});
    }
    return out;
}

TEST(CorpusReadPass, EveryWorkbookLoadsOrFailsWithOneError)
{
    if (!sl2test::CorpusAvailable())
        GTEST_SKIP() << "no corpus";
    RegisterWorkbookReaders();
    const std::vector<TBook> books = CorpusBooks();
    ASSERT_GT(books.size(), 400u);
    int loaded = 0, refused = 0;
    size_t cells = 0;
    for (const TBook& b : books) {
        SCOPED_TRACE(b.Path);
        TGrivet5 book;
        book.Password = b.Password;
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
