#include "sheet/xlsx/UXLSReadXLSX.h"

#include "core/ULocale.h"
#include "XlsxDump.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using xlsxtest::SplitLines;

// Compares one file's dump with the reference lines; returns the differences.
std::vector<std::string> Compare(const std::string& file, const std::string& expected, std::string* error)
{
    std::vector<std::string> diffs;
    TXLSXWorkbook wb;
    try {
        TXLSReadXLSX(wb).LoadFromFile(file);
    } catch (const std::exception& e) {
        *error = e.what();
        return diffs;
    }
    std::map<std::string, TXLSXSheet*> byName;
    for (auto& s : wb.Sheets)
        byName[s->Name] = s.get();
    std::vector<std::string> exp = SplitLines(expected);
    size_t i = 0;
    while (i < exp.size()) {
        if (exp[i].rfind("== ", 0) != 0) {
            ++i;
            continue;
        }
        std::string name = exp[i].substr(3);
        std::map<std::string, std::string> want;
        for (++i; i < exp.size() && exp[i].rfind("== ", 0) != 0; ++i) {
            size_t t = exp[i].find('\t');
            want[exp[i].substr(0, t)] = exp[i].substr(t + 1);
        }
        auto it = byName.find(name);
        if (it == byName.end()) {
            diffs.push_back("sheet " + name + " missing");
            continue;
        }
        std::map<std::string, std::string> got;
        for (const auto& line : SplitLines(xlsxtest::DumpSheet(wb, *it->second))) {
            size_t t = line.find('\t');
            if (t != std::string::npos)
                got[line.substr(0, t)] = line.substr(t + 1);
        }
        for (const auto& [ref, w] : want) {
            auto g = got.find(ref);
            std::string gv = g == got.end() ? "(none)" : g->second;
            bool same = gv == w;
            if (!same && g != got.end() && (w[0] == 'n' || w[0] == 'd') && gv[0] == 'n') {
                double a = std::strtod(w.c_str() + 2, nullptr), b = std::strtod(gv.c_str() + 2, nullptr);
                // Date values come back rounded to the millisecond.
                same = w[0] == 'n' ? a == b : std::fabs(a - b) * 86400000.0 <= 1.0;
            }
            if (!same)
                diffs.push_back(name + "!" + ref + " want [" + w + "] got [" + gv + "]");
        }
        for (const auto& [ref, g] : got)
            if (!want.count(ref))
                diffs.push_back(name + "!" + ref + " want (none) got [" + g + "]");
    }
    return diffs;
}

TEST(XLSReadXLSX, CorpusValueParityWithOpenpyxl)
{
    if (!xlsxtest::HaveCorpus())
        GTEST_SKIP() << "corpus not found";
    SetFormatSettings(TFormatSettings::EnUS());
    auto files = xlsxtest::CorpusXlsxFiles();
    std::string args = "cells";
    for (const auto& rel : files)
        args += " '" + std::string(SL2_CORPUS_DIR) + "/" + rel + "'";
    const std::string all = xlsxtest::Oracle(args);
    size_t compared = 0;
    for (const auto& rel : files) {
        std::string file = std::string(SL2_CORPUS_DIR) + "/" + rel;
        size_t at = all.find("#### " + file + "\n");
        ASSERT_NE(at, std::string::npos);
        at += 6 + file.size();
        size_t next = all.find("#### ", at);
        std::string expected = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (expected.rfind("FAIL", 0) == 0)
            continue; // the reference cannot read it
        std::string error;
        auto diffs = Compare(file, expected, &error);
        EXPECT_EQ(error, "") << rel;
        if (!diffs.empty()) {
            std::string msg;
            for (size_t k = 0; k < diffs.size() && k < 5; ++k)
                msg += "  " + diffs[k] + "\n";
            ADD_FAILURE() << rel << ": " << diffs.size() << " differences\n" << msg;
        }
        ++compared;
    }
    EXPECT_GT(compared, 140u);
}

} // namespace
