// The error-report flow of a window run: screenshot of the active window, the
// "Error Message" dialog, and the web site's answer in the browser window. It is
// the core's report hook (ShowExceptionReport) from the start of a window run.
#pragma once

#include <string>

class QRect;
class QWidget;

// The whole flow for one message; raises nothing. While a report is open a
// further message goes to stderr only (the exception handler has logged it).
void ShowExceptionReportDialog(const std::string& message);
// Makes ShowExceptionReportDialog the core's report hook.
void InstallExceptionReportHook();

// Clears the kept path; with an active window, grabs it to "screenshot.jpg" in
// the per-user folder and keeps that path. Returns the kept path.
std::string TakeScreenshot();
// The screenshot path kept by the last TakeScreenshot (empty when none).
std::string ScreenshotPath();
// The rectangle of the window (its own coordinates) as JPEG, quality 70.
bool CaptureRectToJpeg(QWidget* window, const QRect& rect, const std::string& fileName);
// The HTML text in the "Web Browser" window, modal, maximized when asked.
void ShowHtml(const std::string& html, bool maximized);
