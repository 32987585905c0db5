// Database readers, their fetch size from config.ini and the large-object
// export options.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "db/UBlobUnloadOptions.h"
#include "db/UDB2DateFormatParser.h"
#include "db/UDB2Reader.h"
#include "db/UDB2Registration.h"
#include "db/UDB2Writer.h"
#include "db/UDBConvertObjectFactory.h"
#include "db/UDBImportSettings.h"
#include "db/UDBReadSettings.h"
#include "db/UUniConnection.h"
#include "engine/URttiUtil.h"
#include "support/TestDb.h"

namespace {

// Points the per-user folders at a fresh temporary folder for one test.
class TTempHome {
public:
    // Puts a new folder under /tmp and points HOME and both XDG variables into it. mkdtemp
    // overwrites the X characters in place, so the template has to be a writable array and not a
    // string literal. Declare the object before the first call that works out a per-user path.
    TTempHome() {
        char tmpl[] = "/tmp/sl2homeXXXXXX";
        Dir = mkdtemp(tmpl);
        setenv("HOME", Dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Dir + "/data").c_str(), 1);
    }
    ~TTempHome() { std::filesystem::remove_all(Dir); }
    std::string Dir;
};

// The stream is a temporary that is destroyed at the end of the statement, so the text is flushed
// and the file closed before a following Load reads it. Opening truncates, so a case does not
// inherit lines from the one before.
void WriteConfig(const std::string& text) {
    std::ofstream(TDBImportSettings::ConfigFileName()) << text;
}

TEST(TDBReadSettings, FetchSizeFromConfig) {
    TTempHome home;
    struct TCase { const char* Config; int Setting; int Fetch; };
    // Setting is the number as configured, Fetch the row count really used. A DBRead value of 70
    // beats Unload's 200, but a DBRead value of 50, the same as the default, gives way to it. 0
    // and 70000 are kept as the setting while the fetch falls back to 50.
    const TCase cases[] = {
        {"", 50, 50},
        {"[DBRead]\nReadBuffer=50\n[Unload]\nReadBuffer=200\n", 200, 200},
        {"[DBRead]\nReadBuffer=70\n[Unload]\nReadBuffer=200\n", 70, 70},
        {"[Unload]\nReadBuffer=300\n", 300, 300},
        {"[DBRead]\nReadBuffer=0\n", 0, 50},
        {"[DBRead]\nReadBuffer=70000\n", 70000, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Config);
        WriteConfig(c.Config);
        // The settings are static and survive from case to case, so Load has to replace the
        // earlier value even when the file is empty, as in the first case.
        TDBReadSettings::Load();
        EXPECT_EQ(TDBConvertObjectFactory::ReadBufferSetting(), c.Setting);
        EXPECT_EQ(TDBConvertObjectFactory::EffectiveFetchRows(), c.Fetch);
    }
    // The last case left 70000 in the static setting; loading with no file has to bring back 50
    // and not keep it.
    std::filesystem::remove(TDBImportSettings::ConfigFileName());
    TDBReadSettings::Load();
    EXPECT_EQ(TDBConvertObjectFactory::ReadBufferSetting(), 50);

    // The import settings of the same file.
    TDBImportSettings::SetDefaultFieldType("clob");
    TDBImportSettings::Save();
    // Clearing the value in memory between Save and Load proves that the "clob" seen afterwards
    // came from the file.
    TDBImportSettings::SetDefaultFieldType("");
    TDBImportSettings::Load();
    EXPECT_EQ(TDBImportSettings::GetDefaultFieldType(), "clob");
    std::filesystem::remove(TDBImportSettings::ConfigFileName());
    TDBImportSettings::Load();
    EXPECT_EQ(TDBImportSettings::GetDefaultFieldType(), "");
}

