/*
 * Brings the application up in a fixed order, publishing its session object factory as the current
 * one only after the databases are ready, and withdraws it at destruction.
 */
#include "app/UConvertApp.h"

#include "core/UUIServices.h"
#include "engine/UConvertSessionObjectFactory.h"

#include <stdexcept>

TConvertApp::TConvertApp() = default;

TConvertApp::~TConvertApp() {
    // Another factory may be the current one by now, and that one stays; this object's own is
    // withdrawn before it is freed.
    if (CurrentSessionObjectFactory() == FSessionObjectFactory.get()) SetCurrentSessionObjectFactory(nullptr);
    FSessionObjectFactory.reset();
}

void TConvertApp::Initialize() {
    try {
        CreateSessionObjectFactory();
        InitDatabases();
        SetCurrentSessionObjectFactory(FSessionObjectFactory.get());
    } catch (const std::exception& e) {
        ShowExceptionReport(e.what());
        throw;
    }
}

TConvertApp* TConvertApp::CurrentConvertApp() {
    if (!TApp::HasInstance()) throw std::runtime_error("TConvertApp not create.");
    auto* app = dynamic_cast<TConvertApp*>(TApp::Instance());
    if (!app) throw std::runtime_error("Invalid class typecast: the application is not a TConvertApp");
    return app;
}
