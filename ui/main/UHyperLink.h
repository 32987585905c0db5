// A label that opens its address with the desktop's default program and says
// why when that fails.
#pragma once

#include <QLabel>

class THyperLink : public QLabel {
    Q_OBJECT
public:
    explicit THyperLink(QWidget* parent = nullptr);
    QString URL;
    // Opens the target through ShellOpenReported (which tells the user of a
    // failure): 2 for a local file that does not exist, else 33; a target no
    // program can open is told as code 31 once the desktop has answered.
    int Open(const QString& target);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Click();
};
