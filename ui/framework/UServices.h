// The services every form reaches the desktop through, replaceable as a whole
// so that tests record and answer them: message boxes, the input box, file,
// folder and font dialogs, opening a file or URL with the user's default
// program, the clock and the wait cursor. No form calls QMessageBox or
// QFileDialog itself.
#pragma once

#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

enum class TMsgKind { Information, Warning, Error, Confirmation };
// Buttons of a message box, combinable.
enum TMsgButton : unsigned { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };
enum class TMsgResult { OK, Cancel, Yes, No };

class TUiServices {
public:
    virtual ~TUiServices();
    // A modal message; the answer is the button pressed (Cancel, or No without a
    // Cancel button, when the box is closed otherwise).
    virtual TMsgResult MessageBox(QWidget* parent, TMsgKind kind, const QString& title, const QString& text,
                                  unsigned buttons = mbOK, TMsgResult defaultButton = TMsgResult::OK);
    // True and the entered value when OK was pressed; value holds the default on entry.
    virtual bool InputBox(QWidget* parent, const QString& title, const QString& prompt, QString& value);
    // Empty when cancelled. filter: "Excel files (*.xls *.xlsx);;All files (*)".
    virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter);
    virtual QString SaveFileName(QWidget* parent, const QString& title, const QString& fileName, const QString& filter);
    virtual QString FolderName(QWidget* parent, const QString& title, const QString& folder);
    // True and the chosen font when OK was pressed.
    virtual bool ChooseFont(QWidget* parent, QFont& font);
    // Asks the desktop's default program to open a file or URL (xdg-open)
    // without waiting for it: answered runs later, on the UI thread, with the
    // opener's exit status (0 when it opened the target; -1 when it could not
    // be started or crashed). Use ShellOpenReported, which tells the user.
    virtual void ShellOpen(const QString& pathOrUrl, std::function<void(int status)> answered);
    virtual QDateTime Now();
    // Blocks the calling thread for the pause.
    virtual void Sleep(int milliseconds);
    // Nested: the cursor returns when every Begin has its End.
    virtual void BeginWaitCursor();
    virtual void EndWaitCursor();
};

// The services in force (the real ones unless a test replaced them).
TUiServices& Services();
// Installs services and returns the previous ones; nullptr restores the real ones.
std::unique_ptr<TUiServices> SetServices(std::unique_ptr<TUiServices> services);

// Shows the wait cursor for its lifetime.
class TWaitCursor {
public:
    TWaitCursor() { Services().BeginWaitCursor(); }
    ~TWaitCursor() { Services().EndWaitCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Opens a file or URL with the desktop's default program and tells the user,
// in an error message over parent (or over no window once parent is gone),
// when nothing could open it: the message names the target. The window goes on
// while the desktop answers. The answer is what is known at once: 2 when a
// local file does not exist (already told), else 33 (asked; a failure is told
// when the desktop answers).
int ShellOpenReported(QWidget* parent, const QString& target);
// The text of a failure code of ShellOpenReported (empty above 32).
QString ShellErrorText(int code);

class QMessageBox;
// The box TUiServices::MessageBox shows, not yet shown (a picture of a
// page's message is made of the same box).
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, TMsgKind kind, const QString& title, const QString& text,
                                            unsigned buttons = mbOK, TMsgResult defaultButton = TMsgResult::OK);

// Shorthands over Services().MessageBox.
void ShowMessage(QWidget* parent, const QString& text);
void ShowError(QWidget* parent, const QString& text);
bool Confirm(QWidget* parent, const QString& text);
