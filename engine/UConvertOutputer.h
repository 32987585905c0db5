// An outputer bound to the run loop's status events.
#pragma once

#include "engine/UOutputer.h"

class TConvertStatus;

class TConvertOutputer : public TOutputer {
    SL2_CLASS(TConvertOutputer)
    ~TConvertOutputer() override;
    // Makes the five Do* operations the handlers of Status's events.
    void Attach() override;
    virtual void DoError() = 0;
    virtual void DoErrorLimit() = 0;
    virtual void DoStart() = 0;
    virtual void DoEnd() = 0;
    virtual void DoProgress() = 0;
    // Status.NoteText to the log (Output).
    virtual void DoNote();
    // Status.WarningText to the log (Output) at warning level.
    virtual void DoWarning();

    void SetStatus(TConvertStatus* status) { Status = status; }
    TConvertStatus* GetStatus() const { return Status; }

protected:
    TConvertStatus* Status = nullptr; // not owned
};
