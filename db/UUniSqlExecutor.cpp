/*
 * Runs SQL text as a script on a connection it does not own; the script's error handler turns a
 * failed statement into an exception.
 */
#include "db/UUniSqlExecutor.h"

#include <stdexcept>

#include "core/ULog.h"
#include "db/UDBUtil.h"
#include "db/UUniConnection.h"
#include "db/UUniScript.h"

TUniSqlExecutor::TUniSqlExecutor() : FScript(std::make_unique<TUniScript>()) {
    // The handler captures this, so the executor must stay at the same address while FScript,
    // which it owns, can still call it.
    FScript->OnError = [this](const std::string&, const std::string& message, TErrorAction& action) {
        FSuccess = false;
        action = eaFail;
        throw std::runtime_error(message);
    };
}

TUniSqlExecutor::~TUniSqlExecutor() = default;

void TUniSqlExecutor::SetConnection(TUniConnection* connection) { FConnection = connection; }

bool TUniSqlExecutor::ExecuteSql(const std::string& sql) {
    TLogger* log = TLog::GetLogger("Global");
    if (log->Accepts(LOG_DEBUG)) log->Debug(sql);
    FSuccess = true;
    FScript->Connection = FConnection;
    FScript->SQL = sql;
    FScript->Execute();
    if (FConnection) ReopenIfDbf(*FConnection);
    return FSuccess;
}
