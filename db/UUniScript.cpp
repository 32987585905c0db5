/*
 * Cuts a script into statements and runs them in order on one connection. Execute puts the macro
 * values into the whole text before splitting it, so a value may itself contain a terminator and
 * yield several statements. Finding and replacing macros share WalkMacros and so agree on what a
 * macro is, and both it and SplitSqlScript skip quoted text with QuotedEnd. HasCode then decides
 * which pieces are worth sending to the server.
 */
#include "db/UUniScript.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "db/UUniConnection.h"
#include "db/UUniQuery.h"

namespace {

// True when the statement holds something besides blanks and comments.
bool HasCode(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            size_t j = s.find('\n', i);
            if (j == std::string_view::npos) return false;
            i = j + 1;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            size_t j = s.find("*/", i + 2);
            if (j == std::string_view::npos) return false;
            i = j + 2;
            continue;
        }
        return true;
    }
    return false;
}

// The end of the literal or quoted name that starts at text[i] (its quote doubled
// inside it); an unclosed one runs to the end of the text.
size_t QuotedEnd(std::string_view text, size_t i) {
    const char q = text[i];
    const size_t n = text.size();
    size_t j = i + 1;
    while (j < n) {
        if (text[j] == q) {
            // A doubled quote is stepped over as a pair. For 'a''b' from 0, the quotes at 2 and 3
            // are skipped, the one at 5 closes, and the result is 6.
            if (j + 1 < n && text[j + 1] == q) { j += 2; continue; }
            break;
        }
        ++j;
    }
    return j < n ? j + 1 : n;
}

bool IsMacroStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsMacroChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '@';
}

// Walks the text once, calling plain(from, to) for every stretch that is not a
// macro and macro(name) for every "&name" outside literals and comments.
template <class TPlain, class TMacro>
void WalkMacros(std::string_view text, TPlain&& plain, TMacro&& macro) {
    const size_t n = text.size();
    // start marks plain text not yet handed over, and only a macro moves it, so literals and
    // comments stay in the stretch. The text a=&x; gives plain(0, 2), macro(x), plain(4, 5).
    // Stretches may be empty.
    size_t i = 0, start = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            i = QuotedEnd(text, i);
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            size_t j = text.find('\n', i);
            i = j == std::string_view::npos ? n : j;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t j = text.find("*/", i + 2);
            i = j == std::string_view::npos ? n : j + 2;
        } else if (c == '&') {
            size_t j = i;
            while (j < n && text[j] == '&') ++j;
            if (j - i == 1 && j < n && IsMacroStart(text[j])) {
                size_t k = j;
                while (k < n && IsMacroChar(text[k])) ++k;
                plain(start, i);
                macro(text.substr(j, k - j));
                start = i = k;
            } else {
                // "&&name" (or a longer run) and its name belong to the DEFINE variables.
                while (j < n && IsMacroChar(text[j])) ++j;
                i = j;
            }
        } else {
            ++i;
        }
    }
    plain(start, n);
}

}  // namespace

