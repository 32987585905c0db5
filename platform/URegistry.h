// The per-user settings store that stands in for the Windows registry under
// HKEY_CURRENT_USER. One file per user (registry.reg in the settings folder of
// UShellFolders); key paths are sections, values are typed. Every write is a locked
// read-modify-write with an atomic replace, so concurrent threads and processes lose
// nothing; every read sees the latest committed state, and takes no lock and writes
// nothing: a store that is missing, read-only or locked reads as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TRegDataType { rdString, rdInteger, rdBinary };

// A cursor on one key of the store, in the manner of the classic registry class:
// OpenKey selects the current key, the value operations work on it.
class TRegistry {
public:
    TRegistry();
    explicit TRegistry(std::string storeFile); // a store other than the user's own (tests)
    ~TRegistry() = default;

    // The user's store file (in the settings folder).
    static std::string DefaultStoreFile();
    // Makes the folder of the store file when it is missing (writes only).
    static void PrepareStoreFolder(const std::string& storeFile);

    // A key starting with '\' is absolute, anything else is below the current key.
    // False when the key does not exist and canCreate is false.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key) { return OpenKey(key, false); }
    // Makes the key current whether it exists or not, writing nothing: a
    // missing key reads as a key without values or subkeys.
    void OpenKeyToRead(const std::string& key);
    void CloseKey() { FCurrent.clear(); FOpen = false; }
    const std::string& CurrentPath() const { return FCurrent; }
    bool KeyExists(const std::string& key) const;
    // Deletes the key with all its subkeys; false when it did not exist.
    bool DeleteKey(const std::string& key);

    bool ValueExists(const std::string& name) const;
    // A missing value reads as empty; a value of another type raises.
    std::string ReadString(const std::string& name) const;
    void WriteString(const std::string& name, const std::string& value);
    // Raises "Failed to get data for '<name>'" when the value is missing and
    // "Invalid data type for '<name>'" when it holds another type.
    int32_t ReadInteger(const std::string& name) const;
    void WriteInteger(const std::string& name, int32_t value);
    bool ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
    void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    // The bytes of a binary value; raises like ReadInteger.
    std::string ReadBinaryData(const std::string& name) const;
    void WriteBinaryData(const std::string& name, const std::string& bytes);
    // Size in bytes of a value's data, -1 when the value does not exist.
    int64_t GetDataSize(const std::string& name) const;
    bool GetDataType(const std::string& name, TRegDataType& type) const;
    bool DeleteValue(const std::string& name);

    // Immediate subkey names of the current key, in creation order.
    std::vector<std::string> GetKeyNames() const;
    std::vector<std::string> GetValueNames() const;
    bool HasSubKeys() const { return !GetKeyNames().empty(); }

private:
    std::string Resolve(const std::string& key) const;
    void RequireOpen(const std::string& what) const;

    std::string FStore;
    std::string FCurrent;
    bool FOpen = false;
};
