// Turns a table structure into the SQL that loads rows into the table: the
// statement of the write mode with one parameter per field, the statements
// that empty the table, and literals for writers that produce SQL text.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/UFieldType.h"
#include "db/UFieldValue.h"
#include "db/UTableStruct.h"
#include "engine/UNumberFormatParser.h"
#include "engine/URttiUtil.h"

class TDBHelper;
class TDateFormatParser;
struct TDateTimeValue;
struct TCellDate;

class TSqlCreator : public TObject {
    SL2_CLASS(TSqlCreator)
    TSqlCreator();
    ~TSqlCreator() override;

    // Keeps the structure (not owned) and makes the helper of its kind.
    void SetTableStruct(TTableStruct* table);
    TTableStruct* GetTableStruct() const { return FTable; }
    TDBHelper& Helper() const { return *FHelper; }

    // Read access to the structure.
    const std::string& DBKind() const { return FTable->DBKind; }
    const std::string& Schema() const { return FTable->Schema; }
    const std::string& TableName() const { return FTable->TableName; }
    const std::vector<std::string>& FieldNames() const { return FTable->FieldNames; }
    const std::string& WriteMode() const { return FTable->WriteMode; }
    const std::string& KeyField() const { return FTable->KeyField; }
    std::string GetDBType(int index) const;
    TFieldType GetFieldType(int index) const;  // ftUnknown without a type
    const std::string& GetParamName(int index) const { return ParamNames.at(static_cast<size_t>(index)); }
    const std::vector<std::string>& GetParamNames() const { return ParamNames; }
    const std::string& GetValueExpr(int index) const { return ValueExprs.at(static_cast<size_t>(index)); }

    // Parameter names, field classes, number formats and value expressions
    // from the structure as it is now.
    void Prepare();
    // Prepare, then the statement of the write mode ("update", "upsert",
    // anything else insert). An update or upsert whose key is empty or not
    // among the fields is refused.
    std::string BuildWriteSql();
    std::string BuildInsertParamSql();
    std::string BuildInsertSql() const;
    std::string BuildUpdateSql() const;
    std::string BuildUpsertSql() const;
    // The type field i's value is cast to in the upsert's source rows
    // ("DECIMAL(12,2)", "DATE"); empty when it is not known well enough.
    std::string GetCastType(int index) const;
    // A text cast of GetCastType made one character wider (VARCHAR), so that
    // the cast itself never shortens a value; other types unchanged.
    static std::string WidenTextCast(const std::string& castType);
    // The dialect's TRUNCATE (DB2: "TRUNCATE TABLE ... IMMEDIATE"), and the
    // plain form for servers that take TRUNCATE without the IMMEDIATE clause.
    std::string GetTruncateSql() const;
    std::string GetPlainTruncateSql() const { return "truncate table " + GetQualifiedTableName(); }
    std::string GetDeleteSql() const { return "delete from " + GetQualifiedTableName(); }
    std::string GetQualifiedTableName() const;
    std::string QuoteName(const std::string& name) const;