TEST(TBlobUnloadOptions, PathsAndSessionKeys) {
    TTempHome home;
    TBlobUnloadOptions o;
    o.FolderRoot = home.Dir + "/blobs";
    // The folder number is the row divided by FolderFileCount, 1000 by default: 2500 / 1000 gives
    // 2. Both the folder and the file name are padded with zeros to eight digits.
    EXPECT_EQ(o.GetBlobFilePath(2500), home.Dir + "/blobs/00000002/00002500");
    o.EnsureBlobFolder(2500);
    EXPECT_TRUE(std::filesystem::is_directory(home.Dir + "/blobs/00000002"));
    o.FolderFileCount = 0;  // no division by zero
    EXPECT_EQ(o.GetBlobFilePath(7), home.Dir + "/blobs/00000000/00000007");

    o.ExportBlob = true;
    o.ToSeparateFile = true;
    // 10 differs from the default of 1000, so the comparison after loading fails if the count is
    // not stored.
    o.FolderFileCount = 10;
    const std::string file = home.Dir + "/s.xlf";
    o.SaveToFile(file, "Load");
    TBlobUnloadOptions back;
    back.LoadFromFile(file, "Load");
    EXPECT_TRUE(back.Equals(o));
    TBlobUnloadOptions fresh;
    // Loading from a file that does not exist raises nothing and leaves the default count of 1000.
    fresh.LoadFromFile(home.Dir + "/missing.xlf", "Load");
    EXPECT_EQ(fresh.FolderFileCount, 1000);
    EXPECT_FALSE(fresh.Equals(o));
}

