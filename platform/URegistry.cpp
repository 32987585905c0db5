/*
 * Keeps a registry-like tree of keys and typed values in one text file. A TRegistry object holds
 * just the store's file name, the current key path and an open flag; each operation loads the file
 * afresh, so objects and processes see each other's changes. Resolve turns a key name into a full
 * path, then WithStoreRead or WithStoreWrite parses the file and hands the TStore to a lambda, and
 * a write that changed something serializes the whole store back. Values can be read or written
 * only after OpenKey or OpenKeyToRead has set the current key.
 */
#include "platform/URegistry.h"
#include "platform/UEncoding.h"

#include "platform/UAtomicFile.h"
#include "platform/UShellFolders.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace {

// Type decides which member counts: Dword for rdInteger, Data for text and binary. An empty Name
// is the key's default value, written as @ in the file.
struct TValue {
    std::string Name;
    TRegDataType Type = TRegDataType::rdString;
    std::string Data; // text, or raw bytes for binary
    uint32_t Dword = 0;
};

// Path is the full path from the root, such as Software\App. The tree exists only in these paths;
// there are no links between parent and child.
struct TKey {
    std::string Path;
    std::vector<TValue> Values;
};

// A flat list in file order, searched from the front, so the first of two keys with the same path
// is the one found.
struct TStore {
    std::vector<TKey> Keys;
};

// Threads of one process take this first; the file lock covers other processes.
std::mutex& ProcessLock()
{
    static std::mutex lock;
    return lock;
}