    // The value equals the field's NULLIF text (ignoring case).
    bool IsNullValue(const std::string& field, std::string_view value) const;
    // What a field's texts are for the NULL rule: texts are kept as they
    // stand; numbers and Booleans have their empty-value words; dates also
    // the placeholder dates.
    enum class TNullClass { Text, Number, Date };
    static TNullClass NullClassOf(TFieldType type);
    // The one rule of NULL texts, for the database writer and the SQL file
    // alike: "null" or "(null)" exactly, or the field's NULLIF text (any
    // case), in every field; in a number, Boolean or date field also these
    // words with blanks around them, the empty text, "-", "--" and "N/A"
    // (any case); in a date field also the placeholder dates of
    // IsNullLikeDate. "NULL" or "NA" are no NULL by themselves: a NULLIF
    // text makes them one.
    bool IsNullText(const std::string& field, std::string_view value, TNullClass kind) const;
    // The same for field `index` whose parameter has type `type`: a column
    // the database names Boolean counts as one whatever the driver reports.
    // A placeholder date it finds NULL is counted for NoteHeldDates.
    bool IsNullText(int index, std::string_view value, TFieldType type);
    // Raises, naming the field, for a text the database cannot hold: one
    // with a NUL character, which would cut the text short on one road and
    // break the SQL file on the other.
    void CheckStorableText(int index, std::string_view value) const;
    static bool IsNullLikeDate(std::string_view text);
    // The texts of IsNullLikeDate that are dates ("1900-01-01",
    // "00-00-0000"...), not words ("-", "null"): what the tool writes as
    // NULL in place of a value the text shows, which the log names.
    static bool IsPlaceholderDate(std::string_view text);
    // The number part of a text with parentheses, as both the writer and the
    // literals read it: an accounting negative stays whole for the number
    // parser, which reads it ("(42)", "$(1,234.50)", "$ (42)": brackets with
    // only blanks and a dollar sign around them); otherwise the text between
    // the first "(" and the next ")" ("NumberInt(7)").
    static std::string_view ReduceAtParentheses(std::string_view text);
    // A plain number text ("." decimal point, optional sign and exponent)
    // written out without exponent and without trailing fraction zeros
    // ("1.5E3" -> "1500", "2.00" -> "2"); false when it is no such number.
    static bool ExactDecimalText(std::string_view number, std::string& out);
    // The plain number text of a value for an integer field, as a whole
    // number ("2.00" -> "2"). Raises naming the shown text and the field when
    // it is no number or has a fractional part, which the field cannot hold
    // and the database would round.
    static std::string WholeNumberText(std::string_view number, std::string_view shown, const std::string& field);
    static bool IsIntegerFieldType(TFieldType type);
    // Field `index` is a Boolean column: by its field type, or by the type
    // the database names (a driver may report a Boolean as text).
    bool IsBooleanColumn(int index) const;
    // true/false in any case, the Boolean words of the number parser, or any
    // number (0 false, other true); false when the text is none of these.
    static bool ParseBooleanText(std::string_view text, bool& value);
    bool HasLobFields() const { return !LobFields.empty(); }
    bool IsDateFieldName(const std::string& name) const { return IndexOfName(DateFields, name) >= 0; }
    bool IsNumberFieldName(const std::string& name) const { return IndexOfName(NumberFields, name) >= 0; }
    bool IsLobFieldName(const std::string& name) const { return IndexOfName(LobFields, name) >= 0; }

    // The number text normalised for the target ("DB": "." decimal point, no
    // grouping); the column's form is detected on its first value.
    std::string ParseNumber(int index, std::string_view text, const std::string& target);
    // Raises for a number text with more than one sign ("+-5", "--5") or
    // one that names NaN or an infinity; `shown` is the value as given.
    static void CheckNumberText(std::string_view number, std::string_view shown);
    TDateTimeValue ParseDate(int index, std::string_view text);
    // The text bound to (or written into) the date expression of field
    // `index`: the text prepared for the field's mask; under "Detect Per
    // Record" the date the tool reads with the mask detected for this text
    // alone (raises where none reads it); a cell's own date (see
    // CellDateText) as it is.
    std::string FormatDateValue(int index, std::string_view text);
    std::string FormatDateValue(const std::string& field, std::string_view text);
    // Field `index` is a date, time or timestamp field (after Prepare).
    bool IsDateColumn(int index) const {
        return index >= 0 && static_cast<size_t>(index) < FDateColumns.size() && FDateColumns[static_cast<size_t>(index)];
    }
    // The text that lands the date a cell holds (its shown text `shown`) in
    // date field `index`: the cell's own date, whatever the field's mask.
    // The one exception is a mask of the field map that reads the whole
    // shown text and agrees with the cell on every part the text shows: the
    // shown text then goes as it always did. Where the statement reads the
    // field with a mask, the cell's own date goes in the held form (see
    // IsHeldDateText), which the statement reads with a fixed mask of its
    // own; the cells whose shown text the mask reads otherwise or not at all
    // are counted per field for NoteHeldDates, the first one named by
    // `where`. Raises for a duration in a date field, or a time without a
    // date outside a time field. The view lasts until the next call.
    std::string_view CellDateText(int index, std::string_view shown, const TCellDate& cell,
                                  const std::function<std::string()>& where);
    // Writes to the run's log, once per field, how many cells went in as the
    // dates they hold where the field's mask reads their shown text
    // otherwise or not at all, naming the mask and the first such cell, and
    // how many placeholder dates (IsPlaceholderDate) were written as NULL,
    // naming the first, and how many values a DECIMAL field's scale rounded,
    // naming the first, and (a warning) how many two-digit years the format
    // "auto detect" chose read in the 2000s, naming the first; then forgets
    // the counts. Writers call it when their work ends.
    void NoteHeldDates();
    // The current row was written: its cells count for NoteHeldDates. A row
    // refused before it was written drops its cells (DropRowDates, called
    // when the next row starts), so that the log never names a cell whose
    // row did not land.
    void KeepRowDates();
    void DropRowDates();
    // "~" and a date, time or timestamp in the fixed form of the field's
    // type ("~2024-03-04", "~13:14:15", "~2024-03-04 13:14:15.000"): a
    // cell's own date on its way to a field whose statement reads a mask.
    static bool IsHeldDateText(std::string_view text);
    // Field `index` reads its texts with a mask in the statement, and cells'
    // own dates in the held form beside them (after Prepare).
    bool TakesHeldDates(int index) const {
        return index >= 0 && static_cast<size_t>(index) < FHeldColumns.size() && FHeldColumns[static_cast<size_t>(index)];
    }

