/*
 * Holds the description of a table's fields and works out from sample rows what they contain: date
 * masks, numeric fields and field types. The three sample readers match a field to a sample column
 * by its position in FieldNames, so the names have to be set first; ReadSourceSample also relies
 * on FieldTypes. SetDBKind swaps the date parser they all use, so it belongs before them.
 * MasksFromSample and AutoDetectedMasks record which masks were derived from the sample and not
 * given by the session.
 */
#include "db/UTableStruct.h"

#include "core/UStringUtil.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "core/ULocale.h"
#include "core/ULog.h"
#include "db/UDBConvertObjectFactory.h"
#include "engine/UDateFormatParser.h"

namespace {

// Takes any letter case but trims nothing, so " N/A" with a leading blank is an ordinary value.
bool IsNA(std::string_view v) { return v.size() == 3 && UpperCase(std::string(v)) == "N/A"; }

// [+-] digits [. digits] [e [+-] digits], or [+-] . digits [...], with the
// given decimal separator; surrounding blanks allowed.
bool IsDecimalNumber(std::string_view text, std::string_view sep) {
    std::string_view s = TrimSpaceView(text);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    // At the end of the text this compare simply finds no match, so a number without a fraction
    // passes through.
    if (!sep.empty() && s.compare(i, sep.size(), sep) == 0) {
        i += sep.size();
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // The count covers both sides of the separator, so "5." and ".5" are numbers while a lone "."
    // or "+" is not.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp;
        // An exponent mark needs digits after it: "1e5" passes, "1e" and "1e+" do not.
        if (exp == 0) return false;
    }
    // Anything left over refuses the text, such as "12 kg", or "1,234" when the separator is a
    // point.
    return i == s.size();
}

bool IsInteger(std::string_view text, long long lo, long long hi) {
    std::string s(TrimSpaceView(text));
    if (s.empty()) return false;
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    // The digits are checked by hand because strtoll would accept the leading part of a text like
    // "12ab".
    for (size_t k = i; k < s.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    return v >= lo && v <= hi;
}

// Runs a test over the column's usable values; stops at the first failure.
template <class F>
bool AllValues(const TSampleRows& rows, int column, F test) {
    // The first row sets the width of the sample; later rows that are shorter are skipped, not
    // counted as failures.
    if (rows.empty() || column < 0 || static_cast<size_t>(column) >= rows[0].size()) return false;
    // Stays false while only empty or N/A values are seen, so a column without usable values
    // passes no test.
    bool any = false;
    for (const auto& row : rows) {
        if (static_cast<size_t>(column) >= row.size()) continue;
        const std::string& v = row[static_cast<size_t>(column)];
        if (v.empty() || IsNA(v)) continue;
        if (!test(v)) return false;
        any = true;
    }
    return any;
}

}  // namespace

// Expects a point whatever the locale says, unlike ColumnIsFloat, which follows the configured
// decimal separator.
bool ColumnIsNumberText(const TSampleRows& rows, int column) {
    return AllValues(rows, column, [](const std::string& v) { return IsDecimalNumber(v, "."); });
}

// Limited to 32 bits: a column holding 2147483648 fails here and is left for ColumnIsFloat to
// accept.
bool ColumnIsInteger(const TSampleRows& rows, int column) {
    return AllValues(rows, column, [](const std::string& v) { return IsInteger(v, INT32_MIN, INT32_MAX); });
}

bool ColumnIsFloat(const TSampleRows& rows, int column) {
    // With a comma as the configured separator, "1,5" passes and "1.5" does not.
    const std::string sep = FormatSettings().DecimalSeparator;
    return AllValues(rows, column, [&](const std::string& v) {
        return IsDecimalNumber(v, sep) || IsInteger(v, LLONG_MIN, LLONG_MAX);
    });
}

bool ColumnHasLongText(const TSampleRows& rows, int column) {
    if (rows.empty() || column < 0 || static_cast<size_t>(column) >= rows[0].size()) return false;
    for (const auto& row : rows) {
        if (static_cast<size_t>(column) >= row.size()) continue;
        const std::string& v = row[static_cast<size_t>(column)];
        // Characters, not bytes: count UTF-8 lead bytes.
        size_t chars = 0;
        for (unsigned char c : v)
            if ((c & 0xC0) != 0x80) ++chars;
        // One value of 256 characters is enough to make the column long text; 255 characters are
        // not.
        if (chars >= 256) return true;
    }
    return false;
}

// Starts with the general parser, so samples can be read even if no database kind is ever set.
TTableStruct::TTableStruct() : FDateParser(std::make_unique<TDateFormatParser>()) {}
TTableStruct::~TTableStruct() = default;

// Clear sets the mode to "Replace", so a structure that has just been cleared answers true until
// another mode is assigned.
bool TTableStruct::EmptiesTable() const { return LowerCase(WriteMode) == "replace"; }

// DBKind and the date parser survive, so the structure can be filled again for the same database
// without another SetDBKind.
void TTableStruct::Clear() {
    Schema.clear();
    TableName.clear();
    KeyField.clear();
    WriteMode = "Replace";
    TableColumns.clear();
    DBTypes.Clear();
    NotNullColumns.clear();
    ValueNeededColumns.clear();
    FieldTypes.clear();
    DateMasks.Clear();
    NullIfValues.Clear();
    NumericFields.clear();
    FieldNames.clear();
    MasksFromSample.clear();
    AutoDetectedMasks.clear();
    FSampledNames.clear();
    FSampledTypes.clear();
}

void TTableStruct::SetDBKind(const std::string& kind) {
    if (kind == DBKind) return;
    // The new parser is made before any member changes. If making it raises, the old kind and the
    // old parser still belong together.
    std::unique_ptr<TDateFormatParser> parser =
        kind.empty() ? std::make_unique<TDateFormatParser>() : TDBConvertObjectFactory::CreateDateFormatParser(kind);
    DBKind = kind;
    FDateParser = std::move(parser);
}

std::vector<std::pair<std::string, std::string>> TTableStruct::GetFieldTypeList() const {
    // Types found by sampling are kept per position and count only while FieldNames is the list
    // that was sampled. They matter for repeated names: two columns both called A can be integer
    // and date, whereas FieldTypes has room for one entry under A.
    const bool sampled = FSampledNames == FieldNames && FSampledTypes.size() == FieldNames.size();
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(FieldNames.size());
    for (size_t i = 0; i < FieldNames.size(); ++i) {
        const std::string& f = FieldNames[i];
        if (sampled) {
            out.emplace_back(f, FieldTypeName(FSampledTypes[i]));
            continue;
        }
        auto it = FieldTypes.find(f);
        // A field without a known type is an error here; no default type is assumed.
        if (it == FieldTypes.end()) throw std::runtime_error("Item not found");
        out.emplace_back(f, FieldTypeName(it->second));
    }
    return out;
}

std::vector<std::string> TTableStruct::GetFieldTypeNames() const {
    std::vector<std::string> out;
    for (const auto& [name, type] : GetFieldTypeList()) out.push_back(name + "=" + type);
    return out;
}

bool TTableStruct::IsDateField(const std::string& name) const {
    auto it = FieldTypes.find(name);
    if (it == FieldTypes.end()) throw std::runtime_error("Item not found");
    return IsDateTimeFieldType(it->second);
}

// Unlike IsDateField, this treats an unknown field as no date field and does not raise. A mask
// made only of blanks counts as missing.
bool TTableStruct::IsUnmaskedDateField(const std::string& field) const {
    auto it = FieldTypes.find(field);
    return it != FieldTypes.end() && IsDateTimeFieldType(it->second) && TrimView(DateMasks.Value(field)).empty();
}

// Tells whether ReadSourceSample would have work to do; the two tests mirror its two loops and
// have to change along with them.
bool TTableStruct::NeedsDateDetection() const {
    for (const auto& e : DateMasks.Items())
        if (LowerCase(e.second) == "auto detect") return true;
    for (const std::string& field : FieldNames)
        if (IsUnmaskedDateField(field)) return true;
    return false;
}

// Does not return. The index in the message is -1 when the field is not among FieldNames at all.
void TTableStruct::ColumnMissing(const char* scan, const std::string& field, int index, size_t columns) const {
    throw std::runtime_error(std::string("TTableStruct.") + scan + ", FieldName: " + field + " FieldIndex: " +
                             std::to_string(index) + " > " + " Source Column Count: " + std::to_string(columns) +
                             " - 1");
}

bool TTableStruct::IsUsableDateMask(const std::string& mask) const {
    const std::string u = UpperCase(mask);
    // The last two masks are six digits without separators and would fit plain numbers such as
    // 202403 just as well. They are compared in exact case, the other two in any case.
    return u != "CANNOT DETECT" && u.find("EXCEL") == std::string::npos && mask != "yyyymm" && mask != "yymmdd";
}

bool TTableStruct::IsMaskFromSample(const std::string& field) const {
    return IndexOfName(MasksFromSample, field) >= 0;
}

void TTableStruct::ReadSourceSample(const TSampleRows& rows) {
    if (rows.empty()) return;
    const size_t columns = rows[0].size();
    // The first loop settles each "auto detect" entry; the second then looks at date fields that
    // have no mask, including those the first could not settle.
    for (size_t i = 0; i < DateMasks.Count(); ++i) {
        if (LowerCase(DateMasks.ValueAt(i)) != "auto detect") continue;
        const std::string field = DateMasks.Name(i);
        int pos = IndexOfName(FieldNames, field);
        // A mask for a field that is not in the field map stops the run, whereas a mapped field
        // beyond the sample's width is tolerated below.
        if (pos < 0) ColumnMissing("ReadSourceSample", field, pos, columns);
        auto type = FieldTypes.find(field);
        if (type != FieldTypes.end() && !IsDateTimeFieldType(type->second)) {
            // Not a date field: the mask is never read.
            DateMasks.SetValueAt(i, std::string());
            continue;
        }
        // Only a mask that reads every sampled text: a text the mask of the
        // other rows cannot read would be refused or bent to it.
        // A field mapped past the sheet's last column has no texts to fit:
        // it lands NULL, as under any other format.
        const TDateFormatParser::TColumnFit fit = static_cast<size_t>(pos) < columns
                                                      ? FDateParser->FitColumnMask(rows, pos)
                                                      : TDateFormatParser::TColumnFit();
        // An empty result is stored too. It removes the "auto detect" marker and, for a known date
        // field, lets the second loop still look for a day-first order.
        DateMasks.SetValueAt(i, fit.Mask);
        if (!fit.Mask.empty()) {
            MasksFromSample.push_back(field);
            AutoDetectedMasks.push_back(field);
            LogRunNote(LOG_INFO, "Field " + field + " is set to \"Auto Detect\"; every date text of its sample rows fits the format " +
                    fit.Mask + " (\"" + fit.Sample + "\"), so its texts are read with it.");
        } else {
            // Only chooses the wording of the note: whether the sample had texts that no single
            // format fits, or no texts at all.
            bool texts = false;
            for (const auto& row : rows)
                if (static_cast<size_t>(pos) < row.size() && !TrimView(row[static_cast<size_t>(pos)]).empty())
                    texts = true;
            LogRunNote(LOG_INFO, "Field " + field + " is set to \"Auto Detect\"; " +
                    std::string(texts ? "no one date format fits every text of its sample rows, so its texts go to "
                                        "the database as they are"
                                      : "its sample rows hold no date texts") +
                    ", and cells that hold a date land as the dates they hold.");
        }
    }
    // A date field without a mask has its texts read by the database, which
    // reads nn/nn/yyyy month first: 04/03/2024 would land as 3 April. Where
    // the sample shows the day first, the field reads it so.
    for (size_t pos = 0; pos < FieldNames.size() && pos < columns; ++pos) {
        const std::string& field = FieldNames[pos];
        if (!IsUnmaskedDateField(field)) continue;
        const TDateFormatParser::TDayFirstMask found = FDateParser->DetectDayFirstFromSample(rows, static_cast<int>(pos));
        // No proof of day first, so the field stays without a mask. If all days are 12 or less, as
        // in 04/03/2024, the note names an example and the choice is left to the user.
        if (found.Mask.empty()) {
            const std::string example = FDateParser->AmbiguousMonthFirstSample(rows, static_cast<int>(pos));
            if (!example.empty())
                LogRunNote(LOG_INFO, "Field " + field + " has no date format and the days of its sample texts are all 12 or less (\"" +
                        example + "\"): the database reads such texts month first. Set a date format for the field "
                        "if they show the day first.");
            continue;
        }
        DateMasks.SetValue(field, found.Mask);
        // Not added to AutoDetectedMasks, which in this method lists only fields whose "auto
        // detect" entry was settled by the first loop.
        MasksFromSample.push_back(field);
        LogRunNote(LOG_INFO, "Field " + field + " has no date format; its sample rows show the day first (" + found.Proof +
                "), so its dates are read with the format " + found.Mask + ".");
    }
}

void TTableStruct::ReadSourceSampleForToFile(const TSampleRows& rows) {
    // Returns before the clearing below, so an empty sample leaves earlier masks and numeric
    // fields in place.
    if (rows.empty()) return;
    DateMasks.Clear();
    NumericFields.clear();
    MasksFromSample.clear();
    AutoDetectedMasks.clear();
    const size_t columns = rows[0].size();
    for (const std::string& field : FieldNames) {
        int pos = IndexOfName(FieldNames, field);
        // The name comes from FieldNames itself, so the lookup finds it and the cast does not meet
        // a negative position.
        if (static_cast<size_t>(pos) >= columns) ColumnMissing("ReadSourceSampleForToFile", field, pos, columns);
        std::string mask = FDateParser->DetectFromSampleRaw(rows, pos);
        if (IsUsableDateMask(mask)) {
            DateMasks.SetValue(field, FDateParser->TranslateMask(mask));
            MasksFromSample.push_back(field);
            // No table to ask: every field's format is the tool's choice, as under "auto detect".
            AutoDetectedMasks.push_back(field);
            continue;
        }
        // Reached only without a usable date mask, so a date written in digits alone is not listed
        // as numeric as well.
        if (ColumnIsNumberText(rows, pos)) NumericFields.push_back(field);
    }
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& rows) {
    FieldTypes.clear();
    // Keeps the names as sampled, so that GetFieldTypeList can notice when FieldNames has changed
    // since and stop using the types by position.
    FSampledNames = FieldNames;
    FSampledTypes.assign(FieldNames.size(), ftString);
    for (const auto& f : FieldNames) FieldTypes[f] = ftString;
    // Every field is already a string by now, so an empty sample still leaves a complete set of
    // types.
    if (rows.empty()) return;
    const size_t columns = rows[0].size();
    for (size_t i = 0; i < FieldNames.size(); ++i) {
        const std::string& field = FieldNames[i];
        // Uses the loop index and not a lookup by name, so repeated names are each judged by their
        // own column.
        const int pos = static_cast<int>(i);
        // A field beyond the sample's width raises here, while ReadSourceSample leaves such a
        // field without a mask.
        if (i >= columns) ColumnMissing("ReadSourceSampleForFieldTypes", field, pos, columns);
        TFieldType type = ftString;
        // The first test that holds decides, so the order matters: long text, date, integer,
        // float, and string if none fits.
        if (ColumnHasLongText(rows, pos)) {
            type = ftMemo;
        } else if (std::string mask = FDateParser->DetectFromSampleRaw(rows, pos); IsUsableDateMask(mask)) {
            std::string t = FDateParser->TranslateMask(mask);
            const std::string l = LowerCase(t);
            // A mask without time-of-day tokens is a date, so it stays a date.
            bool hasTime = l.find("hh") != std::string::npos || l.find("mi") != std::string::npos ||
                           l.find("ss") != std::string::npos;
            // Fractions of a second outrank the other time tokens. Otherwise "yyyy-mm-dd hh:mi:ss"
            // gives ftDateTime and "yyyy-mm-dd" gives ftDate.
            if (t.find("ff") != std::string::npos) type = ftTimeStamp;
            else type = hasTime ? ftDateTime : ftDate;
        } else if (ColumnIsInteger(rows, pos)) {
            // Tested before the float case because every integer column would pass that test as
            // well.
            type = ftInteger;
        } else if (ColumnIsFloat(rows, pos)) {
            type = ftFloat;
        }
        FSampledTypes[i] = type;
        // One entry per name: a repeated name keeps the last type found in its columns.
        if (type != ftString) FieldTypes[field] = type;
    }
}
