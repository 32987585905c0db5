/*
 * Builds one radio button per text with the text's position as button id, so the group's checked
 * id serves directly as index into FItems, and passes a user's click on as Clicked, which
 * SetItemIndex does not emit.
 */
#include "ui/main/URadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), FItems(items) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    FGroup.setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        FGroup.addButton(b, i);
        // With 6 items in 4 columns, item 5 lands in row 1, column 1; columns must not be 0.
        grid->addWidget(b, i / columns, i % columns);
    }
    connect(&FGroup, &QButtonGroup::idClicked, this, &TRadioGroup::Clicked);
}

int TRadioGroup::ItemIndex() const { return FGroup.checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < FItems.size()) {
        FGroup.button(index)->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; lift that for the clear.
    FGroup.setExclusive(false);
    for (QAbstractButton* b : FGroup.buttons()) b->setChecked(false);
    FGroup.setExclusive(true);
}

QString TRadioGroup::ItemText() const {
    const int i = ItemIndex();
    return i >= 0 ? FItems[i] : QString();
}
