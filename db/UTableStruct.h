// The mapping model of one table: database kind, schema and name, write mode
// and key, the written fields in source-column order with their types, and per
// field the date mask and the NULLIF text; plus the sample-row scans that
// derive masks and types from the first rows of a source.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/UFieldType.h"
#include "db/UNamedValues.h"
#include "engine/URttiUtil.h"

class TDateFormatParser;

using TSampleRows = std::vector<std::vector<std::string>>;

class TTableStruct : public TObject {
    SL2_CLASS(TTableStruct)
    TTableStruct();
    ~TTableStruct() override;

    std::string DBKind;                       // set through SetDBKind
    TNamedValues DateMasks;                 // field=mask ("Auto Detect", a mask, an Excel mask)
    TNamedValues NullIfValues;              // field=NULLIF text
    std::vector<std::string> NumericFields;   // filled by the to-file scan
    std::vector<std::string> TableColumns;    // every column, table order
    TNamedValues DBTypes;                   // column=database type text
    std::vector<std::string> NotNullColumns;  // columns that take no NULL (filled from metadata)
    std::vector<std::string> ValueNeededColumns;  // NOT NULL columns without a default or generation
    std::map<std::string, TFieldType> FieldTypes;  // case-sensitive keys
    std::vector<std::string> FieldNames;      // written fields, source-column order
    std::string Schema;
    std::string TableName;
    std::string WriteMode = "";               // "Append", "Replace", "Update", "Upsert"
    std::string KeyField;
    // Fields whose mask the run settled from the sample ("auto detect", or
    // the day-first rule of a field without one), rather than the field map.
    std::vector<std::string> MasksFromSample;
    // Of those, the fields set to "auto detect": the user asked the tool to
    // choose their format. (The others were left without one.)
    std::vector<std::string> AutoDetectedMasks;

    TDateFormatParser& DateParser() { return *FDateParser; }

    // A replace load: the table is emptied before the first row, so a run
    // taken up again after a failure must append instead.
    bool EmptiesTable() const;
    // Empties names, lists and types; WriteMode becomes "Replace"; the kind
    // and the parser stay.
    void Clear();
    // A changed kind replaces the parser by the kind's own (made by name:
    // "U" + kind + "DateFormatParser.T" + kind + "DateFormatParser"); an
    // empty kind gets the base parser. The same kind changes nothing.
    void SetDBKind(const std::string& kind);
    void SetFieldNames(const std::vector<std::string>& names) { FieldNames = names; }
    // (name, "ftXxx") for every field in order, the sampled type of its own
    // column when there is one; "Item not found" for a field without a type.
    std::vector<std::pair<std::string, std::string>> GetFieldTypeList() const;
    // The same as "name=ftXxx" lines.
    std::vector<std::string> GetFieldTypeNames() const;
    // The field's type is a date type; "Item not found" when it has none.
    bool IsDateField(const std::string& name) const;
    // Some date mask is "auto detect" (any case), or some field of a date
    // type has no mask.
    bool NeedsDateDetection() const;

    // Settles the masks the field map leaves open, from the texts of the
    // sample (the entries of cells that hold a date are empty there: their
    // own dates land). An "auto detect" field takes the mask that every
    // sampled text fits; where none does, or there is no text, it has no
    // mask. A date field without a mask takes a day-first mask where its
    // sample proves the day first (a first number above 12); otherwise its
    // texts go to the database as they are. The run's log names each mask
    // settled with its sample, and a field whose texts a database reads month
    // first only by its rule (every day 12 or less).
    void ReadSourceSample(const TSampleRows& rows);
    bool IsMaskFromSample(const std::string& field) const;
    // Date masks and numeric fields for file output.
    void ReadSourceSampleForToFile(const TSampleRows& rows);
    // Field types from the sample (ftMemo, ftDateTime/ftTimeStamp, ftInteger,
    // ftFloat, else ftString).
    void ReadSourceSampleForFieldTypes(const TSampleRows& rows);

private:
    [[noreturn]] void ColumnMissing(const char* scan, const std::string& field, int index, size_t columns) const;
    bool IsUsableDateMask(const std::string& mask) const;
    // A field of a date type whose mask is empty.
    bool IsUnmaskedDateField(const std::string& field) const;

    std::unique_ptr<TDateFormatParser> FDateParser;
    // The types of the last field-type scan by position, for the field names
    // it scanned: two source columns of one name keep a type each (FieldTypes
    // holds one per name).
    std::vector<std::string> FSampledNames;
    std::vector<TFieldType> FSampledTypes;
};

// Column tests over sample rows; false without rows or for a column past the
// first row's last. Values that are empty or "N/A" (any case) are skipped;
// at least one value must remain.
bool ColumnIsNumberText(const TSampleRows& rows, int column);  // "." decimal numbers
bool ColumnIsInteger(const TSampleRows& rows, int column);     // 32-bit integers
bool ColumnIsFloat(const TSampleRows& rows, int column);       // locale floats or 64-bit integers
bool ColumnHasLongText(const TSampleRows& rows, int column);   // some value of 256+ characters