bool EqNoCase(const std::string& a, const std::string& b)
{
    // Comparing the sizes first keeps a prefix from matching (Font is not FontSize) and bounds the
    // read on both sides.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The result never contains a raw line break, which Parse depends on because it splits the file
// into lines before it looks at quotes. Byte 0x01 becomes \x01; bytes from 0x80 up pass through,
// so UTF-8 text stays readable.
std::string Escape(const std::string& s)
{
    std::string out;
    out.reserve(s.size() + 2);
    for (char ch : s) {
        // Where char is signed, UTF-8 bytes would be negative and pass the test for control
        // characters below; the cast prevents that.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out;
}


// Reads a quoted, escaped text starting at s[pos] == '"'; pos ends after the closing quote.
bool Unescape(const std::string& s, size_t& pos, std::string& out)
{
    if (pos >= s.size() || s[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= s.size())
            return false;
        char e = s[pos++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            if (pos + 2 > s.size())
                return false;
            int h = HexDigitValue(s[pos]), l = HexDigitValue(s[pos + 1]);
            if (h < 0 || l < 0)
                return false;
            out += static_cast<char>(h * 16 + l);
            pos += 2;
            break;
        }
        default: out += e; break;
        }
    }
    // The text ran out before a closing quote.
    return false;
}

std::string NormalizePath(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

// Serialize writes paths between brackets without escaping them, so a line break in one would
// split the header and make the store unreadable.
void CheckPath(const std::string& path)
{
    if (path.find_first_of("\r\n]") != std::string::npos)
        throw std::runtime_error("Invalid registry key name \"" + path + "\": it contains a line break or ']'");
}

// Reads the file line by line and throws at the first line it can't understand. Writers load the
// store before replacing it, so the exception also stops them from overwriting a damaged file with
// the part that could be read.
TStore Parse(const std::string& text, const std::string& file)
{
    TStore store;
    // Points into store.Keys, whose elements may move when it grows; it is therefore set again
    // after each push_back.
    TKey* cur = nullptr;
    size_t start = 0;
    size_t lineNo = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string::npos ? text.size() : lf;
        std::string line = text.substr(start, end - start);
        // For a last line without a line feed this lands past the end of the text, which ends the
        // loop.
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        auto bad = [&]() {
            return std::runtime_error("Settings store \"" + file + "\" is damaged at line " + std::to_string(lineNo));
        };
        if (line[0] == '[') {
            // A lone [ fails here too, since its last character is not ], so the length minus 2
            // below can't wrap around.
            if (line.back() != ']')
                throw bad();
            store.Keys.push_back({line.substr(1, line.size() - 2), {}});
            cur = &store.Keys.back();
            continue;
        }
        if (!cur)
            throw bad();
        TValue v;
        size_t pos = 0;
        // The default value: Name stays empty.
        if (line[0] == '@') {
            pos = 1;
        } else if (!Unescape(line, pos, v.Name)) {
            throw bad();
        }
        if (pos >= line.size() || line[pos] != '=')
            throw bad();
        ++pos;
        if (pos < line.size() && line[pos] == '"') {
            v.Type = TRegDataType::rdString;
            if (!Unescape(line, pos, v.Data))
                throw bad();
        } else if (line.compare(pos, 6, "dword:") == 0) {
            v.Type = TRegDataType::rdInteger;
            std::string hex = line.substr(pos + 6);
            // Eight digits at most keep n within 32 bits; dword:0000001f reads as 31.
            if (hex.empty() || hex.size() > 8)
                throw bad();
            uint32_t n = 0;
            for (char c : hex) {
                int d = HexDigitValue(c);
                if (d < 0)
                    throw bad();
                n = n * 16 + static_cast<uint32_t>(d);
            }
            v.Dword = n;
        } else if (line.compare(pos, 4, "hex:") == 0) {
            v.Type = TRegDataType::rdBinary;
            pos += 4;
            // Pairs of digits separated by commas: hex:0a,ff gives two bytes, and hex: alone gives
            // an empty value.
            while (pos < line.size()) {
                if (pos + 2 > line.size())
                    throw bad();
                int h = HexDigitValue(line[pos]), l = HexDigitValue(line[pos + 1]);
                if (h < 0 || l < 0)
                    throw bad();
                v.Data += static_cast<char>(h * 16 + l);
                pos += 2;
                if (pos < line.size()) {
                    if (line[pos] != ',')
                        throw bad();
                    ++pos;
                }
            }
        } else {
            throw bad();
        }
        cur->Values.push_back(std::move(v));
    }
    return store;
}

// The counterpart of Parse: what is written here has to be readable there. Parse discards comment
// lines, so apart from this heading a comment added to the file by hand is gone after the next
// write.
std::string Serialize(const TStore& store)
{
    std::string out = "; Per-user settings of Sheetlane2. Edit with care: damaged lines stop the program reading it.\n";
    for (const auto& k : store.Keys) {
        out += "\n[" + k.Path + "]\n";
        for (const auto& v : k.Values) {
            out += v.Name.empty() ? std::string("@") : "\"" + Escape(v.Name) + "\"";
            out += '=';
            switch (v.Type) {
            case TRegDataType::rdString: out += "\"" + Escape(v.Data) + "\""; break;
            case TRegDataType::rdInteger: {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", v.Dword);
                out += buf;
                break;
            }
            case TRegDataType::rdBinary: {
                out += "hex:";
                static const char* digits = "0123456789abcdef";
                for (size_t i = 0; i < v.Data.size(); ++i) {
                    if (i)
                        out += ',';
                    auto c = static_cast<unsigned char>(v.Data[i]);
                    // High half first: byte 0xAF is written as af.
                    out += digits[c >> 4];
                    out += digits[c & 15];
                }
                break;
            }
            }
            out += '\n';
        }
    }
    return out;
}

TStore Load(const std::string& file)
{
    std::string data;
    // When no content can be had the store counts as empty, so a first run needs no setup.
    if (!TryReadWholeFile(file, data))
        return {};
    return Parse(data, file);
}

// The returned pointer is good only until a key is added to or removed from the store.
TKey* FindKey(TStore& s, const std::string& path)
{
    for (auto& k : s.Keys)
        if (EqNoCase(k.Path, path))
            return &k;
    return nullptr;
}

TValue* FindValue(TKey* k, const std::string& name)
{
    // Accepting null lets callers pass FindKey's result straight in; a missing key then looks like
    // a missing value.
    if (!k)
        return nullptr;
    for (auto& v : k->Values)
        if (EqNoCase(v.Name, name))
            return &v;
    return nullptr;
}

// Creates the key and every missing ancestor; returns the key.
TKey* CreateKey(TStore& s, const std::string& path)
{
    size_t pos = 0;
    for (;;) {
        size_t sep = path.find('\\', pos);
        // Each part is a prefix from the start of the path: A\B\C makes A, then A\B, then A\B\C,
        // skipping those already present. GetKeyNames relies on these ancestors having entries of
        // their own.
        std::string part = sep == std::string::npos ? path : path.substr(0, sep);
        if (!part.empty() && !FindKey(s, part))
            s.Keys.push_back({part, {}});
        if (sep == std::string::npos)
            break;
        pos = sep + 1;
    }
    // Looked up again because the push_back calls may have moved the keys.
    return FindKey(s, path);
}

// The named value of the key, or null when either is missing; a value of another
// type is an error.
TValue* FindTypedValue(TStore& s, const std::string& path, const std::string& name, TRegDataType type)
{
    TValue* v = FindValue(FindKey(s, path), name);
    if (v && v->Type != type)
        throw std::runtime_error("Invalid data type for '" + name + "'");
    return v;
}

// The named value to write, key and value created when missing, typed as given.
TValue& ValueToWrite(TStore& s, const std::string& path, const std::string& name, TRegDataType type)
{
    TKey* k = FindKey(s, path);
    if (!k)
        k = CreateKey(s, path);
    TValue* v = FindValue(k, name);
    if (!v) {
        k->Values.push_back({name, type, {}, 0});
        v = &k->Values.back();
    }
    // A write changes the type of an existing value, whereas the typed reads throw on a mismatch.
    v->Type = type;
    return *v;
}

// The lock needs a file of its own: a write replaces the store by a rename, so a lock held on the
// old store file would not stop a process that opens the new one.
std::string LockFileOf(const std::string& store)
{
    return store + ".lock";
}

// A read takes no lock and writes nothing: every write replaces the store
// whole (a rename), so a read sees one committed state, the latest. A store
// that is missing, in a folder that cannot be written (no HOME, a read-only
// system) or locked by a stopped process reads all the same.
template <typename F>
auto WithStoreRead(const std::string& file, F&& fn)
{
    std::lock_guard<std::mutex> guard(ProcessLock());
    TStore s = Load(file);
    // The store is destroyed on return, so fn must return its result by value, not a pointer into
    // s. It must not call another store operation either, because ProcessLock is not recursive.
    return fn(s);
}

// Read-modify-write under the exclusive lock; fn returns whether it changed anything.
template <typename F>
bool WithStoreWrite(const std::string& file, F&& fn)
{
    std::lock_guard<std::mutex> guard(ProcessLock());
    // The lock file sits in the store's folder, so the folder is made first.
    TRegistry::PrepareStoreFolder(file);
    TFileLock lock(LockFileOf(file), true);
    // Loaded only once the file lock is held; loading earlier could miss another process's write
    // and then overwrite it. If fn throws, nothing is written.
    TStore s = Load(file);
    bool changed = fn(s);
    // The store keeps the saved logons' passwords (in a form that only hides
    // them from a glance): the user's alone, whatever the umask.
    if (changed)
        WriteFileAtomic(file, Serialize(s), false, true);
    return changed;
}

} // namespace

