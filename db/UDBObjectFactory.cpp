#include "db/UDBObjectFactory.h"

#include "db/UDBDictionary.h"
#include "db/UDBHelper.h"
#include "db/UDBUtil.h"
#include "db/UTableCreator.h"
#include "db/UUniConnection.h"
#include "db/UUniSqlExecutor.h"

TDBObjectFactory::TDBObjectFactory(const std::string& kind) : FProviderName(kind) {
    FConnection = NewConnection(kind);
    FDictionary = NewDictionary(FConnection.get());
    FSqlExecutor = NewSqlExecutor(FConnection.get());
}

TDBObjectFactory::~TDBObjectFactory() {
    FSqlExecutor.reset();
    FDictionary.reset();
    FConnection.reset();
}

TSqlExecutor* TDBObjectFactory::GetSqlExecutor() const { return FSqlExecutor.get(); }

std::unique_ptr<TUniConnection> TDBObjectFactory::NewConnection(const std::string& kind) {
    auto c = std::make_unique<TUniConnection>();
    c->LoginPrompt = false;
    c->ProviderName = ProviderDisplayName(NormalizeProviderName(kind));
    return c;
}

std::unique_ptr<TDBDictionary> TDBObjectFactory::NewDictionary(TUniConnection* connection) {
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
