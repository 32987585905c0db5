/*
 * Shows an HTML text in a dialog whose browser never navigates and gets nothing for any resource
 * the text names. Clicked http and https links are handed to ShellOpenReported; links of other
 * schemes do nothing.
 */
#include "ui/notify/UWebBrowserForm.h"

#include "core/UStringUtil.h"
#include "ui/framework/UServices.h"
#include "ui_UWebBrowserForm.h"

#include <QScreen>
#include <QUrl>

TLocalTextBrowser::TLocalTextBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // A link goes to the user's own browser, never into this window.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme() == "http" || url.scheme() == "https") ShellOpenReported(window(), url.toString());
    });
}

QVariant TLocalTextBrowser::loadResource(int, const QUrl&) { return QVariant(); }

TWebBrowserForm::TWebBrowserForm(QWidget* parent) : QDialog(parent), FUi(std::make_unique<Ui::WebBrowserForm>()) {
    FUi->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Centres on the parent, else on the screen; with neither, the position is left alone.
    const QRect around = parent ? parent->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (around.isValid()) move(around.center() - rect().center());
}

TWebBrowserForm::~TWebBrowserForm() = default;

TLocalTextBrowser* TWebBrowserForm::Browser() const { return FUi->WebBrowser; }

void TWebBrowserForm::SetHtml(const std::string& html) {
    std::string text = Trim(html);
    // The test is exact and case-sensitive, so "<HTML>" or a tag with attributes also gets
    // "<html>" in front.
    if (text.rfind("<html>", 0) != 0) text = "<html>" + text;
    FUi->WebBrowser->clear();
    FUi->WebBrowser->setHtml(QString::fromStdString(text));
    FUi->WebBrowser->update();
}
