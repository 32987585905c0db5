#include "ui/framework/UDataConvertView.h"

#include "ui/framework/UControlEvents.h"

#include <stdexcept>

TDataConvertView::TDataConvertView() = default;

TDataConvertView::~TDataConvertView() {
    // The controls belong to their form and may outlive the view.
    for (TRegisteredEvent& e : FEvents) QObject::disconnect(e.Connection);
}

QMetaObject::Connection TDataConvertView::Connect(QObject* control, const std::string& eventName,
                                                  const TNotifyEvent& handler) {
    QPointer<QObject> sender(control);
    return ConnectControlEvent(control, eventName, [handler, sender] {
        if (handler) handler(sender.data());
    });
}

void TDataConvertView::AddControlEvent(QObject* control, const std::string& eventName, TNotifyEvent handler) {
    if (!control) throw std::runtime_error("TDataConvertView.AddControlEvent: no control for " + eventName);
    TRegisteredEvent e;
    e.Key = control->objectName().toStdString() + "." + eventName;
    e.EventName = eventName;
    e.Control = control;
    e.Handler = handler;
    if (FEventsMuted)
        FEventMap.Add(e.Key, handler, this); // connected by the next EnableEvents
    else
        e.Connection = Connect(control, eventName, handler);
    FEvents.push_back(std::move(e));
}

void TDataConvertView::DisableEvents() {
    // Keeping handlers again while muted would keep empty ones; the map holds the
    // real handlers until EnableEvents.
    if (FEventsMuted) return;
    for (TRegisteredEvent& e : FEvents) {
        FEventMap.Add(e.Key, e.Handler, this);
        QObject::disconnect(e.Connection);
        e.Connection = {};
    }
    FEventsMuted = true;
}

void TDataConvertView::EnableEvents() {
    if (!FEventsMuted) return;
    for (TRegisteredEvent& e : FEvents) {
        const TNotifyEventWrapper& saved = FEventMap.Get(e.Key);
        if (e.Control) e.Connection = Connect(e.Control, e.EventName, saved.Handler);
    }
    FEventMap.Clear();
    FEventsMuted = false;
}

void TDataConvertView::DoChange(QObject* sender) {
    if (OnChange) OnChange(sender);
}
