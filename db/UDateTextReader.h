// How the tool reads a date, time or timestamp text for a column, apart from
// the statements that carry the value: the forms every database reads as they
// stand, DB2's own timestamp form, the digits of a second a text writes and
// how many of them a column keeps, and the refusal of a year of two digits.
// Both roads (the database writer and the SQL file) ask these through the SQL
// creator's conversion; the forms a text is read in are the tables of
// engine/UDateFormatParser (DateTextForms, TimeTextForms).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

struct TDateTimeValue;

// The text with its line breaks and no-break spaces (U+00A0, U+202F, which
// spreadsheets and locale formats put between a date and its time or before
// AM) as blanks, in `buffer` where it has any: a date text reads as it shows.
std::string_view WithPlainBlanks(std::string_view text, std::string& buffer);
// yyyy-mm-dd, hh:mm:ss or both, the time with a fraction or not: the form
// every database reads as it stands.
bool IsOwnDateForm(std::string_view t);
// DB2's own timestamp form, yyyy-mm-dd-hh.mm.ss with an optional fraction of
// up to 12 digits ("2024-03-04-13.14.15.000000"), as the form every database
// reads ("2024-03-04 13:14:15.000000"); false for any other text.
bool Db2TimestampAsOwnForm(std::string_view t, std::string& out);
// The digits of a fraction of a second of more than three digits ("1234" of
// "1:14:15.1234 PM"); empty where the text has none.
std::string_view LongFractionDigits(std::string_view t);
// The digits of a second a column keeps: `fraction` (a text's own digits), or
// else the millisecond's three, cut to `keeps` (-1: all), without trailing zeros.
std::string KeptFractionDigits(std::string_view fraction, int millisecond, int keeps);
// Whether `text` writes the year `year` in its four digits: a text read
// without them gave two (04.03.24, 4/5/99), which readers put in different
// centuries.
bool ShowsWholeYear(std::string_view text, int year);
// A mask whose first two numbers are the day and the month (dd/mm/yyyy,
// dd.mm.yy hh24:mi): a column that took it from its texts reads them day first.
bool IsDayFirstMask(std::string_view mask);
// The refusal of a text whose year has two digits where no format of the
// user's gives the century; `where` says why none does ("field V has no date
// format: give it one, or the year in four digits").
std::runtime_error TwoDigitYearError(std::string_view text, const std::string& where);
