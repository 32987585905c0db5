/*
 * Moves logon settings between memory and two stores, the registry and an ini section, encrypting
 * the password on the way out and decrypting it on the way in. In the registry each entry has its
 * own key below GetRegistryKey, with its name escaped, while the last server of each role is a
 * value of the parent key. Both loads go by the stored PasswordEncrypted flag, so a password kept
 * as plain text can still be read.
 */
#include "db/ULogonOption.h"

#include "core/UMyIniFile.h"
#include "core/UStringUtil.h"
#include "db/UCryptUtil.h"
#include "platform/UIniFile.h"
#include "platform/UOutputFile.h"
#include "platform/URegistry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// Reads the two words first, then a number, where all but 0 is true; a text that is neither gives
// false.
bool TextToBool(const std::string& text)
{
    std::string t = Trim(text);
    if (SameText(t, "True"))
        return true;
    if (SameText(t, "False"))
        return false;
    int32_t v = 0;
    if (ParseIniInteger(t, v))
        return v != 0;
    return false;
}

void PrepareSecretFile(const std::string& fileName)
{
    std::string why;
    // O_EXCL makes the call create a new file or fail, so a new file has mode 0600 from the start
    // and an existing one is neither emptied nor given another mode.
    int fd = OpenOutputFile(fileName, O_WRONLY | O_CREAT | O_EXCL, 0600, why);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    // An existing file is the expected case and no error. The test relies on errno still being
    // that of the failed open.
    if (errno != EEXIST)
        throw std::runtime_error("Cannot create \"" + fileName + "\": " + why);
}

std::string TLogonOption::EscapeEntry(const std::string& entry)
{
    std::string out;
    for (char c : entry) {
        // A backslash separates registry keys, so an entry A\B would become a key B inside A; it
        // is stored as "A//B".
        if (c == '\\')
            out += "//";
        else
            out += c;
    }
    return out;
}

std::string TLogonOption::UnescapeEntry(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            out += '\\';
            i += 2;
        } else {
            out += text[i++];
        }
    }
    // A second spelling of the backslash, understood on reading though EscapeEntry does not write
    // it.
    const std::string slash = "_$slash$_";
    // The search goes on one past the backslash just put in, which is where the rest of the text
    // now starts.
    for (size_t p = out.find(slash); p != std::string::npos; p = out.find(slash, p + 1))
        out.replace(p, slash.size(), "\\");
    return out;
}

std::string TLogonOption::GetEntryKey(const std::string& entry) const
{
    return GetRegistryKey() + "\\" + EscapeEntry(entry);
}

void TLogonOption::ListEntries(std::vector<std::string>& entries) const
{
    entries.clear();
    TRegistry reg;
    reg.OpenKeyToRead("\\" + GetRegistryKey());
    // "LastTime" is a key at the same level but not a logon entry.
    for (const auto& name : reg.GetKeyNames())
        if (name != "LastTime")
            entries.push_back(UnescapeEntry(name));
}

std::string TLogonOption::GetLastServer(const std::string& role) const
{
    TRegistry reg;
    reg.OpenKeyToRead("\\" + GetRegistryKey());
    // The role is part of the value name: role "Source" reads "LastSourceServer".
    return reg.ReadString("Last" + role + "Server");
}

void TLogonOption::SetLastServer(const std::string& entry, const std::string& role)
{
    TRegistry reg;
    reg.OpenKey("\\" + GetRegistryKey(), true);
    reg.WriteString("Last" + role + "Server", entry);
}

void TLogonOption::LoadFromRegistry(const std::string& entry)
{
    TRegistry reg;
    reg.OpenKeyToRead("\\" + GetEntryKey(entry));
    // Testing for the value first makes a missing flag count as false.
    SavePassword = reg.ValueExists("Save Password") && reg.ReadBool("Save Password");
    PasswordEncrypted = reg.ValueExists("PasswordEncrypted") && reg.ReadBool("PasswordEncrypted");
    std::string stored = reg.ReadString("Password");
    // An empty text is never passed to decryption: saving stores one for "no password" even though
    // it sets the encrypted flag.
    Password = (PasswordEncrypted && !stored.empty()) ? DecryptPassword(stored) : stored;
}

void TLogonOption::SaveToRegistry(const std::string& entry)
{
    // With SavePassword off an empty text is written, which replaces a password stored earlier.
    std::string stored = (SavePassword && !Password.empty()) ? EncryptPassword(Password) : std::string();
    TRegistry reg;
    reg.OpenKey("\\" + GetEntryKey(entry), true);
    reg.WriteBool("Save Password", SavePassword);
    reg.WriteBool("PasswordEncrypted", true);
    reg.WriteString("Password", stored);
}

void TLogonOption::LoadFromIni(const std::string& fileName, const std::string& section)
{
    TMyIniFile ini(fileName);
    // Unlike the registry flags, these go through the checked read, with false as the default.
    SavePassword = ini.ReadCheckedBool(section, "SavePassword", false);
    PasswordEncrypted = ini.ReadCheckedBool(section, "PasswordEncrypted", false);
    std::string stored = ini.ReadString(section, "Password", "");
    Password = (PasswordEncrypted && !stored.empty()) ? DecryptPassword(stored) : stored;
}

void TLogonOption::SaveToIni(const std::string& fileName, const std::string& section)
{
    // Encrypt before touching the file: a password that cannot be stored leaves it as it was.
    std::string stored = Password.empty() ? std::string() : EncryptPassword(Password);
    // Comes before the ini object, so that a new file already has its restricted mode when the
    // password is written to it.
    PrepareSecretFile(fileName);
    TMyIniFile ini(fileName);
    ini.SetPrivate(true);
    ini.WriteBool(section, "SavePassword", SavePassword);
    ini.WriteString(section, "PasswordEncrypted", "1");
    ini.WriteString(section, "Password", stored);
}
