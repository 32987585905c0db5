/*
 * Holds the default behaviour that the dialect helpers inherit. Names pass through unquoted and
 * parameters are written as ":name" unless a dialect overrides this; the name-building methods
 * call the virtual QuoteName, so they follow its override.
 */
#include "db/UDBHelper.h"

#include "core/UStringUtil.h"

#include <cctype>
#include <stdexcept>

std::string TDBHelper::QuoteName(const std::string& name) const { return name; }

std::string TDBHelper::EscapeString(const std::string& text) const {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::string TDBHelper::GetParamExpr(const std::string& paramName, const std::string&) const {
    return ":" + paramName;
}

std::string TDBHelper::GetLobParamExpr(const std::string& paramName, const std::string&) const {
    return ":" + paramName;
}

std::string TDBHelper::GetStringToDateFunction(TFieldType) const {
    // An empty result tells the caller that no function is needed; only a dialect that needs one
    // must override this.
    if (!NeedsStringToDateFunction()) return {};
    throw std::runtime_error("Class: " + std::string(ClassName()) + " Should implement GetStringToDateFunction");
}

std::string TDBHelper::QualifiedName(const std::string& schema, const std::string& table) const {
    // Schema and table are quoted separately, since quoting the joined text would make one
    // identifier of both.
    std::string out = QuoteName(TrimSpace(table));
    const std::string s = TrimSpace(schema);
    if (!s.empty()) out = QuoteName(s) + "." + out;
    return out;
}

std::string TDBHelper::QuoteNameList(const std::vector<std::string>& names) const {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ',';
        out += QuoteName(names[i]);
    }
    return out;
}
