// The update check against a loopback web site: what is asked, what is announced,
// what is stored, and that nothing on the check thread can end the program.
#include "ui/support/UiTestSupport.h"

#include "core/URegistryUtil.h"
#include "core/USystemUtil.h"
#include "platform/URegistry.h"
#include "ui/notify/UNotifyUpdateDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QThread>

#include <clocale>
#include <filesystem>

namespace {

// A missing key and a missing value both come back as "<missing>", so a test comparing with a
// stored value fails with a readable text and cannot mistake an absent entry for an empty one.
std::string Setting(const char* name) {
    TRegistry reg;
    if (!reg.OpenKey(std::string("\\") + UpdateSettingsKey, false) || !reg.ValueExists(name)) return "<missing>";
    return reg.ReadString(name);
}

// A null value deletes the entry, which gives the state before a first start. Dates and flags are
// written as plain strings too.
void SetSetting(const char* name, const char* value) {
    TRegistry reg;
    reg.OpenKey(std::string("\\") + UpdateSettingsKey, true);
    if (value)
        reg.WriteString(name, value);
    else
        reg.DeleteValue(name);
}

// Texts copied out of the dialog while it is open, so that a test can compare them after it was
// closed. A default one, with Shown false and empty texts, means nothing was announced.
struct TNotice {
    bool Shown = false;
    QString Title, Header, Notify, Link;
};

// The folder Dir links a test with its Python server: the test writes mode.txt to choose the next
// answer and reads requests.txt to see what was asked. The settings start with the check turned on
// and last done on 1 January 2024, so a start-up check is due unless a test changes that.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Static, so the number goes on from test to test (version-1, version-2). In a shared
        // folder Requests() would also count what earlier tests asked.
        static int n = 0;
        Dir = UiTestRoot() + "/version-" + std::to_string(++n);
        std::filesystem::create_directories(Dir);
        Server = std::make_unique<TPythonServer>("version_server.py", std::vector<std::string>{"serve", Dir});
        // Written after the server has started, because Base needs its address. HomePage appears
        // just in a link; the reserved .invalid domain does not resolve.
        WriteFileText(GetAppDataSubfolder("Sheetlane2") + "config.ini",
                      "[Web]\nBase=" + Server->Url("") + "\nHomePage=http://www.example.invalid/sheetlane2\n");
        SetSetting("NotNotifyUpdate", "0");
        SetSetting("CheckUpdateDate", "20240101");
        Answer("ok\n3.6");
    }
    // Without this, later tests in the same process would read a Base that points to a server
    // already gone.
    void TearDown() override { std::filesystem::remove(GetAppDataSubfolder("Sheetlane2") + "config.ini"); }

    // The first line is the way to answer and the rest is the body: "ok\n3.6" delivers 3.6, while
    // "500\n3.6" sends it with status 500. Tests switch the answer between two checks without a
    // restart of the server.
    void Answer(const std::string& mode) { WriteFileText(Dir + "/mode.txt", mode); }
    // Text after the last line break is left out, so a half-written request is not counted. The
    // log grows during a test, hence callers compare it with a running total.
    std::vector<std::string> Requests() {
        std::vector<std::string> out;
        std::string text = ReadFileText(Dir + "/requests.txt"), line;
        for (char c : text)
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        return out;
    }

    // Starts the check, waits for its thread and for the notice it posts (if any).
    TNotice Run(bool onDemand) {
        TNotice notice;
        // The counter runs on over the checks, so the difference from this value tells whether
        // this run announced something.
        const int before = UpdateNoticesShown();
        // The handler must be registered before the check starts. It also closes the dialog after
        // reading it, or the notice would still be open in the next run.
        auto driver = std::make_unique<TModalDriver>(5000);
        driver->When("NotifyUpdateDlg", [&](QWidget* w) {
            notice.Shown = true;
            notice.Title = w->windowTitle();
            notice.Header = w->findChild<QLabel*>("lblHeader")->text();
            notice.Notify = w->findChild<QLabel*>("lblNotify")->text();
            notice.Link = w->findChild<QLabel*>("lblLink")->text();
            ClickButton(w, "btnClose");
        });
        if (onDemand)
            CheckUpdate();
        else
            TNotifyUpdateDlg::NotifyUpdate();
        // Joined before events are handled: whatever the thread posts is then already in the
        // queue, and a short wait is enough to conclude that nothing came.
        JoinUpdateChecks();
        QElapsedTimer t;
        t.start();
        // A posted notice arrives with the next events; none comes when the thread posted none.
        while (t.elapsed() < 3000 && UpdateNoticesShown() == before) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
            // A silent run ends here after about 300 ms instead of using up the 3000 ms of the
            // loop.
            if (t.elapsed() > 300 && UpdateNoticesShown() == before) break;
        }
        // The counter can rise before the driver has read and closed the dialog, so events go on
        // until the driver is done. With no notice this loop is skipped.
        while (t.elapsed() < 5000 && UpdateNoticesShown() != before && !driver->AllDone()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        // The counter and the driver must agree: a notice counted but not seen, or seen but not
        // counted, fails the calling test.
        EXPECT_EQ(notice.Shown, UpdateNoticesShown() != before);
        return notice;
    }

    TFakeServicesScope Fakes; // today is 2024-05-06
    std::string Dir;
    // A pointer, so that a test can stop the server halfway with reset() while the config file
    // still names its port.
    std::unique_ptr<TPythonServer> Server;
};

