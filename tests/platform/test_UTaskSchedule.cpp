/*
 * Checks how trigger data becomes readable text, systemd calendar expressions, cron fields and
 * computed run times, along with the duration, argument and calendar helpers. Many cases come from
 * a shared trigger table that some tests index by position, so its order matters here. The central
 * check hands the table's calendar expressions to systemd-analyze, filters the printed moments
 * through the same guard that narrows the trigger, and compares what is left with NextRuns. It is
 * skipped where systemd-analyze cannot be run.
 */
#include "platform/UTaskSchedule.h"

#include "platform/UTaskScheduler.h"

#include "TaskTestEnv.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string Fmt(TDateTime v) { return FormatDateTime(v); }

// The moments systemd itself computes for a calendar expression, from a fixed base time.
std::vector<std::string> SystemdNextRuns(const std::string& calendar, int iterations)
{
    ::setenv("TZ", "UTC", 1);
    // With TZ set to UTC and a fixed base time, the answer does not depend on the machine's zone
    // or clock. The base time has to agree with TestNow, or the two lists of runs would start from
    // different moments.
    TCommandResult r = RunCommand({"systemd-analyze", "calendar", "--iterations=" + std::to_string(iterations),
                                   "--base-time=2026-12-12 10:00:00", calendar});
    // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which does not compile
    // in a function that returns a vector.
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < r.Out.size()) {
        size_t eol = r.Out.find('\n', pos);
        std::string line = r.Out.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? r.Out.size() : eol + 1;
        // The first run stands on the "Next elapse:" line and later ones on "Iter. #" lines. Other
        // lines, such as the normalized expression, can hold a date that is not a run.
        if (line.find("Next elapse:") == std::string::npos && line.find("Iter. #") == std::string::npos)
            continue;
        // "    Next elapse: Fri 2027-03-26 02:00:00 UTC": the date and time words.
        std::istringstream words(line);
        std::string w, prev;
        while (words >> w) {
            // The pair is found by its shape, so the weekday before it and the zone after it do
            // not matter. A line without such a pair adds nothing to the list.
            if (prev.size() == 10 && prev[4] == '-' && prev[7] == '-' && w.size() == 8 && w[2] == ':') {
                out.push_back(prev + " " + w);
                break;
            }
            prev = w;
        }
    }
    return out;
}

// Expects the "2027-03-26 02:00:00" shape that SystemdNextRuns collects; the six numbers have no
// defaults for other text.
TDateTime ParseMoment(const std::string& s)
{
    int y, mo, d, h, mi, se;
    std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se);
    return EncodeDateTime(y, mo, d, h, mi, se);
}

// Texts, calendar expressions and cron fields of the shared trigger table.
TEST(TaskSchedule, TriggerTexts)
{
    for (const TTriggerCase& c : TriggerTable()) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TriggerText(c.Trigger), c.Text);
        if (IsCalendarTrigger(c.Trigger.Type)) {
            EXPECT_EQ(SystemdCalendar(c.Trigger), c.Calendar);
            EXPECT_EQ(CronFields(c.Trigger), c.Cron);
        }
    }
}

