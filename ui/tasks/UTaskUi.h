// What the task forms share: the scheduler they open (replaceable by the tests),
// moments between Qt and the scheduler's day counts, and the day and month check
// boxes with their bits.
#pragma once

#include "platform/UTaskScheduler.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QWidget;

// The scheduler a task list opens: the real one (default backend, per-user store)
// unless a factory is set; an empty factory restores the real one.
using TTaskSchedulerFactory = std::function<std::unique_ptr<TTaskScheduler>()>;
void SetTaskSchedulerFactory(TTaskSchedulerFactory factory);
std::unique_ptr<TTaskScheduler> MakeTaskScheduler();

QString Q(const std::string& text);
std::string S(const QString& text);
TDateTime ToDateTime(const QDate& date, const QTime& time);
QDate DateOf(TDateTime value);
QTime TimeOf(TDateTime value);
// "yyyy-mm-dd hh:mm:ss"; "Never" for values not greater than 1.
QString DateTimeText(TDateTime value);
// A coming run: "yyyy-mm-dd hh:mm", to the minute as every schedule is;
// "Never" for values not greater than 1.
QString NextRunTimeText(TDateTime value);

// The weekday boxes (Sunday 1 ... Saturday 64) and month boxes (January 1 ...
// December 2048) of a form, found by their names.
std::vector<std::pair<QCheckBox*, uint32_t>> DayBoxes(QWidget* form);
std::vector<std::pair<QCheckBox*, uint32_t>> MonthBoxes(QWidget* form);
uint32_t TickedBits(const std::vector<std::pair<QCheckBox*, uint32_t>>& boxes);
void TickBits(const std::vector<std::pair<QCheckBox*, uint32_t>>& boxes, uint32_t bits);
