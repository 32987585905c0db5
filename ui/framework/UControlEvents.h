// The table that maps a control's event name (the form designer's "OnChange",
// "OnClick", ...) to the Qt signal that fires in the same situations. For
// example an edit's OnChange is textChanged, which also fires when the program
// sets the text; a drop-down list's OnChange is activated, which fires only
// when the user picks an item.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

struct TControlEventInfo {
    std::string ControlClass; // Qt class the row applies to (subclasses included)
    std::string EventName;
    std::string Signal;       // the signal's name, for messages and documentation
};

// Connects the control's event to slot through RunGuarded, with the control as
// the connection's context. Raises "Control 'name' (Class) has no event 'X'" when
// the table has no row for the control's class and the event.
QMetaObject::Connection ConnectControlEvent(QObject* control, const std::string& eventName, std::function<void()> slot);
// The table row that ConnectControlEvent uses; nullptr when none.
const TControlEventInfo* FindControlEvent(const QObject* control, const std::string& eventName);
// Every row, in lookup order.
std::vector<TControlEventInfo> ControlEventTable();
