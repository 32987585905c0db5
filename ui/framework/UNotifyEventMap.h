// Saved control-event handlers, keyed by control name + "." + event name.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A control event's handler; the sender is the control.
using TNotifyEvent = std::function<void(QObject* sender)>;

// One saved handler and the object it is bound to (the view that wired it).
struct TNotifyEventWrapper {
    TNotifyEvent Handler;
    const void* Owner = nullptr;
};

class TNotifyEventMap {
public:
    // Appends the key, also when it is present already.
    void Add(const std::string& key, const TNotifyEvent& handler, const void* owner = nullptr);
    // The earliest entry of the key (case ignored); raises the list-index error
    // "List index out of bounds (-1)" for a key never added.
    const TNotifyEventWrapper& Get(const std::string& key) const;
    bool Contains(const std::string& key) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::pair<std::string, std::unique_ptr<TNotifyEventWrapper>>> FItems;
};
