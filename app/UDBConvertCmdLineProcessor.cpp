#include "app/UDBConvertCmdLineProcessor.h"

#include "app/UConvertSessionCmdHandler.h"
#include "core/UExitStatus.h"
#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "core/URunLock.h"
#include "engine/URunFiles.h"
#include "core/UStringUtil.h"
#include "db/UDBConvertObjectFactory.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UNamedValues.h"
#include "db/UUniConnection.h"
#include "db/USqlExecutor.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "platform/UAtomicFile.h"
#include "platform/UIniFile.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <filesystem>
#include <sstream>
#include <vector>
#include <stdexcept>
#include <strings.h>

namespace {

const char* const kRunParams[] = {"session", "workspace", "sql", "source_sql", "dest_sql"};

// The workspace list's text, its lines the session file names, decoded as
// a session file is: a UTF-8 mark dropped, UTF-16 (a Windows editor's
// "Unicode") read as such, and a file that is not UTF-8 read as Windows-1252
// (a Windows editor's "ANSI"), so that "Übersicht.xlf" names the session
// saved under that name. Raises for UTF-16 cut inside a character.
std::string WorkspaceText(const std::string& workspace) {
    bool bom = false;
    int utf16 = 0;
    return DecodeIniBytes(workspace, ReadWholeFile(workspace), bom, utf16);
}

// A line of the workspace list as the session file it names: a CR of a
// Windows line end dropped. An empty line, or one of blanks and tabs alone
// (an editor's indent left on the last line), names no session.
bool WorkspaceLineNamesASession(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.find_first_not_of(" \t") != std::string::npos;
}

// The keys a command-line run reads: what to run, the log, and the logon
// (with any name holding "database" or "server").
bool IsKnownKey(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (name.find("database") != std::string::npos || name.find("server") != std::string::npos) return true;
    static const char* const others[] = {"logfile",     "db2_username", "username", "db2_password", "password",
                                         "db2_protocol", "protocol",    "db2_hostname", "hostname", "db2_port",
                                         "port",        "db2_unicode"};
    for (const char* key : kRunParams)
        if (name == key) return true;
    for (const char* key : others)
        if (name == key) return true;
    return false;
}

} // namespace

std::string TDBConvertCmdLineProcessor::NothingToRun() const {
    for (const char* key : kRunParams)
        if (!GetParam(key).empty()) return {};
    std::vector<std::string> notes;
    for (const std::string& p : FParams) {
        const size_t eq = p.find('=');
        if (eq == std::string::npos) {
            // "sheetlane2 big.xlf": a file named without its key runs nothing.
            const bool session = FSessionFactory && FSessionFactory->IsSessionFile(p);
            notes.push_back("the argument " + p + " is no name=value parameter" +
                            (session ? " (session=" + p + " runs the session)" : std::string()));
            continue;
        }
        const std::string name = Trim(p.substr(0, eq));
        if (!IsKnownKey(name)) notes.push_back("unknown key " + name);
        else
            for (const char* key : kRunParams)
                if (strcasecmp(name.c_str(), key) == 0) notes.push_back(name + "= is empty");
    }
    std::string text = "Nothing to run: the command line gives no file to run (session=, workspace=, sql=, "
                       "source_sql= or dest_sql=)";
    for (size_t i = 0; i < notes.size(); ++i) text += (i == 0 ? "; " : ", ") + notes[i];
    return text + ".";
}

