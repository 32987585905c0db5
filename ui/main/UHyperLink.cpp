#include "ui/main/UHyperLink.h"

#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>

THyperLink::THyperLink(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setStyleSheet("color: blue;");
}

void THyperLink::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        RunGuarded([this] {
            Click();
            emit Clicked();
        });
    }
}

void THyperLink::Click() {
    if (URL.isEmpty()) return;
    Open(URL);
    setStyleSheet("color: purple;");
}

QString THyperLink::CodeText(int code) {
    switch (code) {
    case 0: return "The operating system is out of memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied access to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image";
    case 26: return "A sharing violation occurred.";
    case 27: return "The filename association is incomplete or invalid.";
    case 28: return "The DDE transaction could not be completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31: return "There is no application associated with the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return code > 32 ? QString() : "Unknownrror in ShellExecte.";
    }
}

int THyperLink::Open(const QString& target) {
    int code = 33;
    // A target without a scheme (or a file: URL) is a local file: a missing one
    // is reported as such instead of handing the desktop a name it cannot find.
    const QUrl url(target);
    const bool local = url.scheme().isEmpty() || url.scheme().size() == 1 || url.isLocalFile();
    const QString path = url.isLocalFile() ? url.toLocalFile() : target;
    if (local && !QFileInfo::exists(path))
        code = 2;
    else if (!Services().ShellOpen(target))
        code = 31;
    if (code <= 32) ShowError(window(), CodeText(code));
    return code;
}
