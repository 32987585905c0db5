// The abstract destination part of a session: the field map (name, date
// format, NULLIF text and flag per destination field), the writer of a run and
// the flags that let the items of a set share one destination.
#pragma once

#include "engine/UDataConvertModel.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDataWriter;
class TDateFormatMatcher;

// One field-map entry as it travels between the field-map page, the session
// readers and TDestOptions.
struct TDestItemInfo {
    std::string FieldName;
    std::string DateFormat;
    std::string Value; // the NULLIF text of a table destination
    bool Flag = false;
};

// Readers of a field list call this before each entry, so that an entry never
// inherits a value of the one before it.
void ClearDestItemInfo(TDestItemInfo& info);

// A list of name=value entries: names are found without regard to case, a name
// keeps its place when its value is replaced, order is insertion order.
class TNameValueList {
public:
    std::string Get(const std::string& name) const;
    void Set(const std::string& name, const std::string& value);
    void Clear() { FItems.clear(); }
    size_t Count() const { return FItems.size(); }
    const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }
    bool operator==(const TNameValueList& o) const { return FItems == o.FItems; }

private:
    std::vector<std::pair<std::string, std::string>> FItems;
};

class TDestOptions : public TDataConvertModel {
    SL2_CLASS(TDestOptions)
    TDestOptions();
    ~TDestOptions() override;

    // Same field names, date formats and values (flags are not compared).
    bool Equals(const TDataConvertModel& other) const override;

    // Creates the writer and any sub-parts; the concrete part calls it from its
    // constructor (a virtual call from the base constructor would not reach it).
    virtual void CreateParts() {}
    // Frees the writer of the last run.
    virtual void FreeParts();
    // Configures the writer for a run and stores it in Writer.
    virtual void PrepareDataWriter() = 0;
    // False skips the rows of an item (a structure-only load).
    virtual bool IsItemToConvert() { return true; }
    virtual std::string GetDestDescription() const = 0;
    virtual std::string GetItemName() const = 0;
    // The file the destination writes in place of its table (an SQL file), or "".
    virtual std::string GetOutputFile() const { return {}; }
    // How the rows are loaded ("Append", "Replace", "Update", "Upsert");
    // empty for a destination without load types.
    virtual std::string GetLoadType() const { return {}; }
    // Fills the field map from the destination.
    virtual void FillDefaultFields() = 0;

    // AfterLoad, then PrepareDataWriter.
    void PrepareConvert();
    void ClearItems();
    // The date format is kept only for a field the matcher takes for a date field.
    void AddItemChecked(const TDestItemInfo& info);
    // The date format is kept whenever it is given (session readers).
    void AddItem(const TDestItemInfo& info);
    std::string GetFieldName(int i) const;
    std::string GetDateFormat(int i) const;
    std::string GetValue(int i) const;
    bool IsFlagged(int i) const;
    int FieldCount() const { return static_cast<int>(FieldNames.size()); }

    std::vector<std::string> FieldNames;
    TNameValueList DateFormats;
    TNameValueList Values;
    std::vector<std::string> FlaggedNames;
    std::unique_ptr<TDataWriter> Writer;
    TDateFormatMatcher* Matcher = nullptr; // set and freed by the concrete part
    bool ExportFlag = false;
    bool SharedDest = false;
    bool FirstItem = false;
    bool LastItem = false;
};
