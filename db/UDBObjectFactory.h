// One database side of the application: its connection, dictionary and SQL
// executor, and the per-kind role objects made by class name.
#pragma once

#include <memory>
#include <string>

#include "engine/URttiUtil.h"

class TUniConnection;
class TDBDictionary;
class TDBHelper;
class TSqlExecutor;
class TTableCreator;
class TDBLogon;
class TDBLogonOption;
class TUniSqlExecutor;

class TDBObjectFactory : public TObject {
    SL2_CLASS(TDBObjectFactory)
    // Makes the logon with its connection (provider set from the kind), then
    // the dictionary and the SQL executor bound to that connection.
    explicit TDBObjectFactory(const std::string& kind);
    ~TDBObjectFactory() override;

    virtual std::string GetProviderName() const { return FProviderName; }
    virtual TDBDictionary* GetDictionary() const { return FDictionary.get(); }
    virtual TSqlExecutor* GetSqlExecutor() const;
    virtual TDBLogon* GetLogon() const { return FLogon.get(); }
    // The logon's connection.
    TUniConnection* GetConnection() const;

    // A connection with the login prompt off and provider name
    // ProviderDisplayName(NormalizeProviderName(kind)).
    static std::unique_ptr<TUniConnection> NewConnection(const std::string& kind);
    // The kind's "DBDictionary" role made by name and bound to the connection.
    static std::unique_ptr<TDBDictionary> NewDictionary(TUniConnection* connection);
    static std::unique_ptr<TUniSqlExecutor> NewSqlExecutor(TUniConnection* connection);
    // The kind's "DBHelper" role made by name.
    static std::unique_ptr<TDBHelper> NewDBHelper(const std::string& kind);
    // The kind's "TableCreator" role made by name.
    static std::unique_ptr<TTableCreator> NewTableCreator(const std::string& kind);
    // The kind's "DBLogonOption" role made by name.
    static std::unique_ptr<TDBLogonOption> NewLogonOption(const std::string& kind);
    static std::unique_ptr<TDBLogon> NewLogon(const std::string& kind);

private:
    std::string FProviderName;
    std::unique_ptr<TDBLogon> FLogon;  // owns the connection
    std::unique_ptr<TDBDictionary> FDictionary;
    std::unique_ptr<TUniSqlExecutor> FSqlExecutor;
};
