/*
 * Collects an error, details of the system and, if ticked, the log and a screenshot, and posts
 * them as a form. SetMessage and SetScreenshot come first; Execute then fills FFields through
 * Prepare and runs the dialog. OK or a click on the solution text leads to SendReport, which adds
 * the optional fields and lets PostReport send the lot. The server's reply lands in FAnswer. A
 * failed post is reported in a message box, and the dialog closes all the same.
 */
#include "ui/notify/UExceptionReportDlg.h"

#include "core/UApp.h"
#include "core/UDebugHelper.h"
#include "core/UStringUtil.h"
#include "core/USystemUtil.h"
#include "engine/UHttpClient.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/notify/UOfficeVersionSolution.h"
#include "ui/notify/UWebSite.h"
#include "ui_UExceptionReportDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <cctype>

namespace {

// "[" + a five-character SQLSTATE + "] ": the diagnostic every database error carries.
bool HasOdbcDiagnostic(const std::string& message) {
    for (size_t at = message.find('['); at != std::string::npos; at = message.find('[', at + 1)) {
        // A match takes eight characters from the bracket on, so when fewer remain no later
        // bracket can match either. In "[ODBC][42S02] No table" the bracket at 0 fails because the
        // fifth character after it is "]"; the one at 6 finds 42S02, then "]" at 12 and a space at
        // 13.
        if (at + 8 > message.size()) return false;
        bool state = true;
        for (size_t i = at + 1; i < at + 6; ++i)
            if (!std::isdigit(static_cast<unsigned char>(message[i])) &&
                !std::isupper(static_cast<unsigned char>(message[i])))
                state = false;
        if (state && message[at + 6] == ']' && message[at + 7] == ' ') return true;
    }
    return false;
}

std::string SystemInfoText() {
    // An error can come up with no TApp instance; the text is then put together from the system
    // calls alone.
    if (TApp::HasInstance()) return TApp::Instance()->GetSystemInfoText();
    return GetOSVersionText() + "\r\nSystem Language: " + GetSystemLanguageName() +
           "\r\nSystem Decimal Separator: " + GetSystemDecimalSeparator();
}

} // namespace

