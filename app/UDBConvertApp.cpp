/*
 * Sets up and tears down the database side of a conversion run. InitDatabases splits the product
 * code into two kinds, builds a factory and a logon for each side that has a kind, and hands the
 * factories' connections to the convert factories. RunCommandLine lends these objects to a
 * command-line processor, and the info texts read the same factories' connections. The raw
 * pointers only observe what the owning holders free, so FreeDatabases clears both together.
 */
#include "app/UDBConvertApp.h"

#include "app/UDBConvertCmdLineProcessor.h"
#include "db/UDBConvertObjectFactory.h"
#include "db/UDBLogon.h"
#include "db/UDBLogonOption.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBUtil.h"
#include "db/UTableDestOptions.h"
#include "db/UUniConnection.h"

#include <stdexcept>

TDBConvertApp::TDBConvertApp() = default;

// A virtual call made in a destructor stops at this class, so an override of FreeDatabases in a
// derived class does not run here.
TDBConvertApp::~TDBConvertApp() { FreeDatabases(); }

TDBConvertApp* TDBConvertApp::CurrentDBConvertApp() {
    if (!TApp::HasInstance()) throw std::runtime_error("TDBConvertApp not create.");
    auto* app = dynamic_cast<TDBConvertApp*>(TApp::Instance());
    if (!app) throw std::runtime_error("Invalid class typecast: the application is not a TDBConvertApp");
    return app;
}

void TDBConvertApp::InitSourceDBKind() {
    std::string code = ProductCode;
    // The code is cut at its first "To": in "ExcelToDB2" that is position 5, so "Excel" is looked
    // up here. Without a "To" the kind is empty and the side gets no factory of its own.
    auto pos = code.find("To");
    FSourceDBKind = pos == std::string::npos ? std::string() : ShortDBKindToKind(code.substr(0, pos));
}

void TDBConvertApp::InitDestDBKind() {
    std::string code = ProductCode;
    auto pos = code.find("To");
    // Skips the two letters of "To": from position 7 on, "ExcelToDB2" leaves "DB2".
    FDestDBKind = pos == std::string::npos ? std::string() : ShortDBKindToKind(code.substr(pos + 2));
}

void TDBConvertApp::InitDatabases() {
    InitSourceDBKind();
    InitDestDBKind();
    if (!FSourceDBKind.empty()) {
        FOwnedSourceDBFactory = std::make_unique<TDBObjectFactory>(FSourceDBKind);
        FSourceDBFactory = FOwnedSourceDBFactory.get();
        FOwnedSourceLogon = std::make_unique<TDBLogon>(FSourceDBKind);
        FSourceLogon = FOwnedSourceLogon.get();
    }
    // Sharing copies the pointers only; the destination's owning holders stay empty, so each
    // object is freed once, through the source holders.
    if (IsSameDB()) {
        FDestDBFactory = FSourceDBFactory;
        FDestLogon = FSourceLogon;
    } else if (!FDestDBKind.empty()) {
        FOwnedDestDBFactory = std::make_unique<TDBObjectFactory>(FDestDBKind);
        FDestDBFactory = FOwnedDestDBFactory.get();
        FOwnedDestLogon = std::make_unique<TDBLogon>(FDestDBKind);
        FDestLogon = FOwnedDestLogon.get();
    }
    FSourceConvertFactory = std::make_unique<TDBConvertObjectFactory>();
    FDestConvertFactory = std::make_unique<TDBConvertObjectFactory>();
    if (FSourceDBFactory) FSourceConvertFactory->SetConnection(FSourceDBFactory->GetConnection());
    if (FDestDBFactory) FDestConvertFactory->SetConnection(FDestDBFactory->GetConnection());
    TTableDestOptions::SetDestinationFactory(FDestDBFactory);
}

// After an explicit call the destructor comes here again and finds null pointers and empty
// holders.
void TDBConvertApp::FreeDatabases() {
    // The convert factories observe the connections: they go first.
    if (TTableDestOptions::GetDestinationFactory() == FDestDBFactory) TTableDestOptions::SetDestinationFactory(nullptr);
    FSourceConvertFactory.reset();
    FDestConvertFactory.reset();
    FSourceLogon = nullptr;
    FDestLogon = nullptr;
    FOwnedSourceLogon.reset();
    FOwnedDestLogon.reset();
    FSourceDBFactory = nullptr;
    FOwnedSourceDBFactory.reset();
    FDestDBFactory = nullptr;
    FOwnedDestDBFactory.reset();
}

bool TDBConvertApp::RunCommandLine(TRunStatus& status) {
    // Lives for this call only and borrows its pointers; a null DB factory stands for a side
    // without a database, whose logon is skipped.
    TDBConvertCmdLineProcessor processor(status);
    processor.SetSourceDBObjectFactory(FSourceDBFactory);
    processor.SetDestDBObjectFactory(FDestDBFactory);
    processor.SetSourceConvertObjectFactory(FSourceConvertFactory.get());
    processor.SetDestConvertObjectFactory(FDestConvertFactory.get());
    processor.SetSessionObjectFactory(FSessionObjectFactory.get());
    processor.SetSourceLogon(FSourceLogon);
    processor.SetDestLogon(FDestLogon);
    return processor.Execute();
}

TLogonOption* TDBConvertApp::GetSourceLogonOption() const {
    return FSourceLogon ? FSourceLogon->GetLogonOption() : nullptr;
}

TLogonOption* TDBConvertApp::GetDestLogonOption() const { return FDestLogon ? FDestLogon->GetLogonOption() : nullptr; }

namespace {
// Null covers no factory, no connection and a closed one, so a non-null result also tells the
// callers that the factory exists.
TUniConnection* OpenConnection(TDBObjectFactory* factory, TDBLogon*) {
    TUniConnection* c = factory ? factory->GetConnection() : nullptr;
    return c && c->Connected() ? c : nullptr;
}
} // namespace

std::string TDBConvertApp::GetSourceDBInfoText() const {
    TUniConnection* c = OpenConnection(FSourceDBFactory, FSourceLogon);
    return c ? "DB Type: " + FSourceDBFactory->GetProviderName() + "\r\nVersion: " + c->ServerVersion() : "";
}

std::string TDBConvertApp::GetDestDBInfoText() const {
    TUniConnection* c = OpenConnection(FDestDBFactory, FDestLogon);
    return c ? "DB Type: " + FDestDBFactory->GetProviderName() + "\r\nVersion: " + c->ServerVersion() : "";
}

std::string TDBConvertApp::GetSystemInfoText() {
    std::string text = TApp::GetSystemInfoText();
    // When both sides share one factory, the same version appears on both lines.
    if (TUniConnection* c = OpenConnection(FSourceDBFactory, FSourceLogon)) text += "\r\nSource DB Version: " + c->ServerVersion();
    if (TUniConnection* c = OpenConnection(FDestDBFactory, FDestLogon)) text += "\r\nDest DB Version: " + c->ServerVersion();
    return text;
}
