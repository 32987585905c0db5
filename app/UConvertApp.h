// The conversion layer of the application object: it owns the session object
// factory and publishes it as the current one.
#pragma once

#include "core/UApp.h"

#include <memory>
#include <string>

class TConvertSessionObjectFactory;

class TConvertApp : public TApp {
public:
    TConvertApp();
    ~TConvertApp() override;

    // The start-up steps that need the complete object (virtual calls): the
    // session object factory, the databases, the current factory. A failure
    // is shown with the error report and raised again with its message.
    void Initialize();

    // The singleton as a TConvertApp; raises "TConvertApp not create." when there is none.
    static TConvertApp* CurrentConvertApp();

    virtual void InitDatabases() = 0;
    virtual void FreeDatabases() = 0;
    virtual void CreateSessionObjectFactory() = 0;
    virtual bool GetFormatDateAsText() { return false; }

    TConvertSessionObjectFactory* GetSessionObjectFactory() const { return FSessionObjectFactory.get(); }

protected:
    std::unique_ptr<TConvertSessionObjectFactory> FSessionObjectFactory;
};
