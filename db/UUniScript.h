// Runs a text of several SQL statements one by one on a connection.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class TUniConnection;
class TUniQuery;

// Macros are "&name" (a letter or "_", then letters, digits, "_", "$", "#",
// "@") outside string literals, quoted names and comments. "&&name" is never
// a macro: it is left for the SQL window's DEFINE variables.
// The macro names in order of first appearance (case kept, each once, names
// compared without regard to case).
std::vector<std::string> FindScriptMacros(std::string_view text);
// The text with every macro that has a value (names compared without regard
// to case) replaced by it; macros without one stay as written. One pass.
struct TMacroNameLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};
using TMacroValues = std::map<std::string, std::string, TMacroNameLess>;
std::string ReplaceScriptMacros(std::string_view text, const TMacroValues& values);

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
    // When set, every statement runs through this query (on its connection)
    // and the last statement's result set stays open in it for the caller.
    TUniQuery* DataSet = nullptr;
    // Values of the text's macros; the others stay as written.
    TMacroValues MacroValues;
    std::vector<std::string> Macros() const { return FindScriptMacros(SQL); }

    // Called for a failing statement with its text and the database's message.
    // The default action eaFail raises the message; eaAbort stops quietly;
    // eaContinue goes on with the next statement. The handler may also throw.
    std::function<void(const std::string& statement, const std::string& message, TErrorAction& action)> OnError;
    // Called after each statement that ran, with the rows it changed.
    std::function<void(const std::string& statement, int64_t rowsAffected)> AfterExecute;
    // Called after each statement that ran: whether it returned rows, and the
    // rows it changed (-1 when the driver does not know).
    std::function<void(const std::string& statement, bool returnedRows, int64_t rowsAffected)> AfterStatement;

    // Runs every statement in order, each in autocommit (or in the
    // connection's open transaction). Returns the number of statements run.
    int Execute();
};
