// Delimited text lines with quoting: the bad-rows file's writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/UFlatFileWriter.h"

class TTxtWriter : public TFlatFileWriter {
    SL2_CLASS(TTxtWriter)
    // Opens the file, then writes the header line when WriteHeader is set.
    void BeforeWork() override;
    void NewRecord() override { Line.clear(); }
    void SetValue(int column, std::string_view value) override;
    // Writes Line + CR LF.
    void Write() override;

    void SetDelimiter(const std::string& text) { Delimiter = text; }
    void SetQuote(char quote) { Quote = std::string(1, quote); }
    void SetWriteHeader(bool value) { WriteHeader = value; }
    bool GetWriteHeader() const { return WriteHeader; }
    // The header line (the column names quoted like values), with its CR LF.
    std::string HeaderLine();
    void WriteHeaderLine() { WriteText(HeaderLine()); }
    void SetSourceFieldNames(const std::vector<std::string>& names) { SourceFieldNames = names; }

    std::string Delimiter = ",";
    std::string Quote = "\"";
    bool WriteHeader = false;
    bool TrailingDelimiter = false;
    bool QuoteAll = true;
    bool FlattenBreaks = true;

private:
    void AppendField(std::string_view value, bool quoted);
    void AppendDelimiter(int column);
};
