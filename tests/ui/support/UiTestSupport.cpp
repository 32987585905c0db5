#include "ui/support/UiTestSupport.h"

#include "ui/framework/UFindComponent.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// ---- recording services ----

TMsgResult TRecordingServices::MessageBox(QWidget* parent, TMsgKind kind, const QString& title, const QString& text,
                                          unsigned buttons, TMsgResult defaultButton) {
    Calls.push_back({"MessageBox", title.toStdString(), text.toStdString()});
    if (RealMessageBoxes) return TUiServices::MessageBox(parent, kind, title, text, buttons, defaultButton);
    // A queued answer is returned as it is, without a check that the box offers that button.
    if (!MessageAnswers.empty()) {
        TMsgResult r = MessageAnswers.front();
        MessageAnswers.pop_front();
        return r;
    }
    // With the queue empty the button set decides: OK wins over Cancel, Yes over No, and a set
    // with neither OK nor Yes gives Cancel. defaultButton has no say here.
    if (buttons & mbOK) return TMsgResult::OK;
    if (buttons & mbYes) return TMsgResult::Yes;
    return TMsgResult::Cancel;
}

// Input box, file, folder and font dialogs all draw from this one queue, so answers must be queued
// in the order the dialogs open, whatever their kind.
QString TRecordingServices::NextText() {
    if (TextAnswers.empty()) return QString();
    QString r = TextAnswers.front();
    TextAnswers.pop_front();
    return r;
}

bool TRecordingServices::InputBox(QWidget*, const QString& title, const QString& prompt, QString& value) {
    Calls.push_back({"InputBox", title.toStdString(), prompt.toStdString()});
    QString answer = NextText();
    // A queued empty string is used up and counts as a cancel, just like an empty queue; value
    // then keeps what the caller passed in.
    if (answer.isEmpty()) return false;
    value = answer;
    return true;
}

QString TRecordingServices::OpenFileName(QWidget*, const QString& title, const QString& folder, const QString& filter) {
    Calls.push_back({"OpenFileName", title.toStdString(), folder.toStdString(), filter.toStdString()});
    return NextText();
}

QString TRecordingServices::SaveFileName(QWidget*, const QString& title, const QString& fileName, const QString& filter) {
    Calls.push_back({"SaveFileName", title.toStdString(), fileName.toStdString(), filter.toStdString()});
    return NextText();
}

QString TRecordingServices::FolderName(QWidget*, const QString& title, const QString& folder) {
    Calls.push_back({"FolderName", title.toStdString(), folder.toStdString()});
    return NextText();
}

bool TRecordingServices::ChooseFont(QWidget*, QFont& font) {
    Calls.push_back({"ChooseFont", "", font.family().toStdString()});
    QString family = NextText();
    if (family.isEmpty()) return false;
    font.setFamily(family);
    return true;
}

void TRecordingServices::ShellOpen(const QString& pathOrUrl, std::function<void(int)> answered) {
    Calls.push_back({"ShellOpen", "", pathOrUrl.toStdString()});
    Opened.push_back(pathOrUrl);
    // On the faked path the callback runs before ShellOpen returns, so callers see the answer
    // synchronously; ShellOpenStatus plays no part when the real opener runs.
    if (RealShellOpen) TUiServices::ShellOpen(pathOrUrl, std::move(answered));
    else if (answered) answered(ShellOpenStatus);
}

void TRecordingServices::BeginWaitCursor() {
    // Depth goes back to 0 once every begin has its end, while the shown count only grows: two
    // balanced pairs leave 0 and 2.
    ++WaitCursorDepth;
    ++WaitCursorShown;
}

void TRecordingServices::EndWaitCursor() { --WaitCursorDepth; }

std::vector<TRecordingServices::TCall> TRecordingServices::CallsOf(const std::string& kind) const {
    std::vector<TCall> out;
    for (const TCall& c : Calls)
        if (c.Kind == kind) out.push_back(c);
    return out;
}

TFakeServicesScope::TFakeServicesScope() {
    auto fake = std::make_unique<TRecordingServices>();
    // The raw pointer is taken before the move, as the services slot owns the fake from then on.
    FFake = fake.get();
    FPrevious = SetServices(std::move(fake));
}

// The fake leaves the slot here, so references obtained through the scope must not outlive it.
// Nested scopes have to end in reverse order.
TFakeServicesScope::~TFakeServicesScope() { SetServices(std::move(FPrevious)); }

// ---- modal driver ----

QWidget* FindTopLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName().compare(name, Qt::CaseInsensitive) == 0) return w;
    return nullptr;
}

void ClickButton(QWidget* form, const QString& name) {
    // The click is delivered synchronously: a modal dialog opened by its handler keeps this call
    // from returning until that dialog closes.
    QTest::mouseClick(FindControl<QAbstractButton>(form, name), Qt::LeftButton);
}

TModalDriver::TModalDriver(int timeoutMs) : FTimeoutMs(timeoutMs) {
    FTimer.setInterval(10);
    // Whichever event loop is running delivers the timer, so polling goes on while the test itself
    // is blocked in a dialog's exec().
    connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
    FTimer.start();
    FWatchdog.setSingleShot(true);
    connect(&FWatchdog, &QTimer::timeout, this, [this] {
        if (FBusy) GiveUp();
    });
}

