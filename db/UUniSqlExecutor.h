// The SQL executor over the access layer's script runner.
#pragma once

#include <memory>
#include <string>

#include "db/USqlExecutor.h"

class TUniConnection;
class TUniScript;

class TUniSqlExecutor : public TSqlExecutor {
    SL2_CLASS(TUniSqlExecutor)
    TUniSqlExecutor();
    ~TUniSqlExecutor() override;
    void SetConnection(TUniConnection* connection);
    TUniConnection* GetConnection() const { return FConnection; }
    // Logs the text at debug level and runs it as a script. A failing
    // statement raises with the database's message; later statements do not
    // run.
    bool ExecuteSql(const std::string& sql) override;

private:
    std::unique_ptr<TUniScript> FScript;
    TUniConnection* FConnection = nullptr;
    bool FSuccess = false;
};
