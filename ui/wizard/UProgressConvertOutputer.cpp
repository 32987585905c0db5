/*
 * Turns the status events of a conversion run into a progress bar, label texts and memo lines. The
 * run's start sets the clock, the total and the step, each progress event passes on the count of
 * handled rows, and the end draws the final state and writes a closing line to both message label
 * and memo. The outputer owns the monitor but not the controls, and a control that is absent is
 * skipped.
 */
#include "ui/wizard/UProgressConvertOutputer.h"

#include "core/UTimeText.h"
#include "engine/UConvertStatus.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// A steady clock does not jump when the system time is changed. Its values mean nothing alone,
// only as differences such as the elapsed time since StartTick.
double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// 50 of 200 gives "25 %". A max of 0 would divide by zero, so callers test Max > 0 first.
std::string PercentText(int64_t n, int64_t max) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f %%", static_cast<double>(n) * 100.0 / static_cast<double>(max));
    return buf;
}

// The rows the run has handled: imported, refused into the bad-rows file or
// skipped as empty. The bar follows these, so that a run that refused rows
// still reaches its end when it has read them all.
int64_t RowsHandled(const TConvertStatus& s) {
    return s.Converted + s.ErrorRows + s.SkippedEmptyRows + s.SkippedUnreadRows;
}

} // namespace

void TGUIProgressMonitor::BindControls(QProgressBar* bar, QLabel* messageLabel, QLabel* percentLabel,
                                       QLabel* notifyLabel) {
    FBar = bar;
    FMessage = messageLabel;
    FPercent = percentLabel;
    FNotify = notifyLabel;
    if (FNotify) FNotify->setStyleSheet("color: rgb(0, 0, 255);");
    Unit = "records";
    Reset();
}

void TGUIProgressMonitor::SetLabel(QLabel* label, const std::string& text, bool hint) {
    if (!label) return;
    const QString q = QString::fromStdString(text);
    if (label->text() == q) return; // the run loop calls often; repaint only what changed
    label->setText(q);
    if (hint) label->setToolTip(q);
    label->repaint();
    ++Updates;
}

