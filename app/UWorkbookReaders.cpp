#include "app/UWorkbookReaders.h"

#include <memory>
#include <string>

#include "sheet/model/XLSReaderRegistry5.h"
#include "sheet/xlsx/UXLSReadXLSX.h"

namespace {

class TXlsxLoadedBook : public TXLSLoadedBook {
public:
    TXLSXWorkbook Book;
    int32_t SheetCount() const override { return Book.SheetCount(); }
    std::string SheetName(int32_t i) const override { return Book.GetSheet(i).Name; }
    TXLSCellMMU* SheetCells(int32_t i) const override { return Book.GetSheet(i).Cells.get(); }
    TXc12DataStyleSheet* StyleSheet() const override { return const_cast<TXc12DataStyleSheet*>(&Book.StyleSheet); }
    TXc12DataSST* SST() const override { return const_cast<TXc12DataSST*>(&Book.SST); }
    bool Date1904() const override { return Book.Date1904; }
    std::vector<TDefinedName> DefinedNames() const override
    {
        std::vector<TDefinedName> names;
        for (const TXLSXDefinedName& n : Book.Names)
            names.push_back({n.Name, n.Formula, n.LocalSheetId});
        return names;
    }
};

} // namespace

void RegisterWorkbookReaders()
{
    RegisterPackageReader([](const std::string& fileName) -> std::unique_ptr<TXLSLoadedBook> {
        auto book = std::make_unique<TXlsxLoadedBook>();
        TXLSReadXLSX reader(book->Book);
        reader.LoadFromFile(fileName);
        return book;
    });
}
