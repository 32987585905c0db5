#include "app/ULogonBatchOptions.h"

#include "db/ULogonOption.h"

#include <stdexcept>
#include <sys/stat.h>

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
        if (DestLogonOption) DestLogonOption->SaveToIni(SessionFile, "TargetDB");
        if ((SourceLogonOption || DestLogonOption) && chmod(SessionFile.c_str(), 0600) != 0)
            throw std::runtime_error("can not restrict its access to the owner");
    } catch (const std::exception& e) {
        throw std::runtime_error("Can not save the logon into session file " + SessionFile + ":\n" + e.what());
    }
    WriteBatchScript();
}

std::string TLogonBatchOptions::DisplayText(TLogonOption* option) {
    return option ? MaskPassword(option->GetParamsText()) : std::string();
}
