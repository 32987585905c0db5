#include "engine/UTxtWriter.h"

void TTxtWriter::AppendField(std::string_view value, bool quoted)
{
    if (!quoted) {
        Line.append(value);
        return;
    }
    bool doubleQuotes = Quote == "\"";
    Line += Quote;
    // A record stays on one line, and a line break stays a word break: CR,
    // LF and CR LF each become one blank, so "line1" LF "line2" does not
    // read back as "line1line2".
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (doubleQuotes && c == '"') {
            Line += "\"\"";
        } else if (FlattenBreaks && (c == '\r' || c == '\n')) {
            Line += ' ';
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
        } else {
            Line += c;
        }
    }
    Line += Quote;
}

void TTxtWriter::AppendDelimiter(int column)
{
    bool last = column + 1 >= static_cast<int>(GetFieldNames().size());
    if (!last || TrailingDelimiter)
        Line += Delimiter;
}

void TTxtWriter::BeforeWork()
{
    OpenFile();
    if (!WriteHeader || Appended())
        return;
    WriteHeaderLine();
}

std::string TTxtWriter::HeaderLine()
{
    // Names are escaped like values, so a quote or line break in a header
    // cannot break the file's shape.
    Line.clear();
    const std::vector<std::string>& names = GetFieldNames();
    for (size_t i = 0; i < names.size(); ++i) {
        AppendField(names[i], true);
        AppendDelimiter(static_cast<int>(i));
    }
    Line += "\r\n";
    std::string line;
    line.swap(Line);
    return line;
}

void TTxtWriter::SetValue(int column, std::string_view value)
{
    bool quoted = true;
    if (!QuoteAll && column >= 0 && static_cast<size_t>(column) < SourceFieldNames.size()) {
        auto it = FieldTypes.find(SourceFieldNames[static_cast<size_t>(column)]);
        quoted = it == FieldTypes.end() || !IsNumericFieldType(it->second);
    }
    AppendField(value, quoted);
    AppendDelimiter(column);
}

void TTxtWriter::Write()
{
    Line += "\r\n";
    WriteText(Line);
}
