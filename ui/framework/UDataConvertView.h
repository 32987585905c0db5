// Base of every page view: holds a page's controls, wires their events, tells
// its controller when the user changed something and can mute the controls'
// events while a session part is being shown.
#pragma once

#include "engine/URttiUtil.h"
#include "ui/framework/UNotifyEventMap.h"

#include <QMetaObject>
#include <QPointer>

#include <string>
#include <vector>

class TDataConvertView : public TObject {
    SL2_CLASS(TDataConvertView)
    TDataConvertView();
    ~TDataConvertView() override;
    TDataConvertView(const TDataConvertView&) = delete;
    TDataConvertView& operator=(const TDataConvertView&) = delete;

    // Set by the controller; fired by DoChange when the user changed the view's data.
    TNotifyEvent OnChange;

    // Wires the control's event (see UControlEvents) to the handler, with the
    // control as sender, and registers it under control name + "." + event name
    // so that DisableEvents can mute it. Subclasses call it for every control
    // event they handle.
    void AddControlEvent(QObject* control, const std::string& eventName, TNotifyEvent handler);
    // Mutes every registered event: its handler is kept in the event map and the
    // control disconnected. A second call while muted changes nothing.
    void DisableEvents();
    // Reconnects every kept handler and empties the event map; nothing when not muted.
    void EnableEvents();
    bool IsEventsMuted() const { return FEventsMuted; }
    // Calls OnChange with the sender when it is assigned (muted or not).
    void DoChange(QObject* sender);
    virtual bool Validate() { return true; }

    const TNotifyEventMap& EventMap() const { return FEventMap; }

private:
    struct TRegisteredEvent {
        std::string Key;
        std::string EventName;
        QPointer<QObject> Control; // not owned
        TNotifyEvent Handler;      // the handler wired by AddControlEvent
        QMetaObject::Connection Connection;
    };
    static QMetaObject::Connection Connect(QObject* control, const std::string& eventName, const TNotifyEvent& handler);

    std::vector<TRegisteredEvent> FEvents;
    bool FEventsMuted = false;
    TNotifyEventMap FEventMap;
};