const QString kAvailable = "Updates are available for Sheetlane2, version 3.6";

TEST_F(UpdateCheck, AnnouncesOnlyANewerVersion) {
    // The table below is built around 3.5 as the running version. With another one its cases would
    // mean nothing, so the test stops here.
    ASSERT_EQ(CurrentMajorMinor(), "3.5");
    struct TCase {
        const char* Answer;
        bool OnDemand;
        const char* Header; // "" = nothing shown
        const char* Title;
    } cases[] = {
        {"3.6", false, "Updates are available for Sheetlane2, version 3.6", "Upgrade Notify"},
        {"3.5", false, "", ""},
        {"3.4", false, "", ""},
        {"3.6", true, "Updates are available for Sheetlane2, version 3.6", "Check Update"},
        {"3.5", true, "This is the latest version (3.5) of Sheetlane2", "Check Update"},
        {"3.4", true, "This is the latest version (3.5) of Sheetlane2", "Check Update"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Answer) + (c.OnDemand ? " on demand" : " at start-up"));
        // The case before left today's date behind, and with that a start-up check would skip
        // itself.
        SetSetting("CheckUpdateDate", "20240101");
        Answer(std::string("ok\n") + c.Answer);
        const TNotice n = Run(c.OnDemand);
        // Silent cases expect empty texts, which is what an untouched TNotice holds.
        EXPECT_EQ(n.Header, c.Header);
        EXPECT_EQ(n.Title, c.Title);
        // The date is stored whether or not a notice appeared, and by the check on demand as well.
        EXPECT_EQ(Setting("CheckUpdateDate"), "20240506");
    }
    const std::vector<std::string> asked = Requests();
    ASSERT_EQ(asked.size(), 6u);
    // rfind from position 0 can match only at the start, so this is a prefix test. The version
    // sent goes on after "3.5.", so the rest is left open.
    EXPECT_EQ(asked[0].rfind("/versioncheck.php?product=Sheetlane2&version=3.5.", 0), 0u) << asked[0];
}

