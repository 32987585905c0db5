// What every UI suite shares: recording fakes of the UI services, a driver for
// modal dialogs, a local Python server and small file helpers. The suites run
// in one QApplication (offscreen) with a fresh HOME and fresh XDG folders.
#pragma once

#include "ui/framework/UServices.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The fresh folder that HOME and the XDG folders of this test process lie in.
std::string UiTestRoot();

// Records every service call; answers from queues (default: the first button,
// cancelled dialogs).
class TRecordingServices : public TUiServices {
public:
    struct TCall {
        std::string Kind;  // "MessageBox", "InputBox", "OpenFileName", ...
        std::string Title;
        std::string Text;
        std::string Filter = {}; // the file dialogs' filter
    };
    std::vector<TCall> Calls;
    std::deque<TMsgResult> MessageAnswers;
    std::deque<QString> TextAnswers; // input box and file/folder dialogs; empty = cancel
    std::vector<QString> Opened;
    int ShellOpenStatus = 0;     // the opener's exit status ShellOpen answers with, at once
    bool RealShellOpen = false;  // run the real opener (xdg-open on PATH) instead, still recording
    bool RealMessageBoxes = false; // show the real message boxes, still recording
    int SleptMs = 0;
    int WaitCursorDepth = 0;
    int WaitCursorShown = 0;
    QDateTime FixedNow = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));

    TMsgResult MessageBox(QWidget* parent, TMsgKind kind, const QString& title, const QString& text, unsigned buttons,
                          TMsgResult defaultButton) override;
    bool InputBox(QWidget* parent, const QString& title, const QString& prompt, QString& value) override;
    QString OpenFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& title, const QString& fileName, const QString& filter) override;
    QString FolderName(QWidget* parent, const QString& title, const QString& folder) override;
    bool ChooseFont(QWidget* parent, QFont& font) override;
    void ShellOpen(const QString& pathOrUrl, std::function<void(int status)> answered) override;
    QDateTime Now() override { return FixedNow; }
    void Sleep(int milliseconds) override { SleptMs += milliseconds; }
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    // The calls of one kind.
    std::vector<TCall> CallsOf(const std::string& kind) const;

private:
    QString NextText();
};

// Installs a fresh TRecordingServices for its lifetime.
class TFakeServicesScope {
public:
    TFakeServicesScope();
    ~TFakeServicesScope();
    TRecordingServices& operator*() { return *FFake; }
    TRecordingServices* operator->() { return FFake; }

private:
    TRecordingServices* FFake; // owned by the services slot
    std::unique_ptr<TUiServices> FPrevious;
};

// Drives modal dialogs: each expectation waits for a visible top-level widget of
// that objectName (case ignored) and runs its action once, in order. An action
// that opens a modal dialog must do so from the event loop (a queued click): a
// step never runs inside another step's action. Dialogs still open when the
// driver gives up, an action's own included, are closed so that no test hangs.
class TModalDriver : public QObject {
    Q_OBJECT
public:
    explicit TModalDriver(int timeoutMs = 10000);
    ~TModalDriver() override;
    void When(const QString& name, std::function<void(QWidget*)> action);
    // The names whose dialog never appeared.
    QStringList Missed() const;
    bool AllDone() const { return FPending.empty(); }

private:
    void Poll();
    void GiveUp();
    struct TStep {
        QString Name;
        std::function<void(QWidget*)> Action;
    };
    std::deque<TStep> FPending;
    QStringList FMissed;
    QTimer FTimer;
    QTimer FWatchdog; // while an action runs
    int FElapsedMs = 0;
    int FTimeoutMs;
    bool FBusy = false;
};

// A visible top-level widget of that objectName (case ignored); nullptr when none.
QWidget* FindTopLevel(const QString& name);

// Clicks the named button (QTest) on the form.
void ClickButton(QWidget* form, const QString& name);

// A Python script from tests/ui/data run as a local server on 127.0.0.1; its
// first output line must end with the port number.
class TPythonServer {
public:
    TPythonServer(const std::string& script, const std::vector<std::string>& args);
    ~TPythonServer();
    int Port() const { return FPort; }
    std::string Url(const std::string& path) const;

private:
    int FPid = -1;
    int FPort = 0;
};

// A stand-in xdg-open first on PATH for its lifetime: it notes its argument
// and exits with the status given. Tests let the real opener run meanwhile
// (TRecordingServices::RealShellOpen).
class TStandInOpener {
public:
    explicit TStandInOpener(int status);
    ~TStandInOpener();
    TStandInOpener(const TStandInOpener&) = delete;
    TStandInOpener& operator=(const TStandInOpener&) = delete;
    // The arguments it was called with, in order.
    std::vector<std::string> Arguments() const;

private:
    std::string FDir;
    std::string FPath; // PATH before
};

// Runs the event loop until done() holds or the time is up; the answer is done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
// The JSON file's object (an empty object when it cannot be parsed).
QJsonObject ReadJsonFile(const std::string& path);
