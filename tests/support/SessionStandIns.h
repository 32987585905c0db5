// Stand-in session parts registered under the names of the spreadsheet source,
// the table destination and the folder choice, so that session files can be
// built, saved and loaded before (and independently of) the real parts. They
// write the same keys in the same order as the real parts.
#pragma once

#include "engine/UDestOptions.h"
#include "engine/UFileSourceOptions.h"
#include "engine/USourceSetChoiceOptions.h"

#include <string>
#include <vector>

// Reads a ".csv" source file through the test CSV reader (first row: names).
class TTestExcelSourceOptions : public TFileSourceOptions {
    SL2_CLASS(TTestExcelSourceOptions)
    void CreateDataReader() override;
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    std::string Sheet;
    bool Header = false;
};

class TTestTableDestOptions : public TDestOptions {
    SL2_CLASS(TTestTableDestOptions)
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    // A test row writer over the field names that rejects the value "bad".
    void PrepareDataWriter() override;
    std::string GetDestDescription() const override { return DestTable.empty() ? "" : DestSchema + "." + DestTable; }
    std::string GetItemName() const override { return DestTable; }
    void FillDefaultFields() override {}
    std::string DestSchema, DestTable, UpdateKey, SaveToSqlFile, SqlToSqlEncoding;
    int LoadType = 1;
    std::vector<std::string> FieldTypes; // information only, parallel to FieldNames
};

// A folder choice over a fixed list of item names (no disk scan).
class TTestFolderChoiceOptions : public TSourceSetChoiceOptions {
    SL2_CLASS(TTestFolderChoiceOptions)
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    std::string GetFirstItem() override { return Items.empty() ? "" : Items.front(); }
    int GetItemCount() override { return static_cast<int>(Items.size()); }
    void ConfigItem(TSourceOptions& source, int i) override;
    int IndexOfItem(const std::string& name) override;
    const std::vector<std::string>& GetItemNames() override { return Items; }
    std::string GetSourceText() const override { return DataFolder; }
    std::string DataFolder;
    std::vector<std::string> Items;
};

// Registers the three stand-ins under "UExcelSourceOptions.TExcelSourceOptions",
// "UTableDestOptions.TTableDestOptions" and "UFolderChoiceOptions.TFolderChoiceOptions".
void RegisterSessionStandIns();

// A fresh temporary folder; XDG_CONFIG_HOME and HOME point into it so that the
// settings store (recently-used lists) is the test's own.
std::string MakeSessionTestDir();
// The whole file as bytes ("" when missing).
std::string ReadTestFile(const std::string& fileName);
void WriteTestFile(const std::string& fileName, const std::string& bytes);
