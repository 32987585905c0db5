#include "ui/notify/UExceptionReport.h"

#include "core/USystemUtil.h"
#include "core/UUIServices.h"
#include "ui/framework/UServices.h"
#include "ui/notify/UExceptionReportDlg.h"
#include "ui/notify/UWebBrowserForm.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace {

std::string& KeptScreenshotPath() {
    static std::string path;
    return path;
}

} // namespace

std::string ScreenshotPath() { return KeptScreenshotPath(); }

bool CaptureRectToJpeg(QWidget* window, const QRect& rect, const std::string& fileName) {
    if (!window) return false;
    const QPixmap picture = window->grab(rect);
    return !picture.isNull() && picture.save(QString::fromStdString(fileName), "JPG", 70);
}

std::string TakeScreenshot() {
    KeptScreenshotPath().clear();
    QWidget* active = QApplication::activeWindow();
    if (!active) return {};
    try {
        const std::string path = GetAppDataSubfolder("Sheetlane2") + "screenshot.jpg";
        if (CaptureRectToJpeg(active, active->rect(), path)) KeptScreenshotPath() = path;
    } catch (const std::exception& e) {
        // No screenshot is no reason to lose the report.
        std::fprintf(stderr, "%s\n", e.what());
    }
    return KeptScreenshotPath();
}

void ShowHtml(const std::string& html, bool maximized) {
    TWebBrowserForm form(QApplication::activeWindow());
    form.SetHtml(html);
    if (maximized) form.setWindowState(form.windowState() | Qt::WindowMaximized);
    form.exec();
}

void ShowExceptionReportDialog(const std::string& message) {
    // One report at a time: an error that repeats while the report is open (a
    // failing paint, a timer) would otherwise stack dialogs without end. The
    // handler has logged it already.
    static bool showing = false;
    if (!qApp || showing) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return;
    }
    struct TShowing {
        bool& Flag;
        explicit TShowing(bool& f) : Flag(f) { Flag = true; }
        ~TShowing() { Flag = false; }
    } guard(showing);
    TakeScreenshot();
    Services().Sleep(300);
    std::string keyword;
    std::string answer;
    try {
        TExceptionReportDlg dlg(QApplication::activeWindow());
        dlg.SetMessage(message);
        dlg.SetScreenshot(ScreenshotPath());
        dlg.Execute();
        keyword = dlg.Field("keyword");
        answer = dlg.Answer();
    } catch (const std::exception& e) {
        // The error must reach the user even when the report cannot be prepared.
        Services().MessageBox(QApplication::activeWindow(), TMsgKind::Error, "Error Message",
                              QString::fromStdString(message + "\r\n\r\n" + e.what()));
        return;
    }
    if (!answer.empty()) ShowHtml(answer, !keyword.empty());
}

void InstallExceptionReportHook() { SetShowExceptionReportHook(&ShowExceptionReportDialog); }
