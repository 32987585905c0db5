// The summary backend over an Office data provider. On this platform the
// provider is an ODBC driver of the name ExcelOdbcDriverName gives, reached
// through a provider session that the program registers at start-up (the
// database layer lives above this library). Without a registered session, or
// without such a driver (the usual case here), Open fails with a message and
// the native backend reads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sheet/model/UExcelObject.h"

// One connection to a workbook through the provider. Statements use the
// provider's dialect ("select count(1) from [Sheet1$]"). Every failure is an
// exception with the provider's text.
class TExcelProviderSession {
public:
    virtual ~TExcelProviderSession() = default;
    virtual void Connect(const std::string& connectionString) = 0;
    virtual void Disconnect() = 0;
    // The "tables" schema: (TABLE_NAME, TABLE_TYPE) in the provider's order.
    virtual std::vector<std::pair<std::string, std::string>> ListTables() = 0;
    // The first field of the first record as an integer.
    virtual int32_t QueryInteger(const std::string& sql) = 0;
    // The texts of every field of the first record (empty when there is none).
    virtual std::vector<std::string> QueryFirstRecord(const std::string& sql) = 0;
    // Opens the records of a statement for reading by record number.
    virtual void OpenRecords(const std::string& sql) = 0;
    virtual void CloseRecords() = 0;
    // The text of a field (0-based) of a record (1-based) of the open records;
    // NULL gives the empty text. Raises beyond the records or the fields.
    virtual std::string RecordText(int32_t record, int32_t field) = 0;
};

using TExcelProviderFactory = std::function<std::unique_ptr<TExcelProviderSession>()>;
// A later registration replaces an earlier one; an empty function removes it.
void RegisterExcelProvider(TExcelProviderFactory factory);
// Answers whether the ODBC driver of that name is registered on this machine.
using TExcelDriverCheck = std::function<bool(const std::string& driverName)>;
void RegisterExcelDriverCheck(TExcelDriverCheck check);
// The Office-provider backend can be tried for the file: a provider is
// registered and its driver is installed (without a registered check, true
// whenever a provider is registered).
bool IsExcelProviderAvailable(const std::string& fileName);

class TAdoExcelObject : public TExcelObject {
    SL2_CLASS(TAdoExcelObject)
    ~TAdoExcelObject() override;
    // Connects with the workbook's connection string; a failure raises the
    // provider's text + ". Excel file: " + file name.
    void Open() override;
    // The first sheet goes when it has no rows; a later one with at most two
    // rows goes when the first sheet has at least as many field names.
    bool IsSheetToDrop(int32_t index) override;
    void LoadSheetNames() override;
    // Drops "X$_" when "X$" is listed and "X$" when "X" is listed (ignoring case).
    void FilterSheetNames() override;
    int32_t GetRowCount(int32_t index) override;
    std::vector<std::string> GetFieldNames(int32_t index) override;
    void SelectSheet(int32_t index) override;
    void OpenCurrentSheet() override { OpenSheetQuery(); }
    void CloseCurrentSheet() override;
    std::string GetCellString(int32_t row, int32_t col) override;
    void GetCellFormattedString(int32_t row, int32_t col, std::string& text) override;
    using TExcelObject::GetCellFormattedString;

    // The names of the listed tables of a type, in the provider's order.
    void ListSchemaTables(std::vector<std::string>& list, const std::string& tableType);
    // What the provider listed; filled by Open (tests put names here to check the filter).
    std::vector<std::string> ListedTables;

private:
    void OpenSheetQuery();
    TExcelProviderSession& Session();
    std::unique_ptr<TExcelProviderSession> FSession;
    bool FRecordsOpen = false;
};
