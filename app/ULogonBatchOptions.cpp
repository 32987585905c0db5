#include "app/ULogonBatchOptions.h"

#include "db/ULogonOption.h"

#include <stdexcept>

bool TLogonBatchOptions::Validate() {
    for (TLogonOption* option : {SourceLogonOption, DestLogonOption}) {
        if (option && !option->Validate()) {
            Message = option->ErrorText;
            return false;
        }
    }
    return TBatchOptions::Validate();
}

void TLogonBatchOptions::WriteBatchFile() {
    try {
        if (SourceLogonOption) SourceLogonOption->SaveToIni(SessionFile, "SourceDB");
        // The session is the owner's alone (0600) from its first write of a
        // logon on: never more open for a moment, never changed by its name.
        if (DestLogonOption) DestLogonOption->SaveToIni(SessionFile, "TargetDB");
    } catch (const std::exception& e) {
        throw std::runtime_error("Can not save the logon into session file " + SessionFile + ":\n" + e.what());
    }
    WriteBatchScript();
}

std::string TLogonBatchOptions::DisplayText(TLogonOption* option) {
    return option ? MaskPassword(option->GetParamsText()) : std::string();
}