    // Where the current row is read (" Sheet S Row 5"), for the log's notes
    // of placeholder dates; set by the writer that owns this creator.
    std::function<std::string()> CellPosition;

    // Set by writers that put values into the statement as literals (the
    // SQL file): a held date then replaces the field's whole date
    // expression, and the statement keeps the plain mask expression.
    bool LiteralValues = false;
    void ClearDateMasks();
    void ReadSourceSampleForToFile(const TSampleRows& rows);
    void SetSourceFieldTypes(const std::map<std::string, TFieldType>& types);

    // The statement with field i's placeholder replaced by the value's
    // literal. Placeholders are matched as whole tokens, so ":p_A_0" never
    // matches inside ":p_A_0_001"; use a template and replace each field once.
    virtual std::string ReplaceParamWithLiteral(const std::string& statement, int index, std::string_view value);
    // The statement with field i's placeholder, or its whole date expression, replaced by null.
    std::string ReplaceParamWithNull(const std::string& statement, int index);
    // The literal alone, and for date fields whether the whole date
    // expression gives way to it (a null-like date).
    std::string LiteralOf(int index, std::string_view value, bool* replacesExpression);

    // The value a cell's text gives field `index` (after Prepare), as the
    // tool converts it: NULL by the one rule of NULL texts, a Boolean, a
    // whole number within the field's range, the exact decimal within its
    // precision, a double (rounded to single precision for a REAL), a
    // text, or the date text of the field's date expression. The database
    // writer binds it, the statements with literals write its SqlLiteral:
    // both roads land one value or refuse the row with one reason. Raises
    // with that reason. The value's Str lasts until the next call.
    TFieldValue ConvertValue(int index, std::string_view text);
    // Field `index` gets no value at all (mapped past the sheet's last
    // column), which is NULL on both roads: raises where ConvertValue would
    // refuse a NULL there (the key, a NOT NULL column).
    void CheckNoValue(int index) const;
    // Field `index` takes no NULL: its column is NOT NULL in the catalog
    // (after Prepare).
    bool IsNotNullColumn(int index) const {
        return index >= 0 && static_cast<size_t>(index) < FNotNull.size() && FNotNull[static_cast<size_t>(index)];
    }
    // What field `index` takes (after Prepare).
    TValueClass ValueClassOf(int index) const {
        return index >= 0 && static_cast<size_t>(index) < FClasses.size() ? FClasses[static_cast<size_t>(index)]
                                                                          : TValueClass::Text;
    }

