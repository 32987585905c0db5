// fmtcheck: formats (format code or built-in id, value, date1904) triples
// through the number-format engine and prints the texts, one per line.
//
// Input (a file or standard input), one triple per line, tab-separated:
//     <code>  <value>  [<date1904: 0|1>]
// <code> is a format code ("#,##0.00") or "id:N" for built-in format N.
// Backslash escapes \t, \n and \\ are decoded in the code and encoded in the
// output. Empty lines are skipped (a code may itself start with "#").
// Every other input line gives exactly one output line, so outputs can be
// joined to inputs by position: a malformed line gives an empty line (and a
// message on standard error, and exit status 1).
//
// Options: -e  echo the input columns before the text (tab-separated)
//          -l de  use the German locale profile instead of en-US
#include "core/ULocale.h"
#include "sheet/model/XLSMask5.h"
#include "sheet/model/XLSSheetData5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Built-in format texts by id, from a fresh style sheet's defaults; ids
// without a text are General.
const std::string& BuiltinFormat(int id)
{
    static TXc12DataStyleSheet sheet;
    static const std::string none;
    if (id < 0 || id >= TXc12NumberFormats::BuiltInCount)
        return none;
    return sheet.GetNumFmts()->GetItems(id)->GetMask();
}

// Ids 14, 20 and 22 show the locale's own short date, long time and both.
void FormatBuiltin(int id, double value, bool date1904, std::string& text)
{
    const TFormatSettings& fs = FormatSettings();
    TExcelMask mask;
    if (id == 14) {
        mask.SetMask(LocalePatternToFormatCode(fs.ShortDatePattern));
    } else if (id == 20) {
        mask.SetMask(LocalePatternToFormatCode(fs.LongTimePattern));
    } else if (id == 22) {
        double whole = value < 0 ? -value : value;
        bool hasTime = whole != static_cast<double>(static_cast<long long>(whole));
        mask.SetMask(LocalePatternToFormatCode(fs.ShortDatePattern) + (hasTime ? " " + LocalePatternToFormatCode(fs.LongTimePattern) : ""));
    } else {
        const std::string& code = BuiltinFormat(id);
        if (code.empty()) {
            GeneralNumberText(value, text);
            return;
        }
        mask.SetMask(code);
    }
    mask.SetDate1904(date1904);
    mask.Format(value, text);
}

std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[i + 1];
            if (n == 't' || n == 'n' || n == 'r' || n == '\\') {
                out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : '\\';
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> cols;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return cols;
}

} // namespace

int main(int argc, char** argv)
{
    bool echo = false;
    const char* path = nullptr;
    TFormatSettings settings = TFormatSettings::EnUS();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-e") == 0) {
            echo = true;
        } else if (std::strcmp(argv[i], "-l") == 0 && i + 1 < argc) {
            std::string l = argv[++i];
            if (l == "de")
                settings = TFormatSettings::DeDE();
            else if (l != "en") {
                std::cerr << "fmtcheck: unknown locale profile \"" << l << "\" (en or de)\n";
                return 2;
            }
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::cout << "usage: fmtcheck [-e] [-l en|de] [file]\n"
                         "  lines: <code or id:N> TAB <value> [TAB <date1904>]\n";
            return 0;
        } else if (!path) {
            path = argv[i];
        } else {
            std::cerr << "fmtcheck: unexpected argument \"" << argv[i] << "\"\n";
            return 2;
        }
    }
    SetFormatSettings(settings);

    std::ifstream file;
    if (path) {
        file.open(path);
        if (!file) {
            std::cerr << "fmtcheck: cannot open \"" << path << "\"\n";
            return 1;
        }
    }
    std::istream& in = path ? static_cast<std::istream&>(file) : std::cin;

    TExcelMaskCache cache;
    std::string line, text;
    long lineNo = 0;
    int status = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<std::string> cols = SplitTabs(line);
        if (cols.size() < 2) {
            std::cerr << "fmtcheck: line " << lineNo << ": expected <code> TAB <value>\n";
            std::cout << '\n';
            status = 1;
            continue;
        }
        const std::string& vs = cols[1];
        double value = 0;
        auto res = std::from_chars(vs.data(), vs.data() + vs.size(), value);
        if (res.ec != std::errc() || res.ptr != vs.data() + vs.size()) {
            std::cerr << "fmtcheck: line " << lineNo << ": value \"" << vs << "\" is not a number\n";
            std::cout << '\n';
            status = 1;
            continue;
        }
        bool date1904 = cols.size() > 2 && cols[2] == "1";
        std::string code = Unescape(cols[0]);
        if (code.rfind("id:", 0) == 0) {
            int id = std::atoi(code.c_str() + 3);
            FormatBuiltin(id, value, date1904, text);
        } else {
            cache.Get(code).FormatTo(value, text, date1904);
        }
        if (echo)
            std::cout << cols[0] << '\t' << vs << '\t' << (date1904 ? 1 : 0) << '\t';
        std::cout << Escape(text) << '\n';
    }
    return status;
}
