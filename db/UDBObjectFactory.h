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
class TUniSqlExecutor;

class TDBObjectFactory : public TObject {
    SL2_CLASS(TDBObjectFactory)
    // Makes the connection (provider set from the kind), then the dictionary
    // and the SQL executor bound to it.
    explicit TDBObjectFactory(const std::string& kind);
    ~TDBObjectFactory() override;

    virtual std::string GetProviderName() const { return FProviderName; }
    virtual TDBDictionary* GetDictionary() const { return FDictionary.get(); }
    virtual TSqlExecutor* GetSqlExecutor() const;
    TUniConnection* GetConnection() const { return FConnection.get(); }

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

private:
    std::string FProviderName;
    // The connection belongs to the factory until the logon class, which is
    // to own it together with the tunnel and the logon option, takes it over.
    std::unique_ptr<TUniConnection> FConnection;
    std::unique_ptr<TDBDictionary> FDictionary;
    std::unique_ptr<TUniSqlExecutor> FSqlExecutor;
};
