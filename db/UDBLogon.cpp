#include "db/UDBLogon.h"

#include "core/ULog.h"
#include "db/UDBHelper.h"
#include "db/UDBLogonOption.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBUtil.h"
#include "db/USSHConnection.h"
#include "db/UUniConnection.h"
#include "db/UUniProvider.h"
#include "db/UUniQuery.h"

#include <mutex>
#include <stdexcept>

namespace {

struct THooks {
    std::mutex Lock;
    TDBLogon::TLogonFormHook Form;
    TDBLogon::TMessageHook Message;
};

THooks& Hooks()
{
    static THooks* hooks = new THooks();
    return *hooks;
}

void ShowMessage(const std::string& text)
{
    TDBLogon::TMessageHook hook;
    {
        std::lock_guard<std::mutex> guard(Hooks().Lock);
        hook = Hooks().Message;
    }
    if (hook)
        hook(text);
    else
        TLog::GetGlobalLogger()->Error(text);
}

} // namespace

void TDBLogon::SetLogonFormHook(TLogonFormHook hook)
{
    std::lock_guard<std::mutex> guard(Hooks().Lock);
    Hooks().Form = std::move(hook);
}

void TDBLogon::SetMessageHook(TMessageHook hook)
{
    std::lock_guard<std::mutex> guard(Hooks().Lock);
    Hooks().Message = std::move(hook);
}

TDBLogon::TDBLogon(const std::string& kind) : TDBLogon(kind, nullptr) {}

TDBLogon::TDBLogon(const std::string& kind, std::unique_ptr<TUniConnection> connection) : FKind(kind)
{
    FProvider = CheckedCast<TUniProvider>(
        TRttiUtil::CreateComponentByClassName(BuildProviderComponentClassName(kind), nullptr), "TComponent");
    FConnection = connection ? std::move(connection) : TDBObjectFactory::NewConnection(kind);
    FTunnel = std::make_unique<TSSHConnection>();
    // The logon form is the window run's, made when it is first shown (LoginFromForm),
    // so a command-line run never needs a display.
    FOption = CreateAndCast<TDBLogonOption>(BuildProviderClassName(kind, "DBLogonOption"));
    FOption->AttachConnection(*FConnection);
}

TDBLogon::~TDBLogon()
{
    CloseAll();
}

void TDBLogon::CloseAll()
{
    // The database first: its session runs through the tunnel and must end cleanly.
    if (FConnection)
        FConnection->Disconnect();
    if (FTunnel)
        FTunnel->CloseTunnel();
}

std::string TDBLogon::GetConnectionText() const
{
    return FOption->GetConnectionText(*FConnection);
}

bool TDBLogon::LoginFromIni(const std::string& fileName, const std::string& section)
{
    FOption->LoadFromIni(fileName, section);
    FOption->ApplyToLogon(*FConnection, *FTunnel);
    if (FOption->UseSSH) {
        try {
            FTunnel->DestPort = FConnection->Port;
            FTunnel->OpenTunnel();
            FConnection->Server = "127.0.0.1";
            FConnection->Port = FTunnel->LocalPort;
            FConnection->Protocol = "TCPIP"; // a tunnel is always reached by host and port
        } catch (const std::exception& e) {
            throw std::runtime_error("Can not via ini login database " + FConnection->Database +
                                     ". At SSH connect: " + e.what());
        }
    }
    try {
        FConnection->Connect();
    } catch (const std::exception& e) {
        FTunnel->CloseTunnel(); // no connection, no use for the tunnel
        throw std::runtime_error("Can not via ini login database " + FConnection->Database + ". " + e.what());
    }
    bool connected = FConnection->Connected();
    FOption->AfterLogon(*FConnection);
    return connected;
}

bool TDBLogon::LoginFromCommandLine(const TNamedValues& params)
{
    FOption->LoadFromParams(params);
    FOption->ApplyToLogon(*FConnection, *FTunnel);
    try {
        FConnection->Connect();
    } catch (const std::exception& e) {
        throw std::runtime_error("Can not via cmd login database " + FConnection->Database + ". " + e.what());
    }
    bool connected = FConnection->Connected();
    FOption->AfterLogon(*FConnection);
    return connected;
}

bool TDBLogon::LoginFromForm()
{
    TLogonFormHook hook;
    {
        std::lock_guard<std::mutex> guard(Hooks().Lock);
        hook = Hooks().Form;
    }
    if (!hook)
        throw std::runtime_error("Can not show the logon form: there is no window in a command-line run");
    hook(*this);
    bool connected = FConnection->Connected();
    FOption->AfterLogon(*FConnection);
    return connected;
}

void TDBLogon::Logoff()
{
    CloseAll();
}

bool TDBLogon::IsConnected() const
{
    return FConnection->Connected();
}

bool TDBLogon::EnsureConnected()
{
    std::string sql = FTestSqlOverride;
    if (sql.empty())
        sql = TDBObjectFactory::NewDBHelper(FKind)->GetTestSql();
    bool ok;
    if (!sql.empty()) {
        try {
            TUniQuery query(FConnection.get());
            query.SetSQL(sql);
            query.Execute();
            ok = true;
        } catch (...) {
            ok = false;
        }
    } else {
        ok = FConnection->Connected();
    }
    if (ok)
        return true;
    // A connection that failed its test but still claims to be open is stale: drop it,
    // or the reconnect would be a no-op and the caller told a lie.
    if (FConnection->Connected())
        FConnection->Disconnect();
    try {
        // A tunnel whose SSH session died forwards nothing: open a new one
        // first rather than connecting into a port nobody serves.
        if (FOption->UseSSH && FTunnel && !FTunnel->IsTunnelOpen()) {
            TLog::GetGlobalLogger()->Info("SSH tunnel to " + FTunnel->Host + " is closed; opening it again");
            FTunnel->CloseTunnel();
            FTunnel->OpenTunnel();
            FConnection->Server = "127.0.0.1";
            FConnection->Port = FTunnel->LocalPort;
        }
        FConnection->Connect();
    } catch (const std::exception& e) {
        ShowMessage(e.what());
    }
    return FConnection->Connected();
}