TRegistry::TRegistry() : FStore(DefaultStoreFile()) {}

TRegistry::TRegistry(std::string storeFile) : FStore(std::move(storeFile)) {}

std::string TRegistry::DefaultStoreFile()
{
    std::string folder = GetSettingsStoreFolder();
    if (folder.empty())
        throw std::runtime_error("Cannot find the settings folder: neither HOME nor XDG_CONFIG_HOME is set");
    return folder + "/registry.reg";
}

void TRegistry::PrepareStoreFolder(const std::string& storeFile)
{
    // Every missing level, private to the user, but never a home that does
    // not exist; a failure shows as the lock file or the store that cannot
    // be made (the setting is then not saved, a warning).
    const size_t slash = storeFile.rfind('/');
    // The file is in the current folder or directly under /, so there is no folder to make.
    if (slash == std::string::npos || slash == 0)
        return;
    const std::string folder = storeFile.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return;
    MakeUserFolder(folder, 0700);
}

// A leading backslash makes the name absolute; otherwise it is taken below the current key. With
// Software\App current, Fonts gives Software\App\Fonts and \Fonts gives Fonts. An empty name gives
// the current key itself.
std::string TRegistry::Resolve(const std::string& key) const
{
    std::string path;
    if (!key.empty() && key[0] == '\\')
        path = NormalizePath(key);
    else if (FCurrent.empty())
        path = NormalizePath(key);
    else
        path = NormalizePath(FCurrent + "\\" + key);
    CheckPath(path);
    return path;
}

