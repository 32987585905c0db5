/*
 * Schedules are worked out here on plain integers: a TDateTime is split into a day number and
 * seconds of the day, and the triggers are matched, described and exported from those two.
 * NextRuns walks day by day and asks TriggerFiresOnDay, while SystemdCalendar and CronFields write
 * the same rule as text for the system. What that text cannot say, such as "every third day" or a
 * start date still ahead, goes into the guard from GuardFor, whose Passes must give the same
 * answer as TriggerFiresOnDay. A change to one trigger type therefore has to be made in these
 * functions together. The text builders do not report an empty day or month mask, so
 * ValidateTrigger has to come first.
 */
#include "platform/UTaskSchedule.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace {

// Day number of 1899-12-30, the zero of TDateTime.
const int64_t kDateTimeZero = -25569;

// Sunday is index 0, as in WeekdayOfDayNumber and the DaysOfTheWeek bits. SystemdCalendar writes
// these names into calendar expressions too, so they must stay English and unabridged.
const char* const kWeekdayShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWhichWeek[5] = {"first", "second", "third", "fourth", "last"};

std::string DateText(TDateTime value)
{
    int y, m, d;
    CivilFromDayNumber(DayNumberOf(value), y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string TimeText(TDateTime value, bool alwaysSeconds)
{
    int s = SecondsOfDay(value);
    char buf[16];
    if (alwaysSeconds || s % 60 != 0)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d", s / 3600, s / 60 % 60);
    return buf;
}

// The set bits of mask (bit 0 first) among the first n, as "a, b, c" of names or numbers.
std::string ListBits(uint32_t mask, int n, const char* const* names, const char* sep)
{
    // Without names the bit position plus one is printed: mask 0x4001 has bits 0 and 14 set and
    // gives "1, 15". An empty mask gives an empty text.
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (!(mask & (1u << i)))
            continue;
        if (!out.empty())
            out += sep;
        out += names ? std::string(names[i]) : std::to_string(i + 1);
    }
    return out;
}

bool AllMonths(uint32_t months) { return (months & 0xFFF) == 0xFFF; }

// Weeks of the month are blocks of seven dates, not calendar weeks: the second is the 8th to the
// 14th, whatever weekday the month starts on. Five or more means the last seven days, so in a
// 30-day month the 24th matches (24 + 7 > 30) and the 23rd does not. Each weekday occurs exactly
// once in such a block.
bool WeekOfMonthMatches(int64_t day, int whichWeek)
{
    int y, m, d;
    CivilFromDayNumber(day, y, m, d);
    if (whichWeek >= 5)
        return d + 7 > DaysInMonth(y, m);
    return (d - 1) / 7 + 1 == whichWeek;
}

// The Sunday on or before the start day. Counting weeks from here keeps the chosen weekdays of one
// Sunday-to-Saturday week in the same interval step.
int64_t WeekAnchor(int64_t beginDay) { return beginDay - WeekdayOfDayNumber(beginDay); }

} // namespace

// ---- civil calendar (proleptic Gregorian; days since 1970-01-01) ----

int64_t DayNumber(int year, int month, int day)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at its very end, where it shifts no later month.
    int64_t y = year - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are moved down first to get the floor.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = (month + 9) % 12;
    // March is month 0 here. The formula gives the days before a month without a table: April has
    // mp = 1, (153 + 2) / 5 = 31.
    int64_t doy = (153 * mp + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01, which
    // makes 1970-01-01 day 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DayNumber, through the same March-based year and 400-year eras; the constants of
// both must stay in step.
void CivilFromDayNumber(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes out the leap days passed so far before dividing by 365. Without these terms the last
    // days of a long cycle would be counted into the next year.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

// Day 0 was a Thursday, hence the 4. Days before -4 need their own branch because % keeps the
// sign: -4 gives 0 (Sunday) and -5 gives 6 (Saturday).
int WeekdayOfDayNumber(int64_t z) { return static_cast<int>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6); }

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2)
        return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    return days[(month - 1) % 12];
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second)
{
    return DateTimeFromDayNumber(DayNumber(year, month, day), hour * 3600 + minute * 60 + second);
}

TDateTime DateTimeFromDayNumber(int64_t dayNumber, int secondsOfDay)
{
    // 1970-01-01 12:00 becomes 25569.5: the whole part counts days from 1899-12-30, the fraction
    // is the time of day.
    return static_cast<double>(dayNumber - kDateTimeZero) + secondsOfDay / 86400.0;
}

