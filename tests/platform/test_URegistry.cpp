#include "platform/URegistry.h"

#include "../core/CoreTestEnv.h"
#include "platform/UAtomicFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* kKey = "\\Software\\Tarnwick\\Sheetlane2";

TEST(Registry, TypedValuesAndErrors)
{
    TTempHome home;
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    const std::string bytes("\x00\x01\xff\n\"\\", 6);
    reg.WriteString("Text", "line1\nline2 \"quoted\" back\\slash \xC3\xA4");
    reg.WriteInteger("Count", -5);
    reg.WriteBool("Flag", true);
    reg.WriteBinaryData("Blob", bytes);
    reg.WriteString("", "default value");

    TRegistry other;
    ASSERT_TRUE(other.OpenKey("\\software\\TARNWICK\\sheetlane2", false)); // paths ignore case
    EXPECT_EQ(other.ReadString("TEXT"), "line1\nline2 \"quoted\" back\\slash \xC3\xA4");
    EXPECT_EQ(other.ReadInteger("count"), -5);
    EXPECT_TRUE(other.ReadBool("Flag"));
    EXPECT_EQ(other.ReadBinaryData("Blob"), bytes);
    EXPECT_EQ(other.ReadString(""), "default value");
    EXPECT_EQ(other.GetDataSize("Blob"), 6);
    EXPECT_EQ(other.GetDataSize("Missing"), -1);

    // A missing text reads empty; a missing integer, Boolean or binary raises; a wrong type raises.
    EXPECT_EQ(other.ReadString("Missing"), "");
    struct TCase {
        const char* Name;
        std::function<void()> Call;
        const char* Message;
    };
    const std::vector<TCase> errors = {
        {"missing integer", [&] { other.ReadInteger("Missing"); }, "Failed to get data for 'Missing'"},
        {"missing bool", [&] { other.ReadBool("Missing"); }, "Failed to get data for 'Missing'"},
        {"missing binary", [&] { other.ReadBinaryData("Missing"); }, "Failed to get data for 'Missing'"},
        {"integer as text", [&] { other.ReadString("Count"); }, "Invalid data type for 'Count'"},
        {"text as integer", [&] { other.ReadInteger("Text"); }, "Invalid data type for 'Text'"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.Name);
        try {
            e.Call();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& ex) {
            EXPECT_STREQ(ex.what(), e.Message);
        }
    }
    // Overwriting with another type replaces the value.
    reg.WriteString("Count", "7");
    EXPECT_EQ(other.ReadString("Count"), "7");
}

