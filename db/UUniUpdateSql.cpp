#include "db/UUniUpdateSql.h"

#include <cctype>

#include "db/UDBHelper.h"
#include "db/UNamedValues.h"
#include "db/UTableInfo.h"

namespace {

struct TToken {
    enum TKind { Word, Quoted, Literal, Punct } Kind;
    std::string_view Text;
    int Depth;
};

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '@' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The tokens of the text with their bracket depth; comments are dropped.
std::vector<TToken> Tokenize(std::string_view s) {
    std::vector<TToken> out;
    int depth = 0;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            size_t j = s.find('\n', i);
            i = j == std::string_view::npos ? n : j + 1;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t j = s.find("*/", i + 2);
            i = j == std::string_view::npos ? n : j + 2;
            continue;
        }
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            const size_t end = j < n ? j + 1 : n;
            out.push_back({c == '"' ? TToken::Quoted : TToken::Literal, s.substr(i, end - i), depth});
            i = end;
            continue;
        }
        if (IsWordChar(c)) {
            size_t j = i;
            while (j < n && IsWordChar(s[j])) ++j;
            out.push_back({TToken::Word, s.substr(i, j - i), depth});
            i = j;
            continue;
        }
        if (c == ')') --depth;
        out.push_back({TToken::Punct, s.substr(i, 1), depth});
        if (c == '(') ++depth;
        ++i;
    }
    return out;
}

bool Is(const TToken& t, std::string_view word) { return t.Kind == TToken::Word && SameName(t.Text, word); }

bool IsAnyOf(const TToken& t, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (Is(t, w)) return true;
    return false;
}

// Words that may follow the table of an editable select.
const std::initializer_list<std::string_view> Tail = {"where", "order", "fetch", "for", "limit", "offset", "with",
                                                       "optimize"};
// Words that make a result read-only wherever they stand at the top level.
const std::initializer_list<std::string_view> NotEditable = {"group", "having", "union", "intersect", "except",
                                                              "minus", "join"};

}  // namespace

std::optional<TSelectTable> SingleSelectTable(std::string_view sql) {
    const std::vector<TToken> t = Tokenize(sql);
    if (t.empty() || !Is(t[0], "select")) return std::nullopt;
    size_t i = 1;
    while (i < t.size() && !(t[i].Depth == 0 && Is(t[i], "from"))) ++i;
    if (++i >= t.size()) return std::nullopt;
    auto isName = [&](size_t k) {
        return k < t.size() && t[k].Depth == 0 && (t[k].Kind == TToken::Quoted || t[k].Kind == TToken::Word);
    };
    if (!isName(i)) return std::nullopt;
    TSelectTable out;
    const size_t first = i;
    out.Table = std::string(t[i].Text);
    if (i + 2 < t.size() && t[i + 1].Text == "." && isName(i + 2)) {
        out.Schema = out.Table;
        out.Table = std::string(t[i + 2].Text);
        i += 2;
    }
    out.Written = std::string(sql.substr(static_cast<size_t>(t[first].Text.data() - sql.data()),
                                         static_cast<size_t>(t[i].Text.data() + t[i].Text.size() - t[first].Text.data())));
    ++i;
    // An optional alias.
    if (i < t.size() && Is(t[i], "as")) ++i;
    if (isName(i) && !IsAnyOf(t[i], Tail) && !IsAnyOf(t[i], NotEditable) &&
        !IsAnyOf(t[i], {"inner", "left", "right", "full", "cross", "natural"}))
        ++i;
    if (i < t.size() && !(t[i].Text == ";" && i + 1 == t.size()) && !IsAnyOf(t[i], Tail)) return std::nullopt;
    for (; i < t.size(); ++i)
        if (t[i].Depth == 0 && IsAnyOf(t[i], NotEditable)) return std::nullopt;
    return out;
}

std::optional<TUniUpdateSql> TUniUpdateSql::Build(const TDBHelper& helper, const TSelectTable& table,
                                                  const std::vector<std::string>& resultColumns,
                                                  const TTableInfo& info) {
    auto resultIndex = [&](std::string_view column) -> int {
        return IndexOfName(resultColumns, column);
    };
    // The keys in order of preference: the primary key, then each unique index.
    std::vector<std::vector<std::string>> keys;
    std::vector<std::string> primary;
    for (const std::string& f : info.FieldNames)
        if (info.IsPrimaryKey(f)) primary.push_back(f);
    if (!primary.empty()) keys.push_back(primary);
    for (const auto& [index, kind] : info.IndexKinds.Items()) {
        if (!SameName(kind, "UNIQUE")) continue;
        std::vector<std::string> cols;
        std::string list = info.IndexColumns.Value(index);
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            if (comma > start) cols.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
        if (!cols.empty()) keys.push_back(cols);
    }
    TUniUpdateSql out;
    for (const std::vector<std::string>& key : keys) {
        std::vector<int> at;
        for (const std::string& c : key) {
            const int k = resultIndex(c);
            if (k < 0) break;
            at.push_back(k);
        }
        if (at.size() == key.size()) {
            out.KeyColumns = at;
            break;
        }
    }
    if (out.KeyColumns.empty()) return std::nullopt;
    for (size_t c = 0; c < resultColumns.size(); ++c) {
        if (IndexOfName(info.FieldNames, resultColumns[c]) < 0) continue;
        // A column that appears twice in the result is written once.
        if (resultIndex(resultColumns[c]) != static_cast<int>(c)) continue;
        out.DataColumns.push_back(static_cast<int>(c));
    }
    auto param = [](const char* kind, int column) { return std::string(":") + kind + "_" + std::to_string(column + 1); };
    std::string where;
    for (size_t k = 0; k < out.KeyColumns.size(); ++k) {
        const int c = out.KeyColumns[k];
        if (k) where += " AND ";
        where += helper.QuoteName(resultColumns[static_cast<size_t>(c)]) + " = " + param("OLD", c);
    }
    std::string sets, fields, values;
    for (size_t k = 0; k < out.DataColumns.size(); ++k) {
        const int c = out.DataColumns[k];
        const std::string name = helper.QuoteName(resultColumns[static_cast<size_t>(c)]);
        if (k) {
            sets += ", ";
            fields += ", ";
            values += ", ";
        }
        sets += name + " = " + param("NEW", c);
        fields += name;
        values += param("NEW", c);
    }
    out.UpdateSql = "UPDATE " + table.Written + " SET " + sets + " WHERE " + where;
    out.InsertSql = "INSERT INTO " + table.Written + " (" + fields + ") VALUES (" + values + ")";
    out.DeleteSql = "DELETE FROM " + table.Written + " WHERE " + where;
    return out;
}