// The default answer 3.6 is newer and leads to HomePage from the config file. With 3.5 there is
// nothing to download, and the link goes to the news page under Base.
TEST_F(UpdateCheck, NoticesLinkTheProductPageOrTheNewsPage) {
    TNotice n = Run(true);
    EXPECT_EQ(n.Notify, "Please download and install latest version from ");
    EXPECT_TRUE(n.Link.contains("href=\"http://www.example.invalid/sheetlane2\"")) << n.Link.toStdString();
    Answer("ok\n3.5");
    n = Run(true);
    EXPECT_EQ(n.Notify, "You can see update news on this page: ");
    EXPECT_TRUE(n.Link.contains(QString::fromStdString(Server->Url("update_news.php?product=Sheetlane2"))))
        << n.Link.toStdString();
}

// Under a comma locale a number parser stops at the dot and reads both 3.6 and 3.5 as 3, which
// would hide the update.
TEST_F(UpdateCheck, ACommaLocaleStillAnnounces) {
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Copied into a string, because the next setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string oldC = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // where installed
    const TNotice n = Run(true);
    std::setlocale(LC_NUMERIC, oldC.c_str());
    QLocale::setDefault(old);
    EXPECT_EQ(n.Header, kAvailable);
}

// With both entries deleted, the first start has to write both defaults and still ask the site
// once. The default is the text "False", while the dialog's check box writes "0" and "-1".
TEST_F(UpdateCheck, FirstStartWritesFalseAndTodayAndChecks) {
    SetSetting("NotNotifyUpdate", nullptr);
    SetSetting("CheckUpdateDate", nullptr);
    Answer("ok\n3.5");
    EXPECT_FALSE(Run(false).Shown);
    EXPECT_EQ(Setting("NotNotifyUpdate"), "False");
    EXPECT_EQ(Setting("CheckUpdateDate"), "20240506");
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(UpdateCheck, TheStoredDateDecidesWhetherTheStartUpCheckRuns) {
    struct TCase {
        const char* Stored;
        bool Asks;
    } cases[] = {
        {"20240506", false}, // today
        {"20240505", true},  // yesterday
        {"abc", true},       // not a date: due, or it would never run again
        {"20241399", true},
    };
    // The request log is not emptied between the cases, so the expected total goes 0, 1, 2, 3.
    size_t asked = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored);
        SetSetting("CheckUpdateDate", c.Stored);
        const TNotice n = Run(false);
        if (c.Asks) ++asked;
        EXPECT_EQ(Requests().size(), asked);
        // The site offers 3.6 throughout, so a check that runs also shows a notice, and one that
        // is skipped shows none.
        EXPECT_EQ(n.Shown, c.Asks);
        EXPECT_EQ(Setting("CheckUpdateDate"), "20240506");
    }
}

TEST_F(UpdateCheck, TurnedOffSkipsTheStartUpCheckButNotCheckUpdate) {
    // Three spellings of "turned off" must be understood alike.
    for (const char* off : {"-1", "True", "1"}) {
        SCOPED_TRACE(off);
        SetSetting("NotNotifyUpdate", off);
        EXPECT_FALSE(Run(false).Shown);
        EXPECT_EQ(Requests().size(), 0u);
    }
    SetSetting("NotNotifyUpdate", "-1");
    EXPECT_EQ(Run(true).Header, kAvailable);
    // The three start-up runs asked nothing, so this is the one request of the check on demand.
    EXPECT_EQ(Requests().size(), 1u);
}

