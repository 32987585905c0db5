#include "db/UUniScript.h"

#include "core/UStringUtil.h"

#include <cctype>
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

}  // namespace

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
                std::string_view t = TrimSpaceView(line.substr(17));
                terminator = t.empty() ? std::string(";") : std::string(t);
                i = end < n ? end + 1 : n;
                continue;
            }
            lineStart = false;
        }
        char c = text[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            size_t end = j < n ? j + 1 : n;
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
            i = end;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t j = text.find("*/", i + 2);
            size_t end = j == std::string_view::npos ? n : j + 2;
            cur.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (text.compare(i, terminator.size(), terminator) == 0) {
            flush();
            i += terminator.size();
            continue;
        }
        cur += c;
        if (c == '\n') lineStart = true;
        ++i;
    }
    flush();
    return out;
}

int TUniScript::Execute() {
    if (!Connection) throw std::runtime_error("The script has no connection");
    int ran = 0;
    TUniQuery q;
    q.ParamCheck = false;
    q.SetConnection(Connection);
    for (const std::string& stmt : SplitSqlScript(SQL)) {
        try {
            q.SetSQL(stmt);
            q.Execute();
            q.Close();
        } catch (const std::exception& e) {
            TErrorAction action = eaFail;
            std::string message = e.what();
            if (OnError) OnError(stmt, message, action);
            if (action == eaFail) throw std::runtime_error(message);
            if (action == eaAbort) return ran;
            continue;
        }
        ++ran;
        if (AfterExecute) AfterExecute(stmt, q.RowsAffected());
    }
    return ran;
}