    bool HasBinaryLob = false;
    std::vector<std::string> ParamNames;
    std::vector<std::string> DateFields;
    std::vector<std::string> NumberFields;
    std::vector<std::string> LobFields;
    std::vector<std::string> ValueExprs;
    std::vector<std::string> SourceNumericFields;

private:
    std::string PlainExpr(int index) const;
    std::string DateExpr(int index);
    // The held date text (without "~") and the statement mask that reads it.
    // yyyy-mm-dd, hh:mm:ss or both, with ".fff" when ms: the forms every
    // database reads.
    static void AppendValueText(std::string& out, const TDateTimeValue& v, bool date, bool time, bool ms);
    // A time's fraction in nine digits: `fraction`, the digits a text
    // writes, or else the value's milliseconds.
    static void AppendHeldText(std::string& out, const TDateTimeValue& v, TFieldType type,
                               std::string_view fraction = {});
    // `keeps`: the digits of a second the field keeps (-1: any); a mask
    // whose fraction reaches fewer carries no text's own digits past it.
    static bool MaskCarriesValue(const std::string& mask, TFieldType type, int keeps = -1);
    // The digits of a second field `i` keeps: a TIMESTAMP(p)'s p (6 without
    // a size), a TIME(p)'s p; -1 for other fields and a TIME of no known size.
    int KeptSecondDigits(int i) const;
    void SetHeldText(size_t i, const TDateTimeValue& v, TFieldType type, std::string_view fraction = {});
    static const char* HeldSqlMask(TFieldType type);
    std::string HeldLiteralExpr(int index, std::string_view held) const;
    std::string ReadPerRecord(int index, std::string_view text);
    // `type`: the field's type as its statement reads it (ftDateTime where
    // the structure has no types).
    std::string FormatDateByMask(int index, const std::string& field, std::string_view text, TFieldType type);
    // The text that lands a value the tool read itself (a text of another
    // form than the field's mask, an hour 24) in field `index` (-1: none):
    // the held form where the statement reads a mask, else the plain forms.
    // 24:00:00 is the next day's midnight; raises for it in a time field and
    // after 9999-12-31.
    std::string OwnValueText(int index, const std::string& field, std::string_view text, TDateTimeValue v,
                             TFieldType type);
    // A text of a date field without a mask that the tool writes itself
    // (`out`, true): the time of day of a date and time for a time field,
    // and the instant of an hour 24 (OwnValueText). False for the texts that
    // go to the database as they are.
    bool PlainDateText(int index, const std::string& field, std::string_view text, TFieldType type, std::string& out);
    // Raises, with the reason, for a text that field `index` takes without a
    // mask and that no database reads as a value of the field's `type`
    // (TDateFormatParser::ReadPlainDateText): `text` as it goes to the
    // database, `shown` as the cell showed it. Returns the value read.
    TDateTimeValue CheckPlainDateText(int index, TFieldType type, std::string_view shown, std::string_view text);
    void CheckKeyField() const;

