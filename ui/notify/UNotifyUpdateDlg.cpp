/*
 * Asks the web site for the latest version on worker threads and brings the outcome back to the UI
 * thread as a modal dialog. NotifyUpdate and CheckUpdate both hand a body to StartCheck, which
 * gives it a thread and an HTTP client; the body calls FetchLatestVersion, and PostNotice queues
 * the dialog. The threads, clients and receiver object are shared through Checks().
 * InstallNotifyUpdateHook has to run first, because PostNotice drops a notice while there is no
 * receiver, and StopUpdateChecks ends the cycle by aborting and joining what still runs.
 */
#include "ui/notify/UNotifyUpdateDlg.h"

#include "core/ULog.h"
#include "core/URegistryUtil.h"
#include "core/UUIServices.h"
#include "core/UVersionUtil.h"
#include "engine/UHttpClient.h"
#include "ui/framework/UServices.h"
#include "ui/notify/UWebSite.h"
#include "ui_UNotifyUpdateDlg.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QUrl>

#include <atomic>
#include <cctype>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

const char* const UpdateSettingsKey = "Software\\Tarnwick\\Sheetlane2";

namespace {

const char* const Product = "Sheetlane2";

// The running checks, the clients they use (so that the end of the run can abort
// them) and the UI-thread object the notices are posted to.
struct TChecks {
    // Guards Threads, Clients and Receiver; the two atomics below are also read without it.
    std::mutex Lock;
    std::list<std::thread> Threads;
    std::vector<THttpClient*> Clients;
    QPointer<QObject> Receiver;
    std::atomic<bool> Stopping{false};
    std::atomic<int> Shown{0};
};

TChecks& Checks() {
    static TChecks* checks = new TChecks(); // outlives every thread that may still look at it
    return *checks;
}

std::string Today(const QDateTime& now) { return now.date().toString("yyyyMMdd").toStdString(); }

// "-1", any other non-zero number or "True" in any case.
bool ReadsTrue(const std::string& text) {
    const QString t = QString::fromStdString(text).trimmed();
    if (t.compare("true", Qt::CaseInsensitive) == 0) return true;
    bool ok = false;
    const long long n = t.toLongLong(&ok);
    return ok && n != 0;
}

// The dot-separated whole numbers of a version text; empty when it is not one.
std::vector<long long> VersionParts(const std::string& text) {
    std::vector<long long> parts;
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    if (b == e) return {};
    long long value = 0;
    // A part holds at most nine digits: a tenth falls through to the rejecting branch, so value
    // cannot overflow.
    int digits = 0;
    // Runs one step past the last character so that the end closes a part just as a dot does:
    // "3.6" stores 3 at the dot and 6 at the end. An empty part, as in "3..6" or "3.", rejects the
    // whole text.
    for (size_t i = b; i <= e; ++i) {
        if (i == e || text[i] == '.') {
            if (digits == 0) return {};
            parts.push_back(value);
            value = 0;
            digits = 0;
        } else if (std::isdigit(static_cast<unsigned char>(text[i])) && digits < 9) {
            value = value * 10 + (text[i] - '0');
            ++digits;
        } else {
            return {};
        }
    }
    return parts;
}

// Runs the check body on its own thread; whatever it throws ends there.
void StartCheck(std::function<void(THttpClient&)> body) {
    TChecks& c = Checks();
    std::lock_guard<std::mutex> guard(c.Lock);
    // Read under the lock that StopUpdateChecks holds while it sets the flag and takes the list,
    // so no thread can slip in behind it and stay unjoined.
    if (c.Stopping) return;
    c.Threads.emplace_back([body = std::move(body)] {
        TChecks& c = Checks();
        THttpClient client;
        client.ConnectTimeout = 10;
        client.TotalTimeout = 30;
        client.LowSpeedTime = 15;
        // The abort flag of the client is cleared when a request starts, so the
        // stop request is also checked at every transfer notification.
        client.OnProgress = [&client](int64_t, int64_t) {
            if (Checks().Stopping) client.Abort();
        };
        {
            std::lock_guard<std::mutex> guard(c.Lock);
            // The client lives on this thread's stack. It is listed only while it exists, and
            // StopUpdateChecks calls Abort under the same lock, so it never reaches a destroyed
            // client.
            c.Clients.push_back(&client);
        }
        try {
            // A stop that came before the client was listed had nothing to abort, hence this
            // second look at the flag.
            if (!c.Stopping) body(client);
        } catch (const std::exception& e) {
            // Logging can throw too, and an exception that leaves a thread function terminates the
            // program.
            try {
                TLog::GetGlobalLogger()->Debug(std::string("Update check failed: ") + e.what());
            } catch (...) {
            }
        } catch (...) {
        }
        std::lock_guard<std::mutex> guard(c.Lock);
        std::erase(c.Clients, &client);
    });
}

// Asks the UI thread to show a notice (dropped when the run is ending); a
// failure text shows the failed-check notice instead of the two others.
void PostNotice(bool newer, bool onDemand, std::string current, std::string latest, std::string failure = {}) {
    TChecks& c = Checks();
    std::lock_guard<std::mutex> guard(c.Lock);
    // Receiver is deleted under this same lock, so the pointer stays valid until the call is
    // queued.
    if (c.Stopping || !c.Receiver) return;
    QMetaObject::invokeMethod(
        c.Receiver.data(),
        [=] {
            TNotifyUpdateDlg dlg;
            if (onDemand) dlg.setWindowTitle("Check Update");
            if (failure.empty())
                dlg.ShowNotice(newer, current, latest);
            else
                dlg.ShowFailure(current, failure);
            // Counted before exec, which returns only when the user closes the dialog.
            Checks().Shown++;
            dlg.exec();
        },
        Qt::QueuedConnection);
}

// The web site's answer, or why there is none: a check that could not ask, or
// got no version back, knows nothing about the latest version.
struct TLatest {
    std::string Version;
    std::string Failure; // empty when Version is the site's answer
};

TLatest FetchLatestVersion(THttpClient& client) {
    TLatest latest;
    try {
        const THttpResponse r = client.GetText(VersionCheckUrl());
        // An answer that is no version, such as an HTML page, has to become a failure here:
        // IsNewer would merely return false for it, and CheckUpdate would then report the current
        // version as the latest.
        if (r.Status != 200)
            latest.Failure = "the web site answered with status " + std::to_string(r.Status);
        else if (VersionParts(r.Body).empty())
            latest.Failure = "the web site's answer is not a version number";
        else
            latest.Version = r.Body;
    } catch (const std::exception& e) {
        latest.Failure = e.what();
    }
    if (!latest.Failure.empty()) TLog::GetGlobalLogger()->Debug("Update check: " + latest.Failure);
    return latest;
}

} // namespace