void TRegistry::RequireOpen(const std::string& what) const
{
    if (!FOpen)
        throw std::runtime_error("Cannot access registry value \"" + what + "\": no key is open");
}

// The current key changes only on success; after a failed open, the object keeps the key it had.
// The root has no entry in the store, so an empty path counts as existing.
bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    std::string path = Resolve(key);
    // A key that exists is opened without writing: only a missing one is made.
    bool ok = path.empty() || WithStoreRead(FStore, [&](TStore& s) { return FindKey(s, path) != nullptr; });
    if (!ok && canCreate) {
        WithStoreWrite(FStore, [&](TStore& s) {
            // Checked again under the lock, since another process may have made the key after the
            // read above; returning false then skips a needless write.
            if (FindKey(s, path))
                return false;
            CreateKey(s, path);
            return true;
        });
        ok = true;
    }
    if (ok) {
        FCurrent = path;
        FOpen = true;
    }
    return ok;
}

// Does not touch the store or check that the key exists. On a missing key ReadString gives an
// empty string, while ReadInteger and ReadBinaryData throw.
void TRegistry::OpenKeyToRead(const std::string& key)
{
    FCurrent = Resolve(key);
    FOpen = true;
}

bool TRegistry::KeyExists(const std::string& key) const
{
    std::string path = Resolve(key);
    return path.empty() || WithStoreRead(FStore, [&](TStore& s) { return FindKey(s, path) != nullptr; });
}