// A start time with seconds is shown, computed and installed as the whole minute the
// backends fire on.
TEST(TaskSchedule, StartTimesAreWholeMinutes)
{
    struct TCase {
        TTriggerType Type;
        const char* Text;
        const char* Calendar;
        const char* Next;
    } cases[] = {
        {ttOnce, "At 23:59 on 2026-12-14", "2026-12-14 23:59:00", "2026-12-14 23:59:00"},
        {ttDaily, "At 23:59 every day, starting 2026-12-14", "*-*-* 23:59:00", "2026-12-14 23:59:00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TTriggerData t;
        t.Type = c.Type;
        t.BeginDate = EncodeDateTime(2026, 12, 14);
        // The date part differs from BeginDate on purpose: the expected texts name the 14th, so
        // only the time of day may be taken from here.
        t.StartTime = EncodeDateTime(2026, 12, 12, 23, 59, 59);
        EXPECT_EQ(TriggerText(t), c.Text);
        EXPECT_EQ(SystemdCalendar(t), c.Calendar);
        // The first two cron fields are minute and hour, hence 59 before 23.
        EXPECT_EQ(CronFields(t).substr(0, 6), "59 23 ");
        // Half a minute after it fires, it has fired.
        EXPECT_EQ(Fmt(NextRunOf({t}, EncodeDateTime(2026, 12, 14, 23, 58, 30))), c.Next);
        // At 23:59:30 the one-time run of 23:59:00 is past, so none is left, while the daily
        // trigger goes on to the 15th. If the 59 seconds of the start time were kept, the one-time
        // run would still seem to lie ahead.
        EXPECT_EQ(NextRuns(t, EncodeDateTime(2026, 12, 14, 23, 59, 30), 1).size(), c.Type == ttOnce ? 0u : 1u);
    }
    // Seconds are cut off, not rounded: 59 seconds past 02:00 still gives 02:00.
    EXPECT_EQ(Fmt(WholeMinute(EncodeDateTime(2024, 5, 6, 7, 8, 9))), "2024-05-06 07:08:00");
    EXPECT_EQ(Fmt(WholeMinute(EncodeDateTime(1900, 1, 1, 2, 0, 59))), "1900-01-01 02:00:00");
}

// Our next runs are what systemd computes from the same expression; where a guard narrows
// the expression, they are the guard's subset of systemd's runs.
TEST(TaskSchedule, NextRunsEqualSystemdCalendar)
{
    if (RunCommand({"systemd-analyze", "--version"}).ExitCode != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    const TDateTime now = TestNow();
    const int64_t today = DayNumberOf(now);
    for (const TTriggerCase& c : TriggerTable()) {
        SCOPED_TRACE(c.Name);
        std::vector<TDateTime> ours = NextRuns(c.Trigger, now, 5);
        if (!IsCalendarTrigger(c.Trigger.Type)) {
            EXPECT_TRUE(ours.empty());
            continue;
        }
        std::optional<TTriggerGuard> guard = GuardFor(c.Trigger, today, false);
        // A guard discards some of systemd's runs, so more are requested than the five compared.
        // With every other Friday let through, for example, 60 Fridays would leave about 30.
        std::vector<std::string> theirs = SystemdNextRuns(c.Calendar, guard ? 60 : 5);
        std::vector<std::string> expected;
        for (const std::string& s : theirs)
            if (!guard || guard->Passes(DayNumberOf(ParseMoment(s))))
                expected.push_back(s);
        if (expected.size() > 5)
            expected.resize(5);
        std::vector<std::string> got;
        for (TDateTime v : ours)
            got.push_back(Fmt(v));
        EXPECT_EQ(got, expected);
        // Two lists that are equally short would still compare equal, so the count is checked as
        // well: one run for a one-time trigger, five for the others.
        EXPECT_EQ(got.size(), c.Trigger.Type == ttOnce ? 1u : 5u);
    }
}

// Which days need a guard, and what the guard lets through.
TEST(TaskSchedule, Guards)
{
    const int64_t today = DayNumber(2026, 12, 12);
    std::vector<TTriggerCase> table = TriggerTable();
    // Rows are matched to the table by position, so a trigger added to or moved in the table needs
    // the same change here.
    struct TRow {
        const char* Name;
        bool Systemd, Cron;
    } rows[] = {
        {"once", false, true},          {"daily", true, true},          {"every-3-days", true, true},
        {"mon-wed", false, false},      {"every-2-weeks-fri", true, true}, {"days-1-15-jan-mar", false, false},
        {"last-fri-mar-jun", false, true}, {"second-tue", false, true}, {"startup", false, false},
    };
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].Name);
        EXPECT_EQ(GuardFor(table[i].Trigger, today, false).has_value(), rows[i].Systemd);
        // Cron has no year field, so even a one-time trigger needs a guard there. It also treats a
        // restricted day of month and a restricted weekday as alternatives, so its fields alone
        // cannot select the last Friday or the second Tuesday.
        EXPECT_EQ(GuardFor(table[i].Trigger, today, true).has_value(), rows[i].Cron);
    }
    // Every 2 weeks on Friday from Tuesday 2026-12-01: the Friday of that week, then every other.
    TTriggerGuard g = *GuardFor(table[4].Trigger, today, true);
    EXPECT_TRUE(g.Passes(DayNumber(2026, 12, 4)));
    EXPECT_FALSE(g.Passes(DayNumber(2026, 12, 11)));
    EXPECT_TRUE(g.Passes(DayNumber(2026, 12, 18)));
    EXPECT_FALSE(g.Passes(DayNumber(2026, 11, 27))); // before the start
    // The last week of a month: 25 to 31 March, 24 to 30 June, 22 to 28 February 2027.
    TTriggerGuard last = *GuardFor(table[6].Trigger, today, true);
    // 25 March 2027 is a Thursday and still passes: this guard judges the position in the month,
    // not the weekday. The last week begins at the month's length minus 6, so 31 gives 25 and 28
    // gives 22.
    EXPECT_TRUE(last.Passes(DayNumber(2027, 3, 25)));
    EXPECT_FALSE(last.Passes(DayNumber(2027, 3, 24)));
    EXPECT_TRUE(last.Passes(DayNumber(2027, 6, 24)));
    EXPECT_TRUE(last.Passes(DayNumber(2027, 2, 22)));
    EXPECT_FALSE(last.Passes(DayNumber(2027, 2, 21)));
}

