/*
 * Reads a workbook through a registered provider session, treating the sheets as tables and asking
 * for counts, field names and records in SQL. A load connects in Open, turns the listed tables
 * into SheetNames, and then queries by position in that list. Cell reads come from the one record
 * set that is open for the current sheet, so SelectSheet or OpenCurrentSheet has to come before
 * them. FRecordsOpen tracks whether that set needs closing.
 */
#include "sheet/model/UAdoExcelObject.h"

#include "core/UStringUtil.h"

#include <stdexcept>

#include "core/ULog.h"
#include "sheet/model/UAdoExcelUtil.h"

namespace {

TExcelProviderFactory& ProviderFactory()
{
    // Built on the first call, so a registration made during another file's static initialisation
    // still finds a constructed object.
    static TExcelProviderFactory factory;
    return factory;
}

} // namespace

void RegisterExcelProvider(TExcelProviderFactory factory) { ProviderFactory() = std::move(factory); }

namespace {
TExcelDriverCheck& DriverCheck()
{
    static TExcelDriverCheck check;
    return check;
}
} // namespace

void RegisterExcelDriverCheck(TExcelDriverCheck check) { DriverCheck() = std::move(check); }

bool IsExcelProviderAvailable(const std::string& fileName)
{
    if (!ProviderFactory())
        return false;
    if (!DriverCheck())
        return true;
    return DriverCheck()(ExcelOdbcDriverName(BuildExcelConnectionString(fileName)));
}

TAdoExcelObject::~TAdoExcelObject()
{
    // A destructor must not let an exception out, so a provider that fails while closing is
    // ignored here.
    try {
        if (FSession) {
            FSession->CloseRecords();
            FSession->Disconnect();
        }
    } catch (...) {
    }
}

TExcelProviderSession& TAdoExcelObject::Session()
{
    if (!FSession)
        throw std::runtime_error("The Office data provider is not open. Excel file: " + FileName);
    return *FSession;
}

void TAdoExcelObject::Open()
{
    ListedTables.clear();
    // A reload keeps the session object and only reconnects it; the records are closed while their
    // connection still exists.
    if (FSession) {
        CloseCurrentSheet();
        FSession->Disconnect();
    }
    const std::string cs = BuildExcelConnectionString(FileName);
    TLog::GetLogger("Global")->Debug("ConnectionString: " + cs);
    const std::string driver = ExcelOdbcDriverName(cs);
    // A missing factory is raised inside the try as well, so both kinds of failure end with the
    // file name.
    try {
        if (!FSession) {
            if (!ProviderFactory())
                throw std::runtime_error("Data source name not found: no ODBC access to the Office data provider \"" +
                                         driver + "\"");
            FSession = ProviderFactory()();
        }
        FSession->Connect(ExcelOdbcConnectionString(cs, FileName));
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + ". Excel file: " + FileName);
    }
}

void TAdoExcelObject::ListSchemaTables(std::vector<std::string>& list, const std::string& tableType)
{
    list.clear();
    for (const auto& [name, type] : Session().ListTables())
        if (type == tableType)
            list.push_back(name);
}

bool TAdoExcelObject::IsSheetToDrop(int32_t index)
{
    // With 5 field names in the first sheet, a later sheet of 2 rows and 3 names goes, while one
    // of 2 rows and 6 names stays.
    const int32_t rows = RowCountOf(index);
    if (index == 0)
        return rows <= 0;
    if (rows > 2)
        return false;
    return FieldNamesOf(0).size() >= FieldNamesOf(index).size();
}

void TAdoExcelObject::LoadSheetNames()
{
    // Without a session the names already in ListedTables are used as they stand.
    if (FSession)
        ListSchemaTables(ListedTables, "TABLE");
    SheetNames = ListedTables;
}

void TAdoExcelObject::FilterSheetNames()
{
    // Going backwards, an erase moves only entries that were already visited.
    for (int32_t i = int32_t(SheetNames.size()) - 1; i >= 0; --i) {
        const std::string& name = SheetNames[size_t(i)];
        const bool dollar = name.size() >= 1 && name.back() == '$';
        const bool dollarUnder = name.size() >= 2 && name.compare(name.size() - 2, 2, "$_") == 0;
        if (!dollar && !dollarUnder)
            continue;
        // Only the last character is cut: "Data$_" looks for "data$", and "Data$" looks for
        // "data".
        const std::string shorter = LowerCase(name.substr(0, name.size() - 1));
        for (const std::string& other : SheetNames)
            if (LowerCase(other) == shorter) {
                // The erase invalidates name and the inner loop's iterators, so the loop must be
                // left at once.
                SheetNames.erase(SheetNames.begin() + i);
                break;
            }
    }
}

int32_t TAdoExcelObject::GetRowCount(int32_t index)
{
    return Session().QueryInteger("select count(1) from [" + SheetNames.at(size_t(index)) + "]");
}

std::vector<std::string> TAdoExcelObject::GetFieldNames(int32_t index)
{
    return Session().QueryFirstRecord("select top 1 * from [" + SheetNames.at(size_t(index)) + "]");
}

void TAdoExcelObject::SelectSheet(int32_t index)
{
    CurrentSheetIndex = index;
    OpenSheetQuery();
}

void TAdoExcelObject::OpenSheetQuery()
{
    CloseCurrentSheet();
    Session().OpenRecords("select * from [" + GetCurrentSheetName() + "]");
    // Set only once the query succeeded; after a throw the next close does not touch records that
    // never opened.
    FRecordsOpen = true;
}

void TAdoExcelObject::CloseCurrentSheet()
{
    if (FSession && FRecordsOpen)
        FSession->CloseRecords();
    FRecordsOpen = false;
}

// Rows are 1-based on both sides but the session's fields are 0-based: cell (1, 1) is
// RecordText(1, 0).
std::string TAdoExcelObject::GetCellString(int32_t row, int32_t col) { return Session().RecordText(row, col - 1); }

// The provider has no number formats: the shown text is the plain one.
void TAdoExcelObject::GetCellFormattedString(int32_t row, int32_t col, std::string& text)
{
    text = GetCellString(row, col);
}
