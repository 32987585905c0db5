// The program's main window. For now: the "File" menu with "Exit".
#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class MainForm;
}

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

signals:
    // The window was closed (the close was not refused).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::MainForm> FUi;
};

// The main window while it runs (the main window's global variable); nullptr otherwise.
TMainForm* MainForm();
