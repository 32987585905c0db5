// The update check: once a day at start-up (unless the user turned the notice off)
// and on demand, the maker's web site is asked for the latest version on a
// background thread; the answer is shown in the "Upgrade Notify" dialog, which is
// made, shown and freed on the UI thread. Nothing thrown on the check thread leaves
// it, and a check still running when the window run ends is aborted and joined.
#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class NotifyUpdateDlg;
}

// The settings key of "NotNotifyUpdate" and "CheckUpdateDate".
extern const char* const UpdateSettingsKey;

class TNotifyUpdateDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNotifyUpdateDlg(QWidget* parent = nullptr);
    ~TNotifyUpdateDlg() override;

    // Fills the labels with the available-update notice (newer) or the latest-version one.
    void ShowNotice(bool newer, const std::string& current, const std::string& latest);
    // Fills the labels with the notice of a check that got no version (the reason
    // given), linking the update-news page.
    void ShowFailure(const std::string& current, const std::string& reason);
    const std::string& CurrentVersion() const { return FCurrent; }
    const std::string& LatestVersion() const { return FLatest; }

    // The start-up check: starts it on a background thread and returns at once.
    static void NotifyUpdate();

private:
    void SetLink(const std::string& url);

    std::unique_ptr<Ui::NotifyUpdateDlg> FUi;
    std::string FCurrent, FLatest;
};

// The on-demand check ("Check Update"): starts it and returns at once; the dialog
// follows on the UI thread with one of the two notices, or with the failed-check
// notice when the site could not be asked or gave no version.
void CheckUpdate();

// GET of the URL with time-outs: the body when the status is 200, else empty.
// Raises on a transport failure (no answer, time-out, abort).
std::string HttpGetText(const std::string& url);
// True when the latest version (dot-decimal text such as "3.6", whatever the
// locale) is greater part by part than the current "major.minor"; an empty or
// malformed answer is never newer.
bool IsNewer(const std::string& latest, const std::string& current);
// Whether the start-up check is due by "CheckUpdateDate" at the moment `now`:
// due when more than a day passed since midnight of the stored day, or when the
// stored text is not a date; a missing or empty value stores today and is not due.
bool IsCheckDue(const QDateTime& now);
// The text after the last "/".
std::string UrlFileName(const std::string& url);

// The program's "major.minor".
std::string CurrentMajorMinor();
// "versioncheck.php?product=Sheetlane2&version=..." on the configured web site.
std::string VersionCheckUrl();

// Makes NotifyUpdate the core's update-notice hook (UI thread, application made).
void InstallNotifyUpdateHook();
// Removes the hook, aborts every running check and joins it (before the
// application object goes).
void StopUpdateChecks();
// Waits for the running checks to end by themselves (tests).
void JoinUpdateChecks();
// How many notices were shown since the start (tests).
int UpdateNoticesShown();