int64_t DayNumberOf(TDateTime value)
{
    // Round to the second first, so that 23:59:59.9999 does not fall into the next day by accident.
    double secs = std::floor(value * 86400.0 + 0.5);
    return static_cast<int64_t>(std::floor(secs / 86400.0)) + kDateTimeZero;
}

// Rounds to the second just as DayNumberOf does. If the two differed, a value right before
// midnight could get the new day with the old time. For negative values the remainder is lifted
// into 0..86399, so -0.25 is 18:00 on the day before day zero.
int SecondsOfDay(TDateTime value)
{
    int64_t secs = static_cast<int64_t>(std::floor(value * 86400.0 + 0.5));
    int64_t r = secs % 86400;
    return static_cast<int>(r < 0 ? r + 86400 : r);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    CivilFromDayNumber(DayNumberOf(value), year, month, day);
    int s = SecondsOfDay(value);
    hour = s / 3600;
    minute = s / 60 % 60;
    second = s % 60;
}

// Local wall-clock time in whole seconds. The result carries no time zone, so it compares directly
// with trigger times, which are local as well.
TDateTime NowLocal()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string FormatDateTime(TDateTime value)
{
    // Zero stands for "no time". Written as a negated comparison so that NaN also ends up here.
    if (!(value > 1))
        return "Never";
    return DateText(value) + " " + TimeText(value, true);
}

// ---- triggers ----

bool TTriggerGuard::Passes(int64_t day) const
{
    if (day < FromDay)
        return false;
    if (LastDay && day > *LastDay)
        return false;
    // An interval of 1 needs no check. With UnitDays 7 and Interval 2, a day 10 days after the
    // anchor has k = 1 and is refused, one 14 days after has k = 2 and passes.
    if (UnitDays > 0 && Interval > 1) {
        int64_t k = (day - AnchorDay) / UnitDays;
        // Days before the anchor are refused explicitly, because truncating division would give k
        // = 0 for those just before it and let them through.
        if (day < AnchorDay || k % Interval != 0)
            return false;
    }
    if (WeekOfMonth > 0 && !WeekOfMonthMatches(day, WeekOfMonth))
        return false;
    return true;
}

bool IsCalendarTrigger(TTriggerType type)
{
    return type == ttOnce || type == ttDaily || type == ttWeekly || type == ttMonthlyDate || type == ttMonthlyDow;
}

// Raises a message for the user on the first rule broken. The masks are cut to their valid bits,
// so stray high bits do not count as a chosen day or month.
void ValidateTrigger(const TTriggerData& t)
{
    const TTriggerDetails& d = t.Details;
    switch (t.Type) {
    case ttOnce:
    case ttAtStartup:
    case ttAtLogon:
        break;
    case ttDaily:
        if (d.DaysInterval < 1 || d.DaysInterval > 365)
            throw std::runtime_error("The days interval of a daily trigger must be between 1 and 365");
        break;
    case ttWeekly:
        if (d.WeeksInterval < 1 || d.WeeksInterval > 52)
            throw std::runtime_error("The weeks interval of a weekly trigger must be between 1 and 52");
        if ((d.DaysOfTheWeek & 0x7F) == 0)
            throw std::runtime_error("A weekly trigger needs at least one day of the week");
        break;
    case ttMonthlyDate:
        if ((d.Months & 0xFFF) == 0)
            throw std::runtime_error("A monthly trigger needs at least one month");
        if ((d.Days & 0x7FFFFFFF) == 0)
            throw std::runtime_error("A monthly trigger needs at least one day of the month");
        break;
    case ttMonthlyDow:
        if ((d.Months & 0xFFF) == 0)
            throw std::runtime_error("A monthly trigger needs at least one month");
        if ((d.DaysOfTheWeek & 0x7F) == 0)
            throw std::runtime_error("A monthly trigger needs at least one day of the week");
        if (d.WhichWeek < 1 || d.WhichWeek > 5)
            throw std::runtime_error("The week of the month must be between 1 (first) and 5 (last)");
        break;
    default:
        throw std::runtime_error("This kind of trigger (idle, connection, disconnection, lock, unlock) cannot be scheduled on this system");
    }
    // Start-up and logon triggers may leave the date unset; the calendar types count their
    // intervals from it.
    if (IsCalendarTrigger(t.Type) && !(t.BeginDate > 1))
        throw std::runtime_error("A calendar trigger needs a start date");
}

