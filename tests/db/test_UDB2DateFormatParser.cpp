// DB2 date masks: the TIMESTAMP_FORMAT patterns of session masks, and values
// that the compatibility function turns into the timestamp Python reads.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "db/UDB2DBHelper.h"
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
        // A serial is prepared for the field's type, whichever serial mask,
        // with the microseconds a TIMESTAMP keeps.
        {"Excel DateTime", "YYYY-MM-DD HH24:MI:SS.FF6"},
        {"Excel Date", "YYYY-MM-DD HH24:MI:SS.FF6"},
        {"excel TIME", "YYYY-MM-DD HH24:MI:SS.FF6"},
        // HH without AM or PM is read as the hour it shows; a two-digit year
        // goes in full (the value is widened to match).
        {"yyyy-mm-dd hh:mi:ss", "YYYY-MM-DD HH24:MI:SS"},
        {"hh:mi", "HH24:MI"},
        {"hh:mi AM", "HH:MI AM"},
        {"mm/dd/yy", "MM/DD/YYYY"},
        {"DD.MM.YY HH:MI", "DD.MM.YYYY HH24:MI"},
        {"ISODate", "YYYY-MM-DD HH24:MI:SS.FF3"},
        {"yyyy-mm-ddThh24:mi:ssZ", "YYYY-MM-DD HH24:MI:SS"},
        {"yyyy-mm-dd hh24:mi:ss TZR", "YYYY-MM-DD HH24:MI:SS"},
        // Zone names leave the pattern as they leave the value.
        {"dy mon dd yyyy hh24:mi:ss GMTTZR", "DY MON DD YYYY HH24:MI:SS"},
        {"yyyy-mm-dd hh24:mi:ss UTC", "YYYY-MM-DD HH24:MI:SS"},
        {"dd month yyyy", "DD MONTH YYYY"},
        // Only - . / , ' : ; and blank separate elements in DB2; any other run
        // of characters becomes one blank (the value is cleaned the same way).
        {"yyyy_mm_dd hh24|mi", "YYYY MM DD HH24 MI"},
        {"dd\xC2\xB7mm\xC2\xB7yyyy", "DD MM YYYY"},
        {"dd@@mm#yyyy", "DD MM YYYY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mask);
        EXPECT_EQ(p.GetSqlMask(c.Mask, ftDateTime), c.Sql);
    }
    for (const char* serial : {"Excel Date", "Excel Time", "EXCEL DATETIME"}) {
        EXPECT_EQ(p.GetSqlMask(serial, ftDate), "YYYY-MM-DD");
        EXPECT_EQ(p.GetSqlMask(serial, ftTime), "HH24:MI:SS.FF6");
    }
    // The year the tool reads (2000 + yy), in four digits, wherever it stands.
    EXPECT_EQ(p.ParseValue("12/31/49", "mm/dd/yy"), "12/31/2049");
    EXPECT_EQ(p.ParseValue("4-March-75 13:14", "dd-mon-yy hh24:mi"), "4-Mar-2075 13:14");
    EXPECT_EQ(p.TranslateMask("yyyy-mm-dd hh24:mi:ss.fff"), "YYYY-MM-DD HH24:MI:SS.FF3");
    // The database's own FFn stays as it is, in either case; a run in
    // capitals counts its letters as a run of small ones does.
    EXPECT_EQ(p.TranslateMask("hh24:mi:ss.ff3"), "HH24:MI:SS.FF3");
    EXPECT_EQ(p.TranslateMask("HH24:MI:SS.FF9"), "HH24:MI:SS.FF9");
    EXPECT_EQ(p.TranslateMask("HH24:MI:SS.FFF"), "HH24:MI:SS.FF3");
    // A whole month name goes as the short name the database reads; a zone
    // goes, with the blank before it, under a mask the table lacks too.
    EXPECT_EQ(p.ParseValue("March 04, 2024", "mon dd, yyyy"), "Mar 04, 2024");
    EXPECT_EQ(p.ParseValue("04-september-2024", "DD-MON-YYYY"), "04-Sep-2024");
    EXPECT_EQ(p.ParseValue("2024-03-04 13:14:15 +05:00", "YYYY-MM-DD HH24:MI:SS TZR"), "2024-03-04 13:14:15");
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
        {"31.12.49 23:59", "dd.mm.yy hh24:mi", "%d.%m.%y %H:%M"},
        {"2024-02-29T13:14:15.250Z", "ISODate", "%Y-%m-%dT%H:%M:%S.%fZ"},
        {"2024_02_29 13#14", "yyyy_mm_dd hh24#mi", "%Y_%m_%d %H#%M"},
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
    // the masks' patterns (days since 1899-12-30, as Python counts them too),
    // prepared for the field's type as the writer prepares them.
    const TCase serials[] = {
        {"45351.5", "Excel DateTime", "2024-02-29 12:00:00.000000"},
        {"45351", "Excel Date", "2024-02-29 00:00:00.000000"},
        {"45351.0000115740740740", "Excel Time", "2024-02-29 00:00:01.000000"},
    };
    for (const auto& c : serials) {
        SCOPED_TRACE(std::string(c.Mask) + " " + c.Value);
        const std::string sqlMask = p.GetSqlMask(c.Mask, ftDateTime);
        const std::string value = TDateFormatParser::SerialText(c.Value, ftDateTime);
        q.SetSQL("select to_char(TIMESTAMP_FORMAT(:v, '" + sqlMask + "'), 'YYYY-MM-DD HH24:MI:SS.US') as t");
        q.ParamByName("v").SetAsString(value);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), c.Python) << "bound " << value << " as " << sqlMask;
    }
}

