// Batch options whose session carries the logons it runs with: the logon
// sections "SourceDB" and "TargetDB" are written into the session file (with
// stored passwords enciphered), and the script holds no password at all.
#pragma once

#include "core/UBatchOptions.h"

class TLogonOption;

class TLogonBatchOptions : public TBatchOptions {
public:
    // A failing logon option's ErrorText is the message; then the base checks.
    bool Validate() override;
    // Logon sections into the session file (readable by its owner only, as it
    // now holds stored passwords), then the script.
    void WriteBatchFile() override;
    // The logon text of the batch dialog with the password hidden.
    static std::string DisplayText(TLogonOption* option);

    TLogonOption* SourceLogonOption = nullptr; // not owned
    TLogonOption* DestLogonOption = nullptr;   // not owned
};
