// The one place that knows date masks: the mask list a user picks from,
// detection of the mask of a value or of a column of sample values, the
// preparation of each date value for the destination's text-to-date
// conversion (clean-up, spreadsheet serial numbers) and text-to-date parsing.
//
// Mask tokens: yyyy, yy, mm, mon, dd, dy, hh24, hh, mi, ss, f to fffffffff, AM,
// TZR, GMT, UTC; "T" and "Z" are literal separators. Special whole masks:
// "Excel Date", "Excel Time", "Excel DateTime" (serial numbers) and "ISODate".
//
// A destination dialect subclasses this class (made by class name through the
// class registry) and overrides the virtual hooks below. Set-up runs on first
// use rather than in the constructor, so that the subclass's TranslateMask is
// the one that builds the translated-mask map.
#pragma once

#include "core/UFieldType.h"
#include "engine/URttiUtil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class TDateFormatDetector;
class TDateLocaleTranslator;

// A parsed date-time, by its calendar parts.
struct TDateTimeValue {
    int Year = 1900, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    // The microseconds below the millisecond (0-999): only a serial number
    // is read that finely.
    int Microsecond = 0;
    // "yyyy-mm-dd hh:mm:ss.zzz"
    std::string ToString() const;
    bool operator==(const TDateTimeValue&) const = default;
};

// One part of a date mask: an element the text must show, or a run of
// separators.
struct TDateMaskPart {
    enum TKind : uint8_t {
        Separators, // Text: the run as the mask has it ("-", ", ", "T")
        Year4,
        Year2,
        Month,
        MonthName,
        Day,
        WeekDay,
        Hour24,
        Hour12,
        Minute,
        Second,
        Fraction, // Digits: at most that many
        AmPm,
        Zone,     // TZR: an offset or a zone name
        ZoneName  // GMT, UTC
    };
    TKind Kind = Separators;
    int Digits = 0;
    std::string Text;
};

// The parts of a mask, read without regard to case: yyyy, yy, mm, mon, dd,
// dy, hh24, hh, mi, ss, f to fffffffff and the database's FF1 to FF9, AM (or
// PM), TZR, GMT and UTC; "T", "Z" and every character that is no letter or
// digit are separators. Raises naming the first part it does not know
// ("month", "ff3" read as anything else, "3"), so that no letter of a mask is
// ever taken for a separator that may happen to match.
std::vector<TDateMaskPart> SplitDateMask(std::string_view mask);
// True for a mask read part by part: not empty, not "Auto Detect" or "Detect
// Per Record", no spreadsheet serial mask, no ISODate and no statement
// template (a text holding "ParamName").
bool IsPartDateMask(std::string_view mask);
// The spreadsheet serial masks "Excel Date", "Excel Time" and "Excel
// DateTime", in any letter case and with blanks around: which one, or None.
// The one place that knows their names.
enum class TSerialMask : uint8_t { None, Date, Time, DateTime };
TSerialMask SerialMaskOf(std::string_view mask);
inline bool IsSerialMask(std::string_view mask) { return SerialMaskOf(mask) != TSerialMask::None; }
// What the parts of a mask show: a date (a year, month or day part), a time
// of day (an hour, minute, second or fraction).
bool MaskPartsShowDate(const std::vector<TDateMaskPart>& parts);
bool MaskPartsShowTime(const std::vector<TDateMaskPart>& parts);

// What a text shows under a part mask, part by part.
struct TDateMaskReading {
    TDateTimeValue Value;   // the parts the mask shows; the others as TDateTimeValue's defaults
    bool HasFraction = false;
    // Where the text holds a month name, and where a zone (TZR, GMT, UTC):
    // offsets into the text as given.
    size_t MonthNameAt = std::string::npos, MonthNameLength = 0;
    // Where the text holds a two-digit year (yy).
    size_t Year2At = std::string::npos;
    std::vector<std::pair<size_t, size_t>> Zones;
};