bool TMacroNameLess::operator()(std::string_view a, std::string_view b) const {
    // The shared length is compared in lower case and then the shorter name sorts first, so Id and
    // ID are one key.
    const size_t m = std::min(a.size(), b.size());
    for (size_t i = 0; i < m; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

std::vector<std::string> FindScriptMacros(std::string_view text) {
    std::vector<std::string> out;
    std::set<std::string, TMacroNameLess> seen;
    WalkMacros(text, [](size_t, size_t) {}, [&](std::string_view name) {
        if (seen.emplace(name).second) out.emplace_back(name);
    });
    return out;
}

std::string ReplaceScriptMacros(std::string_view text, const TMacroValues& values) {
    std::string out;
    out.reserve(text.size());
    WalkMacros(
        text, [&](size_t from, size_t to) { out.append(text.substr(from, to - from)); },
        [&](std::string_view name) {
            // The value goes straight to the output and is not scanned again, so a value of &b
            // stays &b.
            auto it = values.find(name);
            if (it != values.end()) out += it->second;
            else out.append("&").append(name);
        });
    return out;
}

std::vector<std::string> SplitSqlScript(std::string_view text) {
    std::vector<std::string> out;
    std::string terminator = ";";
    std::string cur;
    auto flush = [&] {
        std::string_view t = TrimSpaceView(cur);
        if (HasCode(t)) out.emplace_back(t);
        cur.clear();
    };
    const size_t n = text.size();
    size_t i = 0;
    bool lineStart = true;
    while (i < n) {
        // Line commands count only when a whole line holds them. After one, lineStart is still
        // true, so the next line is tested as well; ordinary text turns it off until a newline is
        // copied.
        if (lineStart) {
            size_t eol = text.find('\n', i);
            size_t end = eol == std::string_view::npos ? n : eol;
            std::string_view line = TrimSpaceView(text.substr(i, end - i));
            if (line == "/") {
                flush();
                i = end < n ? end + 1 : n;
                continue;
            }
            if (StartsText("--#SET TERMINATOR", line)) {
                // 17 is the length of the command itself. After --#SET TERMINATOR @ the text a;b@
                // is one statement, a;b. A line naming no terminator brings back the semicolon.
                std::string_view t = TrimSpaceView(line.substr(17));
                terminator = t.empty() ? std::string(";") : std::string(t);
                i = end < n ? end + 1 : n;
                continue;
            }
            lineStart = false;
        }
        char c = text[i];
        if (c == '\'' || c == '"') {
            size_t end = QuotedEnd(text, i);
            std::string_view lit = text.substr(i, end - i);
            cur.append(lit);
            i = end;
            // A literal spanning lines must not make its last line look like a new line start.
            continue;
        }
        if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            size_t j = text.find('\n', i);
            size_t end = j == std::string_view::npos ? n : j;
            cur.append(text.substr(i, end - i));
            // Stops at the newline rather than past it, so the code below copies it and sets
            // lineStart for the next line.
            i = end;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t j = text.find("*/", i + 2);
            size_t end = j == std::string_view::npos ? n : j + 2;
            cur.append(text.substr(i, end - i));
            // Newlines inside the comment are copied without setting lineStart, so a line holding
            // only / in there does not split.
            i = end;
            continue;
        }
        // Tested after quotes and comments, which have already been passed whole, so a terminator
        // inside them is not seen.
        if (text.compare(i, terminator.size(), terminator) == 0) {
            flush();
            i += terminator.size();
            continue;
        }
        cur += c;
        if (c == '\n') lineStart = true;
        ++i;
    }
    // The last statement needs no terminator.
    flush();
    return out;
}

int TUniScript::Execute() {
    if (!Connection) throw std::runtime_error("The script has no connection");
    int ran = 0;
    TUniQuery own;
    TUniQuery& q = DataSet ? *DataSet : own;
    // Has to precede SetSQL, so that colons in the script, as in a trigger body, are not taken for
    // parameters. A caller's DataSet keeps this setting afterwards.
    q.ParamCheck = false;
    q.SetConnection(Connection);
    const std::string text = MacroValues.empty() ? SQL : ReplaceScriptMacros(SQL, MacroValues);
    for (const std::string& stmt : SplitSqlScript(text)) {
        try {
            q.SetSQL(stmt);
            q.Execute();
            if (!DataSet) q.Close();
        } catch (const std::exception& e) {
            TErrorAction action = eaFail;
            std::string message = e.what();
            if (OnError) OnError(stmt, message, action);
            // Without a handler, or with one that leaves action alone, the run ends here. The
            // caller gets a runtime_error whatever type was thrown.
            if (action == eaFail) throw std::runtime_error(message);
            if (action == eaAbort) return ran;
            // A failed statement is neither counted nor passed to the two callbacks below.
            continue;
        }
        ++ran;
        // The callbacks run outside the try block, so an exception from one goes to the caller
        // without passing through OnError.
        if (AfterExecute) AfterExecute(stmt, q.RowsAffected());
        if (AfterStatement) AfterStatement(stmt, q.ReturnedRows(), q.RowsAffected());
    }
    return ran;
}
