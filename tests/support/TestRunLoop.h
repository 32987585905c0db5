// Test doubles for runs: a destination part over a scriptable writer, a run
// item whose sources are given per item, an executor that runs a scripted
// list of items instead of a session file, and an outputer that keeps lines.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestRowWriter.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/UDestOptions.h"
#include "engine/ULogConvertOutputer.h"

// A fresh directory under the system temp folder, removed at the end; also
// points XDG_CONFIG_HOME and HOME into it so per-user state stays inside.
class TTestTempDir {
public:
    TTestTempDir();
    ~TTestTempDir();
    std::string Path(const std::string& name) const { return (FDir / name).string(); }
    const std::filesystem::path& Dir() const { return FDir; }

private:
    std::filesystem::path FDir;
};

// `count` rows numbered from `from`: {"7", "v7"}, {"8", "v8"}, ...
std::vector<std::vector<std::string>> NumberedRows(int from, int count);

std::string RunLoopReadFile(const std::string& path);
void RunLoopWriteFile(const std::string& path, const std::string& text);

// Destination part whose writer is made by MakeWriter (a TTestRowWriter unless
// a test makes another).
class TTestDestOptions : public TDestOptions {
    SL2_CLASS(TTestDestOptions)
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    void PrepareDataWriter() override;
    std::string GetDestDescription() const override { return "test destination"; }
    std::string GetItemName() const override { return "TESTTABLE"; }
    void FillDefaultFields() override {}

    std::function<std::unique_ptr<TDataWriter>()> MakeWriter;
    int PrepareCount = 0;
    TTestRowWriter* TestWriter() const { return static_cast<TTestRowWriter*>(Writer.get()); }
};

// A run item whose reader for item i is Sources[i].
class TTestItem : public TConvertItem {
    SL2_CLASS(TTestItem)
    std::vector<TDataReader*> Sources;
    int Index = 0;

protected:
    void PrepareSource() override {}
    TDataReader* GetSourceReader() override { return Sources.at(static_cast<size_t>(Index)); }
    TTableStruct* GetSourceTableStruct() override { return nullptr; }
};

// Runs Names.size() items through the item above.
class TTestExecutor : public TConvertSessionExecutor {
    SL2_CLASS(TTestExecutor)
    TTestExecutor();

    TTestItem Item;
    TTestDestOptions Dest;
    TConvertRowsSelectOptions Rows;
    TConvertMiscOptions Misc;
    std::vector<std::string> Names;      // GetSourcePath of each item
    std::vector<std::string> FailConfig; // non-empty entry: ConfigOne of that item raises it
    bool SharedDest = false;
    std::vector<bool> Skip; // true: the destination skips the item (IsItemToConvert false)
    std::vector<std::string> AfterConvertAllNames;
    // Called after ConfigOne of item i (e.g. to press Stop).
    std::function<void(int64_t)> OnConfig;

protected:
    int64_t SessionItemCount() override { return static_cast<int64_t>(Names.size()); }
    void SessionConfigOne(int64_t index) override;
    std::string SessionSourcePath() override { return Names.at(static_cast<size_t>(Item.Index)); }
    std::string SessionSourceFile() override { return "/in/" + SessionSourcePath(); }
    bool SessionIsItemToConvert() override
    {
        return static_cast<size_t>(Item.Index) >= Skip.size() || !Skip[static_cast<size_t>(Item.Index)];
    }
    void SessionAfterConvertOne(int64_t) override {}
    std::string SessionSourceItemName() override { return SessionSourcePath(); }
    std::string SessionDestItemName() override { return "TESTTABLE"; }
    std::string SessionSetNoun() override { return "files"; }
    std::vector<std::string> SessionAfterConvertAll(const std::vector<std::string>& names) override {
        AfterConvertAllNames.insert(AfterConvertAllNames.end(), names.begin(), names.end());
        return {};
    }
};

// A log outputer that also keeps every line it outputs.
class TTestLogOutputer : public TLogConvertOutputer {
    SL2_CLASS(TTestLogOutputer)
    void Output(const std::string& text) override
    {
        Lines.push_back(text);
        TLogConvertOutputer::Output(text);
    }
    std::vector<std::string> Lines;
};
