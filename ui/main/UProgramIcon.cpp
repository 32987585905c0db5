#include "ui/main/UProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// One picture of `size` pixels; the shapes are laid out on a 32-unit square.
QPixmap Draw(int size) {
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    const qreal line = size < 24 ? 32.0 / size : 1.0; // at least one pixel wide

    // The worksheet: a white sheet with a green header row and grid lines.
    const QRectF sheet(1.5, 1.5, 21, 25);
    p.setPen(QPen(QColor(0x1d, 0x6f, 0x42), line));
    p.setBrush(Qt::white);
    p.drawRoundedRect(sheet, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x21, 0x8c, 0x53));
    QPainterPath header;
    header.addRoundedRect(QRectF(sheet.left(), sheet.top(), sheet.width(), 7), 2, 2);
    header.addRect(QRectF(sheet.left(), sheet.top() + 3, sheet.width(), 4));
    p.drawPath(header.simplified());
    p.setPen(QPen(QColor(0x9c, 0xc3, 0xa9), line));
    for (qreal y = 13; y < sheet.bottom() - 1; y += 5) p.drawLine(QPointF(sheet.left() + 1, y), QPointF(sheet.right() - 1, y));
    p.drawLine(QPointF(9, 9), QPointF(9, sheet.bottom() - 1));
    p.drawLine(QPointF(16, 9), QPointF(16, sheet.bottom() - 1));

    // The database: a blue cylinder at the lower right.
    const QRectF body(14, 14, 17, 16.5);
    const qreal lip = 5;
    const QColor blue(0x1f, 0x5f, 0xb4), top(0x5f, 0x9b, 0xe6);
    p.setPen(QPen(QColor(0x12, 0x3d, 0x78), line));
    p.setBrush(blue);
    QPainterPath can;
    can.moveTo(body.left(), body.top() + lip / 2);
    can.lineTo(body.left(), body.bottom() - lip / 2);
    can.arcTo(QRectF(body.left(), body.bottom() - lip, body.width(), lip), 180, 180);
    can.lineTo(body.right(), body.top() + lip / 2);
    can.arcTo(QRectF(body.left(), body.top(), body.width(), lip), 0, -180);
    p.drawPath(can);
    p.setBrush(top);
    p.drawEllipse(QRectF(body.left(), body.top(), body.width(), lip));
    p.setPen(QPen(QColor(0xb8, 0xd4, 0xf5), line));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(body.left(), body.top() + 5.5, body.width(), lip), 180 * 16, 180 * 16);

    // The arrow from the sheet into the database.
    p.setPen(QPen(QColor(0xe0, 0x7b, 0x00), 2.2 * line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(5, 18), QPointF(12, 18));
    p.drawPolyline(QPolygonF({QPointF(9.5, 15), QPointF(12.5, 18), QPointF(9.5, 21)}));
    return pix;
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48, 64, 128, 256}) icon.addPixmap(Draw(size));
    return icon;
}
