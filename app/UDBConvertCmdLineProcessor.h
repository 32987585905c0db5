// The command-line run of a database import: logon from the arguments or from
// the session file's logon section, then one session, a workspace of sessions
// or an SQL script.
#pragma once

#include "core/UCmdLineProcessor.h"

#include <functional>
#include <string>
#include <vector>

class TConvertSession;
class TConvertSessionObjectFactory;
class TDBConvertObjectFactory;
class TDBLogon;
class TDBObjectFactory;
struct TRunFile;
struct TRunOutput;

class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
public:
    using TCmdLineProcessor::TCmdLineProcessor;

    // Nothing to run (NothingToRun) is a failure, said on stderr and in the
    // log before the logon; otherwise logs on and runs the workspace, the
    // session or the SQL file.
    bool Process() override;
    // No output of the run (AddRunFiles) may name an input or another
    // output (RefuseRunOutputs). logAtFault is set when the log is the output
    // refused: nothing may be written to it then.
    std::string RefuseOutputs(const std::string& logFile, bool& logAtFault) const override;
    // Every file the run writes (the log file `logFile` first, then each
    // session's files as TConvertSession::AddRunFiles names them), appended
    // to `outputs`; every file it reads (the workspace list, the SQL script,
    // each session file and each of its source files, every workbook of a
    // folder, the session= file that gives a workspace its logon), appended
    // to `inputs`. A session listed twice is one session: its runs follow
    // each other. The sessions are read for their keys only: nothing is
    // downloaded, opened or written.
    void AddRunFiles(const std::string& logFile, std::vector<TRunOutput>& outputs,
                     std::vector<TRunFile>& inputs) const;
    // The session files of the run (each session of workspace=, else
    // session=) and every file it writes (the outputs of AddRunFiles).
    void RunFilesToLock(const std::string& logFile, std::vector<std::string>& sessions,
                        std::vector<TLockedFile>& outputs) const override;
    // Why the parameters give nothing to run (no session, workspace or SQL
    // file), naming the empty ones, the keys no run reads and the arguments
    // that are no "name=value" parameter; "" when they do.
    std::string NothingToRun() const;

    void SetSourceDBObjectFactory(TDBObjectFactory* f) { FSourceDB = f; }
    void SetDestDBObjectFactory(TDBObjectFactory* f) { FDestDB = f; }
    void SetSourceConvertObjectFactory(TDBConvertObjectFactory* f) { FSourceConvert = f; }
    void SetDestConvertObjectFactory(TDBConvertObjectFactory* f) { FDestConvert = f; }
    void SetSessionObjectFactory(TConvertSessionObjectFactory* f) { FSessionFactory = f; }
    // The logon of each side (owned by the application); a successful logon
    // binds that side's convert object factory to the logon's connection.
    void SetSourceLogon(TDBLogon* logon) { FSourceLogon = logon; }
    void SetDestLogon(TDBLogon* logon) { FDestLogon = logon; }

    // True when the logon of every side that has a factory succeeded.
    bool Logon();
    void RunWorkspace(const std::string& workspaceFile);
    void RunSessionFile(const std::string& sessionFile);
    // target: "source", "dest" or "check".
    void RunSqlFile(const std::string& sqlFile, const std::string& target);
    // The session file (under its full path) has the section, ignoring case.
    bool SessionHasSection(const std::string& section) const;

protected:
    // The DB2 logon of one side, from the parameters or from a logon section.
    virtual bool LoginFromCommandLine(TDBObjectFactory& factory);
    virtual bool LoginFromIni(TDBObjectFactory& factory, const std::string& fileName, const std::string& section);
    // Runs one session file (the session handler); FLastResumeLine is then
    // the run's last line saying where it resumes.
    virtual void RunSession(const std::string& sessionFile);
    std::string FLastResumeLine;
    std::vector<std::string> FBookResumeLines; // a folder session's, one per workbook not imported in full

    std::string FWorkspaceFile;
    std::string FSessionFile;
    std::string FSqlFile;
    std::string FSqlTarget;
    TDBObjectFactory* FSourceDB = nullptr;
    TDBObjectFactory* FDestDB = nullptr;
    TDBConvertObjectFactory* FSourceConvert = nullptr;
    TDBConvertObjectFactory* FDestConvert = nullptr;
    TConvertSessionObjectFactory* FSessionFactory = nullptr;
    TDBLogon* FSourceLogon = nullptr;
    TDBLogon* FDestLogon = nullptr;

private:
    // The session files the run runs: the lines of workspace=, else session=.
    std::vector<std::string> SessionsToRun() const;
    // With workspace=: the list, the session= that gives its logon and every
    // session it lists, which no folder session of the run takes for an
    // item (TConvertSession::SetRunInputs). Empty without a workspace.
    std::vector<std::string> WorkspaceFiles() const;
    // Each of them, loaded for its keys only (nullptr when it is no session
    // file or cannot be read).
    void ForEachSession(const std::function<void(const std::string&, const TConvertSession*)>& visit) const;
    TDBLogon* LogonOf(const TDBObjectFactory& factory) const;
    void BindConnection(const TDBObjectFactory& factory);
};
