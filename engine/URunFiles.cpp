#include "engine/URunFiles.h"

#include "engine/UConvertSession.h"

std::vector<TLockedFile> RunFilesToLock(const TConvertSession& session, const std::string& runLog) {
    std::vector<TRunOutput> outputs;
    std::vector<TRunFile> inputs;
    session.AddRunFiles(runLog, outputs, inputs);
    std::vector<TLockedFile> files;
    files.reserve(outputs.size());
    for (const TRunOutput& output : outputs) files.push_back({output.Path, output.Words});
    return files;
}
