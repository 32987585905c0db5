/*
 * Connects the workbook component to the code that reads xlsx packages, BIFF workbooks and
 * workbooks behind an ODBC driver. The registered lambdas make their reader anew for each call,
 * fill the caller's book and pass its warnings along. The ODBC session has to be connected before
 * it runs a statement; it copies the result rows into memory as text, and record lookups are
 * answered from that copy until the records are closed, replaced or the session disconnects.
 */
#include "app/UWorkbookReaders.h"

#include <memory>
#include <string>

#include "db/UOdbc.h"
#include "sheet/model/UAdoExcelObject.h"
#include "sheet/model/XLSReaderRegistry5.h"
#include "sheet/xls/formula/XLSFormulaHandler.h"
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgStream.h"

#include <stdexcept>

namespace {

// The Office data provider's part as an ODBC connection: a driver that reads
// workbooks answers the provider's statements. Records are read whole when a
// sheet is opened, so that cells can be read by record number in any order.
class TOdbcExcelSession : public TExcelProviderSession {
public:
    // The body runs before the members are destroyed, so an open connection is ended while FDbc
    // still holds its handle.
    ~TOdbcExcelSession() override { Disconnect(); }

    void Connect(const std::string& connectionString) override
    {
        // Connecting again starts afresh: the earlier connection and its records are gone even
        // when the new attempt fails.
        Disconnect();
        FDbc = TOdbcDbc::Create(TOdbcEnv::Shared());
        // SQLDriverConnect takes a non-const buffer, so it gets a copy of the caller's string.
        std::string cs = connectionString;
        SQLCHAR out[1024];
        SQLSMALLINT outLen = 0;
        SQLRETURN rc = SQLDriverConnect(FDbc.Get(), nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQLSMALLINT(cs.size()),
                                        out, SQLSMALLINT(sizeof out), &outLen, SQL_DRIVER_NOPROMPT);
        OdbcCheck(rc, SQL_HANDLE_DBC, FDbc.Get(), "Can not open the workbook through ODBC");
        // Set only after the check: when that throws, Dbc() keeps refusing and Disconnect() makes
        // no SQLDisconnect call.
        FConnected = true;
    }

    void Disconnect() override
    {
        FRecords.clear();
        if (FConnected)
            SQLDisconnect(FDbc.Get());
        FConnected = false;
        // The handle goes last, because ODBC does not free a connection handle that is still
        // connected.
        FDbc.Reset();
    }

    std::vector<std::pair<std::string, std::string>> ListTables() override
    {
        TOdbcStmt stmt = TOdbcStmt::Create(Dbc());
        OdbcCheck(SQLTables(stmt.Get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_HANDLE_STMT, stmt.Get(),
                  "Can not list the sheets");
        std::vector<std::pair<std::string, std::string>> tables;
        // In an SQLTables result the third column is the table name and the fourth its type, so
        // each pair is name and type.
        for (const auto& row : Fetch(stmt, -1))
            if (row.size() >= 4)
                tables.emplace_back(row[2], row[3]);
        return tables;
    }

    int32_t QueryInteger(const std::string& sql) override
    {
        const auto rows = Run(sql, 1);
        if (rows.empty() || rows[0].empty())
            throw std::runtime_error("No record from: " + sql);
        try {
            // stol stops at the first character that is no digit, so "12.0" gives 12; empty text,
            // which is also what NULL becomes, throws and is reported with the statement.
            return int32_t(std::stol(rows[0][0]));
        } catch (const std::exception&) {
            throw std::runtime_error("'" + rows[0][0] + "' is not an integer, from: " + sql);
        }
    }

    std::vector<std::string> QueryFirstRecord(const std::string& sql) override
    {
        auto rows = Run(sql, 1);
        return rows.empty() ? std::vector<std::string>() : std::move(rows[0]);
    }

    // Run finishes before the assignment, so a failing statement leaves the earlier records in
    // place.
    void OpenRecords(const std::string& sql) override { FRecords = Run(sql, -1); }
    void CloseRecords() override { FRecords.clear(); }

    std::string RecordText(int32_t record, int32_t field) override
    {
        // Records count from 1 and fields from 0: record 1, field 0 is FRecords[0][0].
        if (record < 1 || size_t(record) > FRecords.size())
            throw std::runtime_error("Record " + std::to_string(record) + " is outside the " + std::to_string(FRecords.size()) +
                                     " records of the sheet");
        const auto& row = FRecords[size_t(record - 1)];
        if (field < 0 || size_t(field) >= row.size())
            throw std::runtime_error("Field " + std::to_string(field) + " is outside the " + std::to_string(row.size()) +
                                     " fields of the sheet");
        return row[size_t(field)];
    }

private:
    // ListTables and Run take their handle from here, so a statement before Connect or after
    // Disconnect ends in this exception.
    SQLHDBC Dbc() const
    {
        if (!FConnected)
            throw std::runtime_error("The workbook is not open through ODBC");
        return FDbc.Get();
    }

    std::vector<std::vector<std::string>> Run(const std::string& sql, long maxRows)
    {
        TOdbcStmt stmt = TOdbcStmt::Create(Dbc());
        std::string text = sql;
        OdbcCheck(SQLExecDirect(stmt.Get(), reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size())),
                  SQL_HANDLE_STMT, stmt.Get(), sql);
        return Fetch(stmt, maxRows);
    }