// The forms a text is read in where no date format reads it (a column
// without one, or a text that does not fit the format a column took from its
// first rows): a date form alone, a time form alone, or a date form, a blank
// or "T", and a time form; a zone after the time (Z, UTC, GMT, +02:00,
// +0200, -05) is dropped, not applied, in every form. docs/sessions.md lists
// the same forms, and the tests walk every date form with every time form.
struct TDateTextForm {
    const char* Mask;    // as the mask reader reads it: any run of separators stands for the mask's
    const char* Example;
    // The order of a form whose first two numbers a reader may swap: "/" and
    // "-" month first (day first where a column's first rows prove it), "."
    // day first; 0 for the other forms.
    char Separator = 0;
    bool TwoDigitYear = false; // read, then refused: databases put 4/5/99 in different centuries
};
const std::vector<TDateTextForm>& DateTextForms();
const std::vector<TDateTextForm>& TimeTextForms();
// The zone a text writes after its time, as the forms read it: Z, UTC, GMT
// (with an offset or not), or an offset +hh:mm, +hhmm, +hh; the offsets of
// the examples.
const std::vector<const char*>& ZoneTextExamples();

class TDateFormatParser : public TObject {
    SL2_CLASS(TDateFormatParser)
    TDateFormatParser();
    ~TDateFormatParser() override;

    static constexpr const char* kAutoDetect = "Auto Detect";
    static constexpr const char* kCannotDetect = "Cannot Detect";
    static constexpr const char* kDetectPerRecord = "detect per record";

    // Empties the remembered answers of the local month-name and AM/PM checks.
    void ClearLocaleMaskCache();
    // "yyyy-mm-dd hh24:mi:ss" in the dialect's form.
    std::string GetDefaultMask();
    // The table mask of one value, or "Cannot Detect".
    std::string Detect(std::string_view value);
    // The mask of a column over sample rows; empty and "N/A" entries are
    // skipped, and so is a row too short to have the column. Where the
    // entries' own masks differ, the first of them in table order that every
    // entry fits decides (25/04/2023 and 03/04/2023 are both dd/mm/yyyy);
    // where none fits them all, the last detectable entry decides. Entries of
    // days all 12 or less stay month first (mm/dd/yyyy comes first in the
    // table). Undetectable gives the default mask; the result is in the
    // dialect's form.
    std::string DetectFromSample(const std::vector<std::vector<std::string>>& rows, int column);
    // The same walk without the "N/A" test, the default or the translation: it
    // may give "Cannot Detect" or, for no entries at all, "CANNOT DETECT".
    std::string DetectFromSampleRaw(const std::vector<std::vector<std::string>>& rows, int column);