// Cron has no seconds field, so start times are cut, not rounded, to the minute: 08:30:45 becomes
// 08:30:00. NextRuns and SystemdCalendar both use this, which keeps the predicted and the real
// start equal.
TDateTime WholeMinute(TDateTime value)
{
    return DateTimeFromDayNumber(DayNumberOf(value), SecondsOfDay(value) / 60 * 60);
}

std::string TriggerText(const TTriggerData& t)
{
    const TTriggerDetails& d = t.Details;
    std::string at = "At " + TimeText(WholeMinute(t.StartTime), false);
    std::string starting = ", starting " + DateText(t.BeginDate);
    std::string months = AllMonths(d.Months) ? "every month" : ListBits(d.Months, 12, kMonthShort, ", ");
    switch (t.Type) {
    case ttOnce:
        return at + " on " + DateText(t.BeginDate);
    case ttDaily:
        return at + (d.DaysInterval <= 1 ? " every day" : " every " + std::to_string(d.DaysInterval) + " days") + starting;
    case ttWeekly:
        return at + " every " + ListBits(d.DaysOfTheWeek, 7, kWeekdayShort, ", ") + " of " +
               (d.WeeksInterval <= 1 ? std::string("every week") : "every " + std::to_string(d.WeeksInterval) + " weeks") +
               starting;
    case ttMonthlyDate: {
        std::string days = ListBits(d.Days, 31, nullptr, ", ");
        // A comma in the list means more than one day, which picks "days" over "day".
        bool several = days.find(',') != std::string::npos;
        return at + (several ? " on days " : " on day ") + days + " of " + months + starting;
    }
    case ttMonthlyDow: {
        // Clamped because the description may be asked for data that ValidateTrigger has not
        // accepted, and the value indexes a table of five.
        int w = d.WhichWeek < 1 ? 1 : (d.WhichWeek > 5 ? 5 : d.WhichWeek);
        return at + " on the " + kWhichWeek[w - 1] + " " + ListBits(d.DaysOfTheWeek, 7, kWeekdayShort, ", ") + " of " +
               months + starting;
    }
    case ttAtStartup:
        return "At system start-up";
    case ttAtLogon:
        return t.UserName.empty() ? "At logon of any user" : "At logon of " + t.UserName;
    case ttOnIdle:
        return "When the computer is idle";
    case ttOnConnect:
        return "On connection to a user session";
    case ttOnDisconnect:
        return "On disconnect from a user session";
    case ttOnLock:
        return "On workstation lock";
    case ttOnUnlock:
        return "On workstation unlock";
    }
    return "Unknown trigger";
}

bool TriggerFiresOnDay(const TTriggerData& t, int64_t day)
{
    const TTriggerDetails& d = t.Details;
    int64_t begin = DayNumberOf(t.BeginDate);
    // Besides honouring the start date, this keeps the differences below from going negative.
    if (day < begin)
        return false;
    int y, m, dom;
    CivilFromDayNumber(day, y, m, dom);
    int wd = WeekdayOfDayNumber(day);
    switch (t.Type) {
    case ttOnce:
        return day == begin;
    case ttDaily:
        return (day - begin) % (d.DaysInterval < 1 ? 1 : d.DaysInterval) == 0;
    case ttWeekly:
        if (!(d.DaysOfTheWeek & (1u << wd)))
            return false;
        // Counted from the Sunday of the start week. With a start on Wednesday, Mondays chosen and
        // an interval of 2, the next Monday is 8 days after that Sunday, 8 / 7 = 1, no run; the
        // Monday after it is 15 days on, 15 / 7 = 2, and fires.
        return ((day - WeekAnchor(begin)) / 7) % (d.WeeksInterval < 1 ? 1 : d.WeeksInterval) == 0;
    case ttMonthlyDate:
        // A month without the chosen date is skipped, not moved: day 31 never fires in April.
        return (d.Months & (1u << (m - 1))) && (d.Days & (1u << (dom - 1)));
    case ttMonthlyDow:
        return (d.Months & (1u << (m - 1))) && (d.DaysOfTheWeek & (1u << wd)) && WeekOfMonthMatches(day, d.WhichWeek);
    default:
        return false;
    }
}

