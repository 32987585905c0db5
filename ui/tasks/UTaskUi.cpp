/*
 * Serves the task forms with the scheduler they open, with conversions between Qt's types and the
 * scheduler's, and with the mapping of check boxes to bit masks. The one piece of shared state is
 * the factory, which MakeTaskScheduler asks at each call, so a change affects schedulers opened
 * later.
 */
#include "ui/tasks/UTaskUi.h"

#include <QCheckBox>
#include <QWidget>

namespace {

// A static inside the function is built on first use, so it is ready even for a call made during
// static initialization.
TTaskSchedulerFactory& Factory() {
    static TTaskSchedulerFactory factory;
    return factory;
}

// A name the form has no check box for is left out, so its bit can be neither read nor shown.
std::vector<std::pair<QCheckBox*, uint32_t>> Boxes(QWidget* form, const std::vector<std::pair<const char*, uint32_t>>& names) {
    std::vector<std::pair<QCheckBox*, uint32_t>> boxes;
    for (const auto& [name, bit] : names)
        if (auto* box = form->findChild<QCheckBox*>(name)) boxes.emplace_back(box, bit);
    return boxes;
}

} // namespace

void SetTaskSchedulerFactory(TTaskSchedulerFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TTaskScheduler> MakeTaskScheduler() {
    if (Factory()) return Factory()();
    return std::make_unique<TTaskScheduler>();
}

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

TDateTime ToDateTime(const QDate& date, const QTime& time) {
    return EncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

QDate DateOf(TDateTime value) {
    int y, m, d, h, mi, s;
    DecodeDateTime(value, y, m, d, h, mi, s);
    return QDate(y, m, d);
}

QTime TimeOf(TDateTime value) {
    int y, m, d, h, mi, s;
    DecodeDateTime(value, y, m, d, h, mi, s);
    return QTime(h, mi, s);
}

QString DateTimeText(TDateTime value) { return Q(FormatDateTime(value)); }

QString NextRunTimeText(TDateTime value) {
    // Written as a negation so that a NaN reads "Never" too.
    if (!(value > 1)) return "Never";
    int y, m, d, h, mi, s;
    DecodeDateTime(value, y, m, d, h, mi, s);
    // The seconds are cut off, not rounded: 06:30:59 shows as 06:30.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d", y, m, d, h, mi);
}

std::vector<std::pair<QCheckBox*, uint32_t>> DayBoxes(QWidget* form) {
    // Listed from Monday, but the bits count from Sunday.
    return Boxes(form, {{"ckbMonday", 2}, {"ckbTuesday", 4}, {"ckbWednesday", 8}, {"ckbThursday", 16},
                        {"ckbFriday", 32}, {"ckbSaturday", 64}, {"ckbSunday", 1}});
}

std::vector<std::pair<QCheckBox*, uint32_t>> MonthBoxes(QWidget* form) {
    return Boxes(form, {{"ckbJan", 1}, {"ckbFeb", 2}, {"ckbMar", 4}, {"ckbApr", 8}, {"ckbMay", 16}, {"ckbJun", 32},
                        {"ckbJul", 64}, {"ckbAug", 128}, {"ckbSep", 256}, {"ckbOct", 512}, {"ckbNov", 1024},
                        {"ckbDec", 2048}});
}

// Monday and Friday ticked give 2 | 32 = 34; no tick gives 0, which the wizard takes as
// incomplete.
uint32_t TickedBits(const std::vector<std::pair<QCheckBox*, uint32_t>>& boxes) {
    uint32_t bits = 0;
    for (const auto& [box, bit] : boxes)
        if (box->isChecked()) bits |= bit;
    return bits;
}

// Boxes whose bit is missing are unticked, so the earlier state is fully replaced.
void TickBits(const std::vector<std::pair<QCheckBox*, uint32_t>>& boxes, uint32_t bits) {
    for (const auto& [box, bit] : boxes) box->setChecked((bits & bit) != 0);
}
