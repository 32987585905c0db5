// Runs a text of several SQL statements one by one on a connection.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TUniConnection;

// The statements of a script. A statement ends at the terminator (";" unless
// a "--#SET TERMINATOR x" line changes it) outside string literals, quoted
// identifiers and comments, or at a line holding only "/". Statements are
// trimmed; empty ones and ones holding only comments are dropped.
std::vector<std::string> SplitSqlScript(std::string_view script);

enum TErrorAction { eaFail, eaAbort, eaContinue };

class TUniScript {
public:
    explicit TUniScript(TUniConnection* connection = nullptr) : Connection(connection) {}

    TUniConnection* Connection;
    std::string SQL;

    // Called for a failing statement with its text and the database's message.
    // The default action eaFail raises the message; eaAbort stops quietly;
    // eaContinue goes on with the next statement. The handler may also throw.
    std::function<void(const std::string& statement, const std::string& message, TErrorAction& action)> OnError;
    // Called after each statement that ran, with the rows it changed.
    std::function<void(const std::string& statement, int64_t rowsAffected)> AfterExecute;

    // Runs every statement in order, each in autocommit (or in the
    // connection's open transaction). Returns the number of statements run.
    int Execute();
};
