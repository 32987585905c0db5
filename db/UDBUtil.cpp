/*
 * Translates between the spellings of a database kind and supplies small helpers for field values,
 * names, quoted lists and connections. Both class name builders pass their kind through
 * NormalizeProviderName, so the display name "SQL Server" and the internal "MsSql" lead to the
 * same class. The functions keep no state between calls.
 */
#include "db/UDBUtil.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "db/UUniConnection.h"
#include "db/UUniQuery.h"

std::string NormalizeProviderName(std::string_view kind) {
    const std::string l = LowerCase(kind);
    if (l.find("postgres") != std::string::npos) return "Postgres";
    if (l.find("sql server") != std::string::npos) return "MsSql";
    if (l.find("mysql") != std::string::npos) return "Mysql";
    if (l.find("sqlite") != std::string::npos) return "Sqlite";
    if (l.find("dbf") != std::string::npos) return "DBF";
    // "MsSql" contains none of the words tested above and passes through here unchanged, so
    // normalising a name a second time gives the same result.
    return std::string(kind);
}

std::string ProviderDisplayName(std::string_view kind) {
    if (kind == "MsSql") return "SQL Server";
    if (kind == "Mysql") return "MySQL";
    if (kind == "Postgres") return "PostgreSQL";
    if (kind == "Sqlite") return "SQLite";
    return std::string(kind);
}

std::string ShortDBKindToKind(std::string_view s) {
    if (s == "My") return "Mysql";
    if (s == "Ora") return "Oracle";
    if (s == "PG") return "Postgres";
    if (s == "Sql") return "MsSql";
    if (s == "Mdb") return "Access";
    return std::string(s);
}

std::string BuildProviderClassName(std::string_view kind, std::string_view role) {
    const std::string k = NormalizeProviderName(kind);
    // The kind "mysql" with the role "DBHelper" gives "UMysqlDBHelper.TMysqlDBHelper".
    return "U" + k + std::string(role) + ".T" + k + std::string(role);
}

std::string BuildProviderComponentClassName(std::string_view kind) {
    std::string k = NormalizeProviderName(kind);
    // Provider components use a spelling of their own, so the normalised name is changed once
    // more: "postgres" ends as "PostgreSQLUniProvider.TPostgreSQLUniProvider".
    if (k == "Postgres") k = "PostgreSQL";
    else if (k == "Mysql") k = "MySQL";
    else if (k == "MsSql") k = "SQLServer";
    else if (k == "Sqlite") k = "SQLite";
    else if (k == "Dbf") k = "DBF";
    const std::string unit = k + "UniProvider";
    return unit + ".T" + unit;
}

std::string FieldValueToText(const TUniField& f) {
    // A null field gives the same empty text as an empty string, so a caller that must tell them
    // apart has to ask IsNull itself.
    if (f.IsNull()) return {};
    const TUniField::TStamp& s = f.AsStamp();
    char buf[80];
    switch (f.DataType) {
    case ftDate:
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", s.Year, s.Month, s.Day);
        return buf;
    case ftTime:
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s.Hour, s.Minute, s.Second);
        return buf;
    case ftDateTime:
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", s.Year, s.Month, s.Day, s.Hour, s.Minute,
                      s.Second);
        return buf;
    case ftTimeStamp: case ftTimeStampOffset:
        std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%u", s.Year, s.Month, s.Day, s.Hour, s.Minute,
                      s.Second, s.Fraction);
        return buf;
    default:
        return f.AsString();
    }
}

bool IsSizedVarcharType(std::string_view t) {
    return t.find("varchar") != std::string_view::npos && t.find('(') != std::string_view::npos &&
           t.find(')') != std::string_view::npos;
}

bool IsNullWord(std::string_view t) { return t == "null" || t == "(null)"; }

bool IsEmptyValueText(std::string_view t) {
    if (t.empty() || t == "-" || t == "--") return true;
    return t.size() == 3 && std::toupper(static_cast<unsigned char>(t[0])) == 'N' && t[1] == '/' &&
           std::toupper(static_cast<unsigned char>(t[2])) == 'A';
}