// The pattern elements of TIMESTAMP_FORMAT that PostgreSQL's to_timestamp reads
// the same way, longest first; other characters are separators. An element
// outside this list (or stray letters) is returned, empty when there is none.
std::string ElementPostgresLacks(const std::string& pattern) {
    static const char* const known[] = {"YYYY", "HH24", "HH12", "MON", "FF1", "FF2", "FF3", "FF4", "FF5", "FF6",
                                        "YY",   "MM",   "DD",   "DY",  "HH",  "MI",  "SS",  "AM",  "PM"};
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        bool hit = false;
        for (const char* k : known) {
            const std::string_view e(k);
            if (pattern.compare(i, e.size(), e) == 0) {
                i += e.size();
                hit = true;
                break;
            }
        }
        if (hit) continue;
        size_t n = 0;
        while (i + n < pattern.size() && std::isalnum(static_cast<unsigned char>(pattern[i + n]))) ++n;
        return pattern.substr(i, n);
    }
    return {};
}

std::vector<std::vector<std::string>> ReadTsv(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');) cells.push_back(cell);
        while (cells.size() < 4) cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

// Every mask a user can pick: sample texts (tests/data/parse/date_masks.tsv,
// made by make_date_mask_fixtures.py with Python's strptime) go through
// ParseValue and the mask's pattern as the writer binds them, are inserted
// through TIMESTAMP_FORMAT and read back; the stored timestamp is the one
// Python reads from the original text. Masks whose patterns PostgreSQL cannot
// read (elements it lacks, AM beside HH24) are listed in the fixture with the
// reason.
TEST(TDB2DateFormatParser, EveryListedMaskStoresWhatPythonReads) {
    SL2_REQUIRE_TEST_DB();
    SetFormatSettings(TFormatSettings::EnUS());
    RegisterDB2ConversionRoles();
    const auto rows = ReadTsv(std::string(SL2_TEST_DATA_DIR) + "/parse/date_masks.tsv");
    ASSERT_GT(rows.size(), 1u);

    TDB2DateFormatParser p;
    const std::vector<std::string>& list = p.GetFormatList();
    ASSERT_EQ(list.size(), 89u);
    ASSERT_EQ(list[0], TDateFormatParser::kAutoDetect); // binds the text as it is, with no pattern
    std::map<std::string, std::vector<size_t>> byEntry;  // format-list entry -> fixture rows
    for (size_t r = 1; r < rows.size(); ++r) byEntry[p.TranslateMask(rows[r][0])].push_back(r);
    for (size_t e = 1; e < list.size(); ++e) EXPECT_TRUE(byEntry.count(list[e])) << "no sample for " << list[e];
    EXPECT_EQ(byEntry.size(), list.size() - 1) << "the fixture holds a mask the format list lacks";

    TScratchSchema schema;
    RunPsql("create table " + schema.Q("T") + " (id integer, ts timestamp)");
    auto conn = ConnectTestDb();
    TDB2DBHelper helper;
    TUniQuery q(conn.get());
    struct TChecked { size_t Row; std::string Entry, Bound, Pattern; };
    std::vector<TChecked> checked;
    size_t checkedMasks = 0, skippedMasks = 0;
    for (size_t e = 1; e < list.size(); ++e) {
        const std::string& entry = list[e];
        bool any = false;
        for (size_t r : byEntry[entry]) {
            const auto& row = rows[r];
            SCOPED_TRACE(entry + " <- " + row[1]);
            if (!row[3].empty()) continue;
            any = true;
            // A serial is prepared for the field's type, as the writer does:
            // one of a time alone for a time field.
            const TFieldType type = row[2].find(' ') == std::string::npos ? ftTime : ftDateTime;
            const std::string pattern = p.GetSqlMask(entry, type);
            EXPECT_EQ(ElementPostgresLacks(pattern), "") << "pattern " << pattern;
            const std::string bound =
                IsSerialMask(entry) ? TDateFormatParser::SerialText(row[1], type) : p.ParseValue(row[1], entry);
            q.SetSQL("insert into " + schema.Q("T") + " (id, ts) values (:id, " +
                     helper.GetStringToDateFunction(ftDateTime) + "(:v,'" + helper.EscapeString(pattern) + "'))");
            q.ParamByName("id").SetAsInteger(static_cast<int>(r));
            q.ParamByName("v").SetAsString(bound);
            EXPECT_NO_THROW(q.ExecSQL()) << "bound \"" << bound << "\" as " << pattern;
            checked.push_back({r, entry, bound, pattern});
        }
        ++(any ? checkedMasks : skippedMasks);
    }
    EXPECT_EQ(checkedMasks, 84u);
    EXPECT_EQ(skippedMasks, 4u);

    // Masks of a time only compare the time: the date a bare time gets is a
    // default that differs between readers.
    std::map<int, std::pair<std::string, std::string>> stored;
    std::stringstream out(RunPsql("select id, to_char(ts, 'YYYY-MM-DD HH24:MI:SS.US'), to_char(ts, 'HH24:MI:SS.US') from " +
                                  schema.Q("T")));
    for (std::string line; std::getline(out, line);) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '|');) cells.push_back(cell);
        if (cells.size() == 3) stored[std::stoi(cells[0])] = {cells[1], cells[2]};
    }
    for (const TChecked& c : checked) {
        const auto& row = rows[c.Row];
        SCOPED_TRACE(c.Entry + " <- " + row[1]);
        const auto it = stored.find(static_cast<int>(c.Row));
        if (it == stored.end()) continue; // the insert failed, reported above
        const bool timeOnly = row[2].find(' ') == std::string::npos;
        EXPECT_EQ(timeOnly ? it->second.second : it->second.first, row[2])
            << "bound \"" << c.Bound << "\" as " << c.Pattern;
    }
}

}  // namespace
