// The progress display of a window run: a progress monitor over a bar and
// three labels, and the run outputer that feeds it and the output memo from
// the run loop's status events.
#pragma once

#include "engine/UConvertOutputer.h"
#include "engine/UProgressMonitor.h"

#include <QPointer>

#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

class TGUIProgressMonitor : public TProgressMonitor {
    SL2_CLASS(TGUIProgressMonitor)
    // Unit := "records"; the notify label turns blue; Reset.
    void BindControls(QProgressBar* bar, QLabel* messageLabel, QLabel* percentLabel, QLabel* notifyLabel);
    // -1: the bar follows the count.
    void SetMax(int64_t total) override;
    void Progress(int64_t count) override;
    void Finish(int64_t count) override;
    void Reset() override;
    void ShowNotify(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void AppendMessage(const std::string& text);
    void SetPosition(int64_t n);

    int64_t Max = 0;
    bool Indeterminate = false;
    // Control changes made (a label is set only when its text changes, the bar
    // only when its whole percentage or position step changes).
    int64_t Updates = 0;

private:
    void SetLabel(QLabel* label, const std::string& text, bool hint);
    void ShowPercent(int64_t n);
    QPointer<QProgressBar> FBar;
    QPointer<QLabel> FMessage;
    QPointer<QLabel> FNotify;
    QPointer<QLabel> FPercent;
};

class TProgressConvertOutputer : public TConvertOutputer {
    SL2_CLASS(TProgressConvertOutputer)
    TProgressConvertOutputer();
    ~TProgressConvertOutputer() override;
    void BindControls(QProgressBar* bar, QLabel* messageLabel, QPlainTextEdit* memo, QLabel* percentLabel,
                      QLabel* notifyLabel);
    void Clear() override;
    void Output(const std::string& text) override;
    void DoError() override;
    void DoErrorLimit() override {}
    void DoStart() override;
    void DoEnd() override;
    void DoProgress() override;
    TGUIProgressMonitor& GetMonitor() { return *Monitor; }

private:
    std::unique_ptr<TGUIProgressMonitor> Monitor;
    QPointer<QPlainTextEdit> Memo;
};
