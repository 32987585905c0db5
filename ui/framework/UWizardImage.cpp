/*
 * Keeps the step captions and comments and paints them from top to bottom, y carrying the height
 * used so far from one step to the next. Changes to the list or the index only schedule a repaint
 * through update(). A new list is filled first and its current step chosen afterwards, because the
 * index is checked against the items present.
 */
#include "ui/framework/UWizardImage.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

TWizardImage::TWizardImage(QWidget* parent) : QWidget(parent) {
    setFixedWidth(FixedWidth);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f("Tahoma");
    f.setPointSize(9);
    setFont(f);
}

// The index is reset with the items, so an old position cannot mark a step of the next list.
void TWizardImage::Clear() {
    FItems.clear();
    FItemIndex = -1;
    update();
}

void TWizardImage::AddItem(const QString& caption, const QString& comment) {
    FItems.push_back({caption, comment});
    update();
}

QString TWizardImage::Caption(int index) const {
    return index >= 0 && index < FItems.size() ? FItems[index].Caption : QString();
}

QString TWizardImage::Comment(int index) const {
    return index >= 0 && index < FItems.size() ? FItems[index].Comment : QString();
}

QStringList TWizardImage::Captions() const {
    QStringList out;
    for (const TItem& i : FItems) out << i.Caption;
    return out;
}

// An index outside the list means no current step: with three items, 3 becomes -1, and paintEvent
// then draws a ring for each step.
void TWizardImage::SetItemIndex(int index) {
    FItemIndex = index >= 0 && index < FItems.size() ? index : -1;
    update();
}

QSize TWizardImage::sizeHint() const { return QSize(FixedWidth, 400); }

void TWizardImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, height());
    band.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    band.setColorAt(1, QColor(0x0b, 0x25, 0x40));
    p.fillRect(rect(), band);

    const int margin = 10;
    // The 14 is the marker's column. At the fixed width of 137 this leaves 137 - 20 - 14 = 103
    // pixels, from x 24 to the right margin.
    const int textWidth = width() - 2 * margin - 14;
    int y = 18;
    for (int i = 0; i < FItems.size(); ++i) {
        const bool current = i == FItemIndex;
        QFont captionFont = font();
        captionFont.setBold(current);
        p.setFont(captionFont);
        QFontMetrics cm(captionFont);
        // The marker: a filled dot for the current step, a ring for the others.
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(current ? QBrush(Qt::white) : Qt::NoBrush);
        // Half the ascent centres the marker on the caption's first line, even when the caption
        // wraps.
        p.drawEllipse(QPointF(margin + 4, y + cm.ascent() / 2.0 + 1), 3.5, 3.5);
        QRect captionRect(margin + 14, y, textWidth, 1000);
        // The height of 1000 is only room to wrap in; the measured height moves y on. Measuring
        // uses the font that draws, since bold text is wider and may need another line.
        QRect used = cm.boundingRect(captionRect, Qt::TextWordWrap, FItems[i].Caption);
        p.setPen(current ? QColor(Qt::white) : QColor(0xd8, 0xe4, 0xf0));
        p.drawText(captionRect, Qt::TextWordWrap, FItems[i].Caption);
        y += used.height() + 2;
        if (!FItems[i].Comment.isEmpty()) {
            QFont commentFont = font();
            // One point below the caption but never under 7: the default 9 gives 8.
            commentFont.setPointSize(std::max(7, font().pointSize() - 1));
            p.setFont(commentFont);
            QFontMetrics km(commentFont);
            QRect commentRect(margin + 14, y, textWidth, 1000);
            QRect usedComment = km.boundingRect(commentRect, Qt::TextWordWrap, FItems[i].Comment);
            p.setPen(QColor(0xb0, 0xc4, 0xd8));
            p.drawText(commentRect, Qt::TextWordWrap, FItems[i].Comment);
            y += usedComment.height();
        }
        y += 14;
    }
}
