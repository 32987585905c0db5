// Everything needed to open one database connection, and its moves between the
// per-user settings store (saved logons), logon sections of session files, command-line
// arguments and a live connection. Stored passwords are always encrypted.
#pragma once

#include "engine/URttiUtil.h"

#include <string>
#include <vector>

class TNamedValues;

class TLogonOption : public TObject {
    SL2_CLASS(TLogonOption)
    std::string Password; // clear text while in memory
    bool SavePassword = false;
    bool PasswordEncrypted = false;
    std::string ErrorText;

    // "Software\Tarnwick\" + kind + "List".
    virtual std::string GetRegistryKey() const = 0;
    // False with ErrorText set when something required is missing; never raises.
    virtual bool Validate() = 0;
    virtual void LoadFromRegistry(const std::string& entry);
    virtual void SaveToRegistry(const std::string& entry);
    virtual void LoadFromIni(const std::string& fileName, const std::string& section);
    virtual void SaveToIni(const std::string& fileName, const std::string& section);
    virtual std::string GetKindName() const = 0;
    virtual void LoadFromParams(const TNamedValues& params) = 0;
    virtual std::string GetParamsText() const = 0;
    virtual std::string GetLogText() const { return {}; }

    // List key + "\" + the escaped entry.
    std::string GetEntryKey(const std::string& entry) const;
    // Every "\" becomes "//" (a key name cannot hold a backslash).
    static std::string EscapeEntry(const std::string& entry);
    // "//" and "_$slash$_" become "\".
    static std::string UnescapeEntry(const std::string& text);
    // The saved logons (subkeys of the list key except "LastTime"), unescaped.
    void ListEntries(std::vector<std::string>& entries) const;
    // The entry of the last successful logon for the role ("Source", "Dest" or empty).
    std::string GetLastServer(const std::string& role) const;
    void SetLastServer(const std::string& entry, const std::string& role);
};

// "True"/"False" (any case) or an integer (0 false); anything else is false.
bool TextToBool(const std::string& text);
// Creates the file with mode 0600 when it does not exist yet, so that a file about to
// receive stored passwords is never readable by others; an existing file is left as it
// is here (the logon's writes, private ones, replace it with a 0600 copy).
void PrepareSecretFile(const std::string& fileName);
