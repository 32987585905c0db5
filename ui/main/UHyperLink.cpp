/*
 * A blue underlined label that opens its URL on a left click and turns purple afterwards. An empty
 * URL opens nothing, but Clicked is still emitted.
 */
#include "ui/main/UHyperLink.h"

#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"

#include <QMouseEvent>

THyperLink::THyperLink(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setStyleSheet("color: blue;");
}

void THyperLink::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Releasing the button outside the label cancels the click, as with a push button.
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

int THyperLink::Open(const QString& target) { return ShellOpenReported(window(), target); }
