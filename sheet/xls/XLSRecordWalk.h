// Walks every record of an .xls stream in file order: the header checks of the record
// loop without its handlers. FILEPASS is checked as the record loop checks it and the
// rest of the stream decrypted in place, so callers see every record's data as
// stored or decrypted. Used by xlsdump and the fuzz target.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sheet/xls/XLSStream5.h"

class TXLSRecordWalk {
public:
    struct TRecord {
        int32_t Substream = 0; // 0 for the globals, then one per further BOF
        int64_t Number = 0;    // 0-based in the stream
        int64_t Offset = 0;    // of the header
        uint16_t Id = 0;
        uint16_t Length = 0;
        const uint8_t* Data = nullptr;
    };

    TXLSRecordWalk();
    ~TXLSRecordWalk();

    // Opens a file (or the bytes) by content. password: nullptr = none given (the
    // default password is tried), else the password to use.
    void Open(const std::string& fileName, const std::string* password);
    void OpenBytes(std::string bytes, const std::string* password);
    TXLSStream& Stream() { return FStream; }
    // The password that opened the file; empty when it is not encrypted.
    const std::string& PasswordInUse() const { return FPasswordInUse; }

    // Calls visit for every record; raises with record number, id and offset when a
    // record runs past the end of the stream or the FILEPASS check fails.
    void Walk(const std::function<void(const TRecord&)>& visit);

private:
    TXLSStream FStream;
    bool FHavePassword = false;
    std::string FPassword;
    std::string FPasswordInUse;
};
