// DB2 date masks: the TIMESTAMP_FORMAT patterns of session masks, and values
// that the compatibility function turns into the timestamp Python reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "db/UDB2DateFormatParser.h"
#include "db/UDB2Registration.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"
#include "support/TestDb.h"

namespace {

TEST(TDB2DateFormatParser, SqlMasks) {
    SetFormatSettings(TFormatSettings::EnUS());
    TDB2DateFormatParser p;
    struct TCase { const char* Mask; const char* Sql; };
    const TCase cases[] = {
        {"yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.FF6"},
        {"yyyy-mm-dd hh24:mi:ss", "YYYY-MM-DD HH24:MI:SS"},
        {"yyyy-mm-dd hh24:mi:ss.fff", "YYYY-MM-DD HH24:MI:SS.FF3"},
        {"dd/mm/yyyy hh:mi:ss AM", "DD/MM/YYYY HH:MI:SS AM"},
        {"ss.fffffffffffff", "SS.FF12FF1"},
        {"f yyyy", "FF1 YYYY"},
        {"Excel DateTime", "YYYY-MM-DD HH24:MI:SS"},
        {"Excel Date", "YYYY-MM-DD"},
        {"Excel Time", "HH24:MI:SS"},
        {"ISODate", "YYYY-MM-DD HH24:MI:SS.FF3"},
        {"yyyy-mm-ddThh24:mi:ssZ", "YYYY-MM-DD HH24:MI:SS"},
        {"yyyy-mm-dd hh24:mi:ss TZR", "YYYY-MM-DD HH24:MI:SS"},
        {"dd month yyyy", "DD MONTH YYYY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mask);
        EXPECT_EQ(p.GetSqlMask(c.Mask, ftDateTime), c.Sql);
    }
    EXPECT_EQ(p.TranslateMask("yyyy-mm-dd hh24:mi:ss.fff"), "YYYY-MM-DD HH24:MI:SS.FF3");
}

// Runs Python's strptime over "value|format" lines; one result per line.
std::vector<std::string> PythonParse(const std::vector<std::pair<std::string, std::string>>& pairs) {
    char dir[] = "/tmp/sl2pyXXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string in = std::string(dir) + "/in.txt", out = std::string(dir) + "/out.txt";
    {
        std::ofstream f(in);
        for (const auto& [v, fmt] : pairs) f << v << "|" << fmt << "\n";
    }
    const std::string cmd = "/usr/bin/python3 -c 'import sys, datetime\n"
                            "for line in open(sys.argv[1]):\n"
                            "    v, f = line.rstrip(\"\\n\").split(\"|\")\n"
                            "    print(datetime.datetime.strptime(v, f).strftime(\"%Y-%m-%d %H:%M:%S.%f\"))' " +
                            in + " >" + out;
    std::vector<std::string> lines;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(out);
        for (std::string l; std::getline(f, l);) lines.push_back(l);
    }
    std::system(("rm -rf " + std::string(dir)).c_str());
    return lines;
}

TEST(TDB2DateFormatParser, ValuesFitTheirPatterns) {
    SL2_REQUIRE_TEST_DB();
    SetFormatSettings(TFormatSettings::EnUS());
    RegisterDB2ConversionRoles();
    struct TCase { const char* Value; const char* Mask; const char* Python; };
    const TCase cases[] = {
        {"2024-02-29 13:14:15", "yyyy-mm-dd hh24:mi:ss", "%Y-%m-%d %H:%M:%S"},
        {"2024-02-29 13:14:15.123456", "yyyy-mm-dd hh24:mi:ss.ffffff", "%Y-%m-%d %H:%M:%S.%f"},
        {"2024-02-29T13:14:15.250Z", "yyyy-mm-ddThh24:mi:ss.fffZ", "%Y-%m-%dT%H:%M:%S.%fZ"},
        {"29/02/2024 01:14:15 PM", "dd/mm/yyyy hh:mi:ss AM", "%d/%m/%Y %I:%M:%S %p"},
        {"12-31-1999", "mm-dd-yyyy", "%m-%d-%Y"},
        {"20240229", "yyyymmdd", "%Y%m%d"},
        {"31.12.99 23:59", "dd.mm.yy hh24:mi", "%d.%m.%y %H:%M"},
        {"2024-02-29T13:14:15.250Z", "ISODate", "%Y-%m-%dT%H:%M:%S.%fZ"},
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& c : cases) pairs.emplace_back(c.Value, c.Python);
    const std::vector<std::string> expected = PythonParse(pairs);
    ASSERT_EQ(expected.size(), std::size(cases));

    auto conn = ConnectTestDb();
    TDB2DateFormatParser p;
    TUniQuery q(conn.get());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Value);
        const std::string sqlMask = p.GetSqlMask(cases[i].Mask, ftDateTime);
        const std::string value = p.ParseValue(cases[i].Value, cases[i].Mask);
        q.SetSQL("select to_char(TIMESTAMP_FORMAT(:v, '" + sqlMask + "'), 'YYYY-MM-DD HH24:MI:SS.US') as t");
        q.ParamByName("v").SetAsString(value);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), expected[i]) << "bound " << value << " as " << sqlMask;
    }
    // Spreadsheet serial numbers under the Excel masks bind texts that fit
    // the masks' patterns (days since 1899-12-30, as Python counts them too).
    const TCase serials[] = {
        {"45351.5", "Excel DateTime", "2024-02-29 12:00:00.000000"},
        {"45351", "Excel Date", "2024-02-29 00:00:00.000000"},
        {"45351.0000115740740740", "Excel DateTime", "2024-02-29 00:00:01.000000"},
    };
    for (const auto& c : serials) {
        SCOPED_TRACE(std::string(c.Mask) + " " + c.Value);
        const std::string sqlMask = p.GetSqlMask(c.Mask, ftDateTime);
        const std::string value = p.ParseValue(c.Value, c.Mask);
        q.SetSQL("select to_char(TIMESTAMP_FORMAT(:v, '" + sqlMask + "'), 'YYYY-MM-DD HH24:MI:SS.US') as t");
        q.ParamByName("v").SetAsString(value);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), c.Python) << "bound " << value << " as " << sqlMask;
    }
}

}  // namespace