// A check that got no version knows nothing of the latest one: at start-up it
// stays silent, on demand it says that it failed and why, never "the latest".
TEST_F(UpdateCheck, AFailedCheckShowsNothingAtStartUpAndSaysSoOnDemand) {
    const QString failed = "Could not check for a newer version of Sheetlane2: ";
    struct TCase {
        const char* Mode; // nullptr: nothing listens on the port any more
        const char* Reason; // "" = any transport error text
    } cases[] = {
        {"500\n3.6", "the web site answered with status 500"},
        {"ok\n<html>3.6</html>", "the web site's answer is not a version number"},
        {"ok\n", "the web site's answer is not a version number"},
        {"close", ""},
        {nullptr, ""},
    };
    // The case without a server has to stay last, since reset() cannot be undone within the test.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mode ? c.Mode : "no server");
        if (c.Mode)
            Answer(c.Mode);
        else
            Server.reset();
        // An old date makes the start-up check due, so its silence below comes from the failure
        // and not from a skipped check.
        SetSetting("CheckUpdateDate", "20240101");
        EXPECT_FALSE(Run(false).Shown);
        const TNotice n = Run(true);
        EXPECT_EQ(n.Title, "Check Update");
        ASSERT_TRUE(n.Header.startsWith(failed)) << n.Header.toStdString();
        const QString reason = n.Header.mid(failed.size());
        // The transport's own wording is not fixed here; it just must not be blank.
        if (*c.Reason)
            EXPECT_EQ(reason.toStdString(), c.Reason);
        else
            EXPECT_FALSE(reason.trimmed().isEmpty());
        EXPECT_EQ(n.Notify, "You can see update news on this page: ");
        EXPECT_TRUE(n.Link.contains("update_news.php?product=Sheetlane2")) << n.Link.toStdString();
    }
}

TEST_F(UpdateCheck, ACheckStillWaitingAtTheEndIsAbortedAndJoined) {
    Answer("hang");
    CheckUpdate();
    // Gives the check thread time to get into the request, so that the stop meets a check in
    // progress.
    QThread::msleep(300);
    QElapsedTimer t;
    t.start();
    StopUpdateChecks();
    EXPECT_LT(t.elapsed(), 10000);
    // With the hook in place again and events handled, a notice left over from the aborted check
    // would have its chance to appear.
    InstallNotifyUpdateHook();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_EQ(FindTopLevel("NotifyUpdateDlg"), nullptr);
}

// Toggling the box is enough; the dialog is neither shown nor closed here.
TEST_F(UpdateCheck, DoNotRemindWritesTheSettingAtOnce) {
    TNotifyUpdateDlg dlg;
    auto* box = dlg.findChild<QCheckBox*>("chkNotShow");
    box->setChecked(true);
    EXPECT_EQ(Setting("NotNotifyUpdate"), "-1");
    box->setChecked(false);
    EXPECT_EQ(Setting("NotNotifyUpdate"), "0");
}

// Parts compare as whole numbers: 3.10 is newer than 3.9 because 10 > 9, though as a decimal it
// would be smaller. A missing part counts as 0, so 3.5.0 equals 3.5. Blanks and line ends around a
// version are ignored, and text that is no version is not newer.
TEST(UpdateVersions, ComparedPartByPartAsDotDecimals) {
    struct TCase {
        const char* Latest;
        const char* Current;
        bool Newer;
    } cases[] = {
        {"3.6", "3.5", true},     {"3.10", "3.9", true},  {"4", "3.5", true},    {"3.5.1", "3.5", true},
        {" 3.6\r\n", "3.5", true}, {"3.5", "3.5", false}, {"3.4", "3.5", false}, {"3.5.0", "3.5", false},
        {"", "3.5", false},       {"abc", "3.5", false},  {"3,6", "3.5", false}, {"0", "3.5", false},
        {"3..6", "3.5", false},   {"<html>", "3.5", false},
    };
    for (const TCase& c : cases) EXPECT_EQ(IsNewer(c.Latest, c.Current), c.Newer) << c.Latest;
}

TEST_F(UpdateCheck, HttpGetTextGivesTheBodyOnlyFor200) {
    Answer("ok\n3.7");
    EXPECT_EQ(HttpGetText(Server->Url("versioncheck.php")), "3.7");
    Answer("500\n3.7");
    // A status other than 200 gives an empty text although a body was sent, while a dropped
    // connection throws. Callers have to deal with both.
    EXPECT_EQ(HttpGetText(Server->Url("versioncheck.php")), "");
    Answer("close");
    EXPECT_ANY_THROW(HttpGetText(Server->Url("versioncheck.php")));
    EXPECT_EQ(UrlFileName("http://host/a/b/setup.exe"), "setup.exe");
}

} // namespace
