// The abstract maker of sessions: recognises session files and opens them.
#pragma once

#include "engine/URttiUtil.h"

#include <memory>
#include <string>

class TTaskSession;

class TSessionObjectFactory : public TObject {
    SL2_CLASS(TSessionObjectFactory)
    // The file is a session file of a registered kind.
    virtual bool IsSessionFile(const std::string& fileName) const = 0;
    // The session stored in the file.
    virtual std::unique_ptr<TTaskSession> LoadSession(const std::string& fileName) = 0;
};
