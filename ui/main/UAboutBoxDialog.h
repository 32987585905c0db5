// The about box: program name with the build's bitness, the compiled-in
// version, a notice, a home page or support link and comments.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QPushButton;
class THyperLink;
class TVersionLabel;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    QLabel* ProgramIcon;
    QLabel* ProductName;
    TVersionLabel* VersionLabel1;
    QLabel* Notice;
    QLabel* HyperType;
    THyperLink* HyperLink1;
    QLabel* Comments;
    QPushButton* OKButton;
    // Homepage: opens the link; Support: mails to it; otherwise nothing.
    void HyperLink1Click();
};

class TAboutBoxDialog {
public:
    std::string ProductName;
    std::string Notice;
    std::string Comments;
    std::string HyperType;
    std::string HyperLinkText;
    // The product name as shown: with " (x64)" or " (x86)" after it, as built.
    static std::string NameWithBitness(const std::string& name);
    // Fills the form from the fields (made by MakeForm) and shows it modally; true.
    bool Execute(QWidget* parent = nullptr);
    std::unique_ptr<TAboutBox> MakeForm(QWidget* parent = nullptr) const;
};