    // What a sample proves of a column that has no mask: a day-first mask
    // (dd/mm/yyyy, dd.mm.yy and the like, in the dialect's form): the form of
    // the first entry whose first number is above 12 and so can only be a
    // day. An entry of another form (2024-02-03, 05-01-2024 beside
    // 25/05/2024, a text in no date form) neither proves nor overturns it;
    // only an entry whose second number is above 12 (the month first) does.
    // Mask is empty where the sample cannot tell.
    struct TDayFirstMask {
        std::string Mask;
        std::string Proof; // the entry whose first number is above 12
    };
    TDayFirstMask DetectDayFirstFromSample(const std::vector<std::vector<std::string>>& rows, int column);
    // The mask that "auto detect" settles on for a column: one that every
    // non-empty, non-"N/A" entry fits (the first in table order), in the
    // dialect's form, with the first entry as its sample. Mask is empty where
    // there is no entry or no one mask fits them all: no entry is then bent
    // to a mask chosen from the others.
    struct TColumnFit {
        std::string Mask;
        std::string Sample;
    };
    TColumnFit FitColumnMask(const std::vector<std::vector<std::string>>& rows, int column);
    // An entry of a column without a mask whose texts are all nn/nn/... with
    // both numbers 12 or less, which a database reads month first; empty
    // where the sample shows no such column.
    std::string AmbiguousMonthFirstSample(const std::vector<std::vector<std::string>>& rows, int column);
    // The text read whole with a part mask (ReadWithMask), compared with a
    // date on the parts the mask shows (the year in full, month, day, hours,
    // minutes, seconds, and the fraction when `withFraction`): 1 where they
    // agree, 0 where one differs, -1 where the mask does not read the text.
    // `read` receives the reading.
    int CompareWithMask(std::string_view text, const std::string& mask, const TDateTimeValue& date,
                        TDateTimeValue& read, bool withFraction = false);
    // True when the text fits the mask's pattern (a table mask or the
    // dialect's form of one); any text fits a mask the table lacks.
    bool FitsMask(std::string_view text, const std::string& mask);
    // Reads the text part by part with a part mask (see SplitDateMask) as
    // the database reads it after the value is prepared, but strictly: a
    // year of as many digits as the mask asks, a month 1-12 or a month name,
    // a day that the month has, hours, minutes and seconds in range, a
    // fraction of at most the mask's digits, no part missing and nothing
    // left over. False with the reason in `why` where the text does not fit.
    bool ReadWithMask(std::string_view text, const std::string& mask, TDateMaskReading& out, std::string& why);
    // Reads a text the way a database reads a date, time or timestamp text
    // that comes without a format, for a field of the type: the forms of the
    // detection table and times of day alone (13:14, 1:30 PM), every part in
    // range, and nn/nn/yyyy month first whatever its separators ("/", "-",
    // "."). False with the reason in `why` where a database reads no such
    // value from it: a number (a spreadsheet serial), a text in no date or
    // time form, a day where the month stands (25/05/2024), a day the month
    // lacks (2024-02-30), no whole date (year, month and day) for a DATE or
    // TIMESTAMP field, no time of day for a TIME field. `dayFirst`: the
    // texts of the nn/nn forms are read day first, as a column whose texts
    // proved that order reads them; one whose second number is above 12
    // (05/25/2024) is then refused. `hasDate`, where given: the text holds
    // a date (a year, month and day).
    bool ReadPlainDateText(std::string_view text, TFieldType type, TDateTimeValue& out, std::string& why,
                           bool dayFirst = false, bool* hasDate = nullptr);
    // The mask of a form whose first two numbers a reader may swap (nn, a
    // separator, nn: dd/mm/yyyy, mm-dd-yy hh24:mi) with those two swapped;
    // empty for any other mask.
    static std::string SwappedOrderMask(const std::string& mask);
    // Reads a text in the forms of DateTextForms and TimeTextForms (see
    // there), the nn/nn forms in the order ReadPlainDateText says. False with
    // the reason in `why` where no form reads it; `formFound`: a form read
    // its shape, and `why` is that form's reason.
    bool ReadTextForms(std::string_view text, bool dayFirst, TDateTimeValue& out, bool& date, bool& time,
                       std::string& why, bool& formFound);
    // The parts of a mask, remembered per mask text.
    const std::vector<TDateMaskPart>& MaskParts(const std::string& mask);
    // The date and time written in the mask's form (a part mask, or a
    // spreadsheet serial mask): numbers, English month and weekday names, AM or
    // PM; zone elements give an offset of zero. The spreadsheet serial masks
    // give the serial number. Raises for a mask the parser does not know.
    // `fraction`: the digits of a second to write where the mask has its
    // fraction (as far as it reaches), in place of the value's milli- and
    // microseconds: a text's own digits past the microsecond.
    std::string FormatWithMask(const TDateTimeValue& value, const std::string& mask, std::string_view fraction = {});
    // A mask holding "ISODATE" (any case) becomes "yyyy-mm-ddThh24:mi:ss.fffTZR";
    // the result goes through TranslateMask.
    std::string ResolveIsoDateMask(const std::string& mask);

    // The value prepared for the destination under the mask (a table mask, the
    // dialect's form of one, any other mask text, or "detect per record" in any
    // case). Spreadsheet serials under the Excel masks become "yyyy-mm-dd",
    // "hh:mm:ss" or "yyyy-mm-dd hh:mm:ss" by the mask; a non-numeric or
    // out-of-range serial raises. An empty value gives the empty text.
    std::string ParseValue(std::string_view value, const std::string& mask);
    // A spreadsheet serial prepared for a field of the type. The serial's own
    // value, as rounded, says what it holds, whichever of the serial masks
    // was chosen: a whole number a date, a number below 1 a time of day, any
    // other a date and time. A DATE field takes "yyyy-mm-dd", a TIME field
    // "hh:mm:ss.ffffff", a TIMESTAMP field "yyyy-mm-dd hh:mm:ss.ffffff" (a
    // date at midnight): the fraction goes to the microsecond, and the field
    // keeps as much of it as it keeps. ftUnknown gives the serial's own form,
    // to the second. Raises for a text that is no serial, one out of range,
    // and a time of day alone for a field that takes a date.
    static std::string SerialText(std::string_view value, TFieldType type);
    // The serial's date-time, as SerialText reads it. Raises for a text that
    // is no serial or one out of range.
    static TDateTimeValue SerialValue(std::string_view value);

    // The text as a date-time under the mask; the groups are read by the mask's
    // tokens (a mask the table lacks by ReadWithMask). A zone is ignored, not applied. Raises when the text does not fit
    // the mask, when the mask is unknown, or for an impossible date or time.
    TDateTimeValue ParseText(std::string_view text, const std::string& mask);

