// The abstract maker of sessions: recognises session files and opens them.
#pragma once

#include "engine/URttiUtil.h"

#include <memory>
#include <string>

class TOutputer;
class TSessionExecutor;
class TTaskSession;

class TSessionObjectFactory : public TObject {
    SL2_CLASS(TSessionObjectFactory)
    // The file is a session file of a registered kind.
    virtual bool IsSessionFile(const std::string& fileName) const = 0;
    // The session stored in the file.
    virtual std::unique_ptr<TTaskSession> LoadSession(const std::string& fileName) = 0;
    // The runner of a session.
    virtual std::unique_ptr<TSessionExecutor> NewExecutor() = 0;
    // The outputer of a command-line run, writing to the log file only.
    virtual std::unique_ptr<TOutputer> NewLogOutputer(const std::string& sessionFile, const std::string& logFile) = 0;
};
