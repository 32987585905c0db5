#include "core/UBatchOptions.h"

#include "platform/UAtomicFile.h"
#include "platform/UProcess.h"

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

bool TBatchOptions::Validate() {
    Message.clear();
    if (SessionFile.empty()) Message = "Please enter sessoin file name.";
    else if (LogFile.empty()) Message = "Please enter log file name.";
    else if (BatchFile.empty()) Message = "Please enter batch file name.";
    return Message.empty();
}

std::string TBatchOptions::ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string TBatchOptions::BuildBatchLine(const std::string& exePath) const {
    return ShellQuote(exePath) + "  " + ShellQuote(Key + "=" + SessionFile) + " " + ShellQuote("logfile=" + LogFile);
}

namespace {
std::string& ScriptProgram() {
    static std::string program;
    return program;
}
} // namespace

void TBatchOptions::SetScriptProgram(const std::string& path) { ScriptProgram() = path; }

void TBatchOptions::WriteBatchScript() const {
    const std::string program = ScriptProgram().empty() ? GetExecutablePath() : ScriptProgram();
    std::string text = "#!/bin/sh\n" + BuildBatchLine(program) + "\n";
    try {
        // Executable from the moment it is made, never writable by another
        // account whatever the umask, and never changed by its name afterwards
        // (a link put there would lead the change to another file).
        WriteFileAtomicWithMode(BatchFile, text, 0755);
    } catch (const std::exception& e) {
        throw std::runtime_error("Can not write batch file " + BatchFile + ":\n" + e.what());
    }
}

namespace {
// Replaces the final extension of the file-name part only, so that a dot in a
// folder name is never touched.
std::string ReplaceExt(const std::string& fileName, const std::string& ext) {
    std::filesystem::path p(fileName);
    if (!p.has_extension()) return fileName;
    return p.replace_extension(ext).string();
}
} // namespace

std::string TBatchOptions::ProposeLogFile(const std::string& sessionFile) { return ReplaceExt(sessionFile, ".log"); }

std::string TBatchOptions::ProposeBatchFile(const std::string& sessionFile) { return ReplaceExt(sessionFile, ".sh"); }

std::string TBatchOptions::MaskPassword(const std::string& paramsText) {
    const std::string marker = "password=\"";
    size_t at = paramsText.find(marker);
    if (at == std::string::npos) return paramsText;
    size_t valueStart = at + marker.size();
    size_t close = paramsText.find('"', valueStart);
    std::string rest = close == std::string::npos ? std::string() : paramsText.substr(close + 1);
    return paramsText.substr(0, at) + marker + "******\"" + rest;
}
