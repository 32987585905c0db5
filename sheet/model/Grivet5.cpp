#include "sheet/model/Grivet5.h"

#include "sheet/model/XLSFormulaService5.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "sheet/model/XLSReaderRegistry5.h"
#include "sheet/model/Xc12Manager5.h"

namespace fs = std::filesystem;

namespace {

// One entry: a second reader of the same file (the page's preview and the
// session part, or the part's AfterLoad and its run) finds it here, while a
// process that walks many workbooks keeps only the last one in memory.
struct TBookCache {
    std::mutex Lock;
    std::string Path;
    uintmax_t Size = 0;
    fs::file_time_type Time{};
    TXLSFileKind Kind = TXLSFileKind::Unknown;
    std::shared_ptr<TXc12Manager> Book;
    std::shared_ptr<const std::vector<std::string>> Warnings;
};

// A container with the error manager it reports to, in one allocation; the
// shared pointer hands out the container alone.
struct TOwnedBook {
    TXLSErrorManager Errors;
    TXc12Manager Book{&Errors};
};

TBookCache& Cache()
{
    static TBookCache cache;
    return cache;
}

} // namespace

TGrivet5::TGrivet5(TComponent* owner) : TXLSWorkbook(owner) { Clear(1); }
TGrivet5::~TGrivet5() = default;

void TGrivet5::ClearCache()
{
    TBookCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.Lock);
    c.Path.clear();
    c.Book.reset();
    c.Warnings.reset();
}

void TGrivet5::Read() { LoadFromFile(FFilename); }

void TGrivet5::Clear(int32_t sheetCount)
{
    ClearSheets();
    FLoadWarnings.reset();
    FNames.Items.clear();
    if (sheetCount < 0) sheetCount = 0;
    if (sheetCount > 255) sheetCount = 255;
    for (int32_t i = 0; i < sheetCount; ++i)
        AddSheet();
}

void TGrivet5::LoadFromFile(const std::string& fileName)
{
    FFilename = fileName;
    Clear(0);
    std::error_code ec;
    const fs::path path(fileName);
    if (!fs::is_regular_file(path, ec))
        throw std::runtime_error("The file does not exist or is not a regular file: " + fileName);
    const uintmax_t size = fs::file_size(path, ec);
    if (ec)
        throw std::runtime_error("Can not get the size of " + fileName + ": " + ec.message());
    const fs::file_time_type time = fs::last_write_time(path, ec);

    TBookCache& c = Cache();
    {
        std::lock_guard<std::mutex> guard(c.Lock);
        if (c.Book && c.Path == fileName && c.Size == size && c.Time == time) {
            FVersion = c.Kind == TXLSFileKind::Package ? xvExcel2007 : xvExcel97;
            FLoadWarnings = c.Warnings;
            BuildSheets(c.Book);
            AfterRead();
            return;
        }
    }

    uint8_t head[8] = {};
    size_t got = 0;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("Can not open " + fileName + " for reading");
        in.read(reinterpret_cast<char*>(head), sizeof head);
        got = size_t(in.gcount());
    }
    const TXLSFileKind kind = SniffWorkbookBytes(head, got);
    if (kind == TXLSFileKind::Unknown)
        throw std::runtime_error("The file is not a workbook: it is neither a ZIP package (.xlsx) nor a compound file or BIFF stream (.xls)");
    TXLSBookReaderFn reader = FindBookReader(kind);
    if (!reader) {
        if (kind == TXLSFileKind::Package)
            throw std::runtime_error("No xlsx reader is registered");
        throw std::runtime_error("xls not supported yet");
    }
    // A fresh container per file: a cached one may still be read elsewhere.
    auto owned = std::make_shared<TOwnedBook>();
    std::shared_ptr<TXc12Manager> book(owned, &owned->Book);
    auto warnings = std::make_shared<std::vector<std::string>>();
    book->Password = Password;
    reader(fileName, *book, *warnings);
    book->Filename = fileName; // the reader's Clear empties it
    FVersion = kind == TXLSFileKind::Package ? xvExcel2007 : xvExcel97;
    FLoadWarnings = warnings;
    {
        std::lock_guard<std::mutex> guard(c.Lock);
        c.Path = fileName;
        c.Size = size;
        c.Time = time;
        c.Kind = kind;
        c.Book = book;
        c.Warnings = warnings;
    }
    BuildSheets(std::move(book));
    AfterRead();
}

void TGrivet5::LoadFromStreamBIFF(std::string bytes)
{
    Clear(0);
    TXLSBookStreamReaderFn reader = FindBiffStreamReader();
    if (!reader)
        throw std::runtime_error("No xls reader is registered");
    auto owned = std::make_shared<TOwnedBook>();
    std::shared_ptr<TXc12Manager> book(owned, &owned->Book);
    auto warnings = std::make_shared<std::vector<std::string>>();
    book->Password = Password;
    reader(bytes, *book, *warnings);
    book->Filename = FFilename;
    FVersion = xvExcel97;
    FLoadWarnings = warnings;
    BuildSheets(std::move(book));
    AfterRead();
}

void TGrivet5::AfterRead()
{
    FNames.Items.clear();
    const TXc12DefinedNames& names = GetBook()->GetWorkbook()->DefinedNames;
    for (int32_t i = 0; i < names.Count(); ++i) {
        const TXc12DefinedName& d = *names.GetItems(i);
        if (d.Deleted)
            continue;
        // Built-in names keep only their code in the container.
        std::string name = d.BuiltIn < XC12_BUILTIN_NONE ? Xc12BuiltInNames[d.BuiltIn] : d.GetName();
        FNames.Items.push_back({std::move(name), d.GetDefinitionText(), d.LocalSheetId, 0,
                                !d.Compiled.empty() && d.Compiled[0] == 0xFF});
        TXLSName& n = FNames.Items.back();
        n.ModelIndex = i;
        if (n.Compiled) {
            n.Kind = d.DefinitionKind;
            n.Sheet = d.RefSheet, n.Col1 = d.RefCol1, n.Row1 = d.RefRow1, n.Col2 = d.RefCol2, n.Row2 = d.RefRow2;
        }
    }
    // The loaded model may be shared through the cache: the compiled
    // definitions stay with the component's own name list.
    std::unique_ptr<TXLSFormulaService> formulas = GetBook() ? CreateFormulaService(*GetBook()) : nullptr;
    FNames.AfterLoad(FErrors, formulas.get(), nullptr);
}
