// Helpers of the scheduled-task tests: stand-in programs on PATH, a fixed system
// (login, host, clock, administrator answer) and the trigger table the tests share.
#pragma once

#include "platform/UTaskScheduler.h"

#include "../core/CoreTestEnv.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Puts a folder of stand-in programs in front of PATH for the object's life.
class TStandIns {
public:
    explicit TStandIns(const std::string& folder) : Folder(folder)
    {
        std::filesystem::create_directories(folder);
        // getenv gives null for an unset variable, and setenv may invalidate its pointer, hence
        // the copy.
        const char* p = std::getenv("PATH");
        Old = p ? p : "";
        ::setenv("PATH", (folder + ":" + Old).c_str(), 1);
    }
    ~TStandIns() { ::setenv("PATH", Old.c_str(), 1); }
    // Writes an executable sh script.
    void Add(const std::string& name, const std::string& body) const
    {
        std::string path = Folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is made executable.
        std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), 0755);
    }
    std::string Folder;

private:
    std::string Old;
};

// The lambdas capture by value, so the returned system may outlive the arguments.
inline TTaskSystem FixedSystem(bool admin, TDateTime now)
{
    TTaskSystem s;
    s.IsAdministrator = [admin] { return admin; };
    s.LoginName = [] { return std::string("ann"); };
    s.HostName = [] { return std::string("testhost"); };
    s.Now = [now] { return now; };
    return s;
}

// One trigger with its expected wording, systemd calendar expression and cron line.
struct TTriggerCase {
    const char* Name;
    TTriggerData Trigger;
    const char* Text;
    const char* Calendar; // "" for non-calendar kinds
    const char* Cron;
};

// The table of must-have triggers: today is 2026-12-12 10:00 in these tests.
inline std::vector<TTriggerCase> TriggerTable()
{
    auto make = [](TTriggerType type, TDateTime begin, int h, int m, TTriggerDetails d = {}) {
        TTriggerData t;
        t.Type = type;
        t.BeginDate = begin;
        // The time of day sits on 1899-12-30, day zero of the TDateTime scale; BeginDate carries
        // the date.
        t.StartTime = EncodeDateTime(1899, 12, 30, h, m, 0);
        t.Details = d;
        return t;
    };
    TDateTime dec1 = EncodeDateTime(2026, 12, 1), dec14 = EncodeDateTime(2026, 12, 14);
    TTriggerDetails every3;
    // Intervals appear only in Text: this case's cron line is the plain daily "30 6 * * *".
    every3.DaysInterval = 3;
    TTriggerDetails monWed;
    // Bit n is cron weekday n, Sunday being 0: 2 is Monday (1), 8 is Wednesday (3).
    monWed.DaysOfTheWeek = 2 | 8;
    TTriggerDetails fri2;
    fri2.DaysOfTheWeek = 32;
    fri2.WeeksInterval = 2;
    TTriggerDetails d1and15;
    // Bit 0 is day 1, so bit 14 is day 15; likewise months 1 and 4 are January and March.
    d1and15.Days = 1 | (1u << 14);
    d1and15.Months = 1 | 4;
    TTriggerDetails lastFri;
    lastFri.DaysOfTheWeek = 32;
    // 5 selects the last such weekday of the month, not a fifth one; the calendar counts back from
    // the month's end with "~07/1".
    lastFri.WhichWeek = 5;
    lastFri.Months = 4 | 32;
    TTriggerDetails secondTue;
    secondTue.DaysOfTheWeek = 4;
    // Week 2 covers days 8 to 14, hence "08..14".
    secondTue.WhichWeek = 2;
    secondTue.Months = 0xFFF;
    return {
        {"once", make(ttOnce, dec14, 2, 0), "At 02:00 on 2026-12-14", "2026-12-14 02:00:00", "0 2 14 12 *"},
        {"daily", make(ttDaily, dec14, 2, 0), "At 02:00 every day, starting 2026-12-14", "*-*-* 02:00:00", "0 2 * * *"},
        {"every-3-days", make(ttDaily, dec1, 6, 30, every3), "At 06:30 every 3 days, starting 2026-12-01",
         "*-*-* 06:30:00", "30 6 * * *"},
        {"mon-wed", make(ttWeekly, dec1, 8, 0, monWed), "At 08:00 every Mon, Wed of every week, starting 2026-12-01",
         "Mon,Wed *-*-* 08:00:00", "0 8 * * 1,3"},
        {"every-2-weeks-fri", make(ttWeekly, dec1, 18, 15, fri2),
         "At 18:15 every Fri of every 2 weeks, starting 2026-12-01", "Fri *-*-* 18:15:00", "15 18 * * 5"},
        {"days-1-15-jan-mar", make(ttMonthlyDate, dec1, 2, 0, d1and15),
         "At 02:00 on days 1, 15 of Jan, Mar, starting 2026-12-01", "*-01,03-01,15 02:00:00", "0 2 1,15 1,3 *"},
        {"last-fri-mar-jun", make(ttMonthlyDow, dec1, 2, 0, lastFri),
         "At 02:00 on the last Fri of Mar, Jun, starting 2026-12-01", "Fri *-03,06~07/1 02:00:00", "0 2 * 3,6 5"},
        {"second-tue", make(ttMonthlyDow, dec1, 9, 0, secondTue),
         "At 09:00 on the second Tue of every month, starting 2026-12-01", "Tue *-*-08..14 09:00:00", "0 9 * * 2"},
        {"startup", make(ttAtStartup, dec1, 0, 0), "At system start-up", "", ""},
    };
}

// Falls between the table's two begin dates, so one is past and one ahead.
inline TDateTime TestNow() { return EncodeDateTime(2026, 12, 12, 10, 0, 0); }