    // "Auto Detect" and every table mask in the dialect's form (89 entries).
    const std::vector<std::string>& GetFormatList();

    // ---- Dialect hooks (override in the destination's subclass) ----
    // Runs at the end of set-up; may fill FDialectMasks.
    virtual void AfterInit() {}
    // Prepares FCurrentValue when FCurrentMask is in FDialectMasks, in place of
    // the serial-number conversion. Empty here.
    virtual void PrepareDialectValue() {}
    // Cleans FCurrentValue before ParseValue returns it; empty here. A dialect
    // composes it from the clean-up steps below (for example TranslateLocalAmPm,
    // TranslateLocalMonthNames, UnwrapIsoDateValue, StripZoneFromValue,
    // ReplaceTWithSpace, DropTrailingZ, in this order).
    virtual void CleanValue() {}
    // The mask as the dialect writes it; identity here. Runs during set-up for
    // every table mask, so it must not depend on state set after construction.
    virtual std::string TranslateMask(const std::string& mask) { return mask; }
    // Detect, then TranslateMask; "Cannot Detect" gives the default mask.
    virtual std::string DetectMask(std::string_view value);
    // The mask text for the destination's text-to-date function; identity here.
    virtual std::string GetSqlMask(const std::string& mask, TFieldType fieldType) { return mask; }

    // The state the hooks work on (valid after ParseValue).
    const std::string& CurrentMask() const { return FCurrentMask; }
    const std::string& CurrentValue() const { return FCurrentValue; }

protected:
    // ---- Clean-up steps for CleanValue; each reads FCurrentMask and rewrites FCurrentValue ----
    // Local AM/PM designator to "AM"/"PM" when the mask has AM and the value a local designator.
    void TranslateLocalAmPm();
    // Local short month names to English ones when the mask has "mon".
    void TranslateLocalMonthNames();
    // ISODate("...") becomes the text inside; a value without the wrapper stays as it is.
    void UnwrapIsoDateValue();
    // Removes the zone offset where the mask's pattern placed one, then a final
    // "GMT" or "UTC"; a value without a zone stays as it is.
    void StripZoneFromValue();
    void EraseZoneText(size_t at, size_t length);
    // A month name that the database would not read whole ("March",
    // "sept.") becomes its English short name, where the mask reads one.
    void ShortenMonthNames();
    // A two-digit year becomes the year the tool reads (2000 + yy) in four
    // digits, where the mask reads one: the dialect's statement then reads
    // the year in full, whatever century its own two-digit year would take.
    void WidenTwoDigitYear();
    // The first "T" or "t" standing between two digits (the date-time separator) becomes a blank.
    void ReplaceTWithSpace();
    // A final "Z" after a digit goes.
    void DropTrailingZ();

    bool IsIsoDateMask() const;
    bool MaskHasZone() const;
    bool NeedsLocalAmPm();
    bool NeedsLocalMonthNames();
    bool IsDialectMask() const;

    void EnsureInit();
    std::string TableMaskOf(const std::string& mask); // a dialect-form mask back to its table mask

    std::string FGivenMask;
    std::string FCurrentMask;
    std::string FCurrentValue;
    std::vector<std::string> FDialectMasks;

private:
    void ConvertExcelSerial();

    // The one walk over a sample column behind the Detect...FromSample calls.
    struct TColumnMask {
        std::string Mask;                        // table mask or "Cannot Detect"; empty without entries
        bool FitsAll = false;                    // every entry fits Mask
        std::vector<const std::string*> Entries; // the entries walked, in order
    };
    TColumnMask ColumnMask(const std::vector<std::vector<std::string>>& rows, int column, bool skipNA);

    bool FInitialized = false;
    std::unique_ptr<TDateFormatDetector> FDetector;
    std::unique_ptr<TDateLocaleTranslator> FTranslator;
    std::unordered_map<std::string, std::string> FTranslatedMasks; // lower-cased dialect form -> table mask
    std::vector<std::string> FLocalMonthMasks;
    std::vector<std::string> FLocalAmPmMasks;
    std::vector<std::string> FFormatList;
    // The last ParseValue mask and what it resolved to, so that a column of
    // values does not look its mask up again for every value.
    std::string FLastGivenMask;
    std::string FLastTableMask;
    bool FLastPerRecord = false;
    std::unordered_map<std::string, std::vector<TDateMaskPart>> FMaskParts;
    // The parts of the last ParseValue mask when it is read by parts and
    // holds a month name or a zone, which the clean-up rewrites; else null.
    const std::vector<TDateMaskPart>* FRewriteParts = nullptr;
    TDateMaskReading FReading;
};

