/*
 * Decides whether a select's result can be edited and generates the statements that write its rows
 * back. SingleSelectTable splits the text into tokens, accepts it only when it reads one table
 * without joins, grouping or set operators at the top level, and classifies the select-list items.
 * Build combines that description with the table's catalog data: it maps result columns to table
 * columns, looks for a complete key among them and assembles the SQL with numbered parameters.
 * Tokens are views into the caller's text, which must outlive them; what is returned holds copies.
 */
#include "db/UUniUpdateSql.h"

#include <cctype>

#include "db/UDBHelper.h"
#include "db/UNamedValues.h"
#include "db/UTableInfo.h"

namespace {

// Text keeps the quotes of a quoted name or literal. Depth 0 is the top level, and a bracket has
// the depth of the text around it: in "f(a)" the tokens f, ( and ) have depth 0 and a has depth 1.
struct TToken {
    enum TKind { Word, Quoted, Literal, Punct } Kind;
    std::string_view Text;
    int Depth;
};

// Bytes from 0x80 up count as word characters, so a UTF-8 name stays one token. The cast matters
// because isalnum is undefined for negative char values.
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
                    // A doubled quote belongs to the token: 'it''s' is one literal, not two.
                    if (j + 1 < n && s[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // An unterminated quote takes the rest of the text as one token.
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

// Quoted tokens never match, so a column written as "from" in double quotes is not mistaken for
// the keyword.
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

// Words that stand where a column name could but name none.
const std::initializer_list<std::string_view> NotAColumn = {
    "null", "true", "false", "current", "current_date", "current_time", "current_timestamp", "current_user",
    "current_schema", "session_user", "user", "localtime", "localtimestamp", "default"};

// A word that starts with a digit is a number, not a name. front() is valid because a Word token
// holds at least one character.
bool IsNameToken(const TToken& t) {
    if (t.Kind == TToken::Quoted) return true;
    return t.Kind == TToken::Word && !std::isdigit(static_cast<unsigned char>(t.Text.front())) &&
           !IsAnyOf(t, NotAColumn);
}

// A name as the catalog compares it: a quoted name without its quotes.
std::string Unquoted(const TToken& t) {
    if (t.Kind != TToken::Quoted) return std::string(t.Text);
    std::string out;
    // The size test covers a token that is a lone opening quote, which gives an empty name.
    const std::string_view inner = t.Text.substr(1, t.Text.size() >= 2 ? t.Text.size() - 2 : 0);
    for (size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return out;
}

// One select-list item: [qualifier .]* name [[as] alias], [qualifier .] *, or computed.
TSelectItem ClassifyItem(const TToken* t, size_t n) {
    // An item starts as Computed, and each early return below leaves it so. For t."NAME" as N the
    // loop moves i from 0 to 2, the name is taken there, "as" and the alias bring i to 5, which
    // equals n, and the item becomes Column NAME.
    TSelectItem item;
    if (n == 0) return item;
    size_t i = 0;
    // The qualifiers and the name.
    while (i + 2 < n && IsNameToken(t[i]) && t[i + 1].Text == ".") i += 2;
    // The loop advances only while i + 2 < n, so i still lies inside the item here.
    if (t[i].Text == "*" && t[i].Kind == TToken::Punct) {
        if (i + 1 == n) item.Kind = TSelectItem::AllColumns;
        return item;
    }
    if (!IsNameToken(t[i])) return item;
    const TToken& name = t[i++];
    if (i < n && Is(t[i], "as")) ++i;
    if (i < n && (t[i].Kind == TToken::Quoted || t[i].Kind == TToken::Word)) ++i;
    // Tokens left over mean an expression: in "a + 1" the scan stops at "+" and the item stays
    // Computed.
    if (i != n) return item;
    item.Kind = TSelectItem::Column;
    item.Name = Unquoted(name);
    return item;
}

// The items of the select list t[first, end).
std::vector<TSelectItem> SelectItems(const std::vector<TToken>& t, size_t first, size_t end) {
    std::vector<TSelectItem> items;
    if (first < end && IsAnyOf(t[first], {"distinct", "all"})) ++first;
    size_t start = first;
    // The pass with i == end acts as a closing comma, so the last item is added too. Commas inside
    // brackets have a greater depth and do not split: "a, f(b, c)" gives two items.
    for (size_t i = first; i <= end; ++i) {
        if (i < end && !(t[i].Depth == 0 && t[i].Kind == TToken::Punct && t[i].Text == ",")) continue;
        items.push_back(ClassifyItem(t.data() + start, i - start));
        start = i + 1;
    }
    return items;
}

}  // namespace

bool TUniUpdateSql::IsDataColumn(int column) const {
    for (int c : DataColumns)
        if (c == column) return true;
    return false;
}

std::optional<TSelectTable> SingleSelectTable(std::string_view sql) {
    const std::vector<TToken> t = Tokenize(sql);
    if (t.empty() || !Is(t[0], "select")) return std::nullopt;
    // Only a from at depth 0 ends the select list; the one in "extract(year from d)" is inside
    // brackets and is passed over. Without any, i stops at the token count and the check below
    // refuses the text.
    size_t i = 1;
    while (i < t.size() && !(t[i].Depth == 0 && Is(t[i], "from"))) ++i;
    const size_t from = i;
    if (++i >= t.size()) return std::nullopt;
    // Accepts keywords as well, so the alias step below has to rule out clause words itself.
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
    // Cuts the name out of the original text, from the first token's start to the last one's end,
    // so quotes and inner spacing are kept. The pointer arithmetic works only because the tokens
    // are views into sql.
    out.Written = std::string(sql.substr(static_cast<size_t>(t[first].Text.data() - sql.data()),
                                         static_cast<size_t>(t[i].Text.data() + t[i].Text.size() - t[first].Text.data())));
    ++i;
    // An optional alias.
    if (i < t.size() && Is(t[i], "as")) ++i;
    // A word that begins a clause or a join is no alias. Left in place, it is judged by the next
    // check.
    if (isName(i) && !IsAnyOf(t[i], Tail) && !IsAnyOf(t[i], NotEditable) &&
        !IsAnyOf(t[i], {"inner", "left", "right", "full", "cross", "natural"}))
        ++i;
    // Only the end of the text, a final semicolon or a Tail word may follow; a comma before a
    // second table or a join word is refused here.
    if (i < t.size() && !(t[i].Text == ";" && i + 1 == t.size()) && !IsAnyOf(t[i], Tail)) return std::nullopt;
    // Words inside brackets do not count: "where id in (select id from x group by id)" stays
    // editable, while a top-level union does not.
    for (; i < t.size(); ++i)
        if (t[i].Depth == 0 && IsAnyOf(t[i], NotEditable)) return std::nullopt;
    out.Items = SelectItems(t, 1, from);
    return out;
}

std::optional<TUniUpdateSql> TUniUpdateSql::Build(const TDBHelper& helper, const TSelectTable& table,
                                                  const std::vector<std::string>& resultColumns,
                                                  const TTableInfo& info) {
    // The table column each result column shows ("" for none). The select
    // list says it when its items, "*" spelt out as the table's columns, match
    // the result one to one; a computed item then shows no column, whatever
    // its name.
    std::vector<std::string> source;
    for (const TSelectItem& item : table.Items) {
        if (item.Kind == TSelectItem::AllColumns) {
            source.insert(source.end(), info.FieldNames.begin(), info.FieldNames.end());
            continue;
        }
        // A reference that matches no table column gets an empty source, just like a computed
        // item, and is not written back.
        const int k = item.Kind == TSelectItem::Column ? IndexOfName(info.FieldNames, item.Name) : -1;
        source.push_back(k < 0 ? std::string() : info.FieldNames[static_cast<size_t>(k)]);
    }
    // The counts differ when, say, "*" expands to 5 known fields but the result has 6 columns;
    // positions then prove nothing and names decide.
    if (source.size() != resultColumns.size()) {
        // Without that match only a list of plain references can be trusted
        // to show the columns its names say.
        for (const TSelectItem& item : table.Items)
            if (item.Kind == TSelectItem::Computed) return std::nullopt;
        source.clear();
        for (const std::string& name : resultColumns)
            source.push_back(IndexOfName(info.FieldNames, name) < 0 ? std::string() : name);
    }
    // The first result column showing that table column.
    auto resultIndex = [&](std::string_view column) -> int {
        for (size_t c = 0; c < source.size(); ++c)
            if (!source[c].empty() && SameName(source[c], column)) return static_cast<int>(c);
        return -1;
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
        // Empty pieces are dropped, so "A,,B" gives A and B. At the last piece comma is the list's
        // size, and start moves past it and ends the loop.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            if (comma > start) cols.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
        if (!cols.empty()) keys.push_back(cols);
    }
    TUniUpdateSql out;
    // The first key found whole in the result wins. For a key on A and B with only A in the
    // result, at holds 1 entry against 2, and the next key is tried.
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
    // For "select ID, NAME, ID" over a table with those fields, RepeatOf becomes -1, -1, 0 and
    // DataColumns 0, 1.
    out.RepeatOf.assign(source.size(), -1);
    for (size_t c = 0; c < source.size(); ++c) {
        if (source[c].empty()) continue;
        // A column that appears twice in the result is written once; the
        // second shows what the first holds.
        if (const int first = resultIndex(source[c]); first != static_cast<int>(c)) {
            out.RepeatOf[c] = first;
            continue;
        }
        out.DataColumns.push_back(static_cast<int>(c));
    }
    // Parameter numbers are 1-based: column 0 gives ":NEW_1" or ":OLD_1".
    auto param = [](const char* kind, int column) { return std::string(":") + kind + "_" + std::to_string(column + 1); };
    std::string where;
    for (size_t k = 0; k < out.KeyColumns.size(); ++k) {
        const int c = out.KeyColumns[k];
        if (k) where += " AND ";
        where += helper.QuoteName(source[static_cast<size_t>(c)]) + " = " + param("OLD", c);
    }
    // These lists are not empty: a key column is the first result column showing its field, so it
    // is among DataColumns too. A key can therefore be changed, as the WHERE clause finds the row
    // by its old value.
    std::string sets, fields, values;
    for (size_t k = 0; k < out.DataColumns.size(); ++k) {
        const int c = out.DataColumns[k];
        const std::string name = helper.QuoteName(source[static_cast<size_t>(c)]);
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
