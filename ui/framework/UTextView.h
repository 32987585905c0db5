// The read-only, unwrapped, fixed-pitch text pane that fills the text, log and
// file viewer dialogs.
#pragma once

class QDialog;
class QPlainTextEdit;

// Lays the pane out as the dialog's only content, edge to edge, and returns it.
QPlainTextEdit* AddReadOnlyTextView(QDialog* dialog, const char* objectName);
