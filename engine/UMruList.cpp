/*
 * Keeps a newest-first list of strings as numbered values under one key of the settings store.
 * AddString and DeleteString take the lock, read the list through GetItems, edit it in memory and
 * rewrite it through Store; Clear stores an empty list under the same lock. GetItems and Store
 * take no lock themselves: the mutex is not recursive, and the changing methods already hold it.
 */
#include "engine/UMruList.h"

#include "platform/UAtomicFile.h"
#include "platform/URegistry.h"

#include <algorithm>
#include <mutex>

namespace {
// A change reads the list and writes it back; the window and a command-line run may
// change the same list at once, so the whole read-modify-write is held under one lock
// (a mutex for this process's threads, a lock file for other processes).
class TListLock {
public:
    TListLock() : FGuard(Mutex()), FFile(LockFileName(), true) {}

private:
    static std::string LockFileName() {
        const std::string store = TRegistry::DefaultStoreFile();
        TRegistry::PrepareStoreFolder(store);
        return store + ".mru.lock";
    }
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    // Declaration order counts: the mutex is taken before the lock file and released after it.
    std::lock_guard<std::mutex> FGuard;
    TFileLock FFile;
};

// Value names "Item1" (newest) .. "ItemN".
std::string ItemName(size_t i) { return "Item" + std::to_string(i + 1); }

std::string Absolute(const std::string& key) { return !key.empty() && key[0] == '\\' ? key : "\\" + key; }
} // namespace

TMruList::TMruList(std::string key, int maxItems) : FKey(std::move(key)) { SetMaxItems(maxItems); }

std::vector<std::string> TMruList::GetItems() const {
    std::vector<std::string> items;
    if (!FActive || FKey.empty()) return items;
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(Absolute(FKey))) return items;
    for (size_t i = 0; i < static_cast<size_t>(FMaxItems); ++i) {
        // The first missing number ends the list, while an empty value is skipped and reading goes
        // on.
        if (!reg.ValueExists(ItemName(i))) break;
        std::string v = reg.ReadString(ItemName(i));
        if (!v.empty()) items.push_back(v);
    }
    return items;
}

void TMruList::Store(const std::vector<std::string>& items) {
    TRegistry reg;
    reg.OpenKey(Absolute(FKey), true);
    // Old values go first: a list cut from five items to three would otherwise leave Item4 and
    // Item5 to be read back.
    for (const auto& name : reg.GetValueNames())
        if (name.rfind("Item", 0) == 0) reg.DeleteValue(name);
    for (size_t i = 0; i < items.size() && i < static_cast<size_t>(FMaxItems); ++i) reg.WriteString(ItemName(i), items[i]);
}

void TMruList::AddString(const std::string& name) {
    if (!FActive || FKey.empty() || name.empty()) return;
    TListLock lock;
    auto items = GetItems();
    // With a maximum of 3, adding B to A, B, C gives B, A, C; adding D then gives D, B, A.
    items.erase(std::remove(items.begin(), items.end(), name), items.end());
    items.insert(items.begin(), name);
    if (items.size() > static_cast<size_t>(FMaxItems)) items.resize(static_cast<size_t>(FMaxItems));
    Store(items);
}

void TMruList::DeleteString(const std::string& name) {
    if (!FActive || FKey.empty()) return;
    TListLock lock;
    auto items = GetItems();
    auto end = std::remove(items.begin(), items.end(), name);
    // A name that is not listed leaves the store unwritten.
    if (end == items.end()) return;
    items.erase(end, items.end());
    Store(items);
}

void TMruList::Clear() {
    if (!FActive || FKey.empty()) return;
    TListLock lock;
    Store({});
}