bool TDBConvertCmdLineProcessor::Process() {
    FSessionFile = GetParam("session");
    // A misspelt or empty key would otherwise run nothing and pass for a
    // success: a scheduled task with a typo would report success every night.
    if (const std::string nothing = NothingToRun(); !nothing.empty()) {
        std::fprintf(stderr, "%s\n", nothing.c_str());
        LogFailure(nothing);
        return false;
    }
    if (!Logon()) return false;
    FWorkspaceFile = GetParam("workspace");
    if (!FWorkspaceFile.empty()) {
        RunWorkspace(FWorkspaceFile);
    } else if (!FSessionFile.empty()) {
        RunSessionFile(FSessionFile);
    } else {
        static const char* const sqlParams[][2] = {{"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
        for (const auto& p : sqlParams) {
            std::string file = GetParam(p[0]);
            if (file.empty()) continue;
            FSqlFile = file;
            FSqlTarget = p[1];
            RunSqlFile(FSqlFile, FSqlTarget);
            break;
        }
    }
    return true;
}

std::string TDBConvertCmdLineProcessor::RefuseOutputs(const std::string& logFile, bool& logAtFault) const {
    std::vector<TRunOutput> outputs;
    std::vector<TRunFile> inputs;
    AddRunFiles(logFile, outputs, inputs);
    size_t at = outputs.size();
    const std::string refusal = RefuseRunOutputs(outputs, inputs, &at);
    // The run log is the first output: refused, it is not written either.
    logAtFault = !logFile.empty() && at == 0;
    return refusal;
}

std::vector<std::string> TDBConvertCmdLineProcessor::SessionsToRun() const {
    std::vector<std::string> sessions;
    const std::string workspace = GetParam("workspace");
    // With a workspace the workspace runs: session= gives the logon only.
    if (!GetParam("session").empty() && workspace.empty()) sessions.push_back(GetParam("session"));
    std::string text;
    std::error_code ec;
    if (!workspace.empty() && std::filesystem::is_regular_file(workspace, ec)) {
        try {
            text = WorkspaceText(workspace);
        } catch (const std::exception&) {
            return sessions; // the run says why the list cannot be read
        }
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (WorkspaceLineNamesASession(line)) sessions.push_back(line);
        }
    }
    return sessions;
}

std::vector<std::string> TDBConvertCmdLineProcessor::WorkspaceFiles() const {
    const std::string workspace = GetParam("workspace");
    if (workspace.empty()) return {};
    std::vector<std::string> files{workspace};
    if (!GetParam("session").empty()) files.push_back(GetParam("session"));
    for (const std::string& session : SessionsToRun()) files.push_back(session);
    return files;
}

void TDBConvertCmdLineProcessor::ForEachSession(
    const std::function<void(const std::string&, const TConvertSession*)>& visit) const {
    std::error_code ec;
    const std::vector<std::string> workspaceFiles = WorkspaceFiles();
    for (const std::string& session : SessionsToRun()) {
        if (!FSessionFactory || !FSessionFactory->IsSessionFile(session) ||
            !std::filesystem::is_regular_file(session, ec)) {
            visit(session, nullptr);
            continue;
        }
        std::unique_ptr<TConvertSession> loaded;
        try {
            TKeysOnlyLoad keysOnly;
            loaded = FSessionFactory->LoadConvertSession(session);
            loaded->SetRunInputs(workspaceFiles);
            try {
                loaded->GetItemCount(); // a folder lists its workbooks
            } catch (const std::exception&) {
                // The run itself says why the session has no items.
            }
        } catch (...) {
            // A session that cannot be read fails on its own when it runs;
            // its file is checked all the same.
            loaded.reset();
        }
        visit(session, loaded.get());
    }
}

void TDBConvertCmdLineProcessor::AddRunFiles(const std::string& logFile, std::vector<TRunOutput>& outputs,
                                             std::vector<TRunFile>& inputs) const {
    if (!logFile.empty()) outputs.push_back(RunLogOutput("logfile=" + logFile, logFile));
    const std::string workspace = GetParam("workspace");
    if (!workspace.empty()) inputs.push_back({workspace, "the workspace list " + workspace});
    if (!workspace.empty() && !GetParam("session").empty())
        inputs.push_back({GetParam("session"), "the session file " + GetParam("session") + " (its logon)"});
    for (const char* key : kRunParams)
        if (std::string(key).find("sql") != std::string::npos && !GetParam(key).empty())
            inputs.push_back({GetParam(key), "the SQL script " + GetParam(key)});
    const size_t sessionCount = SessionsToRun().size();
    std::vector<std::string> visited;
    ForEachSession([&](const std::string& session, const TConvertSession* loaded) {
        // A session listed twice runs twice, one run after the other: its
        // files are one run's, never compared with themselves.
        for (const std::string& earlier : visited)
            if (IsSameFilePath(earlier, session)) return;
        visited.push_back(session);
        inputs.push_back({session, "the session file " + session});
        if (!loaded) return;
        const size_t firstOutput = outputs.size();
        const size_t firstInput = inputs.size();
        try {
            loaded->AddRunFiles(logFile, outputs, inputs);
        } catch (...) {
            outputs.resize(firstOutput);
            inputs.resize(firstInput);
            return;
        }
        const std::string of = " of session " + session;
        for (size_t i = firstOutput; i < outputs.size(); ++i) {
            outputs[i].Words += of;
            if (sessionCount > 1) outputs[i].Names += of;
        }
        for (size_t i = firstInput; i < inputs.size(); ++i) inputs[i].Words += of;
    });
}

void TDBConvertCmdLineProcessor::RunFilesToLock(const std::string& logFile, std::vector<std::string>& sessions,
                                                std::vector<TLockedFile>& outputs) const {
    // The files the outputs check compares are the files the run locks: one list.
    sessions = SessionsToRun();
    std::vector<TRunOutput> files;
    std::vector<TRunFile> inputs;
    AddRunFiles(logFile, files, inputs);
    for (const TRunOutput& file : files)
        if (!file.LockedWhenWritten) outputs.push_back({file.Path, file.Words});
}

bool TDBConvertCmdLineProcessor::SessionHasSection(const std::string& section) const {
    if (FSessionFile.empty()) return false;
    std::error_code ec;
    std::string full = std::filesystem::absolute(FSessionFile, ec).string();
    if (ec || !std::filesystem::is_regular_file(full, ec)) return false;
    TMyIniFile ini(full);
    for (const auto& s : ini.ReadSections())
        if (strcasecmp(s.c_str(), section.c_str()) == 0) return true;
    return false;
}

bool TDBConvertCmdLineProcessor::Logon() {
    if (!FSourceDB && !FDestDB) return true;
    try {
        bool fromParams = HasParamNameContaining({"database", "server"});
        bool shared = FSourceDB && FSourceDB == FDestDB;
        std::string sessionFull;
        if (!FSessionFile.empty()) {
            std::error_code ec;
            sessionFull = std::filesystem::absolute(FSessionFile, ec).string();
        }
        if (FSourceDB) {
            bool ok;
            if (fromParams) ok = LoginFromCommandLine(*FSourceDB);
            else if (SessionHasSection("SourceDB")) ok = LoginFromIni(*FSourceDB, sessionFull, "SourceDB");
            else if (shared && SessionHasSection("TargetDB")) ok = LoginFromIni(*FSourceDB, sessionFull, "TargetDB");
            else {
                LogFailure("Can not logon Source DB, no cmd params, no ini values.");
                return false;
            }
            if (!ok) {
                FStatus.NoteFailure("source logon failed");
                return false;
            }
            if (shared) return true;
        }
        if (FDestDB) {
            bool ok;
            if (fromParams) ok = LoginFromCommandLine(*FDestDB);
            else if (SessionHasSection("TargetDB")) ok = LoginFromIni(*FDestDB, sessionFull, "TargetDB");
            else {
                LogFailure("Can not logon Target DB, no cmd params, no ini values.");
                return false;
            }
            if (!ok) FStatus.NoteFailure("destination logon failed");
            return ok;
        }
        return true;
    } catch (const std::exception& e) {
        LogFailure(e.what());
        return false;
    }
}

TDBLogon* TDBConvertCmdLineProcessor::LogonOf(const TDBObjectFactory& factory) const {
    TDBLogon* logon = &factory == FSourceDB ? FSourceLogon : &factory == FDestDB ? FDestLogon : nullptr;
    if (!logon) throw std::runtime_error("Can not logon: no logon for the " + factory.GetProviderName() + " database.");
    return logon;
}

void TDBConvertCmdLineProcessor::BindConnection(const TDBObjectFactory& factory) {
    // The side's readers, writers and table destination work on the DB object
    // factory's connection, while the logon opened a connection of its own
    // (through its tunnel when it has one): the factory's connection takes the
    // logged-on settings and the logon's open connection itself, so the server
    // sees one log-on, and the logon's connection is left closed.
    TUniConnection* from = LogonOf(factory)->GetConnection();
    TUniConnection* to = factory.GetConnection();
    if (from && to && from != to) {
        to->ProviderName = from->ProviderName;
        to->Username = from->Username;
        to->Password = from->Password;
        to->Server = from->Server;
        to->Port = from->Port;
        to->Database = from->Database;
        to->Protocol = from->Protocol;
        for (const char* option : {"UseUnicode", "ConnectString", "Driver"})
            to->SetSpecificOption(option, from->GetSpecificOption(option));
        to->TakeOver(*from);
    }
    if (&factory == FSourceDB && FSourceConvert) FSourceConvert->SetConnection(to);
    if (&factory == FDestDB && FDestConvert) FDestConvert->SetConnection(to);
}

bool TDBConvertCmdLineProcessor::LoginFromCommandLine(TDBObjectFactory& factory) {
    TNamedValues params;
    for (const auto& p : FParams) {
        auto eq = p.find('=');
        if (eq != std::string::npos) params.Add(p.substr(0, eq), p.substr(eq + 1));
    }
    bool ok = LogonOf(factory)->LoginFromCommandLine(params);
    if (ok) BindConnection(factory);
    return ok;
}

bool TDBConvertCmdLineProcessor::LoginFromIni(TDBObjectFactory& factory, const std::string& fileName,
                                              const std::string& section) {
    bool ok = LogonOf(factory)->LoginFromIni(fileName, section);
    if (ok) BindConnection(factory);
    return ok;
}

void TDBConvertCmdLineProcessor::RunWorkspace(const std::string& workspaceFile) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(workspaceFile, ec)) {
        LogFailure("workspace file: " + workspaceFile + " not exists.");
        return;
    }
    FLogger->Info(workspaceFile);
    std::istringstream in(WorkspaceText(workspaceFile));
    std::string line;
    // Every session of the list runs: one that fails is named and the next
    // one runs, and the log ends with the names of all that failed, then
    // with what to do now, one step per session, so that a workspace is
    // taken up session by session and no session's rows land twice. Each
    // step is also logged as its session ends: a workspace killed before its
    // end keeps the steps of the sessions it ran, the session in flight is
    // the one named after the last of them, and those after it never ran.
    std::vector<std::string> failed;
    std::vector<std::string> steps;
    int sessions = 0;
    while (std::getline(in, line)) {
        // Workspaces written on Windows end their lines in CR LF. An empty
        // line (a list ending in an empty line) is no session.
        if (!WorkspaceLineNamesASession(line)) continue;
        ++sessions;
        const int before = FStatus.FailureCount();
        FLastResumeLine.clear();
        FBookResumeLines.clear();
        try {
            RunSessionFile(line);
        } catch (const std::exception& e) {
            LogFailure("session file: " + line + " failed: " + e.what());
        } catch (...) {
            LogFailure("session file: " + line + " failed: Unknown exception");
        }
        const bool sessionFailed = FStatus.FailureCount() != before;
        if (sessionFailed) failed.push_back(line);
        if (!sessionFailed)
            steps.push_back(line + ": nothing to do (its rows are in the table, or in its bad-rows files)");
        else if (!FBookResumeLines.empty()) {
            // A folder session: each workbook it did not import in full has a
            // line of its own, and the last of them alone would leave the others.
            std::string all;
            for (const std::string& l : FBookResumeLines) all += (all.empty() ? "" : " | ") + l;
            steps.push_back(line + ": take up each workbook as its line says: " + all);
        } else if (FLastResumeLine.empty())
            steps.push_back(line + ": run it again as it stands (it committed no row)");
        else
            steps.push_back(line + ": resume it as its last line that says where it resumes: " + FLastResumeLine);
        FLogger->Info("step: " + steps.back());
    }
    if (!failed.empty()) {
        FLogger->Error("workspace " + workspaceFile + ": " + std::to_string(failed.size()) + " of " +
                       std::to_string(sessions) + " sessions failed:");
        for (const std::string& name : failed) FLogger->Error("failed: " + name);
    }
    if (sessions == 0) return;
    FLogger->Info("workspace " + workspaceFile + ": what to do now, one step per session (run none of them "
                  "otherwise, or its rows land twice):");
    for (const std::string& step : steps) FLogger->Info("step: " + step);
}

