// A titled group of exclusive choices laid out in columns, chosen by index
// (-1: none). Its items are a property, so form dumps list them.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class TRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ Items)
public:
    TRadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent = nullptr);
    QStringList Items() const { return FItems; }
    int ItemIndex() const;
    // -1 (or any index out of range) clears the choice.
    void SetItemIndex(int index);
    QString ItemText() const;

signals:
    void Clicked(int index);

private:
    QStringList FItems;
    QButtonGroup FGroup;
};
