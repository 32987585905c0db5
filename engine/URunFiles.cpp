/*
 * Turns the outputs a session names into the lock list of a run, leaving out those that are locked
 * when written.
 */
#include "engine/URunFiles.h"

#include "engine/UConvertSession.h"

std::vector<TLockedFile> RunFilesToLock(const TConvertSession& session, const std::string& runLog) {
    const std::vector<TRunOutput> outputs = session.GetRunOutputs(runLog);
    std::vector<TLockedFile> files;
    files.reserve(outputs.size());
    for (const TRunOutput& output : outputs)
        if (!output.LockedWhenWritten) files.push_back({output.Path, output.Words});
    return files;
}