TEST(Registry, EnumerationAndDeletion)
{
    TTempHome home;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\Sheetlane2\\SessionList", true));
    reg.WriteString("File1", "a.s2s");
    reg.WriteString("File2", "b.s2s");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\Sheetlane2\\Logons\\DB1", true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\Sheetlane2\\Logons\\DB2", true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\Sheetlane2", false));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"SessionList", "Logons"}));
    ASSERT_TRUE(reg.OpenKey("Logons", false)); // relative to the current key
    EXPECT_EQ(reg.CurrentPath(), "Software\\Tarnwick\\Sheetlane2\\Logons");
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"DB1", "DB2"}));

    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\Sheetlane2\\SessionList", false));
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"File1", "File2"}));
    EXPECT_TRUE(reg.DeleteValue("file1"));
    EXPECT_FALSE(reg.DeleteValue("file1"));
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"File2"}));

    EXPECT_TRUE(reg.DeleteKey("\\Software\\Tarnwick\\Sheetlane2\\Logons"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Tarnwick\\Sheetlane2\\Logons\\DB1"));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Tarnwick\\Sheetlane2\\Logons"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Tarnwick\\Sheetlane2\\SessionList"));
}

// Values written by one process are seen by another; two processes writing at once lose
// nothing.
TEST(Registry, ConcurrentProcessesLoseNothing)
{
    TTempHome home;
    const int perChild = 60;
    ASSERT_TRUE(RunInChildren(2, [&](int child) {
        TRegistry reg;
        if (!reg.OpenKey("\\Software\\Test\\Child" + std::to_string(child), true))
            throw std::runtime_error("open");
        for (int i = 0; i < perChild; ++i) {
            reg.WriteInteger("I" + std::to_string(i), i * (child + 1));
            reg.WriteString("S" + std::to_string(i), "child " + std::to_string(child));
            TRegistry shared;
            shared.OpenKey("\\Software\\Test\\Shared", true);
            shared.WriteBinaryData("C" + std::to_string(child) + "_" + std::to_string(i), std::string(3, char(i)));
        }
    }));
    TRegistry reg;
    for (int child = 0; child < 2; ++child) {
        ASSERT_TRUE(reg.OpenKey("\\Software\\Test\\Child" + std::to_string(child), false));
        ASSERT_EQ(reg.GetValueNames().size(), 2u * perChild);
        for (int i = 0; i < perChild; ++i) {
            EXPECT_EQ(reg.ReadInteger("I" + std::to_string(i)), i * (child + 1));
            EXPECT_EQ(reg.ReadString("S" + std::to_string(i)), "child " + std::to_string(child));
        }
    }
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test\\Shared", false));
    EXPECT_EQ(reg.GetValueNames().size(), 2u * perChild);
}

// The update check writes from a background thread while the UI thread uses the store.
TEST(Registry, ThreadsOfOneProcessLoseNothing)
{
    TTempHome home;
    const int threads = 4, perThread = 40;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            TRegistry reg;
            reg.OpenKey("\\Software\\Test\\Threads", true);
            for (int i = 0; i < perThread; ++i)
                reg.WriteInteger("T" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    for (auto& th : pool)
        th.join();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test\\Threads", false));
    EXPECT_EQ(reg.GetValueNames().size(), size_t(threads * perThread));
    EXPECT_EQ(reg.ReadInteger("T3_39"), 39);
}

// What one process writes, enumerates and deletes is what the next process finds.
TEST(Registry, TypedValuesEnumerationAndDeletionAcrossProcesses)
{
    TTempHome home;
    const std::string key = "\\Software\\Tarnwick\\Sheetlane2\\Logons";
    const std::string bytes("\x00\x7f\x80\xff", 4);
    ASSERT_TRUE(RunInChildren(1, [&](int) {
        TRegistry reg;
        reg.OpenKey(key, true);
        reg.WriteString("Text", "a \"b\"\nc");
        reg.WriteInteger("Port", 50000);
        reg.WriteBool("Save", false);
        reg.WriteBinaryData("Pwd", bytes);
        reg.WriteString("Gone", "x");
        reg.OpenKey(key + "\\DB1", true);
        reg.OpenKey(key + "\\DB2", true);
        reg.OpenKey(key + "\\DB3", true);
        reg.WriteString("Host", "h3");
        reg.OpenKey(key, false);
        if (!reg.DeleteValue("Gone") || !reg.DeleteKey("DB1"))
            throw std::runtime_error("delete");
    }));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Text", "Port", "Save", "Pwd"}));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"DB2", "DB3"}));
    EXPECT_EQ(reg.ReadString("Text"), "a \"b\"\nc");
    EXPECT_EQ(reg.ReadInteger("Port"), 50000);
    EXPECT_FALSE(reg.ReadBool("Save"));
    EXPECT_EQ(reg.ReadBinaryData("Pwd"), bytes);
    TRegDataType type;
    ASSERT_TRUE(reg.GetDataType("Pwd", type));
    EXPECT_EQ(type, TRegDataType::rdBinary);
    EXPECT_FALSE(reg.KeyExists(key + "\\DB1"));

    // Deletions made here reach the next process too.
    EXPECT_TRUE(reg.DeleteValue("Port"));
    EXPECT_TRUE(reg.DeleteKey(key + "\\DB3"));
    EXPECT_TRUE(RunInChildren(1, [&](int) {
        TRegistry child;
        if (!child.OpenKey(key, false) || child.ValueExists("Port") || child.KeyExists(key + "\\DB3") ||
            child.GetKeyNames() != std::vector<std::string>{"DB2"} || child.ReadString("Text") != "a \"b\"\nc")
            throw std::runtime_error("not seen");
    }));
}

// Reading writes nothing and takes no lock: a store whose folder does not
// exist reads empty and is not made; a store whose lock another holder keeps
// (a process stopped while it saved) reads at once as it stands, and a key
// that exists opens for writing without a write.
TEST(Registry, ReadsNeedNoWritableOrFreeStore)
{
    TTempHome home;
    ::setenv("XDG_CONFIG_HOME", (home.Root + "/none/config").c_str(), 1);
    {
        TRegistry reg;
        EXPECT_FALSE(reg.OpenKey(kKey, false));
        EXPECT_FALSE(reg.KeyExists(kKey));
        reg.OpenKeyToRead(kKey);
        EXPECT_EQ(reg.ReadString("ExcelPath"), "");
        EXPECT_FALSE(reg.ValueExists("ExcelPath"));
        EXPECT_TRUE(reg.GetValueNames().empty());
        EXPECT_FALSE(std::filesystem::exists(home.Root + "/none"));
    }
    ::setenv("XDG_CONFIG_HOME", (home.Root + "/home/.config").c_str(), 1);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("ExcelPath", "/opt/x");
    }
    const std::string store = TRegistry::DefaultStoreFile();
    const std::string stored = SlurpFile(store);
    TFileLock held(store + ".lock", true);
    const auto start = std::chrono::steady_clock::now();
    TRegistry reg;
    EXPECT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_EQ(reg.ReadString("ExcelPath"), "/opt/x");
    reg.OpenKeyToRead("\\Software\\Nowhere");
    EXPECT_EQ(reg.ReadString("Any"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(SlurpFile(store), stored);
}

// A damaged store is reported with its file and line and is never overwritten.
TEST(Registry, DamagedStoreIsReportedAndKept)
{
    TTempHome home;
    std::string file = TRegistry::DefaultStoreFile();
    TRegistry::PrepareStoreFolder(file);
    const std::string damaged = "[Software\\X]\n\"A\"=dword:zz\n";
    WriteBytes(file, damaged);
    TRegistry reg;
    try {
        reg.OpenKey("\\Software\\X", true);
        FAIL() << "damaged store accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
    EXPECT_EQ(SlurpFile(file), damaged);
}

} // namespace

// The store's lock is held for milliseconds; a holder that keeps it (a run
// stopped while it saved its settings) makes the others give up with a
// reason after a bounded wait instead of hanging every run of the account.
TEST(Registry, ALockHeldTooLongIsReportedNotWaitedOnForever)
{
    TTempHome home;
    const std::string file = home.Root + "/store.lock";
    {
        TFileLock held(file, true);
        // Waited on once; every later lock of this process is tried for a
        // moment only and says how long the lock has been held in all.
        for (const bool exclusive : {true, false, true}) {
            SCOPED_TRACE(exclusive);
            const auto start = std::chrono::steady_clock::now();
            try {
                TFileLock waiting(file, exclusive, 1000);
                ADD_FAILURE() << "locked while another holder kept it";
            } catch (const std::exception& e) {
                const std::string said = e.what();
                const auto waited = std::chrono::steady_clock::now() - start;
                if (exclusive && said.find("at least") == std::string::npos) {
                    EXPECT_EQ(said, "Cannot lock \"" + file + "\": another process has held it for 1 s "
                                    "(one that is stopped or hangs; once it goes on or ends, run again)");
                    EXPECT_GE(waited, std::chrono::milliseconds(1000));
                } else {
                    EXPECT_EQ(said.rfind("Cannot lock \"" + file + "\": another process has held it for at least 1", 0),
                              0u)
                        << said;
                    EXPECT_LT(waited, std::chrono::milliseconds(TFileLock::kStuckRetryMs + 500));
                }
            }
        }
    }
    // Had again: the next holder waits as long as it asks.
    EXPECT_NO_THROW(TFileLock(file, true, 1000));
    {
        TFileLock held(file, true);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(TFileLock(file, false, 300), std::runtime_error);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    }
    // Released in time: the waiting holder gets it.
    std::thread releaser;
    {
        auto held = std::make_unique<TFileLock>(file, true);
        releaser = std::thread([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            held.reset();
        });
        EXPECT_NO_THROW(TFileLock(file, false, 5000));
        releaser.join();
    }
}
