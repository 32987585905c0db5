/*
 * Splits DEFINE lines into "name=value" tokens and puts the values in place of "&&name" in the
 * same SQL text. The steps share FSql and FDefinitions: CollectDefines has to run before
 * RemoveDefines, which deletes the lines it reads, and before ReplaceVariables, which does nothing
 * without definitions. The token functions keep no state; the position passed in and returned
 * carries a scan from one token to the next.
 */
#include "ui/sql/UDefinedValuesParser.h"

#include "core/UStringUtil.h"
#include "engine/UDateFormatDetector.h"
#include "ui/framework/UServices.h"

#include <cctype>

size_t GetNextToken(std::string_view text, size_t position, std::string& token) {
    token.clear();
    const size_t n = text.size();
    size_t i = position;
    auto code = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    // A NUL character is not skipped here and also stops the loop below, so it gives an empty
    // token, which callers take for the end of the text.
    while (i < n) {
        if (code(i) >= 1 && code(i) <= 32) ++i;
        else if (text[i] == '"' && i + 1 < n && text[i + 1] == '"') i += 2;
        else break;
    }
    // For a="x y" b the token is a=x y and the result is 7, the position of the blank after the
    // closing quote.
    while (i < n && code(i) > 32) {
        if (text[i] == '"') {
            ++i;
            while (i < n && text[i] != '"') token += text[i++];
            if (i < n) ++i;
        } else {
            token += text[i++];
        }
    }
    return i;
}

int CountTokens(std::string_view text) {
    std::string token;
    // Reads past the first token without counting it, so "DEFINE a=1 b=2" gives 2.
    size_t pos = GetNextToken(text, 0, token);
    int count = 0;
    for (;;) {
        pos = GetNextToken(text, pos, token);
        if (token.empty()) break;
        ++count;
    }
    return count;
}

std::string GetToken(std::string_view text, int index) {
    std::string token;
    size_t pos = 0;
    for (int i = 0; i <= index; ++i) {
        pos = GetNextToken(text, pos, token);
        if (token.empty()) return {};
    }
    return token;
}

// The header only declares this type, so its users need no regex class. Each parser owns one
// object, and a copied parser would delete it twice, hence the deleted copy operations.
struct TDefinedValuesParser::TPatterns {
    // Case-sensitive; the dot does not cross a line break. The bracket
    // expression admits "|" as well, so a name is a run of digits, word
    // characters and "|".
    TRegex Define{"DEFINE.*"};
    TRegex Variable{"&&([\\d|\\w]+)"};
    TRegexMatch Match{4};
};

TDefinedValuesParser::TDefinedValuesParser(std::string* sql) : FSql(sql), FPatterns(new TPatterns) {}

TDefinedValuesParser::~TDefinedValuesParser() { delete FPatterns; }

namespace {

// Calls fn(lineStart, lineEnd) for each line of the text (without its break).
template <class F>
void ForEachLine(const std::string& text, F&& fn) {
    size_t start = 0;
    // The "<=" gives an empty text one call with an empty line, and a text ending in a line break
    // a last empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        fn(start, end);
        start = end + 1;
    }
}

// "from" must not be empty, or the search would never advance. Inserted text is not searched
// again.
std::string ReplacePlain(const std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    for (size_t j; (j = s.find(from, i)) != std::string::npos; i = j + from.size()) out.append(s, i, j - i).append(to);
    out.append(s, i, std::string::npos);
    return out;
}

}  // namespace

void TDefinedValuesParser::CollectDefines() {
    // Starts afresh, so a second call after RemoveDefines would lose the definitions already read.
    FDefinitions.clear();
    ForEachLine(*FSql, [&](size_t start, size_t end) {
        std::string_view line = std::string_view(*FSql).substr(start, end - start);
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) return;
        if (!FPatterns->Match.Match(FPatterns->Define, line.substr(first))) return;
        size_t at = 0, len = 0;
        FPatterns->Match.Group(0, at, len);
        // The pattern is not anchored and also matches inside "UNDEFINED"; the offset above 0
        // gives that away.
        if (at != 0) return;
        std::string d(line.substr(first, len));
        if (!d.empty() && d.back() == '\r') d.pop_back();
        // Takes one blank from each side of "=", so "DEFINE a = 1" becomes "DEFINE a=1" and name
        // and value stay in one token.
        d = ReplacePlain(ReplacePlain(d, " =", "="), "= ", "=");
        const int n = CountTokens(d);
        // Token 0 is the DEFINE word. A token without "=" is stored as well, and FindValue passes
        // over it.
        for (int i = 1; i <= n; ++i) FDefinitions.push_back(GetToken(d, i));
    });
}

void TDefinedValuesParser::RemoveDefines() {
    std::string out;
    out.reserve(FSql->size());
    ForEachLine(*FSql, [&](size_t start, size_t end) {
        std::string_view line = std::string_view(*FSql).substr(start, end - start);
        const size_t first = line.find_first_not_of(" \t\r");
        const bool define = first != std::string_view::npos && line.substr(first).rfind("DEFINE", 0) == 0;
        // The line break goes too: "DEFINE a=1", a break and "SELECT 1" leave just "SELECT 1".
        if (define) return;
        out.append(line);
        if (end < FSql->size()) out += '\n';
    });
    *FSql = std::move(out);
}

bool TDefinedValuesParser::FindValue(std::string_view name, std::string& value) const {
    for (const std::string& d : FDefinitions) {
        // The first "=" divides the two parts, so "a=b=c" gives the value "b=c".
        const size_t eq = d.find('=');
        if (eq == std::string::npos) continue;
        if (SameText(std::string_view(d).substr(0, eq), name)) {
            value = d.substr(eq + 1);
            return true;
        }
    }
    return false;
}

void TDefinedValuesParser::ReplaceVariables() {
    if (FDefinitions.empty()) return;
    const std::string& text = *FSql;
    std::string out;
    out.reserve(text.size());
    size_t pos = 0, copied = 0;
    std::string value;
    while (pos < text.size() && FPatterns->Match.Match(FPatterns->Variable, std::string_view(text).substr(pos))) {
        size_t at = 0, len = 0, nat = 0, nlen = 0;
        FPatterns->Match.Group(0, at, len);
        FPatterns->Match.Group(1, nat, nlen);
        // The match ran on the text from pos onwards, so its offsets are moved back to the whole
        // text.
        at += pos;
        nat += pos;
        if (FindValue(std::string_view(text).substr(nat, nlen), value)) {
            out.append(text, copied, at - copied).append(value);
            // With a=5, "x=&&a+1" matches at 2 with length 3: "x=5" is written, copied becomes 5
            // and the tail "+1" follows. For an unknown name copied stays behind, so that name
            // goes out unchanged with the next stretch.
            copied = at + len;
        }
        pos = at + (len ? len : 1);
    }
    out.append(text, copied, std::string::npos);
    *FSql = std::move(out);
}

std::string TDefinedValuesParser::PromptValue(QWidget* parent, const std::string& name) {
    QString value;
    if (!Services().InputBox(parent, "Set Value", QString::fromStdString("Enter value for \"" + name + "\""), value))
        return {};
    return value.toStdString();
}
