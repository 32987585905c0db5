// Formula checks against a peer: loads an xlsx workbook, then
//   formulacheck FILE.xlsx < texts   compiles each line (tab-free formula text
//                                    without "=", "\n" escaped) for the workbook
//                                    and prints "OK<TAB>decoded" or "ERR<TAB>message";
//   formulacheck --cells FILE.xlsx   prints "sheet<TAB>cell<TAB>decoded" for every
//                                    cell that holds compiled tokens (shared formulas).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/UWorkbookReaders.h"
#include "sheet/model/XLSReaderRegistry5.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/formula/XLSFormulaHandler.h"
#include "sheet/xls/formula/XLSFormulaTypes.h"

// Loads the workbook once, then takes one of two paths: with --cells it decodes the stored tokens
// of compiled formula cells, otherwise it encodes each input line to tokens and decodes those
// back, so the caller can compare the two texts. Exit status 2 means no file was named and 1 that
// loading failed; a formula that fails shows only as ERR in the output, and the status stays 0.
int main(int argc, char** argv)
{
    bool cells = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--cells")
            cells = true;
        else
            file = a;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: formulacheck [--cells] FILE.xlsx\n");
        return 2;
    }
    RegisterWorkbookReaders();
    TXLSErrorManager errors;
    // book is given the address of errors, so errors is declared first and outlives it.
    TXc12Manager book(&errors);
    std::vector<std::string> warnings;
    try {
        FindBookReader(TXLSFileKind::Package)(file, book, warnings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    TXLSFormulaHandler handler(book);
    if (cells) {
        ForEachStoredCell(book, [&](int32_t s, TXLSCellMMU& c, const TXLSCellLocator& l) {
            // The null test has to come first, as the other two tests use the locator. The type
            // test relies on the enum's order: types below xctFloatFormula are skipped.
            if (!l.Item || c.CellType(l) < xctFloatFormula || !c.IsFormulaCompiled(l))
                return;
            int32_t n = 0;
            const uint8_t* p = c.GetFormulaPtgs(l, n);
            std::string text;
            // Caught per cell, so one formula that can not be decoded gives an ERR text in its row
            // and the walk goes on.
            try {
                handler.DecodeFormula(&c, s, text, false, p, size_t(n));
            } catch (const std::exception& e) {
                text = std::string("ERR ") + e.what();
            }
            std::cout << s << '\t' << XLSCellText(c.CurrentCol(), c.CurrentRow(), false, false) << '\t'
                      << text << '\n';
        });
        return 0;
    }
    std::string line;
    std::vector<uint8_t> out;
    while (std::getline(std::cin, line)) {
        std::string t;
        for (size_t i = 0; i < line.size(); ++i) {
            // Pairs are consumed from left to right, so two backslashes followed by n give one
            // backslash and a plain n, not a line break. A backslash before another character, or
            // at the end of the line, is kept as it is.
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
                t += '\n';
                ++i;
            } else if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
                t += '\\';
                ++i;
            } else {
                t += line[i];
            }
        }
        try {
            std::string back;
            // A result of 0 or less is turned into an exception, so it ends in the same ERR line
            // as a failure thrown by the handler.
            if (handler.EncodeFormula(t, out, -1) <= 0)
                throw std::runtime_error("no tokens");
            handler.DecodeFormula(nullptr, -1, back, false, out.data(), out.size());
            std::cout << "OK\t" << back << '\n';
        } catch (const std::exception& e) {
            std::string m = e.what();
            // Line breaks and tabs in the message become spaces, so an ERR result stays on one
            // line with two columns.
            for (char& ch : m)
                if (ch == '\n' || ch == '\t')
                    ch = ' ';
            std::cout << "ERR\t" << m << '\n';
        }
    }
    return 0;
}
