// The calendar side of scheduled tasks, free of any store or backend: trigger kinds and
// details, the English schedule texts, the next-run computation, the guard rule for
// intervals that a calendar expression cannot say, and ISO 8601 durations.
//
// Dates and times are local, naive day counts (TDateTime: days since 1899-12-30, the time
// as the fraction), so that a value greater than 1 is a real moment and 0 means "never".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using TDateTime = double;

// The kinds a trigger can have. Only once, daily, weekly, the two monthly forms, start-up
// and logon have a counterpart on this system; the event kinds are refused when saved.
enum TTriggerType {
    ttOnce,
    ttDaily,
    ttWeekly,
    ttMonthlyDate,
    ttMonthlyDow,
    ttOnIdle,
    ttAtStartup,
    ttAtLogon,
    ttOnConnect,
    ttOnDisconnect,
    ttOnLock,
    ttOnUnlock
};

// Day-of-week bits: Sunday 1, Monday 2, ... Saturday 64. Month bits: January 1 ... December 2048.
// Day-of-month bits: day d is bit d-1. Which week: 1 to 4, 5 is the last week of the month.
struct TTriggerDetails {
    int DaysInterval = 1;     // daily: every N days (1 to 365)
    int WeeksInterval = 1;    // weekly: every N weeks (1 to 52)
    uint32_t DaysOfTheWeek = 0;
    uint32_t Days = 0;
    uint32_t Months = 0;
    int WhichWeek = 1;
    bool operator==(const TTriggerDetails&) const = default;
};

// What one trigger needs beyond its calendar expression: the first day it may fire, the
// last (once only), and the interval counted in days from an anchor day (a multiple of
// 1 for days, 7 for weeks), plus the week of the month where the calendar cannot say it.
// Days are local day numbers (days since 1970-01-01 of the local date).
struct TTriggerGuard {
    int64_t FromDay = 0;
    std::optional<int64_t> LastDay;
    int64_t AnchorDay = 0;
    int UnitDays = 0;   // 0: no interval check
    int Interval = 1;
    int WeekOfMonth = 0; // 0: no check; 1-4; 5 = last
    bool Passes(int64_t day) const;
};

// Local day number of a civil date and back; weekday of a day number (0 = Sunday).
int64_t DayNumber(int year, int month, int day);
void CivilFromDayNumber(int64_t dayNumber, int& year, int& month, int& day);
int WeekdayOfDayNumber(int64_t dayNumber);
int DaysInMonth(int year, int month);

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second);
int64_t DayNumberOf(TDateTime value);        // the local day of a moment
int SecondsOfDay(TDateTime value);           // 0..86399, rounded to the second
TDateTime DateTimeFromDayNumber(int64_t dayNumber, int secondsOfDay);
// The local wall-clock time now (seconds precision).
TDateTime NowLocal();
// "yyyy-mm-dd hh:mm:ss"; "Never" for values not greater than 1.
std::string FormatDateTime(TDateTime value);

// One trigger's calendar data, as the store keeps it.
struct TTriggerData {
    TTriggerType Type = ttOnce;
    TDateTime BeginDate = 0; // the date part is used
    TDateTime StartTime = 0; // the time part is used
    std::string UserName;    // logon: empty = any user
    int ConnectionType = 2;
    TTriggerDetails Details;
    bool operator==(const TTriggerData&) const = default;
};

// The moment with its seconds dropped. A trigger fires on a whole minute: cron has no
// seconds, and the timers are given none, so that every text and next run shown is the
// moment the backend fires.
TDateTime WholeMinute(TDateTime value);

// Raises with a message when the details cannot fire (no weekday, no month, interval out of
// range, a kind this system cannot schedule).
void ValidateTrigger(const TTriggerData& trigger);

// "At 02:00 every day, starting 2026-12-14" and the like (whole minutes).
std::string TriggerText(const TTriggerData& trigger);

// True for the kinds that fire on a calendar (once, daily, weekly, monthly).
bool IsCalendarTrigger(TTriggerType type);
// True when the trigger fires on this local day (time of day aside).
bool TriggerFiresOnDay(const TTriggerData& trigger, int64_t day);
// The next `count` moments strictly after `after`; empty for non-calendar kinds.
std::vector<TDateTime> NextRuns(const TTriggerData& trigger, TDateTime after, int count);
// The earliest next run of all triggers after `after`, or 0 when none.
TDateTime NextRunOf(const std::vector<TTriggerData>& triggers, TDateTime after);

// The systemd calendar expression of a calendar trigger: a superset of the trigger's days,
// exact except for what GuardFor adds. Never contains user text.
std::string SystemdCalendar(const TTriggerData& trigger);
// The cron fields ("m h dom mon dow") of a calendar trigger, a superset like the above.
std::string CronFields(const TTriggerData& trigger);
// The extra check a calendar expression needs: none when the calendar is exact from `today`.
// forCron: cron cannot say the week of the month or the year, so it needs more guards.
std::optional<TTriggerGuard> GuardFor(const TTriggerData& trigger, int64_t today, bool forCron);

// ISO 8601 durations ("PT2H", "P180D", "P1DT12H", "PT0S"): seconds, or nothing when the text
// is not one. Years and months count as 365 and 30 days: only the unit mapping needs seconds,
// the store keeps the text as given.
std::optional<int64_t> ParseIsoDuration(const std::string& text);