// Gives up to count start times strictly later than after, in rising order. The list is shorter,
// or empty, when the search span holds fewer, and empty for triggers without a calendar.
std::vector<TDateTime> NextRuns(const TTriggerData& t, TDateTime after, int count)
{
    std::vector<TDateTime> out;
    if (!IsCalendarTrigger(t.Type) || count <= 0)
        return out;
    int secs = SecondsOfDay(WholeMinute(t.StartTime));
    int64_t afterDay = DayNumberOf(after);
    int afterSecs = SecondsOfDay(after);
    int64_t begin = DayNumberOf(t.BeginDate);
    int64_t day = afterDay < begin ? begin : afterDay;
    // Eleven years cover every day a monthly trigger can name (29 February included).
    for (int64_t last = day + 11 * 366; day <= last && static_cast<int>(out.size()) < count; ++day) {
        // Only the first day can hold a start that is already past; an equal time counts as past,
        // so a run does not name itself as the next one.
        if (day == afterDay && secs <= afterSecs)
            continue;
        if (TriggerFiresOnDay(t, day))
            out.push_back(DateTimeFromDayNumber(day, secs));
        if (t.Type == ttOnce && day >= begin)
            break;
    }
    return out;
}

TDateTime NextRunOf(const std::vector<TTriggerData>& triggers, TDateTime after)
{
    // Zero means that no trigger has a run ahead, and serves as "none found yet" in the loop.
    TDateTime best = 0;
    for (const TTriggerData& t : triggers) {
        std::vector<TDateTime> next = NextRuns(t, after, 1);
        if (!next.empty() && (best == 0 || next[0] < best))
            best = next[0];
    }
    return best;
}

std::string SystemdCalendar(const TTriggerData& t)
{
    const TTriggerDetails& d = t.Details;
    std::string time = TimeText(WholeMinute(t.StartTime), true);
    std::string months = AllMonths(d.Months) ? "*" : ListBits(d.Months, 12, nullptr, ",");
    auto twoDigits = [](std::string list) {
        // "1,15" -> "01,15": the normalized form systemd prints, easier to compare.
        std::string out, cur;
        // The closing comma makes the loop flush the last number too.
        list += ',';
        for (char c : list) {
            if (c == ',') {
                if (!out.empty())
                    out += ',';
                out += cur.size() == 1 ? "0" + cur : cur;
                cur.clear();
            } else {
                cur += c;
            }
        }
        return out;
    };
    if (months != "*")
        months = twoDigits(months);
    switch (t.Type) {
    case ttOnce:
        return DateText(t.BeginDate) + " " + time;
    case ttDaily:
        // The interval of days is not part of the expression; GuardFor supplies it, as it does for
        // weeks.
        return "*-*-* " + time;
    case ttWeekly:
        return ListBits(d.DaysOfTheWeek, 7, kWeekdayShort, ",") + " *-*-* " + time;
    case ttMonthlyDate:
        return "*-" + months + "-" + twoDigits(ListBits(d.Days, 31, nullptr, ",")) + " " + time;
    case ttMonthlyDow: {
        // The first four are ranges of dates; "~" counts from the end of the month, so "~07/1" is
        // its last seven days. Since systemd requires weekday and date to match together, "Mon
        // *-05~07/1 09:00:00" is the last Monday of May and needs no guard for the week.
        static const char* const ranges[5] = {"-01..07", "-08..14", "-15..21", "-22..28", "~07/1"};
        int w = d.WhichWeek < 1 ? 1 : (d.WhichWeek > 5 ? 5 : d.WhichWeek);
        return ListBits(d.DaysOfTheWeek, 7, kWeekdayShort, ",") + " *-" + months + ranges[w - 1] + " " + time;
    }
    default:
        throw std::runtime_error("Only calendar triggers have a calendar expression");
    }
}