// Removes the key with everything below it and returns whether anything was removed. The current
// key is left as it is, even when it was among those deleted.
bool TRegistry::DeleteKey(const std::string& key)
{
    std::string path = Resolve(key);
    if (path.empty())
        throw std::runtime_error("Cannot delete the root of the settings store");
    return WithStoreWrite(FStore, [&](TStore& s) {
        bool removed = false;
        // Runs from the end so that erasing an entry doesn't shift those still to be visited.
        for (size_t i = s.Keys.size(); i-- > 0;) {
            const std::string& p = s.Keys[i].Path;
            // The backslash right after the prefix marks a descendant: deleting App takes
            // App\Fonts but not Apple.
            bool below = p.size() > path.size() && p[path.size()] == '\\' && strncasecmp(p.data(), path.data(), path.size()) == 0;
            if (EqNoCase(p, path) || below) {
                s.Keys.erase(s.Keys.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
            }
        }
        return removed;
    });
}

bool TRegistry::ValueExists(const std::string& name) const
{
    // Without an open key the answer is simply no; the read and write methods throw instead.
    if (!FOpen)
        return false;
    return WithStoreRead(FStore, [&](TStore& s) { return FindValue(FindKey(s, FCurrent), name) != nullptr; });
}

std::string TRegistry::ReadString(const std::string& name) const
{
    RequireOpen(name);
    return WithStoreRead(FStore, [&](TStore& s) -> std::string {
        TValue* v = FindTypedValue(s, FCurrent, name, TRegDataType::rdString);
        // A missing string reads as empty, unlike a missing integer or binary value, which throws.
        // ValueExists tells a missing string from an empty one.
        return v ? v->Data : std::string();
    });
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    RequireOpen(name);
    WithStoreWrite(FStore, [&](TStore& s) {
        TValue& v = ValueToWrite(s, FCurrent, name, TRegDataType::rdString);
        v.Data = value;
        // Reports a change even when the value is the same, so each call rewrites the store file.
        return true;
    });
}

int32_t TRegistry::ReadInteger(const std::string& name) const
{
    RequireOpen(name);
    return WithStoreRead(FStore, [&](TStore& s) -> int32_t {
        TValue* v = FindTypedValue(s, FCurrent, name, TRegDataType::rdInteger);
        if (!v)
            throw std::runtime_error("Failed to get data for '" + name + "'");
        // Undoes the cast in WriteInteger: -1 is stored as ffffffff and comes back as -1.
        return static_cast<int32_t>(v->Dword);
    });
}

void TRegistry::WriteInteger(const std::string& name, int32_t value)
{
    RequireOpen(name);
    WithStoreWrite(FStore, [&](TStore& s) {
        TValue& v = ValueToWrite(s, FCurrent, name, TRegDataType::rdInteger);
        // Drops the text or bytes left over if the value had another type before.
        v.Data.clear();
        v.Dword = static_cast<uint32_t>(value);
        return true;
    });
}

std::string TRegistry::ReadBinaryData(const std::string& name) const
{
    RequireOpen(name);
    return WithStoreRead(FStore, [&](TStore& s) -> std::string {
        TValue* v = FindTypedValue(s, FCurrent, name, TRegDataType::rdBinary);
        if (!v)
            throw std::runtime_error("Failed to get data for '" + name + "'");
        return v->Data;
    });
}

void TRegistry::WriteBinaryData(const std::string& name, const std::string& bytes)
{
    RequireOpen(name);
    WithStoreWrite(FStore, [&](TStore& s) {
        TValue& v = ValueToWrite(s, FCurrent, name, TRegDataType::rdBinary);
        v.Data = bytes;
        return true;
    });
}

// Returns -1 when no key is open or the value is missing. The string abc reports 4, its three
// bytes plus the zero, while three binary bytes report 3.
int64_t TRegistry::GetDataSize(const std::string& name) const
{
    if (!FOpen)
        return -1;
    return WithStoreRead(FStore, [&](TStore& s) -> int64_t {
        TValue* v = FindValue(FindKey(s, FCurrent), name);
        if (!v)
            return -1;
        if (v->Type == TRegDataType::rdInteger)
            return 4;
        // A string's size counts its terminating zero, as the classic store reported it.
        return static_cast<int64_t>(v->Data.size()) + (v->Type == TRegDataType::rdString ? 1 : 0);
    });
}

bool TRegistry::GetDataType(const std::string& name, TRegDataType& type) const
{
    if (!FOpen)
        return false;
    return WithStoreRead(FStore, [&](TStore& s) {
        TValue* v = FindValue(FindKey(s, FCurrent), name);
        // The caller's type is left untouched when the value isn't found.
        if (v)
            type = v->Type;
        return v != nullptr;
    });
}

bool TRegistry::DeleteValue(const std::string& name)
{
    RequireOpen(name);
    return WithStoreWrite(FStore, [&](TStore& s) {
        TKey* k = FindKey(s, FCurrent);
        if (!k)
            return false;
        // Removes the first match and returns at once, so the shifted indexes don't matter. The
        // key stays even when its last value goes.
        for (size_t i = 0; i < k->Values.size(); ++i)
            if (EqNoCase(k->Values[i].Name, name)) {
                k->Values.erase(k->Values.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        return false;
    });
}

// Lists the direct children of the current key in file order, or the top-level keys when the
// current path is empty. It doesn't require an open key.
std::vector<std::string> TRegistry::GetKeyNames() const
{
    std::string prefix = FCurrent.empty() ? std::string() : FCurrent + "\\";
    return WithStoreRead(FStore, [&](TStore& s) {
        std::vector<std::string> out;
        for (const auto& k : s.Keys) {
            // The size test leaves out anything too short to be a child and keeps the comparison
            // within the path.
            if (k.Path.size() <= prefix.size() || strncasecmp(k.Path.data(), prefix.data(), prefix.size()) != 0)
                continue;
            std::string rest = k.Path.substr(prefix.size());
            // A further backslash means a deeper level: under Software, App is listed and
            // App\Fonts is not.
            if (rest.find('\\') == std::string::npos)
                out.push_back(rest);
        }
        return out;
    });
}

// Names come in file order, the default value as an empty string. A key that isn't open or doesn't
// exist gives an empty list.
std::vector<std::string> TRegistry::GetValueNames() const
{
    if (!FOpen)
        return {};
    return WithStoreRead(FStore, [&](TStore& s) {
        std::vector<std::string> out;
        if (TKey* k = FindKey(s, FCurrent))
            for (const auto& v : k->Values)
                out.push_back(v.Name);
        return out;
    });
}