void TDBConvertCmdLineProcessor::RunSessionFile(const std::string& sessionFile) {
    std::error_code ec;
    if (sessionFile.empty() || !std::filesystem::is_regular_file(sessionFile, ec)) {
        LogFailure("session file: " + sessionFile + " not exists.");
        return;
    }
    FLogger->Info(sessionFile);
    if (!FSessionFactory || !FSessionFactory->IsSessionFile(sessionFile)) {
        LogFailure("invalid session file: " + sessionFile);
        return;
    }
    RunSession(sessionFile);
}

void TDBConvertCmdLineProcessor::RunSession(const std::string& sessionFile) {
    TConvertSessionCmdHandler handler(*FSessionFactory, FStatus);
    try {
        handler.Run(sessionFile, FLogFile, WorkspaceFiles());
    } catch (...) {
        FLastResumeLine = handler.LastResumeLine();
        FBookResumeLines = handler.WorkbookResumeLines();
        throw;
    }
    FLastResumeLine = handler.LastResumeLine();
    FBookResumeLines = handler.WorkbookResumeLines();
}

void TDBConvertCmdLineProcessor::RunSqlFile(const std::string& sqlFile, const std::string& target) {
    TDBObjectFactory* factory = nullptr;
    if (target == "source") factory = FSourceDB;
    else if (target == "dest") factory = FDestDB;
    else factory = FSourceDB ? FSourceDB : FDestDB;
    if (!factory) {
        LogFailure("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
        return;
    }
    FLogger->Info("start execute sql.");
    try {
        std::string text = ReadWholeFile(sqlFile);
        FLogger->Info(text);
        TSqlExecutor* executor = factory->GetSqlExecutor();
        if (!executor) throw std::runtime_error("no SQL executor for " + factory->GetProviderName());
        if (!executor->ExecuteSql(text)) FStatus.NoteFailure("the SQL script " + sqlFile + " failed");
    } catch (const std::exception& e) {
        LogFailure(std::string("exception: ") + e.what());
    }
    FLogger->Info("end execute sql.");
}
