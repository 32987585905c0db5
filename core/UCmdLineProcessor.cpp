#include "core/UCmdLineProcessor.h"

#include "core/UStringUtil.h"

#include "core/UExitStatus.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/URunLock.h"
#include "core/UTimeText.h"
#include "platform/UOutputFile.h"
#include "platform/UProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

std::vector<std::string> ProcessParams() {
    std::vector<std::string> params;
    for (int i = 1; i <= ParamCount(); ++i) params.push_back(ParamStr(i));
    return params;
}

} // namespace

TCmdLineProcessor::TCmdLineProcessor(TRunStatus& status) : TCmdLineProcessor(status, ProcessParams()) {}

TCmdLineProcessor::TCmdLineProcessor(TRunStatus& status, std::vector<std::string> params)
    : FStatus(status), FArgs(std::move(params)), FLogger(TLog::GetLogger("cmdline")) {}

TCmdLineProcessor::~TCmdLineProcessor() {
    if (FAppender) FLogger->RemoveAppender(FAppender.get());
    if (!FLogFile.empty()) ReleaseRunLogReserve(FLogFile);
}

bool TCmdLineProcessor::ParseArgs() {
    if (FArgs.empty()) return false;
    FParams = FArgs;
    // The names the check and the locks fill in are the names the run writes.
    if (!FMoment) FMoment = std::make_unique<TRunMoment>();
    FLogFile = GetParam("logfile");
    // Refused before the first line could land in a file the run reads.
    bool logAtFault = false;
    const std::string refusal = RefuseOutputs(FLogFile, logAtFault);
    if (!refusal.empty() && (logAtFault || FLogFile.empty())) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        FStatus.NoteFailure(refusal);
        return false;
    }
    // Another run writing this run's log, or running its session, or writing
    // one of its outputs: stopped before a byte is written. The log's lock
    // first, so that a refusal for another file can go into the log.
    std::string busy;
    if (refusal.empty()) {
        try {
            if (!FLogFile.empty()) FLogLock = std::make_unique<TRunLock>(std::vector<std::string>{},
                                                                    std::vector<TLockedFile>{{FLogFile, "the run log " + FLogFile}});
        } catch (const TRunLockBusy& e) {
            // Another run's log: not a line of this run goes into it.
            std::fprintf(stderr, "%s\n", e.what());
            FStatus.NoteFailure(e.what());
            return false;
        } catch (const std::exception& e) {
            // No lock to be had at all: the log says why nothing ran.
            busy = e.what();
        }
        if (busy.empty()) try {
            std::vector<std::string> sessions;
            std::vector<TLockedFile> outputs;
            RunFilesToLock(FLogFile, sessions, outputs);
            FRunLock = std::make_unique<TRunLock>(sessions, outputs);
        } catch (const std::exception& e) {
            busy = e.what();
        }
    }
    if (!FLogFile.empty()) {
        // Every later message goes to this file: find out now whether it can be
        // written, rather than losing the run's whole account.
        std::string why;
        const int fd = OpenOutputFile(FLogFile, O_WRONLY | O_APPEND | O_CREAT, 0644, why, true);
        if (fd < 0) {
            // What stopped the run already is said first: this log cannot say it.
            for (const std::string& said : {refusal, busy})
                if (!said.empty()) {
                    std::fprintf(stderr, "%s\n", said.c_str());
                    FStatus.NoteFailure(said);
                }
            std::string reason = "Can not write log file " + PathForMessage(FLogFile) + ":\n" + why;
            std::fprintf(stderr, "%s\n", reason.c_str());
            FStatus.NoteFailure(reason);
            return false;
        }
        ::close(fd);
        NoteRunLogFile(FLogFile);
    }
    if (FAppender) FLogger->RemoveAppender(FAppender.get());
    FAppender = std::make_unique<TFileLogAppender>(FLogFile);
    FAppender->SetInfoLevel();
    FLogger->AddAppender(FAppender.get());
    if (!refusal.empty() || !busy.empty()) {
        // The log is no input, and no other run's: the scheduled run's
        // account says why nothing ran.
        const std::string& why = refusal.empty() ? busy : refusal;
        std::fprintf(stderr, "%s\n", why.c_str());
        LogFailure(why);
        return false;
    }
    return true;
}

bool TCmdLineProcessor::Execute() {
    if (!ParseArgs()) return false;
    try {
        return Process();
    } catch (const std::exception& e) {
        LogFailure(e.what());
    } catch (...) {
        LogFailure("Unknown exception");
    }
    return false;
}

void TCmdLineProcessor::LogFailure(const std::string& text) {
    FStatus.NoteFailure(text);
    try {
        FLogger->Error(text);
    } catch (const std::exception& e) {
        // The log file itself failed: stderr is the last place the cause can go.
        std::fprintf(stderr, "%s\n%s\n", text.c_str(), e.what());
    }
}

std::string TCmdLineProcessor::GetParam(const std::string& name) const {
    for (const auto& p : FParams) {
        auto eq = p.find('=');
        if (eq == std::string::npos) continue;
        if (strcasecmp(p.substr(0, eq).c_str(), name.c_str()) == 0) return Trim(p.substr(eq + 1));
    }
    return {};
}

bool TCmdLineProcessor::HasParamNameContaining(const std::vector<std::string>& words) const {
    for (const auto& p : FParams) {
        auto eq = p.find('=');
        if (eq == std::string::npos) continue;
        std::string name = p.substr(0, eq);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        for (const auto& w : words)
            if (name.find(w) != std::string::npos) return true;
    }
    return false;
}