TNotifyUpdateDlg::TNotifyUpdateDlg(QWidget* parent) : QDialog(parent), FUi(std::make_unique<Ui::NotifyUpdateDlg>()) {
    FUi->setupUi(this);
    // The size is set before the move because the centring uses rect().
    setFixedSize(460, 163);
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    connect(FUi->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(FUi->lblLink, &QLabel::linkActivated, this, [this](const QString& url) { ShellOpenReported(this, url); });
    connect(FUi->chkNotShow, &QCheckBox::toggled, this, [](bool on) {
        try {
            // ReadsTrue takes "-1" as true, which makes NotifyUpdate return before it asks the
            // site; "0" lets it go on.
            WriteUserRegString(UpdateSettingsKey, "NotNotifyUpdate", on ? "-1" : "0");
        } catch (const std::exception& e) {
            ShowError(nullptr, QString::fromStdString(e.what()));
        }
    });
}

TNotifyUpdateDlg::~TNotifyUpdateDlg() = default;

void TNotifyUpdateDlg::ShowNotice(bool newer, const std::string& current, const std::string& latest) {
    FCurrent = current;
    FLatest = latest;
    const TWebSite site = TWebSite::Load();
    std::string url;
    if (newer) {
        FUi->lblHeader->setText(QString::fromStdString("Updates are available for " + std::string(Product) +
                                                       ", version " + latest));
        FUi->lblNotify->setText("Please download and install latest version from ");
        url = site.HomePage;
    } else {
        FUi->lblHeader->setText(
            QString::fromStdString("This is the latest version (" + current + ") of " + std::string(Product)));
        FUi->lblNotify->setText("You can see update news on this page: ");
        url = site.Url("update_news.php") + "?product=" + Product;
    }
    SetLink(url);
}

void TNotifyUpdateDlg::SetLink(const std::string& url) {
    // A long address is shortened in the middle to fit the fixed-size dialog; the
    // link and its tip keep all of it.
    const QString full = QString::fromStdString(url);
    // Shortened as plain text and escaped afterwards, so the cut cannot split an HTML entity.
    const QString shown = FUi->lblLink->fontMetrics().elidedText(full, Qt::ElideMiddle, 400);
    FUi->lblLink->setText("<a href=\"" + full.toHtmlEscaped() + "\">" + shown.toHtmlEscaped() + "</a>");
    FUi->lblLink->setToolTip(full);
}

void TNotifyUpdateDlg::ShowFailure(const std::string& current, const std::string& reason) {
    FCurrent = current;
    // Keeps LatestVersion() from returning the version of an earlier notice in the same dialog.
    FLatest.clear();
    FUi->lblHeader->setText(
        QString::fromStdString("Could not check for a newer version of " + std::string(Product) + ": " + reason));
    FUi->lblNotify->setText("You can see update news on this page: ");
    SetLink(TWebSite::Load().Url("update_news.php") + "?product=" + Product);
}

void TNotifyUpdateDlg::NotifyUpdate() {
    // Taken once, before the thread starts, so the due test and the stored date use the same
    // moment even if the check runs past midnight.
    const QDateTime now = Services().Now();
    StartCheck([now](THttpClient& client) {
        bool dueNow = false;
        const std::string notNotify = GetUserRegString(UpdateSettingsKey, "NotNotifyUpdate");
        if (notNotify.empty()) {
            WriteUserRegString(UpdateSettingsKey, "NotNotifyUpdate", "False");
            // On the very first run the site is asked at once. IsCheckDue is skipped because, with
            // no stored date, it would only store today and answer false.
            dueNow = true;
        }
        if (ReadsTrue(notNotify)) return;
        if (!dueNow && !IsCheckDue(now)) return;
        const std::string current = CurrentMajorMinor();
        const TLatest latest = FetchLatestVersion(client);
        // A stopped check leaves here, before the date is written.
        if (Checks().Stopping) return;
        // A failed check at start-up stays silent: nobody asked for it.
        if (latest.Failure.empty() && IsNewer(latest.Version, current)) PostNotice(true, false, current, latest.Version);
        // Written after a failed check as well, so the next start-up attempt waits until
        // IsCheckDue allows it.
        WriteUserRegString(UpdateSettingsKey, "CheckUpdateDate", Today(now));
    });
}

void CheckUpdate() {
    const QDateTime now = Services().Now();
    // Looks at neither "NotNotifyUpdate" nor the stored date, but writes the date at the end,
    // which also puts off the next start-up check.
    StartCheck([now](THttpClient& client) {
        const std::string current = CurrentMajorMinor();
        const TLatest latest = FetchLatestVersion(client);
        if (Checks().Stopping) return;
        // The user asked: a check that failed says so, never "the latest version".
        PostNotice(IsNewer(latest.Version, current), true, current, latest.Version, latest.Failure);
        WriteUserRegString(UpdateSettingsKey, "CheckUpdateDate", Today(now));
    });
}

std::string HttpGetText(const std::string& url) {
    // This client is not listed in Checks(), so StopUpdateChecks does not abort it; the call
    // blocks its caller until an answer or a time-out.
    THttpClient client;
    client.ConnectTimeout = 10;
    client.TotalTimeout = 30;
    client.LowSpeedTime = 15;
    const THttpResponse r = client.GetText(url);
    return r.Status == 200 ? r.Body : std::string();
}

bool IsNewer(const std::string& latest, const std::string& current) {
    const std::vector<long long> l = VersionParts(latest), c = VersionParts(current);
    if (l.empty() || c.empty()) return false;
    for (size_t i = 0; i < std::max(l.size(), c.size()); ++i) {
        // Parts compare as numbers and a missing one counts as 0: "3.10" is newer than "3.9",
        // while "3.6.0" equals "3.6".
        const long long a = i < l.size() ? l[i] : 0, b = i < c.size() ? c[i] : 0;
        if (a != b) return a > b;
    }
    return false;
}

bool IsCheckDue(const QDateTime& now) {
    const std::string stored = GetUserRegString(UpdateSettingsKey, "CheckUpdateDate");
    if (stored.empty()) {
        WriteUserRegString(UpdateSettingsKey, "CheckUpdateDate", Today(now));
        return false;
    }
    // The eight-digit test comes first because std::stoi throws on text that is not a number.
    bool digits = stored.size() == 8;
    for (char ch : stored) digits = digits && std::isdigit(static_cast<unsigned char>(ch));
    const QDate day = digits ? QDate(std::stoi(stored.substr(0, 4)), std::stoi(stored.substr(4, 2)),
                                     std::stoi(stored.substr(6, 2)))
                             : QDate();
    // A text that is no date would otherwise never let the check run again.
    if (!day.isValid()) return true;
    // Counted from midnight, not from the hour of the last check: one made at 23:00 is due again
    // just after the following midnight. Exactly 24 hours is not yet enough.
    return QDateTime(day, QTime(0, 0)).secsTo(now) > 24 * 60 * 60;
}

// A query string stays in the result, and an address ending in "/" gives an empty text.
std::string UrlFileName(const std::string& url) {
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string CurrentMajorMinor() {
    std::string major, minor, release, build;
    SplitVersionString(GetProgramVersionString(), major, minor, release, build);
    return major + "." + minor;
}

std::string VersionCheckUrl() {
    // The full version is sent, percent-encoded so that a blank or "&" in it cannot break the
    // query.
    return TWebSite::Load().Url("versioncheck.php") + "?product=" + Product +
           "&version=" + QUrl::toPercentEncoding(QString::fromStdString(GetProgramVersionString())).toStdString();
}

void InstallNotifyUpdateHook() {
    TChecks& c = Checks();
    {
        std::lock_guard<std::mutex> guard(c.Lock);
        // Lets checks start again after an earlier StopUpdateChecks.
        c.Stopping = false;
        // Queued notices run on the thread this object is created on, which is why installing
        // belongs on the UI thread.
        if (!c.Receiver) c.Receiver = new QObject(QCoreApplication::instance());
    }
    SetNotifyUpdateHook([] { TNotifyUpdateDlg::NotifyUpdate(); });
}

void StopUpdateChecks() {
    SetNotifyUpdateHook(nullptr);
    TChecks& c = Checks();
    std::list<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(c.Lock);
        c.Stopping = true;
        for (THttpClient* client : c.Clients) client->Abort();
        threads.swap(c.Threads);
    }
    // Joined with the lock released: a finishing check needs it to take its client off the list,
    // so holding it here would deadlock.
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
    std::lock_guard<std::mutex> guard(c.Lock);
    // Deleting the receiver also discards notices that are queued but not yet shown.
    delete c.Receiver.data();
    c.Receiver = nullptr;
}

void JoinUpdateChecks() {
    TChecks& c = Checks();
    std::list<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(c.Lock);
        // A check started during the wait goes into the emptied list and is not joined. Notices
        // may still be waiting in the event queue on return.
        threads.swap(c.Threads);
    }
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

int UpdateNoticesShown() { return Checks().Shown; }
