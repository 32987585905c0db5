/*
 * Builds a dialog around one read-only text view, which other code can fill.
 */
#include "ui/main/ULogViewerForm.h"

#include "ui/framework/UTextView.h"

TLogViewerForm::TLogViewerForm(QWidget* parent) : QDialog(parent) {
    setObjectName("LogViewerForm");
    setWindowTitle("Log");
    memLog = AddReadOnlyTextView(this, "memLog");
    resize(640, 420);
}
