#include "ui/framework/UNotifyEventMap.h"

#include "core/UStringUtil.h"

#include <stdexcept>

void TNotifyEventMap::Add(const std::string& key, const TNotifyEvent& handler, const void* owner) {
    FItems.emplace_back(key, std::make_unique<TNotifyEventWrapper>(TNotifyEventWrapper{handler, owner}));
}

bool TNotifyEventMap::Contains(const std::string& key) const {
    for (const auto& item : FItems)
        if (SameText(item.first, key)) return true;
    return false;
}

const TNotifyEventWrapper& TNotifyEventMap::Get(const std::string& key) const {
    for (const auto& item : FItems)
        if (SameText(item.first, key)) return *item.second;
    throw std::runtime_error("List index out of bounds (-1)");
}
