// The runner of one session.
#pragma once

#include "engine/URttiUtil.h"

class TTaskSession;
class TOutputer;

class TSessionExecutor : public TObject {
    SL2_CLASS(TSessionExecutor)
    virtual void SetSession(TTaskSession* session) { Session = session; }
    // Runs the session; true when the run went through.
    virtual bool Execute() = 0;
    // Asks a running session to stop.
    virtual void Stop() = 0;

    void SetOutputer(TOutputer* outputer) { Outputer = outputer; }
    TOutputer* GetOutputer() const { return Outputer; }

protected:
    TTaskSession* Session = nullptr; // not owned
    TOutputer* Outputer = nullptr;   // not owned
};
