/*
 * Reaches the logon and the connection through the factory and treats a missing one as logged off:
 * Logon then fails, Logoff reports success and IsConnected is false.
 */
#include "ui/main/UDBFacade.h"

#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniConnection.h"

bool TDBFacade::Logon() {
    if (!FFactory || !FFactory->GetLogon()) return false;
    FFactory->GetLogon()->Logoff();
    return FFactory->GetLogon()->LoginFromForm();
}

bool TDBFacade::Logoff() {
    if (!FFactory || !FFactory->GetLogon()) return true;
    FFactory->GetLogon()->Logoff();
    return !FFactory->GetLogon()->IsConnected();
}

bool TDBFacade::IsConnected() const {
    return FFactory && FFactory->GetConnection() && FFactory->GetConnection()->Connected();
}
