#include "app/UDBConvertApp.h"

#include "app/UDBConvertCmdLineProcessor.h"
#include "db/UDBConvertObjectFactory.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBUtil.h"
#include "db/UUniConnection.h"

#include <stdexcept>

TDBConvertApp::TDBConvertApp() = default;

TDBConvertApp::~TDBConvertApp() { FreeDatabases(); }

TDBConvertApp* TDBConvertApp::CurrentDBConvertApp() {
    if (!TApp::HasInstance()) throw std::runtime_error("TDBConvertApp not create.");
    auto* app = dynamic_cast<TDBConvertApp*>(TApp::Instance());
    if (!app) throw std::runtime_error("Invalid class typecast: the application is not a TDBConvertApp");
    return app;
}

void TDBConvertApp::InitSourceDBKind() {
    std::string code = ProductCode;
    auto pos = code.find("To");
    FSourceDBKind = pos == std::string::npos ? std::string() : ShortDBKindToKind(code.substr(0, pos));
}

void TDBConvertApp::InitDestDBKind() {
    std::string code = ProductCode;
    auto pos = code.find("To");
    FDestDBKind = pos == std::string::npos ? std::string() : ShortDBKindToKind(code.substr(pos + 2));
}

void TDBConvertApp::InitDatabases() {
    InitSourceDBKind();
    InitDestDBKind();
    if (!FSourceDBKind.empty()) {
        FOwnedSourceDBFactory = std::make_unique<TDBObjectFactory>(FSourceDBKind);
        FSourceDBFactory = FOwnedSourceDBFactory.get();
    }
    if (IsSameDB()) {
        FDestDBFactory = FSourceDBFactory;
    } else if (!FDestDBKind.empty()) {
        FOwnedDestDBFactory = std::make_unique<TDBObjectFactory>(FDestDBKind);
        FDestDBFactory = FOwnedDestDBFactory.get();
    }
    FSourceConvertFactory = std::make_unique<TDBConvertObjectFactory>();
    FDestConvertFactory = std::make_unique<TDBConvertObjectFactory>();
    if (FSourceDBFactory) FSourceConvertFactory->SetConnection(FSourceDBFactory->GetConnection());
    if (FDestDBFactory) FDestConvertFactory->SetConnection(FDestDBFactory->GetConnection());
}

void TDBConvertApp::FreeDatabases() {
    // The convert factories observe the connections: they go first.
    FSourceConvertFactory.reset();
    FDestConvertFactory.reset();
    FSourceDBFactory = nullptr;
    FOwnedSourceDBFactory.reset();
    FDestDBFactory = nullptr;
    FOwnedDestDBFactory.reset();
}

bool TDBConvertApp::RunCommandLine() {
    TDBConvertCmdLineProcessor processor;
    processor.SetSourceDBObjectFactory(FSourceDBFactory);
    processor.SetDestDBObjectFactory(FDestDBFactory);
    processor.SetSourceConvertObjectFactory(FSourceConvertFactory.get());
    processor.SetDestConvertObjectFactory(FDestConvertFactory.get());
    processor.SetSessionObjectFactory(FSessionObjectFactory.get());
    return processor.Execute();
}

namespace {
std::string InfoText(TDBObjectFactory* factory) {
    if (!factory || !factory->GetConnection() || !factory->GetConnection()->Connected()) return {};
    return "DB Type: " + factory->GetProviderName() + "\r\nVersion: " + factory->GetConnection()->ServerVersion();
}
} // namespace

std::string TDBConvertApp::GetSourceDBInfoText() const { return InfoText(FSourceDBFactory); }

std::string TDBConvertApp::GetDestDBInfoText() const { return InfoText(FDestDBFactory); }

std::string TDBConvertApp::GetSystemInfoText() {
    std::string text = TApp::GetSystemInfoText();
    auto version = [](TDBObjectFactory* f) -> std::string {
        if (!f || !f->GetConnection() || !f->GetConnection()->Connected()) return {};
        return f->GetConnection()->ServerVersion();
    };
    if (FSourceDBFactory && FSourceDBFactory->GetConnection() && FSourceDBFactory->GetConnection()->Connected())
        text += "\r\nSource DB Version: " + version(FSourceDBFactory);
    if (FDestDBFactory && FDestDBFactory->GetConnection() && FDestDBFactory->GetConnection()->Connected())
        text += "\r\nDest DB Version: " + version(FDestDBFactory);
    return text;
}
