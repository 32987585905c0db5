/*
 * Checks the built-in en-US and de-DE profiles, the settings derived from the environment's
 * locale, the translation of strftime formats into date patterns, and the grouping and naming of
 * field types. The current format settings and LC_ALL are shared by the whole process, so the
 * tests that change them put back a known state at the end. The pattern and field type tests are
 * plain tables that touch neither.
 */
#include "core/ULocale.h"
#include "core/UFieldType.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(Locale, Profiles)
{
    TFormatSettings us = TFormatSettings::EnUS();
    EXPECT_EQ(us.ShortDatePattern, "M/d/yyyy");
    EXPECT_EQ(us.LongTimePattern, "h:mm:ss tt");
    EXPECT_EQ(us.DecimalSeparator, ".");
    EXPECT_EQ(us.ThousandSeparator, ",");
    EXPECT_EQ(us.LongMonthNames[0], "January");
    // Day names start with Sunday at index 0, as month names start with January.
    EXPECT_EQ(us.ShortDayNames[0], "Sun");
    TFormatSettings de = TFormatSettings::DeDE();
    EXPECT_EQ(de.ShortDatePattern, "dd.MM.yyyy");
    EXPECT_EQ(de.DecimalSeparator, ",");
    EXPECT_EQ(de.LongMonthNames[2], "M\xC3\xA4rz");

    // The getter returns what was set last. The en-US profile is set second and so stays in force
    // for whatever runs next.
    SetFormatSettings(de);
    EXPECT_EQ(FormatSettings().DateSeparator, ".");
    SetFormatSettings(us);
    EXPECT_EQ(FormatSettings().DateSeparator, "/");
}

// The environment's locale maps onto the settings; C and POSIX give the en-US profile.
// Only locales installed on this machine can be checked, so absent ones are skipped.
TEST(Locale, FromProcessLocale)
{
    const char* oldAll = std::getenv("LC_ALL");
    // The value is copied because a later setenv may invalidate the pointer from getenv. The
    // pointer itself is used afterwards only to tell "unset" from "set", which an empty copy could
    // not show.
    std::string saved = oldAll ? oldAll : "";
    struct TCase {
        const char* Locale;
        const char* Decimal;
        const char* ShortDate;
        const char* DateSep;
        const char* January;
    };
    // An installed en_US.UTF-8 gives the two-digit "MM/dd/yyyy", unlike the built-in profile's
    // "M/d/yyyy" that C and POSIX lead to.
    const std::vector<TCase> cases = {
        {"C", ".", "M/d/yyyy", "/", "January"},
        {"POSIX", ".", "M/d/yyyy", "/", "January"},
        {"C.UTF-8", ".", "M/d/yyyy", "/", "January"},
        {"de_DE.UTF-8", ",", "dd.MM.yyyy", ".", "Januar"},
        {"en_US.UTF-8", ".", "MM/dd/yyyy", "/", "January"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Locale);
        // newlocale returns null for a locale that is not installed; the probe serves just this
        // question and is freed at once.
        locale_t probe = newlocale(LC_ALL_MASK, c.Locale, static_cast<locale_t>(0));
        if (!probe)
            continue;
        freelocale(probe);
        ::setenv("LC_ALL", c.Locale, 1);
        TFormatSettings s = TFormatSettings::FromProcessLocale();
        EXPECT_EQ(s.DecimalSeparator, c.Decimal);
        EXPECT_EQ(s.ShortDatePattern, c.ShortDate);
        EXPECT_EQ(s.DateSeparator, c.DateSep);
        EXPECT_EQ(s.LongMonthNames[0], c.January);
        // With equal separators a number such as 1,234 could be read in two ways.
        EXPECT_NE(s.ThousandSeparator, s.DecimalSeparator);
    }
    // If LC_ALL was not set before, it must be removed rather than set to "". The checks above are
    // EXPECTs, which go on after a failure, so this point is still reached.
    if (oldAll)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST(Locale, StrftimeFormatsBecomePatterns)
{
    struct TCase {
        const char* Format;
        const char* Pattern;
    };
    // Composite formats are expanded, %r to the 12-hour and %T to the 24-hour form, and %e and %-m
    // give the one-letter forms without a leading zero. A time zone is dropped together with the
    // space before it. A format with literal words or an unknown specifier gives an empty pattern,
    // not a partial one.
    const std::vector<TCase> cases = {
        {"%m/%d/%y", "MM/dd/yy"},       {"%d.%m.%Y", "dd.MM.yyyy"},   {"%Y-%m-%d", "yyyy-MM-dd"},
        {"%H:%M:%S", "HH:mm:ss"},       {"%I:%M:%S %p", "hh:mm:ss tt"}, {"%r", "hh:mm:ss tt"},
        {"%T", "HH:mm:ss"},             {"%e/%-m/%Y", "d/M/yyyy"},     {"%H:%M:%S %Z", "HH:mm:ss"},
        {"%d de %B", ""},               {"%a %d %b", "ddd dd MMM"},    {"%Q", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        EXPECT_EQ(StrftimeToWindowsPattern(c.Format), c.Pattern);
    }
}

TEST(FieldType, GroupsAndNames)
{
    struct TCase {
        TFieldType Type;
        bool Date, Numeric, BinLob, TextLob;
    };
    // The groups are narrower than the names suggest: ftFMTBcd and ftSingle are not numeric here,
    // and ftBytes is no binary LOB although ftVarBytes is.
    const std::vector<TCase> cases = {
        {ftDate, true, false, false, false},        {ftTimeStampOffset, true, false, false, false},
        {ftInteger, false, true, false, false},     {ftShortint, false, true, false, false},
        {ftFMTBcd, false, false, false, false},     {ftSingle, false, false, false, false},
        {ftBlob, false, false, true, false},        {ftVarBytes, false, false, true, false},
        {ftBytes, false, false, false, false},      {ftWideMemo, false, false, false, true},
        {ftOraClob, false, false, false, true},     {ftString, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.Type));
        EXPECT_EQ(IsDateTimeFieldType(c.Type), c.Date);
        EXPECT_EQ(IsNumericFieldType(c.Type), c.Numeric);
        EXPECT_EQ(IsBinaryLobFieldType(c.Type), c.BinLob);
        EXPECT_EQ(IsTextLobFieldType(c.Type), c.TextLob);
        EXPECT_EQ(IsLobFieldType(c.Type), c.BinLob || c.TextLob);
        // Name and type must convert both ways, so a type given a name has to be found again by
        // that name.
        EXPECT_EQ(FieldTypeFromName(FieldTypeName(c.Type)), c.Type);
    }
    EXPECT_EQ(FieldTypeName(ftTimeStampOffset), "ftTimeStampOffset");
    // Names are matched without regard to case; an unknown name and a value outside the
    // enumeration both end at ftUnknown instead of failing.
    EXPECT_EQ(FieldTypeFromName("FTWIDESTRING"), ftWideString);
    EXPECT_EQ(FieldTypeFromName("nonsense"), ftUnknown);
    EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(200)), "ftUnknown");
}

} // namespace
