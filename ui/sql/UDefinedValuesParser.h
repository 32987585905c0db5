// The SQL window's DEFINE variables: "DEFINE name=value ..." lines define
// names, "&&name" uses them. Also the token helpers that split a DEFINE line
// the way a command line is split.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QWidget;

// Skips characters 1 to 32 and pairs of double quotes standing together, then
// reads one token up to a character of 32 or less; a double quote inside it
// starts a quoted stretch (blanks allowed) up to the next double quote or the
// end; the quotes are not part of the token. Returns the position after the
// token; an exhausted text gives an empty token.
size_t GetNextToken(std::string_view text, size_t position, std::string& token);
// The number of tokens after the first one.
int CountTokens(std::string_view text);
// The token at that index (0 is the first); empty when there are fewer.
std::string GetToken(std::string_view text, int index);

class TDefinedValuesParser {
public:
    // Works on the caller's SQL text (not owned).
    explicit TDefinedValuesParser(std::string* sql);
    ~TDefinedValuesParser();
    TDefinedValuesParser(const TDefinedValuesParser&) = delete;
    TDefinedValuesParser& operator=(const TDefinedValuesParser&) = delete;

    // Reads every DEFINE line of the text into the definitions. A DEFINE line
    // is one whose first word (after blanks) is "DEFINE"; the word elsewhere
    // (in a literal such as 'UNDEFINED') is text, not a definition.
    void CollectDefines();
    // Removes the DEFINE lines from the text, so what is left is the SQL to run.
    void RemoveDefines();
    // Replaces each "&&name" that has a definition (names compared without
    // regard to case) by its value, in one pass: each variable by its own
    // whole name, so "&&a" and "&&ab" are independent. Others stay.
    void ReplaceVariables();
    // "Set Value" / Enter value for "name": the entered text, or empty on Cancel.
    static std::string PromptValue(QWidget* parent, const std::string& name);

    // "name=value" lines in order (duplicates kept; lookups find the first).
    const std::vector<std::string>& Definitions() const { return FDefinitions; }
    // The value of the first definition of that name; false when none.
    bool FindValue(std::string_view name, std::string& value) const;

private:
    struct TPatterns;
    std::string* FSql;
    std::vector<std::string> FDefinitions;
    TPatterns* FPatterns;  // owned
};
