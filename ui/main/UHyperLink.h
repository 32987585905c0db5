// A label that opens its address with the desktop's default program and says
// why when that fails.
#pragma once

#include <QLabel>

class THyperLink : public QLabel {
    Q_OBJECT
public:
    explicit THyperLink(QWidget* parent = nullptr);
    QString URL;
    // Opens the target; the answer is above 32 on success, otherwise the code
    // of the failure, whose text has been shown: 2 for a local file that does
    // not exist, 31 when no program could open the target.
    int Open(const QString& target);
    static QString CodeText(int code);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Click();
};
