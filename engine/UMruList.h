// A most-recently-used list of file names kept in the per-user settings store
// (the session lists of the start dialog, the SQL window's recent files).
// Newest first; adding a name that is already listed moves it to the top.
#pragma once

#include <string>
#include <vector>

class TMruList {
public:
    static constexpr int DefaultMaxItems = 10;

    TMruList() = default;
    explicit TMruList(std::string key, int maxItems = DefaultMaxItems);

    // The full store key, e.g. "Software\Tarnwick\Sheetlane2\SessionList".
    void SetKey(const std::string& key) { FKey = key; }
    const std::string& GetKey() const { return FKey; }
    void SetMaxItems(int n) { FMaxItems = n < 1 ? 1 : n; }
    int GetMaxItems() const { return FMaxItems; }
    // An inactive list neither reads nor writes the store.
    void SetActive(bool active) { FActive = active; }
    bool IsActive() const { return FActive; }

    // Puts the name at the top. Does nothing for an empty name or without a key.
    void AddString(const std::string& name);
    void DeleteString(const std::string& name);
    void Clear();
    std::vector<std::string> GetItems() const;

private:
    void Store(const std::vector<std::string>& items);

    std::string FKey;
    int FMaxItems = DefaultMaxItems;
    bool FActive = true;
};
