// Logon, logoff and the connected state over the destination database side.
#pragma once

class TDBObjectFactory;

class TDBFacade {
public:
    void SetFactory(TDBObjectFactory* factory) { FFactory = factory; }
    TDBObjectFactory* Factory() const { return FFactory; }
    // Logs off first, then shows the logon form; true when connected afterwards.
    // False without a database side.
    bool Logon();
    // True when the connection is closed afterwards.
    bool Logoff();
    bool IsConnected() const;

private:
    TDBObjectFactory* FFactory = nullptr; // not owned
};