    // Every field as text (NULL as the empty text); maxRows < 0 reads all.
    static std::vector<std::vector<std::string>> Fetch(TOdbcStmt& stmt, long maxRows)
    {
        SQLSMALLINT cols = 0;
        OdbcCheck(SQLNumResultCols(stmt.Get(), &cols), SQL_HANDLE_STMT, stmt.Get(), "Can not count the fields");
        std::vector<std::vector<std::string>> rows;
        // With maxRows 1 the loop stops after one row without a second SQLFetch; with -1 it goes
        // on until SQL_NO_DATA.
        while (maxRows < 0 || long(rows.size()) < maxRows) {
            SQLRETURN rc = SQLFetch(stmt.Get());
            if (rc == SQL_NO_DATA)
                break;
            OdbcCheck(rc, SQL_HANDLE_STMT, stmt.Get(), "Can not read a record");
            std::vector<std::string> row;
            for (SQLSMALLINT c = 1; c <= cols; ++c) {
                std::string value;
                char buf[4096];
                // SQLGetData delivers a long text in pieces, each call continuing where the
                // previous one stopped; SQL_SUCCESS marks the last piece.
                for (;;) {
                    SQLLEN ind = 0;
                    rc = SQLGetData(stmt.Get(), SQLUSMALLINT(c), SQL_C_CHAR, buf, sizeof buf, &ind);
                    // A NULL field leaves the value empty.
                    if (rc == SQL_NO_DATA || ind == SQL_NULL_DATA)
                        break;
                    OdbcCheck(rc, SQL_HANDLE_STMT, stmt.Get(), "Can not read a field");
                    // The indicator is the length that was left before this call, and a full
                    // buffer holds 4095 characters and the terminating null. A text of 5000
                    // characters arrives as 4095 (indicator 5000) and then 905 (indicator 905).
                    const size_t got = (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof buf)) ? sizeof buf - 1 : size_t(ind);
                    value.append(buf, got);
                    if (rc == SQL_SUCCESS)
                        break;
                }
                row.push_back(std::move(value));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    TOdbcDbc FDbc;
    bool FConnected = false;
    std::vector<std::vector<std::string>> FRecords;
};

} // namespace

bool IsOdbcDriverRegistered(const std::string& driverName)
{
    SQLHENV env = TOdbcEnv::Shared();
    SQLCHAR description[512];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    SQLCHAR attributes[2];
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLRETURN rc = SQLDrivers(env, direction, description, SQLSMALLINT(sizeof description), &descriptionLength,
                                  attributes, SQLSMALLINT(sizeof attributes), &attributesLength);
        // A failing driver manager gives the same answer as reaching the end of the list: not
        // registered.
        if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc))
            return false;
        // The comparison is exact, upper and lower case included.
        if (driverName == reinterpret_cast<const char*>(description))
            return true;
        direction = SQL_FETCH_NEXT;
    }
}

void RegisterWorkbookReaders()
{
    // Before the readers: the xlsx reader compiles shared formulas through it.
    RegisterFormulaHandler();
    // Worksheets get their drawing documents from the drawing library.
    RegisterSheetDrawing();
    // The xls reader hands its drawing records to the drawing library.
    RegisterXLSDrawings();
    RegisterPackageReader([](const std::string& fileName, TXc12Manager& book, std::vector<std::string>& warnings) {
        TXLSReadXLSX reader(book);
        try {
            reader.LoadFromFile(fileName);
        } catch (...) {
            // What the reader noted before it failed still reaches the caller, along with the
            // exception.
            warnings.insert(warnings.end(), reader.Warnings.begin(), reader.Warnings.end());
            throw;
        }
        warnings.insert(warnings.end(), reader.Warnings.begin(), reader.Warnings.end());
    });
    RegisterPackageStreamReader([](std::string& bytes, TXc12Manager& book, std::vector<std::string>& warnings) {
        TXLSReadXLSX reader(book);
        TXpgMemoryStream stream = TXpgMemoryStream::View(bytes);
        try {
            reader.LoadFromStream(stream);
        } catch (...) {
            warnings.insert(warnings.end(), reader.Warnings.begin(), reader.Warnings.end());
            throw;
        }
        warnings.insert(warnings.end(), reader.Warnings.begin(), reader.Warnings.end());
    });
    RegisterBiffReader([](const std::string& fileName, TXc12Manager& book, std::vector<std::string>& warnings) {
        LoadXlsWorkbook(fileName, nullptr, book, warnings);
    });
    RegisterBiffStreamReader([](std::string& bytes, TXc12Manager& book, std::vector<std::string>& warnings) {
        LoadXlsWorkbook("(in memory)", &bytes, book, warnings);
    });
    // Unlike the two BIFF readers above, this one also returns the loaded BIFF object, which the
    // caller then owns. When bytes are given, a fixed label takes the place of the file name.
    RegisterBiffKeepingReader([](const std::string& fileName, std::string* bytes, TXc12Manager& book,
                                 std::vector<std::string>& warnings) -> std::unique_ptr<TXLSBiffWorkbook> {
        std::unique_ptr<TBIFF5> xls;
        LoadXlsWorkbook(bytes ? "(in memory)" : fileName, bytes, book, warnings, &xls);
        return xls;
    });
    // Each call makes a new, unconnected session, so no two share a connection or records.
    RegisterExcelProvider([] { return std::make_unique<TOdbcExcelSession>(); });
    RegisterExcelDriverCheck(IsOdbcDriverRegistered);
}
