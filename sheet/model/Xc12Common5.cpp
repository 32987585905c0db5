/*
 * Counts a style list's leading fixed entries up to the first other one, and appends objects as
 * their owner.
 */
#include "sheet/model/Xc12Common5.h"

int32_t TXLSStyleObjectList::FixedCount() const {
    int32_t n = 0;
    while (n < Count() && static_cast<TXLSStyleObject*>(FItems[static_cast<size_t>(n)].get())->Fixed) ++n;
    return n;
}

int32_t TXLSStyleObjectList::AddObject(std::unique_ptr<TXLSStyleObject> object) {
    object->Owner = this;
    return Add(std::move(object));
}