bool IsPlainNumber(std::string_view s) {
    size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    // Digits on both sides of the point go into one count, so ".5" and "5." pass while "." alone
    // fails.
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // An exponent is looked at only after a digit has been seen, and it needs a digit of its own:
    // "1e-5" passes, "1e" and "e5" do not.
    if (digits && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        size_t e = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++e;
        if (!e) return false;
    }
    return digits > 0 && i == s.size();
}

std::string MakeParamName(std::string_view fieldName) {
    static const std::string_view special = ".-:\"\\?|`~!@#$%^&*()[]<>'";
    std::string s;
    s.reserve(fieldName.size() + 4);
    for (char c : fieldName) {
        if (c == '\n' || c == '\r') continue;
        if (c == ' ' || special.find(c) != std::string_view::npos) s += '_';
        else s += c;
    }
    // The slash is not among the special characters, so it is still there to cut at: "Price/Unit"
    // becomes "p_Price_0".
    size_t slash = s.find('/');
    if (slash != std::string::npos) s.resize(slash);
    s = "p_" + s;
    // The cut comes before the suffix is added, so the finished name has at most 30 characters.
    if (s.size() > 28) s.resize(28);
    return s + "_0";
}

std::string MakeNumberedName(std::string_view name, int maximum, int width) {
    // With maximum 10 and width 4, six characters are kept: "abc" gives "abc_001", "abcdefgh"
    // gives "abcdef_001" and "abcdef_009" gives "abcdef_010".
    const int keep = std::max(0, maximum - width);
    const std::string_view head = name.substr(0, std::min(name.size(), static_cast<size_t>(keep)));
    long long counter = 1;
    if (name.size() > static_cast<size_t>(keep)) {
        std::string_view rest = name.substr(static_cast<size_t>(keep));
        if (!rest.empty() && rest[0] == '_') {
            std::string_view digits = rest.substr(1);
            // Fewer than 18 digits keeps the number within the range of long long, so stoll cannot
            // throw; any other suffix starts the counter at 1 again.
            bool ok = !digits.empty() && digits.size() < 18 &&
                      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (ok) counter = std::stoll(std::string(digits)) + 1;
        }
    }
    std::string num = std::to_string(counter);
    const int pad = width - 1;
    if (static_cast<int>(num.size()) < pad) num.insert(0, static_cast<size_t>(pad) - num.size(), '0');
    return std::string(head) + "_" + num;
}

void DequoteAll(std::vector<std::string>& list, char quote) {
    for (std::string& s : list) {
        // The size test keeps a lone quote character from counting as both its opening and its
        // closing quote.
        if (s.size() >= 2 && s.front() == quote && s.back() == quote) {
            std::string out;
            for (size_t i = 1; i + 1 < s.size(); ++i) {
                out += s[i];
                // The first quote of a pair has been copied and the second is skipped, so "a""b"
                // becomes a"b. The bound on i + 2 keeps the closing quote from being taken as half
                // of a pair.
                if (s[i] == quote && i + 2 < s.size() && s[i + 1] == quote) ++i;
            }
            s = std::move(out);
        }
    }
}

std::string ConnectionDisplayText(const TUniConnection& c) {
    std::string out;
    if (!c.Username.empty()) out += c.Username + "@";
    if (!c.Server.empty()) out += c.Server + ":";
    if (c.Port > 0) out += std::to_string(c.Port) + ":";
    if (!c.Database.empty()) out += c.Database;
    // Server and port each add a colon for the part that follows; without a database the last one
    // is left over, and "db1:5432:" becomes "db1:5432".
    if (!out.empty() && out.back() == ':') out.pop_back();
    return out;
}

void ReopenIfDbf(TUniConnection& c) {
    if (c.ProviderName != "DBF") return;
    c.Disconnect();
    c.Connect();
}
