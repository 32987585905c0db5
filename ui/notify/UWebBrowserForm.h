// "Web Browser": shows an HTML text (the web site's answer to a report) in a
// text browser that loads nothing: no remote page, no local file, no image.
#pragma once

#include <QDialog>
#include <QTextBrowser>

#include <memory>
#include <string>

namespace Ui {
class WebBrowserForm;
}

class TLocalTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit TLocalTextBrowser(QWidget* parent = nullptr);
    // Every resource the document names stays unloaded.
    QVariant loadResource(int type, const QUrl& name) override;
};

class TWebBrowserForm : public QDialog {
    Q_OBJECT
public:
    explicit TWebBrowserForm(QWidget* parent = nullptr);
    ~TWebBrowserForm() override;
    // The trimmed text as the document, with "<html>" put in front when it does
    // not start with it.
    void SetHtml(const std::string& html);
    TLocalTextBrowser* Browser() const;

private:
    std::unique_ptr<Ui::WebBrowserForm> FUi;
};
