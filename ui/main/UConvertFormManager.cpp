/*
 * Opens two modal windows over FFrame: a task list supplied from outside as a function, and a
 * snapshot of the debug log.
 */
#include "ui/main/UConvertFormManager.h"

#include "core/UDebugHelper.h"
#include "ui/main/ULogViewerForm.h"

#include <QPlainTextEdit>

namespace {
TConvertFormManager::TRunner& TaskListRunner() {
    // Built on first use, so start-up order cannot matter.
    static TConvertFormManager::TRunner r;
    return r;
}
} // namespace

void TConvertFormManager::SetTaskListRunner(TRunner runner) { TaskListRunner() = std::move(runner); }

void TConvertFormManager::ShowTaskList() {
    if (TaskListRunner()) TaskListRunner()(FFrame);
}

void TConvertFormManager::ShowLog() {
    TLogViewerForm form(FFrame);
    form.memLog->setPlainText(QString::fromStdString(TDebugHelper::GetLog()));
    form.exec();
}
