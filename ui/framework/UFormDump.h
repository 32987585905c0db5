// A form as data: every named object with its class, text, items, visible and
// enabled state. Form tests compare it with a committed transcription of the
// form's control table; formshot writes it beside the form's picture.
#pragma once

#include <QJsonObject>
#include <QString>

class QWidget;

// {"name", "class", "title", "width", "height", "objects": [...]}; objects in
// the order of the form's children, each {"name", "class", "text"?, "items"?,
// "checked"?, "default"?, "visible", "enabled"}.
QJsonObject DumpForm(const QWidget* form);
QString DumpFormText(const QWidget* form);
