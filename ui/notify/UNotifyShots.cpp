/*
 * Registers two pictures of the update dialog, one per notice, each made by a callback that fills
 * a new dialog directly through ShowNotice, so neither a check thread nor a web request is
 * involved.
 */
#include "ui/notify/UNotifyShots.h"

#include "ui/framework/UFormShots.h"
#include "ui/notify/UNotifyUpdateDlg.h"

void RegisterNotifyFormShots() {
    RegisterFormShot({"tasks", "NotifyUpdateDlg-available", [] {
                          auto d = std::make_unique<TNotifyUpdateDlg>();
                          d->ShowNotice(true, CurrentMajorMinor(), "3.6");
                          return d;
                      }});
    RegisterFormShot({"tasks", "NotifyUpdateDlg-latest", [] {
                          auto d = std::make_unique<TNotifyUpdateDlg>();
                          d->setWindowTitle("Check Update");
                          d->ShowNotice(false, CurrentMajorMinor(), CurrentMajorMinor());
                          return d;
                      }});
}
