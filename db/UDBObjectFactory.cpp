/*
 * Builds one database side around a single connection and makes the role objects of a kind from
 * their class names. The logon owns the connection, while the dictionary and the SQL executor are
 * only handed a pointer to it, so the logon has to be made first and released last. The static
 * makers can also be used without a factory object.
 */
#include "db/UDBObjectFactory.h"

#include "db/UDBDictionary.h"
#include "db/UDBHelper.h"
#include "db/UDBLogon.h"
#include "db/UDBLogonOption.h"
#include "db/UDBUtil.h"
#include "db/UTableCreator.h"
#include "db/UUniConnection.h"
#include "db/UUniSqlExecutor.h"

TDBObjectFactory::TDBObjectFactory(const std::string& kind) : FProviderName(kind) {
    // GetConnection reads FLogon, so the two lines after this one would get a null connection if
    // they ran earlier.
    FLogon = std::make_unique<TDBLogon>(kind, NewConnection(kind));
    FDictionary = NewDictionary(GetConnection());
    FSqlExecutor = NewSqlExecutor(GetConnection());
}

TDBObjectFactory::~TDBObjectFactory() {
    // The users of the connection go before the logon that owns it, so neither is left holding a
    // dead pointer.
    FSqlExecutor.reset();
    FDictionary.reset();
    FLogon.reset();
}

TUniConnection* TDBObjectFactory::GetConnection() const { return FLogon ? FLogon->GetConnection() : nullptr; }

std::unique_ptr<TDBLogonOption> TDBObjectFactory::NewLogonOption(const std::string& kind) {
    return CreateAndCast<TDBLogonOption>(BuildProviderClassName(kind, "DBLogonOption"));
}

std::unique_ptr<TDBLogon> TDBObjectFactory::NewLogon(const std::string& kind) { return std::make_unique<TDBLogon>(kind); }

TSqlExecutor* TDBObjectFactory::GetSqlExecutor() const { return FSqlExecutor.get(); }

std::unique_ptr<TUniConnection> TDBObjectFactory::NewConnection(const std::string& kind) {
    auto c = std::make_unique<TUniConnection>();
    c->LoginPrompt = false;
    // "postgres" is first normalised to "Postgres" and then becomes the display name "PostgreSQL".
    c->ProviderName = ProviderDisplayName(NormalizeProviderName(kind));
    return c;
}

std::unique_ptr<TDBDictionary> TDBObjectFactory::NewDictionary(TUniConnection* connection) {
    // ProviderName holds the display name here, and BuildProviderClassName normalises it again:
    // "SQL Server" leads to "UMsSqlDBDictionary.TMsSqlDBDictionary".
    auto d = CreateAndCast<TDBDictionary>(BuildProviderClassName(connection->ProviderName, "DBDictionary"));
    if (d) d->SetConnection(connection);
    return d;
}

std::unique_ptr<TUniSqlExecutor> TDBObjectFactory::NewSqlExecutor(TUniConnection* connection) {
    auto e = std::make_unique<TUniSqlExecutor>();
    e->SetConnection(connection);
    return e;
}

std::unique_ptr<TDBHelper> TDBObjectFactory::NewDBHelper(const std::string& kind) {
    return CreateAndCast<TDBHelper>(BuildProviderClassName(kind, "DBHelper"));
}

std::unique_ptr<TTableCreator> TDBObjectFactory::NewTableCreator(const std::string& kind) {
    return CreateAndCast<TTableCreator>(BuildProviderClassName(kind, "TableCreator"));
}