TModalDriver::~TModalDriver() {
    FTimer.stop();
    FWatchdog.stop();
}

void TModalDriver::When(const QString& name, std::function<void(QWidget*)> action) {
    FPending.push_back({name, std::move(action)});
}

QStringList TModalDriver::Missed() const {
    // Names given up on come first, then steps still waiting, so a call before the dialogs are
    // through lists pending ones too.
    QStringList out = FMissed;
    for (const TStep& s : FPending) out << s.Name;
    return out;
}

void TModalDriver::Poll() {
    if (FBusy || FPending.empty()) return;
    // Time is counted in ticks, not by the clock: a 10000 ms limit is 1000 polls of 10 ms. Ticks
    // with no step pending do not count.
    FElapsedMs += FTimer.interval();
    if (QWidget* w = FindTopLevel(FPending.front().Name)) {
        // The step leaves the queue before its action runs, so the action may add steps, and a
        // give-up meanwhile does not list it as pending.
        TStep step = std::move(FPending.front());
        FPending.pop_front();
        FElapsedMs = 0;
        // An action that opens a modal dialog itself (a click made inside the
        // step instead of from the event loop) waits in that dialog's loop, where
        // this poll's timer never fires again: no further step runs there. The
        // watchdog, a timer of its own, closes it so that the test fails instead
        // of hanging.
        FBusy = true;
        FWatchdog.start(FTimeoutMs);
        step.Action(w);
        FWatchdog.stop();
        FBusy = false;
        return;
    }
    if (FElapsedMs < FTimeoutMs) return;
    GiveUp();
}

void TModalDriver::GiveUp() {
    // Record what never came and close whatever modal window is open.
    if (FBusy) FMissed << "(a dialog opened inside a step)";
    for (const TStep& s : FPending) FMissed << s.Name;
    // Clearing the queue makes AllDone() true after a failure as well, so a test has to check
    // Missed() too.
    FPending.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal()) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        }
}

// ---- python server ----

TPythonServer::TPythonServer(const std::string& script, const std::vector<std::string>& args) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) throw std::runtime_error("pipe failed");
    const std::string path = std::string(SL2_SOURCE_DIR) + "/tests/ui/data/" + script;
    FPid = fork();
    if (FPid == 0) {
        dup2(pipeFd[1], STDOUT_FILENO);
        close(pipeFd[0]);
        close(pipeFd[1]);
        std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-u"), const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/usr/bin/python3", argv.data());
        // Reached only if execv fails; _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    // The parent's write end must go, or the read below would never see end of file when the child
    // dies before printing a line.
    close(pipeFd[1]);
    std::string line;
    char c;
    while (read(pipeFd[0], &c, 1) == 1 && c != '\n') line += c;
    close(pipeFd[0]);
    const size_t space = line.rfind(' ');
    // The number after the last space counts: "listening on 8123" gives 8123, and so does a bare
    // "8123". Text that is no number gives 0 and throws.
    FPort = std::atoi(line.c_str() + (space == std::string::npos ? 0 : space + 1));
    if (FPort <= 0) throw std::runtime_error("The test server did not start: " + line);
}

TPythonServer::~TPythonServer() {
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        // Reaps the child so no zombie stays behind; this waits for as long as the script takes to
        // end after SIGTERM.
        waitpid(FPid, nullptr, 0);
    }
}

std::string TPythonServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + "/" + path;
}

// ---- the desktop's opener ----

TStandInOpener::TStandInOpener(int status) : FPath(std::getenv("PATH") ? std::getenv("PATH") : "") {
    // The counter gives every opener its own folder, since mkdir fails on one that exists and an
    // earlier log must not be read as this one's.
    static int count = 0;
    FDir = UiTestRoot() + "/opener-" + std::to_string(++count);
    if (mkdir(FDir.c_str(), 0700) != 0) throw std::runtime_error("Can not create " + FDir);
    const std::string script = FDir + "/xdg-open";
    WriteFileText(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + FDir + "/called\"\nexit " + std::to_string(status) + "\n");
    if (chmod(script.c_str(), 0700) != 0) throw std::runtime_error("Can not make " + script + " executable");
    // Put in front, the folder wins the lookup of xdg-open, while other programs are still found
    // on the old PATH.
    setenv("PATH", (FDir + ":" + FPath).c_str(), 1);
}

TStandInOpener::~TStandInOpener() { setenv("PATH", FPath.c_str(), 1); }

std::vector<std::string> TStandInOpener::Arguments() const {
    std::vector<std::string> out;
    // Before the first call there is no log file; it reads as empty text and gives an empty list.
    std::istringstream in(ReadFileText(FDir + "/called"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // done() is asked once more after the loop, even when it already held, so it must be
    // repeatable and free of side effects.
    return done();
}

// ---- files ----

std::string ReadFileText(const std::string& path) {
    // Binary mode keeps line ends such as \r\n as stored, so files compare byte for byte. A
    // missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

QJsonObject ReadJsonFile(const std::string& path) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFileText(path))).object();
}