TExceptionReportDlg::TExceptionReportDlg(QWidget* parent)
    : QDialog(parent), FUi(std::make_unique<Ui::ExceptionReportDlg>()) {
    FUi->setupUi(this);
    setFixedSize(394, 433);
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    FUi->memLog->setPlainText(QString::fromStdString(TDebugHelper::GetLog()));
    FUi->lblNotify->installEventFilter(this);
    FUi->imgScreenshot->installEventFilter(this);
    connect(FUi->chkLog, &QCheckBox::toggled, FUi->memLog, &QWidget::setVisible);
    connect(FUi->chkScreenshot, &QCheckBox::toggled, FUi->imgScreenshot, &QWidget::setVisible);
    connect(FUi->OKBtn, &QPushButton::clicked, this, [this] {
        RunGuarded([this] { SendReport(); });
        accept();
    });
    connect(FUi->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FUi->OKBtn->setFocus();
}

TExceptionReportDlg::~TExceptionReportDlg() = default;

// The prefixes are tested before the diagnostic, so "Access violation [42S02] x" is a Memory
// Error; rfind with position 0 matches at the start only.
std::string TExceptionReportDlg::TitleFor(const std::string& message) {
    if (message.rfind("Assertion failure", 0) == 0) return "Assertion failure";
    if (message.rfind("Access violation", 0) == 0) return "Memory Error";
    if (HasOdbcDiagnostic(message)) return "Database Error";
    return message;
}

void TExceptionReportDlg::SetScreenshot(const std::string& path) {
    // Cleared first, so a path that is empty or cannot be loaded leaves nothing to send or open.
    FScreenshotPath.clear();
    QPixmap picture;
    if (!path.empty() && picture.load(QString::fromStdString(path))) {
        FScreenshotPath = path;
        const QSize box(width() - 22, FUi->imgScreenshot->maximumHeight() - 2);
        QPixmap shown = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // A thin frame tells the picture from the dialog around it.
        QPainter frame(&shown);
        frame.setPen(QColor(0x80, 0x80, 0x80));
        // An outline is drawn one pixel beyond its rectangle's width and height, so without the -1
        // the right and bottom edges would fall outside the picture.
        frame.drawRect(shown.rect().adjusted(0, 0, -1, -1));
        frame.end();
        FUi->imgScreenshot->setPixmap(shown);
        FUi->chkScreenshot->setChecked(true);
    } else {
        FUi->imgScreenshot->clear();
        FUi->chkScreenshot->setChecked(false);
    }
}

// Needs the message set by then, as the title, the fields and the search for a solution all use
// it.
void TExceptionReportDlg::Prepare() {
    const QString title = QString::fromStdString(TitleFor(FMessage));
    FUi->lblMessage->setText(title);
    FUi->lblMessage->setToolTip(title);
    FillFields();
    OfferSolution();
}

int TExceptionReportDlg::Execute() {
    Prepare();
    return exec();
}

// Keeps one entry per name and no empty values: setting "log" to empty drops an earlier log, and
// PostReport sends no part for it.
void TExceptionReportDlg::SetField(const std::string& name, const std::string& value) {
    for (auto it = FFields.begin(); it != FFields.end(); ++it)
        if (it->first == name) {
            if (value.empty())
                FFields.erase(it);
            else
                it->second = value;
            return;
        }
    if (!value.empty()) FFields.emplace_back(name, value);
}

std::string TExceptionReportDlg::Field(const std::string& name) const {
    for (const auto& f : FFields)
        if (f.first == name) return f.second;
    return {};
}

void TExceptionReportDlg::FillFields() {
    const TOfficeInfo info = TOfficeVersionSolution::Info();
    SetField("app_name", "Sheetlane2");
    SetField("os_version", GetOSVersionText());
    SetField("app_version", GetAppVersionText());
    SetField("access_version", info.AccessVersion + " (" + info.AccessBitness + ")");
    SetField("excel_version", info.ExcelVersion + " (" + info.ExcelBitness + ")");
    SetField("info", "Exception: " + FMessage + "\r\n\r\nSystem Info: " + SystemInfoText());
    SetField("msg", FMessage);
}

void TExceptionReportDlg::OfferSolution() {
    TOfficeVersionSolution solution(TOfficeVersionSolution::Info());
    // The log is analyzed only when the message itself yields nothing. The keyword set below also
    // makes ShowExceptionReportDialog maximize the answer window.
    if (!solution.Analyze(FMessage) && !solution.Analyze(TDebugHelper::GetLog())) return;
    const QString text = QString::fromStdString(solution.SolutionText());
    FUi->lblNotify->setText(text);
    FUi->lblNotify->setToolTip(text);
    SetField("keyword", solution.SolutionKeyword());
}

void TExceptionReportDlg::SendReport() {
    // Set on each send, so an unticked box also withdraws what an earlier send put in.
    SetField("screenshot", FUi->chkScreenshot->isChecked() ? FScreenshotPath : std::string());
    const bool withLog = FUi->chkLog->isChecked();
    SetField("log", withLog ? TDebugHelper::GetLog() : std::string());
    // A failed send keeps the log for the next attempt.
    if (PostReport() && withLog) TDebugHelper::ClearLog();
}

bool TExceptionReportDlg::PostReport() {
    std::vector<THttpFormPart> parts;
    for (const auto& [name, value] : FFields) {
        if (LowerCase(name).find("screenshot") != std::string::npos) {
            // Lower case makes "SHOT.JPG" match; the letters count anywhere in the path, tried in
            // the order jpg, gif, png.
            const std::string lower = LowerCase(value);
            const char* type = lower.find("jpg") != std::string::npos   ? "mime/jpeg"
                               : lower.find("gif") != std::string::npos ? "mime/gif"
                               : lower.find("png") != std::string::npos ? "mime/png"
                                                                        : "";
            parts.push_back(THttpFormPart::File(name, value, type));
        } else {
            parts.push_back(THttpFormPart::Text(name, value));
        }
    }
    const std::string url = TWebSite::Load().Url("report_exception.php");
    try {
        // Lives inside the try, so it is gone before the handler opens its message box.
        TWaitCursor wait;
        THttpClient client;
        // A dead server must not freeze the window.
        client.ConnectTimeout = 10;
        client.TotalTimeout = 60;
        client.LowSpeedTime = 0;
        THttpResponse response = client.PostMultipart(url, parts);
        // Throwing lets an HTTP error share the handler with a failed connection: a message,
        // false, and the log kept.
        if (response.Status >= 400)
            throw std::runtime_error("The server answered HTTP status " + std::to_string(response.Status) + " for " + url);
        FAnswer = response.Body;
        return true;
    } catch (const std::exception& e) {
        Services().MessageBox(this, TMsgKind::Error, QString(), QString::fromStdString(e.what()));
        return false;
    }
}

bool TExceptionReportDlg::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, which is valid only for mouse events.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == FUi->lblNotify) {
            RunGuarded([this] {
                TWaitCursor wait;
                SendReport();
            });
            accept();
            return true;
        }
        // With no path kept, the click falls through to the default handling.
        if (watched == FUi->imgScreenshot && !FScreenshotPath.empty()) {
            ShellOpenReported(this, QString::fromStdString(FScreenshotPath));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