std::string CronFields(const TTriggerData& t)
{
    const TTriggerDetails& d = t.Details;
    int secs = SecondsOfDay(t.StartTime);
    // Cron wants the minute before the hour: 08:30 gives "30 8 ". The integer divisions drop the
    // seconds, in line with WholeMinute.
    std::string mh = std::to_string(secs / 60 % 60) + " " + std::to_string(secs / 3600) + " ";
    std::string months = AllMonths(d.Months) ? "*" : ListBits(d.Months, 12, nullptr, ",");
    std::string weekdays;
    for (int i = 0; i < 7; ++i)
        if (d.DaysOfTheWeek & (1u << i))
        {
            if (!weekdays.empty())
                weekdays += ',';
            weekdays += static_cast<char>('0' + i);
        }
    int y, m, dom;
    CivilFromDayNumber(DayNumberOf(t.BeginDate), y, m, dom);
    switch (t.Type) {
    case ttOnce:
        // Cron has no year field, so this line would match again every year; LastDay in the guard
        // limits it to the one date.
        return mh + std::to_string(dom) + " " + std::to_string(m) + " *";
    case ttDaily:
        return mh + "* * *";
    case ttWeekly:
        return mh + "* * " + weekdays;
    case ttMonthlyDate:
        return mh + ListBits(d.Days, 31, nullptr, ",") + " " + months + " *";
    case ttMonthlyDow:
        // Day and weekday fields are OR-ed by cron, so the week of the month is a guard.
        return mh + "* " + months + " " + weekdays;
    default:
        throw std::runtime_error("Only calendar triggers have cron fields");
    }
}

// Returns nothing when the calendar text alone is exact, so that the task starts without a check.
// today matters only for a start date still ahead: once it has passed, a plain daily trigger needs
// no guard.
std::optional<TTriggerGuard> GuardFor(const TTriggerData& t, int64_t today, bool forCron)
{
    if (!IsCalendarTrigger(t.Type))
        return std::nullopt;
    const TTriggerDetails& d = t.Details;
    int64_t begin = DayNumberOf(t.BeginDate);
    TTriggerGuard g;
    g.FromDay = begin;
    g.AnchorDay = begin;
    bool needed = begin > today;
    switch (t.Type) {
    case ttOnce:
        if (!forCron)
            return std::nullopt; // the calendar names the full date
        g.LastDay = begin;
        needed = true;
        break;
    case ttDaily:
        if (d.DaysInterval > 1) {
            g.UnitDays = 1;
            g.Interval = d.DaysInterval;
            needed = true;
        }
        break;
    case ttWeekly:
        if (d.WeeksInterval > 1) {
            g.UnitDays = 7;
            g.Interval = d.WeeksInterval;
            // Must be the same anchor as in TriggerFiresOnDay, or the weeks announced and the
            // weeks run would differ.
            g.AnchorDay = WeekAnchor(begin);
            needed = true;
        }
        break;
    case ttMonthlyDow:
        if (forCron) {
            g.WeekOfMonth = d.WhichWeek;
            needed = true;
        }
        break;
    default:
        break;
    }
    if (!needed)
        return std::nullopt;
    return g;
}

// Returns seconds, or nothing for text it cannot read: "PT1H30M" gives 5400 and "P1DT2H" gives
// 93600. Years and months have no fixed length, so they count as 365 and 30 days. Fractions and
// signs are refused.
std::optional<int64_t> ParseIsoDuration(const std::string& text)
{
    if (text.size() < 3 || text[0] != 'P')
        return std::nullopt;
    int64_t total = 0;
    bool inTime = false, any = false;
    size_t i = 1;
    while (i < text.size()) {
        if (text[i] == 'T') {
            if (inTime)
                return std::nullopt;
            inTime = true;
            ++i;
            continue;
        }
        int64_t n = 0;
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            n = n * 10 + (text[i] - '0');
            // Stops long digit runs before they overflow; even the largest number times a year
            // still fits in 64 bits.
            if (n > 100000000)
                return std::nullopt;
            ++i;
        }
        // A unit without a number, or a number without a unit at the end, is refused.
        if (i == start || i >= text.size())
            return std::nullopt;
        char unit = text[i++];
        int64_t mult = 0;
        // The T decides what M means: months before it, minutes after it.
        if (!inTime) {
            switch (unit) {
            case 'Y': mult = 365 * 86400; break;
            case 'M': mult = 30 * 86400; break;
            case 'W': mult = 7 * 86400; break;
            case 'D': mult = 86400; break;
            default: return std::nullopt;
            }
        } else {
            switch (unit) {
            case 'H': mult = 3600; break;
            case 'M': mult = 60; break;
            case 'S': mult = 1; break;
            default: return std::nullopt;
            }
        }
        total += n * mult;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return total;
}
