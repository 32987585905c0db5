// The files a run writes, asked of a session in one place: what the run
// locks against every other run before it writes anything.
#pragma once

#include "core/URunLock.h"

#include <string>
#include <vector>

class TConvertSession;

// Every file a run of `session` writes besides its run log `runLog` (the SQL
// file and its ".bak", each source's bad-rows file, ...), with the words that
// name each in a message.
std::vector<TLockedFile> RunFilesToLock(const TConvertSession& session, const std::string& runLog);
