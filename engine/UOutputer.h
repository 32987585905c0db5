// The text sink of a run, optionally mirrored into a log file.
#pragma once

#include <string>

#include "engine/URttiUtil.h"

class TOutputer : public TObject {
    SL2_CLASS(TOutputer)
    // Binds the outputer to a run.
    virtual void Attach() = 0;
    // Prepares a new run.
    virtual void Clear() {}
    // Appends "[time] " + text to the log file when one is set; a failing
    // append raises, so a run never reports into a log that is not written.
    virtual void Output(const std::string& text);

    // True when a line could not be written where it belongs (the run's
    // account is incomplete).
    virtual bool HasFailed() const { return false; }

    // The file is noted as a run log of this process (NoteRunLogFile).
    void SetLogFile(const std::string& fileName);
    const std::string& GetLogFile() const { return LogFile; }

protected:
    std::string LogFile;
};