    TTableStruct* FTable = nullptr;
    std::unique_ptr<TDBHelper> FHelper;
    TNumberFormatParser FNumberParser;
    std::vector<TNumberColumnForm> FNumberFormats;
    std::vector<uint8_t> FDateColumns;
    std::vector<uint8_t> FHeldColumns;    // the statement reads the field with a mask (and held dates)
    std::vector<uint8_t> FPerRecord;      // the field's mask is "Detect Per Record"
    std::vector<std::string> FStmtMasks;  // per field, the mask its statement reads
    std::vector<uint8_t> FCarried;        // the field's mask writes a cell's own date in its own form
    // Per field whose literals go without a mask, the type the tool checks them as.
    std::vector<std::optional<TFieldType>> FPlainDates;
    // Per field: a date field whose statement reads its texts without a mask.
    std::vector<uint8_t> FNoMask;
    // Per field: the cells that went in as the dates they hold where the
    // mask reads their shown text otherwise or not at all, and the first.
    struct THeldNote {
        long long Count = 0;
        std::string First;
        bool InRow = false;   // the current row's cell is one
        std::string RowFirst; // its description, where it may become the first
    };
    std::vector<THeldNote> FHeldNotes;
    // Per field: the placeholder dates written as NULL, and the first.
    std::vector<THeldNote> FPlaceholderNotes;
    bool FRowNoted = false; // a note of either kind has a cell of the current row
    void NotePlaceholderDate(int index, std::string_view trimmed);
    // Marks the note's cell in the current row; true where it may be the
    // note's first, with `position` where the cell stands.
    bool NoteInRow(THeldNote& note, const std::function<std::string()>& where, std::string& position);
    // Ends the current row's notes: counted where it was written, else dropped.
    void EndRowNotes(bool written);
    // Field i's placeholder, or (`wholeExpr`) its whole date expression, replaced by the literal.
    std::string ReplaceParam(const std::string& statement, int index, const std::string& literal, bool wholeExpr);
    std::string FCellText;
    // Per field: what it takes, and for a DECIMAL of known size its
    // precision and scale (0 where not known).
    std::vector<TValueClass> FClasses;
    std::vector<std::pair<int, int>> FDecimalSizes;
    // Per text field of known length: the most it holds, in bytes of UTF-8
    // (CHAR, VARCHAR) or, where FGraphic, in UTF-16 units (GRAPHIC,
    // VARGRAPHIC); 0 where not known.
    std::vector<long long> FTextLimits;
    std::vector<uint8_t> FGraphic;
    void CheckTextLength(int index, std::string_view text) const;
    std::string FValueText; // the text of the last ConvertValue
    // The field an update or upsert finds its rows by (after Prepare); -1
    // for an insert.
    int FKeyIndex = -1;
    // Per field of a TIMESTAMP type: the fraction digits it keeps (DB2's
    // TIMESTAMP(p), 6 without a size); of a TIME type, those of the
    // catalog's TIME(p) (DB2's TIME keeps none); -1 for other fields and a
    // TIME of no known size.
    std::vector<int> FStampDigits;
    // The digits of a second a text writes (`fraction`, or else the value's
    // milliseconds), as many as field `index` keeps, without trailing zeros.
    std::string KeptFraction(int index, const TDateTimeValue& v, std::string_view fraction) const;
    // Per DECIMAL field: the values rounded to its scale, and the first.
    std::vector<THeldNote> FRoundNotes;
    // Per "auto detect" field: the texts whose two-digit year its format
    // read in the 2000s, and the first.
    std::vector<THeldNote> FCenturyNotes;
    // Refuses a text whose two-digit year a format the run took from the
    // first rows read (the field has no format of the user's), or counts it
    // for NoteHeldDates under "auto detect".
    void CheckTwoDigitYear(int index, const std::string& field, const std::string& mask, std::string_view text,
                           const TDateTimeValue& read);
    // The value's plain decimal text `FValueText` reduced to `scale`
    // fraction digits for field `index`; raises for a key that names no
    // value the field can hold.
    void FitDecimalScale(int index, std::string_view shown, int precision, int scale);
    // Per DECFLOAT field: the significant digits it keeps (16 or 34); 0 for
    // other fields.
    std::vector<int> FDecFloatDigits;
    // `FValueText` rounded to the significant digits of DECFLOAT field
    // `index`, or refused beyond its exponent range; raises for a key that
    // names no value the field can hold.
    void FitDecFloat(int index, std::string_view shown, int digits);
    // A TIMESTAMP or TIME field's text `FValueText` with at most the
    // fraction digits the field keeps; raises for a key with more.
    void FitStampFraction(int index, std::string_view shown);
    void ClassifyFields();
    // Raises for a NULL that field `index` cannot take, `shown` being the
    // text that gave it: a key names no row by it (an update would change
    // none, an upsert would add a row of no key on every run), and a NOT
    // NULL column refuses it (in the SQL file psql would stop there).
    void CheckNullAllowed(int index, std::string_view shown, bool noValue) const;
    std::vector<uint8_t> FNotNull;
    // Per number field: the Boolean words it read as 1 or 0 have been named
    // in the log.
    std::vector<uint8_t> FBooleanNoted;
    TFieldValue ReadValue(int index, std::string_view text);
    void ConvertNumber(int index, std::string_view text, TFieldValue& out);
    void ConvertDate(int index, std::string_view text, TFieldValue& out);
};

// A statement with literals, filled field by field from its template. A field
// no value came for (one mapped past the sheet's last column) is null, as the
// database writer binds it: its placeholder must never reach the database or
// the SQL file, where psql would stop at it.
class TLiteralStatement {
public:
    void Reset(const std::string& statement, size_t fields);
    void Set(TSqlCreator& creator, int index, std::string_view value);
    // The whole statement, every field given; the next row starts from the
    // template. Raises, as the database writer does, where a field given no
    // value cannot be null (the key, a NOT NULL column).
    std::string Take(TSqlCreator& creator);

private:
    std::string FTemplate;
    std::string FText;
    std::vector<char> FGiven;
};