// With a total of -1 the bar's maximum becomes 0 until SetPosition raises it. Larger totals are
// cut to INT32_MAX because the bar counts in int, while Max keeps the full value for the
// percentage and the time estimate.
void TGUIProgressMonitor::SetMax(int64_t total) {
    Indeterminate = total == -1;
    if (FBar) FBar->setMaximum(Indeterminate ? 0 : static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
    Max = total;
}

void TGUIProgressMonitor::SetPosition(int64_t n) {
    if (!FBar) return;
    // With no known total the maximum stays one ahead of the count, 41 for n = 40, so the bar
    // never looks finished during the run. It must be raised before the clamp below, which would
    // otherwise hold the value at the old maximum.
    if (Indeterminate) FBar->setMaximum(static_cast<int>(std::min<int64_t>(n + 1, INT32_MAX)));
    const int v = n < 0 ? 0 : (n > FBar->maximum() ? FBar->maximum() : static_cast<int>(n));
    if (FBar->value() == v) return;
    FBar->setValue(v);
    FBar->repaint();
    ++Updates;
}

void TGUIProgressMonitor::ShowPercent(int64_t n) { SetLabel(FPercent, PercentText(n, Max), false); }

void TGUIProgressMonitor::Progress(int64_t n) {
    if (Step == 0) Step = 1;
    // Only multiples of Step are drawn: with a step of 10, the counts 0, 10 and 20 are shown and
    // 11 to 19 cost nothing. A step of 0 was made 1 above, since the remainder by zero is
    // undefined.
    if (n % Step != 0) return;
    SetPosition(n);
    std::string total;
    if (Max <= 0) {
        total = "> " + std::to_string(n);
    } else {
        ShowPercent(n);
        total = std::to_string(Max);
    }
    const double elapsed = NowMs() - StartTick;
    double remaining = 0;
    // Assumes a constant pace: 50 of 200 rows in 2000 ms predicts 8000 ms in all, so 6000 remain.
    // At n = 0 or without a total there is no estimate and 0 is shown.
    if (n != 0 && Max > 0) remaining = elapsed / (static_cast<double>(n) / static_cast<double>(Max)) - elapsed;
    ShowMessage(std::to_string(n) + " " + Unit + " / " + total + " " + Unit + "    Elapsed: " +
                MillisecondsToHms(elapsed) + "    Remaining: " + MillisecondsToHms(remaining < 0 ? 0 : remaining));
}

// Ignores Step, so a run of 57 rows whose last drawn count was 50 still ends on 57.
void TGUIProgressMonitor::Finish(int64_t n) {
    SetPosition(n);
    // SetPosition left the maximum at n + 1; lowering it to n fills the bar.
    if (Indeterminate && FBar) FBar->setMaximum(static_cast<int>(std::min<int64_t>(n, INT32_MAX)));
    if (Max > 0) ShowPercent(n);
}

void TGUIProgressMonitor::Reset() {
    if (FBar) FBar->setValue(0);
    SetLabel(FMessage, "", true);
    SetLabel(FPercent, "", false);
    SetLabel(FNotify, "", true);
}

void TGUIProgressMonitor::ShowNotify(const std::string& text) { SetLabel(FNotify, text, true); }

void TGUIProgressMonitor::ShowMessage(const std::string& text) { SetLabel(FMessage, text, true); }

void TGUIProgressMonitor::AppendMessage(const std::string& text) {
    ShowMessage((FMessage ? FMessage->text().toStdString() : std::string()) + "    " + text);
}

// ---------------------------------------------------------------------------

TProgressConvertOutputer::TProgressConvertOutputer() : Monitor(std::make_unique<TGUIProgressMonitor>()) {}
TProgressConvertOutputer::~TProgressConvertOutputer() = default;

void TProgressConvertOutputer::BindControls(QProgressBar* bar, QLabel* messageLabel, QPlainTextEdit* memo,
                                            QLabel* percentLabel, QLabel* notifyLabel) {
    Monitor->BindControls(bar, messageLabel, percentLabel, notifyLabel);
    Memo = memo;
}

void TProgressConvertOutputer::Clear() {
    if (Memo) Memo->clear();
    Monitor->Reset();
}

void TProgressConvertOutputer::Output(const std::string& text) {
    // appendPlainText adds one block at the end: linear in the run's output.
    if (Memo) Memo->appendPlainText(QString::fromStdString(text));
    TConvertOutputer::Output(text);
}

void TProgressConvertOutputer::DoError() { Output(Status->ErrorText); }

void TProgressConvertOutputer::DoStart() {
    // Clock, maximum and step come first because Progress reads them all. Progress(0) passes any
    // step and draws the opening state.
    Monitor->StartTick = NowMs();
    Monitor->SetMax(Status->Total);
    Monitor->SetStep(TProgressMonitor::StepForTotal(Status->Total));
    Monitor->Progress(0);
}

void TProgressConvertOutputer::DoProgress() { Monitor->Progress(RowsHandled(*Status)); }

void TProgressConvertOutputer::DoEnd() {
    Monitor->SetMax(Status->Total);
    Monitor->Finish(RowsHandled(*Status));
    std::string line = std::to_string(Status->Converted) + " records" + ",    Elapsed: " +
                       MillisecondsToHms(Status->ElapsedMs());
    if (!Status->SourceDesc.empty() && !Status->DestDesc.empty())
        line += ".    " + Status->SourceDesc + ",    " + Status->DestDesc;
    line += ".    ";
    if (Status->ErrorRows > 0) line += std::to_string(Status->ErrorRows) + " rows can not convert.";
    // The summary's own ".  " leads it; after the row count it follows on.
    const std::string warnings = WarningsSummary(*Status);
    // After the refused-rows sentence only the summary's leading dot is dropped and its two spaces
    // separate the texts. Otherwise the line already ends in a dot and spaces, so all three
    // characters go.
    if (!warnings.empty()) line += warnings.substr(Status->ErrorRows > 0 ? 1 : 3);
    Monitor->ShowMessage(line);
    Output(line);
    std::string notice = Status->ErrorText.empty() ? std::string() : "Error, please see log.    ";
    notice += Status->LimitText;
    if (!notice.empty()) Monitor->ShowNotify(notice);
}
