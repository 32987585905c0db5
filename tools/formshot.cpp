// formshot AREA OUTDIR [FORM...]: shows each form of the area (or the named
// ones) with its sample content and writes OUTDIR/<Form>.png and
// OUTDIR/<Form>.json (the dump of its named controls). formshot --list names
// every area and form. Run it under a display (tools/formshots.sh uses Xvfb).
#include "app/UStartup.h"
#include "platform/UProcess.h"
#include "ui/framework/UFormDump.h"
#include "ui/framework/UFormShots.h"
#include "ui/main/UFrameworkShots.h"
#include "ui/wizard/UWizardShots.h"
#include "ui/main/UGuiRun.h"
#include "ui/notify/UNotifyShots.h"
#include "ui/tasks/UTaskShots.h"
#include "ui/main/UMainShots.h"
#include "ui/main/UStartTaskDlg.h"
#include "ui/wizard/UNTo1Shots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Keeps the event loop running for about ms milliseconds, so that shows, paints and timers queued
// by a form are handled before its picture is taken. A round handles events for up to 20 ms and
// then sleeps 10 ms, so the wait can overrun slightly; with ms at 0 or below it returns at once
// and handles no events.
void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

} // namespace

int main(int argc, char** argv) {
    // The count passed on is 1, so only the program name is covered; AREA, OUTDIR and the form
    // names are read from argv further down.
    SetProcessArgs(1, argv);
    PrepareGuiProcess(argv[0]);
    RegisterStartupClasses();
    RegisterUiClasses();
    RegisterFrameworkFormShots();
    RegisterTaskFormShots();
    RegisterNotifyFormShots();
    RegisterMainFormShots();
    RegisterWizardFormShots();
    RegisterNTo1FormShots();
    RegisterStartTaskFormShots();
    // Recognised only as the sole argument: with "--list x" argc is 3 and "--list" is taken as an
    // AREA.
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const TFormShot& s : FormShots()) std::printf("%s %s\n", s.Area.c_str(), s.Name.c_str());
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: formshot AREA OUTDIR [FORM...] | formshot --list\n");
        return 2;
    }
    const std::string area = argv[1];
    const QString out = QString::fromLocal8Bit(argv[2]);
    // With argc at 3 both pointers are equal, so the list is empty, which the loop takes as every
    // form of the area.
    std::vector<std::string> only(argv + 3, argv + argc);
    // mkpath also creates missing parents and succeeds when the directory already exists.
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "formshot: can not create %s\n", argv[2]);
        return 2;
    }
    int written = 0;
    for (const TFormShot& s : FormShots()) {
        if (s.Area != area) continue;
        if (!only.empty() && std::find(only.begin(), only.end(), s.Name) == only.end()) continue;
        // The form belongs to this pass and is destroyed at its end, before the next one is made.
        std::unique_ptr<QWidget> form = s.Make();
        form->show();
        form->raise();
        form->activateWindow();
        // The grab below needs a form that is laid out and painted, which happens only while
        // events are processed.
        Settle(400);
        const QString base = out + "/" + QString::fromStdString(s.Name);
        if (!form->grab().save(base + ".png", "PNG")) {
            std::fprintf(stderr, "formshot: can not write %s.png\n", base.toLocal8Bit().constData());
            return 1;
        }
        QFile json(base + ".json");
        if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate) || json.write(DumpFormText(form.get()).toUtf8()) < 0) {
            std::fprintf(stderr, "formshot: can not write %s.json\n", base.toLocal8Bit().constData());
            return 1;
        }
        std::printf("%s.png\n", base.toLocal8Bit().constData());
        ++written;
    }
    FinishGuiProcess();
    if (written == 0) {
        std::fprintf(stderr, "formshot: no form in area %s\n", area.c_str());
        return 1;
    }
    return 0;
}