TEST(TaskSchedule, NeverWithoutFutureRun)
{
    std::vector<TTriggerCase> table = TriggerTable();
    TDateTime later = EncodeDateTime(2027, 1, 1);
    EXPECT_TRUE(NextRuns(table[0].Trigger, later, 5).empty()); // the one-time run is past
    // 0.0 is the value for no run at all, and FormatDateTime shows it as "Never". The startup
    // trigger has no computable time, so it adds nothing to the past one-time run.
    EXPECT_EQ(NextRunOf({table[0].Trigger, table[8].Trigger}, later), 0.0);
    EXPECT_EQ(FormatDateTime(0), "Never");
    // Day 31 of February never comes.
    TTriggerData feb = table[5].Trigger;
    // Both masks count from bit 0: bit 30 is day 31, and the value 2 is bit 1, February. The
    // search has to end with an empty list instead of looking forever.
    feb.Details.Days = 1u << 30;
    feb.Details.Months = 2;
    EXPECT_TRUE(NextRuns(feb, later, 1).empty());
    // 29 February comes in leap years only.
    feb.Details.Days = 1u << 28;
    // From January 2027 the second hit is in 2032, so the search must reach more than five years
    // ahead.
    std::vector<TDateTime> leap = NextRuns(feb, later, 2);
    ASSERT_EQ(leap.size(), 2u);
    EXPECT_EQ(FormatDateTime(leap[0]), "2028-02-29 02:00:00");
    EXPECT_EQ(FormatDateTime(leap[1]), "2032-02-29 02:00:00");
}

TEST(TaskSchedule, RefusesTriggersThatCannotFire)
{
    TTriggerData weekly;
    weekly.Type = ttWeekly;
    weekly.BeginDate = TestNow();
    EXPECT_THROW(ValidateTrigger(weekly), std::runtime_error); // no weekday
    // One bit in the weekday mask is enough to make the trigger valid, so the next refusal is due
    // to the interval alone.
    weekly.Details.DaysOfTheWeek = 2;
    EXPECT_NO_THROW(ValidateTrigger(weekly));
    weekly.Details.WeeksInterval = 53;
    EXPECT_THROW(ValidateTrigger(weekly), std::runtime_error);
    TTriggerData idle;
    idle.Type = ttOnIdle;
    EXPECT_THROW(ValidateTrigger(idle), std::runtime_error);
}

TEST(TaskSchedule, IsoDurations)
{
    struct {
        const char* Text;
        int64_t Seconds; // -1: not a duration
    } cases[] = {
        {"PT2H", 7200}, {"PT3H", 10800}, {"P180D", 180 * 86400}, {"PT1M", 60}, {"PT10M", 600},
        {"P1DT12H", 129600}, {"PT0S", 0}, {"P1W", 604800}, {"", -1}, {"P", -1}, {"PT", -1},
        {"2 hours", -1}, {"PT2", -1}, {"PTH", -1}, {"P2H", -1}, {"Immediately", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        std::optional<int64_t> v = ParseIsoDuration(c.Text);
        // An invalid text yields no value and is mapped to -1. That keeps it apart from "PT0S", a
        // valid duration of zero. "P2H" fails because hours must follow the T.
        EXPECT_EQ(v ? *v : -1, c.Seconds);
    }
}

TEST(TaskSchedule, SplitParameters)
{
    struct {
        const char* Text;
        std::vector<std::string> Args;
    } cases[] = {
        {"", {}},
        {"  a  b ", {"a", "b"}},
        {"session=/x y.xlf", {"session=/x", "y.xlf"}},
        {"\"session=/x y.xlf\" nightly", {"session=/x y.xlf", "nightly"}},
        {"a\\\"b", {"a\"b"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"c:\\dir\\ x", {"c:\\dir\\", "x"}},
        {"50% $HOME 'q", {"50%", "$HOME", "'q"}},
        {"\"\"", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(SplitParameters(c.Text), c.Args);
    }
}

TEST(TaskSchedule, CivilCalendar)
{
    // Negative day numbers are included because C++ division rounds toward zero, which easily
    // shifts dates before the epoch by one. The round trip shows only that the two functions
    // agree; the weekday checks below tie them to the real calendar.
    for (int64_t day : {-800000LL, -1LL, 0LL, 59LL, 20434LL, 2932896LL}) {
        int y, m, d;
        CivilFromDayNumber(day, y, m, d);
        EXPECT_EQ(DayNumber(y, m, d), day);
    }
    // Weekdays run from 0 for Sunday to 6 for Saturday.
    EXPECT_EQ(WeekdayOfDayNumber(DayNumber(2026, 12, 12)), 6); // a Saturday
    EXPECT_EQ(WeekdayOfDayNumber(DayNumber(1969, 12, 28)), 0);
    TDateTime v = EncodeDateTime(2026, 12, 14, 23, 59, 59);
    EXPECT_EQ(DayNumberOf(v), DayNumber(2026, 12, 14));
    // 23 * 3600 + 59 * 60 + 59 = 86399, the last second of a day; the fraction of the day must not
    // round over into the next one.
    EXPECT_EQ(SecondsOfDay(v), 86399);
    EXPECT_GT(EncodeDateTime(1899, 12, 31), 0.9);
}

} // namespace
