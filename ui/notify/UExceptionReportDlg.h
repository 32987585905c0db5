// The "Error Message" dialog: the error (or its category), a hint for known
// Office problems, the screenshot of the window that was active and the debug
// log, from where the user can send a report to the maker's web site.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ui {
class ExceptionReportDlg;
}

class TExceptionReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit TExceptionReportDlg(QWidget* parent = nullptr);
    ~TExceptionReportDlg() override;

    void SetMessage(const std::string& message) { FMessage = message; }
    // With a path: shows the picture and ticks "Include Screenshot"; without: unticks it.
    void SetScreenshot(const std::string& path);
    // Prepare, then shows the dialog modally.
    int Execute();
    // The title text, FillFields and OfferSolution.
    void Prepare();
    void FillFields();
    void OfferSolution();
    // Adds the screenshot and the log as ticked, posts, and empties the debug log
    // only after a post that succeeded.
    void SendReport();
    // The multipart POST to "report_exception.php"; false (after a message box)
    // when it failed. The answer keeps the body of a successful post.
    bool PostReport();

    // "Assertion failure", "Memory Error", "Database Error" or the message itself.
    static std::string TitleFor(const std::string& message);

    // Setting an empty value removes the field.
    void SetField(const std::string& name, const std::string& value);
    std::string Field(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return FFields; }
    const std::string& Answer() const { return FAnswer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::ExceptionReportDlg> FUi;
    std::string FMessage;
    std::string FScreenshotPath;
    std::vector<std::pair<std::string, std::string>> FFields;
    std::string FAnswer;
};
