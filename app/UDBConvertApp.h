// The database layer of the application object: the database kinds taken from
// the product code, the DB object factories of both sides and the command-line run.
#pragma once

#include "app/UConvertApp.h"

#include <memory>
#include <string>

class TDBLogon;
class TDBObjectFactory;
class TDBConvertObjectFactory;
class TLogonOption;

class TDBConvertApp : public TConvertApp {
public:
    TDBConvertApp();
    ~TDBConvertApp() override;

    static TDBConvertApp* CurrentDBConvertApp();
    // The fixed product code "source word" + "To" + "destination word".
    static constexpr const char* ProductCode = "ExcelToDB2";

    bool RunCommandLine(TRunStatus& status) override;
    std::string GetSystemInfoText() override;
    void InitDatabases() override;
    void FreeDatabases() override;
    virtual void InitSourceDBKind();
    virtual void InitDestDBKind();
    virtual bool IsSameDB() const { return false; }
    // The logon option of each side's logon; nullptr without that side.
    TLogonOption* GetSourceLogonOption() const;
    TLogonOption* GetDestLogonOption() const;
    TDBLogon* GetSourceLogon() const { return FSourceLogon; }
    TDBLogon* GetDestLogon() const { return FDestLogon; }

    // "DB Type: " + provider + CR LF + "Version: " + server version, when that
    // side has a factory with an open connection; "" otherwise.
    std::string GetSourceDBInfoText() const;
    std::string GetDestDBInfoText() const;

    const std::string& GetSourceDBKind() const { return FSourceDBKind; }
    const std::string& GetDestDBKind() const { return FDestDBKind; }
    TDBObjectFactory* GetSourceDBObjectFactory() const { return FSourceDBFactory; }
    TDBObjectFactory* GetDestDBObjectFactory() const { return FDestDBFactory; }
    TDBConvertObjectFactory* GetSourceConvertObjectFactory() const { return FSourceConvertFactory.get(); }
    TDBConvertObjectFactory* GetDestConvertObjectFactory() const { return FDestConvertFactory.get(); }

protected:
    std::string FSourceDBKind;
    std::string FDestDBKind;
    // Owned through the two holders below; the destination pointer is the
    // source one when both sides share one database.
    TDBObjectFactory* FSourceDBFactory = nullptr;
    TDBObjectFactory* FDestDBFactory = nullptr;
    std::unique_ptr<TDBObjectFactory> FOwnedSourceDBFactory;
    std::unique_ptr<TDBObjectFactory> FOwnedDestDBFactory;
    std::unique_ptr<TDBConvertObjectFactory> FSourceConvertFactory;
    std::unique_ptr<TDBConvertObjectFactory> FDestConvertFactory;
    // The logon of each side, made with its DB object factory (shared like it).
    TDBLogon* FSourceLogon = nullptr;
    TDBLogon* FDestLogon = nullptr;
    std::unique_ptr<TDBLogon> FOwnedSourceLogon;
    std::unique_ptr<TDBLogon> FOwnedDestLogon;
};