// A spreadsheet serial in the spreadsheet's 1900 calendar as a date-time: 1 is
// 1900-01-01, 59 1900-02-28, 61 1900-03-01 and every later serial the days
// since 1899-12-30; 60 is the 29 February 1900 that calendar counts but that
// never was, and raises. The one rounding of every serial the tool reads (the
// rule is told in full beside its definition): the whole serial is rounded
// once, to `unit` microseconds (a date cell's number to the millisecond, the
// instant its format shows; a serial text to the power of ten its last digit
// reaches, so that 0.7379166667 is 17:42:36, not 17:42:36.000003), before it
// is split into day and time, so the day carries only what that rounding
// carries (a serial within half a unit of the next midnight), a time of
// day alone too: 0.9999999999 is serial 1, as its sheet shows it. Raises
// outside 0 .. 9999-12-31 23:59:59.999999.
TDateTimeValue ExcelSerialToDateTime(double serial, long long unit = 1);

// What a cell holds beside the text it shows, where the source knows it: a
// date or a time of day (a number under a date or time format), or a
// duration (a number under an elapsed-time format such as [h]:mm).
struct TCellDate {
    enum TKind : uint8_t { None, DateTime, Duration };
    TKind Kind = None;
    // A calendar day: the value names a day (1 or more) whatever format
    // shows it; in the 1904 system day 0 (1904-01-01) too where the format
    // shows a year, month or day part. Below 1 under a time format the cell
    // holds a time of day alone.
    bool HasDay = false;
    TDateTimeValue Value; // DateTime: the date and time, rounded to the millisecond
    // DateTime: the date and time as the cell's format shows them, rounded as
    // it rounds them for display: to the second, or to the tenth, hundredth or
    // thousandth of one where it shows that fraction (12:00:00.5 shows
    // 12:00:01 under hh:mm:ss; 2023-03-15 23:59:59.6 shows 2023-03-16
    // 00:00:00). A TIME field, which keeps whole seconds, takes the second
    // the cell shows. Set (HasShown) where a format tells.
    TDateTimeValue Shown;
    bool HasShown = false;
    // DateTime: the format shows the midnight after 9999-12-31, a day no
    // date holds (23:59:59.6 of that day under hh:mm:ss shows 00:00:00):
    // Shown keeps that last day, and no DATE or TIME field takes it.
    bool ShownPastLastDay = false;
    // DateTime: and the format shows a day, which it cannot: the sheet shows
    // the number (the cell's text), and no date field takes the cell.
    bool ShownAsNumber = false;
    double Days = 0;      // Duration: its length in days
    // Duration: its length as its format shows it, rounded as the format
    // rounds it (12:00:00.6 under [h]:mm:ss shows 12:00:01), where a format
    // tells (HasShown).
    double ShownDays = 0;
};

// The cell date of a number that a date or time format shows (`duration`:
// an elapsed-time format; `showsDay`: the format shows a year, month or day
// part, not a time of day alone), in the workbook's date system, read to the
// millisecond. False where the number names no date the sheet can show
// (negative, beyond 9999-12-31, or shown by a date format as the midnight
// after 9999-12-31, which the sheet shows as the number); the cell's text is
// then all there is. Serial
// 60 of the 1900 system (or one that rounds onto it) holds 1900-02-29, the
// day that system counts but that never was, which its writer refuses.
// `shownMs`: the instant the format shows the number at, in milliseconds from
// the number's 0 (the number rounded as the format rounds it for its text),
// or -1 where no format tells.
bool CellDateFromNumber(double value, bool date1904, bool duration, TCellDate& out, bool showsDay = true,
                        long long shownMs = -1);

// A text's 24:00:00 (hour 24 with no minute, second or fraction: the
// midnight that ends its day) as the next day's 00:00:00, the instant it
// names, as a serial that rounds to the next midnight is that midnight.
// False where no day follows (9999-12-31), with the value unchanged. A
// value of another hour stays as it is.
bool EndOfDayAsNextMidnight(TDateTimeValue& v);

// Appends the date as "yyyy-mm-dd" and the time of day as "hh:mm:ss": the
// forms every database reads.
void AppendDatePart(std::string& out, const TDateTimeValue& v);
void AppendTimePart(std::string& out, const TDateTimeValue& v);