TEST(TDB2Reader, ReadsWhatTheServerHolds) {
    SL2_REQUIRE_TEST_DB();
    TTempHome home;
    SetFormatSettings(TFormatSettings::EnUS());
    RegisterDB2DatabaseRoles();
    RegisterDB2ConversionRoles();
    TScratchSchema schema;
    // The columns cover an integer, a text, a two-place decimal and a date. Row 1 holds 1.25 and
    // 2020-01-02, row 2500 holds 3125.00, so trailing zeros and date formatting are compared as
    // well.
    RunPsql("create table " + schema.Q("T") + " as select g as id, 'name ' || g as name, (g * 1.25)::numeric(10,2) as amt,"
            " date '2020-01-01' + g as d from generate_series(1, 2500) g");
    auto conn = ConnectTestDb();
    TDBConvertObjectFactory f;
    f.SetConnection(conn.get());
    EXPECT_EQ(f.GetKind(), "DB2");
    // An out-of-range setting must reach the reader as the fallback of 50. The setting is static,
    // so it is put back below, once the reader has been created.
    TDBConvertObjectFactory::SetReadBufferSetting(70000);
    auto reader = f.CreateReaderWithFetchRows();
    EXPECT_EQ(reader->GetFetchRows(), 50);
    EXPECT_NE(dynamic_cast<TDB2Reader*>(reader.get()), nullptr);
    TDBConvertObjectFactory::SetReadBufferSetting(50);

    reader->Schema = schema.Name();
    reader->TableName = "T";
    reader->Sql = "select id, name, amt, d from " + schema.Q("T") + " order by id";
    EXPECT_EQ(reader->GetSourceDesc(), "From Table: " + schema.Name() + ".T");
    reader->Open();
    EXPECT_EQ(reader->GetRowCount(), 2500);
    EXPECT_EQ(reader->GetFieldCount(), 4);
    // Row positions start at 1. At 50 rows a fetch, the loop below crosses many fetch boundaries,
    // where a lost or doubled row would show up in the comparison.
    reader->GotoIndex(1);
    std::string ours;
    for (; reader->HasRow(); reader->Next()) {
        for (int c = 0; c < reader->GetFieldCount(); ++c) {
            // Bars between fields and a newline after each row copy the layout psql prints, so the
            // whole result can be compared as one text.
            if (c) ours += '|';
            ours += reader->GetFieldValue(c);
        }
        ours += '\n';
    }
    const std::string expected = RunPsql("select id, name, amt, d from " + schema.Q("T") + " order by id");
    EXPECT_EQ(ours.size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps a failure message to the first 200 characters instead of
    // printing both full texts.
    EXPECT_TRUE(ours == expected) << "first rows: " << ours.substr(0, 200);
    try {
        // The loop has run past the last row, and the reader moves forward only, so going back to
        // row 1 must throw.
        reader->GotoIndex(1);
        FAIL() << "moved backwards";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Query is end");
    }
    reader->Close();
    EXPECT_EQ(reader->GetRowCount(), 0);
    // The table is named T, yet the bad file's name carries it in lower case.
    EXPECT_NE(reader->GetBadFileName().find("/Sheetlane2/t_bad.csv"), std::string::npos);

    // A query that PostgreSQL cannot count still opens; the count is -1.
    reader->SourceKind = "Query";
    reader->Sql = "select 1 as x";
    EXPECT_EQ(reader->GetSourceDesc(), "From Query: select 1 as x");
    reader->Open();
    EXPECT_TRUE(reader->HasRow());
    EXPECT_EQ(reader->GetFieldValue(0), "1");
}

TEST(TDB2Reader, UnloadsLargeObjectsToSeparateFiles) {
    SL2_REQUIRE_TEST_DB();
    TTempHome home;
    SetFormatSettings(TFormatSettings::EnUS());
    RegisterDB2DatabaseRoles();
    RegisterDB2ConversionRoles();
    TScratchSchema schema;
    RunPsql("create table " + schema.Q("L") + " (id int, \"a/b\" text, n varchar(10));"
            "insert into " + schema.Q("L") + " values (1, 'first large', 'x'), (2, 'second', 'y');");
    auto conn = ConnectTestDb();
    TDBConvertObjectFactory f;
    f.SetConnection(conn.get());
    auto reader = f.CreateReader();
    TBlobUnloadOptions unload;
    unload.FolderRoot = home.Dir + "/lobs";
    unload.ToSeparateFile = true;
    // One file per folder makes the folder number equal the row number (1 / 1 = 1, 2 / 1 = 2), so
    // the two rows land in different folders.
    unload.FolderFileCount = 1;
    // The reader is given the address of a local object, which therefore has to stay alive while
    // rows are read.
    reader->LobOptions = &unload;
    reader->SourceKind = "Query";
    reader->Sql = "select id, \"a/b\", n from " + schema.Q("L") + " order by id";
    reader->Open();
    reader->GotoIndex(1);
    std::vector<std::string> paths, plain;
    for (; reader->HasRow(); reader->Next()) {
        // For a large-object column the returned value is the path of the file that now holds the
        // content, not the content itself. The file is read back below to prove it was written.
        paths.emplace_back(reader->FilteredValue(1));
        plain.emplace_back(reader->FilteredValue(2));  // not a large object: its text
    }
    reader->Close();
    // The column's "/" cannot lead the file out of the row's folder.
    EXPECT_EQ(paths, (std::vector<std::string>{home.Dir + "/lobs/00000001/00000001.a_b.blob",
                                               home.Dir + "/lobs/00000002/00000002.a_b.blob"}));
    EXPECT_EQ(plain, (std::vector<std::string>{"x", "y"}));
    std::ifstream in(paths[0], std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "first large");
}

// Registered under a writer's class name but no writer.
class TOddWriter : public TObject {
    SL2_CLASS(TOddWriter)
};

TEST(TDBConvertObjectFactory, RolesByKind) {
    RegisterDB2DatabaseRoles();
    RegisterDB2ConversionRoles();
    // The factory looks a writer up by a name built from the kind, as the Postgres error text
    // below shows. Registering this class under the name for "Odd" makes the lookup succeed, so
    // the later cast to TDBWriter is what fails.
    TRttiUtil::RegisterRttiClassAs<TOddWriter>("UOddWriter.TOddWriter");
    TUniConnection c;
    TDBConvertObjectFactory f;
    // The connection is never opened here; the kind follows from ProviderName alone. The factory
    // sees later changes to that field, so one SetConnection call serves all the cases.
    f.SetConnection(&c);
    struct TCase { const char* Provider; const char* Kind; const char* WriterError; };
    const TCase cases[] = {
        {"DB2", "DB2", ""},
        {"PostgreSQL", "Postgres", "Can not find class type: UPostgresWriter.TPostgresWriter"},
        {"Odd", "Odd", "Cast Error: TObject to TDBWriter, Real type: TOddWriter"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Provider);
        c.ProviderName = k.Provider;
        EXPECT_EQ(f.GetKind(), k.Kind);
        try {
            auto w = f.CreateWriter();
            // Reaching this line means a writer was created, which is right only for the case
            // without an error text. The other cases must arrive in the handler with their exact
            // message.
            EXPECT_STREQ(k.WriterError, "");
            EXPECT_NE(dynamic_cast<TDB2Writer*>(w.get()), nullptr);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), k.WriterError);
        }
    }
    // Only DB2 has a reader class of its own; other kinds read through the plain one.
    c.ProviderName = "Odd";
    auto plain = f.CreateReader();
    EXPECT_EQ(dynamic_cast<TDB2Reader*>(plain.get()), nullptr);
    c.ProviderName = "DB2";
    EXPECT_NE(dynamic_cast<TDB2Reader*>(f.CreateReader().get()), nullptr);
    EXPECT_NE(dynamic_cast<TDB2DateFormatParser*>(TDBConvertObjectFactory::CreateDateFormatParser("DB2").get()), nullptr);
}

}  // namespace
